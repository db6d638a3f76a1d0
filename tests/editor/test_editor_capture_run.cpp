// Key capture in the editor kind as a user meets it, on an X server of the test's own
// through XTEST (skipped without one): once a script turns it on the pointer is hidden,
// keys and mouse presses reach only the bind-key callback, and Escape the key-input one.
#include "EditorRunLog.h"
#include "RunTree.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

// After the test framework: Xlib's macros would break its headers.
#include "../engine/XTestSession.h"

#include <X11/keysym.h>

namespace
{
const char* const kScript = R"(
function L(s) lCore_Log(s) end
function KeyIn(k, s) L("key " .. k .. " " .. s) end
function Bind(k)
    L("bind " .. k)
    if k == 113 then
        L("finish")
        lCore_ExecCmd("wait", "exit", false)
    end
end
function Capture()
    lEd_SetKeyBinding(true)
    L("capture " .. tostring(lEd_GetKeyBinding()) .. " " .. tostring(lCore_IsMousePointerHidden()))
end
lCore_RegisterKeyInputFunc("KeyIn")
lCore_RegisterBindKeyFunc("Bind")
lCore_RegisterCmd("capture", "Capture")
lCore_ExecCmd("bindkey", "c capture", true)
L("ready " .. tostring(lCore_IsMousePointerHidden()))
)";

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(EditorCaptureRunTest, CapturedKeysAndPressesReachOnlyTheBindKeyCallback)
{
    xtest::Session session;
    if (session.Missing())
        GTEST_SKIP() << session.Missing();
    ASSERT_EQ(session.Broken(), nullptr) << session.Broken();

    RunTree tree;
    tree.Write("scripts/edcapture.lua", kScript);
    RunResult result;
    std::thread program(
        [&]
        {
            result = tree.Run({"-set", "vid_fullscreen", "0", "-set", "vid_res", "640x480", "-set",
                               "engine", "editor", "-set", "show_fps", "0", "-load", "room",
                               "-wait", "execscript", "edcapture.lua"},
                              nullptr, "", 60);
        });
    LogWatch watch(tree);
    const std::string ready = watch.Wait("ready ");
    const bool window = session.FindWindow("Tarnholm : Vethric Voru");
    std::string capture, key, press, escape, finish;
    if (window)
    {
        session.Move(320, 240);
        session.Key(XK_c);
        capture = watch.Wait("capture ");
        // The left button first, so that its line is the first bind line.
        session.Click(320, 240);
        press = watch.Wait("bind ");
        session.Key(XK_k);
        key = watch.Wait("bind 107");
        session.Key(XK_Escape);
        escape = watch.Wait("key 27 1");
        session.Key(XK_q);
        finish = watch.Wait("finish");
    }
    program.join();
    const std::string log = tree.Read("bin/tnh.log");
    ASSERT_TRUE(window) << log;
    EXPECT_EQ(result.status, 0) << result.err << log;
    EXPECT_EQ(ready, "false\n") << log;
    EXPECT_EQ(capture, "true true\n") << log;
    EXPECT_EQ(key, "\n") << log;
    EXPECT_EQ(press, "1\n") << log;
    EXPECT_FALSE(escape.empty()) << log;
    EXPECT_FALSE(finish.empty()) << log;
    // Neither the key nor the q went to the key-input callback or a binding.
    EXPECT_FALSE(Contains(log, "Script: key 107")) << log;
    EXPECT_FALSE(Contains(log, "Script: key 113")) << log;
    EXPECT_FALSE(Contains(log, "Script: bind 27")) << log;
}
} // namespace
