// CMaterial: what a mesh, a world object, a particle system or a render effect is drawn
// with: up to 32 texture layers, an optional shader (owned; made by the render device's
// CreateShader, which runs the shader script that defines the layers the shader needs by
// description) that decides how the layers combine, an optional transparency curve, and
// a clock that animates the layers' texture matrices, the shader's curve constants and
// animated textures.
//
// Ownership: a layer holds one reference to its texture through the resource manager
// (not for kind 100, TK_Variable, whose texture is set from outside and never released
// here) and owns its three curves unless their shared flag is set. Release gives all of
// it back; the destructor releases.
//
// The material record, little-endian, strings zero-terminated (at most 63 characters):
//   string  name
//   byte    transparency flag; when 1, the transparency curve's record (CIpol)
//   byte    shader flag; when 1, string shader name, then the shader's constant record
//   32 x layer entry:
//     byte    defined flag; nothing follows for 0
//     int32   kind; string texture name; string description
//     float   p1, p2, p3
//     byte    compressible, no-downsize, normal map
//     byte    translation flag [+ curve record]
//     byte    rotation flag [+ curve record + 3 floats rotation centre]
//     byte    scale flag [+ curve record]
// A ".mat" file holds exactly one record. Loading checks every count and name against
// the bytes present; a bad record fails the load, keeping what was read before it.
// Main thread only.
#pragma once

#include "common/Ipol.h"

#include <GL/gl.h>
#include <cstdint>

class CShader;
class CStoreBuffer;
class CTexture;

constexpr int MAX_MATERIAL_LAYERS = 32;
constexpr int MATERIAL_NAME_SIZE = 64;
// Layers whose texture renderer code sets directly.
constexpr int TK_Variable = 100;

struct CTextureLayer
{
    uint8_t defined = 0;
    uint8_t enabled = 0;
    int32_t kind = 0;
    char textureName[MATERIAL_NAME_SIZE] = {};
    char description[MATERIAL_NAME_SIZE] = {};
    CTexture* texture = nullptr;
    CIpol* translateIpol = nullptr;
    CIpol* rotateIpol = nullptr; // degrees
    CIpol* scaleIpol = nullptr;
    int32_t wrapS = -1, wrapT = -1, wrapR = -1;
    float rotationCenter[3] = {0, 0, 0};
    uint8_t translateShared = 0, rotateShared = 0, scaleShared = 0;
    float params[3] = {0, 0, 0};
    uint8_t compressible = 1;
    uint8_t noDownsize = 0;
    uint8_t normalMap = 0;
    uint8_t forceLinear = 0;
    uint8_t definedByShader = 0;
};

class CMaterial
{
public:
    CMaterial();
    virtual ~CMaterial();
    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    bool SetName(const char* text);
    const char* GetName() const { return name; }

    // ---- Layers
    bool SetTextureLayer(int i, int kind, const char* textureName, const char* description,
                         float p1, float p2, float p3);
    bool EnableTextureLayer(int i, bool on);
    bool LoadTextures();
    bool LoadTextureLayer(int i);
    bool SetLayerTexture(int i, const char* textureName);
    bool SetLayerTextureByDesc(const char* textureName, const char* description);
    // Sets the texture of the layer of that kind (a mesh's light map) from outside.
    bool SetLayerTextureByKind(int kind, CTexture* texture);
    bool SetLayerParams(int i, float p1, float p2, float p3);
    bool SetLayerOptions(int i, bool compressible, bool noDownsize, bool normalMap);
    bool SetLayerTranslateIpol(int i, CIpol* ipol, bool shared);
    bool SetLayerRotateIpol(int i, CIpol* ipol, bool shared);
    bool SetLayerScaleIpol(int i, CIpol* ipol, bool shared);
    bool SetLayerRotationCenter(int i, float x, float y, float z);
    bool SetLayerWrap(int i, int s, int t, int r);
    bool SetLayerForceLinear(int i, bool flag);
    CTextureLayer* GetTextureLayer(int i);
    const CTextureLayer* GetTextureLayer(int i) const;
    int GetTextureLayerIndexByDesc(const char* description) const;
    const float* GetLayerRotationCenter(int i) const;
    int CountDefinedLayers() const;
    // The texture of the first defined layer with that description, or null.
    CTexture* GetLayerTexture(const char* description) const;
    // Puts the texture into the first defined TK_Variable layer of that description.
    bool AttachRenderTexture(const char* description, CTexture* texture);
    void ReleaseLayer(int i);
    void ReleaseLayerTexture(int i);

    // ---- Shader
    bool SetShader(const char* shaderName);
    bool ReloadShader();
    CShader* GetShader() const { return shader; }

    // ---- Time
    void Tick(float dt);
    // The flag says whether the caller restarts the shader's curve constants too; the
    // shader's own reset takes nothing.
    void ResetTime(bool resetConstants = true);
    void SetTransIpolTime(float t);
    void SetTransIpolValue(float v);
    float GetTransparency() const { return transparencyIpol.value[0]; }

    // ---- Whole material
    void Release();
    bool CopyTo(CMaterial* other) const;
    bool Save(CStoreBuffer* buffer) const;
    bool Load(CStoreBuffer* buffer);
    // A ".mat" file: one record, read or written whole (saving through a temporary file).
    bool LoadFile(const char* path);
    bool SaveFile(const char* path) const;

    // The first enabled layer with that description (any case), or -1.
    int FindEnabledLayer(const char* description) const;

    char name[MATERIAL_NAME_SIZE] = {};
    CTextureLayer layers[MAX_MATERIAL_LAYERS];
    float clock = 0.0f;
    float lastStep = 0.0f;
    CShader* shader = nullptr;
    uint8_t transparency = 0;
    CIpol transparencyIpol;
    float transparencyTime = 0.0f;
    uint8_t transparencyPaused = 0;
    uint8_t finalRenderOnly = 0;
    int32_t layersInUse = 0;

protected:
    bool ApplyLayerParams(int i);
    void ReleaseShaderObject();
    void ClearLayer(CTextureLayer& layer);
};

// Layers whose textures renderer code hands in directly: no loading, no references.
class CMaterialDirect : public CMaterial
{
public:
    bool SetNumLayers(int n);
    bool SetLayerTexture(int i, CTexture* texture);
};
