// links: tnh_bindings
// One million calls from Lua of bound engine functions beside plain lua_CFunctions of the
// same work, in the same state and run; the figure to watch is the ratio of each pair.
//   Dot:        lMath_Vec3DotProduct through its generated wrapper, which checks that both
//               arguments are vector3 objects, against a plain function that reads the
//               two boxes without any check.
//   DotChecked: the same wrapper against a hand-written function making the same checked
//               conversion (binding::ToObject), i.e. the cost of generating the wrapper.
//   NoObjects:  lCore_IsDedicatedEngine (no arguments) against a plain function that
//               asks the same engine hook and pushes the answer.
#include "bindings/CoreFunctions.h"
#include "bindings/Packages.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

namespace
{
constexpr int kCalls = 1000000;

// The same dot product, reading the two boxes directly.
int PlainDot(lua_State* L)
{
    auto* a = *static_cast<float**>(lua_touserdata(L, 1));
    auto* b = *static_cast<float**>(lua_touserdata(L, 2));
    lua_pushnumber(L, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
    return 1;
}

int CheckedDot(lua_State* L)
{
    static const binding::TypeRef type = binding::MakeTypeRef("const vector3");
    auto* a = static_cast<const float*>(binding::ToObject(L, 1, type));
    auto* b = static_cast<const float*>(binding::ToObject(L, 2, type));
    lua_pushnumber(L, a && b ? a[0] * b[0] + a[1] * b[1] + a[2] * b[2] : 0.0f);
    return 1;
}

int Dedicated()
{
    return 0;
}

int PlainNoObjects(lua_State* L)
{
    lua_pushboolean(L, Dedicated() == 3);
    return 1;
}

struct State
{
    lua_State* L = luaL_newstate();
    State()
    {
        luaL_openlibs(L);
        OpenCorePackage(L);
        OpenMathPackage(L);
        lua_register(L, "PlainDot", PlainDot);
        lua_register(L, "CheckedDot", CheckedDot);
        lua_register(L, "PlainNoObjects", PlainNoObjects);
        CoreEngineHooks hooks;
        hooks.engineKind = [] { return Dedicated(); };
        SetCoreEngineHooks(hooks);
        luaL_dostring(L, "a = vector3:new(1, 2, 3) b = vector3:new(4, 5, 6)"
                         "tolua.takeownership(a) tolua.takeownership(b)"
                         "function Loop(f, n) local s for i = 1, n do s = f(a, b) end "
                         "return s end");
    }
    ~State() { lua_close(L); }
    void Run(const char* function)
    {
        lua_getglobal(L, "Loop");
        lua_getglobal(L, function);
        lua_pushnumber(L, kCalls);
        lua_call(L, 2, 1);
        lua_pop(L, 1);
    }
};

void Measure(benchmark::State& bench, const char* function)
{
    State lua;
    for (auto _ : bench)
        lua.Run(function);
    bench.SetItemsProcessed(bench.iterations() * kCalls);
}

void BM_Dot_Bound(benchmark::State& bench)
{
    Measure(bench, "lMath_Vec3DotProduct");
}
void BM_Dot_Plain(benchmark::State& bench)
{
    Measure(bench, "PlainDot");
}
void BM_DotChecked_Plain(benchmark::State& bench)
{
    Measure(bench, "CheckedDot");
}
void BM_NoObjects_Bound(benchmark::State& bench)
{
    Measure(bench, "lCore_IsDedicatedEngine");
}
void BM_NoObjects_Plain(benchmark::State& bench)
{
    Measure(bench, "PlainNoObjects");
}
BENCHMARK(BM_Dot_Bound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dot_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DotChecked_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoObjects_Bound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoObjects_Plain)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
