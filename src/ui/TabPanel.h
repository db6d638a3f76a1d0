// CTabPanel: a panel with named tabs, a row of tab buttons along its top edge and one page
// (a CPanel named like the tab) per tab below it; only the active tab's page is shown.
// When the buttons need more room than the row has, two arrows at its right end scroll
// it. The tab panel owns its pages, its tab buttons and its arrows; the windows scripts
// put on a page stay the scripts': removing a tab unlinks them before its page goes.
//
// The active tab, the shown page, the button marked active, drawing and the hit test
// always agree: the first tab added becomes active, later ones leave the active tab
// alone, and removing the active tab activates the first one left (raising WCMD_CHANGED
// as a press does); with no tab, activeTab is -1.
#pragma once

#include "ui/Button.h"
#include "ui/Panel.h"

class CTabPanel;

class CTabButton : public CButton
{
public:
    CTabButton();
    ~CTabButton() override;

    // A press activates the tab, also when it is active already.
    bool OnInput(const UIInputEvent& event) override;
    void Draw(float frameTime) override;

    uint8_t active = 0;
};

class CTabNavButton : public CArrowButton
{
public:
    ~CTabNavButton() override;

    void Draw(float frameTime) override;

protected:
    // Left scrolls the row back, right scrolls it on.
    void OnArrowPressed() override;
    bool PlaysSounds() const override { return false; }
};

class CTabPanel : public CPanel
{
public:
    static constexpr int ROW_HEIGHT = 25;
    static constexpr int ARROW_SIZE = 25;
    // The room the two arrows take at the row's right end.
    static constexpr int ARROWS_WIDTH = 52;

    CTabPanel();
    ~CTabPanel() override;

    bool Create(CWindow* parentWindow, const rect& r, const char* name, int windowStyle) override;
    void Destroy() override;
    void Show(bool show) override;
    void Enable(bool enable) override;
    CWindow* WindowFromPoint(const point& p) override;
    void ArrangeChildren() override;
    bool OnInput(const UIInputEvent& event) override;
    void SetTextScale(float scale) override;
    void Draw(float frameTime) override;

    // The pages are the tab panel's only children, made and removed with their tabs: a
    // window given directly is refused and the pages stay.
    bool AddChildWindow(CWindow* window) override;
    void RemoveChildWindow(CWindow* window) override;
    // Its pages, tab buttons and row arrows.
    bool HoldsPart(const CWindow* window) const override;

    // False for a null name or one already used inside the tab panel.
    bool AddTab(const char* name);
    void RemoveTab(const char* name);
    void SetTabWndText(const char* name, const char* text);
    void AddTabChildWindow(CWindow* window, const char* tabName);
    void RemoveTabChildWindow(CWindow* window, const char* tabName);
    int GetActiveTab() const { return activeTab; }
    // Null when no tab is active.
    const char* GetActiveTabName() const;
    const char* GetActiveTabText() const;
    void SetActiveTab(const char* name);
    void EnableTab(const char* name, bool enable);

    CTabButton* FindTabButton(const char* name) const;
    CTabButton* GetTabButtonAt(int index) const;
    CPanel* FindPage(const char* name) const;
    CPanel* GetPageAt(int index) const { return static_cast<CPanel*>(GetChildAt(index)); }
    void ActivateTab(CTabButton* button);
    void ArrangeTabButtons();
    void ScrollTabsRight();
    void ScrollTabsLeft();

    CTabNavButton* scrollRightButton = nullptr;
    CTabNavButton* scrollLeftButton = nullptr;
    int activeTab = -1;
    int tabCount = 0;
    int firstVisibleTab = 0;
    int tabsWidth = 0;
    CList tabButtons;

private:
    // The width left of the arrows.
    long long RowRoom() const { return wndRect.size.x - 0LL - ARROWS_WIDTH; }
    int IndexOfButton(const CTabButton* button) const;
    bool IsTabButton(const CWindow* window) const;
    void DeleteArrows();
    // Deletes every button and page; `destroy` gives each Destroy first.
    void DeleteTabs(bool destroy);
};
