// links: tnh_client
// The client's frame reader: ParseFrame takes a frame of 200 entity records (three
// floats in field 1 each) that a small script parses into the frame's state sets and
// reads back in its update call, as a game does. Beside it, in the same run, the same
// two script calls per entity go through the Lua C API directly on the same bytes, into
// one reused state set: what the engine adds (the frame history, the sets by id, the
// completion from the baseline, the script host's call) is the difference. Counters: ns
// per entity of each, their ratio, and a reference figure.
#include "client/Client.h"
#include "client/ClientScriptContext.h"
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/ObjectStates.h"
#include "common/VarSystem.h"
#include "network/NetworkSubsystem.h"
#include "script/ScriptPackages.h"
#include "script/ScriptSubsystem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>
#include <vector>

namespace
{

constexpr int ENTITIES = 200;
constexpr int FIRST_ID = 2;
// Shown beside the figures measured here.
constexpr double REFERENCE_NS_PER_ENTITY = 239.0;

int ReadByte(lua_State* L)
{
    lua_pushinteger(L, g_ClientScriptReadMessage ? g_ClientScriptReadMessage->ReadByte() : -1);
    return 1;
}

int ReadFloat(lua_State* L)
{
    lua_pushnumber(L, g_ClientScriptReadMessage ? g_ClientScriptReadMessage->ReadFloat() : -1.0);
    return 1;
}

int StateUse(lua_State* L)
{
    CObjectStates* states = g_ClientScriptStateBuffer;
    const int field = int(lua_tointeger(L, 1));
    lua_pushboolean(L, states && states->UseState(field) == field);
    return 1;
}

int StateWriteFloat(lua_State* L)
{
    CObjectStates* states = g_ClientScriptStateBuffer;
    lua_pushboolean(L, states &&
                           states->WriteFloat(int(lua_tointeger(L, 1)), float(lua_tonumber(L, 2))));
    return 1;
}

int StateReadFloat(lua_State* L)
{
    CObjectStates* states = g_ClientScriptStateBuffer;
    lua_pushnumber(L, states ? states->ReadFloat(int(lua_tointeger(L, 1))) : -1.0);
    return 1;
}

int OpenBenchCore(lua_State* L)
{
    lua_register(L, "ReadByte", ReadByte);
    lua_register(L, "ReadFloat", ReadFloat);
    lua_register(L, "StateUse", StateUse);
    lua_register(L, "StateWriteFloat", StateWriteFloat);
    lua_register(L, "StateReadFloat", StateReadFloat);
    return 1;
}

const char* const GAME = R"(
positions = {}
function GameClientInit() return true end
function GameClientShutdown() end
function GameClient_ParseGameStateMsg() ReadByte() end
function GameClient_UpdateGameState() end
function GameClient_UpdatePlayerState() end
function GameClient_Play() end
function EndLoadingScreen() end
function GameClient_ParseEntityStateMsg()
    local field = ReadByte()
    while field > 0 do
        StateUse(field)
        StateWriteFloat(field, ReadFloat())
        StateWriteFloat(field, ReadFloat())
        StateWriteFloat(field, ReadFloat())
        field = ReadByte()
    end
end
function GameClient_UpdateEntityState(id)
    local p = positions[id]
    if not p then p = {} positions[id] = p end
    p[1] = StateReadFloat(1)
    p[2] = StateReadFloat(1)
    p[3] = StateReadFloat(1)
end
)";

class BenchClient : public CClient
{
public:
    bool Parse(const std::vector<uint8_t>& bytes)
    {
        in.Clear();
        in.WriteData(bytes.data(), int(bytes.size()));
        in.BeginReading();
        return ParseServerMessages();
    }
    // What the server data would have set: the first player of one.
    void SetActive()
    {
        connectionState = STATE_ACTIVE;
        playerNumber = 1;
    }
};

void Put(std::vector<uint8_t>& out, const void* bytes, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), p, p + n);
}

// Message 12 of `number` without a base: the empty game and player states, then the
// entity records, each field 1 with three floats.
std::vector<uint8_t> MakeFrame(int32_t number)
{
    std::vector<uint8_t> out{12};
    const int32_t base = -1;
    Put(out, &number, 4);
    Put(out, &base, 4);
    out.insert(out.end(), {13, 0, 14, 0});
    for (int k = 0; k < ENTITIES; ++k)
    {
        const int16_t id = int16_t(FIRST_ID + k);
        out.push_back(15);
        Put(out, &id, 2);
        out.push_back(1);
        const float values[3] = {float(k), float(number), 50.0f};
        Put(out, values, sizeof values);
        out.push_back(0);
    }
    out.push_back(16);
    return out;
}

struct Rig
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CNetworkSubsystem network;
    CScriptSubsystem script;
    BenchClient client;
    int32_t frame = 0;

    Rig()
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        if (!network.Init())
            std::abort();
        g_ScriptSubsystem = &script;
        ScriptPackageOpen openers[SCRIPT_PACKAGE_COUNT] = {};
        openers[SCRIPT_PACKAGE_CORE] = OpenBenchCore;
        CScriptSubsystem::SetPackageOpeners(openers);
        CScriptSubsystem::SetDebugClientAPI(ScriptDebugClientAPI());
        CScriptSubsystem::debugAttachWaitMs = 0;
        if (!script.Init() || !script.InitVM("game") || luaL_dostring(script.GetState(), GAME))
            std::abort();
        if (!client.Init())
            std::abort();
        g_Client = &client;
        client.OpenChannel();
        if (!client.GameClientInit())
            std::abort();
        client.SetActive();
    }
};

Rig& TheRig()
{
    static Rig* rig = new Rig;
    return *rig;
}

double NsPerEntity(double seconds, benchmark::IterationCount iterations)
{
    return iterations ? seconds * 1e9 / (double(ENTITIES) * double(iterations)) : 0.0;
}

// The same two calls per entity through the Lua C API, on the frame's bytes.
void DirectCalls(lua_State* L, NetworkMessage& message, CObjectStates& states)
{
    message.BeginReading();
    // The frame header, the game state and the player state.
    for (int i = 0; i < 13; ++i)
        message.ReadByte();
    for (int k = 0; k < ENTITIES; ++k)
    {
        message.ReadByte();
        const int id = message.ReadShort();
        states.Clear();
        SetClientScriptReadMessage(&message);
        SetClientScriptStateBuffer(&states);
        lua_getglobal(L, "GameClient_ParseEntityStateMsg");
        if (lua_pcall(L, 0, 0, 0) != 0)
            std::abort();
        SetClientScriptReadMessage(nullptr);
        states.GetBuffer(1)->SetReadPos(0);
        lua_getglobal(L, "GameClient_UpdateEntityState");
        lua_pushinteger(L, id);
        if (lua_pcall(L, 1, 0, 0) != 0)
            std::abort();
        SetClientScriptStateBuffer(nullptr);
    }
}

double g_engineNs = 0.0;

void BM_ParseFrame(benchmark::State& state)
{
    Rig& rig = TheRig();
    double seconds = 0.0;
    for (auto _ : state)
    {
        const std::vector<uint8_t> bytes = MakeFrame(++rig.frame);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = rig.client.Parse(bytes);
        const auto end = std::chrono::steady_clock::now();
        if (!ok)
            std::abort();
        const double t = std::chrono::duration<double>(end - start).count();
        seconds += t;
        state.SetIterationTime(t);
    }
    g_engineNs = NsPerEntity(seconds, state.iterations());
    state.counters["ns_per_entity"] = g_engineNs;
    state.counters["reference_ns"] = REFERENCE_NS_PER_ENTITY;
}
BENCHMARK(BM_ParseFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DirectScriptCalls(benchmark::State& state)
{
    Rig& rig = TheRig();
    lua_State* L = rig.script.GetState();
    NetworkMessage message;
    message.Alloc(NET_PACKET_SIZE);
    CObjectStates states;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const std::vector<uint8_t> bytes = MakeFrame(++rig.frame);
        message.Clear();
        message.WriteData(bytes.data(), int(bytes.size()));
        const auto start = std::chrono::steady_clock::now();
        DirectCalls(L, message, states);
        const auto end = std::chrono::steady_clock::now();
        const double t = std::chrono::duration<double>(end - start).count();
        seconds += t;
        state.SetIterationTime(t);
    }
    const double direct = NsPerEntity(seconds, state.iterations());
    state.counters["ns_per_entity"] = direct;
    state.counters["engine_over_direct"] = direct > 0.0 ? g_engineNs / direct : 0.0;
    state.counters["reference_ns"] = REFERENCE_NS_PER_ENTITY;
}
BENCHMARK(BM_DirectScriptCalls)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
