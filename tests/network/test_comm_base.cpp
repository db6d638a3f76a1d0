#include "NetTestKit.h"

#include "network/CommBase.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{

// An endpoint on a UDP socket of a free port (or on the loopback) that records what its
// read pass hands it.
class RecordingEnd : public CCommBase
{
public:
    enum class Kind
    {
        Udp,
        Loopback,
        Fail
    };
    explicit RecordingEnd(Kind kind) : kind(kind) {}

    CWorld* CreateWorld() override { return nullptr; }
    bool OpenSocket() override
    {
        ++opens;
        if (kind == Kind::Fail)
            return false;
        if (socketOpen)
            return true;
        if (kind == Kind::Loopback)
        {
            remoteAddress = {LOOPBACK_HOST, LOOPBACK_PORT};
            if (!channel.Setup(nullptr, nullptr, remoteAddress, NET_CHANNEL_SERVER, true))
                return false;
            socketOpen = true;
            return true;
        }
        socket = SDLNet_UDP_Open(0);
        if (!socket)
            return false;
        socketSet = SDLNet_AllocSocketSet(1);
        SDLNet_UDP_AddSocket(socketSet, socket);
        boundChannel = 0;
        const IPaddress* local = SDLNet_UDP_GetPeerAddress(socket, -1);
        port = SDL_SwapBE16(local->port);
        if (!channel.Setup(socketSet, socket, remoteAddress, NET_CHANNEL_SERVER, false))
            return false;
        socketOpen = true;
        return true;
    }
    bool ReadPackets() override { return ReadPass(channel); }
    void SendPackets() override {}
    bool ConnectionlessPacket() override
    {
        outOfBand.push_back(in.ReadString());
        senders.push_back(senderAddress);
        return true;
    }
    void SequencedPacket() override
    {
        sequencedAt.push_back(in.GetReadPos());
        sequencedLength.push_back(in.GetLength());
    }
    NetworkMessage& Out() { return out; }
    NetworkMessage& In() { return in; }

    Kind kind;
    int opens = 0;
    uint16_t port = 0;
    std::vector<std::string> outOfBand;
    std::vector<IPaddress> senders;
    std::vector<int> sequencedAt;
    std::vector<int> sequencedLength;
};

class CommBase : public NetTest
{
protected:
    void TearDown() override
    {
        if (sender)
            SDLNet_UDP_Close(sender);
        NetTest::TearDown();
    }
    // Sends raw bytes to the endpoint's port from a socket of our own.
    void SendTo(uint16_t port, const std::vector<uint8_t>& bytes)
    {
        if (!sender)
            sender = SDLNet_UDP_Open(0);
        ASSERT_NE(nullptr, sender);
        UDPpacket* packet = SDLNet_AllocPacket(NET_PACKET_SIZE);
        ASSERT_NE(nullptr, packet);
        std::copy(bytes.begin(), bytes.end(), packet->data);
        packet->len = int(bytes.size());
        packet->address = LocalAddress(port);
        EXPECT_EQ(1, SDLNet_UDP_Send(sender, -1, packet));
        SDLNet_FreePacket(packet);
    }
    uint16_t SenderPort() { return SDL_SwapBE16(SDLNet_UDP_GetPeerAddress(sender, -1)->port); }
    // Read passes until `count` packets arrived in all; bounded in passes and time.
    static void ReadUntil(RecordingEnd& end, size_t count)
    {
        for (int i = 0; i < 500 && end.outOfBand.size() + end.sequencedAt.size() < count; ++i)
        {
            end.ReadPackets();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    UDPsocket sender = nullptr;
};

std::vector<uint8_t> OutOfBand(const std::string& text)
{
    std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF};
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

} // namespace

TEST_F(CommBase, InitAllocatesBothMessagesAndOpensTheSocketShutdownReleasesAll)
{
    RecordingEnd end(RecordingEnd::Kind::Udp);
    ASSERT_TRUE(end.Init());
    EXPECT_EQ(1, end.opens);
    EXPECT_EQ(NET_PACKET_SIZE, end.In().GetCapacity());
    EXPECT_EQ(NET_PACKET_SIZE, end.Out().GetCapacity());
    EXPECT_TRUE(end.IsSocketOpen());
    EXPECT_NE(nullptr, end.GetSocket());
    EXPECT_TRUE(end.GetChannel().IsActive());

    end.Shutdown();
    EXPECT_FALSE(end.IsSocketOpen());
    EXPECT_EQ(nullptr, end.GetSocket());
    EXPECT_FALSE(end.GetChannel().IsActive());
    EXPECT_EQ(-1, end.In().GetLength());
    EXPECT_EQ(-1, end.Out().GetLength());
    // Closing again is harmless.
    end.CloseSocket();
    varSystem().ReleaseOwner(&end);
}

TEST_F(CommBase, AFailedOpenFailsInitAndShutdownStillFreesTheMessages)
{
    RecordingEnd end(RecordingEnd::Kind::Fail);
    EXPECT_FALSE(end.Init());
    EXPECT_FALSE(end.IsSocketOpen());
    EXPECT_EQ(NET_PACKET_SIZE, end.In().GetCapacity());
    end.Shutdown();
    EXPECT_EQ(-1, end.In().GetLength());
    EXPECT_EQ(-1, end.Out().GetLength());
    varSystem().ReleaseOwner(&end);
}

TEST_F(CommBase, ALoopbackEndpointIsOpenWithoutASocketAndClosesItsChannel)
{
    RecordingEnd end(RecordingEnd::Kind::Loopback);
    ASSERT_TRUE(end.Init());
    EXPECT_TRUE(end.IsSocketOpen());
    EXPECT_EQ(nullptr, end.GetSocket());
    EXPECT_EQ(CCommBase::LOOPBACK_PORT, end.GetRemoteAddress().port);
    EXPECT_TRUE(end.GetChannel().IsLoopback());
    // Nothing installed on the other side: a read pass finds nothing.
    EXPECT_FALSE(end.ReadPackets());
    end.CloseSocket();
    EXPECT_FALSE(end.IsSocketOpen());
    EXPECT_FALSE(end.GetChannel().IsActive());
    // Not open any more: the read pass of a closed channel returns at once.
    EXPECT_FALSE(end.ReadPackets());
    end.Shutdown();
    varSystem().ReleaseOwner(&end);
}

// Each packet goes one way by its first four bytes: the -1 mark to the out-of-band
// handler (mark consumed), anything else, also a packet too short for the mark, rewound
// to the sequenced handler; one pass takes every packet waiting.
TEST_F(CommBase, AReadPassSortsEveryWaitingPacketByItsMark)
{
    RecordingEnd end(RecordingEnd::Kind::Udp);
    ASSERT_TRUE(end.Init());
    ASSERT_NE(0, end.port);

    EXPECT_FALSE(end.ReadPackets());
    SendTo(end.port, OutOfBand("getchallenge"));
    SendTo(end.port, {1, 0, 0, 0, 0, 0, 0, 0, 7});
    SendTo(end.port, {0xFF, 0xFF, 0xFF});
    SendTo(end.port, OutOfBand("connect"));
    ReadUntil(end, 4);

    EXPECT_EQ((std::vector<std::string>{"getchallenge", "connect"}), end.outOfBand);
    EXPECT_EQ((std::vector<int>{0, 0}), end.sequencedAt);
    EXPECT_EQ((std::vector<int>{9, 3}), end.sequencedLength);
    ASSERT_EQ(2u, end.senders.size());
    for (const IPaddress& from : end.senders)
    {
        EXPECT_EQ(SDL_SwapBE32(0x7F000001), from.host);
        EXPECT_EQ(SenderPort(), SDL_SwapBE16(from.port));
    }
    EXPECT_FALSE(end.ReadPackets());
    end.Shutdown();
    varSystem().ReleaseOwner(&end);
}

// The destructor of an endpoint left open closes its socket: its port is free again.
TEST_F(CommBase, DestroyingAnOpenEndpointReleasesItsPort)
{
    uint16_t port = 0;
    {
        RecordingEnd end(RecordingEnd::Kind::Udp);
        ASSERT_TRUE(end.Init());
        port = end.port;
        varSystem().ReleaseOwner(&end);
    }
    UDPsocket again = SDLNet_UDP_Open(port);
    EXPECT_NE(nullptr, again);
    if (again)
        SDLNet_UDP_Close(again);
}
