#include "ui/Slider.h"

#include "ui/UIManager.h"

#include <algorithm>
#include <climits>
#include <cstdint>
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

int SaturatedInt(int64_t v)
{
    return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}
} // namespace

CSlider::CSlider()
{
    max = 100;
    backgroundDrawType = BDT_Transparent;
}

CSlider::~CSlider()
{
    CSliderButton* part = thumb;
    thumb = nullptr;
    delete part;
}

bool CSlider::Create(CWindow* parentWindow, const rect& r, const char* name, int windowStyle)
{
    CSlideable::Create(parentWindow, r, name, windowStyle);
    thumb = NewHeldWindow<CSliderButton>();
    if (!thumb)
        return false;
    // From the stored rectangle, whose coordinates the window keeps within its limits.
    const rect& at = wndRect;
    thumb->Create(
        this,
        Rect(at.pos.x + at.size.x / 2 - 7, at.pos.y + at.size.y / 2 - 7, THUMB_SIZE, THUMB_SIZE),
        nullptr, windowStyle);
    return true;
}

void CSlider::Destroy()
{
    CSliderButton* part = thumb;
    thumb = nullptr;
    if (part)
    {
        part->Destroy();
        delete part;
    }
    CSlideable::Destroy();
}

void CSlider::Enable(bool enable)
{
    enabled = enable;
    if (thumb)
        thumb->Enable(enable);
}

rect CSlider::GetTrackRect() const
{
    const rect& r = wndRect;
    return Rect(r.pos.x + 5, r.pos.y + r.size.y / 2 - 3, r.size.x - 10, 6);
}

// Ranges span up to 2^32 - 1 values and the track up to 2^31 pixels: the mapping between
// them is done in 64 bits, where every product of the two fits.
void CSlider::ArrangeChildren()
{
    if (!thumb)
        return;
    const rect& r = wndRect;
    const int64_t range = int64_t(max) - min;
    const int64_t track = int64_t(r.size.x) - 10;
    // An empty range or a track without length keeps the thumb at the left end.
    const int64_t along = range != 0 && track > 0 ? track * (int64_t(pos) - min) / range : 0;
    thumb->SetWndRect(Rect(SaturatedInt(int64_t(r.pos.x) - 2 + along), r.pos.y + r.size.y / 2 - 7,
                           THUMB_SIZE, THUMB_SIZE));
}

void CSlider::DragThumb(const point& start, const point& current)
{
    const int64_t range = int64_t(max) - min;
    const int64_t track = int64_t(wndRect.size.x) - 10;
    if (current.x == start.x || range == 0 || track <= 0)
        return;
    // A drag longer than the track moves past either end of the range, which SetPos
    // clamps to, whatever the excess.
    const int64_t moved = std::clamp(int64_t(current.x) - start.x, -track, track);
    SetPos(SaturatedInt(moved * range / track + dragStartPos));
    ArrangeChildren();
}

bool CSlider::OnInput(const UIInputEvent& event)
{
    if (!visible || !enabled || !thumb)
        return false;
    const bool mouse = event.type >= UIEVENT_MOUSE_MOVE && event.type <= UIEVENT_WHEELDOWN_UP &&
                       event.a && event.b;
    if (mouse)
    {
        const point p(*event.a, *event.b);
        const bool onTrack = GetTrackRect().IsInRect(p) && !thumb->GetWndRect().IsInRect(p);
        if (onTrack && event.type == UIEVENT_LBUTTON_DOWN)
        {
            BeginDrag();
            DragThumb(thumb->GetWndRect().CenterPoint(), p);
            SendUICmd(WCMD_PRESSED, nullptr);
            SendUICmd(WCMD_CHANGED, nullptr);
            return true;
        }
        if (onTrack && event.type == UIEVENT_LBUTTON_UP)
        {
            SendUICmd(WCMD_CLICKED, nullptr);
            return false;
        }
    }
    return thumb->OnInput(event);
}

void CSlider::Draw(float frameTime)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    const rect track = GetTrackRect();
    const int kind = enabled ? 0 : 3;
    DrawBackground(track);
    ui->SetColor(enabled ? foregroundColor : disabledColor, false);
    if (style & WNDSTYLE_BORDER)
        DrawBorder(wndRect, kind, false);
    DrawBorder(track, kind, false);
    if (thumb)
        thumb->DrawIfVisible(frameTime);
    ui->SetColor(kWhite, false);
    ui->SetLineWidth(1.0f);
}

// ---- Slider thumb -----------------------------------------------------------------------

CSliderButton::~CSliderButton() = default;

CSlider* CSliderButton::Slider() const
{
    return dynamic_cast<CSlider*>(parent);
}

bool CSliderButton::OnInput(const UIInputEvent& event)
{
    point p;
    if (!visible || !enabled || !MousePoint(event, &p))
        return false;
    const bool inside = wndRect.IsInRect(p);
    CSlider* slider = Slider();
    switch (event.type)
    {
    case UIEVENT_MOUSE_MOVE:
    {
        const bool over = inside || (slider && slider->GetTrackRect().IsInRect(p));
        const bool wasRollover = state == BS_Rollover;
        int raise = 0;
        if (over)
        {
            if (state != BS_Pressed)
                state = BS_Rollover;
            if (!wasRollover)
                raise = WCMD_MOUSE_MOVE_IN;
        }
        else
        {
            state = BS_Normal;
            if (wasRollover)
                raise = WCMD_MOUSE_MOVE_OUT;
        }
        const bool drag = dragging != 0;
        const point start = dragStart;
        if (!slider)
            return false;
        if (raise)
            slider->SendUICmd(raise, nullptr);
        if (drag)
        {
            slider->DragThumb(start, p);
            slider->SendUICmd(WCMD_CHANGED, nullptr);
        }
        return false;
    }
    case UIEVENT_LBUTTON_DOWN:
        if (!inside)
            return false;
        if (!dragging)
        {
            dragging = 1;
            dragStart = p;
            if (slider)
                slider->BeginDrag();
        }
        state = BS_Pressed;
        SendUICmd(WCMD_PRESSED, nullptr);
        return true;
    case UIEVENT_LBUTTON_UP:
        dragging = 0;
        if (inside)
        {
            state = BS_Rollover;
            SendUICmd(WCMD_CLICKED, nullptr);
        }
        return false;
    default:
        return false;
    }
}

void CSliderButton::Draw(float)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    const rect& r = wndRect;
    if (ui->IsTexturedUIStyle())
    {
        const rect grown = Rect(r.pos.x - 2, r.pos.y - 2, r.size.x + 4, r.size.y + 4);
        int kind = 0;
        const float* colour = foregroundColor;
        if (!enabled)
            colour = disabledColor, kind = 3;
        else if (state == BS_Rollover)
            colour = rollOverColor, kind = 1;
        ui->SetColor(colour, false);
        if (CTexture* texture = ui->GetStyleTexture(UITEX_SliderButton))
        {
            if (state == BS_Rollover)
                texture = ui->GetStyleTexture(UITEX_SliderButtonRollOver);
            ui->DrawTextureWhite(grown, texture, true);
        }
        else
            DrawBorder(grown, kind, false);
    }
    else
    {
        const point centre = r.CenterPoint();
        ui->SetLineWidth(2.0f);
        ui->SetColor(backgroundColor, false);
        ui->DrawDisc(centre, 7.0f, 14, true);
        ui->SetColor(StateColor(foregroundColor), false);
        ui->DrawDisc(centre, 7.0f, 14, false);
    }
    ui->SetColor(kWhite, false);
    ui->SetLineWidth(1.0f);
}
