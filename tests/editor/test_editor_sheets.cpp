#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/Camera.h"
#include "common/FileManager.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/ObjectProperties.h"
#include "world/Sector.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class CEditorSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir.MakeDir("bin");
        dir.MakeDir("maps");
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        core.varSystem.CreateVar("ed_worldsizex", "1000", 0, nullptr);
        core.varSystem.CreateVar("ed_worldsizey", "500", 0, nullptr);
        core.varSystem.CreateVar("ed_worldsizez", "1000", 0, nullptr);
        ASSERT_TRUE(editor.Init());
        ASSERT_TRUE(editor.NewMap());
    }
    void TearDown() override
    {
        editor.Shutdown();
        g_FileManager = nullptr;
    }

    CoreSystems core;
    CaptureConsole console;
    TempDir dir;
    CFileManager files;
    CEditor editor;
};

TEST_F(CEditorSheetTest, MapSheetValuesSurviveSaveAndLoad)
{
    CObjectProperties sheet;
    editor.MapGetProperties(&sheet);
    EXPECT_EQ(sheet.GetValI("Map", "Difficulty3 Play Time"), -1);
    EXPECT_STREQ(sheet.GetValS("Map", "Map Title"), "Untitled");
    sheet.SetValI("Map", "Difficulty3 Play Time", 600);
    sheet.SetValS("Map", "Map Title", "Caves");
    sheet.SetValVec3("World", "Size", vector3(3000, 800, 4000));
    editor.MapSetProperties(&sheet);
    ASSERT_TRUE(editor.MapSave("caves"));
    ASSERT_TRUE(editor.MapLoad("caves"));
    EXPECT_EQ(editor.GetDefaultCamera()->GetPosition(), vector3(0, 10, 0));

    CObjectProperties loaded;
    editor.MapGetProperties(&loaded);
    EXPECT_EQ(loaded.GetValI("Map", "Difficulty3 Play Time"), 600);
    EXPECT_EQ(loaded.GetValI("Map", "Difficulty0 Play Time"), -1);
    EXPECT_STREQ(loaded.GetValS("Map", "Map Title"), "Caves");
    EXPECT_STREQ(loaded.GetValS("Map", "FileName"), "caves");
    EXPECT_EQ(loaded.GetValVec3("World", "Size"), vector3(3000, 800, 4000));
}

TEST_F(CEditorSheetTest, OnlyModifiedValuesApply)
{
    CWorldEditor* map = editor.GetMapWorld();
    CObjectProperties sheet;
    editor.MapGetProperties(&sheet);
    map->SetGravity(vector3(0, -100, 0));
    sheet.SetValF("FogOfWar", "FogEnd", 900);
    editor.MapSetProperties(&sheet);
    EXPECT_EQ(map->fogOfWarEnd, 900.0f);
    EXPECT_EQ(map->GetGravity(), vector3(0, -100, 0));
    EXPECT_STREQ(editor.GetMapName(), "");
    sheet.SetValVec3("World", "Gravity", vector3(0, -50, 0));
    sheet.SetValF("FogOfWar", "FogStart", 120);
    editor.MapSetProperties(&sheet);
    EXPECT_EQ(map->GetGravity(), vector3(0, -50, 0));
    EXPECT_EQ(map->fogOfWarStart, 120.0f);
    editor.MapSetProperties(nullptr);
}

TEST_F(CEditorSheetTest, SizeBelowTheObjectsKeepsTheirExtent)
{
    CWorldEditor* map = editor.GetMapWorld();
    CStaticMesh* wide = map->CreateStaticMesh("wide", true);
    ASSERT_NE(wide, nullptr);
    wide->boundsMin = vector3(-2000, 0, 0);
    wide->boundsMax = vector3(2000, 10, 10);
    CObjectProperties sheet;
    editor.MapGetProperties(&sheet);
    sheet.SetValVec3("World", "Size", vector3(100, 100, 100));
    editor.MapSetProperties(&sheet);
    EXPECT_EQ(editor.GetHeaderWorldSize(), vector3(4000, 100, 100));
}

TEST_F(CEditorSheetTest, StatisticsAreReadOnlyCounts)
{
    CWorldEditor* map = editor.GetMapWorld();
    map->CreateLight("lamp", LIGHT_POINT, true);
    map->CreateStaticMesh("floor", true);
    map->CreateStaticMesh("box", true);
    map->CreateEntity("e", true);
    CObjectProperties sheet;
    editor.MapGetProperties(&sheet);
    EXPECT_EQ(sheet.GetValI("Statistics", "Lights"), 1);
    EXPECT_EQ(sheet.GetValI("Statistics", "WorldMeshes"), 2);
    EXPECT_EQ(sheet.GetValI("Statistics", "Entities"), 1);
    EXPECT_EQ(sheet.GetValI("Statistics", "Billboards"), 0);
    for (int i = 0; i < sheet.GetPropertiesNum(); ++i)
    {
        const bool stat = std::string(sheet.GetPropertyCategory(i)) == "Statistics";
        EXPECT_EQ(sheet.GetPropertyFlags(i), stat ? 2 : 1) << sheet.GetPropertyName(i);
    }
    EXPECT_EQ(sheet.GetPropertiesNum(), 20);
}

TEST_F(CEditorSheetTest, SectorSheetOfTheCamerasSector)
{
    CObjectProperties sheet;
    editor.SectorGetProperties(&sheet);
    EXPECT_STREQ(sheet.GetValS("Sector", "Name"), "GlobalWorldSector");
    sheet.SetValColor("Sector", "AmbientColor", color4(0.3f, 0.3f, 0.32f, 1));
    editor.SectorSetProperties(&sheet);
    ASSERT_TRUE(editor.MapSave("room"));
    ASSERT_TRUE(editor.MapLoad("room"));
    CObjectProperties loaded;
    editor.SectorGetProperties(&loaded);
    const color4 c = loaded.GetValColor("Sector", "AmbientColor");
    EXPECT_EQ(c.r, 0.3f);
    EXPECT_EQ(c.b, 0.32f);

    // A camera outside every sector: an empty sheet, and setting changes nothing.
    editor.GetDefaultCamera()->SetPosition(vector3(1e6f, 0, 0));
    editor.SectorGetProperties(&loaded);
    EXPECT_EQ(loaded.GetPropertiesNum(), 0);
    editor.SectorSetProperties(&sheet);
}
} // namespace
