// The server in the running program: the dedicated kind's map commands and statistics,
// a map started by a plain Lua game script, the password that never leaves the process
// while the server's name is saved, and the game kind's frames to a client over UDP.
#include "RunTree.h"
#include "RunningProgram.h"
#include "ServerGameFixture.h"
#include "UdpTestClient.h"

#include "network/NetProtocol.h"

#include <SDL/SDL_net.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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

// The game a client over UDP can join: every connect and begin is accepted.
const char* const UDP_GAME_SCRIPT = R"(
function GameServerInit(gameType) return true end
function GameServerShutdown() end
function GameServer_GetGameState() end
function GameServer_BeginPlay(continue) end
function GameServer_EndPlay(played) end
function GameServerTick(step, noFrame) end
function BeginLoadingScreen(continue, name) end
function GameServer_ClientConnect(id) return true end
function GameServer_ClientBegin(id) return true end
function GameServer_ClientDisconnect(id) end
function GameServer_ClientPlayerMove(id, t) end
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

// The game kind with net_hack 0 serves its map over UDP. No server shares its process
// with that client, so every frame carries what a client needs from the server itself:
// the player's state (here the lone end byte: the player has no set) and the end of the
// entity states, after the frame header and the game state, whether the frame is coded
// against nothing or against a frame the client acknowledged.
TEST(ServerRun, TheGameKindOverUdpSendsPlayerStateAndEntityStatesEnd)
{
    ASSERT_EQ(0, SDLNet_Init());
    RunTree tree;
    tree.Write("scripts/udpgame.lua", UDP_GAME_SCRIPT);
    const int port = FreeUdpPort();
    ASSERT_NE(0, port);
    // The program's own client joins its server over UDP as well: a second slot for ours.
    RunningProgram program(tree, {"-set", "engine", "game", "-set", "net_hack", "0", "-set",
                                  "sv_port", std::to_string(port), "-set", "sv_maxclients", "2",
                                  "-execscript", "udpgame.lua", "-wait", "map", "room"});
    ASSERT_TRUE(program.Started());
    const auto output = [&] { return tree.Read("stdout.txt") + tree.Read("bin/tnh.log"); };
    UdpClient client(static_cast<uint16_t>(port));
    const auto start = std::chrono::steady_clock::now();
    const auto now = [&]
    { return std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count(); };

    // The server reads packets once the map's game is prepared; the program starts within
    // a few seconds, 30 at most.
    std::vector<uint8_t> challenge;
    for (int i = 0; i < 600 && challenge.empty(); ++i)
    {
        client.SendOutOfBand(Bytes({OOB_CHALLENGE}));
        for (const std::vector<uint8_t>& reply : client.ReceiveRaw(50))
            if (reply.size() == 9 && reply[4] == OOB_CHALLENGE)
                challenge.assign(reply.begin() + 5, reply.end());
    }
    ASSERT_FALSE(challenge.empty()) << output();
    client.SendOutOfBand(Bytes({OOB_CONNECT}) + challenge + Long(77));
    bool connected = false;
    for (int i = 0; i < 100 && !connected; ++i)
        for (const std::vector<uint8_t>& reply : client.ReceiveRaw(50))
            connected = connected || reply == Bytes({0xFF, 0xFF, 0xFF, 0xFF, OOB_CONNECT});
    ASSERT_TRUE(connected) << output();

    // A reliable message, then packets both ways until one of the server's starts with
    // `op`; its messages, or none after about five seconds.
    const auto exchange = [&](const std::vector<uint8_t>& message, int op)
    {
        client.out.Clear();
        client.out.WriteData(message.data(), int(message.size()));
        client.channel.AddReliable(&client.out);
        for (int round = 0; round < 250; ++round)
        {
            client.channel.SendPacket(now());
            for (const std::vector<uint8_t>& packet : AcceptPackets(client, now(), 20))
                if (!packet.empty() && packet[0] == op)
                    return packet;
        }
        return std::vector<uint8_t>();
    };
    const std::vector<uint8_t> serverData = exchange(Bytes({CLC_NEWCLIENT}), SVC_SERVERDATA);
    ASSERT_GE(serverData.size(), 5u) << output();
    const int32_t level = LongAt(serverData, 1);
    ASSERT_FALSE(exchange(Bytes({CLC_PRECACHE}) + Long(level), SVC_BEGINPLAY).empty()) << output();
    const std::vector<uint8_t> first = exchange(Bytes({CLC_BEGIN}) + Long(level), SVC_FRAME);
    ASSERT_GE(first.size(), 9u) << output();

    // Nothing acknowledged: coded against nothing. The empty game state and the player's
    // missing set are each a lone end byte.
    const auto expected = [](const std::vector<uint8_t>& frame, int32_t base)
    {
        return Bytes({SVC_FRAME}) + Long(LongAt(frame, 1)) + Long(base) +
               Bytes({SVC_GAMESTATE, 0, SVC_PLAYERSTATE, 0, SVC_ENTITIESEND});
    };
    EXPECT_EQ(expected(first, -1), first);

    // Acknowledge the newest frame in moves until a frame is coded against one of them
    // (frames are made every tick, so an acknowledgement is a base for a few ticks only).
    std::vector<int32_t> acknowledged;
    std::vector<uint8_t> based;
    int32_t newest = LongAt(first, 1);
    for (int round = 0; round < 250 && based.empty(); ++round)
    {
        client.out.Clear();
        const std::vector<uint8_t> move = Bytes({CLC_MOVE}) + Long(newest) + Float(0.05f);
        client.out.WriteData(move.data(), int(move.size()));
        client.channel.AddUnreliable(&client.out);
        client.channel.SendPacket(now());
        acknowledged.push_back(newest);
        for (const std::vector<uint8_t>& packet : AcceptPackets(client, now(), 20))
        {
            if (packet.size() < 9 || packet[0] != SVC_FRAME)
                continue;
            newest = std::max(newest, LongAt(packet, 1));
            if (based.empty() && LongAt(packet, 5) != -1)
                based = packet;
        }
    }
    ASSERT_FALSE(based.empty()) << output();
    const int32_t base = LongAt(based, 5);
    EXPECT_NE(acknowledged.end(), std::find(acknowledged.begin(), acknowledged.end(), base))
        << base;
    EXPECT_LT(base, LongAt(based, 1));
    EXPECT_EQ(expected(based, base), based);

    EXPECT_EQ(0, program.Stop(30)) << output() << tree.Read("stderr.txt");
    SDLNet_Quit();
}
