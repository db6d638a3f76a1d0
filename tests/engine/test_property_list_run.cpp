// The property list as a user drives it in the editor kind: a script fills a list from a
// property object with lCore_FillPropertyListWnd; the test clicks head items open, types
// into the editors through XTEST on an X server of its own, clicks an EDIT button, and
// reads back from the script's log what lCore_UpdateObjProperties wrote into the object
// (the script's "plprobe" command on the P key).
#include "RunTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// After the test framework: Xlib's macros would break its headers.
#include "XTestSession.h"

#include <X11/keysym.h>

using namespace xtest;

namespace
{
// The list spans (20, 20)-(420, 230): ten rows, row n centred at y = 31 + 21n; the value
// column starts at x = 169.
const char* const kScript = R"(
function owned(o) tolua.takeownership(o) return o end
function L(s) lCore_Log(s) end
list = owned(CPropertyList:new())
list:Create(nil, owned(rect:new(20, 20, 420, 230)), "Props", WNDSTYLE_BORDER)
lUI_AddWindow(list)
lUI_RegisterUICmd(list, WCMD_PROPLIST_BUTTON_CLICKED, 6)
props = owned(CObjectProperties:new())
props:AddI("Object", "Count", 7)
props:AddColor("Object", "Tint", owned(color4:new(0.0, 0.5, 0.0, 1.0)))
props:AddS("Object", "Id", "box7", PROPERTY_NOSET)
props:AddAbstract("Look", "Curve")
lCore_FillPropertyListWnd(list, props)

function OnUI(id, name)
    L(string.format("cmd=%d %s head=%s sub=%s", id, name,
        tostring(list:GetButtonClickHeadItemName()), tostring(list:GetButtonClickSubItemName())))
end
lUI_RegisterUICmdHandler("OnUI")

function Probe()
    local count = list:GetSubItem("Object", "Count")
    L("shown=" .. tostring(count:IsVisible()) .. " held=" .. count:GetValueNumber())
    lCore_UpdateObjProperties(list, props)
    local c = props:GetValColor("Object", "Tint")
    L(string.format("count=%d tint=%g,%g,%g,%g id=%s", props:GetValI("Object", "Count"),
        c.r, c.g, c.b, c.a, props:GetValS("Object", "Id")))
    lCore_ExecCmd("wait", "wait wait exit", true)
end
lCore_RegisterCmd("plprobe", "Probe")
lCore_ExecCmd("bindkey", "p plprobe", true)
L("ready")
)";

int RowY(int row)
{
    return 31 + 21 * row;
}
} // namespace

TEST(PropertyListRunTest, ClicksAndTypedValuesReachTheProperties)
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
    tree.Write("scripts/proplist.lua", kScript);
    RunResult result;
    std::thread program(
        [&]
        {
            result = tree.Run({"-set", "vid_fullscreen", "0", "-set", "vid_res", "640x480", "-set",
                               "engine", "editor", "-wait", "execscript", "proplist.lua"},
                              nullptr, "", 60);
        });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline &&
           tree.Read("bin/tnh.log").find("Script: ready") == std::string::npos)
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
        XFlush(display);
        settle();
        button(display, 1, False, 0);
        XFlush(display);
        settle();
    };
    auto press = [&](KeySym symbol)
    {
        unsigned int code = XKeysymToKeycode(display, symbol);
        key(display, code, True, 0);
        key(display, code, False, 0);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    };
    auto retype = [&](int erase, const std::vector<KeySym>& keys)
    {
        for (int i = 0; i < erase; ++i)
            press(XK_BackSpace);
        for (KeySym k : keys)
            press(k);
        settle();
    };
    click(60, RowY(0));  // Object opens: Count 1, Tint 2, Id 3, Look 4
    click(280, RowY(1)); // Count's editor shows 7
    retype(1, {XK_4, XK_2});
    click(60, RowY(2));  // Tint opens (R 3, G 4, B 5, A 6; Id 7, Look 8); Count keeps 42
    click(280, RowY(3)); // R shows 0
    retype(1, {XK_3, XK_0, XK_0});
    click(280, RowY(4)); // R keeps 255; G shows 127
    retype(3, {XK_minus, XK_2, XK_0});
    click(60, RowY(8));  // Look opens (Curve 9); G keeps 0
    click(280, RowY(9)); // the EDIT button takes the value column
    click(280, RowY(9)); // and reports its click
    click(630, 470);     // outside every window: the focus goes, so keys reach the bindings
    press(XK_p);
    program.join();
    XCloseDisplay(display);
    dlclose(xtst);
    if (shared)
        setenv("DISPLAY", previous.c_str(), 1);

    EXPECT_EQ(result.status, 0) << result.err;
    const std::string log = tree.Read("bin/tnh.log");
    for (const char* line :
         {"Script: cmd=6 Props head=Look sub=Curve\n", "Script: shown=true held=42\n",
          "Script: count=42 tint=1,0,0,1 id=box7\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("Script: cmd=6", log.find("Script: cmd=6") + 1), std::string::npos)
        << "one report for one click on the button";
}
