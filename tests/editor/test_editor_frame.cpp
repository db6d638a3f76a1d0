#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/Camera.h"
#include "common/FileManager.h"
#include "common/Subsystem.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "gfx/FrameSettings.h"
#include "script/ScriptSubsystem.h"
#include "world/Light.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <iterator>
#include <vector>

namespace
{
bool s_consoleOpen = false;

class CEditorFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir.MakeDir("bin");
        dir.MakeDir("maps");
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        ASSERT_TRUE(editor.Init());
        s_consoleOpen = false;
        CEditor::SetConsoleOpenQuery([] { return s_consoleOpen; });
    }
    void TearDown() override
    {
        CEditor::SetConsoleOpenQuery(nullptr);
        editor.Shutdown();
        g_FileManager = nullptr;
    }

    CoreSystems core;
    CaptureConsole console;
    TempDir dir;
    CFileManager files;
    CEditor editor;
};

TEST_F(CEditorFrameTest, HeldKeysMoveTheCameraUnlessTheConsoleIsOpen)
{
    core.Run("new");
    CCamera* camera = editor.GetDefaultCamera();
    ASSERT_NE(camera, nullptr);
    core.Run("+forward");
    editor.RunFrame(0.5f, true);
    // forwardspeed 200 for half a second, along -z.
    EXPECT_NEAR(camera->GetPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(camera->GetPosition().y, 35.0f, 1e-3f);
    EXPECT_NEAR(camera->GetPosition().z, -100.0f, 1e-3f);
    core.Run("+backward");
    editor.RunFrame(0.5f, true);
    EXPECT_NEAR(camera->GetPosition().z, -100.0f, 1e-3f) << "opposite keys cancel";
    core.Run("-backward");
    core.Run("+moveup");
    s_consoleOpen = true;
    editor.RunFrame(0.5f, true);
    EXPECT_NEAR(camera->GetPosition().z, -100.0f, 1e-3f);
    EXPECT_NEAR(camera->GetPosition().y, 35.0f, 1e-3f);
    s_consoleOpen = false;
    editor.RunFrame(0.25f, true);
    EXPECT_NEAR(camera->GetPosition().y, 85.0f, 1e-3f);
    EXPECT_NEAR(camera->GetPosition().z, -150.0f, 1e-3f);
}

TEST_F(CEditorFrameTest, TheWorldTicksOnlyWhenAskedAndNotWhilePaused)
{
    core.Run("new");
    CLight* light = editor.GetMapWorld()->CreateLight("l", LIGHT_POINT, true);
    light->rangeIpol.AddKey1f(1.0f, 50.0f);
    light->rangeIpol.SetIpolType(1);
    const float before = light->range;
    // Objects update once per engine frame.
    int frame = 0;
    static int* s_frame = nullptr;
    s_frame = &frame;
    SetFrameCountSource([] { return *s_frame; });
    ++frame;
    editor.RunFrame(0.5f, false);
    EXPECT_EQ(light->range, before);
    core.Run("set ed_pauseworld 1");
    ++frame;
    editor.RunFrame(0.5f, true);
    EXPECT_EQ(light->range, before);
    core.Run("set ed_pauseworld 0");
    ++frame;
    editor.RunFrame(0.5f, true);
    SetFrameCountSource(nullptr);
    EXPECT_LT(light->range, before);
}

TEST_F(CEditorFrameTest, WithoutAMapNothingMoves)
{
    core.Run("+forward");
    editor.RunFrame(0.5f, true);
    EXPECT_EQ(editor.GetActiveCamera(), nullptr);
    EXPECT_EQ(editor.GetModelCamera()->GetPosition(), vector3(0, 10, 10));
}

TEST_F(CEditorFrameTest, StatisticsLinesSumTheRenderersCounters)
{
    // Each counter a bit of its own, so every sum shows which counters it took.
    FrameCounters counters;
    for (int i = 0; i < FRAME_COUNTER_COUNT; ++i)
        counters.value[i] = 1 << i;
    const int meshRend = 1 << FC_MESH_POLYS_REND, meshVis = 1 << FC_MESH_POLYS_VIS,
              meshOcc = 1 << FC_MESH_POLYS_OCC, partRend = 1 << FC_PARTICLES_REND,
              partOcc = 1 << FC_PARTICLES_OCC, shadowVis = 1 << FC_SHADOW_POLYS_VIS,
              shadowOcc = 1 << FC_SHADOW_POLYS_OCC, mapRend = 1 << FC_SHADOW_MAP_POLYS_REND,
              mapVis = 1 << FC_SHADOW_MAP_POLYS_VIS;
    editor.worldUpdateMs = 3;
    editor.worldRenderMs = 5;
    editor.scriptUpdateMs = 7;
    const struct
    {
        float y;
        const char* format;
        int value;
    } expected[] = {
        {40, "TotalPolysRend: %i", meshRend + partRend + mapRend},
        {60, "TotalPolysVis: %i", meshVis + mapVis + shadowVis + partRend},
        {80, "TotalPolysOcc: %i", meshOcc + partOcc + shadowOcc},
        {100, "MeshPolysRend: %i", meshRend},
        {120, "MeshPolysVis: %i", meshVis},
        {140, "MeshPolysOcc: %i", meshOcc},
        {160, "ParticlesRend: %i", partRend},
        {180, "ParticlesOcc: %i", partOcc},
        {220, "ShadowPolysVis: %i", shadowVis},
        {240, "ShadowPolysOcc: %i", shadowOcc},
        {400, "WorldUpdate: %i ms", 3},
        {420, "WorldRender: %i ms", 5},
        {440, "ScriptUpdate: %i ms", 7},
    };
    const std::vector<CEditor::StatLine> lines = editor.StatLines(counters);
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i)
    {
        SCOPED_TRACE(expected[i].format);
        EXPECT_EQ(lines[i].y, expected[i].y);
        EXPECT_STREQ(lines[i].format, expected[i].format);
        EXPECT_EQ(lines[i].value, expected[i].value);
    }
}

TEST_F(CEditorFrameTest, TickEditorRunsEachFrameWithItsTimeUnlessTheConsoleIsOpen)
{
    CScriptSubsystem script;
    g_ScriptSubsystem = &script;
    CScriptSubsystem::debugAttachWaitMs = 0;
    ASSERT_TRUE(script.Init());
    ASSERT_TRUE(script.InitVM("editor"));
    lua_State* L = script.GetState();
    ASSERT_EQ(luaL_dostring(L, "ticks = {} function TickEditor(dt) ticks[#ticks + 1] = dt end"), 0);
    auto ticks = [L]
    {
        std::vector<double> seen;
        lua_getglobal(L, "ticks");
        for (int i = 1; i <= int(lua_objlen(L, -1)); ++i)
        {
            lua_rawgeti(L, -1, i);
            seen.push_back(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return seen;
    };
    // Without a map too: the editor's scripts draw its panels.
    editor.RunFrame(0.25f, true);
    ASSERT_TRUE(editor.NewMap());
    editor.RunFrame(0.5f, true);
    s_consoleOpen = true;
    editor.RunFrame(0.125f, true);
    s_consoleOpen = false;
    editor.RunFrame(0.0625f, false);
    EXPECT_EQ(ticks(), (std::vector<double>{0.25, 0.5, 0.0625}));
    script.Shutdown();
    g_ScriptSubsystem = nullptr;
    CScriptSubsystem::debugAttachWaitMs = 1000;
}
} // namespace
