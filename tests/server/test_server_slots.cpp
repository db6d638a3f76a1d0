// The server's client slots: their set-up, time-outs and drops, and which packets reach
// a slot.
#include "CaptureConsole.h"
#include "RunTree.h"
#include "CoreSystems.h"

#include "network/NetProtocol.h"
#include "network/NetworkSubsystem.h"
#include "server/SVClient.h"
#include "server/Server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{

class ServerSlots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core.varSystem.CreateVar("sv_maxclients", "8", 4, nullptr);
        ASSERT_TRUE(server.Init());
        ASSERT_TRUE(server.CreateClientSlots());
        ASSERT_EQ(8, server.GetClientCount());
    }
    void TearDown() override
    {
        server.Shutdown();
        core.varSystem.ReleaseOwner(&server);
    }
    // A loopback slot in the given state that last heard its client at `last`.
    CSVClient& Slot(int i, int state, float last)
    {
        CSVClient& slot = *server.GetClient(i);
        EXPECT_TRUE(
            slot.Init(nullptr, nullptr, SDL_SwapBE32(0x7F000001), uint16_t(4000 + i), false));
        slot.state = state;
        slot.lastReceiveTime = last;
        return slot;
    }

    CoreSystems core;
    CaptureConsole console;
    CServer server;
};

} // namespace

TEST_F(ServerSlots, ANewSlotIsFreeAndItsSetUpResetsIt)
{
    CSVClient& slot = *server.GetClient(0);
    EXPECT_EQ(CSVClient::STATE_FREE, slot.state);
    EXPECT_EQ(nullptr, server.GetClient(8));
    EXPECT_EQ(nullptr, server.GetClient(-1));
    slot.challenge = 9;
    slot.clientId = 3;
    slot.acknowledgedFrame = 40;
    slot.lastReceiveTime = 7.0f;
    ASSERT_TRUE(slot.Init(nullptr, nullptr, 0x0100007F, 5555, false));
    EXPECT_TRUE(slot.channel.IsActive());
    EXPECT_TRUE(slot.channel.IsLoopback());
    EXPECT_EQ(NET_CHANNEL_SLOT_LOOPBACK, slot.channel.GetChannelNumber());
    EXPECT_EQ(5555, slot.address.port);
    EXPECT_EQ(0, slot.challenge);
    EXPECT_EQ(0, slot.clientId);
    EXPECT_EQ(-1, slot.acknowledgedFrame);
    EXPECT_EQ(0.0f, slot.lastReceiveTime);
    EXPECT_EQ(NET_PACKET_SIZE, slot.scriptIn.GetCapacity());
    EXPECT_EQ(NET_PACKET_SIZE, slot.scriptOut.GetCapacity());
    slot.Close();
    EXPECT_EQ(CSVClient::STATE_ZOMBIE, slot.state);
    EXPECT_FALSE(slot.channel.IsActive());
    EXPECT_EQ(-1, slot.scriptIn.GetLength());
}

struct TimeoutCase
{
    const char* what;
    int state;
    float last; // relative to now
    int stateAfter;
    float lastAfter; // relative to now
    bool disconnectQueued;
};

// sv_timeout 125 and sv_zombietime 3 by default; now is 200 s of running time.
TEST_F(ServerSlots, TimeOutsFreeZombiesAndDropSilentClients)
{
    const int Z = CSVClient::STATE_ZOMBIE, C = CSVClient::STATE_CONNECTED,
              S = CSVClient::STATE_SPAWNED, F = CSVClient::STATE_FREE;
    const TimeoutCase cases[] = {
        {"connected, silent too long", C, -126, Z, -126, true},
        {"spawned, silent too long", S, -126, Z, -126, true},
        {"connected, within the time-out", C, -124, C, -124, false},
        {"zombie past its time", Z, -4, F, -4, false},
        {"zombie within its time", Z, -2, Z, -2, false},
        {"connected, clock went back", C, 1000, C, 0, false},
        {"zombie, clock went back", Z, 1000, Z, 0, false},
        {"free", F, -1000, F, -1000, false},
    };
    server.CreateMultiplayerServer();
    ASSERT_EQ(CServer::MODE_MULTIPLAYER, server.GetNetworkMode());
    server.Tick(200.0f);
    const float now = server.RunningTime();
    ASSERT_EQ(200.0f, now);
    for (int i = 0; i < 8; ++i)
        Slot(i, cases[i].state, now + cases[i].last);
    server.CheckTimeouts();
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(cases[i].what);
        const CSVClient& slot = *server.GetClient(i);
        EXPECT_EQ(cases[i].stateAfter, slot.state);
        EXPECT_EQ(now + cases[i].lastAfter, slot.lastReceiveTime);
        EXPECT_EQ(cases[i].disconnectQueued ? 1 : 0, slot.channel.GetPendingLength());
    }
}

TEST_F(ServerSlots, ASinglePlayerServerTimesNobodyOut)
{
    ASSERT_EQ(CServer::MODE_SINGLE_PLAYER, server.GetNetworkMode());
    server.Tick(500.0f);
    Slot(0, CSVClient::STATE_CONNECTED, 0.0f);
    Slot(1, CSVClient::STATE_ZOMBIE, 0.0f);
    server.CheckTimeouts();
    EXPECT_EQ(CSVClient::STATE_CONNECTED, server.GetClient(0)->state);
    EXPECT_EQ(CSVClient::STATE_ZOMBIE, server.GetClient(1)->state);
}

// The disconnect message leaves with the channel's next packet; a silent drop sends
// nothing.
TEST_F(ServerSlots, ADroppedClientGetsTheDisconnectMessageUnlessSilent)
{
    CSVClient& loud = Slot(0, CSVClient::STATE_CONNECTED, 0.0f);
    CSVClient& silent = Slot(1, CSVClient::STATE_CONNECTED, 0.0f);
    server.DropClient(loud, false);
    server.DropClient(silent, true);
    EXPECT_EQ(CSVClient::STATE_ZOMBIE, loud.state);
    EXPECT_EQ(CSVClient::STATE_ZOMBIE, silent.state);
    EXPECT_EQ(0, silent.channel.GetPendingLength());
    ASSERT_TRUE(loud.channel.IsActive());
    ASSERT_TRUE(loud.channel.SendPacket(1.0f));
    NetworkMessage& sent = loud.channel.GetPacketMessage();
    ASSERT_EQ(NET_HEADER_SIZE + 1, sent.GetLength());
    EXPECT_EQ(SVC_DISCONNECT, sent.GetData()[NET_HEADER_SIZE]);
}

// Over UDP: a packet from another port of the client's host never reaches its slot; one
// from the client's own port does and counts as hearing from it.
TEST(ServerSlotsUdp, OnlyTheClientsHostAndPortReachItsSlot)
{
    CoreSystems core;
    CaptureConsole console;
    CNetworkSubsystem network;
    ASSERT_TRUE(network.Init());
    core.varSystem.CreateVar("engine", "dedicated", 0, nullptr);
    core.varSystem.CreateVar("sv_maxclients", "2", 4, nullptr);
    const uint16_t port = uint16_t(FreeUdpPort());
    ASSERT_NE(0, port);
    core.varSystem.CreateVar("sv_port", "29200", 2, nullptr);
    core.varSystem.ForceSetVar("sv_port", std::to_string(port).c_str());
    {
        CServer server;
        ASSERT_TRUE(server.Init());
        ASSERT_TRUE(server.CreateClientSlots());
        UDPsocket mine = SDLNet_UDP_Open(0);
        UDPsocket other = SDLNet_UDP_Open(0);
        ASSERT_TRUE(mine && other);
        const IPaddress* mineAddress = SDLNet_UDP_GetPeerAddress(mine, -1);
        CSVClient& slot = *server.GetClient(0);
        ASSERT_TRUE(slot.Init(nullptr, server.GetSocket(), SDL_SwapBE32(0x7F000001),
                              mineAddress->port, true));
        slot.state = CSVClient::STATE_CONNECTED;
        server.Tick(5.0f);

        UDPpacket* packet = SDLNet_AllocPacket(NET_PACKET_SIZE);
        IPaddress to;
        SDLNet_ResolveHost(&to, "127.0.0.1", port);
        // Sequence 1, acknowledgement 0, a keep-alive.
        const uint8_t bytes[] = {1, 0, 0, 0, 0, 0, 0, 0, CLC_KEEPALIVE};
        const auto send = [&](UDPsocket from)
        {
            std::copy(std::begin(bytes), std::end(bytes), packet->data);
            packet->len = int(sizeof bytes);
            packet->address = to;
            ASSERT_EQ(1, SDLNet_UDP_Send(from, -1, packet));
            bool read = false;
            for (int i = 0; i < 200 && !read; ++i)
            {
                read = server.ReadPackets();
                if (!read)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_TRUE(read);
        };

        send(other);
        EXPECT_EQ(0u, slot.channel.GetIncomingSequence());
        EXPECT_EQ(0.0f, slot.lastReceiveTime);
        send(mine);
        EXPECT_EQ(1u, slot.channel.GetIncomingSequence());
        EXPECT_EQ(5.0f, slot.lastReceiveTime);

        SDLNet_FreePacket(packet);
        SDLNet_UDP_Close(mine);
        SDLNet_UDP_Close(other);
        server.Shutdown();
        core.varSystem.ReleaseOwner(&server);
    }
    network.Shutdown();
    core.varSystem.ReleaseOwner(&network);
}

// Broadcasts reach the connected and spawned slots only, in the part of the channel
// they belong to.
TEST_F(ServerSlots, BroadcastsReachConnectedAndSpawnedSlots)
{
    Slot(0, CSVClient::STATE_CONNECTED, 0.0f);
    Slot(1, CSVClient::STATE_SPAWNED, 0.0f);
    Slot(2, CSVClient::STATE_ZOMBIE, 0.0f);
    Slot(3, CSVClient::STATE_FREE, 0.0f);
    server.BroadcastText("%s", "");
    server.BroadcastText("reconnect %d", 2);
    server.BroadcastReliableOp(SVC_RECONNECT);
    const int text = 1 + int(sizeof "reconnect 2");
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        CSVClient& slot = *server.GetClient(i);
        EXPECT_EQ(i < 2 ? text + 1 : 0, slot.channel.GetPendingLength());
        if (i >= 2)
            continue;
        // The reliable op leaves first, then the text.
        ASSERT_TRUE(slot.channel.SendPacket(1.0f));
        const NetworkMessage& sent = slot.channel.GetPacketMessage();
        ASSERT_EQ(NET_HEADER_SIZE + 1 + text, sent.GetLength());
        const uint8_t* body = sent.GetData() + NET_HEADER_SIZE;
        EXPECT_EQ(SVC_RECONNECT, body[0]);
        EXPECT_EQ(SVC_COMMAND, body[1]);
        EXPECT_STREQ("reconnect 2", reinterpret_cast<const char*>(body + 2));
    }
}

// The in-process client reads the server's own channel and slot 0's through the
// loopback's server end, which the server installs while it lives.
TEST_F(ServerSlots, TheLoopbackReachesTheServerAndItsFirstConnectedSlot)
{
    EXPECT_EQ(static_cast<CLoopbackServerEnd*>(&server), GetLoopbackServerEnd());
    EXPECT_EQ(nullptr, server.GetLocalClientChannel());
    CSVClient& first = Slot(0, CSVClient::STATE_ZOMBIE, 0.0f);
    EXPECT_EQ(nullptr, server.GetConnectedSlotChannel());
    first.state = CSVClient::STATE_CONNECTED;
    EXPECT_EQ(&first.channel, server.GetConnectedSlotChannel());

    struct ClientEnd : CLoopbackClientEnd
    {
        NetChannel channel;
        NetChannel* GetClientChannel() override { return &channel; }
    } client;
    IPaddress serverAddress = {CCommBase::LOOPBACK_HOST, CCommBase::LOOPBACK_PORT};
    ASSERT_TRUE(client.channel.Setup(nullptr, nullptr, serverAddress, NET_CHANNEL_CLIENT, true));
    SetLoopbackClientEnd(&client);
    NetworkMessage request;
    ASSERT_TRUE(request.Alloc(NET_PACKET_SIZE));
    WriteNetOp(request, OOB_CHALLENGE);
    ASSERT_TRUE(client.channel.SendOutOfBandToRemote(&request));

    EXPECT_TRUE(server.ReadPackets());
    EXPECT_FALSE(server.ReadPackets()); // the request was taken once
    NetworkMessage reply;
    ASSERT_TRUE(reply.Alloc(NET_PACKET_SIZE));
    IPaddress from;
    client.channel.ResetLoopbackReceiveCount();
    ASSERT_TRUE(client.channel.GetPacket(&reply, &from));
    ASSERT_TRUE(ReadOutOfBandMark(reply));
    EXPECT_EQ(OOB_CHALLENGE, reply.ReadByte());
    SetLoopbackClientEnd(nullptr);

    server.Shutdown();
    EXPECT_EQ(nullptr, GetLoopbackServerEnd());
    ASSERT_TRUE(server.Init()); // TearDown shuts it down again
}
