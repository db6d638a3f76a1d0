#include "ui/UIManager.h"

#include "audio/AudioDevice.h"
#include "common/CmdSystem.h"
#include "common/Params.h"
#include "common/ResourceManager.h"
#include "common/VarSystem.h"
#include "gfx/Font.h"
#include "gfx/RenderDevice.h"
#include "gfx/Texture.h"
#include "script/ScriptSubsystem.h"

#include <GL/glu.h>
#include <strings.h>
#include <unordered_set>

CUIManager* g_UIManager = nullptr;

namespace
{
const char* const kCommands[] = {"showwnd", "hidewnd", "focuswnd", "setwndtext"};
}

CUIManager::CUIManager() = default;

CUIManager::~CUIManager()
{
    if (GetUIServices() == this)
        SetUIServices(nullptr);
    // Windows and UI objects that outlive the manager must not keep links into its lists.
    RemoveAllWindows();
    RemoveAllUIObjects();
    if (g_UIManager == this)
        g_UIManager = nullptr;
}

// ---- Life cycle -----------------------------------------------------------------------

bool CUIManager::Init()
{
    CSubsystem::Init();
    quadric = gluNewQuadric();
    if (!quadric)
        return false;
    gluQuadricNormals(quadric, GLU_SMOOTH);
    gluQuadricTexture(quadric, GL_TRUE);

    const bool editor = g_VarSystem && strcasecmp(g_VarSystem->GetString("engine"), "editor") == 0;
    if (g_ResourceManager)
        uiFont = static_cast<CFont*>(
            g_ResourceManager->LoadFont(nullptr, editor ? "font_editor.tga" : "font_game.tga",
                                        FONT_CELL, FONT_CELL, FONT_ADVANCE));
    if (!uiFont)
        return false;

    pulseIpol.Clear();
    pulseIpol.SetIpolType(IPOL_LINEAR);
    pulseIpol.AddKey1f(0.0f, PULSE_HIGH);
    pulseIpol.AddKey1f(PULSE_PERIOD, PULSE_LOW);
    pulseIpol.SetRepType(REPTYPE_PINGPONG);
    pulseIpol.Evaluate(0.0f);
    SetUIServices(this);
    return true;
}

void CUIManager::Shutdown()
{
    if (GetUIServices() == this)
        SetUIServices(nullptr);
    if (quadric)
        gluDeleteQuadric(quadric);
    quadric = nullptr;
    ReleaseStyleTextures();
    ReleaseSounds();
    RemoveAllWindows();
    RemoveAllUIObjects();
    if (uiFont && g_ResourceManager)
        g_ResourceManager->Release(uiFont);
    uiFont = nullptr;
    CSubsystem::Shutdown();
}

void CUIManager::SetResolution(int width, int height)
{
    // A size without area has no scale: the last one stays.
    if (width <= 0 || height <= 0)
        return;
    screenWidth = width;
    screenHeight = height;
    scaleX = float(width) / float(baseWidth);
    scaleY = float(height) / float(baseHeight);
    invScaleX = 1.0f / scaleX;
    invScaleY = 1.0f / scaleY;
}

void CUIManager::RegisterCommands()
{
    if (!g_CmdSystem)
        return;
    for (int id = 0; id < int(sizeof(kCommands) / sizeof(kCommands[0])); ++id)
        g_CmdSystem->AddCommand(kCommands[id], id, this);
}

void CUIManager::UnregisterCommands()
{
    if (!g_CmdSystem)
        return;
    for (const char* name : kCommands)
        g_CmdSystem->RemoveCommand(name);
}

void CUIManager::ExecCommand(int id, Params* params)
{
    if (!params)
        return;
    CWindow::DeferFrees scope;
    const int count = params->GetCount();
    switch (id)
    {
    case CMD_SHOWWND:
    case CMD_HIDEWND:
        if (count != 2)
            return;
        if (CWindow* w = FindWindow(params->GetParam(1)))
        {
            w->Show(id == CMD_SHOWWND);
            // Show is script-free in the base window, but a control's may not be.
            if (ContainsWindow(w))
                SetWindowInFront(w);
        }
        break;
    case CMD_FOCUSWND:
        if (count != 2)
            return;
        if (CWindow* w = FindWindow(params->GetParam(1)))
            w->SetFocused(true);
        break;
    case CMD_SETWNDTEXT:
        if (count != 2 && count != 3)
            return;
        if (CWindow* w = FindWindow(params->GetParam(1)))
            w->SetWndText(count == 3 ? params->GetParam(2) : "");
        break;
    default:
        break;
    }
}

void CUIManager::Tick(float seconds)
{
    CWindow::DeferFrees scope;
    CSubsystem::Tick(seconds);
    TickUIObjects(seconds);
    pulseIpol.Evaluate(totalTime);
    if (g_RenderDevice)
    {
        // The window, no shader: the windows draw with the fixed-function state below.
        g_RenderDevice->SetRenderTarget(nullptr, false);
        g_RenderDevice->BindShader(nullptr);
        g_RenderDevice->SetBlendEnable(true);
        g_RenderDevice->SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
    }
    if (focusedWindow && !focusedWindow->IsVisible())
    {
        CWindow* w = focusedWindow;
        focusedWindow = nullptr;
        w->SetFocused(false);
    }
    for (CWindow* w : Snapshot())
        if (IsTopLevel(w))
            w->DrawIfVisible(seconds);
    if (g_RenderDevice)
        g_RenderDevice->SetBlendEnable(false);
}

// ---- Windows --------------------------------------------------------------------------

std::vector<CWindow*> CUIManager::Snapshot() const
{
    std::vector<CWindow*> list;
    for (CNode* n = windows.GetHead(); n; n = n->GetNext())
        list.push_back(static_cast<CWindow*>(n));
    return list;
}

bool CUIManager::IsTopLevel(const CWindow* window) const
{
    if (!window)
        return false;
    for (CNode* n = windows.GetHead(); n; n = n->GetNext())
        if (n == window)
            return true;
    return false;
}

CWindow* CUIManager::GetWindowAt(int index) const
{
    int i = 0;
    for (CNode* n = windows.GetHead(); n; n = n->GetNext(), ++i)
        if (i == index)
            return static_cast<CWindow*>(n);
    return nullptr;
}

bool CUIManager::AddWindow(CWindow* window)
{
    if (!window || window->IsLinked())
        return false;
    windows.AddTail(window);
    ++windowChanges;
    window->SetContainer(nullptr);
    return true;
}

CWindow* CUIManager::RemoveWindow(CWindow* window)
{
    if (!IsTopLevel(window))
        return nullptr;
    window->Remove();
    ++windowChanges;
    focusedWindow = nullptr;
    hoverWindow = nullptr;
    return window;
}

void CUIManager::RemoveAllWindows()
{
    while (windows.RemHead())
    {
    }
    ++windowChanges;
    focusedWindow = nullptr;
    hoverWindow = nullptr;
}

CWindow* CUIManager::FindWindow(const char* name) const
{
    if (!name)
        return nullptr;
    for (CNode* n = windows.GetHead(); n; n = n->GetNext())
        if (CWindow* found = static_cast<CWindow*>(n)->FindChildByName(name))
            return found;
    return nullptr;
}

bool CUIManager::ContainsWindow(const CWindow* window) const
{
    return window && FindWindow(window->GetWindowName()) != nullptr;
}

void CUIManager::SetWindowInFront(CWindow* window)
{
    if (!window)
        return;
    // A container's own parts (a tab panel's pages) stay where it keeps them; taken out,
    // the container would lose count of them and never delete them.
    if (CWindow* container = window->GetContainer(); container && container->HoldsPart(window))
        return;
    window->Remove();
    window->SetContainer(nullptr);
    windows.AddTail(window);
    ++windowChanges;
}

void CUIManager::SetFocusedWindow(CWindow* window)
{
    if (focusedWindow)
        focusedWindow->SetFocused(false);
    focusedWindow = window;
    if (window)
        window->SetFocused(true);
}

void CUIManager::UpdateFocusOnShow(CWindow* window)
{
    if (!window)
        return;
    // The focus also leaves a window inside a hidden one: it can take no input.
    const bool holdsFocus = focusedWindow && focusedWindow->IsInside(window);
    if (window->IsFrameWnd())
    {
        if (window->IsVisible())
        {
            focusedWindow = window;
            window->SetFocused(true);
        }
        else if (holdsFocus)
        {
            CWindow* old = focusedWindow;
            focusedWindow = nullptr;
            old->SetFocused(false);
            if (old != window)
                window->SetFocused(false);
        }
        return;
    }
    if (window->IsVisible())
        return;
    if (holdsFocus)
    {
        CWindow* old = focusedWindow;
        focusedWindow = nullptr;
        if (old != window)
            old->SetFocused(false);
    }
    window->SetFocused(false);
}

void CUIManager::ForgetWindow(CWindow* window)
{
    // A window's destructor unlinks it before it calls here.
    ++windowChanges;
    if (focusedWindow && focusedWindow->IsInside(window))
        focusedWindow = nullptr;
    if (hoverWindow && hoverWindow->IsInside(window))
        hoverWindow = nullptr;
}

bool CUIManager::IsAnyWindowVisible() const
{
    for (CNode* n = windows.GetHead(); n; n = n->GetNext())
        if (static_cast<CWindow*>(n)->IsVisible())
            return true;
    return false;
}

bool CUIManager::IsNonModalWindowVisible() const
{
    for (CNode* n = windows.GetHead(); n; n = n->GetNext())
    {
        CWindow* w = static_cast<CWindow*>(n);
        if (w->IsVisible() && !w->IsModalWnd())
            return true;
    }
    return false;
}

bool CUIManager::IsFrameWindowVisible() const
{
    for (CNode* n = windows.GetHead(); n; n = n->GetNext())
    {
        CWindow* w = static_cast<CWindow*>(n);
        if (w->IsVisible() && w->IsFrameWnd() && !w->IsDialogWnd())
            return true;
    }
    return false;
}

bool CUIManager::IsPointOverWindow(int x, int y) const
{
    for (CNode* n = windows.GetTail(); n; n = n->GetPrev())
    {
        CWindow* w = static_cast<CWindow*>(n);
        if (w->IsVisible() && w->WindowFromPoint(point(x, y)))
            return true;
    }
    return false;
}

int CUIManager::DispatchUICmd(const UICommand& command)
{
    if (!g_ScriptSubsystem || !command.window)
        return 0;
    CWindow::DeferFrees scope;
    // The name is copied onto the script stack before the handler runs.
    g_ScriptSubsystem->CallUICmdHandler(command.commandId, command.window->GetWindowName(),
                                        command.data);
    return 0;
}

// ---- Input ----------------------------------------------------------------------------

void CUIManager::ConvertMouse(int x, int y)
{
    mouseX = int(float(x) * invScaleX);
    mouseY = int(float(y) * invScaleY);
}

void CUIManager::UpdateHover()
{
    hoverWindow = nullptr;
    for (CNode* n = windows.GetTail(); n; n = n->GetPrev())
    {
        CWindow* w = static_cast<CWindow*>(n);
        if (!w->IsVisible())
            continue;
        if (CWindow* hit = w->WindowFromPoint(point(mouseX, mouseY)))
        {
            hoverWindow = hit;
            return;
        }
    }
}

void CUIManager::ChangeFocusToHover()
{
    if (hoverWindow == focusedWindow)
        return;
    CWindow* old = focusedWindow;
    focusedWindow = hoverWindow;
    if (old)
        old->SetFocused(false);
    if (hoverWindow)
        hoverWindow->SetFocused(true);
}

void CUIManager::OnMouseMotion(const SDL_MouseMotionEvent& event)
{
    ConvertMouse(event.x, event.y);
    UpdateHover();
    UIInputEvent ui;
    ui.type = UIEVENT_MOUSE_MOVE;
    ui.a = &mouseX;
    ui.b = &mouseY;
    DispatchInput(ui);
}

void CUIManager::OnMouseButton(const SDL_MouseButtonEvent& event)
{
    if (event.button < 1 || event.button > 5 || event.state > 1)
        return;
    ConvertMouse(event.x, event.y);
    const bool pressed = event.state == SDL_PRESSED;
    // Left, middle, right, wheel up, wheel down: the press kinds; a release is one more.
    static const int kPressKinds[] = {0,
                                      UIEVENT_LBUTTON_DOWN,
                                      UIEVENT_MBUTTON_DOWN,
                                      UIEVENT_RBUTTON_DOWN,
                                      UIEVENT_WHEELUP_DOWN,
                                      UIEVENT_WHEELDOWN_DOWN};
    if (event.button <= 3)
    {
        UpdateHover();
        if (pressed)
            ChangeFocusToHover();
    }
    UIInputEvent ui;
    ui.type = kPressKinds[event.button] + (pressed ? 0 : 1);
    ui.a = &mouseX;
    ui.b = &mouseY;
    DispatchInput(ui);
}

void CUIManager::OnKey(const SDL_KeyboardEvent& event)
{
    if (event.state > 1)
        return;
    int symbol = int(event.keysym.sym);
    UIInputEvent ui;
    ui.a = &symbol;
    if (event.state == SDL_PRESSED)
    {
        if (symbol >= 32 && symbol <= 126)
        {
            int character = symbol;
            UIInputEvent c;
            c.type = UIEVENT_CHAR;
            c.a = &character;
            DispatchInput(c);
        }
        ui.type = UIEVENT_KEY_DOWN;
    }
    else
        ui.type = UIEVENT_KEY_UP;
    DispatchInput(ui);
}

void CUIManager::DispatchInput(const UIInputEvent& event)
{
    CWindow::DeferFrees scope;
    const bool key = event.type == UIEVENT_KEY_DOWN || event.type == UIEVENT_KEY_UP ||
                     event.type == UIEVENT_CHAR;
    if (key && focusedWindow && focusedWindow->OnInput(event))
        return;
    // Each window of the snapshot still top-level is offered the event. The top-level
    // list changes only through this manager and a window's destructor, which count the
    // changes: until one, every linked window of the snapshot is still top-level; after
    // one, a set of those left answers for the rest instead of a walk of the list each.
    std::vector<CWindow*> list = Snapshot();
    const uint32_t snapshotChanges = windowChanges;
    uint32_t liveChanges = snapshotChanges;
    std::unordered_set<const CWindow*> live;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
    {
        if (windowChanges != liveChanges)
        {
            live.clear();
            for (CNode* n = windows.GetHead(); n; n = n->GetNext())
                live.insert(static_cast<CWindow*>(n));
            liveChanges = windowChanges;
        }
        const bool topLevel =
            liveChanges == snapshotChanges ? (*it)->IsLinked() : live.count(*it) != 0;
        if (topLevel && (*it)->OnInput(event))
            return;
    }
}
