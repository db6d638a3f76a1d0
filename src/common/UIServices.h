// CUIServices: what the game client and the editor, which sit below the user interface
// in the order of the libraries, use of the UI manager: its input operations, its tick
// (which draws), the captured control, the two scale factors and the visibility queries.
// The UI manager installs itself here at Init and removes itself at Shutdown, as the
// renderer installs the console's canvas; without one, GetUIServices is null.
// Main thread only.
#pragma once

#include <SDL/SDL_events.h>

class CUIServices
{
public:
    virtual ~CUIServices() = default;

    virtual void OnKey(const SDL_KeyboardEvent& event) = 0;
    virtual void OnMouseButton(const SDL_MouseButtonEvent& event) = 0;
    virtual void OnMouseMotion(const SDL_MouseMotionEvent& event) = 0;
    // Draws every visible window; the caller has set up screen-space 2D drawing.
    virtual void Tick(float seconds) = 0;

    // The control holding the keyboard (the focused window); null when none.
    virtual void* GetCapturedControl() const = 0;
    // Screen pixels per UI unit.
    virtual float GetScaleX() const = 0;
    virtual float GetScaleY() const = 0;

    virtual bool IsAnyWindowVisible() const = 0;
    virtual bool IsNonModalWindowVisible() const = 0;
    virtual bool IsFrameWindowVisible() const = 0;
    // In UI coordinates.
    virtual bool IsPointOverWindow(int x, int y) const = 0;
};

void SetUIServices(CUIServices* services);
CUIServices* GetUIServices();
