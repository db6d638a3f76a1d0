// The server's frames: coded states, the choice of the base, what a frame carries with
// and without the local state, and the reliable messages that change an entity's or a
// slot's record only once queued.
#include "ServerFrameRig.h"

#include "network/NetworkMessage.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using Lines = std::vector<std::string>;

// One row of the coding table: `fresh` is coded against `base`, and `expected` is the text that
// DecodeStates makes of the written bytes.
struct DeltaCase
{
    const char* what;
    Fields fresh;
    Fields base;
    // False passes a null base to WriteStatesDelta. That is a different input from a base that
    // exists but uses no field, which an empty `base` list alone would give.
    bool hasBase;
    const char* expected;
};

TEST(ServerCodedStates, OnlyUsedFieldsThatDifferFromTheBaseAreWritten)
{
    // In the second row field 1 is 5 on both sides and drops out, while field 2 went from 9 to 6
    // and stays, giving "[2=6]". The fourth row shows that a field the fresh set no longer uses
    // leaves no trace in the message.
    const DeltaCase cases[] = {
        {"no base: every used field", {{1, 5}, {3, 7}}, {}, false, "[1=5 3=7]"},
        {"unchanged field absent", {{1, 5}, {2, 6}}, {{1, 5}, {2, 9}}, true, "[2=6]"},
        {"nothing changed", {{1, 5}}, {{1, 5}}, true, "[]"},
        {"field only in the base absent", {{1, 5}}, {{1, 5}, {4, 8}}, true, "[]"},
        {"field new against the base", {{1, 5}, {4, 8}}, {{1, 5}}, true, "[4=8]"},
        {"field 255", {{255, -1}}, {}, false, "[255=-1]"},
        {"field 255 unchanged", {{255, -1}, {254, 2}}, {{255, -1}}, true, "[254=2]"},
        {"empty set", {}, {{1, 1}}, true, "[]"},
    };
    for (const DeltaCase& c : cases)
    {
        CObjectStates fresh;
        CObjectStates base;
        FillStates(fresh, c.fresh);
        FillStates(base, c.base);
        NetworkMessage message;
        ASSERT_TRUE(message.Alloc(NET_PACKET_SIZE));
        ASSERT_TRUE(WriteStatesDelta(message, fresh, c.hasBase ? &base : nullptr)) << c.what;
        // DecodeStates moves `p` past what it reads, so the last check of the loop proves that no
        // byte follows the coded list.
        const uint8_t* p = message.GetData();
        EXPECT_EQ(c.expected, DecodeStates(p, p + message.GetLength())) << c.what;
        EXPECT_EQ(p, message.GetData() + message.GetLength()) << c.what;
    }
}

// Both sets begin field 2 with the short 7, but the base has one more byte. The comparison must
// therefore take in the length: comparing just the bytes the fresh field has would find them equal
// and drop the field.
TEST(ServerCodedStates, AFieldOfAnotherLengthIsWrittenWhole)
{
    CObjectStates fresh;
    CObjectStates base;
    fresh.UseState(2);
    fresh.WriteShort(2, 7);
    base.UseState(2);
    base.WriteShort(2, 7);
    base.WriteByte(2, 1);
    NetworkMessage message;
    ASSERT_TRUE(message.Alloc(NET_PACKET_SIZE));
    ASSERT_TRUE(WriteStatesDelta(message, fresh, &base));
    const std::vector<uint8_t> bytes(message.GetData(), message.GetData() + message.GetLength());
    // Field number 2, the short 7 with its low byte first, then the 0 that ends the list.
    EXPECT_EQ((std::vector<uint8_t>{2, 7, 0, 0}), bytes);
}

// Six bytes are too few for both fields and the end byte. The writer has to report this through
// its result, since the caller could not otherwise tell a cut list from a whole one.
TEST(ServerCodedStates, AFullMessageReportsFalse)
{
    CObjectStates fresh;
    FillStates(fresh, {{1, 1}, {2, 2}});
    NetworkMessage message;
    ASSERT_TRUE(message.Alloc(6));
    EXPECT_FALSE(WriteStatesDelta(message, fresh, nullptr));
}

// Runs each test on a fresh rig with two client slots. Tests queue output with MakeFrame and read
// it back as decoded text with `rig.Sent`, which also empties the slot's output, so a call with an
// unused result just discards earlier frames.
class ServerFrames : public ::testing::Test
{
protected:
    ServerFrames() : rig(2) {}
    // The rig is checked here because a fatal assertion cannot be used in a constructor.
    void SetUp() override { ASSERT_TRUE(rig.ok); }

    // Makes a frame with the game state and the given entity sets, sends it.
    void MakeFrame(const Fields& game, const std::map<int, Fields>& sets = {})
    {
        // NewFrame comes first, since it advances the counter and makes the frame that Newest
        // returns. The sets must be filled before SendFrames codes them.
        rig.server.NewFrame();
        CServerFrame& frame = rig.server.GetFrames().Newest();
        FillStates(frame.GameStates(), game);
        for (const auto& [index, fields] : sets)
            FillStates(*frame.AllocStates(index), fields);
        rig.server.SendFrames();
    }

    ServerRig rig;
};

// Field 1 changes in every frame and field 2 stays at 100, so field 2 shows up just when no base
// was used. With the counter at 21, frame 6 is 15 behind and still serves as a base, while frame 5
// is 16 behind and does not.
TEST_F(ServerFrames, TheBaseIsTheAcknowledgedFrameWhileTheHistoryHoldsIt)
{
    CSVClient& slot = rig.Spawn(0);
    for (int i = 1; i <= 20; ++i)
    {
        MakeFrame({{1, i}, {2, 100}});
        rig.Sent(0);
    }
    struct Case
    {
        int acknowledged;
        // The frame message as text: its number 12, the frame counter, then the base frame, or -1
        // when the states are coded in full.
        const char* header;
        const char* game;
    };
    // The counter is 21 in the frame made below.
    const Case cases[] = {
        {-1, "12 21 -1", "13 [1=21 2=100]"}, {0, "12 21 -1", "13 [1=21 2=100]"},
        {20, "12 21 20", "13 [1=21]"},       {6, "12 21 6", "13 [1=21]"},
        {5, "12 21 -1", "13 [1=21 2=100]"},  // 16 behind
        {22, "12 21 -1", "13 [1=21 2=100]"}, // ahead of the counter
        {40, "12 21 -1", "13 [1=21 2=100]"}, // 16 or more ahead
    };
    MakeFrame({{1, 21}, {2, 100}});
    rig.Sent(0);
    for (const Case& c : cases)
    {
        slot.acknowledgedFrame = c.acknowledged;
        // Sends without a NewFrame, so each case codes the same frame 21 and differs by its base
        // alone.
        rig.server.SendFrames();
        const Lines lines = rig.Sent(0);
        ASSERT_GE(lines.size(), 2u) << c.acknowledged;
        EXPECT_EQ(c.header, lines[0]) << c.acknowledged;
        EXPECT_EQ(c.game, lines[1]) << c.acknowledged;
    }
}

// Frame numbers start again at 1 after a reset, so an old acknowledgement could name a new frame
// with other contents. ResetFrames therefore sets the slot's acknowledgement to -1 together with
// the counter to 0.
TEST_F(ServerFrames, AMapStartForgetsEveryAcknowledgementAndTheOldFrames)
{
    CSVClient& slot = rig.Spawn(0);
    for (int i = 1; i <= 5; ++i)
        MakeFrame({{1, 7}});
    rig.Sent(0);
    slot.acknowledgedFrame = 4;
    rig.server.ResetFrames();
    EXPECT_EQ(-1, slot.acknowledgedFrame);
    EXPECT_EQ(0, rig.server.GetFrameCounter());
    MakeFrame({{1, 7}});
    MakeFrame({{1, 7}});
    rig.Sent(0);
    // An acknowledgement of the last map's frame 4 finds no frame 4 of this map.
    slot.acknowledgedFrame = 1;
    MakeFrame({{1, 7}});
    EXPECT_EQ((Lines{"12 3 1", "13 []"}), rig.Sent(0));
    slot.acknowledgedFrame = 3;
    MakeFrame({{1, 7}});
    EXPECT_EQ((Lines{"12 4 3", "13 []"}), rig.Sent(0));
    // Frame 6 is ahead of the counter, which is 5 when this frame is sent, so field 1 is written
    // in full although it never changed.
    slot.acknowledgedFrame = 6;
    MakeFrame({{1, 7}});
    EXPECT_EQ((Lines{"12 5 -1", "13 [1=7]"}), rig.Sent(0));
}

// Both entities have sets in the frame and are known to the client, yet no 14, 15 or 16 message
// follows: their states are not sent while the local state is shared.
TEST_F(ServerFrames, WithTheLocalStateAFrameIsTheHeaderAndTheGameState)
{
    rig.Spawn(0);
    rig.Entity(1, "player").SetClientKnows(0, 1);
    rig.Entity(3).SetClientKnows(0, 1);
    MakeFrame({{1, 1}}, {{1, {{1, 2}}}, {3, {{1, 3}}}});
    EXPECT_EQ((Lines{"12 1 -1", "13 [1=1]"}), rig.Sent(0));
}

// Each entity stands for one rule. The player's set goes out as message 14 without an index, a
// known entity's as 15 with its index, and 16 ends the list. Entity 4 is unknown, so it gets the
// creation message 9 and no states yet. Entities 5, 7, 8 and 9 leave nothing.
TEST_F(ServerFrames, OverUdpAFrameCarriesThePlayerAndTheKnownEntities)
{
    ServerTestAccess::SetLocalState(rig.server, false);
    rig.Spawn(0);
    rig.Entity(1, "player");
    CSVEntity& known = rig.Entity(3);
    known.SetClientKnows(0, 1);
    rig.Entity(4, "fresh");
    CSVEntity& serverOnly = rig.Entity(5);
    serverOnly.clsvType = EntCLSV_ServerOnly;
    CSVEntity& disabledNow = rig.Entity(6);
    disabledNow.SetClientKnows(0, 1);
    CSVEntity& disabledBefore = rig.Entity(7);
    disabledBefore.SetClientKnows(0, 1);
    rig.Entity(8).SetClientKnows(0, 1); // no set in the frame
    rig.Entity(9, "nobase", false);

    const std::map<int, Fields> sets = {{1, {{1, 10}}}, {3, {{1, 30}}}, {4, {{1, 40}}},
                                        {5, {{1, 50}}}, {6, {{1, 60}}}, {7, {{1, 70}}}};
    // Disabled in frame 1 and before it.
    rig.server.NewFrame();
    // Entity 7 is disabled while frame 1 is the newest, so frame 2 leaves it out. Entity 6 is
    // disabled during frame 2 and is still carried by that frame.
    disabledBefore.SetEnabled(false);
    rig.server.NewFrame();
    disabledNow.SetEnabled(false);
    CServerFrame& frame = rig.server.GetFrames().Newest();
    for (const auto& [index, fields] : sets)
        FillStates(*frame.AllocStates(index), fields);
    rig.server.SendFrames();
    EXPECT_EQ((Lines{"9 4 fresh [1=4]", "12 2 -1", "13 []", "14 [1=10]", "15 3 [1=30]",
                     "15 6 [1=60]", "16"}),
              rig.Sent(0));
    // Queuing the creation marks the entity as known, which is why the next frame carries it as
    // message 15.
    EXPECT_EQ(1, static_cast<CSVEntity*>(rig.world->GetEntityByIndex(4))->ClientKnows(0));

    // Known since the creation; the player's set unchanged against the acknowledged frame.
    rig.server.GetClient(0)->acknowledgedFrame = 2;
    MakeFrame({}, {{1, {{1, 10}}}, {3, {{1, 31}}}, {4, {{1, 40}}}});
    // Entity 4 has the same value as in frame 2 but keeps an entry with an empty list; being
    // unchanged does not remove an entity from the frame.
    EXPECT_EQ((Lines{"12 3 2", "13 []", "14 []", "15 3 [1=31]", "15 4 []", "16"}), rig.Sent(0));
}

// The player's message 14 is written even with nothing to put in it, so the 16 that follows stays
// in its place.
TEST_F(ServerFrames, APlayerWithoutAStateSetGetsALoneEndByte)
{
    ServerTestAccess::SetLocalState(rig.server, false);
    rig.Spawn(0);
    MakeFrame({{2, 2}});
    EXPECT_EQ((Lines{"12 1 -1", "13 [2=2]", "14 []", "16"}), rig.Sent(0));
    // A base without the player's set codes it in full.
    rig.server.GetClient(0)->acknowledgedFrame = 1;
    MakeFrame({{2, 2}}, {{1, {{1, 5}}}});
    EXPECT_EQ((Lines{"12 2 1", "13 []", "14 [1=5]", "16"}), rig.Sent(0));
}

TEST_F(ServerFrames, DestroyedAndRecycledEntitiesReachBothClientsInOnePass)
{
    rig.Spawn(0);
    rig.Spawn(1);
    // The rig's baseline gives field 1 the entity's index, hence "[1=5]" in the creation message.
    CSVEntity& recycled = rig.Entity(5, "crate");
    MakeFrame({});
    EXPECT_EQ((Lines{"9 5 crate [1=5]", "12 1 -1", "13 []"}), rig.Sent(0));
    EXPECT_EQ((Lines{"9 5 crate [1=5]", "12 1 -1", "13 []"}), rig.Sent(1));

    rig.server.ReportDestroyedEntity(9);
    // Neither client knows the entity now, which would normally bring message 9; the recycled flag
    // turns it into message 11, which has no name.
    recycled.SetClientKnows(0, 0);
    recycled.SetClientKnows(1, 0);
    recycled.SetRecycled(true);
    MakeFrame({});
    EXPECT_EQ((Lines{"10 9", "11 5 [1=5]", "12 2 -1", "13 []"}), rig.Sent(0));
    EXPECT_EQ((Lines{"10 9", "11 5 [1=5]", "12 2 -1", "13 []"}), rig.Sent(1));
    // The flag may fall only after both clients were served. Cleared after slot 0, it would leave
    // slot 1 with a creation instead of message 11.
    EXPECT_FALSE(recycled.recycled);

    MakeFrame({});
    EXPECT_EQ((Lines{"12 3 -1", "13 []"}), rig.Sent(0));
}

TEST_F(ServerFrames, ARefusedReliableMessageIsSentAgainInTheNextFrame)
{
    rig.Spawn(0);
    rig.Spawn(1);
    CSVEntity& entity = rig.Entity(5, "crate");
    entity.SetClientKnows(0, 1);
    entity.SetClientKnows(1, 1);
    MakeFrame({});
    rig.Sent(0);
    rig.Sent(1);

    // Slot 1's reliable buffers are full: a block in flight and one waiting.
    CSVClient& full = *rig.server.GetClient(1);
    NetworkMessage filler;
    ASSERT_TRUE(filler.Alloc(NET_PACKET_SIZE));
    filler.WriteByte(1);
    // The byte, the text and its closing zero make NET_MAX_PAYLOAD - 1 bytes, so one filler
    // practically fills a reliable block.
    filler.WriteString(std::string(NET_MAX_PAYLOAD - 3, 'x').c_str());
    ASSERT_TRUE(full.channel.AddReliable(&filler));
    ASSERT_TRUE(full.channel.SendPacket(100.0f));
    // Drops the packet just built, as if it were lost: the first filler stays in flight
    // unacknowledged, and the second then takes the waiting buffer.
    full.channel.GetPacketMessage().Clear();
    ASSERT_TRUE(full.channel.AddReliable(&filler));

    rig.server.ReportDestroyedEntity(9);
    entity.SetClientKnows(0, 0);
    entity.SetClientKnows(1, 0);
    entity.SetRecycled(true);
    MakeFrame({});
    EXPECT_EQ((Lines{"10 9", "11 5 [1=5]", "12 2 -1", "13 []"}), rig.Sent(0));
    // The refused messages must leave slot 1's records untouched, because these records are what
    // makes the next frame try again.
    EXPECT_EQ(0, entity.ClientKnows(1));
    EXPECT_EQ((std::vector<int32_t>{9}), full.destroyedPending);
    EXPECT_TRUE(entity.recycled) << "slot 1 was not told yet";

    // Frame 2 leaves, the lost block is sent again and released, the waiting one too.
    EXPECT_EQ((Lines{"12 2 -1", "13 []"}), rig.Sent(1));
    rig.Sent(1);
    rig.Sent(1);
    MakeFrame({});
    // The recycled flag was still set for this frame, but slot 0 already knows the entity and is
    // not told twice.
    EXPECT_EQ((Lines{"12 3 -1", "13 []"}), rig.Sent(0));
    EXPECT_EQ((Lines{"10 9", "11 5 [1=5]", "12 3 -1", "13 []"}), rig.Sent(1));
    EXPECT_EQ(1, entity.ClientKnows(1));
    EXPECT_TRUE(full.destroyedPending.empty());
    EXPECT_FALSE(entity.recycled);
}

// A slot that is merely connected gets nothing, and once the play kind is a demo even the spawned
// slot gets nothing.
TEST_F(ServerFrames, OnlySpawnedSlotsOfAPlayedMapGetFrames)
{
    rig.Spawn(0);
    CSVClient& connected = rig.Spawn(1);
    connected.state = CSVClient::STATE_CONNECTED;
    MakeFrame({{1, 1}});
    EXPECT_EQ((Lines{"12 1 -1", "13 [1=1]"}), rig.Sent(0));
    EXPECT_EQ(0, connected.channel.GetPendingLength());
    rig.server.playKind = CServer::MAP_KIND_DEMO;
    MakeFrame({{1, 1}});
    EXPECT_EQ(0, rig.server.GetClient(0)->channel.GetPendingLength());
}

// AllocStates finds or creates a set, so a repeated index returns the same pointer, while
// FindStates never creates one. Valid indices run from 1 to MAX_INDEX; 0 and anything above are
// refused with null.
TEST(ServerFrameSets, SetsAreKeyedByIndexAndAResetFrameHasNone)
{
    CServerFrame frame;
    CObjectStates* a = frame.AllocStates(7);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, frame.AllocStates(7));
    EXPECT_EQ(a, frame.FindStates(7));
    EXPECT_EQ(nullptr, frame.FindStates(8));
    EXPECT_EQ(nullptr, frame.AllocStates(0));
    EXPECT_EQ(nullptr, frame.AllocStates(CServerFrame::MAX_INDEX + 1));
    EXPECT_NE(nullptr, frame.AllocStates(CServerFrame::MAX_INDEX));
    frame.Reset();
    EXPECT_EQ(nullptr, frame.FindStates(7));
    EXPECT_EQ(0, frame.UsedCount());
}

} // namespace

namespace
{

TEST(ServerFrameBases, ClientsOfManyBasesInOnePassEachGetTheirOwnCoding)
{
    // Six clients, five different bases: more than the pass caches, and two share one.
    ServerRig rig(6);
    ASSERT_TRUE(rig.ok);
    ServerTestAccess::SetLocalState(rig.server, false);
    for (int i = 0; i < 6; ++i)
        rig.Spawn(i);
    CSVEntity& entity = rig.Entity(9);
    for (int i = 0; i < 6; ++i)
        entity.SetClientKnows(i, 1);
    // Field 1 changes every frame, field 2 last in frame 5, field 3 in frame 3.
    for (int n = 1; n <= 6; ++n)
    {
        rig.server.NewFrame();
        FillStates(*rig.server.GetFrames().Newest().AllocStates(9),
                   {{1, n}, {2, n >= 5 ? 9 : n}, {3, n >= 3 ? 7 : n}});
    }
    // Clients 2 and 3 share base 4, where the fields were 4, 4 and 7. Against frame 6 with 6, 9
    // and 7, fields 1 and 2 differ. Base 5 held 5, 9 and 7, so client 4 gets field 1 alone.
    const int acknowledged[6] = {-1, 2, 4, 4, 5, 1};
    const char* expected[6] = {"15 9 [1=6 2=9 3=7]", "15 9 [1=6 2=9 3=7]", "15 9 [1=6 2=9]",
                               "15 9 [1=6 2=9]",     "15 9 [1=6]",         "15 9 [1=6 2=9 3=7]"};
    for (int i = 0; i < 6; ++i)
        rig.server.GetClient(i)->acknowledgedFrame = acknowledged[i];
    rig.server.SendFrames();
    for (int i = 0; i < 6; ++i)
    {
        const std::vector<std::string> lines = rig.Sent(i);
        // Header, game state, player, entity 9 and the end message make five lines, so index 3 is
        // the entity's.
        ASSERT_EQ(5u, lines.size()) << i;
        EXPECT_EQ(expected[i], lines[3]) << "client " << i;
    }
    // Client 1 stops knowing the entity: it is created for it, the others keep states.
    entity.SetClientKnows(1, 0);
    rig.server.NewFrame();
    FillStates(*rig.server.GetFrames().Newest().AllocStates(9), {{1, 7}, {2, 9}, {3, 7}});
    for (int i = 0; i < 6; ++i)
        rig.server.GetClient(i)->acknowledgedFrame = 6;
    rig.server.SendFrames();
    EXPECT_EQ((std::vector<std::string>{"12 7 6", "13 []", "14 []", "15 9 [1=7]", "16"}),
              rig.Sent(0));
    // Client 1 gets the baseline value 9 in the creation, not the frame's 7, and no message 15 in
    // this frame.
    EXPECT_EQ((std::vector<std::string>{"9 9 thing [1=9]", "12 7 6", "13 []", "14 []", "16"}),
              rig.Sent(1));
}

} // namespace
