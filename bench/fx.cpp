// links: tnh_fx
// An FX system of one endless stage of 50 lights and one affector of each of the 12
// kinds, updated for 600 frames of 1/60 s in a renderable world, beside a plain loop
// that does the same arithmetic on the same lights in the same order (the affectors'
// steps, then the move and the world's re-placing of each light). Both are given in
// seconds per object per frame (per_object_frame). The shapes sit where no light reaches
// them, so every affector runs its test on every light each frame and none is switched
// off. The buffers live in system memory.
#include "../tests/fuzz/HeadlessDevice.h"
#include "fx/FXFamily.h"
#include "fx/FXObjectAffector.h"
#include "fx/FXSystem.h"
#include "fx/Particle.h"
#include "platform/Random.h"
#include "world/WorldRenderable.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
constexpr int OBJECTS = 50;
constexpr int FRAMES = 600;
constexpr float DT = 1.0f / 60.0f;

struct Systems : headless::Device
{
    Systems() { InstallFXSystemFamily(); }
    ~Systems() { CWorldRenderable::SetFamily(FAMILY_FXSYS, RenderableFamily()); }
};

// The FX of the benchmark in a world of its own.
struct Scene
{
    Scene()
    {
        fx = static_cast<CFXSystemObject*>(world.CreateFXSys("fx", true));
        stage = fx->AddStage();
        stage->duration = -1.0f;
        for (int i = 0; i < OBJECTS; ++i)
        {
            CFXStageObject* o = stage->AddLight();
            o->object->SetLocalOffset(vector3(float(i % 10) * 4.0f, 20.0f + float(i / 10), 0.0f));
            o->SetDirection(vector3(0.0f, 1.0f, 0.2f));
            o->minSpeed = o->maxSpeed = 1.0f;
        }
        for (int kind = 0; kind < FXAFFECTOR_KIND_COUNT; ++kind)
            stage->CreateAffector(kind);
        auto* random = static_cast<CFXRandomDisplaceAffector*>(stage->affectors[2]);
        random->p1.set(-0.1f, -0.1f, -0.1f);
        random->p2.set(0.1f, 0.1f, 0.1f);
        // Planes and shapes far below, sinks that keep what is outside them.
        static_cast<CFXBounceAffector*>(stage->affectors[3])->SetPosition(vector3(0, -1000, 0));
        static_cast<CFXBounceAffector*>(stage->affectors[4])->SetPosition(vector3(0, -1000, 0));
        static_cast<CFXBounceAffector*>(stage->affectors[5])->SetPosition(vector3(0, -1000, 0));
        for (int k : {6, 7, 8})
            static_cast<CFXSinkAffector*>(stage->affectors[size_t(k)])
                ->SetPosition(vector3(0, -1000, 0));
        static_cast<CFXPlaneSinkAffector*>(stage->affectors[6])->SetDirection(vector3(0, -1, 0));
    }
    ~Scene() { world.Clear(); }
    CWorldRenderable world;
    CFXSystemObject* fx = nullptr;
    CFXSystemStage* stage = nullptr;
};

void Per(benchmark::State& state)
{
    state.counters["per_object_frame"] =
        benchmark::Counter(double(OBJECTS) * FRAMES, benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_FXUpdate(benchmark::State& state)
{
    Systems systems;
    for (auto _ : state)
    {
        state.PauseTiming();
        EngineSeedRandom(7);
        Scene scene;
        scene.fx->Play();
        state.ResumeTiming();
        for (int frame = 1; frame <= FRAMES; ++frame)
            scene.fx->Update(frame, DT);
        benchmark::DoNotOptimize(scene.stage->objects[0]->object->localOffset);
        state.PauseTiming();
        for (CFXStageObject* o : scene.stage->objects)
            if (!o->object->IsEnabled())
                std::abort();
        state.ResumeTiming();
    }
    Per(state);
}
BENCHMARK(BM_FXUpdate)->Unit(benchmark::kMillisecond);

// The same steps written out over the same lights.
struct Plain
{
    CWorldObject* w;
    vector3 velocity, offset, angles, speeds;
};

void Reflect(const CFXBounceAffector& b, vector3& v, const vector3& n)
{
    const float vn = DotProduct(v, n);
    const vector3 q = n * vn;
    const vector3 t = v - q;
    v = t.len_squared() <= b.cutoffSq ? t - q * b.resilience
                                      : t * b.oneMinusFriction - q * b.resilience;
}

void PlainFrame(Scene& scene, std::vector<Plain>& objects)
{
    CFXSystemStage* st = scene.stage;
    const vector3 s = scene.fx->GetWorldPosition();
    auto& a = st->affectors;
    auto* force = static_cast<CFXLinearForceAffector*>(a[0]);
    for (Plain& o : objects)
        o.velocity += force->forceVector * DT;
    for (Plain& o : objects)
        o.angles += o.speeds * DT;
    auto* random = static_cast<CFXRandomDisplaceAffector*>(a[2]);
    for (Plain& o : objects)
    {
        vector3 v;
        random->RandomVector(v);
        o.offset += v * DT;
    }
    for (int k : {3, 4})
    {
        auto* plane = static_cast<CFXPlaneBounceAffector*>(a[size_t(k)]);
        const vector3& n = plane->planeDirection;
        const vector3 anchor = plane->position + s;
        for (Plain& o : objects)
        {
            const vector3 p = o.offset + o.w->GetWorldPosition();
            const float g = -DotProduct(n, anchor);
            const float d0 = DotProduct(n, p) + g;
            const float d1 = DotProduct(n, p + o.velocity * DT) + g;
            if (d0 * d1 < 0.0f)
                Reflect(*plane, o.velocity, n);
        }
    }
    {
        auto* sphere = static_cast<CFXSphereBounceAffector*>(a[5]);
        const vector3 anchor = sphere->position + s;
        for (Plain& o : objects)
        {
            const vector3 p = o.offset + o.w->GetWorldPosition();
            const vector3 next = p + o.velocity * DT;
            if ((next - anchor).len_squared() <= sphere->sphereRadius * sphere->sphereRadius)
                Reflect(*sphere, o.velocity, p - anchor);
        }
    }
    for (int k : {6, 7, 8})
    {
        auto* sink = static_cast<CFXSinkAffector*>(a[size_t(k)]);
        const vector3 anchor = sink->position + s;
        for (Plain& o : objects)
            if (sink->IsInside(o.offset + o.w->GetWorldPosition(), anchor) ==
                (sink->killInside != 0))
                o.w->SetEnabled(false);
    }
    {
        auto* orbit = static_cast<CFXOrbitPointAffector*>(a[9]);
        const vector3 c = orbit->center + s;
        const float m = orbit->magnitude * DT, r2 = orbit->maxRadius * orbit->maxRadius;
        for (Plain& o : objects)
        {
            const vector3 to = c - (o.offset + o.w->GetWorldPosition());
            const float d2 = to.len_squared();
            if (d2 < r2 && d2 != 0.0f)
                o.velocity += to * (m / (std::sqrt(d2) + d2 + orbit->epsilon));
        }
    }
    {
        auto* line = static_cast<CFXOrbitLineAffector*>(a[10]);
        const vector3 c = line->center + s;
        const float m = line->magnitude * DT, r2 = line->maxRadius * line->maxRadius;
        for (Plain& o : objects)
        {
            const vector3 f = o.offset + o.w->GetWorldPosition() - c;
            const vector3 to = line->axis * DotProduct(line->axis, f) - f;
            const float d2 = to.len_squared();
            if (d2 < r2 && d2 != 0.0f)
                o.velocity += to * (m / (std::sqrt(d2) + d2 + line->epsilon));
        }
    }
    {
        auto* vortex = static_cast<CFXVortexAffector*>(a[11]);
        const vector3 c = vortex->center + s;
        const float m = vortex->magnitude * DT, r2 = vortex->maxRadius * vortex->maxRadius;
        for (Plain& o : objects)
        {
            const vector3 here = o.w->GetWorldPosition();
            const vector3 v = o.offset + here - c;
            const float d2 = v.len_squared();
            if (d2 > r2 || d2 == 0.0f)
                continue;
            const float r = std::sqrt(d2);
            const float turn = m / (d2 + vortex->epsilon);
            const vector3 u = v * (1.0f / r);
            const vector3 along = vortex->axis * DotProduct(vortex->axis, u);
            const vector3 across = u - along;
            const vector3 q = along + across * std::cos(turn) +
                              CrossProduct(vortex->axis, across) * std::sin(turn);
            o.offset = c + q * r - here;
        }
    }
    for (Plain& o : objects)
    {
        o.w->localOffset += o.offset + o.velocity * DT;
        o.w->transformDirty = 1;
        scene.world.RelinkObject(o.w, false);
    }
}

void BM_PlainLoop(benchmark::State& state)
{
    Systems systems;
    for (auto _ : state)
    {
        state.PauseTiming();
        EngineSeedRandom(7);
        Scene scene;
        std::vector<Plain> objects;
        for (CFXStageObject* o : scene.stage->objects)
        {
            o->object->SetEnabled(true);
            objects.push_back({o->object, o->direction, vector3(), vector3(), vector3()});
        }
        state.ResumeTiming();
        for (int frame = 1; frame <= FRAMES; ++frame)
            PlainFrame(scene, objects);
        benchmark::DoNotOptimize(objects[0].w->localOffset);
        state.PauseTiming();
        for (const Plain& o : objects)
            if (!o.w->IsEnabled())
                std::abort();
        state.ResumeTiming();
    }
    Per(state);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
