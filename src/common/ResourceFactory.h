// CResourceFactory: how the resource manager, which sits in common below the renderer and
// the audio device, makes and inspects resources of kinds it cannot name.
//
// The subsystem that owns a kind implements a factory and installs it for the kind's list
// with CResourceManager::SetFactory at its initialisation (and removes it at shutdown):
// the renderer for textures, render textures, light maps, fonts and GPU programs, the
// audio device for sounds and music, the model code for the three model lists and object
// resources. A list without a factory has no loader: its requests return null, quietly.
//
// The manager keeps the whole find-or-create rule (lookups, ids, reference counts, flags,
// listing); a factory only allocates the object a request names, loads or builds it, and
// answers the few values the manager finds, filters and lists by. Factories are not owned.
#pragma once

#include <cstdint>

class CResource;

// The thirteen lists of the manager, one per kind, in this order.
enum ResourceList
{
    RES_TEXTURES = 0,
    RES_TEXTURE_ANIMS,
    RES_RENDER_TEXTURES,
    RES_FONTS,
    RES_SOUNDS,
    RES_MUSIC,
    RES_VERTEX_PROGRAMS,
    RES_FRAGMENT_PROGRAMS,
    RES_SKELETAL_MODELS,
    RES_KEYFRAME_MODELS,
    RES_STATIC_MODELS,
    RES_OBJECT_RESOURCES,
    RES_LIGHTMAPS,
    RES_LIST_COUNT
};

// The texture kinds of the renderer's texture classes; the manager tells them apart by
// these values (they are also the scripts' TK_ constants).
enum TextureKind
{
    TK_Unknown = 0,
    TK_Texture1D = 1,
    TK_Texture2D = 2,
    TK_Texture3D = 3,
    TK_CubeMap = 4,
    TK_SpecularNHKMap = 5,
    TK_SpecularNHxKMap = 6,
    TK_SpecularNHHHMap = 7,
    TK_AttenuationMap1d = 8,
    TK_AttenuationMap2d = 9,
    TK_PointFalloffMap = 10,
    TK_SpotIntensityMap = 11,
    TK_DepthToColorMap = 12,
    TK_RenderTexture2d = 13,
    TK_RenderTextureCubeMap = 14,
    TK_TextureAnim2d = 15,
    TK_LightMap = 16,
    TK_PhongMap = 17,
};

// Cube kinds of a cube map.
enum
{
    CUBE_FILES = 0,
    CUBE_NORMALIZATION = 1,
    CUBE_BLANK = 2,
};

// The filter settings a texture receives (OpenGL enumerants).
struct TextureFilterSettings
{
    int minFilter = 0;
    int magFilter = 0;
    bool anisotropic = false;
    float anisotropy = 1.0f;
    // Set for textures loaded with forced linear filtering: later filter changes pass them by.
    bool forcedLinear = false;
};

// The manager's entry point a request comes from; the factory picks the class by it.
enum ResourceOperation
{
    RQ_TEXTURE_2D,             // Load
    RQ_CUBE_MAP,               // Load
    RQ_NORMALIZATION_CUBE_MAP, // CCubeMap::BuildNormalizationMap (size)
    RQ_BLANK_CUBE_MAP,         // CCubeMap::CreateBlank (size)
    RQ_EMPTY_TEXTURE_2D,       // CTexture2d::CreateEmpty (width, height)
    RQ_SPECULAR_NHK_MAP,
    RQ_SPECULAR_NHXK_MAP,
    RQ_SPECULAR_NHHH_MAP,
    RQ_PHONG_MAP,
    RQ_SPOT_INTENSITY_MAP,
    RQ_ATTENUATION_MAP_1D,
    RQ_ATTENUATION_MAP_2D,
    RQ_POINT_FALLOFF_MAP,
    RQ_DEPTH_TO_COLOR_MAP,
    RQ_TEXTURE_3D,
    RQ_TEXTURE_ANIM_2D, // never loaded
    RQ_RENDER_TEXTURE_2D,
    RQ_RENDER_TEXTURE_CUBE_MAP,
    RQ_LIGHTMAP, // CLightMap::Create (width, height)
    RQ_FONT,
    RQ_SOUND,
    RQ_MUSIC,
    RQ_VERTEX_PROGRAM,
    RQ_FRAGMENT_PROGRAM,
    RQ_SKELETAL_MODEL,
    RQ_KEYFRAME_MODEL,
    RQ_STATIC_MODEL,
    RQ_IMPORT_STATIC_MODEL, // CStaticModelResource::ImportVXM
    RQ_OBJECT_RESOURCE,
};

// The arguments of one loader call; each operation uses the fields its loader takes.
struct ResourceRequest
{
    int operation = RQ_TEXTURE_2D;
    // The resource's name and full path, as the manager gives them to the new object.
    const char* name = "";
    const char* path = "";
    // ImportStaticModel: the name as asked, before ".smdl" replaced its extension.
    const char* sourceName = "";
    // Vertex or fragment program kind; 3D texture volume kind.
    int kind = 0;
    int width = 0;
    int height = 0;
    // Edge length of cube maps, square maps and 3D textures.
    int size = 0;
    // Image pixel kind (already mapped from the caller's value).
    int pixels = 0;
    // Exponent of the specular and Phong maps.
    int parameter = 0;
    // 3D texture parameter.
    float floatParameter = 1.0f;
    // Cube map flag, vertex program option (kinds 1 to 3 only), static model option,
    // render texture option.
    uint8_t option = 0;
    int format = 0;
    int extra = 0;
    int cellWidth = 0;
    int cellHeight = 0;
    int advance = 0;
    // The next texture flags a new 2D texture takes as image flags.
    bool compressible = false;
    bool normalMap = false;
    bool noDownsize = false;
    TextureFilterSettings filter;
};

// What the manager reads of a resource; a factory fills the fields of its kind.
struct ResourceInfo
{
    int textureKind = TK_Unknown;
    int width = 0;
    int height = 0;
    int depth = 0;
    int pixels = 0;
    int cubeKind = CUBE_FILES;
    int volumeKind = 0;
    int parameter = 0;
    float floatParameter = 0.0f;
    // A 2D texture made by CreateEmpty.
    bool blank = false;
    bool forcedLinear = false;
    // Texture memory in bytes; for models their memory-size operation.
    int64_t memory = 0;
    int frames = 0;
    int cellWidth = 0;
    int cellHeight = 0;
    int advance = 0;
    int frequency = 0;
    int bytesPerSample = 0;
    int channels = 0;
    // Bytes of sound data, or of an object resource's data buffer.
    int64_t dataSize = 0;
    // The audio device's id of a music resource; -1 for none.
    int musicId = -1;
};

class CResourceFactory
{
public:
    virtual ~CResourceFactory() = default;

    // A new, unloaded object of the class the request names, with its own fields set from
    // the request; null when it cannot be allocated.
    virtual CResource* Create(const ResourceRequest& request) = 0;
    // Loads or builds the new object: Load, or the operation the request names.
    virtual bool Build(CResource* resource, const ResourceRequest& request);
    virtual void Describe(const CResource* resource, ResourceInfo* info) const = 0;

    // Textures: store the settings and re-apply them to the GL texture.
    virtual void ApplyFilter(CResource* resource, const TextureFilterSettings& filter) {}
    // Textures: the hardware's greatest anisotropy.
    virtual float MaxAnisotropy() const { return 1.0f; }
    // Called before a typed release (also of null): textures unbind every texture unit,
    // programs make none the current one.
    virtual void Unbind() {}
    // A loader's lookup found the resource (object resources rewind their data).
    virtual void OnFound(CResource* resource) {}
};
