// The editor kind as the program runs it: its commands reach the editor from the command
// line, and a new map is saved into the run tree's maps folder.
#include "RunTree.h"
#include "TgaShot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The log is searched as one text, so a match may begin anywhere in it, and an empty log matches
// none of the messages looked for.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(EditorKindRunTest, GenLodsAloneLogsItsUsage)
{
    RunTree tree;
    // The word after -genlods starts with a dash and opens the next command, so genlods runs
    // without arguments and answers with its usage. That is not an error of the run: the status
    // stays 0.
    RunResult r = tree.Run({"-set", "engine", "editor", "-genlods", "-wait", "exit"});
    const std::string log = tree.Read("bin/tnh.log");
    EXPECT_EQ(r.status, 0) << r.err << log;
    EXPECT_TRUE(Contains(log, "usage: genlods <NumLODs> <ReductionValue>")) << log;
}

TEST(EditorKindRunTest, ANewMapIsSavedIntoTheMapsFolder)
{
    RunTree tree;
    // The name is given with the ending .txt, yet both the log and the file say mine.map: save
    // replaces the ending.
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
// The first twelve entries are four whole "-set name value" groups, and the window test below cuts
// the list there, so a setting added before show_stats must move that cut. The screenshot stands
// behind two waits and the exit behind three, so the picture is taken before the program leaves.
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
    TgaShot shot = ReadTgaShot(tree.Read("screenshots/screenshot00.tga"));
    ASSERT_GT(shot.width, 0);
    // The first four arguments are the left, top, right and bottom of a box. Rows 40 to 60, and
    // columns 100 to 200 of the top strip, stay unchecked, so the exact extent of the text does
    // not matter.
    EXPECT_TRUE(shot.AnyOver(0, 0, 100, 40, 0));
    EXPECT_FALSE(shot.AnyOver(0, 60, shot.width, shot.height, 0));
    EXPECT_FALSE(shot.AnyOver(200, 0, shot.width, 60, 0));

    // A tree of its own keeps the first run's screenshot00.tga from being read as this run's
    // picture.
    RunTree off;
    r = off.Run(ShotArgs("0"));
    ASSERT_EQ(r.status, 0) << r.err;
    shot = ReadTgaShot(off.Read("screenshots/screenshot00.tga"));
    ASSERT_GT(shot.width, 0);
    // With both overlays off and no map loaded the whole frame is dark, so lit pixels in the other
    // pictures come from what those runs switched on.
    EXPECT_FALSE(shot.AnyOver(0, 0, shot.width, shot.height, 0));
}

// While a window of the user interface is shown the editor leaves its fps line out.
TEST(EditorKindRunTest, TheFpsLineIsLeftOutWhileAWindowIsShown)
{
    RunTree tree;
    // takeownership hands the new objects to Lua's garbage collector, and the global "shown" keeps
    // the window referenced while frames are drawn. The window starts at 300, 300, outside the
    // corner checked below, so its own pixels cannot count as the fps line.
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
    // The script goes in after the show_fps group: twelve entries, then "-wait execscript
    // showwnd.lua", then show_stats, the screenshot and the exit. The window is therefore up
    // before the picture is taken.
    args.insert(args.begin(), shot.begin(), shot.begin() + 12);
    args.insert(args.end(), shot.begin() + 12, shot.end());
    RunResult r = tree.Run(args);
    const std::string log = tree.Read("bin/tnh.log");
    ASSERT_EQ(r.status, 0) << r.err << log;
    // Without this line in the log, a dark corner could not be put down to the window.
    ASSERT_TRUE(Contains(log, "Script: visible=true")) << log;
    TgaShot picture = ReadTgaShot(tree.Read("screenshots/screenshot00.tga"));
    ASSERT_GT(picture.width, 0);
    EXPECT_FALSE(picture.AnyOver(0, 0, 200, 60, 0));
}

TEST(EditorKindRunTest, StatisticsLinesShowDownTheLeftSide)
{
    RunTree tree;
    RunResult r = tree.Run(ShotArgs("0", "1"));
    ASSERT_EQ(r.status, 0) << r.err << tree.Read("bin/tnh.log");
    TgaShot shot = ReadTgaShot(tree.Read("screenshots/screenshot00.tga"));
    ASSERT_GT(shot.width, 0);
    // The counter lines from y 40 to 240, the three timings from 400 to 440.
    EXPECT_TRUE(shot.AnyOver(0, 30, 250, 250, 0));
    EXPECT_TRUE(shot.AnyOver(0, 390, 250, 450, 0));
    // The fps line is off in this run, so the rows above the counters have to be dark.
    EXPECT_FALSE(shot.AnyOver(0, 0, shot.width, 25, 0));
    EXPECT_FALSE(shot.AnyOver(300, 0, shot.width, shot.height, 0));
    // The gap between the counters and the timings shows that they are two separate groups.
    EXPECT_FALSE(shot.AnyOver(0, 260, shot.width, 380, 0));
}

TEST(EditorKindRunTest, TheShippedRoomLoadedDrawsItsFloorInTheLowerPart)
{
    RunTree tree;
    // The fps line is switched off because its text would light the top quarter, which has to be
    // dark. At 480 rows the floor is looked for from row 360 down and the dark part ends at row
    // 120; the rows between are left open, as the horizon lies there.
    RunResult r = tree.Run({"-set",  "vid_fullscreen", "0",      "-set", "vid_res",    "640x480",
                            "-set",  "engine",         "editor", "-set", "show_fps",   "0",
                            "-load", "room",           "-wait",  "wait", "screenshot", "-wait",
                            "wait",  "wait",           "exit"});
    const std::string log = tree.Read("bin/tnh.log");
    ASSERT_EQ(r.status, 0) << r.err << log;
    EXPECT_TRUE(Contains(log, "Loading map 'room.map'...")) << log;
    TgaShot shot = ReadTgaShot(tree.Read("screenshots/screenshot00.tga"));
    ASSERT_GT(shot.width, 0);
    // The camera stands 10 units above the floor, looking along it: the floor fills the
    // part below the horizon, nothing is above it.
    EXPECT_TRUE(shot.AnyOver(0, shot.height * 3 / 4, shot.width, shot.height, 0));
    EXPECT_FALSE(shot.AnyOver(0, 0, shot.width, shot.height / 4, 0));
}
} // namespace
