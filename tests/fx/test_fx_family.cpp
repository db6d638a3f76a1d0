// The FX-system family in a renderable world: the stage objects follow their system into,
// through and out of the sectors, the pool makes FX systems, and destroying a system takes
// every object of its stages out of the world.
#include "FXFixture.h"

#include "world/Sector.h"
#include "world/WorldNodeTree.h"
#include "world/WorldObjectsPoolMgr.h"

TEST(FXSystemFamily, StageObjectsFollowTheSystemIntoAndOutOfTheSectors)
{
    FXWorld w;
    CSector* sector = w.world.CreateSector("a");
    ASSERT_NE(sector, nullptr);
    CBBox box(vector3(-100, -100, -100), vector3(100, 100, 100));
    ASSERT_TRUE(sector->Init(&w.world, box, TREE_OCTREE, 10));
    CFXSystemStage* stage = w.fx->AddStage();
    CFXStageObject* before = stage->AddLight();
    CFXStageObject* board = stage->AddBillboard();
    EXPECT_FALSE(before->object->linked);
    ASSERT_TRUE(w.world.LinkRenderableObject(w.fx));
    EXPECT_TRUE(before->object->linked);
    EXPECT_TRUE(board->object->linked);
    // Made while the system is linked, an object is linked at once.
    CFXStageObject* after = stage->AddParticleSystem();
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(after->object->linked);
    // Moved, the system takes its objects along.
    w.fx->SetPosition(vector3(20, 0, 0));
    EXPECT_TRUE(w.world.RelinkObject(w.fx, true));
    EXPECT_EQ(board->object->GetWorldPosition(), vector3(20, 0, 0));
    EXPECT_TRUE(board->object->linked);
    ASSERT_TRUE(w.world.UnlinkObject(w.fx));
    for (CFXStageObject* o : stage->objects)
        EXPECT_FALSE(o->object->linked);
    // Destroyed, the system takes its objects out of the world.
    w.world.DestroyFXSys(w.fx);
    w.fx = nullptr;
    EXPECT_EQ(w.world.lights.GetCount(), 0);
    EXPECT_EQ(w.world.billboards.GetCount(), 0);
    EXPECT_EQ(w.world.particleSystems.GetCount(), 0);
    EXPECT_EQ(w.world.fxSystems.GetCount(), 0);
}

TEST(FXSystemFamily, PoolMakesFXSystemsAndTheWorldTakesThemFromIt)
{
    PSysDevice device;
    InstallFXSystemFamily();
    CWorldObjectsPoolMgr pools;
    EXPECT_FALSE(pools.InitFXSys(2)); // no factory yet
    InstallFXSystemPool(&pools);
    ASSERT_TRUE(pools.InitFXSys(2));
    EXPECT_EQ(pools.GetObjectCount(POOL_FXSYS), 2);
    g_VarSystem->CreateVar("w_usepool", "1", 0, nullptr);
    {
        CWorldRenderable world;
        world.poolManager = &pools;
        ASSERT_TRUE(world.Init());
        CWorldObject* fx = world.CreateFXSys("fx", true);
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ(fx->type, WorldObj_FXSystem);
        EXPECT_EQ(pools.GetFreeCount(POOL_FXSYS), 1);
        static_cast<CFXSystemObject*>(fx)->AddStage()->AddLight();
        world.DestroyFXSys(fx);
        EXPECT_EQ(pools.GetFreeCount(POOL_FXSYS), 2);
        // Given back empty: its stages and their objects are gone.
        EXPECT_EQ(static_cast<CFXSystemObject*>(fx)->GetStageCount(), 0);
        EXPECT_EQ(world.lights.GetCount(), 0);
        CWorldObject* again = pools.TakeFXSys();
        EXPECT_EQ(again, fx);
        EXPECT_TRUE(pools.GiveBackFXSys(again));
    }
    pools.FreeFXSys();
    pools.FreePointLights();
    EXPECT_EQ(pools.GetObjectCount(POOL_FXSYS), 0);
    g_VarSystem->RemoveVar("w_usepool");
    CWorldRenderable::SetFamily(FAMILY_FXSYS, RenderableFamily());
}
