/*
 * Sends packets between channels of one process and checks what GetPacket hands to the reader. The
 * fixture owns the three channels and registers itself as both loopback ends, so the code under
 * test finds its sources through the fixture's getters. A sender leaves its packet in its own
 * channel's packet message, and the reader fills the caller's message and empties that source. A
 * client read pass starts with ResetLoopbackReceiveCount and then yields at most one server reply
 * followed by one slot packet.
 */
#include "NetTestKit.h"

#include "network/NetworkLoopback.h"

using Bytes8 = std::vector<uint8_t>;

// The three channels of one process's game: the client's, the server's own and client
// slot 0's, joined through the loopback ends the client and the server install.
class Loopback : public NetTest, public CLoopbackClientEnd, public CLoopbackServerEnd
{
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        SetupLoopback(client, NET_CHANNEL_CLIENT);
        SetupLoopback(server, NET_CHANNEL_SERVER);
        SetupLoopback(slot, NET_CHANNEL_SLOT_LOOPBACK);
        SetLoopbackClientEnd(this);
        SetLoopbackServerEnd(this);
        in.Alloc(NET_PACKET_SIZE);
    }
    // The installed ends point at this fixture and outlive it, so both are cleared before the
    // fixture is destroyed.
    void TearDown() override
    {
        SetLoopbackClientEnd(nullptr);
        SetLoopbackServerEnd(nullptr);
        NetTest::TearDown();
    }
    NetChannel* GetClientChannel() override { return &client; }
    NetChannel* GetServerChannel() override { return &server; }
    // Null stands for a slot 0 without a client, which lets a packet wait in the slot while the
    // client cannot reach it.
    NetChannel* GetConnectedSlotChannel() override { return slotConnected ? &slot : nullptr; }

    // The server's out-of-band reply, waiting in its own channel.
    void ServerReplies(uint8_t op)
    {
        NetworkMessage msg;
        Fill(msg, {op});
        const IPaddress to = client.GetRemoteAddress();
        ASSERT_TRUE(server.SendOutOfBand(&msg, &to));
    }
    // A sequenced packet of slot 0, waiting in its channel.
    void SlotSends(uint8_t op)
    {
        NetworkMessage msg;
        Fill(msg, {op});
        // AddUnreliable only queues the byte; SendPacket then builds the packet with its header in
        // front, so the op ends up last.
        slot.AddUnreliable(&msg);
        ASSERT_TRUE(slot.SendPacket(0.0f));
    }
    // One read pass of the client: every packet it takes, first byte after the header.
    std::vector<int> ClientReadPass()
    {
        client.ResetLoopbackReceiveCount();
        std::vector<int> got;
        IPaddress from;
        // The limit of 5 lies above the two packets a pass may give, so a reader that fails to
        // stop shows up as extra entries instead of an endless loop.
        for (int i = 0; i < 5 && client.GetPacket(&in, &from); ++i)
        {
            const Bytes8 bytes = Bytes(in);
            got.push_back(bytes.empty() ? -1 : bytes.back());
            EXPECT_EQ(0, in.GetReadPos());
        }
        return got;
    }

    NetChannel client, server, slot;
    bool slotConnected = true;
    NetworkMessage in;
};

TEST_F(Loopback, AReadPassTakesOneReplyThenOnePacketOfSlotZero)
{
    struct Case
    {
        const char* name;
        bool reply, slotPacket, connected;
        std::vector<int> got;
    };
    const Case cases[] = {
        {"both", true, true, true, {'o', 's'}},
        {"only the reply", true, false, true, {'o'}},
        {"only the slot", false, true, true, {'s'}},
        {"slot not connected", true, true, false, {'o'}},
        {"nothing", false, false, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The sources keep their content between cases. The packet left by "slot not connected"
        // would otherwise turn up in "nothing".
        server.GetPacketMessage().Clear();
        slot.GetPacketMessage().Clear();
        slotConnected = c.connected;
        if (c.reply)
            ServerReplies('o');
        if (c.slotPacket)
            SlotSends('s');
        EXPECT_EQ(c.got, ClientReadPass());
        // What was taken is gone; what was not waits for the next pass.
        EXPECT_EQ(0, server.GetPacketMessage().GetLength());
        EXPECT_EQ(c.slotPacket && !c.connected, slot.GetPacketMessage().GetLength() > 0);
    }
}

TEST_F(Loopback, ASecondReplyWaitsForTheNextPass)
{
    ServerReplies('1');
    SlotSends('s');
    client.ResetLoopbackReceiveCount();
    IPaddress from;
    ASSERT_TRUE(client.GetPacket(&in, &from));
    EXPECT_EQ('1', Bytes(in).back());
    ServerReplies('2'); // written while the pass is still reading
    // The pass has already had its one reply, so '2' stays in the server's channel and the slot's
    // packet comes next.
    ASSERT_TRUE(client.GetPacket(&in, &from));
    EXPECT_EQ('s', Bytes(in).back());
    EXPECT_FALSE(client.GetPacket(&in, &from));
    EXPECT_EQ(2, client.GetLoopbackReceiveCount());

    EXPECT_EQ(std::vector<int>{'2'}, ClientReadPass());
}

TEST_F(Loopback, AnInactiveServerChannelGivesNothing)
{
    // The slot is connected and has a packet, yet the client gets nothing without an active server
    // channel.
    SlotSends('s');
    server.Close();
    EXPECT_EQ(std::vector<int>{}, ClientReadPass());
    SetLoopbackServerEnd(nullptr);
    EXPECT_EQ(std::vector<int>{}, ClientReadPass());
}

TEST_F(Loopback, TheServersChannelReadsWhatTheClientSent)
{
    NetworkMessage msg;
    Fill(msg, {3});
    const IPaddress to = client.GetRemoteAddress();
    ASSERT_TRUE(client.SendOutOfBand(&msg, &to));
    IPaddress from;
    ASSERT_TRUE(server.GetPacket(&in, &from));
    EXPECT_EQ(Bytes8({0xFF, 0xFF, 0xFF, 0xFF, 3}), Bytes(in));
    EXPECT_TRUE(NetChannel::CompareAddressAndPort(to, from));
    EXPECT_EQ(0, client.GetPacketMessage().GetLength());
    EXPECT_FALSE(server.GetPacket(&in, &from)); // taken

    Fill(msg, {'c'});
    client.AddUnreliable(&msg);
    client.SendPacket(0.0f);
    ASSERT_TRUE(server.GetPacket(&in, &from));
    EXPECT_EQ(Header(1, 0, {'c'}), Bytes(in));

    client.SendPacket(5.0f); // idle packet
    client.Close();
    EXPECT_FALSE(server.GetPacket(&in, &from));
    SetLoopbackClientEnd(nullptr);
    EXPECT_FALSE(server.GetPacket(&in, &from));
}

TEST_F(Loopback, ASlotChannelOnlySends)
{
    // A reply is waiting during all three reads, so the refusals come from the reader: a slot
    // channel, a null message and a message without a packet.
    ServerReplies('o');
    IPaddress from;
    EXPECT_FALSE(slot.GetPacket(&in, &from));
    EXPECT_FALSE(client.GetPacket(nullptr, &from));
    NetworkMessage none;
    EXPECT_FALSE(client.GetPacket(&none, &from));
}

TEST_F(Loopback, ALargerPacketIsCutToTheReadersCapacity)
{
    NetworkMessage msg;
    FillN(msg, 100, 'x');
    slot.AddUnreliable(&msg);
    slot.SendPacket(0.0f);
    NetworkMessage small;
    ASSERT_TRUE(small.Alloc(50));
    client.ResetLoopbackReceiveCount();
    IPaddress from;
    ASSERT_TRUE(client.GetPacket(&small, &from));
    // The 100 bytes and their header exceed the 50 available, and the read still succeeds with the
    // first part.
    EXPECT_EQ(50, small.GetLength());
}
