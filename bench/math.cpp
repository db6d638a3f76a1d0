// links: tnh_common
// The math types' hot operations in ns per call: matrix4 multiply, quaternion slerp and
// a noise sample; the multiply and the slerp beside a plain peer in the same run (the
// same arithmetic written out over bare float arrays).
// None of them may allocate or call virtually: the program counts every operator new,
// and each benchmark reports "allocs" per call (0 is the only right answer); the types
// are checked at compile time to carry no virtual table.
#include "CountingNew.h"
#include "platform/Random.h"
#include "shared/matrix.h"
#include "shared/noise.h"
#include "shared/quaternion.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <type_traits>

static_assert(!std::is_polymorphic_v<matrix4> && !std::is_polymorphic_v<quaternion>,
              "the math types must not carry a virtual table");

namespace
{
// Allocations made while the loop ran, per iteration.
void ReportAllocations(benchmark::State& state, long before)
{
    state.counters["allocs"] = benchmark::Counter(
        static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}

matrix4 MakeMatrix(float seed)
{
    matrix4 m;
    for (int i = 0; i < 16; ++i)
        m.Data()[i] = std::sin(seed + static_cast<float>(i));
    return m;
}

void BM_Matrix4Multiply(benchmark::State& state)
{
    matrix4 a = MakeMatrix(1.0f), b = MakeMatrix(2.0f), out;
    long before = g_allocations.load();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        a.Multiply(out, b);
        benchmark::DoNotOptimize(out);
    }
    ReportAllocations(state, before);
}

void BM_PlainArrayMultiply(benchmark::State& state)
{
    matrix4 ma = MakeMatrix(1.0f), mb = MakeMatrix(2.0f);
    float a[16], b[16], out[16];
    for (int i = 0; i < 16; ++i)
    {
        a[i] = ma.Data()[i];
        b[i] = mb.Data()[i];
    }
    long before = g_allocations.load();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                out[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] +
                                 a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
        benchmark::DoNotOptimize(out);
    }
    ReportAllocations(state, before);
}

// Two unit quaternions about 100 degrees apart, so slerp takes its full path.
const quaternion kFrom(0.9238795f, 0.3826834f, 0.0f, 0.0f);
const quaternion kTo(0.5f, 0.0f, 0.5f, 0.7071068f);

void BM_QuaternionSlerp(benchmark::State& state)
{
    float t = 0.0f;
    long before = g_allocations.load();
    for (auto _ : state)
    {
        t = t < 1.0f ? t + 0.001f : 0.0f;
        quaternion q = quaternion::Slerp(t, kFrom, kTo);
        benchmark::DoNotOptimize(q);
    }
    ReportAllocations(state, before);
}

void BM_PlainSlerp(benchmark::State& state)
{
    float a[4] = {kFrom.w, kFrom.x, kFrom.y, kFrom.z};
    float b[4] = {kTo.w, kTo.x, kTo.y, kTo.z};
    float t = 0.0f;
    long before = g_allocations.load();
    for (auto _ : state)
    {
        // Unknown inputs each time, so nothing of the angle is worked out once for all.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        t = t < 1.0f ? t + 0.001f : 0.0f;
        float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
        float theta = std::acos(dot);
        float inv = 1.0f / std::sin(theta);
        float wa = std::sin((1.0f - t) * theta) * inv, wb = std::sin(t * theta) * inv;
        float q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = a[i] * wa + b[i] * wb;
        benchmark::DoNotOptimize(q);
    }
    ReportAllocations(state, before);
}

void BM_NoiseSample(benchmark::State& state)
{
    EngineSeedRandom(1234);
    InitPerlinNoise();
    float x = 0.0f;
    long before = g_allocations.load();
    for (auto _ : state)
    {
        x += 0.37f;
        if (x > 200.0f)
            x = 0.0f;
        float n = PerlinNoise3(x, x * 0.5f + 0.25f, 3.7f);
        benchmark::DoNotOptimize(n);
    }
    ReportAllocations(state, before);
}

} // namespace

BENCHMARK(BM_Matrix4Multiply);
BENCHMARK(BM_PlainArrayMultiply);
BENCHMARK(BM_QuaternionSlerp);
BENCHMARK(BM_PlainSlerp);
BENCHMARK(BM_NoiseSample);
BENCHMARK_MAIN();
