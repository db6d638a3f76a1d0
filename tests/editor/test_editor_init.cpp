// CEditor::Init when a step of the model editor's world fails: false with the step's
// message, no "Initialized", and a Shutdown after it frees what the steps before made.
#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/FileManager.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
enum class Failure
{
    None,
    WorldInit,
    Sector,
    Camera,
};

// A world failing at one step.
class FailingWorld : public CWorldEditor
{
public:
    explicit FailingWorld(Failure f) : failure(f) {}
    bool Init() override
    {
        if (failure == Failure::WorldInit || !CWorldEditor::Init())
            return false;
        // The name is taken before the editor asks for its camera.
        if (failure == Failure::Camera)
            CreateCamera("default");
        return true;
    }
    CSector* CreateSector(const char* name) override
    {
        return failure == Failure::Sector ? nullptr : CWorldEditor::CreateSector(name);
    }

private:
    Failure failure;
};

class FailingEditor : public CEditor
{
public:
    Failure failure = Failure::None;
    CWorld* CreateWorld() override
    {
        auto* made = new FailingWorld(failure);
        made->poolManager = &objectPools;
        return made;
    }
};

class CEditorInitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir.MakeDir("bin");
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
    }
    void TearDown() override { g_FileManager = nullptr; }

    CoreSystems core;
    CaptureConsole console;
    TempDir dir;
    CFileManager files;
};

TEST_F(CEditorInitTest, AFailedStepAnswersFalseWithItsMessage)
{
    const struct
    {
        Failure failure;
        const char* message;
    } cases[] = {
        {Failure::WorldInit, "Failed to initialize the world\n"},
        {Failure::Sector, "Editor: Failed to create the global world sector\n"},
        {Failure::Camera, "Editor: Couldn't create default camera.\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        console.text.clear();
        FailingEditor editor;
        editor.failure = c.failure;
        EXPECT_FALSE(editor.Init());
        EXPECT_NE(console.text.find(c.message), std::string::npos) << console.text;
        EXPECT_EQ(console.text.find("Initialized"), std::string::npos) << console.text;
        // The editor's variables came before the failed step; Shutdown removes them again
        // and frees the half-made world (the leak check sees the rest).
        EXPECT_NE(core.varSystem.FindVar("ed_worldsizex"), nullptr);
        editor.Shutdown();
        EXPECT_EQ(core.varSystem.FindVar("ed_worldsizex"), nullptr);
        EXPECT_EQ(editor.GetModelWorld(), nullptr);
    }
}

TEST_F(CEditorInitTest, WithEveryStepDoneItReportsInitialized)
{
    FailingEditor editor;
    ASSERT_TRUE(editor.Init());
    EXPECT_NE(console.text.find("Editor: Initialized\n"), std::string::npos) << console.text;
    ASSERT_NE(editor.GetModelWorld(), nullptr);
    EXPECT_NE(editor.GetModelCamera(), nullptr);
    editor.Shutdown();
}
} // namespace
