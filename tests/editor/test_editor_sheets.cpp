/*
 * Checks the editor's property sheets by round trips. A get call fills a CObjectProperties, the
 * test changes values in it, a set call hands it back, and the test then compares the world itself
 * or a sheet read again, in several cases after saving and loading the map. The base fixture
 * starts a CEditor on a temporary directory with a new map for each test. The derived fixture
 * first registers the fog and sky families, which have to be in place before the editor starts and
 * stay until it has shut down.
 */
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
#include "world/RenderableFamilies.h"
#include "world/FogSkyFamilies.h"
#include "world/Sector.h"
#include "world/SkyObject.h"
#include "world/VolumetricFog.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class CEditorSheetTest : public ::testing::Test
{
protected:
    // A failed ASSERT here skips the test body, but GoogleTest still runs TearDown.
    void SetUp() override
    {
        dir.MakeDir("bin");
        dir.MakeDir("maps");
        // The global points at a fixture member, so TearDown has to clear it before that member is
        // destroyed.
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        // The world size variables exist before Init and NewMap run, with 1000 x 500 x 1000 as
        // their values.
        core.varSystem.CreateVar("ed_worldsizex", "1000", 0, nullptr);
        core.varSystem.CreateVar("ed_worldsizey", "500", 0, nullptr);
        core.varSystem.CreateVar("ed_worldsizez", "1000", 0, nullptr);
        ASSERT_TRUE(editor.Init());
        ASSERT_TRUE(editor.NewMap());
    }
    void TearDown() override
    {
        // The editor shuts down while the file manager is still reachable through the global; the
        // pointer is cleared only afterwards.
        editor.Shutdown();
        g_FileManager = nullptr;
    }

    // Members are destroyed in reverse order, so the editor goes first and the core systems it
    // runs on go last.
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
    // A play time that was never set reads as -1, not 0.
    EXPECT_EQ(sheet.GetValI("Map", "Difficulty3 Play Time"), -1);
    EXPECT_STREQ(sheet.GetValS("Map", "Map Title"), "Untitled");
    sheet.SetValI("Map", "Difficulty3 Play Time", 600);
    sheet.SetValS("Map", "Map Title", "Caves");
    // Each axis differs from the 1000 x 500 x 1000 of the fixture, so a size that fell back to the
    // defaults on loading would be noticed.
    sheet.SetValVec3("World", "Size", vector3(3000, 800, 4000));
    editor.MapSetProperties(&sheet);
    ASSERT_TRUE(editor.MapSave("caves"));
    ASSERT_TRUE(editor.MapLoad("caves"));
    EXPECT_EQ(editor.GetDefaultCamera()->GetPosition(), vector3(0, 10, 0));

    CObjectProperties loaded;
    editor.MapGetProperties(&loaded);
    EXPECT_EQ(loaded.GetValI("Map", "Difficulty3 Play Time"), 600);
    // The neighbouring difficulty was not touched and has to keep its unset value through the
    // file.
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
    // Gravity changes behind the sheet's back: the sheet still holds the value read before.
    // Setting it with only FogEnd modified must leave -100 alone; writing every row would bring
    // the old gravity back.
    map->SetGravity(vector3(0, -100, 0));
    sheet.SetValF("FogOfWar", "FogEnd", 900);
    editor.MapSetProperties(&sheet);
    EXPECT_EQ(map->fogOfWarEnd, 900.0f);
    EXPECT_EQ(map->GetGravity(), vector3(0, -100, 0));
    EXPECT_STREQ(editor.GetMapName(), "");
    // The same sheet now has gravity marked as modified, so this time the value is applied over
    // the -100.
    sheet.SetValVec3("World", "Gravity", vector3(0, -50, 0));
    sheet.SetValF("FogOfWar", "FogStart", 120);
    editor.MapSetProperties(&sheet);
    EXPECT_EQ(map->GetGravity(), vector3(0, -50, 0));
    EXPECT_EQ(map->fogOfWarStart, 120.0f);
    // A null sheet has to be accepted; nothing is compared afterwards, so only a crash would fail
    // here.
    editor.MapSetProperties(nullptr);
}

TEST_F(CEditorSheetTest, SizeBelowTheObjectsKeepsTheirExtent)
{
    CWorldEditor* map = editor.GetMapWorld();
    CStaticMesh* wide = map->CreateStaticMesh("wide", true);
    ASSERT_NE(wide, nullptr);
    // The bounds are written directly, which gives the mesh an extent of 4000 x 10 x 10 without
    // any geometry.
    wide->boundsMin = vector3(-2000, 0, 0);
    wide->boundsMax = vector3(2000, 10, 10);
    CObjectProperties sheet;
    editor.MapGetProperties(&sheet);
    sheet.SetValVec3("World", "Size", vector3(100, 100, 100));
    editor.MapSetProperties(&sheet);
    // Each axis takes the larger of the requested size and the objects' extent: x is max(100,
    // 4000) = 4000, while y and z are max(100, 10) = 100.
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
        // Flag 2 marks the rows that cannot be set, flag 1 the ones that can; the category alone
        // decides which is expected.
        EXPECT_EQ(sheet.GetPropertyFlags(i), stat ? 2 : 1) << sheet.GetPropertyName(i);
    }
    // The total is fixed, so a row added to the map sheet has to be counted here too.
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
    // Compared exactly: the colour must pass through the file without rounding.
    EXPECT_EQ(c.r, 0.3f);
    EXPECT_EQ(c.b, 0.32f);

    // In the model editor, the sector of its own camera in its own world.
    ASSERT_TRUE(editor.SetEditMode(2));
    editor.SectorGetProperties(&loaded);
    EXPECT_STREQ(loaded.GetValS("Sector", "Name"), "GlobalWorldSector");
    // The model editor's world has its own ambient of 0.2; reading 0.3 here would mean the map's
    // sector was used.
    EXPECT_EQ(loaded.GetValColor("Sector", "AmbientColor").r, 0.2f);
    ASSERT_TRUE(editor.SetEditMode(1));

    // A camera outside every sector: an empty sheet, and setting changes nothing.
    editor.GetDefaultCamera()->SetPosition(vector3(1e6f, 0, 0));
    editor.SectorGetProperties(&loaded);
    // The sheet was full from the previous call, so zero rows also shows that the get call empties
    // it first.
    EXPECT_EQ(loaded.GetPropertiesNum(), 0);
    editor.SectorSetProperties(&sheet);
}

// The engine's fog and sky families, their materials left unloaded (no renderer here).
class CEditorGlobalSheetTest : public CEditorSheetTest
{
protected:
    void SetUp() override
    {
        InstallFogSkyFamilies();
        for (int family : {FAMILY_SKY, FAMILY_VOLFOG})
        {
            // The table is copied, changed and registered again, so the family's other entries
            // stay as installed.
            RenderableFamily table = CWorldRenderable::GetFamily(family);
            table.prepare = [](CWorldObject*, int) { return true; };
            CWorldRenderable::SetFamily(family, table);
        }
        // The base set-up creates the editor and its map, so it runs after the families are ready.
        CEditorSheetTest::SetUp();
    }
    void TearDown() override
    {
        // Shutdown comes before the families are removed, in the reverse order of SetUp.
        CEditorSheetTest::TearDown();
        RemoveRenderableFamilies();
    }
};

TEST_F(CEditorGlobalSheetTest, SkyAndLayeredFogAreEnabledChangedAndRemovedBySheet)
{
    CObjectProperties sheet;
    editor.GetGlobalWorldObjsProperties(&sheet);
    EXPECT_FALSE(sheet.GetValB("Sky", "bEnabled"));
    EXPECT_FALSE(sheet.GetValB("Layered Fog", "bEnabled"));
    // With both switched off, the two bEnabled rows are the whole sheet.
    EXPECT_EQ(sheet.GetPropertiesNum(), 2);

    // Enabling makes a sky of the listed kind (a box without a kind) and a layered fog.
    sheet.SetValB("Sky", "bEnabled", true);
    sheet.SetValB("Layered Fog", "bEnabled", true);
    editor.SetGlobalWorldObjsProperties(&sheet);
    auto* sky = static_cast<CSkyObject*>(editor.FindSky());
    CWorldObject* fog = editor.FindLayeredFog();
    ASSERT_NE(sky, nullptr);
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(sky->GetKind(), SKY_BOX);
    EXPECT_STREQ(sky->GetName(), "Sky");
    EXPECT_STREQ(fog->GetName(), "LayeredFog");
    // A fog of another kind is no layered fog.
    CWorldObject* other = editor.GetMapWorld()->CreateVolFog("war", VOLFOG_FOG_OF_WAR, true);
    ASSERT_NE(other, nullptr);
    editor.GetMapWorld()->LinkObject(other, false);
    EXPECT_EQ(editor.FindLayeredFog(), fog);

    // The objects' own rows follow their switch; a modified value reaches the object.
    editor.GetGlobalWorldObjsProperties(&sheet);
    EXPECT_TRUE(sheet.GetValB("Sky", "bEnabled"));
    EXPECT_TRUE(sheet.IsValid("Sky", "Height"));
    EXPECT_TRUE(sheet.GetValB("Layered Fog", "bEnabled"));
    EXPECT_TRUE(sheet.IsValid("Layered Fog", "FogDensity"));
    sheet.SetValF("Sky", "Height", 250.0f);
    sheet.SetValF("Layered Fog", "FogDensity", 0.75f);
    editor.SetGlobalWorldObjsProperties(&sheet);
    // The same pointer: changing a value edits the existing sky and does not build a new one.
    EXPECT_EQ(editor.FindSky(), sky);
    EXPECT_EQ(sky->height, 250.0f);
    EXPECT_EQ(static_cast<CVolumetricFog*>(fog)->fogDensity, 0.75f);

    // Saved and loaded, both are there again.
    ASSERT_TRUE(editor.MapSave("sky"));
    ASSERT_TRUE(editor.MapLoad("sky"));
    editor.GetGlobalWorldObjsProperties(&sheet);
    EXPECT_TRUE(sheet.GetValB("Sky", "bEnabled"));
    EXPECT_TRUE(sheet.GetValB("Layered Fog", "bEnabled"));
    EXPECT_EQ(sheet.GetValF("Layered Fog", "FogDensity"), 0.75f);

    // Another kind replaces the sky; switched off, both go and the fog of war stays.
    sheet.SetValEnum("Sky", "Type", SKY_SPHERE);
    editor.SetGlobalWorldObjsProperties(&sheet);
    // Fetched again, since the load and the change of kind both leave the earlier pointer stale.
    sky = static_cast<CSkyObject*>(editor.FindSky());
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->GetKind(), SKY_SPHERE);
    editor.GetGlobalWorldObjsProperties(&sheet);
    sheet.SetValB("Sky", "bEnabled", false);
    sheet.SetValB("Layered Fog", "bEnabled", false);
    editor.SetGlobalWorldObjsProperties(&sheet);
    EXPECT_EQ(editor.FindSky(), nullptr);
    EXPECT_EQ(editor.FindLayeredFog(), nullptr);
    // The one left is the fog of war, which also came through the save and load above.
    EXPECT_EQ(editor.GetMapWorld()->volumetricFogs.GetCount(), 1);
    EXPECT_EQ(editor.GetMapWorld()->skies.GetCount(), 0);
}
} // namespace
