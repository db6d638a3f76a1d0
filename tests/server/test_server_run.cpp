// The server in the running program: the dedicated kind's map commands and statistics,
// a map started by a plain Lua game script, and the password that never leaves the
// process while the server's name is saved.
#include "RunTree.h"

#include <SDL/SDL_net.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace
{

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

const char* const GAME_SCRIPT = R"(
function GameServerInit(gameType) return true end
function GameServerShutdown() io.write("game ends\n") io.flush() end
function GameServer_GetGameState() end
function GameServer_BeginPlay(continue) end
function GameServer_EndPlay(played) end
function GameServerTick(step, noFrame) end
function BeginLoadingScreen(continue, name) end
)";

const char* const REPORT_SCRIPT = R"(
io.write("multiplayer ", tostring(lGame_IsMultiplayer()), ", single player ",
         tostring(lGame_IsSinglePlayer()), "\n")
io.flush()
)";

} // namespace

TEST(ServerRun, DedicatedMapCommandsStatisticsAndAStartedMap)
{
    RunTree tree;
    tree.Write("scripts/testgame.lua", GAME_SCRIPT);
    tree.Write("scripts/report.lua", REPORT_SCRIPT);
    const int port = FreeUdpPort();
    ASSERT_NE(0, port);
    RunResult r = tree.Run({"-set", "engine", "dedicated", "-set", "sv_port", std::to_string(port),
                            "-set", "sv_password", "hunter2"},
                           "map\nmap x.txt\nmap nosuch\nphysicsstats\nsv_fps\n"
                           "execscript testgame\nexecscript report\nmap room\nworldstats\n"
                           "objspoolstats\nexecscript report\nsv_password\nvarlist\n"
                           "stopplaymap\nexecscript report\nmap room\nwait exit\n");
    EXPECT_EQ(0, r.status) << r.err;
    const std::string& out = r.out;
    for (const std::string line :
         {"listening on port " + std::to_string(port) + "\n", std::string("usage: map <mapname>\n"),
          std::string("Invalid map file extension\n"), std::string("Map 'nosuch' doesn't exists\n"),
          std::string("0 physics bodies (0 enabled)\n"), std::string("\"sv_fps\" is \"20\"\n"),
          std::string("multiplayer false, single player false\n"), std::string("SVWorldMeshes : 0"),
          std::string("ServerMeshes : 512 (512 free)"),
          std::string("ServerEntities : 512 (512 free)"),
          std::string("PathBlockers : 32 (32 free)"),
          std::string("multiplayer true, single player false\n"),
          std::string("\"sv_password\" is \"********\"\n"),
          std::string("sv_password \"********\"\n")})
        EXPECT_TRUE(Contains(out, line)) << line << "\n" << out;
    // stopplaymap ends the game and the map; the map started again ends at exit.
    const size_t stop = out.find("CMD_ENGINE_STOP_PLAYMAP\nServer: ShutdownServer()\ngame ends\n");
    ASSERT_NE(std::string::npos, stop) << out;
    EXPECT_TRUE(Contains(out.substr(stop), "multiplayer false, single player false\n")) << out;
    const size_t restart = out.find("Server: Starting server...", stop);
    ASSERT_NE(std::string::npos, restart) << out;
    EXPECT_TRUE(Contains(out.substr(restart), "game ends\n")) << out;
    const std::string log = tree.Read("bin/tnh.log");
    EXPECT_TRUE(Contains(log, "-set sv_password ********")) << log;
    EXPECT_FALSE(Contains(log + out, "hunter2"));
}

TEST(ServerRun, TheGameKindSavesTheServerNameButNeverThePassword)
{
    RunTree tree;
    tree.Run({"-set", "sv_password", "hunter2", "-set", "sv_name", "Castle", "-wait", "exit"});
    const std::string config = tree.Read("system/config.cfg");
    EXPECT_TRUE(Contains(config, "set sv_name Castle\n")) << config;
    EXPECT_FALSE(Contains(config, "sv_password")) << config;
    EXPECT_FALSE(Contains(tree.Read("bin/tnh.log"), "hunter2"));
}

// The dedicated kind ticks its server every frame: a challenge sent to the running
// program is answered while the console waits for input.
TEST(ServerRun, TheRunningDedicatedServerAnswersAChallenge)
{
    RunTree tree;
    tree.Write("scripts/testgame.lua", GAME_SCRIPT);
    const int port = FreeUdpPort();
    ASSERT_NE(0, port);
    const std::string command =
        "cd '" + tree.Root() +
        "' && exec timeout -s KILL 60 bin/tnh -set engine dedicated -set sv_port " +
        std::to_string(port) + " >stdout.txt 2>stderr.txt";
    FILE* input = popen(command.c_str(), "w");
    ASSERT_NE(nullptr, input);
    // Challenges are answered while a game is prepared.
    std::fputs("execscript testgame\nmap room\n", input);
    std::fflush(input);
    UDPsocket socket = SDLNet_UDP_Open(0);
    ASSERT_NE(nullptr, socket);
    UDPpacket* packet = SDLNet_AllocPacket(64);
    IPaddress server;
    SDLNet_ResolveHost(&server, "127.0.0.1", uint16_t(port));
    bool answered = false;
    // Bounded: the program starts within a few seconds.
    for (int i = 0; i < 300 && !answered; ++i)
    {
        const uint8_t request[] = {0xFF, 0xFF, 0xFF, 0xFF, 3};
        std::memcpy(packet->data, request, sizeof request);
        packet->len = int(sizeof request);
        packet->address = server;
        SDLNet_UDP_Send(socket, -1, packet);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        while (SDLNet_UDP_Recv(socket, packet) == 1)
            answered = answered || (packet->len == 9 && packet->data[4] == 3);
    }
    std::fputs("exit\n", input);
    const int status = pclose(input);
    SDLNet_FreePacket(packet);
    SDLNet_UDP_Close(socket);
    EXPECT_TRUE(answered) << tree.Read("stdout.txt");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
