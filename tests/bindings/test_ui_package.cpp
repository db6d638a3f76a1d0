// The UI package in a bare state against a UI manager without a screen: point, rect and
// CWindow, the lUI_ functions' guards, and what the package leaves to the manager.
#include "LuaFixture.h"

#include "bindings/Packages.h"
#include "bindings/UIPackage.h"
#include "script/ScriptSubsystem.h"
#include "ui/TabPanel.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>

namespace
{
// Each test gets its own manager and Lua state, joined through the global g_UIManager, which the
// lUI_ functions look up when a script calls them. The tests drive the package with script text,
// then check the result on the C++ objects the script made.
class UIPackage : public ::testing::Test
{
protected:
    UIPackage()
    {
        // The manager is published before the package opens, so the tests' scripts find it from
        // their first call. A test that needs the state without a manager clears the pointer
        // itself.
        g_UIManager = &ui;
        OpenUIPackage(lua.L);
    }
    ~UIPackage() override
    {
        // A failed ASSERT leaves a test before its script's delete calls, so windows may still be
        // listed here. The list is emptied through the member and not through g_UIManager, because
        // some tests have already set that pointer to null.
        ui.RemoveAllWindows();
        g_UIManager = nullptr;
    }
    // Fetches a script's global as a CWindow. Derived controls pass this check too, so callers
    // cast the result down to CButton, CTabPanel and so on. A null result stays null through
    // static_cast, which is why the tests can check the pointer after the cast.
    CWindow* Global(const char* name)
    {
        lua_getglobal(lua.L, name);
        void* object = binding::ToObject(lua.L, -1, "CWindow");
        // Popping only restores the stack. The script's global still refers to the object, so the
        // pointer serves the test until the script calls delete() on it.
        lua_pop(lua.L, 1);
        return static_cast<CWindow*>(object);
    }

    // Members are destroyed in reverse order, so the Lua state closes while the manager object
    // still exists. Swapping these two lines would destroy the manager first, with script objects
    // still alive in the state.
    CUIManager ui;
    LuaState lua;
};
} // namespace

TEST_F(UIPackage, ValueTypesAndTheWindowClassOnTheirMainPaths)
{
    // Run and RunFile answer with the error text, so an empty string means that every assert in
    // the script held.
    EXPECT_EQ(lua.RunFile("ui_package.lua"), "");
    CWindow* w = Global("window");
    ASSERT_NE(w, nullptr);
    // Three numbers fit neither form: the call falls back to the colour form and, without
    // a colour, changes nothing.
    EXPECT_FLOAT_EQ(w->GetTextColor()[0], 1.0f);
    EXPECT_FLOAT_EQ(w->GetTextColor()[2], 0.0f);
    EXPECT_FLOAT_EQ(w->GetBackgroundColor()[0], 1.0f);
    EXPECT_FLOAT_EQ(w->GetForegroundColor()[1], 0.0f);
    // The rect is built from two corners and not from a corner and a size: 107 - 7 gives a width
    // of 100 and 59 - 9 a height of 50.
    EXPECT_EQ(w->GetWndRect(), rect(point(7, 9), point(107, 59)));
    // The script made the window, so the script deletes it. After this line w points to a deleted
    // object and must not be used.
    EXPECT_EQ(lua.Run("window:delete() window = nil"), "");
}

TEST_F(UIPackage, ControlClassesFromAScript)
{
    EXPECT_EQ(lua.RunFile("ui_controls.lua"), "");
    auto* button = static_cast<CButton*>(Global("button"));
    ASSERT_NE(button, nullptr);
    EXPECT_FLOAT_EQ(button->GetPressedColor()[1], 0.25f);
    EXPECT_FLOAT_EQ(button->GetRollOverColor()[2], 0.125f) << "set from a color4";
    EXPECT_EQ(lua.Run("button:delete() button = nil"), "");
}

TEST_F(UIPackage, CommandsAreMappedOnlyForWindowsTheManagerReaches)
{
    // The window is created but not handed to the manager. Registering a command for it, or for
    // nil, raises no Lua error and maps nothing, so the script text still runs to its end.
    ASSERT_EQ(lua.Run("w = CWindow:new() w:Create(nil, owned(rect:new(0, 0, 10, 10)), 'w', 0)"
                      "lUI_RegisterUICmd(w, WCMD_CLICKED, 7)"
                      "lUI_RegisterUICmd(nil, WCMD_CLICKED, 7)"),
              "");
    CWindow* w = Global("w");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetUICmdCount(), 0) << "not added yet";
    // The same call as before now takes effect, because the window was added first. The order of
    // the two calls in the text is what the test is about.
    ASSERT_EQ(lua.Run("lUI_AddWindow(w) lUI_RegisterUICmd(w, WCMD_CLICKED, 7)"), "");
    int id = 0;
    ASSERT_TRUE(w->FindUICmd(WCMD_CLICKED, &id));
    EXPECT_EQ(id, 7);
    ASSERT_EQ(lua.Run("lUI_UnRegisterUICmd(w, WCMD_CLICKED)"), "");
    EXPECT_EQ(w->GetUICmdCount(), 0);

    // Adding v after w gives the order w, v. Bringing w to the front moves it to the end of the
    // list, so index 1 then holds w: the last window is the front one. The nil call leaves that
    // order alone.
    ASSERT_EQ(lua.Run("v = CWindow:new() v:Create(nil, owned(rect:new(0, 0, 10, 10)), 'v', 0)"
                      "lUI_AddWindow(v) lUI_SetWindowInFront(w) lUI_SetWindowInFront(nil)"),
              "");
    EXPECT_EQ(ui.GetWindowAt(1), w);
    // Focus is set from C++ and taken away by the script. It is kept in two places, the manager's
    // pointer and the window's own flag, and both must be cleared together.
    ui.SetFocusedWindow(w);
    ASSERT_EQ(lua.Run("lUI_UnFocusWindow()"), "");
    EXPECT_EQ(ui.GetFocusedWindow(), nullptr);
    EXPECT_FALSE(w->IsFocused());
    // Removing v only takes it off the list, and nil is ignored, so w remains as the one window.
    // The script still owns v and deletes it below.
    ASSERT_EQ(lua.Run("lUI_RemoveWindow(v) lUI_RemoveWindow(nil)"), "");
    EXPECT_EQ(ui.GetWindowCount(), 1);
    // The list is emptied before the deletes, so the manager holds neither window when it goes
    // away.
    ASSERT_EQ(lua.Run("lUI_RemoveAllWindows() w:delete() v:delete()"), "");
    EXPECT_EQ(ui.GetWindowCount(), 0);
}

TEST_F(UIPackage, TheStyleFunctionsAnswerWithoutTexturesOrSounds)
{
    // Nil empties a slot (true); a name cannot load without a resource manager (false).
    EXPECT_EQ(lua.Run("assert(lUI_EnableTexturedUIStyle() == true)"
                      "assert(lUI_SetBorderBoxTexture(nil) == true)"
                      "assert(lUI_SetTabButtonBackTexture() == true)"
                      "assert(lUI_SetArrowUpTexture('arrow.tga') == false)"
                      "assert(lUI_SetButtonClickSound(nil) == true)"
                      "assert(lUI_SetListBoxSelChangeSound('click.wav') == false)"
                      "lUI_DisableTexturedUIStyle()"),
              "");
    // The script switched the style on with its first call and off with its last, so the flag must
    // be back to false.
    EXPECT_FALSE(ui.IsTexturedUIStyle());
    // Without a manager the functions must still return. Emptying a slot with nil, which answered
    // true above, now answers false, so false here means that there was nobody to ask. The
    // fixture's destructor copes with the pointer being null already.
    g_UIManager = nullptr;
    EXPECT_EQ(lua.Run("assert(lUI_EnableTexturedUIStyle() == false) lUI_RemoveAllWindows()"
                      "assert(lUI_SetCheckBoxTexture(nil) == false)"),
              "");
}

TEST_F(UIPackage, TheHandlerNameGoesToTheScriptHost)
{
    // The script host lives on this test's stack, so the global that names it is reset at the end,
    // before the object goes out of scope.
    CScriptSubsystem script;
    g_ScriptSubsystem = &script;
    // A nil name is ignored and does not clear the handler: after 'OnUI' and then nil the host
    // still holds 'OnUI'. Only the unregister call below brings it back to null.
    ASSERT_EQ(lua.Run("lUI_RegisterUICmdHandler('OnUI') lUI_RegisterUICmdHandler(nil)"), "");
    EXPECT_STREQ(script.GetUICmdHandler(), "OnUI");
    ASSERT_EQ(lua.Run("lUI_UnRegisterUICmdHandler()"), "");
    EXPECT_EQ(script.GetUICmdHandler(), nullptr);
    g_ScriptSubsystem = nullptr;
}

TEST_F(UIPackage, EditFieldFromAScript)
{
    // 1500 characters go in and 1023 come back, so the text is shortened without an error. A new
    // field counts as empty before any text is set.
    EXPECT_EQ(lua.Run("field = CEditField:new() assert(field:IsEmpty())"
                      " field:SetWndText(string.rep('x', 1500)) assert(not field:IsEmpty())"
                      " assert(#field:GetWndText() == 1023, 'cut to the limit')"
                      " field:SetCaretPosition(100)"),
              "");
    auto* field = static_cast<CEditField*>(Global("field"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetCaretPosition(), 100) << "stored as given";
    EXPECT_EQ(lua.Run("field:delete() field = nil"), "");
}

TEST_F(UIPackage, ListBoxFromAScript)
{
    // The strings are sorted as they are added: pear, Apple, banana become Apple, banana, pear.
    // NumberOfVisStrings gives 5 with only three strings listed, so it counts the rows that fit
    // the box and not the strings. Indexes outside the list answer nil. 'apple' does not select
    // 'Apple', so the search respects case. Sorting downwards puts pear at index 0, and once that
    // row is removed nothing is selected.
    EXPECT_EQ(lua.Run("list = CListBox:new()"
                      " list:Create(nil, owned(rect:new(0, 0, 200, 100)), 'l', 0)"
                      " for _, t in ipairs({'pear', 'Apple', 'banana'}) do list:AddString(t) end"
                      " assert(list:NumberOfStrings() == 3)"
                      " assert(list:NumberOfVisStrings() == 5)"
                      " assert(list:GetStringAt(0) == 'Apple' and list:GetStringAt(2) == 'pear')"
                      " assert(list:GetStringAt(3) == nil and list:GetStringAt(-1) == nil)"
                      " assert(list:GetSelectedString() == nil)"
                      " list:SelectString('apple', true) assert(list:GetSelectedIndex() == -1)"
                      " list:Select(1, true) assert(list:GetSelectedString() == 'banana')"
                      " list:SetSort(SORT_Descending) assert(list:GetStringAt(0) == 'pear')"
                      " list:RemoveStringAt(0) assert(list:GetSelectedIndex() == -1)"
                      " list:RemoveAllStrings() assert(list:NumberOfStrings() == 0)"),
              "");
    EXPECT_EQ(lua.Run("list:delete() list = nil"), "");
}

TEST_F(UIPackage, OptionListFromAScript)
{
    // The selection stops at both ends and does not wrap. SelectPrev without a selection stays at
    // -1. Four SelectNext calls go 0, 1, 2 and stay at 2, which is 'medium'; with wrapping the
    // fourth would land on 'low'. One step back then gives 1.
    EXPECT_EQ(lua.Run("options = COptionList:new()"
                      " options:Create(nil, owned(rect:new(0, 0, 200, 30)), 'o', 0)"
                      " for _, t in ipairs({'low', 'High', 'medium'}) do options:AddString(t) end"
                      " assert(options:GetStringAt(0) == 'low', 'kept in the order added')"
                      " options:SelectPrev() assert(options:GetSelectedIndex() == -1)"
                      " for i = 1, 4 do options:SelectNext() end"
                      " assert(options:GetSelectedString() == 'medium')"
                      " options:SelectPrev() assert(options:GetSelectedIndex() == 1)"),
              "");
    EXPECT_EQ(lua.Run("options:delete() options = nil"), "");
}

TEST_F(UIPackage, DropDownListFromAScript)
{
    // The strings 'b' and 'a' stay in that order, unlike in a list box, which would sort them. The
    // height limit starts at 100 and takes the new value as given.
    EXPECT_EQ(lua.Run("drop = CUIDropDownList:new()"
                      " drop:Create(nil, owned(rect:new(0, 0, 200, 20)), 'd', 0)"
                      " assert(drop:GetMaxListHeight() == 100)"
                      " drop:SetMaxListHeight(40) assert(drop:GetMaxListHeight() == 40)"
                      " drop:AddString('b') drop:AddString('a')"
                      " assert(drop:GetStringAt(0) == 'b', 'kept in the order added')"),
              "");
    EXPECT_EQ(lua.Run("drop:delete() drop = nil"), "");
}

TEST_F(UIPackage, FrameWindowFromAScript)
{
    // The frame spans 100,100 to 300,250, so it is 200 by 150. The client area loses 2 at the
    // left, right and bottom and 30 at the top: 200 - 4 = 196 wide and 150 - 30 - 2 = 118 high,
    // starting at 102,130. A plain CWindow is turned down as client without an error, so it can be
    // deleted at once; a CPanel is accepted.
    EXPECT_EQ(
        lua.Run("frame = CFrameWindow:new()"
                " frame:Create(nil, owned(rect:new(100, 100, 300, 250)), 'f', 2)"
                " local r = owned(frame:GetClientRect())"
                " assert(r.pos.x == 102 and r.pos.y == 130, 'client position')"
                " assert(r.size.x == 196 and r.size.y == 118, 'client size')"
                " assert(frame:GetClientWindow() == nil, 'no client yet')"
                " client = CPanel:new() client:Create(nil, owned(rect:new(0, 0, 1, 1)), 'c', 0)"
                " local other = CWindow:new() frame:SetClientWindow(other) other:delete()"
                " assert(frame:GetClientWindow() == nil, 'a plain window is no client')"
                " frame:SetClientWindow(client)"
                " frame:SetCaptionColor(0.5, 0.25, 0, 1)"
                " owned(frame:GetCaptionColor())"
                " assert(not frame:SetCaptionBackTexture(nil), 'no name')"),
        "");
    auto* frame = static_cast<CFrameWindow*>(Global("frame"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetClientWindow(), Global("client"));
    EXPECT_FLOAT_EQ(frame->captionColor[1], 0.25f);
    // The panel was created as a 1 by 1 rect and has been fitted to the client area: 102 + 196 =
    // 298 and 130 + 118 = 248.
    EXPECT_EQ(frame->GetClientWindow()->GetWndRect(), rect(point(102, 130), point(298, 248)));
    // The client is detached before the frame is deleted and then deleted on its own, as the
    // script created both.
    EXPECT_EQ(lua.Run("frame:SetClientWindow(nil) frame:delete() frame = nil"
                      " client:delete() client = nil"),
              "");
}

TEST_F(UIPackage, TabPanelsAndDialogsFromAScript)
{
    // Tab names are compared without case: 'a' is refused beside 'A', and 'b' activates 'B'. The
    // first tab added to an empty panel is the active one. SetTabWndText changes the label only,
    // so the tab is still found as 'B' after it reads 'Bee'. Disabling a tab disables its child
    // windows. The button is taken out before its tab is removed, which leaves the script free to
    // delete it later.
    EXPECT_EQ(
        lua.Run("tabs = CTabPanel:new()"
                " tabs:Create(nil, owned(rect:new(0, 0, 300, 200)), 'tp', 0)"
                " assert(tabs:GetActiveTab() == -1 and tabs:GetActiveTabName() == nil)"
                " assert(tabs:AddTab('A') and tabs:AddTab('B') and tabs:AddTab('C'))"
                " assert(not tabs:AddTab('a'), 'a name in use')"
                " assert(tabs:GetActiveTab() == 0 and tabs:GetActiveTabName() == 'A')"
                " inner = CButton:new() inner:Create(nil, owned(rect:new(0, 0, 9, 9)), 'in', 0)"
                " tabs:AddTabChildWindow(inner, 'B')"
                " tabs:SetActiveTab('b')"
                " assert(tabs:GetActiveTab() == 1)"
                " tabs:SetTabWndText('B', 'Bee')"
                " tabs:EnableTab('B', false)"
                " assert(not inner:IsEnabled())"
                " tabs:RemoveTabChildWindow(inner, 'B')"
                " tabs:RemoveTab('B')"
                " assert(tabs:GetActiveTabName() == 'A', 'the first takes over')"
                " plain = CDialogWindow:new()"
                " plain:Create(nil, owned(rect:new(100, 100, 300, 250)), 'd', WNDSTYLE_CAPTION)"
                " assert(plain:GetTabPanel() == nil, 'not tabbed')"
                " assert(plain:GetPanel() ~= nil)"
                " assert(plain:IsDialogWnd() and plain:IsModalWnd() and not plain:IsVisible())"
                " tabbed = CDialogWindow:new()"
                " assert(tabbed:CreateTabbed(nil, owned(rect:new(0, 0, 300, 200)), 't', 0))"
                " assert(tabbed:GetTabPanel():AddTab('Video'))"
                " assert(tabbed:GetTabPanel():GetActiveTabName() == 'Video')"),
        "");
    auto* tabs = static_cast<CTabPanel*>(Global("tabs"));
    ASSERT_NE(tabs, nullptr);
    // Three tabs were accepted and one was removed, which leaves A and C. The refused duplicate
    // was never counted.
    EXPECT_EQ(tabs->tabCount, 2);
    EXPECT_EQ(tabs->FindTabButton("B"), nullptr);
    auto* tabbed = static_cast<CDialogWindow*>(Global("tabbed"));
    ASSERT_NE(tabbed, nullptr);
    ASSERT_NE(tabbed->GetTabPanel(), nullptr);
    EXPECT_EQ(lua.Run("tabs:delete() tabs = nil inner:delete() inner = nil"
                      " plain:delete() plain = nil tabbed:delete() tabbed = nil"),
              "");
}

TEST_F(UIPackage, KeyBindingEditorFromAScript)
{
    // Group and row names ignore case, both when a duplicate is refused and when a row is looked
    // up, and a row cannot be added to an unknown group. A separator position of 150 is brought
    // back to 100 in this window of width 200. UpdateKeyBindingsText overwrites the key texts, so
    // the 'W' set by hand is lost when no input system can name a key.
    EXPECT_EQ(
        lua.Run("binds = CUIControlsBind:new()"
                " binds:Create(nil, owned(rect:new(0, 0, 200, 105)), 'b', WNDSTYLE_BORDER)"
                " assert(binds:AddBindGroup('move', 'Movement'))"
                " assert(not binds:AddBindGroup('MOVE', 'again'), 'a group name in other case')"
                " assert(binds:AddBindItem('move', '+forward', 'Forward', BindItemInsert_Tail))"
                " assert(not binds:AddBindItem('Move', '+Forward', 'x', BindItemInsert_Tail),"
                "        'a row name in other case')"
                " assert(not binds:AddBindItem('look', '+up', 'Up', BindItemInsert_Tail))"
                " assert(binds:AddBindItem('move', '+back', 'Back', BindItemInsert_Before,"
                "        '+forward'))"
                " assert(binds:GetBindItem('move', '+missing') == nil)"
                " assert(binds:GetSelectedBindItem() == nil)"
                " binds:SetSeparatorLinePos(150) assert(binds:GetSeparatorLinePos() == 100)"
                " binds:SetBindTwoKey(true) assert(binds:GetBindTwoKey() == true)"
                " item = binds:GetBindItem('MOVE', '+FORWARD')"
                " item:SetKey1Text('W') item:SetKey2Text(nil)"
                " assert(item:GetKey1Text() == 'W' and item:GetKey2Text() == '')"
                " assert(item:GetSelectedKey() == 0)"
                " binds:UpdateKeyBindingsText()"
                " assert(item:GetKey1Text() == '', 'no input system: no key')"
                " binds:SetBindItemText('move', '+back', 'Backward')"
                " assert(binds:GetBindItem('move', '+back'):GetWndText() == 'Backward')"),
        "");
    auto* binds = static_cast<CUIControlsBind*>(Global("binds"));
    ASSERT_NE(binds, nullptr);
    // The group's own line counts as a row: one group and two items make 3.
    EXPECT_EQ(binds->GetRowCount(), 3);
    // '+back' was added second but inserted before '+forward', so it comes first. Its window name
    // is still the command, although its text now reads 'Backward'.
    EXPECT_EQ(binds->GetFirstGroup()->GetFirstItem()->GetWindowName(), std::string("+back"));
    // The field is set directly because no input reaches the editor here. A value other than 0
    // marks the row as selected, and the editor finds its selected row from that.
    binds->GetBindItem("move", "+forward")->selectedKey = 2;
    EXPECT_EQ(lua.Run("assert(binds:GetSelectedBindItem() == item)"
                      " assert(item:GetSelectedKey() == 2) item:UnSelect()"
                      " assert(binds:GetSelectedBindItem() == nil)"
                      " binds:RemoveBindItem('move', '+back') binds:RemoveAllItems()"
                      " assert(binds:GetBindItem('move', '+forward') == nil)"
                      " binds:delete() binds = nil item = nil"),
              "");
}

TEST_F(UIPackage, UIObjectFromAScript)
{
    // SetTextScale sets both directions and raises 0 to 0.001. SetTextHorzScale then changes one
    // of them, and GetTextScale answers with the horizontal value, 2. Getters for the position and
    // the rect hand out copies, so writing to r does not move the object. Create needs a name, and
    // the setters for shader, technique and font report false when they cannot find what they
    // need.
    EXPECT_EQ(
        lua.Run("logo = CUIObject:new()"
                " assert(logo:Create(nil, owned(rect:new(0, 0, 10, 10))) == false,"
                "        'no name')"
                " assert(logo:Create('logo', owned(rect:new(100, 100, 300, 140))))"
                " assert(logo:SetShaderActiveTechique('glow') == false, 'no shader')"
                " assert(logo:SetShader(nil) == false)"
                " assert(logo:SetFont('missing.tga') == false)"
                " logo:SetText('abc') assert(logo:GetText() == 'abc')"
                " logo:SetTextScale(0) assert(math.abs(logo:GetTextScale() - 0.001) < 1e-6)"
                " logo:SetTextHorzScale(2) assert(logo:GetTextScale() == 2)"
                " logo:SetHorzTextAlignment(TEXTALIGN_Right)"
                " logo:SetVertTextAlignment(TEXTALIGN_Down)"
                " assert(logo:GetHorzTextAlignment() == 2 and logo:GetVertTextAlignment() == 4)"
                " logo:RightAlignCalcExtraSpace(true) logo:EnableBlending(false)"
                " logo:SetBlendFunc(1, 0)"
                " logo:SetTextColor(1, 0, 0, 1) logo:SetBaseColor(0, 0.5, 1, 0.25)"
                " logo:SetObjectPosition(20, 30)"
                " local p = owned(logo:GetObjectPosition())"
                " assert(p.x == 20 and p.y == 30)"
                " logo:SetObjectSize(owned(point:new(50, 60)))"
                " local r = owned(logo:GetObjectRect())"
                " assert(r.pos.x == 20 and r.size.x == 50 and r.size.y == 60)"
                " r.pos.x = 1 assert(owned(logo:GetObjectPosition()).x == 20, 'a copy')"
                " owned(logo:GetTextColor()) owned(logo:GetBaseColor())"
                " lUI_AddUIObject(logo) lUI_AddUIObject(logo) lUI_AddUIObject(nil)"),
        "");
    // Global() asks for a CWindow, which a CUIObject is not, so this object is fetched under its
    // own class name.
    lua_getglobal(lua.L, "logo");
    auto* logo = static_cast<CUIObject*>(binding::ToObject(lua.L, -1, "CUIObject"));
    lua_pop(lua.L, 1);
    ASSERT_NE(logo, nullptr);
    // The script added the object twice and nil once, and the list holds it once.
    EXPECT_EQ(ui.GetUIObjectCount(), 1);
    EXPECT_FLOAT_EQ(logo->objTextColor[1], 0.0f);
    EXPECT_FLOAT_EQ(logo->baseColor[3], 0.25f);
    // The vertical scale still has the raised minimum, which shows that the later horizontal call
    // left it alone.
    EXPECT_FLOAT_EQ(logo->textVertScale, 0.001f);
    EXPECT_TRUE(logo->rightAlignExtraSpace);
    EXPECT_FALSE(logo->blendEnabled);
    EXPECT_EQ(logo->blendSrc, 1);
    EXPECT_EQ(logo->blendDst, 0);
    // Drawing nil does nothing. Begin only opens the drawing state, and it stays open until the
    // matching End call below.
    EXPECT_EQ(lua.Run("lUI_DrawUIObject(nil) lUI_BeginUIObjectsDraw()"), "");
    EXPECT_TRUE(ui.IsUIObjectDrawOpen());
    EXPECT_EQ(lua.Run("lUI_EndUIObjectsDraw() lUI_RemoveUIObject(logo) lUI_RemoveUIObject(logo)"),
              "");
    EXPECT_FALSE(ui.IsUIObjectDrawOpen());
    EXPECT_EQ(ui.GetUIObjectCount(), 0);
    // Deleted while listed, the object leaves the list.
    EXPECT_EQ(lua.Run("lUI_AddUIObject(logo) logo:Destroy() logo:delete() logo = nil"), "");
    EXPECT_EQ(ui.GetUIObjectCount(), 0);
    // An object can be listed without having been created, and its text is then nil. Removing all
    // objects does not delete them, so the script still does so itself.
    EXPECT_EQ(lua.Run("extra = CUIObject:new() lUI_AddUIObject(extra) lUI_RemoveAllUIObjects()"
                      " assert(extra:GetText() == nil) extra:delete()"),
              "");
    EXPECT_EQ(ui.GetUIObjectCount(), 0);
    // Without a manager the object functions return quietly, like the window functions.
    g_UIManager = nullptr;
    EXPECT_EQ(lua.Run("lUI_RemoveAllUIObjects() lUI_BeginUIObjectsDraw() lUI_DrawUIObject(nil)"),
              "");
}
