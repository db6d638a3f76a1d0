#include "ui/DropDownList.h"

#include "ui/ScrollBar.h"
#include "ui/UIManager.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

enum
{
    KEY_ENTER = 13,
    KEY_UP = 273,
    KEY_DOWN = 274,
    KEY_PAGEUP = 280,
    KEY_PAGEDOWN = 281,
};

rect Rect(int x, int y, int w, int h)
{
    rect r;
    r.pos = point(x, y);
    r.size = point(w, h);
    return r;
}

// Puts a window's rectangle back however the scope is left.
class SwapRect
{
public:
    SwapRect(rect& slot, const rect& with) : slot(slot), saved(slot) { slot = with; }
    ~SwapRect() { slot = saved; }
    SwapRect(const SwapRect&) = delete;
    SwapRect& operator=(const SwapRect&) = delete;

private:
    rect& slot;
    rect saved;
};
} // namespace

CUIDropDownListButton::~CUIDropDownListButton() = default;

void CUIDropDownListButton::Draw(float)
{
    DrawFramed();
}

void CUIDropDownListButton::OnArrowPressed()
{
    if (CUIDropDownList* list = dynamic_cast<CUIDropDownList*>(parent))
        list->ToggleList();
}

CUIDropDownList::CUIDropDownList()
{
    sortMode = SORT_None;
}

CUIDropDownList::~CUIDropDownList()
{
    DestroyButton();
}

void CUIDropDownList::DestroyButton()
{
    CWindow* button = listButton;
    listButton = nullptr;
    if (!button)
        return;
    button->Destroy();
    delete button;
}

bool CUIDropDownList::Create(CWindow* parentWindow, const rect& r, const char* name,
                             int windowStyle)
{
    CListBox::Create(parentWindow, r, name, windowStyle);
    DestroyButton();
    listButton = NewHeldWindow<CUIDropDownListButton>();
    if (!listButton)
        return false;
    listButton->Create(this, Rect(r.pos.x + r.size.x - 25, r.pos.y, 25, r.size.y), nullptr, style);
    return true;
}

void CUIDropDownList::Destroy()
{
    DestroyButton();
    CListBox::Destroy();
}

void CUIDropDownList::Enable(bool enable)
{
    enabled = enable;
    if (listButton)
        listButton->Enable(enable);
}

void CUIDropDownList::SetBackgroundDrawType(int type)
{
    if (listButton)
        listButton->SetBackgroundDrawType(type);
    CListBox::SetBackgroundDrawType(type);
}

void CUIDropDownList::SetBackgroundTextureObject(CTexture* texture)
{
    if (listButton)
        listButton->SetBackgroundTextureObject(texture);
    CListBox::SetBackgroundTextureObject(texture);
}

void CUIDropDownList::ArrangeChildren()
{
    if (listButton)
        listButton->SetWndRect(
            Rect(wndRect.pos.x + wndRect.size.x - 25, wndRect.pos.y, 25, wndRect.size.y));
}

rect CUIDropDownList::GetListArea() const
{
    const int height = std::min(maxListHeight, entryCount * GetLineHeight()) + 5;
    return Rect(wndRect.pos.x, wndRect.pos.y + wndRect.size.y + 2, wndRect.size.x, height);
}

void CUIDropDownList::ToggleList()
{
    if (isOpen)
    {
        isOpen = 0;
        Select(savedSelection, true);
        return;
    }
    savedSelection = selectedIndex;
    isOpen = 1;
    if (g_UIManager)
        g_UIManager->SetFocusedWindow(this);
}

void CUIDropDownList::ArrangeOpenList()
{
    UpdateScrollBar();
    CListBox::ArrangeChildren();
}

bool CUIDropDownList::OnInput(const UIInputEvent& event)
{
    if (!visible || !enabled)
        return false;
    if (listButton && listButton->OnInput(event))
        return true;
    if (!isOpen)
        return false;
    // The commands go out once the rectangle is back: their handlers see the list where
    // it stands, and a move they make stays.
    bool pressed = false, changed = false;
    const bool result = OnOpenListInput(event, &pressed, &changed);
    if (pressed)
    {
        CDeleteWatch watch(deletedFlag);
        SendUICmd(WCMD_PRESSED, nullptr);
        if (watch.Gone())
            return result;
    }
    if (changed && selectedIndex != -1)
        SendUICmd(WCMD_CONTENT_CHANGED, &selectedIndex);
    return result;
}

bool CUIDropDownList::OnOpenListInput(const UIInputEvent& event, bool* pressed, bool* changed)
{
    SwapRect swap(wndRect, GetListArea());
    // The bar takes its clicks where the open list shows it.
    ArrangeOpenList();
    const rect entriesRect =
        Rect(wndRect.pos.x + 1, wndRect.pos.y + 1, wndRect.size.x - 26, wndRect.size.y - 1);
    bool result = false;
    point p;
    const bool mouse = event.a && event.b;
    if (mouse)
        p = point(*event.a, *event.b);
    switch (event.type)
    {
    case UIEVENT_MOUSE_MOVE:
        if (mouse && entriesRect.IsInRect(p))
            Select(GetIndexAtPoint(p), true);
        break;
    case UIEVENT_LBUTTON_DOWN:
        if (mouse && entriesRect.IsInRect(p))
        {
            Select(GetIndexAtPoint(p), true);
            *pressed = true;
            *changed = true;
        }
        else
            Select(savedSelection, true);
        isOpen = 0;
        result = true;
        break;
    case UIEVENT_WHEELUP_UP:
    case UIEVENT_WHEELDOWN_UP:
        if (focused)
        {
            if (vertScrollBar)
            {
                if (event.type == UIEVENT_WHEELUP_UP)
                    vertScrollBar->ScrollUnitBack();
                else
                    vertScrollBar->ScrollUnitForward();
            }
            result = true;
        }
        break;
    case UIEVENT_KEY_DOWN:
        if (focused && selectedIndex != -1 && event.a)
        {
            const int visible = NumberOfVisStrings();
            int index = selectedIndex;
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
                break;
            }
            index = std::max(0, std::min(index, entryCount - 1));
            selectedIndex = index;
            if (vertScrollBar)
            {
                const int first = vertScrollBar->GetPos();
                if (index < first)
                    vertScrollBar->SetPos(index);
                else if (index > first + visible - 1)
                    vertScrollBar->SetPos(index - visible + 1);
            }
            *changed = true;
            if (*event.a == KEY_ENTER)
                isOpen = 0;
            result = true;
        }
        break;
    default:
        break;
    }
    if (vertScrollBar && vertScrollBar->OnInput(event))
    {
        isOpen = 1;
        result = true;
    }
    return result;
}

void CUIDropDownList::Draw(float frameTime)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    const rect box = Rect(wndRect.pos.x, wndRect.pos.y, wndRect.size.x - 25, wndRect.size.y);
    DrawBackground(box);
    ui->SetLineWidth(2.0f);
    if (style & WNDSTYLE_BORDER)
    {
        ui->SetColor(enabled ? foregroundColor : disabledColor, false);
        DrawBorder(box, enabled ? 0 : 3, false);
    }
    ui->BeginClip(box);
    if (const char* text = GetStringAt(isOpen ? savedSelection : selectedIndex))
    {
        int cw = 0, ch = 0;
        ui->GetCharCellSize(textScale, textScale, &cw, &ch);
        const int adv = ui->GetCharAdvance(textScale);
        const int len = int(std::strlen(text));
        const int y = box.pos.y + (box.size.y - ch) / 2;
        int x;
        if (textAlignment == TEXTALIGN_Left)
            x = box.pos.x + 5;
        else if (textAlignment == TEXTALIGN_Right)
            x = box.pos.x + box.size.x - len * adv - 10;
        else
            x = box.pos.x + (box.size.x - 10) / 2 - ((len - 1) * adv + cw) / 2;
        ui->DrawText(x, y, textScale, textScale, enabled ? textColor : disabledColor, text);
    }
    ui->EndClip();
    if (listButton)
        listButton->DrawIfVisible(frameTime);
    if (isOpen)
    {
        SwapRect swap(wndRect, GetListArea());
        ArrangeOpenList();
        ui->SetBlendTexturedBoxes(false);
        CListBox::Draw(frameTime);
        ui->SetBlendTexturedBoxes(true);
    }
    ui->SetColor(kWhite, false);
    ui->SetLineWidth(1.0f);
}
