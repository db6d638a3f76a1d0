// The lookup textures' functions, their generation into GL textures, and the volumes.
#include "gfx/LookupTextures.h"

#include "common/Messages.h"
#include "gfx/GLDispatch.h"
#include "platform/Random.h"
#include "shared/noise.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace lookup
{
// w - 1 as a divisor: a texture one texel wide divides by 1.
static float Span(float w)
{
    return w > 1.0f ? w - 1.0f : 1.0f;
}

// A parabola that is 0 in the middle and rises towards both ends. With w = 256, x = 128 gives 0
// and x = 192 gives 0.25. The last texel would reach only about 0.98, because x is divided by w
// and not w - 1, so both end texels are set to 1 outright.
float Attenuation1d(float x, float w)
{
    if (x == 0.0f || x == w - 1.0f)
        return 1.0f;
    const float t = x / w * 2.0f - 1.0f;
    return std::min(t * t, 1.0f);
}

// The squared distance from the centre, in units of half the size, capped at 1. On 256 x 256,
// texel (128, 128) gives 0, (192, 128) gives 0.25, and the corner (0, 0) would give 2 and is cut
// to 1.
float Attenuation2d(float x, float y, float w, float h)
{
    const float s = x / w * 2.0f - 1.0f, t = y / h * 2.0f - 1.0f;
    return std::min(s * s + t * t, 1.0f);
}

// Dividing by Span makes the last texel exactly 1. With w = 256 and exponent 40, x = 240 gives
// about 0.0885, which is stored as byte 22.
float Power(float x, float w, int exponent)
{
    return std::min(std::pow(x / Span(w), float(exponent)), 1.0f);
}

// The square root halves the effective exponent, and the factor makes the last texel peak at 0.8.
// The first texel is 0 whatever the exponent; without the early return an exponent of 0 would give
// 0.8 there.
float SpecularNHxK(float x, float w, int exponent)
{
    if (x == 0.0f)
        return 0.0f;
    const float v = 0.8f * std::pow(std::sqrt(x / Span(w)), float(exponent));
    return std::clamp(v, 0.0f, 1.0f);
}

// Raises u / sqrt(s) to the exponent, capped at 1. The cap is reached wherever u is at least
// sqrt(s): u = 0.5 with s = 0.25 already gives 1 for a positive exponent.
float SpecularNHHH(float x, float y, float w, float h, int exponent)
{
    const float u = x / Span(w), s = y / Span(h);
    // At s = 0 the quotient grows without bound except where u is 0 as well.
    if (s <= 0.0f)
        return u > 0.0f ? 1.0f : 0.0f;
    return std::min(std::pow(u / std::sqrt(s), float(exponent)), 1.0f);
}

// The reciprocal of a distance that runs from 0.25 to 16.25 across the texture. The first texel
// would give 4 and is clamped to 1; the last gives about 0.06.
float PointFalloff(float x, float w)
{
    const float a = x / Span(w) * 16.0f + 0.25f;
    if (a == 0.0f)
        return 0.0f;
    return std::clamp(1.0f / a, 0.0f, 1.0f);
}

float DepthToColor(float x)
{
    return x / 255.0f;
}

// Rows raise the intensity through the arcsine and columns fade it by the square root. The row
// factor is negative until s passes about 0.707, so with h = 256 the rows up to 181 are black. On
// 256 x 256, row 192 gives 20 in column 0 and 10 in column 64, where 1 - sqrt(0.25) halves it.
uint8_t SpotIntensity(int i, int j, int w, int h)
{
    const float u = float(j) / float(w), s = float(i) / float(h);
    const float half = 3.14159265358979f / 2.0f;
    const float v = (std::asin(s) / half * 2.0f - 1.0f) * (1.0f - std::sqrt(u));
    return uint8_t(int(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Halving the float's bit pattern roughly halves its exponent, which gives a first estimate; one
// Newton step then refines it. The input must be positive. For 1 the estimate is about 0.966 and
// the result about 0.998.
float ApproxInvSqrt(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    bits = 0x5F3759DFu - (bits >> 1);
    float c;
    std::memcpy(&c, &bits, 4);
    return c * (1.5f - 0.5f * v * c * c);
}

// Uses r2 / sqrt(r2) = r, so lengths carry the small error of the approximation. A zero vector
// returns exactly 0, which generator 3 tests for.
static float Length(float x, float y, float z)
{
    const float r2 = x * x + y * y + z * z;
    return r2 > 0.0f ? r2 * ApproxInvSqrt(r2) : 0.0f;
}

static uint8_t Byte(float v)
{
    return uint8_t(std::clamp(int(v * 255.0f), 0, 255));
}

bool GenerateVolume(int generator, int n, float period, std::vector<uint8_t>& out, int* components)
{
    static const int counts[6] = {1, 1, 1, 4, 4, 1};
    if (generator < 0 || generator > 5 || n < 1)
        return false;
    // Set only after the arguments pass, so an early false leaves *components untouched.
    const int c = counts[generator];
    *components = c;
    // A volume too large for memory fails the load rather than leaving by an exception.
    try
    {
        out.assign(size_t(n) * n * n * c, 0);
    }
    catch (const std::bad_alloc&)
    {
        out.clear();
        return false;
    }
    // Byte offset of a texel's first component, x fastest, then y, then z.
    auto at = [&](int x, int y, int z) { return (size_t(z) * n * n + size_t(y) * n + x) * c; };
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                uint8_t* t = &out[at(x, y, z)];
                switch (generator)
                {
                case 0:
                {
                    // A ball that fades from its centre at index n / 2; texels outside the radius
                    // keep the 0 from assign. With n = 4, texel (2, 2, 2) gives 255 and (1, 2, 2)
                    // gives 0.75 squared, byte 143.
                    const float a = n / 2.0f;
                    const float r2 = (x - a) * (x - a) + (y - a) * (y - a) + (z - a) * (z - a);
                    if (a * a > r2)
                    {
                        const float f = (a * a - r2) / (a * a);
                        t[0] = Byte(f * f);
                    }
                    break;
                }
                case 1:
                {
                    // Distance from the true middle of the volume, reaching 1 at the face centres
                    // and capped beyond. A size of 1 makes a zero, hence the test before the
                    // result is used.
                    const float a = (n - 1) / 2.0f;
                    const float r = Length(x - a, y - a, z - a);
                    t[0] = Byte(a > 0.0f ? std::min(r / a, 1.0f) : 0.0f);
                    break;
                }
                case 2:
                {
                    // Indexes map to -1..1. Here o is half the chord that a line along z cuts
                    // through the unit sphere, and v is half the chord length still ahead of pz.
                    // With n = 3 the middle column gives 255, 127 and 0; lines that miss the
                    // sphere give 0.
                    const float e = n > 1 ? 2.0f / (n - 1) : 2.0f;
                    const float px = e * x - 1, py = e * y - 1, pz = e * z - 1;
                    const float q = 1.0f - px * px - py * py;
                    const float o = q > 0.0f ? std::sqrt(q) : 0.0f;
                    float v;
                    if (pz >= -o && pz < o)
                        v = 0.5f * (o - pz);
                    else if (pz >= o)
                        v = 0.0f;
                    else
                        v = o;
                    t[0] = Byte(v);
                    break;
                }
                case 3:
                {
                    // Stores the unit direction from the centre, scaled by a linear falloff, with
                    // the falloff itself in the fourth component. Values of -1..1 map to 0..255,
                    // so 0 becomes 127. With n = 5, texel (3, 2, 2) has a falloff of about 0.5 and
                    // stores 191, 127, 127, 191.
                    const float a = (n - 1) / 2.0f;
                    const float d[3] = {x - a, y - a, z - a};
                    const float r = Length(d[0], d[1], d[2]);
                    const float att = a > 0.0f ? std::max(1.0f - r / a, 0.0f) : 1.0f;
                    // At the exact centre the direction is undefined: a zero vector.
                    for (int k = 0; k < 3; ++k)
                        t[k] = uint8_t(int(((r > 0.0f ? d[k] / r : 0.0f) * att + 1.0f) * 127.5f));
                    t[3] = uint8_t(int((att + 1.0f) * 127.5f));
                    break;
                }
                case 4:
                    t[0] = uint8_t(EngineRandom() & 0xFF);
                    break;
                default:
                {
                    // The coordinates run from 0 up to, but not including, the period that is also
                    // passed for each axis.
                    const float f = period;
                    const float v =
                        TileableTurbulence3(x * f / n, y * f / n, z * f / n, f, f, f, 12.0f);
                    t[0] = uint8_t(std::clamp(int(v * 127.5f + 127.5f), 0, 255));
                    break;
                }
                }
            }
    // Gives each texel the first components of its neighbours at +x, +y and both, wrapping at the
    // edges: with n = 4, x = 3 reads x = 0. This needs its own pass, because those neighbours must
    // have their random bytes first.
    if (generator == 4)
        for (int z = 0; z < n; ++z)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                {
                    uint8_t* t = &out[at(x, y, z)];
                    t[1] = out[at((x + 1) % n, y, z)];
                    t[2] = out[at(x, (y + 1) % n, z)];
                    t[3] = out[at((x + 1) % n, (y + 1) % n, z)];
                }
    if (generator == 5)
    {
        const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
        // Copied to plain values before the loop, which overwrites the bytes that lo and hi point
        // to. With a low of 60 and a high of 190, byte 100 becomes 40 * 255 / 130 = 78.
        const int low = *lo, range = *hi - *lo;
        // An all-equal volume has nothing to stretch.
        if (range > 0)
            for (uint8_t& b : out)
                b = uint8_t((b - low) * 255 / range);
    }
    return true;
}
} // namespace lookup

CProceduralTexture1d::CProceduralTexture1d()
{
    minFilter = magFilter = GL_LINEAR;
    wrapS = wrapT = wrapR = GL_CLAMP_TO_EDGE;
}

bool CProceduralTexture1d::Load()
{
    if (!HasPath())
        return false;
    Unload();
    // The name is generated last, so a refused size leaves none to delete. The byte count is
    // 64-bit so that a large size cannot overflow before it is checked.
    if (width <= 0 ||
        !FitsGenerated(width, GL_MAX_TEXTURE_SIZE, int64_t(GetNumComponents(pixelKind)) * width) ||
        !GenerateName())
        return false;
    levelCount = 1;
    Bind();
    SetSamplingParameters(false);
    // Generate uploads into whichever texture is bound, so Bind has to come first. On failure the
    // new name is deleted and loaded is not set.
    if (!Generate())
    {
        Unbind();
        DeleteName();
        return false;
    }
    loaded = 1;
    textureMemory = GetNumComponents(pixelKind) * width;
    Unbind();
    return true;
}

void CProceduralTexture1d::Unload()
{
    // Unlike a plain 1D texture, the procedural one owns a GL texture.
    CTexture::Unload();
}

CProceduralTexture2d::CProceduralTexture2d()
{
    minFilter = magFilter = GL_LINEAR;
    wrapS = wrapT = wrapR = GL_CLAMP_TO_EDGE;
}

// Follows the same sequence as the 1D Load, with the larger side checked against GL's size limit.
bool CProceduralTexture2d::Load()
{
    if (!HasPath())
        return false;
    Unload();
    if (width <= 0 || height <= 0 ||
        !FitsGenerated(std::max(width, height), GL_MAX_TEXTURE_SIZE,
                       int64_t(GetNumComponents(pixelKind)) * width * height) ||
        !GenerateName())
        return false;
    levelCount = 1;
    Bind();
    SetSamplingParameters(false);
    if (!Generate())
    {
        Unbind();
        DeleteName();
        return false;
    }
    loaded = 1;
    textureMemory = GetNumComponents(pixelKind) * width * height;
    Unbind();
    return true;
}

// The used components of a texel as bytes int(c x 255).
static void StoreTexel(uint8_t* p, int components, const color4& v)
{
    const float c[4] = {v.r, v.g, v.b, v.a};
    // Clamped before the conversion, since turning an out-of-range float into an integer type is
    // undefined.
    for (int k = 0; k < components; ++k)
        p[k] = uint8_t(int(std::clamp(c[k], 0.0f, 1.0f) * 255.0f));
}

static GLenum FormatOf(int components)
{
    return components == 4 ? GL_RGBA : components == 3 ? GL_RGB : GL_LUMINANCE;
}

// Evaluates each texel by its index into a temporary array and uploads that as level 0. Load must
// have bound the texture already. The array can be freed on return because GL copies it.
bool CFnTexture1d::Generate()
{
    const int c = GetNumComponents(pixelKind);
    if (c == 0 || width <= 0)
        return false;
    std::unique_ptr<uint8_t[]> texels(AllocateGenerated(int64_t(width) * c));
    if (!texels)
        return false;
    for (int x = 0; x < width; ++x)
        StoreTexel(texels.get() + size_t(x) * c, c, EvaluateTexel(float(x)));
    // Rows are packed without padding, while GL's default alignment of 4 would expect a row of 5
    // one-byte texels to take 8 bytes. The default is restored afterwards.
    g_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g_GL.TexImage1D(GL_TEXTURE_1D, 0, c, width, 0, FormatOf(c), GL_UNSIGNED_BYTE, texels.get());
    g_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return true;
}

bool CFnTexture2d::Generate()
{
    const int c = GetNumComponents(pixelKind);
    if (c == 0 || width <= 0 || height <= 0)
        return false;
    std::unique_ptr<uint8_t[]> texels(AllocateGenerated(int64_t(width) * height * c));
    if (!texels)
        return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            StoreTexel(texels.get() + (size_t(y) * width + x) * c, c,
                       EvaluateTexel(float(x), float(y)));
    g_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The component count doubles as the internal format, which legacy GL accepts as 1 to 4.
    g_GL.TexImage2D(GL_TEXTURE_2D, 0, c, width, height, 0, FormatOf(c), GL_UNSIGNED_BYTE,
                    texels.get());
    g_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return true;
}

// The value goes into all four channels, so the functions work unchanged for any pixel kind; a
// one-component texture keeps just r.
static color4 Grey(float v)
{
    return color4(v, v, v, v);
}

CAttenuationMap1d::CAttenuationMap1d()
{
    textureKind = TK_AttenuationMap1d;
    pixelKind = PIXEL_RGBA;
    width = 256;
}

color4 CAttenuationMap1d::EvaluateTexel(float x)
{
    return Grey(lookup::Attenuation1d(x, float(width)));
}

// Sets no size here; width and height must be positive before Load, which otherwise fails.
CAttenuationMap2d::CAttenuationMap2d()
{
    textureKind = TK_AttenuationMap2d;
    pixelKind = PIXEL_RGBA;
}

color4 CAttenuationMap2d::EvaluateTexel(float x, float y)
{
    return Grey(lookup::Attenuation2d(x, y, float(width), float(height)));
}

CPointFalloffMap::CPointFalloffMap()
{
    textureKind = TK_PointFalloffMap;
    pixelKind = PIXEL_L8;
    height = 1;
}

// The row is ignored, so a taller texture would repeat the same values in each row.
color4 CPointFalloffMap::EvaluateTexel(float x, float)
{
    return Grey(lookup::PointFalloff(x, float(width)));
}

CDepthToColorMap::CDepthToColorMap()
{
    textureKind = TK_DepthToColorMap;
    pixelKind = PIXEL_RGBA;
    width = 256;
    height = 1;
    fixedFilters = 1;
}

color4 CDepthToColorMap::EvaluateTexel(float x, float)
{
    // Independent of the width: the constructor's 256 texels cover 0..1 exactly, and in a wider
    // texture StoreTexel would clamp the rest to 1.
    return Grey(lookup::DepthToColor(x));
}

CPhongMap::CPhongMap()
{
    textureKind = TK_PhongMap;
    pixelKind = PIXEL_RGBA;
    fixedFilters = 1;
}

color4 CPhongMap::EvaluateTexel(float x, float)
{
    return Grey(lookup::Power(x, float(width), exponent));
}

// Leaves textureKind to the derived classes, which differ only in that and in their texel
// function.
CSpecularMap::CSpecularMap()
{
    pixelKind = PIXEL_L8;
    fixedFilters = 1;
}

color4 CSpecularNHKMap::EvaluateTexel(float x, float)
{
    return Grey(lookup::Power(x, float(width), exponent));
}

color4 CSpecularNHxKMap::EvaluateTexel(float x, float)
{
    return Grey(lookup::SpecularNHxK(x, float(width), exponent));
}

color4 CSpecularNHHHMap::EvaluateTexel(float x, float y)
{
    return Grey(lookup::SpecularNHHH(x, y, float(width), float(height), exponent));
}

CSpotIntensityMap::CSpotIntensityMap()
{
    textureKind = TK_SpotIntensityMap;
    width = height = 256;
    minFilter = magFilter = GL_LINEAR;
    wrapS = GL_CLAMP_TO_EDGE;
}

// Does its own upload instead of going through Generate, since SpotIntensity already returns
// finished bytes.
bool CSpotIntensityMap::Load()
{
    if (!HasPath())
        return false;
    Unload();
    if (width <= 0 || height <= 0 ||
        !FitsGenerated(std::max(width, height), GL_MAX_TEXTURE_SIZE, int64_t(width) * height))
        return false;
    std::unique_ptr<uint8_t[]> texels(AllocateGenerated(int64_t(width) * height));
    // The array is allocated before the name, so running out of memory leaves no GL name behind.
    if (!texels || !GenerateName())
        return false;
    levelCount = 1;
    Bind();
    // GL_LINEAR both from the constructor; a later filter change moves them, and a reload
    // keeps what the change set, as every other texture does.
    g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(SampledMinFilter()));
    g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                       GLint(forceLinear ? GL_LINEAR : magFilter));
    g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j)
            texels[size_t(i) * width + j] = lookup::SpotIntensity(i, j, width, height);
    // Rows of one byte a texel are not padded; the alignment goes back to GL's default
    // so later uploads find what they expect.
    g_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g_GL.TexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8, width, height, 0, GL_LUMINANCE,
                    GL_UNSIGNED_BYTE, texels.get());
    g_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    loaded = 1;
    Unbind();
    return true;
}
