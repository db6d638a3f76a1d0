// links: tnh_world
// The ripple step of a 128 x 128 drop effect (16,641 vertices, vertex pools in system
// memory): the surface's heights read from its locked vertex buffer, the weighted sums
// over the eight neighbours of every interior vertex, the integration and the heights
// written back, beside a peer in the same run that makes the same neighbour sums and
// integration over plain float arrays. Target: the drop effect within 1.5 times the peer.
#include "gfx/GLExtensions.h"
#include "gfx/RenderDevice.h"
#include "gfx/VertexBuffer.h"
#include "platform/Random.h"
#include "world/Fluid.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

// The device's pool managers come with its Init, which needs a window; this reaches them.
class RenderDeviceTest
{
public:
    static bool MakePools(CRenderDevice& device) { return device.CreateVertexPoolManagers(); }
};

namespace
{
constexpr int TILES = 128;
constexpr int ROW = TILES + 1;
constexpr int VERTICES = ROW * ROW;
constexpr float STEP = 1.0f / 60.0f;

// A few drops, so that the surface is not flat.
void Seed(std::vector<float>& velocities)
{
    EngineSeedRandom(3);
    for (int i = 0; i < 20; ++i)
        velocities[size_t(2 + EngineRandom() % (TILES - 3)) * ROW +
                   size_t(2 + EngineRandom() % (TILES - 3))] = 5.0f;
}

void BM_DropEffectRipples(benchmark::State& state)
{
    ResetCapabilities();
    CRenderDevice device;
    if (!RenderDeviceTest::MakePools(device))
        std::abort();
    g_RenderDevice = &device;
    {
        CFluidDropEffect drops;
        drops.animateFluid = 1;
        if (!drops.LoadMaterial() || !drops.SetTileCount(TILES, TILES))
            std::abort();
        std::vector<float> start(VERTICES, 0.0f);
        Seed(start);
        std::copy(start.begin(), start.end(), drops.velocities);
        drops.lastTimeStep = STEP;
        if (!drops.LockSurface())
            std::abort();
        for (auto _ : state)
        {
            drops.RippleSurface();
            benchmark::DoNotOptimize(drops.heights[VERTICES / 2]);
        }
        drops.UnlockSurface();
        drops.Reset();
    }
    g_RenderDevice = nullptr;
    state.counters["ns_per_vertex"] =
        benchmark::Counter(double(VERTICES), benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_DropEffectRipples)->Unit(benchmark::kMicrosecond);

// The same step written out over three plain arrays.
void BM_PlainArrayRipples(benchmark::State& state)
{
    std::vector<float> h(VERTICES, 0.0f), v(VERTICES, 0.0f), f(VERTICES, 0.0f);
    Seed(v);
    const int offsets[8] = {-ROW, ROW, -1, 1, -ROW - 1, -ROW + 1, ROW - 1, ROW + 1};
    const float weights[8] = {1, 1, 1, 1, 0.7f, 0.7f, 0.7f, 0.7f};
    for (auto _ : state)
    {
        std::fill(f.begin(), f.end(), 0.0f);
        for (int j = 1; j < TILES; ++j)
            for (int k = 1; k < TILES; ++k)
            {
                const int c = j * ROW + k;
                for (int n = 0; n < 8; ++n)
                {
                    const float d = (h[size_t(c)] - h[size_t(c + offsets[n])]) * weights[n];
                    f[size_t(c)] -= d;
                    f[size_t(c + offsets[n])] += d;
                }
            }
        for (int i = 0; i < VERTICES; ++i)
        {
            v[size_t(i)] += f[size_t(i)] * STEP;
            h[size_t(i)] += v[size_t(i)];
            h[size_t(i)] -= h[size_t(i)] / float(TILES);
        }
        benchmark::DoNotOptimize(h[VERTICES / 2]);
    }
    state.counters["ns_per_vertex"] =
        benchmark::Counter(double(VERTICES), benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainArrayRipples)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
