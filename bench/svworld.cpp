// links: tnh_server
// The server world's queries in a world of 400 meshes of 25 triangles and 200 entities:
// 10,000 LineIntersectWorld and 10,000 SweepClear per iteration, each beside a brute
// force that runs the same box and triangle tests over every mesh and entity in the
// same run (the world's answers are checked against it once). And the A* search over a
// grid of 1,000 markers, in microseconds per search, with the allocations it makes
// counted ("allocs" per search; 0 is the only right answer).
#include "CountingNew.h"
#include "common/StoreBuffer.h"
#include "physics/OdeCollideObject.h"
#include "physics/OdeSystem.h"
#include "server/PathFinding.h"
#include "server/PathNode.h"
#include "server/SVEntity.h"
#include "server/SVWorld.h"
#include "server/SVWorldMesh.h"
#include "world/Sector.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

namespace
{
constexpr int MESHES = 400;
constexpr int TRIANGLES = 25;
constexpr int ENTITIES = 200;
constexpr int QUERIES = 10000;
constexpr float HALF = 2000.0f;

// A mesh record: the common record, the sector, the flags, then a fan of 25 triangles
// facing -x around a centre, 60 units across.
void WriteFan(CStoreBuffer& out, const vector3& c)
{
    CWorldObject common;
    common.boundsMin = c + vector3(0, -30, -30);
    common.boundsMax = c + vector3(0, 30, 30);
    common.Save(&out);
    out.WriteString("GlobalWorldSector");
    out.WriteByte(0);
    out.WriteByte(1);
    out.WriteLong(TRIANGLES + 1);
    out.WriteLong(TRIANGLES * 3);
    out.WriteFloat(c.x);
    out.WriteFloat(c.y);
    out.WriteFloat(c.z);
    for (int i = 0; i < TRIANGLES; ++i)
    {
        const float a = 6.2831853f * float(i) / TRIANGLES;
        out.WriteFloat(c.x);
        out.WriteFloat(c.y + 30 * std::sin(a));
        out.WriteFloat(c.z + 30 * std::cos(a));
    }
    for (int i = 0; i < TRIANGLES; ++i)
    {
        out.WriteLong(0);
        out.WriteLong(1 + (i + 1) % TRIANGLES);
        out.WriteLong(1 + i);
    }
    for (int i = 0; i < TRIANGLES; ++i)
        out.WriteByte(0);
}

struct Scene
{
    OdeSystem physics;
    CSVWorld* world = nullptr;
    std::vector<vector3> from, to;

    Scene()
    {
        physics.Init();
        world = new CSVWorld(&physics);
        world->Init();
        CSector* sector = world->CreateSector("GlobalWorldSector");
        CBBox box(vector3(-HALF, -HALF, -HALF), vector3(HALF, HALF, HALF));
        sector->Init(world, box, 1, 50);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> place(-HALF * 0.9f, HALF * 0.9f);
        for (int i = 0; i < MESHES; ++i)
        {
            CSVWorldMesh* mesh = world->CreateWorldMesh("fan", false);
            CStoreBuffer record;
            WriteFan(record, vector3(place(random), place(random), place(random)));
            if (!mesh->Load(&record))
                std::abort();
            world->LinkObject(mesh, false);
        }
        for (int i = 0; i < ENTITIES; ++i)
        {
            auto* e = static_cast<CSVEntity*>(world->CreateEntity("e", false));
            e->entityIndex = i + 1;
            world->SetEntitySlot(i, e);
            e->SetPosition(vector3(place(random), place(random), place(random)));
            COdeCollideObject* sphere = physics.CreateCollideObject(ODE_COLLIDE_SPHERE);
            e->SetupCollideObject(sphere);
            e->SetCollideObject(sphere);
            world->LinkObject(e, false);
        }
        // As a map load does once its objects are in.
        world->BalanceSectors(50);
        std::uniform_real_distribution<float> step(-300, 300);
        for (int i = 0; i < QUERIES; ++i)
        {
            const vector3 a(place(random), place(random), place(random));
            from.push_back(a);
            to.push_back(a + vector3(step(random), step(random) * 0.1f, step(random)));
        }
    }
    ~Scene()
    {
        delete world;
        physics.Shutdown();
    }

    // The same tests as the world's, over every mesh in list order.
    bool BruteLine(const vector3& a, const vector3& b) const
    {
        const CSegment seg(a, b);
        for (int i = 0; i < world->GetWorldMeshCount(); ++i)
        {
            CSVWorldMesh* mesh = world->GetWorldMesh(i);
            if (mesh->blocking && IntersectSegmentBox(mesh->GetWorldBBox(), seg) &&
                mesh->IntersectSegmentNearest(seg, false) != -1.0f)
                return true;
        }
        return false;
    }

    bool BruteSweep(const vector3& a, const vector3& b) const
    {
        // The world's nine segments, then every entity's box and every mesh.
        CSegment nine[CSVWorld::SWEEP_SEGMENTS];
        vector3 angles, side;
        DirectionToAngles(b - a, angles);
        AnglesToDirVectors(&angles, nullptr, &side, nullptr);
        side.normalize();
        const float heights[3] = {5.0f, 1.5f, -2.0f};
        int n = 0;
        for (float h : heights)
            for (float w : {-4.0f, 0.0f, 4.0f})
            {
                const vector3 o = side * w + vector3(0, h, 0);
                nine[n++].Set(a + o, b + o);
            }
        for (CNode* node = world->entities.GetHead(); node; node = node->GetNext())
        {
            auto* e = static_cast<CSVEntity*>(node);
            const CBBox box = e->GetWorldBBox();
            for (const CSegment& s : nine)
                if (IntersectSegmentBox(box, s))
                    return false;
        }
        for (int i = 0; i < world->GetWorldMeshCount(); ++i)
        {
            CSVWorldMesh* mesh = world->GetWorldMesh(i);
            const CBBox box = mesh->GetWorldBBox();
            for (const CSegment& s : nine)
            {
                float t;
                if (IntersectSegmentBox(box, s) &&
                    mesh->IntersectSegmentAngleLimited(s, t, CSVWorld::BLOCKING_ANGLE_LIMIT) >= 0)
                    return false;
            }
        }
        return true;
    }
};

Scene& TheScene()
{
    static Scene* scene = []
    {
        auto* s = new Scene;
        int lines = 0, sweeps = 0;
        for (int i = 0; i < QUERIES; ++i)
        {
            vector3 hit;
            const bool line = s->world->LineIntersectWorld(s->from[i], s->to[i], hit, false);
            const bool clear =
                s->world->SweepClear(s->from[i], s->to[i], 4, 10, 3, true, true, nullptr);
            if (line != s->BruteLine(s->from[i], s->to[i]) ||
                clear != s->BruteSweep(s->from[i], s->to[i]))
            {
                std::fprintf(stderr, "query %d differs from the brute force\n", i);
                std::abort();
            }
            lines += line;
            sweeps += !clear;
        }
        std::fprintf(stderr, "%d of %d lines hit, %d sweeps blocked\n", lines, QUERIES, sweeps);
        return s;
    }();
    return *scene;
}

void BM_LineIntersectWorld(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state)
        for (int i = 0; i < QUERIES; ++i)
        {
            vector3 hit;
            benchmark::DoNotOptimize(s.world->LineIntersectWorld(s.from[i], s.to[i], hit, false));
        }
}
BENCHMARK(BM_LineIntersectWorld)->Unit(benchmark::kMillisecond);

void BM_LineBruteForce(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state)
        for (int i = 0; i < QUERIES; ++i)
            benchmark::DoNotOptimize(s.BruteLine(s.from[i], s.to[i]));
}
BENCHMARK(BM_LineBruteForce)->Unit(benchmark::kMillisecond);

void BM_SweepClear(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state)
        for (int i = 0; i < QUERIES; ++i)
            benchmark::DoNotOptimize(
                s.world->SweepClear(s.from[i], s.to[i], 4, 10, 3, true, true, nullptr));
}
BENCHMARK(BM_SweepClear)->Unit(benchmark::kMillisecond);

void BM_SweepBruteForce(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state)
        for (int i = 0; i < QUERIES; ++i)
            benchmark::DoNotOptimize(s.BruteSweep(s.from[i], s.to[i]));
}
BENCHMARK(BM_SweepBruteForce)->Unit(benchmark::kMillisecond);

// 40 x 25 markers 500 apart: each links to its up to eight neighbours (707 < 800).
struct MarkerGrid
{
    OdeSystem physics;
    CSVWorld* world = nullptr;
    CPathFinding finder;
    CSVEntity* first = nullptr;
    CSVEntity* last = nullptr;

    MarkerGrid()
    {
        physics.Init();
        world = new CSVWorld(&physics);
        world->Init();
        CSector* sector = world->CreateSector("GlobalWorldSector");
        CBBox box(vector3(-1000, -1000, -1000), vector3(21000, 1000, 21000));
        sector->Init(world, box, 1, 50);
        for (int z = 0; z < 25; ++z)
            for (int x = 0; x < 40; ++x)
            {
                auto* e = static_cast<CSVEntity*>(world->CreateEntity("m", false));
                e->SetPosition(vector3(500.0f * x, 0, 500.0f * z));
                e->SetPathMarker(true);
                world->LinkObject(e, false);
                if (!first)
                    first = e;
                last = e;
            }
        finder.world = world;
        if (world->GetPathMarkerCount() != 1000 || !finder.Search(first, last))
            std::abort();
        finder.Reset();
    }
    ~MarkerGrid()
    {
        delete world;
        physics.Shutdown();
    }
};

void BM_PathSearch(benchmark::State& state)
{
    static MarkerGrid* grid = new MarkerGrid;
    long allocations = 0;
    for (auto _ : state)
    {
        const long before = g_allocations.load();
        benchmark::DoNotOptimize(grid->finder.Search(grid->first, grid->last));
        allocations += g_allocations.load() - before;
        grid->finder.Reset();
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PathSearch)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
