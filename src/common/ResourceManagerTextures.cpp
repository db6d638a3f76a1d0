// The resource manager's texture loaders: image files, the generated lookup maps found by
// their class and size, frame-animated and render textures, and light maps.
#include "common/ResourceManager.h"

#include <cstring>

// The image pixel kinds of the caller's values: 1 gives 1, 4 gives 3, any other 2.
static int MapPixelKind(int pixels)
{
    return pixels == 1 ? 1 : pixels == 4 ? 3 : 2;
}

// The name alone identifies an image texture. If a shared texture of that name exists but is of
// another class, such as a cube map, the call returns null instead of listing a second texture
// under the same name.
CResource* CResourceManager::LoadTexture2D(const char* dir, const char* name, bool linear)
{
    name = OrEmpty(name);
    if (!CheckName(name))
        return nullptr;
    // With the lookup flag clear the search is skipped, and a new texture is created even if the
    // name is already listed.
    if (lookup)
        if (CResource* found = FindByName(RES_TEXTURES, name, true))
            return Describe(RES_TEXTURES, found).textureKind == TK_Texture2D
                       ? Found(RES_TEXTURES, found, false)
                       : nullptr;
    ResourceRequest request;
    request.operation = RQ_TEXTURE_2D;
    // The caller's linear choice reaches only a newly created texture; one that is found is
    // returned without looking at it.
    request.filter = CurrentFilter(RES_TEXTURES, linear);
    CreateSteps steps;
    // This is the only loader here that takes the flags left by SetNextTextureFlags, so they must
    // be set before this call.
    steps.takesTextureFlags = true;
    return CreateListed(RES_TEXTURES, request, dir, name, steps);
}

// Follows the same path as LoadTexture2D, with the class test turned round: a plain 2D texture of
// that name gives null. The caller's flag travels in the request's option and plays no part in the
// search.
CResource* CResourceManager::LoadCubeMap(const char* dir, const char* name, uint8_t flag)
{
    name = OrEmpty(name);
    if (!CheckName(name))
        return nullptr;
    if (lookup)
        if (CResource* found = FindByName(RES_TEXTURES, name, true))
            return Describe(RES_TEXTURES, found).textureKind == TK_CubeMap
                       ? Found(RES_TEXTURES, found, false)
                       : nullptr;
    ResourceRequest request;
    request.operation = RQ_CUBE_MAP;
    request.option = flag;
    request.filter = CurrentFilter(RES_TEXTURES, false);
    return CreateListed(RES_TEXTURES, request, dir, name, CreateSteps());
}

// Generated textures: the path is the texture folder alone.
CResourceManager::CreateSteps CResourceManager::GeneratedSteps()
{
    CreateSteps steps;
    steps.pathIsDir = true;
    return steps;
}

// Reuse goes by size, not by name: asking for "b" at 64 can return the map made earlier as "a" at
// 64, which keeps its own name.
CResource* CResourceManager::CreateNormalizationCubeMap(const char* name, int size)
{
    name = OrEmpty(name);
    if (!CheckName(name))
        return nullptr;
    if (lookup)
    {
        CResource* found = FindTextureBySize(TK_CubeMap, size, true);
        // The search compares class and width only, so the cube kind is tested on its result. A
        // blank cube map of the same width is never handed out as a normalization map; a new one
        // is created instead.
        if (found && Describe(RES_TEXTURES, found).cubeKind == CUBE_NORMALIZATION)
            return Found(RES_TEXTURES, found, false);
    }
    ResourceRequest request;
    request.operation = RQ_NORMALIZATION_CUBE_MAP;
    request.size = size;
    request.width = request.height = size;
    request.filter = CurrentFilter(RES_TEXTURES, false);
    return CreateListed(RES_TEXTURES, request, nullptr, name, GeneratedSteps());
}

CResource* CResourceManager::CreateCubeMap(const char* name, int size, int pixels)
{
    name = OrEmpty(name);
    if (!CheckName(name))
        return nullptr;
    // Mapped once, before both uses, so the search and the request work with the same value. A
    // caller's 4 is searched for as 3 and also created as 3.
    int pixelKind = MapPixelKind(pixels);
    if (lookup)
    {
        CResource* found = FindTextureBySizeAndPixels(TK_CubeMap, size, pixelKind, true);
        // Matching size and pixel kind is not enough: the result must also be a blank cube map,
        // otherwise a new one is made.
        if (found && Describe(RES_TEXTURES, found).cubeKind == CUBE_BLANK)
            return Found(RES_TEXTURES, found, false);
    }
    ResourceRequest request;
    request.operation = RQ_BLANK_CUBE_MAP;
    request.size = size;
    request.width = request.height = size;
    request.pixels = pixelKind;
    request.filter = CurrentFilter(RES_TEXTURES, false);
    return CreateListed(RES_TEXTURES, request, nullptr, name, GeneratedSteps());
}

// Reuse goes by name, class and the blank mark; size and pixels are not compared. Unlike in
// LoadTexture2D, a name held by another kind of texture does not end the call: it goes on to
// create, so two entries can then share a name.
CResource* CResourceManager::CreateTexture2D(const char* name, int width, int height, int pixels)
{
    name = OrEmpty(name);
    if (!CheckName(name))
        return nullptr;
    if (lookup)
    {
        CResource* found = FindByName(RES_TEXTURES, name, true);
        if (found)
        {
            ResourceInfo info = Describe(RES_TEXTURES, found);
            if (info.textureKind == TK_Texture2D && info.blank)
                return Found(RES_TEXTURES, found, false);
        }
    }
    ResourceRequest request;
    request.operation = RQ_EMPTY_TEXTURE_2D;
    request.width = width;
    request.height = height;
    request.pixels = MapPixelKind(pixels);
    request.filter = CurrentFilter(RES_TEXTURES, false);
    return CreateListed(RES_TEXTURES, request, nullptr, name, GeneratedSteps());
}

// The specular and Phong maps: found by class, width and exponent, shared or not.
CResource* CResourceManager::CreateExponentMap(int operation, int textureKind, const char* name,
                                               int size, int parameter)
{
    name = OrEmpty(name);
    if (!CheckName(name))
        return nullptr;
    if (lookup)
    {
        // The name takes no part: a request for width 64 and exponent 16 matches any such map of
        // the class, while exponent 32 gets a map of its own. The last argument admits unshared
        // textures too. Each search here that does so passes true as Found's restore argument, and
        // each shared-only search passes false, so keep the two in step.
        CResource* found = FindTexture(
            [&](const ResourceInfo& info) {
                return info.textureKind == textureKind && info.width == size &&
                       info.parameter == parameter;
            },
            false);
        if (found)
            return Found(RES_TEXTURES, found, true);
    }
    ResourceRequest request;
    request.operation = operation;
    request.size = size;
    request.width = request.height = size;
    // The exponent must go into the request, since later searches compare it with what Describe
    // reports for the finished map.
    request.parameter = parameter;
    request.filter = CurrentFilter(RES_TEXTURES, false);
    return CreateListed(RES_TEXTURES, request, nullptr, name, GeneratedSteps());
}

CResource* CResourceManager::CreateSpecularNHKMap(const char* name, int size, int parameter)
{
    // The operation decides what the factory makes and the texture kind decides what the search
    // accepts, so the two must name the same map. With a mismatched pair, a map made by one call
    // would not be found by the next.
    return CreateExponentMap(RQ_SPECULAR_NHK_MAP, TK_SpecularNHKMap, name, size, parameter);
}

CResource* CResourceManager::CreateSpecularNHxKMap(const char* name, int size, int parameter)
{
    return CreateExponentMap(RQ_SPECULAR_NHXK_MAP, TK_SpecularNHxKMap, name, size, parameter);
}

CResource* CResourceManager::CreateSpecularNHHHMap(const char* name, int size, int parameter)
{
    return CreateExponentMap(RQ_SPECULAR_NHHH_MAP, TK_SpecularNHHHMap, name, size, parameter);
}

CResource* CResourceManager::CreatePhongMap(const char* name, int size, int parameter)
{
    return CreateExponentMap(RQ_PHONG_MAP, TK_PhongMap, name, size, parameter);
}

// The lookup maps found by class and width among the shared textures.
CResource* CResourceManager::CreateSizedMap(int operation, int textureKind, const char* name,
                                            int width, int height)
{
    name = OrEmpty(name);
    if (!CheckName(name))
        return nullptr;
    // Only class and width are compared. Neither the name nor the height can keep two requests
    // apart.
    if (lookup)
        if (CResource* found = FindTextureBySize(textureKind, width, true))
            return Found(RES_TEXTURES, found, false);
    ResourceRequest request;
    request.operation = operation;
    request.size = width;
    request.width = width;
    request.height = height;
    request.filter = CurrentFilter(RES_TEXTURES, false);
    return CreateListed(RES_TEXTURES, request, nullptr, name, GeneratedSteps());
}

CResource* CResourceManager::CreateSpotIntensityMap(const char* name, int size)
{
    return CreateSizedMap(RQ_SPOT_INTENSITY_MAP, TK_SpotIntensityMap, name, size, size);
}

CResource* CResourceManager::CreateAttenuationMap1d(const char* name, int size)
{
    return CreateSizedMap(RQ_ATTENUATION_MAP_1D, TK_AttenuationMap1d, name, size, size);
}

CResource* CResourceManager::CreateAttenuationMap2d(const char* name, int size)
{
    return CreateSizedMap(RQ_ATTENUATION_MAP_2D, TK_AttenuationMap2d, name, size, size);
}

CResource* CResourceManager::CreatePointFalloffMap(const char* name, int size)
{
    // The one caller that passes a height other than the size: 256 asks for a map of 256 by 1.
    return CreateSizedMap(RQ_POINT_FALLOFF_MAP, TK_PointFalloffMap, name, size, 1);
}

CResource* CResourceManager::LoadDepthToColorMap(const char* name)
{
    name = OrEmpty(name);
    if (!CheckName(name))
        return nullptr;
    if (lookup)
    {
        // The class is the only test, so while the lookup flag is set any listed map of this
        // class, shared or not, is returned whatever name is asked for.
        CResource* found = FindTexture(
            [](const ResourceInfo& info) { return info.textureKind == TK_DepthToColorMap; }, false);
        if (found)
            return Found(RES_TEXTURES, found, true);
    }
    ResourceRequest request;
    request.operation = RQ_DEPTH_TO_COLOR_MAP;
    request.filter = CurrentFilter(RES_TEXTURES, false);
    return CreateListed(RES_TEXTURES, request, nullptr, name, GeneratedSteps());
}

CResource* CResourceManager::CreateTexture3D(const char* name, int size, int volumeKind,
                                             float parameter)
{
    // The volume kind whose parameter also tells two volumes apart (noise).
    const int NOISE_VOLUME = 5;
    name = OrEmpty(name);
    if (!CheckName(name))
        return nullptr;
    if (lookup)
    {
        // Volumes match on kind and width, and for kind 5 on the parameter too: two noise volumes
        // of size 32 with parameters 2.0 and 4.0 stay separate, while kinds 0 to 4 ignore the
        // parameter. The floats are compared exactly, so callers must pass the identical value to
        // share a volume.
        CResource* found = FindTexture(
            [&](const ResourceInfo& info)
            {
                return info.textureKind == TK_Texture3D && info.volumeKind == volumeKind &&
                       info.width == size &&
                       (volumeKind != NOISE_VOLUME || info.floatParameter == parameter);
            },
            false);
        if (found)
            return Found(RES_TEXTURES, found, true);
    }
    ResourceRequest request;
    request.operation = RQ_TEXTURE_3D;
    request.kind = volumeKind;
    request.size = size;
    request.width = request.height = size;
    request.floatParameter = parameter;
    request.filter = CurrentFilter(RES_TEXTURES, false);
    return CreateListed(RES_TEXTURES, request, nullptr, name, GeneratedSteps());
}

CResource* CResourceManager::CreateTexture3DKind0(const char* name, int size)
{
    // Kinds 0 to 4 pass a fixed 1.0, which goes into the request but never affects their search.
    return CreateTexture3D(name, size, 0, 1.0f);
}

CResource* CResourceManager::CreateTexture3DKind1(const char* name, int size)
{
    return CreateTexture3D(name, size, 1, 1.0f);
}

CResource* CResourceManager::CreateTexture3DKind2(const char* name, int size)
{
    return CreateTexture3D(name, size, 2, 1.0f);
}

CResource* CResourceManager::CreateTexture3DKind3(const char* name, int size)
{
    return CreateTexture3D(name, size, 3, 1.0f);
}

CResource* CResourceManager::CreateTexture3DKind4(const char* name, int size)
{
    return CreateTexture3D(name, size, 4, 1.0f);
}

CResource* CResourceManager::CreateTexture3DKind5(const char* name, int size, float parameter)
{
    // This 5 must stay equal to NOISE_VOLUME in CreateTexture3D, or volumes with different
    // parameters would be taken for the same one.
    return CreateTexture3D(name, size, 5, parameter);
}

CResource* CResourceManager::LoadTextureAnim2D(const char* name)
{
    name = OrEmpty(name);
    if (!CheckName(name))
        return nullptr;
    // There is no search first, whatever the lookup flag says, so a second call with the same name
    // asks for a second animation.
    ResourceRequest request;
    request.operation = RQ_TEXTURE_ANIM_2D;
    // Starts from the generated steps, so the path is the folder alone, then changes the three
    // switches that set animations apart.
    CreateSteps steps = GeneratedSteps();
    steps.load = false;
    steps.keepShared = true;
    steps.restoreLookup = false;
    return CreateListed(RES_TEXTURE_ANIMS, request, nullptr, name, steps);
}

CResource* CResourceManager::LoadRenderTexture2D(const char* name, int width, int height,
                                                 uint8_t option, int format, int extra)
{
    name = OrEmpty(name);
    if (!CheckName(name))
        return nullptr;
    // Render textures are never looked up: two callers using one name each ask for their own
    // target instead of sharing one. No filter is put in the request, unlike for the other
    // textures.
    ResourceRequest request;
    request.operation = RQ_RENDER_TEXTURE_2D;
    request.width = width;
    request.height = height;
    request.option = option;
    request.format = format;
    request.extra = extra;
    return CreateListed(RES_RENDER_TEXTURES, request, nullptr, name, GeneratedSteps());
}

CResource* CResourceManager::LoadRenderTextureCubeMap(const char* name, int size, uint8_t option,
                                                      int format, int extra)
{
    name = OrEmpty(name);
    if (!CheckName(name))
        return nullptr;
    ResourceRequest request;
    request.operation = RQ_RENDER_TEXTURE_CUBE_MAP;
    request.size = size;
    // One size serves both sides, as cube map faces are square.
    request.width = request.height = size;
    request.option = option;
    request.format = format;
    request.extra = extra;
    return CreateListed(RES_RENDER_TEXTURES, request, nullptr, name, GeneratedSteps());
}

// Goes round CreateListed, so this method checks the factory, creates, builds and lists by itself.
// It takes no name and does no lookup, and each successful call gives a new map.
CResource* CResourceManager::CreateLightMap(int width, int height, bool linear)
{
    CResourceFactory* factory = factories[RES_LIGHTMAPS];
    if (!factory)
        return nullptr;
    ResourceRequest request;
    request.operation = RQ_LIGHTMAP;
    request.width = width;
    request.height = height;
    request.filter = CurrentFilter(RES_LIGHTMAPS, linear);
    // A light map that cannot be made is the world's to report.
    CResource* map = factory->Create(request);
    if (!map)
        return nullptr;
    // Building comes before listing, so a map that fails can be deleted directly without being
    // unlinked, and listings never meet a half-made one.
    if (!factory->Build(map, request))
    {
        delete map;
        return nullptr;
    }
    // A successful light map also clears all three flags meant for the next 2D texture. Code that
    // sets them for LoadTexture2D must do so after making its light maps; a failed light map
    // returns earlier and leaves them as they were.
    SetNextTextureFlags(false, false, false);
    // Listed with its own flags (its unload flag clear) and no reference: its world owns it.
    map->refCount = 0;
    lists[RES_LIGHTMAPS].AddTail(map);
    return map;
}
