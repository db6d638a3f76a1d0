// Tab panels, lists, frame and dialog windows in the editor kind. First a script run with
// execscript drives them itself and the core's frame draws them, with a screenshot after
// each change of the active tab; then a user drives them with mouse and keys through
// XTEST on an X server of the test's own, and the script's "uiprobe" command (the P key)
// reports between the steps.
#include "RunTree.h"
#include "UIShot.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

// After the test framework: Xlib's macros would break its headers.
#include "XTestSession.h"

#include <X11/keysym.h>

using namespace uishot;

namespace
{
const char* const kCommon = R"(
function owned(o) tolua.takeownership(o) return o end
function L(s) lCore_Log(s) end
function Make(class, name, x, y, w, h, style)
    local o = owned(class:new())
    o:Create(nil, owned(rect:new(x, y, x + w, y + h)), name, style or 0)
    return o
end
)";

const char* const kScripted = R"(
function OnUI(id, name)
    local extra = ""
    if name == "Tabs" then extra = " active=" .. tostring(tabs:GetActiveTabName()) end
    L(string.format("cmd=%d %s%s", id, name, extra))
end
lUI_RegisterUICmdHandler("OnUI")

tabs = Make(CTabPanel, "Tabs", 20, 20, 300, 150)
for _, t in ipairs({"A", "B", "C"}) do tabs:AddTab(t) end
tabs:ArrangeChildren()
lUI_AddWindow(tabs)
lUI_RegisterUICmd(tabs, WCMD_CHANGED, WCMD_CHANGED)
L("tabs=" .. tabs:GetActiveTab() .. " " .. tabs:GetActiveTabName() ..
  " again=" .. tostring(tabs:AddTab("a")))

list = Make(CListBox, "List", 340, 20, 200, 100)
for _, s in ipairs({"pear", "Apple", "banana"}) do list:AddString(s) end
lUI_AddWindow(list)
function Order()
    local t = {}
    for i = 0, list:NumberOfStrings() - 1 do t[#t + 1] = list:GetStringAt(i) end
    return table.concat(t, ",")
end
L("sorted=" .. Order() .. " fit=" .. list:NumberOfVisStrings())
list:SetSort(SORT_Descending)
L("descending=" .. Order())
list:SetSort(SORT_None)
list:AddString("fig")
L("none=" .. Order())
list:SetSort(SORT_Ascending)
list:Select(1, true)
list:SelectString("apple", true)
L("selected=" .. list:GetSelectedIndex() .. " " .. list:GetSelectedString())

opts = Make(COptionList, "Opts", 340, 140, 200, 25)
for _, s in ipairs({"low", "mid", "high"}) do opts:AddString(s) end
lUI_AddWindow(opts)
lUI_RegisterUICmd(opts, WCMD_CONTENT_CHANGED, WCMD_CONTENT_CHANGED)
for i = 1, 5 do opts:SelectNext() end
L("option=" .. opts:GetSelectedIndex())

dlg = Make(CDialogWindow, "Dlg", 100, 100, 200, 150, WNDSTYLE_CAPTION)
bare = Make(CDialogWindow, "Bare", 100, 100, 200, 150, 0)
function R(r) return string.format("%d,%d,%d,%d", r.pos.x, r.pos.y, r.size.x, r.size.y) end
L("client=" .. R(owned(dlg:GetClientRect())) .. " bare=" .. R(owned(bare:GetClientRect())))
L("dialog=" .. tostring(dlg:IsVisible()) .. "," .. tostring(dlg:IsModalWnd()) .. "," ..
  tostring(dlg:GetTabPanel()))
tabbed = owned(CDialogWindow:new())
tabbed:CreateTabbed(nil, owned(rect:new(0, 0, 300, 200)), "Tabbed", WNDSTYLE_CAPTION)
L("tabbed=" .. tostring(tabbed:GetTabPanel() ~= nil))

frame = Make(CFrameWindow, "Frame", 400, 300, 200, 100, WNDSTYLE_CAPTION)
lUI_AddWindow(frame)
frame:Show(true)
L("shown=" .. tostring(frame:IsFocused()))
frame:Show(false)
L("hidden=" .. tostring(frame:IsFocused()))

function Second()
    tabs:SetActiveTab("b")
    tabs:SetActiveTab("B")
end
function Third()
    tabs:RemoveTab("B")
end
lCore_RegisterCmd("second", "Second")
lCore_RegisterCmd("third", "Third")
-- Each line runs that many frames from now, after the frames before it were drawn.
function Later(frames, line)
    lCore_ExecCmd("wait", string.rep("wait ", frames - 1) .. line, false)
end
Later(3, "screenshot")
Later(4, "second")
Later(7, "screenshot")
Later(8, "third")
Later(11, "screenshot")
Later(13, "exit")
)";

// The text colour (0.87, 0.85, 0.7).
bool IsText(std::array<int, 3> c)
{
    return c[0] > 205 && c[0] < 240 && c[1] > 200 && c[1] < 235 && c[2] > 160 && c[2] < 195;
}

// Whether any pixel of the band [x0, x1) x [y0, y1) passes the test.
bool Any(const Shot& shot, int x0, int x1, int y0, int y1, bool (*test)(std::array<int, 3>))
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (test(shot.At(x, y)))
                return true;
    return false;
}

bool Has(const std::string& log, const std::string& line)
{
    return log.find("Script: " + line + "\n") != std::string::npos;
}

const std::vector<std::string> kEditorArgs = {"-set",    "vid_fullscreen", "0",         "-set",
                                              "vid_res", "640x480",        "-set",      "engine",
                                              "editor",  "-wait",          "execscript"};
} // namespace

TEST(UIContainersRunTest, ScriptsDriveTheControlsAndTheFrameDrawsThem)
{
    RunTree tree;
    tree.Write("scripts/containers.lua", std::string(kCommon) + kScripted);
    std::vector<std::string> args = kEditorArgs;
    args.push_back("containers.lua");
    RunResult result = tree.Run(args, nullptr, "", 60);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string log = tree.Read("bin/tnh.log");
    for (const char* line : {
             "tabs=0 A again=false",
             "sorted=Apple,banana,pear fit=5",
             "descending=pear,banana,Apple",
             "none=pear,banana,Apple,fig",
             "selected=1 banana",
             "option=2",
             "client=102,130,196,118 bare=102,102,196,146",
             "dialog=false,true,nil",
             "tabbed=true",
             "shown=true",
             "hidden=false",
         })
        EXPECT_TRUE(Has(log, line)) << line << "\n" << log;
    const std::vector<std::string> expected = {"cmd=4 Opts", "cmd=4 Opts", "cmd=4 Opts",
                                               "cmd=5 Tabs active=B", "cmd=5 Tabs active=A"};
    EXPECT_EQ(Commands(log), expected) << log;

    Shot shots[3] = {{tree.Read("screenshots/screenshot00.tga")},
                     {tree.Read("screenshots/screenshot01.tga")},
                     {tree.Read("screenshots/screenshot02.tga")}};
    for (const Shot& s : shots)
        ASSERT_TRUE(s.Valid()) << log;
    // The tab buttons' texts are centred in buttons 34 wide from x 22, one apart, on the
    // row from y 20: A's cell at x 31, B's at 66, C's at 101, from y 24. The active tab's
    // is in the roll-over colour.
    auto text = [](const Shot& s, int x, bool (*test)(std::array<int, 3>))
    { return Any(s, x, x + 16, 24, 40, test); };
    EXPECT_TRUE(text(shots[0], 31, IsYellow));
    EXPECT_TRUE(text(shots[0], 66, IsText));
    EXPECT_FALSE(text(shots[0], 66, IsYellow));
    EXPECT_TRUE(text(shots[1], 66, IsYellow));
    EXPECT_TRUE(text(shots[1], 31, IsText));
    EXPECT_FALSE(text(shots[1], 31, IsYellow));
    // B removed: A is active again; the row keeps its places until arranged.
    EXPECT_TRUE(text(shots[2], 31, IsYellow));
    EXPECT_FALSE(Any(shots[2], 66, 82, 24, 40, IsText));
    EXPECT_TRUE(text(shots[2], 101, IsText));
    // The list box: lines of 18 from y 23, texts from x 343; the selected second line in
    // the selected-text colour, the first in the text colour.
    EXPECT_TRUE(Any(shots[0], 343, 400, 23, 39, IsText));
    EXPECT_FALSE(Any(shots[0], 343, 400, 23, 39, IsYellow));
    EXPECT_TRUE(Any(shots[0], 343, 400, 41, 57, IsYellow));
}

namespace
{
const char* const kDriven = R"(
edit = Make(CEditField, "Edit", 20, 20, 200, 30)
tabs = Make(CTabPanel, "Tabs", 20, 80, 300, 120)
for _, t in ipairs({"A", "B", "C"}) do tabs:AddTab(t) end
tabs:ArrangeChildren()
list = Make(CListBox, "List", 340, 20, 200, 100)
for _, s in ipairs({"one", "two", "three", "four", "five"}) do list:AddString(s) end
below = Make(CWindow, "Below", 340, 165, 150, 100)
drop = Make(CUIDropDownList, "Drop", 340, 140, 150, 25)
for _, s in ipairs({"red", "green", "blue", "cyan"}) do drop:AddString(s) end
beside = Make(CButton, "Beside", 300, 300, 100, 40)
dlg = Make(CDialogWindow, "Dlg", 100, 300, 150, 100, WNDSTYLE_CAPTION)
for _, w in ipairs({edit, tabs, list, below, drop, beside, dlg}) do lUI_AddWindow(w) end
lUI_RegisterUICmd(edit, WCMD_CONTENT_CHANGED, WCMD_CONTENT_CHANGED)
lUI_RegisterUICmd(tabs, WCMD_CHANGED, WCMD_CHANGED)
lUI_RegisterUICmd(list, WCMD_PRESSED, WCMD_PRESSED)
lUI_RegisterUICmd(list, WCMD_CONTENT_CHANGED, WCMD_CONTENT_CHANGED)
lUI_RegisterUICmd(below, WCMD_CLICKED, WCMD_CLICKED)
lUI_RegisterUICmd(beside, WCMD_PRESSED, WCMD_PRESSED)

function OnUI(id, name)
    local extra = ""
    if name == "Tabs" then extra = " active=" .. tostring(tabs:GetActiveTabName()) end
    if name == "List" then extra = " sel=" .. list:GetSelectedIndex() end
    L(string.format("cmd=%d %s%s", id, name, extra))
end
lUI_RegisterUICmdHandler("OnUI")

step = 0
function Probe()
    step = step + 1
    if step == 1 then
        L("text=" .. tostring(edit:GetWndText()))
    elseif step == 2 then
        L("list=" .. list:GetSelectedIndex() .. " " .. list:GetSelectedString())
    elseif step == 3 then
        L("drop=" .. drop:GetSelectedIndex() .. " " .. tostring(drop:GetSelectedString()))
        dlg:Show(true)
        L("modal shown")
    elseif step == 4 then
        dlg:SetModal(false)
        L("modal off")
    else
        lCore_ExecCmd("wait", "wait wait exit", true)
    end
end
lCore_RegisterCmd("uiprobe", "Probe")
lCore_ExecCmd("bindkey", "p uiprobe", true)
L("ready")
)";
} // namespace

TEST(UIContainersRunTest, MouseAndKeysReachTheControls)
{
    xtest::Session x;
    if (x.Missing())
        GTEST_SKIP() << x.Missing();
    ASSERT_FALSE(x.Broken()) << x.Broken();
    RunTree tree;
    tree.Write("scripts/driven.lua", std::string(kCommon) + kDriven);
    std::vector<std::string> args = kEditorArgs;
    args.push_back("driven.lua");
    RunResult result;
    std::thread program([&] { result = tree.Run(args, nullptr, "", 90); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline &&
           tree.Read("bin/tnh.log").find("Script: ready") == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool found = x.FindWindow("Tarnholm : Vethric Voru");
    auto nowhere = [&] { x.Click(600, 460); }; // outside every window: the focus goes
    auto probe = [&]
    {
        nowhere();
        x.Key(XK_p);
    };
    if (found)
    {
        x.Click(30, 35); // the edit field takes the focus
        for (unsigned long k : {XK_a, XK_b, XK_c})
            x.Key(k);
        x.Key(XK_1, true);
        probe();
        x.Click(74, 92); // B's tab button, twice, then A's
        x.Click(74, 92);
        x.Click(39, 92);
        x.Click(400, 45); // the list's second line, then Down
        x.Key(XK_Down);
        probe();
        x.Click(477, 152); // the drop-down's button opens it; its third entry
        x.Click(380, 210);
        x.Click(380, 210); // closed: the window below takes this one
        probe();           // shows the modal dialog
        x.Click(350, 320); // swallowed by the dialog
        probe();           // SetModal (false)
        x.Click(350, 320);
        probe(); // exit
    }
    program.join();
    ASSERT_TRUE(found) << tree.Read("bin/tnh.log");
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string log = tree.Read("bin/tnh.log");
    for (const char* line : {"text=abc!", "list=2 one", "drop=2 blue"})
        EXPECT_TRUE(Has(log, line)) << line << "\n" << log;
    const std::vector<std::string> expected = {
        "cmd=4 Edit",          "cmd=4 Edit",          "cmd=4 Edit",          "cmd=4 Edit",
        "cmd=5 Tabs active=B", "cmd=5 Tabs active=B", "cmd=5 Tabs active=A", "cmd=1 List sel=1",
        "cmd=4 List sel=1",    "cmd=4 List sel=2",    "cmd=3 Below",         "cmd=1 Beside",
    };
    EXPECT_EQ(Commands(log), expected) << log;
    // The click on Beside while the dialog was modal reached nobody.
    const size_t shown = log.find("Script: modal shown"), off = log.find("Script: modal off");
    ASSERT_NE(off, std::string::npos) << log;
    EXPECT_EQ(log.find("cmd=1 Beside"), log.find("cmd=1 Beside", off)) << log;
    EXPECT_LT(shown, off);
}
