// The client in the running program: the default game played over the loopback and over
// UDP (moves reaching the server, entity states reaching the client, a map change
// bringing a second play, a server's "set" line refused, a taken cl_port, datagrams from
// strangers), a game kind joining a dedicated server of another process, and the game
// kind with no command of its own playing the shipped room.
#include "RunTree.h"
#include "RunningProgram.h"

#include <SDL/SDL_net.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Wraps the default game: notes the plays, the moves the server hears of and the entity
// states the client gets; the first play changes the map (when probeChangeMap is set),
// the second ends the program. The server sends a "set" line that the client must refuse.
const char* const PROBE = R"(
probe = {plays = 0, moves = 0, states = 0}
local function After(ticks, line)
    lCore_ExecCmd("wait", string.rep("wait ", ticks) .. line, false)
end
-- Run before the default game: its functions are called by name when the time comes.
function GameServer_ClientPlayerMove(id, t)
    probe.moves = probe.moves + 1
    if probe.moves == 3 then io.write("moves reach the server\n") io.flush() end
    DefaultGame.GameServer_ClientPlayerMove(id, t)
end
function GameServer_ClientBegin(id)
    if lSV_NetBeginMessage(id, true) then
        lSV_NetWriteByte(1)
        lSV_NetWriteString("set probe_set 1\n")
        lSV_NetEndMessage()
    end
    return DefaultGame.GameServer_ClientBegin(id)
end
function GameClient_UpdateEntityState(id)
    DefaultGame.GameClient_UpdateEntityState(id)
    probe.states = probe.states + 1
    if probe.states == 3 then
        local p = DefaultGame.positions[id]
        io.write(string.format("entity states reach the client: %d at height %g\n", id, p[2]))
        io.flush()
    end
end
function GameClient_Play()
    probe.plays = probe.plays + 1
    io.write("play " .. probe.plays .. "\n")
    io.flush()
    if probe.plays == 1 and probeChangeMap then
        After(15, "gamemap room")
    elseif probe.plays >= 2 then
        io.write("probe_set is '" .. lCore_GetVariableString("probe_set") .. "'\n")
        io.write("cl_port " .. lCore_GetVariableString("cl_port") .. "\n")
        io.flush()
        After(15, "exit")
    end
end
)";

// A UDP socket on 127.0.0.1 that holds a port while it lives.
struct HeldPort
{
    explicit HeldPort(int port) : socket(SDLNet_UDP_Open(uint16_t(port))) {}
    ~HeldPort()
    {
        if (socket)
            SDLNet_UDP_Close(socket);
    }
    UDPsocket socket;
};

} // namespace

TEST(ClientRun, TheDefaultGamePlaysOverTheLoopbackAndAMapChangePlaysAgain)
{
    RunTree tree;
    tree.Write("scripts/probe.lua", std::string("probeChangeMap = true\n") + PROBE);
    RunResult r = tree.Run({"-execscript", "probe", "-wait", "map", "room"});
    const std::string log = tree.Read("bin/tnh.log");
    EXPECT_EQ(0, r.status) << r.out << log;
    EXPECT_TRUE(Contains(r.out, "play 1\n")) << r.out << log;
    EXPECT_TRUE(Contains(r.out, "moves reach the server\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "play 2\n")) << r.out << log;
    // The map change reached the client as the server's "reconnect" line, run once.
    EXPECT_EQ(1u, Count(log, "Client: CmdReconnect()\n")) << log;
    EXPECT_TRUE(Contains(log, "Client: Refused server command: \"set\"\n")) << log;
    EXPECT_TRUE(Contains(r.out, "probe_set is ''\n")) << r.out;
    EXPECT_FALSE(Contains(log, "COMMERR")) << log;
}

// Over UDP on 127.0.0.1: the frames carry the entity states; the client takes the next
// port when cl_port is taken; datagrams from another port (a disconnect, a print, an
// accept) change nothing.
TEST(ClientRun, OverUdpEntityStatesReachTheClientAndStrangersAreIgnored)
{
    ASSERT_EQ(0, SDLNet_Init());
    RunTree tree;
    tree.Write("scripts/probe.lua", std::string("probeChangeMap = true\n") + PROBE);
    const int serverPort = FreeUdpPort();
    int clientPort = FreeUdpPort();
    ASSERT_NE(0, serverPort);
    for (int i = 0; i < 20 && (clientPort == serverPort || clientPort == serverPort - 1); ++i)
        clientPort = FreeUdpPort();
    HeldPort taken(clientPort);
    ASSERT_NE(nullptr, taken.socket);

    std::atomic<bool> running{true};
    std::thread stranger(
        [&]
        {
            UDPsocket socket = SDLNet_UDP_Open(0);
            UDPpacket* packet = SDLNet_AllocPacket(64);
            if (!socket || !packet)
                return;
            IPaddress client;
            SDLNet_ResolveHost(&client, "127.0.0.1", uint16_t(clientPort + 1));
            // A sequenced packet far ahead with a disconnect, and out-of-band print and
            // accept, over and over while the program runs.
            const std::vector<std::vector<uint8_t>> datagrams = {
                {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 5},
                {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 's', 'p', 'o', 'o', 'f', 0},
                {0xFF, 0xFF, 0xFF, 0xFF, 4},
            };
            while (running)
            {
                for (const std::vector<uint8_t>& bytes : datagrams)
                {
                    std::memcpy(packet->data, bytes.data(), bytes.size());
                    packet->len = int(bytes.size());
                    packet->address = client;
                    SDLNet_UDP_Send(socket, -1, packet);
                }
                // Gently: a flood would fill the socket's buffer while the program loads,
                // and the server's answers would be lost with the strangers' datagrams.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            SDLNet_FreePacket(packet);
            SDLNet_UDP_Close(socket);
        });
    RunResult r = tree.Run({"-set", "net_hack", "0", "-set", "sv_port", std::to_string(serverPort),
                            "-set", "cl_port", std::to_string(clientPort), "-execscript", "probe",
                            "-wait", "map", "room"});
    running = false;
    stranger.join();
    SDLNet_Quit();
    const std::string log = tree.Read("bin/tnh.log");
    EXPECT_EQ(0, r.status) << r.out << log;
    EXPECT_TRUE(Contains(r.out, "play 1\n")) << r.out << log;
    EXPECT_TRUE(Contains(r.out, "play 2\n")) << r.out << log;
    EXPECT_TRUE(Contains(r.out, "moves reach the server\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "entity states reach the client: ")) << r.out;
    EXPECT_TRUE(Contains(r.out, "at height 50\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "cl_port " + std::to_string(clientPort + 1) + "\n")) << r.out;
    EXPECT_TRUE(Contains(log, "Client: Refused server command: \"set\"\n")) << log;
    EXPECT_FALSE(Contains(log + r.out, "spoof")) << log;
    EXPECT_FALSE(Contains(log, "SVNETMSG_Disconnect")) << log;
    EXPECT_FALSE(Contains(log, "Dup connect")) << log;
    EXPECT_FALSE(Contains(log, "COMMERR")) << log;
}

// A dedicated server in one process, a game kind that connects to it in another: both
// play, and the server's map change brings the client a second play.
TEST(ClientRun, AGameKindJoinsADedicatedServer)
{
    RunTree serverTree, clientTree;
    const int serverPort = FreeUdpPort();
    int ownPort = FreeUdpPort();
    for (int i = 0; i < 20 && ownPort == serverPort; ++i)
        ownPort = FreeUdpPort();
    ASSERT_NE(0, serverPort);
    // The dedicated server changes its map once the client plays (its first move), and
    // ends once the client, having begun twice, leaves: the client disconnects after its
    // second play. A map change before the client's first frame, or an end at a fixed
    // time after the second begin, would leave the client one play short.
    serverTree.Write("scripts/serverprobe.lua", R"(
begins = 0
changed = false
function GameServer_ClientBegin(id)
    begins = begins + 1
    io.write("client begins " .. begins .. "\n")
    io.flush()
    return DefaultGame.GameServer_ClientBegin(id)
end
function GameServer_ClientPlayerMove(id, t)
    DefaultGame.GameServer_ClientPlayerMove(id, t)
    if begins == 1 and not changed then
        changed = true
        lCore_ExecCmd("wait", "wait wait gamemap room", false)
    end
end
function GameServer_ClientDisconnect(id)
    DefaultGame.GameServer_ClientDisconnect(id)
    if begins >= 2 then
        lCore_ExecCmd("wait", "wait exit", false)
    end
end
)");
    clientTree.Write("scripts/probe.lua", std::string(PROBE) + R"(
local probePlay = GameClient_Play
function GameClient_Play()
    probePlay()
    if probe.plays >= 2 then
        lCore_ExecCmd("wait", "wait disconnect", false)
    end
end
)");
    RunningProgram server(serverTree, {"-set", "engine", "dedicated", "-set", "sv_port",
                                       std::to_string(serverPort), "-execscript", "serverprobe",
                                       "-wait", "map", "room"});
    ASSERT_TRUE(server.Started());
    // The client asks again every 60 seconds: the server is up well before the first ask.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    RunResult r = clientTree.Run({"-set", "net_hack", "0", "-set", "sv_port",
                                  std::to_string(ownPort), "-execscript", "probe", "-wait",
                                  "connect", "127.0.0.1:" + std::to_string(serverPort)},
                                 nullptr, "", 90);
    const int serverStatus = server.Wait(60);
    const std::string serverOut = serverTree.Read("stdout.txt");
    const std::string clientLog = clientTree.Read("bin/tnh.log");
    EXPECT_EQ(0, serverStatus) << serverOut;
    EXPECT_TRUE(Contains(serverOut, "client begins 2\n")) << serverOut << clientLog;
    EXPECT_TRUE(Contains(r.out, "play 1\n")) << r.out << clientLog;
    EXPECT_TRUE(Contains(r.out, "play 2\n")) << r.out << clientLog;
    EXPECT_TRUE(Contains(r.out, "entity states reach the client: ")) << r.out;
    EXPECT_EQ(0, r.status) << r.out << clientLog;
}

// A server message the client cannot accept ends the local game through the engine's
// communication error: the server shuts its game down, the client closes, and the
// program goes on until it is told to stop.
TEST(ClientRun, AProtocolErrorEndsTheLocalGameAndTheProgramGoesOn)
{
    RunTree tree;
    tree.Write("scripts/bad.lua", R"(
function GameServer_ClientBegin(id)
    if lSV_NetBeginMessage(id, true) then
        lSV_NetWriteByte(9)
        lSV_NetWriteLong(9000)
        lSV_NetWriteString("intruder")
        lSV_NetEndMessage()
    end
    lCore_ExecCmd("wait", string.rep("wait ", 30) .. "exit", false)
    return true
end
)");
    RunResult r = tree.Run({"-execscript", "bad", "-wait", "map", "room"});
    const std::string log = tree.Read("bin/tnh.log");
    EXPECT_EQ(0, r.status) << r.err << log;
    const size_t error =
        log.find("Engine: COMMERR_DROP: Client: ParseCreateEntity: bad entity id 9000\n");
    ASSERT_NE(std::string::npos, error) << log;
    EXPECT_NE(std::string::npos, log.find("Server: ShutdownServer()\n", error)) << log;
    // Closed, not disconnected: nothing more is said to a server that sent nonsense.
    EXPECT_EQ(std::string::npos, log.find("Disconnect: server cmd", error)) << log;
    // Closed for good: no new connection, since no game plays any more.
    EXPECT_EQ(1u, Count(log, "Client: Connecting to localhost...\n")) << log;
}

// After the shipped default game: its play is noted on standard output, and the
// program ends a few frames later.
const char* const PLAY_AND_END = R"(
function GameClient_Play()
    DefaultGame.GameClient_Play()
    io.write("play\n")
    io.flush()
    lCore_ExecCmd("wait", "wait wait exit", false)
end
)";

// Started with nothing to do, the game kind plays the room; a command of the player's own
// (a map on the command line, an -exec file) takes the place of that start. The shipped
// default game notes its play and ends (PLAY_AND_END).
TEST(ClientRun, WithoutACommandTheGamePlaysTheRoomAndACommandTakesItsPlace)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        const char* playedMap; // nullptr: nothing plays
    } cases[] = {
        {"only variables", {"-set", "vid_fullscreen", "0", "-set", "engine", "game"}, "room.map"},
        {"a map of one's own", {"-set", "engine", "game", "-wait", "map", "mine"}, "mine.map"},
        {"an -exec file", {"-set", "engine", "game", "-exec", "mine.cfg"}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RunTree tree;
        tree.Write("scripts/defaultgame.lua", tree.Read("scripts/defaultgame.lua") + PLAY_AND_END);
        tree.Write("maps/mine.map", tree.Read("maps/room.map"));
        tree.Write("mine.cfg", "wait exit\n");
        RunResult r = tree.Run(c.args, nullptr, "", 90);
        const std::string log = tree.Read("bin/tnh.log");
        EXPECT_EQ(0, r.status) << r.err << log;
        EXPECT_EQ(Contains(r.out, "play\n"), c.playedMap != nullptr) << r.out << log;
        for (const char* map : {"room.map", "mine.map"})
        {
            const bool loaded = c.playedMap && std::strcmp(map, c.playedMap) == 0;
            EXPECT_EQ(Contains(log, std::string("Server: Loading map '") + map + "'...\n"), loaded)
                << map << "\n"
                << log;
        }
    }
}

// A game that guards its globals (reading an undeclared one, or assigning one inside a
// function, raises an error) on top of the metatable the packages gave the globals: the
// shipped start-up script and default game look up what a kind may lack past that guard,
// so shaders load, the room plays in the game kind and the editor kind starts clean.
TEST(ClientRun, TheShippedScriptsRunUnderAGameThatGuardsItsGlobals)
{
    const std::string strict = R"(
local mt = getmetatable(_G)
if mt == nil then
    mt = {}
    setmetatable(_G, mt)
end
local declared = {}
local oldIndex, oldNewindex = mt.__index, mt.__newindex
local function what()
    local d = debug.getinfo(3, "S")
    return d and d.what or "C"
end
mt.__newindex = function(t, n, v)
    if not declared[n] then
        local w = what()
        if w ~= "main" and w ~= "C" then
            error("assign to undeclared variable '" .. tostring(n) .. "'", 2)
        end
        declared[n] = true
    end
    if type(oldNewindex) == "function" then oldNewindex(t, n, v) else rawset(t, n, v) end
end
mt.__index = function(t, n)
    local v
    if type(oldIndex) == "function" then v = oldIndex(t, n)
    elseif type(oldIndex) == "table" then v = oldIndex[n] end
    if v == nil and not declared[n] and what() ~= "C" then
        error("variable '" .. tostring(n) .. "' is not declared", 2)
    end
    return v
end
)";
    struct Case
    {
        const char* kind;
        bool plays;
    } cases[] = {{"game", true}, {"editor", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        RunTree tree;
        tree.Write("scripts/defaultgame.lua",
                   strict + tree.Read("scripts/defaultgame.lua") + PLAY_AND_END);
        std::vector<std::string> args = {"-set", "engine", c.kind};
        if (!c.plays)
            args.insert(args.end(), {"-wait", "exit"});
        RunResult r = tree.Run(args, nullptr, "", 90);
        const std::string log = tree.Read("bin/tnh.log");
        EXPECT_EQ(0, r.status) << r.err << log;
        EXPECT_EQ(c.plays, Contains(r.out, "play\n")) << r.out << log;
        EXPECT_FALSE(Contains(log, "Script: ")) << log;
    }
}
