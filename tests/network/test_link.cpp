#include "LossyLink.h"
#include "NetTestKit.h"

#include <set>

// One end of a conversation over the link: its channel, the reliable messages it still
// has to queue, what it received, and the packets that carried each of its blocks.
struct End
{
    NetChannel channel;
    int reliableTotal = 0;
    int nextReliable = 0;
    int nextUnreliable = 0;
    std::vector<int> reliableGot, unreliableGot;
    std::set<uint32_t> accepted; // sequences of the peer's packets that Process took
    std::vector<std::vector<uint32_t>> blockCopies;
    int lastToggle = 0;
    int malformed = 0;
};

// Reliable message: 'R', long id, short n, n bytes of (id & 0xFF). Unreliable: 'U', long id.
static void QueueReliable(End& end)
{
    NetworkMessage msg;
    msg.Alloc(NET_PACKET_SIZE);
    while (end.nextReliable < end.reliableTotal)
    {
        const int id = end.nextReliable;
        const int n = (id * 37) % 900 + 1;
        msg.Clear();
        msg.WriteByte('R');
        msg.WriteLong(id);
        msg.WriteShort(n);
        for (int i = 0; i < n; ++i)
            msg.WriteByte(id & 0xFF);
        if (!end.channel.AddReliable(&msg))
            break; // the waiting buffer is full; try again next frame
        ++end.nextReliable;
    }
}

static void Parse(End& end, NetworkMessage& in)
{
    for (int op = in.ReadByte(); op != -1; op = in.ReadByte())
    {
        const int id = in.ReadLong();
        if (op == 'R')
        {
            const int n = in.ReadShort();
            bool intact = n > 0;
            for (int i = 0; i < n; ++i)
                intact = in.ReadByte() == (id & 0xFF) && intact;
            if (!intact)
                ++end.malformed;
            end.reliableGot.push_back(id);
        }
        else if (op == 'U')
        {
            end.unreliableGot.push_back(id);
        }
        else
        {
            ++end.malformed;
            return;
        }
    }
}

// One frame of one end: read what arrived, queue, send, put the packet on the wire.
static void Frame(LossyLink& link, End& end, int side, double now, bool unreliable)
{
    NetworkMessage in;
    for (const std::vector<uint8_t>& bytes : link.Arrivals(side, now))
    {
        if (!Deliver(end.channel, bytes, float(now), in))
            continue;
        end.accepted.insert(end.channel.GetIncomingSequence());
        Parse(end, in);
    }
    QueueReliable(end);
    if (unreliable)
    {
        NetworkMessage msg;
        msg.Alloc(16);
        msg.WriteByte('U');
        msg.WriteLong(end.nextUnreliable++);
        end.channel.AddUnreliable(&msg);
    }
    ASSERT_TRUE(end.channel.SendPacket(float(now)));
    const std::vector<uint8_t> built = Bytes(end.channel.GetPacketMessage());
    if (CarriesReliable(built))
    {
        // A new block flips the toggle; a copy of the block in flight keeps it.
        if (end.blockCopies.empty() || end.channel.GetReliableToggle() != end.lastToggle)
            end.blockCopies.emplace_back();
        end.lastToggle = end.channel.GetReliableToggle();
        end.blockCopies.back().push_back(Word(built, 0) & 0x7FFFFFFFu);
    }
    link.Carry(end.channel, side, now);
}

struct LinkCase
{
    const char* name;
    LossyLink::Settings settings;
};

static void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class Link : public NetTest, public ::testing::WithParamInterface<LinkCase>
{
};

TEST_P(Link, ReliableMessagesArriveExactlyOnceAndInOrder)
{
    Set("net_showdrop", "0");
    const LinkCase& c = GetParam();
    LossyLink link(c.settings);
    End ends[2];
    SetupLoopback(ends[0].channel, NET_CHANNEL_CLIENT);
    SetupLoopback(ends[1].channel, NET_CHANNEL_SERVER);
    ends[0].reliableTotal = 400;
    ends[1].reliableTotal = 250;

    constexpr double dt = 0.01;
    int settled = -1;
    for (int step = 0; step < 30000 && settled < 0; ++step)
    {
        const double now = step * dt;
        for (int side = 0; side < 2; ++side)
            Frame(link, ends[side], side, now, step % 3 != 0);
        const bool delivered = int(ends[1].reliableGot.size()) >= ends[0].reliableTotal &&
                               int(ends[0].reliableGot.size()) >= ends[1].reliableTotal;
        if (delivered && ends[0].channel.GetInFlightLength() == 0 &&
            ends[1].channel.GetInFlightLength() == 0)
            settled = step;
    }
    ASSERT_GE(settled, 0) << "not delivered within the run";

    for (int side = 0; side < 2; ++side)
    {
        SCOPED_TRACE(side);
        const End& sender = ends[side];
        const End& receiver = ends[1 - side];
        EXPECT_EQ(0, receiver.malformed);
        std::vector<int> expected(sender.reliableTotal);
        for (int i = 0; i < sender.reliableTotal; ++i)
            expected[i] = i;
        EXPECT_EQ(expected, receiver.reliableGot);
        for (size_t i = 1; i < receiver.unreliableGot.size(); ++i)
            ASSERT_LT(receiver.unreliableGot[i - 1], receiver.unreliableGot[i]) << i;
        EXPECT_GT(receiver.unreliableGot.size(), 0u);

        // Each block was sent again only after its copy had been lost: of all its copies
        // exactly the last one was accepted.
        int resent = 0;
        for (const std::vector<uint32_t>& copies : sender.blockCopies)
        {
            for (size_t k = 0; k + 1 < copies.size(); ++k)
                EXPECT_EQ(0u, receiver.accepted.count(copies[k])) << copies[k];
            EXPECT_EQ(1u, receiver.accepted.count(copies.back())) << copies.back();
            resent += int(copies.size()) - 1;
        }
        // Over a link that keeps order and loses nothing no block goes twice; a packet
        // overtaken by a later one counts as lost (the receiver refuses it).
        const LossyLink::Settings& s = c.settings;
        if (s.loss == 0.0 && s.reorder == 0.0 && s.jitter < dt)
            EXPECT_EQ(0, resent);
        else
            EXPECT_GT(resent, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeded, Link,
                         ::testing::Values(LinkCase{"clean", {0.03, 0.0, 0.0, 0.0, 0.0, 1}},
                                           LinkCase{"jitter_only", {0.03, 0.05, 0.0, 0.0, 0.0, 2}},
                                           LinkCase{"lossy", {0.03, 0.02, 0.2, 0.1, 0.1, 3}},
                                           LinkCase{"harsh", {0.05, 0.05, 0.4, 0.2, 0.2, 4}},
                                           LinkCase{"harsh_other_seed",
                                                    {0.05, 0.05, 0.4, 0.2, 0.2, 99}}),
                         [](const ::testing::TestParamInfo<LinkCase>& info)
                         { return info.param.name; });

TEST_F(NetTest, AnIdlePairExchangesOneHeaderOnlyPacketASecondEachWay)
{
    LossyLink link({0.03, 0.0, 0.0, 0.0, 0.0, 7});
    NetChannel channels[2];
    SetupLoopback(channels[0], NET_CHANNEL_CLIENT);
    SetupLoopback(channels[1], NET_CHANNEL_SERVER);
    std::vector<double> arrivals[2];
    for (int step = 0; step <= 2010; ++step) // 20 seconds and the last delay
    {
        const double now = step * 0.01;
        for (int side = 0; side < 2; ++side)
        {
            for (const std::vector<uint8_t>& bytes : link.Arrivals(side, now))
            {
                EXPECT_EQ(8u, bytes.size());
                EXPECT_TRUE(Deliver(channels[side], bytes, float(now)));
                arrivals[side].push_back(now);
            }
            ASSERT_TRUE(channels[side].SendPacket(float(now)));
            link.Carry(channels[side], side, now);
        }
    }
    for (int side = 0; side < 2; ++side)
    {
        SCOPED_TRACE(side);
        EXPECT_EQ(20u, arrivals[side].size());
        for (size_t i = 1; i < arrivals[side].size(); ++i)
            EXPECT_NEAR(1.0, arrivals[side][i] - arrivals[side][i - 1], 0.011);
    }
}

// A lost acknowledgement: the block's receiver answered once, the answer was lost, and
// the next packets it sends (its idle packet a second later) carry the acknowledgement.
TEST_F(NetTest, ALostAcknowledgementIsRecoveredByTheIdlePacket)
{
    NetChannel a, b;
    SetupLoopback(a, NET_CHANNEL_CLIENT);
    SetupLoopback(b, NET_CHANNEL_SERVER);
    NetworkMessage msg;
    Fill(msg, {'R'});
    a.AddReliable(&msg);
    a.SendPacket(0.0f);
    ASSERT_TRUE(Deliver(b, Take(a), 0.0f));
    ASSERT_TRUE(b.SendPacket(0.0f));
    ASSERT_EQ(8u, Take(b).size()); // the answer, lost
    float released = -1.0f;
    for (int step = 1; step <= 300 && released < 0.0f; ++step)
    {
        const float now = step * 0.01f;
        a.SendPacket(now);
        const std::vector<uint8_t> fromA = Take(a);
        if (!fromA.empty())
        {
            EXPECT_FALSE(CarriesReliable(fromA)) << "resent without news of a loss";
            Deliver(b, fromA, now);
        }
        b.SendPacket(now);
        const std::vector<uint8_t> fromB = Take(b);
        if (!fromB.empty() && Deliver(a, fromB, now) && a.IsIdle())
            released = now;
    }
    EXPECT_NEAR(1.0f, released, 0.011f);
}
