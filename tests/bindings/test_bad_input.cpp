// Every registration of the built packages called with the wrong number or types of
// arguments, nil, light and foreign user data, objects of the wrong class and deleted
// objects: each converts what it gets and returns without raising a script error (and,
// under the sanitizers, without reading outside what it was given).
#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "LuaFixture.h"
#include "MapWriter.h"
#include "TempDir.h"

#include "bindings/Packages.h"
#include "client/Client.h"
#include "client/ClientScriptContext.h"
#include "common/FileManager.h"
#include "common/ObjectStates.h"
#include "editor/Editor.h"
#include "network/NetworkSubsystem.h"
#include "server/Server.h"
#include "server/ServerScriptContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using binding::Package;
using binding::Registration;

// Lua expressions for the argument lists; `wrong` is an object of another class than any
// method expects of it, `gone` a deleted vector3.
const char* const kArgumentSets[] = {
    "",
    "nil, nil, nil, nil, nil, nil",
    "0, -1, 1e300, -1e300, 0/0, 15",
    "lightud(), lightud(), lightud(), lightud(), lightud(), lightud()",
    "io.stdout, io.stdout, io.stdout, io.stdout, io.stdout, io.stdout",
    "{}, {}, {}, {}, {}, {}",
    "true, false, true, false, true, false",
    "'15', '15', '15', '15', '15', '15'",
    "wrong, wrong, wrong, wrong, wrong, wrong",
    "gone, gone, gone, gone, gone, gone",
    "print, 1, 'x', nil, true",
};

const char* const kHelpers = R"(
    wrong = owned(quaternion:new())
    gone = vector3:new(1, 2, 3)
    gone:delete()
    -- Whatever a call made (new gives objects nobody owns) goes to the collector.
    function collect(...)
        for i = 1, select("#", ...) do
            local value = select(i, ...)
            if type(value) == "userdata" and tolua.type(value) ~= "userdata" then
                tolua.takeownership(value)
            end
        end
    end
)";

// Calls f(prefix, args) protected; the error text, or "" when it returned.
std::string Call(LuaState& lua, lua_CFunction f, const std::string& prefix, const char* args)
{
    lua_State* L = lua.L;
    lua_getglobal(L, "collect");
    lua_pushcfunction(L, f);
    std::string source = "return " + prefix + (prefix.empty() || !*args ? "" : ", ") + args;
    if (luaL_loadstring(L, source.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0)
        return std::string("bad argument list: ") + lua_tostring(L, -1);
    int count = lua_gettop(L) - 2;
    std::string error;
    if (lua_pcall(L, count, LUA_MULTRET, 0) != 0)
        error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "error without text";
    else
        lua_call(L, lua_gettop(L) - 1, 0);
    lua_settop(L, 0);
    return error;
}

void Sweep(LuaState& lua, const Package& package)
{
    std::string className;
    for (int i = 0; i < package.rowCount; ++i)
    {
        const Registration& row = package.rows[i];
        if (row.kind == binding::REG_CLASS)
            className = row.name;
        else if (row.kind == binding::REG_END_CLASS)
            className.clear();
        // An overload's own converting call is swept too, past its signature check.
        if (row.kind != binding::REG_FUNCTION && row.kind != binding::REG_OVERLOAD &&
            row.kind != binding::REG_VARIABLE)
            continue;
        std::vector<std::string> prefixes = {""};
        if (!className.empty())
        {
            prefixes.push_back(className);
            prefixes.push_back("owned(" + className + ":new())");
        }
        for (lua_CFunction f : {row.function, row.setter})
        {
            if (!f)
                continue;
            for (const std::string& prefix : prefixes)
                for (const char* args : kArgumentSets)
                    EXPECT_EQ(Call(lua, f, prefix, args), "")
                        << package.name << " " << className << " " << row.name << "(" << prefix
                        << " " << args << ")";
        }
    }
}

TEST(BadInput, NoRegistrationRaisesOrReachesPastItsArguments)
{
    LuaState lua;
    OpenCorePackage(lua.L);
    OpenMathPackage(lua.L);
    OpenInputPackage(lua.L);
    ASSERT_EQ(lua.Run(kHelpers), "");
    Sweep(lua, g_MathPackage);
    Sweep(lua, g_CorePackage);
}

TEST(BadInput, CoreFunctionsWithTheEngineSystemsPresent)
{
    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    LuaState lua;
    OpenCorePackage(lua.L);
    OpenMathPackage(lua.L);
    ASSERT_EQ(lua.Run(kHelpers), "");
    Sweep(lua, g_CorePackage);
}

// The server's functions without a server, then against one with client slots, a map,
// a message to read, a state record to fill and an entity. lSV_CreateMultiplayerServer,
// which would end the game and unload the map, is left out of the sweeps with a map.
TEST(BadInput, ServerFunctionsWithAndWithoutAServerAndAMap)
{
    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    TempDir dir;
    LuaState lua;
    OpenMathPackage(lua.L);
    OpenMiscPackage(lua.L);
    OpenServerPackage(lua.L);
    ASSERT_EQ(lua.Run(kHelpers), "");
    ASSERT_EQ(g_Server, nullptr);
    Sweep(lua, g_ServerPackage);

    dir.MakeDir("maps");
    core.varSystem.CreateVar("sv_maxclients", "2", 0, nullptr);
    ASSERT_TRUE(WriteBytes(dir.Join("maps/room.map"), MapFile(0, EmptyMapLumps())));
    CNetworkSubsystem network;
    ASSERT_TRUE(network.Init());
    {
        CServer server;
        ASSERT_TRUE(server.Init());
        g_Server = &server;
        ASSERT_TRUE(server.CreateClientSlots());
        ASSERT_TRUE(server.LoadMap((dir.EngineJoin("maps") + "\\").c_str(), "room", false));
        NetworkMessage message;
        ASSERT_TRUE(message.Alloc(NET_PACKET_SIZE));
        message.WriteLong(12);
        message.BeginReading();
        CObjectStates states;
        SetServerScriptReadMessage(&message);
        SetServerScriptStateBuffer(&states);
        // First with an entity at 15 (a number the argument lists pass) that stays, then
        // with lSV_EntDestroy too.
        ASSERT_TRUE(server.EntCreateClient(15, "target"));
        for (const char* skipped : {"lSV_EntDestroy", ""})
        {
            std::vector<Registration> rows;
            for (int i = 0; i < g_ServerPackage.rowCount; ++i)
            {
                const std::string name = g_ServerPackage.rows[i].name;
                if (name != "lSV_CreateMultiplayerServer" && name != skipped)
                    rows.push_back(g_ServerPackage.rows[i]);
            }
            Package withMap = g_ServerPackage;
            withMap.rows = rows.data();
            withMap.rowCount = int(rows.size());
            Sweep(lua, withMap);
        }
        EndServerScriptMessage();
        ResetServerScriptContext();
        g_Server = nullptr;
        server.FreeClientSlots();
        server.PreShutdown();
        server.Shutdown();
        core.varSystem.ReleaseOwner(&server);
    }
    network.Shutdown();
    core.varSystem.ReleaseOwner(&network);
}

// The client's functions without a client or a context, then against a client with a
// message to read, a message to write and a state record, and once more with a player
// block open and no write message, so the writes reach the player-command buffer.
TEST(BadInput, ClientFunctionsWithAndWithoutAClientAndItsContext)
{
    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    LuaState lua;
    OpenMathPackage(lua.L);
    OpenMiscPackage(lua.L);
    OpenClientPackage(lua.L);
    ASSERT_EQ(lua.Run(kHelpers), "");
    ASSERT_EQ(g_Client, nullptr);
    Sweep(lua, g_ClientPackage);
    {
        CClient client;
        ASSERT_TRUE(client.InitScriptSide());
        g_Client = &client;
        NetworkMessage read, write;
        ASSERT_TRUE(read.Alloc(NET_PACKET_SIZE));
        ASSERT_TRUE(write.Alloc(NET_PACKET_SIZE));
        read.WriteLong(12);
        read.WriteString("text");
        read.BeginReading();
        CObjectStates states;
        SetClientScriptReadMessage(&read);
        SetClientScriptWriteMessage(&write);
        SetClientScriptStateBuffer(&states);
        Sweep(lua, g_ClientPackage);
        SetClientScriptWriteMessage(nullptr);
        client.EndPlayerBlock(CClient::BLOCK_PLAYER_MOVE);
        client.EndPlayerBlock(CClient::BLOCK_PLAYER_CMD);
        client.EndPlayerBlock(CClient::BLOCK_PLAYER_INFO);
        ASSERT_TRUE(client.BeginPlayerBlock(CClient::BLOCK_PLAYER_INFO));
        Sweep(lua, g_ClientPackage);
        SetClientScriptReadMessage(nullptr);
        SetClientScriptStateBuffer(nullptr);
        g_Client = nullptr;
    }
}

// The editor's functions without an editor, then against one with a new map open.
TEST(BadInput, EditorFunctionsWithAndWithoutAnEditorAndAMap)
{
    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    TempDir dir;
    LuaState lua;
    OpenMathPackage(lua.L);
    OpenMiscPackage(lua.L);
    OpenEditorPackage(lua.L);
    ASSERT_EQ(lua.Run(kHelpers), "");
    ASSERT_EQ(g_Editor, nullptr);
    Sweep(lua, g_EditorPackage);

    // Every folder in the temporary base, so the files the sweep saves stay there.
    dir.MakeDir("bin");
    dir.MakeDir("maps");
    CFileManager files;
    g_FileManager = &files;
    ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
    {
        CEditor editor;
        ASSERT_TRUE(editor.Init());
        g_Editor = &editor;
        ASSERT_TRUE(editor.NewMap());
        Sweep(lua, g_EditorPackage);
        g_Editor = nullptr;
        editor.Shutdown();
    }
    g_FileManager = nullptr;
}
} // namespace
