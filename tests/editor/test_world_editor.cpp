#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "../world/RenderableWorldObjects.h"

#include "common/Archive.h"
#include "common/List.h"
#include "common/Subsystem.h"
#include "editor/EditorEntity.h"
#include "editor/WorldEditor.h"
#include "world/Billboard.h"
#include "world/Path.h"
#include "world/WorldObjectsPoolMgr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int32_t IntAt(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                static_cast<uint32_t>(bytes[at + 3]) << 24);
}

std::vector<std::string> Names(const CStrList& list)
{
    std::vector<std::string> out;
    for (CNode* n = list.GetHead(); n; n = n->GetNext())
        out.push_back(static_cast<CStrNode*>(n)->GetName());
    return out;
}

class CWorldEditorTest : public ::testing::Test
{
protected:
    ~CWorldEditorTest() override
    {
        world.Clear();
        pools.FreeAll();
    }

    CSectorRenderable* AddSector(const char* name, float lo, float hi)
    {
        auto* s = static_cast<CSectorRenderable*>(world.CreateSector(name));
        EXPECT_NE(s, nullptr);
        CBBox box(vector3(lo, lo, lo), vector3(hi, hi, hi));
        EXPECT_TRUE(s->Init(&world, box, TREE_OCTREE, 10));
        return s;
    }
    MeshHolder* AddMesh(const char* name, const vector3& min, const vector3& max)
    {
        auto* mesh = new MeshHolder((min + max) * 0.5f);
        mesh->world = &world;
        mesh->SetName(name);
        mesh->AddMesh(min, max);
        world.staticMeshes.AddTail(mesh);
        return mesh;
    }
    CEntity* AddEntity(const char* name)
    {
        CEntity* e = world.CreateEntity(name, true);
        EXPECT_NE(e, nullptr) << name;
        return e;
    }

    CaptureConsole console;
    CoreSystems core;
    CWorldObjectsPoolMgr pools;
    CWorldEditor world;
};

// A light whose range follows a curve shows whether the world ticked.
CLight* RangingLight(CWorldEditor& world)
{
    CLight* light = world.CreateLight("l", LIGHT_POINT, true);
    light->rangeIpol.AddKey1f(1.0f, 50.0f);
    light->rangeIpol.SetIpolType(1);
    return light;
}

TEST_F(CWorldEditorTest, PauseVariableHoldsTheWorldUntilItReadsZero)
{
    CVar* pause = core.varSystem.CreateVar("ed_pauseworld", "1", 0, nullptr);
    SetFrameCountSource([] { return 1; });
    CLight* light = RangingLight(world);
    const float before = light->range;
    world.Tick(0.5f);
    EXPECT_EQ(light->range, before);
    core.varSystem.SetVar("ed_pauseworld", "0");
    ASSERT_EQ(pause->floatValue, 0.0f);
    world.Tick(0.5f);
    SetFrameCountSource(nullptr);
    EXPECT_LT(light->range, before);
}

TEST_F(CWorldEditorTest, WithoutThePauseVariableTheWorldTicks)
{
    SetFrameCountSource([] { return 1; });
    CLight* light = RangingLight(world);
    const float before = light->range;
    world.Tick(0.5f);
    SetFrameCountSource(nullptr);
    EXPECT_LT(light->range, before);
}

TEST_F(CWorldEditorTest, CreateEntityMakesNamedEditorEntities)
{
    world.idCounter = 7;
    CEntity* a = world.CreateEntity("a-very-long-entity-name-of-more-than-forty-seven-chars", true);
    ASSERT_NE(a, nullptr);
    auto* editorEntity = dynamic_cast<CEditorEntity*>(a);
    ASSERT_NE(editorEntity, nullptr);
    EXPECT_EQ(a->poolKind, ENTITY_POOL_EDITOR);
    EXPECT_EQ(std::string(a->GetName()), "a-very-long-entity-name-of-more-than-forty-seve");
    EXPECT_EQ(a->id, 8);
    EXPECT_EQ(a->world, &world);
    CEntity* b = world.CreateEntity("b", false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->id, 0);
    EXPECT_EQ(world.idCounter, 8);
    EXPECT_EQ(world.CreateEntity("B", true), nullptr);
    EXPECT_EQ(world.GetEntityCount(), 2);
    EXPECT_EQ(world.GetEntityAt(1), b);
}

TEST_F(CWorldEditorTest, PooledEntitiesComeFromTheEditorEntityPool)
{
    core.varSystem.CreateVar("w_usepool", "1", 0, nullptr);
    pools.SetFactory(POOL_EDITORENTITIES, MakeEditorEntity);
    ASSERT_TRUE(pools.Init(POOL_EDITORENTITIES, 2));
    world.poolManager = &pools;
    world.Init();
    CEntity* e = world.CreateEntity("pooled", true);
    ASSERT_NE(e, nullptr);
    EXPECT_GE(e->poolIndex, 0);
    EXPECT_EQ(pools.GetFreeCount(POOL_EDITORENTITIES), 1);
    world.DestroyEntity(e);
    EXPECT_EQ(pools.GetFreeCount(POOL_EDITORENTITIES), 2);
}

TEST_F(CWorldEditorTest, GlobalSectorTakesTheContentsExtentWithTheMinimum)
{
    EXPECT_EQ(world.GetGlobalSectorSize(10, 10, 10), vector3(-1, -1, -1));
    AddSector(CWorldEditor::GLOBAL_SECTOR, -50, 50);
    EXPECT_EQ(world.GetGlobalSectorSize(30, 40, 50), vector3(30, 40, 50));
    EXPECT_EQ(world.GetGlobalSectorExtents(), vector3(30, 40, 50));

    // Two meshes: together 0..200 on x, 0..20 on y, -10..10 on z.
    AddMesh("a", vector3(0, 0, -10), vector3(100, 20, 0));
    AddMesh("b", vector3(150, 5, 0), vector3(200, 10, 10));
    EXPECT_EQ(world.GetGlobalSectorSize(30, 40, 5), vector3(200, 40, 20));
    EXPECT_EQ(world.GetGlobalSectorExtents(), vector3(200, 40, 20));
}

TEST_F(CWorldEditorTest, LookupsByTypeFollowListOrderAndKinds)
{
    AddEntity("ent2");
    AddEntity("ent1");
    CLight* shared = world.CreateLight("shared", LIGHT_POINT, true);
    CEntity* sharedEntity = AddEntity("Shared");
    CBillboard* board = world.CreateBillboard("board", true);
    CPath* path = world.CreatePath("route", true);
    AddMesh("shared", vector3(0, 0, 0), vector3(1, 1, 1));

    const struct
    {
        int type;
        std::vector<std::string> names;
    } cases[] = {
        {WorldObj_Entity, {"ent2", "ent1", "Shared"}},
        {WorldObj_Light, {"shared"}},
        {WorldObj_Billboard, {"board"}},
        {WorldObj_Path, {"route"}},
        {WorldObj_StaticMesh, {"shared"}},
        {WorldObj_Camera, {}},
    };
    for (const auto& c : cases)
    {
        CStrList names;
        world.GetObjNamesOfType(names, c.type);
        EXPECT_EQ(Names(names), c.names) << c.type;
        names.FreeAll();
    }

    EXPECT_EQ(world.FindObjectByName("SHARED", WorldObj_Light), shared);
    EXPECT_EQ(world.FindObjectByName("route", WorldObj_Path), path);
    EXPECT_EQ(world.FindObjectByName("route", WorldObj_Light), nullptr);
    // Without a list of its own a type searches entities first, static meshes last.
    EXPECT_EQ(world.FindObjectByName("shared", WorldObj_Void), sharedEntity);
    EXPECT_EQ(world.FindObjectByName("route", WorldObj_Camera), path);
    // Billboards are not reached by name.
    EXPECT_EQ(world.FindObjectByName("board", WorldObj_Billboard), nullptr);

    world.SetHiddenByType(true, WorldObj_Light);
    EXPECT_TRUE(shared->hiddenInEditor);
    EXPECT_FALSE(sharedEntity->hiddenInEditor);
    world.SetHiddenByType(true, WorldObj_Billboard);
    EXPECT_TRUE(sharedEntity->hiddenInEditor);
    EXPECT_TRUE(path->hiddenInEditor);
    EXPECT_FALSE(board->hiddenInEditor);
    world.SetHiddenByType(false, WorldObj_Path);
    EXPECT_FALSE(path->hiddenInEditor);
    EXPECT_TRUE(shared->hiddenInEditor);
}

TEST_F(CWorldEditorTest, AttachedPathsAreLeftOutOfThePathsLump)
{
    TempDir dir;
    CPath* free1 = world.CreatePath("free1", true);
    free1->AddPoint(0, vector3(1, 2, 3), quaternion());
    CPath* attached = world.CreatePath("attached", true);
    attached->followsParent = 1;
    world.CreatePath("free2", true);
    {
        Archive archive;
        ASSERT_TRUE(archive.Open(dir.EngineJoin("paths.bin").c_str(), false, true));
        ASSERT_TRUE(world.SavePathsLump(&archive));
        ASSERT_TRUE(archive.Close());
    }
    EXPECT_NE(console.text.find("saving paths...\n"), std::string::npos);
    const std::vector<uint8_t> bytes = FileBytes(dir.Join("paths.bin"));
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(IntAt(bytes, 0), LUMP_PATHS);
    EXPECT_EQ(IntAt(bytes, 4), static_cast<int32_t>(bytes.size() - 8));
    EXPECT_EQ(IntAt(bytes, 8), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[12])), "free1");

    // The whole body read back gives the two free paths and their points.
    {
        Archive archive;
        ASSERT_TRUE(archive.Open(dir.EngineJoin("body.bin").c_str(), false, true));
        ASSERT_TRUE(world.SaveLumps(&archive));
        ASSERT_TRUE(archive.Close());
    }
    CWorldEditor other;
    {
        Archive archive;
        ASSERT_TRUE(archive.Open(dir.EngineJoin("body.bin").c_str(), true, true));
        ASSERT_TRUE(other.LoadLumps(&archive, false));
    }
    EXPECT_EQ(other.GetPathCount(), 2);
    ASSERT_NE(other.FindPath("free1"), nullptr);
    EXPECT_EQ(other.FindPath("free1")->GetPointCount(), 1);
    EXPECT_NE(other.FindPath("free2"), nullptr);
    EXPECT_EQ(other.FindPath("attached"), nullptr);
    other.Clear();
}

TEST_F(CWorldEditorTest, EntitiesArePlacedInTheSectorsByTheirBox)
{
    CSectorRenderable* room = AddSector("room", 0, 100);
    CEntity* e = AddEntity("e");
    e->SetPosition(vector3(50, 50, 50));
    ASSERT_TRUE(world.LinkObject(e, false));
    auto inRoom = [&]
    {
        for (int i = 0; i < e->GetWorldNodeCount(); ++i)
        {
            CWorldNodeLink* link = e->GetWorldNode(i);
            if (link->node && link->node->tree == room->GetTree())
                return true;
        }
        return false;
    };
    EXPECT_TRUE(inRoom());
    e->SetPosition(vector3(500, 500, 500));
    world.RelinkEntity(e);
    EXPECT_FALSE(inRoom());
    e->SetPosition(vector3(20, 20, 20));
    world.RelinkEntity(e);
    EXPECT_TRUE(inRoom());
}
} // namespace
