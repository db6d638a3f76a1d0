/*
 * Drives a client without a server: tests build message bytes, the client parses them, and a Lua
 * script notes each call that reaches it. The script gets at the current message and state record
 * through small C functions that read the client's global pointers. SetUp starts the script, then
 * the client, then opens its channel; Connected and Playing build on that and bring the client
 * further by feeding it server messages. Each helper drops the notes or console text it caused, so
 * a test sees only its own.
 */
#include "ClientFixture.h"

#include "MapWriter.h"

#include "client/ClientScriptContext.h"
#include "common/ObjectStates.h"
#include "network/LocalServer.h"
#include "network/NetProtocol.h"
#include "script/ScriptPackages.h"

#include <lua.hpp>

namespace
{

// The readers of the message the client hands the script: -1 without one.
int TestReadByte(lua_State* L)
{
    NetworkMessage* msg = g_ClientScriptReadMessage;
    lua_pushinteger(L, msg ? msg->ReadByte() : -1);
    return 1;
}

int TestReadFloat(lua_State* L)
{
    NetworkMessage* msg = g_ClientScriptReadMessage;
    lua_pushnumber(L, msg ? msg->ReadFloat() : -1.0);
    return 1;
}

int TestReadLeft(lua_State* L)
{
    NetworkMessage* msg = g_ClientScriptReadMessage;
    lua_pushinteger(L, msg ? msg->GetRemaining() : -1);
    return 1;
}

// TestStateWriteFloat(field, value) into the record being filled; false without one.
int TestStateWriteFloat(lua_State* L)
{
    // UseState must answer with the same field before anything is written, and the chain stops at
    // the first failure. The script gets one boolean for a missing record, a refused field and a
    // failed write.
    CObjectStates* states = g_ClientScriptStateBuffer;
    const int field = int(luaL_checkinteger(L, 1));
    const bool ok = states && states->UseState(field) == field &&
                    states->WriteFloat(field, float(luaL_checknumber(L, 2)));
    lua_pushboolean(L, ok);
    return 1;
}

// TestStateReadFloat(field): the next float of the field; nil without a record.
int TestStateReadFloat(lua_State* L)
{
    CObjectStates* states = g_ClientScriptStateBuffer;
    // Returning no values makes the call nil in the script. Fields() tests for that and also
    // leaves out a value of -1.
    if (!states)
        return 0;
    lua_pushnumber(L, states->ReadFloat(int(luaL_checkinteger(L, 1))));
    return 1;
}

// The client's write functions, through the client as the package calls them.
int TestWriteByte(lua_State* L)
{
    // A message opened for the script takes precedence over the client's own write function. With
    // neither, the script gets false and no error.
    const int value = int(luaL_checkinteger(L, 1));
    bool ok = false;
    if (g_ClientScriptWriteMessage)
        ok = g_ClientScriptWriteMessage->WriteByte(value);
    else if (g_Client)
        ok = g_Client->ScriptWriteByte(value);
    lua_pushboolean(L, ok);
    return 1;
}

int TestBeginMove(lua_State* L)
{
    // Opens the move block that TestEndMove closes, so a script's writes belong between the two
    // calls. Without a client it answers false.
    lua_pushboolean(L, g_Client && g_Client->BeginPlayerBlock(CClient::BLOCK_PLAYER_MOVE));
    return 1;
}

int TestEndMove(lua_State*)
{
    if (g_Client)
        g_Client->EndPlayerBlock(CClient::BLOCK_PLAYER_MOVE);
    return 0;
}

int TestEntCreate(lua_State* L)
{
    // Only the chosen branch is evaluated, so without a client the arguments are not even checked
    // and the answer is 0.
    lua_pushinteger(
        L,
        g_Client ? g_Client->lEntCreate(int(luaL_checkinteger(L, 1)), luaL_checkstring(L, 2)) : 0);
    return 1;
}

// These names must match the ones the test script uses. Lua looks a global up when the call runs,
// so a misspelt name shows only then, as a call to nil.
int OpenTestCore(lua_State* L)
{
    lua_register(L, "TestNote", ScriptGame::TestNote);
    lua_register(L, "TestReadByte", TestReadByte);
    lua_register(L, "TestReadFloat", TestReadFloat);
    lua_register(L, "TestReadLeft", TestReadLeft);
    lua_register(L, "TestStateWriteFloat", TestStateWriteFloat);
    lua_register(L, "TestStateReadFloat", TestStateReadFloat);
    lua_register(L, "TestWriteByte", TestWriteByte);
    lua_register(L, "TestBeginMove", TestBeginMove);
    lua_register(L, "TestEndMove", TestEndMove);
    lua_register(L, "TestEntCreate", TestEntCreate);
    return 1;
}

} // namespace

// States are (field byte, float)* 0; the script stores each float in its field. Entities
// are created with their own id (createResult overrides it).
const char* const TEST_CLIENT_SCRIPT = R"(
initResult = true
createPlayerResult = true
createResult = nil
function ReadFloatFields()
    local field = TestReadByte()
    while field > 0 do
        TestStateWriteFloat(field, TestReadFloat())
        field = TestReadByte()
    end
end
function Fields(limit)
    local text = ""
    for i = 1, limit or 4 do
        local v = TestStateReadFloat(i)
        if v and v ~= -1 then text = text .. string.format(" %d=%g", i, v) end
    end
    return text
end
function ClientInit() return true end
function ClientShutdown() TestNote("clientshutdown") end
function GameClientInit() TestNote("init") return initResult end
function GameClientShutdown() TestNote("shutdown") end
function GameClient_CreatePlayer(n) TestNote("player " .. n) return createPlayerResult end
function GameClient_ParseGameStateMsg() ReadFloatFields() end
function GameClient_UpdateGameState() TestNote("game" .. Fields()) end
function GameClient_BeginPlay() TestNote("beginplay") end
function GameClient_CreateEntity(id, class)
    TestNote("create " .. id .. " " .. class)
    return createResult or id
end
function GameClient_ParseEntityStateMsg() ReadFloatFields() end
function GameClient_UpdateEntityState(id) TestNote("entity " .. id .. Fields()) end
function GameClient_UpdatePlayerState() TestNote("playerstate" .. Fields()) end
function GameClient_DestroyEntity(id) TestNote("destroy " .. id) end
function GameClient_RecycleEntity(id) TestNote("recycle " .. id) end
function GameClient_Play() TestNote("play") end
function GameClient_PauseGame(p) TestNote("pause " .. tostring(p)) end
function GameClient_SpawnEffect(k, a, b, c, d, n, e)
    TestNote(string.format("effect %d %g %g %g %g %d %g", k, a, b, c, d, n, e))
end
function EndLoadingScreen() end
function ParseScriptMsg() TestNote("script " .. TestReadLeft() .. " " .. TestReadByte()) end
function PrintGameMsg(text, value) TestNote("print " .. text .. " " .. value) end
)";

// This is the text TestNote writes to, handed out by reference, so a test can clear it as well as
// read it.
std::string& TestClientNotes()
{
    return ScriptGame::Notes();
}

bool TestClient::Parse(const std::vector<uint8_t>& bytes)
{
    // The buffer is emptied first, as bytes of an earlier packet would otherwise come before
    // these. BeginReading then puts the reader at the start.
    in.Clear();
    in.WriteData(bytes.data(), int(bytes.size()));
    in.BeginReading();
    return ParseServerMessages();
}

void TestClient::FeedOutOfBand(const std::vector<uint8_t>& bytes, uint32_t host, uint16_t port)
{
    in.Clear();
    in.WriteLong(-1);
    in.WriteData(bytes.data(), int(bytes.size()));
    in.BeginReading();
    // The marker is written and read again, so the handler starts at the first byte after it.
    in.ReadLong();
    senderAddress.host = host;
    senderAddress.port = port;
    ConnectionlessPacket();
}

void TestClient::FeedSequenced(const std::vector<uint8_t>& bytes, uint32_t host, uint16_t port)
{
    in.Clear();
    in.WriteData(bytes.data(), int(bytes.size()));
    in.BeginReading();
    senderAddress.host = host;
    senderAddress.port = port;
    // Nothing is put in front of the bytes here, so the caller must supply everything this path
    // reads, the packet's header included.
    SequencedPacket();
}

void ClientGame::SetUp()
{
    StartScript(OpenTestCore,
                {{"maps", "mapsdir"}, {"system", "sysdir"}, {"scripts", "scriptsdir"}},
                TEST_CLIENT_SCRIPT);
    // A failed ASSERT inside StartScript leaves only that function, so the failure has to be asked
    // for here before the client is started.
    if (HasFatalFailure())
        return;
    // The result is kept before it is asserted, so that TearDown shuts down only a client that was
    // really initialised.
    started = client.Init();
    ASSERT_TRUE(started);
    client.RegisterCommands();
    g_Client = &client;
    WriteMap("room");
    client.OpenChannel();
    ASSERT_TRUE(client.GetChannel().IsActive());
    // Drops what the setup printed.
    TakeConsole();
}

// Takes the client down while the script still runs, since GameClientShutdown calls into it;
// StopScript therefore comes last. With g_Client cleared first, the test functions take their
// branch for no client.
void ClientGame::TearDown()
{
    g_Client = nullptr;
    if (started)
    {
        client.GameClientShutdown();
        client.CloseMap();
        client.UnregisterCommands();
        client.Shutdown();
    }
    // Runs even when Init failed, and before the client member is destroyed, so the variable
    // system keeps no variable owned by a dead client.
    core.varSystem.ReleaseOwner(&client);
    StopScript();
}

void ClientGame::WriteMap(const std::string& name)
{
    std::vector<MapLump> lumps = EmptyMapLumps();
    // Starts from a full set of empty lumps and fills in only the global sector.
    ReplaceLump(lumps, GlobalSectorLump(1000));
    ASSERT_TRUE(WriteBytes(dir.Join("maps/" + name + ".map"), MapFile(0, lumps)));
}

void ClientGame::Connected(const char* map, int maxClients)
{
    // The state is set by hand because no handshake takes place here. The closing 0 byte of the
    // message is an empty game state: the script's reader stops at a field number of 0.
    client.SetState(CClient::STATE_CONNECTED);
    ASSERT_TRUE(client.Parse(Bytes({SVC_SERVERDATA}) + Long(7) + Short(int16_t(maxClients)) +
                             Long(1) + Text(map) + Text("SinglePlayer") + Bytes({0})))
        << TakeConsole();
    ASSERT_TRUE(client.IsPrecachePending());
    TakeCalls();
}

void ClientGame::Playing()
{
    Connected();
    ASSERT_TRUE(client.Parse(Bytes({SVC_BEGINPLAY})));
    ASSERT_TRUE(client.IsPlaying());
    // Also drops the script's note of beginplay, so a test's first note comes from its own
    // messages.
    TakeCalls();
}

// Writes each pair as one byte and a float, then the end byte. With four-byte floats, two pairs
// make 2 * 5 + 1 = 11 bytes, and an empty list gives the single byte 0. Field numbers must start
// at 1, because the reader takes 0 as the end.
std::vector<uint8_t> FloatFields(std::initializer_list<std::pair<int, float>> fields)
{
    std::vector<uint8_t> out;
    for (const auto& field : fields)
        out = out + Bytes({field.first}) + Float(field.second);
    out.push_back(0);
    return out;
}
