// The editor's input as a user drives it in the editor kind: the shipped room is loaded
// from the command line, a script registers the two right-click menu commands and the
// key-input callback, and the test clicks and types through XTEST on an X server of its
// own (skipped without one). A right click where it was pressed opens the map's menu (no
// selection), one released a pixel away opens nothing; an unbound key reaches the
// callback on press and release; a bound key runs its command instead.
#include "RunTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

// After the test framework: Xlib's macros would break its headers.
#include "../engine/XTestSession.h"

#include <X11/keysym.h>

using namespace xtest;

namespace
{
const char* const kScript = R"(
function L(s) lCore_Log(s) end
function KeyIn(k, s) L("key " .. k .. " " .. s) end
function Common(a) L("common " .. a) end
function Object(a) L("object " .. a) end
function Finish() L("finish") lCore_ExecCmd("wait", "exit", false) end
lCore_RegisterKeyInputFunc("KeyIn")
lCore_RegisterCmd("togglemapcommonmenu", "Common")
lCore_RegisterCmd("toggleworldobjectmenu", "Object")
lCore_RegisterCmd("finish", "Finish")
lCore_ExecCmd("bindkey", "q finish", true)
L("ready")
)";

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(EditorInputRunTest, RightClicksAndKeysReachTheScriptsAsTheEditorRoutesThem)
{
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!xtst)
        GTEST_SKIP() << "no XTEST client library";
    auto motion = reinterpret_cast<FakeMotion>(dlsym(xtst, "XTestFakeMotionEvent"));
    auto button = reinterpret_cast<FakeButton>(dlsym(xtst, "XTestFakeButtonEvent"));
    auto key = reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent"));
    ASSERT_TRUE(motion && button && key);
    PrivateXServer server;
    if (server.absent)
        GTEST_SKIP() << "no X server of its own (Xvfb)";
    ASSERT_FALSE(server.display.empty()) << "its X server named no display";
    const char* shared = std::getenv("DISPLAY");
    const std::string previous = shared ? shared : "";
    setenv("DISPLAY", server.display.c_str(), 1);
    Display* display = XOpenDisplay(server.display.c_str());
    ASSERT_NE(display, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

    RunTree tree;
    tree.Write("scripts/edinput.lua", kScript);
    RunResult result;
    std::thread program(
        [&]
        {
            result = tree.Run({"-set", "vid_fullscreen", "0", "-set", "vid_res", "640x480", "-set",
                               "engine", "editor", "-load", "room", "-wait", "execscript",
                               "edinput.lua"},
                              nullptr, "", 60);
        });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline &&
           !Contains(tree.Read("bin/tnh.log"), "Script: ready"))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Window window = FindNamed(display, DefaultRootWindow(display), "Tarnholm : Vethric Voru");
    int left = 0, top = 0;
    if (window)
    {
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top,
                              &child);
    }
    auto settle = [&]
    {
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    };
    auto move = [&](int x, int y)
    {
        motion(display, -1, left + x, top + y, 0);
        settle();
    };
    auto right = [&](bool down)
    {
        button(display, 3, down ? True : False, 0);
        settle();
    };
    auto type = [&](unsigned long symbol)
    {
        const unsigned int code = XKeysymToKeycode(display, symbol);
        key(display, code, True, 0);
        settle();
        key(display, code, False, 0);
        settle();
    };
    if (window)
    {
        settle();
        move(320, 240);
        right(true);
        right(false);
        right(true);
        move(321, 240);
        right(false);
        type(XK_k);
        type(XK_q);
    }
    program.join();
    XCloseDisplay(display);
    dlclose(xtst);
    if (shared)
        setenv("DISPLAY", previous.c_str(), 1);
    else
        unsetenv("DISPLAY");

    const std::string log = tree.Read("bin/tnh.log");
    ASSERT_NE(window, 0u) << log;
    EXPECT_EQ(result.status, 0) << result.err << log;
    EXPECT_EQ(CountOf(log, "Script: common show"), 1u) << log;
    EXPECT_FALSE(Contains(log, "Script: object")) << log;
    EXPECT_TRUE(Contains(log, "Script: key 107 1\n")) << log;
    EXPECT_TRUE(Contains(log, "Script: key 107 0\n")) << log;
    // The bound key ran its command, and the callback never saw it.
    EXPECT_TRUE(Contains(log, "Script: finish")) << log;
    EXPECT_FALSE(Contains(log, "Script: key 113")) << log;
}
} // namespace
