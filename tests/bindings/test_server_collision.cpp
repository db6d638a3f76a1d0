// The Server package's collision functions against a live server on a small yard: a
// floor (no camera collision) and a pool of water above part of it (camera collision).
// Lines through the physics space with their flags and report readers, the readers of
// the current pair's contacts, the world, entity and camera lines of the server world,
// surface sets by name and slot, contact joints with their body rule, and the client
// camera's collide sphere.
#include "../server/ServerMaps.h"
#include "CoreFixture.h"
#include "MapWriter.h"

#include "network/NetworkSubsystem.h"
#include "physics/OdeCollideReport.h"
#include "physics/OdeSystem.h"
#include "server/SVCameraObject.h"
#include "server/SVClient.h"
#include "server/SVEntity.h"
#include "server/SVFluid.h"
#include "server/SVWorld.h"
#include "server/SVWorldMesh.h"
#include "server/Server.h"
#include "server/ServerScriptContext.h"

#include <SDL_endian.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace
{
// V(x, y, z) makes a vector3 that FreeVectors() deletes again.
const char* const kVectors = "made = {} "
                             "function V(x, y, z) local v = vector3:new(x, y, z) "
                             "made[#made + 1] = v return v end "
                             "function FreeVectors() for _, v in ipairs(made) do v:delete() end "
                             "made = {} end "
                             "function Near(a, b) return math.abs(a - b) < 1e-3 end";

// Game callbacks as stubs. GameServerInit has to return true, or StartGame() finds the game server
// not initialised after InitGame().
const char* const kGame = "function GameServerInit(kind) return true end "
                          "function GameServerShutdown() end "
                          "function GameServer_GetGameState() end";

// Fixture that keeps a CServer and its network as plain members and points g_Server at that
// server, because the script functions under test reach it through the global. A test may set
// g_Server to nullptr to check the serverless answers, but puts it back before it uses the server
// again.
class ServerCollision : public CoreTest
{
protected:
    // Builds in dependency order: the variables first, so that server.Init() already finds the map
    // directory and client limit, then the network, then the server. The Lua helpers come last,
    // and every script that calls V() or Near() relies on them.
    ServerCollision()
    {
        engine.kind = 1;
        dir.MakeDir("maps");
        // LoadMap() is given bare names such as "yard", so this variable must name the same
        // directory that the tests write their map files into.
        SetVar("mapsdir", (dir.EngineJoin("maps") + "\\").c_str());
        SetVar("sv_maxclients", "2");
        EXPECT_TRUE(network.Init());
        // Kept because a failed EXPECT does not stop the test. The destructor still runs and must
        // know whether there is an initialised server to shut down.
        started = server.Init();
        EXPECT_TRUE(started);
        g_Server = &server;
        EXPECT_EQ(Run(kVectors), "");
    }
    // Tears down in the reverse direction. Script vectors go while the Lua state of the base class
    // still exists, then the context, the game and the client slots, and only after that the
    // server and the network.
    ~ServerCollision() override
    {
        Run("FreeVectors()");
        // The context holds raw pointers to entities, surfaces and collision pairs. They are
        // dropped before the objects behind them are destroyed by the shutdown below.
        ResetServerScriptContext();
        server.ShutdownGame();
        server.FreeClientSlots();
        g_Server = nullptr;
        if (started)
        {
            server.PreShutdown();
            server.Shutdown();
        }
        // The variable system belongs to the base class and outlives both members, so what it
        // holds under their addresses is released before those addresses become invalid.
        core.varSystem.ReleaseOwner(&server);
        network.Shutdown();
        core.varSystem.ReleaseOwner(&network);
    }

    // Works whether or not the variable exists yet: it is created with the value the first time
    // and forced to the value afterwards.
    void SetVar(const char* name, const char* value)
    {
        if (!core.varSystem.FindVar(name))
            core.varSystem.CreateVar(name, value, 0, nullptr);
        else
            core.varSystem.ForceSetVar(name, value);
    }

    // The floor at y 0 over -200..200 and the pool at y 50 over -40..40.
    void LoadYard()
    {
        // The two shapes are told apart by their flags. The floor blocks but has no camera
        // collision; the pool is a fluid that has camera collision and does not block. The tests
        // read these flags back, so changing them here changes the expected results below.
        MeshShape floor = Floor("floor", 200, 0);
        floor.camera = 0;
        MeshShape pool = Floor("pool", 40, 50);
        pool.fluid = true;
        pool.camera = 1;
        pool.blocking = 0;
        std::vector<MapLump> lumps = EmptyMapLumps();
        ReplaceLump(lumps, GlobalSectorLump(1000));
        ReplaceLump(lumps, ServerObjectsLump({floor, pool}));
        // As in any gtest helper, a failed ASSERT leaves only this function; the calling test goes
        // on to its next statement.
        ASSERT_TRUE(WriteBytes(dir.Join("maps/yard.map"), MapFile(0, lumps)));
        ASSERT_TRUE(server.LoadMap(nullptr, "yard", false));
        // The fluid is counted apart from the world meshes, so index 0 is the floor among the
        // meshes and the pool among the fluids.
        ASSERT_EQ(World().GetWorldMeshCount(), 1);
        ASSERT_EQ(World().GetFluidCount(), 1);
    }
    // Dereferences the server's world without a check, so a map has to be loaded before this or
    // Sphere() is called.
    CSVWorld& World() { return *static_cast<CSVWorld*>(server.GetWorld()); }

    // A script entity at p with a sphere of radius r colliding with entities, linked.
    int Sphere(const vector3& p, float r)
    {
        // The index doubles as the id that scripts see, which is why tests paste the returned
        // number straight into Lua code.
        const int index = server.EntCreate("ball");
        CSVEntity* e = server.GetSVEntity(index);
        EXPECT_NE(e, nullptr);
        // 0 is also what the script readers answer for "no entity", so a failed creation cannot
        // pass for a real one.
        if (!e)
            return 0;
        COdeCollideObject* sphere = server.GetPhysics()->CreateCollideObject(ODE_COLLIDE_SPHERE);
        static_cast<COdeCollideSphere*>(sphere)->SetRadius(r);
        e->SetupCollideObject(sphere);
        e->SetCollideObject(sphere);
        // Radius and position are set twice on purpose. Lines through the physics space test the
        // collide sphere, while the server world's own lines use the linked entity, and no step
        // runs here that would bring the two into agreement.
        e->SetRadius(r);
        e->SetHeight(2 * r);
        e->SetPosition(p);
        sphere->SetPosition(p);
        // Linked last, once position, radius and height are final.
        World().LinkObject(e, false);
        return index;
    }
    // A body for the entity, as the physics functions make one.
    OdeBody* GiveBody(int index)
    {
        // Joins body and entity in both directions: the entity points to the body and the body
        // names the entity as its owner. The collide sphere is not attached to the body here.
        CSVEntity* e = server.GetSVEntity(index);
        OdeBody* body = server.GetPhysics()->GetWorld()->CreateBody();
        e->body = body;
        body->owner = e;
        return body;
    }
    // Starts a game: the "default" and "mover" surface sets exist then.
    void StartGame()
    {
        // The callbacks have to be defined before InitGame() runs.
        ASSERT_EQ(Run(kGame), "");
        server.InitGame();
        ASSERT_TRUE(server.IsGameServerInitialised());
        ASSERT_GE(server.GetDefaultSurface(), 0);
    }
    // The category mask used by physics lines. Across the values checked below, bit 0x01 follows
    // the entity switch, bit 0x02 follows the world switch and 0x20 stays set.
    unsigned LineFlags() { return server.GetPhysics()->GetReport()->rayCategory; }

    // Declared before the server, so it is also destroyed after it.
    CNetworkSubsystem network;
    CServer server;
    bool started = false;
};

// The switches and the last hits live in the physics report and the script context, so each step
// here builds on the state left by the one before. Reordering the script blocks changes the
// expected flags and counts.
TEST_F(ServerCollision, LinesThroughThePhysicsSpaceFollowTheirFlags)
{
    LoadYard();
    // Before any line has been cast there is no current pair: the count is -1, not 0, and the
    // other readers give false or 0.
    ASSERT_EQ(Run(R"(
        assert(lSV_CollisionGetNumContacts() == -1)
        assert(lSV_LineSetCurCollReport(0) == false)
        assert(lSV_LineCollReportIsCollEntity() == false)
        assert(lSV_LineCollReportIsCollWorld() == false)
        assert(lSV_LineCollReportGetEntityId() == 0)
        assert(lSV_LineCollReportIsWorldMeshCollWithCamera() == false)
    )"),
              "");
    EXPECT_EQ(LineFlags(), 0x21u) << "entities on, world off at start";
    // The centre at y 20 with radius 5 puts the top of the ball at y 25, which is the contact
    // height the downward line must report.
    const int ball = Sphere(vector3(100, 20, 0), 5);
    // The last argument of lSV_LineCollide asks for the nearest hit only, so the line through ball
    // and floor counts 2 without it and 1 with it. The line over the pool runs from y 100 to y 25
    // and so ends above the floor; its single hit can only be the pool at y 50. A line of zero
    // length or with a nil end hits nothing.
    ASSERT_EQ(Run("ball = " + std::to_string(ball) + R"(
        -- Straight down through the ball and the floor: only the ball with the start-up
        -- flags, in both forms.
        assert(lSV_LineCollide(V(100, 100, 0), V(100, -100, 0), false) == 1)
        assert(lSV_LineCollide(100, 100, 0, 100, -100, 0, true) == 1)
        assert(lSV_LineCollReportIsCollEntity() and not lSV_LineCollReportIsCollWorld())
        assert(lSV_LineCollReportGetEntityId() == ball)
        assert(lSV_CollisionGetNumContacts() == 1)
        local at = V(0, 0, 0)
        assert(lSV_CollisionGetContactPos(0, at) and Near(at.y, 25), at.y)
        -- Beside the ball only the floor lies on the way: nothing, and the current pair
        -- stays the ball's.
        assert(lSV_LineCollide(V(150, 100, 0), V(150, -100, 0), true) == 0)
        assert(lSV_LineSetCurCollReport(0) == false)
        assert(lSV_LineCollReportGetEntityId() == 0, 'the ray part was overwritten')

        lSV_LineCollideWorldEnable(true)
        assert(lSV_LineCollide(V(150, 100, 0), V(150, -100, 0), false) == 1)
        assert(lSV_LineCollReportIsCollWorld() and not lSV_LineCollReportIsCollEntity())
        assert(lSV_LineCollReportGetEntityId() == 0)
        assert(lSV_LineCollReportIsWorldMeshCollWithCamera() == false, 'the floor has none')
        -- Through the pool: the fluid collides with the camera.
        assert(lSV_LineCollide(V(0, 100, 0), V(0, 25, 0), false) == 1)
        assert(lSV_LineCollReportIsWorldMeshCollWithCamera() == true)

        -- Ball and floor: both, the nearer first when only the nearest counts.
        assert(lSV_LineCollide(V(100, 100, 0), V(100, -100, 0), false) == 2)
        assert(lSV_LineCollide(V(100, 100, 0), V(100, -100, 0), true) == 1)
        assert(lSV_LineCollReportGetEntityId() == ball)
        assert(lSV_LineSetCurCollReport(1) == false and lSV_LineSetCurCollReport(-1) == false)
        lSV_LineCollideEntityEnable(false)
        assert(lSV_LineCollide(V(100, 100, 0), V(100, -100, 0), false) == 1)
        assert(lSV_LineCollReportIsCollWorld())
        assert(lSV_LineCollide(V(1, 2, 3), V(1, 2, 3), false) == 0, 'no direction')
        assert(lSV_LineCollide(nil, V(1, 2, 3), false) == 0)
    )"),
              "");
    // The script ended with the world on and entities off, so bit 0x02 is set and 0x01 is clear.
    EXPECT_EQ(LineFlags(), 0x22u);

    // A path query switches entities off and the world on, and leaves them so.
    ASSERT_EQ(Run("lSV_LineCollideEntityEnable(true) lSV_LineCollideWorldEnable(false) "
                  "lSV_PathExists(V(0, 5, 0), V(10, 5, 0)) "
                  "assert(lSV_LineCollide(V(100, 100, 0), V(100, -100, 0), false) == 1) "
                  "assert(lSV_LineCollReportIsCollWorld())"),
              "");
    // The script had asked for the opposite, entities on and world off, just before
    // lSV_PathExists. The mask therefore shows what the query left behind, not what the script
    // set.
    EXPECT_EQ(LineFlags(), 0x22u);

    // The ball goes while its hit is the current pair and in the hit list: the readers
    // find no object any more.
    ASSERT_EQ(Run("lSV_LineCollideEntityEnable(true) "
                  "assert(lSV_LineCollide(V(100, 100, 0), V(100, -100, 0), true) == 1) "
                  "assert(lSV_LineCollReportGetEntityId() == ball) "
                  "lSV_EntDestroy(ball) "
                  "assert(lSV_LineCollReportGetEntityId() == 0) "
                  "assert(lSV_LineCollReportIsCollEntity() == false) "
                  "assert(lSV_LineCollReportIsCollWorld() == false) "
                  "assert(lSV_LineSetCurCollReport(0) == true) "
                  "assert(lSV_LineCollReportGetEntityId() == 0)"),
              "");

    // Without a server: nothing is hit and the flags stay.
    g_Server = nullptr;
    // The mask was 0x22, and the previous script switched entities on as well, giving 0x23. The
    // two disabling calls made here without a server must not reach it.
    EXPECT_EQ(Run("assert(lSV_LineCollide(V(100, 100, 0), V(100, -100, 0), false) == 0) "
                  "lSV_LineCollideWorldEnable(false) lSV_LineCollideEntityEnable(false)"),
              "");
    g_Server = &server;
    EXPECT_EQ(LineFlags(), 0x23u);
}

// Contacts k of a pair are report contacts first + k; the count is last - first + 1.
TEST_F(ServerCollision, ContactReadersStayInsideTheCurrentPair)
{
    // Needs no map: the readers work from the pair in the script context alone, so a hand-built
    // report with four contacts is enough.
    auto report = std::make_unique<OdeCollideSubReport>();
    for (int i = 0; i < 4; ++i)
    {
        // Each contact's values follow from its index, so a reader that picks the wrong one is
        // noticed. Contact 2, for instance, has position (2, 12) and depth 0.5. Quarters are exact
        // in binary, so the script can compare them with ==.
        dContactGeom geom = {};
        geom.pos[0] = i;
        geom.pos[1] = 10 + i;
        geom.normal[1] = 1;
        geom.depth = 0.25 * i;
        int index = -1;
        ASSERT_TRUE(report->AddContact(geom, index));
    }
    OdeCollidePair pair;
    // The pair only borrows the report, and the context only borrows the pair. Both have to stay
    // alive while scripts read them, and later changes to the pair are seen without setting it
    // again.
    pair.report = report.get();
    pair.firstContact = 1;
    pair.lastContact = 2;
    SetServerScriptCollideReport(&pair);
    // The pair covers report contacts 1 and 2, so k = 1 reads contact 2. The refused values -1 and
    // 2 would land on contacts 0 and 3, which do exist in the report. The check must therefore be
    // against the pair's range and not only against the report's size.
    ASSERT_EQ(Run(R"(
        assert(lSV_CollisionGetNumContacts() == 2)
        local c = CCollideContact:new()
        assert(lSV_CollisionGetContact(1, c))
        assert(c.contact.x == 2 and c.contact.y == 12 and c.normal.y == 1 and c.depth == 0.5)
        local p, n = V(0, 0, 0), V(0, 0, 0)
        assert(lSV_CollisionGetContactPos(0, p) and p.x == 1 and p.y == 11)
        assert(lSV_CollisionGetContactNormal(0, n) and n.y == 1)
        assert(lSV_CollisionGetContactDepth(0) == 0.25)
        for _, k in ipairs({-1, 2, 3}) do
            assert(lSV_CollisionGetContact(k, c) == false, k)
            assert(lSV_CollisionGetContactPos(k, p) == false, k)
            assert(lSV_CollisionGetContactNormal(k, n) == false, k)
            assert(lSV_CollisionGetContactDepth(k) == -1, k)
        end
        assert(lSV_CollisionGetContact(0, nil) == false)
        assert(lSV_CollisionGetContactPos(0, nil) == false)
        c:delete()
    )"),
              "");
    // A reversed range counts as no pair; one past the report's contacts reads nothing.
    pair.firstContact = 3;
    // Contact 3 exists and has depth 0.75, yet k = 0 must not read it while the range is reversed.
    pair.lastContact = 1;
    EXPECT_EQ(Run("assert(lSV_CollisionGetNumContacts() == -1) "
                  "assert(lSV_CollisionGetContactDepth(0) == -1)"),
              "");
    pair.firstContact = 3;
    // The count comes from the range alone: 5 - 3 + 1 = 3. Reading is also limited by the report:
    // k = 0 is contact 3 with depth 0.25 * 3 = 0.75, while k = 1 would be contact 4, one past the
    // last of the four.
    pair.lastContact = 5;
    EXPECT_EQ(Run("assert(lSV_CollisionGetNumContacts() == 3) "
                  "assert(lSV_CollisionGetContactDepth(0) == 0.75) "
                  "assert(lSV_CollisionGetContactDepth(1) == -1)"),
              "");
    // The fluid's text and id are the context's.
    SetServerScriptFluidDesc("Water");
    SetServerScriptFluidId(42);
    EXPECT_EQ(Run("assert(lSV_CollisionGetFluidDesc() == 'Water') "
                  "assert(lSV_CollisionGetFluidID() == 42)"),
              "");
    // A reset forgets the pair, the fluid text and the fluid id together.
    ResetServerScriptContext();
    EXPECT_EQ(Run("assert(lSV_CollisionGetNumContacts() == -1) "
                  "assert(lSV_CollisionGetFluidDesc() == '' and lSV_CollisionGetFluidID() == 0)"),
              "");
}

TEST_F(ServerCollision, WorldEntityAndCameraLinesOfTheServerWorld)
{
    LoadYard();
    // The writer leaves the records' ids at 0: two of their own.
    const int floorId = World().GetWorldMesh(0)->id = 501;
    // With an id of its own the pool can be named in the calls below. That they leave it unchanged
    // then shows that fluids are not affected, rather than that no record matched.
    const int poolId = World().GetFluid(0)->id = 502;
    // Both spheres lie on the line y 5, z 0, the one at x 100 before the one at x 130, so the
    // order of the collected ids can be checked too.
    const int a = Sphere(vector3(100, 5, 0), 5);
    const int b = Sphere(vector3(130, 5, 0), 5);
    // The camera line answers a distance: from y 80 to the pool at y 50 is 30, a positive third
    // argument of 2 shortens it to 28, and -5 changes nothing. The entity line at z 8 misses
    // spheres of radius 5, but a thickness of 6 reaches 5 + 6 = 11 and meets both. After the query
    // that excludes a, index 1 still returns b, left there by the query before it.
    ASSERT_EQ(Run("a, b = " + std::to_string(a) + ", " + std::to_string(b) +
                  " floor, pool = " + std::to_string(floorId) + ", " + std::to_string(poolId) +
                  R"(
        local hit = V(0, 0, 0)
        assert(lSV_LineIntersectWorld(V(150, 10, 7), V(150, -10, 7), hit, false))
        assert(Near(hit.x, 150) and Near(hit.y, 0) and Near(hit.z, 7))
        -- From below only a two-sided test meets the floor.
        assert(lSV_LineIntersectWorld(V(150, -10, 7), V(150, 10, 7), hit, false) == false)
        assert(lSV_LineIntersectWorld(V(150, -10, 7), V(150, 10, 7), hit, true))
        assert(lSV_LineIntersectWorld(V(150, 10, 7), V(150, 5, 7), hit, false) == false)
        assert(lSV_LineIntersectWorld(nil, V(150, 5, 7), hit, false) == false)
        assert(lSV_LineIntersectWorld(V(150, 10, 7), V(150, -10, 7), nil, false) == false)

        -- The camera line meets the pool (which collides with the camera) and not the floor.
        assert(Near(lSV_LineIntersectWorldForCamera(V(0, 80, 0), V(0, -80, 0)), 30))
        assert(Near(lSV_LineIntersectWorldForCamera(V(0, 80, 0), V(0, -80, 0), -5), 30))
        assert(Near(lSV_LineIntersectWorldForCamera(V(0, 80, 0), V(0, -80, 0), 2), 28))
        assert(lSV_LineIntersectWorldForCamera(V(150, 80, 0), V(150, -80, 0)) == -1)
        assert(lSV_LineIntersectWorldForCamera(nil, V(150, -80, 0)) == -1)
        -- Only world meshes have their flags changed: the floor now collides with the
        -- camera and no longer with entities; the pool is left as it is.
        lSV_WorldMeshSetCollideWithCamera(floor, true)
        assert(Near(lSV_LineIntersectWorldForCamera(V(150, 80, 0), V(150, -80, 0)), 80))
        lSV_WorldMeshSetCollideWithEntities(floor, false)
        assert(lSV_LineIntersectWorld(V(150, 10, 7), V(150, -10, 7), hit, false) == false)
        lSV_WorldMeshSetCollideWithCamera(pool, false)
        lSV_WorldMeshSetCollideWithEntities(pool, true)
        lSV_WorldMeshSetCollideWithCamera(-1, true) lSV_WorldMeshSetCollideWithEntities(999, true)

        -- Entities along a line: both, one excluded, a thick line that passes beside.
        assert(lSV_LineIntersectEntities(V(0, 5, 0), V(200, 5, 0), 0, -1) == 2)
        assert(lSV_LineIntersectEntitiesGetIdAt(0) == a and lSV_LineIntersectEntitiesGetIdAt(1) == b)
        assert(lSV_LineIntersectEntities(V(0, 5, 0), V(200, 5, 0), a, -1) == 1)
        assert(lSV_LineIntersectEntitiesGetIdAt(0) == b)
        assert(lSV_LineIntersectEntitiesGetIdAt(1) == b, 'past the count: what it held')
        assert(lSV_LineIntersectEntities(V(0, 10, 8), V(200, 10, 8), 0, -1) == 0)
        assert(lSV_LineIntersectEntities(V(0, 10, 8), V(200, 10, 8), 0, 6) == 2)
        assert(lSV_LineIntersectEntitiesGetIdAt(-1) == 0 and lSV_LineIntersectEntitiesGetIdAt(32) == 0)
        assert(lSV_LineIntersectEntities(nil, V(200, 5, 20), 0, 18) == 0)
    )"),
              "");
    // The script's two calls on the floor show up in these fields: the camera flag went from 0 to
    // 1, and blocking is the field behind colliding with entities.
    EXPECT_EQ(World().GetWorldMesh(0)->cameraCollision, 1);
    EXPECT_EQ(World().GetWorldMesh(0)->blocking, 0);
    // Still the values from LoadYard(), although the script asked for the reverse of both.
    EXPECT_EQ(World().GetFluid(0)->cameraCollision, 1);
    EXPECT_EQ(World().GetFluid(0)->blocking, 0);

    g_Server = nullptr;
    // Without a server even the collected ids read as 0, though earlier queries had found
    // entities.
    EXPECT_EQ(
        Run("local hit = V(0, 0, 0) "
            "assert(lSV_LineIntersectWorld(V(150, 10, 7), V(150, -10, 7), hit, true) == false) "
            "assert(lSV_LineIntersectWorldForCamera(V(0, 80, 0), V(0, -80, 0)) == -1) "
            "assert(lSV_LineIntersectEntities(V(0, 5, 0), V(200, 5, 0), 0, -1) == 0) "
            "assert(lSV_LineIntersectEntitiesGetIdAt(0) == 0) "
            "lSV_WorldMeshSetCollideWithCamera(floor, false)"),
        "");
    g_Server = &server;
    // The call that would have cleared the flag was made without a server, so the floor keeps the
    // 1 set earlier.
    EXPECT_EQ(World().GetWorldMesh(0)->cameraCollision, 1);
}

TEST_F(ServerCollision, SurfaceSetsByNameAndSlot)
{
    StartGame();
    OdePhysicsWorld& physics = *server.GetPhysics()->GetWorld();
    // Set names ignore case, so 'MOVER' is already taken, but parameter names do not: 'Mu' is
    // refused. Setting and enabling accept different names; 'mu' takes a value but cannot be
    // enabled. The slots tried in the loop hold no set and every call has to refuse them.
    ASSERT_EQ(Run(R"(
        assert(lSV_PhysicsCreateSurface('default') == -1, 'made by the server')
        assert(lSV_PhysicsCreateSurface('MOVER') == -1)
        assert(lSV_PhysicsCreateSurface(nil) == -1)
        ice = lSV_PhysicsCreateSurface('ice')
        assert(ice >= 0)
        assert(lSV_PhysicsSetSurfaceParam(ice, 'mu', -1))
        assert(lSV_PhysicsSetSurfaceParam(ice, 'Mu', 3) == false)
        assert(lSV_PhysicsSetSurfaceParam(ice, 'mu2', -2))
        assert(lSV_PhysicsSetSurfaceParam(ice, 'bounce', 0.5))
        assert(lSV_PhysicsSetSurfaceParam(ice, 'slip2', 0.125))
        assert(lSV_PhysicsSetSurfaceParam(ice, 'friction', 1) == false)
        assert(lSV_PhysicsEnableSurfaceParam(ice, 'approxfdir2'))
        assert(lSV_PhysicsEnableSurfaceParam(ice, 'FDIR1') == false)
        assert(lSV_PhysicsEnableSurfaceParam(ice, 'mu') == false)
        for _, slot in ipairs({-1, 256, 200}) do
            assert(lSV_PhysicsSetSurfaceParam(slot, 'mu', 1) == false, slot)
            assert(lSV_PhysicsEnableSurfaceParam(slot, 'fdir1') == false, slot)
            assert(lSV_PhysicsSetCurrentSurface(slot) == false, slot)
        end
    )"),
              "");
    int ice = -1;
    ASSERT_EQ(Run("iceSlot = ice"), "");
    ice = physics.FindSurfaceIndex("ice");
    ASSERT_GE(ice, 0);
    // A reference into the physics world, kept so that the current surface can be compared by
    // address. It must not be read after the set is destroyed further down.
    const OdeSurfaceSet& set = *physics.GetSurface(unsigned(ice));
    // A negative friction value is stored as the largest finite float, whatever its size: -1 and
    // -2 give the same result.
    EXPECT_EQ(set.mu, 3.4028235e38f);
    EXPECT_EQ(set.mu2, 3.4028235e38f);
    EXPECT_EQ(set.bounce, 0.5f);
    EXPECT_EQ(set.slip2, 0.125f);
    // Setting mu2, bounce and slip2 also switched on their mode bits, and the fourth bit comes
    // from the enable call. mu adds none, since ODE always uses it.
    EXPECT_EQ(set.mode, SURFACE_MU2 | SURFACE_BOUNCE | SURFACE_SLIP2 | SURFACE_APPROX1_2);
    EXPECT_EQ(set.softErp, 0.0f) << "a new set's parameters start at 0";

    // The current surface by name (without regard to case) or by slot.
    ASSERT_EQ(Run("assert(lSV_PhysicsSetCurrentSurface('DEFAULT'))"), "");
    // Compared by address: the context points at the world's own set, not at a copy.
    EXPECT_EQ(g_ServerScriptContext.currentSurface,
              physics.GetSurface(unsigned(server.GetDefaultSurface())));
    ASSERT_EQ(Run("assert(lSV_PhysicsSetCurrentSurface(ice))"), "");
    EXPECT_EQ(g_ServerScriptContext.currentSurface, &set);
    ASSERT_EQ(Run("assert(lSV_PhysicsSetCurrentSurface('nosuch') == false) "
                  "assert(lSV_PhysicsSetCurrentSurface(nil) == false)"),
              "");
    EXPECT_EQ(g_ServerScriptContext.currentSurface, &set) << "a refused call keeps the old one";

    // Destroying the current set leaves no current surface; unknown names and slots do
    // nothing; the slot is free again.
    ASSERT_EQ(Run("lSV_PhysicsDestroySurface('nosuch') lSV_PhysicsDestroySurface(-1) "
                  "lSV_PhysicsDestroySurface(999) lSV_PhysicsDestroySurface(nil) "
                  "lSV_PhysicsDestroySurface('ICE')"),
              "");
    // The set was created as 'ice' and destroyed as 'ICE', so this lookup ignores case as well.
    EXPECT_EQ(physics.GetSurface(unsigned(ice)), nullptr);
    // The destroyed set was the current one. Had the pointer stayed, the next contact would have
    // used a set that is gone.
    EXPECT_EQ(g_ServerScriptContext.currentSurface, nullptr);
    // None of the calls with an unknown name or slot may have removed another set.
    EXPECT_NE(physics.GetSurface(unsigned(server.GetDefaultSurface())), nullptr);
    // The new set gets the slot that 'ice' had, so a slot number kept by a script can come to mean
    // a different set. Destroying works by slot as well as by name.
    ASSERT_EQ(Run("assert(lSV_PhysicsCreateSurface('snow') == ice) "
                  "lSV_PhysicsDestroySurface(ice) "
                  "assert(lSV_PhysicsSetCurrentSurface(ice) == false)"),
              "");
    EXPECT_EQ(physics.FindSurfaceIndex("snow"), -1);

    g_Server = nullptr;
    EXPECT_EQ(Run("assert(lSV_PhysicsCreateSurface('x') == -1) "
                  "assert(lSV_PhysicsSetSurfaceParam(0, 'mu', 1) == false) "
                  "assert(lSV_PhysicsEnableSurfaceParam(0, 'fdir1') == false) "
                  "assert(lSV_PhysicsSetCurrentSurface('default') == false) "
                  "assert(lSV_PhysicsSetCurrentSurface(0) == false) "
                  "lSV_PhysicsDestroySurface('default') lSV_PhysicsDestroySurface(0)"),
              "");
    g_Server = &server;
    // Both serverless destroy calls, by name and by slot 0, must have left the sets alone.
    EXPECT_NE(physics.GetSurface(unsigned(server.GetDefaultSurface())), nullptr);
}

// The joint each body rule makes: between both bodies, or with the static world on the
// side of the missing body; entities of the mover class take the "mover" set.
TEST_F(ServerCollision, ContactsJoinTheCollisionsBodies)
{
    StartGame();
    LoadYard();
    // The collisions in this test are set up by hand through the script context, so the positions
    // do not decide who collides. What counts is that one and two get a body and three gets none.
    const int one = Sphere(vector3(0, 10, 0), 5);
    const int two = Sphere(vector3(0, 19, 0), 5);
    const int three = Sphere(vector3(50, 10, 0), 5);
    OdeBody* body1 = GiveBody(one);
    OdeBody* body2 = GiveBody(two);
    OdePhysicsWorld& physics = *server.GetPhysics()->GetWorld();
    OdeSurfaceSet* defaultSet = physics.GetSurface(unsigned(server.GetDefaultSurface()));
    // The record is a Lua global used by all the script calls of this test and deleted by the last
    // one.
    ASSERT_EQ(Run("c = CCollideContact:new() c.contact = V(0, 15, 0) c.normal = V(0, 1, 0) "
                  "c.depth = 0.5"),
              "");

    // Nothing without a surface, a record or an entity.
    EXPECT_EQ(Run("assert(lSV_PhysicsCreateContact(c) == false)"), "");
    // From here a surface is set, so the refusals that follow come from the missing entities and
    // the missing record.
    SetServerScriptCurrentSurface(defaultSet);
    EXPECT_EQ(Run("assert(lSV_PhysicsCreateContact(c) == false) "
                  "assert(lSV_PhysicsCreateContact(nil) == false)"),
              "");

    SetServerScriptCollideEntity1(server.GetSVEntity(one));
    SetServerScriptCollideEntity2(server.GetSVEntity(two));
    EXPECT_EQ(Run("assert(lSV_PhysicsCreateContact(c))"), "");
    // Nothing in this test steps the world, so contact joints pile up on the first body. Each
    // successful call raises the count by one and each refused call leaves it as it was.
    ASSERT_EQ(dBodyGetNumJoints(body1->body), 1);
    dJointID joint = dBodyGetJoint(body1->body, 0);
    EXPECT_EQ(dJointGetBody(joint, 0), body1->body);
    EXPECT_EQ(dJointGetBody(joint, 1), body2->body);

    // A mover takes the "mover" set: without it there is no joint.
    ASSERT_EQ(Run("assert(lSV_EntSetMoverClassFlag(" + std::to_string(two) + ", true))"), "");
    // The current surface is still the default set, so the refusal that follows shows that a mover
    // does not fall back to it.
    physics.DestroySurface(unsigned(server.GetMoverSurface()));
    EXPECT_EQ(Run("assert(lSV_PhysicsCreateContact(c) == false)"), "");
    EXPECT_EQ(dBodyGetNumJoints(body1->body), 1);

    // One body: the static world first, the body second.
    SetServerScriptCollideEntity2(server.GetSVEntity(three));
    EXPECT_EQ(Run("assert(lSV_PhysicsCreateContact(c))"), "");
    ASSERT_EQ(dBodyGetNumJoints(body1->body), 2);
    // Of the two joints on the first body one leads to the second body. The loop keeps the one
    // that does not, so the check does not depend on the order in which ODE lists them.
    joint = dBodyGetJoint(body1->body, 0) == dBodyGetJoint(body1->body, 1)
                ? nullptr
                : dBodyGetJoint(body1->body, 0);
    for (int i = 0; i < 2; ++i)
    {
        dJointID j = dBodyGetJoint(body1->body, i);
        if (dJointGetBody(j, 0) != body2->body && dJointGetBody(j, 1) != body2->body)
            joint = j;
    }
    ASSERT_NE(joint, nullptr);
    // ODE reports the static world as a null body, so null at index 0 means that the world was
    // attached first.
    EXPECT_EQ(dJointGetBody(joint, 0), nullptr);
    EXPECT_EQ(dJointGetBody(joint, 1), body1->body);

    // With a pair whose first object is entity 1's, its body goes first: the contact's
    // normal points towards that object, and ODE pushes the first body along it.
    const auto newest = [&](OdeBody* body)
    {
        // ODE lists a body's joints newest first.
        return dBodyGetJoint(body->body, 0);
    };
    // Only the pair's objects matter here; position, normal and depth still come from the record
    // c.
    OdeCollidePair named;
    named.object1 = server.GetSVEntity(one)->collideObject;
    named.object2 = server.GetSVEntity(three)->collideObject;
    SetServerScriptCollideReport(&named);
    EXPECT_EQ(Run("assert(lSV_PhysicsCreateContact(c))"), "");
    ASSERT_EQ(dBodyGetNumJoints(body1->body), 3);
    EXPECT_EQ(dJointGetBody(newest(body1), 0), body1->body);
    EXPECT_EQ(dJointGetBody(newest(body1), 1), nullptr);
    // The context keeps the address of the pair, so the swap takes effect without setting it
    // again. Entities 1 and 2 of the context stay the same, which shows that the order of the
    // bodies follows the pair's objects.
    std::swap(named.object1, named.object2);
    EXPECT_EQ(Run("assert(lSV_PhysicsCreateContact(c))"), "");
    ASSERT_EQ(dBodyGetNumJoints(body1->body), 4);
    EXPECT_EQ(dJointGetBody(newest(body1), 0), nullptr);
    EXPECT_EQ(dJointGetBody(newest(body1), 1), body1->body);
    SetServerScriptCollideReport(nullptr);

    // The number form takes contact k of the current pair.
    auto report = std::make_unique<OdeCollideSubReport>();
    dContactGeom geom = {};
    geom.pos[1] = 15;
    geom.normal[1] = 1;
    int index = -1;
    ASSERT_TRUE(report->AddContact(geom, index));
    OdeCollidePair pair;
    pair.report = report.get();
    // First and last both 0 make a pair of exactly one contact, so k = 0 is the only number
    // accepted and 1 and -1 are refused.
    pair.firstContact = pair.lastContact = 0;
    SetServerScriptCollideReport(&pair);
    EXPECT_EQ(Run("assert(lSV_PhysicsCreateContact(1) == false) "
                  "assert(lSV_PhysicsCreateContact(-1) == false) "
                  "assert(lSV_PhysicsCreateContact(0))"),
              "");
    // Three calls were made but only one was accepted, so the count goes from 4 to 5.
    EXPECT_EQ(dBodyGetNumJoints(body1->body), 5);

    // Once the collision's entities are gone there is nothing to join.
    ASSERT_EQ(Run("lSV_EntDestroy(" + std::to_string(one) + ") lSV_EntDestroy(" +
                  std::to_string(three) +
                  ") assert(lSV_PhysicsCreateContact(c) == false) "
                  "assert(lSV_PhysicsCreateContact(0) == false) c:delete()"),
              "");
    // Destroying an entity clears it from the context, so the create call finds no entity instead
    // of following a stale pointer.
    EXPECT_EQ(g_ServerScriptContext.collideEntity1, nullptr);
    EXPECT_EQ(g_ServerScriptContext.collideEntity2, nullptr);
    // The pair and its report are locals that are gone before the fixture's destructor resets the
    // context, so the pointer is dropped here.
    SetServerScriptCollideReport(nullptr);
}

// Follows one camera from creation to destruction. The sphere and body only appear with
// lSV_CLCamEnableCollision, and until then the switches read as off.
TEST_F(ServerCollision, ClientCameraCollideSphere)
{
    LoadYard();
    server.FreeClientSlots();
    ASSERT_TRUE(server.CreateClientSlots());
    CSVClient& slot = *server.GetClient(0);
    // The loopback address in network byte order; SDL_SwapBE32 swaps the constant only on
    // little-endian machines. State and id are then set by hand in place of a real connection.
    // Script functions take the client id, so id 1 is slot 0.
    ASSERT_TRUE(slot.Init(nullptr, nullptr, SDL_SwapBE32(0x7F000001), 4000, false));
    slot.state = CSVClient::STATE_CONNECTED;
    slot.clientId = 1;
    ASSERT_EQ(Run(R"(
        assert(lSV_CLCamEnableCollision(1) == false, 'no camera yet')
        assert(lSV_CLCamCollideWorldEnabled(1) == false)
        assert(lSV_CLCamCreate(1))
        assert(lSV_CLCamCollideWorldEnabled(1) == false, 'no sphere yet')
        lSV_CLCamSetPos(1, V(0, 60, 0))
        assert(lSV_CLCamEnableCollision(1))
    )"),
              "");
    // This reference and the sphere pointer below are valid only until the script destroys the
    // camera at the end of the test.
    CSVCameraObject& camera = *server.GetClientCamera(1);
    ASSERT_NE(camera.collideObject, nullptr);
    ASSERT_NE(camera.body, nullptr);
    COdeCollideObject* sphere = camera.collideObject;
    EXPECT_EQ(sphere->GetKind(), ODE_COLLIDE_SPHERE);
    EXPECT_EQ(sphere->GetCategoryBits(), 4u);
    // In the collide mask 2 stands for the world and 1 for entities. A new sphere starts with the
    // world only, and the later checks see 1 for entities only and 3 for both.
    EXPECT_EQ(sphere->GetCollideBits(), 2u);
    EXPECT_EQ(sphere->GetBody(), camera.body);
    EXPECT_EQ(sphere->GetOwner(), static_cast<OdeOwner*>(&camera));
    EXPECT_EQ(camera.body->owner, static_cast<OdeOwner*>(&camera));
    // ODE does not integrate a disabled body, so a physics step does not make the camera fall.
    EXPECT_FALSE(dBodyIsEnabled(camera.body->body));
    EXPECT_NE(sphere->GetSpace(), nullptr) << "in the collision space";
    // The camera was moved to y 60 before it had a sphere, so the sphere must take over the
    // position when it is made.
    const dReal* at = dGeomGetPosition(sphere->GetGeom());
    EXPECT_FLOAT_EQ(float(at[1]), 60.0f);

    // Remembered to show that the refused radii, 0 and -3, leave the size unchanged.
    const dReal radius = dGeomSphereGetRadius(sphere->GetGeom());
    ASSERT_EQ(Run(R"(
        assert(lSV_CLCamEnableCollision(1), 'once made it stays')
        lSV_CLCamSetCollisionRadius(1, 0)
        lSV_CLCamSetCollisionRadius(1, -3)
    )"),
              "");
    // Enabling a second time succeeds but keeps the existing sphere instead of making another.
    EXPECT_EQ(camera.collideObject, sphere);
    EXPECT_EQ(dGeomSphereGetRadius(sphere->GetGeom()), radius) << "0 and below are ignored";
    ASSERT_EQ(Run(R"(
        lSV_CLCamSetCollisionRadius(1, 7.5)
        lSV_CLCamSetPos(1, 3, 70, 0)
        assert(lSV_CLCamCollideWorldEnabled(1) and not lSV_CLCamCollideEntityEnabled(1))
        lSV_CLCamCollideEntity(1, true)
        assert(lSV_CLCamCollideEntityEnabled(1) and lSV_CLCamCollideWorldEnabled(1))
        lSV_CLCamCollideWorld(1, false)
        assert(lSV_CLCamCollideEntityEnabled(1) and not lSV_CLCamCollideWorldEnabled(1))
        -- Client 2 has no camera, client 9 no slot.
        for _, id in ipairs({2, 9, 0, -1}) do
            assert(lSV_CLCamEnableCollision(id) == false, id)
            lSV_CLCamSetCollisionRadius(id, 3) lSV_CLCamCollideEntity(id, true)
            lSV_CLCamCollideWorld(id, true)
            assert(lSV_CLCamCollideEntityEnabled(id) == false, id)
            assert(lSV_CLCamCollideWorldEnabled(id) == false, id)
        end
    )"),
              "");
    EXPECT_EQ(dGeomSphereGetRadius(sphere->GetGeom()), 7.5);
    // The world bit was cleared after the entity bit had been set, leaving 1. Each switch changes
    // its own bit and no other.
    EXPECT_EQ(sphere->GetCollideBits(), 1u);
    EXPECT_FLOAT_EQ(float(dGeomGetPosition(sphere->GetGeom())[0]), 3.0f);

    // Colliding with entities too, the sphere's touch reaches the camera-entity callback
    // with the client's id and the entity; the world callback hears of the floor.
    ASSERT_EQ(Run("touched = {} "
                  "function CamEnt(id, e) touched[#touched + 1] = id .. ':' .. e end "
                  "function CamWorld(id) touched[#touched + 1] = 'world ' .. id end "
                  "lSV_RegisterCameraEntityCollideFunc('CamEnt') "
                  "lSV_RegisterCameraWorldCollideFunc('CamWorld') "
                  "lSV_CLCamCollideWorld(1, true) lSV_CLCamSetPos(1, 3, 4, 0)"),
              "");
    // The camera sphere is now at (3, 4, 0) with radius 7.5, so it reaches below the floor at y 0.
    // This ball is 6 above its centre, less than 7.5 + 5 = 12.5, so both contacts exist. The
    // ball's own lowest point is y 5, clear of the floor.
    const int touching = Sphere(vector3(3, 10, 0), 5);
    OdeSystem& physics = *server.GetPhysics();
    physics.BeginStep(0.05f);
    physics.EndStep();
    OdeCollidePair** pairs = nullptr;
    // CollideAll only gathers the pairs. The script callbacks run when HandleCollisionPairs is
    // given the list.
    const int count = physics.GetReport()->CollideAll(&pairs);
    server.HandleCollisionPairs(pairs, count);
    // Sorted because the order of the pairs is not part of the check; digits sort before letters,
    // so the entity entry comes first. The count of 2 also rules out a contact that is reported
    // twice.
    EXPECT_EQ(Run("table.sort(touched) "
                  "assert(#touched == 2 and touched[1] == '1:" +
                  std::to_string(touching) +
                  "' and touched[2] == 'world 1', table.concat(touched, ', '))"),
              "");

    g_Server = nullptr;
    EXPECT_EQ(Run("assert(lSV_CLCamEnableCollision(1) == false) "
                  "lSV_CLCamCollideEntity(1, false) "
                  "assert(lSV_CLCamCollideEntityEnabled(1) == false)"),
              "");
    g_Server = &server;
    // Before the touch test the world was switched on again, giving 1 + 2 = 3. The serverless call
    // that would have cleared the entity bit must not have reached the sphere.
    EXPECT_EQ(sphere->GetCollideBits(), 3u);
    // The camera takes its sphere and body with it.
    ASSERT_EQ(Run("lSV_CLCamDestroy(1) assert(lSV_CLCamCollideEntityEnabled(1) == false)"), "");
    EXPECT_EQ(server.GetClientCamera(1), nullptr);
}
// Reachability and cones on their success paths: a wall across x = 100 (facing the
// mover) blocks the sweeps beyond it unless world meshes are left out, an entity on the
// way blocks them when entities count, and the cone takes what lies in front only.
TEST_F(ServerCollision, ReachableUntilAWallOrAnEntityAndConesInFront)
{
    std::vector<MapLump> lumps = EmptyMapLumps();
    ReplaceLump(lumps, GlobalSectorLump(1000));
    ReplaceLump(lumps, ServerObjectsLump({WallX("wall", 100, 50, 100)}));
    ASSERT_TRUE(WriteBytes(dir.Join("maps/walled.map"), MapFile(0, lumps)));
    ASSERT_TRUE(server.LoadMap(nullptr, "walled", false));
    // The mover, the near entity and the one beyond stand in a row along x, with the wall at x 100
    // between the last two. The fourth stands off to the side on z and matters only for the cones.
    const int mover = Sphere(vector3(0, 10, 0), 5);
    const int near = Sphere(vector3(50, 10, 0), 5);
    const int beyond = Sphere(vector3(150, 10, 0), 5);
    const int beside = Sphere(vector3(0, 10, 60), 5);
    // The target (130, 10, 30) lies off the row so that the sweep clears the near entity. Its path
    // passes about 11.2 from that centre, more than the two radii of 5 together, so only the wall
    // can block it. In the last cone the near entity starts at x 50 - 5 = 45, outside the range of
    // 40. The mover itself is not collected, or the counts would be one higher.
    ASSERT_EQ(Run("mover, near, beyond, beside = " + std::to_string(mover) + ", " +
                  std::to_string(near) + ", " + std::to_string(beyond) + ", " +
                  std::to_string(beside) + R"(
        -- Open ground before the wall; the near entity on the way counts when asked.
        assert(lSV_EntPointReachable(mover, V(30, 10, 0), true))
        assert(lSV_EntPointReachable(mover, 30, 40, 0, true), 'levelled to its height')
        assert(lSV_EntPointReachable(mover, V(80, 10, 0), true) == false)
        assert(lSV_EntPointReachable(mover, V(80, 10, 0), false))
        assert(lSV_EntPointReachableOnlyEnts(mover, V(30, 10, 0)))
        assert(lSV_EntPointReachableOnlyEnts(mover, 80, 10, 0) == false)
        assert(lSV_EntEntityReachable(mover, near, false))
        -- Beyond the wall: blocked, except for the sweep without world meshes.
        assert(lSV_EntPointReachable(mover, V(0, 10, -200), true) == true)
        assert(lSV_EntPointReachable(mover, V(130, 10, 30), false) == false)
        assert(lSV_EntPointReachable(mover, 130, 10, 30, false) == false)
        assert(lSV_EntEntityReachable(mover, beyond, false) == false)
        assert(lSV_EntPointReachableOnlyEnts(mover, V(130, 10, 30)) == true)
        assert(lSV_EntPointReachableSimple(mover, V(130, 10, 30), false) == false)

        -- The cone: in front within 30 degrees, wherever in the range's cube; the
        -- direction comes back normalised.
        local dir = V(2, 0, 0)
        assert(lSV_ConeCollectEntities(mover, dir, 200, 30) == 2)
        assert(dir.x == 1 and dir.y == 0 and dir.z == 0)
        local got = {lSV_ConeCollectGetEntityAt(0), lSV_ConeCollectGetEntityAt(1)}
        table.sort(got)
        assert(got[1] == near and got[2] == beyond, got[1] .. ' ' .. got[2])
        assert(lSV_ConeCollectGetEntityAt(2) == 0 and lSV_ConeCollectGetEntityAt(-1) == 0)
        assert(lSV_ConeCollectEntities(mover, V(0, 0, 1), 200, 30) == 1)
        assert(lSV_ConeCollectGetEntityAt(0) == beside)
        assert(lSV_ConeCollectEntities(mover, V(1, 0, 0), 40, 30) == 0, 'out of the cube')
    )"),
              "");
}
} // namespace
