#include "ui/TabPanel.h"

#include "common/Messages.h"
#include "ui/UIManager.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace
{
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// Where an unallocated tab button is reported.
const char* const kSource = "..\\ui\\TabPanel";
constexpr int kButtonAllocLine = 648;

rect Rect(int x, int y, int w, int h)
{
    rect r;
    r.pos = point(x, y);
    r.size = point(w, h);
    return r;
}

// An arrow of the row, `fromRight` in from the right end of (x, y, w).
rect ArrowRect(long long x, long long y, long long w, int fromRight)
{
    return Rect(UICoord(x + w - fromRight), UICoord(y), CTabPanel::ARROW_SIZE,
                CTabPanel::ARROW_SIZE);
}

int Advance(float scale)
{
    return g_UIManager ? g_UIManager->GetCharAdvance(scale)
                       : int(float(CUIManager::FONT_ADVANCE) * scale);
}

int CellWidth(float scale)
{
    int w = int(float(CUIManager::FONT_CELL) * scale), h = 0;
    if (g_UIManager)
        g_UIManager->GetCharCellSize(scale, scale, &w, &h);
    return w;
}

// The colour and border kind of a tab button's or arrow's state.
const float* StateKind(const CButton& b, int* kind)
{
    if (!b.enabled)
        return *kind = 3, b.disabledColor;
    if (b.state == BS_Rollover)
        return *kind = 1, b.rollOverColor;
    if (b.state == BS_Pressed)
        return *kind = 2, b.pressedColor;
    return *kind = 0, b.foregroundColor;
}
} // namespace

// ---- Tab button -------------------------------------------------------------------------

CTabButton::CTabButton()
{
    backgroundDrawType = BDT_Transparent;
}

CTabButton::~CTabButton() = default;

bool CTabButton::OnInput(const UIInputEvent& event)
{
    point p;
    const bool mouse = MousePoint(event, &p);
    const bool inside = mouse && wndRect.IsInRect(p);
    if (!AcceptsInput(event, inside) || !mouse)
        return false;
    switch (event.type)
    {
    case UIEVENT_MOUSE_MOVE:
        if (!inside)
            state = BS_Normal;
        else if (state != BS_Pressed)
            state = BS_Rollover;
        return false;
    case UIEVENT_LBUTTON_DOWN:
    {
        if (!inside)
            return false;
        state = BS_Pressed;
        // The tab panel's WCMD_CHANGED reaches script code that may remove this tab or
        // delete the panel: then the button raises nothing more.
        bool gone = false;
        if (CTabPanel* panel = dynamic_cast<CTabPanel*>(parent))
        {
            CDeleteWatch watch(deletedFlag);
            panel->ActivateTab(this);
            gone = watch.Gone();
        }
        if (!gone)
            SendUICmd(WCMD_PRESSED, nullptr);
        if (g_UIManager)
            g_UIManager->PlayButtonClickSound();
        return true;
    }
    case UIEVENT_LBUTTON_UP:
        if (!inside)
            return false;
        state = BS_Rollover;
        SendUICmd(WCMD_CLICKED, nullptr);
        return false;
    default:
        return false;
    }
}

void CTabButton::Draw(float)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    const int x = wndRect.pos.x, y = wndRect.pos.y, w = wndRect.size.x, h = wndRect.size.y;
    const rect inner = Rect(x + 3, y + 1, w - 6, h - 2);
    CTexture* back = ui->GetStyleTexture(UITEX_TabButtonBack);
    if (back && active)
        ui->DrawTextureWhite(inner, back, false);
    else
        DrawBackground(inner);
    int kind = 0;
    ui->SetColor(StateKind(*this, &kind), false);
    if (ui->IsTexturedUIStyle())
        DrawBorder(Rect(x + 2, y, w - 4, h), kind, true);
    else
    {
        const float pi = float(M_PI);
        ui->SetLineWidth(2.0f);
        ui->DrawPartialDisc(point(x - 1, y + 5), 5.0f, 0.0f, pi / 2, 7, false);
        ui->DrawPartialDisc(point(x + w + 1, y + 5), 5.0f, pi / 2, pi, 7, false);
        ui->DrawPartialDisc(point(x + 9, y + h - 5), 5.0f, pi, 3 * pi / 2, 7, false);
        ui->DrawPartialDisc(point(x + w - 9, y + h - 5), 5.0f, 3 * pi / 2, 2 * pi, 7, false);
        ui->DrawLine(point(x + 9, y + h), point(x + w - 9, y + h), true);
        ui->DrawLine(point(x + 4, y + 5), point(x + 4, y + h - 5), true);
        ui->DrawLine(point(x + w - 4, y + 5), point(x + w - 4, y + h - 5), true);
    }
    ui->BeginClip(wndRect);
    if (wndText)
    {
        int cw = 0, ch = 0;
        ui->GetCharCellSize(textScale, textScale, &cw, &ch);
        const int adv = ui->GetCharAdvance(textScale);
        const int len = int(std::strlen(wndText));
        const int tx = x + w / 2 - ((len - 1) * adv + cw) / 2;
        const int ty = y + (h - ch) / 2;
        const float* colour = !enabled ? disabledColor : active ? rollOverColor : textColor;
        ui->DrawText(tx, ty, textScale, textScale, colour, wndText);
    }
    ui->EndClip();
    ui->SetColor(kWhite, false);
    ui->SetLineWidth(1.0f);
}

// ---- Row arrows -------------------------------------------------------------------------

CTabNavButton::~CTabNavButton() = default;

void CTabNavButton::OnArrowPressed()
{
    CTabPanel* panel = dynamic_cast<CTabPanel*>(parent);
    if (!panel)
        return;
    if (arrowDirection == ARROW_LEFT)
        panel->ScrollTabsLeft();
    else
        panel->ScrollTabsRight();
}

void CTabNavButton::Draw(float)
{
    DrawFramed();
}

// ---- Tab panel --------------------------------------------------------------------------

CTabPanel::CTabPanel() = default;

CTabPanel::~CTabPanel()
{
    DeleteArrows();
    DeleteTabs(false);
}

void CTabPanel::DeleteArrows()
{
    CWindow* arrows[] = {scrollRightButton, scrollLeftButton};
    scrollRightButton = nullptr;
    scrollLeftButton = nullptr;
    for (CWindow* a : arrows)
    {
        if (!a)
            continue;
        a->Destroy();
        delete a;
    }
}

void CTabPanel::DeleteTabs(bool destroy)
{
    while (CNode* n = tabButtons.RemHead())
    {
        CWindow* button = static_cast<CWindow*>(n);
        button->SetContainer(nullptr);
        if (destroy)
            button->Destroy();
        delete button;
    }
    while (CNode* n = children.RemHead())
    {
        CWindow* page = static_cast<CWindow*>(n);
        page->SetContainer(nullptr);
        if (destroy)
            page->Destroy();
        delete page;
    }
    tabCount = 0;
    activeTab = -1;
    firstVisibleTab = 0;
    tabsWidth = 0;
}

bool CTabPanel::Create(CWindow* parentWindow, const rect& r, const char* name, int windowStyle)
{
    CWindow::Create(parentWindow, r, name, windowStyle);
    DeleteArrows();
    scrollRightButton = NewHeldWindow<CTabNavButton>();
    scrollLeftButton = NewHeldWindow<CTabNavButton>();
    if (!scrollRightButton || !scrollLeftButton)
    {
        DeleteArrows();
        return false;
    }
    const long long x = r.pos.x, y = r.pos.y, w = r.size.x;
    scrollRightButton->arrowDirection = ARROW_RIGHT;
    scrollLeftButton->arrowDirection = ARROW_LEFT;
    scrollRightButton->Create(this, ArrowRect(x, y, w, ARROW_SIZE), nullptr, WNDSTYLE_BORDER);
    scrollLeftButton->Create(this, ArrowRect(x, y, w, ARROWS_WIDTH), nullptr, WNDSTYLE_BORDER);
    // The arrows belong to the panel for the manager's focus rules (a focused arrow loses
    // the focus with its hidden or deleted panel).
    scrollRightButton->SetContainer(this);
    scrollLeftButton->SetContainer(this);
    scrollRightButton->Enable(false);
    scrollLeftButton->Enable(false);
    return true;
}

void CTabPanel::Destroy()
{
    DeleteArrows();
    DeleteTabs(true);
}

int CTabPanel::IndexOfButton(const CTabButton* button) const
{
    int i = 0;
    for (CNode* n = tabButtons.GetHead(); n; n = n->GetNext(), ++i)
        if (n == button)
            return i;
    return -1;
}

bool CTabPanel::IsTabButton(const CWindow* window) const
{
    for (CNode* n = tabButtons.GetHead(); n; n = n->GetNext())
        if (n == window)
            return true;
    return false;
}

CTabButton* CTabPanel::FindTabButton(const char* name) const
{
    if (!name)
        return nullptr;
    for (CNode* n = tabButtons.GetHead(); n; n = n->GetNext())
        if (static_cast<CTabButton*>(n)->IsWindowName(name))
            return static_cast<CTabButton*>(n);
    return nullptr;
}

CTabButton* CTabPanel::GetTabButtonAt(int index) const
{
    int i = 0;
    for (CNode* n = tabButtons.GetHead(); n; n = n->GetNext(), ++i)
        if (i == index)
            return static_cast<CTabButton*>(n);
    return nullptr;
}

CPanel* CTabPanel::FindPage(const char* name) const
{
    if (!name)
        return nullptr;
    for (CNode* n = children.GetHead(); n; n = n->GetNext())
        if (static_cast<CWindow*>(n)->IsWindowName(name))
            return static_cast<CPanel*>(n);
    return nullptr;
}

bool CTabPanel::AddChildWindow(CWindow*)
{
    return false;
}

void CTabPanel::RemoveChildWindow(CWindow*) {}

bool CTabPanel::HoldsPart(const CWindow* window) const
{
    if (!window)
        return false;
    if (window == scrollRightButton || window == scrollLeftButton || IsTabButton(window))
        return true;
    for (CNode* n = children.GetHead(); n; n = n->GetNext())
        if (n == window)
            return true;
    return false;
}

bool CTabPanel::AddTab(const char* name)
{
    if (!name || FindChildByName(name))
        return false;
    CTabButton* button = NewHeldWindow<CTabButton>();
    if (!button)
    {
        FatalError(FATAL_OUT_OF_MEMORY, kSource, kButtonAllocLine);
        return false;
    }
    CPanel* page = NewHeldWindow<CPanel>();
    if (!page)
    {
        delete button;
        return false;
    }
    tabCount += 1;
    page->Create(this, Rect(0, 0, 1, 1), name, style);
    children.AddTail(page);
    page->SetContainer(this);

    const int w = int(std::strlen(page->GetWindowName())) * Advance(textScale) + 24;
    tabsWidth += w;
    button->Create(this, Rect(wndRect.pos.x, wndRect.pos.y, w, ROW_HEIGHT), name, style);
    button->SetWndText(name);
    button->SetTextScale(textScale);
    tabButtons.AddTail(button);
    button->SetContainer(this);

    // Only the first tab becomes active; another active tab stays so.
    if (tabCount == 1)
    {
        activeTab = 0;
        button->active = 1;
    }
    else
        page->Show(false);
    return true;
}

void CTabPanel::RemoveTab(const char* name)
{
    CTabButton* button = FindTabButton(name);
    const int removed = IndexOfButton(button);
    if (CPanel* page = FindPage(name))
    {
        // The windows scripts put on the page stay theirs: unlinked, not destroyed, and
        // the focus leaves them with the page.
        if (g_UIManager)
            g_UIManager->ForgetWindow(page);
        while (page->GetChildCount() > 0)
            page->RemoveChildWindow(page->GetChildAt(0));
        page->Remove();
        page->SetContainer(nullptr);
        delete page;
    }
    if (!button)
        return;
    tabsWidth -= button->GetWndRect().size.x;
    button->Remove();
    button->SetContainer(nullptr);
    delete button;
    tabCount -= 1;
    if (removed < firstVisibleTab)
        firstVisibleTab -= 1;
    if (tabCount <= 0)
    {
        tabCount = 0;
        activeTab = -1;
        return;
    }
    if (removed < activeTab)
        activeTab -= 1;
    else if (removed == activeTab)
        ActivateTab(GetTabButtonAt(0));
}

void CTabPanel::ActivateTab(CTabButton* button)
{
    const int index = IndexOfButton(button);
    if (index < 0)
        return;
    for (CNode* n = tabButtons.GetHead(); n; n = n->GetNext())
        static_cast<CTabButton*>(n)->active = 0;
    activeTab = index;
    button->active = 1;
    for (CNode* n = children.GetHead(); n; n = n->GetNext())
        static_cast<CWindow*>(n)->Show(false);
    if (CPanel* page = GetPageAt(activeTab))
        page->Show(true);
    SendUICmd(WCMD_CHANGED, nullptr);
}

void CTabPanel::SetActiveTab(const char* name)
{
    CTabButton* button = FindTabButton(name);
    if (button && IndexOfButton(button) != activeTab)
        ActivateTab(button);
}

const char* CTabPanel::GetActiveTabName() const
{
    CTabButton* button = GetTabButtonAt(activeTab);
    return button ? button->GetWindowName() : nullptr;
}

const char* CTabPanel::GetActiveTabText() const
{
    CTabButton* button = GetTabButtonAt(activeTab);
    return button ? button->GetWndText() : nullptr;
}

void CTabPanel::SetTabWndText(const char* name, const char* text)
{
    if (!text)
        return;
    if (CTabButton* button = FindTabButton(name))
        button->SetWndText(text);
}

void CTabPanel::AddTabChildWindow(CWindow* window, const char* tabName)
{
    CPanel* page = FindPage(tabName);
    if (page && page->AddChildWindow(window))
        window->Show(page->IsVisible());
}

void CTabPanel::RemoveTabChildWindow(CWindow* window, const char* tabName)
{
    if (CPanel* page = FindPage(tabName))
        page->RemoveChildWindow(window);
}

void CTabPanel::EnableTab(const char* name, bool enable)
{
    if (CPanel* page = FindPage(name))
        page->Enable(enable);
}

void CTabPanel::ArrangeTabButtons()
{
    long long cursor = 2;
    int i = 0;
    for (CNode* n = tabButtons.GetHead(); n; n = n->GetNext(), ++i)
    {
        CTabButton* button = static_cast<CTabButton*>(n);
        if (i < firstVisibleTab)
        {
            button->Show(false);
            continue;
        }
        rect r = button->GetWndRect();
        r.pos = point(UICoord(wndRect.pos.x + cursor), wndRect.pos.y);
        button->SetWndRect(r);
        button->Show(true);
        cursor += r.size.x + 1;
        // Buttons that do not end left of the arrows are shown but disabled.
        button->Enable(cursor <= RowRoom());
    }
}

void CTabPanel::ScrollTabsRight()
{
    long long sum = 0;
    int i = 0;
    for (CNode* n = tabButtons.GetHead(); n; n = n->GetNext(), ++i)
        if (i >= firstVisibleTab)
            sum += static_cast<CWindow*>(n)->GetWndRect().size.x + 2;
    if (sum > RowRoom())
    {
        firstVisibleTab += 1;
        ArrangeTabButtons();
    }
}

void CTabPanel::ScrollTabsLeft()
{
    if (firstVisibleTab <= 0)
        return;
    firstVisibleTab -= 1;
    ArrangeTabButtons();
}

void CTabPanel::ArrangeChildren()
{
    ArrangeTabButtons();
    for (CNode* n = children.GetHead(); n; n = n->GetNext())
    {
        CWindow* page = static_cast<CWindow*>(n);
        rect r = page->GetWndRect();
        r.pos.x = UICoord(0LL + r.pos.x + wndRect.pos.x);
        r.pos.y = UICoord(0LL + r.pos.y + wndRect.pos.y + ROW_HEIGHT);
        r.size = point(UICoord(wndRect.size.x - 2LL), UICoord(wndRect.size.y - 0LL - ROW_HEIGHT));
        page->SetWndRect(r);
        page->ArrangeChildren();
    }
    const long long x = wndRect.pos.x, y = wndRect.pos.y, w = wndRect.size.x;
    const bool needed = tabsWidth > w - ARROWS_WIDTH;
    if (scrollRightButton)
    {
        scrollRightButton->SetWndRect(ArrowRect(x, y, w, ARROW_SIZE));
        scrollRightButton->Enable(needed);
    }
    if (scrollLeftButton)
    {
        scrollLeftButton->SetWndRect(ArrowRect(x, y, w, ARROWS_WIDTH));
        scrollLeftButton->Enable(needed);
    }
}

void CTabPanel::Enable(bool enable)
{
    CWindow::Enable(enable);
    for (CNode* n = children.GetHead(); n; n = n->GetNext())
        static_cast<CWindow*>(n)->Enable(enable);
    for (CNode* n = tabButtons.GetHead(); n; n = n->GetNext())
        static_cast<CWindow*>(n)->Enable(enable);
    const bool fit = tabsWidth < RowRoom();
    for (CWindow* arrow :
         {static_cast<CWindow*>(scrollRightButton), static_cast<CWindow*>(scrollLeftButton)})
        if (arrow)
            arrow->Enable(enable && !fit);
}

void CTabPanel::SetTextScale(float scale)
{
    CWindow::SetTextScale(scale);
    const int cell = CellWidth(textScale);
    tabsWidth = 0;
    for (CNode* n = tabButtons.GetHead(); n; n = n->GetNext())
    {
        CWindow* button = static_cast<CWindow*>(n);
        tabsWidth += int(std::strlen(button->GetWindowName())) * cell + 2;
        button->SetTextScale(scale);
    }
}

void CTabPanel::Show(bool show)
{
    if (show)
    {
        const char* activeName = GetActiveTabName();
        for (CNode* n = children.GetHead(); n; n = n->GetNext())
        {
            CWindow* page = static_cast<CWindow*>(n);
            if (activeName && page->IsWindowName(activeName))
                page->Show(true);
        }
    }
    else
        for (CNode* n = children.GetHead(); n; n = n->GetNext())
            static_cast<CWindow*>(n)->Show(false);
    CWindow::Show(show);
}

void CTabPanel::Draw(float frameTime)
{
    int i = 0;
    for (CNode* n = tabButtons.GetHead(); n; n = n->GetNext(), ++i)
        if (i >= firstVisibleTab)
            static_cast<CWindow*>(n)->DrawIfVisible(frameTime);
    if (CPanel* page = GetPageAt(activeTab))
        page->DrawIfVisible(frameTime);
    for (CWindow* arrow :
         {static_cast<CWindow*>(scrollRightButton), static_cast<CWindow*>(scrollLeftButton)})
        if (arrow && arrow->IsEnabled())
            arrow->DrawIfVisible(frameTime);
}

bool CTabPanel::OnInput(const UIInputEvent& event)
{
    if (!visible || !enabled)
        return false;
    // Events reach scripts that may remove tabs or delete this panel: the parts are taken
    // before asking and each is asked only while it is still one of the panel's.
    std::vector<CWindow*> pages, buttons;
    for (CNode* n = children.GetHead(); n; n = n->GetNext())
        pages.push_back(static_cast<CWindow*>(n));
    for (CNode* n = tabButtons.GetHead(); n; n = n->GetNext())
        buttons.push_back(static_cast<CWindow*>(n));
    CDeleteWatch watch(deletedFlag);
    for (CWindow* page : pages)
    {
        if (watch.Gone())
            return false;
        if (IsChild(page) && page->OnInput(event))
            return true;
    }
    for (CWindow* button : buttons)
    {
        if (watch.Gone())
            return false;
        if (IsTabButton(button) && button->OnInput(event))
            return true;
    }
    if (watch.Gone())
        return false;
    if (scrollRightButton && scrollRightButton->OnInput(event))
        return true;
    return !watch.Gone() && scrollLeftButton && scrollLeftButton->OnInput(event);
}

CWindow* CTabPanel::WindowFromPoint(const point& p)
{
    if (!wndRect.IsInRect(p))
        return nullptr;
    if (CPanel* page = GetPageAt(activeTab))
        if (CWindow* found = page->WindowFromPoint(p))
            if (found != this)
                return found;
    CWindow* candidate = this;
    if (scrollLeftButton && scrollLeftButton->GetWndRect().IsInRect(p))
        candidate = scrollLeftButton;
    if (scrollRightButton && scrollRightButton->GetWndRect().IsInRect(p))
        candidate = scrollRightButton;
    int i = 0;
    for (CNode* n = tabButtons.GetHead(); n; n = n->GetNext(), ++i)
        if (i >= firstVisibleTab && static_cast<CWindow*>(n)->GetWndRect().IsInRect(p))
            return static_cast<CWindow*>(n);
    return candidate;
}
