// links: tnh_fx
// The gravitate affector on 1,000 particles, one sub-step per iteration (every pair i < j
// attracts), beside a plain loop over arrays of floats doing the same arithmetic in the
// same pair order; both given in seconds per pair (per_pair). The particles stand still
// (only the affector runs, positions do not move), so every step does the same work.
// The case needs no render device: the particles go straight into the system's store.
#include "fx/ParticleForceAffectors.h"
#include "fx/ParticleSystem.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int GRAVITATE_PARTICLES = 1000;
constexpr float GRAVITATE_H = 1.0f / 60.0f;
constexpr double GRAVITATE_PAIRS = GRAVITATE_PARTICLES * (GRAVITATE_PARTICLES - 1) / 2.0;

// A cube of 10 by 10 by 10 particles, 15 units apart: some pairs lie beyond the
// default MaxRadius of 100.
vector3 GravitateStart(int i)
{
    return vector3(float(i % 10) * 15.0f, float(i / 10 % 10) * 15.0f, float(i / 100) * 15.0f);
}

void PerPair(benchmark::State& state)
{
    state.counters["per_pair"] =
        benchmark::Counter(GRAVITATE_PAIRS, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}

void BM_PSysGravitate(benchmark::State& state)
{
    CParticleSystem system;
    system.store.resize(GRAVITATE_PARTICLES);
    for (int i = 0; i < GRAVITATE_PARTICLES; ++i)
    {
        system.store[size_t(i)].position = GravitateStart(i);
        system.store[size_t(i)].velocity = vector3();
    }
    system.liveCount = GRAVITATE_PARTICLES;
    CParticleAffector* gravitate = system.CreateAffector(PAFFECTOR_PARTICLE_GRAVITATE);
    for (auto _ : state)
    {
        gravitate->Affect(&system, GRAVITATE_H);
        benchmark::DoNotOptimize(system.store.data());
        benchmark::ClobberMemory();
    }
    PerPair(state);
    system.Reset();
}
BENCHMARK(BM_PSysGravitate);

void BM_PlainGravitate(benchmark::State& state)
{
    std::vector<float> px(GRAVITATE_PARTICLES), py(GRAVITATE_PARTICLES), pz(GRAVITATE_PARTICLES);
    std::vector<float> vx(GRAVITATE_PARTICLES), vy(GRAVITATE_PARTICLES), vz(GRAVITATE_PARTICLES);
    for (int i = 0; i < GRAVITATE_PARTICLES; ++i)
    {
        const vector3 p = GravitateStart(i);
        px[size_t(i)] = p.x;
        py[size_t(i)] = p.y;
        pz[size_t(i)] = p.z;
    }
    const float magnitude = 30.0f, epsilon = 0.1f, maxRadius = 100.0f;
    const int n = GRAVITATE_PARTICLES;
    for (auto _ : state)
    {
        const float magdt = magnitude * GRAVITATE_H;
        const float maxSq = maxRadius * maxRadius;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
            {
                const float tx = px[size_t(j)] - px[size_t(i)];
                const float ty = py[size_t(j)] - py[size_t(i)];
                const float tz = pz[size_t(j)] - pz[size_t(i)];
                const float d2 = tx * tx + ty * ty + tz * tz;
                if (!(d2 < maxSq) || d2 == 0.0f)
                    continue;
                const float f = magdt / (std::sqrt(d2) * (d2 + epsilon));
                vx[size_t(i)] += tx * f;
                vy[size_t(i)] += ty * f;
                vz[size_t(i)] += tz * f;
                vx[size_t(j)] -= tx * f;
                vy[size_t(j)] -= ty * f;
                vz[size_t(j)] -= tz * f;
            }
        benchmark::DoNotOptimize(vx.data());
        benchmark::DoNotOptimize(vy.data());
        benchmark::DoNotOptimize(vz.data());
        benchmark::ClobberMemory();
    }
    PerPair(state);
}
BENCHMARK(BM_PlainGravitate);
} // namespace

BENCHMARK_MAIN();
