/*
 * Runs a server against a small Lua game that notes the calls it gets, and lets a test hand that
 * server packets as raw bytes. SetUp starts the script before the server and TearDown stops them
 * in the opposite order. The Lua readers find their message or state record through
 * g_ServerScriptContext, so they give values just while the server has set one there. Feed and
 * Parse both refill the server's one incoming message, and Reply reads what the loopback channel's
 * packet holds afterwards.
 */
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

// The message readers the script has while the server hands it a message: nil without.
int TestReadLong(lua_State* L)
{
    // Returning 0 means no results, which Lua turns into nil; a script line that joins it to a
    // string with .. then raises an error.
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
    // The tests run left to right: without a record the second argument is not even checked, and a
    // field is written just when UseState gives back the same number.
    const bool ok = states && states->UseState(field) == field &&
                    states->WriteFloat(field, float(luaL_checknumber(L, 2)));
    lua_pushboolean(L, ok);
    return 1;
}

int OpenTestCore(lua_State* L)
{
    lua_register(L, "TestNote", ScriptGame::TestNote);
    lua_register(L, "TestReadLong", TestReadLong);
    lua_register(L, "TestReadLeft", TestReadLeft);
    lua_register(L, "TestStateWriteFloat", TestStateWriteFloat);
    return 1;
}

} // namespace

// The globals accept and beginAccept are what the connect and begin functions return, so setting
// one to false makes the script refuse. A move of client 1 over 0.5 whose message holds 7 is noted
// as "move 1 0.50 7". Ticks and the loading screen leave no note.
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
    return ScriptGame::Notes();
}

void TestServer::Feed(uint32_t host, uint16_t port, const std::vector<uint8_t>& bytes)
{
    in.Clear();
    in.WriteData(bytes.data(), int(bytes.size()));
    in.BeginReading();
    senderAddress.host = host;
    senderAddress.port = port;
    // Emptied first, so that Reply shows just what this packet caused.
    channel.GetPacketMessage().Clear();
    // After a match the read position stands behind the mark, where ConnectionlessPacket starts.
    // Otherwise reading is set back to the first byte, since those four bytes belong to the
    // sequenced header. Fewer than 4 bytes also go the sequenced way.
    if (in.GetLength() >= 4 && in.ReadLong() == NET_OUT_OF_BAND_MARK)
        ConnectionlessPacket();
    else
    {
        in.BeginReading();
        SequencedPacket();
    }
}

// Unlike Feed, this neither sets the sender's address nor empties the loopback channel's packet,
// so Reply may still return older bytes.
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
    // A copy, so it stays valid when the next Feed clears the packet.
    return std::vector<uint8_t>(packet.GetData(), packet.GetData() + packet.GetLength());
}

void ServerGame::SetUp()
{
    StartScript(OpenTestCore,
                {{"maps", "mapsdir"},
                 {"demos", "demosdir"},
                 {"system", "sysdir"},
                 {"scripts", "scriptsdir"},
                 {"shaders", "shadersdir"}},
                TEST_GAME_SCRIPT);
    // A failed ASSERT in StartScript leaves just that function, so SetUp has to stop by itself.
    if (HasFatalFailure())
        return;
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
    // googletest calls TearDown even after a fatal failure in SetUp, so the server is shut down
    // just when its Init succeeded.
    if (started)
    {
        server.PreShutdown();
        server.UnregisterCommands();
        server.Shutdown();
    }
    // The variable system belongs to the base class and outlives the server member, so what is
    // held under the server's address is released here, started or not.
    core.varSystem.ReleaseOwner(&server);
    StopScript();
}

void ServerGame::WriteMap(const std::string& name)
{
    std::vector<MapLump> lumps = EmptyMapLumps();
    ReplaceLump(lumps, GlobalSectorLump(1000));
    ReplaceLump(lumps, ServerObjectsLump({Floor("floor", 10, 0)}));
    ASSERT_TRUE(WriteBytes(dir.Join("maps/" + name + ".map"), MapFile(0, lumps)));
}

// Sets the slot's state directly, without a connect packet. Slot 0 gets client id 1.
CSVClient& ServerGame::Connect(int i, uint16_t port)
{
    CSVClient& slot = *server.GetClient(i);
    EXPECT_TRUE(slot.Init(nullptr, nullptr, SDL_SwapBE32(0x7F000001), port, false));
    slot.state = CSVClient::STATE_CONNECTED;
    slot.clientId = i + 1;
    return slot;
}
