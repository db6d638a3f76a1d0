// links: tnh_bindings
// What the engine's frees of bound objects cost once the bindings watch them: 10,000
// curves made and freed (a curve's destructor reports its storage, as every bound base
// class does) with no forgetter installed, with the bindings' forgetter and no boxes,
// with 1,000 other curves boxed in a state, and with every freed curve boxed first (the
// box is nulled and its address dropped from the state's tables). The first three should
// be alike: an object no script boxed costs one lookup.
#include "bindings/Binding.h"
#include "bindings/Packages.h"
#include "common/BoundObjects.h"
#include "common/Ipol.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <vector>

namespace
{
constexpr int kCurves = 10000;
constexpr int kOthers = 1000;

enum Watch
{
    NONE,
    INSTALLED,
    OTHERS_BOXED,
    ALL_BOXED,
};

void FreeCurves(benchmark::State& bench, Watch watch)
{
    lua_State* L = luaL_newstate();
    OpenMiscPackage(L);
    std::vector<CIpol*> others;
    if (watch == OTHERS_BOXED)
        for (int i = 0; i < kOthers; ++i)
        {
            others.push_back(new CIpol);
            binding::PushObject(L, others.back(), "CIpol");
            lua_rawseti(L, LUA_REGISTRYINDEX, i + 1);
        }
    BoundObjectForgetter installed = g_BoundObjectForgetter;
    if (watch == NONE)
        SetBoundObjectForgetter(nullptr);
    std::vector<CIpol*> curves(kCurves);
    for (auto _ : bench)
    {
        for (CIpol*& curve : curves)
            curve = new CIpol;
        if (watch == ALL_BOXED)
        {
            for (CIpol* curve : curves)
            {
                binding::PushObject(L, curve, "CIpol");
                lua_pop(L, 1);
            }
        }
        for (CIpol* curve : curves)
            delete curve;
        if (watch == ALL_BOXED)
            lua_gc(L, LUA_GCCOLLECT, 0);
    }
    SetBoundObjectForgetter(installed);
    bench.SetItemsProcessed(bench.iterations() * kCurves);
    lua_close(L);
    for (CIpol* curve : others)
        delete curve;
}

void BM_FreeCurves_NoForgetter(benchmark::State& bench)
{
    FreeCurves(bench, NONE);
}
void BM_FreeCurves_NoBoxes(benchmark::State& bench)
{
    FreeCurves(bench, INSTALLED);
}
void BM_FreeCurves_OthersBoxed(benchmark::State& bench)
{
    FreeCurves(bench, OTHERS_BOXED);
}
void BM_FreeCurves_AllBoxed(benchmark::State& bench)
{
    FreeCurves(bench, ALL_BOXED);
}
BENCHMARK(BM_FreeCurves_NoForgetter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeCurves_NoBoxes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeCurves_OthersBoxed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeCurves_AllBoxed)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
