#include "ui/Button.h"

#include "ui/ScrollBar.h"
#include "ui/UIManager.h"

#include <cstring>

namespace
{
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

void Copy(float* c, float r, float g, float b, float a)
{
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}
} // namespace

CButton::CButton()
{
    textAlignment = TEXTALIGN_Center;
}

CButton::~CButton() = default;

void CButton::SetPressedColor(float r, float g, float b, float a)
{
    Copy(pressedColor, r, g, b, a);
}

void CButton::SetRollOverColor(float r, float g, float b, float a)
{
    Copy(rollOverColor, r, g, b, a);
}

void CButton::Show(bool show)
{
    CWindow::Show(show);
    state = BS_Normal;
}

bool CButton::MousePoint(const UIInputEvent& event, point* p)
{
    if (event.type < UIEVENT_MOUSE_MOVE || event.type > UIEVENT_WHEELDOWN_UP || !event.a ||
        !event.b)
        return false;
    *p = point(*event.a, *event.b);
    return true;
}

bool CButton::AcceptsInput(const UIInputEvent& event, bool inside) const
{
    if (!visible)
        return false;
    if (!enabled)
    {
        if (event.type == UIEVENT_LBUTTON_DOWN && inside && g_UIManager)
            g_UIManager->PlayDisabledClickSound();
        return false;
    }
    return true;
}

const float* CButton::StateColor(const float* normal) const
{
    if (!enabled)
        return disabledColor;
    if (state == BS_Rollover)
        return rollOverColor;
    if (state == BS_Pressed)
        return pressedColor;
    return normal;
}

bool CButton::OnInput(const UIInputEvent& event)
{
    point p;
    const bool mouse = MousePoint(event, &p);
    const bool inside = mouse && wndRect.IsInRect(p);
    if (!AcceptsInput(event, inside) || !mouse)
        return false;
    CUIManager* ui = g_UIManager;
    switch (event.type)
    {
    case UIEVENT_MOUSE_MOVE:
        if (!inside)
        {
            if (state == BS_Rollover && !Raise(WCMD_MOUSE_MOVE_OUT))
                return false;
            state = BS_Normal;
            return false;
        }
        if (state == BS_Pressed || state == BS_Rollover)
            return false;
        if (ui)
            ui->PlayButtonRollOverSound();
        if (!Raise(WCMD_MOUSE_MOVE_IN))
            return false;
        state = BS_Rollover;
        return false;
    case UIEVENT_LBUTTON_DOWN:
        if (!inside)
            return false;
        state = BS_Pressed;
        SendUICmd(WCMD_PRESSED, nullptr);
        if (ui)
            ui->PlayButtonClickSound();
        return true;
    case UIEVENT_LBUTTON_UP:
        if (!inside)
            return false;
        // The handlers of the release and the click still see the pressed state.
        if (!RaiseReleaseAndClick())
            return false;
        state = BS_Rollover;
        return false;
    default:
        return false;
    }
}

bool CButton::Raise(int eventId)
{
    CDeleteWatch watch(deletedFlag);
    SendUICmd(eventId, nullptr);
    return !watch.Gone();
}

bool CButton::RaiseReleaseAndClick()
{
    const bool wasPressed = state == BS_Pressed;
    if (!Raise(WCMD_RELEASED))
        return false;
    return !wasPressed || Raise(WCMD_CLICKED);
}

void CButton::Draw(float)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    DrawBackground(wndRect);
    if (style & WNDSTYLE_BORDER)
    {
        int kind = 0;
        bool blended = false;
        if (!enabled)
        {
            ui->SetColor(disabledColor, false);
            kind = 3;
        }
        else if (state == BS_Rollover)
        {
            float c[4] = {rollOverColor[0], rollOverColor[1], rollOverColor[2],
                          ui->GetPulseAlpha()};
            ui->SetColor(c, false);
            ui->SetBlend(true);
            blended = true;
            kind = 1;
        }
        else
            ui->SetColor(state == BS_Pressed ? pressedColor : foregroundColor, false);
        if (!backTexture || kind == 1)
            DrawBorder(wndRect, kind, false);
        if (blended)
            ui->SetBlend(false);
    }
    else if (state == BS_Rollover && rollOverTexture)
        ui->DrawTextureWhite(wndRect, rollOverTexture, true);

    ui->BeginClip(wndRect);
    if (wndText)
    {
        int cw = 0, ch = 0;
        ui->GetCharCellSize(textScale, textScale, &cw, &ch);
        const int adv = ui->GetCharAdvance(textScale);
        const int len = int(std::strlen(wndText));
        const rect& r = wndRect;
        int x;
        if (textAlignment == TEXTALIGN_Left)
            x = r.pos.x + 5;
        else if (textAlignment == TEXTALIGN_Right)
            x = r.pos.x + r.size.x - cw - 5 - (len - 1) * adv;
        else
            x = r.pos.x + r.size.x / 2 - ((len - 1) * adv + cw) / 2;
        const int y = r.pos.y + (r.size.y - ch) / 2;
        ui->DrawText(x, y, textScale, textScale, StateColor(textColor), wndText);
    }
    ui->EndClip();
    ui->SetColor(kWhite, false);
    ui->SetLineWidth(1.0f);
}

// ---- Check box --------------------------------------------------------------------------

CCheckBox::CCheckBox()
{
    backgroundDrawType = BDT_None;
}

CCheckBox::~CCheckBox() = default;

void CCheckBox::SetCheckCircleColor(float r, float g, float b, float a)
{
    Copy(checkCircleColor, r, g, b, a);
}

bool CCheckBox::OnInput(const UIInputEvent& event)
{
    point p;
    const bool mouse = MousePoint(event, &p);
    const bool inside = mouse && wndRect.IsInRect(p);
    if (!AcceptsInput(event, inside) || !mouse)
        return false;
    switch (event.type)
    {
    case UIEVENT_MOUSE_MOVE:
        if (inside)
        {
            if (state != BS_Rollover && !Raise(WCMD_MOUSE_MOVE_IN))
                return false;
            if (state != BS_Pressed)
                state = BS_Rollover;
        }
        else
        {
            if (state == BS_Rollover && !Raise(WCMD_MOUSE_MOVE_OUT))
                return false;
            state = BS_Normal;
        }
        return false;
    case UIEVENT_LBUTTON_DOWN:
        if (!inside)
            return false;
        state = BS_Pressed;
        // The handler of the press still sees the old value.
        if (Raise(WCMD_PRESSED))
            isChecked = !isChecked;
        if (g_UIManager)
            g_UIManager->PlayCheckboxClickSound();
        return true;
    case UIEVENT_LBUTTON_UP:
        if (!inside)
            return false;
        if (!RaiseReleaseAndClick())
            return false;
        state = BS_Rollover;
        return false;
    default:
        return false;
    }
}

void CCheckBox::Draw(float)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    const rect& r = wndRect;
    const int x = r.pos.x, y = r.pos.y, c = (r.size.y - 12) / 2;
    DrawBackground(r);
    ui->SetLineWidth(2.0f);
    auto kindColor = [&](bool pressedKind, int* kind)
    {
        if (!enabled)
            return *kind = 3, static_cast<const float*>(disabledColor);
        if (state == BS_Rollover)
            return *kind = 1, static_cast<const float*>(rollOverColor);
        if (pressedKind && state == BS_Pressed)
            return *kind = 2, static_cast<const float*>(pressedColor);
        return *kind = 0, static_cast<const float*>(foregroundColor);
    };
    if (style & WNDSTYLE_BORDER)
    {
        int kind = 0;
        ui->SetColor(kindColor(false, &kind), false);
        DrawBorder(r, kind, false);
    }
    ui->BeginClip(r);
    CTexture* boxTexture = ui->GetStyleTexture(UITEX_CheckBox);
    if (ui->IsTexturedUIStyle())
    {
        int kind = 0;
        ui->SetColor(kindColor(true, &kind), false);
        rect box;
        box.pos = point(x, y + c - 4);
        box.size = point(20, 20);
        if (boxTexture)
        {
            ui->DrawTextureWhite(box, boxTexture, true);
            if (state == BS_Rollover)
                ui->DrawTextureWhite(box, ui->GetStyleTexture(UITEX_CheckBoxRollOver), true);
            if (isChecked)
                ui->DrawTextureWhite(box, ui->GetStyleTexture(UITEX_CheckBoxChecked), true);
        }
        else
            DrawBorder(box, kind, false);
    }
    else
    {
        ui->SetColor(!enabled               ? disabledColor
                     : state == BS_Rollover ? rollOverColor
                                            : checkCircleColor,
                     false);
        ui->DrawDisc(point(x + 10, y + c + 6), 7.0f, 14, false);
    }
    if (isChecked && !boxTexture)
    {
        ui->SetColor(enabled ? rollOverColor : disabledColor, false);
        ui->SetLineWidth(3.0f);
        ui->DrawLine(point(x + 5, y + c + 1), point(x + 15, y + c + 11), true);
        ui->DrawLine(point(x + 15, y + c + 1), point(x + 5, y + c + 11), true);
    }
    if (wndText)
    {
        const float* colour = !enabled               ? disabledColor
                              : state == BS_Rollover ? rollOverColor
                                                     : textColor;
        ui->DrawText(x + 24, y + (r.size.y - 16) / 2, 1.0f, 1.0f, colour, wndText);
    }
    ui->EndClip();
    ui->SetColor(kWhite, false);
    ui->SetLineWidth(1.0f);
}

// ---- Arrow buttons ----------------------------------------------------------------------

CArrowButton::~CArrowButton() = default;

bool CArrowButton::OnInput(const UIInputEvent& event)
{
    point p;
    const bool mouse = MousePoint(event, &p);
    const bool inside = mouse && wndRect.IsInRect(p);
    if (!AcceptsInput(event, inside) || !mouse)
        return false;
    CUIManager* ui = g_UIManager;
    switch (event.type)
    {
    case UIEVENT_MOUSE_MOVE:
        if (!inside)
            state = BS_Normal;
        else if (state != BS_Pressed)
        {
            if (state != BS_Rollover && PlaysSounds() && ui)
                ui->PlayButtonRollOverSound();
            state = BS_Rollover;
        }
        return false;
    case UIEVENT_LBUTTON_DOWN:
    {
        if (!inside)
            return false;
        state = BS_Pressed;
        const bool sounds = PlaysSounds();
        OnArrowPressed();
        SendUICmd(WCMD_PRESSED, nullptr);
        if (sounds && ui)
            ui->PlayArrowClickSound();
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

void CArrowButton::Draw(float)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    DrawBackground(wndRect);
    ui->SetLineWidth(2.0f);
    ui->BeginClip(wndRect);
    ui->SetColor(StateColor(foregroundColor), false);
    DrawArrow(wndRect, arrowDirection, enabled && state == BS_Rollover);
    ui->EndClip();
    ui->SetColor(kWhite, false);
    ui->SetLineWidth(1.0f);
}

void CArrowButton::DrawFramed()
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    DrawBackground(wndRect);
    ui->SetLineWidth(2.0f);
    int kind = 0;
    const float* colour = foregroundColor;
    if (!enabled)
        colour = disabledColor, kind = 3;
    else if (state == BS_Rollover)
        colour = rollOverColor, kind = 1;
    else if (state == BS_Pressed)
        colour = pressedColor, kind = 2;
    if (style & WNDSTYLE_BORDER)
    {
        ui->SetColor(colour, false);
        DrawBorder(wndRect, kind, false);
    }
    ui->BeginClip(wndRect);
    ui->SetColor(colour, false);
    DrawArrow(wndRect, arrowDirection, false);
    ui->EndClip();
    ui->SetColor(kWhite, false);
    ui->SetLineWidth(1.0f);
}

CScrollBarButton::~CScrollBarButton() = default;

void CScrollBarButton::OnArrowPressed()
{
    CScrollBar* bar = dynamic_cast<CScrollBar*>(parent);
    if (!bar)
        return;
    if (arrowDirection == ARROW_DOWN || arrowDirection == ARROW_RIGHT)
        bar->ScrollUnitForward();
    else
        bar->ScrollUnitBack();
}
