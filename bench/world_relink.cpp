// links: tnh_world
// 5,000 entities moving one unit a frame through a world of four sectors: relinking them
// (the world re-places only what moved beyond its threshold, and then updates links in
// place) against removing and re-inserting every one of them each frame.
#include "world/Entity.h"
#include "world/Sector.h"
#include "world/World.h"
#include "world/WorldNodeTree.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace
{
constexpr int ENTITIES = 5000;
// The world spans -1000 to 1000 in x and z, and half of that in y.
constexpr float HALF = 1000.0f;

class BenchWorld : public CWorld
{
public:
    // Clears while the object is still a BenchWorld. In the base destructor, virtual calls would
    // no longer reach this class.
    ~BenchWorld() override { Clear(); }
    CSector* CreateSector(const char* name) override
    {
        auto* sector = new CSector;
        sector->SetName(name);
        // Putting at the index equal to the length appends the sector.
        sectors.Put(sectors.GetLength(), sector);
        return sector;
    }
    CEntity* CreateEntity(const char* name, bool newId) override
    {
        auto* entity = new CEntity;
        entity->world = this;
        entity->SetName(name);
        entities.AddTail(entity);
        if (newId)
            entity->id = NewID();
        return entity;
    }
};

// The world holds the entities and movers only points at them. Velocity runs parallel to movers,
// so both must grow together.
struct Scene
{
    BenchWorld world;
    std::vector<CEntity*> movers;
    std::vector<vector3> velocity;
    // The fixed seed gives both benchmarks the same starting scene and the same paths.
    uint32_t seed = 12345;

    // A linear congruential generator that relies on unsigned wrap-around. It uses 15 of the upper
    // bits, so results run from 0 to 1, both included.
    float Random()
    {
        seed = seed * 214013u + 2531011u;
        return float((seed >> 16) & 0x7FFF) / 32767.0f;
    }

    Scene()
    {
        // Four quadrants side by side in x and z.
        const char* names[4] = {"nw", "ne", "sw", "se"};
        for (int q = 0; q < 4; ++q)
        {
            CSector* sector = world.CreateSector(names[q]);
            // Bit 0 of q picks the half in x and bit 1 the half in z: q = 1 covers x 0 to 1000 and
            // z -1000 to 0.
            float x0 = (q & 1) ? 0.0f : -HALF, z0 = (q & 2) ? 0.0f : -HALF;
            CBBox box;
            box.min = vector3(x0, -HALF / 2, z0);
            box.max = vector3(x0 + HALF, HALF / 2, z0 + HALF);
            box.UpdateCorners();
            sector->Init(&world, box, TREE_OCTREE, 16);
        }
        for (int i = 0; i < ENTITIES; ++i)
        {
            CEntity* e = world.CreateEntity("e", true);
            // Starts within 990 of the centre in x and z, and within 50 in y.
            e->SetPosition(vector3((Random() * 2 - 1) * (HALF - 10), (Random() - 0.5f) * 100,
                                   (Random() * 2 - 1) * (HALF - 10)));
            // The bounds are set before the entity is linked, so it enters the world with its size
            // of 4 units.
            e->boundsMin = vector3(-2, -2, -2);
            e->boundsMax = vector3(2, 2, 2);
            world.LinkObject(e, false);
            movers.push_back(e);
            vector3 v(Random() * 2 - 1, 0, Random() * 2 - 1);
            float len = std::sqrt(v.x * v.x + v.z * v.z);
            // Scales the direction to length 1, so (0.3, 0.4) becomes (0.6, 0.8). A zero vector
            // cannot be scaled and is replaced by a move along x.
            velocity.push_back(len > 0 ? vector3(v.x / len, 0, v.z / len) : vector3(1, 0, 0));
        }
        world.BalanceSectors(16);
    }

    void Move()
    {
        for (size_t i = 0; i < movers.size(); ++i)
        {
            vector3 p = movers[i]->GetPosition() + velocity[i];
            // Only the velocity is turned, and it takes effect on the next frame. The position may
            // pass 995 by up to one unit, so with bounds of 2 the entity still ends inside the
            // world's 1000.
            if (p.x < -HALF + 5 || p.x > HALF - 5)
                velocity[i].x = -velocity[i].x;
            if (p.z < -HALF + 5 || p.z > HALF - 5)
                velocity[i].z = -velocity[i].z;
            movers[i]->SetPosition(p);
        }
    }
};

void BM_RelinkMovingEntities(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
    {
        scene.Move();
        // Move has already placed every entity, and its cost is in the measured time of both
        // benchmarks alike.
        for (CEntity* e : scene.movers)
            scene.world.RelinkObject(e, false);
    }
    state.SetItemsProcessed(state.iterations() * ENTITIES);
}

void BM_RemoveAndReinsertEntities(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
    {
        scene.Move();
        for (CEntity* e : scene.movers)
        {
            // The entity leaves its old place before it is linked at the new one, however little
            // it has moved.
            scene.world.UnlinkObject(e);
            scene.world.LinkObject(e, false);
        }
    }
    state.SetItemsProcessed(state.iterations() * ENTITIES);
}
} // namespace

BENCHMARK(BM_RelinkMovingEntities)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveAndReinsertEntities)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
