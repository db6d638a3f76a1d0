// A multiplayer server in the test process, driven by a game script that uses the Server
// package, and a client over real UDP on 127.0.0.1 that reads every frame message: each
// creation arrives once even when its first packet is lost, states are coded against the
// acknowledged frame, destroy and recycle arrive once, script data goes both ways, a raw
// reliable script message arrives once, server-only entities are never sent, and the
// only player's disconnect ends the game with the packet dumped. Game messages and
// effects arrive field by field.
#include "../server/UdpTestClient.h"
#include "CoreFixture.h"
#include "MapWriter.h"
#include "RunTree.h"

#include "network/NetProtocol.h"
#include "network/NetworkSubsystem.h"
#include "server/SVClient.h"
#include "server/Server.h"
#include "server/ServerScriptContext.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Every state field of this game is a float: the field byte and four bytes.
const char* const GAME_SCRIPT = R"(
state = {}          -- state[index] = {field = value}
parsed = {}
outgoing = nil
function GameServerInit(gameType) return true end
function GameServerShutdown() end
function GameServer_GetGameState() end
function GameServer_BeginPlay(continue) end
function GameServer_EndPlay(played) end
function GameServerTick(step, noFrame) end
function BeginLoadingScreen(continue, name) end
function GameServer_ClientConnect(id) return true end
function GameServer_ClientBegin(id)
    assert(lSV_EntCreateClient(id, 'player'))
    state[id] = {[1] = 10, [2] = 20}
    assert(lSV_EntInsertIntoWorld(id, false))
    return true
end
function GameServer_ClientDisconnect(id) end
function GameServer_ClientPlayerMove(id, t) end
function GameServer_GetEntityState(index)
    local s = state[index]
    if not s then return end
    for field, value in pairs(s) do
        assert(lSV_StateUse(field) and lSV_StateWriteFloat(field, value))
    end
end
function Make(class, fields, serverOnly)
    local e = lSV_EntCreate(class)
    assert(e ~= 0)
    state[e] = fields
    if serverOnly then lSV_EntSetServerOnly(e) end
    assert(lSV_EntInsertIntoWorld(e, false))
    return e
end
function Parse(id) parsed[#parsed + 1] = id .. ':' .. lSV_NetReadLong() end
function Write(id)
    if outgoing then assert(lSV_NetWriteLong(outgoing)) outgoing = nil end
end
lSV_RegisterParseScriptMsgFunc('Parse')
lSV_RegisterWriteScriptMsgFunc('Write')
)";

std::vector<uint8_t> Le(uint32_t value, int width)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < width; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
    return out;
}
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using Fields = std::map<int, float>;

// What the client read from the server's frame messages.
struct Seen
{
    struct Frame
    {
        int32_t number = 0, base = 0;
        bool player = false;
        Fields playerFields;
        int playerBytes = 0;
        std::map<int, Fields> entities;
        std::map<int, int> entityBytes; // the whole message 15 of each index
        bool ended = false;
    };
    std::vector<Frame> frames;
    std::vector<std::pair<int, std::string>> creates;
    std::vector<int> recycles, destroys;
    std::vector<std::vector<uint8_t>> scriptData;
    std::vector<std::pair<std::string, int>> gameMessages;
    std::vector<std::vector<uint8_t>> effects; // the 25 bytes after the op
    std::string error;
};

// Reads a coded state of float fields; false on a malformed one.
bool ReadCoded(const std::vector<uint8_t>& m, size_t& at, Fields& fields)
{
    while (at < m.size())
    {
        const int field = m[at++];
        if (field == 0)
            return true;
        if (at + 4 > m.size())
            return false;
        float value;
        std::memcpy(&value, &m[at], 4);
        fields[field] = value;
        at += 4;
    }
    return false;
}

// Walks the game messages of one accepted packet.
void ReadMessages(const std::vector<uint8_t>& m, Seen& seen)
{
    size_t at = 0;
    const auto fail = [&](const std::string& why)
    { seen.error += why + " at " + std::to_string(at) + "; "; };
    while (at < m.size())
    {
        const int op = m[at++];
        if (op == SVC_FRAME)
        {
            if (at + 8 > m.size())
                return fail("short frame");
            Seen::Frame frame;
            frame.number = LongAt(m, at);
            frame.base = LongAt(m, at + 4);
            at += 8;
            seen.frames.push_back(frame);
        }
        else if (op == SVC_GAMESTATE)
        {
            Fields ignored;
            if (!ReadCoded(m, at, ignored))
                return fail("game state");
        }
        else if (op == SVC_PLAYERSTATE || op == SVC_ENTITYSTATE || op == SVC_ENTITIESEND)
        {
            if (seen.frames.empty())
                return fail("state outside a frame");
            Seen::Frame& frame = seen.frames.back();
            const size_t start = at - 1;
            if (op == SVC_ENTITIESEND)
                frame.ended = true;
            else if (op == SVC_PLAYERSTATE)
            {
                frame.player = true;
                if (!ReadCoded(m, at, frame.playerFields))
                    return fail("player state");
                frame.playerBytes = int(at - start);
            }
            else
            {
                if (at + 2 > m.size())
                    return fail("short entity state");
                const int index = int16_t(m[at] | m[at + 1] << 8);
                at += 2;
                if (!ReadCoded(m, at, frame.entities[index]))
                    return fail("entity state");
                frame.entityBytes[index] = int(at - start);
            }
        }
        else if (op == SVC_CREATEENTITY || op == SVC_RECYCLEENTITY)
        {
            if (at + 4 > m.size())
                return fail("short create");
            const int index = LongAt(m, at);
            at += 4;
            std::string name;
            if (op == SVC_CREATEENTITY)
            {
                while (at < m.size() && m[at] != 0)
                    name += char(m[at++]);
                ++at;
            }
            Fields baseline;
            if (!ReadCoded(m, at, baseline))
                return fail("baseline");
            if (op == SVC_CREATEENTITY)
                seen.creates.emplace_back(index, name);
            else
                seen.recycles.push_back(index);
        }
        else if (op == SVC_DESTROYENTITIES)
        {
            if (at + 2 > m.size())
                return fail("short destroy");
            const int count = int16_t(m[at] | m[at + 1] << 8);
            at += 2;
            for (int i = 0; i < count && at + 4 <= m.size(); ++i, at += 4)
                seen.destroys.push_back(LongAt(m, at));
        }
        else if (op == SVC_SCRIPTDATA)
        {
            if (at + 2 > m.size())
                return fail("short script data");
            const size_t length = size_t(m[at] | m[at + 1] << 8);
            at += 2;
            if (at + length > m.size())
                return fail("script data length");
            seen.scriptData.emplace_back(m.begin() + long(at), m.begin() + long(at + length));
            at += length;
        }
        else if (op == SVC_GAMEMESSAGE)
        {
            std::string text;
            while (at < m.size() && m[at] != 0)
                text += char(m[at++]);
            if (at + 2 > m.size())
                return fail("short game message");
            seen.gameMessages.emplace_back(text, m[at + 1]);
            at += 2;
        }
        else if (op == SVC_SPAWNEFFECT)
        {
            if (at + 25 > m.size())
                return fail("short effect");
            seen.effects.emplace_back(m.begin() + long(at), m.begin() + long(at + 25));
            at += 25;
        }
        else
            return fail("op " + std::to_string(op));
    }
}

class ServerUdpScript : public CoreTest
{
protected:
    void SetUp() override
    {
        for (const char* folder : {"maps", "system"})
            dir.MakeDir(folder);
        Set("mapsdir", (dir.EngineJoin("maps") + "\\").c_str());
        Set("sysdir", (dir.EngineJoin("system") + "\\").c_str());
        Set("sv_maxclients", "1");
        port = uint16_t(FreeUdpPort());
        ASSERT_NE(0, port);
        Set("sv_port", std::to_string(port).c_str());
        ASSERT_TRUE(network.Init());
        started = server.Init();
        ASSERT_TRUE(started);
        server.RegisterCommands();
        g_Server = &server;
        ASSERT_EQ(Run(GAME_SCRIPT), "");
        ASSERT_TRUE(WriteBytes(dir.Join("maps/room.map"), MapFile(0, EmptyMapLumps())));
        ASSERT_TRUE(server.CreateMultiplayerServer());
        core.Run("map room");
        ASSERT_TRUE(server.GetWorld() != nullptr);
    }
    void TearDown() override
    {
        g_Server = nullptr;
        if (started)
        {
            server.PreShutdown();
            server.UnregisterCommands();
            server.Shutdown();
        }
        ResetServerScriptContext();
        core.varSystem.ReleaseOwner(&server);
        network.Shutdown();
        core.varSystem.ReleaseOwner(&network);
    }

    void Set(const char* name, const char* value)
    {
        if (!core.varSystem.FindVar(name))
            core.varSystem.CreateVar(name, value, 0, nullptr);
        else
            core.varSystem.ForceSetVar(name, value);
    }
    void ServerRead()
    {
        for (int i = 0; i < 50 && !server.ReadPackets(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void ServerSend()
    {
        for (int i = 0; i < server.GetClientCount(); ++i)
            if (server.GetClient(i)->channel.IsActive())
                server.GetClient(i)->channel.SendPacket(server.RunningTime());
    }
    // Sends the client's queued messages, lets the server read them and tick one frame.
    void Round(UdpClient& client, const std::vector<uint8_t>& unreliable = {})
    {
        client.out.Clear();
        if (!unreliable.empty())
        {
            client.out.WriteData(unreliable.data(), int(unreliable.size()));
            client.channel.AddUnreliable(&client.out);
        }
        client.channel.SendPacket(time);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        time += 0.05f;
        server.Tick(0.05f);
    }
    // A move acknowledging `frame` (the script's move callback reads nothing more).
    static std::vector<uint8_t> Move(int32_t frame)
    {
        return Cat(Cat({uint8_t(CLC_MOVE)}, Le(uint32_t(frame), 4)), Le(0x3D4CCCCD, 4));
    }
    // Takes the client through challenge, connect, server data, precache and begin.
    void Join(UdpClient& client)
    {
        client.SendOutOfBand({OOB_CHALLENGE});
        ServerRead();
        auto replies = client.ReceiveRaw();
        ASSERT_EQ(1u, replies.size());
        const std::vector<uint8_t> challenge(replies[0].begin() + 5, replies[0].end());
        client.SendOutOfBand(Cat(Cat({uint8_t(OOB_CONNECT)}, challenge), Le(77, 4)));
        ServerRead();
        ASSERT_EQ(1u, client.ReceiveRaw().size());
        const auto exchange = [&](const std::vector<uint8_t>& message)
        {
            client.out.Clear();
            client.out.WriteData(message.data(), int(message.size()));
            client.channel.AddReliable(&client.out);
            std::vector<uint8_t> got;
            for (int round = 0; round < 20 && got.empty(); ++round)
            {
                time += 0.2f;
                server.Tick(0.2f);
                client.channel.SendPacket(time);
                ServerRead();
                ServerSend();
                got = Accept(client, time);
            }
            return got;
        };
        const std::vector<uint8_t> data = exchange({uint8_t(CLC_NEWCLIENT)});
        ASSERT_FALSE(data.empty());
        ASSERT_EQ(SVC_SERVERDATA, data[0]);
        const uint32_t level = uint32_t(server.GetLevelId());
        ASSERT_EQ(std::vector<uint8_t>{uint8_t(SVC_BEGINPLAY)},
                  exchange(Cat({uint8_t(CLC_PRECACHE)}, Le(level, 4))));
        exchange(Cat({uint8_t(CLC_BEGIN)}, Le(level, 4)));
        ASSERT_EQ(CSVClient::STATE_SPAWNED, server.GetClient(0)->state);
    }
    // Rounds acknowledging the newest frame seen, reading everything the client accepts.
    void Play(UdpClient& client, Seen& seen, int rounds)
    {
        for (int i = 0; i < rounds; ++i)
        {
            Round(client, Move(newest));
            Take(client, seen);
        }
    }
    // Drops every datagram waiting; true when one held `bytes`.
    static bool Lost(UdpClient& client, const std::vector<uint8_t>& bytes)
    {
        bool held = false;
        for (const std::vector<uint8_t>& datagram : client.ReceiveRaw())
            held = held || std::search(datagram.begin(), datagram.end(), bytes.begin(),
                                       bytes.end()) != datagram.end();
        return held;
    }
    // Reads what the client accepts; `newest` follows the frames.
    void Take(UdpClient& client, Seen& seen)
    {
        for (const std::vector<uint8_t>& packet : AcceptPackets(client, time))
            ReadMessages(packet, seen);
        if (!seen.frames.empty())
            newest = seen.frames.back().number;
    }

    CNetworkSubsystem network;
    CServer server;
    bool started = false;
    uint16_t port = 0;
    float time = 0.0f;
    int32_t newest = 0;
};

int Count(const std::vector<int>& values, int value)
{
    int n = 0;
    for (int v : values)
        n += v == value;
    return n;
}

} // namespace

TEST_F(ServerUdpScript, AScriptedGameReachesAClientOverUdpMessageByMessage)
{
    UdpClient client(port);
    ASSERT_NO_FATAL_FAILURE(Join(client));
    Seen seen;

    // Full states while the client acknowledges nothing.
    for (int i = 0; i < 3; ++i)
        Round(client, Move(0));
    Take(client, seen);
    ASSERT_EQ("", seen.error);
    ASSERT_FALSE(seen.frames.empty());
    for (const Seen::Frame& frame : seen.frames)
    {
        EXPECT_EQ(-1, frame.base);
        EXPECT_TRUE(frame.player && frame.ended);
        EXPECT_EQ((Fields{{1, 10.0f}, {2, 20.0f}}), frame.playerFields) << frame.number;
    }

    // Entities made now: the packet that first carries their creations is lost.
    ASSERT_EQ(Run("mover = Make('mover', {[1] = 1, [2] = 2, [3] = 3}) "
                  "hidden = Make('hidden', {[1] = 5}, true) "
                  "doomed = Make('doomed', {[1] = 7}) "
                  "reused = Make('reused', {[1] = 8})"),
              "");
    ASSERT_EQ(Run("assert(mover == 2 and hidden == 3 and doomed == 4 and reused == 5)"), "");
    Round(client, Move(newest));
    EXPECT_TRUE(Lost(client, {'m', 'o', 'v', 'e', 'r', 0})) << "the lost packet had them";
    Play(client, seen, 6);
    ASSERT_EQ("", seen.error);
    const std::vector<std::pair<int, std::string>> created = {
        {2, "mover"}, {4, "doomed"}, {5, "reused"}};
    EXPECT_EQ(created, seen.creates) << "each once, the server-only one never";

    // Acknowledged frames: nothing changed, so the states are empty (index, end byte).
    seen.frames.clear();
    Play(client, seen, 2);
    ASSERT_FALSE(seen.frames.empty());
    const Seen::Frame& quiet = seen.frames.back();
    EXPECT_NE(-1, quiet.base);
    EXPECT_EQ(2, quiet.playerBytes) << "op and end byte";
    ASSERT_EQ(1u, quiet.entityBytes.count(2));
    EXPECT_EQ(4, quiet.entityBytes.at(2));
    EXPECT_EQ(0u, quiet.entities.count(3)) << "server-only";

    // One changed float of the mover costs 9 bytes; the player's changed field alone.
    ASSERT_EQ(Run("state[mover][2] = 2.5 state[1][1] = 11"), "");
    seen.frames.clear();
    Play(client, seen, 1);
    ASSERT_EQ(1u, seen.frames.size());
    const Seen::Frame& changed = seen.frames[0];
    EXPECT_NE(-1, changed.base);
    EXPECT_EQ((Fields{{2, 2.5f}}), changed.entities.at(2));
    EXPECT_EQ(9, changed.entityBytes.at(2));
    EXPECT_EQ((Fields{{1, 11.0f}}), changed.playerFields);
    EXPECT_EQ(7, changed.playerBytes);

    // With nothing acknowledged again, the full states.
    seen.frames.clear();
    Round(client, Move(0));
    Take(client, seen);
    ASSERT_EQ(1u, seen.frames.size());
    EXPECT_EQ(-1, seen.frames[0].base);
    EXPECT_EQ((Fields{{1, 1.0f}, {2, 2.5f}, {3, 3.0f}}), seen.frames[0].entities.at(2));
    EXPECT_EQ((Fields{{1, 11.0f}, {2, 20.0f}}), seen.frames[0].playerFields);
    EXPECT_EQ(2 + 3 * 5 + 1 + 1, seen.frames[0].entityBytes.at(2));

    // Destroy and recycle, each told once; the server-only entity's destruction never.
    ASSERT_EQ(Run("lSV_EntDestroy(doomed) lSV_EntDestroy(hidden) "
                  "assert(lSV_EntRecycle(reused))"),
              "");
    Play(client, seen, 6);
    ASSERT_EQ("", seen.error);
    EXPECT_EQ(std::vector<int>{4}, seen.destroys);
    EXPECT_EQ(std::vector<int>{5}, seen.recycles);

    // Script data both ways: the client's 12 reaches the parse callback once, the write
    // callback's bytes come as 17 once.
    ASSERT_EQ(Run("outgoing = 4242"), "");
    Round(client, Cat(Cat(Move(newest), {uint8_t(CLC_SCRIPTDATA)}), Cat(Le(4, 2), Le(99, 4))));
    Take(client, seen);
    Play(client, seen, 3);
    ASSERT_EQ(Run("assert(#parsed == 1 and parsed[1] == '1:99', #parsed)"), "");
    EXPECT_EQ(std::vector<std::vector<uint8_t>>{Le(4242, 4)}, seen.scriptData);

    // A raw reliable message the script builds: a script-data message of its own, whose
    // first packet is lost, parsed once.
    seen.scriptData.clear();
    ASSERT_EQ(Run("assert(lSV_NetBeginMessage(1, true)) "
                  "assert(lSV_NetWriteByte(17) and lSV_NetWriteShort(4)) "
                  "assert(lSV_NetWriteLong(31337) and lSV_NetEndMessage())"),
              "");
    Round(client, Move(newest));
    EXPECT_TRUE(Lost(client, Cat({17}, Cat(Le(4, 2), Le(31337, 4))))) << "the lost packet";
    Play(client, seen, 6);
    ASSERT_EQ("", seen.error);
    EXPECT_EQ(std::vector<std::vector<uint8_t>>{Le(31337, 4)}, seen.scriptData);
    EXPECT_EQ(created, seen.creates);
    EXPECT_EQ(0, Count(seen.destroys, 3) + Count(seen.recycles, 3));

    // The only player leaves after a move in the same packet: the move is the last op
    // read (the disconnect is not counted), the game ends and the packet is dumped as it
    // was sent.
    console.text.clear();
    client.out.Clear();
    const std::vector<uint8_t> bye = Cat(Move(newest), {uint8_t(CLC_DISCONNECT)});
    client.out.WriteData(bye.data(), int(bye.size()));
    client.channel.AddReliable(&client.out);
    client.channel.SendPacket(time);
    NetworkMessage& sent = client.channel.GetPacketMessage();
    const std::vector<uint8_t> packet(sent.GetData(), sent.GetData() + sent.GetLength());
    ServerRead();
    EXPECT_NE(std::string::npos,
              console.text.find("Shutdown due ClientDisconnect: LastMessage: 9\n"))
        << console.text;
    EXPECT_NE(std::string::npos,
              console.text.find("MessageLen: " + std::to_string(packet.size()) + "\n"))
        << console.text;
    // The read position just after the move's op byte: 8 move bytes and the 5 follow.
    EXPECT_NE(std::string::npos,
              console.text.find("ReadCount: " + std::to_string(packet.size() - 9) + "\n"))
        << console.text;
    EXPECT_EQ(CServer::MAP_KIND_NONE, server.GetPlayKind()) << "the game ended";
    std::ifstream dump(dir.Join("system/netmsg.dmp"), std::ios::binary);
    ASSERT_TRUE(dump.good());
    const std::vector<uint8_t> dumped((std::istreambuf_iterator<char>(dump)),
                                      std::istreambuf_iterator<char>());
    EXPECT_EQ(packet, dumped);
}

// Game messages and effects the script sends reach the client over UDP as messages 18
// and 19, field by field; a camera asked for twice is made once.
TEST_F(ServerUdpScript, GameMessagesEffectsAndTheClientCameraOverUdp)
{
    UdpClient client(port);
    ASSERT_NO_FATAL_FAILURE(Join(client));
    Seen seen;
    Play(client, seen, 2);
    ASSERT_EQ("", seen.error);

    const int cameras = server.GetWorld()->GetCameraObjectCount();
    ASSERT_EQ(Run("assert(lSV_CLCamCreate(1) == true) assert(lSV_CLCamCreate(1) == true) "
                  "lSV_PrintGameMsgString(1, 'Round two', 300) "
                  "lSV_PrintGameMsgString(0, 'to all', 7) "
                  "lSV_PrintGameMsgString(5, 'nobody', 1) "
                  "local p = vector3:new(1.5, -2, 3) "
                  "lSV_SpawnEffect(4, p, 0.25, -7, 8) p:delete() "
                  "lSV_SpawnEffect(260, 10, 20, 30, 1, 2, 3)"),
              "");
    EXPECT_EQ(cameras + 1, server.GetWorld()->GetCameraObjectCount()) << "one camera";
    Play(client, seen, 3);
    ASSERT_EQ("", seen.error);
    const std::vector<std::pair<std::string, int>> messages = {{"Round two", 44}, {"to all", 7}};
    EXPECT_EQ(messages, seen.gameMessages) << "kind 300 goes as its low byte";

    // Kind byte, x, y, z, a float, a long, a float.
    const auto effect = [](int kind, std::vector<float> floats, int32_t value)
    {
        std::vector<uint8_t> bytes = {uint8_t(kind)};
        const auto add = [&bytes](uint32_t bits)
        {
            const std::vector<uint8_t> le = Le(bits, 4);
            bytes.insert(bytes.end(), le.begin(), le.end());
        };
        for (int i = 0; i < 4; ++i)
        {
            uint32_t bits;
            std::memcpy(&bits, &floats[i], 4);
            add(bits);
        }
        add(uint32_t(value));
        uint32_t bits;
        std::memcpy(&bits, &floats[4], 4);
        add(bits);
        return bytes;
    };
    const std::vector<std::vector<uint8_t>> effects = {effect(4, {1.5f, -2, 3, 0.25f, 8}, -7),
                                                       effect(4, {10, 20, 30, 1, 3}, 2)};
    EXPECT_EQ(effects, seen.effects);
}
