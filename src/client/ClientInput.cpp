/*
 * Hands each key and mouse button event down a chain of takers and stops at the first that claims
 * it; the script's general functions come last. Motion goes to the interface alone, and turning is
 * worked out separately by polling the pointer. That polling measures from the window centre, so
 * capture has to start with a warp there and each measured movement has to end with one. The two
 * pointer functions are shared by all instances.
 */
#include "client/ClientInput.h"

#include "common/Input.h"
#include "common/UIServices.h"
#include "common/VarSystem.h"
#include "script/ScriptSubsystem.h"

#include <SDL/SDL.h>

namespace
{
void SdlGetPointer(int& x, int& y)
{
    SDL_GetMouseState(&x, &y);
}

void SdlWarpPointer(int x, int y)
{
    SDL_WarpMouse(Uint16(x), Uint16(y));
}

CClientInput::GetPointer s_getPointer = SdlGetPointer;
CClientInput::WarpPointer s_warpPointer = SdlWarpPointer;

float VarOr(const char* name, float fallback)
{
    const CVar* var = g_VarSystem ? g_VarSystem->FindVar(name) : nullptr;
    return var ? var->floatValue : fallback;
}

// The event's point is in window pixels; the windows are placed in UI units.
bool PointOverWindow(const CUIServices& ui, int x, int y)
{
    const float sx = ui.GetScaleX(), sy = ui.GetScaleY();
    // A scale of 2 turns pixel 300 into unit 150. A scale of zero or below leaves the pixel value
    // as it is, which avoids the division.
    const int ux = sx > 0.0f ? int(float(x) / sx) : x;
    const int uy = sy > 0.0f ? int(float(y) / sy) : y;
    return ui.IsPointOverWindow(ux, uy);
}
} // namespace

void CClientInput::SetPointerFunctions(GetPointer get, WarpPointer warp)
{
    s_getPointer = get ? get : SdlGetPointer;
    s_warpPointer = warp ? warp : SdlWarpPointer;
}

void CClientInput::ReadPointer(int& x, int& y)
{
    s_getPointer(x, y);
}

void CClientInput::OnKeyEvent(const SDL_KeyboardEvent& event)
{
    const bool escape = int(event.keysym.sym) == KEY_ESCAPE;
    // Key releases are swallowed here too, though only presses reach the bind function. Escape
    // goes on to the script's key-input function.
    if (keyBinding && !escape)
    {
        if (event.type == SDL_KEYDOWN && g_ScriptSubsystem)
            g_ScriptSubsystem->CallBindKeyFunc(event);
        return;
    }
    if (!escape)
    {
        CUIServices* ui = GetUIServices();
        const bool onlyModal = ui && ui->IsAnyWindowVisible() && !ui->IsNonModalWindowVisible();
        if (ui && (onlyModal || ui->GetCapturedControl()))
        {
            ui->OnKey(event);
            return;
        }
        if (g_Input && g_Input->HandleKeyEvent(event))
            return;
    }
    if (g_ScriptSubsystem)
        g_ScriptSubsystem->CallKeyInputFunc(event);
}

void CClientInput::OnMouseButtonEvent(const SDL_MouseButtonEvent& event)
{
    if (keyBinding)
    {
        if (event.state == SDL_PRESSED && g_ScriptSubsystem)
            g_ScriptSubsystem->CallBindKeyFuncForMouse(event);
        return;
    }
    CUIServices* ui = GetUIServices();
    if (ui && ui->IsAnyWindowVisible())
    {
        ui->OnMouseButton(event);
        // The interface has already seen the click, but one outside its windows still goes on to
        // the bindings and the script.
        if (PointOverWindow(*ui, event.x, event.y))
            return;
    }
    if (g_Input && g_Input->HandleMouseButtonEvent(event))
        return;
    if (g_ScriptSubsystem)
        g_ScriptSubsystem->CallMouseButtonFunc(event);
}

void CClientInput::OnMouseMotionEvent(const SDL_MouseMotionEvent& event)
{
    CUIServices* ui = GetUIServices();
    if (ui && ui->IsAnyWindowVisible())
        ui->OnMouseMotion(event);
}

void CClientInput::CaptureMouseDeltaMove(bool on, int width, int height)
{
    captureMouseDeltaMove = on;
    if (on)
        s_warpPointer(width / 2, height / 2);
}

bool CClientInput::MouseDelta(int x, int y, int width, int height, float sensitivityX,
                              float sensitivityY, bool invert, float& yaw, float& pitch)
{
    const int dx = x - width / 2, dy = y - height / 2;
    // At sensitivity 5, a pointer 10 pixels right of the centre gives -10 * 5 * 0.022 = -1.1 of
    // yaw; 10 pixels below gives a pitch of -1.1, or 1.1 when inverted.
    yaw = dx ? -float(dx) * sensitivityX * DEGREES_PER_PIXEL : 0.0f;
    pitch = 0.0f;
    if (dy)
    {
        pitch = float(dy) * sensitivityY * DEGREES_PER_PIXEL;
        if (!invert)
            pitch = -pitch;
    }
    return dx || dy;
}

void CClientInput::CaptureMouseDelta(int width, int height, bool consoleOpen)
{
    if (consoleOpen)
        return;
    int x = 0, y = 0;
    s_getPointer(x, y);
    const bool moved = MouseDelta(x, y, width, height, VarOr("mouse_sensitivity_x", 5.0f),
                                  VarOr("mouse_sensitivity_y", 5.0f),
                                  VarOr("mouse_invert", 0.0f) != 0.0f, mouseMoveX, mouseMoveY);
    // Without the warp the same offset would be counted again at the next measurement.
    if (moved)
        s_warpPointer(width / 2, height / 2);
}
