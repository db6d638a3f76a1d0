// The renderer's resource factories: what the resource manager calls to make, build,
// describe and re-filter textures (2D files, cube maps, empty textures, lookup maps, 3D
// volumes), frame-animated textures and fonts. The manager decides when; these decide
// how, and set a texture's filters from the request before it loads: 2D textures and
// cube maps of six files take the texture-filter settings, every other kind keeps the
// filters of its class, and a texture with fixed filters keeps them through every
// later filter change. The game console's canvas lives in ConsoleCanvas.cpp.
#include "gfx/TextureFactory.h"

#include "common/GameConsole.h"
#include "common/ResourceManager.h"
#include "gfx/ConsoleCanvas.h"
#include "gfx/Font.h"
#include "gfx/GLExtensions.h"
#include "gfx/LightMap.h"
#include "gfx/LookupTextures.h"
#include "gfx/RenderDevice.h"
#include "gfx/RenderTarget.h"
#include "gfx/TextureAnim.h"

#include <new>

namespace
{
// A size the caller left at 0 keeps the class's own default.
void SizeOr(CTexture* texture, int width, int height)
{
    // Each side is tested alone, so a 1D map can pass 0 for its height: a request of 256 gives
    // SizeOr(t, 256, 0), which sets the width to 256 and leaves the height the constructor chose.
    // Negative sizes count as 0.
    if (width > 0)
        texture->width = width;
    if (height > 0)
        texture->height = height;
}

// Shared by the maps that carry an exponent; Map must derive from CTexture and have an exponent
// member. One request size serves both sides, so the map is square, and an exponent of 0 or less
// keeps the one the constructor set.
template <typename Map> CTexture* ExponentMap(const ResourceRequest& request)
{
    Map* map = new (std::nothrow) Map;
    if (!map)
        return nullptr;
    SizeOr(map, request.size, request.size);
    if (request.parameter > 0)
        map->exponent = request.parameter;
    return map;
}

// Holds no state between calls: what a texture needs for its load is stored in the texture itself.
// The other methods cast the resource back without a check, so they must be given only objects of
// the kinds Make creates.
class CTextureFactory : public CResourceFactory
{
public:
    // Makes and configures the object but loads nothing; that is left to Build. Null means either
    // an operation Make does not know or no memory, and the caller cannot tell which.
    CResource* Create(const ResourceRequest& request) override
    {
        CTexture* texture = Make(request);
        if (!texture)
            return nullptr;
        // Lookup textures, volumes and generated cube maps keep the filters of their
        // class; cube maps of six files are filtered like 2D textures.
        if (request.operation != RQ_TEXTURE_2D && request.operation != RQ_EMPTY_TEXTURE_2D &&
            request.operation != RQ_CUBE_MAP)
            return texture;
        // A filter of 0 means "not given" and keeps the constructor's choice; no GL filter has the
        // value 0 (GL_NEAREST is 0x2600). The casts to int give both branches one type before the
        // result becomes a GLenum.
        texture->minFilter =
            GLenum(request.filter.minFilter ? request.filter.minFilter : int(texture->minFilter));
        texture->magFilter =
            GLenum(request.filter.magFilter ? request.filter.magFilter : int(texture->magFilter));
        // Unlike the two filters, these three have no "not given" value: whatever the request
        // holds replaces the member's default.
        texture->anisotropic = request.filter.anisotropic ? 1 : 0;
        texture->anisotropy = request.filter.anisotropy;
        texture->forceLinear = request.filter.forcedLinear ? 1 : 0;
        return texture;
    }

    // The request must have the same operation the resource was created with, because the
    // operation alone decides the cast and which way the texture is built.
    bool Build(CResource* resource, const ResourceRequest& request) override
    {
        CTexture* texture = static_cast<CTexture*>(resource);
        // Made from a size, not a file: the path is only the directory.
        if (request.operation == RQ_EMPTY_TEXTURE_2D)
            return static_cast<CTexture2d*>(texture)->CreateEmpty(request.width, request.height, 0);
        // Load is virtual and takes no arguments, so the kind's own loader runs on the fields that
        // Create stored in the object.
        return texture->Load();
    }

    // The stored textureKind, not the C++ type, picks the downcasts below. A class must therefore
    // set the kind that matches it, or the wrong members are read.
    void Describe(const CResource* resource, ResourceInfo* info) const override
    {
        const CTexture* t = static_cast<const CTexture*>(resource);
        info->textureKind = t->textureKind;
        info->width = t->width;
        info->height = t->height;
        info->pixels = t->pixelKind;
        info->blank = t->blank != 0;
        info->forcedLinear = t->forceLinear != 0;
        info->memory = t->textureMemory;
        if (t->textureKind == TK_CubeMap)
            info->cubeKind = static_cast<const CCubeMap*>(t)->cubeKind;
        if (t->textureKind == TK_Texture3D)
        {
            const CTexture3d* v = static_cast<const CTexture3d*>(t);
            info->depth = v->depth;
            info->volumeKind = v->generator;
            info->floatParameter = v->noisePeriod;
        }
        if (t->textureKind == TK_PhongMap)
            info->parameter = static_cast<const CPhongMap*>(t)->exponent;
        // A range test, so it relies on the specular kinds being consecutive in the enumeration; a
        // kind inserted between the two ends must derive from CSpecularMap too.
        if (t->textureKind >= TK_SpecularNHKMap && t->textureKind <= TK_SpecularNHHHMap)
            info->parameter = static_cast<const CSpecularMap*>(t)->exponent;
    }

    void ApplyFilter(CResource* resource, const TextureFilterSettings& filter) override
    {
        CTexture* t = static_cast<CTexture*>(resource);
        // A texture with fixed filters keeps them, also for its next reload.
        if (t->fixedFilters)
            return;
        // Here a filter of 0 is stored as it is, without the fallback Create has, so the settings
        // must hold real GL filters. The forced-linear flag is not touched: a texture created with
        // it stays linear.
        t->minFilter = GLenum(filter.minFilter);
        t->magFilter = GLenum(filter.magFilter);
        t->anisotropic = filter.anisotropic ? 1 : 0;
        t->anisotropy = filter.anisotropy;
        t->ApplyTexParameters(false);
    }

    // Read from the global at each call, so a value set after the factory was registered is still
    // seen.
    float MaxAnisotropy() const override { return g_MaxAnisotropy; }

    void Unbind() override
    {
        if (g_RenderDevice)
            g_RenderDevice->DisableAllTextureUnits();
    }

private:
    // Picks the class for the operation and fills in what its build will need. Allocation does not
    // throw, so each case tests for null before it touches a member.
    static CTexture* Make(const ResourceRequest& request)
    {
        switch (request.operation)
        {
        case RQ_TEXTURE_2D:
        {
            CTexture2d* t = new (std::nothrow) CTexture2d;
            if (t)
            {
                // Set before the build, since Load is handed no request and can only look at the
                // object.
                t->compressible = request.compressible ? 1 : 0;
                t->normalMap = request.normalMap ? 1 : 0;
                t->noDownsize = request.noDownsize ? 1 : 0;
            }
            return t;
        }
        case RQ_EMPTY_TEXTURE_2D:
        {
            CTexture2d* t = new (std::nothrow) CTexture2d;
            // The pixel kind travels in the object because CreateEmpty receives just the width and
            // height; the size itself is passed later, by Build.
            if (t)
                t->pixelKind = request.pixels;
            return t;
        }
        // One class serves all three operations, told apart by cubeKind. Its default is
        // CUBE_FILES, so a plain RQ_CUBE_MAP needs no branch of its own.
        case RQ_CUBE_MAP:
        case RQ_NORMALIZATION_CUBE_MAP:
        case RQ_BLANK_CUBE_MAP:
        {
            CCubeMap* t = new (std::nothrow) CCubeMap;
            if (!t)
                return nullptr;
            t->loadedFromFiles = request.option;
            if (request.operation == RQ_NORMALIZATION_CUBE_MAP)
                t->cubeKind = CUBE_NORMALIZATION;
            else if (request.operation == RQ_BLANK_CUBE_MAP)
            {
                t->cubeKind = CUBE_BLANK;
                t->pixelKind = request.pixels;
            }
            // Both sides get the same value because OpenGL requires square cube map faces.
            SizeOr(t, request.size, request.size);
            return t;
        }
        case RQ_SPECULAR_NHK_MAP:
            return ExponentMap<CSpecularNHKMap>(request);
        case RQ_SPECULAR_NHXK_MAP:
            return ExponentMap<CSpecularNHxKMap>(request);
        case RQ_SPECULAR_NHHH_MAP:
            return ExponentMap<CSpecularNHHHMap>(request);
        case RQ_PHONG_MAP:
            return ExponentMap<CPhongMap>(request);
        case RQ_SPOT_INTENSITY_MAP:
        {
            CSpotIntensityMap* t = new (std::nothrow) CSpotIntensityMap;
            if (t)
                SizeOr(t, request.size, request.size);
            return t;
        }
        case RQ_ATTENUATION_MAP_1D:
        {
            CAttenuationMap1d* t = new (std::nothrow) CAttenuationMap1d;
            if (t)
                SizeOr(t, request.size, 0);
            return t;
        }
        case RQ_ATTENUATION_MAP_2D:
        {
            CAttenuationMap2d* t = new (std::nothrow) CAttenuationMap2d;
            if (t)
                SizeOr(t, request.size, request.size);
            return t;
        }
        case RQ_POINT_FALLOFF_MAP:
        {
            CPointFalloffMap* t = new (std::nothrow) CPointFalloffMap;
            if (t)
                SizeOr(t, request.size, 0);
            return t;
        }
        case RQ_DEPTH_TO_COLOR_MAP:
            return new (std::nothrow) CDepthToColorMap;
        case RQ_TEXTURE_3D:
        {
            CTexture3d* t = new (std::nothrow) CTexture3d;
            if (!t)
                return nullptr;
            // SizeOr would reach only width and height, while a volume has a depth as well, so the
            // size goes through SetSize.
            if (request.size > 0)
                t->SetSize(request.size);
            // Copied whatever they hold, so the request replaces the class defaults (attenuation
            // map, period 3.0) even with 0.
            t->generator = request.kind;
            t->noisePeriod = request.floatParameter;
            return t;
        }
        default:
            return nullptr;
        }
    }
};

// Frame-animated textures: listed without a load; they report their frame count.
class CTextureAnimFactory : public CResourceFactory
{
public:
    CResource* Create(const ResourceRequest& request) override
    {
        if (request.operation != RQ_TEXTURE_ANIM_2D)
            return nullptr;
        return new (std::nothrow) CTextureAnim2d;
    }
    void Describe(const CResource* resource, ResourceInfo* info) const override
    {
        const CTextureAnim2d* t = static_cast<const CTextureAnim2d*>(resource);
        info->textureKind = t->textureKind;
        info->width = t->width;
        info->height = t->height;
        // 0 for a newly created animation: the count changes only when SetFrameCount runs,
        // directly or through LoadFrames.
        info->frames = t->frameCount;
    }
    void Unbind() override
    {
        if (g_RenderDevice)
            g_RenderDevice->DisableAllTextureUnits();
    }
};

class CFontFactory : public CResourceFactory
{
public:
    CResource* Create(const ResourceRequest& request) override
    {
        if (request.operation != RQ_FONT)
            return nullptr;
        CFont* font = new (std::nothrow) CFont;
        if (font)
        {
            // The cell measures are copied as they come, 0 included; there is no fallback like
            // that of SizeOr.
            font->glyphWidth = request.cellWidth;
            font->glyphHeight = request.cellHeight;
            font->advance = request.advance;
        }
        return font;
    }
    void Describe(const CResource* resource, ResourceInfo* info) const override
    {
        const CFont* font = static_cast<const CFont*>(resource);
        info->cellWidth = font->glyphWidth;
        info->cellHeight = font->glyphHeight;
        info->advance = font->advance;
    }
};

// The manager is given the addresses of these objects, so they have static lifetime. One of each
// is enough because none has data members.
CTextureFactory s_textureFactory;
CTextureAnimFactory s_textureAnimFactory;
CFontFactory s_fontFactory;

// The two hooks let the device get a texture's target and name through function pointers. They
// dereference the texture, so it must not be null. The name is read at the call, so an animated
// texture yields the frame its last Tick selected.
GLenum HookTarget(const CTexture* texture)
{
    return texture->target;
}
GLuint HookName(const CTexture* texture)
{
    return texture->glName;
}
} // namespace

// Installs the binding hooks and the console canvas even when there is no manager; only the
// factories depend on one.
void RegisterTextureResources(CResourceManager* manager)
{
    TextureBindingHooks hooks;
    hooks.target = HookTarget;
    hooks.name = HookName;
    // Takes the filled table by pointer and so must come after both assignments and before the
    // table goes to the device.
    AddRenderTextureHooks(&hooks);
    CRenderDevice::SetTextureBindingHooks(hooks);
    if (manager)
    {
        manager->SetFactory(RES_TEXTURES, &s_textureFactory);
        manager->SetFactory(RES_TEXTURE_ANIMS, &s_textureAnimFactory);
        manager->SetFactory(RES_FONTS, &s_fontFactory);
        manager->SetFactory(RES_LIGHTMAPS, LightMapFactory());
        RegisterRenderTextureResources(manager);
    }
    CGameConsole::SetCanvas(DeviceConsoleCanvas());
}

// Undoes the registration slot by slot, clearing one only while it still holds what was registered
// here, so a canvas or factory that someone else has put in since stays. The device's binding
// hooks are left set.
void UnregisterTextureResources(CResourceManager* manager)
{
    if (CGameConsole::GetCanvas() == DeviceConsoleCanvas())
        CGameConsole::SetCanvas(nullptr);
    if (manager)
    {
        if (manager->GetFactory(RES_TEXTURES) == &s_textureFactory)
            manager->SetFactory(RES_TEXTURES, nullptr);
        if (manager->GetFactory(RES_TEXTURE_ANIMS) == &s_textureAnimFactory)
            manager->SetFactory(RES_TEXTURE_ANIMS, nullptr);
        if (manager->GetFactory(RES_FONTS) == &s_fontFactory)
            manager->SetFactory(RES_FONTS, nullptr);
        UnregisterRenderTextureResources(manager);
        if (manager->GetFactory(RES_LIGHTMAPS) == LightMapFactory())
            manager->SetFactory(RES_LIGHTMAPS, nullptr);
    }
}
