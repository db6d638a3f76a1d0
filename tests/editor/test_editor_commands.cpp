#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/Camera.h"
#include "common/FileManager.h"
#include "common/Params.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "world/Light.h"
#include "world/Sector.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class CEditorCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir.MakeDir("bin");
        dir.MakeDir("maps");
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        ASSERT_TRUE(editor.Init());
    }
    void TearDown() override
    {
        if (!shutDown)
            editor.Shutdown();
        g_FileManager = nullptr;
    }

    CoreSystems core;
    CaptureConsole console;
    TempDir dir;
    CFileManager files;
    CEditor editor;
    bool shutDown = false;
};

TEST_F(CEditorCommandTest, InitCreatesTheVariablesAndShutdownRemovesMostOfThem)
{
    const struct
    {
        const char* name;
        const char* value;
        int flags;
        bool kept;
    } rows[] = {
        {"mouse_sensitivity", "5", 9, false},
        {"forwardspeed", "200", 9, false},
        {"yawspeed", "140", 9, false},
        {"ed_worldsizex", "20000", 1, false},
        {"ed_worldsizey", "1000", 1, false},
        {"ed_mapbuild_defshader", "DiffLighting", 1, true},
        {"ed_updatetransctrls", "1", 1, false},
        {"ed_pauseworld", "0", 1, true},
        {"show_fps", "1", 1, true},
        {"fogofwar", "1", 1, true},
        {"ed_showgrid", "1", 9, true},
    };
    for (const auto& row : rows)
    {
        CVar* var = core.varSystem.FindVar(row.name);
        ASSERT_NE(var, nullptr) << row.name;
        EXPECT_STREQ(var->value, row.value) << row.name;
        EXPECT_EQ(var->flags & 9, row.flags) << row.name;
    }
    EXPECT_TRUE(console.text.find("Initialized\n") != std::string::npos);
    editor.Shutdown();
    shutDown = true;
    for (const auto& row : rows)
        EXPECT_EQ(core.varSystem.FindVar(row.name) != nullptr, row.kept) << row.name;
    EXPECT_EQ(g_CmdSystem->FindCommand("new"), nullptr);
    EXPECT_EQ(g_CmdSystem->FindCommand("+forward"), nullptr);
}

TEST_F(CEditorCommandTest, ModelEditorWorldIsReadyAfterInit)
{
    CWorldEditor* model = editor.GetModelWorld();
    ASSERT_NE(model, nullptr);
    CSector* global = model->FindSector("GlobalWorldSector");
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->GetAmbientColor().r, 0.2f);
    ASSERT_NE(editor.GetModelCamera(), nullptr);
    EXPECT_EQ(editor.GetModelCamera()->GetPosition(), vector3(0, 10, 10));
    CLight* light = model->FindLight("light2");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetPosition(), vector3(20, 50, 20));
    EXPECT_EQ(light->castShadows, 1);
    EXPECT_EQ(light->range, 100.0f);
}

TEST_F(CEditorCommandTest, EditModesFollowTheOpenMap)
{
    EXPECT_EQ(editor.GetEditMode(), 0);
    EXPECT_TRUE(editor.SetEditMode(1));
    EXPECT_EQ(editor.GetEditMode(), 0);
    EXPECT_EQ(editor.GetActiveWorld(), nullptr);
    EXPECT_TRUE(editor.SetEditMode(2));
    EXPECT_EQ(editor.GetActiveWorld(), editor.GetModelWorld());
    EXPECT_EQ(editor.GetActiveCamera(), editor.GetModelCamera());

    core.Run("new");
    EXPECT_EQ(editor.GetEditMode(), 1);
    EXPECT_EQ(editor.GetActiveWorld(), editor.GetMapWorld());
    EXPECT_EQ(editor.GetActiveCamera(), editor.GetDefaultCamera());
    // The new map takes the variables' world size.
    EXPECT_EQ(editor.GetHeaderWorldSize(), vector3(20000, 1000, 20000));
    EXPECT_TRUE(editor.SetEditMode(3));
    EXPECT_EQ(editor.GetActiveWorld(), editor.GetMapWorld());
    editor.CloseMap();
    EXPECT_EQ(editor.GetEditMode(), 0);
}

TEST_F(CEditorCommandTest, HeldMovementCommandsSetAndClearTheirFlags)
{
    const struct
    {
        const char* name;
        int flag;
    } moves[] = {{"forward", CEditor::MOVE_FORWARD},
                 {"backward", CEditor::MOVE_BACKWARD},
                 {"turnleft", CEditor::MOVE_TURNLEFT},
                 {"turnright", CEditor::MOVE_TURNRIGHT},
                 {"lookup", CEditor::MOVE_LOOKUP},
                 {"lookdown", CEditor::MOVE_LOOKDOWN},
                 {"strafeleft", CEditor::MOVE_STRAFELEFT},
                 {"straferight", CEditor::MOVE_STRAFERIGHT},
                 {"moveup", CEditor::MOVE_UP},
                 {"movedown", CEditor::MOVE_DOWN},
                 {"freelook", CEditor::MOVE_FREELOOK}};
    for (const auto& m : moves)
    {
        core.Run((std::string("+") + m.name).c_str());
        for (const auto& other : moves)
            EXPECT_EQ(editor.IsMoveHeld(other.flag), other.flag == m.flag) << m.name;
        core.Run((std::string("-") + m.name).c_str());
        EXPECT_FALSE(editor.IsMoveHeld(m.flag)) << m.name;
    }
}

TEST_F(CEditorCommandTest, GenLodsWantsTwoWords)
{
    const char* usage = "usage: genlods <NumLODs> <ReductionValue>";
    for (const char* line : {"genlods", "genlods 2"})
    {
        console.text.clear();
        Params params;
        params.SetLine(line);
        params.Tokenize(" ");
        editor.GenLODs(&params);
        EXPECT_NE(console.text.find(usage), std::string::npos) << line;
    }
    // Out of range or without a map: nothing, and no usage line.
    for (const char* line : {"genlods 2 1", "genlods 0 0.5", "genlods 3 0.5"})
    {
        console.text.clear();
        Params params;
        params.SetLine(line);
        params.Tokenize(" ");
        editor.GenLODs(&params);
        EXPECT_EQ(console.text.find(usage), std::string::npos) << line;
    }
}
} // namespace
