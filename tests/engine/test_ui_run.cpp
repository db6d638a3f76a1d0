// The editor kind's user interface as a user drives it: a script run with execscript
// builds two overlapping windows and a UI command handler, and the test moves the mouse,
// clicks and types through the X server's XTEST extension (libXtst, opened at run time;
// the test is skipped without it). The script logs what it sees; its own console command
// "uiprobe", bound to the P key, checks the state between clicks and ends the run.
#include "RunTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

// After the test framework: Xlib's macros would break its headers.
#include "XTestSession.h"

#include <X11/keysym.h>

using namespace xtest;

namespace
{
const char* const kScript = R"(
function L(s) lCore_Log(s) end
back = owned(CWindow:new())
back:Create(nil, owned(rect:new(0, 0, 300, 300)), "Back", 0)
front = owned(CWindow:new())
front:Create(nil, owned(rect:new(100, 100, 400, 400)), "Front", 0)
lUI_RegisterUICmd(back, WCMD_CLICKED, 1) -- not added yet: maps nothing
lUI_AddWindow(back)
lUI_AddWindow(front)
lUI_RegisterUICmd(front, WCMD_CLICKED, 2)

-- Console commands, any case in the window's name, exact word counts.
lCore_ExecCmd("hidewnd", "FRONT", true)
L("hidden=" .. tostring(front:IsVisible()))
lCore_ExecCmd("showwnd", "front back", true)
L("twowords=" .. tostring(front:IsVisible()))
lCore_ExecCmd("showwnd", "Front", true)
lCore_ExecCmd("setwndtext", "front Hello", true)
L("text=" .. tostring(front:GetWndText()))
lCore_ExecCmd("focuswnd", "back", true)
L("focuswnd=" .. tostring(back:IsFocused()))
back:SetFocused(false)
L("setters=" .. tostring(lUI_SetBorderBoxTexture(nil)) .. "," ..
  tostring(lUI_SetBorderBoxTexture("nosuch.tga")) .. "," ..
  tostring(lUI_SetButtonClickSound(nil)) .. "," ..
  tostring(lUI_SetButtonClickSound("nosuch.wav")))

calls = 0
function OnUI(id, name, data)
    calls = calls + 1
    L(string.format("cmd=%d %s %s front=%s back=%s", id, name, type(data),
                    tostring(front ~= nil and front:IsFocused()), tostring(back:IsFocused())))
    if id == 1 then
        lUI_UnFocusWindow()
        L("unfocused=" .. tostring(back:IsFocused()))
        lUI_UnRegisterUICmdHandler()
    end
end
function BadHandler() error("broken") end
function Deleter(id, name)
    front:delete()
    front = nil
    L("deleted " .. name)
end
lUI_RegisterUICmdHandler("OnUI")

step = 0
function Probe()
    step = step + 1
    L(string.format("probe%d front=%s back=%s calls=%d", step,
                    tostring(front ~= nil and front:IsFocused()), tostring(back:IsFocused()),
                    calls))
    if step == 1 then
        lUI_RegisterUICmd(back, WCMD_CLICKED, 1)
        lUI_SetWindowInFront(back)
    elseif step == 2 then
        back:Show(false)
        lUI_RegisterUICmdHandler("BadHandler")
    elseif step == 3 then
        lUI_RegisterUICmdHandler("Deleter")
    elseif step == 4 then
        lCore_ExecCmd("screenshot", nil, true)
        lCore_ToggleConsole()
        lCore_ExecCmd("wait", "wait screenshot", true)
        lCore_ExecCmd("wait", "wait wait exit", true)
    end
end
lCore_RegisterCmd("uiprobe", "Probe")
lCore_ExecCmd("bindkey", "p uiprobe", true)
L("ready")
)";

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Every pixel of a screenshot's body is black.
bool AllBlack(const std::string& tga)
{
    for (size_t i = 18; i < tga.size(); ++i)
        if (tga[i] != 0)
            return false;
    return tga.size() > 18;
}
} // namespace

TEST(UIRunTest, EditorWindowsFollowTheMouseKeysAndScriptHandlers)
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
    // Windows of other clients come and go while the tree is searched.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

    RunTree tree;
    tree.Write("scripts/uiprobe.lua",
               std::string("function owned(o) tolua.takeownership(o) return o end\n") + kScript);
    RunResult result;
    std::thread program(
        [&]
        {
            // Without the editor's fps line the first shot, no window open, is black.
            result = tree.Run({"-set", "vid_fullscreen", "0", "-set", "vid_res", "640x480", "-set",
                               "engine", "editor", "-set", "show_fps", "0", "-wait", "execscript",
                               "uiprobe.lua"},
                              nullptr, "", 60);
        });

    // The window once the log says the script ran (a video mode change may have made it
    // anew before).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline &&
           !Contains(tree.Read("bin/tnh.log"), "Script: ready"))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Window window = FindNamed(display, DefaultRootWindow(display), "Tarnholm : Vethric Voru");
    ASSERT_NE(window, 0u) << tree.Read("bin/tnh.log");
    int left = 0, top = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top, &child);

    auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); };
    auto click = [&](int x, int y)
    {
        motion(display, -1, left + x, top + y, 0);
        XFlush(display);
        settle();
        button(display, 1, True, 0);
        button(display, 1, False, 0);
        XFlush(display);
        settle();
    };
    auto probe = [&]
    {
        unsigned int code = XKeysymToKeycode(display, XK_p);
        key(display, code, True, 0);
        key(display, code, False, 0);
        XFlush(display);
        settle();
    };
    click(200, 200); // the overlap: only the later window's command, and it takes the focus
    click(600, 450); // outside every window: the focus goes
    probe();         // maps Back and brings it to the front
    click(200, 200); // now Back's command; its handler drops the focus and the handler
    click(200, 200); // no handler: nothing reaches a script
    click(600, 450);
    probe(); // hides Back, installs a raising handler
    click(200, 200);
    click(600, 450);
    probe(); // installs a handler that deletes the window it is called for
    click(200, 200);
    click(200, 200);
    probe(); // screenshots with the console closed and open, then exit
    program.join();
    XCloseDisplay(display);
    dlclose(xtst);
    if (shared)
        setenv("DISPLAY", previous.c_str(), 1);

    EXPECT_EQ(result.status, 0) << result.err;
    std::string log = tree.Read("bin/tnh.log");
    for (const char* line : {
             "Script: hidden=false\n",
             "Script: twowords=false\n",
             "Script: text=Hello\n",
             "Script: focuswnd=true\n",
             "Script: setters=true,false,true,false\n",
             "Script: cmd=2 Front userdata front=true back=false\n",
             "Script: probe1 front=false back=false calls=1\n",
             "Script: cmd=1 Back userdata front=false back=true\n",
             "Script: unfocused=false\n",
             "Script: probe2 front=false back=false calls=2\n",
             "Script: deleted Front\n",
             "Script: probe4 front=false back=false calls=2\n",
         })
        EXPECT_TRUE(Contains(log, line)) << line << "\n" << log;
    const std::string error = "Error calling function 'BadHandler'. Err code: LUA_ERRRUN";
    size_t at = log.find(error);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(error, at + 1), std::string::npos) << "reported once";
    EXPECT_TRUE(AllBlack(tree.Read("screenshots/screenshot00.tga")));
    std::string open = tree.Read("screenshots/screenshot01.tga");
    EXPECT_FALSE(open.empty());
    EXPECT_FALSE(AllBlack(open)) << "the open console shows";
}
