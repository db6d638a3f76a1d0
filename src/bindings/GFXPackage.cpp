// The GFX package: the renderer's capabilities, the names of its enumerations, and the
// shader definition calls that shader scripts make while the render device runs the
// script function "CreateShader". Opened by the game and editor kinds.
//
// The definition calls act on the device's shader being defined (GetDefiningShader) and
// its current technique, through the operations of CShader and CShaderTechnique that
// the device's own built-in shaders use too; a wrapper here only converts arguments.
// Without the state a call needs it changes nothing and gives false, -1 or nothing. The
// technique, pass and unit calls do not ask whether the shader's definition is open.
//
// Its 62 variables are read-only numbers (OpenGL enumerations); assigning to one hides
// it with a global of the script's own. The render-effect functions find their effect by
// name; a name without an effect, or a fader call on an overlay (and the reverse), does
// nothing and answers false or -1.
#include "bindings/BoundTypes.h"
#include "bindings/Packages.h"

#include "common/Ipol.h"
#include "common/ResourceManager.h"
#include "common/VarSystem.h"
#include "gfx/GLExtensions.h"
#include "gfx/Material.h"
#include "gfx/RenderDevice.h"
#include "gfx/RenderEffect.h"
#include "gfx/RenderPass.h"
#include "gfx/RenderState.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdlib>

using namespace binding;

namespace
{
// A mask from a script: -1 and 0xFFFFFFFF both mean every bit. The number is taken as a
// 64-bit integer first (saturating), whose low 32 bits are the mask.
uint32_t MaskBits(double value)
{
    // A negative double has no defined direct conversion to an unsigned type, so the value passes
    // through a signed 64-bit integer, and the cast to 32 bits then wraps modulo 2^32. So -1 gives
    // 0xFFFFFFFF, 4294967295 gives the same, 255 gives 0x000000FF and -256 gives 0xFFFFFF00.
    return static_cast<uint32_t>(NumberAs<int64_t>(value));
}

// ---- Capabilities ---------------------------------------------------------------------

int lGFX_GetMaxTextureStages()
{
    // Before a render device exists the answer is 0, so a script loop counted by it runs no
    // rounds.
    return g_RenderDevice ? g_RenderDevice->GetTextureUnitCount() : 0;
}

// Scripts compare this number with the RENDERER_ constants registered below. Without a device they
// get RENDERER_NONE, which the table publishes as RENDERER_UNKNOWN, and a device that still holds
// RENDERER_DETECTING reads as RENDERER_UNSUPPORTED.
int lGFX_GetRenderer()
{
    return g_RenderDevice ? g_RenderDevice->GetRendererClass() : RENDERER_NONE;
}

// Asks the device, not an extension flag, so the answer is false for as long as there is no
// device.
bool lGFX_IsGLSlangSupported()
{
    return g_RenderDevice && g_RenderDevice->HasGLSL();
}

// Either of the two extensions is enough for a true answer. Both flags are globals and are read
// without asking for a device, unlike the GLSL question above.
bool lGFX_IsStencilTwoSideSupported()
{
    return g_HasStencilTwoSide || g_HasATISeparateStencil;
}

// The fallback is 1, not 0, because an anisotropy of 1 is OpenGL's ordinary isotropic filtering. A
// script can therefore use the answer as an upper limit without asking first whether the extension
// exists.
float lGFX_GetMaxAnisotropy()
{
    return g_HasAnisotropicFilter ? g_MaxAnisotropy : 1.0f;
}

int lGFX_GetMaxFSAA()
{
    // The limit is kept as the text of a device variable. A missing device and a missing variable
    // both end in a null pointer here, so one test below covers the two cases.
    CVar* var = g_RenderDevice ? g_RenderDevice->GetVar(RV_GL_MAXFSAA) : nullptr;
    // atoi reads the leading digits, so "4" gives 4, and text that does not begin with a number
    // gives 0, the same answer as no variable at all.
    return var ? std::atoi(var->value) : 0;
}

// ---- Shader ---------------------------------------------------------------------------

bool lShader_Begin()
{
    // The shader is fetched anew in each wrapper and kept nowhere between calls, so a script
    // cannot go on writing to a shader whose turn has passed. The && below answers false for a
    // null pointer before any method is called on it.
    CShader* s = GetDefiningShader();
    return s && s->BeginDefinition();
}

void lShader_End()
{
    // There is no result to hand back, so a script that calls this with no shader being defined
    // gets no sign of it.
    if (CShader* s = GetDefiningShader())
        s->EndDefinition();
}

bool lShader_AddConstant(const char* name, float x, float y, float z, float w)
{
    CShader* s = GetDefiningShader();
    return s && s->AddConstant(name, x, y, z, w);
}

// Registered through TakesCurve instead of the plain Wrap, because a true answer means the curve
// no longer belongs to the script. The last argument is fixed to false, so scripts have no say in
// it.
bool lShader_AddIpolConstant(const char* name, CIpol* curve)
{
    CShader* s = GetDefiningShader();
    return s && s->AddIpolConstant(name, curve, false);
}

// The four forms: none to three of the layer's parameters, missing ones 0.
bool lShader_EnableTextureLayer(int layer, int kind, const char* texture, const char* description)
{
    // This form and the three below share one script name in the table and differ just in how many
    // trailing numbers they accept. All of them end in the same SetTextureLayer call.
    CShader* s = GetDefiningShader();
    return s && s->SetTextureLayer(layer, kind, texture, description, 0, 0, 0);
}

bool lShader_EnableTextureLayer1(int layer, int kind, const char* texture, const char* description,
                                 float p1)
{
    // With one number the other two are filled with 0, so a p1 of 16 arrives as 16, 0, 0.
    CShader* s = GetDefiningShader();
    return s && s->SetTextureLayer(layer, kind, texture, description, p1, 0, 0);
}

bool lShader_EnableTextureLayer2(int layer, int kind, const char* texture, const char* description,
                                 float p1, float p2)
{
    CShader* s = GetDefiningShader();
    return s && s->SetTextureLayer(layer, kind, texture, description, p1, p2, 0);
}

bool lShader_EnableTextureLayer3(int layer, int kind, const char* texture, const char* description,
                                 float p1, float p2, float p3)
{
    // The full form fills in nothing. A change to the arguments of SetTextureLayer has to be made
    // in all four forms, or the same script name would behave differently with the number of
    // arguments.
    CShader* s = GetDefiningShader();
    return s && s->SetTextureLayer(layer, kind, texture, description, p1, p2, p3);
}

bool lShader_UseTextureLayer(int layer)
{
    // The layer number goes through unchecked here; accepting or refusing it is left to the
    // shader, whose answer becomes the script's answer.
    CShader* s = GetDefiningShader();
    return s && s->UseTextureLayer(layer);
}

int lShader_GetTextureLayerIndexByDesc(const char* description)
{
    CShader* s = GetDefiningShader();
    // The answer without a shader is -1 and not 0, because a script could take 0 for the index of
    // a layer.
    return s ? s->GetTextureLayerIndexByDesc(description) : -1;
}

bool lShader_SetTextureImageParams(int layer, bool compress, bool ignoreDownSize, bool normalMap)
{
    // The three switches are passed in one call, so a script that wants to change one of them must
    // state the other two again.
    CShader* s = GetDefiningShader();
    return s && s->SetTextureImageParams(layer, compress, ignoreDownSize, normalMap);
}

bool lShader_SetTextureForceLinearFilter(int layer, bool on)
{
    CShader* s = GetDefiningShader();
    return s && s->SetTextureForceLinearFilter(layer, on);
}

// The three matrix calls that take a curve share one ownership rule. On true the curve has left
// the script's hands, and TakesCurve, under which they are registered, removes it from the
// collector's table. On false, for instance when no shader is being defined, the collector keeps
// the curve and frees it in its own time.
bool lShader_SetTexMatrixTranslate(int layer, CIpol* curve)
{
    CShader* s = GetDefiningShader();
    return s && s->SetTexMatrixTranslate(layer, curve);
}

bool lShader_SetTexMatrixRotate(int layer, CIpol* curve)
{
    CShader* s = GetDefiningShader();
    return s && s->SetTexMatrixRotate(layer, curve);
}

bool lShader_SetTexMatrixScale(int layer, CIpol* curve)
{
    CShader* s = GetDefiningShader();
    return s && s->SetTexMatrixScale(layer, curve);
}

// Takes plain numbers and no curve, so unlike its three neighbours it is registered with the
// ordinary wrapper and no ownership changes hands.
bool lShader_SetTexMatrixRotationCenter(int layer, float x, float y, float z)
{
    CShader* s = GetDefiningShader();
    return s && s->SetTexMatrixRotationCenter(layer, x, y, z);
}

bool lShader_SetTexWrapMode(int layer, int wrapS, int wrapT, int wrapR)
{
    // The three modes are set together, one for each texture coordinate. The TADDR_ variables in
    // the table give scripts the OpenGL wrap values.
    CShader* s = GetDefiningShader();
    return s && s->SetTexWrapMode(layer, wrapS, wrapT, wrapR);
}

void lShader_SetMatFinalRenderOnly(bool on)
{
    if (CShader* s = GetDefiningShader())
        s->SetMatFinalRenderOnly(on);
}

// The lTch_, lRPass_ and lTUnit_ calls carry no technique argument; they find theirs through
// GetDefiningTechnique. A script therefore has to begin a technique before it uses them, and
// should look at this answer, since the setters without a result would not report a missing
// technique.
bool lShader_BeginNewTechnique(const char* name, int passes)
{
    CShader* s = GetDefiningShader();
    return s && s->BeginNewTechnique(name, passes);
}

void lShader_EndTechnique()
{
    // Does nothing when no shader is being defined. Passes and texture units have end calls of
    // their own, which a script makes before this one.
    if (CShader* s = GetDefiningShader())
        s->EndTechnique();
}

// Writes a whole wrapper for a shader method that takes a technique name and gives a result usable
// as a bool. NAME is what scripts call and METHOD is the member of CShader. A method with other
// parameters does not fit and needs a wrapper written out by hand.
#define TNH_SHADER_SLOT(NAME, METHOD)                                                              \
    bool NAME(const char* technique)                                                               \
    {                                                                                              \
        CShader* s = GetDefiningShader();                                                          \
        return s && s->METHOD(technique);                                                          \
    }

// These seven differ in nothing but the method they reach, so a change to the macro body changes
// them all. The macro is undefined after the last one to keep it out of the rest of the source.
TNH_SHADER_SLOT(lShader_SetActiveTechnique, SetActiveTechnique)
TNH_SHADER_SLOT(lShader_SetDefaultTechnique, SetDefaultTechnique)
TNH_SHADER_SLOT(lShader_SetFinalRenderTechnique, SetFinalRenderTechnique)
TNH_SHADER_SLOT(lShader_SetAmbientTechnique, SetAmbientTechnique)
TNH_SHADER_SLOT(lShader_SetLitTechnique, SetLitTechnique)
TNH_SHADER_SLOT(lShader_SetLitShadowMapsTechnique, SetLitShadowMapsTechnique)
TNH_SHADER_SLOT(lShader_SetLitShadowMaps4xTechnique, SetLitShadowMaps4xTechnique)
#undef TNH_SHADER_SLOT

bool lShader_BeginAppendTechniqueRenderPass(const char* technique)
{
    // Names a technique instead of starting a new one. The matching end call takes no name, so the
    // shader itself has to remember which technique is being extended in between.
    CShader* s = GetDefiningShader();
    return s && s->BeginAppendTechniqueRenderPass(technique);
}

void lShader_EndAppendTechniqueRenderPass()
{
    if (CShader* s = GetDefiningShader())
        s->EndAppendTechniqueRenderPass();
}

// ---- Technique ------------------------------------------------------------------------

void SetColor(float* color, float r, float g, float b, float a)
{
    // The pointer must lead to at least four floats, in the order red, green, blue, alpha. The
    // values are stored as given, with no clamping to the range 0 to 1.
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
}

void lTch_SetDiffuse(float r, float g, float b, float a)
{
    // The colours are fields of the technique and are written directly, so no open pass is
    // required, in contrast to the lRPass_ calls further down.
    if (CShaderTechnique* t = GetDefiningTechnique())
        SetColor(t->diffuse, r, g, b, a);
}

void lTch_SetEmissive(float r, float g, float b, float a)
{
    if (CShaderTechnique* t = GetDefiningTechnique())
        SetColor(t->emissive, r, g, b, a);
}

void lTch_SetAmbient(float r, float g, float b, float a)
{
    if (CShaderTechnique* t = GetDefiningTechnique())
        SetColor(t->ambient, r, g, b, a);
}

void lTch_SetLightEnable(bool on)
{
    // Stored as 1 or 0 in the technique's own field. It holds for the technique as a whole and can
    // be set before or after its passes are described.
    if (CShaderTechnique* t = GetDefiningTechnique())
        t->lighting = on ? 1 : 0;
}

void lTch_SetFogEnable(bool on)
{
    if (CShaderTechnique* t = GetDefiningTechnique())
        t->fog = on ? 1 : 0;
}

// The mode is stored without a check. The CMAT_ variables in the table are the values meant for
// it.
void lTch_SetColorMaterial(int mode)
{
    if (CShaderTechnique* t = GetDefiningTechnique())
        t->colorMaterial = mode;
}

// Asks for a technique alone and not for an open pass, since it is the call that opens one. A
// script should test the answer, because the setters that follow stay silent when there is no pass
// to write to.
bool lTch_BeginRenderPass(int index)
{
    CShaderTechnique* t = GetDefiningTechnique();
    return t && t->BeginRenderPass(index);
}

void lTch_EndRenderPass()
{
    // Goes straight to the technique instead of through PassTechnique, so what happens when no
    // pass is open is decided by the technique.
    if (CShaderTechnique* t = GetDefiningTechnique())
        t->EndRenderPass();
}

// ---- Render pass ----------------------------------------------------------------------

// The current technique when it has an open pass.
CShaderTechnique* PassTechnique()
{
    CShaderTechnique* t = GetDefiningTechnique();
    // The conditional binds more loosely than &&, so this reads as (t && t->OpenPass()) ? t :
    // nullptr. No technique and no open pass both give null, which lets the callers below get by
    // with a single test.
    return t && t->OpenPass() ? t : nullptr;
}

// This call and its fragment twin name a constant by text, the way lShader_AddConstant and
// lShader_AddIpolConstant introduce one, and tie it to a program register. The register number is
// not checked here.
bool lRPass_UseVertexProgShaderConst(const char* constant, int reg)
{
    CShaderTechnique* t = PassTechnique();
    return t && t->UseVertexProgShaderConst(constant, reg);
}

bool lRPass_UseFragmentProgShaderConst(const char* constant, int reg)
{
    CShaderTechnique* t = PassTechnique();
    return t && t->UseFragmentProgShaderConst(constant, reg);
}

// Here the constant is a number, one of the GPUProgConst_ values in the table, which stand for
// things the engine supplies itself, such as the time or the eye position.
bool lRPass_UseVertexProgEngineConst(int constant, int reg)
{
    CShaderTechnique* t = PassTechnique();
    return t && t->UseVertexProgEngineConst(constant, reg);
}

bool lRPass_UseFragmentProgEngineConst(int constant, int reg)
{
    CShaderTechnique* t = PassTechnique();
    return t && t->UseFragmentProgEngineConst(constant, reg);
}

// This wrapper does not ask whether the device has GLSL. A script that must run on older hardware
// asks lGFX_IsGLSlangSupported itself and picks its technique accordingly.
bool lRPass_EnableGLSlang()
{
    CShaderTechnique* t = PassTechnique();
    return t && t->EnableGLSlang();
}

// The kind is one of the VPRType_ constants. This call and the next share one method and differ in
// its last argument, false here and true for the PosInv form.
bool lRPass_SetVertexProgram(const char* name, int kind)
{
    CShaderTechnique* t = PassTechnique();
    return t && t->SetVertexProgram(name, kind, false);
}

bool lRPass_SetVertexProgramPosInv(const char* name, int kind)
{
    CShaderTechnique* t = PassTechnique();
    return t && t->SetVertexProgram(name, kind, true);
}

// The kind comes from the FPRType_ constants, a separate set from the vertex ones. There is no
// second form here, since the fragment method has no third argument.
bool lRPass_SetFragmentProgram(const char* name, int kind)
{
    CShaderTechnique* t = PassTechnique();
    return t && t->SetFragmentProgram(name, kind);
}

// The count is handed on as it is, and with no open pass it is dropped without a sign, since the
// call has no result.
void lRPass_SetNumStages(int stages)
{
    if (CShaderTechnique* t = PassTechnique())
        t->SetNumStages(stages);
}

// The lTUnit_ calls that follow carry no unit number; they write to the unit opened here. A script
// has to end one unit before it describes the next, and to heed a false answer.
bool lRPass_BeginTextureUnit(int unit)
{
    CShaderTechnique* t = PassTechnique();
    return t && t->BeginTextureUnit(unit);
}

void lRPass_EndTextureUnit()
{
    // Asks for the technique and not for an open pass, so the technique itself decides what ending
    // a unit means when nothing is open.
    if (CShaderTechnique* t = GetDefiningTechnique())
        t->EndTextureUnit();
}

bool lRPass_RenderToTexture(int layer)
{
    CShaderTechnique* t = PassTechnique();
    if (!t)
        return false;
    // The true returned below says that a pass was open and the call was made. It does not say
    // that the layer exists or can be drawn to.
    t->RenderToTexture(layer);
    return true;
}

bool lRPass_RenderToCubeMapFace(int face)
{
    CShaderTechnique* t = PassTechnique();
    if (!t)
        return false;
    // As with the texture target above, the answer reports an open pass and not a valid face; the
    // face value goes through unchecked.
    t->RenderToCubeMapFace(face);
    return true;
}

// The attribute is one of the VAttrib_ constants and the source one of the VAttribSrc_ constants.
// They are separate numberings, so the two arguments must not be swapped. Texture coordinates
// count up from a base in both: VAttrib_TexCoord3 is VAttrib_TexCoord0 + 3.
void lRPass_SetVertexAttribSource(int attribute, int source)
{
    if (CShaderTechnique* t = PassTechnique())
        t->SetVertexAttribSource(attribute, source);
}

// The pass setters without a result: the technique's setter on the open pass (which
// does nothing without one).
#define TNH_PASS_CALL(NAME, METHOD, PARAMS, ARGS)                                                  \
    void NAME PARAMS                                                                               \
    {                                                                                              \
        if (CShaderTechnique* technique = GetDefiningTechnique())                                  \
            technique->METHOD ARGS;                                                                \
    }

// PARAMS and ARGS bring their own parentheses, so their commas do not split the macro's arguments:
// SetBlendFunc becomes technique->SetBlendFunc(source, destination). Nearly all rows pass their
// values straight through. The stencil masks are the exception: they arrive as doubles, because
// 0xFFFFFFFF does not fit a signed 32-bit int, and go through MaskBits. Among the unit calls,
// SetTexEnv gives its one number for both arguments, while SetColorTexEnv and SetAlphaTexEnv each
// set their own.
TNH_PASS_CALL(lRPass_SetBlendEnable, SetBlendEnable, (bool on), (on))
TNH_PASS_CALL(lRPass_SetBlendFunc, SetBlendFunc, (int source, int destination),
              (source, destination))
TNH_PASS_CALL(lRPass_SetBlendMode, SetBlendMode, (int equation), (equation))
TNH_PASS_CALL(lRPass_SetAlphaTestEnable, SetAlphaTestEnable, (bool on), (on))
TNH_PASS_CALL(lRPass_SetAlphaFunc, SetAlphaFunc, (int function), (function))
TNH_PASS_CALL(lRPass_SetAlphaRef, SetAlphaRef, (float reference), (reference))
TNH_PASS_CALL(lRPass_SetStencilEnable, SetStencilEnable, (bool on), (on))
TNH_PASS_CALL(lRPass_SetStencilTwoSideEnable, SetStencilTwoSideEnable, (bool on), (on))
TNH_PASS_CALL(lRPass_SetStencilFunc, SetStencilFunc, (int function, int reference, double mask),
              (function, reference, MaskBits(mask)))
TNH_PASS_CALL(lRPass_SetStencilFunc2, SetStencilFunc2, (int function, int reference, double mask),
              (function, reference, MaskBits(mask)))
TNH_PASS_CALL(lRPass_SetStencilMask, SetStencilMask, (double mask), (MaskBits(mask)))
TNH_PASS_CALL(lRPass_SetStencilOp, SetStencilOp, (int fail, int depthFail, int pass),
              (fail, depthFail, pass))
TNH_PASS_CALL(lRPass_SetStencilOp2, SetStencilOp2, (int fail, int depthFail, int pass),
              (fail, depthFail, pass))
TNH_PASS_CALL(lRPass_SetColorMask, SetColorMask, (bool r, bool g, bool b, bool a), (r, g, b, a))
TNH_PASS_CALL(lRPass_SetDepthTestEnable, SetDepthTestEnable, (bool on), (on))
TNH_PASS_CALL(lRPass_SetDepthWriteEnable, SetDepthWriteEnable, (bool on), (on))
TNH_PASS_CALL(lRPass_SetDepthFunc, SetDepthFunc, (int function), (function))
TNH_PASS_CALL(lRPass_SetCullMode, SetCullMode, (int mode), (mode))
TNH_PASS_CALL(lRPass_SetFillMode, SetFillMode, (int mode), (mode))
TNH_PASS_CALL(lRPass_SetShadeMode, SetShadeMode, (int mode), (mode))
TNH_PASS_CALL(lRPass_SetEnablePolygonOffset, SetEnablePolygonOffset, (bool on), (on))
TNH_PASS_CALL(lRPass_SetPolygonOffset, SetPolygonOffset, (float factor, float units),
              (factor, units))

// ---- Texture unit (the technique's setters act on the open unit only) ---------------

TNH_PASS_CALL(lTUnit_SetTextureIndex, SetTextureIndex, (int layer), (layer))
TNH_PASS_CALL(lTUnit_SetEnableTexParameter, SetEnableTexParameter, (bool on), (on))
TNH_PASS_CALL(lTUnit_SetAddress, SetAddress, (int s, int t), (s, t))
TNH_PASS_CALL(lTUnit_SetAddressR, SetAddressR, (int r), (r))
TNH_PASS_CALL(lTUnit_SetMinMagFilter, SetMinMagFilter, (int minFilter, int magFilter),
              (minFilter, magFilter))
TNH_PASS_CALL(lTUnit_SetConst, SetConst, (float r, float g, float b, float a), (r, g, b, a))
TNH_PASS_CALL(lTUnit_SetEnableTransform, SetEnableTransform, (bool on), (on))
TNH_PASS_CALL(lTUnit_Txyz, Txyz, (float x, float y, float z), (x, y, z))
TNH_PASS_CALL(lTUnit_Rxyz, Rxyz, (float x, float y, float z), (x, y, z))
TNH_PASS_CALL(lTUnit_Sxyz, Sxyz, (float x, float y, float z), (x, y, z))
TNH_PASS_CALL(lTUnit_SetTexEnv, SetTexEnv, (int env), (env, env))
TNH_PASS_CALL(lTUnit_SetColorTexEnv, SetColorTexEnv, (int env), (env))
TNH_PASS_CALL(lTUnit_SetAlphaTexEnv, SetAlphaTexEnv, (int env), (env))
TNH_PASS_CALL(lTUnit_SetColorOp, SetColorOp, (int operation), (operation))
TNH_PASS_CALL(lTUnit_SetColorOpArg0, SetColorOpArg0, (int source, int operand), (source, operand))
TNH_PASS_CALL(lTUnit_SetColorOpArg1, SetColorOpArg1, (int source, int operand), (source, operand))
TNH_PASS_CALL(lTUnit_SetColorOpArg2, SetColorOpArg2, (int source, int operand), (source, operand))
TNH_PASS_CALL(lTUnit_SetColorOpScale, SetColorOpScale, (int scale), (scale))
TNH_PASS_CALL(lTUnit_SetAlphaOp, SetAlphaOp, (int operation), (operation))
TNH_PASS_CALL(lTUnit_SetAlphaOpArg0, SetAlphaOpArg0, (int source, int operand), (source, operand))
TNH_PASS_CALL(lTUnit_SetAlphaOpArg1, SetAlphaOpArg1, (int source, int operand), (source, operand))
TNH_PASS_CALL(lTUnit_SetAlphaOpArg2, SetAlphaOpArg2, (int source, int operand), (source, operand))
TNH_PASS_CALL(lTUnit_SetAlphaOpScale, SetAlphaOpScale, (int scale), (scale))
#undef TNH_PASS_CALL

// The calls that take a curve: once one answers true the engine owns the curve (or has
// deleted it), so a curve the script's collector owned leaves the collector's table
// (the table of addresses tolua_register_gc fills) and is never freed a second time.
template <auto F> int TakesCurve(lua_State* L)
{
    // The address is taken before the wrapped call, because that call may delete the curve. From
    // then on it serves as a table key and is never followed. Index 2 fits since each function
    // registered this way has the curve as its second argument; one with the curve elsewhere would
    // need another index.
    void* curve = ToObject(L, 2, "CIpol");
    int results = Wrap<F>(L);
    // A false answer leaves the curve with the script, so its entry has to stay or the curve would
    // never be freed. A null curve has no entry to remove.
    if (curve && results == 1 && lua_toboolean(L, -1))
    {
        // Pushes the table, or nil if there is none yet; in that case there is nothing to remove.
        lua_getfield(L, LUA_REGISTRYINDEX, "tolua_gc");
        if (lua_istable(L, -1))
        {
            // The key is the bare address as light userdata, and storing nil under it removes the
            // entry. With key and nil pushed, the table lies at -3; lua_rawset pops both and
            // bypasses any metamethods.
            lua_pushlightuserdata(L, curve);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
        // Removes whatever lua_getfield pushed, table or not. The boolean is then on top again;
        // without this Lua would return the table to the script as the call's result.
        lua_pop(L, 1);
    }
    return results;
}

// A read-only variable's getter: a fixed number.
template <int V> int PushValue(lua_State* L)
{
    // The value is part of the function's type, so no upvalue or lookup is needed. Names with
    // equal values share one function: ABLEND_ZERO, STENCILOP_ZERO, TEXGEN_OFF and CULL_NONE all
    // use PushValue<0>.
    lua_pushnumber(L, V);
    return 1;
}

// ---- Render effects ---------------------------------------------------------------------

CRenderEffect* FindEffect(const char* name)
{
    // A null name or a missing device gives null without a search. It also follows that a non-null
    // effect proves the device exists, which lGFX_ReleaseRenderEffect relies on.
    return name && g_RenderDevice ? g_RenderDevice->FindRenderEffect(name) : nullptr;
}

// static_cast checks nothing at run time, so IsFader has to be asked first. Without it a fader
// call on an overlay would read and write members that the object does not have.
CFaderRenderEffect* FindFader(const char* name)
{
    CRenderEffect* effect = FindEffect(name);
    return effect && effect->IsFader() ? static_cast<CFaderRenderEffect*>(effect) : nullptr;
}

// The overlay counterpart of FindFader. The two stay separate so that each group of functions
// accepts its own kind of effect and treats the other as not found.
COverlayRenderEffect* FindOverlay(const char* name)
{
    CRenderEffect* effect = FindEffect(name);
    return effect && effect->IsOverlay() ? static_cast<COverlayRenderEffect*>(effect) : nullptr;
}

bool lGFX_NewRenderEffect(int kind, const char* name)
{
    // There is no effect to look up yet, so the checks that FindEffect makes for the other
    // functions are repeated here. The kind is one of the RE_ constants and is judged by the
    // device.
    return name && g_RenderDevice && g_RenderDevice->NewRenderEffect(kind, name);
}

void lGFX_ReleaseRenderEffect(const char* name)
{
    // The device is used in the next line without a test of its own, because FindEffect gives null
    // when there is no device.
    if (CRenderEffect* effect = FindEffect(name))
        g_RenderDevice->ReleaseRenderEffect(effect);
}

void lGFX_EnableRenderEffect(const char* name, bool enable)
{
    if (CRenderEffect* effect = FindEffect(name))
        effect->Enable(enable);
}

bool lGFX_IsRenderEffectEnabled(const char* name)
{
    CRenderEffect* effect = FindEffect(name);
    // A name without an effect answers false, so a script cannot tell it from an effect that
    // exists but is switched off.
    return effect && effect->enabled;
}

void lGFX_PauseRenderEffect(const char* name, bool pause)
{
    if (CRenderEffect* effect = FindEffect(name))
        effect->Pause(pause);
}

void lGFX_RestartRenderEffect(const char* name)
{
    // The start argument is fixed to 0; scripts cannot ask for another one.
    if (CRenderEffect* effect = FindEffect(name))
        effect->Restart(0);
}

// Takes three components, while the overlay's colour below takes four including alpha.
void lGFX_FaderRESetColor(const char* name, float r, float g, float b)
{
    if (CFaderRenderEffect* fader = FindFader(name))
        fader->SetColor(r, g, b);
}

void lGFX_FaderRESetFadingValues(const char* name, float start, float end)
{
    if (CFaderRenderEffect* fader = FindFader(name))
        fader->SetFadingValues(start, end);
}

void lGFX_FaderRESetDuration(const char* name, float seconds)
{
    if (CFaderRenderEffect* fader = FindFader(name))
        fader->SetDuration(seconds);
}

float lGFX_FaderREGetDuration(const char* name)
{
    CFaderRenderEffect* fader = FindFader(name);
    // A negative duration marks a name that has no fader, so a script can tell it apart from a
    // duration of 0. This is the one fader function that reports back.
    return fader ? fader->GetDuration() : -1.0f;
}

void lGFX_OverlayRESetColor(const char* name, float r, float g, float b, float a)
{
    if (COverlayRenderEffect* overlay = FindOverlay(name))
        overlay->SetColor(r, g, b, a);
}

bool lGFX_OverlayRESetShader(const char* name, const char* shader)
{
    COverlayRenderEffect* overlay = FindOverlay(name);
    // Works on the material that the overlay holds itself, so other overlays keep their shader.
    // The material's own verdict on the shader name is the answer.
    return overlay && overlay->material.SetShader(shader);
}

bool lGFX_OverlayREEnableTextureLayer(const char* name, int layer, int kind, const char* texture,
                                      const char* description)
{
    COverlayRenderEffect* overlay = FindOverlay(name);
    // The order matters: the layer is described first, then switched on, then its texture is
    // loaded. The && stops at the first step that fails and nothing here undoes the earlier ones,
    // so after a failed load the layer is still described and enabled.
    return overlay &&
           overlay->material.SetTextureLayer(layer, kind, texture, description, 0.0f, 0.0f, 0.0f) &&
           overlay->material.EnableTextureLayer(layer, true) &&
           overlay->material.LoadTextureLayer(layer);
}

bool lGFX_OverlayRESetTexture(const char* name, int layer, const char* texture)
{
    COverlayRenderEffect* overlay = FindOverlay(name);
    // Changes the texture of one layer and does not repeat the describe, enable and load steps of
    // the function above.
    return overlay && overlay->material.SetLayerTexture(layer, texture);
}

void lGFX_OverlayRETransparencyIpolEnable(const char* name, bool enable)
{
    // Only the switch is written. The curve's keys and its time stay as they are, so a script may
    // add keys first and turn the curve on afterwards.
    if (COverlayRenderEffect* overlay = FindOverlay(name))
        overlay->material.transparency = enable ? 1 : 0;
}

void lGFX_OverlayRETransparencyIpolSetTime(const char* name, float time)
{
    if (COverlayRenderEffect* overlay = FindOverlay(name))
        overlay->material.SetTransIpolTime(time);
}

void lGFX_OverlayRETransparencyIpolPause(const char* name, bool pause)
{
    // Holds the transparency curve alone, through the material's own flag. Pausing the effect as a
    // whole is a separate call, lGFX_PauseRenderEffect.
    if (COverlayRenderEffect* overlay = FindOverlay(name))
        overlay->material.transparencyPaused = pause ? 1 : 0;
}

void lGFX_OverlayRETransparencyIpolAddKey(const char* name, float time, float value)
{
    // The key goes into a curve that is a member of the overlay's material. No curve object comes
    // from the script, so TakesCurve plays no part here. Each call adds one key, a time and its
    // value.
    if (COverlayRenderEffect* overlay = FindOverlay(name))
        overlay->material.transparencyIpol.AddKey1f(time, value);
}

} // namespace

// ---- Registrations -------------------------------------------------------------------

static const char* const s_gfxTypes[] = {"CIpol"};

// The script name is the C++ function's name turned into text, so renaming a wrapper above also
// renames it for scripts and breaks those that call it.
#define FN(NAME) Function(#NAME, Wrap<NAME>)
// For constants whose script name equals the engine's. Where the two differ, the row spells out
// both.
#define CONST(NAME) Constant(#NAME, NAME)
// The null pointer stands in the setter's place, which is what makes the variable read-only. V
// becomes a template argument, so it must be known at compile time.
#define VALUE(NAME, V) Variable(#NAME, PushValue<V>, nullptr)
// Joins the number to both names: UNIT(3) becomes Constant("TEXTURE3", GL_TEXTURE3).
#define UNIT(N) Constant("TEXTURE" #N, GL_TEXTURE##N)

// Script names and engine names do not match everywhere, so a row with two different names must
// not be shortened to CONST. The script's TEXENV_INTERPOLATE_PRIMARY, for one, is the engine's
// TEXENV_INTERPOLATE_TEXTURE. The combiner scales ONE, TWO and FOUR are the numbers 0, 1 and 2,
// powers of two and not factors. The four lShader_EnableTextureLayer rows stand together under one
// name, and the four calls that take a curve use TakesCurve in place of FN.
static const Registration s_gfxRows[] = {
    // Renderer classes; the device's codes 0 and 1 are the scripts' unknown and
    // unsupported classes, and it has no R100, R400 or NV40 class.
    Constant("RENDERER_UNKNOWN", RENDERER_NONE),
    Constant("RENDERER_UNSUPPORTED", RENDERER_DETECTING),
    CONST(RENDERER_OBSOLETE),
    CONST(RENDERER_GENERIC),
    CONST(RENDERER_GENERIC2),
    CONST(RENDERER_GENERIC3),
    Constant("RENDERER_R100", 6),
    CONST(RENDERER_R200),
    CONST(RENDERER_R300),
    Constant("RENDERER_R400", 9),
    CONST(RENDERER_NV10),
    CONST(RENDERER_NV20),
    CONST(RENDERER_NV30),
    Constant("RENDERER_NV40", 13),
    CONST(VPRType_ARB),
    CONST(VPRType_CgARB),
    CONST(VPRType_CgNV20),
    CONST(VPRType_CgNV30),
    CONST(VPRType_CgNV40),
    CONST(VPRType_GLSlang),
    CONST(FPRType_ARB),
    CONST(FPRType_ATI),
    CONST(FPRType_CgARB),
    CONST(FPRType_CgNV20),
    CONST(FPRType_CgNV30),
    CONST(FPRType_CgNV40),
    CONST(FPRType_GLSlang),
    CONST(FPRType_nvRC),
    // Combiner operations, sources, operand bits and scales.
    Constant("NOP", TextureCombiner::OP_NONE),
    Constant("REPLACE", TextureCombiner::OP_REPLACE),
    Constant("MUL", TextureCombiner::OP_MODULATE),
    Constant("ADD", TextureCombiner::OP_ADD),
    Constant("ADDS", TextureCombiner::OP_ADD_SIGNED),
    Constant("SUB", TextureCombiner::OP_SUBTRACT),
    Constant("IPOL", TextureCombiner::OP_INTERPOLATE),
    Constant("DOT3", TextureCombiner::OP_DOT3),
    Constant("NOSRC", 0),
    Constant("TEXTURE", GL_TEXTURE),
    Constant("PREV", GL_PREVIOUS),
    Constant("CONSTANT", GL_CONSTANT),
    Constant("PRIMARY", GL_PRIMARY_COLOR),
    UNIT(1),
    UNIT(2),
    UNIT(3),
    UNIT(4),
    UNIT(5),
    UNIT(6),
    UNIT(7),
    UNIT(8),
    UNIT(9),
    UNIT(10),
    UNIT(11),
    UNIT(12),
    UNIT(13),
    UNIT(14),
    UNIT(15),
    UNIT(16),
    UNIT(17),
    UNIT(18),
    UNIT(19),
    UNIT(20),
    UNIT(21),
    UNIT(22),
    UNIT(23),
    UNIT(24),
    UNIT(25),
    UNIT(26),
    UNIT(27),
    UNIT(28),
    UNIT(29),
    UNIT(30),
    UNIT(31),
    Constant("NOOP", 0),
    Constant("ONE_MINUS", TextureCombiner::OPERAND_ONE_MINUS),
    Constant("COLOR", 4),
    Constant("ALPHA", TextureCombiner::OPERAND_ALPHA),
    Constant("ONE", 0),
    Constant("TWO", 1),
    Constant("FOUR", 2),
    // Texture environments.
    CONST(TEXENV_NONE),
    Constant("TEXENV_CUSTOM", TEXENV_COMBINER),
    CONST(TEXENV_MODULATE),
    CONST(TEXENV_DOT3),
    Constant("TEXENV_DOT3_NEXT", TEXENV_DOT3_UNITS),
    CONST(TEXENV_ADD),
    Constant("TEXENV_REPLACE", TEXENV_REPLACE_TEXTURE),
    Constant("TEXENV_PASSTHRU", TEXENV_REPLACE_PREVIOUS),
    Constant("TEXENV_INTERPOLATE", TEXENV_INTERPOLATE_PRIMARY),
    Constant("TEXENV_INTERPOLATE_PRIMARY", TEXENV_INTERPOLATE_TEXTURE),
    Constant("TEXENV_INTERPOLATE_TEX_ALPHA", TEXENV_INTERPOLATE_TEXTURE_ALPHA),
    // Texture layer kinds.
    CONST(TK_Unknown),
    CONST(TK_Texture1D),
    CONST(TK_Texture2D),
    CONST(TK_Texture3D),
    CONST(TK_CubeMap),
    CONST(TK_SpecularNHKMap),
    CONST(TK_SpecularNHxKMap),
    CONST(TK_SpecularNHHHMap),
    CONST(TK_AttenuationMap1d),
    CONST(TK_AttenuationMap2d),
    CONST(TK_PointFalloffMap),
    CONST(TK_SpotIntensityMap),
    CONST(TK_DepthToColorMap),
    CONST(TK_RenderTexture2d),
    CONST(TK_RenderTextureCubeMap),
    CONST(TK_TextureAnim2d),
    CONST(TK_LightMap),
    CONST(TK_PhongMap),
    CONST(TK_Variable),
    CONST(TEX3D_AttenuationMap),
    CONST(TEX3D_DistanceMap),
    CONST(TEX3D_FogVolume),
    CONST(TEX3D_VectorField),
    CONST(TEX3D_Entropy),
    CONST(TEX3D_Noise),
    // Engine program constants.
    Constant("GPUProgConst_Time", EC_TIME),
    Constant("GPUProgConst_AmbientColor", EC_AMBIENT_COLOR),
    Constant("GPUProgConst_EyePosObjSpace", EC_EYE_POS_OBJ_SPACE),
    Constant("GPUProgConst_EyePosWorldSpace", EC_EYE_POS_WORLD_SPACE),
    Constant("GPUProgConst_LightDiffColor", EC_LIGHT_DIFF_COLOR),
    Constant("GPUProgConst_LightSpecColor", EC_LIGHT_SPEC_COLOR),
    Constant("GPUProgConst_LightPosObjSpace", EC_LIGHT_POS_OBJ_SPACE),
    Constant("GPUProgConst_LightPosWorldSpace", EC_LIGHT_POS_WORLD_SPACE),
    Constant("GPUProgConst_LightPosEyeSpace", EC_LIGHT_POS_EYE_SPACE),
    Constant("GPUProgConst_LightRangeAndAtt", EC_LIGHT_RANGE_AND_ATT),
    Constant("GPUProgConst_LightShadowParams", EC_LIGHT_SHADOW_PARAMS),
    Constant("GPUProgConst_ShadowMapParams", EC_SHADOW_MAP_PARAMS),
    Constant("GPUProgConst_Num", ENGINE_CONSTANT_COUNT),
    // Vertex attributes and their sources.
    CONST(VAttrib_Position),
    CONST(VAttrib_Weights),
    CONST(VAttrib_Normal),
    CONST(VAttrib_PrimaryColor),
    CONST(VAttrib_SecondaryColor),
    CONST(VAttrib_FogCoord),
    Constant("VAttrib_TexCoord0", VAttrib_TexCoord0),
    Constant("VAttrib_TexCoord1", VAttrib_TexCoord0 + 1),
    Constant("VAttrib_TexCoord2", VAttrib_TexCoord0 + 2),
    Constant("VAttrib_TexCoord3", VAttrib_TexCoord0 + 3),
    Constant("VAttrib_TexCoord4", VAttrib_TexCoord0 + 4),
    Constant("VAttrib_TexCoord5", VAttrib_TexCoord0 + 5),
    Constant("VAttrib_TexCoord6", VAttrib_TexCoord0 + 6),
    Constant("VAttrib_TexCoord7", VAttrib_TexCoord0 + 7),
    CONST(VAttrib_Generic1),
    CONST(VAttrib_Generic2),
    Constant("VAttrib_Num", MAX_VERTEX_ATTRIBS),
    CONST(VAttribSrc_NotUsed),
    CONST(VAttribSrc_Position),
    CONST(VAttribSrc_Weights),
    CONST(VAttribSrc_Normal),
    CONST(VAttribSrc_PrimaryColor),
    CONST(VAttribSrc_SecondaryColor),
    CONST(VAttribSrc_FogCoord),
    CONST(VAttribSrc_Tangent),
    CONST(VAttribSrc_Binormal),
    Constant("VAttribSrc_TexCoord0", VAttribSrc_TexCoord0),
    Constant("VAttribSrc_TexCoord1", VAttribSrc_TexCoord0 + 1),
    Constant("VAttribSrc_TexCoord2", VAttribSrc_TexCoord0 + 2),
    Constant("VAttribSrc_TexCoord3", VAttribSrc_TexCoord0 + 3),
    Constant("VAttribSrc_TexCoord4", VAttribSrc_TexCoord0 + 4),
    Constant("VAttribSrc_TexCoord5", VAttribSrc_TexCoord0 + 5),
    Constant("VAttribSrc_TexCoord6", VAttribSrc_TexCoord0 + 6),
    Constant("VAttribSrc_TexCoord7", VAttribSrc_TexCoord0 + 7),
    CONST(VAttribSrc_MatrixIndices),
    CONST(VAttribSrc_NormalWeights),
    CONST(VAttribSrc_TexGenObjectSpace),
    CONST(VAttribSrc_TexGenEyeSpace),
    CONST(VAttribSrc_TexGenSphereMap),

    // The OpenGL enumerations, as read-only variables.
    VALUE(ABLEND_ZERO, GL_ZERO),
    VALUE(ABLEND_ONE, GL_ONE),
    VALUE(ABLEND_SRCCOLOR, GL_SRC_COLOR),
    VALUE(ABLEND_INVSRCCOLOR, GL_ONE_MINUS_SRC_COLOR),
    VALUE(ABLEND_DSTCOLOR, GL_DST_COLOR),
    VALUE(ABLEND_INVDSTCOLOR, GL_ONE_MINUS_DST_COLOR),
    VALUE(ABLEND_SRCALPHA, GL_SRC_ALPHA),
    VALUE(ABLEND_INVSRCALPHA, GL_ONE_MINUS_SRC_ALPHA),
    VALUE(ABLEND_DSTALPHA, GL_DST_ALPHA),
    VALUE(ABLEND_INVDSTALPHA, GL_ONE_MINUS_DST_ALPHA),
    VALUE(ABLEND_SRCALPHASATURATE, GL_SRC_ALPHA_SATURATE),
    VALUE(ABLENDMODE_ADD, GL_FUNC_ADD),
    VALUE(ABLENDMODE_MIN, GL_MIN),
    VALUE(ABLENDMODE_MAX, GL_MAX),
    VALUE(ABLENDMODE_SUBTRACT, GL_FUNC_SUBTRACT),
    VALUE(ABLENDMODE_REVERSE_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT),
    VALUE(STENCILOP_KEEP, GL_KEEP),
    VALUE(STENCILOP_ZERO, GL_ZERO),
    VALUE(STENCILOP_REPLACE, GL_REPLACE),
    VALUE(STENCILOP_INCR, GL_INCR),
    VALUE(STENCILOP_DECR, GL_DECR),
    VALUE(STENCILOP_INVERT, GL_INVERT),
    VALUE(STENCILOP_INCR_WRAP, GL_INCR_WRAP),
    VALUE(STENCILOP_DECR_WRAP, GL_DECR_WRAP),
    VALUE(TEXGEN_OFF, 0),
    VALUE(TEXGEN_OBJECTLINEAR, GL_OBJECT_LINEAR),
    VALUE(TEXGEN_EYELINEAR, GL_EYE_LINEAR),
    VALUE(TEXGEN_SPHEREMAP, GL_SPHERE_MAP),
    VALUE(CMP_NEVER, GL_NEVER),
    VALUE(CMP_LESS, GL_LESS),
    VALUE(CMP_EQUAL, GL_EQUAL),
    VALUE(CMP_LESSEQUAL, GL_LEQUAL),
    VALUE(CMP_GREATER, GL_GREATER),
    VALUE(CMP_NOTEQUAL, GL_NOTEQUAL),
    VALUE(CMP_GREATEREQUAL, GL_GEQUAL),
    VALUE(CMP_ALWAYS, GL_ALWAYS),
    VALUE(CMAT_MATERIAL, CMAT_MATERIAL),
    VALUE(CMAT_DIFFUSE, CMAT_DIFFUSE),
    VALUE(CMAT_EMISSIVE, CMAT_EMISSIVE),
    VALUE(CMAT_AMBIENT, CMAT_AMBIENT),
    VALUE(CULL_NONE, 0),
    VALUE(CULL_CW, GL_CW),
    VALUE(CULL_CCW, GL_CCW),
    VALUE(FILL_POINT, GL_POINT),
    VALUE(FILL_LINE, GL_LINE),
    VALUE(FILL_SOLID, GL_FILL),
    VALUE(SHADE_FLAT, GL_FLAT),
    VALUE(SHADE_SMOOTH, GL_SMOOTH),
    VALUE(TADDR_WRAP, GL_REPEAT),
    VALUE(TADDR_CLAMP, GL_CLAMP),
    VALUE(TFILTER_NEAREST, GL_NEAREST),
    VALUE(TFILTER_LINEAR, GL_LINEAR),
    VALUE(TFILTER_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_NEAREST),
    VALUE(TFILTER_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST),
    VALUE(TFILTER_NEAREST_MIPMAP_LINEAR, GL_NEAREST_MIPMAP_LINEAR),
    VALUE(TFILTER_LINEAR_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR),
    VALUE(CUBEMAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_X),
    VALUE(CUBEMAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X),
    VALUE(CUBEMAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Y),
    VALUE(CUBEMAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y),
    VALUE(CUBEMAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_POSITIVE_Z),
    VALUE(CUBEMAP_NEGATIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z),

    // Capabilities.
    FN(lGFX_GetMaxTextureStages),
    FN(lGFX_GetRenderer),
    FN(lGFX_IsGLSlangSupported),
    FN(lGFX_IsStencilTwoSideSupported),
    FN(lGFX_GetMaxAnisotropy),
    FN(lGFX_GetMaxFSAA),

    // Render effects: the kinds, then the functions, each by effect name.
    Constant("RE_Unknown", 0),
    Constant("RE_SceneFader", 1),
    Constant("RE_FrameFader", 2),
    Constant("RE_SceneOverlay", 3),
    Constant("RE_FrameOverlay", 4),
    FN(lGFX_NewRenderEffect),
    FN(lGFX_ReleaseRenderEffect),
    FN(lGFX_EnableRenderEffect),
    FN(lGFX_IsRenderEffectEnabled),
    FN(lGFX_PauseRenderEffect),
    FN(lGFX_RestartRenderEffect),
    FN(lGFX_FaderRESetColor),
    FN(lGFX_FaderRESetFadingValues),
    FN(lGFX_FaderRESetDuration),
    FN(lGFX_FaderREGetDuration),
    FN(lGFX_OverlayRESetColor),
    FN(lGFX_OverlayRESetShader),
    FN(lGFX_OverlayREEnableTextureLayer),
    FN(lGFX_OverlayRESetTexture),
    FN(lGFX_OverlayRETransparencyIpolEnable),
    FN(lGFX_OverlayRETransparencyIpolSetTime),
    FN(lGFX_OverlayRETransparencyIpolPause),
    FN(lGFX_OverlayRETransparencyIpolAddKey),

    // The answers of the script function "CreateShader".
    Constant("SHADER_OK", 0),
    Constant("SHADER_NO_SHADER", 1),
    Constant("SHADER_NO_RENDERER", 2),
    Constant("SHADER_ERROR", 3),

    // Shader definition.
    FN(lShader_Begin),
    FN(lShader_End),
    FN(lShader_AddConstant),
    Function("lShader_AddIpolConstant", TakesCurve<lShader_AddIpolConstant>),
    FN(lShader_EnableTextureLayer),
    OverFunction<lShader_EnableTextureLayer1>("lShader_EnableTextureLayer"),
    OverFunction<lShader_EnableTextureLayer2>("lShader_EnableTextureLayer"),
    OverFunction<lShader_EnableTextureLayer3>("lShader_EnableTextureLayer"),
    FN(lShader_UseTextureLayer),
    FN(lShader_GetTextureLayerIndexByDesc),
    FN(lShader_SetTextureImageParams),
    FN(lShader_SetTextureForceLinearFilter),
    Function("lShader_SetTexMatrixTranslate", TakesCurve<lShader_SetTexMatrixTranslate>),
    Function("lShader_SetTexMatrixRotate", TakesCurve<lShader_SetTexMatrixRotate>),
    Function("lShader_SetTexMatrixScale", TakesCurve<lShader_SetTexMatrixScale>),
    FN(lShader_SetTexMatrixRotationCenter),
    FN(lShader_SetTexWrapMode),
    FN(lShader_SetMatFinalRenderOnly),
    FN(lShader_BeginNewTechnique),
    FN(lShader_EndTechnique),
    FN(lShader_SetActiveTechnique),
    FN(lShader_SetDefaultTechnique),
    FN(lShader_SetFinalRenderTechnique),
    FN(lShader_SetAmbientTechnique),
    FN(lShader_SetLitTechnique),
    FN(lShader_SetLitShadowMapsTechnique),
    FN(lShader_SetLitShadowMaps4xTechnique),
    FN(lShader_BeginAppendTechniqueRenderPass),
    FN(lShader_EndAppendTechniqueRenderPass),
    FN(lTch_SetDiffuse),
    FN(lTch_SetEmissive),
    FN(lTch_SetAmbient),
    FN(lTch_SetLightEnable),
    FN(lTch_SetFogEnable),
    FN(lTch_SetColorMaterial),
    FN(lTch_BeginRenderPass),
    FN(lTch_EndRenderPass),
    FN(lRPass_UseVertexProgShaderConst),
    FN(lRPass_UseFragmentProgShaderConst),
    FN(lRPass_UseVertexProgEngineConst),
    FN(lRPass_UseFragmentProgEngineConst),
    FN(lRPass_EnableGLSlang),
    FN(lRPass_SetVertexProgram),
    FN(lRPass_SetVertexProgramPosInv),
    FN(lRPass_SetFragmentProgram),
    FN(lRPass_SetNumStages),
    FN(lRPass_BeginTextureUnit),
    FN(lRPass_EndTextureUnit),
    FN(lRPass_RenderToTexture),
    FN(lRPass_RenderToCubeMapFace),
    FN(lRPass_SetVertexAttribSource),
    FN(lRPass_SetBlendEnable),
    FN(lRPass_SetBlendFunc),
    FN(lRPass_SetBlendMode),
    FN(lRPass_SetAlphaTestEnable),
    FN(lRPass_SetAlphaFunc),
    FN(lRPass_SetAlphaRef),
    FN(lRPass_SetStencilEnable),
    FN(lRPass_SetStencilTwoSideEnable),
    FN(lRPass_SetStencilFunc),
    FN(lRPass_SetStencilFunc2),
    FN(lRPass_SetStencilMask),
    FN(lRPass_SetStencilOp),
    FN(lRPass_SetStencilOp2),
    FN(lRPass_SetColorMask),
    FN(lRPass_SetDepthTestEnable),
    FN(lRPass_SetDepthWriteEnable),
    FN(lRPass_SetDepthFunc),
    FN(lRPass_SetCullMode),
    FN(lRPass_SetFillMode),
    FN(lRPass_SetShadeMode),
    FN(lRPass_SetEnablePolygonOffset),
    FN(lRPass_SetPolygonOffset),
    FN(lTUnit_SetTextureIndex),
    FN(lTUnit_SetEnableTexParameter),
    FN(lTUnit_SetAddress),
    FN(lTUnit_SetAddressR),
    FN(lTUnit_SetMinMagFilter),
    FN(lTUnit_SetConst),
    FN(lTUnit_SetEnableTransform),
    FN(lTUnit_Txyz),
    FN(lTUnit_Rxyz),
    FN(lTUnit_Sxyz),
    FN(lTUnit_SetTexEnv),
    FN(lTUnit_SetColorTexEnv),
    FN(lTUnit_SetAlphaTexEnv),
    FN(lTUnit_SetColorOp),
    FN(lTUnit_SetColorOpArg0),
    FN(lTUnit_SetColorOpArg1),
    FN(lTUnit_SetColorOpArg2),
    FN(lTUnit_SetColorOpScale),
    FN(lTUnit_SetAlphaOp),
    FN(lTUnit_SetAlphaOpArg0),
    FN(lTUnit_SetAlphaOpArg1),
    FN(lTUnit_SetAlphaOpArg2),
    FN(lTUnit_SetAlphaOpScale),
};

#undef FN
#undef CONST
#undef VALUE
#undef UNIT

// Both counts are worked out from the arrays, so a row added above is registered without a number
// to adjust. CIpol is the one type listed, because the curve calls take objects of it.
const Package g_GFXPackage = {"GFX",     s_gfxTypes,         CountOf(s_gfxTypes),
                              s_gfxRows, CountOf(s_gfxRows), true};

// Has the shape Lua expects of a C function, and passes on the result count that OpenPackage
// gives.
int OpenGFXPackage(lua_State* L)
{
    return OpenPackage(L, g_GFXPackage);
}
