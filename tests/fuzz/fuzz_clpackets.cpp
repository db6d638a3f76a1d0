// links: tnh_client
// Arbitrary bytes as packets from a server, through the client's read path with a small
// scripted game: the script reads every state as (field, float) pairs, fills the state
// records, creates client entities for the server's ids and reads the script messages,
// so frames, delta states against bases, creations, destructions and recycles all reach
// the engine's completion and id checks. Each input starts from a connected client with
// a world and no frames.
// Input: one byte of settings (bit 0: active, else connected), then datagrams as a
// little-endian 16-bit length and that many bytes. A datagram's first byte says how it
// goes: 0 out of band (the rest after the long -1), 1 the rest as the messages of an
// accepted packet, 2 the rest as a whole sequenced datagram (header and all).
#include "client/Client.h"
#include "client/ClientScriptContext.h"
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/ObjectStates.h"
#include "common/VarSystem.h"
#include "network/NetworkSubsystem.h"
#include "script/ScriptPackages.h"
#include "script/ScriptSubsystem.h"
#include "world/World.h"

#include <cstdint>
#include <cstring>
#include <lua.hpp>

namespace
{

class FuzzClient : public CClient
{
public:
    void Messages(const uint8_t* data, int size)
    {
        in.Clear();
        in.WriteData(data, size < in.GetCapacity() ? size : in.GetCapacity());
        in.BeginReading();
        ParseServerMessages();
    }
    void OutOfBand(const uint8_t* data, int size)
    {
        in.Clear();
        in.WriteLong(-1);
        in.WriteData(data, size < in.GetCapacity() - 4 ? size : in.GetCapacity() - 4);
        in.BeginReading();
        in.ReadLong();
        ConnectionlessPacket();
    }
    void Sequenced(const uint8_t* data, int size)
    {
        in.Clear();
        in.WriteData(data, size < in.GetCapacity() ? size : in.GetCapacity());
        in.BeginReading();
        SequencedPacket();
    }
    void SetState(int state) { connectionState = state; }
};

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

int StateWriteFloat(lua_State* L)
{
    CObjectStates* states = g_ClientScriptStateBuffer;
    const int field = int(luaL_checkinteger(L, 1));
    lua_pushboolean(L, states && states->UseState(field) == field &&
                           states->WriteFloat(field, float(luaL_checknumber(L, 2))));
    return 1;
}

int StateReadFloat(lua_State* L)
{
    CObjectStates* states = g_ClientScriptStateBuffer;
    lua_pushnumber(L, states ? states->ReadFloat(int(luaL_checkinteger(L, 1))) : -1.0);
    return 1;
}

int EntCreate(lua_State* L)
{
    lua_pushinteger(
        L,
        g_Client ? g_Client->lEntCreate(int(luaL_checkinteger(L, 1)), luaL_checkstring(L, 2)) : 0);
    return 1;
}

int EntDestroy(lua_State* L)
{
    if (g_Client)
        g_Client->EntDestroy(int(luaL_checkinteger(L, 1)));
    return 0;
}

int OpenFuzzCore(lua_State* L)
{
    lua_register(L, "ReadByte", ReadByte);
    lua_register(L, "ReadFloat", ReadFloat);
    lua_register(L, "StateWriteFloat", StateWriteFloat);
    lua_register(L, "StateReadFloat", StateReadFloat);
    lua_register(L, "EntCreate", EntCreate);
    lua_register(L, "EntDestroy", EntDestroy);
    return 1;
}

const char* const GAME = R"(
function ReadFields()
    local field = ReadByte()
    local n = 0
    while field > 0 and n < 300 do
        StateWriteFloat(field, ReadFloat())
        field = ReadByte()
        n = n + 1
    end
end
function ReadSome() for i = 1, 4 do StateReadFloat(i) end end
function ClientInit() return true end
function GameClientInit() return true end
function GameClientShutdown() end
function GameClient_CreatePlayer(n) return n % 2 == 1 end
function GameClient_ParseGameStateMsg() ReadFields() end
function GameClient_UpdateGameState() ReadSome() end
function GameClient_ParseEntityStateMsg() ReadFields() end
function GameClient_UpdateEntityState(id) ReadSome() end
function GameClient_UpdatePlayerState() ReadSome() end
function GameClient_CreateEntity(id, class)
    if class == "none" then return 0 end
    EntCreate(id, class)
    return id
end
function GameClient_DestroyEntity(id) EntDestroy(id) end
function GameClient_RecycleEntity(id) end
function GameClient_BeginPlay() end
function GameClient_Play() end
function GameClient_SpawnEffect(k, a, b, c, d, n, e) end
function EndLoadingScreen() end
function ParseScript() for i = 1, 8 do ReadByte() end end
function PrintGame(text, value) end
function ConnectInfo() end
)";

struct Fixture
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CNetworkSubsystem network;
    CScriptSubsystem script;
    FuzzClient client;

    Fixture()
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        cmdSystem.RegisterSystemCommands();
        varSystem.RegisterSystemCommands();
        varSystem.CreateVar("mapsdir", "nowhere\\", 0, nullptr);
        network.Init();
        g_ScriptSubsystem = &script;
        ScriptPackageOpen openers[SCRIPT_PACKAGE_COUNT] = {};
        openers[SCRIPT_PACKAGE_CORE] = OpenFuzzCore;
        CScriptSubsystem::SetPackageOpeners(openers);
        CScriptSubsystem::SetDebugClientAPI(ScriptDebugClientAPI());
        CScriptSubsystem::debugAttachWaitMs = 0;
        script.Init();
        script.InitVM("game");
        luaL_dostring(script.GetState(), GAME);
        client.Init();
        g_Client = &client;
        client.RegisterCallback(CClient::CALLBACK_PARSE_SCRIPT_MSG, "ParseScript");
        client.RegisterCallback(CClient::CALLBACK_PRINT_GAME_MSG_STRING, "PrintGame");
        client.RegisterCallback(CClient::CALLBACK_WRITE_CONNECT_INFO, "ConnectInfo");
    }

    void Reset(uint8_t settings)
    {
        client.GameClientShutdown();
        client.CloseMap();
        client.world = client.CreateWorld();
        if (client.world)
            client.world->Init();
        client.OpenChannel();
        client.GameClientInit();
        client.SetState((settings & 1) ? CClient::STATE_ACTIVE : CClient::STATE_CONNECTED);
        // The lines the server sent are not run: the parse is what is under test.
        cmdBuffer.Clear();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture* fixture = new Fixture;
    if (size < 1)
        return 0;
    fixture->Reset(data[0]);
    size_t at = 1;
    while (at + 2 <= size)
    {
        size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        if (length > size - at)
            length = size - at;
        if (length > 0)
        {
            const uint8_t kind = data[at] % 3;
            const uint8_t* body = data + at + 1;
            const int n = int(length - 1);
            if (!fixture->client.GetChannel().IsActive())
                fixture->client.OpenChannel();
            if (kind == 0)
                fixture->client.OutOfBand(body, n);
            else if (kind == 1)
                fixture->client.Messages(body, n);
            else
                fixture->client.Sequenced(body, n);
        }
        at += length;
    }
    fixture->cmdBuffer.Clear();
    return 0;
}
