// CRenderPass: one drawing of the geometry with one complete set of GPU state: the
// fixed-function state, up to eight texture units fed from the material's layers with
// their environments or combiners, an optional vertex and fragment program (held in a
// program object, which the pass owns) with their constant bindings, an optional
// render-to-texture target, and the vertex attribute sources the mesh drawing uses.
// Passes belong to a technique (Shader.h), are filled by the shader scripts through the
// technique's setters while open, and are applied every frame: Prepare, Bind, draw,
// Unbind. Fields hold GL enumerants directly, so binding needs no translation. Main
// thread only.
#pragma once

#include "gfx/RenderState.h"

#include <GL/gl.h>
#include <cstdint>
#include <vector>

class CMaterial;
class CShaderConstant;
class CGPUProgramObject;
class CTexture;

constexpr int MAX_PASS_STAGES = 8;
constexpr int MAX_VERTEX_ATTRIBS = 16;
constexpr int PROGRAM_NAME_MAX = 63;

// Vertex attributes of the stream binding and their sources.
enum
{
    VAttrib_Position = 0,
    VAttrib_Weights,
    VAttrib_Normal,
    VAttrib_PrimaryColor,
    VAttrib_SecondaryColor,
    VAttrib_FogCoord,
    VAttrib_TexCoord0,
    VAttrib_Generic1 = VAttrib_TexCoord0 + 8,
    VAttrib_Generic2,
};
enum
{
    VAttribSrc_NotUsed = 0,
    VAttribSrc_Position,
    VAttribSrc_Weights,
    VAttribSrc_Normal,
    VAttribSrc_PrimaryColor,
    VAttribSrc_SecondaryColor,
    VAttribSrc_FogCoord,
    VAttribSrc_Tangent,
    VAttribSrc_Binormal,
    VAttribSrc_TexCoord0,
    VAttribSrc_MatrixIndices = VAttribSrc_TexCoord0 + 8,
    VAttribSrc_NormalWeights,
    VAttribSrc_TexGenObjectSpace,
    VAttribSrc_TexGenEyeSpace,
    VAttribSrc_TexGenSphereMap,
};

// The engine constants a pass hands to programs by index, with the names they go under;
// the device holds values for the first twelve. Index 12 has a name and no value.
constexpr int GPU_PROG_CONST_NUM = 12;
constexpr int GPU_PROG_CONST_NAMES = 13;
extern const char* const g_EngineConstantNames[GPU_PROG_CONST_NAMES];

struct TextureUnitRecord
{
    int32_t layer = 0;
    uint8_t enableParameters = 0;
    int32_t wrapS = GL_CLAMP, wrapT = GL_CLAMP, wrapR = GL_CLAMP;
    int32_t minFilter = GL_LINEAR, magFilter = GL_LINEAR;
    uint8_t hasTransform = 0;
    uint8_t transformEnable = 0;
    float translation[3] = {0, 0, 0};
    // Radians.
    float rotation[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
};

struct EngineConstBinding
{
    int32_t reg = 0;
    int32_t constant = 0;
};

struct ShaderConstBinding
{
    int32_t reg = 0;
    CShaderConstant* constant = nullptr;
};

class CRenderPass
{
public:
    CRenderPass() = default;
    ~CRenderPass();
    CRenderPass(const CRenderPass&) = delete;
    CRenderPass& operator=(const CRenderPass&) = delete;

    // n stages; unit i takes layer i for each i below n.
    void SetNumStages(int n);
    // Sets the GLSL flag when the device supports GLSL; its value.
    bool EnableGLSlang();
    // Loads the program through the resource manager (see the .cpp for the rules); false
    // leaves the pass unchanged.
    bool SetVertexProgram(const char* name, int kind, bool positionInvariant);
    bool SetFragmentProgram(const char* name, int kind);
    void AddVertexShaderConst(int reg, CShaderConstant* constant);
    void AddFragmentShaderConst(int reg, CShaderConstant* constant);
    void AddVertexEngineConst(int reg, int constant);
    void AddFragmentEngineConst(int reg, int constant);
    const ShaderConstBinding* GetVertexShaderConst(int i) const;
    const ShaderConstBinding* GetFragmentShaderConst(int i) const;

    void Prepare(CMaterial* material);
    void Bind();
    void Unbind();
    // Frees the bindings and releases and deletes the program object.
    void Release();

    // Applies unit's texture matrix from its material layer's curves (Bind step 2).
    void ApplyTextureMatrix(int unit);

    int32_t numStages = 1;
    CMaterial* material = nullptr;
    uint8_t firstPass = 1;
    uint8_t active = 0;
    uint8_t blendEnable = 0;
    uint8_t alphaTestEnable = 0;
    uint8_t stencilEnable = 0;
    uint8_t stencilTwoSide = 0;
    float alphaReference = 0.0f;
    int32_t blendSource = GL_ONE, blendDestination = GL_ZERO, blendEquation = 0x8006;
    int32_t alphaFunction = GL_ALWAYS;
    int32_t frontStencilFunction = GL_ALWAYS, frontStencilReference = 0;
    uint32_t frontStencilMask = 0xFFFFFFFFu;
    int32_t backStencilFunction = GL_ALWAYS, backStencilReference = 0;
    uint32_t backStencilMask = 0xFFFFFFFFu;
    int32_t frontStencilFail = GL_KEEP, frontStencilDepthFail = GL_KEEP,
            frontStencilDepthPass = GL_KEEP;
    int32_t backStencilFail = GL_KEEP, backStencilDepthFail = GL_KEEP,
            backStencilDepthPass = GL_KEEP;
    uint32_t stencilWriteMask = 0xFFFFFFFFu;
    uint8_t colorMask[4] = {1, 1, 1, 1};
    uint8_t depthTestEnable = 1, depthWriteEnable = 1;
    int32_t depthFunction = GL_LESS;
    int32_t cullMode = GL_CW;
    int32_t fillMode = GL_FILL;
    int32_t shadeModel = GL_SMOOTH;
    uint8_t polygonOffsetEnable = 0;
    float polygonOffsetFactor = 0.0f, polygonOffsetUnits = 0.0f;
    float unitConstant[MAX_PASS_STAGES][4] = {};
    int32_t vertexAttribSource[MAX_VERTEX_ATTRIBS] = {};
    std::vector<EngineConstBinding> vertexEngineConsts, fragmentEngineConsts;
    std::vector<ShaderConstBinding> vertexShaderConsts, fragmentShaderConsts;
    TextureUnitRecord units[MAX_PASS_STAGES];
    TextureCombiner colorCombiners[MAX_PASS_STAGES];
    TextureCombiner alphaCombiners[MAX_PASS_STAGES];
    int32_t colorEnv[MAX_PASS_STAGES] = {2, 2, 2, 2, 2, 2, 2, 2};
    int32_t alphaEnv[MAX_PASS_STAGES] = {2, 2, 2, 2, 2, 2, 2, 2};
    uint8_t glslang = 0;
    CGPUProgramObject* programObject = nullptr;
    int32_t renderToTextureLayer = -1;
    int32_t renderToCubeMapFace = -1;
    CTexture* renderTexture = nullptr;

private:
    bool EnsureProgramObject();
    static void AddBinding(std::vector<EngineConstBinding>& list, int reg, int constant);
    static void AddBinding(std::vector<ShaderConstBinding>& list, int reg,
                           CShaderConstant* constant);
};
