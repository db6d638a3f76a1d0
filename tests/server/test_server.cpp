// The server subsystem's set-up: its variables, the mode and socket chosen by engine kind,
// the physics system and path finder it owns, its world kind and its map commands.
#include "CaptureConsole.h"
#include "RunTree.h"
#include "CoreSystems.h"
#include "ServerMaps.h"

#include "network/NetworkSubsystem.h"
#include "physics/OdePhysicsWorld.h"
#include "physics/OdeSystem.h"
#include "server/PathFinding.h"
#include "server/Server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{

class ServerSetup : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(network.Init()); }
    void TearDown() override
    {
        if (started)
            server.Shutdown();
        network.Shutdown();
        core.varSystem.ReleaseOwner(&network);
        core.varSystem.ReleaseOwner(&server);
    }
    void Set(const char* name, const char* value)
    {
        if (!core.varSystem.SetVar(name, value))
            core.varSystem.CreateVar(name, value, 0, nullptr);
    }
    const char* Get(const char* name) { return core.varSystem.GetString(name); }
    bool Start()
    {
        started = server.Init();
        return started;
    }
    bool Logged(const std::string& text) const
    {
        return std::any_of(log.lines.begin(), log.lines.end(),
                           [&](const std::string& line)
                           { return line.find(text) != std::string::npos; });
    }
    // A port nothing listens on just now: the system's choice for a socket just closed.
    static uint16_t FreePort() { return uint16_t(FreeUdpPort()); }

    CoreSystems core;
    CaptureConsole console;
    CaptureLog log;
    CNetworkSubsystem network;
    CServer server;
    bool started = false;
};

} // namespace

struct ModeCase
{
    const char* engine;
    const char* netHack;
    int mode;
    const char* fps;
    bool udp;
};

TEST_F(ServerSetup, TheEngineKindAndNetHackChooseModeFrameRateAndSocket)
{
    const ModeCase cases[] = {
        {"game", "1", CServer::MODE_SINGLE_PLAYER, "10", false},
        {"game", "0", CServer::MODE_SINGLE_PLAYER, "10", true},
        {"dedicated", "1", CServer::MODE_MULTIPLAYER, "20", true},
        {"dedicated", "0", CServer::MODE_MULTIPLAYER, "20", true},
    };
    for (const ModeCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.engine) + " net_hack " + c.netHack);
        CServer one;
        const uint16_t port = FreePort();
        ASSERT_NE(0, port);
        Set("engine", c.engine);
        Set("net_hack", c.netHack);
        core.varSystem.ForceSetVar("sv_port", std::to_string(port).c_str());
        console.text.clear();
        ASSERT_TRUE(one.Init());
        core.varSystem.ForceSetVar("sv_port", std::to_string(port).c_str());
        EXPECT_EQ(c.mode, one.GetNetworkMode());
        EXPECT_STREQ(c.fps, Get("sv_fps"));
        EXPECT_TRUE(one.IsSocketOpen());
        // A client over UDP has no server in its process to share the states with.
        EXPECT_EQ(!c.udp, one.IsLocalStateShared());
        const std::string listening = "listening on port " + std::to_string(port) + "\n";
        if (c.udp)
        {
            ASSERT_NE(nullptr, one.GetSocket());
            EXPECT_EQ(port, SDL_SwapBE16(SDLNet_UDP_GetPeerAddress(one.GetSocket(), -1)->port));
            EXPECT_FALSE(one.GetChannel().IsLoopback());
            EXPECT_NE(std::string::npos, console.text.find(listening)) << console.text;
        }
        else
        {
            EXPECT_EQ(nullptr, one.GetSocket());
            EXPECT_TRUE(one.GetChannel().IsLoopback());
            EXPECT_STREQ("localhost", one.GetAddressText());
            EXPECT_EQ(CCommBase::LOOPBACK_PORT, one.GetRemoteAddress().port);
            EXPECT_EQ(std::string::npos, console.text.find("listening"));
        }
        EXPECT_NE(nullptr, one.GetPhysics());
        EXPECT_NE(nullptr, one.GetPathFinder());
        one.Shutdown();
        EXPECT_FALSE(one.IsSocketOpen());
        core.varSystem.ReleaseOwner(&one);
        if (c.udp)
        {
            // The port is free again.
            UDPsocket again = SDLNet_UDP_Open(port);
            EXPECT_NE(nullptr, again);
            if (again)
                SDLNet_UDP_Close(again);
        }
    }
}

TEST_F(ServerSetup, APortInUseFailsInitAndLeavesNoSocket)
{
    UDPsocket taken = SDLNet_UDP_Open(0);
    ASSERT_NE(nullptr, taken);
    const uint16_t port = SDL_SwapBE16(SDLNet_UDP_GetPeerAddress(taken, -1)->port);
    Set("engine", "dedicated");
    core.varSystem.CreateVar("sv_port", "29200", 2, nullptr);
    core.varSystem.ForceSetVar("sv_port", std::to_string(port).c_str());
    EXPECT_FALSE(Start());
    started = true; // Shutdown frees what Init made.
    EXPECT_TRUE(Logged("SDLNet_UDP_Open: ")) << log.lines.size();
    EXPECT_FALSE(server.IsSocketOpen());
    EXPECT_EQ(nullptr, server.GetSocket());
    EXPECT_FALSE(server.GetChannel().IsActive());
    SDLNet_UDP_Close(taken);
}

TEST_F(ServerSetup, VariablesCarryTheirFlagsAndShutdownRemovesTheGameOnes)
{
    ASSERT_TRUE(Start());
    struct Expect
    {
        const char* name;
        const char* value;
        int flags;
    };
    const Expect vars[] = {
        {"sv_port", "29200", 2},    {"sv_maxclients", "1", 4}, {"sv_name", "Tarnholm Server", 5},
        {"sv_difficulty", "1", 13}, {"sv_timeout", "125", 0},  {"sv_physics_fps", "24", 1},
        {"paused", "0", 0},         {"net_hack", "1", 0},
    };
    for (const Expect& e : vars)
    {
        SCOPED_TRACE(e.name);
        CVar* var = core.varSystem.FindVar(e.name);
        ASSERT_NE(nullptr, var);
        EXPECT_STREQ(e.value, var->value);
        EXPECT_EQ(e.flags, var->flags);
    }
    // The password is latched like the others but never archived.
    CVar* password = core.varSystem.FindVar("sv_password");
    ASSERT_NE(nullptr, password);
    EXPECT_EQ(0, password->flags & 1);
    EXPECT_NE(0, password->flags & 4);

    server.Shutdown();
    started = false;
    for (const char* gone : {"sv_port", "sv_password", "sv_fps", "sv_reconnect_limit"})
        EXPECT_EQ(nullptr, core.varSystem.FindVar(gone)) << gone;
    for (const char* kept : {"sv_physics_fps", "paused", "net_hack"})
        EXPECT_NE(nullptr, core.varSystem.FindVar(kept)) << kept;
}

TEST_F(ServerSetup, PostInitFillsTheThreeServerPoolsWithTheirDefaultSizes)
{
    Set("w_usepool", "1");
    ASSERT_TRUE(Start());
    CWorldObjectsPoolMgr& pools = server.GetObjectPools();
    EXPECT_EQ(0, pools.GetObjectCount(POOL_SERVERENTITIES));
    ASSERT_TRUE(server.PostInit());
    EXPECT_EQ(512, pools.GetObjectCount(POOL_SERVERMESHES));
    EXPECT_EQ(512, pools.GetObjectCount(POOL_SERVERENTITIES));
    EXPECT_EQ(32, pools.GetObjectCount(POOL_PATHBLOCKERS));
    server.Shutdown();
    started = false;
    EXPECT_EQ(0, pools.GetObjectCount(POOL_PATHBLOCKERS));
}

TEST_F(ServerSetup, PhysicsStatsCountsBodiesAndTheEnabledOnes)
{
    ASSERT_TRUE(Start());
    console.text.clear();
    core.Run("physicsstats");
    EXPECT_NE(std::string::npos, console.text.find("0 physics bodies (0 enabled)\n"))
        << console.text;
    OdePhysicsWorld* bodies = server.GetPhysics()->GetWorld();
    ASSERT_NE(nullptr, bodies);
    OdeBody* a = bodies->CreateBody();
    OdeBody* b = bodies->CreateBody();
    bodies->CreateBody();
    ASSERT_TRUE(a && b);
    dBodyDisable(a->body);
    dBodyDisable(b->body);
    console.text.clear();
    core.Run("physicsstats");
    EXPECT_NE(std::string::npos, console.text.find("3 physics bodies (1 enabled)\n"))
        << console.text;
}

// A map loads into a server world on the server's own physics system, which the path
// finder then searches; closemap takes it away again, from the path finder too.
TEST_F(ServerSetup, AMapLoadsIntoAServerWorldAndCloseMapEndsIt)
{
    ASSERT_TRUE(Start());
    TempDir dir;
    std::vector<MapLump> lumps = EmptyMapLumps();
    ReplaceLump(lumps, GlobalSectorLump(1000));
    ReplaceLump(lumps, ServerObjectsLump({Floor("floor", 10, 0)}));
    ASSERT_TRUE(WriteBytes(dir.Join("room.map"), MapFile(0, lumps)));
    console.text.clear();
    ASSERT_TRUE(server.LoadMap((dir.EnginePath() + "\\").c_str(), "room", false));
    EXPECT_NE(std::string::npos, console.text.find("Loading map 'room'...\n")) << console.text;
    auto* svWorld = dynamic_cast<CSVWorld*>(server.GetWorld());
    ASSERT_NE(nullptr, svWorld);
    EXPECT_EQ(svWorld, server.GetPathFinder()->world);
    EXPECT_EQ(&server.GetObjectPools(), svWorld->poolManager);
    EXPECT_EQ(server.GetPhysics(), svWorld->GetPhysics());

    server.playKind = CServer::MAP_KIND_MAP;
    console.text.clear();
    core.Run("closemap");
    EXPECT_NE(std::string::npos, console.text.find("Shutdown due CmdCloseMap\n"));
    EXPECT_EQ(nullptr, server.GetWorld());
    EXPECT_EQ(nullptr, server.GetPathFinder()->world);
    EXPECT_EQ(CServer::MAP_KIND_NONE, server.GetPlayKind());
}

TEST_F(ServerSetup, AMultiplayerServerLeavesTheLoopbackForUdpAndRunsAtTwentyFrames)
{
    ASSERT_TRUE(Start());
    ASSERT_EQ(CServer::MODE_SINGLE_PLAYER, server.GetNetworkMode());
    ASSERT_TRUE(server.IsSocketOpen());
    ASSERT_TRUE(server.IsLocalStateShared());
    const uint16_t port = FreePort();
    ASSERT_NE(0, port);
    core.varSystem.ForceSetVar("sv_port", std::to_string(port).c_str());
    server.playKind = CServer::MAP_KIND_MAP;
    console.text.clear();
    EXPECT_TRUE(server.CreateMultiplayerServer());
    EXPECT_NE(std::string::npos, console.text.find("ShutdownServer()\n"));
    EXPECT_EQ(CServer::MAP_KIND_NONE, server.GetPlayKind());
    EXPECT_EQ(CServer::MODE_MULTIPLAYER, server.GetNetworkMode());
    EXPECT_STREQ("20", Get("sv_fps"));
    // Remote clients can reach it at once: a UDP socket on sv_port, states in frames.
    EXPECT_TRUE(server.IsSocketOpen());
    ASSERT_NE(nullptr, server.GetSocket());
    EXPECT_EQ(port, SDL_SwapBE16(SDLNet_UDP_GetPeerAddress(server.GetSocket(), -1)->port));
    EXPECT_FALSE(server.GetChannel().IsLoopback());
    EXPECT_FALSE(server.IsLocalStateShared());
    EXPECT_NE(std::string::npos, console.text.find("listening on port " + std::to_string(port)));
    // Already multiplayer: the mode and the socket stay.
    Set("sv_fps", "7");
    EXPECT_TRUE(server.CreateMultiplayerServer());
    EXPECT_STREQ("7", Get("sv_fps"));
    EXPECT_TRUE(server.IsSocketOpen());
}
