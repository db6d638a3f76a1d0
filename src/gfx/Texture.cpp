// Texture upload: 2D textures from image files, empty 2D textures, cube maps of six
// files, the normalisation cube map, blank cube maps and generated 3D volumes.
//
// Upload rules for one 2D level set (a 2D texture or a cube face): uncompressed images
// are resampled to the nearest powers of two; with `img_compress` on and a compressible
// image the driver compresses a mip chain built in memory, otherwise GLU builds the
// chain. DXT images define the levels the file holds, and no more: a file with a partial
// chain caps GL_TEXTURE_MAX_LEVEL so the texture stays complete. 5:6:5 images become
// 8-bit RGB first, and grey images upload as luminance. Sizes beyond the device's limit
// fail before anything is defined.
#include "gfx/Texture.h"

#include "common/Messages.h"
#include "common/VarSystem.h"
#include "gfx/GLDispatch.h"
#include "gfx/GLExtensions.h"
#include "gfx/LookupTextures.h"
#include "gfx/RenderDevice.h"

#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

// A null texture gives 0, which is OpenGL's name for no texture.
GLuint TextureName(const CTexture* texture)
{
    return texture ? texture->glName : 0;
}

// The size stays 0 if the query writes nothing, and 1024 is then assumed as the limit.
int CTexture::MaxTextureSize(GLenum query)
{
    GLint size = 0;
    g_GL.GetIntegerv(query, &size);
    return size > 0 ? size : 1024;
}

// Unpack alignment 1 while uploading: rows of RGB texels are not padded.
struct TightUnpack
{
    TightUnpack() { g_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1); }
    ~TightUnpack() { g_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 4); }
};

// Keeps the filtering within a level and drops the choice between levels; filters without mipmaps
// pass through.
GLenum CTexture::WithoutMipmaps(GLenum filter)
{
    switch (filter)
    {
    case GL_NEAREST_MIPMAP_NEAREST:
    case GL_NEAREST_MIPMAP_LINEAR:
        return GL_NEAREST;
    case GL_LINEAR_MIPMAP_NEAREST:
    case GL_LINEAR_MIPMAP_LINEAR:
        return GL_LINEAR;
    default:
        return filter;
    }
}

GLenum CTexture::SampledMinFilter() const
{
    if (forceLinear)
        return GL_LINEAR;
    // A mipmap filter on a texture with a single defined level would make it incomplete in OpenGL,
    // unless the maximum level is lowered as well.
    return levelCount == 1 ? WithoutMipmaps(minFilter) : minFilter;
}

// Checks the edge and the byte total before memory or a texture name is spent on a generated
// texture. The total is 64-bit so that a large edge does not overflow before it is compared.
bool CTexture::FitsGenerated(int edge, GLenum limitQuery, int64_t bytes) const
{
    const int limit = MaxTextureSize(limitQuery);
    if (edge > limit)
    {
        OutputPrintf(OUT_BOTH, "Texture '%s': size %i is beyond the device's limit of %i\n", name,
                     edge, limit);
        return false;
    }
    if (bytes > GENERATED_TEXTURE_BUDGET)
    {
        OutputPrintf(OUT_BOTH, "Texture '%s': %lld bytes are beyond the budget of %lld bytes\n",
                     name, static_cast<long long>(bytes),
                     static_cast<long long>(GENERATED_TEXTURE_BUDGET));
        return false;
    }
    return true;
}

// Returns an array the caller must delete[]. A count of zero or less gives null and the same
// message as a failed allocation.
uint8_t* CTexture::AllocateGenerated(int64_t n) const
{
    uint8_t* buffer = n > 0 ? new (std::nothrow) uint8_t[size_t(n)] : nullptr;
    if (!buffer)
        OutputPrintf(OUT_BOTH, "Texture '%s': out of memory for %lld bytes\n", name,
                     static_cast<long long>(n));
    return buffer;
}

void CTexture::Bind()
{
    if (g_RenderDevice)
    {
        g_RenderDevice->SetActiveTextureUnit(0);
        g_RenderDevice->BindTexture(this);
        // The cache binds once the texture hooks are installed; before that it only
        // records the texture, and the bind is made here.
        if (g_RenderDevice->GetRenderState()->enabledTarget[0] == target)
            return;
    }
    g_GL.BindTexture(target, glName);
}

void CTexture::Unbind()
{
    if (g_RenderDevice)
    {
        // Read before the unbind, which may change the state this test depends on. Without a
        // cached bind, the target is cleared directly below.
        const bool cached = g_RenderDevice->GetRenderState()->enabledTarget[0] == target;
        g_RenderDevice->BindTexture(nullptr);
        if (cached)
            return;
    }
    g_GL.BindTexture(target, 0);
}

// Overwrites glName without deleting what it held, so an earlier name must have been released
// first.
bool CTexture::GenerateName()
{
    glName = 0;
    g_GL.GenTextures(1, &glName);
    return glName != 0;
}

// The device caches texture pointers per unit. Each unit that holds this texture is cleared before
// the name goes, or the cache would keep pointing at it and could skip a needed bind later. The
// last unit cleared stays active.
void CTexture::DeleteName()
{
    if (glName)
    {
        if (g_RenderDevice)
            for (int unit = 0; unit < MAX_TEXTURE_UNITS; ++unit)
                if (g_RenderDevice->GetRenderState()->boundTexture[unit] == this)
                {
                    g_RenderDevice->SetActiveTextureUnit(unit);
                    g_RenderDevice->BindTexture(nullptr);
                }
        g_GL.DeleteTextures(1, &glName);
    }
    glName = 0;
}

// The name is deleted only for a loaded texture, so a load that fails midway has to delete its
// own.
void CTexture::Unload()
{
    if (loaded)
    {
        DeleteName();
        loaded = 0;
        textureMemory = 0;
    }
    CImage::Unload();
}

void CTexture1d::Unload()
{
    if (loaded)
    {
        if (glName)
            g_GL.DeleteTextures(1, &glName);
        loaded = 0;
        textureMemory = 0;
    }
    CImage::Unload();
}

// Only stores the modes; they reach OpenGL with the next load or ApplyTexParameters.
void CTexture::SetWrap(GLenum s, GLenum t, GLenum r)
{
    wrapS = s;
    wrapT = t;
    wrapR = r;
}

// Acts on whatever is bound to the target, so the caller binds the texture first. It is meant for
// a fresh name, whose anisotropy is already 1, and so sets that value only when it is wanted.
void CTexture::SetSamplingParameters(bool wrapR3)
{
    g_GL.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(SampledMinFilter()));
    g_GL.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(forceLinear ? GL_LINEAR : magFilter));
    if (g_HasAnisotropicFilter && anisotropic)
        g_GL.TexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    g_GL.TexParameteri(target, GL_TEXTURE_WRAP_S, GLint(wrapS));
    if (target != GL_TEXTURE_1D)
        g_GL.TexParameteri(target, GL_TEXTURE_WRAP_T, GLint(wrapT));
    if (wrapR3)
        g_GL.TexParameteri(target, GL_TEXTURE_WRAP_R, GLint(wrapR));
}

bool CTexture::ApplyTexParameters(bool force)
{
    // With nothing to send, the result just tells whether the texture is loaded. Textures with
    // fixed filters are left alone unless force is set.
    if (!loaded || !glName || (!force && fixedFilters))
        return loaded != 0;
    Bind();
    g_GL.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(SampledMinFilter()));
    g_GL.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(forceLinear ? GL_LINEAR : magFilter));
    // Unlike a fresh name, this texture may carry an earlier anisotropy, so switching it off means
    // writing 1 explicitly.
    if (g_HasAnisotropicFilter)
        g_GL.TexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropic ? anisotropy : 1.0f);
    g_GL.TexParameteri(target, GL_TEXTURE_WRAP_S, GLint(wrapS));
    g_GL.TexParameteri(target, GL_TEXTURE_WRAP_T, GLint(wrapT));
    g_GL.TexParameteri(target, GL_TEXTURE_WRAP_R, GLint(wrapR));
    return true;
}

// 5:6:5 words to 8-bit RGB (level 0 only); the mip chain is rebuilt afterwards.
static bool ExpandRGB565(CImage& image)
{
    const int64_t count = int64_t(image.width) * image.height;
    // Two bytes per texel must really be present, or the loop would read past the image.
    if (count * 2 > image.dataSize)
        return false;
    uint8_t* rgb = new (std::nothrow) uint8_t[size_t(count * 3)];
    if (!rgb)
    {
        FatalError(FATAL_OUT_OF_MEMORY, "..\\gfx\\Texture", __LINE__);
        return false;
    }
    for (int64_t i = 0; i < count; ++i)
    {
        // The low byte comes first, whatever the processor's byte order.
        const unsigned v = image.data[i * 2] | (image.data[i * 2 + 1] << 8);
        const unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        // The top bits are repeated in the low ones so that the full range is reached: red 31
        // becomes 248 | 7 = 255 and red 16 becomes 128 | 4 = 132, where a plain shift would stop
        // at 248.
        rgb[i * 3] = uint8_t((r << 3) | (r >> 2));
        rgb[i * 3 + 1] = uint8_t((g << 2) | (g >> 4));
        rgb[i * 3 + 2] = uint8_t((b << 3) | (b >> 2));
    }
    image.SetData(rgb, image.width, image.height, PIXEL_RGB);
    return true;
}

// Defines the levels of one image on faceTarget, while texture parameters go to target; the two
// differ for cube faces. Sizes are added to textureMemory, so the caller zeroes it once and six
// faces sum up. On failure the caller deletes the name, as some levels may already be defined.
bool CTexture::UploadImage(GLenum faceTarget)
{
    const GLenum limitQuery =
        target == GL_TEXTURE_CUBE_MAP ? GL_MAX_CUBE_MAP_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE;
    const int limit = MaxTextureSize(limitQuery);
    TightUnpack unpack;

    if (pixelKind == PIXEL_RGB565 && !ExpandRGB565(*this))
        return false;

    if (pixelKind == PIXEL_L8 || pixelKind == PIXEL_RGB || pixelKind == PIXEL_RGBA)
    {
        const int w2 = NearestPowerOfTwo(width), h2 = NearestPowerOfTwo(height);
        // The limit applies to the size after rounding, so an image slightly over it can still
        // pass when it rounds down.
        if (w2 > limit || h2 > limit)
            return false;
        if ((w2 != width || h2 != height) && !Resize(w2, h2, RESIZE_BILINEAR))
            return false;
        const int c = GetNumComponents(pixelKind);
        const GLenum format = c == 4 ? GL_RGBA : c == 3 ? GL_RGB : GL_LUMINANCE;
        // Grey images are kept out because the compressed formats chosen below are RGB and RGBA.
        const bool compress = pixelKind != PIXEL_L8 && compressible && g_HasTextureCompression &&
                              g_VarSystem && g_VarSystem->GetFloat("img_compress") != 0.0f;
        if (compress)
        {
            if (!BuildMipmaps())
            {
                LogPrintf("Failed to create mipmaps for '%s'\n", name);
                return false;
            }
            const GLenum internal = c == 4 ? GL_COMPRESSED_RGBA_ARB : GL_COMPRESSED_RGB_ARB;
            const uint8_t* level = data;
            // The levels lie one after another without padding. For a 4x2 RGB image they take 24,
            // 6 and 3 bytes, so they start at 0, 24 and 30.
            for (int l = 0; l < mipLevels; ++l)
            {
                const int w = GetMipWidth(l), h = GetMipHeight(l);
                g_GL.TexImage2D(faceTarget, l, GLint(internal), w, h, 0, format, GL_UNSIGNED_BYTE,
                                level);
                GLint compressed = 0, size = 0;
                g_GL.GetTexLevelParameteriv(faceTarget, l, GL_TEXTURE_COMPRESSED_ARB, &compressed);
                // The driver may decline to compress a level. That is logged and the level is left
                // out of textureMemory, but the upload continues and still succeeds.
                if (!compressed)
                    LogPrintf(l == 0 ? "Failed to compress '%s'\n"
                                     : "Failed to compress mipmap '%s'\n",
                              name);
                else
                {
                    g_GL.GetTexLevelParameteriv(faceTarget, l, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB,
                                                &size);
                    textureMemory += size;
                }
                level += int64_t(w) * h * c;
            }
            levelCount = mipLevels;
            return true;
        }
        // GLU returns 0 on success. The internal format may be a plain component count, 3 or 4;
        // grey names its format explicitly.
        if (gluBuild2DMipmaps(faceTarget, c == 1 ? GL_LUMINANCE8 : c, width, height, format,
                              GL_UNSIGNED_BYTE, data) != 0)
            return false;
        textureMemory += GetMipmapsSize(0, ALL_LEVELS);
        levelCount = FullChainLevels(width, height);
        return true;
    }

    // The range test relies on the DXT kinds being consecutive in the enumeration.
    if (pixelKind >= PIXEL_DXT1 && pixelKind <= PIXEL_DXT5)
    {
        // DXT images are not resampled here, so their own size has to fit. The entry point is null
        // where the device lacks compressed uploads.
        if (!g_GL.CompressedTexImage2DARB || width > limit || height > limit)
            return false;
        const GLenum internal = pixelKind == PIXEL_DXT1   ? GL_COMPRESSED_RGB_S3TC_DXT1_EXT
                                : pixelKind == PIXEL_DXT3 ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                                                          : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        // A level count of 0 still means that the base image is there.
        const int levels = mipLevels > 0 ? mipLevels : 1;
        // Checking the whole chain up front keeps the loop from reading beyond the data of a
        // truncated file.
        if (MipmapsSize(width, height, 0, levels, pixelKind) > dataSize)
            return false;
        const uint8_t* level = data;
        for (int l = 0; l < levels; ++l)
        {
            const int w = GetMipWidth(l), h = GetMipHeight(l);
            // DXT levels are stored in whole 4x4 blocks, so the size cannot be taken from w * h: a
            // 1x1 DXT1 level still needs 8 bytes.
            const int size = int(MipmapsSize(w, h, 0, 1, pixelKind));
            g_GL.CompressedTexImage2DARB(faceTarget, l, internal, w, h, 0, size, level);
            GLint stored = 0;
            g_GL.GetTexLevelParameteriv(faceTarget, l, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB,
                                        &stored);
            textureMemory += stored;
            level += size;
        }
        // A partial chain stays complete only when sampling stops at its last level.
        if (levels < FullChainLevels(width, height))
            g_GL.TexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
        // The capped maximum level follows the same count: a 256x256 file with 3 of its 9 levels
        // is sampled up to level 2. A count of 1 makes SampledMinFilter drop the mipmap filter
        // from then on.
        levelCount = levels;
        return true;
    }
    // Any other pixel kind is refused.
    return false;
}

CTexture1d::CTexture1d()
{
    textureKind = TK_Texture1D;
    target = GL_TEXTURE_1D;
    width = 256;
}

CTexture2d::CTexture2d()
{
    textureKind = TK_Texture2D;
    target = GL_TEXTURE_2D;
}

// Loads the image, uploads it and then drops the processor's copy, leaving just the texture. A
// failure after the name was made undoes everything, so loaded stays 0.
bool CTexture2d::Load()
{
    if (!HasPath())
        return false;
    Unload();
    // CreateEmpty sets blank, so loading such a texture again recreates its empty level instead of
    // looking for a file.
    if (blank)
        return CreateEmpty(width, height, 0);
    if (!CImage::Load())
        return false;
    if (!GenerateName())
    {
        CImage::Unload();
        return false;
    }
    // Parameters and levels both apply to the bound texture, so the bind has to precede them.
    Bind();
    SetSamplingParameters(false);
    textureMemory = 0;
    if (!UploadImage(GL_TEXTURE_2D))
    {
        Unbind();
        DeleteName();
        CImage::Unload();
        textureMemory = 0;
        return false;
    }
    CImage::Unload();
    loaded = 1;
    Unbind();
    return true;
}

// Internal and pixel formats of an empty level of a pixel kind.
static void EmptyFormats(int kind, GLint* internal, GLenum* format)
{
    // DXT kinds get an uncompressed level with matching channels. The remaining kinds use
    // intensity, which repeats the value in all four channels, alpha included.
    switch (kind)
    {
    case PIXEL_RGB:
    case PIXEL_RGB565:
    case PIXEL_DXT1:
        *internal = GL_RGB8;
        *format = GL_RGB;
        break;
    case PIXEL_RGBA:
    case PIXEL_DXT3:
    case PIXEL_DXT5:
        *internal = GL_RGBA8;
        *format = GL_RGBA;
        break;
    default:
        *internal = GL_INTENSITY;
        *format = GL_LUMINANCE;
        break;
    }
}

// The size and the blank flag are recorded before the checks, so they persist even when this
// fails. The third argument is unused.
bool CTexture2d::CreateEmpty(int w, int h, int)
{
    width = w;
    height = h;
    blank = 1;
    const int limit = MaxTextureSize(GL_MAX_TEXTURE_SIZE);
    if (w <= 0 || h <= 0 || w > limit || h > limit || !GenerateName())
        return false;
    // Set before the sampling parameters, which read it: a mipmap filter would leave this single
    // level incomplete.
    levelCount = 1;
    Bind();
    SetSamplingParameters(false);
    GLint internal;
    GLenum format;
    EmptyFormats(pixelKind, &internal, &format);
    // A null pointer reserves the storage but leaves its contents undefined until something is
    // written or rendered into it.
    g_GL.TexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, nullptr);
    textureMemory = GetMipmapsSize(0, 1);
    loaded = 1;
    Unbind();
    return true;
}

CCubeMap::CCubeMap()
{
    textureKind = TK_CubeMap;
    target = GL_TEXTURE_CUBE_MAP;
    minFilter = magFilter = GL_LINEAR;
    wrapS = wrapT = wrapR = GL_CLAMP_TO_EDGE;
    pixelKind = PIXEL_L8;
}

// Generated kinds are built from width; otherwise six files are derived from the texture's path.
// All six must load and upload, or the name is deleted and the load fails.
bool CCubeMap::Load()
{
    if (!HasPath())
        return false;
    Unload();
    if (cubeKind == CUBE_NORMALIZATION)
        return BuildNormalizationMap(width);
    if (cubeKind == CUBE_BLANK)
        return CreateBlank(width);

    // A copy is needed because the loop below changes the path for each face.
    const std::string own = path;
    const size_t dot = own.find_last_of('.');
    const size_t slash = own.find_last_of("\\/");
    // A dot counts only after the last slash, so a folder name with a dot is not cut. With an
    // extension, "env/sky.tga" gives "env/sky_posx.tga" for the first face.
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? own.substr(0, dot) : own;
    const std::string extension = hasExtension ? own.substr(dot + 1) : "";
    if (!GenerateName())
        return false;
    Bind();
    SetSamplingParameters(true);
    // In the order of OpenGL's face constants, which are consecutive from positive X, so the loop
    // index selects both the file and the target.
    static const char* const faces[6] = {"_posx.", "_negx.", "_posy.",
                                         "_negy.", "_posz.", "_negz."};
    textureMemory = 0;
    bool ok = true;
    for (int i = 0; i < 6 && ok; ++i)
    {
        ok = SetPath((stem + faces[i] + extension).c_str()) && CImage::Load();
        if (ok)
        {
            // Cube faces are addressed with a different vertical origin from 2D textures, so the
            // rows are turned over here and not in the 2D load.
            FlipVertical();
            ok = UploadImage(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i));
        }
        // Runs after a failed face too, so no image data is left behind.
        CImage::Unload();
    }
    // Restored on success and failure alike; a later Load would otherwise derive its names from
    // the last face's path.
    SetPath(own.c_str());
    Unbind();
    if (!ok)
    {
        DeleteName();
        textureMemory = 0;
        return false;
    }
    loaded = 1;
    return true;
}

bool CCubeMap::CreateBlank(int edge)
{
    const int limit = MaxTextureSize(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    if (edge <= 0 || edge > limit || !GenerateName())
        return false;
    width = height = edge;
    levelCount = 1;
    Bind();
    SetSamplingParameters(true);
    GLint internal;
    GLenum format;
    EmptyFormats(pixelKind, &internal, &format);
    for (int i = 0; i < 6; ++i)
        g_GL.TexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i), 0, internal, edge, edge, 0,
                        format, GL_UNSIGNED_BYTE, nullptr);
    // Recorded once the faces exist, so that a later Load builds a blank map again.
    cubeKind = CUBE_BLANK;
    textureMemory = GetNumComponents(pixelKind) * edge * edge * 6;
    loaded = 1;
    Unbind();
    return true;
}

// Fills each texel with the unit vector of its direction, packed into RGB, so a shader can
// normalise a vector by looking it up. One face buffer is reused for all six faces.
bool CCubeMap::BuildNormalizationMap(int n)
{
    // Six faces of three bytes make 18 per texel position: an edge of 64 needs 64 * 64 * 18 =
    // 73,728 bytes of texture.
    if (n <= 0 || !FitsGenerated(n, GL_MAX_CUBE_MAP_TEXTURE_SIZE, int64_t(n) * n * 18))
        return false;
    const int64_t faceBytes = int64_t(n) * n * 3;
    std::unique_ptr<uint8_t[]> face(AllocateGenerated(faceBytes));
    if (!face)
        return false;
    if (g_RenderDevice)
        g_RenderDevice->DisableAllTextureUnits();
    if (!GenerateName())
        return false;
    width = height = n;
    wrapS = wrapT = wrapR = GL_CLAMP_TO_EDGE;
    minFilter = magFilter = GL_LINEAR;
    levelCount = 1;
    Bind();
    SetSamplingParameters(true);
    const char* folder = g_VarSystem ? g_VarSystem->GetString("screenshotsdir") : "";
    TightUnpack unpack;
    for (int f = 0; f < 6; ++f)
    {
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
            {
                // Samples the texel's centre in the range -1 to 1; with n = 2 the two columns lie
                // at -0.5 and 0.5.
                const float s = (k + 0.5f) / n * 2.0f - 1.0f;
                const float t = (j + 0.5f) / n * 2.0f - 1.0f;
                float v[3];
                // The inverse of OpenGL's cube map face selection: the signs and axes must match
                // its convention, or a lookup would return a vector of another direction.
                switch (f)
                {
                case 0:
                    v[0] = 1;
                    v[1] = -t;
                    v[2] = -s;
                    break;
                case 1:
                    v[0] = -1;
                    v[1] = -t;
                    v[2] = s;
                    break;
                case 2:
                    v[0] = s;
                    v[1] = 1;
                    v[2] = t;
                    break;
                case 3:
                    v[0] = s;
                    v[1] = -1;
                    v[2] = -t;
                    break;
                case 4:
                    v[0] = s;
                    v[1] = -t;
                    v[2] = 1;
                    break;
                default:
                    v[0] = -s;
                    v[1] = -t;
                    v[2] = -1;
                    break;
                }
                const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                uint8_t* p = face.get() + (size_t(j) * n + k) * 3;
                // Maps -1 to 1, 0 to 128 and 1 to 255, so zero is represented exactly and no
                // component underflows.
                for (int c = 0; c < 3; ++c)
                    p[c] = uint8_t(int(v[c] / length * 127.0f + 128.0f));
            }
        const GLenum faceTarget = GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f);
        // Each face is also saved for inspection, through an image that borrows the
        // buffer; without a screenshot folder there is nowhere to put it.
        if (folder && *folder)
        {
            CImage copy;
            char name[CResource::PATH_SIZE];
            std::snprintf(name, sizeof(name), "%snormalizer%i.png", folder, int(faceTarget));
            copy.data = face.get();
            copy.dataSize = faceBytes;
            copy.width = copy.height = n;
            copy.pixelKind = PIXEL_RGB;
            if (copy.SetPath(name))
                copy.Save();
            // Detached before the image is destroyed, because the buffer belongs to face and is
            // still needed for the upload and the next faces.
            copy.data = nullptr;
            copy.dataSize = 0;
        }
        g_GL.TexImage2D(faceTarget, 0, GL_RGB8, n, n, 0, GL_RGB, GL_UNSIGNED_BYTE, face.get());
    }
    cubeKind = CUBE_NORMALIZATION;
    loaded = 1;
    // Keeps an unforced ApplyTexParameters from replacing the filters this lookup depends on.
    fixedFilters = 1;
    anisotropic = 0;
    mipmapped = 0;
    textureMemory = n * n * 18;
    Unbind();
    return true;
}

CTexture3d::CTexture3d()
{
    textureKind = TK_Texture3D;
    target = GL_TEXTURE_3D;
    minFilter = magFilter = GL_LINEAR;
    wrapS = wrapT = wrapR = GL_CLAMP_TO_EDGE;
    width = height = depth = 16;
    fixedFilters = 1;
}

void CTexture3d::SetSize(int n)
{
    width = height = depth = n;
}

// The level test keeps the shift within the width of an int. Depth 16 gives 4 at level 2, and from
// level 5 on the result is held at 1.
int CTexture3d::GetMipDepth(int level) const
{
    const int d = level < 31 ? depth >> level : 0;
    return d < 1 ? 1 : d;
}

// Generates the volume in memory first and makes the name afterwards, so a failed generation
// leaves no texture to clean up. The width alone sets the size of all three sides.
bool CTexture3d::Load()
{
    if (!HasPath())
        return false;
    Unload();
    const int n = width;
    if (n <= 0 || !g_GL.TexImage3DEXT)
        return false;
    // The widest texel (four components) decides the budget, before anything is made.
    if (!FitsGenerated(n, GL_MAX_3D_TEXTURE_SIZE, int64_t(n) * n * n * 4))
        return false;
    std::vector<uint8_t> volume;
    int c = 0;
    if (!lookup::GenerateVolume(generator, n, noisePeriod, volume, &c))
    {
        // A known generator that fails is reported as out of memory; a number outside the range
        // fails without a message. The test relies on the enumeration's order.
        if (generator >= TEX3D_AttenuationMap && generator <= TEX3D_Noise)
            OutputPrintf(OUT_BOTH, "Texture '%s': out of memory for its volume\n", name);
        return false;
    }
    // Noise is generated with a period and is meant to tile, so it repeats. This must precede the
    // wrap parameters sent below.
    if (generator == TEX3D_Noise)
        wrapS = wrapT = wrapR = GL_REPEAT;
    if (!GenerateName())
        return false;
    levelCount = 1;
    Bind();
    // Linear filters are sent directly, whatever the stored ones say, since just one level is
    // defined.
    g_GL.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g_GL.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g_GL.TexParameteri(target, GL_TEXTURE_WRAP_S, GLint(wrapS));
    g_GL.TexParameteri(target, GL_TEXTURE_WRAP_T, GLint(wrapT));
    g_GL.TexParameteri(target, GL_TEXTURE_WRAP_R, GLint(wrapR));
    // A single component is stored as intensity, so the value is readable from alpha as well as
    // from the colours.
    const GLint internal = c == 3 ? GL_RGB8 : c == 4 ? GL_RGBA8 : GL_INTENSITY;
    const GLenum format = c == 3 ? GL_RGB : c == 4 ? GL_RGBA : GL_LUMINANCE;
    // The generators fill a cube of n texels a side.
    const int d = n;
    depth = n;
    {
        // The scope ends right after the upload, which puts the unpack alignment back to 4.
        TightUnpack unpack;
        g_GL.TexImage3DEXT(GL_TEXTURE_3D, 0, internal, n, n, d, 0, format, GL_UNSIGNED_BYTE,
                           volume.data());
    }
    components = c;
    pixelKind = c == 1 ? PIXEL_L8 : c == 3 ? PIXEL_RGB : PIXEL_RGBA;
    loaded = 1;
    // Counts one level at the components actually generated: n = 64 with four components is
    // 1,048,576 bytes.
    textureMemory = n * n * c * d;
    Unbind();
    return true;
}
