#include "ui/ListBox.h"

#include "ui/ScrollBar.h"
#include "ui/UIManager.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace
{
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

enum
{
    KEY_UP = 273,
    KEY_DOWN = 274,
    KEY_PAGEUP = 280,
    KEY_PAGEDOWN = 281,
};

int Compare(const CNode* a, const CStrNode* b)
{
    return strcasecmp(static_cast<const CStrNode*>(a)->GetName(), b->GetName());
}
} // namespace

CListBox::CListBox() = default;

CListBox::~CListBox()
{
    RemoveAllStrings();
}

bool CListBox::Create(CWindow* parentWindow, const rect& r, const char* name, int windowStyle)
{
    CWindow::Create(parentWindow, r, name, windowStyle);
    ScrollBarEnable(1, true);
    ScrollBarShow(1, true);
    return true;
}

void CListBox::Destroy()
{
    RemoveAllStrings();
    CWindow::Destroy();
}

void CListBox::ArrangeChildren()
{
    if (!vertScrollBar)
        return;
    rect r;
    r.pos = point(wndRect.pos.x + wndRect.size.x - BAR_WIDTH, wndRect.pos.y);
    r.size = point(BAR_WIDTH, wndRect.size.y);
    vertScrollBar->SetWndRect(r);
    vertScrollBar->ArrangeChildren();
}

int CListBox::GetLineHeight() const
{
    int cw = 0, ch = 0;
    if (g_UIManager)
        g_UIManager->GetCharCellSize(textScale, textScale, &cw, &ch);
    else
        ch = int(16.0f * textScale);
    return ch + 2;
}

int CListBox::NumberOfVisStrings() const
{
    const int line = GetLineHeight();
    return line > 0 ? (wndRect.size.y - 2) / line : 0;
}

int CListBox::FirstShown() const
{
    return vertScrollBar ? vertScrollBar->GetPos() : 0;
}

int CListBox::GetIndexAtPoint(const point& p) const
{
    const int line = GetLineHeight();
    return FirstShown() + (line > 0 ? (p.y - wndRect.pos.y) / line : 0);
}

rect CListBox::ListArea() const
{
    rect r;
    r.pos = point(wndRect.pos.x + 1, wndRect.pos.y + 1);
    r.size = point(wndRect.size.x - 26, wndRect.size.y - 1);
    return r;
}

CStrNode* CListBox::EntryAt(int index) const
{
    if (index < 0)
        return nullptr;
    CNode* n = entries.GetHead();
    for (int i = 0; n && i < index; ++i)
        n = n->GetNext();
    return static_cast<CStrNode*>(n);
}

const char* CListBox::GetStringAt(int index) const
{
    CStrNode* entry = EntryAt(index);
    return entry ? entry->GetName() : nullptr;
}

void CListBox::UpdateScrollBar()
{
    if (!vertScrollBar)
        return;
    const int visible = NumberOfVisStrings();
    vertScrollBar->SetRange(0, entryCount - visible > 0 ? entryCount - visible : 0);
    vertScrollBar->totalItems = entryCount;
    vertScrollBar->visibleItems = visible;
}

void CListBox::Place(CStrNode* entry, CNode* stop)
{
    if (sortMode == SORT_Ascending)
    {
        for (CNode* n = entries.GetHead(); n && n != stop; n = n->GetNext())
            if (Compare(n, entry) > 0)
            {
                entry->InsertBefore(n);
                return;
            }
    }
    else if (sortMode == SORT_Descending)
    {
        CNode* n = stop ? stop->GetPrev() : entries.GetTail();
        for (; n; n = n->GetPrev())
            if (Compare(n, entry) > 0)
            {
                entry->InsertAfter(n);
                return;
            }
        entries.AddHead(entry);
        return;
    }
    if (stop)
        entry->InsertBefore(stop);
    else
        entries.AddTail(entry);
}

bool CListBox::TextOrder::operator()(const CStrNode* a, const CStrNode* b) const
{
    const int c = strcasecmp(a->GetName(), b->GetName());
    return mode == SORT_Descending ? c > 0 : c < 0;
}

void CListBox::ForgetSorted()
{
    sorted = std::multiset<CStrNode*, TextOrder>(TextOrder{SORT_None});
    sortedMode = SORT_None;
}

bool CListBox::SortedReady()
{
    if (sortMode != SORT_Ascending && sortMode != SORT_Descending)
        return false;
    if (sortedMode == sortMode && int(sorted.size()) == entryCount)
        return true;
    ForgetSorted();
    const TextOrder order{sortMode};
    const CStrNode* previous = nullptr;
    for (CNode* n = entries.GetHead(); n; n = n->GetNext())
    {
        auto* entry = static_cast<CStrNode*>(n);
        if (previous && order(entry, previous))
        {
            ForgetSorted();
            return false;
        }
        previous = entry;
    }
    sorted = std::multiset<CStrNode*, TextOrder>(order);
    for (CNode* n = entries.GetHead(); n; n = n->GetNext())
        sorted.insert(sorted.end(), static_cast<CStrNode*>(n));
    sortedMode = sortMode;
    return true;
}

void CListBox::AddString(const char* text)
{
    CStrNode* entry = new (std::nothrow) CStrNode(text ? text : "");
    if (!entry)
        return;
    if (!entry->GetName())
    {
        delete entry;
        return;
    }
    if (SortedReady())
    {
        // Place's rule on a sorted list: ascending, after the equal texts; descending,
        // before them.
        auto at =
            sortMode == SORT_Ascending ? sorted.upper_bound(entry) : sorted.lower_bound(entry);
        if (at == sorted.end())
            entries.AddTail(entry);
        else
            entry->InsertBefore(*at);
        sorted.insert(at, entry);
    }
    else
        Place(entry, nullptr);
    ++entryCount;
    UpdateScrollBar();
}

void CListBox::RemoveStringAt(int index)
{
    CStrNode* entry = EntryAt(index);
    if (!entry)
        return;
    if (sortedMode != SORT_None)
    {
        auto range = sorted.equal_range(entry);
        auto it = range.first;
        while (it != range.second && *it != entry)
            ++it;
        if (it != range.second)
            sorted.erase(it);
        else
            ForgetSorted();
    }
    entry->Remove();
    delete entry;
    --entryCount;
    selectedIndex = -1;
    UpdateScrollBar();
}

void CListBox::RemoveAllStrings()
{
    ForgetSorted();
    while (CNode* n = entries.RemHead())
        delete static_cast<CStrNode*>(n);
    selectedIndex = -1;
    entryCount = 0;
    if (vertScrollBar)
    {
        vertScrollBar->SetRange(0, 0);
        vertScrollBar->SetPos(0);
        vertScrollBar->totalItems = 0;
        vertScrollBar->visibleItems = NumberOfVisStrings();
    }
}

CStrNode* CListBox::Select(int index, bool on)
{
    CStrNode* entry = EntryAt(index);
    if (!entry)
        return nullptr;
    if (on)
        selectedIndex = index;
    else if (selectedIndex == index)
        selectedIndex = -1;
    return entry;
}

void CListBox::SelectString(const char* text, bool on)
{
    if (!text)
        return;
    int i = 0;
    for (CNode* n = entries.GetHead(); n; n = n->GetNext(), ++i)
    {
        if (std::strcmp(static_cast<CStrNode*>(n)->GetName(), text) != 0)
            continue;
        if (on)
            selectedIndex = i;
        else if (selectedIndex == i)
            selectedIndex = -1;
    }
}

void CListBox::SetSort(int mode)
{
    if (mode == sortMode)
        return;
    ForgetSorted();
    sortMode = mode;
    if (mode != SORT_Ascending && mode != SORT_Descending)
        return;
    CNode* n = entries.GetHead();
    n = n ? n->GetNext() : nullptr;
    while (n)
    {
        CNode* next = n->GetNext();
        n->Remove();
        Place(static_cast<CStrNode*>(n), next);
        n = next;
    }
}

bool CListBox::OnInput(const UIInputEvent& event)
{
    if (!visible || !enabled)
        return false;
    CUIManager* ui = g_UIManager;
    switch (event.type)
    {
    case UIEVENT_LBUTTON_DOWN:
        if (event.a && event.b)
        {
            const point p(*event.a, *event.b);
            if (ListArea().IsInRect(p))
            {
                Select(GetIndexAtPoint(p), true);
                SendUICmd(WCMD_PRESSED, nullptr);
                if (selectedIndex != -1)
                {
                    if (ui)
                        ui->PlayListBoxSelChangeSound();
                    SendUICmd(WCMD_CONTENT_CHANGED, &selectedIndex);
                }
                return true;
            }
        }
        break;
    case UIEVENT_LBUTTON_UP:
        if (vertScrollBar && vertScrollBar->thumb)
            vertScrollBar->thumb->dragging = 0;
        break;
    case UIEVENT_WHEELUP_UP:
        if (focused)
        {
            if (vertScrollBar)
                vertScrollBar->ScrollUnitBack();
            return true;
        }
        break;
    case UIEVENT_WHEELDOWN_UP:
        if (focused)
        {
            if (vertScrollBar)
                vertScrollBar->ScrollUnitForward();
            return true;
        }
        break;
    case UIEVENT_KEY_DOWN:
        if (focused && selectedIndex != -1 && event.a)
        {
            const int visible = NumberOfVisStrings();
            int index = selectedIndex;
            bool moving = true;
            switch (*event.a)
            {
            case KEY_UP:
                index -= 1;
                break;
            case KEY_DOWN:
                index += 1;
                break;
            case KEY_PAGEUP:
                index += 1 - visible;
                break;
            case KEY_PAGEDOWN:
                index += visible - 1;
                break;
            default:
                moving = false;
                break;
            }
            if (index > entryCount - 1)
                index = entryCount - 1;
            if (index < 0)
                index = 0;
            selectedIndex = index;
            if (vertScrollBar)
            {
                const int first = vertScrollBar->GetPos();
                if (index < first)
                    vertScrollBar->SetPos(index);
                else if (index > first + visible - 1)
                    vertScrollBar->SetPos(index - visible + 1);
            }
            SendUICmd(WCMD_CONTENT_CHANGED, &selectedIndex);
            if (moving && ui)
                ui->PlayListBoxSelChangeSound();
            return true;
        }
        break;
    default:
        break;
    }
    return vertScrollBar && vertScrollBar->OnInput(event);
}

void CListBox::Draw(float frameTime)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    rect box = wndRect;
    box.size.x -= BAR_WIDTH;
    DrawBackground(box);
    if (style & WNDSTYLE_BORDER)
    {
        ui->SetColor(enabled ? foregroundColor : disabledColor, false);
        DrawBorder(box, enabled ? 0 : 3, false);
    }
    if (vertScrollBar)
        vertScrollBar->DrawIfVisible(frameTime);
    const rect area = ListArea();
    ui->BeginClip(area);
    int cw = 0, ch = 0;
    ui->GetCharCellSize(textScale, textScale, &cw, &ch);
    const int adv = ui->GetCharAdvance(textScale);
    const int first = FirstShown();
    const int lines = (wndRect.size.y - 1) / (ch + 2);
    int y = wndRect.pos.y + 3;
    int index = 0;
    for (CNode* n = entries.GetHead(); n && index < first + lines; n = n->GetNext(), ++index)
    {
        if (index < first)
            continue;
        const char* text = static_cast<CStrNode*>(n)->GetName();
        const int len = int(std::strlen(text));
        int x;
        if (textAlignment == TEXTALIGN_Left)
            x = area.pos.x + 2;
        else if (textAlignment == TEXTALIGN_Right)
            x = area.pos.x + area.size.x - len * adv - 10;
        else
            x = area.pos.x + area.size.x / 2 - ((len - 1) * adv + cw) / 2;
        const float* colour = enabled ? textColor : disabledColor;
        if (index == selectedIndex)
        {
            if (enabled)
            {
                ui->SetColor(foregroundColor, false);
                rect mark;
                mark.pos = point(area.pos.x + 3, y);
                mark.size = point(area.size.x - 7, ch + 1);
                DrawBorder(mark, 0, false);
                colour = selectedTextColor;
            }
        }
        ui->DrawText(x, y, textScale, textScale, colour, text);
        y += ch + 2;
    }
    ui->EndClip();
    ui->SetColor(kWhite, false);
    ui->SetLineWidth(1.0f);
}
