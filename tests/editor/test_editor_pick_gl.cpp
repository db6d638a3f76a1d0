// Picking through the render device on a live window (Xvfb and Mesa): the editor's map
// world with its entities drawn as boxes by the frame renderer's picking pass under
// their pick names, and clicks read back from the GL selection buffer.
#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/Camera.h"
#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "editor/Editor.h"
#include "editor/EditorEntity.h"
#include "editor/WorldEditor.h"
#include "gfx/RenderDevice.h"
#include "world/FrameRenderer.h"

#include <gtest/gtest.h>

namespace
{
class EditorPickGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir.MakeDir("bin");
        dir.MakeDir("maps");
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        g_EngineTimer = &timer;
        for (auto [name, value] : {std::pair{"engine", "editor"},
                                   {"vid_fullscreen", "0"},
                                   {"vid_res", "640x480"},
                                   {"ed_renderentities", "1"}})
        {
            core.varSystem.CreateVar(name, value, 0, nullptr);
            core.varSystem.SetVar(name, value);
        }
        initialised = device.Init();
        if (!initialised)
            GTEST_SKIP() << "no GL window";
        g_RenderDevice = &device;
        InstallFrameRenderer(&device, &renderer);
        ASSERT_TRUE(editor.Init());
        ASSERT_TRUE(editor.NewMap());
        editor.SetEditMode(1);
        map = editor.GetMapWorld();
        CCamera* camera = editor.GetDefaultCamera();
        ASSERT_NE(camera, nullptr);
        camera->SetPosition(vector3(0, 0, 60));
        camera->SetDirection(vector3(0, 0, -1));
    }
    void TearDown() override
    {
        if (initialised)
        {
            editor.Shutdown();
            InstallFrameRenderer(&device, nullptr);
            device.Shutdown();
        }
        g_RenderDevice = nullptr;
        g_EngineTimer = nullptr;
        g_FileManager = nullptr;
    }
    CEditorEntity* Box(const char* name, const vector3& at, float size)
    {
        auto* e = static_cast<CEditorEntity*>(map->CreateEntity(name, true));
        e->SetPosition(at);
        e->SetEdDrawSize(size);
        return e;
    }
    // The window point (y from the top) where the camera shows a world point.
    void ScreenOf(const vector3& p, int& x, int& y)
    {
        CCamera* camera = editor.GetDefaultCamera();
        const vector3 ndc =
            (camera->GetProjectionMatrix() * camera->GetViewMatrix()).TransformPoint(p);
        x = int((ndc.x + 1.0f) * 0.5f * float(device.GetWidth()));
        y = int((1.0f - ndc.y) * 0.5f * float(device.GetHeight()));
    }
    int CentreX() const { return device.GetWidth() / 2; }
    int CentreY() const { return device.GetHeight() / 2; }

    CoreSystems core;
    CaptureConsole console;
    TempDir dir;
    CFileManager files;
    CEngineTimer timer;
    CRenderDevice device;
    CWorldFrameRenderer renderer;
    CEditor editor;
    CWorldEditor* map = nullptr;
    bool initialised = false;
};

TEST_F(EditorPickGLTest, AClickSelectsTheBoxUnderItAndTheLaterOfTwoAtOneDepth)
{
    CEditorEntity* left = Box("left", vector3(-20, 0, 0), 4);
    CEditorEntity* first = Box("first", vector3(0, 0, 0), 4);
    CEditorEntity* second = Box("second", vector3(0, 0, 0), 4);
    editor.Pick(CentreX(), CentreY());
    EXPECT_EQ(editor.GetSelectedObject(), second);
    // Off every box: nothing.
    editor.Pick(5, 5);
    EXPECT_EQ(editor.GetSelection(), nullptr);
    // The box to the left of the centre, where it shows on the screen.
    int x = 0, y = 0;
    ScreenOf(vector3(-20, 0, 0), x, y);
    ASSERT_LT(x, CentreX() - 20);
    editor.Pick(x, y);
    EXPECT_EQ(editor.GetSelectedObject(), left);
    EXPECT_NE(first->GetPickID(), 0);
}

TEST_F(EditorPickGLTest, AClientModelWithAttachmentsStaysClickable)
{
    CEditorEntity* e = Box("model", vector3(0, 0, 0), 4);
    CEditorEntity* holder = Box("holder", vector3(100, 0, 0), 1);
    CEntityObject* attachment = e->CreateObject("part");
    ASSERT_NE(attachment, nullptr);
    ASSERT_TRUE(e->AttachObject(attachment));
    e->SetEdDrawType(EdEntDraw_ClientModel);
    e->boundsMin = vector3(-4, -4, -4);
    e->boundsMax = vector3(4, 4, 4);
    editor.Pick(CentreX(), CentreY());
    EXPECT_EQ(editor.GetSelectedObject(), e);
    EXPECT_NE(holder->GetPickID(), 0);
}
} // namespace
