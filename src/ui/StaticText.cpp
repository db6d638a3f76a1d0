#include "ui/StaticText.h"

#include "ui/ScrollBar.h"
#include "ui/UIManager.h"

#include <cstring>

namespace
{
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

enum class Break
{
    None,
    LineFeed,
    BackslashN,
    Space,
};
} // namespace

CStaticText::CStaticText()
{
    backgroundDrawType = BDT_None;
}

CStaticText::~CStaticText() = default;

bool CStaticText::GetNextLine(int* position, int maxChars, std::string* line) const
{
    return NextLine(wndText ? int(std::strlen(wndText)) : 0, position, maxChars, line);
}

bool CStaticText::NextLine(int length, int* position, int maxChars, std::string* line) const
{
    if (!position || !line || !multiLine || !wndText || maxChars <= 0)
        return false;
    const char* t = wndText;
    const int p = *position;
    if (length == 0 || p < 0 || p >= length)
        return false;
    const int end = maxChars < length - p ? p + maxChars : length;

    Break kind = Break::None;
    int at = p;
    int lastSpace = -1;
    for (int i = p; i < end; ++i)
    {
        if (t[i] == '\n' || t[i] == '\r')
        {
            kind = Break::LineFeed, at = i;
            break;
        }
        if (t[i] == '\\' && i + 1 < end && t[i + 1] == 'n')
        {
            kind = Break::BackslashN, at = i;
            break;
        }
        if (t[i] == ' ')
            lastSpace = i;
    }
    if (kind == Break::None && lastSpace >= 0)
        kind = Break::Space, at = lastSpace;

    if (at == p)
    {
        if (kind == Break::BackslashN)
        {
            line->clear();
            *position = p + 2;
        }
        else if (kind == Break::LineFeed)
        {
            line->assign(1, t[p]);
            *position = p + 1;
        }
        else
        {
            // No space in the window (or only one where it starts): a word longer than
            // the line is cut.
            line->assign(t + p, size_t(end - p));
            *position = end;
        }
        return true;
    }
    const bool stoppedEarly = kind == Break::LineFeed || kind == Break::BackslashN ||
                              (kind == Break::Space && end < length);
    if (stoppedEarly)
    {
        line->assign(t + p, size_t(at - p));
        *position = at + (kind == Break::BackslashN ? 2 : 1);
        return true;
    }
    line->assign(t + p, size_t(length - p));
    *position = length;
    return true;
}

void CStaticText::ArrangeChildren()
{
    if (!vertScrollBar)
        return;
    rect r;
    r.pos = point(wndRect.pos.x + wndRect.size.x - SCROLLBAR_SIZE, wndRect.pos.y);
    r.size = point(SCROLLBAR_SIZE, wndRect.size.y);
    CScrollBar* bar = vertScrollBar;
    bar->SetWndRect(r);
    bar->ArrangeChildren();
}

bool CStaticText::OnInput(const UIInputEvent& event)
{
    if (!visible || !enabled)
        return false;
    switch (event.type)
    {
    case UIEVENT_LBUTTON_DOWN:
    case UIEVENT_MBUTTON_DOWN:
    case UIEVENT_RBUTTON_DOWN:
        if (event.a && event.b)
        {
            const int x = *event.a, y = *event.b;
            const rect& r = wndRect;
            // The right edge where a scroll bar would be takes no click, bar or not.
            if (x >= r.pos.x + 1 && x <= r.pos.x + r.size.x - SCROLLBAR_SIZE && y >= r.pos.y + 1 &&
                y <= r.pos.y + r.size.y)
            {
                SendUICmd(WCMD_CLICKED, nullptr);
                return true;
            }
        }
        break;
    default:
        break;
    }
    return vertScrollBar && vertScrollBar->OnInput(event);
}

void CStaticText::Draw(float frameTime)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    rect area = wndRect;
    if (vertScrollBar)
        area.size.x -= SCROLLBAR_SIZE;
    DrawBackground(area);
    if (style & WNDSTYLE_BORDER)
    {
        ui->SetColor(enabled ? foregroundColor : disabledColor, false);
        DrawBorder(area, 0, false);
    }
    if (vertScrollBar)
        vertScrollBar->DrawIfVisible(frameTime);
    ui->BeginClip(area);
    if (wndText)
    {
        int cw = 0, ch = 0;
        ui->GetCharCellSize(textScale, textScale, &cw, &ch);
        const int adv = ui->GetCharAdvance(textScale);
        const int maxChars = int(float(area.size.x - 10) / (float(adv) + textScale));
        int y = multiLine ? area.pos.y + 3 : area.pos.y + (area.size.y - ch) / 2;
        const float* colour = enabled ? textColor : disabledColor;
        // The text is measured once; lines stop where the clip ends, the rest cannot show.
        const int length = int(std::strlen(wndText));
        int position = 0;
        std::string line;
        bool have = true;
        if (multiLine)
            have = NextLine(length, &position, maxChars, &line);
        const int bottom = area.pos.y + area.size.y;
        while (have && y < bottom && !ui->IsTextRowBelowClip(y))
        {
            const char* text = multiLine ? line.c_str() : wndText;
            const int len = multiLine ? int(line.size()) : length;
            int x;
            if (textAlignment == TEXTALIGN_Left)
                x = area.pos.x + 5;
            else if (textAlignment == TEXTALIGN_Right)
                x = area.pos.x + area.size.x - 5 - cw - (len - 1) * adv - len;
            else
                x = area.pos.x + area.size.x / 2 - ((len - 1) * adv + cw) / 2;
            ui->DrawText(x, y, textScale, textScale, colour, text);
            y += ch;
            have = NextLine(length, &position, maxChars, &line);
        }
    }
    ui->EndClip();
    ui->SetColor(kWhite, false);
    ui->SetLineWidth(1.0f);
}

CStaticBitmap::CStaticBitmap()
{
    backgroundDrawType = BDT_Texture;
}

CStaticBitmap::~CStaticBitmap() = default;

void CStaticBitmap::Draw(float)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    DrawBackground(wndRect);
    if (style & WNDSTYLE_BORDER)
    {
        ui->SetColor(enabled ? foregroundColor : disabledColor, false);
        DrawBorder(wndRect, enabled ? 0 : 3, false);
    }
    ui->SetColor(kWhite, false);
    ui->SetLineWidth(1.0f);
}
