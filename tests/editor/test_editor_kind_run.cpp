// The editor kind as the program runs it: its commands reach the editor from the command
// line, and a new map is saved into the run tree's maps folder.
#include "RunTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(EditorKindRunTest, GenLodsAloneLogsItsUsage)
{
    RunTree tree;
    RunResult r = tree.Run({"-set", "engine", "editor", "-genlods", "-wait", "exit"});
    const std::string log = tree.Read("bin/tnh.log");
    EXPECT_EQ(r.status, 0) << r.err << log;
    EXPECT_TRUE(Contains(log, "usage: genlods <NumLODs> <ReductionValue>")) << log;
}

TEST(EditorKindRunTest, ANewMapIsSavedIntoTheMapsFolder)
{
    RunTree tree;
    RunResult r =
        tree.Run({"-set", "engine", "editor", "-new", "-save", "mine.txt", "-wait", "exit"});
    const std::string log = tree.Read("bin/tnh.log");
    EXPECT_EQ(r.status, 0) << r.err << log;
    for (const char* line : {"Editor: Creating a new map...", "Editor: Saving map 'mine.map'...",
                             "saving paths...", "saving server world objects..."})
        EXPECT_TRUE(Contains(log, line)) << line << "\n" << log;
    ASSERT_TRUE(tree.Exists("maps/mine.map")) << log;
    EXPECT_EQ(tree.Read("maps/mine.map").substr(0, 3), "MAP");
}
} // namespace

namespace
{
struct Shot
{
    int width = 0, height = 0, bytes = 0;
    bool topDown = false;
    std::string pixels;
    // Whether any pixel of the rectangle (top-left origin) is not black.
    bool AnyLit(int x0, int y0, int x1, int y1) const
    {
        for (int y = y0; y < y1 && y < height; ++y)
            for (int x = x0; x < x1 && x < width; ++x)
            {
                const int row = topDown ? y : height - 1 - y;
                const size_t at = (size_t(row) * width + x) * bytes;
                for (int b = 0; b < 3; ++b)
                    if (pixels[at + b] != 0)
                        return true;
            }
        return false;
    }
};

Shot ReadShot(const std::string& tga)
{
    Shot s;
    if (tga.size() < 18)
        return s;
    auto u8 = [&](size_t i) { return static_cast<unsigned char>(tga[i]); };
    s.width = u8(12) | u8(13) << 8;
    s.height = u8(14) | u8(15) << 8;
    s.bytes = u8(16) / 8;
    s.topDown = (u8(17) & 0x20) != 0;
    s.pixels = tga.substr(18 + u8(0));
    if (s.bytes < 3 || s.pixels.size() < size_t(s.width) * s.height * s.bytes)
        s.width = s.height = 0;
    return s;
}

std::vector<std::string> ShotArgs(const char* showFps, const char* showStats = "0")
{
    return {"-set",  "vid_fullscreen", "0",       "-set",  "vid_res",  "640x480",
            "-set",  "engine",         "editor",  "-set",  "show_fps", showFps,
            "-set",  "show_stats",     showStats, "-wait", "wait",     "screenshot",
            "-wait", "wait",           "wait",    "exit"};
}

TEST(EditorKindRunTest, TheFpsLineShowsAtTheTopLeftUnlessSwitchedOff)
{
    RunTree tree;
    RunResult r = tree.Run(ShotArgs("1"));
    ASSERT_EQ(r.status, 0) << r.err << tree.Read("bin/tnh.log");
    Shot shot = ReadShot(tree.Read("screenshots/screenshot00.tga"));
    ASSERT_GT(shot.width, 0);
    EXPECT_TRUE(shot.AnyLit(0, 0, 100, 40));
    EXPECT_FALSE(shot.AnyLit(0, 60, shot.width, shot.height));
    EXPECT_FALSE(shot.AnyLit(200, 0, shot.width, 60));

    RunTree off;
    r = off.Run(ShotArgs("0"));
    ASSERT_EQ(r.status, 0) << r.err;
    shot = ReadShot(off.Read("screenshots/screenshot00.tga"));
    ASSERT_GT(shot.width, 0);
    EXPECT_FALSE(shot.AnyLit(0, 0, shot.width, shot.height));
}

// While a window of the user interface is shown the editor leaves its fps line out.
TEST(EditorKindRunTest, TheFpsLineIsLeftOutWhileAWindowIsShown)
{
    RunTree tree;
    tree.Write("scripts/showwnd.lua", R"(
        function owned(o) tolua.takeownership(o) return o end
        shown = owned(CWindow:new())
        shown:Create(nil, owned(rect:new(300, 300, 100, 100)), "Shown", 0)
        lUI_AddWindow(shown)
        shown:Show(true)
        lCore_Log("visible=" .. tostring(shown:IsVisible()))
    )");
    std::vector<std::string> args = {"-wait", "execscript", "showwnd.lua"};
    const std::vector<std::string> shot = ShotArgs("1");
    args.insert(args.begin(), shot.begin(), shot.begin() + 12);
    args.insert(args.end(), shot.begin() + 12, shot.end());
    RunResult r = tree.Run(args);
    const std::string log = tree.Read("bin/tnh.log");
    ASSERT_EQ(r.status, 0) << r.err << log;
    ASSERT_TRUE(Contains(log, "Script: visible=true")) << log;
    Shot picture = ReadShot(tree.Read("screenshots/screenshot00.tga"));
    ASSERT_GT(picture.width, 0);
    EXPECT_FALSE(picture.AnyLit(0, 0, 200, 60));
}

TEST(EditorKindRunTest, StatisticsLinesShowDownTheLeftSide)
{
    RunTree tree;
    RunResult r = tree.Run(ShotArgs("0", "1"));
    ASSERT_EQ(r.status, 0) << r.err << tree.Read("bin/tnh.log");
    Shot shot = ReadShot(tree.Read("screenshots/screenshot00.tga"));
    ASSERT_GT(shot.width, 0);
    // The counter lines from y 40 to 240, the three timings from 400 to 440.
    EXPECT_TRUE(shot.AnyLit(0, 30, 250, 250));
    EXPECT_TRUE(shot.AnyLit(0, 390, 250, 450));
    EXPECT_FALSE(shot.AnyLit(0, 0, shot.width, 25));
    EXPECT_FALSE(shot.AnyLit(300, 0, shot.width, shot.height));
    EXPECT_FALSE(shot.AnyLit(0, 260, shot.width, 380));
}

TEST(EditorKindRunTest, TheShippedRoomLoadedDrawsItsFloorInTheLowerPart)
{
    RunTree tree;
    RunResult r = tree.Run({"-set",  "vid_fullscreen", "0",      "-set", "vid_res",    "640x480",
                            "-set",  "engine",         "editor", "-set", "show_fps",   "0",
                            "-load", "room",           "-wait",  "wait", "screenshot", "-wait",
                            "wait",  "wait",           "exit"});
    const std::string log = tree.Read("bin/tnh.log");
    ASSERT_EQ(r.status, 0) << r.err << log;
    EXPECT_TRUE(Contains(log, "Loading map 'room.map'...")) << log;
    Shot shot = ReadShot(tree.Read("screenshots/screenshot00.tga"));
    ASSERT_GT(shot.width, 0);
    // The camera stands 10 units above the floor, looking along it: the floor fills the
    // part below the horizon, nothing is above it.
    EXPECT_TRUE(shot.AnyLit(0, shot.height * 3 / 4, shot.width, shot.height));
    EXPECT_FALSE(shot.AnyLit(0, 0, shot.width, shot.height / 4));
}
} // namespace
