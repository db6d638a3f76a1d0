// links: tnh_fx
// 10,000 particles under a colour fader and a size affector for 600 sub-steps of 1/60 s:
// the particle system's sub-step (age, affect, move; emitters paused) beside a plain
// structure-of-arrays loop doing the same arithmetic, both given in seconds per particle per
// sub-step (per_particle_step). No particle dies and none is emitted, so both loops do the same
// work throughout. The buffers live in system memory.
#include "../tests/fuzz/HeadlessDevice.h"
#include "fx/ParticleAffector.h"
#include "fx/ParticleSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
constexpr int PARTICLES = 10000;
constexpr int STEPS = 600;
constexpr float H = 1.0f / 60.0f;

using Systems = headless::Device;

// Both benchmarks seed from this function, so they begin with equal values. It depends only on i,
// which lets each iteration restore the same start.
CParticle Start(int i)
{
    CParticle p;
    p.position = vector3(float(i % 100), float(i / 100), 0.0f);
    p.velocity = vector3(0.5f, 1.0f, float(i % 7) * 0.1f);
    // The run covers 600 / 60 = 10 seconds, so a life this long cannot run out and the live count
    // holds.
    p.timeToLive = 1e6f;
    p.size = 1.0f + float(i % 5) * 0.3f;
    p.color = color4{1.0f, 0.8f, 0.6f, 1.0f};
    return p;
}

// The count is scaled by the iterations, divided by the time and then inverted. One iteration is
// 10,000 * 600 = 6,000,000 particle steps, so 60 ms an iteration reads as 1e-8, or 10 ns.
void Per(benchmark::State& state)
{
    state.counters["per_particle_step"] = benchmark::Counter(
        double(PARTICLES) * STEPS,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PSysUpdate(benchmark::State& state)
{
    // Declared before the particle system so that it is destroyed after it.
    Systems systems;
    CParticleSystem system;
    if (!system.SetMaxParticles(PARTICLES, true))
        std::abort();
    auto* fader = static_cast<CColorFaderAffector*>(system.CreateAffector(PAFFECTOR_COLOR_FADER));
    // These rates and the size rate below are repeated as constants in BM_PlainParticles; change
    // both together or the two loops stop doing the same work.
    fader->aAdjust = -0.1f;
    fader->rAdjust = -0.05f;
    auto* size =
        static_cast<CParticleSizeAffector*>(system.CreateAffector(PAFFECTOR_PARTICLE_SIZE));
    size->adjust = 0.8f;
    system.emittersPaused = 1;
    for (auto _ : state)
    {
        // The sub-steps change the particles in place, so every iteration refills the store, with
        // the clock stopped.
        state.PauseTiming();
        for (int i = 0; i < PARTICLES; ++i)
            system.store[size_t(i)] = Start(i);
        system.liveCount = PARTICLES;
        state.ResumeTiming();
        for (int s = 0; s < STEPS; ++s)
            system.SubStep(H);
        benchmark::DoNotOptimize(system.store.data());
    }
    Per(state);
    system.Reset();
}
BENCHMARK(BM_PSysUpdate)->Unit(benchmark::kMillisecond);

// One array per field, so each pass below walks only the fields it uses. The constructor sizes
// them all once, ahead of the timed loop.
struct Plain
{
    std::vector<float> px, py, pz, vx, vy, vz, ttl, size, r, g, b, a;
    explicit Plain(int n)
    {
        for (auto* v : {&px, &py, &pz, &vx, &vy, &vz, &ttl, &size, &r, &g, &b, &a})
            v->resize(size_t(n));
    }
};

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

void BM_PlainParticles(benchmark::State& state)
{
    Plain p(PARTICLES);
    const float rAdjust = -0.05f, gAdjust = 0.0f, bAdjust = 0.0f, aAdjust = -0.1f;
    const float adjust = 0.8f, minSize = 1.0f, maxSize = 3.0f;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < PARTICLES; ++i)
        {
            const CParticle s = Start(i);
            p.px[size_t(i)] = s.position.x;
            p.py[size_t(i)] = s.position.y;
            p.pz[size_t(i)] = s.position.z;
            p.vx[size_t(i)] = s.velocity.x;
            p.vy[size_t(i)] = s.velocity.y;
            p.vz[size_t(i)] = s.velocity.z;
            p.ttl[size_t(i)] = s.timeToLive;
            p.size[size_t(i)] = s.size;
            p.r[size_t(i)] = s.color.r;
            p.g[size_t(i)] = s.color.g;
            p.b[size_t(i)] = s.color.b;
            p.a[size_t(i)] = s.color.a;
        }
        int live = PARTICLES;
        state.ResumeTiming();
        // Each stage passes over all particles before the next begins, in the order age, colour,
        // size, move.
        for (int s = 0; s < STEPS; ++s)
        {
            for (int i = 0; i < live; ++i)
                p.ttl[size_t(i)] -= H; // none runs out
            for (int i = 0; i < live; ++i)
            {
                p.r[size_t(i)] = Clamp01(p.r[size_t(i)] + rAdjust * H);
                p.g[size_t(i)] = Clamp01(p.g[size_t(i)] + gAdjust * H);
                p.b[size_t(i)] = Clamp01(p.b[size_t(i)] + bAdjust * H);
                // Alpha loses 0.1 a second, so it goes from 1 to about 0 over the 10 seconds; red
                // ends near 0.5.
                p.a[size_t(i)] = Clamp01(p.a[size_t(i)] + aAdjust * H);
            }
            // A size of 1.0 grows by 0.8 a second and meets the limit of 3.0 after about 150
            // steps; from then on the clamp holds it there.
            for (int i = 0; i < live; ++i)
                p.size[size_t(i)] = std::clamp(p.size[size_t(i)] + H * adjust, minSize, maxSize);
            for (int i = 0; i < live; ++i)
            {
                p.px[size_t(i)] += p.vx[size_t(i)] * H;
                p.py[size_t(i)] += p.vy[size_t(i)] * H;
                p.pz[size_t(i)] += p.vz[size_t(i)] * H;
            }
        }
        benchmark::DoNotOptimize(p.px.data());
        benchmark::DoNotOptimize(p.a.data());
    }
    Per(state);
}
// Neither benchmark asks for real time, so both rates rest on CPU time.
BENCHMARK(BM_PlainParticles)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
