// The game kind's client frame as the program runs it on the shipped room: the
// frame-rate line and the statistics below it, the client's two script ticks (the game
// one stops while paused), the client's answer to the render-option commands, and the
// menu world loaded by name; and, driven through XTEST on an X server of the test's own
// (skipped without one), neither tick while the console is open.
#include "../editor/EditorRunLog.h"
#include "RunTree.h"
#include "TgaShot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

// After the test framework: Xlib's macros would break its headers.
#include "XTestSession.h"

#include <X11/keysym.h>

namespace
{
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Driven from the client's own tick: once the game runs, a screenshot with the frame
// rate, one with the statistics too, then a paused stretch, the render-option commands,
// and the end. Each step is logged with the counts of both ticks.
const char* const FRAME_SCRIPT = R"(
clientTicks, gameTicks, step, at = 0, 0, 0, 0
local function Go(line) lCore_ExecCmd(line) end
function GameClientTick(t) gameTicks = gameTicks + 1 end
function ClientTick(t)
    clientTicks = clientTicks + 1
    if step == 0 and gameTicks > 20 then
        Go("screenshot") step, at = 1, clientTicks
    elseif step == 1 and clientTicks > at + 5 then
        Go("set show_stats 1") step, at = 2, clientTicks
    elseif step == 2 and clientTicks > at + 5 then
        Go("screenshot") step, at = 3, clientTicks
    elseif step == 3 and clientTicks > at + 5 then
        Go("set paused 1") step, at, pausedGame = 4, clientTicks, gameTicks
    elseif step == 4 and clientTicks > at + 20 then
        lCore_Log("paused: game ticks " .. (gameTicks - pausedGame) .. ", client ticks " .. (clientTicks - at))
        Go("set paused 0") step, at, resumedGame = 5, clientTicks, gameTicks
    elseif step == 5 and clientTicks > at + 20 then
        lCore_Log("resumed: game ticks " .. (gameTicks - resumedGame))
        Go("genlods 3") Go("genlods 0 0.5") Go("releaselods")
        step = 6
    elseif step == 6 then
        -- The menu world by name: the room loads; a missing map and a name leaving the
        -- maps folder do not. Each answer is logged after the call's own messages.
        lCore_Log("menu room: " .. tostring(lCL_MenuBackWorldLoad("room")))
        lCore_Log("menu missing: " .. tostring(lCL_MenuBackWorldLoad("missing")))
        lCore_Log("menu outside: " .. tostring(lCL_MenuBackWorldLoad("../maps/room")))
        step = 7
    elseif step == 7 then
        step = 8
        Go("exit")
    end
end
)";

TEST(ClientFrameRun, TheRoomWithTheFrameRateThenTheStatisticsAndBothTicks)
{
    RunTree tree;
    tree.Write("scripts/frame.lua", FRAME_SCRIPT);
    RunResult r = tree.Run({"-set", "vid_fullscreen", "0", "-set", "vid_res", "640x480", "-set",
                            "engine", "game", "-set", "show_fps", "1", "-execscript", "frame.lua",
                            "-wait", "map", "room"},
                           nullptr, "", 120);
    const std::string log = tree.Read("bin/tnh.log");
    ASSERT_EQ(r.status, 0) << r.err << log;

    const TgaShot first = ReadTgaShot(tree.Read("screenshots/screenshot00.tga"));
    const TgaShot second = ReadTgaShot(tree.Read("screenshots/screenshot01.tga"));
    ASSERT_GT(first.width, 0) << log;
    ASSERT_GT(second.width, 0) << log;
    // The frame rate at (10, 30): bright text in the corner, none in the centre.
    EXPECT_TRUE(first.AnyOver(0, 0, 260, 130, 600));
    EXPECT_FALSE(first.AnyOver(0, 0, 260, 20, 600));
    EXPECT_FALSE(first.AnyOver(220, 190, 420, 290, 600));
    // The statistics lines from y 40 down appear below it only in the second picture.
    EXPECT_FALSE(first.AnyOver(0, 140, 260, 460, 600));
    EXPECT_TRUE(second.AnyOver(0, 140, 260, 460, 600));
    EXPECT_TRUE(second.AnyOver(0, 0, 260, 130, 600));

    // While paused the game tick stops and the client tick goes on; it runs again after.
    int pausedGame = -1, pausedClient = -1, resumedGame = -1;
    const size_t paused = log.find("paused: ");
    const size_t resumed = log.find("resumed: ");
    ASSERT_NE(paused, std::string::npos) << log;
    ASSERT_NE(resumed, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + paused, "paused: game ticks %d, client ticks %d",
                          &pausedGame, &pausedClient),
              2);
    ASSERT_EQ(std::sscanf(log.c_str() + resumed, "resumed: game ticks %d", &resumedGame), 1);
    EXPECT_EQ(pausedGame, 0);
    EXPECT_EQ(pausedClient, 21);
    EXPECT_GT(resumedGame, 0);
    // genlods with one word prints its usage; a count of 0 is refused silently.
    EXPECT_TRUE(Contains(log, "Client: usage: genlods <NumLODs> <ReductionValue>")) << log;

    // The room loads as the menu world without a complaint; the missing map and the name
    // leaving the maps folder answer false, each with the reader's message before it.
    const size_t room = log.find("menu room: ");
    const size_t missing = log.find("menu missing: ");
    const size_t outside = log.find("menu outside: ");
    ASSERT_NE(room, std::string::npos) << log;
    ASSERT_NE(missing, std::string::npos) << log;
    ASSERT_NE(outside, std::string::npos) << log;
    ASSERT_LT(room, missing);
    ASSERT_LT(missing, outside);
    const std::string refused = "Couldn't open map for reading";
    EXPECT_EQ(log.compare(room, 15, "menu room: true"), 0) << log.substr(room, 40);
    EXPECT_EQ(log.compare(missing, 19, "menu missing: false"), 0) << log.substr(missing, 40);
    EXPECT_EQ(log.compare(outside, 19, "menu outside: false"), 0) << log.substr(outside, 40);
    EXPECT_FALSE(Contains(log.substr(resumed, room - resumed), refused)) << log;
    EXPECT_TRUE(Contains(log.substr(room, missing - room), refused)) << log;
    EXPECT_TRUE(Contains(log.substr(missing, outside - missing), refused)) << log;
}

// The script opens the console once the game runs; the test closes it with the console
// key. A tick of either kind while it is open is logged, and the first client tick after
// it and a stretch later give both counts since the opening.
const char* const CONSOLE_SCRIPT = R"(
clientTicks, gameTicks, step = 0, 0, 0
function L(s) lCore_Log(s) end
function GameClientTick(t)
    gameTicks = gameTicks + 1
    if lCore_IsConsoleActive() then L("game tick while open") end
end
function ClientTick(t)
    clientTicks = clientTicks + 1
    if lCore_IsConsoleActive() then L("client tick while open") end
    if step == 0 and gameTicks > 20 then
        openClient, openGame, step = clientTicks, gameTicks, 1
        lCore_ToggleConsole()
        L("opened " .. tostring(lCore_IsConsoleActive()))
    elseif step == 1 then
        step, at = 2, clientTicks
        L(string.format("closed: client %d game %d", clientTicks - openClient, gameTicks - openGame))
    elseif step == 2 and clientTicks > at + 20 then
        step = 3
        L(string.format("later: client %d game %d", clientTicks - openClient, gameTicks - openGame))
        lCore_ExecCmd("exit")
    end
end
)";

TEST(ClientFrameRun, NeitherTickRunsWhileTheConsoleIsOpen)
{
    xtest::Session session;
    if (session.Missing())
        GTEST_SKIP() << session.Missing();
    ASSERT_EQ(session.Broken(), nullptr) << session.Broken();

    RunTree tree;
    tree.Write("scripts/console.lua", CONSOLE_SCRIPT);
    RunResult result;
    std::thread program(
        [&]
        {
            result =
                tree.Run({"-set", "vid_fullscreen", "0", "-set", "vid_res", "640x480", "-set",
                          "engine", "game", "-execscript", "console.lua", "-wait", "map", "room"},
                         nullptr, "", 90);
        });
    LogWatch watch(tree);
    const std::string opened = watch.Wait("opened ");
    const bool window = session.FindWindow("Tarnholm : Vethric Voru");
    std::string whileOpen, closed, later;
    if (window && !opened.empty())
    {
        // A stretch of frames with the console open; the program goes on drawing it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        whileOpen = tree.Read("bin/tnh.log");
        session.Key(XK_grave);
        closed = watch.Wait("closed: ");
        later = watch.Wait("later: ");
    }
    else
        session.Key(XK_grave);
    program.join();
    const std::string log = tree.Read("bin/tnh.log");
    ASSERT_TRUE(window) << log;
    EXPECT_EQ(result.status, 0) << result.err << log;
    ASSERT_EQ(opened, "true\n") << log;
    // Nothing of either tick came while it was open, neither during the stretch nor after.
    EXPECT_FALSE(Contains(whileOpen, "Script: closed: ")) << whileOpen;
    EXPECT_FALSE(Contains(log, "tick while open")) << log;
    // The first client tick after closing is the one after the opening: the game tick ran
    // at most in that same frame, before it.
    int closedClient = -1, closedGame = -1, laterClient = -1, laterGame = -1;
    ASSERT_EQ(std::sscanf(closed.c_str(), "client %d game %d", &closedClient, &closedGame), 2)
        << log;
    EXPECT_EQ(closedClient, 1);
    EXPECT_LE(closedGame, 1);
    // Both go on once it is closed.
    ASSERT_EQ(std::sscanf(later.c_str(), "client %d game %d", &laterClient, &laterGame), 2) << log;
    EXPECT_GT(laterClient, 20);
    EXPECT_GT(laterGame, closedGame);
}
} // namespace
