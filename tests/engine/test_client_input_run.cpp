// The game client's input as a player meets it on the shipped room, on an X server of
// the test's own through XTEST (skipped without one): a bound key runs its command,
// Escape never runs its binding and reaches the key-input function, the binding mode
// hands a key to the bind-key function once, and with capture on the pointer's offset
// from the window centre becomes the mouse movement.
#include "../editor/EditorRunLog.h"
#include "RunTree.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

// After the test framework: Xlib's macros would break its headers.
#include "XTestSession.h"

#include <X11/keysym.h>

namespace
{
const char* const kScript = R"(
function L(s) lCore_Log(s) end
function KeyIn(k, s) L("key " .. k .. " " .. tostring(s)) end
-- The binding mode ends some frames after a key was taken, after its release.
function Bind(k)
    L("bind " .. k)
    unbindAt = clientTicks + 20
end
function Fire() L("fire") end
function Escaped() L("escape binding ran") end
function Binding()
    lCL_SetKeyBinding(true)
    L("binding " .. tostring(lCL_GetKeyBinding()))
end
function Capture()
    lCL_CaptureMouseDeltaMove(true)
    L("capture " .. tostring(lCL_GetCaptureMouseDeltaMove()))
end
function Finish()
    L("finish")
    lCore_ExecCmd("wait", "exit", false)
end
lCore_RegisterKeyInputFunc("KeyIn")
lCore_RegisterBindKeyFunc("Bind")
for _, c in ipairs({{"fire", "Fire"}, {"escaped", "Escaped"}, {"binding", "Binding"},
                    {"capture", "Capture"}, {"finish", "Finish"}}) do
    lCore_RegisterCmd(c[1], c[2])
end
for _, b in ipairs({"f fire", "escape escaped", "b binding", "c capture", "q finish"}) do
    lCore_ExecCmd("bindkey", b, true)
end
gameTicks, clientTicks, ready, moved = 0, 0, false, false
function GameClientTick(t) gameTicks = gameTicks + 1 end
function ClientTick(t)
    clientTicks = clientTicks + 1
    if unbindAt and clientTicks >= unbindAt then
        unbindAt = nil
        lCL_SetKeyBinding(false)
        L("binding off")
    end
    if not ready and gameTicks > 5 then
        ready = true
        L("ready")
    end
    local x, y = lCL_GetMouseMoveX(), lCL_GetMouseMoveY()
    if not moved and (x ~= 0 or y ~= 0) then
        moved = true
        L(string.format("mouse %.2f %.2f", x, y))
    end
end
)";

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(ClientInputRun, BindingsEscapeTheBindingModeAndMouseLook)
{
    xtest::Session session;
    if (session.Missing())
        GTEST_SKIP() << session.Missing();
    ASSERT_EQ(session.Broken(), nullptr) << session.Broken();

    RunTree tree;
    tree.Write("scripts/clinput.lua", kScript);
    RunResult result;
    std::thread program(
        [&]
        {
            result =
                tree.Run({"-set", "vid_fullscreen", "0", "-set", "vid_res", "640x480", "-set",
                          "engine", "game", "-execscript", "clinput.lua", "-wait", "map", "room"},
                         nullptr, "", 90);
        });
    LogWatch watch(tree);
    const std::string ready = watch.Wait("ready");
    const bool window = session.FindWindow("Tarnholm : Vethric Voru");
    std::string fire, escape, binding, bound, capture, mouse, finish;
    if (window)
    {
        session.Move(100, 100);
        session.Key(XK_f);
        fire = watch.Wait("fire");
        session.Key(XK_Escape);
        escape = watch.Wait("key 27 0");
        session.Key(XK_b);
        binding = watch.Wait("binding ");
        session.Key(XK_k);
        bound = watch.Wait("bind ");
        watch.Wait("binding off");
        session.Key(XK_c);
        capture = watch.Wait("capture ");
        // 10 pixels left of the centre of the 640 x 480 window.
        session.Move(310, 240);
        mouse = watch.Wait("mouse ");
        session.Key(XK_q);
        finish = watch.Wait("finish");
    }
    program.join();
    const std::string log = tree.Read("bin/tnh.log");
    ASSERT_TRUE(window) << log;
    EXPECT_EQ(result.status, 0) << result.err << log;
    EXPECT_EQ(ready, "\n") << log;
    EXPECT_EQ(fire, "\n") << log;
    // Escape: pressed and released through the key-input function, its binding never.
    EXPECT_EQ(escape, "\n") << log;
    EXPECT_TRUE(Contains(log, "Script: key 27 1\n")) << log;
    EXPECT_FALSE(Contains(log, "escape binding ran")) << log;
    // The binding mode took k once, the press: its release is dropped, and the key
    // went nowhere else.
    EXPECT_EQ(binding, "true\n") << log;
    EXPECT_EQ(bound, "107\n") << log;
    EXPECT_EQ(Count(log, "Script: bind "), 1u) << log;
    EXPECT_FALSE(Contains(log, "Script: key 107")) << log;
    EXPECT_EQ(capture, "true\n") << log;
    EXPECT_EQ(mouse, "1.10 0.00\n") << log;
    EXPECT_EQ(finish, "\n") << log;
}
} // namespace
