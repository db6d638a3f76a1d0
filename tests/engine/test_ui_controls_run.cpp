// The controls as a user drives them in the editor kind: a script run with execscript
// builds a button, a disabled button, a check box, a slider, a panel with a button, a
// static text and a draw window; the test moves the mouse and clicks through XTEST on an
// X server of its own, and reads back the script's log and two screenshots (taken by the
// script's "uiprobe" command on the P key).
#include "RunTree.h"
#include "UIShot.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// After the test framework: Xlib's macros would break its headers.
#include "XTestSession.h"

#include <X11/keysym.h>

using namespace uishot;
using namespace xtest;

namespace
{
const char* const kScript = R"(
function L(s) lCore_Log(s) end
function Make(class, name, x, y, w, h, style)
    local o = owned(class:new())
    o:Create(nil, owned(rect:new(x, y, x + w, y + h)), name, style or 0)
    return o
end
function MapAll(w)
    for e = WCMD_PRESSED, WCMD_MOUSE_MOVE_OUT do lUI_RegisterUICmd(w, e, e) end
end

btn = Make(CButton, "Btn", 20, 20, 100, 40)
btn:SetBackgroundDrawType(BDT_Color)
btn:SetBackgroundColor(1, 0, 0, 1)
dis = Make(CButton, "Dis", 20, 80, 100, 40)
dis:Enable(false)
chk = Make(CCheckBox, "Chk", 20, 140, 120, 20)
sld = Make(CSlider, "Sld", 200, 20, 110, 20)
sld:SetPos(50)
still = Make(CSlider, "Still", 200, 60, 110, 20)
still:SetPos(50)
pnl = Make(CPanel, "Pnl", 200, 100, 200, 100)
inner = Make(CButton, "Inner", 10, 10, 80, 30)
pnl:AddChildWindow(inner)
pnl:ArrangeChildren()
txt = Make(CStaticText, "Txt", 400, 200, 200, 40)
txt:SetWndText("click")
drw = Make(CDrawWindow, "Drw", 420, 20, 100, 100)
drw:SetDrawWindowBackground(false)
L("texture=" .. tostring(drw:SetObjectTextureByName("pic.tga")) .. "," ..
  tostring(drw:SetObjectTextureByName("PIC.TGA")))
wrap8 = Make(CStaticText, "Wrap8", 20, 300, 100, 60)
wrap8:SetMultiLine(true)
wrap8:SetWndText("one two three")
wrap7 = Make(CStaticText, "Wrap7", 200, 300, 90, 60)
wrap7:SetMultiLine(true)
wrap7:SetWndText("one two three")
for _, w in ipairs({btn, dis, chk, sld, still, pnl, txt, drw, wrap8, wrap7}) do lUI_AddWindow(w) end
for _, w in ipairs({btn, dis, txt}) do MapAll(w) end
lUI_RegisterUICmd(chk, WCMD_PRESSED, WCMD_PRESSED)
lUI_RegisterUICmd(sld, WCMD_PRESSED, WCMD_PRESSED)
lUI_RegisterUICmd(sld, WCMD_CHANGED, WCMD_CHANGED)
lUI_RegisterUICmd(inner, WCMD_CLICKED, 20)

function OnUI(id, name)
    local extra = ""
    if name == "Sld" then extra = " pos=" .. sld:GetPos() end
    if name == "Chk" then extra = " checked=" .. tostring(chk:IsChecked()) end
    L(string.format("cmd=%d %s%s", id, name, extra))
end
lUI_RegisterUICmdHandler("OnUI")

step = 0
function Probe()
    step = step + 1
    if step == 1 then
        lCore_ExecCmd("wait", "wait wait screenshot", true)
    else
        chk:SetChecked(false)
        sld:SetPos(100)
        still:SetPos(100)
        lCore_ExecCmd("wait", "wait wait screenshot", true)
        lCore_ExecCmd("wait", "wait wait wait wait exit", true)
    end
end
lCore_RegisterCmd("uiprobe", "Probe")
lCore_ExecCmd("bindkey", "p uiprobe", true)
L("ready")
)";

} // namespace

TEST(UIControlsRunTest, ControlsFollowTheMouseAndDraw)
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
    tree.Write("textures/pic.tga", PlainTga(8, 255, 0, 255));
    tree.Write("scripts/uicontrols.lua",
               std::string("function owned(o) tolua.takeownership(o) return o end\n") + kScript);
    RunResult result;
    std::thread program(
        [&]
        {
            result = tree.Run({"-set", "vid_fullscreen", "0", "-set", "vid_res", "640x480", "-set",
                               "engine", "editor", "-wait", "execscript", "uicontrols.lua"},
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
    auto move = [&](int x, int y)
    {
        motion(display, -1, left + x, top + y, 0);
        XFlush(display);
        settle();
    };
    auto click = [&](int x, int y)
    {
        move(x, y);
        button(display, 1, True, 0);
        XFlush(display);
        settle();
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
    click(70, 40);  // the button: in, pressed, released, clicked
    move(630, 470); // and out
    click(70, 100); // the disabled button: nothing
    move(630, 470);
    click(30, 150); // the check box toggles on the press, after its handler saw it unchecked
    move(630, 470);
    click(275, 30); // the slider's track 20 right of the thumb's centre
    move(630, 470);
    click(250, 125); // the button inside the panel
    click(590, 220); // the static text's rightmost 25 pixels: nothing
    click(560, 220); // left of them: clicked
    click(630, 470); // outside every window: the focus goes, so keys reach the bindings
    probe();         // first screenshot
    probe();         // unchecked, slider at 100, second screenshot, exit
    program.join();
    XCloseDisplay(display);
    dlclose(xtst);
    if (shared)
        setenv("DISPLAY", previous.c_str(), 1);

    EXPECT_EQ(result.status, 0) << result.err;
    const std::string log = tree.Read("bin/tnh.log");
    EXPECT_NE(log.find("Script: texture=true,true\n"), std::string::npos) << log;
    const std::vector<std::string> expected = {
        "cmd=7 Btn",        "cmd=1 Btn",        "cmd=2 Btn",
        "cmd=3 Btn",        "cmd=8 Btn",        "cmd=1 Chk checked=false",
        "cmd=1 Sld pos=70", "cmd=5 Sld pos=70", "cmd=20 Inner",
        "cmd=3 Txt",
    };
    EXPECT_EQ(Commands(log), expected) << log;

    Shot first{tree.Read("screenshots/screenshot00.tga")};
    Shot second{tree.Read("screenshots/screenshot01.tga")};
    ASSERT_TRUE(first.Valid()) << log;
    ASSERT_TRUE(second.Valid()) << log;
    // The button's colour fills its rectangle and nothing beyond.
    EXPECT_TRUE(IsRed(first.At(70, 40)));
    EXPECT_TRUE(IsRed(first.At(25, 25)));
    EXPECT_TRUE(IsBlack(first.At(124, 40)));
    EXPECT_TRUE(IsBlack(first.At(70, 63)));
    // The check box's cross in the roll-over colour, its circle in the check-circle colour;
    // the cross goes with the check.
    EXPECT_TRUE(first.Near(30, 150, IsYellow));
    EXPECT_FALSE(second.Near(30, 150, IsYellow));
    EXPECT_TRUE(first.Near(37, 150, IsBlue));
    EXPECT_TRUE(second.Near(37, 150, IsBlue));
    // The slider's thumb, a disc of radius 7: centred at x + 75 after the track press
    // moved it from 50 to 70, at x + 105 after SetPos (100).
    EXPECT_TRUE(first.Near(268, 30, IsBlue));
    EXPECT_TRUE(first.Near(282, 30, IsBlue));
    EXPECT_TRUE(IsBlack(first.At(275, 30)));
    EXPECT_TRUE(second.Near(298, 30, IsBlue));
    EXPECT_FALSE(second.Near(268, 30, IsBlue));
    // The slider left alone: centred at x + 55 at 50, at x + 105 after SetPos (100).
    EXPECT_TRUE(first.Near(248, 70, IsBlue));
    EXPECT_TRUE(first.Near(262, 70, IsBlue));
    EXPECT_TRUE(IsBlack(first.At(255, 70)));
    EXPECT_TRUE(second.Near(298, 70, IsBlue));
    EXPECT_TRUE(second.Near(312, 70, IsBlue));
    EXPECT_FALSE(second.Near(248, 70, IsBlue));
    // The draw window shows its texture.
    EXPECT_TRUE(IsMagenta(first.At(470, 70)));
    // "one two three" in two lines at 8 characters, three at 7 (16 pixels a line from
    // y + 3).
    EXPECT_TRUE(first.AnyLit(20, 120, 303, 335));
    EXPECT_FALSE(first.AnyLit(20, 120, 335, 351));
    EXPECT_TRUE(first.AnyLit(200, 290, 335, 351));
}
