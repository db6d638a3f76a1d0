// The profiler against a fake clock: switching between frames, nested and repeated
// sections, the frame and total sums, and the printed results.
#include "CaptureConsole.h"
#include "CoreSystems.h"

#include "common/EngineTimer.h"
#include "common/Profiler.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
uint32_t s_now = 0;
uint32_t FakeTicks()
{
    return s_now;
}

class ProfilerTest : public ::testing::Test
{
protected:
    ProfilerTest()
    {
        s_now = 1000;
        CEngineTimer::SetTickSource(FakeTicks);
        profiler.Init();
    }
    ~ProfilerTest() override
    {
        profiler.Shutdown();
        core.varSystem.ReleaseOwner(&profiler);
        CEngineTimer::SetTickSource(nullptr);
    }

    // Switches profiling on and lets the change take effect at the end of a frame.
    void TurnOn()
    {
        core.Run("set profiling 1");
        profiler.Tick(0.0f);
        ASSERT_TRUE(profiler.IsEnabled());
    }

    // One frame of `length` ms in which `section` runs for `inside` ms.
    void Frame(const char* section, int inside, int length)
    {
        profiler.FrameBegin();
        profiler.Begin(section);
        s_now += inside;
        profiler.End(section);
        s_now += length - inside;
        profiler.FrameEnd();
        profiler.Tick(length / 1000.0f);
    }

    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    CProfiler profiler;
};
} // namespace

TEST_F(ProfilerTest, SwitchingWaitsForTheEndOfTheFrame)
{
    EXPECT_STREQ(core.varSystem.GetString("profiling"), "0");
    EXPECT_EQ(core.varSystem.FindVar("profiling")->flags & CVAR_ARCHIVE, CVAR_ARCHIVE);

    profiler.FrameBegin();
    profiler.Begin("Work");
    core.Run("set profiling 1");
    // Still off for the rest of this frame.
    EXPECT_FALSE(profiler.IsEnabled());
    profiler.End("Work");
    s_now += 10;
    profiler.FrameEnd();
    profiler.Tick(0.01f);
    EXPECT_TRUE(profiler.IsEnabled());
    EXPECT_EQ(profiler.FindSection("Work"), nullptr);
    EXPECT_EQ(profiler.GetTotalTicks(), 0u);

    for (const char* refused : {"2", "-1", "1"})
    {
        core.Run((std::string("set profiling ") + refused).c_str());
        EXPECT_STREQ(core.varSystem.GetString("profiling"), "1") << refused;
    }

    Frame("Work", 3, 10);
    core.Run("set profiling 0");
    EXPECT_TRUE(profiler.IsEnabled());
    Frame("Work", 3, 10);
    EXPECT_FALSE(profiler.IsEnabled());
    // Off: nothing is measured, and the sums survive.
    Frame("Work", 3, 10);
    const ProfilerSection* work = profiler.FindSection("Work");
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->calls, 2);
    EXPECT_EQ(work->totalTime, 6.0f);
    EXPECT_EQ(profiler.GetTotalTicks(), 20u);
}

TEST_F(ProfilerTest, NestedAndRepeatedSections)
{
    TurnOn();
    profiler.FrameBegin();
    profiler.Begin("Outer");
    s_now += 2;
    profiler.Begin("Inner");
    s_now += 3;
    // A second Begin of a running section keeps the first start.
    profiler.Begin("Inner");
    s_now += 4;
    profiler.End("Inner");
    profiler.End("Inner");
    profiler.End("NeverBegun");
    s_now += 1;
    profiler.End("Outer");
    profiler.Begin("");
    profiler.Begin(nullptr);
    profiler.End(nullptr);
    s_now += 10;
    profiler.FrameEnd();
    profiler.Tick(0.02f);

    const ProfilerSection* outer = profiler.FindSection("Outer");
    const ProfilerSection* inner = profiler.FindSection("Inner");
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(outer->totalTime, 10.0f);
    EXPECT_EQ(outer->calls, 1);
    EXPECT_EQ(inner->totalTime, 7.0f);
    EXPECT_EQ(inner->calls, 1);
    EXPECT_EQ(outer->frameTime, 20.0f);
    EXPECT_EQ(inner->frameTime, 20.0f);
    EXPECT_FALSE(inner->activeThisFrame);
    EXPECT_EQ(profiler.FindSection("NeverBegun"), nullptr);
    EXPECT_EQ(profiler.GetTotalTicks(), 20u);

    // A frame the section does not run in adds to the total only.
    profiler.FrameBegin();
    profiler.Begin("Outer");
    profiler.End("Outer");
    s_now += 5;
    profiler.FrameEnd();
    profiler.Tick(0.005f);
    EXPECT_EQ(inner->frameTime, 20.0f);
    EXPECT_EQ(outer->frameTime, 25.0f);
    EXPECT_EQ(profiler.GetTotalTicks(), 25u);
}

TEST_F(ProfilerTest, ResultsShowTimesSharesAndCalls)
{
    TurnOn();
    for (int i = 0; i < 50; ++i)
        Frame("RenderWorld", 4, 20);
    std::string longName(80, 'n');
    profiler.Begin(longName.c_str());
    profiler.End(longName.c_str());

    console.text.clear();
    log.lines.clear();
    core.Run("profilerprintstats");
    EXPECT_EQ(console.text, "----------------- Profiler Results -----------------\n"
                            "Total profiling time: 1.000s\n\n"
                            "Name: RenderWorld | Time: 0.200s (20.000% / 20.000%) | Calls: 50\n"
                            "Name: " +
                                longName.substr(0, 63) +
                                " | Time: 0.000s (0.000% / 0.000%) | Calls: 1\n"
                                "----------------------------------------------------\n");
    // The console only: nothing in the log.
    EXPECT_TRUE(log.lines.empty());

    console.text.clear();
    profiler.PrintResults(OUT_LOG);
    EXPECT_EQ(console.text, "");
    ASSERT_EQ(log.lines.size(), 5u);
    EXPECT_EQ(log.lines[2], "Name: RenderWorld | Time: 0.200s (20.000% / 20.000%) | Calls: 50\n");
}

TEST_F(ProfilerTest, NoSectionsPrintsHeaderTotalAndFooter)
{
    TurnOn();
    // Without sections frames are not counted.
    profiler.FrameBegin();
    s_now += 20;
    profiler.FrameEnd();
    profiler.Tick(0.02f);
    EXPECT_EQ(profiler.GetTotalTicks(), 0u);

    console.text.clear();
    profiler.PrintResults(OUT_CONSOLE);
    EXPECT_EQ(console.text, "----------------- Profiler Results -----------------\n"
                            "Total profiling time: 0.000s\n\n"
                            "----------------------------------------------------\n");
}

TEST_F(ProfilerTest, ShutdownRemovesItsCommandAndSections)
{
    TurnOn();
    Frame("Work", 1, 2);
    profiler.Shutdown();
    EXPECT_EQ(profiler.FindSection("Work"), nullptr);
    EXPECT_EQ(core.cmdSystem.FindCommand("profilerprintstats"), nullptr);
    // A second shutdown (the fixture's) finds nothing to do.
}
