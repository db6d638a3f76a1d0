// The client's connection: its states and what moves it between them, the handshake's
// out-of-band answers, keep-alives, the connect retry, the server lines it runs or
// refuses, and the command and variable tables.
#include "ClientFixture.h"

#include "network/LocalServer.h"
#include "network/NetProtocol.h"

#include <algorithm>
#include <cstring>

namespace
{

// What the client's loopback channel holds for the server to read: the bytes after the
// packet header (or after the out-of-band mark).
std::vector<uint8_t> Sent(CClient& client, int skip)
{
    NetworkMessage& packet = client.GetChannel().GetPacketMessage();
    if (packet.GetLength() <= skip)
        return {};
    return std::vector<uint8_t>(packet.GetData() + skip, packet.GetData() + packet.GetLength());
}

} // namespace

TEST_F(ClientGame, TheVariablesReadTheirDefaults)
{
    const std::pair<const char*, const char*> defaults[] = {
        {"cl_port", "29300"},
        {"sv_port", "29200"},
        {"cl_keepalive", "100"},
        {"cl_timeout", "120"},
        {"paused", "0"},
        {"mouse_sensitivity_x", "5"},
        {"mouse_sensitivity_y", "5"},
        {"mouse_invert", "0"},
        {"lookupdown_autocenter", "0"},
        {"player_name", "unnamed"},
        {"player_class", "warrior"},
        {"player_specability", "0"},
        {"show_stats", "0"},
        {"show_fps", "0"},
        {"fogofwar", "1"},
        {"hud_mana", "1"},
        {"hud_health", "1"},
        {"hud_indicators", "1"},
        {"hud_time", "1"},
        {"hud_invitems", "1"},
        {"hud_selspecability", "1"},
        {"hud_weapons", "1"},
        {"hud_gamemsgs", "1"},
        {"hud_info", "1"},
        {"hud_gametaskstats", "1"},
        {"hud_darksoulnear", "1"},
        {"net_hack", "1"},
        {"fm_forwardspeed", "200"},
        {"fm_sidespeed", "200"},
        {"fm_yawspeed", "140"},
        {"fm_pitchspeed", "150"},
        {"cl_servercmds", "reconnect"},
    };
    for (const auto& [name, value] : defaults)
    {
        const CVar* var = core.varSystem.FindVar(name);
        ASSERT_NE(nullptr, var) << name;
        EXPECT_STREQ(value, var->value) << name;
    }
    EXPECT_EQ(CVAR_ARCHIVE, core.varSystem.FindVar("cl_servercmds")->flags & CVAR_ARCHIVE);
    EXPECT_EQ(CVAR_READONLY, core.varSystem.FindVar("cl_port")->flags & CVAR_READONLY);
}

TEST_F(ClientGame, FreeMoveCommandsSetAndClearTheirFlags)
{
    const char* const names[] = {"forward", "backward", "turnleft", "turnright",
                                 "lookup",  "lookdown", "moveup",   "movedown"};
    for (int key = 0; key < CClient::FM_COUNT; ++key)
    {
        core.Run((std::string("+freemove_") + names[key]).c_str());
        for (int other = 0; other < CClient::FM_COUNT; ++other)
            EXPECT_EQ(other == key, client.GetFreeMoveKey(CClient::FreeMoveKey(other)))
                << names[key] << " " << names[other];
        core.Run((std::string("-freemove_") + names[key]).c_str());
        EXPECT_FALSE(client.GetFreeMoveKey(CClient::FreeMoveKey(key))) << names[key];
    }
}

// The handshake's states: connect asks for a challenge (1), the challenge is answered
// with it and the connect info, the accept makes the client connected (2) and asks for
// the server data; a second accept is ignored.
TEST_F(ClientGame, TheHandshakeMovesThroughItsStates)
{
    Lua("function ConnectInfo() TestWriteByte(77) end");
    client.RegisterCallback(CClient::CALLBACK_WRITE_CONNECT_INFO, "ConnectInfo");
    core.Run("connect localhost");
    EXPECT_EQ(CClient::STATE_CONNECTING, client.GetState());
    EXPECT_EQ(Bytes({0xFF, 0xFF, 0xFF, 0xFF, OOB_CHALLENGE}), Sent(client, 0));
    EXPECT_NE(std::string::npos, TakeConsole().find("Connecting to localhost...\n"));

    client.FeedOutOfBand(Bytes({OOB_CHALLENGE}) + Long(1234));
    EXPECT_EQ(Bytes({0xFF, 0xFF, 0xFF, 0xFF, OOB_CONNECT}) + Long(1234) + Bytes({77}),
              Sent(client, 0));

    client.FeedOutOfBand(Bytes({OOB_CONNECT}));
    EXPECT_EQ(CClient::STATE_CONNECTED, client.GetState());
    client.GetChannel().GetPacketMessage().Clear();
    client.SendPackets();
    EXPECT_EQ(Bytes({CLC_NEWCLIENT}), Sent(client, 8));

    client.FeedOutOfBand(Bytes({OOB_CONNECT}));
    EXPECT_EQ(CClient::STATE_CONNECTED, client.GetState());
    EXPECT_NE(std::string::npos, TakeConsole().find("Dup connect received. Ignored.\n"));

    // A challenge to a client that asks for none is nobody's answer.
    client.GetChannel().GetPacketMessage().Clear();
    client.FeedOutOfBand(Bytes({OOB_CHALLENGE}) + Long(99));
    EXPECT_TRUE(Sent(client, 0).empty());
}

// Every way out of a connection, from each state it leaves.
TEST_F(ClientGame, TheStateTable)
{
    struct Case
    {
        const char* name;
        int from;
        const char* line;             // a console line, or
        std::vector<uint8_t> message; // a server message
        int to;
    };
    const Case cases[] = {
        {"disconnect from connected", 2, "disconnect", {}, 0},
        {"disconnect when disconnected", 0, "disconnect", {}, 0},
        {"server disconnect", 2, nullptr, Bytes({SVC_DISCONNECT}), 0},
        {"server reconnect", 2, nullptr, Bytes({SVC_RECONNECT}), 1},
        {"reconnect when connecting", 1, "reconnect", {}, 0},
        {"reconnect when connected", 2, "reconnect", {}, 2},
        {"no such port", 0, "connect 127.0.0.1:0", {}, 0},
    };
    for (const Case& c : cases)
    {
        client.OpenChannel();
        client.SetState(c.from);
        if (c.line)
        {
            const bool udp = std::strncmp(c.line, "connect", 7) == 0;
            if (udp)
                Set("net_hack", "0");
            core.Run(c.line);
            if (udp)
            {
                Set("net_hack", "1");
                client.CloseSocket();
                client.OpenSocket();
            }
        }
        else
            client.Parse(c.message);
        EXPECT_EQ(c.to, client.GetState()) << c.name;
    }
    // A server's reconnect makes the next tick connect at once.
    client.OpenChannel();
    client.SetState(CClient::STATE_CONNECTED);
    client.Parse(Bytes({SVC_RECONNECT}));
    EXPECT_EQ(CClient::CONNECT_NOW, client.GetConnectTime());
    core.cmdBuffer.Clear();
    client.Tick(0.01f);
    EXPECT_FALSE(core.cmdBuffer.IsEmpty());
}

// The active state goes back to connected on "reconnect": the game client shuts down,
// the map closes, and the server is asked for its data again.
TEST_F(ClientGame, ReconnectWhileActiveKeepsTheConnection)
{
    Playing();
    client.Parse(Bytes({SVC_FRAME}) + Long(1) + Long(-1) + Bytes({SVC_GAMESTATE, 0}) +
                 Bytes({SVC_PLAYERSTATE, 0, SVC_ENTITIESEND}));
    ASSERT_EQ(CClient::STATE_ACTIVE, client.GetState());
    TakeCalls();
    core.Run("reconnect");
    EXPECT_EQ(CClient::STATE_CONNECTED, client.GetState());
    EXPECT_EQ("shutdown", TakeCalls());
    EXPECT_EQ(nullptr, client.GetWorld());
    EXPECT_FALSE(client.IsPlaying());
    client.GetChannel().GetPacketMessage().Clear();
    client.SendPackets();
    // The begin play's message 8 went before; the new-client request follows it.
    const std::vector<uint8_t> sent = Sent(client, 8);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(CLC_NEWCLIENT, sent.back());
}

// A reconnect between a level's begin play and its first frame (connected, not yet
// active) keeps the map and the playing flag; the next level's server data starts a new
// handshake, so its begin play is answered and the game begins again.
TEST_F(ClientGame, AReconnectBeforeTheFirstFrameStillBeginsTheNextLevel)
{
    // The same map again is kept, as the engine's configuration has it: no map closes.
    Set("minmapreload", "1");
    Playing();
    ASSERT_EQ(CClient::STATE_CONNECTED, client.GetState());
    core.Run("reconnect");
    EXPECT_EQ(CClient::STATE_CONNECTED, client.GetState());
    TakeCalls();
    ASSERT_TRUE(client.Parse(Bytes({SVC_SERVERDATA}) + Long(8) + Short(1) + Long(1) + Text("room") +
                             Text("SinglePlayer") + Bytes({0})))
        << TakeConsole();
    ASSERT_TRUE(client.IsPrecachePending());
    TakeCalls();
    client.GetChannel().GetPacketMessage().Clear();
    ASSERT_TRUE(client.Parse(Bytes({SVC_BEGINPLAY})));
    EXPECT_TRUE(client.IsPlaying());
    EXPECT_FALSE(client.IsPrecachePending());
    EXPECT_EQ("beginplay", TakeCalls());
    client.SendPackets();
    const std::vector<uint8_t> sent = Sent(client, 8);
    const std::vector<uint8_t> begin = Bytes({CLC_BEGIN}) + Long(8);
    ASSERT_GE(sent.size(), begin.size());
    EXPECT_TRUE(std::search(sent.begin(), sent.end(), begin.begin(), begin.end()) != sent.end());
}

// A keep-alive goes out only after more than cl_keepalive seconds with nothing
// pending; anything queued starts the wait again.
TEST_F(ClientGame, KeepAlivesWaitForQuietSeconds)
{
    Set("cl_keepalive", "2");
    client.SetState(CClient::STATE_CONNECTED);
    struct Step
    {
        float dt;
        bool queue;
        bool keepAlive;
    };
    const Step steps[] = {
        {1.0f, false, false}, // 1 s
        {1.5f, false, true},  // 2.5 s: more than 2 quiet seconds
        {1.0f, false, false}, // 3.5 s
        {0.6f, true, false},  // 4.1 s: something queued: the wait starts again
        {1.5f, false, false}, // 5.6 s: 1.5 s since
        {0.6f, false, true},  // 6.2 s
    };
    int i = 0;
    for (const Step& step : steps)
    {
        client.CCommBase::Tick(step.dt);
        if (step.queue)
        {
            client.outMessage.Clear();
            client.outMessage.WriteByte(99);
            client.GetChannel().AddUnreliable(&client.outMessage);
        }
        client.GetChannel().GetPacketMessage().Clear();
        client.SendPackets();
        const std::vector<uint8_t> sent = Sent(client, 8);
        const bool keepAlive = !sent.empty() && sent.back() == CLC_KEEPALIVE;
        EXPECT_EQ(step.keepAlive, keepAlive) << "step " << i;
        ++i;
    }
}

// A connect still waiting after 60 seconds is asked again; the first attempt after the
// local server starts playing goes at once.
TEST_F(ClientGame, AConnectIsRetriedEverySixtySeconds)
{
    core.Run("connect localhost");
    ASSERT_EQ(CClient::STATE_CONNECTING, client.GetState());
    core.cmdBuffer.Clear();
    client.CCommBase::Tick(59.0f);
    client.Tick(0.5f);
    EXPECT_TRUE(core.cmdBuffer.IsEmpty());
    client.Tick(0.6f);
    EXPECT_FALSE(core.cmdBuffer.IsEmpty());
    core.cmdBuffer.Execute();
    EXPECT_EQ(CClient::STATE_CONNECTING, client.GetState());
    EXPECT_NEAR(client.GetNow(), client.GetConnectTime(), 0.001f);
    // "connect" while connecting does not disconnect first.
    EXPECT_EQ(std::string::npos, TakeConsole().find("Disconnecting"));
}

// Server lines run only when their first word is on the list; any other is refused and
// named (its first word, at most 63 characters).
TEST_F(ClientGame, ServerLinesRunOnlyFromTheList)
{
    client.SetState(CClient::STATE_CONNECTED);
    struct Case
    {
        std::string line;
        bool runs;
        std::string word;
    };
    const Case cases[] = {
        {"reconnect\n", true, ""},
        {"  RECONNECT now", true, ""},
        {"set sv_cheats 1\n", false, "set"},
        {"reconnectx", false, "reconnectx"},
        {"exec autoexec.cfg", false, "exec"},
        {"", false, ""},
        {std::string(80, 'q') + " x", false, std::string(63, 'q')},
    };
    for (const Case& c : cases)
    {
        core.cmdBuffer.Clear();
        TakeConsole();
        ASSERT_TRUE(client.Parse(Bytes({SVC_COMMAND}) + Text(c.line)));
        EXPECT_EQ(c.runs, !core.cmdBuffer.IsEmpty()) << c.line;
        const std::string console = TakeConsole();
        if (!c.runs && !c.line.empty())
            EXPECT_NE(std::string::npos,
                      console.find("Client: Refused server command: \"" + c.word + "\"\n"))
                << c.line << console;
    }
    // The server ends its line with a line feed; the command is the word before it.
    core.cmdBuffer.Clear();
    ASSERT_TRUE(client.Parse(Bytes({SVC_COMMAND}) + Text("reconnect\n")));
    core.cmdBuffer.Execute();
    EXPECT_NE(std::string::npos, TakeConsole().find("CmdReconnect()\n"));
    // The list is a variable: a game may allow more.
    Set("cl_servercmds", "reconnect set");
    core.cmdBuffer.Clear();
    ASSERT_TRUE(client.Parse(Bytes({SVC_COMMAND}) + Text("set x 1")));
    EXPECT_FALSE(core.cmdBuffer.IsEmpty());
}

// "pause" pauses only a single-player game that the local server plays; "cmd" sends
// its words to the server once connected.
namespace
{
struct FakeLocalServer : CLocalServer
{
    bool IsGamePlaying() const override { return playing; }
    bool IsMultiplayerMode() const override { return false; }
    bool IsLocalStateShared() const override { return false; }
    bool playing = false;
};
} // namespace

TEST_F(ClientGame, PauseAndCmd)
{
    FakeLocalServer server;
    SetLocalServer(&server);
    struct Case
    {
        const char* name;
        bool playing;
        int maxClients;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"no game", false, 1, "1", "0"},
        {"single player", true, 1, "0", "1"},
        {"single player again", true, 1, "1", "0"},
        {"two players", true, 2, "0", "0"},
        {"two players paused", true, 2, "1", "0"},
    };
    for (const Case& c : cases)
    {
        server.playing = c.playing;
        if (c.maxClients > 1)
            Connected("room", c.maxClients);
        Set("paused", c.before);
        core.Run("pause");
        EXPECT_STREQ(c.after, core.varSystem.GetString("paused")) << c.name;
    }
    SetLocalServer(nullptr);
    client.GameClientShutdown();
    client.CloseMap();

    client.SetState(CClient::STATE_CONNECTED);
    client.GetChannel().GetPacketMessage().Clear();
    core.Run("cmd say hello there");
    client.SendPackets();
    const std::vector<uint8_t> expected = Bytes({CLC_COMMAND}) + Text("say hello there\n");
    std::vector<uint8_t> sent = Sent(client, 8);
    ASSERT_GE(sent.size(), expected.size());
    sent.resize(expected.size());
    EXPECT_EQ(expected, sent);
}

// map_maxnodeobjs is the server's and the client's: a change reaches the handler that
// owned it before the client took it, and the variable goes back to it at shutdown.
TEST_F(ClientGame, TheSharedNodeLimitReachesTheServerToo)
{
    struct Recorder : CCmdHandler
    {
        bool OnVarChanged(CVar*, const char* value) override
        {
            seen += value;
            seen += ";";
            return true;
        }
        std::string seen;
    } server;
    CVar* var = core.varSystem.FindVar("map_maxnodeobjs");
    ASSERT_NE(nullptr, var);
    var->owner = &server;
    {
        TestClient other;
        ASSERT_TRUE(other.Init());
        EXPECT_EQ(&other, var->owner);
        core.Run("map_maxnodeobjs 20");
        EXPECT_STREQ("20", var->value);
        core.Run("map_maxnodeobjs 0");
        EXPECT_STREQ("20", var->value) << "refused below 1";
        other.Shutdown();
        core.varSystem.ReleaseOwner(&other);
    }
    EXPECT_EQ("20;", server.seen);
    EXPECT_EQ(&server, var->owner);
    var->owner = nullptr;
    client.OpenSocket();
    client.OpenChannel();
}
