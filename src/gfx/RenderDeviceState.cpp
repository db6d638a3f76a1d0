// The GL state cache of the render device. Every setter works on the record of the
// current context; "unless cached" means the GL call is skipped when the record already
// holds the value. A few setters always call (the back stencil setters, the combiners,
// the two-sided switch) because other state decides what their GL call means.
#include "gfx/RenderDevice.h"

#include "common/VarSystem.h"
#include "gfx/GLDispatch.h"
#include "gfx/GPUProgram.h"
#include "gfx/RenderTarget.h"

static TextureBindingHooks s_textureHooks;

void CRenderDevice::SetTextureBindingHooks(const TextureBindingHooks& hooks)
{
    s_textureHooks = hooks;
}

static void EnableIf(GLenum capability, bool enable)
{
    if (enable)
        g_GL.Enable(capability);
    else
        g_GL.Disable(capability);
}

void CRenderDevice::SetBlendEnable(bool enable)
{
    if (currentState->blendEnabled == enable)
        return;
    EnableIf(GL_BLEND, enable);
    currentState->blendEnabled = enable;
}

void CRenderDevice::SetAlphaTestEnable(bool enable)
{
    if (currentState->alphaTestEnabled == enable)
        return;
    EnableIf(GL_ALPHA_TEST, enable);
    currentState->alphaTestEnabled = enable;
}

void CRenderDevice::SetDepthTestEnable(bool enable)
{
    if (currentState->depthTestEnabled == enable)
        return;
    EnableIf(GL_DEPTH_TEST, enable);
    currentState->depthTestEnabled = enable;
}

void CRenderDevice::SetStencilTestEnable(bool enable)
{
    if (currentState->stencilTestEnabled == enable)
        return;
    EnableIf(GL_STENCIL_TEST, enable);
    currentState->stencilTestEnabled = enable;
}

void CRenderDevice::SetBlendFunc(GLenum source, GLenum destination, GLenum equation)
{
    RenderState* s = currentState;
    if (s->blendSource != source || s->blendDestination != destination)
    {
        g_GL.BlendFunc(source, destination);
        s->blendSource = source;
        s->blendDestination = destination;
    }
    // Without the entry point the equation is never GL's, so it is not remembered.
    if (s->blendEquation != equation && g_HasBlendMinMax && g_GL.BlendEquationEXT)
    {
        g_GL.BlendEquationEXT(equation);
        s->blendEquation = equation;
    }
}

void CRenderDevice::SetAlphaFunc(GLenum function, float reference)
{
    RenderState* s = currentState;
    if (s->alphaFunction == function && s->alphaReference == reference)
        return;
    g_GL.AlphaFunc(function, reference);
    s->alphaFunction = function;
    s->alphaReference = reference;
}

void CRenderDevice::SetDepthMask(bool enable)
{
    if (currentState->depthWriteEnabled == enable)
        return;
    g_GL.DepthMask(enable ? GL_TRUE : GL_FALSE);
    currentState->depthWriteEnabled = enable;
}

void CRenderDevice::SetDepthFunc(GLenum function)
{
    if (currentState->depthFunction == function)
        return;
    g_GL.DepthFunc(function);
    currentState->depthFunction = function;
}

void CRenderDevice::SetColorMask(bool r, bool g, bool b, bool a)
{
    bool* mask = currentState->colorWrite;
    if (mask[0] == r && mask[1] == g && mask[2] == b && mask[3] == a)
        return;
    g_GL.ColorMask(r, g, b, a);
    mask[0] = r;
    mask[1] = g;
    mask[2] = b;
    mask[3] = a;
}

void CRenderDevice::SetCullMode(GLenum mode)
{
    RenderState* s = currentState;
    if (s->cullMode == mode)
        return;
    if (mode == 0)
        g_GL.Disable(GL_CULL_FACE);
    else
    {
        if (s->cullMode == 0)
            g_GL.Enable(GL_CULL_FACE);
        // The front face is counter-clockwise: culling GL_CW means culling back faces.
        g_GL.CullFace(mode == GL_CW ? GL_BACK : GL_FRONT);
    }
    s->cullMode = mode;
}

void CRenderDevice::SetPolygonMode(GLenum mode)
{
    if (currentState->polygonMode == mode)
        return;
    g_GL.PolygonMode(GL_FRONT_AND_BACK, mode);
    currentState->polygonMode = mode;
}

void CRenderDevice::SetShadeModel(GLenum mode)
{
    if (currentState->shadeModel == mode)
        return;
    g_GL.ShadeModel(mode);
    currentState->shadeModel = mode;
}

void CRenderDevice::SetPolygonOffsetEnable(bool enable)
{
    if (currentState->polygonOffsetEnabled == enable)
        return;
    EnableIf(GL_POLYGON_OFFSET_FILL, enable);
    EnableIf(GL_POLYGON_OFFSET_POINT, enable);
    EnableIf(GL_POLYGON_OFFSET_LINE, enable);
    currentState->polygonOffsetEnabled = enable;
}

void CRenderDevice::SetPolygonOffset(float factor, float units)
{
    RenderState* s = currentState;
    if (s->polygonOffsetFactor == factor && s->polygonOffsetUnits == units)
        return;
    g_GL.PolygonOffset(factor, units);
    s->polygonOffsetFactor = factor;
    s->polygonOffsetUnits = units;
}

void CRenderDevice::SetStencilTwoSideEnable(bool enable)
{
    if (GetStencilTwoSideMechanism() == STENCIL_TWO_SIDE_EXT)
        EnableIf(GL_STENCIL_TEST_TWO_SIDE_EXT, enable);
    currentState->stencilTwoSideEnabled = enable;
}

namespace
{
// The mechanism the current state's face-wise calls take: none while two-sided stencil is
// off, when glStencilFunc and glStencilOp set both faces.
StencilTwoSideMechanism ActiveMechanism(const RenderState* s)
{
    return s->stencilTwoSideEnabled ? GetStencilTwoSideMechanism() : STENCIL_TWO_SIDE_NONE;
}
} // namespace

void CRenderDevice::SetStencilFunc(GLenum function, int32_t reference, uint32_t mask)
{
    RenderState* s = currentState;
    if (s->frontStencilFunction == function && s->frontStencilReference == reference &&
        s->frontStencilMask == mask)
        return;
    s->frontStencilFunction = function;
    s->frontStencilReference = reference;
    s->frontStencilMask = mask;
    switch (ActiveMechanism(s))
    {
    case STENCIL_TWO_SIDE_ATI:
        g_GL.StencilFuncSeparateATI(function, s->backStencilFunction, reference, mask);
        break;
    case STENCIL_TWO_SIDE_EXT:
        g_GL.ActiveStencilFaceEXT(GL_FRONT);
        g_GL.StencilFunc(function, reference, mask);
        break;
    case STENCIL_TWO_SIDE_NONE:
        g_GL.StencilFunc(function, reference, mask);
        break;
    }
}

void CRenderDevice::SetBackStencilFunc(GLenum function, int32_t reference, uint32_t mask)
{
    RenderState* s = currentState;
    s->backStencilFunction = function;
    s->backStencilReference = reference;
    s->backStencilMask = mask;
    switch (ActiveMechanism(s))
    {
    case STENCIL_TWO_SIDE_ATI:
        g_GL.StencilFuncSeparateATI(s->frontStencilFunction, function, reference, mask);
        break;
    case STENCIL_TWO_SIDE_EXT:
        g_GL.ActiveStencilFaceEXT(GL_BACK);
        g_GL.StencilFunc(function, reference, mask);
        g_GL.ActiveStencilFaceEXT(GL_FRONT);
        break;
    case STENCIL_TWO_SIDE_NONE:
        g_GL.StencilFunc(function, reference, mask);
        break;
    }
}

void CRenderDevice::SetStencilOp(GLenum fail, GLenum depthFail, GLenum depthPass)
{
    RenderState* s = currentState;
    if (s->frontStencilFail == fail && s->frontStencilDepthFail == depthFail &&
        s->frontStencilDepthPass == depthPass)
        return;
    s->frontStencilFail = fail;
    s->frontStencilDepthFail = depthFail;
    s->frontStencilDepthPass = depthPass;
    switch (ActiveMechanism(s))
    {
    case STENCIL_TWO_SIDE_ATI:
        g_GL.StencilOpSeparateATI(GL_FRONT, fail, depthFail, depthPass);
        break;
    case STENCIL_TWO_SIDE_EXT:
        g_GL.ActiveStencilFaceEXT(GL_FRONT);
        g_GL.StencilOp(fail, depthFail, depthPass);
        break;
    case STENCIL_TWO_SIDE_NONE:
        g_GL.StencilOp(fail, depthFail, depthPass);
        break;
    }
}

void CRenderDevice::SetBackStencilOp(GLenum fail, GLenum depthFail, GLenum depthPass)
{
    RenderState* s = currentState;
    s->backStencilFail = fail;
    s->backStencilDepthFail = depthFail;
    s->backStencilDepthPass = depthPass;
    switch (ActiveMechanism(s))
    {
    case STENCIL_TWO_SIDE_ATI:
        g_GL.StencilOpSeparateATI(GL_BACK, fail, depthFail, depthPass);
        break;
    case STENCIL_TWO_SIDE_EXT:
        g_GL.ActiveStencilFaceEXT(GL_BACK);
        g_GL.StencilOp(fail, depthFail, depthPass);
        g_GL.ActiveStencilFaceEXT(GL_FRONT);
        break;
    case STENCIL_TWO_SIDE_NONE:
        break;
    }
}

void CRenderDevice::SetStencilMask(uint32_t mask)
{
    if (currentState->stencilWriteMask == mask)
        return;
    g_GL.StencilMask(mask);
    currentState->stencilWriteMask = mask;
}

void CRenderDevice::SetActiveTextureUnit(int unit)
{
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS)
        return;
    if (currentState->activeTextureUnit != unit)
    {
        if (g_GL.ActiveTextureARB)
            g_GL.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
        currentState->activeTextureUnit = unit;
    }
    g_GL.GetError();
}

void CRenderDevice::BindTexture(CTexture* texture)
{
    RenderState* s = currentState;
    int unit = s->activeTextureUnit;
    CTexture* cached = s->boundTexture[unit];
    GLenum target = texture && s_textureHooks.target ? s_textureHooks.target(texture) : 0;
    if (texture != cached)
    {
        if (cached && s_textureHooks.renderTargetRelease)
            s_textureHooks.renderTargetRelease(cached);
        // Switching the target off and on again would leave GL as it is: a texture of the
        // target already enabled is only bound.
        bool keep = texture && target && s->enabledTarget[unit] == target;
        if (s->enabledTarget[unit] && !keep)
            g_GL.Disable(s->enabledTarget[unit]);
        s->enabledTarget[unit] = 0;
        if (texture && target)
        {
            if (!keep)
                g_GL.Enable(target);
            g_GL.BindTexture(target, s_textureHooks.name ? s_textureHooks.name(texture) : 0);
            s->enabledTarget[unit] = target;
            if (s_textureHooks.renderTargetBind)
                s_textureHooks.renderTargetBind(texture);
        }
        s->boundTexture[unit] = texture;
    }
    else if (texture && target)
    {
        // Bound again: something may have bound another texture behind the cache.
        g_GL.Enable(target);
        g_GL.BindTexture(target, s_textureHooks.name ? s_textureHooks.name(texture) : 0);
        s->enabledTarget[unit] = target;
    }
    g_GL.GetError();
}

void CRenderDevice::DisableAllTextureUnits()
{
    for (int unit = 0; unit < textureUnitCount; ++unit)
    {
        if (!currentState->boundTexture[unit])
            continue;
        SetActiveTextureUnit(unit);
        BindTexture(nullptr);
    }
    SetActiveTextureUnit(0);
    g_GL.GetError();
}

void CRenderDevice::DisableHigherTextureUnits()
{
    int active = currentState->activeTextureUnit;
    for (int unit = active + 1; unit < textureUnitCount; ++unit)
    {
        if (!currentState->boundTexture[unit])
            continue;
        SetActiveTextureUnit(unit);
        BindTexture(nullptr);
    }
    SetActiveTextureUnit(active);
    g_GL.GetError();
}

void CRenderDevice::DisableRenderTextureUnits()
{
    for (int unit = 0; unit < textureUnitCount; ++unit)
    {
        CTexture* texture = currentState->boundTexture[unit];
        if (!texture || !s_textureHooks.isRenderTexture || !s_textureHooks.isRenderTexture(texture))
            continue;
        SetActiveTextureUnit(unit);
        BindTexture(nullptr);
    }
    SetActiveTextureUnit(0);
    g_GL.GetError();
}

void CRenderDevice::SetTexGenMode(GLenum mode)
{
    RenderState* s = currentState;
    int unit = s->activeTextureUnit;
    if (s->texGenMode[unit] == mode)
        return;
    if (mode)
    {
        if (s->texGenMode[unit] == 0)
        {
            g_GL.Enable(GL_TEXTURE_GEN_S);
            g_GL.Enable(GL_TEXTURE_GEN_T);
            g_GL.Enable(GL_TEXTURE_GEN_R);
        }
        g_GL.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GLint(mode));
        g_GL.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GLint(mode));
        g_GL.TexGeni(GL_R, GL_TEXTURE_GEN_MODE, GLint(mode));
        g_GL.MatrixMode(GL_TEXTURE);
        g_GL.LoadIdentity();
        g_GL.MatrixMode(GL_MODELVIEW);
        s->textureMatrixIdentity[unit] = 1;
    }
    else
    {
        g_GL.Disable(GL_TEXTURE_GEN_S);
        g_GL.Disable(GL_TEXTURE_GEN_T);
        g_GL.Disable(GL_TEXTURE_GEN_R);
    }
    s->texGenMode[unit] = mode;
}

namespace
{
// Texture environment presets 2 to 10: the combine function and up to three sources;
// operands are the part's own colour or alpha unless the third is forced to alpha.
struct EnvPreset
{
    GLenum combine;
    GLenum source[3];
    int sourceCount;
    bool colorOnly;
    bool operand2Alpha;
};

const EnvPreset kEnvPresets[] = {
    /* 2 */ {GL_MODULATE, {GL_PREVIOUS_ARB, GL_TEXTURE}, 2, false, false},
    /* 3 */ {GL_DOT3_RGBA_ARB, {GL_PREVIOUS_ARB, GL_TEXTURE}, 2, true, false},
    /* 4 */ {GL_DOT3_RGBA_ARB, {0, 0}, 2, true, false}, // units n and n + 1
    /* 5 */ {GL_ADD, {GL_PREVIOUS_ARB, GL_TEXTURE}, 2, false, false},
    /* 6 */ {GL_REPLACE, {GL_TEXTURE}, 1, false, false},
    /* 7 */ {GL_REPLACE, {GL_PREVIOUS_ARB}, 1, false, false},
    /* 8 */
    {GL_INTERPOLATE_ARB, {GL_TEXTURE, GL_PREVIOUS_ARB, GL_PRIMARY_COLOR_ARB}, 3, false, false},
    /* 9 */
    {GL_INTERPOLATE_ARB, {GL_PRIMARY_COLOR_ARB, GL_PREVIOUS_ARB, GL_TEXTURE}, 3, false, false},
    /* 10 */ {GL_INTERPOLATE_ARB, {GL_PREVIOUS_ARB, GL_TEXTURE, GL_TEXTURE}, 3, false, true},
};

const GLenum kColorSource[3] = {GL_SOURCE0_RGB_ARB, GL_SOURCE1_RGB_ARB, GL_SOURCE2_RGB_ARB};
const GLenum kColorOperand[3] = {GL_OPERAND0_RGB_ARB, GL_OPERAND1_RGB_ARB, GL_OPERAND2_RGB_ARB};
const GLenum kAlphaSource[3] = {GL_SOURCE0_ALPHA_ARB, GL_SOURCE1_ALPHA_ARB, GL_SOURCE2_ALPHA_ARB};
const GLenum kAlphaOperand[3] = {GL_OPERAND0_ALPHA_ARB, GL_OPERAND1_ALPHA_ARB,
                                 GL_OPERAND2_ALPHA_ARB};

GLenum CombineFunction(int operation)
{
    if (!g_HasTextureEnvCombine)
        return operation == 1                     ? GL_REPLACE
               : operation == 3 || operation == 4 ? GL_ADD
                                                  : GL_MODULATE;
    switch (operation)
    {
    case TextureCombiner::OP_REPLACE:
        return GL_REPLACE;
    case TextureCombiner::OP_ADD:
        return GL_ADD;
    case TextureCombiner::OP_ADD_SIGNED:
        return GL_ADD_SIGNED_ARB;
    case TextureCombiner::OP_SUBTRACT:
        return GL_SUBTRACT_ARB;
    case TextureCombiner::OP_INTERPOLATE:
        return GL_INTERPOLATE_ARB;
    case TextureCombiner::OP_DOT3:
        return g_HasTextureEnvDot3 ? GL_DOT3_RGBA_ARB : GL_MODULATE;
    default:
        return GL_MODULATE;
    }
}
} // namespace

void CRenderDevice::ApplyTextureEnvPreset(bool alpha)
{
    int unit = currentState->activeTextureUnit;
    const TextureUnitState& state = currentState->units[unit];
    int preset = alpha ? state.alphaPreset : state.colorPreset;
    if (preset == TEXENV_COMBINER)
    {
        ApplyTextureCombiner(alpha);
        return;
    }
    if (preset < TEXENV_MODULATE || preset > TEXENV_INTERPOLATE_TEXTURE_ALPHA)
        return;
    const EnvPreset& p = kEnvPresets[preset - TEXENV_MODULATE];
    if (alpha && p.colorOnly)
        return;
    GLenum sources[3] = {p.source[0], p.source[1], p.source[2]};
    if (preset == TEXENV_DOT3_UNITS)
    {
        sources[0] = GL_TEXTURE0_ARB + unit;
        sources[1] = GL_TEXTURE0_ARB + unit + 1;
    }
    g_GL.TexEnvi(GL_TEXTURE_ENV, alpha ? GL_COMBINE_ALPHA_ARB : GL_COMBINE_RGB_ARB, p.combine);
    for (int i = 0; i < p.sourceCount; ++i)
    {
        GLenum operand = alpha || (i == 2 && p.operand2Alpha) ? GL_SRC_ALPHA : GL_SRC_COLOR;
        g_GL.TexEnvi(GL_TEXTURE_ENV, (alpha ? kAlphaSource : kColorSource)[i], sources[i]);
        g_GL.TexEnvi(GL_TEXTURE_ENV, (alpha ? kAlphaOperand : kColorOperand)[i], operand);
    }
}

void CRenderDevice::ApplyTextureCombiner(bool alpha)
{
    const TextureUnitState& state = currentState->units[currentState->activeTextureUnit];
    if (!g_HasTextureEnvCombine)
    {
        // Only the fixed-function mode, from the colour combiner also for alpha.
        const TextureCombiner& c = state.colorCombiner;
        GLint mode = GL_REPLACE;
        if (c.operation == TextureCombiner::OP_MODULATE)
            mode = GL_MODULATE;
        else if (c.operation == TextureCombiner::OP_ADD ||
                 c.operation == TextureCombiner::OP_ADD_SIGNED)
            mode = g_HasTextureEnvAdd ? GL_ADD : GL_MODULATE;
        else if (c.operation == TextureCombiner::OP_INTERPOLATE)
            mode = c.source2 == GL_CONSTANT_ARB ? GL_BLEND : GL_DECAL;
        g_GL.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
        return;
    }
    g_GL.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    const TextureCombiner& c = alpha ? state.alphaCombiner : state.colorCombiner;
    if (c.operation == TextureCombiner::OP_NONE)
        return;
    g_GL.TexEnvi(GL_TEXTURE_ENV, alpha ? GL_COMBINE_ALPHA_ARB : GL_COMBINE_RGB_ARB,
                 CombineFunction(c.operation));
    const int32_t operands[2] = {c.operand0, c.operand1};
    const GLenum* operandNames = alpha ? kAlphaOperand : kColorOperand;
    for (int i = 0; i < 2; ++i)
    {
        bool oneMinus = (operands[i] & TextureCombiner::OPERAND_ONE_MINUS) != 0;
        if (alpha)
            g_GL.TexEnvi(GL_TEXTURE_ENV, operandNames[i],
                         oneMinus ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA);
        else if (operands[i] != 0)
        {
            bool alphaChannel = (operands[i] & TextureCombiner::OPERAND_ALPHA) != 0;
            g_GL.TexEnvi(GL_TEXTURE_ENV, operandNames[i],
                         GL_SRC_COLOR + (oneMinus ? 1 : 0) + (alphaChannel ? 2 : 0));
        }
    }
    g_GL.TexEnvi(GL_TEXTURE_ENV, operandNames[2], GL_SRC_ALPHA);
    float scale = c.scale == 1 ? 2.0f : c.scale == 2 ? 4.0f : 1.0f;
    g_GL.TexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE_ARB, scale);
    const int32_t sources[3] = {c.source0, c.source1, c.source2};
    for (int i = 0; i < 3; ++i)
        if (sources[i] != 0)
            g_GL.TexEnvi(GL_TEXTURE_ENV, (alpha ? kAlphaSource : kColorSource)[i], sources[i]);
}

void CRenderDevice::SetColorEnvMode(int preset)
{
    TextureUnitState& state = currentState->units[currentState->activeTextureUnit];
    if (state.colorPreset == preset)
        return;
    state.colorPreset = preset;
    ApplyTextureEnvPreset(false);
}

void CRenderDevice::SetAlphaEnvMode(int preset)
{
    TextureUnitState& state = currentState->units[currentState->activeTextureUnit];
    if (state.alphaPreset == preset)
        return;
    state.alphaPreset = preset;
    ApplyTextureEnvPreset(true);
}

void CRenderDevice::SetTextureEnvMode(int preset)
{
    SetColorEnvMode(preset);
    SetAlphaEnvMode(preset);
}

void CRenderDevice::SetColorCombiner(const TextureCombiner& combiner)
{
    TextureUnitState& state = currentState->units[currentState->activeTextureUnit];
    state.colorCombiner = combiner;
    state.colorPreset = TEXENV_COMBINER;
    ApplyTextureEnvPreset(false);
}

void CRenderDevice::SetAlphaCombiner(const TextureCombiner& combiner)
{
    TextureUnitState& state = currentState->units[currentState->activeTextureUnit];
    state.alphaCombiner = combiner;
    state.alphaPreset = TEXENV_COMBINER;
    ApplyTextureEnvPreset(true);
}

void CRenderDevice::SetDefaultRenderState()
{
    if (currentTarget)
        g_GL.ClearColor(currentTarget->clearColor[0], currentTarget->clearColor[1],
                        currentTarget->clearColor[2], currentTarget->clearColor[3]);
    else
        g_GL.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    g_GL.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    SetPolygonMode(GL_FILL);
    SetShadeModel(GL_SMOOTH);
    g_GL.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    g_GL.Disable(GL_LIGHTING);
    SetPolygonOffsetEnable(false);
    SetBlendEnable(false);
    SetAlphaTestEnable(false);
    SetStencilTestEnable(false);
    SetDepthTestEnable(true);
    SetDepthMask(true);
    SetDepthFunc(GL_LESS);
    SetCullMode(GL_CW);
    g_GL.MatrixMode(GL_TEXTURE);
    g_GL.LoadIdentity();
    g_GL.MatrixMode(GL_MODELVIEW);
    g_GL.LoadIdentity();
    currentState->textureMatrixIdentity[currentState->activeTextureUnit] = 1;
}

void CRenderDevice::ResetStateCache()
{
    // 1.
    currentState->ResetCommon();

    // 2. Step 3 switches every program stage off in GL, so the record lets go of the
    // current programs too: a program bound again after a new window must be enabled.
    if (g_HasMultitexture)
        DisableAllTextureUnits();
    BindShader(nullptr);
    currentState->shader = nullptr;
    currentState->vertexProgram = nullptr;
    currentState->fragmentProgram = nullptr;
    for (int unit = 0; unit < textureUnitCount; ++unit)
        currentState->units[unit] = TextureUnitState();

    // 3. GL itself, so that record and context agree whatever came before.
    g_GL.ClearDepth(1.0);
    g_GL.BlendFunc(GL_ONE, GL_ZERO);
    // The record's blend equation went back to addition with the rest.
    if (g_HasBlendMinMax && g_GL.BlendEquationEXT)
        g_GL.BlendEquationEXT(GL_FUNC_ADD);
    g_GL.AlphaFunc(GL_ALWAYS, 0.0f);
    g_GL.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    g_GL.ShadeModel(GL_SMOOTH);
    g_GL.Enable(GL_DEPTH_TEST);
    g_GL.DepthMask(GL_TRUE);
    g_GL.DepthFunc(GL_LESS);
    g_GL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g_GL.StencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
    g_GL.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    g_GL.StencilMask(0xFFFFFFFFu);
    g_GL.Disable(GL_BLEND);
    g_GL.Disable(GL_ALPHA_TEST);
    g_GL.Disable(GL_STENCIL_TEST);
    g_GL.Enable(GL_CULL_FACE);
    g_GL.FrontFace(GL_CCW);
    g_GL.CullFace(GL_BACK);
    g_GL.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    g_GL.PolygonOffset(0.0f, 0.0f);
    g_GL.Disable(GL_POLYGON_OFFSET_FILL);
    g_GL.Disable(GL_POLYGON_OFFSET_POINT);
    g_GL.Disable(GL_POLYGON_OFFSET_LINE);
    if (g_HasATIFragmentShader)
        g_GL.Disable(GL_FRAGMENT_SHADER_ATI);
    if (g_HasFragmentProgram)
        g_GL.Disable(GL_FRAGMENT_PROGRAM_ARB);
    if (g_HasVertexProgram)
        g_GL.Disable(GL_VERTEX_PROGRAM_ARB);
    g_GL.Enable(GL_POINT_SMOOTH);
    // The back faces through the mechanism the setters use; the record has two-sided
    // stencil off.
    switch (GetStencilTwoSideMechanism())
    {
    case STENCIL_TWO_SIDE_ATI:
        g_GL.StencilOpSeparateATI(GL_FRONT, GL_KEEP, GL_KEEP, GL_KEEP);
        g_GL.StencilOpSeparateATI(GL_BACK, GL_KEEP, GL_KEEP, GL_KEEP);
        g_GL.StencilFuncSeparateATI(GL_ALWAYS, GL_ALWAYS, 0, 0xFFFFFFFFu);
        break;
    case STENCIL_TWO_SIDE_EXT:
        g_GL.ActiveStencilFaceEXT(GL_BACK);
        g_GL.StencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
        g_GL.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        g_GL.StencilMask(0xFFFFFFFFu);
        g_GL.ActiveStencilFaceEXT(GL_FRONT);
        g_GL.Disable(GL_STENCIL_TEST_TWO_SIDE_EXT);
        break;
    case STENCIL_TWO_SIDE_NONE:
        break;
    }

    // 4.
    CVar* fsaa = vars[RV_GL_FSAA];
    if (fsaa && std::atoi(fsaa->value) != 0 && currentState == &windowState)
        g_GL.Enable(GL_MULTISAMPLE_ARB);

    // 5.
    g_GL.GetError();
}

void CRenderDevice::Begin2D()
{
    // 1.
    if (g_GL.GetError() != GL_NO_ERROR)
        return;

    // 2.
    SetRenderTarget(nullptr, false);
    g_GL.Viewport(0, 0, width, height);
    g_GL.MatrixMode(GL_PROJECTION);
    g_GL.LoadIdentity();
    g_GL.Ortho(0.0, width, height, 0.0, -99999.0, 99999.0);
    g_GL.MatrixMode(GL_TEXTURE);
    g_GL.LoadIdentity();
    g_GL.MatrixMode(GL_MODELVIEW);
    g_GL.LoadIdentity();
    currentState->textureMatrixIdentity[currentState->activeTextureUnit] = 1;
    g_GL.Disable(GL_SCISSOR_TEST);

    // 3.
    SetColorMask(true, true, true, true);
    SetDepthTestEnable(false);
    SetStencilTestEnable(false);
    SetAlphaTestEnable(false);
    SetPolygonMode(GL_FILL);
    SetCullMode(0);
    SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
    SetBlendEnable(false);
    SetTextureEnvMode(TEXENV_MODULATE);
    g_GL.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (float& c : textColor)
        c = 1.0f;
    DisableAllTextureUnits();
    BindShader(nullptr);
    SetTexGenMode(0);
}

void CRenderDevice::BindShader(CGPUProgramObject* object)
{
    CGPUProgramObject* current = currentState->programObject;
    if (object && object == current)
    {
        object->Bind();
        return;
    }
    // GLSL in use overrides separate programs and the reverse leaves stages enabled, so
    // an object of the other kind goes before the new one binds.
    if (current && (!object || current->kind != object->kind))
        current->Unbind();
    currentState->programObject = object;
    if (object)
        object->Bind();
}

void CRenderDevice::BindVertexProgram(CVertexProgram* program)
{
    CVertexProgram* current = currentState->vertexProgram;
    if (program == current)
        return;
    if (!program)
    {
        current->Disable();
        currentState->vertexProgram = nullptr;
        return;
    }
    if (!current)
        program->Enable();
    else if (current->kind != program->kind)
    {
        current->Disable();
        program->Enable();
    }
    program->Bind();
    currentState->vertexProgram = program;
}

void CRenderDevice::BindFragmentProgram(CFragmentProgram* program)
{
    CFragmentProgram* current = currentState->fragmentProgram;
    if (program == current)
        return;
    if (!program)
    {
        current->Disable();
        currentState->fragmentProgram = nullptr;
        return;
    }
    if (!current)
        program->Enable();
    else if (current->kind != program->kind)
    {
        current->Disable();
        program->Enable();
    }
    program->Bind();
    currentState->fragmentProgram = program;
}

void CRenderDevice::SetTextureMatrix(const float* columnMajor)
{
    uint8_t& identity = currentState->textureMatrixIdentity[currentState->activeTextureUnit];
    if (!columnMajor && identity)
        return;
    g_GL.MatrixMode(GL_TEXTURE);
    if (columnMajor)
        g_GL.LoadMatrixf(columnMajor);
    else
        g_GL.LoadIdentity();
    g_GL.MatrixMode(GL_MODELVIEW);
    identity = columnMajor ? 0 : 1;
}
