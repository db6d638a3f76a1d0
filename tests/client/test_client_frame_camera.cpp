// The client's camera shake and free-move camera.
#include "client/CameraShake.h"
#include "client/FreeMove.h"
#include "common/Camera.h"
#include "platform/Random.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Compares exactly, with no tolerance: a finished shake must set the offset to zero, not just
// bring it close.
bool IsZero(const vector3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// Runs a shake that starts at 10 s, lasts 1 s and has an interval of 0.1 s and a magnitude of 5,
// and records the time of each change of the offset.
TEST(CameraShake, JoltsOfTheMagnitudeAfterEachIntervalThenRestsAfterTheDuration)
{
    EngineSeedRandom(7);
    CCamera camera("player");
    CCameraShake shake;
    shake.Start(10.0f, 1.0f, 0.1f, 5.0f);
    vector3 last;
    std::vector<float> joltTimes;
    // 30 ms frames from the start to past the end.
    for (int frame = 1; frame <= 40; ++frame)
    {
        // Computed from the frame number instead of summed, so rounding errors do not add up.
        // Frame 33 is at 10.99 s and still shakes; frame 34 is at 11.02 s and must be at rest.
        const float now = 10.0f + 0.03f * float(frame);
        shake.Apply(now, &camera);
        const vector3 offset = camera.GetPositionOffset();
        if (now > 11.0f + 1e-4f)
        {
            EXPECT_FALSE(shake.active) << now;
            EXPECT_TRUE(IsZero(offset)) << now;
            continue;
        }
        // The offset holds still between jolts, so a changed value marks a new jolt.
        if (!offset.Equals(last))
        {
            joltTimes.push_back(now);
            EXPECT_NEAR(offset.len(), 5.0f, 1e-4f) << now;
            last = offset;
        }
    }
    // The first jolt once more than 0.1 s had passed (the fourth frame, 0.12 s), then
    // every fourth frame.
    ASSERT_GE(joltTimes.size(), 7u);
    EXPECT_NEAR(joltTimes[0], 10.12f, 1e-4f);
    // The gap is 0.12 s and not 0.1 s because a jolt can only fall on a frame: three frames make
    // 0.09 s, which is too short, and the fourth passes the interval.
    for (size_t i = 1; i < joltTimes.size(); ++i)
        EXPECT_NEAR(joltTimes[i] - joltTimes[i - 1], 0.12f, 1e-3f) << i;
}

TEST(CameraShake, AShakeOfNoDurationEndsOnTheFirstTickAndClearsTheOffset)
{
    CCamera camera("player");
    // A leftover offset shows that the end of a shake writes zero, and does not simply leave the
    // camera as it was.
    camera.SetPositionOffset(vector3(1.0f, 2.0f, 3.0f));
    CCameraShake shake;
    shake.Start(5.0f, 0.0f, 0.5f, 5.0f);
    // 0.016 s is past the duration of 0 but well short of the 0.5 s interval, so the shake ends
    // without a jolt.
    shake.Apply(5.016f, &camera);
    EXPECT_FALSE(shake.active);
    EXPECT_TRUE(IsZero(camera.GetPositionOffset()));
    // Without a camera the shake still ends.
    shake.Start(6.0f, 0.0f, 0.5f, 5.0f);
    shake.Apply(6.016f, nullptr);
    EXPECT_FALSE(shake.active);
}

TEST(CameraShake, EachJoltTakesThreeDrawsOfTheEngineGenerator)
{
    EngineSeedRandom(1234);
    // Three draws predict the jolt and the fourth is a marker, used below to see how far the
    // generator has advanced.
    float draws[4];
    for (float& d : draws)
        d = float(EngineRandom()) / float(ENGINE_RAND_MAX) - 0.5f;
    // The draws become x, y and z in that order, each between -0.5 and 0.5, and the vector is then
    // scaled to the magnitude.
    vector3 expected(draws[0], draws[1], draws[2]);
    expected *= 5.0f / expected.len();

    // The same seed again, so the shake draws the numbers already read above.
    EngineSeedRandom(1234);
    CCamera camera("player");
    CCameraShake shake;
    shake.Start(0.0f, 1.0f, 0.1f, 5.0f);
    // Two intervals' worth of time has gone by, but a single call makes a single jolt; a second
    // would use up more draws.
    shake.Apply(0.2f, &camera);
    EXPECT_TRUE(camera.GetPositionOffset().isequal(expected, 1e-5f));
    // The next number is the fourth of the sequence: the jolt took three.
    EXPECT_EQ(float(EngineRandom()) / float(ENGINE_RAND_MAX) - 0.5f, draws[3]);
    // Restarting a running shake takes the new values and waits a full interval again.
    shake.Start(0.25f, 2.0f, 0.5f, 1.0f);
    // The old jolt's offset stays through the restart. At 0.7 s only 0.45 s of the new 0.5 s
    // interval have passed, so it must not change; at 0.8 s it is 0.55 s and the new magnitude of
    // 1 applies.
    const vector3 before = camera.GetPositionOffset();
    shake.Apply(0.7f, &camera);
    EXPECT_TRUE(camera.GetPositionOffset().Equals(before));
    shake.Apply(0.8f, &camera);
    EXPECT_NEAR(camera.GetPositionOffset().len(), 1.0f, 1e-5f);
}

// A world with two cameras, the player's being the active one. Its position and its offset differ
// on purpose, so that a test can tell the eye at (10, 5, 0) from the bare position at (10, 0, 0).
class FreeMoveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        player = world.CreateCamera("player");
        free = world.CreateCamera("freemove");
        world.activeCamera = player;
        player->SetPosition(vector3(10.0f, 0.0f, 0.0f));
        player->SetPositionOffset(vector3(0.0f, 5.0f, 0.0f));
        player->SetDirection(vector3(1.0f, 0.0f, 0.0f));
    }
    CWorld world;
    CCamera* player = nullptr;
    CCamera* free = nullptr;
};

TEST_F(FreeMoveTest, TheCommandSwapsTheActiveCameraAndStartsAtThePlayersEye)
{
    CFreeMove move;
    // Pressed before the toggle, so that the empty key set checked below proves that switching on
    // clears the keys.
    move.SetKey(CFreeMove::KEY_FORWARD, true);
    move.Toggle(&world, player, free);
    EXPECT_TRUE(move.on);
    EXPECT_EQ(world.activeCamera, free);
    EXPECT_TRUE(free->GetPosition().isequal(vector3(10.0f, 5.0f, 0.0f), 1e-5f));
    EXPECT_TRUE(free->GetDirection().isequal(vector3(1.0f, 0.0f, 0.0f), 1e-5f));
    EXPECT_EQ(move.keys, 0u);
    move.Toggle(&world, player, free);
    EXPECT_FALSE(move.on);
    EXPECT_EQ(world.activeCamera, player);
    // Without a free-move camera the command does nothing.
    move.Toggle(&world, player, nullptr);
    EXPECT_FALSE(move.on);
    EXPECT_EQ(world.activeCamera, player);
}

// Holds one key at a time for half a second and compares the camera with values worked out by
// hand, then checks that a held key does nothing once the mode is off.
TEST_F(FreeMoveTest, HeldKeysMoveAndTurnByTheSpeedsTimesTheFrame)
{
    CFreeMove move;
    move.Toggle(&world, player, free);
    // Half a second at 100 moves 50 units, so x goes from 10 to 60; up and down use the forward
    // speed too. A yaw of 90 turns by 45 degrees, giving 0.7071 on both axes, and a pitch of 30
    // tilts by 15 degrees, giving 0.9659 and 0.2588.
    CFreeMove::Speeds speeds;
    speeds.forward = 100.0f;
    speeds.yaw = 90.0f;
    speeds.pitch = 30.0f;
    struct Case
    {
        const char* what;
        CFreeMove::Key key;
        vector3 position;
        vector3 direction;
    };
    // From (10, 5, 0) looking along +x, half a second each.
    const Case cases[] = {
        {"forward", CFreeMove::KEY_FORWARD, {60, 5, 0}, {1, 0, 0}},
        {"backward", CFreeMove::KEY_BACKWARD, {-40, 5, 0}, {1, 0, 0}},
        {"up", CFreeMove::KEY_MOVE_UP, {10, 55, 0}, {1, 0, 0}},
        {"down", CFreeMove::KEY_MOVE_DOWN, {10, -45, 0}, {1, 0, 0}},
        {"turn left", CFreeMove::KEY_TURN_LEFT, {10, 5, 0}, {0.7071068f, 0, -0.7071068f}},
        {"turn right", CFreeMove::KEY_TURN_RIGHT, {10, 5, 0}, {0.7071068f, 0, 0.7071068f}},
        {"look up", CFreeMove::KEY_LOOK_UP, {10, 5, 0}, {0.9659258f, 0.2588190f, 0}},
        {"look down", CFreeMove::KEY_LOOK_DOWN, {10, 5, 0}, {0.9659258f, -0.2588190f, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        free->SetPosition(vector3(10.0f, 5.0f, 0.0f));
        free->SetDirection(vector3(1.0f, 0.0f, 0.0f));
        // Keys stay held until cleared, so without this the moves of earlier cases would add to
        // this one.
        move.ClearKeys();
        move.SetKey(c.key, true);
        move.Move(0.5f, free, speeds);
        EXPECT_TRUE(free->GetPosition().isequal(c.position, 1e-3f));
        EXPECT_TRUE(free->GetDirection().isequal(c.direction, 1e-4f));
    }
    // Off, nothing moves.
    move.Toggle(&world, player, free);
    free->SetPosition(vector3(0.0f, 0.0f, 0.0f));
    // The key is held again, so it is the switched-off mode that keeps the camera still and not a
    // lack of input.
    move.SetKey(CFreeMove::KEY_FORWARD, true);
    move.Move(0.5f, free, speeds);
    EXPECT_TRUE(free->GetPosition().Equals(vector3(0.0f, 0.0f, 0.0f)));
}
} // namespace
