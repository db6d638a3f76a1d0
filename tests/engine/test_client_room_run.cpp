// The default game on the shipped room as a new player meets it, the game kind started
// with no command of its own (as scripts/run starts it), on an X server of the test's own
// through XTEST (skipped without one): the player's camera shows the lit
// floor with the box's shadow beside the box, the mouse turns the view and the W key
// steps it forward, each a different picture.
#include "../editor/EditorRunLog.h"
#include "RunTree.h"
#include "TgaShot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

// After the test framework: Xlib's macros would break its headers.
#include "XTestSession.h"

#include <X11/keysym.h>

namespace
{
// Only the game tick and two commands of the test's own, after the shipped default game:
// its client tick, which places the view and follows the mouse, stays in place.
const char* const kScript = R"(
function L(s) lCore_Log(s) end
shots = 0
function TgaShot()
    lCore_ExecCmd("screenshot")
    L("shot " .. shots)
    shots = shots + 1
end
function Finish()
    L("finish")
    lCore_ExecCmd("wait", "exit", false)
end
lCore_RegisterCmd("shot", "TgaShot")
lCore_RegisterCmd("finish", "Finish")
lCore_ExecCmd("bindkey", "p shot", true)
lCore_ExecCmd("bindkey", "q finish", true)
gameTicks = 0
function GameClientTick(t)
    gameTicks = gameTicks + 1
    if gameTicks == 20 then L("ready") end
end
)";

TEST(ClientRoomRun, TheDefaultViewShowsTheLitRoomAndFollowsTheMouseAndKeys)
{
    xtest::Session session;
    if (session.Missing())
        GTEST_SKIP() << session.Missing();
    ASSERT_EQ(session.Broken(), nullptr) << session.Broken();

    RunTree tree;
    tree.Write("scripts/defaultgame.lua", tree.Read("scripts/defaultgame.lua") + kScript);
    RunResult result;
    std::thread program(
        [&]
        {
            result = tree.Run({"-set", "vid_fullscreen", "0", "-set", "vid_res", "640x480", "-set",
                               "engine", "game"},
                              nullptr, "", 90);
        });
    LogWatch watch(tree);
    const std::string ready = watch.Wait("ready");
    const bool window = session.FindWindow("Tarnholm : Vethric Voru");
    std::string shots[3], finish;
    if (window)
    {
        session.Key(XK_p);
        shots[0] = watch.Wait("shot 0");
        // 100 pixels right of the centre the captured pointer turns the view.
        session.Move(420, 240);
        session.Key(XK_p);
        shots[1] = watch.Wait("shot 1");
        for (int i = 0; i < 4; ++i)
            session.Key(XK_w);
        session.Key(XK_p);
        shots[2] = watch.Wait("shot 2");
        session.Key(XK_q);
        finish = watch.Wait("finish");
    }
    program.join();
    const std::string log = tree.Read("bin/tnh.log");
    ASSERT_TRUE(window) << log;
    EXPECT_EQ(result.status, 0) << result.err << log;
    EXPECT_EQ(ready, "\n") << log;
    for (const std::string& shot : shots)
        EXPECT_EQ(shot, "\n") << log;
    EXPECT_EQ(finish, "\n") << log;

    const TgaShot first = ReadTgaShot(tree.Read("screenshots/screenshot00.tga"));
    const TgaShot turned = ReadTgaShot(tree.Read("screenshots/screenshot01.tga"));
    const TgaShot stepped = ReadTgaShot(tree.Read("screenshots/screenshot02.tga"));
    ASSERT_EQ(first.width, 640) << log;
    ASSERT_EQ(turned.width, 640) << log;
    ASSERT_EQ(stepped.width, 640) << log;

    // From above the front of the room: the lit floor fills the lower part of the
    // picture, the black beyond the room the top; the box stands in the middle and its
    // shadow falls to the right of it and towards the eye, much darker than the lit floor
    // beside it.
    EXPECT_GT(first.Mean(280, 380, 540, 460), 300.0);
    EXPECT_LT(first.Mean(0, 0, 640, 60), 60.0);
    EXPECT_GT(first.Mean(300, 195, 340, 220), 250.0);
    const double shadow = first.Mean(330, 250, 380, 270);
    const double litBeside = first.Mean(420, 250, 470, 270);
    EXPECT_GT(litBeside, 300.0);
    EXPECT_LT(shadow, litBeside * 0.5);

    // Each input changed the picture: many pixels differ between the successive shots.
    auto differing = [](const TgaShot& a, const TgaShot& b)
    {
        int n = 0;
        for (int y = 0; y < a.height; y += 4)
            for (int x = 0; x < a.width; x += 4)
                n += std::abs(a.Sum(x, y) - b.Sum(x, y)) > 60;
        return n;
    };
    EXPECT_GT(differing(first, turned), 1000);
    EXPECT_GT(differing(turned, stepped), 1000);
}
} // namespace
