#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/FileManager.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "gfx/Mesh.h"
#include "world/Entity.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/WorldServices.h"

#include <gtest/gtest.h>

namespace
{
class CEditorSelectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir.MakeDir("bin");
        dir.MakeDir("maps");
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        ASSERT_TRUE(editor.Init());
        ASSERT_TRUE(editor.NewMap());
        map = editor.GetMapWorld();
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
    CWorldEditor* map = nullptr;
    bool shutDown = false;
};

TEST_F(CEditorSelectionTest, HandleIdsCountUpAndAreNeverReused)
{
    CEntity* a = map->CreateEntity("a", true);
    CEntity* b = map->CreateEntity("b", true);
    ASSERT_NE(a->GetPickID(), 0);
    EXPECT_EQ(b->GetPickID(), a->GetPickID() + 1);
    EXPECT_EQ(static_cast<uint32_t>(b->GetPickID()), editor.GetSelHandleCounter());
    map->DestroyEntity(a);
    CEntity* c = map->CreateEntity("c", true);
    EXPECT_EQ(c->GetPickID(), b->GetPickID() + 1);
}

TEST_F(CEditorSelectionTest, SelectionFollowsObjectsAndGoesWithTheirHandle)
{
    CEntity* e = map->CreateEntity("e", true);
    CLight* light = map->CreateLight("l", LIGHT_POINT, true);
    editor.SelectObject(e);
    EXPECT_EQ(editor.GetSelectedObject(), e);
    EXPECT_TRUE(editor.IsSelectedObjType(WorldObj_Entity));
    EXPECT_FALSE(editor.IsSelectedObjType(WorldObj_Light));

    // An object without a handle leaves the selection as it is.
    CLight loose(LIGHT_POINT);
    editor.SelectObject(&loose);
    EXPECT_EQ(editor.GetSelectedObject(), e);
    ASSERT_NE(light->pickHandle, nullptr);
    editor.SelectObject(light);
    EXPECT_TRUE(editor.IsSelectedObjType(WorldObj_Light));
    editor.SelectObject(e);

    // The selected object destroyed: its handle goes, and the selection with it.
    map->DestroyEntity(e);
    EXPECT_EQ(editor.GetSelection(), nullptr);
    EXPECT_EQ(editor.GetSelectedObject(), nullptr);
    EXPECT_FALSE(editor.IsSelectedObjType(WorldObj_Entity));
    editor.SelectObject(light);
    editor.SelectObject(nullptr);
    EXPECT_EQ(editor.GetSelection(), nullptr);
}

TEST_F(CEditorSelectionTest, MeshAndSubMeshHandlesLeadToTheirWorldObject)
{
    CStaticMesh* floor = map->CreateStaticMesh("floor", true);
    ASSERT_NE(floor, nullptr);
    CMesh* mesh = floor->CreateMesh();
    ASSERT_NE(mesh, nullptr);
    CSubMesh* sub = mesh->CreateSubMesh();
    ASSERT_NE(sub, nullptr);
    SelHandle* meshHandle = editor.CreateSelHandle(SELHANDLE_MESH, mesh);
    SelHandle* subHandle = editor.CreateSelHandle(SELHANDLE_SUBMESH, sub);
    editor.SelectHandle(meshHandle);
    EXPECT_EQ(editor.GetSelectedObject(), floor);
    EXPECT_TRUE(editor.IsSelectedObjType(WorldObj_StaticMesh));
    editor.SelectHandle(subHandle);
    EXPECT_EQ(editor.GetSelectedObject(), floor);
    editor.FreeSelHandle(subHandle);
    EXPECT_EQ(editor.GetSelection(), nullptr);
    editor.FreeSelHandle(meshHandle);
    editor.FreeSelHandle(nullptr);
}

TEST_F(CEditorSelectionTest, TheProviderIsTheEditorsWhileItRuns)
{
    ASSERT_NE(GetSelHandleProvider(), nullptr);
    CEntity* e = map->CreateEntity("e", true);
    EXPECT_NE(e->pickHandle, nullptr);
    editor.Shutdown();
    shutDown = true;
    EXPECT_EQ(GetSelHandleProvider(), nullptr);
}
} // namespace

namespace
{
TEST_F(CEditorSelectionTest, ToggleLightEditNeedsASelectedLight)
{
    CEntity* thing = map->CreateEntity("thing", true);
    CLight* light = map->CreateLight("l", LIGHT_POINT, true);
    editor.SelectObject(thing);
    core.Run("togglelightedit");
    EXPECT_EQ(editor.GetEditMode(), 1);
    EXPECT_EQ(editor.GetSelectedObject(), thing);

    editor.SelectObject(light);
    core.Run("togglelightedit");
    EXPECT_EQ(editor.GetEditMode(), 3);
    EXPECT_EQ(editor.GetEditedLight(), light);
    EXPECT_EQ(editor.GetSelection(), nullptr);
    core.Run("togglelightedit");
    EXPECT_EQ(editor.GetEditMode(), 1);
    EXPECT_EQ(editor.GetEditedLight(), nullptr);
}

TEST_F(CEditorSelectionTest, ModeChangesAndClosingClearTheSelection)
{
    CEntity* e = map->CreateEntity("e", true);
    editor.SelectObject(e);
    EXPECT_TRUE(editor.SetEditMode(2));
    EXPECT_EQ(editor.GetSelection(), nullptr);
    editor.SetEditMode(1);
    editor.SelectObject(e);
    editor.CloseMap();
    EXPECT_EQ(editor.GetSelection(), nullptr);
}
} // namespace
