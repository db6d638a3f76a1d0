// CClientInput: the game client's input routing and mouse look. The engine's input
// (common/Input.h) hands the client the key and mouse events that neither the console
// toggle nor the console took; the client decides between the script's bind-key
// function (while a key binding is being taken), the user interface (through
// common/UIServices.h, since the UI library sits above the client), the key bindings,
// and the script's key-input and mouse-button functions. Escape never reaches the user
// interface or the key bindings: it is the scripts' (their menus open on it).
//
// Mouse look: while capture is on, each frame that sends player commands reads the
// pointer's offset from the window centre, turns it into yaw and pitch deltas and warps
// the pointer back. The pointer is read and moved through two replaceable functions
// (SDL's by default) so that the formula is tested without a window. Main thread only.
#pragma once

#include "common/Input.h"

#include <SDL/SDL_events.h>

// Installed as the engine input's INPUT_TARGET_CLIENT while the client exists.
class CClientInput : public CInputTarget
{
public:
    static constexpr int KEY_ESCAPE = 27;
    // Degrees of turn per pixel at sensitivity 1.
    static constexpr float DEGREES_PER_PIXEL = 0.022f;

    using GetPointer = void (*)(int& x, int& y);
    using WarpPointer = void (*)(int x, int y);
    // Null restores SDL's.
    static void SetPointerFunctions(GetPointer get, WarpPointer warp);
    static void ReadPointer(int& x, int& y);

    void OnKeyEvent(const SDL_KeyboardEvent& event);
    void OnMouseButtonEvent(const SDL_MouseButtonEvent& event);
    void OnMouseMotionEvent(const SDL_MouseMotionEvent& event);
    void OnKeyEvent(const SDL_Event& event) override { OnKeyEvent(event.key); }
    void OnMouseButtonEvent(const SDL_Event& event) override { OnMouseButtonEvent(event.button); }
    void OnMouseMotionEvent(const SDL_Event& event) override { OnMouseMotionEvent(event.motion); }

    // Switching capture on warps the pointer to the centre of a window of that size.
    void CaptureMouseDeltaMove(bool on, int width, int height);
    // The frame's mouse look (nothing while the console is open): reads mouse_sensitivity_x,
    // mouse_sensitivity_y and mouse_invert, sets mouseMoveX and mouseMoveY, and warps the
    // pointer back to the centre when it moved.
    void CaptureMouseDelta(int width, int height, bool consoleOpen);

    // The deltas of a pointer at (x, y) in a window of that size; false (both 0) when it
    // sits at the centre (half the size, rounded down).
    static bool MouseDelta(int x, int y, int width, int height, float sensitivityX,
                           float sensitivityY, bool invert, float& yaw, float& pitch);

    bool keyBinding = false;
    bool captureMouseDeltaMove = false;
    float mouseMoveX = 0.0f;
    float mouseMoveY = 0.0f;
};
