/*
 * Drives a pair of loopback channels by hand and checks sequence numbers, the reliable block with
 * its toggle bit, the printed lines and out-of-band sends. A test queues messages on one side,
 * calls SendPacket, takes the built packet out of the channel and either hands it to the other
 * side's Process or drops it, which acts as loss. Packets are held as plain byte vectors in
 * between, so they can be compared with a handmade header, delivered late or delivered twice. Time
 * is an argument of each call, so no test waits on a clock.
 */
#include "NetTestKit.h"

using Bytes8 = std::vector<uint8_t>;

// The base SetUp has to run first, since it starts the network subsystem and sets its global. By
// convention of the tests a is the client end and b the server end, while msg is a scratch message
// that each use overwrites.
class Channel : public NetTest
{
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        SetupLoopback(a, NET_CHANNEL_CLIENT);
        SetupLoopback(b, NET_CHANNEL_SERVER);
    }
    NetChannel a, b;
    NetworkMessage msg;
};

TEST_F(Channel, SetupStartsFreshAndCloseForgetsThePacket)
{
    // Sequence numbers start at 1, so an incoming sequence of 0 means that nothing has been
    // received yet.
    EXPECT_TRUE(a.IsActive());
    EXPECT_EQ(1u, a.GetOutgoingSequence());
    EXPECT_EQ(0u, a.GetIncomingSequence());
    EXPECT_EQ(0, a.GetPacketMessage().GetLength());
    EXPECT_TRUE(a.IsIdle());

    FillN(msg, 5, 'r');
    a.AddReliable(&msg);
    a.SendPacket(0.0f);
    EXPECT_EQ(2u, a.GetOutgoingSequence());
    a.Close();
    EXPECT_FALSE(a.IsActive());
    // A length of -1 means the message has no buffer, as opposed to 0 for an empty one; Fill
    // relies on the same difference when it decides to allocate.
    EXPECT_EQ(-1, a.GetPacketMessage().GetLength());
    EXPECT_FALSE(a.SendPacket(0.0f));
    EXPECT_FALSE(a.Process(msg, 0.0f));

    // The block sent above had flipped the toggle to 1 and moved the sequence to 2. A second Setup
    // must undo both, or a new peer would misread the first block.
    SetupLoopback(a, NET_CHANNEL_CLIENT);
    EXPECT_EQ(1u, a.GetOutgoingSequence());
    EXPECT_TRUE(a.IsIdle());
    EXPECT_EQ(0, a.GetReliableToggle());
}

TEST_F(Channel, AnEmptyChannelSendsNothing)
{
    // Having nothing to send counts as success, and no sequence number is used up; 0.5 s is still
    // short of the one second after which an idle channel sends a bare header.
    EXPECT_TRUE(a.SendPacket(0.5f));
    EXPECT_EQ(0, a.GetPacketMessage().GetLength());
    EXPECT_EQ(1u, a.GetOutgoingSequence());
}

TEST_F(Channel, PacketLayoutCarriesHeaderReliableThenUnreliable)
{
    Fill(msg, {'R', '1'});
    ASSERT_TRUE(a.AddReliable(&msg));
    Fill(msg, {'U'});
    ASSERT_TRUE(a.AddUnreliable(&msg));
    EXPECT_EQ(3, a.GetPendingLength());
    ASSERT_TRUE(a.SendPacket(0.25f));
    // The top bit of the sequence word marks a packet that carries the reliable block. The block
    // comes before the unreliable bytes, and the header takes 8 bytes, two little-endian words.
    EXPECT_EQ(Header(0x80000001u, 0, {'R', '1', 'U'}), Take(a));
    EXPECT_EQ(0.25f, a.GetLastSendTime());
    EXPECT_EQ(1, a.GetReliableToggle());
    EXPECT_EQ(2, a.GetPendingLength()); // the block stays in flight

    // The receiver stands at the first game message; it answers at once, header only,
    // with its toggle flipped.
    NetworkMessage in;
    ASSERT_TRUE(Deliver(b, Header(0x80000001u, 0, {'R', '1', 'U'}), 0.3f, in));
    EXPECT_EQ(8, in.GetReadPos());
    EXPECT_EQ(0.3f, b.GetLastReceiveTime());
    ASSERT_TRUE(b.SendPacket(0.3f));
    // In the acknowledgement word the low 31 bits are the last sequence accepted and the top bit
    // is the receiver's toggle, here 1 after its first block.
    EXPECT_EQ(Header(1, 0x80000001u), Take(b));

    // That acknowledgement releases the block.
    ASSERT_TRUE(Deliver(a, Header(1, 0x80000001u), 0.4f));
    EXPECT_TRUE(a.IsIdle());
}

TEST_F(Channel, BuffersRefuseWhatWouldPass4088)
{
    FillN(msg, NET_MAX_PAYLOAD, 'r');
    ASSERT_TRUE(a.AddReliable(&msg));
    a.SendPacket(0.0f); // the block is in flight; the next messages wait
    // 4087 waiting bytes leave room for exactly one more: adding 2 would make 4089 and is refused
    // whole, and adding 1 then still fits, so a refusal leaves the buffer as it was.
    FillN(msg, NET_MAX_PAYLOAD - 1, 'w');
    EXPECT_TRUE(a.AddReliable(&msg));
    FillN(msg, 2, 'w');
    EXPECT_FALSE(a.AddReliable(&msg));
    FillN(msg, 1, 'w');
    EXPECT_TRUE(a.AddReliable(&msg));
    FillN(msg, NET_MAX_PAYLOAD, 'u');
    EXPECT_TRUE(a.AddUnreliable(&msg));
    FillN(msg, 1, 'u');
    EXPECT_FALSE(a.AddUnreliable(&msg));
    EXPECT_FALSE(a.AddReliable(nullptr));
    EXPECT_FALSE(a.AddUnreliable(nullptr));
    // The block in flight, the waiting reliable bytes and the unreliable bytes are held apart,
    // each up to the limit: 3 * 4088 = 12264.
    EXPECT_EQ(3 * NET_MAX_PAYLOAD, a.GetPendingLength());
    EXPECT_FALSE(a.IsIdle());
}

TEST_F(Channel, UnreliableThatDoesNotFitBesideTheBlockWaitsForTheNextPacket)
{
    struct Case
    {
        int reliable, unreliable;
        bool dumped;
    };
    // Beside a block the sum has to stay below the limit, not just reach it: 4087 + 1 = 4088 is
    // held back, while 4086 + 1 = 4087 goes out.
    const Case cases[] = {
        {NET_MAX_PAYLOAD, 0, true}, // printed although nothing is lost
        {NET_MAX_PAYLOAD - 1, 1, true},
        {NET_MAX_PAYLOAD - 2, 1, false},
        {0, NET_MAX_PAYLOAD, false}, // without the block a full buffer fits
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.reliable) + " + " + std::to_string(c.unreliable));
        // Setting the channel up again drops the block and the bytes left from the row before,
        // which nobody has acknowledged.
        SetupLoopback(a, NET_CHANNEL_CLIENT);
        TakeConsole();
        if (c.reliable)
        {
            FillN(msg, c.reliable, 'r');
            a.AddReliable(&msg);
        }
        if (c.unreliable)
        {
            FillN(msg, c.unreliable, 'u');
            a.AddUnreliable(&msg);
        }
        ASSERT_TRUE(a.SendPacket(0.0f));
        const int sent = static_cast<int>(Take(a).size());
        if (c.dumped)
        {
            EXPECT_EQ("NetChannel::SendPacket: dumped unreliable\n", TakeConsole());
            EXPECT_EQ(NET_HEADER_SIZE + c.reliable, sent);
            // Despite the printed word "dumped", the unreliable bytes are still counted as pending
            // next to the block.
            EXPECT_EQ(c.reliable + c.unreliable, a.GetPendingLength());
            if (c.unreliable)
            {
                // The next packet does not carry the block, so the unreliable part leaves.
                ASSERT_TRUE(a.SendPacket(0.0f));
                EXPECT_EQ(NET_HEADER_SIZE + c.unreliable, static_cast<int>(Take(a).size()));
            }
        }
        else
        {
            EXPECT_EQ("", TakeConsole());
            EXPECT_EQ(NET_HEADER_SIZE + c.reliable + c.unreliable, sent);
        }
        EXPECT_LE(sent, NET_PACKET_SIZE);
    }
}

// Both sides' sequence state through a scripted exchange: which packets carry the
// block, and when it is released.
TEST_F(Channel, ABlockIsSentOnceAndAgainOnlyWhenThePeerShowsItLost)
{
    // The block goes out in a's packet 1, which is never delivered at first. From here on the test
    // tracks what b has accepted and what a can conclude from it.
    Fill(msg, {'R'});
    a.AddReliable(&msg);
    ASSERT_TRUE(a.SendPacket(0.0f));
    const Bytes8 first = Take(a); // sequence 1, lost
    EXPECT_TRUE(CarriesReliable(first));

    // A packet of the peer's from before it heard anything.
    Fill(msg, {'V'});
    b.AddUnreliable(&msg);
    ASSERT_TRUE(b.SendPacket(0.0f));
    // This packet acknowledges 0, as b has accepted nothing yet. It is kept and handed over later,
    // when it is out of date.
    const Bytes8 stale = Take(b);

    // Further packets do not repeat the block, however many are sent.
    for (int i = 0; i < 3; ++i)
    {
        Fill(msg, {'U'});
        a.AddUnreliable(&msg);
        ASSERT_TRUE(a.SendPacket(0.01f * i));
        const Bytes8 next = Take(a);
        EXPECT_FALSE(CarriesReliable(next));
        // Of packets 2, 3 and 4 only number 2 reaches b. It has no block, so b's sequence moves to
        // 2 while its toggle stays 0.
        if (i == 0)
        {
            ASSERT_TRUE(Deliver(b, next, 0.0f)); // sequence 2 arrives
        }
    }
    // An acknowledgement older than the block's packet says nothing about it.
    ASSERT_TRUE(Deliver(a, stale, 0.05f));
    Fill(msg, {'U'});
    a.AddUnreliable(&msg);
    a.SendPacket(0.05f);
    EXPECT_FALSE(CarriesReliable(Take(a)));

    // The peer accepted sequence 2 with its toggle unchanged: the block was lost.
    Fill(msg, {'V'});
    b.AddUnreliable(&msg);
    ASSERT_TRUE(b.SendPacket(0.06f));
    // This acknowledges 2 with toggle 0. Sequence 2 is past the block's packet 1 and the toggle
    // differs from the sender's 1, which together prove that packet 1 did not arrive; the next
    // send, number 6, carries the block again.
    ASSERT_TRUE(Deliver(a, Take(b), 0.06f));
    ASSERT_TRUE(a.SendPacket(0.06f));
    const Bytes8 resent = Take(a);
    ASSERT_TRUE(CarriesReliable(resent));
    EXPECT_EQ(a.GetLastReliableSequence(), Word(resent, 0) & 0x7FFFFFFFu);
    // The headers differ in sequence, so the comparison starts after their 8 bytes: the repeated
    // block must hold the same content.
    EXPECT_EQ(Bytes8(first.begin() + 8, first.end()), Bytes8(resent.begin() + 8, resent.end()));
    EXPECT_EQ(1, a.GetReliableToggle()); // the same block, the same toggle

    // Once more with no news from the peer: not sent again.
    Fill(msg, {'U'});
    a.AddUnreliable(&msg);
    // The block now belongs to packet 6, and the last acknowledgement of 2 lies below that, so the
    // channel waits again instead of repeating the block in each packet.
    a.SendPacket(0.07f);
    EXPECT_FALSE(CarriesReliable(Take(a)));

    // The late first copy is refused; the resent one is accepted and flips the toggle.
    EXPECT_FALSE(Deliver(b, first, 0.08f));
    ASSERT_TRUE(Deliver(b, resent, 0.08f));
    EXPECT_EQ(1, b.GetIncomingReliableToggle());
    ASSERT_TRUE(b.SendPacket(0.08f));
    ASSERT_TRUE(Deliver(a, Take(b), 0.08f));
    EXPECT_TRUE(a.IsIdle());
}

TEST_F(Channel, MessagesQueuedWhileABlockIsInFlightFormTheNextBlock)
{
    Fill(msg, {'1'});
    a.AddReliable(&msg);
    a.SendPacket(0.0f);
    ASSERT_TRUE(Deliver(b, Take(a), 0.0f));
    Fill(msg, {'2'});
    a.AddReliable(&msg);
    Fill(msg, {'3'});
    a.AddReliable(&msg);
    // One byte is in flight and two are waiting; the waiting messages are joined into a single
    // block once the first is released.
    EXPECT_EQ(3, a.GetPendingLength());

    // Not yet acknowledged: the waiting bytes stay back; after 0.1 s a header-only packet.
    EXPECT_TRUE(a.SendPacket(0.05f));
    EXPECT_EQ(0, a.GetPacketMessage().GetLength());
    ASSERT_TRUE(a.SendPacket(0.1f));
    // This bare header uses up sequence 2, which is why the next block goes out as number 3. It is
    // not delivered, and the gap does not stop b from accepting number 3.
    EXPECT_EQ(8u, Take(a).size());

    b.SendPacket(0.1f);
    ASSERT_TRUE(Deliver(a, Take(b), 0.1f));
    EXPECT_EQ(2, a.GetPendingLength());
    ASSERT_TRUE(a.SendPacket(0.1f));
    const Bytes8 second = Take(a);
    // The acknowledgement word is a plain 1 without the top bit, because b has sent no block and
    // its toggle as seen here is still 0.
    EXPECT_EQ(Header(0x80000003u, 1, {'2', '3'}), second);
    EXPECT_EQ(0, a.GetReliableToggle());
    NetworkMessage in;
    ASSERT_TRUE(Deliver(b, second, 0.1f, in));
    EXPECT_EQ('2', in.ReadByte());
    // The second block flips both toggles back from 1 to 0: the bit tells a block from the one
    // before it, and it does not count them.
    EXPECT_EQ(0, b.GetIncomingReliableToggle());
}

TEST_F(Channel, AnIdleChannelSendsAHeaderOnlyPacketEverySecond)
{
    std::vector<float> sent;
    for (int step = 0; step <= 350; ++step)
    {
        // The time is multiplied out from the step and not summed, so rounding does not pile up
        // over 350 steps. The tolerance of 0.011 lets a send fall one step late.
        const float now = step * 0.01f;
        ASSERT_TRUE(a.SendPacket(now));
        if (!Take(a).empty())
            sent.push_back(now);
    }
    ASSERT_EQ(3u, sent.size());
    EXPECT_NEAR(1.0f, sent[0], 0.011f);
    EXPECT_NEAR(2.0f, sent[1], 0.011f);
    EXPECT_NEAR(3.0f, sent[2], 0.011f);

    // A clock that went back counts as overdue.
    ASSERT_TRUE(a.SendPacket(0.5f));
    EXPECT_EQ(8u, Take(a).size());
}

TEST_F(Channel, OnTheLoopbackAHeaderOnlyPacketNeverReplacesAnUntakenOne)
{
    Fill(msg, {2, 'x'});
    ASSERT_TRUE(a.SendOutOfBandToRemote(&msg));
    const Bytes8 outOfBand = Bytes(a.GetPacketMessage());
    // At 5 s a bare header is long overdue, but the loopback has room for one packet, and building
    // the header would wipe out the message still waiting there.
    ASSERT_TRUE(a.SendPacket(5.0f));
    EXPECT_EQ(outOfBand, Bytes(a.GetPacketMessage()));
    Fill(msg, {'U'});
    a.AddUnreliable(&msg);
    ASSERT_TRUE(a.SendPacket(5.0f)); // real data is sent as before
    // The sequence is still 1, so the header that was held back did not use up a number.
    EXPECT_EQ(Header(1, 0, {'U'}), Take(a));
}

// One run of packets through a fresh channel. The accepted list runs parallel to packets, and the
// console is emptied before each packet, so printed covers just the last one.
struct ProcessLine
{
    const char* name;
    int channelNumber;
    bool showPackets, showDrop;
    std::vector<Bytes8> packets; // handed in in order
    std::vector<bool> accepted;
    std::string printed; // by the last packet
};

TEST_F(Channel, ProcessPrintsDropsAndPacketsInTheChannelsWording)
{
    // The packet line shows the sequence and acknowledgement without their top bits, so 0x80000003
    // prints as 3, and it appears for refused packets too. The drop count is the gap between the
    // two sequences: from 1 to 4 the packets 2 and 3 are missing, 4 - 1 - 1 = 2, and a first
    // packet numbered 7 counts 6.
    const ProcessLine cases[] = {
        {"packet line, server wording",
         NET_CHANNEL_SERVER,
         true,
         true,
         {Header(1, 0, {1, 2})},
         {true},
         "NetChannel (Server): recv 10; seq=1; seqack=0\n"},
        {"packet line, client wording",
         NET_CHANNEL_CLIENT,
         true,
         true,
         {Header(1, 0)},
         {true},
         "NetChannel (Client): recv 8; seq=1; seqack=0\n"},
        {"a slot's loopback channel speaks as the client",
         NET_CHANNEL_SLOT_LOOPBACK,
         true,
         false,
         {Header(0x80000003u, 0x80000000u)},
         {true},
         "NetChannel (Client): recv 8; seq=3; seqack=0\n"},
        {"duplicate",
         NET_CHANNEL_CLIENT,
         false,
         true,
         {Header(5, 0), Header(5, 0)},
         {true, false},
         "Client: Out of order packet: 5 at 5\n"},
        {"old",
         NET_CHANNEL_SERVER,
         false,
         true,
         {Header(5, 0), Header(3, 0)},
         {true, false},
         "Server: Out of order packet: 3 at 5\n"},
        {"sequence 0 is never new",
         NET_CHANNEL_CLIENT,
         false,
         true,
         {Header(0, 0)},
         {false},
         "Client: Out of order packet: 0 at 0\n"},
        {"gap, client",
         NET_CHANNEL_CLIENT,
         false,
         true,
         {Header(1, 0), Header(4, 0)},
         {true, true},
         "Client Dropped 2 packets at 4\n"},
        {"gap, server",
         NET_CHANNEL_SERVER,
         false,
         true,
         {Header(7, 0)},
         {true},
         "Server Dropped 6 packets at 7\n"},
        {"drops silent",
         NET_CHANNEL_CLIENT,
         false,
         false,
         {Header(3, 0), Header(2, 0)},
         {true, false},
         ""},
        {"showpackets off", NET_CHANNEL_SERVER, false, false, {Header(1, 0)}, {true}, ""},
        {"packet line before the drop line",
         NET_CHANNEL_SERVER,
         true,
         true,
         {Header(2, 0), Header(2, 0)},
         {true, false},
         "NetChannel (Server): recv 8; seq=2; seqack=0\nServer: Out of order packet: 2 at 2\n"},
    };
    for (const ProcessLine& c : cases)
    {
        SCOPED_TRACE(c.name);
        Set("net_showpackets", c.showPackets ? "1" : "0");
        Set("net_showdrop", c.showDrop ? "1" : "0");
        // A new channel for each row, as the sequence left by one row would make the next row's
        // low numbers count as old.
        NetChannel channel;
        SetupLoopback(channel, c.channelNumber);
        for (size_t i = 0; i < c.packets.size(); ++i)
        {
            TakeConsole();
            EXPECT_EQ(c.accepted[i], Deliver(channel, c.packets[i], 1.0f)) << i;
        }
        EXPECT_EQ(c.printed, TakeConsole());
    }
    // The lines go to the log as well.
    ASSERT_FALSE(log.lines.empty());
    // This is the second line of the last row in the table, so a row added after that one changes
    // the expected text.
    EXPECT_EQ("Server: Out of order packet: 2 at 2\n", log.lines.back());
}

// Datagrams from a confused or hostile peer: each has a defined result and leaves the
// channel's sequence state as it was (or, when accepted, as the packet says).
TEST_F(Channel, BadDatagramsHaveDefinedResults)
{
    struct Case
    {
        const char* name;
        Bytes8 bytes;
        bool accepted;
        // The channel has accepted sequence 5 beforehand, so a refused packet must leave 5 here.
        uint32_t incomingAfter;
    };
    std::vector<Case> cases;
    for (int n = 0; n <= 7; ++n)
        cases.push_back({"short datagram", Bytes8(n, 0x01), false, 5});
    cases.push_back({"all FF short", Bytes8(7, 0xFF), false, 5});
    cases.push_back({"duplicate", Header(5, 0), false, 5});
    cases.push_back({"old", Header(4, 0), false, 5});
    // The channel has sent nothing and its next number is 1, so an acknowledgement of 1 is already
    // ahead of it. The sequence 6 would otherwise be accepted.
    cases.push_back({"acknowledges a packet never sent", Header(6, 1), false, 5});
    cases.push_back({"acknowledges far ahead", Header(6, 0x7FFFFFFF), false, 5});
    cases.push_back({"sequence at the top", Header(0x7FFFFFFF, 0), true, 0x7FFFFFFF});
    cases.push_back({"flag bits only", Header(0x80000000u, 0x80000000u), false, 5});
    // Without its top bit this word would be 0x7FFFFFFF, which the row for the top sequence
    // accepts. A word of all ones has to be recognised as out of band first, or it would push the
    // sequence to its end.
    cases.push_back({"an out-of-band packet", Header(0xFFFFFFFFu, 0, {2, 0, 0, 0, 0}), false, 5});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name + std::string(" of ") + std::to_string(c.bytes.size()) + " bytes");
        NetChannel channel;
        SetupLoopback(channel, NET_CHANNEL_CLIENT);
        ASSERT_TRUE(Deliver(channel, Header(5, 0), 0.0f));
        NetworkMessage in;
        EXPECT_EQ(c.accepted, Deliver(channel, c.bytes, 1.0f, in));
        EXPECT_EQ(c.incomingAfter, channel.GetIncomingSequence());
        EXPECT_EQ(0u, channel.GetIncomingAcknowledged());
        // Accepted packets alone move the receive time, from 0 to 1, so a flood of refused ones
        // cannot make a silent peer look alive.
        EXPECT_EQ(c.accepted ? 1.0f : 0.0f, channel.GetLastReceiveTime());
        EXPECT_LE(in.GetReadPos(), NET_HEADER_SIZE);
    }

    // After the top sequence every later packet is old.
    NetChannel channel;
    SetupLoopback(channel, NET_CHANNEL_CLIENT);
    ASSERT_TRUE(Deliver(channel, Header(0x7FFFFFFF, 0), 0.0f));
    // Sequences do not wrap round: 1 after 0x7FFFFFFF is compared as a smaller number and refused.
    EXPECT_FALSE(Deliver(channel, Header(1, 0), 0.0f));
    TakeConsole();
    Deliver(channel, Bytes8(3, 0), 0.0f);
    EXPECT_EQ("Client: Short packet: 3 bytes\n", TakeConsole());
    // This packet is wrong twice, as a duplicate and by acknowledging 9, which was never sent. The
    // line printed is the one about order, so that check comes before the acknowledgement is
    // judged.
    Deliver(channel, Header(0x7FFFFFFF, 9), 0.0f);
    EXPECT_EQ("Client: Out of order packet: 2147483647 at 2147483647\n", TakeConsole());
}

TEST_F(Channel, OutOfBandMessagesArePrefixedWithMinusOne)
{
    Fill(msg, {'a', 'b', 'c'});
    const IPaddress to = LocalAddress(29301);
    ASSERT_TRUE(a.SendOutOfBand(&msg, &to));
    const Bytes8 expected = {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'};
    // The prefix is put into the caller's own message, which grows from 3 to 7 bytes, so sending
    // the same message again without refilling it would add a second prefix.
    EXPECT_EQ(expected, Bytes(msg)); // in place
    EXPECT_EQ(expected, Bytes(a.GetPacketMessage()));
    EXPECT_TRUE(NetChannel::CompareAddressAndPort(to, a.GetPacketMessage().GetPacket()->address));
    EXPECT_EQ(1u, a.GetOutgoingSequence()); // unnumbered

    // Sent to the remote address by default.
    Fill(msg, {'d'});
    ASSERT_TRUE(a.SendOutOfBandToRemote(&msg));
    EXPECT_TRUE(NetChannel::CompareAddressAndPort(a.GetRemoteAddress(),
                                                  a.GetPacketMessage().GetPacket()->address));
}

TEST_F(Channel, OutOfBandLimitsAndRefusals)
{
    const IPaddress to = LocalAddress(29301);
    struct Case
    {
        int length;
        bool sent;
    };
    for (const Case c : {Case{0, true}, Case{NET_MAX_OUT_OF_BAND, true},
                         Case{NET_MAX_OUT_OF_BAND + 1, false}, Case{NET_PACKET_SIZE, false}})
    {
        SCOPED_TRACE(c.length);
        FillN(msg, c.length, 'm');
        EXPECT_EQ(c.sent, a.SendOutOfBand(&msg, &to));
        // A message that was sent is 4 bytes longer through the prefix, and a refused one keeps
        // its length, so a caller can tell that nothing was written into it.
        EXPECT_EQ(c.sent ? c.length + 4 : c.length, msg.GetLength());
    }
    FillN(msg, 2, 'm');
    EXPECT_FALSE(a.SendOutOfBand(nullptr, &to));
    EXPECT_FALSE(a.SendOutOfBand(&msg, nullptr));
    // Never allocated, so its length is -1; an allocated message of length 0 is accepted, as the
    // first row of the table shows.
    NetworkMessage none;
    EXPECT_FALSE(a.SendOutOfBand(&none, &to));
    NetworkMessage tight; // no room for the prefix in place
    // Two bytes and the prefix need 6, one more than the buffer holds. FillN keeps this small
    // buffer because Fill allocates just when the length is negative.
    ASSERT_TRUE(tight.Alloc(5));
    FillN(tight, 2, 't');
    EXPECT_FALSE(a.SendOutOfBand(&tight, &to));
    EXPECT_EQ(2, tight.GetLength());
    a.Close();
    EXPECT_FALSE(a.SendOutOfBand(&msg, &to));
}

TEST_F(Channel, CompareAddressLooksAtTheHostAndTheOtherAtThePortToo)
{
    const IPaddress one = LocalAddress(29300), two = LocalAddress(29301);
    IPaddress other = one;
    // Flips a single bit of the host and leaves the port alone, so the last check can fail on the
    // host only.
    other.host ^= 0x01000000u;
    EXPECT_TRUE(NetChannel::CompareAddress(one, two));
    EXPECT_FALSE(NetChannel::CompareAddressAndPort(one, two));
    EXPECT_TRUE(NetChannel::CompareAddressAndPort(one, one));
    EXPECT_FALSE(NetChannel::CompareAddress(one, other));
}
