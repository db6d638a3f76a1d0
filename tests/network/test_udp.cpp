#include "NetTestKit.h"

#include "network/NetProtocol.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

// A client and a server slot over two real SDL_net sockets on 127.0.0.1, each on a free
// port the system chose.
class Udp : public NetTest
{
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        for (int i = 0; i < 2; ++i)
        {
            sockets[i] = SDLNet_UDP_Open(0);
            ASSERT_NE(nullptr, sockets[i]) << SDLNet_GetError();
            sets[i] = SDLNet_AllocSocketSet(1);
            ASSERT_NE(nullptr, sets[i]);
            ASSERT_EQ(1, SDLNet_UDP_AddSocket(sets[i], sockets[i]));
            const IPaddress* local = SDLNet_UDP_GetPeerAddress(sockets[i], -1);
            ASSERT_NE(nullptr, local);
            addresses[i] = LocalAddress(SDL_SwapBE16(local->port));
            ASSERT_NE(0, addresses[i].port);
        }
        // The client sends on its socket's channel 1, bound to the server.
        ASSERT_EQ(1, SDLNet_UDP_Bind(sockets[0], 1, &addresses[1]));
        ASSERT_TRUE(client.Setup(sets[0], sockets[0], addresses[1], NET_CHANNEL_CLIENT, false));
        ASSERT_TRUE(slot.Setup(sets[1], sockets[1], addresses[0], NET_CHANNEL_SERVER, false));
    }
    void TearDown() override
    {
        client.Close();
        slot.Close();
        for (int i = 0; i < 2; ++i)
        {
            if (sets[i])
                SDLNet_FreeSocketSet(sets[i]);
            if (sockets[i])
                SDLNet_UDP_Close(sockets[i]);
        }
        NetTest::TearDown();
    }

    // Waits a little for a datagram (the loopback interface delivers at once, but the
    // loop must not depend on it); bounded.
    bool Receive(NetChannel& channel, NetworkMessage& in, IPaddress& from)
    {
        for (int i = 0; i < 200; ++i)
        {
            if (channel.GetPacket(&in, &from))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    UDPsocket sockets[2] = {nullptr, nullptr};
    SDLNet_SocketSet sets[2] = {nullptr, nullptr};
    IPaddress addresses[2];
    NetChannel client, slot;
};

TEST_F(Udp, OutOfBandMessagesReachThePeerWithTheSendersAddress)
{
    NetworkMessage msg;
    ASSERT_TRUE(msg.Alloc(NET_PACKET_SIZE));
    ASSERT_TRUE(WriteNetOp(msg, OOB_CHALLENGE));
    ASSERT_TRUE(client.SendOutOfBandToRemote(&msg));

    NetworkMessage in;
    ASSERT_TRUE(in.Alloc(NET_PACKET_SIZE));
    IPaddress from;
    ASSERT_TRUE(Receive(slot, in, from));
    EXPECT_TRUE(NetChannel::CompareAddressAndPort(addresses[0], from));
    EXPECT_TRUE(ReadOutOfBandMark(in));
    EXPECT_EQ(OOB_CHALLENGE, in.ReadByte());
    EXPECT_EQ(-1, in.ReadByte());

    msg.Clear();
    WriteNetLong(msg, OOB_CHALLENGE, 4242);
    ASSERT_TRUE(slot.SendOutOfBand(&msg, &from));
    ASSERT_TRUE(Receive(client, in, from));
    EXPECT_TRUE(NetChannel::CompareAddressAndPort(addresses[1], from));
    EXPECT_TRUE(ReadOutOfBandMark(in));
    EXPECT_EQ(OOB_CHALLENGE, in.ReadByte());
    EXPECT_EQ(4242, in.ReadLong());

    IPaddress none;
    EXPECT_FALSE(client.GetPacket(&in, &none)); // nothing more waits
}

// The same traffic as over the in-process link: reliable messages both ways exactly once
// and in order, unreliable ones at most once, until both channels are idle.
TEST_F(Udp, ReliableAndUnreliableTrafficBothWays)
{
    NetChannel* channels[2] = {&client, &slot};
    std::vector<int> reliableGot[2], unreliableGot[2];
    int nextReliable[2] = {0, 0};
    constexpr int total = 120;
    NetworkMessage msg, in;
    ASSERT_TRUE(msg.Alloc(NET_PACKET_SIZE));
    ASSERT_TRUE(in.Alloc(NET_PACKET_SIZE));
    int frame = 0;
    for (; frame < 3000; ++frame)
    {
        const float now = frame * 0.01f;
        for (int side = 0; side < 2; ++side)
        {
            NetChannel& channel = *channels[side];
            IPaddress from;
            while (channel.GetPacket(&in, &from))
            {
                EXPECT_TRUE(NetChannel::CompareAddressAndPort(addresses[1 - side], from));
                if (!channel.Process(in, now))
                    continue;
                for (int op = in.ReadByte(); op != -1; op = in.ReadByte())
                {
                    const int id = in.ReadLong();
                    if (op == 'R')
                    {
                        const int n = in.ReadShort();
                        for (int i = 0; i < n; ++i)
                            EXPECT_EQ(id & 0xFF, in.ReadByte());
                        reliableGot[side].push_back(id);
                    }
                    else
                    {
                        EXPECT_EQ('U', op);
                        unreliableGot[side].push_back(id);
                    }
                }
            }
            while (nextReliable[side] < total)
            {
                msg.Clear();
                msg.WriteByte('R');
                msg.WriteLong(nextReliable[side]);
                msg.WriteShort(500);
                for (int i = 0; i < 500; ++i)
                    msg.WriteByte(nextReliable[side] & 0xFF);
                if (!channel.AddReliable(&msg))
                    break;
                ++nextReliable[side];
            }
            msg.Clear();
            msg.WriteByte('U');
            msg.WriteLong(frame);
            channel.AddUnreliable(&msg);
            ASSERT_TRUE(channel.SendPacket(now));
        }
        if (int(reliableGot[0].size()) == total && int(reliableGot[1].size()) == total &&
            client.GetInFlightLength() == 0 && slot.GetInFlightLength() == 0)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_LT(frame, 3000) << "traffic did not complete";
    std::vector<int> expected(total);
    for (int i = 0; i < total; ++i)
        expected[i] = i;
    for (int side = 0; side < 2; ++side)
    {
        SCOPED_TRACE(side);
        EXPECT_EQ(expected, reliableGot[side]);
        ASSERT_FALSE(unreliableGot[side].empty());
        for (size_t i = 1; i < unreliableGot[side].size(); ++i)
            EXPECT_LT(unreliableGot[side][i - 1], unreliableGot[side][i]);
    }
}

// A datagram longer than a packet is dropped whole, never taken cut short; those that
// fit, up to the full packet size, arrive intact and in order around it.
TEST_F(Udp, DatagramsLongerThanAPacketAreDropped)
{
    Set("net_showdrop", "1");
    const int sizes[] = {NET_PACKET_SIZE + 1, 16, 9000, NET_PACKET_SIZE, 65000, 1};
    UDPpacket* raw = SDLNet_AllocPacket(65000);
    ASSERT_NE(nullptr, raw);
    for (int size : sizes)
    {
        std::memset(raw->data, size & 0xFF, size_t(size));
        raw->len = size;
        raw->address = addresses[1];
        ASSERT_EQ(1, SDLNet_UDP_Send(sockets[0], -1, raw)) << size;
    }
    SDLNet_FreePacket(raw);

    NetworkMessage in;
    ASSERT_TRUE(in.Alloc(NET_PACKET_SIZE));
    IPaddress from;
    for (int size : {16, NET_PACKET_SIZE, 1})
    {
        ASSERT_TRUE(Receive(slot, in, from)) << size;
        EXPECT_TRUE(NetChannel::CompareAddressAndPort(addresses[0], from));
        ASSERT_EQ(size, in.GetLength());
        EXPECT_EQ(std::string(size_t(size), char(size & 0xFF)),
                  std::string(reinterpret_cast<const char*>(in.GetData()), size_t(size)));
    }
    EXPECT_FALSE(slot.GetPacket(&in, &from)) << "nothing more waits";
    const std::string printed = TakeConsole();
    size_t drops = 0;
    for (size_t at = printed.find("Oversized packet"); at != std::string::npos;
         at = printed.find("Oversized packet", at + 1))
        ++drops;
    EXPECT_EQ(3u, drops) << printed;
}

TEST_F(Udp, AChannelWithoutASocketCannotSend)
{
    NetChannel orphan;
    ASSERT_TRUE(orphan.Setup(nullptr, nullptr, addresses[1], NET_CHANNEL_SERVER, false));
    NetworkMessage msg;
    FillN(msg, 3, 'x');
    orphan.AddUnreliable(&msg);
    EXPECT_FALSE(orphan.SendPacket(0.0f));
    EXPECT_FALSE(orphan.SendOutOfBandToRemote(&msg));
    NetworkMessage in;
    ASSERT_TRUE(in.Alloc(NET_PACKET_SIZE));
    IPaddress from;
    EXPECT_FALSE(orphan.GetPacket(&in, &from));
}
