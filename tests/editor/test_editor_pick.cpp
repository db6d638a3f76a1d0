// Picking: the rules that choose a hit record, and what a click makes of the records.
#include "EditorInputFixture.h"

#include "gfx/Mesh.h"
#include "world/Entity.h"
#include "world/MeshObject.h"

namespace
{
std::vector<uint32_t> Records(std::initializer_list<uint32_t> depths)
{
    std::vector<uint32_t> r;
    uint32_t name = 1;
    for (uint32_t d : depths)
        r.insert(r.end(), {1u, d, d, name++});
    return r;
}

TEST(PickHitRules, NearestHitAndNextHitBehind)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> records;
        int nearest;
        int current;
        int behind;
    };
    const Case cases[] = {
        {"one record", Records({500}), 0, 0, 0},
        {"the smallest depth", Records({500, 100, 300}), 1, 1, 2},
        {"equal depths: the later record", Records({200, 200, 900}), 1, 1, 2},
        // Depths compare unsigned: the top bit set is far, not negative.
        {"unsigned depths", Records({0x80000000u, 0x7fffffffu}), 1, 1, 0},
        {"behind the deepest: record 0", Records({100, 300, 200}), 0, 1, 0},
        {"behind the middle", Records({100, 300, 200}), 0, 2, 1},
        {"behind the nearest", Records({400, 100, 300, 200}), 1, 1, 3},
        {"equal depths behind: the later", Records({100, 300, 300}), 0, 0, 2},
        // Record 0 in front of the current one does not stop the walk.
        {"behind record 0", Records({100, 300, 200}), 0, 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int count = int(c.records.size() / 4);
        EXPECT_EQ(PickNearestHit(c.records.data(), count), c.nearest);
        EXPECT_EQ(PickNextHitBehind(c.records.data(), count, c.current), c.behind);
    }
}

TEST_F(EditorInputTest, OfTwoThingsAtOneDepthTheOneDrawnLaterIsPicked)
{
    CEntity* first = map->CreateEntity("first", true);
    CEntity* second = map->CreateEntity("second", true);
    picks.world = {{100, uint32_t(first->GetPickID())}, {100, uint32_t(second->GetPickID())}};
    editor.Pick(10, 10);
    EXPECT_EQ(editor.GetSelectedObject(), second);
    // Clicking a selected entity again clears the selection; nothing hit clears it too.
    editor.Pick(10, 10);
    EXPECT_EQ(editor.GetSelection(), nullptr);
    editor.SelectObject(first);
    picks.world.clear();
    editor.Pick(10, 10);
    EXPECT_EQ(editor.GetSelection(), nullptr);
    // A name no handle has selects nothing.
    picks.world = {{100, 999999}};
    editor.Pick(10, 10);
    EXPECT_EQ(editor.GetSelection(), nullptr);
}

TEST_F(EditorInputTest, ClicksOnTheSelectedMeshWalkBehindIt)
{
    CStaticMesh* object = map->CreateStaticMesh("stack", true);
    CMesh* meshes[3] = {object->CreateMesh(), object->CreateMesh(), object->CreateMesh()};
    for (CMesh* m : meshes)
        ASSERT_TRUE(m && m->selHandle);
    // The mesh records in draw order: the middle one nearest, then the last, the first.
    picks.world = {{300, uint32_t(meshes[0]->GetEditorId())},
                   {100, uint32_t(meshes[1]->GetEditorId())},
                   {200, uint32_t(meshes[2]->GetEditorId())}};
    editor.Pick(5, 5);
    EXPECT_EQ(editor.GetSelection(), meshes[1]->selHandle);
    editor.Pick(5, 5);
    EXPECT_EQ(editor.GetSelection(), meshes[2]->selHandle);
    // The nearest hit is no longer the selection: a plain pick of it.
    editor.Pick(5, 5);
    EXPECT_EQ(editor.GetSelection(), meshes[1]->selHandle);
    // A sub-mesh walks as well; with one hit there is nothing behind and it is cleared.
    CSubMesh* sub =
        meshes[0]->GetSubMeshCount() ? meshes[0]->GetSubMesh(0) : meshes[0]->CreateSubMesh();
    ASSERT_TRUE(sub && sub->selHandle);
    picks.world = {{50, uint32_t(sub->GetEditorId())}};
    editor.Pick(5, 5);
    EXPECT_EQ(editor.GetSelection(), sub->selHandle);
    editor.Pick(5, 5);
    EXPECT_EQ(editor.GetSelection(), nullptr);
}

TEST_F(EditorInputTest, WayPointsAreChosenWithCtrlAndLetGoWithout)
{
    CPath* path = PathWithPoints(3);
    const uint32_t id = uint32_t(path->GetPickID());
    struct Case
    {
        const char* what;
        int pointBefore;
        bool ctrl;
        std::vector<Hit> world;
        std::vector<Hit> points;
        bool pathSelected;
        int pointAfter;
    };
    // Way point hits are named index + 1.
    const Case cases[] = {
        {"Ctrl on the path picks the nearest point",
         -1,
         true,
         {{10, id}},
         {{9, 1}, {4, 3}},
         true,
         2},
        {"Ctrl on the path off every point lets it go", 1, true, {{10, id}}, {}, true, -1},
        {"without Ctrl the point is let go", 2, false, {{10, id}}, {{4, 3}}, true, -1},
        {"without Ctrl and no point the path goes", -1, false, {{10, id}}, {}, false, -1},
        {"nothing hit: the point goes first", 1, false, {}, {}, true, -1},
        {"nothing hit, no point: the path goes", -1, false, {}, {}, false, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        editor.SelectObject(path);
        path->SelectPoint(c.pointBefore);
        editor.HandleKeyEvent(Key(306, c.ctrl));
        TakeLog();
        picks.world = c.world;
        picks.points = c.points;
        editor.Pick(5, 5);
        EXPECT_EQ(editor.GetSelectedObject() == path, c.pathSelected);
        EXPECT_EQ(path->selectedPoint, c.pointAfter);
        EXPECT_EQ(TakeLog(), "changepoint;");
    }
    // A path newly picked with Ctrl gets its way point at once.
    editor.SelectObject(nullptr);
    path->SelectPoint(-1);
    editor.HandleKeyEvent(Key(306, true));
    TakeLog();
    picks.world = {{10, id}};
    picks.points = {{3, 2}};
    editor.Pick(5, 5);
    EXPECT_EQ(editor.GetSelectedObject(), path);
    EXPECT_EQ(path->selectedPoint, 1);
    EXPECT_EQ(TakeLog(), "changepoint;");
    // Without Ctrl a newly picked path asks nothing of its points.
    editor.HandleKeyEvent(Key(306, false));
    editor.SelectObject(nullptr);
    const int passes = picks.pathPasses;
    editor.Pick(5, 5);
    EXPECT_EQ(picks.pathPasses, passes);
    EXPECT_EQ(TakeLog(), "key 306 0;");
}

TEST_F(EditorInputTest, SelectPointTakesOnlyIndicesOfThePath)
{
    CPath* path = PathWithPoints(2);
    for (int index : {1, -1, 0})
    {
        path->SelectPoint(index);
        EXPECT_EQ(path->selectedPoint, index);
    }
    for (int index : {2, -2, 100})
    {
        path->SelectPoint(index);
        EXPECT_EQ(path->selectedPoint, 0);
    }
}

TEST_F(EditorInputTest, NothingIsPickedWithoutAMapOrDuringAPathTest)
{
    CEntity* e = map->CreateEntity("e", true);
    picks.world = {{1, uint32_t(e->GetPickID())}};
    editor.SelectObject(PathWithPoints(2));
    editor.PathTest();
    ASSERT_TRUE(editor.IsPathTestRunning());
    editor.Pick(5, 5);
    EXPECT_TRUE(editor.IsSelectedObjType(WorldObj_Path));
    editor.StopPathTest();
    editor.CloseMap();
    editor.Pick(5, 5);
    EXPECT_EQ(editor.GetSelection(), nullptr);
}

TEST_F(EditorInputTest, HandlesAreFoundByIdThroughMeshesFirst)
{
    CStaticMesh* object = map->CreateStaticMesh("walls", true);
    CMesh* mesh = object->CreateMesh();
    CEntity* e = map->CreateEntity("e", true);
    CLight* light = map->CreateLight("l", LIGHT_POINT, true);
    ASSERT_TRUE(mesh && mesh->selHandle && light);
    EXPECT_EQ(map->FindHandleById(mesh->GetEditorId()), mesh->selHandle);
    EXPECT_EQ(map->FindHandleById(e->GetPickID()), e->pickHandle);
    EXPECT_EQ(map->FindHandleById(light->GetPickID()), light->pickHandle);
    EXPECT_EQ(map->FindHandleById(0), nullptr);
    EXPECT_EQ(map->FindHandleById(int32_t(editor.GetSelHandleCounter() + 1)), nullptr);
}
} // namespace
