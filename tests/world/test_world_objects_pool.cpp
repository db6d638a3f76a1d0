/*
 * Checks the pool manager's life cycle: a pool is filled once, objects are taken by lowest free
 * index or by name, given back, and freed at the end. A pool that runs dry grows until its limit,
 * and past that limit objects belong to the caller. An object's poolIndex and freeInPool tell
 * where it stands, and the world uses the same pools when it creates and destroys path blockers.
 */
#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "SectorWorld.h"

#include "common/BoundObjects.h"
#include "world/PathBlocker.h"
#include "world/WorldObjectsPoolMgr.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A pooled test kind: named objects that hold a "resource" once loaded.
class Named : public CWorldObject
{
public:
    // A cleared resetFlag marks the object as holding a resource, which the name then identifies.
    // This overload hides the base Load from a buffer for callers that hold a Named.
    void Load(const char* text)
    {
        SetName(text);
        resetFlag = 0;
    }
};

CWorldObject* MakeNamed()
{
    return new Named;
}

std::vector<const void*> s_forgotten;
void RecordForgotten(const void* object, std::size_t)
{
    s_forgotten.push_back(object);
}
} // namespace

// An object given back is freed for scripts: their boxes of it go before the next take
// makes another object of it; a second give-back or an object in use forgets nothing.
TEST(CWorldObjectsPoolMgr, GivingBackForgetsTheScriptsBoxes)
{
    CaptureConsole console;
    CWorldObjectsPoolMgr pools;
    ASSERT_TRUE(pools.InitPathBlockers(4));
    // The list is shared by the whole file, so it is emptied before recording starts.
    s_forgotten.clear();
    SetBoundObjectForgetter(RecordForgotten);
    CWorldObject* first = pools.TakePathBlocker();
    CWorldObject* second = pools.TakePathBlocker();
    ASSERT_TRUE(pools.GiveBackPathBlocker(first));
    // Giving back an object that is already free still succeeds, but it must not reach the
    // forgetter again.
    ASSERT_TRUE(pools.GiveBackPathBlocker(first));
    EXPECT_EQ(s_forgotten, std::vector<const void*>{first});
    ASSERT_TRUE(pools.GiveBackPathBlocker(second));
    // The forgetter is global, so it is taken out to keep later tests from adding to the list.
    SetBoundObjectForgetter(nullptr);
    EXPECT_EQ(s_forgotten, (std::vector<const void*>{first, second}));
    pools.FreeAll();
}

TEST(CWorldObjectsPoolMgr, TakesTheLowestFreeIndexFirst)
{
    CaptureConsole console;
    CWorldObjectsPoolMgr pools;
    // A size of -1 asks for the default, 32 objects for path blockers.
    ASSERT_TRUE(pools.InitPathBlockers(-1));
    EXPECT_EQ(pools.GetObjectCount(POOL_PATHBLOCKERS), 32);
    EXPECT_EQ(pools.GetFreeCount(POOL_PATHBLOCKERS), 32);
    // A filled pool refuses another fill; a pool without its class cannot fill.
    EXPECT_FALSE(pools.InitPathBlockers(4));
    EXPECT_FALSE(pools.Init(POOL_PSYS, 4));
    std::vector<CWorldObject*> taken;
    for (int i = 0; i < 32; ++i)
    {
        taken.push_back(pools.TakePathBlocker());
        ASSERT_EQ(taken.back()->poolIndex, i);
        EXPECT_FALSE(taken.back()->freeInPool);
    }
    ASSERT_TRUE(pools.GiveBackPathBlocker(taken[5]));
    ASSERT_TRUE(pools.GiveBackPathBlocker(taken[2]));
    // Object 5 was given back before object 2, yet 2 comes out first: the index decides, not the
    // order of return.
    EXPECT_EQ(pools.TakePathBlocker(), taken[2]);
    EXPECT_EQ(pools.TakePathBlocker(), taken[5]);
    // Dry: a new object joins the pool.
    CWorldObject* extra = pools.TakePathBlocker();
    // Indexes 0 to 31 are all in use, so the new object gets 32 and the count rises to 33.
    EXPECT_EQ(extra->poolIndex, 32);
    EXPECT_EQ(pools.GetObjectCount(POOL_PATHBLOCKERS), 33);
    for (CWorldObject* object : taken)
        pools.GiveBackPathBlocker(object);
    pools.GiveBackPathBlocker(extra);

    pools.PrintStats("--- Title ---\n");
    EXPECT_EQ(console.text, "--- Title ---\nPathBlockers : 33 (33 free)\n");
    pools.FreeAll();
    EXPECT_EQ(pools.GetObjectCount(POOL_PATHBLOCKERS), 0);
}

TEST(CWorldObjectsPoolMgr, TakeByNamePrefersItsResourceThenAnEmptyObject)
{
    CWorldObjectsPoolMgr pools;
    pools.SetFactory(POOL_STATICMODELS, MakeNamed);
    ASSERT_TRUE(pools.Init(POOL_STATICMODELS, 4));
    // The three takes use indexes 0 to 2 of the four, so one object stays free and without a
    // resource throughout.
    auto* a = static_cast<Named*>(pools.Take(POOL_STATICMODELS));
    auto* b = static_cast<Named*>(pools.Take(POOL_STATICMODELS));
    auto* c = static_cast<Named*>(pools.Take(POOL_STATICMODELS));
    a->Load("tree");
    b->Load("rock");
    pools.GiveBack(POOL_STATICMODELS, a);
    pools.GiveBack(POOL_STATICMODELS, b);
    pools.GiveBack(POOL_STATICMODELS, c);
    // Names are compared without regard to case, so "ROCK" finds the object loaded as "rock".
    EXPECT_EQ(pools.TakeByName(POOL_STATICMODELS, "ROCK"), b);
    // No free "bush": an object without a resource, never the one holding "tree".
    CWorldObject* bush = pools.TakeByName(POOL_STATICMODELS, "bush");
    EXPECT_NE(bush, a);
    EXPECT_TRUE(bush->resetFlag);
    // The request for "bush" left this object alone, so its resource can still be found by name.
    EXPECT_EQ(pools.TakeByName(POOL_STATICMODELS, "tree"), a);
    for (CWorldObject* object :
         {static_cast<CWorldObject*>(a), static_cast<CWorldObject*>(b), bush})
        pools.GiveBack(POOL_STATICMODELS, object);
    // Reset drops the resources the free objects hold.
    pools.ResetFree(POOL_STATICMODELS);
    EXPECT_TRUE(a->resetFlag);
    pools.FreeAll();
}

TEST(CWorldObjectsPoolMgr, PastSixteenBitsObjectsAreUnpooled)
{
    CWorldObjectsPoolMgr pools;
    pools.SetFactory(POOL_FXSYS, MakeNamed);
    ASSERT_TRUE(pools.Init(POOL_FXSYS, CWorldObjectsPoolMgr::MAX_POOLED));
    std::vector<CWorldObject*> taken;
    for (int i = 0; i < CWorldObjectsPoolMgr::MAX_POOLED; ++i)
        taken.push_back(pools.Take(POOL_FXSYS));
    // The pool is at its limit, so the new object gets index -1 and stays outside it. GiveBack
    // refuses such an object, which leaves the caller to delete it.
    CWorldObject* beyond = pools.Take(POOL_FXSYS);
    ASSERT_NE(beyond, nullptr);
    EXPECT_EQ(beyond->poolIndex, -1);
    EXPECT_FALSE(pools.GiveBack(POOL_FXSYS, beyond));
    delete beyond;
    EXPECT_EQ(pools.GetObjectCount(POOL_FXSYS), CWorldObjectsPoolMgr::MAX_POOLED);
    for (CWorldObject* object : taken)
        pools.GiveBack(POOL_FXSYS, object);
    pools.FreeAll();
}

TEST(CWorldObjectsPoolMgr, WorldTakesAndGivesBackPathBlockers)
{
    CoreSystems core;
    CaptureConsole console;
    core.varSystem.CreateVar("w_usepool", "1", 0, nullptr);
    CWorldObjectsPoolMgr pools;
    ASSERT_TRUE(pools.InitPathBlockers(2));
    {
        SectorWorld world;
        world.Init();
        world.poolManager = &pools;
        CPathBlocker* a = world.CreatePathBlocker("a", true);
        CPathBlocker* b = world.CreatePathBlocker("b", true);
        CPathBlocker* c = world.CreatePathBlocker("c", true);
        EXPECT_EQ(a->poolIndex, 0);
        EXPECT_EQ(b->poolIndex, 1);
        // The pool was filled with 2, so the third blocker makes it grow.
        EXPECT_EQ(c->poolIndex, 2);
        EXPECT_EQ(pools.GetFreeCount(POOL_PATHBLOCKERS), 0);
        world.DestroyPathBlocker(b);
        EXPECT_EQ(pools.GetFreeCount(POOL_PATHBLOCKERS), 1);
        EXPECT_TRUE(b->freeInPool);
        // Destroying the pools while a world holds objects frees only the free ones; the
        // world deletes the rest itself.
        pools.FreePathBlockers();
        EXPECT_NE(console.text.find("PathBlockers : 2 objects in use were kept\n"),
                  std::string::npos);
        // An index of -1 marks the kept object as unpooled, so Clear deletes it instead of giving
        // it back to a pool that is gone.
        EXPECT_EQ(a->poolIndex, -1);
        world.Clear();
        EXPECT_EQ(world.GetPathBlockerCount(), 0);
    }
}

TEST(CWorldObjectsPoolMgr, PointLightsFillToTheirDefaultSize)
{
    CaptureConsole console;
    CWorldObjectsPoolMgr pools;
    ASSERT_TRUE(pools.InitPointLights(-1));
    EXPECT_EQ(pools.GetObjectCount(POOL_POINTLIGHTS), 128);
    EXPECT_EQ(pools.GetFreeCount(POOL_POINTLIGHTS), 128);
    CWorldObject* first = pools.TakePointLight();
    CWorldObject* second = pools.TakePointLight();
    EXPECT_EQ(first->poolIndex, 0);
    EXPECT_EQ(second->poolIndex, 1);
    EXPECT_EQ(first->GetType(), WorldObj_Light);
    pools.GiveBackPointLight(first);
    pools.GiveBackPointLight(second);
    // The size variable decides when it exists.
    CoreSystems core;
    core.varSystem.CreateVar("w_staticmesh_pooldefsize", "3", 0, nullptr);
    ASSERT_TRUE(pools.InitStaticMeshes(-1));
    EXPECT_EQ(pools.GetObjectCount(POOL_STATICMESHES), 3);
    // Earlier output is dropped because the next check compares the whole captured text.
    console.text.clear();
    pools.PrintStats(nullptr);
    // Static meshes come first although they were filled last, so the order is not that of
    // filling. Pools without objects are left out, and a null title prints no heading.
    EXPECT_EQ(console.text, "StaticMeshes : 3 (3 free)\nPointLights : 128 (128 free)\n");
    pools.FreeAll();
}
