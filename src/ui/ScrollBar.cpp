/*
 * Keeps a clamped position and shows it as a scroll bar with two arrow buttons and a draggable
 * thumb. SetPos and SetRange end in ArrangeChildren, which in the bar places the buttons and then
 * the thumb. Thumb length and offset are computed from totalItems, visibleItems and pos, so the
 * picture follows the position and is not stored apart. Input reaches the bar first, which handles
 * clicks on the bare track, then the two buttons and last the thumb. A thumb drag comes back to
 * the bar through BeginDrag and DragThumb, which set the position again.
 */
#include "ui/ScrollBar.h"

#include "common/ResourceManager.h"
#include "gfx/Texture.h"
#include "ui/UIManager.h"

#include <new>

namespace
{
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// Takes a corner and a size, not two corners.
rect Rect(int x, int y, int w, int h)
{
    rect r;
    r.pos = point(x, y);
    r.size = point(w, h);
    return r;
}

// A reference of the part's own to the texture, in place of the one it held.
void HandTexture(CWindow* part, CTexture* texture)
{
    if (!part)
        return;
    // The count goes up before the part gets the pointer; a null texture is handed on uncounted
    // and leaves the part without a picture.
    if (texture)
        ++texture->refCount;
    part->SetBackgroundTextureObject(texture);
}
} // namespace

// ---- Slideable --------------------------------------------------------------------------

CSlideable::~CSlideable() = default;

// Out-of-range positions are clamped, not refused: with a range of 0 to 20, 25 becomes 20. The
// scroll and thumb code works from totalItems minus visibleItems instead, so min and max have to
// agree with that for the thumb to reach both ends.
void CSlideable::SetPos(int p)
{
    if (p < min)
        p = min;
    else if (p > max)
        p = max;
    pos = p;
    ArrangeChildren();
}

// Pulls the position into the new range; shrinking 0 to 20 down to 0 to 5 moves position 12 to 5.
void CSlideable::SetRange(int newMin, int newMax)
{
    min = newMin;
    max = newMax;
    if (pos < min)
        pos = min;
    else if (pos > max)
        pos = max;
    ArrangeChildren();
}

// ---- Scroll bar -------------------------------------------------------------------------

CScrollBar::CScrollBar()
{
    // A new bar starts hidden, and OnInput ignores everything while it is.
    visible = 0;
}

// Covers a bar deleted without Destroy; after Destroy the part pointers are null and this does
// nothing.
CScrollBar::~CScrollBar()
{
    DestroyParts();
}

void CScrollBar::DestroyParts()
{
    // The members are cleared before any part is destroyed, so code that reaches the bar meanwhile
    // finds no parts instead of half-destroyed ones.
    CWindow* parts[] = {forwardButton, backButton, thumb};
    forwardButton = nullptr;
    backButton = nullptr;
    thumb = nullptr;
    for (CWindow* part : parts)
    {
        if (!part)
            continue;
        part->Destroy();
        delete part;
    }
}

// On false, the parts made so far stay in their members, and Destroy or the destructor frees them.
bool CScrollBar::Create(CWindow* parentWindow, const rect& r, const char* name, int windowStyle)
{
    CWindow::Create(parentWindow, r, name, windowStyle);
    const int x = r.pos.x, y = r.pos.y, w = r.size.x, h = r.size.y;
    forwardButton = NewHeldWindow<CScrollBarButton>();
    if (!forwardButton)
        return false;
    backButton = NewHeldWindow<CScrollBarButton>();
    if (!backButton)
        return false;
    thumb = NewHeldWindow<CScrollBarSlider>();
    if (!thumb)
        return false;
    rect back, forward, thumbRect;
    if (IsVertical())
    {
        back = Rect(x, y, ARROW_SIZE, ARROW_SIZE);
        forward = Rect(x + w - 25, y + h - 25, ARROW_SIZE, ARROW_SIZE);
        thumbRect = Rect(x + 1, y + 26, 23, h - 52);
    }
    else
    {
        back = Rect(x, y + h - 25, ARROW_SIZE, ARROW_SIZE);
        forward = Rect(x + w - 25, y + h - 25, ARROW_SIZE, ARROW_SIZE);
        thumbRect = Rect(x + 26, y + h - 24, w - 52, 23);
    }
    // The orientation may have been set before the buttons existed, when only the value was
    // stored; this call gives them their arrows.
    SetOrientation(orientation);
    backButton->Create(this, back, nullptr, style);
    forwardButton->Create(this, forward, nullptr, style);
    thumb->Create(this, thumbRect, nullptr, WNDSTYLE_BORDER);
    return true;
}

void CScrollBar::Destroy()
{
    DestroyParts();
    CSlideable::Destroy();
}

// Changes the arrows only; the buttons keep their places until ArrangeChildren runs.
void CScrollBar::SetOrientation(int o)
{
    orientation = o;
    if (!forwardButton || !backButton)
        return;
    forwardButton->arrowDirection = IsVertical() ? ARROW_DOWN : ARROW_RIGHT;
    backButton->arrowDirection = IsVertical() ? ARROW_UP : ARROW_LEFT;
}

void CScrollBar::Enable(bool enable)
{
    enabled = enable;
    // The casts give the braced list a single element type, which differing part classes would
    // not.
    for (CWindow* part : {static_cast<CWindow*>(forwardButton), static_cast<CWindow*>(backButton),
                          static_cast<CWindow*>(thumb)})
        if (part)
            part->Enable(enable);
}

void CScrollBar::SetBackgroundDrawType(int type)
{
    backgroundDrawType = type;
    for (CWindow* part : {static_cast<CWindow*>(forwardButton), static_cast<CWindow*>(backButton),
                          static_cast<CWindow*>(thumb)})
        if (part)
            part->SetBackgroundDrawType(type);
}

void CScrollBar::SetBackgroundTextureObject(CTexture* texture)
{
    // The bar and each part hold a reference of their own; a reference a later texture
    // replaces is given back, so none stays counted after the window changed its picture.
    if (backTexture && g_ResourceManager)
        g_ResourceManager->ReleaseTexture(backTexture);
    // The bar takes over the caller's reference without counting it; only the parts' references
    // are added below.
    backTexture = texture;
    for (CWindow* part : {static_cast<CWindow*>(forwardButton), static_cast<CWindow*>(backButton),
                          static_cast<CWindow*>(thumb)})
    {
        if (!part)
            continue;
        if (part->backTexture && g_ResourceManager)
            g_ResourceManager->ReleaseTexture(part->backTexture);
        part->backTexture = nullptr;
        HandTexture(part, texture);
    }
}

void CScrollBar::ArrangeChildren()
{
    const int x = wndRect.pos.x, y = wndRect.pos.y, w = wndRect.size.x, h = wndRect.size.y;
    if (forwardButton)
        forwardButton->SetWndRect(Rect(x + w - 25, y + h - 25, ARROW_SIZE, ARROW_SIZE));
    if (IsVertical())
    {
        if (backButton)
            backButton->SetWndRect(Rect(x + w - 25, y, ARROW_SIZE, ARROW_SIZE));
        // Sets the thumb's place across the bar; PlaceThumb then replaces only the coordinates
        // along it.
        if (thumb)
            thumb->SetWndRect(Rect(x + w - 24, y + 26, 23, h - 52));
    }
    else
    {
        if (backButton)
            backButton->SetWndRect(Rect(x, y + h - 25, ARROW_SIZE, ARROW_SIZE));
        if (thumb)
            thumb->SetWndRect(Rect(x + 26, y + h - 24, w - 52, 23));
    }
    // The thumb's length and place follow the position at once, so hit tests between a
    // change and the next frame see the thumb where it will be drawn.
    PlaceThumb();
}

// The track is the side less 26 pixels at each end. With a side of 252, 14 items and 10 visible,
// it is 200 / 5 + 14 = 54 pixels. When everything fits, the thumb fills the track.
float CScrollBar::GetThumbLength() const
{
    const float track = float((IsVertical() ? wndRect.size.y : wndRect.size.x) - 52);
    if (visibleItems < totalItems)
        return track / float(totalItems - visibleItems + 1) + 14.0f;
    return track;
}

// Spreads the free track over the scroll range. In the same example each line is (200 - 54) / 4 =
// 36.5 pixels, so position 2 gives 73 and position 4 gives 146, where the thumb ends exactly at
// the track's end.
int CScrollBar::GetThumbOffset() const
{
    const int range = totalItems - visibleItems;
    if (range <= 0)
        return 0;
    const float track = float((IsVertical() ? wndRect.size.y : wndRect.size.x) - 52);
    return int((track - GetThumbLength()) / float(range) * float(pos));
}

rect CScrollBar::GetTrackRect() const
{
    const rect& r = wndRect;
    if (IsVertical())
        return Rect(r.pos.x, r.pos.y + 25, r.size.x, r.size.y - 50);
    return Rect(r.pos.x + 25, r.pos.y, r.size.x - 50, r.size.y);
}

// The last step is cut short: at 18 of 20, a step of 5 stops at 20.
void CScrollBar::ScrollForward(int step)
{
    const int range = totalItems - visibleItems;
    if (range <= 0 || pos == range)
        return;
    SetPos(pos + step < range ? pos + step : range);
}

void CScrollBar::ScrollBack(int step)
{
    if (visibleItems >= totalItems || pos == 0)
        return;
    SetPos(pos - step > 0 ? pos - step : 0);
}

// Works from the whole distance since the press plus dragStartPos, not from the last move, so
// rounding does not add up. At 36.5 pixels a line, a drag of 80 pixels moves 2 lines.
void CScrollBar::DragThumb(const point& start, const point& current)
{
    const int delta = IsVertical() ? current.y - start.y : current.x - start.x;
    if (delta == 0)
        return;
    const int range = totalItems - visibleItems;
    if (range <= 0)
        return;
    const int side = IsVertical() ? wndRect.size.y : wndRect.size.x;
    float perLine = float(side - int(GetThumbLength()) - 52) / float(range);
    // On a short bar the thumb can be as long as the track or longer, leaving zero or less per
    // line; one pixel per line then avoids a division by zero or a reversed drag.
    if (!(perLine > 0.0f))
        perLine = 1.0f;
    int next = int(float(delta) / perLine) + dragStartPos;
    if (next < 0)
        next = 0;
    else if (next > range)
        next = range;
    SetPos(next);
}

void CScrollBar::PlaceThumb()
{
    if (!thumb)
        return;
    rect r = thumb->GetWndRect();
    if (IsVertical())
    {
        r.pos.y = wndRect.pos.y + GetThumbOffset() + 26;
        r.size.y = int(GetThumbLength());
    }
    else
    {
        r.pos.x = wndRect.pos.x + GetThumbOffset() + 26;
        r.size.x = int(GetThumbLength());
    }
    thumb->SetWndRect(r);
}

void CScrollBar::Draw(float frameTime)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    const rect track = GetTrackRect();
    DrawBackground(track);
    ui->SetBlendTexturedBoxes(true);
    if (style & WNDSTYLE_BORDER)
    {
        ui->SetColor(enabled ? foregroundColor : disabledColor, false);
        DrawBorder(track, enabled ? 0 : 3, false);
    }
    // Placed again each frame, which picks up item counts changed without a SetPos or SetRange.
    PlaceThumb();
    for (CWindow* part : {static_cast<CWindow*>(thumb), static_cast<CWindow*>(forwardButton),
                          static_cast<CWindow*>(backButton)})
        if (part)
            part->DrawIfVisible(frameTime);
}

bool CScrollBar::OnInput(const UIInputEvent& event)
{
    if (!visible || !enabled)
        return false;
    const bool mouse = event.type >= UIEVENT_MOUSE_MOVE && event.type <= UIEVENT_WHEELDOWN_UP &&
                       event.a && event.b;
    if (mouse && thumb)
    {
        const point p(*event.a, *event.b);
        const bool onTrack = GetTrackRect().IsInRect(p) && !thumb->GetWndRect().IsInRect(p);
        if (onTrack && event.type == UIEVENT_LBUTTON_DOWN)
        {
            const point t = thumb->GetWndRect().pos;
            // The point is already known to be off the thumb, so comparing it with the thumb's
            // start is enough to choose the direction.
            const bool forward = IsVertical() ? t.y < p.y : t.x < p.x;
            if (forward)
                ScrollBlockForward();
            else
                ScrollBlockBack();
            // Sent after the scroll, so a receiver reads the new position.
            SendUICmd(WCMD_PRESSED, nullptr);
            return true;
        }
        if (onTrack && event.type == UIEVENT_LBUTTON_UP)
        {
            // This early return keeps the release from the thumb's own handler, so a drag that
            // ends on the track has to be stopped here.
            thumb->dragging = 0;
            SendUICmd(WCMD_CLICKED, nullptr);
            return false;
        }
    }
    // The parts may raise events to scripts that delete this bar; the deferred free keeps
    // its memory, and a destroyed bar has no parts left to ask.
    if (forwardButton && forwardButton->OnInput(event))
        return true;
    if (backButton && backButton->OnInput(event))
        return true;
    return thumb && thumb->OnInput(event);
}

// ---- Scroll bar thumb -------------------------------------------------------------------

CScrollBarSlider::~CScrollBarSlider() = default;

bool CScrollBarSlider::OnInput(const UIInputEvent& event)
{
    point p;
    if (!visible || !enabled || !MousePoint(event, &p))
        return false;
    const bool inside = wndRect.IsInRect(p);
    CScrollBar* bar = dynamic_cast<CScrollBar*>(parent);
    switch (event.type)
    {
    case UIEVENT_MOUSE_MOVE:
        if (!inside)
            state = BS_Normal;
        else if (state != BS_Pressed)
            state = BS_Rollover;
        // Not tied to the pointer being inside: a drag goes on when the pointer leaves the thumb,
        // though the thumb then looks normal.
        if (dragging && bar)
            bar->DragThumb(dragStart, p);
        return false;
    case UIEVENT_LBUTTON_DOWN:
        if (!inside)
            return false;
        // A second press without a release keeps the first starting point.
        if (!dragging)
        {
            dragging = 1;
            dragStart = p;
            if (bar)
                bar->BeginDrag();
        }
        state = BS_Pressed;
        SendUICmd(WCMD_PRESSED, nullptr);
        return true;
    case UIEVENT_LBUTTON_UP:
        // A release anywhere ends the drag, but only one on the thumb counts as a click.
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

void CScrollBarSlider::Draw(float)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    DrawBackground(wndRect);
    ui->SetLineWidth(2.0f);
    int kind = 0;
    const float* colour = foregroundColor;
    // Disabled wins over rollover and pressed.
    if (!enabled)
        colour = disabledColor, kind = 3;
    else if (state == BS_Rollover)
        colour = rollOverColor, kind = 1;
    else if (state == BS_Pressed)
        colour = pressedColor, kind = 2;
    ui->SetColor(colour, false);
    DrawBorder(wndRect, kind, false);
    // Colour and line width are set on the shared UI manager, so they are put back for whatever
    // draws next.
    ui->SetColor(kWhite, false);
    ui->SetLineWidth(1.0f);
}
