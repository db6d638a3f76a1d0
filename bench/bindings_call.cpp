// links: tnh_bindings
// One million calls from Lua of bound engine functions beside plain lua_CFunctions of the
// same work, in the same state and run; the figure to watch is the ratio of each pair.
//   Dot:        lMath_Vec3DotProduct through its generated wrapper, which checks that both
//               arguments are vector3 objects (or of a derived class), against a plain
//               function doing the same work with the ordinary check a hand-written
//               function makes: the argument's metatable compared with the class's, which
//               the function holds as an upvalue. The target is within 1.5 times.
//   DotUnchecked: a plain function that reads the two boxes without any check, the floor
//               no safe wrapper reaches (for reference, no target).
//   NoObjects:  lCore_IsDedicatedEngine (no arguments) against a plain function that
//               asks the same engine hook and pushes the answer.
#include "bindings/CorePackage.h"
#include "bindings/Packages.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

namespace
{
constexpr int kCalls = 1000000;

// The same dot product, reading the two boxes directly.
int UncheckedDot(lua_State* L)
{
    auto* a = *static_cast<float**>(lua_touserdata(L, 1));
    auto* b = *static_cast<float**>(lua_touserdata(L, 2));
    lua_pushnumber(L, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
    return 1;
}

// The object at idx when its metatable is the one held as upvalue 1; null otherwise.
const float* CheckedVector(lua_State* L, int idx)
{
    void* box = lua_touserdata(L, idx);
    if (!box || !lua_getmetatable(L, idx))
        return nullptr;
    bool same = lua_rawequal(L, -1, lua_upvalueindex(1));
    lua_pop(L, 1);
    return same ? *static_cast<const float**>(box) : nullptr;
}

int PlainDot(lua_State* L)
{
    const float* a = CheckedVector(L, 1);
    const float* b = CheckedVector(L, 2);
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
        luaL_getmetatable(L, "vector3");
        lua_pushcclosure(L, PlainDot, 1);
        lua_setglobal(L, "PlainDot");
        lua_register(L, "UncheckedDot", UncheckedDot);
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
void BM_DotUnchecked_Plain(benchmark::State& bench)
{
    Measure(bench, "UncheckedDot");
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
BENCHMARK(BM_DotUnchecked_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoObjects_Bound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoObjects_Plain)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
