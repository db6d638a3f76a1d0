// CShader: how a material is drawn. A shader belongs to exactly one material, which
// owns it; the render device's CreateShader makes it for that material by name and runs
// the script function "CreateShader", whose shader script defines it through the
// definition operations below (the device holds it as the shader being defined only
// during that call). A shader holds named techniques (CShaderTechnique, owned, each a
// fixed list of owned render passes), named constants whose values GPU programs receive
// (CShaderConstant, CShaderIpolConstant, owned) and six technique slots through which
// the frame renderer picks what to draw with. Texture layers the script defines are
// forwarded to the material.
//
// Definition states: closed -> open (BeginDefinition) -> technique open -> pass open ->
// texture unit open, each closed by its End call. Calls out of order change nothing and
// answer false. Drawing: SetActiveTechnique, Begin, then for each pass PreparePass,
// BindPass, draw, UnbindPass, and End.
//
// The constant record, little-endian:
//   int32   number of constants
//   each:   int32 kind (0 plain, 1 curve); string name (at most 47 characters);
//           kind 0: 4 floats x y z w; kind 1: the curve's record (CIpol)
// Main thread only.
#pragma once

#include "common/HashTable.h"
#include "common/List.h"
#include "gfx/RenderPass.h"

#include <cstdint>
#include <vector>

class CIpol;
class CMaterial;
class CStoreBuffer;

constexpr int SHADER_NAME_SIZE = 48;
constexpr int MAX_TECHNIQUE_UNITS = 8;
// The most passes a technique is begun with: a larger count (a script's mistake, no card
// draws it) is refused rather than allocated.
constexpr int MAX_TECHNIQUE_PASSES = 256;

// Colour material settings of a technique, as the scripts pass them.
enum
{
    CMAT_MATERIAL = 0,
    CMAT_DIFFUSE = GL_DIFFUSE,
    CMAT_EMISSIVE = GL_EMISSION,
    CMAT_AMBIENT = GL_AMBIENT,
};

class CShaderConstant : public CNode
{
public:
    enum
    {
        KIND_PLAIN = 0,
        KIND_IPOL = 1,
    };

    virtual ~CShaderConstant() = default;
    virtual void Release() {}
    virtual void Tick(float dt) {}

    int32_t kind = KIND_PLAIN;
    char name[SHADER_NAME_SIZE] = {};
    float value[4] = {0, 0, 0, 0};
};

class CShaderIpolConstant : public CShaderConstant
{
public:
    CShaderIpolConstant() { kind = KIND_IPOL; }
    ~CShaderIpolConstant() override;
    // Clears the curve and deletes it unless it is shared.
    void Release() override;
    // time += dt; the curve's value at that time becomes the constant's.
    void Tick(float dt) override;

    CIpol* ipol = nullptr;
    float time = 0.0f;
    uint8_t shared = 0;
};

class CShaderTechnique : public CHashNode
{
public:
    CShaderTechnique() = default;
    virtual ~CShaderTechnique();

    // ---- Structure
    bool CreatePasses(int count);
    // Appends one pass, opened at once; fails while a pass is open.
    bool AppendPass();
    bool BeginRenderPass(int i);
    void EndRenderPass();
    bool BeginTextureUnit(int i);
    void EndTextureUnit();
    CRenderPass* GetPass(int i) const;
    int GetNumPasses() const { return numPasses; }
    // The pass and unit the setters act on; null when none is open.
    CRenderPass* OpenPass() const;
    TextureUnitRecord* OpenUnit() const;

    bool Begin(CMaterial* material);
    void End();

    // ---- Pass setters (nothing without an open pass)
    void SetBlendEnable(bool on);
    void SetBlendFunc(int source, int destination);
    void SetBlendMode(int equation);
    void SetAlphaTestEnable(bool on);
    void SetAlphaFunc(int function);
    void SetAlphaRef(float reference);
    void SetStencilEnable(bool on);
    // On also switches the stencil test on.
    void SetStencilTwoSideEnable(bool on);
    void SetStencilFunc(int function, int reference, uint32_t mask);
    void SetStencilFunc2(int function, int reference, uint32_t mask);
    void SetStencilMask(uint32_t mask);
    void SetStencilOp(int fail, int depthFail, int depthPass);
    void SetStencilOp2(int fail, int depthFail, int depthPass);
    void SetColorMask(bool r, bool g, bool b, bool a);
    void SetDepthTestEnable(bool on);
    void SetDepthWriteEnable(bool on);
    void SetDepthFunc(int function);
    void SetCullMode(int mode);
    void SetFillMode(int mode);
    void SetShadeMode(int mode);
    void SetEnablePolygonOffset(bool on);
    void SetPolygonOffset(float factor, float units);
    bool SetVertexAttribSource(int attribute, int source);
    void RenderToTexture(int layer);
    void RenderToCubeMapFace(int face);
    // n must be at most 8 and within the units the hardware offers.
    bool SetNumStages(int n);
    bool EnableGLSlang();
    bool SetVertexProgram(const char* name, int kind, bool positionInvariant);
    bool SetFragmentProgram(const char* name, int kind);
    // The shader's constant of that name (ignoring case); false when there is none.
    bool UseVertexProgShaderConst(const char* constantName, int reg);
    bool UseFragmentProgShaderConst(const char* constantName, int reg);
    bool UseVertexProgEngineConst(int constant, int reg);
    bool UseFragmentProgEngineConst(int constant, int reg);

    // ---- Texture unit setters (nothing without an open unit)
    void SetTextureIndex(int layer);
    void SetEnableTexParameter(bool on);
    void SetAddress(int s, int t);
    void SetAddressR(int r);
    void SetMinMagFilter(int minFilter, int magFilter);
    void SetConst(float r, float g, float b, float a);
    void SetEnableTransform(bool on);
    void Txyz(float x, float y, float z);
    // Degrees, stored as radians.
    void Rxyz(float x, float y, float z);
    void Sxyz(float x, float y, float z);
    void SetTexEnv(int colorEnv, int alphaEnv);
    void SetColorTexEnv(int env);
    void SetAlphaTexEnv(int env);
    void SetColorOp(int operation);
    void SetColorOpArg0(int source, int operand);
    void SetColorOpArg1(int source, int operand);
    void SetColorOpArg2(int source, int operand);
    void SetColorOpScale(int scale);
    void SetAlphaOp(int operation);
    void SetAlphaOpArg0(int source, int operand);
    void SetAlphaOpArg1(int source, int operand);
    void SetAlphaOpArg2(int source, int operand);
    void SetAlphaOpScale(int scale);

    uint8_t passesCreated = 0;
    uint8_t passOpen = 0;
    uint8_t unitOpen = 0;
    uint8_t begun = 0;
    int32_t numPasses = 0;
    int32_t currentPass = 0;
    int32_t currentUnit = 0;
    uint8_t lighting = 0;
    uint8_t fog = 0;
    int32_t colorMaterial = CMAT_MATERIAL;
    float diffuse[4] = {0, 0, 0, 0};
    float emissive[4] = {0, 0, 0, 0};
    float ambient[4] = {0, 0, 0, 0};
    std::vector<CRenderPass*> passes;
    CMaterial* material = nullptr;
    // The shader the technique belongs to (for the constant checks).
    class CShader* shader = nullptr;

private:
    TextureCombiner* OpenCombiner(bool alpha) const;
};

class CShader
{
public:
    CShader();
    virtual ~CShader();
    CShader(const CShader&) = delete;
    CShader& operator=(const CShader&) = delete;

    bool SetName(const char* text);
    const char* GetName() const { return name; }

    // ---- Definition
    bool BeginDefinition();
    void EndDefinition();
    void Clear();
    CShaderTechnique* BeginNewTechnique(const char* techniqueName, int passCount);
    void EndTechnique();
    CShaderTechnique* BeginAppendTechniqueRenderPass(const char* techniqueName);
    void EndAppendTechniqueRenderPass();
    CShaderTechnique* GetCurrentTechnique() const { return currentTechnique; }

    // ---- Technique slots
    bool SetActiveTechnique(const char* techniqueName);
    bool SetDefaultTechnique(const char* techniqueName);
    bool SetFinalRenderTechnique(const char* techniqueName);
    bool SetAmbientTechnique(const char* techniqueName);
    bool SetLitTechnique(const char* techniqueName);
    bool SetLitShadowMapsTechnique(const char* techniqueName);
    bool SetLitShadowMaps4xTechnique(const char* techniqueName);
    CShaderTechnique* FindTechnique(const char* techniqueName) const;
    CShaderTechnique* GetTechniqueByIndex(int i) const;
    bool SetTechnique(CShaderTechnique* technique);

    // ---- Constants
    bool AddConstant(const char* constantName, float x, float y, float z, float w);
    bool AddIpolConstant(const char* constantName, CIpol* ipol, bool shared);
    CShaderConstant* FindConstant(const char* constantName) const;
    CShaderConstant* GetConstantByIndex(int i) const;
    // The curve constant of that name, its time set; null when there is none.
    CShaderIpolConstant* SetIpolConstantTime(const char* constantName, float time);
    void TickConstants(float dt);
    void ResetConstantTimes();
    bool SaveConstants(CStoreBuffer* buffer) const;
    bool LoadConstants(CStoreBuffer* buffer);

    // ---- Material forwarding (false, or -1, without a material)
    bool SetTextureLayer(int i, int kind, const char* textureName, const char* description,
                         float p1, float p2, float p3);
    bool UseTextureLayer(int i);
    bool SetTextureImageParams(int i, bool compressible, bool noDownsize, bool normalMap);
    bool SetTextureForceLinearFilter(int i, bool flag);
    // The shader takes the curve: it is given to the layer, or deleted when the layer has
    // one of its own already.
    bool SetTexMatrixTranslate(int i, CIpol* ipol);
    bool SetTexMatrixRotate(int i, CIpol* ipol);
    bool SetTexMatrixScale(int i, CIpol* ipol);
    bool SetTexMatrixRotationCenter(int i, float x, float y, float z);
    bool SetTexWrapMode(int i, int s, int t, int r);
    int GetTextureLayerIndexByDesc(const char* description) const;
    bool SetMatFinalRenderOnly(bool flag);

    // ---- Drawing
    bool Begin();
    void PreparePass(int i);
    void BindPass(int i);
    void UnbindPass(int i);
    void End();
    int GetNumPasses() const;

    uint8_t definitionOpen = 0;
    uint8_t techniqueOpen = 0;
    uint8_t begun = 0;
    char name[SHADER_NAME_SIZE] = {};
    CMaterial* material = nullptr;
    CShaderTechnique* currentTechnique = nullptr;
    CShaderTechnique* defaultTechnique = nullptr;
    CShaderTechnique* finalRenderTechnique = nullptr;
    CHashList techniques;
    CList constants;
    CShaderTechnique* ambientTechnique = nullptr;
    CShaderTechnique* litTechnique = nullptr;
    CShaderTechnique* litShadowMapsTechnique = nullptr;
    CShaderTechnique* litShadowMaps4xTechnique = nullptr;
    int32_t ipolConstantCount = 0;

private:
    bool SetSlot(CShaderTechnique** slot, const char* techniqueName);
};
