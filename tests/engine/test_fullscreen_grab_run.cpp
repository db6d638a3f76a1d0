// Full screen while another program holds the pointer: SDL's switch would wait for the
// grab without end, so the game opens a window instead and says so; once the pointer is
// free it goes full screen. On an X server of the test's own, where the test holds the
// grab itself.
#include "RunTree.h"

#include <gtest/gtest.h>

#include <string>

// After the test framework: Xlib's macros would break its headers.
#include "XTestSession.h"

namespace
{
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

const char* const kUnavailable =
    "...fullscreen unavailable: another program holds the pointer, using a window\n";

// The test's X server as DISPLAY for its lifetime.
class OwnDisplay
{
public:
    explicit OwnDisplay(const std::string& name)
    {
        const char* shared = std::getenv("DISPLAY");
        had = shared != nullptr;
        previous = shared ? shared : "";
        setenv("DISPLAY", name.c_str(), 1);
    }
    ~OwnDisplay()
    {
        if (had)
            setenv("DISPLAY", previous.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

private:
    bool had = false;
    std::string previous;
};
} // namespace

TEST(FullScreenRun, AHeldPointerGivesAWindowAndAFreeOneFullScreen)
{
    xtest::PrivateXServer server;
    if (server.absent)
        GTEST_SKIP() << "no X server of its own (Xvfb)";
    ASSERT_FALSE(server.display.empty()) << "its X server named no display";
    OwnDisplay own(server.display);
    Display* holder = XOpenDisplay(server.display.c_str());
    ASSERT_NE(nullptr, holder);

    const std::vector<std::string> args = {"-set",    "vid_fullscreen", "1",    "-set",
                                           "vid_res", "640x480",        "-set", "engine",
                                           "game",    "-wait",          "exit"};
    RunTree tree;
    ASSERT_EQ(GrabSuccess, XGrabPointer(holder, DefaultRootWindow(holder), False, 0, GrabModeAsync,
                                        GrabModeAsync, None, None, CurrentTime));
    XSync(holder, False);
    RunResult held = tree.Run(args, nullptr, "", 40);
    std::string log = tree.Read("bin/tnh.log");
    EXPECT_EQ(0, held.status) << held.err << log;
    EXPECT_TRUE(Contains(log, kUnavailable)) << log;
    EXPECT_TRUE(Contains(log, "...video mode set to: 640x480\n")) << log;
    // The setting is the player's: the next start tries full screen again.
    EXPECT_TRUE(Contains(tree.Read("system/config.cfg"), "set vid_fullscreen 1\n"));

    XUngrabPointer(holder, CurrentTime);
    XSync(holder, False);
    RunResult free = tree.Run(args, nullptr, "", 40);
    log = tree.Read("bin/tnh.log");
    EXPECT_EQ(0, free.status) << free.err << log;
    EXPECT_TRUE(Contains(log, "...attempting fullscreen\n")) << log;
    EXPECT_FALSE(Contains(log, kUnavailable)) << log;
    XCloseDisplay(holder);
}
