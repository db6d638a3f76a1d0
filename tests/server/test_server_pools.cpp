// The server's two pools: the server fills them with its classes, a server world takes
// meshes and entities from them, and what comes back is reset before it is taken again.
#include "CoreSystems.h"
#include "ServerMaps.h"

#include "physics/OdeCollideObject.h"
#include "server/SVWorldMesh.h"
#include "server/Server.h"
#include "server/ServerPools.h"

#include <gtest/gtest.h>

#include <set>

TEST(ServerPools, TheServerFillsAndFreesItsPools)
{
    CoreSystems core;
    core.varSystem.CreateVar("w_usepool", "1", 0, nullptr);
    core.varSystem.CreateVar("w_staticmesh_pooldefsize", "6", 0, nullptr);
    core.varSystem.CreateVar("w_entity_pooldefsize", "5", 0, nullptr);
    CServer server;
    ASSERT_TRUE(server.Init());
    ASSERT_TRUE(server.PostInit());
    CWorldObjectsPoolMgr& pools = server.GetObjectPools();
    EXPECT_EQ(pools.GetObjectCount(POOL_SERVERMESHES), 6);
    EXPECT_EQ(pools.GetObjectCount(POOL_SERVERENTITIES), 5);
    CWorldObject* mesh = pools.TakeServerMesh();
    CWorldObject* entity = pools.TakeServerEntity();
    EXPECT_NE(dynamic_cast<CSVWorldMesh*>(mesh), nullptr);
    EXPECT_NE(dynamic_cast<CSVEntity*>(entity), nullptr);
    EXPECT_TRUE(pools.GiveBackServerMesh(mesh));
    EXPECT_TRUE(pools.GiveBackServerEntity(entity));
    server.Shutdown();
    EXPECT_EQ(pools.GetObjectCount(POOL_SERVERMESHES), 0);
    EXPECT_EQ(pools.GetObjectCount(POOL_SERVERENTITIES), 0);
}

TEST(ServerPools, PooledObjectsComeBackResetAndAreTakenAgain)
{
    ServerWorldFixture f;
    f.core.varSystem.CreateVar("w_usepool", "1", 0, nullptr);
    CWorldObjectsPoolMgr& pools = f.handler->GetObjectPools();
    ASSERT_TRUE(pools.InitServerMeshes(3));
    ASSERT_TRUE(pools.InitServerEntities(3));
    std::set<CWorldObject*> pooled;
    for (int i = 0; i < 3; ++i)
    {
        pooled.insert(pools.TakeServerMesh());
        pooled.insert(pools.TakeServerEntity());
    }
    for (CWorldObject* object : pooled)
        pools.GiveBack(object->type == WorldObj_Entity ? POOL_SERVERENTITIES : POOL_SERVERMESHES,
                       object);

    std::vector<MapLump> lumps = EmptyMapLumps();
    ReplaceLump(lumps, GlobalSectorLump(1000));
    ReplaceLump(lumps, ServerObjectsLump({Floor("a", 10, 0), Floor("b", 10, 5)}));
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(f.Load(lumps));
        CSVWorld* w = f.World();
        ASSERT_EQ(w->GetWorldMeshCount(), 2);
        EXPECT_EQ(pools.GetFreeCount(POOL_SERVERMESHES), 1);
        for (int i = 0; i < 2; ++i)
        {
            CSVWorldMesh* mesh = w->GetWorldMesh(i);
            EXPECT_EQ(pooled.count(mesh), 1u);
            EXPECT_EQ(mesh->GetTriangleCount(), 2) << "read anew";
            ASSERT_NE(mesh->collideObject, nullptr);
        }
        CSVEntity* e = f.AddEntity("e", {1, 2, 3}, 9);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(pooled.count(e), 1u);
        // A taken entity is as new: what the last round set is gone.
        EXPECT_EQ(e->physicsKind, SV_PHYSICS_WALKING);
        EXPECT_EQ(e->maxMoveSpeed, 45.0f);
        EXPECT_FALSE(e->pathMarker);
        EXPECT_EQ(e->disabledAtFrame, -1);
        EXPECT_TRUE(e->IsEnabled());
        e->physicsKind = SV_PHYSICS_FLYING;
        e->maxMoveSpeed = 1;
        e->SetPathMarker(true);
        e->SetEnabled(false);
        f.handler->CloseMap();
        EXPECT_EQ(pools.GetFreeCount(POOL_SERVERMESHES), 3);
        EXPECT_EQ(pools.GetFreeCount(POOL_SERVERENTITIES), 3);
        for (CWorldObject* object : pooled)
            if (object->type == WorldObj_SVWorldMesh)
            {
                auto* mesh = static_cast<CSVWorldMesh*>(object);
                EXPECT_EQ(mesh->collideObject, nullptr);
                EXPECT_EQ(mesh->GetTriangleCount(), 0);
            }
    }
}
