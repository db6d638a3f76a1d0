// The editor's input routing. Key capture (a key binding being taken) comes first and
// takes everything but Escape; then the UI manager takes what its windows claim (a
// focused window, or only modal windows on screen, for keys; any visible window for the
// mouse); then the editor itself (Ctrl, Escape, picking, drags, the right-click menus);
// what remains goes to the key bindings and, when none ran, to the script callbacks.
#include "editor/Editor.h"

#include "common/CmdBuffer.h"
#include "gfx/RenderDevice.h"
#include "script/ScriptSubsystem.h"
#include "ui/UIManager.h"
#include "world/WorldObject.h"

namespace
{
constexpr int KEY_ESCAPE = 27;
constexpr int KEY_LEFT_CTRL = 306;
constexpr int BUTTON_LEFT = 1;
constexpr int BUTTON_RIGHT = 3;

void (*s_showMousePointer)(bool) = nullptr;

bool AnyWindowVisible()
{
    return g_UIManager && g_UIManager->IsAnyWindowVisible();
}

// The manager's windows are placed in its 640 x 480 space; the event's point is in
// window pixels, so it is scaled into that space before the windows are asked.
bool PointOverWindow(int x, int y)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return false;
    return ui->IsPointOverWindow(int(float(x) * ui->GetInvScaleX()),
                                 int(float(y) * ui->GetInvScaleY()));
}
} // namespace

void CEditor::SetMousePointerHook(void (*show)(bool))
{
    s_showMousePointer = show;
}

void CEditor::SetKeyBinding(bool on)
{
    keyCapture = on;
    if (s_showMousePointer)
        s_showMousePointer(!on);
}

void CEditor::HandleKeyEvent(const SDL_KeyboardEvent& event)
{
    const int code = int(event.keysym.sym);
    const bool pressed = event.type == SDL_KEYDOWN;
    if (keyCapture && code != KEY_ESCAPE)
    {
        if (pressed && g_ScriptSubsystem)
            g_ScriptSubsystem->CallBindKeyFunc(event);
        return;
    }
    if (code == KEY_LEFT_CTRL)
    {
        leftCtrl = pressed;
        if (g_RenderDevice)
            g_RenderDevice->SetSubMeshPicking(pressed);
    }
    if (code == KEY_ESCAPE)
    {
        if (pathTestRunning)
            StopPathTest();
        else if (g_ScriptSubsystem)
            g_ScriptSubsystem->CallKeyInputFunc(event);
        return;
    }
    CUIManager* ui = g_UIManager;
    const bool onlyModal = ui && ui->IsAnyWindowVisible() && !ui->IsNonModalWindowVisible();
    if (ui && (onlyModal || ui->GetFocusedWindow()))
    {
        ui->OnKey(event);
        return;
    }
    if (g_Input && g_Input->HandleKeyEvent(event))
        return;
    if (g_ScriptSubsystem)
        g_ScriptSubsystem->CallKeyInputFunc(event);
}

void CEditor::HandleMouseButtonEvent(const SDL_MouseButtonEvent& event)
{
    const bool pressed = event.state == SDL_PRESSED;
    if (keyCapture)
    {
        if (pressed && g_ScriptSubsystem)
            g_ScriptSubsystem->CallBindKeyFuncForMouse(event);
        return;
    }
    if (AnyWindowVisible())
    {
        g_UIManager->OnMouseButton(event);
        if (PointOverWindow(event.x, event.y) || !IsSelectedObjType(WorldObj_Path))
            return;
    }
    if (mapOpen || editMode == 2)
        ButtonPressedOrReleased(event);
    if (g_Input && g_Input->HandleMouseButtonEvent(event))
        return;
    if (g_ScriptSubsystem)
        g_ScriptSubsystem->CallMouseButtonFunc(event);
}

void CEditor::ButtonPressedOrReleased(const SDL_MouseButtonEvent& event)
{
    const int x = event.x, y = event.y;
    if (event.state == SDL_PRESSED)
    {
        pressX = lastX = x;
        pressY = lastY = y;
        if (event.button == BUTTON_LEFT)
        {
            leftDrag = true;
            rightDrag = false;
        }
        else if (event.button == BUTTON_RIGHT)
        {
            rightDrag = true;
            leftDrag = false;
        }
        return;
    }
    leftDrag = rightDrag = false;
    if (x != pressX || y != pressY)
        return;
    if (event.button == BUTTON_LEFT)
    {
        if (!AnyWindowVisible() || leftCtrl)
            Pick(x, y);
    }
    else if (event.button == BUTTON_RIGHT && g_CmdBuffer)
    {
        if (!selection)
            g_CmdBuffer->AddText("togglemapcommonmenu show");
        else if (!AnyWindowVisible())
            g_CmdBuffer->AddText("toggleworldobjectmenu show");
        g_CmdBuffer->Execute();
    }
}

void CEditor::HandleMouseMotionEvent(const SDL_MouseMotionEvent& event)
{
    const int x = event.x, y = event.y;
    if (keyCapture)
    {
        lastX = x;
        lastY = y;
        return;
    }
    if (AnyWindowVisible())
    {
        g_UIManager->OnMouseMotion(event);
        if (PointOverWindow(x, y) || !IsSelectedObjType(WorldObj_Path))
        {
            lastX = x;
            lastY = y;
            return;
        }
    }
    if (selection && (x != lastX || y != lastY) && CanDragSelection())
    {
        if (leftDrag)
            DragMove(x - lastX, y - lastY);
        else if (rightDrag)
            DragLift(x - lastX, y - lastY);
    }
    lastX = x;
    lastY = y;
}
