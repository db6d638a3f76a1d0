// The server's games and maps as the game script sees them: the map commands and their
// refusals, what a map start, a map change and a close tell the script, pausing, and the
// callbacks the script registers.
#include "ServerGameFixture.h"

#include "common/ObjectStates.h"
#include "common/Params.h"
#include "network/NetProtocol.h"
#include "physics/OdePhysicsWorld.h"
#include "physics/OdeSystem.h"
#include "script/ScriptCall.h"
#include "server/SVClient.h"
#include "server/SVEntity.h"
#include "server/SVWorld.h"
#include "server/ServerScriptContext.h"

#include <string>

struct RefusedMapCase
{
    const char* line;
    const char* message;
};

// Each refusal leaves the running game as it was: no script call, same map and world.
TEST_F(ServerGame, MapCommandsRefuseMissingNamesOtherExtensionsAndMissingFiles)
{
    Run("map room");
    ASSERT_EQ(CServer::MAP_KIND_MAP, server.GetPlayKind());
    CWorld* world = server.GetWorld();
    const int level = server.GetLevelId();
    TakeCalls();
    TakeConsole();
    const RefusedMapCase cases[] = {
        {"map", "Server: usage: map <mapname>\n"},
        {"gamemap", "Server: usage: gamemap <mapname>\n"},
        {"loadgame", "Server: usage: loadgame <mapname>\n"},
        {"map x.txt", "Server: Invalid map file extension\n"},
        {"gamemap room.bsp", "Server: Invalid map file extension\n"},
        {"map nosuch", "Server: Map 'nosuch' doesn't exists\n"},
        {"loadgame nosuch.dmo", "Server: Map 'nosuch' doesn't exists\n"},
    };
    for (const RefusedMapCase& c : cases)
    {
        SCOPED_TRACE(c.line);
        Run(c.line);
        EXPECT_EQ(c.message, TakeConsole());
        EXPECT_EQ("", TakeCalls());
        EXPECT_EQ(world, server.GetWorld());
        EXPECT_EQ(level, server.GetLevelId());
        EXPECT_TRUE(server.IsGameServerInitialised());
    }
    // The map kind too: frames go on for the clients of the running game.
    EXPECT_EQ(CServer::MAP_KIND_MAP, server.GetPlayKind());
}

// A start prepares the game (slots, surface sets, the baseline's game state), loads the
// world and begins play; gamemap carries the game on; map and closemap start afresh.
TEST_F(ServerGame, MapStartsAGameGamemapCarriesItOnAndCloseMapEndsIt)
{
    Set("sv_maxclients", "3");
    Run("map room");
    EXPECT_EQ("endplay false; init SinglePlayer; state true; beginplay false", TakeCalls());
    EXPECT_EQ(CServer::MAP_KIND_MAP, server.GetPlayKind());
    EXPECT_NE(nullptr, dynamic_cast<CSVWorld*>(server.GetWorld()));
    EXPECT_STREQ("room", server.GetMapName());
    EXPECT_EQ(3, server.GetClientCount());
    EXPECT_TRUE(server.IsGameServerInitialised());
    // Single player: the game runs once a client has begun.
    EXPECT_FALSE(server.IsGameRunning());
    OdePhysicsWorld* bodies = server.GetPhysics()->GetWorld();
    const OdeSurfaceSet* def = bodies->GetSurface(unsigned(server.GetDefaultSurface()));
    const OdeSurfaceSet* mover = bodies->GetSurface(unsigned(server.GetMoverSurface()));
    ASSERT_TRUE(def && mover);
    EXPECT_STREQ("default", def->name);
    EXPECT_FLOAT_EQ(0.3f, def->softErp);
    EXPECT_FLOAT_EQ(0.01f, def->softCfm);
    EXPECT_FLOAT_EQ(0.8f, mover->softErp);
    EXPECT_FLOAT_EQ(0.05f, mover->bounce);
    const std::string console = TakeConsole();
    for (const char* line : {"Server: Loading map 'room.map'...\n", "Server: Starting server...\n",
                             "KB memory used by scripts\n", "=======\n"})
        EXPECT_NE(std::string::npos, console.find(line)) << line << console;

    const int level = server.GetLevelId();
    Run("gamemap room");
    EXPECT_EQ("save; endplay true; beginplay true", TakeCalls());
    EXPECT_EQ(level + 1, server.GetLevelId());

    // A loaded game: the same, then the script loads its saved game.
    Run("loadgame room.map");
    EXPECT_EQ("endplay false; shutdown; init SinglePlayer; state true; beginplay true; load",
              TakeCalls());

    Run("closemap");
    EXPECT_EQ("shutdown", TakeCalls());
    EXPECT_EQ(CServer::MAP_KIND_NONE, server.GetPlayKind());
    EXPECT_EQ(nullptr, server.GetWorld());
    EXPECT_EQ(0, server.GetClientCount());
    EXPECT_EQ(-1, server.GetDefaultSurface());
    EXPECT_EQ(nullptr, bodies->FindSurface("default"));
    Run("map room");
    EXPECT_EQ("endplay false; init SinglePlayer; state true; beginplay false", TakeCalls());
}

// A running game's clients are told to connect again when a new game replaces it, and
// the new map start sends "reconnect" as a console line to every connected client.
TEST_F(ServerGame, ANewGameTellsItsClientsToReconnect)
{
    Set("sv_maxclients", "2");
    Run("map room");
    Connect(0);
    Run("map room");
    // A new game: new slots, all free.
    EXPECT_EQ(2, server.GetClientCount());
    EXPECT_EQ(CSVClient::STATE_FREE, server.GetClient(0)->state);

    CSVClient& fresh = Connect(1);
    Run("gamemap room");
    // "reconnect" went into the unreliable part: message 1 with the text.
    EXPECT_EQ(1 + int(sizeof("reconnect")), fresh.channel.GetPendingLength());
    EXPECT_EQ(CSVClient::STATE_CONNECTED, fresh.state);
}

// A demo starts without a world or a game to begin; a failing game script leaves no map
// kind, so nothing plays.
TEST_F(ServerGame, ADemoStartsWithoutAWorldAndAFailingScriptStartsNothing)
{
    dir.WriteFile("demos/intro.dmo", "x");
    Run("map intro.dmo");
    EXPECT_EQ(CServer::MAP_KIND_DEMO, server.GetPlayKind());
    EXPECT_EQ(nullptr, server.GetWorld());
    EXPECT_EQ("endplay false; init SinglePlayer; state true", TakeCalls());

    Run("closemap");
    TakeCalls();
    Lua("function GameServer_BeginPlay() error('no') end");
    Run("map room");
    EXPECT_NE(std::string::npos, TakeConsole().find("Server: Failed to begin the game\n"));
    EXPECT_EQ(CServer::MAP_KIND_NONE, server.GetPlayKind());

    Lua("function GameServerInit() return false end");
    Run("closemap");
    Run("map room");
    EXPECT_NE(std::string::npos,
              TakeConsole().find("Server: Failed to initialize 'SinglePlayer' GameServer\n"));
    EXPECT_FALSE(server.IsGameServerInitialised());
}

struct PauseCase
{
    const char* what;
    bool multiplayer;
    int clients;
    const char* paused;
    bool isPaused;
    const char* pausedAfter;
};

TEST_F(ServerGame, PausedHoldsOneClientsGameButNotAMultiplayerGameOfTwo)
{
    const PauseCase cases[] = {
        {"not paused", false, 1, "0", false, "0"},
        {"single player", false, 1, "1", true, "1"},
        {"single player, two slots in use", false, 2, "1", true, "1"},
        {"multiplayer, nobody", true, 0, "1", true, "1"},
        {"multiplayer, one client", true, 1, "1", true, "1"},
        {"multiplayer, two clients", true, 2, "1", false, "0"},
    };
    for (const PauseCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.multiplayer && server.GetNetworkMode() != CServer::MODE_MULTIPLAYER)
        {
            Set("sv_port", std::to_string(0).c_str());
            server.CreateMultiplayerServer();
        }
        Set("sv_maxclients", "2");
        ASSERT_TRUE(server.CreateClientSlots());
        for (int i = 0; i < c.clients; ++i)
            Connect(i, uint16_t(4000 + i));
        Set("paused", c.paused);
        EXPECT_EQ(c.isPaused, server.IsPaused());
        EXPECT_STREQ(c.pausedAfter, core.varSystem.GetString("paused"));
    }
}

TEST_F(ServerGame, PauseGameTellsTheScriptOnlyWhileAGameIsPrepared)
{
    EXPECT_FALSE(server.PauseGame(true));
    EXPECT_EQ("", TakeCalls());
    Run("map room");
    TakeCalls();
    EXPECT_TRUE(server.PauseGame(true));
    EXPECT_TRUE(server.PauseGame(false));
    EXPECT_EQ("pause true; pause false", TakeCalls());
}

TEST_F(ServerGame, CallbacksKeepTheLastNameTheirArgumentCountAndAreForgotten)
{
    struct Kind
    {
        CServer::Callback kind;
        int args;
    };
    const Kind kinds[] = {
        {CServer::CALLBACK_ENTITY_ENTITY_COLLIDE, 2}, {CServer::CALLBACK_ENTITY_WORLD_COLLIDE, 2},
        {CServer::CALLBACK_CAMERA_ENTITY_COLLIDE, 2}, {CServer::CALLBACK_CAMERA_WORLD_COLLIDE, 1},
        {CServer::CALLBACK_PARSE_SCRIPT_MSG, 1},      {CServer::CALLBACK_WRITE_SCRIPT_MSG, 1},
    };
    for (const Kind& k : kinds)
    {
        SCOPED_TRACE(k.kind);
        EXPECT_EQ(nullptr, server.GetCallback(k.kind));
        server.RegisterCallback(k.kind, "First");
        server.RegisterCallback(k.kind, "Second");
        server.RegisterCallback(k.kind, nullptr);
        const CScriptCall* call = server.GetCallback(k.kind);
        ASSERT_NE(nullptr, call);
        EXPECT_STREQ("Second", call->name);
        EXPECT_EQ(k.args, call->argCount);
        EXPECT_EQ(SCRIPTARG_NONE, call->expectedType);
    }
    // A name longer than the record holds is cut to 63 characters.
    server.RegisterCameraWorldCollideFunc(std::string(80, 'n').c_str());
    EXPECT_EQ(std::string(63, 'n'),
              server.GetCallback(CServer::CALLBACK_CAMERA_WORLD_COLLIDE)->name);
    server.UnRegisterEntityWorldCollideFunc();
    EXPECT_EQ(nullptr, server.GetCallback(CServer::CALLBACK_ENTITY_WORLD_COLLIDE));
    // The others stay across maps; Shutdown frees them (the leak check sees it).
    Run("map room");
    Run("closemap");
    EXPECT_NE(nullptr, server.GetCallback(CServer::CALLBACK_PARSE_SCRIPT_MSG));
}

// The script's own message goes to every connected slot or one; a pending one is sent
// when the write target changes.
TEST_F(ServerGame, ScriptMessagesReachConnectedSlotsAndAPendingOneIsSentOnSwitch)
{
    Set("sv_maxclients", "3");
    Run("map room");
    EXPECT_FALSE(BeginServerScriptMessage(0, false) && EndServerScriptMessage())
        << "no client is connected";
    CSVClient& a = Connect(0, 4000);
    CSVClient& b = Connect(2, 4002);
    ASSERT_TRUE(BeginServerScriptMessage(0, true));
    EXPECT_FALSE(BeginServerScriptMessage(0, true));
    g_ScriptMessage.WriteByte(SVC_SCRIPTDATA);
    g_ScriptMessage.WriteShort(1);
    g_ScriptMessage.WriteByte(7);
    EXPECT_TRUE(EndServerScriptMessage());
    EXPECT_FALSE(EndServerScriptMessage());
    EXPECT_EQ(4, a.channel.GetPendingLength());
    EXPECT_EQ(4, b.channel.GetPendingLength());
    EXPECT_EQ(0, server.GetClient(1)->channel.GetPendingLength());

    ASSERT_TRUE(BeginServerScriptMessage(3, false));
    g_ScriptMessage.WriteByte(SVC_DISCONNECT);
    SetServerScriptWriteMessage(&b.scriptOut);
    EXPECT_FALSE(g_ServerScriptContext.messagePending);
    EXPECT_EQ(&b.scriptOut, g_ServerScriptContext.writeMessage);
    EXPECT_EQ(5, b.channel.GetPendingLength());
    EXPECT_EQ(4, a.channel.GetPendingLength());
    SetServerScriptWriteMessage(nullptr);
}

// The collide entities stay after a pair but never past their entity or their map, and
// the current surface never past the surface sets.
TEST_F(ServerGame, TheScriptContextNeverKeepsAFreedEntityOrSurface)
{
    Run("map room");
    auto* world = static_cast<CSVWorld*>(server.GetWorld());
    CEntity* made = world->CreateEntity("e1", true);
    ASSERT_NE(nullptr, made);
    auto* entity = static_cast<CSVEntity*>(made);
    CEntity* otherMade = world->CreateEntity("e2", true);
    auto* other = static_cast<CSVEntity*>(otherMade);
    SetServerScriptCollideEntity1(entity);
    SetServerScriptCollideEntity2(other);
    world->DestroyEntity(entity);
    EXPECT_EQ(nullptr, g_ServerScriptContext.collideEntity1);
    EXPECT_EQ(other, g_ServerScriptContext.collideEntity2);
    Run("closemap");
    EXPECT_EQ(nullptr, g_ServerScriptContext.collideEntity2);

    Run("map room");
    OdePhysicsWorld* bodies = server.GetPhysics()->GetWorld();
    SetServerScriptCurrentSurface(bodies->GetSurface(unsigned(server.GetDefaultSurface())));
    ASSERT_NE(nullptr, g_ServerScriptContext.currentSurface);
    Run("closemap");
    EXPECT_EQ(nullptr, g_ServerScriptContext.currentSurface);

    SetServerScriptFluidDesc(std::string(60, 'w').c_str());
    EXPECT_EQ(std::string(47, 'w'), g_ServerScriptContext.fluidDesc);
    SetServerScriptFluidDesc(nullptr);
    EXPECT_EQ(std::string(47, 'w'), g_ServerScriptContext.fluidDesc);
}

namespace
{
std::string s_engine;
bool s_consoleOpen = false;
} // namespace

// A map change closes an open console and draws one frame; "map" lets the client of
// this process go first, but only once the name passed and only while it shares the
// server's states.
TEST_F(ServerGame, AMapChangeClosesTheConsoleAndMapDropsTheLocalClient)
{
    ServerEngineHooks hooks;
    hooks.isConsoleOpen = [] { return s_consoleOpen; };
    hooks.toggleConsole = []
    {
        s_consoleOpen = !s_consoleOpen;
        s_engine += "toggle;";
    };
    hooks.updateScreen = [] { s_engine += "redraw;"; };
    hooks.hasLocalClient = [] { return true; };
    hooks.disconnectLocalClient = [] { s_engine += "disconnect;"; };
    SetServerEngineHooks(hooks);
    s_engine.clear();
    s_consoleOpen = true;
    Run("map nosuch");
    EXPECT_EQ("", s_engine);
    Run("map room");
    EXPECT_EQ("disconnect;toggle;redraw;", s_engine);
    s_engine.clear();
    Run("gamemap room");
    EXPECT_EQ("", s_engine);
    Set("sv_port", "0");
    server.CreateMultiplayerServer();
    Run("map room");
    EXPECT_EQ("", s_engine) << "a UDP server's clients are elsewhere";
    SetServerEngineHooks(ServerEngineHooks());
}
