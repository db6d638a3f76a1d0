// links: tnh_bindings tnh_test_support
// The "ShadowVolume" shader defined 1,000 times on a real window (run it under a virtual X
// server) by the render device's CreateShader, whose script function "CreateShader" runs
// the shader script (compiled once). The same run makes the same definition twice:
//   Package: the script calls the GFX package's functions and reads its constants and
//            read-only variables.
//   Plain:   the script calls plain lua_CFunctions of the same names that call the same
//            engine operations, and reads the names as plain global numbers.
// The figure to compare is the pair's times; the target is within 1.5 times. The vertex
// program stays loaded (the rig holds a reference), so neither side reads files.
#include "CoreSystems.h"
#include "TempDir.h"

#include "bindings/Packages.h"
#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/ResourceManager.h"
#include "gfx/GLExtensions.h"
#include "gfx/GPUProgramFactory.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"
#include "script/ScriptSubsystem.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <GL/gl.h>
#include <GL/glext.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{
constexpr int kDefinitions = 1000;

std::string ReadSource(const std::string& relative)
{
    std::ifstream in(std::string(TNH_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// ---- The plain functions: argument reads as a hand-written binding makes them.

CShaderTechnique* Tech()
{
    return GetDefiningTechnique();
}

int Int(lua_State* L, int i)
{
    return int(lua_tointeger(L, i));
}

uint32_t Mask(lua_State* L, int i)
{
    return uint32_t(int64_t(lua_tonumber(L, i)));
}

int PlainGetRenderer(lua_State* L)
{
    lua_pushinteger(L, g_RenderDevice->GetRendererClass());
    return 1;
}
int PlainTwoSide(lua_State* L)
{
    lua_pushboolean(L, g_HasStencilTwoSide || g_HasATISeparateStencil);
    return 1;
}
int PlainBegin(lua_State* L)
{
    CShader* s = GetDefiningShader();
    lua_pushboolean(L, s && s->BeginDefinition());
    return 1;
}
int PlainEnd(lua_State*)
{
    if (CShader* s = GetDefiningShader())
        s->EndDefinition();
    return 0;
}
int PlainBeginNewTechnique(lua_State* L)
{
    CShader* s = GetDefiningShader();
    lua_pushboolean(L, s && s->BeginNewTechnique(lua_tostring(L, 1), Int(L, 2)));
    return 1;
}
int PlainEndTechnique(lua_State*)
{
    if (CShader* s = GetDefiningShader())
        s->EndTechnique();
    return 0;
}
int PlainSetActive(lua_State* L)
{
    CShader* s = GetDefiningShader();
    lua_pushboolean(L, s && s->SetActiveTechnique(lua_tostring(L, 1)));
    return 1;
}
int PlainSetDefault(lua_State* L)
{
    CShader* s = GetDefiningShader();
    lua_pushboolean(L, s && s->SetDefaultTechnique(lua_tostring(L, 1)));
    return 1;
}
int PlainLight(lua_State* L)
{
    if (CShaderTechnique* t = Tech())
        t->lighting = lua_toboolean(L, 1) ? 1 : 0;
    return 0;
}
int PlainFog(lua_State* L)
{
    if (CShaderTechnique* t = Tech())
        t->fog = lua_toboolean(L, 1) ? 1 : 0;
    return 0;
}
int PlainBeginPass(lua_State* L)
{
    CShaderTechnique* t = Tech();
    lua_pushboolean(L, t && t->BeginRenderPass(Int(L, 1)));
    return 1;
}
int PlainEndPass(lua_State*)
{
    if (CShaderTechnique* t = Tech())
        t->EndRenderPass();
    return 0;
}
int PlainColorMask(lua_State* L)
{
    if (CShaderTechnique* t = Tech())
        t->SetColorMask(lua_toboolean(L, 1), lua_toboolean(L, 2), lua_toboolean(L, 3),
                        lua_toboolean(L, 4));
    return 0;
}
#define PLAIN_BOOL(NAME, METHOD)                                                                   \
    int NAME(lua_State* L)                                                                         \
    {                                                                                              \
        if (CShaderTechnique* t = Tech())                                                          \
            t->METHOD(lua_toboolean(L, 1));                                                        \
        return 0;                                                                                  \
    }
#define PLAIN_INT(NAME, METHOD)                                                                    \
    int NAME(lua_State* L)                                                                         \
    {                                                                                              \
        if (CShaderTechnique* t = Tech())                                                          \
            t->METHOD(Int(L, 1));                                                                  \
        return 0;                                                                                  \
    }
PLAIN_BOOL(PlainDepthWrite, SetDepthWriteEnable)
PLAIN_BOOL(PlainDepthTest, SetDepthTestEnable)
PLAIN_BOOL(PlainTwoSideEnable, SetStencilTwoSideEnable)
PLAIN_BOOL(PlainStencilEnable, SetStencilEnable)
PLAIN_BOOL(PlainBlendEnable, SetBlendEnable)
PLAIN_INT(PlainDepthFunc, SetDepthFunc)
PLAIN_INT(PlainCull, SetCullMode)
PLAIN_INT(PlainFill, SetFillMode)
#undef PLAIN_BOOL
#undef PLAIN_INT
int PlainStencilFunc(lua_State* L)
{
    if (CShaderTechnique* t = Tech())
        t->SetStencilFunc(Int(L, 1), Int(L, 2), Mask(L, 3));
    return 0;
}
int PlainStencilFunc2(lua_State* L)
{
    if (CShaderTechnique* t = Tech())
        t->SetStencilFunc2(Int(L, 1), Int(L, 2), Mask(L, 3));
    return 0;
}
int PlainStencilOp(lua_State* L)
{
    if (CShaderTechnique* t = Tech())
        t->SetStencilOp(Int(L, 1), Int(L, 2), Int(L, 3));
    return 0;
}
int PlainStencilOp2(lua_State* L)
{
    if (CShaderTechnique* t = Tech())
        t->SetStencilOp2(Int(L, 1), Int(L, 2), Int(L, 3));
    return 0;
}
int PlainStencilMask(lua_State* L)
{
    if (CShaderTechnique* t = Tech())
        t->SetStencilMask(Mask(L, 1));
    return 0;
}
int PlainBlendFunc(lua_State* L)
{
    if (CShaderTechnique* t = Tech())
        t->SetBlendFunc(Int(L, 1), Int(L, 2));
    return 0;
}
int PlainNumStages(lua_State* L)
{
    if (CShaderTechnique* t = Tech())
        t->SetNumStages(Int(L, 1));
    return 0;
}
int PlainAttribSource(lua_State* L)
{
    if (CShaderTechnique* t = Tech())
        t->SetVertexAttribSource(Int(L, 1), Int(L, 2));
    return 0;
}
int PlainVertexProgram(lua_State* L)
{
    CShaderTechnique* t = Tech();
    lua_pushboolean(L, t && t->SetVertexProgram(lua_tostring(L, 1), Int(L, 2), false));
    return 1;
}
int PlainEngineConst(lua_State* L)
{
    CShaderTechnique* t = Tech();
    lua_pushboolean(L, t && t->UseVertexProgEngineConst(Int(L, 1), Int(L, 2)));
    return 1;
}

const luaL_Reg kPlain[] = {
    {"lGFX_GetRenderer", PlainGetRenderer},
    {"lGFX_IsStencilTwoSideSupported", PlainTwoSide},
    {"lShader_Begin", PlainBegin},
    {"lShader_End", PlainEnd},
    {"lShader_BeginNewTechnique", PlainBeginNewTechnique},
    {"lShader_EndTechnique", PlainEndTechnique},
    {"lShader_SetActiveTechnique", PlainSetActive},
    {"lShader_SetDefaultTechnique", PlainSetDefault},
    {"lTch_SetLightEnable", PlainLight},
    {"lTch_SetFogEnable", PlainFog},
    {"lTch_BeginRenderPass", PlainBeginPass},
    {"lTch_EndRenderPass", PlainEndPass},
    {"lRPass_SetColorMask", PlainColorMask},
    {"lRPass_SetDepthWriteEnable", PlainDepthWrite},
    {"lRPass_SetDepthTestEnable", PlainDepthTest},
    {"lRPass_SetDepthFunc", PlainDepthFunc},
    {"lRPass_SetCullMode", PlainCull},
    {"lRPass_SetStencilTwoSideEnable", PlainTwoSideEnable},
    {"lRPass_SetStencilEnable", PlainStencilEnable},
    {"lRPass_SetStencilFunc", PlainStencilFunc},
    {"lRPass_SetStencilFunc2", PlainStencilFunc2},
    {"lRPass_SetStencilOp", PlainStencilOp},
    {"lRPass_SetStencilOp2", PlainStencilOp2},
    {"lRPass_SetStencilMask", PlainStencilMask},
    {"lRPass_SetNumStages", PlainNumStages},
    {"lRPass_SetVertexAttribSource", PlainAttribSource},
    {"lRPass_SetVertexProgram", PlainVertexProgram},
    {"lRPass_UseVertexProgEngineConst", PlainEngineConst},
    {"lRPass_SetFillMode", PlainFill},
    {"lRPass_SetBlendEnable", PlainBlendEnable},
    {"lRPass_SetBlendFunc", PlainBlendFunc},
};

// The names the script reads, as the plain side's global numbers.
const struct
{
    const char* name;
    int value;
} kPlainNumbers[] = {
    {"RENDERER_OBSOLETE", RENDERER_OBSOLETE},
    {"RENDERER_GENERIC", RENDERER_GENERIC},
    {"RENDERER_GENERIC3", RENDERER_GENERIC3},
    {"SHADER_NO_RENDERER", 2},
    {"CMP_LESS", GL_LESS},
    {"CMP_LESSEQUAL", GL_LEQUAL},
    {"CMP_ALWAYS", GL_ALWAYS},
    {"CULL_NONE", 0},
    {"CULL_CW", GL_CW},
    {"CULL_CCW", GL_CCW},
    {"FILL_LINE", GL_LINE},
    {"ABLEND_ONE", GL_ONE},
    {"STENCILOP_KEEP", GL_KEEP},
    {"STENCILOP_INCR", GL_INCR},
    {"STENCILOP_DECR", GL_DECR},
    {"STENCILOP_INCR_WRAP", GL_INCR_WRAP},
    {"STENCILOP_DECR_WRAP", GL_DECR_WRAP},
    {"VAttrib_Position", VAttrib_Position},
    {"VAttrib_Normal", VAttrib_Normal},
    {"VAttribSrc_Position", VAttribSrc_Position},
    {"VAttribSrc_Normal", VAttribSrc_Normal},
    {"VPRType_ARB", VPRType_ARB},
    {"GPUProgConst_LightPosObjSpace", EC_LIGHT_POS_OBJ_SPACE},
    {"GPUProgConst_LightRangeAndAtt", EC_LIGHT_RANGE_AND_ATT},
};

// The common systems, a data tree with the vertex program, a started device and a
// script host whose "CreateShader" runs the compiled shader script.
struct Rig
{
    CoreSystems core;
    TempDir dir;
    CFileManager files;
    CEngineTimer timer;
    CRenderDevice device;
    CResourceManager manager;
    CScriptSubsystem script;
    CResource* program = nullptr;
    bool ok = false;

    Rig()
    {
        dir.MakeDir("bin");
        dir.MakeDir("system");
        g_FileManager = &files;
        if (!files.Init(dir.EngineJoin("bin\\tnh").c_str()))
            return;
        g_EngineTimer = &timer;
        core.varSystem.CreateVar("engine", "editor", 0, nullptr);
        core.varSystem.CreateVar("firstrun", "1", 0, nullptr);
        core.varSystem.CreateVar("vid_fullscreen", "0", 0, nullptr);
        core.varSystem.CreateVar("vid_res", "640x480", 0, nullptr);
        if (!device.Init())
            return;
        g_RenderDevice = &device;
        g_ResourceManager = &manager;
        RegisterProgramResources(&manager);
        dir.WriteFile("gfxprogs/shadowvolume.vpr", ReadSource("data/gfxprogs/shadowvolume.vpr"));
        program = manager.LoadVertexProgram(nullptr, "shadowvolume.vpr", VPRType_ARB, 0);
        g_ScriptSubsystem = &script;
        CScriptSubsystem::debugAttachWaitMs = 0;
        script.Init();
        ok = program != nullptr;
    }
    ~Rig()
    {
        script.Shutdown();
        g_ScriptSubsystem = nullptr;
        if (program)
            manager.Release(program);
        manager.DeleteAll();
        UnregisterProgramResources(&manager);
        if (device.GetVar(RV_GL_MAXFSAA))
            device.Shutdown();
        g_ResourceManager = nullptr;
        g_RenderDevice = nullptr;
        g_FileManager = nullptr;
        g_EngineTimer = nullptr;
    }

    // A new VM with the package or the plain functions, and the compiled script behind
    // "CreateShader".
    bool Prepare(bool package)
    {
        ScriptPackageOpen openers[SCRIPT_PACKAGE_COUNT] = {};
        if (package)
            openers[SCRIPT_PACKAGE_GFX] = OpenGFXPackage;
        CScriptSubsystem::SetPackageOpeners(openers);
        if (!script.InitVM("editor"))
            return false;
        lua_State* L = script.GetState();
        if (!package)
        {
            for (const luaL_Reg& r : kPlain)
                lua_register(L, r.name, r.func);
            for (const auto& n : kPlainNumbers)
            {
                lua_pushinteger(L, n.value);
                lua_setglobal(L, n.name);
            }
        }
        std::string source = ReadSource("data/shaders/ShadowVolume.sha");
        if (luaL_loadbuffer(L, source.data(), source.size(), "=ShadowVolume") != 0)
            return false;
        lua_setglobal(L, "ShadowVolumeChunk");
        return luaL_dostring(L, "function CreateShader(name)\n"
                                "    ShadowVolumeChunk()\n"
                                "    return 0\n"
                                "end\n") == 0;
    }
};

Rig& TheRig()
{
    static Rig rig;
    return rig;
}

void Define(benchmark::State& state, bool package)
{
    Rig& rig = TheRig();
    if (!rig.ok || !rig.Prepare(package))
    {
        state.SkipWithError("no render device or script host");
        return;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kDefinitions; ++i)
        {
            CShader* shader = rig.device.CreateShader("ShadowVolume", nullptr);
            if (!shader || !shader->FindTechnique("HWSkinnedModelShadowVolumeRender"))
            {
                state.SkipWithError("the definition failed");
                rig.device.ReleaseShader(shader);
                return;
            }
            rig.device.ReleaseShader(shader);
        }
    }
    state.counters["us_per_definition"] = benchmark::Counter(
        double(kDefinitions),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}

void Package(benchmark::State& state)
{
    Define(state, true);
}

void Plain(benchmark::State& state)
{
    Define(state, false);
}
} // namespace

BENCHMARK(Package)->Unit(benchmark::kMillisecond);
BENCHMARK(Plain)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
