#include "AllocationCount.h"
#include "CoreSystems.h"

#include "gfx/Mesh.h"
#include "world/Billboard.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/Model.h"
#include "world/Path.h"
#include "world/RenderQueue.h"
#include "world/WorldServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// A static model that counts the mesh updates the queue asks for.
struct CountingModel : CStaticModel
{
    void UpdateMeshes() override { ++updates; }
    int updates = 0;
};

std::unique_ptr<CStaticMesh> MeshObject(int meshes, const vector3& at)
{
    auto object = std::make_unique<CStaticMesh>();
    for (int i = 0; i < meshes; ++i)
        object->CreateMesh();
    object->SetPosition(at);
    return object;
}

std::unique_ptr<CBillboard> Board(const vector3& at)
{
    auto board = std::make_unique<CBillboard>();
    board->size = vector2(2, 2);
    board->UpdateBounds();
    board->SetPosition(at);
    return board;
}

void SetEditor(bool editor)
{
    WorldEngineHooks hooks;
    if (editor)
        hooks.engineKind = [] { return WORLD_ENGINE_EDITOR; };
    SetWorldEngineHooks(hooks);
}
} // namespace

TEST(CRenderQueue, QueuesMeshesAndBillboardsPerGroup)
{
    CRenderQueue queue;
    auto walls = MeshObject(2, vector3(0, 0, 0));
    CountingModel model;
    model.CreateMesh();
    auto first = Board(vector3(1, 0, 0));
    auto second = Board(vector3(2, 0, 0));
    CPointLight light;
    CPath path;

    EXPECT_FALSE(queue.Collect(walls.get(), true)); // no group open
    ASSERT_TRUE(queue.BeginGroup(nullptr));
    EXPECT_TRUE(queue.Collect(walls.get(), true));
    EXPECT_TRUE(queue.Collect(first.get(), true));
    // A refused duplicate queues nothing again.
    EXPECT_FALSE(queue.Collect(walls.get(), true));
    ASSERT_TRUE(queue.BeginGroup(nullptr));
    EXPECT_TRUE(queue.Collect(&light, true));
    EXPECT_FALSE(queue.Collect(&path, true));
    EXPECT_TRUE(queue.Collect(&model, true));
    EXPECT_TRUE(queue.Collect(second.get(), true));

    // One entry per mesh, in the order collected; the orders index the lists.
    ASSERT_EQ(queue.GetMeshCount(), 3);
    EXPECT_EQ(queue.GetMesh(0), walls->GetMesh(0));
    EXPECT_EQ(queue.GetMesh(1), walls->GetMesh(1));
    EXPECT_EQ(queue.GetMesh(2), model.GetMesh(0));
    EXPECT_EQ(queue.GetMesh(3), nullptr);
    ASSERT_EQ(queue.GetMeshOrderCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(queue.GetMeshOrder(i), i);
    ASSERT_EQ(queue.GetBillboardOrderCount(), 2);
    EXPECT_EQ(queue.GetBillboardOrder(1), 1);
    EXPECT_EQ(model.updates, 1);

    const CollectorGroup* g0 = queue.GetGroup(0);
    const CollectorGroup* g1 = queue.GetGroup(1);
    EXPECT_EQ(g0->count[COLLECT_QUEUED_MESHES], 2);
    EXPECT_EQ(g1->start[COLLECT_QUEUED_MESHES], 2);
    EXPECT_EQ(g1->count[COLLECT_QUEUED_MESHES], 1);
    EXPECT_EQ(g1->start[COLLECT_BILLBOARDS], 1);
    EXPECT_EQ(g1->count[COLLECT_LIGHTS], 1);
    EXPECT_EQ(queue.GetCount(COLLECT_MESHES), 2);

    // Without the refusal an object is filed, and its meshes queued, twice.
    EXPECT_TRUE(queue.Collect(walls.get(), false));
    EXPECT_EQ(queue.GetMeshCount(), 5);
    EXPECT_EQ(queue.GetGroup(1)->count[COLLECT_QUEUED_MESHES], 3);

    // Reset empties everything and keeps the storage.
    const int capacity = queue.meshes.GetCapacity();
    queue.Reset();
    EXPECT_EQ(queue.GetMeshCount(), 0);
    EXPECT_EQ(queue.GetMeshOrderCount(), 0);
    EXPECT_EQ(queue.GetBillboardOrderCount(), 0);
    EXPECT_EQ(queue.GetNumGroups(), 0);
    EXPECT_EQ(queue.meshes.GetCapacity(), capacity);
}

TEST(CRenderQueue, RenderOffAndHiddenInTheEditor)
{
    struct Case
    {
        const char* what;
        bool editor, render, hidden, queued;
    };
    const Case cases[] = {
        {"game, render off", false, false, false, false},
        {"game, shown", false, true, false, true},
        {"game, hidden in the editor only", false, true, true, true},
        {"editor, render off", true, false, false, true},
        {"editor, hidden", true, true, true, false},
    };
    for (const Case& c : cases)
    {
        SetEditor(c.editor);
        CRenderQueue queue;
        queue.BeginGroup(nullptr);
        auto mesh = MeshObject(2, vector3(0, 0, 0));
        mesh->render = c.render ? 1 : 0;
        mesh->hiddenInEditor = c.hidden ? 1 : 0;
        EXPECT_EQ(queue.Collect(mesh.get(), true), c.queued) << c.what;
        EXPECT_EQ(queue.GetCount(COLLECT_MESHES), c.queued ? 1 : 0) << c.what;
        EXPECT_EQ(queue.GetMeshCount(), c.queued ? 2 : 0) << c.what;
        EXPECT_EQ(queue.GetGroup(0)->count[COLLECT_QUEUED_MESHES], c.queued ? 2 : 0) << c.what;
    }
    // Hidden billboards are left out in the editor too, and kept in the game.
    auto board = Board(vector3(0, 0, 0));
    board->hiddenInEditor = 1;
    for (bool editor : {true, false})
    {
        SetEditor(editor);
        CRenderQueue queue;
        queue.BeginGroup(nullptr);
        EXPECT_EQ(queue.Collect(board.get(), true), !editor);
        EXPECT_EQ(queue.GetBillboardOrderCount(), editor ? 0 : 1);
    }
    SetEditor(false);
}

TEST(CRenderQueue, SortsOneGroupOrAll)
{
    CRenderQueue queue;
    // Group 0: meshes at 30 and 10; group 1: meshes at 40 and 20 (distances from 0).
    auto far0 = MeshObject(1, vector3(30, 0, 0));
    auto near0 = MeshObject(1, vector3(10, 0, 0));
    auto far1 = MeshObject(1, vector3(0, 40, 0));
    auto near1 = MeshObject(1, vector3(0, 0, -20));
    auto b30 = Board(vector3(30, 0, 0));
    auto b10 = Board(vector3(10, 0, 0));
    auto b40 = Board(vector3(40, 0, 0));
    auto b20 = Board(vector3(20, 0, 0));
    queue.BeginGroup(nullptr);
    queue.Collect(far0.get(), true);
    queue.Collect(near0.get(), true);
    queue.Collect(b30.get(), true);
    queue.Collect(b10.get(), true);
    queue.BeginGroup(nullptr);
    queue.Collect(far1.get(), true);
    queue.Collect(near1.get(), true);
    queue.Collect(b40.get(), true);
    queue.Collect(b20.get(), true);

    auto meshOrder = [&]
    {
        std::vector<int> out;
        for (int i = 0; i < queue.GetMeshOrderCount(); ++i)
            out.push_back(queue.GetMeshOrder(i));
        return out;
    };
    auto boardOrder = [&]
    {
        std::vector<int> out;
        for (int i = 0; i < queue.GetBillboardOrderCount(); ++i)
            out.push_back(queue.GetBillboardOrder(i));
        return out;
    };
    const vector3 eye(0, 0, 0);
    queue.SortMeshesByDistance(eye, 1);
    queue.SortObjectsByDistance(eye, 1);
    EXPECT_EQ(meshOrder(), (std::vector<int>{0, 1, 3, 2}));
    EXPECT_EQ(boardOrder(), (std::vector<int>{0, 1, 3, 2}));
    queue.SortMeshesByDistance(eye, -1);
    queue.SortObjectsByDistance(eye, 7); // no such group: all of them
    EXPECT_EQ(meshOrder(), (std::vector<int>{1, 3, 0, 2}));
    EXPECT_EQ(boardOrder(), (std::vector<int>{1, 3, 0, 2}));
    // From another eye point the order turns round.
    queue.SortMeshesByDistance(vector3(0, 100, 0), -1);
    EXPECT_EQ(queue.GetMeshOrder(0), 2);
}

TEST(CRenderQueue, EyeDistanceToTheNearestBoxCorner)
{
    CoreSystems core;
    auto board = Board(vector3(10, 0, 0)); // box (9, -1, -1) .. (11, 1, 1)
    auto run = [&](bool enabled)
    {
        board->eyeDistance = -7.0f;
        CRenderQueue queue;
        queue.cullByDistanceEnabled = enabled ? 1 : 0;
        queue.BeginGroup(nullptr);
        queue.Collect(board.get(), true);
        return board->eyeDistance;
    };
    // No variable yet: left as it was.
    EXPECT_EQ(run(true), -7.0f);
    core.varSystem.CreateVar("r_cullbydist", "1", 0, nullptr);
    EXPECT_FLOAT_EQ(run(true), 83.0f);
    EXPECT_EQ(run(false), -7.0f);
    core.varSystem.SetVar("r_cullbydist", "0");
    EXPECT_EQ(run(true), -7.0f);

    // The position counts when it is nearer than every corner (an eye inside the box).
    core.varSystem.SetVar("r_cullbydist", "1");
    CRenderQueue queue;
    queue.eyePosition = vector3(10.5f, 0, 0);
    queue.BeginGroup(nullptr);
    queue.Collect(board.get(), true);
    EXPECT_FLOAT_EQ(board->eyeDistance, 0.25f);
}

TEST(CRenderQueue, CollectingAWarmFrameAllocatesNothing)
{
    CoreSystems core;
    core.varSystem.CreateVar("r_cullbydist", "1", 0, nullptr);
    std::vector<std::unique_ptr<CStaticMesh>> meshes;
    std::vector<std::unique_ptr<CBillboard>> boards;
    std::vector<std::unique_ptr<CPointLight>> lights;
    for (int i = 0; i < 40; ++i)
    {
        meshes.push_back(MeshObject(1 + i % 3, vector3(float(i), 0, float(-i))));
        boards.push_back(Board(vector3(float(i % 7), float(i), 0)));
        lights.push_back(std::make_unique<CPointLight>());
    }
    CountingModel model;
    model.CreateMesh();
    CRenderQueue queue;
    auto frame = [&]
    {
        queue.Reset();
        queue.eyePosition = vector3(5, 5, 5);
        for (int sector = 0; sector < 4; ++sector)
        {
            queue.BeginGroup(nullptr);
            for (int i = sector; i < 40; i += 4)
            {
                queue.Collect(meshes[i].get(), true);
                queue.Collect(boards[i].get(), true);
                queue.Collect(lights[i].get(), true);
            }
            queue.Collect(&model, true);
            queue.SortMeshesByDistance(queue.eyePosition, queue.currentGroupIndex);
            queue.SortObjectsByDistance(queue.eyePosition, queue.currentGroupIndex);
        }
    };
    frame();
    const int queued = queue.GetMeshCount();
    EXPECT_EQ(allocationcount::During(
                  [&]
                  {
                      frame();
                      frame();
                  }),
              0);
    EXPECT_EQ(queue.GetMeshCount(), queued);
    // Every mesh once, the model's refused in the later groups.
    int all = model.GetMeshCount();
    for (const auto& m : meshes)
        all += m->GetMeshCount();
    EXPECT_EQ(queued, all);
}
