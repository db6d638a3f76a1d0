// The subsystem base's time bookkeeping and the engine timer's nested pauses.
#include "common/EngineTimer.h"
#include "common/Subsystem.h"

#include <gtest/gtest.h>

namespace
{
// A clock in milliseconds that the tests move by hand.
uint32_t s_now = 0;
uint32_t FakeTicks()
{
    return s_now;
}

class TimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_now = 1000;
        CEngineTimer::SetTickSource(FakeTicks);
    }
    // The source is set for the whole class, so FakeTicks is taken out again for later tests.
    void TearDown() override { CEngineTimer::SetTickSource(nullptr); }
    CEngineTimer timer;
};
} // namespace

TEST_F(TimerTest, NestedPausesRemoveOnlyTheOuterInterval)
{
    timer.BeginPause(); // outer, at 1000
    s_now = 2000;
    timer.BeginPause(); // inner, 1 s
    s_now = 3000;
    timer.EndPause();
    // One pause is still open, so nothing is removed yet. The outer one then removes 5000 - 1000 =
    // 4000, which already covers the inner second.
    EXPECT_EQ(timer.baseTick, 0);
    s_now = 5000;
    timer.EndPause(); // outer lasted 4 s
    EXPECT_EQ(timer.baseTick, 4000);
    EXPECT_EQ(timer.pauseDepth, 0);
}

TEST_F(TimerTest, UnmatchedEndPauseIsIgnored)
{
    timer.EndPause();
    // Had the depth gone to -1, the next BeginPause would not count as the outermost one. It does,
    // and 1500 - 1000 gives 500.
    EXPECT_EQ(timer.pauseDepth, 0);
    timer.BeginPause();
    s_now = 1500;
    timer.EndPause();
    EXPECT_EQ(timer.baseTick, 500);
}

TEST_F(TimerTest, FrameRateFromTickDifference)
{
    timer.lastTick = 1000;
    s_now = 1020;
    // 20 ms have passed, which is 0.02 s a frame and 50 frames a second.
    timer.Update();
    EXPECT_FLOAT_EQ(timer.fps, 50.0f);
    EXPECT_FLOAT_EQ(timer.frameTime, 0.02f);
    EXPECT_EQ(timer.lastTick, 1020);
    // The same tick again keeps the old values.
    timer.Update();
    // No time has passed, and a rate over 0 ms cannot be computed.
    EXPECT_FLOAT_EQ(timer.fps, 50.0f);
}

namespace
{
int s_frame = 0;
int Frame()
{
    return s_frame;
}
struct Counted : CSubsystem
{
    int registered = 0, unregistered = 0;
    void RegisterCommands() override { ++registered; }
    void UnregisterCommands() override { ++unregistered; }
};
} // namespace

TEST(SubsystemTest, TickRecordsTimeAndFrameNumber)
{
    // The source is global, so the test removes it again at its end.
    SetFrameCountSource(Frame);
    Counted s;
    ASSERT_TRUE(s.Init());
    EXPECT_EQ(s.registered, 1);
    EXPECT_TRUE(s.PostInit());
    s_frame = 0;
    s.Tick(0.25f);
    EXPECT_EQ(s.GetFrameNumber(), 0);
    s_frame = 3;
    s.Tick(0.5f);
    EXPECT_FLOAT_EQ(s.GetTotalTime(), 0.75f);
    EXPECT_FLOAT_EQ(s.GetLastStep(), 0.5f);
    // Tick takes the number from the source instead of counting its own calls: after two ticks it
    // is 3.
    EXPECT_EQ(s.GetFrameNumber(), 3);
    s.Shutdown();
    EXPECT_EQ(s.unregistered, 1);
    SetFrameCountSource(nullptr);
}
