// Shader scripts on a real GL context (Xvfb): the render device asks the start-up
// script's "CreateShader" for a shader, which runs the shader script through the GFX
// package's definition calls. The rules of the definition, bad input, a drawn quad read
// back, and the two shadow shaders on the class found here and on every class of the
// renderer table.
#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "bindings/BoundTypes.h"
#include "bindings/Packages.h"
#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/Ipol.h"
#include "common/ResourceManager.h"
#include "gfx/GLDispatch.h"
#include "gfx/GLExtensions.h"
#include "gfx/GPUProgram.h"
#include "gfx/GPUProgramFactory.h"
#include "gfx/Material.h"
#include "gfx/RenderDevice.h"
#include "gfx/RenderPass.h"
#include "gfx/Shader.h"
#include "gfx/TextureFactory.h"
#include "script/ScriptSubsystem.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char* const kQueuedCommands[] = {
    "genlods",
    "releaselods",
    "shadowsflagchanged",
    "shadowmapsizechanged",
    "lightingdetailchanged",
    "lightmappingchanged",
    "downsizeimgchanged",
    "compressimgchanged",
    "vidreschanged",
};

struct Ignore : CCmdHandler
{
    void ExecCommand(int, Params*) override {}
};

const char* const kVolumeTechniques[] = {"ShadowVolume", "HWSkinnedModelShadowVolume",
                                         "ShadowVolumeRender", "HWSkinnedModelShadowVolumeRender"};
const char* const kMapTechniques[] = {"shadowmap", "shadowmapA"};

const char* const kVertexProgram =
    "!!ARBvp1.0\n"
    "DP4 result.position.x, state.matrix.mvp.row[0], vertex.position;\n"
    "DP4 result.position.y, state.matrix.mvp.row[1], vertex.position;\n"
    "DP4 result.position.z, state.matrix.mvp.row[2], vertex.position;\n"
    "DP4 result.position.w, state.matrix.mvp.row[3], vertex.position;\n"
    "MOV result.color, vertex.color;\n"
    "END\n";

std::string ReadSource(const std::string& relative)
{
    std::ifstream in(std::string(TNH_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Curves the scripts receive; the test knows which ones a shader took.
std::vector<CIpol*> g_curves;

int NewCurve(lua_State* L)
{
    CIpol* curve = new CIpol;
    curve->AddKey4f(0.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    g_curves.push_back(curve);
    binding::PushObject(L, curve, "CIpol");
    return 1;
}

// A curve the script's collector owns, as one the script made and kept would be.
int NewOwnedCurve(lua_State* L)
{
    CIpol* curve = new CIpol;
    curve->AddKey4f(0.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    binding::PushOwnedObject(L, curve, "CIpol");
    return 1;
}

// A curve a call refused stays the caller's.
int FreeCurve(lua_State* L)
{
    CIpol* curve = static_cast<CIpol*>(binding::ToObject(L, 1, "CIpol"));
    for (auto it = g_curves.begin(); it != g_curves.end(); ++it)
        if (*it == curve)
        {
            g_curves.erase(it);
            delete curve;
            break;
        }
    return 0;
}

// Script errors, as the loader hands them to _ALERT.
std::string g_alerts;

int Alert(lua_State* L)
{
    g_alerts += luaL_optstring(L, 1, "");
    g_alerts += "\n";
    return 0;
}

class ShaderScripts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_curves.clear();
        g_alerts.clear();
        for (const char* d : {"bin", "system", "shaders", "gfxprogs", "textures"})
            dir.MakeDir(d);
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        g_EngineTimer = &timer;
        for (const char* name : kQueuedCommands)
            core.cmdSystem.AddCommand(name, 0, &ignore);
        core.varSystem.CreateVar("engine", "editor", 0, nullptr);
        core.varSystem.CreateVar("firstrun", "1", CVAR_ARCHIVE, nullptr);
        SetVar("vid_fullscreen", "0");
        SetVar("vid_res", "640x480");
        SetVar("img_compress", "0");
        ResetCapabilities();
        initialised = device.Init();
        ASSERT_TRUE(initialised) << console.text;
        g_RenderDevice = &device;
        g_ResourceManager = &manager;
        RegisterTextureResources(&manager);
        RegisterProgramResources(&manager);
        core.varSystem.CreateVar("gl_texturefilter", "Bilinear", 0, nullptr);

        g_ScriptSubsystem = &script;
        ScriptPackageOpen openers[SCRIPT_PACKAGE_COUNT] = {};
        openers[SCRIPT_PACKAGE_CORE] = OpenCorePackage;
        openers[SCRIPT_PACKAGE_GFX] = OpenGFXPackage;
        CScriptSubsystem::SetPackageOpeners(openers);
        CScriptSubsystem::debugAttachWaitMs = 0;
        script.Init();
        ASSERT_TRUE(script.InitVM("editor"));
        lua_State* L = script.GetState();
        lua_register(L, "NewCurve", NewCurve);
        lua_register(L, "FreeCurve", FreeCurve);
        lua_register(L, "NewOwnedCurve", NewOwnedCurve);
        lua_register(L, "_ALERT", Alert);
        // The start-up script's own "CreateShader".
        dir.WriteFile("system/tnh.glm", ReadSource("data/system/tnh.glm"));
        ASSERT_TRUE(script.ExecScript(files.sysdir->value, "tnh.glm"));
    }

    void TearDown() override
    {
        for (CShader* shader : made)
            device.ReleaseShader(shader);
        made.clear();
        script.Shutdown();
        g_ScriptSubsystem = nullptr;
        ScriptPackageOpen none[SCRIPT_PACKAGE_COUNT] = {};
        CScriptSubsystem::SetPackageOpeners(none);
        CScriptSubsystem::debugAttachWaitMs = 1000;
        if (initialised)
        {
            device.BindShader(nullptr);
            manager.DeleteAll();
            UnregisterProgramResources(&manager);
            UnregisterTextureResources(&manager);
            device.Shutdown();
        }
        g_ResourceManager = nullptr;
        g_RenderDevice = nullptr;
        g_FileManager = nullptr;
        g_EngineTimer = nullptr;
        // Curves no shader took.
        for (CIpol* curve : g_curves)
            if (!owned.count(curve))
                delete curve;
        g_curves.clear();
    }

    void SetVar(const char* name, const char* value)
    {
        core.varSystem.CreateVar(name, value, 0, nullptr);
        core.varSystem.SetVar(name, value);
    }

    std::string Log() const
    {
        std::string all;
        for (const std::string& line : log.lines)
            all += line;
        return all + g_alerts;
    }

    // Writes the shader script and asks the device for the shader.
    CShader* Define(const std::string& name, const std::string& body, CMaterial* material)
    {
        dir.WriteFile("shaders/" + name + ".sha", body);
        CShader* shader = device.CreateShader(name.c_str(), material);
        if (shader)
            made.push_back(shader);
        return shader;
    }

    void CopyShadowShaders()
    {
        for (const char* f :
             {"shaders/ShadowVolume.sha", "shaders/ShadowMap.sha", "gfxprogs/shadowvolume.vpr",
              "gfxprogs/shadowmap.vpr", "gfxprogs/shadowmapa.vpr"})
            dir.WriteFile(f, ReadSource(std::string("data/") + f));
    }

    // Runs Lua in the script state; "" when it ran.
    std::string Run(const std::string& source)
    {
        lua_State* L = script.GetState();
        if (luaL_dostring(L, source.c_str()) == 0)
            return "";
        std::string error = lua_tostring(L, -1);
        lua_pop(L, 1);
        return error;
    }

    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    TempDir dir;
    CFileManager files;
    CEngineTimer timer;
    Ignore ignore;
    CRenderDevice device;
    CResourceManager manager;
    CScriptSubsystem script;
    // The material the shaders of a test are made for; destroyed after them.
    CMaterial material;
    bool initialised = false;
    std::vector<CShader*> made;
    std::set<CIpol*> owned;
};

const char* ProgramName(const CRenderPass* pass)
{
    if (!pass || !pass->programObject || !pass->programObject->vertexProgram)
        return "";
    return pass->programObject->vertexProgram->GetName();
}

TEST_F(ShaderScripts, TheAnswersOfCreateShader)
{
    EXPECT_EQ(device.CreateShader("nosuch", nullptr), nullptr);
    EXPECT_NE(Log().find("Shader 'nosuch' not found\n"), std::string::npos) << Log();

    EXPECT_EQ(Define("old", "ShaderResult = SHADER_NO_RENDERER\n", nullptr), nullptr);
    EXPECT_NE(Log().find("Renderer not supported by 'old' shader\n"), std::string::npos);

    // Failing half-way: the error reaches the alert, the shader is deleted.
    EXPECT_EQ(Define("broken",
                     "lShader_Begin()\n"
                     "lShader_AddConstant('c', 1, 2, 3, 4)\n"
                     "lShader_BeginNewTechnique('t', 3)\n"
                     "lTch_BeginRenderPass(0)\n"
                     "error('half-way')\n",
                     nullptr),
              nullptr);
    EXPECT_NE(Log().find("Error while creating 'broken' shader\n"), std::string::npos);
    EXPECT_NE(g_alerts.find("half-way"), std::string::npos) << g_alerts;
    EXPECT_EQ(Define("syntax", "lShader_Begin(\n", nullptr), nullptr);
    EXPECT_NE(Log().find("Error while creating 'syntax' shader\n"), std::string::npos);

    // A code of the script's own choosing fails silently; the choice does not outlive
    // the call.
    EXPECT_EQ(Define("seven", "ShaderResult = 7\n", nullptr), nullptr);
    CShader* ok = Define("fine", "lShader_Begin()\nlShader_End()\n", nullptr);
    EXPECT_NE(ok, nullptr) << Log();
    EXPECT_EQ(device.GetShaderBeingDefined(), nullptr);
}

// The reason a shader script failed reaches the log ahead of the device's line, whether
// an _ALERT function takes it or it goes to standard error.
TEST_F(ShaderScripts, AFailingScriptsReasonReachesTheLog)
{
    const auto logLine = [this](const std::string& text)
    {
        for (size_t i = 0; i < log.lines.size(); ++i)
            if (log.lines[i].find(text) != std::string::npos)
                return int(i);
        return -1;
    };
    for (const bool alert : {true, false})
    {
        SCOPED_TRACE(alert ? "with _ALERT" : "without _ALERT");
        if (!alert)
            ASSERT_EQ(Run("_ALERT = nil"), "");
        const std::string name = alert ? "alerted" : "unalerted";
        EXPECT_EQ(Define(name, "lShader_Begin()\nerror('the reason of " + name + "')\n", nullptr),
                  nullptr);
        const int reason = logLine("the reason of " + name);
        const int failed = logLine("Error while creating '" + name + "' shader\n");
        EXPECT_GE(reason, 0) << Log();
        EXPECT_GT(failed, reason) << Log();
    }
}

TEST_F(ShaderScripts, TheRulesOfADefinition)
{
    dir.WriteFile("gfxprogs/water.vpr", kVertexProgram);
    dir.WriteFile("gfxprogs/water.txt", kVertexProgram);
    // The material brings a scale curve of its own for layer 0.
    ASSERT_TRUE(material.SetTextureLayer(0, TK_Texture2D, "", "Base Texture", 0, 0, 0));
    ASSERT_TRUE(material.EnableTextureLayer(0, true));
    CIpol* own = new CIpol;
    ASSERT_TRUE(material.SetLayerScaleIpol(0, own, false));

    CShader* shader = Define("edges", R"(
        assert(lShader_Begin())
        assert(lShader_AddConstant("Tint", 1, 2, 3, 4))
        assert(not lShader_Begin(), "a second begin")
        assert(lShader_GetTextureLayerIndexByDesc("Detail") == -1)
        assert(lShader_EnableTextureLayer(0, TK_Texture2D, "", "Base Texture"))
        assert(lShader_EnableTextureLayer(1, TK_Texture2D, "", "Detail", 0.5))
        assert(lShader_EnableTextureLayer(2, TK_Texture2D, "", "Third", 0.5, 0.25))
        assert(lShader_EnableTextureLayer(3, TK_Texture2D, "", "Fourth", 0.5, 0.25, 0.125))
        assert(lShader_GetTextureLayerIndexByDesc("Detail") == 1)
        assert(lShader_UseTextureLayer(0))
        assert(lShader_SetTexMatrixScale(0, NewCurve()), "the given curve is dropped")
        assert(lShader_SetTexMatrixTranslate(0, NewCurve()), "the layer takes the curve")
        assert(not lShader_SetTexWrapMode(1, TADDR_WRAP, TADDR_WRAP, TADDR_WRAP), "layer off")
        local curve = NewCurve()
        assert(not lShader_AddIpolConstant("Tint", curve), "a curve over a plain constant")
        FreeCurve(curve)
        assert(lShader_AddIpolConstant("Wave", NewCurve()))
        assert(lShader_AddIpolConstant("Wave", NewCurve()), "a new curve for the constant")

        assert(lShader_BeginNewTechnique("two", 2))
        assert(not lShader_BeginNewTechnique("other", 1), "a technique is open")
        assert(not lTch_BeginRenderPass(2), "pass 2 of two")
        assert(lTch_BeginRenderPass(0))
        assert(not lTch_BeginRenderPass(1), "a pass is open")
        lRPass_SetNumStages(3)
        lRPass_SetNumStages(9)
        assert(lRPass_BeginTextureUnit(2))
        assert(not lRPass_BeginTextureUnit(1), "a unit is open")
        lTUnit_Rxyz(90, 0, 0)
        lRPass_EndTextureUnit()
        assert(not lRPass_BeginTextureUnit(3), "unit 3 of three")
        assert(lRPass_SetVertexProgram("water", VPRType_ARB))
        assert(not lRPass_SetVertexProgram("water", VPRType_ARB), "the stage has its program")
        assert(lRPass_UseVertexProgShaderConst("tint", 0), "constant names ignore case")
        assert(not lRPass_UseVertexProgShaderConst("none", 1))
        lRPass_SetStencilFunc(CMP_ALWAYS, 1, -1)
        lRPass_SetStencilFunc2(CMP_EQUAL, 2, 0xFFFFFFFF)
        lRPass_SetStencilMask(255)
        lTch_EndRenderPass()
        assert(lTch_BeginRenderPass(1))
        assert(lRPass_SetVertexProgram("water.txt", VPRType_ARB))
        lTch_EndRenderPass()
        lShader_EndTechnique()

        assert(not lShader_BeginNewTechnique("two", 1), "the name exists")
        assert(not lShader_BeginNewTechnique("zero", 0), "no passes")
        assert(lShader_BeginNewTechnique("TWO", 1), "another letter case is another name")
        lShader_EndTechnique()
        assert(lShader_BeginAppendTechniqueRenderPass("TWO"))
        lShader_EndAppendTechniqueRenderPass()
        assert(not lShader_SetActiveTechnique("Two"))
        assert(lShader_SetActiveTechnique("two"))
        assert(not lShader_SetLitTechnique("none"))
        assert(lShader_SetAmbientTechnique("TWO"))
        assert(lShader_SetFinalRenderTechnique(nil), "no name clears the role")
        lShader_End()
    )",
                             &material);
    ASSERT_NE(shader, nullptr) << Log();

    // Every curve but the refused one went to the engine (which deleted the dropped
    // scale curve and the replaced one of "Wave"; ASan watches both).
    ASSERT_EQ(g_curves.size(), 4u);
    owned.insert(g_curves.begin(), g_curves.end());
    // The material kept its own scale curve and took the translation curve.
    EXPECT_EQ(material.GetTextureLayer(0)->scaleIpol, own);
    EXPECT_EQ(material.GetTextureLayer(0)->translateIpol, g_curves[1]);
    CShaderConstant* wave = shader->FindConstant("Wave");
    ASSERT_NE(wave, nullptr);
    ASSERT_EQ(wave->kind, int(CShaderConstant::KIND_IPOL));
    EXPECT_EQ(static_cast<CShaderIpolConstant*>(wave)->ipol, g_curves[3]);
    const float* tint = shader->FindConstant("Tint")->value;
    EXPECT_EQ(std::vector<float>(tint, tint + 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(material.GetTextureLayer(1)->params[0], 0.5f);
    EXPECT_EQ(material.GetTextureLayer(3)->params[2], 0.125f);

    CShaderTechnique* two = shader->FindTechnique("two");
    CShaderTechnique* upper = shader->FindTechnique("TWO");
    ASSERT_NE(two, nullptr);
    ASSERT_NE(upper, nullptr);
    EXPECT_NE(two, upper);
    EXPECT_EQ(upper->GetNumPasses(), 2);
    EXPECT_EQ(upper->GetPass(1)->firstPass, 0);
    EXPECT_EQ(shader->GetCurrentTechnique(), two);
    EXPECT_EQ(shader->ambientTechnique, upper);
    EXPECT_EQ(shader->litTechnique, nullptr);
    CRenderPass* first = two->GetPass(0);
    EXPECT_EQ(first->numStages, 3);
    EXPECT_FLOAT_EQ(first->units[2].rotation[0], 1.5707963f);
    EXPECT_EQ(first->units[2].hasTransform, 1);
    EXPECT_EQ(first->units[2].transformEnable, 0);
    EXPECT_STREQ(ProgramName(first), "water.vpr");
    EXPECT_STREQ(ProgramName(two->GetPass(1)), "water.txt");
    ASSERT_NE(first->GetVertexShaderConst(0), nullptr);
    EXPECT_EQ(first->GetVertexShaderConst(0)->constant, shader->FindConstant("Tint"));
    EXPECT_EQ(first->frontStencilMask, 0xFFFFFFFFu);
    EXPECT_EQ(first->backStencilMask, 0xFFFFFFFFu);
    EXPECT_EQ(first->frontStencilReference, 1);
    EXPECT_EQ(first->backStencilFunction, GL_EQUAL);
    EXPECT_EQ(first->stencilWriteMask, 255u);
}

// A curve the script's collector owned is the engine's once a call takes it: the
// collection that follows frees only the refused one (ASan sees any second free).
TEST_F(ShaderScripts, ATakenCurveLeavesTheScriptsCollector)
{
    // The curve class with the collector its own package gives it.
    static const binding::Registration rows[] = {
        binding::Class("CIpol", "", binding::Collect<binding::ReleaseDelete<CIpol>>),
        binding::EndClass()};
    static const binding::Package curves = {"Curves", nullptr, 0, rows, 2, false};
    ASSERT_EQ(binding::OpenPackage(script.GetState(), curves), 1);
    ASSERT_TRUE(material.SetTextureLayer(0, TK_Texture2D, "", "Base Texture", 0, 0, 0));
    CShader* shader = Define("owned", R"(
        assert(lShader_Begin())
        assert(lShader_UseTextureLayer(0))
        assert(lShader_AddConstant("Tint", 1, 1, 1, 1))
        assert(lShader_AddIpolConstant("Wave", NewOwnedCurve()))
        assert(not lShader_AddIpolConstant("Tint", NewOwnedCurve()))
        assert(lShader_SetTexMatrixScale(0, NewOwnedCurve()), "the layer takes it")
        assert(lShader_SetTexMatrixScale(0, NewOwnedCurve()), "deleted at once")
        collectgarbage("collect")
        lShader_End()
    )",
                             &material);
    ASSERT_NE(shader, nullptr) << Log();
    lua_gc(script.GetState(), LUA_GCCOLLECT, 0);
    CShaderConstant* wave = shader->FindConstant("Wave");
    ASSERT_NE(wave, nullptr);
    ASSERT_NE(static_cast<CShaderIpolConstant*>(wave)->ipol, nullptr);
    EXPECT_EQ(static_cast<CShaderIpolConstant*>(wave)->ipol->numKeys, 1);
    ASSERT_NE(material.GetTextureLayer(0)->scaleIpol, nullptr);
    EXPECT_EQ(material.GetTextureLayer(0)->scaleIpol->numKeys, 1);
}

// A curve belongs to one slot: a second slot refuses it with a message, a taken curve
// cannot be deleted by the script, a layer that consumes a curve leaves its box null,
// and every box of a curve reads as null once its owner freed it. Under ASan a curve
// freed twice, or a call on a freed one, fails the run.
TEST_F(ShaderScripts, ACurveBelongsToOneSlotAndItsBoxOutlivesItAsNull)
{
    lua_State* L = script.GetState();
    OpenMiscPackage(L);
    ASSERT_EQ(Run("function none(...) return select('#', ...) == 0 end "
                  "function curve() local c = CIpol:new() c:AddKey1f(0, 1) return c end"),
              "");
    const struct
    {
        const char* name;
        const char* definition;
        const char* message; // in the log; "" for none
        const char* afterwards;
    } kRows[] = {
        {"one curve for two constants", R"(
            c = curve()
            assert(lShader_AddIpolConstant("A", c))
            assert(lShader_AddIpolConstant("A", c), "its own slot again")
            assert(not lShader_AddIpolConstant("B", c))
         )",
         "belongs to another slot", "assert(none(c:GetTimeScale()))"},
        {"a constant's curve for a texture matrix", R"(
            c = curve()
            assert(lShader_AddIpolConstant("A", c))
            assert(not lShader_SetTexMatrixScale(0, c))
         )",
         "belongs to another slot", "assert(none(c:GetTimeScale()))"},
        {"a texture matrix's curve for another and for a constant", R"(
            c = curve()
            assert(lShader_SetTexMatrixScale(0, c))
            assert(not lShader_SetTexMatrixRotate(0, c))
            assert(not lShader_AddIpolConstant("A", c))
         )",
         "belongs to another slot", "assert(none(c:GetTimeScale()))"},
        {"a layer with a curve of its own consumes the next, not a constant's", R"(
            c, d, e = curve(), curve(), curve()
            assert(lShader_SetTexMatrixTranslate(0, c))
            assert(lShader_SetTexMatrixTranslate(0, d))
            assert(none(d:GetTimeScale()), "consumed at once")
            assert(lShader_AddIpolConstant("E", e))
            assert(not lShader_SetTexMatrixTranslate(0, e))
            assert(e:GetTimeScale() == 1)
         )",
         "belongs to another slot",
         "assert(none(c:GetTimeScale()) and none(d:GetTimeScale()) and none(e:GetTimeScale()))"},
        {"a taken curve is not the script's to delete", R"(
            c = curve()
            assert(lShader_AddIpolConstant("A", c))
            c:delete()
            assert(c:GetTimeScale() == 1)
         )",
         "CIpol:delete", "assert(none(c:GetTimeScale()))"},
    };
    for (const auto& row : kRows)
    {
        log.lines.clear();
        {
            CMaterial layered;
            ASSERT_TRUE(layered.SetTextureLayer(0, TK_Texture2D, "", "Base Texture", 0, 0, 0));
            CShader* shader =
                Define("curves",
                       std::string("assert(lShader_Begin() and lShader_UseTextureLayer(0))") +
                           row.definition + "lShader_End()",
                       &layered);
            ASSERT_NE(shader, nullptr) << row.name << Log();
            EXPECT_NE(Log().find(row.message), std::string::npos) << row.name << Log();
            made.pop_back();
            device.ReleaseShader(shader);
        }
        EXPECT_EQ(Run(row.afterwards), "") << row.name;
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
}

// Every definition call with missing, nil, mistyped and out-of-range arguments, made
// while a technique, a pass and a unit are open: nothing raises, the refusals change
// nothing, and the shader still draws.
TEST_F(ShaderScripts, BadInputNeverRaises)
{
    CShader* shader = Define("bad", R"(
        assert(lShader_Begin())
        local names = {}
        for name, value in pairs(_G) do
            if type(value) == "function" and (string.find(name, "^lShader_") or
                string.find(name, "^lTch_") or string.find(name, "^lRPass_") or
                string.find(name, "^lTUnit_")) then
                names[#names + 1] = name
            end
        end
        table.sort(names)
        assert(#names == 93, #names)
        local argLists = {
            {n = 0},
            {n = 7},
            {"x", "y", "z", "w", "v", "u", "t", n = 7},
            {{}, {}, {}, {}, n = 4},
            {1e300, -1e300, 0 / 0, 1e300, -1e300, 1e300, 0 / 0, n = 7},
            {-1, -1, -1, -1, -1, -1, -1, n = 7},
            {true, false, true, false, true, false, true, n = 7},
        }
        local count = 0
        local function Reopen()
            lShader_EndTechnique()
            count = count + 1
            lShader_BeginNewTechnique("t" .. count, 1)
            lTch_BeginRenderPass(0)
            lRPass_SetNumStages(1)
            lRPass_BeginTextureUnit(0)
        end
        local raised = {}
        for _, name in ipairs(names) do
            for _, args in ipairs(argLists) do
                Reopen()
                local ok, message = pcall(_G[name], unpack(args, 1, args.n))
                if not ok then
                    raised[#raised + 1] = name .. ": " .. tostring(message)
                end
            end
        end
        assert(#raised == 0, table.concat(raised, "\n"))

        -- The refusals leave the open pass as it was.
        lShader_EndTechnique()
        lShader_Begin()
        assert(lShader_BeginNewTechnique("check", 1))
        assert(not lShader_BeginNewTechnique(nil, 1))
        assert(lTch_BeginRenderPass(0))
        assert(not lTch_BeginRenderPass(-1))
        lRPass_SetNumStages(2)
        lRPass_SetNumStages(-1)
        lRPass_SetNumStages(1e300)
        lRPass_SetVertexAttribSource(VAttrib_Position, VAttribSrc_Position)
        lRPass_SetVertexAttribSource(16, VAttribSrc_Normal)
        lRPass_SetVertexAttribSource(-1, VAttribSrc_Normal)
        assert(not lRPass_BeginTextureUnit(8))
        assert(not lRPass_BeginTextureUnit(-1))
        assert(not lRPass_SetVertexProgram(nil, VPRType_ARB))
        assert(not lRPass_SetVertexProgram("nosuch", VPRType_ARB))
        assert(not lRPass_SetVertexProgram("x", VPRType_GLSlang), "GLSL needs the flag")
        assert(not lRPass_SetFragmentProgram({}, FPRType_ARB))
        lTch_EndRenderPass()
        lShader_EndTechnique()
        assert(not lShader_BeginNewTechnique("huge", 1e300))
        assert(not lShader_EnableTextureLayer(32, TK_Texture2D, "", "Base"))
        assert(not lShader_EnableTextureLayer(-1, TK_Texture2D, "", "Base"))
        assert(not lShader_EnableTextureLayer(0, TK_Texture2D, nil, "Base"))
        assert(not lShader_UseTextureLayer(99))
        assert(not lShader_SetTexWrapMode(40, TADDR_WRAP, TADDR_WRAP, TADDR_WRAP))
        assert(not lShader_AddIpolConstant("c", {}))
        assert(not lShader_AddIpolConstant("c", "curve"))
        assert(not lShader_SetTexMatrixScale(0, nil))
        assert(not lShader_SetActiveTechnique(nil))
        assert(not lShader_BeginAppendTechniqueRenderPass("nosuch"))
        assert(lShader_SetActiveTechnique("check"))
        lShader_End()
    )",
                             &material);
    ASSERT_NE(shader, nullptr) << Log();
    CShaderTechnique* check = shader->FindTechnique("check");
    ASSERT_NE(check, nullptr);
    const CRenderPass* pass = check->GetPass(0);
    EXPECT_EQ(pass->numStages, 2);
    EXPECT_EQ(pass->vertexAttribSource[VAttrib_Position], VAttribSrc_Position);
    for (int i = 1; i < MAX_VERTEX_ATTRIBS; ++i)
        EXPECT_EQ(pass->vertexAttribSource[i], 0) << i;
    EXPECT_EQ(pass->programObject ? pass->programObject->vertexProgram : nullptr, nullptr);
    EXPECT_EQ(shader->FindTechnique("huge"), nullptr);
    for (int i = 0; i < MAX_MATERIAL_LAYERS; ++i)
        EXPECT_FALSE(material.GetTextureLayer(i)->defined) << i;

    // Every technique the loop left behind still draws.
    for (CShaderTechnique* t = static_cast<CShaderTechnique*>(shader->techniques.GetHead()); t;
         t = static_cast<CShaderTechnique*>(t->GetNext()))
    {
        ASSERT_TRUE(shader->SetTechnique(t));
        ASSERT_TRUE(shader->Begin());
        for (int i = 0; i < shader->GetNumPasses(); ++i)
        {
            shader->PreparePass(i);
            shader->BindPass(i);
            shader->UnbindPass(i);
        }
        shader->End();
    }
    while (glGetError() != GL_NO_ERROR)
    {
    }
}

TEST_F(ShaderScripts, AShaderDrawsAQuadOfItsConstantColour)
{
    dir.WriteFile("gfxprogs/tint.fpr", "!!ARBfp1.0\nPARAM c = program.local[0];\n"
                                       "MOV result.color, c;\nEND\n");
    CShader* shader = Define("tinted", R"(
        lShader_Begin()
        lShader_AddConstant("Tint", 0.2, 0.4, 0.6, 1)
        lShader_BeginNewTechnique("draw", 1)
        lTch_BeginRenderPass(0)
        lRPass_SetDepthTestEnable(false)
        lRPass_SetCullMode(CULL_NONE)
        lRPass_SetNumStages(0)
        assert(lRPass_SetFragmentProgram("tint", FPRType_ARB))
        assert(lRPass_UseFragmentProgShaderConst("Tint", 0))
        lTch_EndRenderPass()
        lShader_EndTechnique()
        lShader_SetActiveTechnique("draw")
        lShader_End()
    )",
                             nullptr);
    ASSERT_NE(shader, nullptr) << Log();

    device.Begin2D();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(shader->Begin());
    for (int i = 0; i < shader->GetNumPasses(); ++i)
    {
        shader->PreparePass(i);
        shader->BindPass(i);
        float w = float(device.GetWidth()), h = float(device.GetHeight());
        glBegin(GL_QUADS);
        glVertex2f(0, 0);
        glVertex2f(w, 0);
        glVertex2f(w, h);
        glVertex2f(0, h);
        glEnd();
        shader->UnbindPass(i);
    }
    shader->End();
    unsigned char rgba[4] = {};
    glReadPixels(device.GetWidth() / 2, device.GetHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba);
    EXPECT_NEAR(rgba[0], 51, 1);
    EXPECT_NEAR(rgba[1], 102, 1);
    EXPECT_NEAR(rgba[2], 153, 1);
}

// What each pass of a technique must hold for the stencil counting.
void ExpectCounting(const CShaderTechnique* t, bool twoSided, bool program, bool visible)
{
    int counting = twoSided ? 1 : 2;
    ASSERT_EQ(t->GetNumPasses(), counting + (visible ? 1 : 0));
    for (int i = 0; i < t->GetNumPasses(); ++i)
    {
        SCOPED_TRACE(i);
        const CRenderPass* p = t->GetPass(i);
        EXPECT_STREQ(ProgramName(p), program ? "shadowvolume.vpr" : "");
        EXPECT_EQ(p->numStages, 0);
        EXPECT_EQ(p->depthWriteEnable, 0);
        if (i >= counting)
        {
            EXPECT_EQ(p->stencilEnable, 0);
            EXPECT_EQ(p->colorMask[0], 1);
            continue;
        }
        EXPECT_EQ(p->stencilEnable, 1);
        EXPECT_EQ(p->stencilTwoSide, twoSided ? 1 : 0);
        EXPECT_EQ(p->colorMask[0] + p->colorMask[1] + p->colorMask[2] + p->colorMask[3], 0);
        EXPECT_EQ(p->frontStencilMask, 0xFFFFFFFFu);
        EXPECT_EQ(p->stencilWriteMask, 0xFFFFFFFFu);
        EXPECT_EQ(p->frontStencilFunction, GL_ALWAYS);
    }
}

// Every technique of both shadow shaders exists and draws on the device as it is.
void ExpectShadowShaders(CShader* volume, CShader* map, bool twoSided, bool programs)
{
    ASSERT_NE(volume, nullptr);
    ASSERT_NE(map, nullptr);
    for (const char* name : kVolumeTechniques)
    {
        SCOPED_TRACE(name);
        CShaderTechnique* t = volume->FindTechnique(name);
        ASSERT_NE(t, nullptr);
        bool skinned = std::string(name).rfind("HWSkinned", 0) == 0;
        bool visible = std::string(name).find("Render") != std::string::npos;
        ExpectCounting(t, twoSided, programs && !skinned, visible);
    }
    for (const char* name : kMapTechniques)
    {
        SCOPED_TRACE(name);
        CShaderTechnique* t = map->FindTechnique(name);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->GetNumPasses(), 1);
        bool alpha = std::string(name) == "shadowmapA";
        EXPECT_STREQ(ProgramName(t->GetPass(0)),
                     programs ? (alpha ? "shadowmapa.vpr" : "shadowmap.vpr") : "");
        EXPECT_EQ(t->GetPass(0)->numStages, programs ? (alpha ? 2 : 1) : (alpha ? 1 : 0));
        EXPECT_EQ(t->GetPass(0)->alphaTestEnable, alpha ? 1 : 0);
    }
    for (CShader* shader : {volume, map})
        for (const char* name : {"ShadowVolume", "HWSkinnedModelShadowVolume", "ShadowVolumeRender",
                                 "HWSkinnedModelShadowVolumeRender", "shadowmap", "shadowmapA"})
        {
            if (!shader->SetActiveTechnique(name))
                continue;
            ASSERT_TRUE(shader->Begin()) << name;
            for (int i = 0; i < shader->GetNumPasses(); ++i)
            {
                shader->PreparePass(i);
                shader->BindPass(i);
                shader->UnbindPass(i);
            }
            shader->End();
        }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShaderScripts, TheShadowShadersOnThisCard)
{
    CopyShadowShaders();
    CShader* volume = Define("ShadowVolume", ReadSource("data/shaders/ShadowVolume.sha"), nullptr);
    CShader* map = Define("ShadowMap", ReadSource("data/shaders/ShadowMap.sha"), nullptr);
    ASSERT_NE(volume, nullptr) << Log();
    ASSERT_NE(map, nullptr) << Log();
    // llvmpipe is an R300 class card with two-sided stencil.
    ASSERT_TRUE(g_HasStencilTwoSide || g_HasATISeparateStencil);
    EXPECT_EQ(volume->GetCurrentTechnique(), volume->FindTechnique("ShadowVolume"));
    EXPECT_EQ(volume->defaultTechnique, volume->FindTechnique("ShadowVolume"));
    EXPECT_EQ(map->GetCurrentTechnique(), map->FindTechnique("shadowmap"));
    EXPECT_EQ(map->defaultTechnique, map->FindTechnique("shadowmap"));
    ExpectShadowShaders(volume, map, true, true);
}

// The counting on the window: a floor is drawn at depth 5, then a quad at depth 7 (behind
// it) through the ShadowVolume technique. Facing the light, the quad stays behind the
// floor, and its depth-fail step marks the stencil; facing away from the light, the
// vertex program pushes it off the screen and the stencil stays clear.
TEST_F(ShaderScripts, TheStaticVolumeProgramPushesOnlyFacesAwayFromTheLight)
{
    CopyShadowShaders();
    CShader* volume = Define("ShadowVolume", ReadSource("data/shaders/ShadowVolume.sha"), nullptr);
    ASSERT_NE(volume, nullptr) << Log();
    device.SetEngineConstant(EC_LIGHT_POS_OBJ_SPACE, vector4(50, 0, 0, 1));
    device.SetEngineConstant(EC_LIGHT_RANGE_AND_ATT, vector4(0.01f, 100, 0.0001f, 625));

    for (float normal : {1.0f, -1.0f})
    {
        SCOPED_TRACE(normal);
        device.SetDefaultRenderState();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-1, 1, -1, 1, 1, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        device.SetColorMask(true, true, true, true);
        device.SetDepthMask(true);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        device.SetDepthTestEnable(true);
        device.SetDepthFunc(GL_LESS);
        device.SetCullMode(0);
        glBegin(GL_QUADS);
        glVertex3f(-10, -10, -5);
        glVertex3f(10, -10, -5);
        glVertex3f(10, 10, -5);
        glVertex3f(-10, 10, -5);
        glEnd();

        ASSERT_TRUE(volume->SetActiveTechnique("ShadowVolume"));
        ASSERT_TRUE(volume->Begin());
        for (int i = 0; i < volume->GetNumPasses(); ++i)
        {
            volume->PreparePass(i);
            volume->BindPass(i);
            glBegin(GL_QUADS);
            glNormal3f(0, 0, normal);
            glVertex3f(-1, -1, -7);
            glVertex3f(1, -1, -7);
            glVertex3f(1, 1, -7);
            glVertex3f(-1, 1, -7);
            glEnd();
            volume->UnbindPass(i);
        }
        volume->End();
        GLubyte stencil = 0;
        glReadPixels(device.GetWidth() / 2, device.GetHeight() / 2, 1, 1, GL_STENCIL_INDEX,
                     GL_UNSIGNED_BYTE, &stencil);
        // A front face failing the depth test counts down (wrapping).
        EXPECT_EQ(int(stencil), normal > 0 ? 255 : 0);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

struct CardCase
{
    const char* what;
    std::string extensions;
    int rendererClass;
    bool twoSided;
    bool programs;
};

const std::string kGeneric = "GL_ARB_multitexture GL_ARB_texture_env_add "
                             "GL_ARB_texture_env_combine GL_ARB_texture_env_dot3 "
                             "GL_ARB_texture_cube_map GL_EXT_texture_edge_clamp "
                             "GL_EXT_secondary_color";
const std::string kNV10 = kGeneric + " GL_NV_register_combiners GL_ARB_vertex_program";
const std::string kNV20 =
    kNV10 + " GL_NV_register_combiners2 GL_NV_texture_shader GL_NV_texture_shader2";
const std::string kR200 = "GL_ARB_multitexture GL_ATI_fragment_shader GL_ARB_vertex_program";

// Every class of the renderer table, from the extensions that make it.
const CardCase kCardCases[] = {
    {"generic", kGeneric, RENDERER_GENERIC, false, false},
    {"generic2", kGeneric + " GL_ARB_vertex_program", RENDERER_GENERIC2, false, true},
    {"generic3", kGeneric + " GL_ARB_fragment_program GL_EXT_stencil_two_side", RENDERER_GENERIC3,
     true, false},
    {"r200", kR200, RENDERER_R200, false, true},
    {"r300", kR200 + " GL_ARB_fragment_program GL_ATI_separate_stencil", RENDERER_R300, true, true},
    {"nv10", kNV10, RENDERER_NV10, false, true},
    {"nv20", kNV20, RENDERER_NV20, false, true},
    {"nv30", kNV20 + " GL_NV_texture_shader3 GL_ARB_fragment_program GL_EXT_stencil_two_side",
     RENDERER_NV30, true, true},
};

// Puts the device in the card's class: the flags the seam sets from its extensions, with
// this card's GL entry points, texture units and a fresh state cache put back.
::testing::AssertionResult TakeClassOf(CRenderDevice& device, const CardCase& c,
                                       const GLDispatch& live, int units)
{
    device.LoadGLExtensions(c.extensions.c_str(), nullptr, false);
    if (!device.DetectRenderer())
        return ::testing::AssertionFailure() << "no renderer detected";
    if (device.GetRendererClass() != c.rendererClass)
        return ::testing::AssertionFailure()
               << "renderer class " << device.GetRendererClass() << ", not " << c.rendererClass;
    g_GL = live;
    g_MaxTextureUnits = units;
    device.ResetStateCache();
    return ::testing::AssertionSuccess();
}

// The class's flags as the seam sets them, with this card's GL entry points kept, so
// the shader scripts make their choices for that class and their programs still load.
TEST_F(ShaderScripts, TheShadowShadersOnEveryClassOfTheTable)
{
    CopyShadowShaders();
    const GLDispatch live = g_GL;
    const int units = g_MaxTextureUnits;
    for (const CardCase& c : kCardCases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(TakeClassOf(device, c, live, units));
        CShader* volume = device.CreateShader("ShadowVolume", nullptr);
        CShader* map = device.CreateShader("ShadowMap", nullptr);
        if (volume)
            made.push_back(volume);
        if (map)
            made.push_back(map);
        ExpectShadowShaders(volume, map, c.twoSided, c.programs);
        if (::testing::Test::HasFailure())
            ADD_FAILURE() << Log();
    }

    // An obsolete card has no shadow shaders: the scripts refuse it.
    device.LoadGLExtensions("GL_ARB_multitexture", nullptr, false);
    device.DetectRenderer();
    ASSERT_EQ(device.GetRendererClass(), RENDERER_OBSOLETE);
    g_GL = live;
    EXPECT_EQ(device.CreateShader("ShadowVolume", nullptr), nullptr);
    EXPECT_EQ(device.CreateShader("ShadowMap", nullptr), nullptr);
    EXPECT_NE(Log().find("Renderer not supported by 'ShadowMap' shader\n"), std::string::npos);

    // Back to this card for the device's shutdown.
    device.LoadGLExtensions();
    device.DetectRenderer();
}
// The fog shaders: the layered fog's and the fog volumes' techniques on this card, what
// their programs compute, and the classes without vertex programs refusing them.
class FogShaderScripts : public ShaderScripts
{
protected:
    void CopyFogShaders()
    {
        for (const char* f : {"shaders/LayeredFog.sha", "shaders/VolFogSimple.sha",
                              "gfxprogs/layeredfog.vpr", "gfxprogs/volfogdist.vpr"})
            dir.WriteFile(f, ReadSource(std::string("data/") + f));
    }
    // Draws a square of a tenth of its distance about the view axis at depth z through
    // every pass of the technique (small, so that distances interpolate closely).
    static void DrawSquare(CShader* shader, const char* technique, float z, bool clockwise)
    {
        ASSERT_TRUE(shader->SetActiveTechnique(technique));
        ASSERT_TRUE(shader->Begin());
        for (int i = 0; i < shader->GetNumPasses(); ++i)
        {
            shader->PreparePass(i);
            shader->BindPass(i);
            glBegin(GL_QUADS);
            const float x[4] = {-1, 1, 1, -1}, y[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k)
            {
                const int j = clockwise ? 3 - k : k;
                glVertex3f(x[j] * -0.1f * z, y[j] * -0.1f * z, z);
            }
            glEnd();
            shader->UnbindPass(i);
        }
        shader->End();
    }
    static void Centre(unsigned char rgba[4])
    {
        glReadPixels(g_RenderDevice->GetWidth() / 2, g_RenderDevice->GetHeight() / 2, 1, 1, GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba);
    }
    void Perspective()
    {
        device.SetDefaultRenderState();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-0.5, 0.5, -0.5, 0.5, 1, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
};

TEST_F(FogShaderScripts, TheTechniquesAndConstantsTheObjectsAskFor)
{
    CopyFogShaders();
    CShader* layered = Define("LayeredFog", ReadSource("data/shaders/LayeredFog.sha"), nullptr);
    CShader* volume = Define("VolFogSimple", ReadSource("data/shaders/VolFogSimple.sha"), nullptr);
    ASSERT_NE(layered, nullptr) << Log();
    ASSERT_NE(volume, nullptr) << Log();
    for (const char* name : {"FogParams", "FogColorAndDensity", "CameraDensity"})
        EXPECT_NE(layered->FindConstant(name), nullptr) << name;
    EXPECT_NE(volume->FindConstant("FogParams"), nullptr);
    const struct
    {
        CShader* shader;
        const char* technique;
        int passes;
        const char* program;
    } cases[] = {
        {layered, "fog", 1, "layeredfog.vpr"},
        {volume, "objdist", 1, "volfogdist.vpr"},
        {volume, "volfogdist", 1, "volfogdist.vpr"},
        {volume, "volfog_out", 2, "volfogdist.vpr"},
        {volume, "volfog_in", 1, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.technique);
        CShaderTechnique* t = c.shader->FindTechnique(c.technique);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->GetNumPasses(), c.passes);
        EXPECT_STREQ(ProgramName(t->GetPass(0)), c.program);
        EXPECT_EQ(t->GetPass(0)->depthWriteEnable, 0);
    }
    EXPECT_EQ(volume->FindTechnique("volfog_out")->GetPass(1)->blendSource, GL_DST_ALPHA);
}

// A map with a layered fog or fog volumes loads on every class of the table: classes with
// vertex programs get the fog's programs, the others the same techniques with passes that
// write nothing. An obsolete card is still refused, as by every shader script.
TEST_F(FogShaderScripts, TheFogShadersLoadOnEveryClassOfTheTable)
{
    CopyFogShaders();
    const struct
    {
        const char* shader;
        const char* technique;
        int passes;
        const char* program;
    } techniques[] = {
        {"LayeredFog", "fog", 1, "layeredfog.vpr"},
        {"VolFogSimple", "objdist", 1, "volfogdist.vpr"},
        {"VolFogSimple", "volfogdist", 1, "volfogdist.vpr"},
        {"VolFogSimple", "volfog_out", 2, "volfogdist.vpr"},
        {"VolFogSimple", "volfog_in", 1, ""},
    };
    const GLDispatch live = g_GL;
    const int units = g_MaxTextureUnits;
    for (const CardCase& c : kCardCases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(TakeClassOf(device, c, live, units));
        for (const auto& t : techniques)
        {
            SCOPED_TRACE(t.technique);
            CShader* shader = device.CreateShader(t.shader, nullptr);
            ASSERT_NE(shader, nullptr) << Log();
            made.push_back(shader);
            CShaderTechnique* technique = shader->FindTechnique(t.technique);
            ASSERT_NE(technique, nullptr);
            ASSERT_EQ(technique->GetNumPasses(), t.passes);
            EXPECT_STREQ(ProgramName(technique->GetPass(0)), c.programs ? t.program : "");
            for (int i = 0; i < t.passes; ++i)
            {
                const CRenderPass* pass = technique->GetPass(i);
                EXPECT_EQ(pass->depthWriteEnable, 0) << i;
                if (!c.programs)
                    for (int k = 0; k < 4; ++k)
                        EXPECT_EQ(pass->colorMask[k], 0) << i;
            }
        }
    }
    EXPECT_EQ(Log().find("Renderer not supported"), std::string::npos) << Log();

    device.LoadGLExtensions("GL_ARB_multitexture", nullptr, false);
    device.DetectRenderer();
    ASSERT_EQ(device.GetRendererClass(), RENDERER_OBSOLETE);
    g_GL = live;
    EXPECT_EQ(device.CreateShader("LayeredFog", nullptr), nullptr);
    EXPECT_EQ(device.CreateShader("VolFogSimple", nullptr), nullptr);
    EXPECT_NE(Log().find("Renderer not supported by 'LayeredFog' shader\n"), std::string::npos);
    device.LoadGLExtensions();
    device.DetectRenderer();
}

// The layered fog's alpha comes from the world height that texture matrix 0 gives: full
// below the low range, none above the high range.
TEST_F(FogShaderScripts, LayeredFogThickensBelowTheHighRange)
{
    CopyFogShaders();
    CShader* shader = Define("LayeredFog", ReadSource("data/shaders/LayeredFog.sha"), nullptr);
    ASSERT_NE(shader, nullptr) << Log();
    const float params[4] = {15.0f, 1.0f / 17.0f, 0.0f, 1.0f};
    const float colour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    std::copy(params, params + 4, shader->FindConstant("FogParams")->value);
    std::copy(colour, colour + 4, shader->FindConstant("FogColorAndDensity")->value);
    const struct
    {
        float height;
        int red;
    } cases[] = {{-40.0f, 255}, {6.5f, 128}, {40.0f, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.height);
        Perspective();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The square's vertices lie at the given world height.
        const float lift[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, c.height, 0, 1};
        glMatrixMode(GL_TEXTURE);
        glLoadMatrixf(lift);
        glMatrixMode(GL_MODELVIEW);
        glColor4f(1, 1, 1, 1);
        DrawSquare(shader, "fog", -10.0f, false);
        unsigned char rgba[4] = {};
        Centre(rgba);
        EXPECT_NEAR(rgba[0], c.red, 2);
        EXPECT_EQ(rgba[1], 0);
    }
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The fog volume's depth in the destination alpha: a surface 10 units away writes
// 10 x 0.05 x 1; the colour step blends the fog colour by what the alpha holds.
TEST_F(FogShaderScripts, VolumeFogDepthGoesThroughTheAlpha)
{
    GLint alphaBits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    if (alphaBits == 0)
        GTEST_SKIP() << "the window has no alpha";
    CopyFogShaders();
    CShader* shader = Define("VolFogSimple", ReadSource("data/shaders/VolFogSimple.sha"), nullptr);
    ASSERT_NE(shader, nullptr) << Log();
    const float params[4] = {0.05f, 0.05f, 0.05f, 1.0f};
    std::copy(params, params + 4, shader->FindConstant("FogParams")->value);

    Perspective();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Back faces write their distance (the eye looks at the square's back).
    DrawSquare(shader, "volfogdist", -10.0f, true);
    unsigned char rgba[4] = {};
    Centre(rgba);
    EXPECT_NEAR(rgba[3], 128, 2);
    EXPECT_EQ(rgba[0], 0);
    // Inside the fog the fog colour comes in by that alpha.
    glColor4f(1, 1, 1, 1);
    DrawSquare(shader, "volfog_in", -10.0f, true);
    Centre(rgba);
    EXPECT_NEAR(rgba[0], 128, 2);
    EXPECT_NEAR(rgba[3], 128, 2);
    // Outside, the front face 4 units nearer takes its own distance off first.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawSquare(shader, "volfogdist", -10.0f, true);
    DrawSquare(shader, "volfog_out", -6.0f, false);
    Centre(rgba);
    EXPECT_NEAR(rgba[3], 51, 2);
    EXPECT_NEAR(rgba[0], 51, 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
} // namespace
