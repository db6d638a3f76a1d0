// Procedural lookup textures: small textures of precomputed functions that the lighting
// shaders sample (attenuation, specular and Phong powers, spot intensity, point falloff,
// depth to colour) and the volumes of CTexture3d. They are computed when loaded, never
// read from files, created by the resource manager with a size and a parameter, and
// keep fixed filters so global filter changes pass them by.
//
// The texel functions and the volume generators are plain functions in `lookup`, so
// they can be checked without GL; a divisor that a size of 1 or an all-equal volume
// would make zero is treated as 1 (a flat result) rather than dividing by zero.
#pragma once

#include "gfx/Texture.h"
#include "shared/color4.h"

#include <cstdint>
#include <vector>

namespace lookup
{
// x and y are texel indexes, w and h the size; each result lies in 0..1.
float Attenuation1d(float x, float w);
float Attenuation2d(float x, float y, float w, float h);
float Power(float x, float w, int exponent); // Phong and N.H^k maps
float SpecularNHxK(float x, float w, int exponent);
float SpecularNHHH(float x, float y, float w, float h, int exponent);
float PointFalloff(float x, float w);
float DepthToColor(float x);
// The spot intensity byte of row i, column j.
uint8_t SpotIntensity(int i, int j, int w, int h);
// The approximate inverse square root the distance volumes use.
float ApproxInvSqrt(float v);
// Fills n x n x n texels (x fastest) of a generator; false for a generator outside 0..5
// or a size below 1. Components per texel: 1, 1, 1, 4, 4, 1.
bool GenerateVolume(int generator, int n, float period, std::vector<uint8_t>& out, int* components);
} // namespace lookup

class CProceduralTexture1d : public CTexture1d
{
public:
    CProceduralTexture1d();
    bool Load() override;
    void Unload() override;
    virtual bool Generate() = 0;
};

class CProceduralTexture2d : public CTexture2d
{
public:
    CProceduralTexture2d();
    bool Load() override;
    virtual bool Generate() = 0;
};

class CFnTexture1d : public CProceduralTexture1d
{
public:
    bool Generate() override;
    virtual color4 EvaluateTexel(float x) = 0;
};

class CFnTexture2d : public CProceduralTexture2d
{
public:
    bool Generate() override;
    virtual color4 EvaluateTexel(float x, float y) = 0;
};

class CAttenuationMap1d : public CFnTexture1d
{
public:
    CAttenuationMap1d();
    color4 EvaluateTexel(float x) override;
};

class CAttenuationMap2d : public CFnTexture2d
{
public:
    CAttenuationMap2d();
    color4 EvaluateTexel(float x, float y) override;
};

class CPointFalloffMap : public CFnTexture2d
{
public:
    CPointFalloffMap();
    color4 EvaluateTexel(float x, float y) override;
};

class CDepthToColorMap : public CFnTexture2d
{
public:
    CDepthToColorMap();
    color4 EvaluateTexel(float x, float y) override;
};

class CPhongMap : public CFnTexture2d
{
public:
    CPhongMap();
    color4 EvaluateTexel(float x, float y) override;
    int32_t exponent = 40;
};

class CSpecularMap : public CFnTexture2d
{
public:
    CSpecularMap();
    int32_t exponent = 32;
};

class CSpecularNHKMap : public CSpecularMap
{
public:
    CSpecularNHKMap() { textureKind = TK_SpecularNHKMap; }
    color4 EvaluateTexel(float x, float y) override;
};

class CSpecularNHxKMap : public CSpecularMap
{
public:
    CSpecularNHxKMap() { textureKind = TK_SpecularNHxKMap; }
    color4 EvaluateTexel(float x, float y) override;
};

class CSpecularNHHHMap : public CSpecularMap
{
public:
    CSpecularNHHHMap() { textureKind = TK_SpecularNHHHMap; }
    color4 EvaluateTexel(float x, float y) override;
};

class CSpotIntensityMap : public CTexture2d
{
public:
    CSpotIntensityMap();
    bool Load() override;
};
