// links: tnh_bindings
// The game script's entity state step as the server runs it: for each of 500 entities
// the record is made the script's state object and "GameServer_GetEntityState" (index)
// writes three floats into fields 1 to 3 through lSV_StateUse and lSV_StateWriteFloat.
// Beside it, in the same state and run, the same script step calling plain
// lua_CFunctions that do the same writes on the same record. The figure to watch is the
// ratio of the pair (target: within 1.5 times); us_per_entity is microseconds per entity.
#include "bindings/Packages.h"
#include "common/ObjectStates.h"
#include "server/ServerScriptContext.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <memory>
#include <vector>

namespace
{
constexpr int kEntities = 500;

int PlainUse(lua_State* L)
{
    CObjectStates* states = g_ServerScriptContext.stateObject;
    if (states)
        states->UseState(int(lua_tonumber(L, 1)));
    lua_pushboolean(L, states != nullptr);
    return 1;
}

int PlainWriteFloat(lua_State* L)
{
    CObjectStates* states = g_ServerScriptContext.stateObject;
    lua_pushboolean(L, states &&
                           states->WriteFloat(int(lua_tonumber(L, 1)), float(lua_tonumber(L, 2))));
    return 1;
}

struct State
{
    lua_State* L = luaL_newstate();
    std::vector<std::unique_ptr<CObjectStates>> records;
    State()
    {
        luaL_openlibs(L);
        OpenServerPackage(L);
        lua_register(L, "PlainUse", PlainUse);
        lua_register(L, "PlainWriteFloat", PlainWriteFloat);
        luaL_dostring(L, R"(
            function GameServer_GetEntityState(index)
                lSV_StateUse(1) lSV_StateWriteFloat(1, index)
                lSV_StateUse(2) lSV_StateWriteFloat(2, index * 2)
                lSV_StateUse(3) lSV_StateWriteFloat(3, index * 3)
            end
            function PlainGetEntityState(index)
                PlainUse(1) PlainWriteFloat(1, index)
                PlainUse(2) PlainWriteFloat(2, index * 2)
                PlainUse(3) PlainWriteFloat(3, index * 3)
            end
        )");
        for (int i = 0; i < kEntities; ++i)
            records.push_back(std::make_unique<CObjectStates>());
    }
    ~State() { lua_close(L); }
};

State& Shared()
{
    static State state;
    return state;
}

void RunStep(benchmark::State& bench, const char* function)
{
    State& s = Shared();
    for (auto _ : bench)
    {
        for (int i = 0; i < kEntities; ++i)
        {
            CObjectStates& record = *s.records[i];
            record.Clear();
            SetServerScriptStateBuffer(&record);
            lua_getglobal(s.L, function);
            lua_pushnumber(s.L, i + 1);
            if (lua_pcall(s.L, 1, 0, 0) != 0)
            {
                bench.SkipWithError(lua_tostring(s.L, -1));
                lua_pop(s.L, 1);
                return;
            }
        }
        SetServerScriptStateBuffer(nullptr);
        benchmark::DoNotOptimize(s.records[kEntities - 1]->GetHighestUsed());
    }
    if (s.records[kEntities - 1]->GetSlot(3)->buffer.length != 4)
        bench.SkipWithError("the record was not written");
    bench.counters["us_per_entity"] =
        benchmark::Counter(double(bench.iterations()) * kEntities * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void GameServer_GetEntityState(benchmark::State& bench)
{
    RunStep(bench, "GameServer_GetEntityState");
}
void GameServer_GetEntityState_Plain(benchmark::State& bench)
{
    RunStep(bench, "PlainGetEntityState");
}
} // namespace

BENCHMARK(GameServer_GetEntityState);
BENCHMARK(GameServer_GetEntityState_Plain);
BENCHMARK_MAIN();
