// The tab panel: adding tabs and the first active, presses and SetActiveTab raising
// WCMD_CHANGED, removing tabs (the active one hands over to the first, the windows on a
// removed page stay the scripts'), row scrolling and the arrows, EnableTab, passing on
// Show and Enable, and the tabbed dialog whose caption follows the active tab.
#include "ControlFixture.h"

#include "ui/FrameWindow.h"
#include "ui/TabPanel.h"

#include <string>
#include <vector>

class TabPanelTest : public ControlTest
{
protected:
    // A tab panel at (100, 50, width, 200) with the tabs named, arranged once; its events
    // are mapped.
    void Build(CTabPanel& panel, int width, const std::vector<const char*>& tabs)
    {
        ASSERT_TRUE(panel.Create(nullptr, Box(100, 50, width, 200), "tp", 0));
        for (const char* t : tabs)
            ASSERT_TRUE(panel.AddTab(t)) << t;
        panel.ArrangeChildren();
        MapAll(panel);
    }
    // Which pages are shown and which buttons are marked active, e.g. "A+ B- C-" for the
    // first page shown and its button active.
    static std::string Pages(const CTabPanel& panel)
    {
        std::string out;
        for (int i = 0; i < panel.tabCount; ++i)
        {
            if (!out.empty())
                out += ' ';
            const CPanel* page = panel.GetPageAt(i);
            const CTabButton* button = panel.GetTabButtonAt(i);
            out += page->GetWindowName();
            out += page->IsVisible() ? '+' : '-';
            if (button->active)
                out += '*';
        }
        return out;
    }
    // Where the row shows each button: its x, or "h" when hidden, and "d" when disabled.
    static std::string Row(const CTabPanel& panel)
    {
        std::string out;
        for (int i = 0; i < panel.tabCount; ++i)
        {
            const CTabButton* b = panel.GetTabButtonAt(i);
            if (!out.empty())
                out += ' ';
            out += b->IsVisible() ? std::to_string(b->GetWndRect().pos.x) : "h";
            if (!b->IsEnabled())
                out += 'd';
        }
        return out;
    }
    // A press and release at the centre of the tab button.
    void PressTab(CTabPanel& panel, int index)
    {
        const rect& r = panel.GetTabButtonAt(index)->GetWndRect();
        const point c = r.CenterPoint();
        EXPECT_TRUE(Down(panel, c.x, c.y));
        Up(panel, c.x, c.y);
    }
};

TEST_F(TabPanelTest, TheFirstTabAddedIsActiveAndNamesAreUnique)
{
    CTabPanel panel;
    EXPECT_EQ(panel.GetActiveTab(), -1);
    EXPECT_EQ(panel.GetActiveTabName(), nullptr);
    Build(panel, 300, {"A", "B", "C"});
    EXPECT_EQ(Pages(panel), "A+* B- C-");
    EXPECT_EQ(panel.GetActiveTab(), 0);
    EXPECT_STREQ(panel.GetActiveTabName(), "A");
    EXPECT_STREQ(panel.GetActiveTabText(), "A");

    CButton onPage;
    onPage.Create(nullptr, Box(5, 5, 10, 10), "inner", 0);
    panel.AddTabChildWindow(&onPage, "b");
    EXPECT_FALSE(onPage.IsVisible()) << "it takes the page's visibility";
    for (const char* used : {"a", "tp", "INNER", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(panel.AddTab(used)) << (used ? used : "null");
    EXPECT_EQ(panel.tabCount, 3);
    // Pages come and go only with their tabs.
    CButton stray;
    EXPECT_FALSE(panel.AddChildWindow(&stray));
    static_cast<CPanel&>(panel).RemoveChildWindow(panel.GetPageAt(0));
    EXPECT_EQ(panel.GetChildCount(), 3);
    // Each button is its name's advance plus 24 wide, the row starts 2 in and leaves a
    // pixel between buttons; the pages lie below the row.
    EXPECT_EQ(panel.tabsWidth, 3 * 34);
    EXPECT_EQ(Row(panel), "102 137 172");
    EXPECT_EQ(panel.GetTabButtonAt(1)->GetWndRect(), Box(137, 50, 34, 25));
    EXPECT_EQ(panel.GetPageAt(2)->GetWndRect(), Box(100, 75, 298, 175));

    // Another AddTab leaves the active tab alone.
    panel.SetActiveTab("C");
    EXPECT_TRUE(panel.AddTab("D"));
    EXPECT_EQ(Pages(panel), "A- B- C+* D-");
    EXPECT_EQ(panel.GetActiveTab(), 2);
    panel.RemoveTabChildWindow(&onPage, "B");
    EXPECT_FALSE(onPage.IsLinked());
}

TEST_F(TabPanelTest, PressesAlwaysChangeAndSetActiveTabOnlyForAnotherTab)
{
    CTabPanel panel;
    Build(panel, 300, {"A", "B", "C"});
    for (int i = 0; i < 3; ++i)
        MapAll(*panel.GetTabButtonAt(i));
    PressTab(panel, 1);
    EXPECT_EQ(Calls(), "tp:5 B:1 B:3");
    EXPECT_EQ(Pages(panel), "A- B+* C-");
    EXPECT_EQ(Sounds(UISND_ButtonClick), 1);
    PressTab(panel, 1);
    EXPECT_EQ(Calls(), "tp:5 B:1 B:3") << "also when active";

    panel.SetActiveTab("b");
    EXPECT_EQ(Calls(), "") << "the active tab in another case";
    panel.SetActiveTab("nosuch");
    panel.SetActiveTab(nullptr);
    EXPECT_EQ(Calls(), "");
    panel.SetActiveTab("c");
    EXPECT_EQ(Calls(), "tp:5");
    EXPECT_EQ(Pages(panel), "A- B- C+*");
    EXPECT_EQ(panel.GetActiveTab(), 2);

    // The buttons roll over silently and raise no move events.
    const int rollOvers = Sounds(UISND_ButtonRollOver);
    Move(panel, 110, 60);
    EXPECT_EQ(panel.GetTabButtonAt(0)->GetState(), BS_Rollover);
    Move(panel, 110, 150);
    EXPECT_EQ(panel.GetTabButtonAt(0)->GetState(), BS_Normal);
    EXPECT_EQ(Sounds(UISND_ButtonRollOver), rollOvers);
    EXPECT_EQ(Calls(), "");
    EXPECT_FALSE(Down(panel, 250, 60)) << "the row right of the buttons takes nothing";
}

TEST_F(TabPanelTest, RemovingATabKeepsTheActiveTabOrHandsOverToTheFirst)
{
    const struct
    {
        const char* active;
        const char* removed;
        const char* pages;
        int activeTab;
        const char* calls;
    } cases[] = {
        {"A", "A", "B+* C-", 0, "tp:5"},     {"B", "B", "A+* C-", 0, "tp:5"},
        {"C", "a", "B- C+*", 1, ""},         {"B", "C", "A- B+*", 1, ""},
        {"A", "nosuch", "A+* B- C-", 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.active) + " active, " + c.removed + " removed");
        CTabPanel panel;
        Build(panel, 300, {"A", "B", "C"});
        panel.SetActiveTab(c.active);
        Calls();
        panel.RemoveTab(c.removed);
        EXPECT_EQ(Pages(panel), c.pages);
        EXPECT_EQ(panel.GetActiveTab(), c.activeTab);
        EXPECT_EQ(Calls(), c.calls);
        // The hit test and the row follow: the active page answers inside it.
        EXPECT_EQ(panel.WindowFromPoint(point(200, 150)), panel.GetPageAt(panel.activeTab));
    }
    CTabPanel panel;
    Build(panel, 300, {"A"});
    panel.RemoveTab("A");
    EXPECT_EQ(panel.GetActiveTab(), -1);
    EXPECT_EQ(panel.GetActiveTabName(), nullptr);
    EXPECT_EQ(panel.tabsWidth, 0);
    EXPECT_EQ(panel.WindowFromPoint(point(200, 150)), &panel);
}

TEST_F(TabPanelTest, ARemovedPageLetsGoOfTheScriptsWindows)
{
    CTabPanel panel;
    Build(panel, 300, {"A", "B"});
    auto* kept = new CButton;
    owned.push_back(kept);
    kept->Create(nullptr, Box(5, 5, 20, 20), "kept", 0);
    kept->SetWndText("still here");
    panel.AddTabChildWindow(kept, "A");
    ui.AddWindow(&panel);
    ui.SetFocusedWindow(kept);
    panel.RemoveTab("A");
    EXPECT_FALSE(kept->IsLinked());
    EXPECT_EQ(kept->GetContainer(), nullptr);
    EXPECT_STREQ(kept->GetWndText(), "still here") << "unlinked, not destroyed";
    EXPECT_EQ(ui.GetFocusedWindow(), nullptr);
    // The window can go on another page, and that page's panel can go with it still there.
    panel.AddTabChildWindow(kept, "B");
    EXPECT_TRUE(kept->IsLinked());
    ui.RemoveWindow(&panel);
    panel.Destroy();
    EXPECT_FALSE(kept->IsLinked());
    EXPECT_EQ(kept->GetWndText(), nullptr) << "Destroy destroys what the pages hold";
    EXPECT_EQ(panel.tabCount, 0);
    EXPECT_EQ(panel.scrollRightButton, nullptr);
}

TEST_F(TabPanelTest, PagesAndButtonsStayInThePanelWhenBroughtToTheFront)
{
    // "showwnd" finds a page by its tab's name and brings what it finds to the front: a
    // page taken out of the panel would be top-level, lost to the panel's count and
    // never deleted with it.
    CTabPanel panel;
    Build(panel, 300, {"A", "B"});
    ui.AddWindow(&panel);
    Command("showwnd B");
    Command("hidewnd A");
    CPanel* a = panel.GetPageAt(0);
    CPanel* b = panel.GetPageAt(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(panel.GetChildCount(), 2);
    EXPECT_FALSE(ui.IsTopLevel(a));
    EXPECT_FALSE(ui.IsTopLevel(b));
    EXPECT_EQ(b->GetContainer(), &panel);
    ui.SetWindowInFront(panel.GetTabButtonAt(0));
    EXPECT_EQ(panel.GetTabButtonAt(0)->GetContainer(), &panel);
    EXPECT_FALSE(ui.IsTopLevel(panel.GetTabButtonAt(0)));
    // A script's window on a page is the script's and does come to the front.
    auto* mine = new CButton;
    owned.push_back(mine);
    mine->Create(nullptr, Box(5, 5, 20, 20), "mine", 0);
    panel.AddTabChildWindow(mine, "A");
    Command("showwnd mine");
    EXPECT_TRUE(ui.IsTopLevel(mine));
    EXPECT_EQ(mine->GetContainer(), nullptr);
    ui.RemoveWindow(mine);
    ui.RemoveWindow(&panel);
}

TEST_F(TabPanelTest, TheRowScrollsOnlyWhenItsButtonsDoNotFit)
{
    // 74 + 64 = 138 pixels of buttons fit left of the arrows of a panel 200 wide.
    CTabPanel narrow;
    Build(narrow, 200, {"First", "Tab2"});
    EXPECT_FALSE(narrow.scrollRightButton->IsEnabled());
    EXPECT_FALSE(narrow.scrollLeftButton->IsEnabled());
    narrow.ScrollTabsRight();
    EXPECT_EQ(narrow.firstVisibleTab, 0);
    EXPECT_EQ(Row(narrow), "102 177");
    narrow.Enable(false);
    narrow.Enable(true);
    EXPECT_FALSE(narrow.scrollRightButton->IsEnabled()) << "still not needed";

    // 74 + 84 + 74 + 84 do not: the arrows work and buttons past them are disabled.
    CTabPanel wide;
    Build(wide, 200, {"First", "Second", "Third", "Fourth"});
    ASSERT_TRUE(wide.scrollRightButton->IsEnabled());
    EXPECT_EQ(wide.scrollRightButton->GetWndRect(), Box(275, 50, 25, 25));
    EXPECT_EQ(wide.scrollLeftButton->GetWndRect(), Box(248, 50, 25, 25));
    EXPECT_EQ(Row(wide), "102 177d 262d 337d");
    const struct
    {
        int x; // a press at (x, 60)
        int first;
        const char* row;
    } presses[] = {
        {285, 1, "h 102 187d 262d"},    {285, 2, "h h 102 177d"},       {285, 3, "h h h 102"},
        {285, 3, "h h h 102"},          {260, 2, "h h 102 177d"},       {260, 1, "h 102 187d 262d"},
        {260, 0, "102 177d 262d 337d"}, {260, 0, "102 177d 262d 337d"},
    };
    const int arrowClicks = Sounds(UISND_ArrowClick);
    for (const auto& p : presses)
    {
        SCOPED_TRACE(p.x);
        EXPECT_TRUE(Down(wide, p.x, 60));
        Up(wide, p.x, 60);
        EXPECT_EQ(wide.firstVisibleTab, p.first);
        EXPECT_EQ(Row(wide), p.row);
    }
    EXPECT_EQ(Sounds(UISND_ArrowClick), arrowClicks) << "the row's arrows are silent";
    EXPECT_EQ(Calls(), "");

    // The hit test: the active page, then a shown button over the arrows, then the
    // arrows, then the panel.
    EXPECT_EQ(wide.WindowFromPoint(point(285, 60)), wide.GetTabButtonAt(2)) << "disabled too";
    for (int i = 0; i < 3; ++i)
        wide.ScrollTabsRight();
    EXPECT_EQ(wide.WindowFromPoint(point(110, 60)), wide.GetTabButtonAt(3));
    EXPECT_EQ(wide.WindowFromPoint(point(285, 60)), wide.scrollRightButton);
    EXPECT_EQ(wide.WindowFromPoint(point(250, 60)), wide.scrollLeftButton);
    EXPECT_EQ(wide.WindowFromPoint(point(220, 60)), &wide);
    EXPECT_EQ(wide.WindowFromPoint(point(250, 150)), wide.GetPageAt(0));
    EXPECT_EQ(wide.WindowFromPoint(point(301, 60)), nullptr);
}

TEST_F(TabPanelTest, EnableTabDisablesThePageButNotItsButton)
{
    CTabPanel panel;
    Build(panel, 300, {"A", "B"});
    CButton onB;
    onB.Create(nullptr, Box(10, 10, 50, 20), "onB", 0);
    MapAll(onB);
    panel.AddTabChildWindow(&onB, "B");
    panel.EnableTab("b", false);
    EXPECT_FALSE(panel.GetPageAt(1)->IsEnabled());
    EXPECT_FALSE(onB.IsEnabled());
    EXPECT_TRUE(panel.GetTabButtonAt(1)->IsEnabled());
    PressTab(panel, 1);
    EXPECT_EQ(Calls(), "tp:5") << "the button stays clickable";
    EXPECT_FALSE(Down(panel, onB.GetWndRect().pos.x + 5, onB.GetWndRect().pos.y + 5));
    EXPECT_EQ(Calls(), "");
    panel.EnableTab("B", true);
    EXPECT_TRUE(Down(panel, onB.GetWndRect().pos.x + 5, onB.GetWndRect().pos.y + 5));
    EXPECT_EQ(Calls(), "onB:1");
    panel.EnableTab("nosuch", false);
    panel.EnableTab(nullptr, false);

    // Show and Enable reach the parts: a hidden panel shows no page, a shown one only the
    // active tab's; a disabled panel passes nothing on.
    panel.Show(false);
    EXPECT_EQ(Pages(panel), "A- B-*");
    panel.Show(true);
    EXPECT_EQ(Pages(panel), "A- B+*");
    panel.Enable(false);
    EXPECT_FALSE(panel.GetTabButtonAt(0)->IsEnabled());
    EXPECT_FALSE(onB.IsEnabled());
    EXPECT_FALSE(Down(panel, 110, 60));
    panel.Enable(true);
    EXPECT_TRUE(onB.IsEnabled());
    panel.RemoveTabChildWindow(&onB, "B");
}

TEST_F(TabPanelTest, TextScaleRecomputesTheRowWidthFromCellWidths)
{
    CTabPanel panel;
    Build(panel, 300, {"A", "Bb"});
    panel.SetTextScale(2.0f);
    // One and two cells of 32, each name plus 2; the buttons keep their widths.
    EXPECT_EQ(panel.tabsWidth, (32 + 2) + (64 + 2));
    EXPECT_FLOAT_EQ(panel.GetTabButtonAt(1)->GetTextScale(), 2.0f);
    EXPECT_EQ(panel.GetTabButtonAt(1)->GetWndRect().size.x, 44);
}

TEST_F(TabPanelTest, AHandlerMayHideOrDeleteThePanelDuringAPress)
{
    // WCMD_CHANGED comes from inside the button's press; the button then raises its own
    // event from a panel that may be gone.
    for (const char* handler : {"HideWindow('tp')", "DeleteWindow('tp')"})
    {
        SCOPED_TRACE(handler);
        auto* panel = new CTabPanel;
        owned.push_back(panel);
        Build(*panel, 300, {"A", "B", "C"});
        MapAll(*panel->GetTabButtonAt(1));
        ui.AddWindow(panel);
        Run(std::string("calls = '' function Handler(id, name) calls = calls .. name .. ':' .. id "
                        "if name == 'tp' then ") +
            handler + " end end");
        const point c = panel->GetTabButtonAt(1)->GetWndRect().CenterPoint();
        Press(c.x, c.y);
        if (handler[0] == 'H')
        {
            EXPECT_EQ(Calls(), "tp:5B:1");
            EXPECT_EQ(Pages(*panel), "A- B-* C-");
            ui.RemoveWindow(panel);
        }
        else
            EXPECT_EQ(Calls(), "tp:5") << "the deleted button's map is empty";
    }
}
