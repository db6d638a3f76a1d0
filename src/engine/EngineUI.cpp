// The frame and the input routing of the user interface while the game kind has no
// client and the editor kind no editor to do it: the engine draws the 2D part of their
// frames (the console while it is open, else the UI manager's windows) and installs a
// CInputTarget in the kind's free slot of CInput that routes events as the editor's input
// handling does for the UI. The client and the editor, once they exist, take the slot
// and draw their own frames.
#include "engine/Engine.h"

#include "client/Client.h"
#include "editor/Editor.h"

#include "common/GameConsole.h"
#include "common/Messages.h"
#include "gfx/GLDispatch.h"
#include "gfx/RenderDevice.h"
#include "gfx/WindowSwap.h"
#include "script/ScriptSubsystem.h"
#include "ui/UIManager.h"

#include <SDL/SDL.h>

namespace
{
class CUIInputStandIn : public CInputTarget
{
public:
    void OnKeyEvent(const SDL_Event& event) override
    {
        CUIManager* ui = g_UIManager;
        const bool onlyModal = ui && ui->IsAnyWindowVisible() && !ui->IsNonModalWindowVisible();
        if (ui && (onlyModal || ui->GetFocusedWindow()))
        {
            ui->OnKey(event.key);
            return;
        }
        if (g_Input && g_Input->HandleKeyEvent(event.key))
            return;
        if (g_ScriptSubsystem)
            g_ScriptSubsystem->CallKeyInputFunc(event.key);
    }
    void OnMouseButtonEvent(const SDL_Event& event) override
    {
        CUIManager* ui = g_UIManager;
        if (ui && ui->IsAnyWindowVisible())
        {
            ui->OnMouseButton(event.button);
            return;
        }
        if (g_Input && g_Input->HandleMouseButtonEvent(event.button))
            return;
        if (g_ScriptSubsystem)
            g_ScriptSubsystem->CallMouseButtonFunc(event.button);
    }
    void OnMouseMotionEvent(const SDL_Event& event) override
    {
        if (g_UIManager && g_UIManager->IsAnyWindowVisible())
            g_UIManager->OnMouseMotion(event.motion);
    }
};

CUIInputStandIn s_uiInput;
} // namespace

InputTargetSlot CEngine::UIStandInSlot() const
{
    return mode == ENGINE_MODE_EDITOR ? INPUT_TARGET_EDITOR : INPUT_TARGET_CLIENT;
}

void CEngine::InstallUIStandIn()
{
    InputTargetSlot slot = UIStandInSlot();
    uiStandIn = !input.GetTarget(slot);
    if (uiStandIn)
        input.SetTarget(slot, &s_uiInput);
}

void CEngine::RemoveUIStandIn()
{
    InputTargetSlot slot = UIStandInSlot();
    if (input.GetTarget(slot) == &s_uiInput)
        input.SetTarget(slot, nullptr);
    uiStandIn = false;
}

void CEngine::DrawUIFrame(float dt)
{
    if (!g_RenderDevice || g_RenderDevice->IsInitializing())
        return;
    g_GL.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    g_GL.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (consoleOpen && g_Console)
        g_Console->Tick(dt);
    else if (g_UIManager)
    {
        g_RenderDevice->Begin2D();
        g_UIManager->Tick(dt);
    }
    SwapWindowBuffers();
}

void CEngine::UpdateScreen()
{
    if (mode == ENGINE_MODE_EDITOR && g_Editor)
        g_Editor->RunFrame(0.0f, false);
    else if (mode == ENGINE_MODE_GAME && g_Client)
        g_Client->RenderWorld(0.0f, false, false);
    else
        DrawUIFrame(0.0f);
}
