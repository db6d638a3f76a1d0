#include "ui/EditField.h"

#include "common/GameConsole.h"
#include "ui/UIManager.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

enum
{
    KEY_BACKSPACE = 8,
    KEY_DELETE = 127,
    KEY_RIGHT = 275,
    KEY_LEFT = 276,
    KEY_HOME = 278,
    KEY_END = 279,
    KEY_RSHIFT = 303,
    KEY_LSHIFT = 304,
};
} // namespace

CEditField::CEditField()
{
    SetWndText("");
}

CEditField::~CEditField() = default;

int CEditField::SetWndText(const char* text)
{
    if (!text)
    {
        length = 0;
        return CWindow::SetWndText(nullptr);
    }
    const size_t n = std::min(std::strlen(text), size_t(MAX_TEXT));
    if (!wndText)
    {
        wndText = new (std::nothrow) char[MAX_TEXT + 1];
        if (!wndText)
        {
            length = 0;
            return 0;
        }
    }
    // The text may be the field's own.
    std::memmove(wndText, text, n);
    wndText[n] = 0;
    length = int(n);
    return length;
}

int CEditField::Length() const
{
    return wndText ? length : 0;
}

int CEditField::ClampedCaret()
{
    const int n = Length();
    if (caretPos > n)
        caretPos = n;
    return caretPos < 0 ? 0 : caretPos;
}

std::string CEditField::GetTextBeforeCaret()
{
    const int b = ClampedCaret();
    return wndText ? std::string(wndText, size_t(b)) : std::string();
}

std::string CEditField::GetTextAfterCaret()
{
    const int b = ClampedCaret();
    return wndText ? std::string(wndText + b) : std::string();
}

void CEditField::InsertChar(int code)
{
    const char c = shiftDown ? GetShiftedChar(code) : char(code);
    if (c == 0 || Length() >= MAX_TEXT)
        return;
    if (!wndText)
        SetWndText("");
    if (!wndText)
        return;
    const int b = ClampedCaret();
    std::memmove(wndText + b + 1, wndText + b, size_t(length - b + 1));
    wndText[b] = c;
    length += 1;
    caretPos = b + 1;
}

void CEditField::DeleteBeforeCaret()
{
    const int b = ClampedCaret();
    if (b <= 0)
        return;
    std::memmove(wndText + b - 1, wndText + b, size_t(length - b + 1));
    length -= 1;
    caretPos = b - 1;
}

void CEditField::DeleteAtCaret()
{
    const int b = ClampedCaret();
    if (b >= Length())
        return;
    std::memmove(wndText + b, wndText + b + 1, size_t(length - b));
    length -= 1;
    caretPos = b;
}

void CEditField::SetFocused(bool focus)
{
    if (wndText && !focused)
        caretPos = Length();
    focused = focus;
}

bool CEditField::OnInput(const UIInputEvent& event)
{
    if (!visible || !enabled)
        return false;
    const int code = event.a ? *event.a : 0;
    switch (event.type)
    {
    case UIEVENT_LBUTTON_DOWN:
        if (event.a && event.b)
        {
            const int x = *event.a, y = *event.b;
            const rect& r = wndRect;
            if (x >= r.pos.x + 1 && x <= r.pos.x + r.size.x - 13 && y >= r.pos.y + 1 &&
                y <= r.pos.y + r.size.y - 1 && g_UIManager)
                g_UIManager->SetFocusedWindow(this);
        }
        return false;
    case UIEVENT_KEY_DOWN:
        if (!focused || !event.a)
            return false;
        switch (code)
        {
        case KEY_BACKSPACE:
            DeleteBeforeCaret();
            SendUICmd(WCMD_CONTENT_CHANGED, wndText);
            break;
        case KEY_DELETE:
            DeleteAtCaret();
            SendUICmd(WCMD_CONTENT_CHANGED, wndText);
            break;
        case KEY_RIGHT:
            if (ClampedCaret() < Length())
                caretPos = ClampedCaret() + 1;
            break;
        case KEY_LEFT:
            if (ClampedCaret() >= 1)
                caretPos = ClampedCaret() - 1;
            break;
        case KEY_HOME:
            caretPos = 0;
            break;
        case KEY_END:
            caretPos = Length();
            break;
        case KEY_RSHIFT:
        case KEY_LSHIFT:
            shiftDown = 1;
            break;
        default:
            break;
        }
        return true;
    case UIEVENT_KEY_UP:
        if (event.a && (code == KEY_RSHIFT || code == KEY_LSHIFT))
            shiftDown = 0;
        return false;
    case UIEVENT_CHAR:
        if (!focused || !event.a)
            return false;
        InsertChar(code);
        SendUICmd(WCMD_CONTENT_CHANGED, wndText);
        return true;
    default:
        return false;
    }
}

int CEditField::GetScrollOffset(int innerWidth, int advance)
{
    const int b = ClampedCaret();
    return b * advance < innerWidth ? 0 : innerWidth - b * advance;
}

void CEditField::Draw(float)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    DrawBackground(wndRect);
    ui->SetLineWidth(2.0f);
    if (style & WNDSTYLE_BORDER)
    {
        if (enabled)
            ui->SetColor(foregroundColor, false);
        else
            ui->SetColor(disabledColor, false);
        DrawBorder(wndRect, enabled ? (focused ? 1 : 0) : 3, false);
    }
    rect inner = wndRect;
    inner.pos.x += 1;
    inner.pos.y += 1;
    inner.size.x -= 1;
    inner.size.y -= 1;
    ui->BeginClip(inner);
    int cw = 0, ch = 0;
    ui->GetCharCellSize(textScale, textScale, &cw, &ch);
    const int adv = ui->GetCharAdvance(textScale);
    const int b = ClampedCaret();
    const int d = GetScrollOffset(inner.size.x, adv);
    const int middle = inner.pos.y + inner.size.y / 2;
    if (wndText)
        ui->DrawText(inner.pos.x + d, middle - ch / 2, textScale, textScale,
                     enabled ? textColor : disabledColor, wndText);
    if (focused && enabled)
    {
        ui->SetColor(kWhite, false);
        ui->SetLineWidth(2.0f);
        const int x = inner.pos.x + d + b * adv + 3;
        ui->DrawLine(point(x, middle - (ch + 4) / 2), point(x, middle + (ch + 4) / 2), true);
    }
    ui->EndClip();
    ui->SetColor(kWhite, false);
    ui->SetLineWidth(1.0f);
}
