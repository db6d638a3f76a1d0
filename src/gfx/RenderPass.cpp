/*
 * Turns the settings stored in a render pass into calls on the global render device. During setup
 * a pass collects stages, programs and constant bindings; the first program asked for creates the
 * program object, whose kind then decides which programs can join it. For a drawing, Prepare
 * remembers the material and links a program that needs it, Bind sends target, textures, programs,
 * constants and fixed state in that order, and Unbind resets texture matrices and texture
 * generation. Prepare must come before Bind, because Bind takes its textures from the remembered
 * material.
 */
#include "gfx/RenderPass.h"

#include "common/ResourceManager.h"
#include "gfx/GLDispatch.h"
#include "gfx/GPUProgram.h"
#include "gfx/Material.h"
#include "gfx/RenderDevice.h"
#include "gfx/RenderTarget.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

// The index is shared with the device's values: 2 gives "cEyePosObjSpace" here and slot 2 in
// EngineConstantValue. Reordering one side alone would send a value under another constant's name.
const char* const g_EngineConstantNames[GPU_PROG_CONST_NAMES] = {
    "cTime",
    "cAmbientColor",
    "cEyePosObjSpace",
    "cEyePosWorldSpace",
    "cLightDiffColor",
    "cLightSpecColor",
    "cLightPosObjSpace",
    "cLightPosWorldSpace",
    "cLightPosEyeSpace",
    "cLightRangeAndAtt",
    "cLightShadowParams",
    "cShadowMapParams",
    "cVolFogParams",
};

namespace
{
constexpr float DEG_TO_RAD = 0.017453292f;

// The four floats a binding of engine constant `index` hands its program: the device's
// value for 0..11, zeros for any other index (12, "cVolFogParams", has a name only).
void EngineConstantValue(int index, float out[4])
{
    // The zeros go in first so that the early return still leaves out fully defined; Bind uploads
    // it without a check.
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (index < 0 || index >= GPU_PROG_CONST_NUM || !g_RenderDevice)
        return;
    const vector4& v = g_RenderDevice->GetEngineConstant(index);
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
}

// An index outside the table gives an empty string, not null, so the result can be passed on as a
// C string.
const char* EngineConstantName(int index)
{
    return index >= 0 && index < GPU_PROG_CONST_NAMES ? g_EngineConstantNames[index] : "";
}

CTexture* LayerTexture(CMaterial* material, int layer)
{
    if (!material || layer < 0 || layer >= MAX_MATERIAL_LAYERS)
        return nullptr;
    return material->GetTextureLayer(layer)->texture;
}

// Row-major 4x4 helpers for the texture matrix.
void Multiply(const float a[16], const float b[16], float out[16])
{
    // The product is built in a local array because out may be one of the inputs: Rotate passes m
    // as both b and out.
    float r[16];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[row * 4 + k] * b[k * 4 + col];
            r[row * 4 + col] = sum;
        }
    std::memcpy(out, r, sizeof(r));
}

// Puts the rotation in front of m, so it acts after whatever m already does to a coordinate.
void Rotate(float m[16], int axis, float radians)
{
    float c = std::cos(radians), s = std::sin(radians);
    float r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The two axes that turn, taken cyclically so that each axis has the same handedness: axis 2
    // gives a = 0 and b = 1, axis 1 gives a = 2 and b = 0.
    int a = (axis + 1) % 3, b = (axis + 2) % 3;
    r[a * 4 + a] = c;
    r[a * 4 + b] = -s;
    r[b * 4 + a] = s;
    r[b * 4 + b] = c;
    Multiply(r, m, m);
}

// Null means the identity. The matrix goes to the selected texture unit, so callers select theirs
// first. The device is preferred because its state record tracks which units hold the identity.
void LoadTextureMatrix(const float* columnMajor)
{
    if (g_RenderDevice)
    {
        g_RenderDevice->SetTextureMatrix(columnMajor);
        return;
    }
    g_GL.MatrixMode(GL_TEXTURE);
    if (columnMajor)
        g_GL.LoadMatrixf(columnMajor);
    else
        g_GL.LoadIdentity();
    g_GL.MatrixMode(GL_MODELVIEW);
}
} // namespace

CRenderPass::~CRenderPass()
{
    Release();
}

// The count is stored as given, but at most eight units are touched: n = 10 keeps numStages at 10
// and sets layers 0 to 7. Bind and Unbind clamp it again.
void CRenderPass::SetNumStages(int n)
{
    numStages = n;
    for (int i = 0; i < n && i < MAX_PASS_STAGES; ++i)
        units[i].layer = i;
}

// Has to run before the first program is set: EnsureProgramObject reads the flag when it creates
// the object, and a later call does not change that object's kind.
bool CRenderPass::EnableGLSlang()
{
    glslang = g_RenderDevice && g_RenderDevice->HasGLSL() ? 1 : 0;
    return glslang != 0;
}

bool CRenderPass::EnsureProgramObject()
{
    if (programObject)
        return true;
    if (glslang)
        programObject = new (std::nothrow) CGPUProgramObjectGL2;
    else
        programObject = new (std::nothrow) CGPUProgramObjectStandardGL;
    return programObject != nullptr;
}

// A pass takes one vertex program; further calls are refused until Release empties the slot.
bool CRenderPass::SetVertexProgram(const char* name, int kind, bool positionInvariant)
{
    if (!name || (kind == VPRType_GLSlang && !glslang))
        return false;
    if (!EnsureProgramObject() || programObject->vertexProgram)
        return false;
    // A program object links only programs of its own kind.
    bool glsl = programObject->kind == CGPUProgramObject::KIND_GLSL;
    if (glsl != (kind == VPRType_GLSlang))
        return false;
    std::string file = VertexProgramFileName(name, kind);
    // The limit applies to the built file name, not to name alone: 63 characters pass, 64 are
    // refused.
    if (file.size() > size_t(PROGRAM_NAME_MAX) || !g_ResourceManager)
        return false;
    CResource* program = g_ResourceManager->LoadVertexProgram(nullptr, file.c_str(), kind,
                                                              positionInvariant ? 1 : 0);
    if (!program)
        return false;
    programObject->vertexProgram = static_cast<CVertexProgram*>(program);
    // A standard object counts as linked at once. For GLSL this clears the flag, so the next
    // Prepare links with the newly added program.
    programObject->linked = programObject->kind == CGPUProgramObject::KIND_STANDARD;
    return true;
}

// Follows the rules of SetVertexProgram for the other slot. Either may come first; the object made
// for the first fixes the kind the second must have.
bool CRenderPass::SetFragmentProgram(const char* name, int kind)
{
    if (!name || (kind == FPRType_GLSlang && !glslang))
        return false;
    if (!EnsureProgramObject() || programObject->fragmentProgram)
        return false;
    bool glsl = programObject->kind == CGPUProgramObject::KIND_GLSL;
    if (glsl != (kind == FPRType_GLSlang))
        return false;
    std::string file = FragmentProgramFileName(name, kind);
    if (file.size() > size_t(PROGRAM_NAME_MAX) || !g_ResourceManager)
        return false;
    CResource* program = g_ResourceManager->LoadFragmentProgram(nullptr, file.c_str(), kind);
    if (!program)
        return false;
    programObject->fragmentProgram = static_cast<CFragmentProgram*>(program);
    programObject->linked = programObject->kind == CGPUProgramObject::KIND_STANDARD;
    return true;
}

void CRenderPass::AddBinding(std::vector<EngineConstBinding>& list, int reg, int constant)
{
    EngineConstBinding b;
    b.reg = reg;
    b.constant = constant;
    list.push_back(b);
}

void CRenderPass::AddBinding(std::vector<ShaderConstBinding>& list, int reg,
                             CShaderConstant* constant)
{
    ShaderConstBinding b;
    b.reg = reg;
    b.constant = constant;
    list.push_back(b);
}

// The pointer is stored, not the value: Bind reads the constant at each drawing, so it must
// outlive the binding, and a changed value is picked up without binding again.
void CRenderPass::AddVertexShaderConst(int reg, CShaderConstant* constant)
{
    AddBinding(vertexShaderConsts, reg, constant);
}

void CRenderPass::AddFragmentShaderConst(int reg, CShaderConstant* constant)
{
    AddBinding(fragmentShaderConsts, reg, constant);
}

void CRenderPass::AddVertexEngineConst(int reg, int constant)
{
    AddBinding(vertexEngineConsts, reg, constant);
}

void CRenderPass::AddFragmentEngineConst(int reg, int constant)
{
    AddBinding(fragmentEngineConsts, reg, constant);
}

// The result points into the vector, so adding another vertex constant or calling Release can
// invalidate it.
const ShaderConstBinding* CRenderPass::GetVertexShaderConst(int i) const
{
    return i >= 0 && size_t(i) < vertexShaderConsts.size() ? &vertexShaderConsts[size_t(i)]
                                                           : nullptr;
}

const ShaderConstBinding* CRenderPass::GetFragmentShaderConst(int i) const
{
    return i >= 0 && size_t(i) < fragmentShaderConsts.size() ? &fragmentShaderConsts[size_t(i)]
                                                             : nullptr;
}

void CRenderPass::Prepare(CMaterial* forMaterial)
{
    active = 1;
    material = forMaterial;
    // Linking waits until here so that both setters can fill their slots first.
    if (programObject && !programObject->linked)
        programObject->Link();
    // The layer is looked up just while renderTexture is null, so a texture assigned beforehand is
    // kept.
    if (!renderTexture && renderToTextureLayer != -1)
        renderTexture = LayerTexture(material, renderToTextureLayer);
}

// Works on the selected texture unit, which Bind sets just before the call. The matrix is
// row-major and built in the order scale, rotate about the centre, translate.
void CRenderPass::ApplyTextureMatrix(int unit)
{
    const TextureUnitRecord& u = units[unit];
    if (!u.transformEnable)
    {
        LoadTextureMatrix(nullptr);
        return;
    }
    if (!material || u.layer < 0 || u.layer >= MAX_MATERIAL_LAYERS)
        return;
    const CTextureLayer* layer = material->GetTextureLayer(u.layer);
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool applied = false;
    if (layer->scaleIpol)
    {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col)
                m[row * 4 + col] *= layer->scaleIpol->value[row];
        applied = true;
    }
    if (layer->rotateIpol)
    {
        // Moves the centre to the origin, turns, and moves back. With scale 2, centre (0.5, 0.5,
        // 0) and 90 degrees about z, the point (0.5, 0) is scaled to (1, 0), shifted to (0.5,
        // -0.5), turned to (0.5, 0.5) and ends at (1, 1).
        for (int row = 0; row < 3; ++row)
            m[row * 4 + 3] -= layer->rotationCenter[row];
        for (int axis = 0; axis < 3; ++axis)
            Rotate(m, axis, layer->rotateIpol->value[axis] * DEG_TO_RAD);
        for (int row = 0; row < 3; ++row)
            m[row * 4 + 3] += layer->rotationCenter[row];
        applied = true;
    }
    if (layer->translateIpol)
    {
        for (int row = 0; row < 3; ++row)
            m[row * 4 + 3] += layer->translateIpol->value[row];
        applied = true;
    }
    if (!applied)
        return;
    // OpenGL reads matrices column by column, so the result is transposed; the translation in
    // m[3], m[7] and m[11] lands in elements 12, 13 and 14.
    float transposed[16];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            transposed[col * 4 + row] = m[row * 4 + col];
    LoadTextureMatrix(transposed);
}

// The target comes first because a render target can have a GL context and state record of its
// own; settings made before the switch would go to the old context.
void CRenderPass::Bind()
{
    CRenderDevice* device = g_RenderDevice;
    if (!device)
        return;
    // 1. A texture that is no render texture has no target to draw into.
    const bool target = renderTexture && (renderTexture->textureKind == TK_RenderTexture2d ||
                                          renderTexture->textureKind == TK_RenderTextureCubeMap);
    if (target)
    {
        CRenderTexture* texture = static_cast<CRenderTexture*>(renderTexture);
        device->SetRenderTexture(texture);
        // The face is stored as a GL enumerant and turned into 0 to 5:
        // GL_TEXTURE_CUBE_MAP_POSITIVE_Y lies two above POSITIVE_X and gives 2.
        const int face = renderToCubeMapFace - GL_TEXTURE_CUBE_MAP_POSITIVE_X;
        if (renderToCubeMapFace != -1 && texture->GetRenderTarget() && face >= 0 && face < 6)
            texture->GetRenderTarget()->SetCubeFace(face);
    }
    else
        device->RestoreRenderTarget();

    // 2-3.
    bool fragmentProgram = programObject && programObject->fragmentProgram;
    int stages = numStages < MAX_PASS_STAGES ? numStages : MAX_PASS_STAGES;
    for (int i = 0; i < stages && i < device->GetTextureUnitCount(); ++i)
    {
        device->SetActiveTextureUnit(i);
        device->BindTexture(LayerTexture(material, units[i].layer));
        // A fragment program replaces the fixed texture environment, so presets and combiners are
        // sent just when there is none.
        if (!fragmentProgram)
        {
            if (colorEnv[i] == TEXENV_COMBINER)
                device->SetColorCombiner(colorCombiners[i]);
            else
                device->SetColorEnvMode(colorEnv[i]);
            if (alphaEnv[i] == TEXENV_COMBINER)
                device->SetAlphaCombiner(alphaCombiners[i]);
            else
                device->SetAlphaEnvMode(alphaEnv[i]);
        }
        ApplyTextureMatrix(i);
    }
    if (numStages > 0)
        device->DisableHigherTextureUnits();
    else
        device->DisableAllTextureUnits();

    // 4-6.
    device->BindShader(programObject);
    if (programObject)
    {
        CVertexProgram* vp = programObject->vertexProgram;
        CFragmentProgram* fp = programObject->fragmentProgram;
        if (vp)
            vp->BindStateMatrices();
        if (fp)
            fp->BindStateMatrices();
        float value[4];
        // Engine constants follow the pass's own, so on a shared register the engine value is set
        // last.
        if (vp)
        {
            for (const ShaderConstBinding& b : vertexShaderConsts)
                if (b.constant)
                    vp->SetConstant(b.constant->value, b.reg, b.constant->name);
            for (const EngineConstBinding& b : vertexEngineConsts)
            {
                EngineConstantValue(b.constant, value);
                vp->SetConstant(value, b.reg, EngineConstantName(b.constant));
            }
        }
        if (fp)
        {
            for (const ShaderConstBinding& b : fragmentShaderConsts)
                if (b.constant)
                    fp->SetConstant(b.constant->value, b.reg, b.constant->name);
            for (const EngineConstBinding& b : fragmentEngineConsts)
            {
                EngineConstantValue(b.constant, value);
                fp->SetConstant(value, b.reg, EngineConstantName(b.constant));
            }
        }
    }

    // 7.
    if (depthTestEnable)
        device->SetDepthFunc(GLenum(depthFunction));
    // With the depth test off GL writes no depth either, whatever the mask says.
    device->SetDepthTestEnable(depthTestEnable != 0);
    device->SetDepthMask(depthWriteEnable != 0);
    // Parameters are sent just while their feature is on, but the switch itself is sent in both
    // cases, so a test left on by the previous pass is turned off.
    if (stencilEnable)
    {
        device->SetStencilTwoSideEnable(stencilTwoSide != 0);
        device->SetStencilFunc(GLenum(frontStencilFunction), frontStencilReference,
                               frontStencilMask);
        device->SetStencilOp(GLenum(frontStencilFail), GLenum(frontStencilDepthFail),
                             GLenum(frontStencilDepthPass));
        device->SetStencilMask(stencilWriteMask);
        if (stencilTwoSide)
        {
            device->SetBackStencilFunc(GLenum(backStencilFunction), backStencilReference,
                                       backStencilMask);
            device->SetBackStencilOp(GLenum(backStencilFail), GLenum(backStencilDepthFail),
                                     GLenum(backStencilDepthPass));
        }
    }
    device->SetStencilTestEnable(stencilEnable != 0);
    if (blendEnable)
        device->SetBlendFunc(GLenum(blendSource), GLenum(blendDestination), GLenum(blendEquation));
    device->SetBlendEnable(blendEnable != 0);
    if (alphaTestEnable)
        device->SetAlphaFunc(GLenum(alphaFunction), alphaReference);
    device->SetAlphaTestEnable(alphaTestEnable != 0);
    if (polygonOffsetEnable)
        device->SetPolygonOffset(polygonOffsetFactor, polygonOffsetUnits);
    device->SetPolygonOffsetEnable(polygonOffsetEnable != 0);
    device->SetColorMask(colorMask[0] != 0, colorMask[1] != 0, colorMask[2] != 0,
                         colorMask[3] != 0);
    device->SetCullMode(GLenum(cullMode));
    device->SetPolygonMode(GLenum(fillMode));
    device->SetShadeModel(GLenum(shadeModel));
}

// Program, target and fixed state stay set, as the next Bind sends its own. numStages must not
// change between Bind and Unbind, or the wrong units are reset.
void CRenderPass::Unbind()
{
    CRenderDevice* device = g_RenderDevice;
    if (device)
    {
        int stages = numStages < MAX_PASS_STAGES ? numStages : MAX_PASS_STAGES;
        // A unit is selected only when it has something to reset: selecting alone
        // changes nothing the next pass relies on, and it costs a GL call and an error
        // read per unit.
        const RenderState* state = device->GetRenderState();
        for (int i = 0; i < stages && i < device->GetTextureUnitCount(); ++i)
        {
            if (!units[i].transformEnable && state->texGenMode[i] == 0)
                continue;
            device->SetActiveTextureUnit(i);
            if (units[i].transformEnable)
                LoadTextureMatrix(nullptr);
            device->SetTexGenMode(0);
        }
        // A render-to-texture pass returns to the remembered target here once render
        // targets exist.
    }
    material = nullptr;
    active = 0;
}

// Drops the pointers to shader constants without deleting the constants. A second call finds empty
// lists and a null object, so the destructor can follow an explicit Release.
void CRenderPass::Release()
{
    vertexEngineConsts.clear();
    fragmentEngineConsts.clear();
    vertexShaderConsts.clear();
    fragmentShaderConsts.clear();
    if (programObject)
    {
        // The device's record must not keep the address of a deleted object: a new object at the
        // same address would compare equal and its bind could be skipped.
        if (g_RenderDevice && g_RenderDevice->GetRenderState() &&
            g_RenderDevice->GetRenderState()->programObject == programObject)
            g_RenderDevice->BindShader(nullptr);
        programObject->Release();
        delete programObject;
        programObject = nullptr;
    }
}
