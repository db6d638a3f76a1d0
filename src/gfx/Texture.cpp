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
#include <string>

GLuint TextureName(const CTexture* texture)
{
    return texture ? texture->glName : 0;
}

static int MaxTextureSize(GLenum query)
{
    GLint size = 0;
    glGetIntegerv(query, &size);
    return size > 0 ? size : 1024;
}

// Unpack alignment 1 while uploading: rows of RGB texels are not padded.
struct TightUnpack
{
    TightUnpack() { glPixelStorei(GL_UNPACK_ALIGNMENT, 1); }
    ~TightUnpack() { glPixelStorei(GL_UNPACK_ALIGNMENT, 4); }
};

void CTexture::Bind()
{
    if (g_RenderDevice)
    {
        g_RenderDevice->SetActiveTextureUnit(0);
        g_RenderDevice->BindTexture(this);
    }
    // The cache binds only once the texture hooks are installed; binding here too keeps
    // GL and the cache in step either way.
    glBindTexture(target, glName);
}

void CTexture::Unbind()
{
    if (g_RenderDevice)
        g_RenderDevice->BindTexture(nullptr);
    glBindTexture(target, 0);
}

bool CTexture::GenerateName()
{
    glName = 0;
    glGenTextures(1, &glName);
    return glName != 0;
}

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
        glDeleteTextures(1, &glName);
    }
    glName = 0;
}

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
            glDeleteTextures(1, &glName);
        loaded = 0;
        textureMemory = 0;
    }
    CImage::Unload();
}

void CTexture::SetWrap(GLenum s, GLenum t, GLenum r)
{
    wrapS = s;
    wrapT = t;
    wrapR = r;
}

void CTexture::SetSamplingParameters(bool wrapR3)
{
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(forceLinear ? GL_LINEAR : minFilter));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(forceLinear ? GL_LINEAR : magFilter));
    if (g_HasAnisotropicFilter && anisotropic)
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(wrapS));
    if (target != GL_TEXTURE_1D)
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(wrapT));
    if (wrapR3)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, GLint(wrapR));
}

bool CTexture::ApplyTexParameters(bool force)
{
    if (!loaded || !glName || (!force && fixedFilters))
        return loaded != 0;
    Bind();
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(forceLinear ? GL_LINEAR : minFilter));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(forceLinear ? GL_LINEAR : magFilter));
    if (g_HasAnisotropicFilter)
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropic ? anisotropy : 1.0f);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(wrapS));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(wrapT));
    glTexParameteri(target, GL_TEXTURE_WRAP_R, GLint(wrapR));
    return true;
}

// 5:6:5 words to 8-bit RGB (level 0 only); the mip chain is rebuilt afterwards.
static bool ExpandRGB565(CImage& image)
{
    const int64_t count = int64_t(image.width) * image.height;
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
        const unsigned v = image.data[i * 2] | (image.data[i * 2 + 1] << 8);
        const unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        rgb[i * 3] = uint8_t((r << 3) | (r >> 2));
        rgb[i * 3 + 1] = uint8_t((g << 2) | (g >> 4));
        rgb[i * 3 + 2] = uint8_t((b << 3) | (b >> 2));
    }
    image.SetData(rgb, image.width, image.height, PIXEL_RGB);
    return true;
}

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
        if (w2 > limit || h2 > limit)
            return false;
        if ((w2 != width || h2 != height) && !Resize(w2, h2, RESIZE_BILINEAR))
            return false;
        const int c = GetNumComponents(pixelKind);
        const GLenum format = c == 4 ? GL_RGBA : c == 3 ? GL_RGB : GL_LUMINANCE;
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
            for (int l = 0; l < mipLevels; ++l)
            {
                const int w = GetMipWidth(l), h = GetMipHeight(l);
                glTexImage2D(faceTarget, l, GLint(internal), w, h, 0, format, GL_UNSIGNED_BYTE,
                             level);
                GLint compressed = 0, size = 0;
                glGetTexLevelParameteriv(faceTarget, l, GL_TEXTURE_COMPRESSED_ARB, &compressed);
                if (!compressed)
                    LogPrintf(l == 0 ? "Failed to compress '%s'\n"
                                     : "Failed to compress mipmap '%s'\n",
                              name);
                else
                {
                    glGetTexLevelParameteriv(faceTarget, l, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB,
                                             &size);
                    textureMemory += size;
                }
                level += int64_t(w) * h * c;
            }
            return true;
        }
        if (gluBuild2DMipmaps(faceTarget, c == 1 ? GL_LUMINANCE8 : c, width, height, format,
                              GL_UNSIGNED_BYTE, data) != 0)
            return false;
        textureMemory += GetMipmapsSize(0, ALL_LEVELS);
        return true;
    }

    if (pixelKind >= PIXEL_DXT1 && pixelKind <= PIXEL_DXT5)
    {
        if (!g_GL.CompressedTexImage2DARB || width > limit || height > limit)
            return false;
        const GLenum internal = pixelKind == PIXEL_DXT1   ? GL_COMPRESSED_RGB_S3TC_DXT1_EXT
                                : pixelKind == PIXEL_DXT3 ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                                                          : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        const int levels = mipLevels > 0 ? mipLevels : 1;
        if (MipmapsSize(width, height, 0, levels, pixelKind) > dataSize)
            return false;
        const uint8_t* level = data;
        for (int l = 0; l < levels; ++l)
        {
            const int w = GetMipWidth(l), h = GetMipHeight(l);
            const int size = int(MipmapsSize(w, h, 0, 1, pixelKind));
            g_GL.CompressedTexImage2DARB(faceTarget, l, internal, w, h, 0, size, level);
            GLint stored = 0;
            glGetTexLevelParameteriv(faceTarget, l, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &stored);
            textureMemory += stored;
            level += size;
        }
        // A partial chain stays complete only when sampling stops at its last level.
        if (levels < FullChainLevels(width, height))
            glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
        return true;
    }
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

bool CTexture2d::Load()
{
    if (!HasPath())
        return false;
    Unload();
    if (blank)
        return CreateEmpty(width, height, 0);
    if (!CImage::Load())
        return false;
    if (!GenerateName())
    {
        CImage::Unload();
        return false;
    }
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

bool CTexture2d::CreateEmpty(int w, int h, int)
{
    width = w;
    height = h;
    blank = 1;
    const int limit = MaxTextureSize(GL_MAX_TEXTURE_SIZE);
    if (w <= 0 || h <= 0 || w > limit || h > limit || !GenerateName())
        return false;
    Bind();
    SetSamplingParameters(false);
    GLint internal;
    GLenum format;
    EmptyFormats(pixelKind, &internal, &format);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, nullptr);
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

bool CCubeMap::Load()
{
    if (!HasPath())
        return false;
    Unload();
    if (cubeKind == CUBE_NORMALIZATION)
        return BuildNormalizationMap(width);
    if (cubeKind == CUBE_BLANK)
        return CreateBlank(width);

    const std::string own = path;
    const size_t dot = own.find_last_of('.');
    const size_t slash = own.find_last_of("\\/");
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? own.substr(0, dot) : own;
    const std::string extension = hasExtension ? own.substr(dot + 1) : "";
    if (!GenerateName())
        return false;
    Bind();
    SetSamplingParameters(true);
    static const char* const faces[6] = {"_posx.", "_negx.", "_posy.",
                                         "_negy.", "_posz.", "_negz."};
    textureMemory = 0;
    bool ok = true;
    for (int i = 0; i < 6 && ok; ++i)
    {
        ok = SetPath((stem + faces[i] + extension).c_str()) && CImage::Load();
        if (ok)
        {
            FlipVertical();
            ok = UploadImage(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i));
        }
        CImage::Unload();
    }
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
    Bind();
    SetSamplingParameters(true);
    GLint internal;
    GLenum format;
    EmptyFormats(pixelKind, &internal, &format);
    for (int i = 0; i < 6; ++i)
        glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i), 0, internal, edge, edge, 0, format,
                     GL_UNSIGNED_BYTE, nullptr);
    cubeKind = CUBE_BLANK;
    textureMemory = GetNumComponents(pixelKind) * edge * edge * 6;
    loaded = 1;
    Unbind();
    return true;
}

bool CCubeMap::BuildNormalizationMap(int n)
{
    const int limit = MaxTextureSize(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    if (n <= 0 || n > limit)
        return false;
    if (g_RenderDevice)
        g_RenderDevice->DisableAllTextureUnits();
    if (!GenerateName())
        return false;
    width = height = n;
    wrapS = wrapT = wrapR = GL_CLAMP_TO_EDGE;
    minFilter = magFilter = GL_LINEAR;
    Bind();
    SetSamplingParameters(true);
    std::vector<uint8_t> face(size_t(n) * n * 3);
    const char* folder = g_VarSystem ? g_VarSystem->GetString("screenshotsdir") : "";
    TightUnpack unpack;
    for (int f = 0; f < 6; ++f)
    {
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
            {
                const float s = (k + 0.5f) / n * 2.0f - 1.0f;
                const float t = (j + 0.5f) / n * 2.0f - 1.0f;
                float v[3];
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
                uint8_t* p = &face[(size_t(j) * n + k) * 3];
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
            copy.data = face.data();
            copy.dataSize = int64_t(face.size());
            copy.width = copy.height = n;
            copy.pixelKind = PIXEL_RGB;
            if (copy.SetPath(name))
                copy.Save();
            copy.data = nullptr;
            copy.dataSize = 0;
        }
        glTexImage2D(faceTarget, 0, GL_RGB8, n, n, 0, GL_RGB, GL_UNSIGNED_BYTE, face.data());
    }
    cubeKind = CUBE_NORMALIZATION;
    loaded = 1;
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

int CTexture3d::GetMipDepth(int level) const
{
    const int d = level < 31 ? depth >> level : 0;
    return d < 1 ? 1 : d;
}

bool CTexture3d::Load()
{
    if (!HasPath())
        return false;
    Unload();
    const int n = width;
    if (n <= 0 || n > MaxTextureSize(GL_MAX_3D_TEXTURE_SIZE) || !g_GL.TexImage3DEXT)
        return false;
    std::vector<uint8_t> volume;
    int c = 0;
    if (!lookup::GenerateVolume(generator, n, noisePeriod, volume, &c))
        return false;
    if (generator == TEX3D_Noise)
        wrapS = wrapT = wrapR = GL_REPEAT;
    if (!GenerateName())
        return false;
    Bind();
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(wrapS));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(wrapT));
    glTexParameteri(target, GL_TEXTURE_WRAP_R, GLint(wrapR));
    const GLint internal = c == 3 ? GL_RGB8 : c == 4 ? GL_RGBA8 : GL_INTENSITY;
    const GLenum format = c == 3 ? GL_RGB : c == 4 ? GL_RGBA : GL_LUMINANCE;
    // The generators fill a cube of n texels a side.
    const int d = n;
    depth = n;
    {
        TightUnpack unpack;
        g_GL.TexImage3DEXT(GL_TEXTURE_3D, 0, internal, n, n, d, 0, format, GL_UNSIGNED_BYTE,
                           volume.data());
    }
    components = c;
    pixelKind = c == 1 ? PIXEL_L8 : c == 3 ? PIXEL_RGB : PIXEL_RGBA;
    loaded = 1;
    textureMemory = n * n * c * d;
    Unbind();
    return true;
}
