#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/Camera.h"
#include "common/FileManager.h"
#include "common/Subsystem.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "world/Light.h"

#include <gtest/gtest.h>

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
} // namespace
