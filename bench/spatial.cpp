// links: tnh_world
// A frame's culling in a sector of 10,000 random boxes (uniform in a cube of edge 4000,
// edges 2 to 60): a frustum query (far distance 1000) and a box query (edge 600) through
// an octree with the default limit of 50 objects per node, beside a brute-force scan of
// the same boxes with the same tests, in the same run. The view changes from frame to
// frame over 64 cameras; both sides must pass the same objects (checked for every view
// before timing, and reported per frame as "passed"). Also reports the bytes of one tree with its
// node pool and the allocations per frame (0 once the collector's lists have grown).
#include "CountingNew.h"
#include "common/Camera.h"
#include "world/WorldNodeTree.h"
#include "world/WorldObject.h"
#include "world/WorldObjectCollector.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

namespace
{
constexpr int NUM_OBJECTS = 10000;
constexpr int NUM_VIEWS = 64;
constexpr float WORLD_HALF = 2000.0f;

struct World
{
    std::unique_ptr<COctree> tree;
    std::vector<std::unique_ptr<CWorldObject>> objects;
    std::vector<std::unique_ptr<CCamera>> cameras;
    std::vector<CBBox> boxes;

    World()
    {
        std::mt19937 rng(2026);
        std::uniform_real_distribution<float> pos(-WORLD_HALF, WORLD_HALF), size(1.0f, 30.0f);
        CBBox bounds(vector3(-WORLD_HALF, -WORLD_HALF, -WORLD_HALF),
                     vector3(WORLD_HALF, WORLD_HALF, WORLD_HALF));
        tree = std::make_unique<COctree>(bounds);
        const int kinds[] = {WorldObj_StaticMesh, WorldObj_StaticModel, WorldObj_Light,
                             WorldObj_Billboard, WorldObj_ParticleSystem};
        for (int i = 0; i < NUM_OBJECTS; ++i)
        {
            auto object = std::make_unique<CWorldObject>();
            object->type = kinds[i % 5];
            object->SetPosition(vector3(pos(rng), pos(rng), pos(rng)));
            object->boundsMin = vector3(-size(rng), -size(rng), -size(rng));
            object->boundsMax = vector3(size(rng), size(rng), size(rng));
            object->GetWorldPosition();
            tree->AddObject(object->GetFreeNodeLink());
            objects.push_back(std::move(object));
        }
        tree->SetMaxNodeObjects(50);
        for (int v = 0; v < NUM_VIEWS; ++v)
        {
            auto camera = std::make_unique<CCamera>("bench");
            camera->farDist = 1000.0f;
            camera->SetPosition(vector3(pos(rng) * 0.8f, pos(rng) * 0.8f, pos(rng) * 0.8f));
            float a = 6.2831853f * float(v) / NUM_VIEWS;
            camera->SetDirection(vector3(std::cos(a), -0.1f, std::sin(a)));
            camera->GetFrustum();
            cameras.push_back(std::move(camera));
            const vector3 c = camera_centre(*cameras.back());
            boxes.emplace_back(c - vector3(300, 300, 300), c + vector3(300, 300, 300));
        }
    }

    static vector3 camera_centre(CCamera& camera)
    {
        return camera.GetPosition() + camera.GetDirection() * 300.0f;
    }

    int TreeFrame(int view, CWorldObjectCollector& collector)
    {
        collector.Reset();
        collector.BeginGroup(nullptr);
        tree->collector = &collector;
        tree->typeMask = 0;
        tree->queryFlags = QUERY_ENABLED_ONLY;
        tree->frustum = &cameras[view]->GetFrustum();
        tree->count = 0;
        tree->CollectInFrustum();
        collector.BeginGroup(nullptr);
        tree->queryBox = boxes[view];
        tree->CollectInBox();
        return tree->count;
    }

    int BruteFrame(int view, CWorldObjectCollector& collector)
    {
        collector.Reset();
        collector.BeginGroup(nullptr);
        tree->frustum = &cameras[view]->GetFrustum();
        tree->queryBox = boxes[view];
        int passed = 0;
        for (auto& object : objects)
            if (tree->IsEligible(object.get(), 0) && tree->InFrustum(object->GetWorldBBox()))
            {
                collector.Collect(object.get(), false);
                ++passed;
            }
        collector.BeginGroup(nullptr);
        for (auto& object : objects)
            if (tree->IsEligible(object.get(), 0) &&
                boxes[view].Classify(object->GetWorldBBox()) != BBOX_DISJOINT)
            {
                collector.Collect(object.get(), false);
                ++passed;
            }
        return passed;
    }
};

World& TheWorld()
{
    static World world;
    static bool checked = false;
    if (!checked)
    {
        CWorldObjectCollector a, b;
        for (int v = 0; v < NUM_VIEWS; ++v)
            if (world.TreeFrame(v, a) != world.BruteFrame(v, b))
            {
                std::fprintf(stderr, "tree and scan disagree in view %d\n", v);
                std::abort();
            }
        checked = true;
    }
    return world;
}

template <int (World::*Frame)(int, CWorldObjectCollector&)> void RunFrames(benchmark::State& state)
{
    World& world = TheWorld();
    CWorldObjectCollector collector;
    for (int v = 0; v < NUM_VIEWS; ++v)
        (world.*Frame)(v, collector);
    long before = g_allocations.load();
    long passed = 0;
    int view = 0;
    for (auto _ : state)
    {
        passed += (world.*Frame)(view, collector);
        view = (view + 1) % NUM_VIEWS;
    }
    state.counters["allocs"] = benchmark::Counter(double(g_allocations.load() - before),
                                                  benchmark::Counter::kAvgIterations);
    state.counters["passed"] =
        benchmark::Counter(double(passed), benchmark::Counter::kAvgIterations);
    state.counters["tree_bytes"] = double(sizeof(COctree));
}

void BM_OctreeFrame(benchmark::State& state)
{
    RunFrames<&World::TreeFrame>(state);
}

void BM_BruteForceFrame(benchmark::State& state)
{
    RunFrames<&World::BruteFrame>(state);
}
} // namespace

BENCHMARK(BM_OctreeFrame);
BENCHMARK(BM_BruteForceFrame);
BENCHMARK_MAIN();
