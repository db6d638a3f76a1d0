// links: tnh_physics
// Boxes on a floor for 600 steps of 1/60 s: N resting on the floor in a grid and 20
// dropped onto the tops of the first 20, stepped through our physics system as the
// server drives it (collision pass into the contact report, a contact joint for every
// contact handed out, world step with the velocity adjustment), beside the same scene
// built with ODE's API directly (the same hash space, plane, boxes, masses, contact
// surface, dCollide with at most 12 contacts a pair, dWorldStep) in the same run. The
// "per_body_step" counters give the ratio; "pairs" is the most pairs one collision pass
// found, "handed" the most our report handed out.
//
// Why 100 and 180 boxes, not 500: the report hands out at most 192 pairs a step (the
// rest are dropped, and boxes whose floor pair is dropped fall through the floor), and
// its contact table holds 2,048 contacts; a box on a plane makes 4, so 500 boxes fill
// the table, which is a fatal error. At 180 the 20 landed boxes make 200 pairs at most:
// the last 8 in key order (the last falling boxes' contacts with their supports) are
// dropped once all have landed ("handed" stays at 192), and the boxes they held sink
// into their supports down to the floor, which adds pairs ("pairs" passes 200).
#include "physics/OdeSystem.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int kSteps = 600;
constexpr int kFalling = 20;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kMaxPairContacts = 12;

// Where box i stands: a grid of 2-unit cells, resting boxes at y 0.5; the falling ones
// above the first resting boxes, at staggered heights.
vector3 Place(int i, int resting)
{
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(resting))));
    const int cell = i < resting ? i : i - resting;
    const float x = 2.0f * static_cast<float>(cell % side);
    const float z = 2.0f * static_cast<float>(cell / side);
    const float y = i < resting ? 0.5f : 3.0f + 0.5f * static_cast<float>(i - resting);
    return vector3(x, y, z);
}

void SetBoxMass(dBodyID body)
{
    dMass mass;
    dMassSetBox(&mass, 1, 1, 1, 1);
    dBodySetMass(body, &mass);
}

const int kContactMode = dContactBounce | dContactSoftERP | dContactSoftCFM | dContactApprox1;

void SetSurface(dSurfaceParameters& s)
{
    s.mode = kContactMode;
    s.mu = 0.5;
    s.bounce = 0.05;
    s.bounce_vel = 0.05;
    s.soft_erp = 0.3;
    s.soft_cfm = 0.01;
}

void Report(benchmark::State& state, int bodies, int pairs, int handed)
{
    state.counters["per_body_step"] = benchmark::Counter(
        static_cast<double>(bodies) * kSteps,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["pairs"] = pairs;
    state.counters["handed"] = handed;
}

void BM_OurPhysicsWorld(benchmark::State& state)
{
    const int resting = static_cast<int>(state.range(0));
    const int bodies = resting + kFalling;
    int maxPairs = 0, maxHanded = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        OdeSystem system;
        system.Init();
        OdePhysicsWorld* world = system.GetWorld();
        dWorldSetGravity(world->GetWorld(), 0, -9.81, 0);
        int surface = world->CreateSurface("box");
        world->SetSurfaceParam(surface, "mu", 0.5f);
        world->SetSurfaceParam(surface, "erp", 0.3f);
        world->SetSurfaceParam(surface, "cfm", 0.01f);
        world->SetSurfaceParam(surface, "bounce", 0.05f);
        world->SetSurfaceParam(surface, "bouncevel", 0.05f);
        world->EnableSurfaceParam(surface, "approxfboth");
        std::vector<COdeCollideObject*> objects;
        auto* floor = static_cast<COdeCollidePlane*>(system.CreateCollideObject(ODE_COLLIDE_PLANE));
        floor->SetParams(vector3(0, 1, 0), 0.0f);
        system.GetRootSpace()->Add(floor);
        floor->SetCategoryBits(0x2);
        floor->SetCollideBits(0x0);
        objects.push_back(floor);
        for (int i = 0; i < bodies; ++i)
        {
            auto* box = static_cast<COdeCollideBox*>(system.CreateCollideObject(ODE_COLLIDE_BOX));
            box->SetLengths(1, 1, 1);
            system.GetRootSpace()->Add(box);
            box->SetCategoryBits(0x1);
            box->SetCollideBits(0x3);
            OdeBody* body = world->CreateBody();
            SetBoxMass(body->body);
            const vector3 at = Place(i, resting);
            dBodySetPosition(body->body, at.x, at.y, at.z);
            box->SetBody(body);
            objects.push_back(box);
        }
        const OdeSurfaceSet* set = world->GetSurface(surface);
        state.ResumeTiming();

        for (int step = 0; step < kSteps; ++step)
        {
            system.BeginStep(kStep);
            system.EndStep();
            OdeCollidePair** pairs = nullptr;
            const int n = system.GetReport()->CollideAll(&pairs);
            maxPairs = std::max(maxPairs, system.GetReport()->GetCollision().GetPairCount());
            maxHanded = std::max(maxHanded, n);
            for (int i = 0; i < n; ++i)
            {
                const OdeCollidePair* pair = pairs[i];
                for (int k = pair->firstContact; k <= pair->lastContact; ++k)
                    world->CreateContact(pair->object1->GetBody(), pair->object2->GetBody(),
                                         pair->report->GetContact(k), set, vector3());
            }
            system.StepWorld();
        }

        state.PauseTiming();
        for (COdeCollideObject* object : objects)
            system.DestroyCollideObject(object);
        system.Shutdown();
        state.ResumeTiming();
    }
    Report(state, bodies, maxPairs, maxHanded);
}

struct DirectScene
{
    dWorldID world;
    dJointGroupID contacts;
    int pairs = 0;
};

void DirectNear(void* data, dGeomID a, dGeomID b)
{
    auto* scene = static_cast<DirectScene*>(data);
    dContactGeom geoms[kMaxPairContacts];
    const int n = dCollide(a, b, kMaxPairContacts, geoms, sizeof(dContactGeom));
    if (n <= 0)
        return;
    ++scene->pairs;
    for (int i = 0; i < n; ++i)
    {
        dContact contact = {};
        SetSurface(contact.surface);
        contact.geom = geoms[i];
        dJointID joint = dJointCreateContact(scene->world, scene->contacts, &contact);
        dJointAttach(joint, dGeomGetBody(a), dGeomGetBody(b));
    }
}

void BM_OdeDirect(benchmark::State& state)
{
    const int resting = static_cast<int>(state.range(0));
    const int bodies = resting + kFalling;
    int maxPairs = 0;
    dInitODE();
    for (auto _ : state)
    {
        state.PauseTiming();
        DirectScene scene;
        scene.world = dWorldCreate();
        scene.contacts = dJointGroupCreate(0);
        dWorldSetGravity(scene.world, 0, -9.81, 0);
        dSpaceID space = dHashSpaceCreate(nullptr);
        dGeomID floor = dCreatePlane(space, 0, 1, 0, 0);
        dGeomSetCategoryBits(floor, 0x2);
        dGeomSetCollideBits(floor, 0x0);
        for (int i = 0; i < bodies; ++i)
        {
            dGeomID box = dCreateBox(space, 1, 1, 1);
            dGeomSetCategoryBits(box, 0x1);
            dGeomSetCollideBits(box, 0x3);
            dBodyID body = dBodyCreate(scene.world);
            SetBoxMass(body);
            const vector3 at = Place(i, resting);
            dBodySetPosition(body, at.x, at.y, at.z);
            dGeomSetBody(box, body);
        }
        state.ResumeTiming();

        for (int step = 0; step < kSteps; ++step)
        {
            scene.pairs = 0;
            dSpaceCollide(space, &scene, &DirectNear);
            maxPairs = std::max(maxPairs, scene.pairs);
            dWorldStep(scene.world, kStep);
            dJointGroupEmpty(scene.contacts);
        }

        state.PauseTiming();
        dSpaceDestroy(space);
        dJointGroupDestroy(scene.contacts);
        dWorldDestroy(scene.world);
        state.ResumeTiming();
    }
    Report(state, bodies, maxPairs, maxPairs);
}
} // namespace

BENCHMARK(BM_OurPhysicsWorld)->Arg(100)->Arg(180)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OdeDirect)->Arg(100)->Arg(180)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
