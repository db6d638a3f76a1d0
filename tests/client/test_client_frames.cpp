// Frames on the client: each state completed from its base (a frame found by its number,
// or the entity's baseline), frames that cannot be completed skipped and not
// acknowledged, and the history forgotten when the game client starts again.
#include "ClientFixture.h"

#include "common/ObjectStates.h"
#include "network/LocalServer.h"
#include "network/NetProtocol.h"

namespace
{

struct EntityRecord
{
    int id;
    std::vector<uint8_t> state;
};

// Message 12 with its game state, player state and entity records.
std::vector<uint8_t> Frame(int number, int base, const std::vector<uint8_t>& game,
                           const std::vector<EntityRecord>& entities = {},
                           const std::vector<uint8_t>& player = Bytes({0}))
{
    std::vector<uint8_t> out = Bytes({SVC_FRAME}) + Long(number) + Long(base) +
                               Bytes({SVC_GAMESTATE}) + game + Bytes({SVC_PLAYERSTATE}) + player;
    for (const EntityRecord& entity : entities)
        out = out + Bytes({SVC_ENTITYSTATE}) + Short(int16_t(entity.id)) + entity.state;
    return out + Bytes({SVC_ENTITIESEND});
}

std::vector<uint8_t> Create(int id, const char* className, const std::vector<uint8_t>& state)
{
    return Bytes({SVC_CREATEENTITY}) + Long(id) + Text(className) + state;
}

} // namespace

// The completion rule on its own: the message's fields win, the base fills the rest, a
// field in neither stays empty.
TEST(ClientParseState, FieldsOfTheBaseFillWhatTheMessageLacks)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, float>> message, base;
        std::vector<std::pair<int, float>> expected;
    };
    const Case cases[] = {
        {"base only", {}, {{1, 5.0f}}, {{1, 5.0f}}},
        {"message replaces", {{1, 7.0f}}, {{1, 5.0f}}, {{1, 7.0f}}},
        {"neither", {{1, 7.0f}}, {{3, 5.0f}}, {{1, 7.0f}, {3, 5.0f}}},
        {"highest field of either", {{2, 1.0f}}, {{255, 9.0f}}, {{2, 1.0f}, {255, 9.0f}}},
        {"empty both", {}, {}, {}},
    };
    for (const Case& c : cases)
    {
        CObjectStates state, base;
        for (auto [field, value] : c.message)
            state.UseState(field), state.WriteFloat(field, value);
        for (auto [field, value] : c.base)
            base.UseState(field), base.WriteFloat(field, value);
        base.GetBuffer(1)->SetReadPos(2);
        CClient::CompleteFromBase(state, base);
        int used = 0;
        for (int field = 1; field <= CObjectStates::MAX_FIELD; ++field)
            used += state.IsUsed(field) ? 1 : 0;
        EXPECT_EQ(int(c.expected.size()), used) << c.name;
        for (auto [field, value] : c.expected)
        {
            state.GetBuffer(field)->SetReadPos(0);
            EXPECT_FLOAT_EQ(value, state.ReadFloat(field)) << c.name << " field " << field;
        }
        // A field copied is read from its start and left there.
        for (auto [field, value] : c.base)
        {
            bool inMessage = false;
            for (auto m : c.message)
                inMessage = inMessage || m.first == field;
            if (!inMessage)
                EXPECT_EQ(0, base.GetBuffer(field)->GetReadPos()) << c.name;
        }
    }
}

// A frame's states against its base frame (found by number) and the baseline: each
// entity its own base, the game state and the player's state too.
TEST_F(ClientGame, FrameStatesCompleteFromTheirOwnBases)
{
    Playing();
    ASSERT_TRUE(client.Parse(Create(20, "a", FloatFields({{1, 1.0f}, {2, 2.0f}})) +
                             Create(21, "b", FloatFields({{1, 3.0f}}))));
    EXPECT_EQ("create 20 a; entity 20 1=1 2=2; create 21 b; entity 21 1=3", TakeCalls());

    // Frame 5 without a base: entities fall back to their baselines.
    ASSERT_TRUE(client.Parse(Frame(5, -1, FloatFields({{1, 10.0f}, {2, 20.0f}}),
                                   {{20, FloatFields({{2, 4.0f}})}}, FloatFields({{1, 8.0f}}))));
    EXPECT_EQ("game 1=10 2=20; playerstate 1=8; entity 20 1=1 2=4; play", TakeCalls());
    EXPECT_EQ(CClient::STATE_ACTIVE, client.GetState());
    EXPECT_EQ(5, client.lastParsedFrame);

    // Frame 6 against 5: entity 20 from frame 5, entity 21 (not in 5) from its baseline.
    ASSERT_TRUE(
        client.Parse(Frame(6, 5, FloatFields({{2, 21.0f}}),
                           {{20, Bytes({0})}, {21, FloatFields({{2, 6.0f}})}}, Bytes({0}))));
    EXPECT_EQ("game 1=10 2=21; playerstate 1=8; entity 20 1=1 2=4; entity 21 1=3 2=6", TakeCalls());
    EXPECT_EQ(6, client.lastParsedFrame);
}

// Over UDP frames go missing: the base is the frame of that number wherever it stands,
// and a frame whose base the client never got (or no longer holds) is passed over
// without being acknowledged, so the server's next base is one the client has.
TEST_F(ClientGame, BasesAreFoundByNumberAndAMissingBaseSkipsTheFrame)
{
    Playing();
    ASSERT_TRUE(client.Parse(Frame(1, -1, FloatFields({{1, 1.0f}}))));
    ASSERT_TRUE(client.Parse(Frame(3, -1, FloatFields({{1, 3.0f}}))));
    TakeCalls();
    // Frame 2 was lost: a place count (4 - 2 = 2 back) would take frame 1.
    ASSERT_TRUE(client.Parse(Frame(4, 3, Bytes({0}))));
    EXPECT_EQ("game 1=3; playerstate", TakeCalls());

    struct Case
    {
        const char* name;
        int number, base;
    };
    const Case skipped[] = {
        {"base never received", 6, 2},
        {"base ahead of the frame", 7, 9},
        {"base equal to the frame", 4, 4},
    };
    for (const Case& c : skipped)
    {
        EXPECT_FALSE(client.Parse(Frame(c.number, c.base, FloatFields({{1, 99.0f}})))) << c.name;
        EXPECT_EQ("", TakeCalls()) << c.name;
        EXPECT_EQ(4, client.lastParsedFrame) << c.name;
        EXPECT_EQ(4, client.GetFrameHistory().GetAt(0)->number) << c.name;
    }
    // Sixteen frames later frame 4 has left the history.
    for (int n = 5; n < 21; ++n)
        ASSERT_TRUE(client.Parse(Frame(n, -1, FloatFields({{1, float(n)}}))));
    TakeCalls();
    EXPECT_FALSE(client.Parse(Frame(21, 4, Bytes({0}))));
    EXPECT_EQ(20, client.lastParsedFrame);
    ASSERT_TRUE(client.Parse(Frame(21, 6, Bytes({0}))));
    EXPECT_EQ("game 1=6; playerstate", TakeCalls());
}

// Datagrams that arrive out of order: the channel takes only a newer one, so an older
// frame never replaces the newest, and a base the client never kept skips the frame.
TEST_F(ClientGame, FramesInDatagramsOutOfOrder)
{
    Playing();
    const auto datagram = [](uint32_t sequence, const std::vector<uint8_t>& body)
    { return Long(int32_t(sequence)) + Long(0) + body; };
    client.FeedSequenced(datagram(2, Frame(2, -1, FloatFields({{1, 2.0f}}))), 0, 0);
    client.FeedSequenced(datagram(1, Frame(1, -1, FloatFields({{1, 1.0f}}))), 0, 0);
    EXPECT_EQ("game 1=2; playerstate; play", TakeCalls());
    EXPECT_EQ(2, client.lastParsedFrame);
    client.FeedSequenced(datagram(3, Frame(3, 1, Bytes({0}))), 0, 0);
    EXPECT_EQ("", TakeCalls());
    client.FeedSequenced(datagram(4, Frame(4, 2, Bytes({0}))), 0, 0);
    EXPECT_EQ("game 1=2; playerstate", TakeCalls());
    EXPECT_EQ(4, client.lastParsedFrame);
}

// A new game client forgets the frames of the map before: the server's numbers start
// again, and an old frame of the same number is no base of the new map.
TEST_F(ClientGame, AGameClientStartedAgainHasNoBaseFromTheMapBefore)
{
    Playing();
    ASSERT_TRUE(client.Parse(Frame(3, -1, FloatFields({{1, 3.0f}}))));
    client.GameClientShutdown();
    Playing();
    EXPECT_EQ(-1, client.lastParsedFrame);
    EXPECT_FALSE(client.Parse(Frame(4, 3, Bytes({0}))));
    EXPECT_EQ("", TakeCalls());
    ASSERT_TRUE(client.Parse(Frame(4, -1, Bytes({0}))));
    EXPECT_EQ("game; playerstate; play", TakeCalls());
}

// The frame's other messages: destroy (once per id, in order), recycle (the baseline
// parsed anew), script data, game messages and effects.
TEST_F(ClientGame, DestroyRecycleScriptDataGameMessagesAndEffects)
{
    Playing();
    ASSERT_TRUE(client.Parse(Create(30, "c", FloatFields({{1, 1.0f}}))));
    TakeCalls();
    ASSERT_TRUE(client.Parse(Bytes({SVC_DESTROYENTITIES}) + Short(3) + Long(5) + Long(30) +
                             Long(7) + Bytes({SVC_DESTROYENTITIES}) + Short(0)));
    EXPECT_EQ("destroy 5; destroy 30; destroy 7", TakeCalls());

    ASSERT_TRUE(client.Parse(Bytes({SVC_RECYCLEENTITY}) + Long(30) + FloatFields({{2, 2.0f}}) +
                             Bytes({SVC_RECYCLEENTITY}) + Long(31)));
    EXPECT_EQ("recycle 30; entity 30 2=2; recycle 31", TakeCalls());

    client.RegisterCallback(CClient::CALLBACK_PARSE_SCRIPT_MSG, "ParseScriptMsg");
    client.RegisterCallback(CClient::CALLBACK_PRINT_GAME_MSG_STRING, "PrintGameMsg");
    ASSERT_TRUE(client.Parse(Bytes({SVC_SCRIPTDATA}) + Short(2) + Bytes({42, 43}) +
                             Bytes({SVC_GAMEMESSAGE}) + Text("hello") + Bytes({3}) +
                             Bytes({SVC_GAMEMESSAGE}) + Text("") + Bytes({4}) +
                             Bytes({SVC_SPAWNEFFECT, 2}) + Float(1) + Float(2) + Float(3) +
                             Float(4) + Long(5) + Float(6)));
    EXPECT_EQ("script 2 42; print hello 3; effect 2 1 2 3 4 5 6", TakeCalls());
    EXPECT_EQ(2, client.scriptMessageIn.GetLength());
}

// The server of this process shares its states with a client on the loopback: its
// frames end after the game state, and the client reads no player or entity records.
TEST_F(ClientGame, ASharedLocalServersFramesEndAfterTheGameState)
{
    struct SharingServer : CLocalServer
    {
        bool IsGamePlaying() const override { return true; }
        bool IsMultiplayerMode() const override { return false; }
        bool IsLocalStateShared() const override { return shared; }
        bool shared = true;
    } server;
    SetLocalServer(&server);
    Playing();
    const std::vector<uint8_t> shortFrame =
        Bytes({SVC_FRAME}) + Long(1) + Long(-1) + Bytes({SVC_GAMESTATE}) + FloatFields({{1, 1.0f}});
    EXPECT_TRUE(client.Parse(shortFrame));
    EXPECT_EQ("game 1=1; play", TakeCalls());
    // Not shared: the same frame lacks its player state.
    server.shared = false;
    EXPECT_FALSE(client.Parse(Bytes({SVC_FRAME}) + Long(2) + Long(-1) + Bytes({SVC_GAMESTATE}) +
                              FloatFields({{1, 2.0f}})));
    EXPECT_EQ(CClient::STATE_DISCONNECTED, client.GetState());
    SetLocalServer(nullptr);
}
