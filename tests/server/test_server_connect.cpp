// A client's way into the game and what its packets may do: the connect answer and the
// slot it gets, server data, the entity precache in pieces of 2048 pending bytes, begin,
// the play messages reaching the game script, a single player's disconnect, and packets
// that are short, lie about their lengths or carry unknown bytes.
#include "ServerGameFixture.h"

#include "network/NetProtocol.h"
#include "server/SVClient.h"
#include "server/SVEntity.h"
#include "server/SVWorld.h"

#include <string>
#include <vector>

namespace
{

uint32_t Host(int last) // 127.0.0.x in network order
{
    return SDL_SwapBE32(0x7F000000u | uint32_t(last));
}

std::vector<uint8_t> Request(int op, const std::vector<uint8_t>& rest = {})
{
    return Bytes({0xFF, 0xFF, 0xFF, 0xFF, op}) + rest;
}

// The text of an out-of-band print with flags 0; "?" for anything else.
std::string PrintOf(const std::vector<uint8_t>& reply)
{
    if (reply.size() < 10 || reply[4] != OOB_PRINT ||
        std::vector<uint8_t>(reply.begin() + 5, reply.begin() + 9) != Long(0))
        return "?";
    return std::string(reply.begin() + 9, reply.end() - 1);
}

int32_t LongAt(const std::vector<uint8_t>& bytes, size_t at)
{
    return int32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                   uint32_t(bytes[at + 3]) << 24);
}

class ServerConnect : public ServerGame
{
protected:
    void SetUp() override
    {
        ServerGame::SetUp();
        Set("sv_maxclients", "2");
        Run("map room");
        TakeCalls();
        TakeConsole();
    }
    // A challenge for the host, then a connect with it and the data.
    std::vector<uint8_t> ConnectFrom(uint32_t host, uint16_t port,
                                     const std::vector<uint8_t>& data = Long(77))
    {
        server.Feed(host, port, Request(OOB_CHALLENGE));
        const std::vector<uint8_t> challenge = server.Reply();
        EXPECT_EQ(9u, challenge.size());
        server.Feed(host, port,
                    Request(OOB_CONNECT,
                            std::vector<uint8_t>(challenge.begin() + 5, challenge.end()) + data));
        return server.Reply();
    }
    CSVClient& Spawned(int i)
    {
        CSVClient& slot = Connect(i);
        slot.state = CSVClient::STATE_SPAWNED;
        return slot;
    }
    // What the slot's channel would send: the bytes after the packet header. The channel
    // then starts afresh, as if the client had taken and acknowledged everything.
    std::vector<uint8_t> Flush(CSVClient& slot)
    {
        EXPECT_TRUE(slot.channel.SendPacket(server.RunningTime()));
        NetworkMessage& packet = slot.channel.GetPacketMessage();
        std::vector<uint8_t> bytes(packet.GetData() + NET_HEADER_SIZE,
                                   packet.GetData() + packet.GetLength());
        const IPaddress address = slot.address;
        slot.channel.Close();
        EXPECT_TRUE(slot.channel.Setup(nullptr, nullptr, address, NET_CHANNEL_SLOT_LOOPBACK, true));
        return bytes;
    }
};

} // namespace

TEST_F(ServerConnect, AnAcceptedConnectGetsASlotAndTheAcceptFromItsChannel)
{
    const std::vector<uint8_t> accept = ConnectFrom(Host(1), 5000, Long(77) + Long(78));
    // The script read the connect data after the challenge.
    EXPECT_EQ("connect 1 left 8", TakeCalls());
    const CSVClient& slot = *server.GetClient(0);
    EXPECT_EQ(CSVClient::STATE_CONNECTED, slot.state);
    EXPECT_EQ(1, slot.clientId);
    EXPECT_EQ(5000, slot.address.port);
    EXPECT_NE(0, slot.challenge);
    EXPECT_EQ(-1, slot.acknowledgedFrame);
    // Nothing on the server's own channel; the accept went out through the slot's.
    EXPECT_TRUE(accept.empty());
    NetworkMessage& packet = server.GetClient(0)->channel.GetPacketMessage();
    ASSERT_EQ(5, packet.GetLength());
    EXPECT_EQ(Request(OOB_CONNECT),
              std::vector<uint8_t>(packet.GetData(), packet.GetData() + packet.GetLength()));

    // The same host and port again: its old slot back. Another port: the next slot.
    ConnectFrom(Host(1), 5000);
    EXPECT_EQ(CSVClient::STATE_FREE, server.GetClient(1)->state);
    ConnectFrom(Host(1), 5001);
    EXPECT_EQ(CSVClient::STATE_CONNECTED, server.GetClient(1)->state);
    EXPECT_EQ(2, server.GetClient(1)->clientId);
    // Every slot taken.
    EXPECT_EQ("Server is full.\n", PrintOf(ConnectFrom(Host(2), 5000)));
    TakeCalls();

    // A refusal of the script; a failing script gets no answer at all.
    Run("map room");
    Lua("accept = false");
    EXPECT_EQ("GameServer rejected a connection.\n", PrintOf(ConnectFrom(Host(3), 6000)));
    EXPECT_EQ(CSVClient::STATE_FREE, server.GetClient(0)->state);
    Lua("function GameServer_ClientConnect() error('broken') end");
    EXPECT_TRUE(ConnectFrom(Host(3), 6000).empty());
    EXPECT_EQ(CSVClient::STATE_FREE, server.GetClient(0)->state);
}

TEST_F(ServerConnect, AKilobyteOfConnectDataIsTheScriptsToReadAndGetsOneAnswer)
{
    Lua("accept = false");
    EXPECT_EQ("GameServer rejected a connection.\n",
              PrintOf(ConnectFrom(Host(4), 7000, std::vector<uint8_t>(1024, 0xFF))));
    EXPECT_EQ("connect 1 left 1024", TakeCalls());
}

TEST_F(ServerConnect, NewClientSendsTheServerDataWithTheGameState)
{
    CSVClient& slot = Connect(0);
    server.Parse(slot, Bytes({CLC_NEWCLIENT}));
    EXPECT_NE(std::string::npos, TakeConsole().find("CServer:NewClient\n"));
    const std::vector<uint8_t> bytes = Flush(slot);
    NetworkMessage msg;
    ASSERT_TRUE(msg.Alloc(NET_PACKET_SIZE));
    msg.WriteData(bytes.data(), int(bytes.size()));
    msg.BeginReading();
    EXPECT_EQ(SVC_SERVERDATA, msg.ReadByte());
    NetServerData data;
    ASSERT_TRUE(ReadServerData(msg, data));
    EXPECT_EQ(server.GetLevelId(), data.levelId);
    EXPECT_EQ(2, data.maxClients);
    EXPECT_EQ(1, data.playerNumber);
    EXPECT_STREQ("room", data.mapName);
    EXPECT_STREQ("SinglePlayer", data.gameType);
    // The baseline's game state, coded against nothing: a map start reset it.
    EXPECT_EQ(0, msg.ReadByte());
    EXPECT_EQ(-1, msg.ReadByte());

    slot.state = CSVClient::STATE_SPAWNED;
    std::strcpy(slot.name, "Player");
    server.Parse(slot, Bytes({CLC_NEWCLIENT}));
    EXPECT_EQ("Player already spawned\n", TakeConsole());
    EXPECT_EQ(0, slot.channel.GetPendingLength());
}

// Entity creations stop once 2048 bytes wait in the channel; the next request goes on
// with the entities the client does not know yet, and only the last one ends with 8.
TEST_F(ServerConnect, PrecacheSendsEachEntityOnceInPiecesUnder2048PendingBytes)
{
    auto* world = static_cast<CSVWorld*>(server.GetWorld());
    const std::string longClass(40, 'c');
    const int count = 100;
    std::vector<int> expected;
    for (int i = 0; i < count; ++i)
    {
        char name[CWorld::NAME_SIZE];
        world->MakeEntityName(name);
        auto* entity = static_cast<CSVEntity*>(world->CreateEntity(name, true));
        ASSERT_NE(nullptr, entity);
        // Index 1 is the client's own entity; every tenth is server-only; every
        // eleventh has no baseline states.
        entity->entityIndex = i == 0 ? 1 : i + 10;
        entity->SetClassName(longClass.c_str());
        world->SetEntitySlot(entity->entityIndex - 1, entity);
        if (i != 0 && i % 10 == 0)
            entity->clsvType = EntCLSV_ServerOnly;
        if (i % 11 != 0)
        {
            CObjectStates* states = server.GetBaseline().AllocStates(entity->entityIndex);
            states->UseState(3);
            states->WriteFloat(3, float(i));
        }
        if (i != 0 && i % 10 != 0 && i % 11 != 0)
            expected.push_back(entity->entityIndex);
    }
    CSVClient& slot = Connect(0);
    std::vector<int> created;
    int pieces = 0;
    bool done = false;
    while (!done && pieces < 10)
    {
        server.Parse(slot, Bytes({CLC_PRECACHE}) + Long(server.GetLevelId()));
        EXPECT_LT(slot.channel.GetPendingLength(), 2048 + 60);
        const std::vector<uint8_t> bytes = Flush(slot);
        ++pieces;
        // Each creation: 9, long index, the class name, field 3 with its float, 0.
        size_t at = 0;
        while (at < bytes.size())
        {
            if (bytes[at] == SVC_BEGINPLAY)
            {
                done = true;
                EXPECT_EQ(bytes.size(), at + 1) << "8 comes last";
                break;
            }
            ASSERT_EQ(SVC_CREATEENTITY, bytes[at]);
            created.push_back(LongAt(bytes, at + 1));
            at += 5;
            EXPECT_EQ(longClass, std::string(reinterpret_cast<const char*>(&bytes[at])));
            at += longClass.size() + 1;
            EXPECT_EQ(3, bytes[at]);
            EXPECT_EQ(0, bytes[at + 5]);
            at += 6;
        }
    }
    EXPECT_TRUE(done);
    EXPECT_GE(pieces, 2);
    EXPECT_EQ(expected, created);
    EXPECT_EQ(1, static_cast<CSVEntity*>(world->GetEntityByIndex(1))->ClientKnows(0));
    // The percentage of the last one sent: the 99th visited (the 100th has no states).
    EXPECT_EQ(99, server.GetPrecacheProgress());

    // A request of the last level answers with server data; a spawned slot gets nothing.
    server.Parse(slot, Bytes({CLC_PRECACHE}) + Long(server.GetLevelId() - 1));
    EXPECT_EQ("Server: PrecacheEnts from different level\nCServer:NewClient\n", TakeConsole());
    EXPECT_EQ(SVC_SERVERDATA, Flush(slot)[0]);
    slot.state = CSVClient::STATE_SPAWNED;
    std::strcpy(slot.name, "P");
    server.Parse(slot, Bytes({CLC_PRECACHE}) + Long(server.GetLevelId()));
    EXPECT_EQ("Server: PrecacheEnts: P already spawned\n", TakeConsole());
}

TEST_F(ServerConnect, BeginSpawnsTheSlotOnlyForThisLevelAndWhenTheScriptAgrees)
{
    CSVClient& slot = Connect(0);
    server.Parse(slot, Bytes({CLC_BEGIN}) + Long(server.GetLevelId() + 5));
    EXPECT_EQ("Server: ClientBegin from different level\nCServer:NewClient\n", TakeConsole());
    EXPECT_EQ(CSVClient::STATE_CONNECTED, slot.state);
    EXPECT_EQ("", TakeCalls());

    server.Parse(slot, Bytes({CLC_BEGIN}) + Long(server.GetLevelId()));
    EXPECT_EQ("begin 1", TakeCalls());
    EXPECT_EQ(CSVClient::STATE_SPAWNED, slot.state);
    EXPECT_TRUE(server.IsGameRunning());
    // Once spawned, a begin does nothing.
    server.Parse(slot, Bytes({CLC_BEGIN}) + Long(server.GetLevelId()));
    EXPECT_EQ("", TakeCalls());

    CSVClient& other = Connect(1, 4001);
    Lua("beginAccept = false");
    server.Parse(other, Bytes({CLC_BEGIN}) + Long(server.GetLevelId()));
    EXPECT_EQ("begin 2; disconnect 2", TakeCalls());
    EXPECT_NE(std::string::npos, TakeConsole().find("GameServer rejected a client begin\n"));
    EXPECT_EQ(CSVClient::STATE_ZOMBIE, other.state);
    EXPECT_EQ(1, other.channel.GetPendingLength()) << "the disconnect message waits";
}

struct PacketCase
{
    const char* what;
    std::vector<uint8_t> bytes;
    const char* calls;
};

// A spawned slot; every case ends in what reached the script, in order.
TEST_F(ServerConnect, PlayMessagesReachTheScriptAndBadLengthsDropTheRest)
{
    Run("gamemap room");
    server.RegisterParseScriptMsgFunc("ParseScriptMsg");
    CSVClient& slot = Spawned(0);
    TakeCalls();
    const PacketCase cases[] = {
        {"empty", {}, ""},
        {"keepalive and text", Bytes({CLC_KEEPALIVE, CLC_COMMAND, 'h', 'i', 0}), ""},
        {"move, command, info",
         Bytes({CLC_MOVE}) + Long(12) + Float(0.05f) + Long(42) + Bytes({CLC_PLAYERCMD}) + Long(7) +
             Bytes({CLC_PLAYERINFO}),
         "move 1 0.05 42; cmd 1 7; info 1"},
        {"a move cut short", Bytes({CLC_MOVE, 1, 0, 0}), ""},
        {"script data of length 0", Bytes({CLC_SCRIPTDATA}) + Short(0) + Bytes({CLC_PLAYERINFO}),
         "script 1 0; info 1"},
        {"script data of all that is left", Bytes({CLC_SCRIPTDATA}) + Short(3) + Bytes({1, 2, 3}),
         "script 1 3"},
        {"script data one past the end",
         Bytes({CLC_SCRIPTDATA}) + Short(2) + Bytes({CLC_PLAYERINFO}), ""},
        {"script data of length -1", Bytes({CLC_SCRIPTDATA}) + Short(-1) + Bytes({CLC_PLAYERINFO}),
         ""},
        {"script data without its length", Bytes({CLC_SCRIPTDATA, 1}), ""},
        {"unknown bytes are passed over", Bytes({2, 3, 4, 13, 99, 255, CLC_PLAYERCMD}) + Long(5),
         "cmd 1 5"},
        {"0xFF four times", Bytes({0xFF, 0xFF, 0xFF, 0xFF}), ""},
        {"0xFF four times and junk", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x81, 13}), ""},
    };
    for (const PacketCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        server.Parse(slot, c.bytes);
        EXPECT_EQ(c.calls, TakeCalls());
        EXPECT_EQ(CSVClient::STATE_SPAWNED, slot.state);
    }
    EXPECT_EQ(12, slot.acknowledgedFrame);
    // The script data stays in the slot until the next.
    EXPECT_EQ(3, slot.scriptIn.GetLength());
}

TEST_F(ServerConnect, PlayMessagesFromASlotNotSpawnedEndThePacket)
{
    CSVClient& slot = Connect(0);
    for (int op : {CLC_MOVE, CLC_PLAYERCMD, CLC_PLAYERINFO, CLC_SCRIPTDATA})
    {
        SCOPED_TRACE(op);
        server.Parse(slot, Bytes({op}) + Long(1) + Long(2) + Bytes({CLC_NEWCLIENT}));
        EXPECT_EQ("", TakeCalls());
        EXPECT_EQ(0, slot.channel.GetPendingLength()) << "no server data after it";
    }
}

// A disconnect ends the packet: what follows it cannot bring the slot back.
TEST_F(ServerConnect, ADisconnectEndsThePacketAndTheSlotStaysDropped)
{
    CSVClient& slot = Spawned(1);
    server.Parse(slot, Bytes({CLC_DISCONNECT, CLC_BEGIN}) + Long(server.GetLevelId()));
    EXPECT_EQ("disconnect 2", TakeCalls());
    EXPECT_EQ(CSVClient::STATE_ZOMBIE, slot.state);
    EXPECT_EQ(0, slot.channel.GetPendingLength()) << "a client's own disconnect is silent";
}

// With one slot, a single player leaving ends the game and leaves the packet in
// netmsg.dmp, with the last op before the disconnect.
TEST_F(ServerConnect, ASinglePlayersDisconnectEndsTheGameAndDumpsThePacket)
{
    Set("sv_maxclients", "1");
    Run("map room");
    CSVClient& slot = Spawned(0);
    TakeCalls();
    TakeConsole();
    const std::vector<uint8_t> packet =
        Bytes({CLC_KEEPALIVE, CLC_PLAYERINFO, 200, CLC_DISCONNECT, 9});
    server.Parse(slot, packet);
    EXPECT_EQ("info 1; disconnect 1; shutdown", TakeCalls());
    const std::string console = TakeConsole();
    EXPECT_NE(std::string::npos,
              console.find("Server: Shutdown due ClientDisconnect: LastMessage: 11\n"
                           "Server: MessageLen: 5\nServer: ReadCount: 2\n"))
        << console;
    EXPECT_EQ(std::string(packet.begin(), packet.end()), dir.ReadFile("system/netmsg.dmp"));
    EXPECT_EQ(CServer::MAP_KIND_NONE, server.GetPlayKind());
    EXPECT_EQ(0, server.GetClientCount());
    EXPECT_EQ(nullptr, server.GetWorld());
}

// An entity whose creation does not fit in the channel stays unknown, and the client is
// not told that precaching is done.
TEST_F(ServerConnect, ARefusedCreationIsNotKnownAndPrecacheIsNotDone)
{
    auto* world = static_cast<CSVWorld*>(server.GetWorld());
    auto* entity = static_cast<CSVEntity*>(world->CreateEntity("big", true));
    ASSERT_NE(nullptr, entity);
    entity->entityIndex = 9;
    world->SetEntitySlot(8, entity);
    CObjectStates* states = server.GetBaseline().AllocStates(9);
    states->UseState(1);
    for (int i = 0; i < 1100; ++i)
        states->WriteLong(1, i);
    CSVClient& slot = Connect(0);
    server.Parse(slot, Bytes({CLC_PRECACHE}) + Long(server.GetLevelId()));
    EXPECT_EQ(0, slot.channel.GetPendingLength());
    EXPECT_EQ(0, entity->ClientKnows(0));
}
