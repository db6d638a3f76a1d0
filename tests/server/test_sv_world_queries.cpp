// The server world's geometric questions, each against a small map: lines against the
// world, thick lines against entities, the camera line, sweeps with their blockers,
// sight, the view test, the cone and sector membership.
#include "ServerMaps.h"

#include "common/Profiler.h"
#include "physics/OdeCollideObject.h"
#include "server/SVFluid.h"
#include "server/SVWorldMesh.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
std::vector<MapLump> Lumps(const std::vector<MeshShape>& meshes,
                           const std::vector<BlockerShape>& blockers = {},
                           const std::vector<MapSector>& moreSectors = {})
{
    std::vector<MapLump> lumps = EmptyMapLumps();
    ReplaceLump(lumps, GlobalSectorLump(1000, moreSectors));
    ReplaceLump(lumps, ServerObjectsLump(meshes));
    ReplaceLump(lumps, PathBlockersLump(blockers));
    return lumps;
}
} // namespace

TEST(SVWorldQueries, LineIntersectWorldTakesTheFirstCollectedMeshNotTheNearest)
{
    std::set<float> hits;
    for (bool nearFirst : {true, false})
    {
        SCOPED_TRACE(nearFirst ? "near wall first" : "far wall first");
        ServerWorldFixture f;
        const MeshShape nearWall = WallX("near", 10, 50, 50);
        const MeshShape farWall = WallX("far", 50, 50, 50);
        ASSERT_TRUE(f.Load(Lumps(nearFirst ? std::vector<MeshShape>{nearWall, farWall}
                                           : std::vector<MeshShape>{farWall, nearWall})));
        vector3 hit;
        ASSERT_TRUE(f.World()->LineIntersectWorld({0, 20, 0}, {100, 20, 0}, hit, false));
        ASSERT_GT(f.World()->collector.GetCount(COLLECT_SERVER_MESHES), 1);
        auto* first =
            static_cast<CSVWorldMesh*>(f.World()->collector.GetEntry(COLLECT_SERVER_MESHES, 0));
        EXPECT_FLOAT_EQ(hit.x, first->GetCorner(0, 0).x);
        EXPECT_FLOAT_EQ(hit.y, 20);
        hits.insert(hit.x);
    }
    EXPECT_EQ(hits.count(50.0f), 1u) << "in one of the two orders the far wall wins";

    ServerWorldFixture f;
    MeshShape glass = WallX("glass", 10, 50, 50);
    glass.blocking = 0;
    ASSERT_TRUE(f.Load(Lumps({glass, WallX("wall", 50, 50, 50)})));
    vector3 hit;
    ASSERT_TRUE(f.World()->LineIntersectWorld({0, 20, 0}, {100, 20, 0}, hit, false));
    EXPECT_FLOAT_EQ(hit.x, 50) << "a mesh that does not block is passed";
    // The walls face -x: from behind only the two-sided test hits.
    EXPECT_FALSE(f.World()->LineIntersectWorld({100, 20, 0}, {60, 20, 0}, hit, false));
    EXPECT_FALSE(f.World()->LineIntersectWorld({100, 20, 0}, {0, 20, 0}, hit, false));
    ASSERT_TRUE(f.World()->LineIntersectWorld({100, 20, 0}, {0, 20, 0}, hit, true));
    EXPECT_FLOAT_EQ(hit.x, 50);
}

TEST(SVWorldQueries, LineIntersectEntitiesThickLinesAndTheirLimit)
{
    ServerWorldFixture f;
    ASSERT_TRUE(f.Load(Lumps({})));
    // Beside the line along +z: its box spans x 3..5, so only the copies moved by a
    // radius of 3 reach it.
    CSVEntity* beside = f.AddEntity("beside", {4, 0, 50}, 1);
    // Standing on the line's end.
    CSVEntity* atEnd = f.AddEntity("end", {0, 0, 101}, 1);
    CSVEntity* onLine = f.AddEntity("on", {0, 0, 20}, 1);
    CSVEntity* off = f.AddEntity("off", {0, 0, 30}, 1);
    off->SetEnabled(false);
    struct Case
    {
        float radius;
        int ignore;
        std::set<int> hits;
    } cases[] = {
        {-1, 0, {atEnd->entityIndex, onLine->entityIndex}},
        {0, 0, {atEnd->entityIndex, onLine->entityIndex}},
        {3, 0, {atEnd->entityIndex, onLine->entityIndex, beside->entityIndex}},
        {3, onLine->entityIndex, {atEnd->entityIndex, beside->entityIndex}},
    };
    for (const Case& c : cases)
    {
        const int n = f.World()->LineIntersectEntities({0, 0, 0}, {0, 0, 100}, c.ignore, c.radius);
        std::set<int> got;
        for (int i = 0; i < n; ++i)
            got.insert(f.World()->GetLineHit(i));
        EXPECT_EQ(got, c.hits) << "radius " << c.radius << " ignoring " << c.ignore;
        EXPECT_EQ(n, int(c.hits.size()));
    }
    CSegment five[CSVWorld::THICK_LINE_SEGMENTS];
    EXPECT_EQ(CSVWorld::MakeThickLine({0, 0, 0}, {0, 0, 100}, -1, five), 1);
    EXPECT_EQ(CSVWorld::MakeThickLine({0, 0, 0}, {0, 0, 100}, 0, five), 5);

    for (int i = 0; i < 40; ++i)
        f.AddEntity("row" + std::to_string(i), {0, 0, 200.0f + 5 * i}, 1);
    EXPECT_EQ(f.World()->LineIntersectEntities({0, 0, 190}, {0, 0, 500}, 0, -1), 32);
}

TEST(SVWorldQueries, CameraLineMeetsOnlyCameraMeshes)
{
    MeshShape pond = Floor("pond", 30, 10);
    pond.fluid = true;
    pond.camera = 1;
    MeshShape floor = Floor("floor", 30, 20);
    struct Case
    {
        std::vector<MeshShape> meshes;
        float radius;
        float distance;
    } cases[] = {
        {{floor}, -1, -1},       // no camera mesh
        {{floor, pond}, -1, 40}, // the fluid, through the floor
        {{floor, pond}, 5, 35},  // the copies raised by 5 meet it 5 units sooner
    };
    for (const Case& c : cases)
    {
        ServerWorldFixture f;
        ASSERT_TRUE(f.Load(Lumps(c.meshes)));
        EXPECT_NEAR(f.World()->LineIntersectTestForCamera({0, 50, 0}, {0, -50, 0}, c.radius),
                    c.distance, 1e-3)
            << c.meshes.size() << " meshes, radius " << c.radius;
    }
}

TEST(SVWorldQueries, SweepsAreBlockedByMeshesBlockersAndEntities)
{
    BlockerShape fence;
    fence.name = "fence";
    fence.at = 50;
    fence.blockLOS = 0;
    fence.flyThrough = 1;
    BlockerShape screen;
    screen.name = "screen";
    screen.at = -50;
    screen.blockPath = 0;
    screen.flyThrough = 1;
    ServerWorldFixture f;
    ASSERT_TRUE(f.Load(Lumps({WallX("wall", 150, 400, 100)}, {fence, screen})));
    CSVWorld* w = f.World();
    CSVEntity* walker = f.AddEntity("walker", {0, 5, 300});
    CSVEntity* flyer = f.AddEntity("flyer", {0, 5, 320});
    flyer->physicsKind = SV_PHYSICS_FLYING;
    CSVEntity* post = f.AddEntity("post", {20, 5, -300}, 5);
    struct Case
    {
        const char* what;
        vector3 from, to;
        bool entities;
        CSVEntity* mover;
        bool clear;
    } cases[] = {
        {"open ground", {0, 5, 0}, {40, 5, 0}, true, walker, true},
        {"through the wall", {100, 5, 0}, {200, 5, 0}, false, walker, false},
        {"over the wall", {100, 150, 0}, {200, 150, 0}, false, walker, true},
        {"the fence stops a walker", {0, 5, 0}, {100, 5, 0}, false, walker, false},
        {"a flyer passes the fence", {0, 5, 0}, {100, 5, 0}, false, flyer, true},
        {"a sight-only screen lets paths through", {0, 5, 0}, {-100, 5, 0}, false, walker, true},
        {"an entity blocks when asked", {0, 5, -300}, {40, 5, -300}, true, walker, false},
        {"entities not asked", {0, 5, -300}, {40, 5, -300}, false, walker, true},
        {"the entity itself never blocks", {0, 5, -300}, {40, 5, -300}, true, post, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(w->SweepClear(c.from, c.to, 4, 10, 3, c.entities, true, c.mover), c.clear)
            << c.what;

    // Sight ignores the fly-through flag: the screen blocks sight for a flyer too.
    const CSegment toScreen(vector3(0, 5, 0), vector3(-100, 5, 0));
    EXPECT_TRUE(w->SegmentsBlocked(&toScreen, 1, false, true, false, false, flyer));
    const CSegment toFence(vector3(0, 5, 0), vector3(100, 5, 0));
    EXPECT_FALSE(w->SegmentsBlocked(&toFence, 1, false, true, false, false, flyer));
    EXPECT_TRUE(w->SegmentsBlocked(&toFence, 1, true, false, false, false, walker));
    EXPECT_FALSE(w->SegmentsBlocked(&toFence, 1, true, false, false, false, flyer));

    EXPECT_TRUE(w->PointReachable(walker, {40, 5, 300}, 0, true, true, true));
    EXPECT_FALSE(w->PointReachable(walker, {200, 5, 300}, 0, true, true, true)) << "the wall";
    EXPECT_FALSE(w->SweepClearSimple({100, 5, 0}, {200, 5, 0}, false, true));
}

TEST(SVWorldQueries, SightNeedsOneClearLineAndTheViewAnAngle)
{
    // A wall at x = 0 facing the viewer, 8 high: the eye (y 8) sees the target's head
    // (y 10) over it but not its middle (5) or its feet (0).
    ServerWorldFixture f;
    ASSERT_TRUE(f.Load(Lumps({WallX("low wall", 0, 50, 8)})));
    CSVEntity* viewer = f.AddEntity("viewer", {-50, 5, 0});
    CSVEntity* target = f.AddEntity("target", {50, 5, 0});
    EXPECT_TRUE(f.World()->EntityVisible(viewer, target, true));
    EXPECT_FALSE(f.World()->EntityVisible(viewer, target, false));
    // Entities never block sight.
    f.AddEntity("between", {-25, 5, 0}, 20, 40);
    EXPECT_TRUE(f.World()->EntityVisible(viewer, target, true));

    ServerWorldFixture open;
    ASSERT_TRUE(open.Load(Lumps({})));
    CSVEntity* eye = open.AddEntity("eye", {0, 5, 0}); // faces +z
    CSVEntity* ahead = open.AddEntity("ahead", {0, 5, 100});
    CSVEntity* aside = open.AddEntity("aside", {100, 5, 0});
    CSVEntity* edge = open.AddEntity("edge", {50, 5, 100}, 10);
    struct Case
    {
        CSVEntity* target;
        float minCosine;
        bool threeLines;
        bool inView;
    } cases[] = {
        {ahead, 0.9f, false, true},
        {aside, 0.5f, true, false},
        {edge, 0.9f, false, false}, // cosine 0.894
        {edge, 0.9f, true, true},   // its near side at x 40: cosine 0.928
    };
    for (const Case& c : cases)
        EXPECT_EQ(open.World()->EntityInView(eye, c.target, c.minCosine, c.threeLines), c.inView)
            << c.target->GetName() << (c.threeLines ? " three lines" : "");
}

TEST(SVWorldQueries, ConeIsABoxOfHalfSizeRangeCappedAt256)
{
    ServerWorldFixture f;
    ASSERT_TRUE(f.Load(Lumps({})));
    CSVEntity* from = f.AddEntity("from", {0, 0, 0});
    CSVEntity* corner = f.AddEntity("corner", {90, 0, 90}); // 127 away, inside the box
    CSVEntity* beyond = f.AddEntity("beyond", {120, 0, 0});
    CSVEntity* behind = f.AddEntity("behind", {-50, 0, 0});
    CSVEntity* ghost = f.AddEntity("ghost", {50, 0, 0}, 5, 10, false); // no collision object
    CSVEntity* sleeping = f.AddEntity("sleeping", {60, 0, 0});
    sleeping->SetEnabled(false);
    CSVEntity* ahead = f.AddEntity("ahead", {70, 0, 10});
    vector3 direction(2, 0, 0);
    const int n = f.World()->ConeCollectEntities(from, direction, 100, 60);
    EXPECT_FLOAT_EQ(direction.x, 1) << "the direction is normalised in place";
    std::set<int> got;
    for (int i = 0; i < n; ++i)
        got.insert(f.World()->GetConeEntry(i));
    EXPECT_EQ(got, (std::set<int>{corner->entityIndex, ahead->entityIndex}));
    (void)beyond;
    (void)behind;
    (void)ghost;

    for (int i = 0; i < 300; ++i)
        f.AddEntity("crowd" + std::to_string(i),
                    {10.0f + float(i % 20) * 4, 0, float(i / 20) * 4 - 30});
    vector3 again(1, 0, 0);
    EXPECT_EQ(f.World()->ConeCollectEntities(from, again, 100, 60), 256);
    EXPECT_EQ(f.World()->GetConeCount(), 256);
}

TEST(SVWorldQueries, SameSectorWithOneOrTwoSectors)
{
    ServerWorldFixture one;
    ASSERT_TRUE(one.Load(Lumps({})));
    CSVEntity* a = one.AddEntity("a", {-900, 0, 0});
    CSVEntity* b = one.AddEntity("b", {900, 0, 0});
    CSVEntity* outside = one.AddEntity("outside", {5000, 0, 0});
    EXPECT_TRUE(one.World()->SameSector(a, b));
    EXPECT_TRUE(one.World()->SameSector(a, outside)) << "one sector: always the same";

    MapSector east;
    east.name = "East";
    east.min[0] = 2000;
    east.max[0] = 3000;
    east.min[1] = east.min[2] = -1000;
    east.max[1] = east.max[2] = 1000;
    ServerWorldFixture two;
    ASSERT_TRUE(two.Load(Lumps({}, {}, {east})));
    CSVEntity* c = two.AddEntity("c", {-900, 0, 0});
    CSVEntity* d = two.AddEntity("d", {900, 0, 0});
    CSVEntity* e = two.AddEntity("e", {2500, 0, 0});
    EXPECT_TRUE(two.World()->SameSector(c, d));
    EXPECT_FALSE(two.World()->SameSector(c, e));
}

TEST(SVWorldQueries, InsideTheBoxRoomItsWallsFaceInward)
{
    ServerWorldFixture f;
    ASSERT_TRUE(f.Load(Lumps({BoxRoom("room", 100)})));
    ASSERT_EQ(f.World()->GetWorldMesh(0)->GetTriangleCount(), 12);
    CSVWorld* w = f.World();
    struct Case
    {
        vector3 from, to;
        bool hits;
        vector3 at;
    } cases[] = {
        {{0, 100, 0}, {0, 100, 300}, true, {0, 100, 100}},   // the wall z = 100
        {{0, 100, 0}, {-300, 100, 0}, true, {-100, 100, 0}}, // the wall x = -100
        {{0, 100, 0}, {0, -50, 0}, true, {0, 0, 0}},         // the floor
        {{0, 100, 0}, {0, 300, 0}, true, {0, 200, 0}},       // the ceiling
        {{0, 100, 300}, {0, 100, 150}, false, {}},           // outside, short of it
        {{0, 100, 300}, {0, 100, 0}, false, {}},             // outside: the wall's back
    };
    for (const Case& c : cases)
    {
        vector3 hit;
        EXPECT_EQ(w->LineIntersectWorld(c.from, c.to, hit, false), c.hits)
            << c.to.x << " " << c.to.y << " " << c.to.z;
        if (c.hits)
        {
            EXPECT_NEAR(hit.x, c.at.x, 1e-3);
            EXPECT_NEAR(hit.y, c.at.y, 1e-3);
            EXPECT_NEAR(hit.z, c.at.z, 1e-3);
        }
    }
    EXPECT_TRUE(w->SweepClear({-50, 10, 0}, {50, 10, 0}, 4, 10, 3, true, true, nullptr));
    EXPECT_FALSE(w->SweepClear({-50, 10, 0}, {150, 10, 0}, 4, 10, 3, true, true, nullptr));
}

TEST(SVWorldQueries, MeshesBlockOnlyBelowTheAngleLimitOf80)
{
    ServerWorldFixture f;
    ASSERT_TRUE(f.Load(Lumps({Floor("floor", 100, 0)})));
    struct Case
    {
        const char* what;
        vector3 from, to;
        bool clear;
    } cases[] = {
        {"straight down", {0, 50, 0}, {0, -50, 0}, false},
        {"angle value 78.5", {-24.5f, 5, 0}, {24.5f, -5, 0}, false},
        {"angle value 84.2", {-49, 5, 0}, {49, -5, 0}, true},
        {"from below", {0, -50, 0}, {0, 50, 0}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.World()->SweepClearSimple(c.from, c.to, false, true), c.clear) << c.what;
}

TEST(SVWorldQueries, TheLineTestsRunInTheirProfilerSections)
{
    ServerWorldFixture f;
    ASSERT_TRUE(f.Load(Lumps({Floor("floor", 100, 0)})));
    CProfiler profiler;
    g_Profiler = &profiler;
    ASSERT_TRUE(profiler.Init());
    f.core.varSystem.SetVar("profiling", "1");
    profiler.FrameBegin();
    profiler.FrameEnd();
    profiler.Tick(0.0f);
    ASSERT_TRUE(profiler.IsEnabled());
    profiler.FrameBegin();
    f.World()->LineIntersectEntities({0, 5, 0}, {0, 5, 100}, 0, 2);
    f.World()->LineIntersectTestForCamera({0, 5, 0}, {0, 5, 100}, -1);
    f.World()->LineIntersectTestForCamera({0, 5, 0}, {0, 5, 100}, -1);
    profiler.FrameEnd();
    const ProfilerSection* entities = profiler.FindSection("LineIntersectTestEntities");
    const ProfilerSection* camera = profiler.FindSection("LineIntersectTestForCamera");
    ASSERT_NE(entities, nullptr);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(entities->calls, 1);
    EXPECT_EQ(camera->calls, 2);
    EXPECT_FALSE(entities->running);
    EXPECT_FALSE(camera->running);
    profiler.Shutdown();
    g_Profiler = nullptr;
}
