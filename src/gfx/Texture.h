// CTexture and its kinds: an image (CImage) turned into an OpenGL texture object, with
// the texture's sampling settings. The resource manager creates, finds and releases
// textures by name (through the factory of TextureFactory.h) and sets their filters
// before loading; they bind to texture units through the render device's state cache.
// After a successful load of a 2D, cube-map or 3D texture only the GL texture remains:
// the image data is freed once uploaded (width, height and kind stay). Every size is
// checked before upload: beyond the device's largest texture, or a mip chain the data
// does not hold, the load fails and leaves no GL texture behind. Main thread only, with
// the GL context current.
//
// Generated textures (lookup maps, volumes, the normalisation cube map) take their size
// from material files: each checks it against the device's limit and the budget below
// before it allocates anything, allocates without throwing, and fails its load with a
// message naming the texture. Every GL call goes through g_GL; binding goes through the
// device's state cache when there is a device.
#pragma once

#include "common/ResourceFactory.h"
#include "gfx/Image.h"

#include <GL/gl.h>
#include <GL/glext.h>

class CTexture : public CImage
{
public:
    // Bytes a generated texture may take, in system and in GL memory.
    static constexpr int64_t GENERATED_TEXTURE_BUDGET = int64_t(64) << 20;

    CTexture() = default;

    bool IsLoaded() const override { return loaded != 0; }
    bool Load() override { return false; }
    void Unload() override;
    // Width, height and a third value without effect; the base does nothing.
    virtual bool CreateEmpty(int w, int h, int unused) { return true; }

    // Re-applies filters, anisotropy and wrap modes to the GL texture; a texture with
    // fixed filters keeps its own unless forced. Returns the loaded state.
    bool ApplyTexParameters(bool force);
    void SetWrap(GLenum s, GLenum t, GLenum r);
    GLuint GetGLName() const { return glName; }
    GLenum GetTarget() const { return target; }
    // The min filter GL is given: GL_LINEAR when forced linear, and the non-mipmap form
    // of the filter for a texture of one level, which a mipmap filter would leave
    // incomplete (sampled as if texturing were off).
    GLenum SampledMinFilter() const;
    static GLenum WithoutMipmaps(GLenum filter);
    // The device's limit for a size query (GL_MAX_TEXTURE_SIZE and the like).
    static int MaxTextureSize(GLenum query);

    // Binds on unit 0: through the device's cache when it binds textures, else directly.
    void Bind();
    void Unbind();

    int32_t textureKind = TK_Unknown;
    GLuint glName = 0;
    GLenum target = GL_TEXTURE_2D;
    GLenum minFilter = GL_LINEAR_MIPMAP_NEAREST;
    GLenum magFilter = GL_LINEAR;
    GLenum wrapS = GL_REPEAT;
    GLenum wrapT = GL_REPEAT;
    GLenum wrapR = GL_REPEAT;
    uint8_t anisotropic = 0;
    float anisotropy = 1.0f;
    uint8_t mipmapped = 1;
    uint8_t forceLinear = 0;
    int32_t textureMemory = 0;
    uint8_t blank = 0;
    uint8_t fixedFilters = 0;
    // Levels defined in GL: 1 for single-level textures, 0 when not known.
    int32_t levelCount = 0;

protected:
    // A new GL name in glName; false when GL gives none.
    bool GenerateName();
    void DeleteName();
    void SetSamplingParameters(bool wrapR3);
    // Defines the image's levels on a 2D or cube-face target as the upload rules say
    // (power-of-two resampling, driver compression, S3TC levels, GLU mip chains, grey
    // as luminance); false when the image cannot be uploaded.
    bool UploadImage(GLenum faceTarget);
    // Whether a generated texture of edge texels a side (against the limit of the query)
    // and of the given byte size may be made; logs why not, naming the texture.
    bool FitsGenerated(int edge, GLenum limitQuery, int64_t bytes) const;
    // A buffer of n bytes that does not throw; null (with a message) when memory is short.
    uint8_t* AllocateGenerated(int64_t n) const;
};

class CTexture1d : public CTexture
{
public:
    CTexture1d();
    // The file is read into memory only; procedural 1D textures make their own GL side.
    bool Load() override { return CImage::Load(); }
    void Unload() override;
};

class CTexture2d : public CTexture
{
public:
    CTexture2d();
    bool Load() override;
    bool CreateEmpty(int w, int h, int unused) override;
};

class CCubeMap : public CTexture
{
public:
    CCubeMap();
    bool Load() override;
    bool CreateBlank(int edge);
    bool BuildNormalizationMap(int edge);

    int32_t cubeKind = CUBE_FILES;
    uint8_t loadedFromFiles = 1;
};

// The volume generators of CTexture3d.
enum
{
    TEX3D_AttenuationMap = 0,
    TEX3D_DistanceMap = 1,
    TEX3D_FogVolume = 2,
    TEX3D_VectorField = 3,
    TEX3D_Entropy = 4,
    TEX3D_Noise = 5,
};

class CTexture3d : public CTexture
{
public:
    CTexture3d();
    bool Load() override;
    void SetSize(int n);
    int GetMipDepth(int level) const;

    int32_t depth = 16;
    int32_t generator = TEX3D_AttenuationMap;
    int32_t components = 0;
    float noisePeriod = 3.0f;
};

// The GL texture of a texture object (0 for none) and its target, for code that binds
// without the cache.
GLuint TextureName(const CTexture* texture);
