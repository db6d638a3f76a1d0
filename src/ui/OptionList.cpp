#include "ui/OptionList.h"

#include "ui/UIManager.h"

#include <cstring>
#include <new>

namespace
{
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

rect Rect(int x, int y, int w, int h)
{
    rect r;
    r.pos = point(x, y);
    r.size = point(w, h);
    return r;
}
} // namespace

COptionListButton::~COptionListButton() = default;

void COptionListButton::OnArrowPressed()
{
    COptionList* list = dynamic_cast<COptionList*>(parent);
    if (!list)
        return;
    if (arrowDirection == ARROW_RIGHT)
        list->SelectNext();
    else
        list->SelectPrev();
}

COptionList::COptionList()
{
    sortMode = SORT_None;
    backgroundDrawType = BDT_Transparent;
}

COptionList::~COptionList()
{
    DestroyButtons();
}

void COptionList::DestroyButtons()
{
    CWindow* buttons[] = {nextButton, prevButton};
    nextButton = nullptr;
    prevButton = nullptr;
    for (CWindow* b : buttons)
    {
        if (!b)
            continue;
        b->Destroy();
        delete b;
    }
}

bool COptionList::Create(CWindow* parentWindow, const rect& r, const char* name, int windowStyle)
{
    CWindow::Create(parentWindow, r, name, windowStyle);
    DestroyButtons();
    nextButton = NewHeldWindow<COptionListButton>();
    prevButton = NewHeldWindow<COptionListButton>();
    if (!nextButton || !prevButton)
    {
        DestroyButtons();
        return false;
    }
    const int x = r.pos.x, y = r.pos.y, w = r.size.x, h = r.size.y;
    nextButton->arrowDirection = ARROW_RIGHT;
    prevButton->arrowDirection = ARROW_LEFT;
    nextButton->Create(this, Rect(x + w - 25, y, 25, h), nullptr, style);
    prevButton->Create(this, Rect(x, y, 25, h), nullptr, style);
    nextButton->SetBackgroundDrawType(BDT_Transparent);
    prevButton->SetBackgroundDrawType(BDT_Transparent);
    return true;
}

void COptionList::Destroy()
{
    DestroyButtons();
    CListBox::Destroy();
}

void COptionList::Enable(bool enable)
{
    enabled = enable;
    if (nextButton)
        nextButton->Enable(enable);
    if (prevButton)
        prevButton->Enable(enable);
}

void COptionList::SetBackgroundDrawType(int type)
{
    CListBox::SetBackgroundDrawType(type);
    if (nextButton)
        nextButton->SetBackgroundDrawType(type);
    if (prevButton)
        prevButton->SetBackgroundDrawType(type);
}

void COptionList::SetBackgroundTextureObject(CTexture* texture)
{
    CListBox::SetBackgroundTextureObject(texture);
    if (nextButton)
        nextButton->SetBackgroundTextureObject(texture);
    if (prevButton)
        prevButton->SetBackgroundTextureObject(texture);
}

void COptionList::ArrangeChildren()
{
    const int x = wndRect.pos.x, y = wndRect.pos.y, w = wndRect.size.x, h = wndRect.size.y;
    if (nextButton)
        nextButton->SetWndRect(Rect(x + w - 25, y, 25, h));
    if (prevButton)
        prevButton->SetWndRect(Rect(x, y, 25, h));
}

void COptionList::SelectNext()
{
    if (selectedIndex >= entryCount - 1)
        return;
    selectedIndex += 1;
    SendUICmd(WCMD_CONTENT_CHANGED, &selectedIndex);
}

void COptionList::SelectPrev()
{
    if (selectedIndex <= 0)
        return;
    selectedIndex -= 1;
    SendUICmd(WCMD_CONTENT_CHANGED, &selectedIndex);
}

bool COptionList::OnInput(const UIInputEvent& event)
{
    if (!visible || !enabled)
        return false;
    if (focused && vertScrollBar)
    {
        if (event.type == UIEVENT_WHEELUP_UP)
        {
            SelectPrev();
            return true;
        }
        if (event.type == UIEVENT_WHEELDOWN_UP)
        {
            SelectNext();
            return true;
        }
    }
    if (nextButton && nextButton->OnInput(event))
        return true;
    return prevButton && prevButton->OnInput(event);
}

void COptionList::Draw(float frameTime)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    const rect middle =
        Rect(wndRect.pos.x + 25, wndRect.pos.y, wndRect.size.x - 50, wndRect.size.y);
    DrawBackground(middle);
    ui->SetLineWidth(2.0f);
    if (style & WNDSTYLE_BORDER)
    {
        ui->SetColor(enabled ? foregroundColor : disabledColor, false);
        DrawBorder(middle, enabled ? 0 : 3, false);
    }
    ui->BeginClip(middle);
    if (const char* text = GetStringAt(selectedIndex))
    {
        int cw = 0, ch = 0;
        ui->GetCharCellSize(textScale, textScale, &cw, &ch);
        const int adv = ui->GetCharAdvance(textScale);
        const int len = int(std::strlen(text));
        const int y = wndRect.pos.y + (wndRect.size.y - ch) / 2;
        int x;
        if (textAlignment == TEXTALIGN_Left)
            x = middle.pos.x + 5;
        else if (textAlignment == TEXTALIGN_Right)
            x = middle.pos.x + middle.size.x - len * adv - 10;
        else
            x = middle.pos.x + (middle.size.x - 10) / 2 - ((len - 1) * adv + cw) / 2;
        ui->DrawText(x, y, textScale, textScale, enabled ? textColor : disabledColor, text);
    }
    ui->EndClip();
    if (nextButton)
        nextButton->DrawIfVisible(frameTime);
    if (prevButton)
        prevButton->DrawIfVisible(frameTime);
    ui->SetColor(kWhite, false);
    ui->SetLineWidth(1.0f);
}
