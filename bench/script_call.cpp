// links: tnh_script
// One million calls of a script function by name with three typed arguments (int, float,
// bool) and a float result, through CScriptSubsystem::CallFunction, beside the same call
// made with the Lua C API in the same VM with the same error handler (_TRACEBACK below
// the function, lua_pcall, the number read back and the stack reset). Two forms of the
// record: built afresh for every call, as engine code does on its stack, and built once
// and reused. The "per_call" counters give the ratio; the last benchmark takes turns
// between the fresh-record call and the C API call by slices of ten thousand calls and
// reports the ratio itself, so that a load that changes meanwhile falls on both alike.
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/VarSystem.h"
#include "script/ScriptSubsystem.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <lua.hpp>

namespace
{
constexpr int kCalls = 1000000;

const char* const kSource = "function Mix(a, b, scale) if scale then return a * b end "
                            "return a + b end";

struct Host
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CScriptSubsystem script;
    lua_State* L = nullptr;

    Host()
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        g_ScriptSubsystem = &script;
        script.Init();
        if (script.InitVM("game"))
            L = script.GetState();
        if (L && (luaL_loadstring(L, kSource) != 0 || lua_pcall(L, 0, 0, 0) != 0))
            L = nullptr;
    }
    ~Host()
    {
        script.Shutdown();
        g_ScriptSubsystem = nullptr;
        g_CmdSystem = nullptr;
        g_VarSystem = nullptr;
        g_CmdBuffer = nullptr;
    }
};

Host& TheHost()
{
    static Host host;
    return host;
}

double CallByNameFresh(Host& host, int calls)
{
    double sum = 0;
    for (int i = 0; i < calls; ++i)
    {
        CScriptCall call("Mix", SCRIPTARG_FLOAT);
        call.AddArg(CScriptArg(1));
        call.AddArg(CScriptArg(0.5f));
        call.AddArg(CScriptArg(true));
        if (host.script.CallFunction(call) && call.resultType == SCRIPTARG_FLOAT)
            sum += call.result.f;
    }
    return sum;
}

double CApiCalls(lua_State* L, int calls)
{
    double sum = 0;
    for (int i = 0; i < calls; ++i)
    {
        int top = lua_gettop(L);
        lua_getglobal(L, "_TRACEBACK");
        lua_getglobal(L, "Mix");
        lua_pushnumber(L, 1);
        lua_pushnumber(L, 0.5f);
        lua_pushboolean(L, true);
        if (lua_pcall(L, 3, 1, top + 1) == 0 && lua_isnumber(L, -1))
            sum += static_cast<float>(lua_tonumber(L, -1));
        lua_settop(L, top);
    }
    return sum;
}

void PerCall(benchmark::State& state, double sum)
{
    // Every call returns 1 * 0.5 = 0.5, so the sum tells a failed call.
    if (sum != 0.5 * kCalls * static_cast<double>(state.iterations()))
        state.SkipWithError("a call did not return its result");
    state.counters["per_call"] = benchmark::Counter(
        kCalls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CallByNameFreshRecord(benchmark::State& state)
{
    Host& host = TheHost();
    if (!host.L)
        return state.SkipWithError("no VM");
    double sum = 0;
    for (auto _ : state)
        sum += CallByNameFresh(host, kCalls);
    PerCall(state, sum);
}

void BM_CallByNameReusedRecord(benchmark::State& state)
{
    Host& host = TheHost();
    if (!host.L)
        return state.SkipWithError("no VM");
    CScriptCall call("Mix", SCRIPTARG_FLOAT);
    call.AddArg(CScriptArg(1));
    call.AddArg(CScriptArg(0.5f));
    call.AddArg(CScriptArg(true));
    double sum = 0;
    for (auto _ : state)
        for (int i = 0; i < kCalls; ++i)
        {
            call.resultType = SCRIPTARG_NONE;
            if (host.script.CallFunction(call) && call.resultType == SCRIPTARG_FLOAT)
                sum += call.result.f;
        }
    PerCall(state, sum);
}

void BM_LuaCApiCall(benchmark::State& state)
{
    Host& host = TheHost();
    if (!host.L)
        return state.SkipWithError("no VM");
    double sum = 0;
    for (auto _ : state)
        sum += CApiCalls(host.L, kCalls);
    PerCall(state, sum);
}

void BM_CallByNameBesideCApi(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kSlice = 10000;
    Host& host = TheHost();
    if (!host.L)
        return state.SkipWithError("no VM");
    Clock::duration byName{}, direct{};
    double sum = 0;
    for (auto _ : state)
        for (int i = 0; i < kCalls; i += kSlice)
        {
            Clock::time_point start = Clock::now();
            sum += CallByNameFresh(host, kSlice);
            Clock::time_point middle = Clock::now();
            sum += CApiCalls(host.L, kSlice);
            byName += middle - start;
            direct += Clock::now() - middle;
        }
    if (sum != 2 * 0.5 * kCalls * static_cast<double>(state.iterations()))
        state.SkipWithError("a call did not return its result");
    state.counters["ratio"] =
        std::chrono::duration<double>(byName) / std::chrono::duration<double>(direct);
}
} // namespace

BENCHMARK(BM_CallByNameFreshRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallByNameReusedRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaCApiCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallByNameBesideCApi)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_MAIN();
