#include "ServerGameFixture.h"

#include "ServerMaps.h"

#include "common/ObjectStates.h"
#include "network/NetProtocol.h"
#include "script/ScriptPackages.h"
#include "server/SVClient.h"
#include "server/ServerScriptContext.h"

#include <lua.hpp>

namespace
{

std::string s_notes;

int TestNote(lua_State* L)
{
    if (!s_notes.empty())
        s_notes += "; ";
    s_notes += luaL_checkstring(L, 1);
    return 0;
}

// The message readers the script has while the server hands it a message: nil without.
int TestReadLong(lua_State* L)
{
    NetworkMessage* msg = g_ServerScriptContext.readMessage;
    if (!msg)
        return 0;
    lua_pushinteger(L, msg->ReadLong());
    return 1;
}

int TestReadLeft(lua_State* L)
{
    NetworkMessage* msg = g_ServerScriptContext.readMessage;
    if (!msg)
        return 0;
    lua_pushinteger(L, msg->GetRemaining());
    return 1;
}

// TestStateWriteFloat(field, value): into the state record being filled; false without.
int TestStateWriteFloat(lua_State* L)
{
    CObjectStates* states = g_ServerScriptContext.stateObject;
    const int field = int(luaL_checkinteger(L, 1));
    const bool ok = states && states->UseState(field) == field &&
                    states->WriteFloat(field, float(luaL_checknumber(L, 2)));
    lua_pushboolean(L, ok);
    return 1;
}

int OpenTestCore(lua_State* L)
{
    lua_register(L, "TestNote", TestNote);
    lua_register(L, "TestReadLong", TestReadLong);
    lua_register(L, "TestReadLeft", TestReadLeft);
    lua_register(L, "TestStateWriteFloat", TestStateWriteFloat);
    return 1;
}

} // namespace

const char* const TEST_GAME_SCRIPT = R"(
accept = true
beginAccept = true
function GameServerInit(gameType) TestNote("init " .. gameType) return true end
function GameServerShutdown() TestNote("shutdown") end
function GameServer_GetGameState() TestNote("state " .. tostring(TestStateWriteFloat(1, 2.5))) end
function BeginLoadingScreen(continue, name) end
function GameServer_BeginPlay(continue) TestNote("beginplay " .. tostring(continue)) end
function GameServer_EndPlay(played) TestNote("endplay " .. tostring(played)) end
function GameServer_SaveGame() TestNote("save") end
function GameServer_LoadGame() TestNote("load") end
function GameServerTick(step, noFrame) end
function GameServer_PauseGame(paused) TestNote("pause " .. tostring(paused)) end
function GameServer_ClientConnect(id)
    TestNote("connect " .. id .. " left " .. TestReadLeft())
    return accept
end
function GameServer_ClientBegin(id) TestNote("begin " .. id) return beginAccept end
function GameServer_ClientDisconnect(id) TestNote("disconnect " .. id) end
function GameServer_ClientPlayerMove(id, t)
    TestNote(string.format("move %d %.2f %d", id, t, TestReadLong()))
end
function GameServer_ClientPlayerCmd(id) TestNote("cmd " .. id .. " " .. TestReadLong()) end
function GameServer_ClientPlayerInfo(id) TestNote("info " .. id) end
function ParseScriptMsg(id) TestNote("script " .. id .. " " .. TestReadLeft()) end
)";

std::string& TestScriptNotes()
{
    return s_notes;
}

void TestServer::Feed(uint32_t host, uint16_t port, const std::vector<uint8_t>& bytes)
{
    in.Clear();
    in.WriteData(bytes.data(), int(bytes.size()));
    in.BeginReading();
    senderAddress.host = host;
    senderAddress.port = port;
    channel.GetPacketMessage().Clear();
    if (in.GetLength() >= 4 && in.ReadLong() == NET_OUT_OF_BAND_MARK)
        ConnectionlessPacket();
    else
    {
        in.BeginReading();
        SequencedPacket();
    }
}

void TestServer::Parse(CSVClient& slot, const std::vector<uint8_t>& bytes)
{
    in.Clear();
    in.WriteData(bytes.data(), int(bytes.size()));
    in.BeginReading();
    ParseClientMessage(slot);
}

std::vector<uint8_t> TestServer::Reply()
{
    NetworkMessage& packet = channel.GetPacketMessage();
    if (packet.GetLength() <= 0)
        return {};
    return std::vector<uint8_t>(packet.GetData(), packet.GetData() + packet.GetLength());
}

void ServerGame::SetUp()
{
    ASSERT_TRUE(network.Init());
    g_ScriptSubsystem = &script;
    ScriptPackageOpen openers[SCRIPT_PACKAGE_COUNT] = {};
    openers[SCRIPT_PACKAGE_CORE] = OpenTestCore;
    CScriptSubsystem::SetPackageOpeners(openers);
    CScriptSubsystem::SetDebugClientAPI(ScriptDebugClientAPI());
    CScriptSubsystem::debugAttachWaitMs = 0;
    for (const char* folder : {"maps", "demos", "system", "scripts", "shaders"})
        dir.MakeDir(folder);
    Set("mapsdir", (dir.EngineJoin("maps") + "\\").c_str());
    Set("demosdir", (dir.EngineJoin("demos") + "\\").c_str());
    Set("sysdir", (dir.EngineJoin("system") + "\\").c_str());
    Set("scriptsdir", (dir.EngineJoin("scripts") + "\\").c_str());
    Set("shadersdir", (dir.EngineJoin("shaders") + "\\").c_str());
    ASSERT_TRUE(script.Init());
    ASSERT_TRUE(script.InitVM("game"));
    ASSERT_EQ(0, luaL_dostring(script.GetState(), TEST_GAME_SCRIPT));
    s_notes.clear();
    started = server.Init();
    ASSERT_TRUE(started);
    server.RegisterCommands();
    g_Server = &server;
    WriteMap("room");
    TakeConsole();
}

void ServerGame::TearDown()
{
    g_Server = nullptr;
    if (started)
    {
        server.PreShutdown();
        server.UnregisterCommands();
        server.Shutdown();
    }
    core.varSystem.ReleaseOwner(&server);
    script.Shutdown();
    ScriptPackageOpen none[SCRIPT_PACKAGE_COUNT] = {};
    CScriptSubsystem::SetPackageOpeners(none);
    CScriptSubsystem::debugAttachWaitMs = 1000;
    g_ScriptSubsystem = nullptr;
    network.Shutdown();
    core.varSystem.ReleaseOwner(&network);
}

void ServerGame::Set(const char* name, const char* value)
{
    if (!core.varSystem.FindVar(name))
        core.varSystem.CreateVar(name, value, 0, nullptr);
    else
        core.varSystem.ForceSetVar(name, value);
}

void ServerGame::Lua(const std::string& chunk)
{
    ASSERT_EQ(0, luaL_dostring(script.GetState(), chunk.c_str())) << chunk;
}

std::string ServerGame::TakeCalls()
{
    std::string calls = s_notes;
    s_notes.clear();
    return calls;
}

void ServerGame::WriteMap(const std::string& name)
{
    std::vector<MapLump> lumps = EmptyMapLumps();
    ReplaceLump(lumps, GlobalSectorLump(1000));
    ReplaceLump(lumps, ServerObjectsLump({Floor("floor", 10, 0)}));
    ASSERT_TRUE(WriteBytes(dir.Join("maps/" + name + ".map"), MapFile(0, lumps)));
}

CSVClient& ServerGame::Connect(int i, uint16_t port)
{
    CSVClient& slot = *server.GetClient(i);
    EXPECT_TRUE(slot.Init(nullptr, nullptr, SDL_SwapBE32(0x7F000001), port, false));
    slot.state = CSVClient::STATE_CONNECTED;
    slot.clientId = i + 1;
    return slot;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

std::vector<uint8_t> Long(int32_t value)
{
    const uint32_t v = uint32_t(value);
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

std::vector<uint8_t> Short(int16_t value)
{
    const uint16_t v = uint16_t(value);
    return {uint8_t(v), uint8_t(v >> 8)};
}

std::vector<uint8_t> Float(float value)
{
    uint32_t v;
    std::memcpy(&v, &value, 4);
    return Long(int32_t(v));
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
