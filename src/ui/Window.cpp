#include "ui/Window.h"

#include "common/BoundObjects.h"
#include "common/ResourceManager.h"
#include "gfx/Texture.h"
#include "ui/FrameWindow.h"
#include "ui/ScrollBar.h"
#include "ui/UIManager.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

namespace
{
int s_deferDepth = 0;
std::vector<void*> s_deferred;

// The texture a window holds by name: the current one is kept when the name is its own
// (case ignored); otherwise it is given back and the named one loaded.
enum class KeepResult
{
    Kept,
    Released,
};

KeepResult ReleaseUnlessNamed(CTexture*& slot, const char* name)
{
    if (!slot)
        return KeepResult::Released;
    if (name && strcasecmp(name, slot->GetName()) == 0)
        return KeepResult::Kept;
    if (g_ResourceManager)
        g_ResourceManager->ReleaseTexture(slot);
    slot = nullptr;
    return KeepResult::Released;
}

CTexture* LoadWindowTexture(const char* name)
{
    if (!g_ResourceManager)
        return nullptr;
    // Compressible, no normal map, never downsized.
    g_ResourceManager->SetNextTextureFlags(true, false, true);
    return static_cast<CTexture*>(g_ResourceManager->LoadTexture2D(nullptr, name, false));
}
} // namespace

CWindow::DeferFrees::DeferFrees()
{
    ++s_deferDepth;
}

CWindow::DeferFrees::~DeferFrees()
{
    if (--s_deferDepth > 0)
        return;
    std::vector<void*> pending;
    pending.swap(s_deferred);
    for (void* memory : pending)
        ::operator delete(memory);
}

bool CWindow::AreFreesDeferred()
{
    return s_deferDepth > 0;
}

void* CWindow::operator new(std::size_t size)
{
    return ::operator new(size);
}

void* CWindow::operator new(std::size_t size, const std::nothrow_t& tag) noexcept
{
    return ::operator new(size, tag);
}

void CWindow::operator delete(void* memory, const std::nothrow_t&) noexcept
{
    ::operator delete(memory);
}

void CWindow::operator delete(void* memory, std::size_t)
{
    if (!memory)
        return;
    if (s_deferDepth > 0)
    {
        try
        {
            s_deferred.push_back(memory);
            return;
        }
        catch (const std::bad_alloc&)
        {
            // Without room to remember it the memory goes now; the window is already
            // unlinked and forgotten by the manager.
        }
    }
    ::operator delete(memory);
}

CWindow::CWindow() = default;

CWindow::~CWindow()
{
    ForgetBoundObject(this, sizeof(CWindow));
    if (deletedFlag)
        *deletedFlag = true;
    ReleaseOwned();
    Remove();
    container = nullptr;
    if (g_UIManager)
        g_UIManager->ForgetWindow(this);
}

void CWindow::ReleaseOwned()
{
    delete[] wndText;
    wndText = nullptr;
    ClearUICmds();
    for (CScrollBar** slot : {&vertScrollBar, &horzScrollBar})
    {
        CScrollBar* bar = *slot;
        *slot = nullptr;
        if (bar)
        {
            bar->Destroy();
            delete bar;
        }
    }
    if (g_ResourceManager)
    {
        if (backTexture)
            g_ResourceManager->ReleaseTexture(backTexture);
        if (rollOverTexture)
            g_ResourceManager->ReleaseTexture(rollOverTexture);
    }
    backTexture = nullptr;
    rollOverTexture = nullptr;
}

bool CWindow::Create(CWindow* parentWindow, const rect& r, const char* name, int windowStyle)
{
    parent = parentWindow;
    wndRect = ClampUIRect(r);
    SetWindowName(name);
    style = windowStyle;
    return true;
}

void CWindow::Destroy()
{
    ReleaseOwned();
}

void CWindow::Show(bool show)
{
    visible = show;
    if (g_UIManager)
        g_UIManager->UpdateFocusOnShow(this);
}

void CWindow::Enable(bool enable)
{
    enabled = enable;
    if (vertScrollBar)
        vertScrollBar->Enable(enable);
    if (horzScrollBar)
        horzScrollBar->Enable(enable);
}

void CWindow::SetFocused(bool focus)
{
    focused = focus;
}

CWindow* CWindow::WindowFromPoint(const point& p)
{
    return visible && wndRect.IsInRect(p) ? this : nullptr;
}

bool CWindow::OnInput(const UIInputEvent& event)
{
    if (!visible || !enabled)
        return false;
    switch (event.type)
    {
    case UIEVENT_LBUTTON_DOWN:
    case UIEVENT_MBUTTON_DOWN:
    case UIEVENT_RBUTTON_DOWN:
        if (event.a && event.b && wndRect.IsInRect(point(*event.a, *event.b)))
        {
            // The scripts may delete this window here: nothing of it is read after.
            SendUICmd(WCMD_CLICKED, nullptr);
            return true;
        }
        return false;
    default:
        return false;
    }
}

CWindow* CWindow::FindChildByName(const char* name)
{
    return IsWindowName(name) ? this : nullptr;
}

void CWindow::SetTextScale(float scale)
{
    // Not a number counts as below the minimum.
    textScale = !(scale >= MIN_TEXT_SCALE) ? MIN_TEXT_SCALE
                : scale > MAX_TEXT_SCALE   ? MAX_TEXT_SCALE
                                           : scale;
}

void CWindow::SetBackgroundDrawType(int type)
{
    backgroundDrawType = type;
    if (vertScrollBar)
        vertScrollBar->SetBackgroundDrawType(type);
    if (horzScrollBar)
        horzScrollBar->SetBackgroundDrawType(type);
}

bool CWindow::SetBackgroundTexture(const char* name)
{
    if (ReleaseUnlessNamed(backTexture, name) == KeepResult::Kept)
        return true;
    if (!name)
        return false;
    if (g_ResourceManager)
        g_ResourceManager->unloadDefault = autoUnloadBackTexture;
    CTexture* texture = LoadWindowTexture(name);
    if (!texture)
        return false;
    SetBackgroundTextureObject(texture);
    return true;
}

bool CWindow::SetRollOverTextureByName(const char* name)
{
    if (ReleaseUnlessNamed(rollOverTexture, name) == KeepResult::Kept)
        return true;
    if (!name)
        return false;
    rollOverTexture = LoadWindowTexture(name);
    return rollOverTexture != nullptr;
}

void CWindow::SetBackgroundTextureObject(CTexture* texture)
{
    backTexture = texture;
    // Each bar holds a reference of its own, given back when it is destroyed.
    for (CWindow* bar : {vertScrollBar, horzScrollBar})
    {
        if (!bar)
            continue;
        if (texture)
            ++texture->refCount;
        bar->SetBackgroundTextureObject(texture);
    }
}

void CWindow::SetWindowName(const char* name)
{
    std::snprintf(windowName, sizeof(windowName), "%s", name ? name : "");
}

bool CWindow::IsWindowName(const char* name) const
{
    return name && strcasecmp(windowName, name) == 0;
}

int CWindow::SetWndText(const char* text)
{
    delete[] wndText;
    wndText = nullptr;
    if (!text)
        return 0;
    size_t length = std::strlen(text);
    wndText = new (std::nothrow) char[length + 1];
    if (!wndText)
        return 0;
    std::memcpy(wndText, text, length + 1);
    return int(length);
}

UICmdMapping* CWindow::FindMapping(int eventId) const
{
    for (CNode* n = uiCmds.GetHead(); n; n = n->GetNext())
    {
        UICmdMapping* mapping = static_cast<UICmdMapping*>(n);
        if (mapping->eventId == eventId)
            return mapping;
    }
    return nullptr;
}

bool CWindow::RegisterUICmd(int eventId, int commandId)
{
    if (UICmdMapping* mapping = FindMapping(eventId))
    {
        mapping->commandId = commandId;
        return true;
    }
    UICmdMapping* mapping = new (std::nothrow) UICmdMapping;
    if (!mapping)
        return false;
    mapping->eventId = eventId;
    mapping->commandId = commandId;
    uiCmds.AddTail(mapping);
    return true;
}

void CWindow::UnRegisterUICmd(int eventId)
{
    if (UICmdMapping* mapping = FindMapping(eventId))
    {
        mapping->Remove();
        delete mapping;
    }
}

bool CWindow::FindUICmd(int eventId, int* commandId) const
{
    UICmdMapping* mapping = FindMapping(eventId);
    if (mapping && commandId)
        *commandId = mapping->commandId;
    return mapping != nullptr;
}

void CWindow::SendUICmd(int eventId, void* data)
{
    UICmdMapping* mapping = FindMapping(eventId);
    if (!mapping || !g_UIManager)
        return;
    UICommand command;
    command.window = this;
    command.eventId = eventId;
    command.commandId = mapping->commandId;
    command.data = data;
    g_UIManager->DispatchUICmd(command);
}

void CWindow::ClearUICmds()
{
    while (CNode* n = uiCmds.RemHead())
        delete static_cast<UICmdMapping*>(n);
}

void CWindow::DrawIfVisible(float frameTime)
{
    if (visible)
        Draw(frameTime);
}

bool CWindow::IsInside(const CWindow* ancestor) const
{
    for (const CWindow* w = this; w; w = w->container)
    {
        if (w == ancestor)
            return true;
        // A frame's client stays inside its frame when a list took it out of the frame's
        // container link (the manager's, another panel's).
        const CPanel* panel = dynamic_cast<const CPanel*>(w);
        const CWindow* frame = panel ? panel->clientOf : nullptr;
        if (frame && frame != w->container && frame->IsInside(ancestor))
            return true;
    }
    return false;
}

void CWindow::DrawBackground(const rect& r)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    switch (backgroundDrawType)
    {
    case BDT_Default:
        ui->DrawBackgroundBox(r, false, nullptr);
        break;
    case BDT_Transparent:
        if (backTexture)
            ui->DrawTextureWhite(r, backTexture, true);
        else
            ui->DrawBackgroundBox(r, true, nullptr);
        break;
    case BDT_Color:
        ui->SetColor(backgroundColor, false);
        ui->DrawRoundRect(r, 2, true);
        break;
    case BDT_Texture:
        ui->DrawTextureWhite(r, backTexture, false);
        break;
    case BDT_Effect1:
    case BDT_Effect2:
    case BDT_Effect3:
        if (backTexture)
            ui->DrawEffect(backgroundDrawType, r, backTexture);
        break;
    default:
        break;
    }
}

void CWindow::DrawBorder(const rect& r, int rollOverKind, bool openTop)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    if (!ui->IsTexturedUIStyle())
    {
        ui->SetLineWidth(2.0f);
        ui->DrawRoundRect(r, 2, false);
        ui->SetLineWidth(1.0f);
        return;
    }
    if (rollOverKind == 1 && rollOverTexture)
    {
        ui->DrawTextureWhite(r, rollOverTexture, false);
        return;
    }
    ui->DrawBorderBox(r, rollOverKind, openTop);
}

void CWindow::DrawArrow(const rect& r, int direction, bool rollOver)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    if (ui->IsTexturedUIStyle())
    {
        rect inner;
        inner.pos = point(r.pos.x + 1, r.pos.y + 1);
        inner.size = point(r.size.x - 2, r.size.y - 2);
        ui->DrawArrowTexture(inner, direction, rollOver);
        return;
    }
    const int cx = r.pos.x + r.size.x / 2, cy = r.pos.y + r.size.y / 2;
    const int qw = r.size.x / 4, qh = r.size.y / 4;
    point a, b, c;
    switch (direction)
    {
    case ARROW_UP:
        a = point(cx - qw, cy + qh), b = point(cx, cy - qh), c = point(cx + qw, cy + qh);
        break;
    case ARROW_DOWN:
        a = point(cx - qw, cy - qh), b = point(cx, cy + qh), c = point(cx + qw, cy - qh);
        break;
    case ARROW_LEFT:
        a = point(cx + qw, cy - qh), b = point(cx - qw, cy), c = point(cx + qw, cy + qh);
        break;
    case ARROW_RIGHT:
        a = point(cx - qw, cy - qh), b = point(cx + qw, cy), c = point(cx - qw, cy + qh);
        break;
    default:
        return;
    }
    ui->SetLineWidth(2.0f);
    ui->DrawTriangle(a, b, c, false);
    ui->SetLineWidth(1.0f);
}

// ---- Scroll bars --------------------------------------------------------------------------

CScrollBar* CWindow::ScrollBarGet(int kind) const
{
    if (kind == SCROLLBAR_VERT)
        return vertScrollBar;
    if (kind == SCROLLBAR_HORZ)
        return horzScrollBar;
    return nullptr;
}

bool CWindow::ScrollBarEnable(int kind, bool on)
{
    CScrollBar** slot = kind == SCROLLBAR_VERT   ? &vertScrollBar
                        : kind == SCROLLBAR_HORZ ? &horzScrollBar
                                                 : nullptr;
    if (!slot)
        return true;
    if (!on)
    {
        CScrollBar* bar = *slot;
        *slot = nullptr;
        if (bar)
        {
            bar->Destroy();
            delete bar;
        }
        return true;
    }
    if (*slot)
        return true;
    CScrollBar* bar = NewHeldWindow<CScrollBar>();
    if (!bar)
        return false;
    bar->SetOrientation(kind == SCROLLBAR_VERT ? 1 : 0);
    const rect& r = wndRect;
    rect barRect;
    if (kind == SCROLLBAR_VERT)
    {
        barRect.pos = point(r.pos.x + r.size.x - SCROLLBAR_SIZE, r.pos.y);
        barRect.size = point(SCROLLBAR_SIZE, r.size.y);
    }
    else
    {
        barRect.pos = point(r.pos.x, r.pos.y + r.size.y - SCROLLBAR_SIZE);
        barRect.size = point(r.size.x, SCROLLBAR_SIZE);
    }
    *slot = bar;
    // Parts that could not be made stay missing; the bar works without them.
    bar->Create(this, barRect, nullptr, style);
    return true;
}

void CWindow::ScrollBarShow(int kind, bool show)
{
    if (CScrollBar* bar = ScrollBarGet(kind))
        bar->Show(show);
}

void CWindow::ScrollBarSetRange(int kind, int min, int max)
{
    if (CScrollBar* bar = ScrollBarGet(kind))
        bar->SetRange(min, max);
}

int CWindow::ScrollBarGetMin(int kind) const
{
    const CScrollBar* bar = ScrollBarGet(kind);
    return bar ? bar->GetMin() : 0;
}

int CWindow::ScrollBarGetMax(int kind) const
{
    const CScrollBar* bar = ScrollBarGet(kind);
    return bar ? bar->GetMax() : 0;
}

void CWindow::ScrollBarSetPos(int kind, int pos)
{
    if (CScrollBar* bar = ScrollBarGet(kind))
        bar->SetPos(pos);
}

int CWindow::ScrollBarGetPos(int kind) const
{
    const CScrollBar* bar = ScrollBarGet(kind);
    return bar ? bar->GetPos() : 0;
}
