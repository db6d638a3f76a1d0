#include "ui/FrameWindow.h"

#include "common/ResourceManager.h"
#include "gfx/Texture.h"
#include "ui/TabPanel.h"
#include "ui/UIManager.h"

#include <new>
#include <string>
#include <strings.h>

namespace
{
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
} // namespace

CFrameWindow::CFrameWindow()
{
    visible = 0;
    isFrameWnd = 1;
    backgroundDrawType = BDT_Transparent;
}

CFrameWindow::~CFrameWindow()
{
    ReleaseCaptionTexture();
    AttachClient(nullptr);
}

void CFrameWindow::ReleaseCaptionTexture()
{
    if (captionBackTexture && g_ResourceManager)
        g_ResourceManager->ReleaseTexture(captionBackTexture);
    captionBackTexture = nullptr;
}

void CFrameWindow::Destroy()
{
    if (clientWindow)
        clientWindow->Destroy();
    ReleaseCaptionTexture();
    CWindow::Destroy();
}

void CFrameWindow::Show(bool show)
{
    if (clientWindow)
        clientWindow->Show(show);
    CWindow::Show(show);
}

void CFrameWindow::Enable(bool enable)
{
    if (clientWindow)
        clientWindow->Enable(enable);
    CWindow::Enable(enable);
}

CWindow* CFrameWindow::FindChildByName(const char* name)
{
    if (IsWindowName(name))
        return this;
    return clientWindow ? clientWindow->FindChildByName(name) : nullptr;
}

bool CFrameWindow::OnInput(const UIInputEvent& event)
{
    if (!visible || !enabled || !clientWindow)
        return false;
    return clientWindow->OnInput(event);
}

CWindow* CFrameWindow::WindowFromPoint(const point& p)
{
    if (!wndRect.IsInRect(p))
        return nullptr;
    return clientWindow ? clientWindow->WindowFromPoint(p) : this;
}

rect CFrameWindow::GetClientRect() const
{
    rect r;
    const int top = (style & WNDSTYLE_CAPTION) ? CAPTION_HEIGHT : 2;
    r.pos = point(wndRect.pos.x + 2, wndRect.pos.y + top);
    r.size = point(wndRect.size.x - 4, wndRect.size.y - top - 2);
    return r;
}

void CFrameWindow::SetClientWindow(CPanel* panel)
{
    // A dialog frees the client it made: another would be freed twice, and its own lost.
    if (!isDialogWnd)
        AttachClient(panel);
}

void CFrameWindow::AttachClient(CPanel* panel)
{
    // A frame inside its own client would make every walk through the two endless; a
    // panel holds one frame, the one it clears when it is freed first.
    if (panel && (IsInside(panel) || (panel->clientOf && panel->clientOf != this)))
        return;
    if (clientWindow)
    {
        if (clientWindow->GetContainer() == this)
            clientWindow->SetContainer(nullptr);
        clientWindow->clientOf = nullptr;
    }
    clientWindow = panel;
    if (panel)
    {
        panel->clientOf = this;
        panel->SetContainer(this);
        panel->SetWndRect(GetClientRect());
    }
}

void CFrameWindow::ArrangeChildren()
{
    if (!clientWindow)
        return;
    clientWindow->SetWndRect(GetClientRect());
    clientWindow->ArrangeChildren();
}

void CFrameWindow::SetCaptionColor(float r, float g, float b, float a)
{
    captionColor[0] = r, captionColor[1] = g, captionColor[2] = b, captionColor[3] = a;
}

bool CFrameWindow::SetCaptionBackTexture(const char* name)
{
    if (captionBackTexture && name && captionBackTexture->GetName() &&
        strcasecmp(name, captionBackTexture->GetName()) == 0)
        return true;
    ReleaseCaptionTexture();
    if (!name || !g_ResourceManager)
        return false;
    // Compressible, no normal map, never downsized, as the other window textures.
    g_ResourceManager->SetNextTextureFlags(true, false, true);
    captionBackTexture =
        static_cast<CTexture*>(g_ResourceManager->LoadTexture2D(nullptr, name, false));
    return captionBackTexture != nullptr;
}

std::string CFrameWindow::GetCaptionLine() const
{
    std::string line = wndText ? wndText : "";
    if (const CTabPanel* tabs = dynamic_cast<const CTabPanel*>(clientWindow))
        if (const char* tab = tabs->GetActiveTabText())
            line += tab;
    if (line.size() > size_t(CAPTION_LINE))
        line.resize(size_t(CAPTION_LINE));
    return line;
}

void CFrameWindow::Draw(float frameTime)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    ui->SetLineWidth(2.0f);
    const bool caption = (style & WNDSTYLE_CAPTION) != 0;
    rect body = wndRect;
    if (caption)
    {
        body.pos.y += CAPTION_HEIGHT;
        body.size.y -= CAPTION_HEIGHT;
    }
    DrawBackground(body);
    ui->SetBlendTexturedBoxes(false);
    const int kind = enabled ? 0 : 3;
    if (style & WNDSTYLE_BORDER)
    {
        ui->SetColor(enabled ? foregroundColor : disabledColor, false);
        DrawBorder(body, kind, false);
    }
    if (caption)
    {
        rect bar = wndRect;
        bar.size.y = CAPTION_HEIGHT;
        ui->SetColor(captionColor, false);
        if (captionBackTexture)
            ui->DrawTexture(bar, captionBackTexture, kWhite, false);
        if (style & WNDSTYLE_BORDER)
        {
            ui->SetColor(enabled ? foregroundColor : disabledColor, false);
            DrawBorder(bar, kind, false);
        }
        const std::string line = GetCaptionLine();
        if (!line.empty())
        {
            int cw = 0, ch = 0;
            ui->GetCharCellSize(textScale, textScale, &cw, &ch);
            const int adv = ui->GetCharAdvance(textScale);
            const int len = int(line.size());
            const int y = bar.pos.y + (CAPTION_HEIGHT - ch) / 2;
            int x;
            if (textAlignment == TEXTALIGN_Left)
                x = bar.pos.x + 2;
            else if (textAlignment == TEXTALIGN_Right)
                x = bar.pos.x + bar.size.x - len * adv - 2;
            else
                x = bar.pos.x + bar.size.x / 2 - ((len - 1) * adv + cw) / 2;
            ui->DrawText(x, y, textScale, textScale, enabled ? captionColor : disabledColor,
                         line.c_str());
        }
    }
    ui->SetBlendTexturedBoxes(true);
    if (clientWindow)
        clientWindow->DrawIfVisible(frameTime);
    ui->SetLineWidth(1.0f);
    ui->SetColor(kWhite, false);
}

CDialogWindow::CDialogWindow()
{
    modal = 1;
    isDialogWnd = 1;
}

CDialogWindow::~CDialogWindow()
{
    if (clientWindow)
    {
        CPanel* client = clientWindow;
        clientWindow = nullptr;
        client->Destroy();
        delete client;
    }
}

bool CDialogWindow::Create(CWindow* parentWindow, const rect& r, const char* name, int windowStyle)
{
    if (!CreateWithClient(parentWindow, r, name, windowStyle, NewHeldWindow<CPanel>()))
        return false;
    tabbed = 0;
    return true;
}

bool CDialogWindow::CreateTabbed(CWindow* parentWindow, const rect& r, const char* name,
                                 int windowStyle)
{
    if (!CreateWithClient(parentWindow, r, name, windowStyle, NewHeldWindow<CTabPanel>()))
        return false;
    tabbed = 1;
    return true;
}

bool CDialogWindow::CreateWithClient(CWindow* parentWindow, const rect& r, const char* name,
                                     int windowStyle, CPanel* client)
{
    CWindow::Create(parentWindow, r, name, windowStyle);
    if (!client)
        return false;
    if (!client->Create(this, r, name, 0))
    {
        delete client;
        return false;
    }
    // A second Create replaces the client it made before.
    if (clientWindow)
    {
        CPanel* old = clientWindow;
        clientWindow = nullptr;
        old->Destroy();
        delete old;
    }
    AttachClient(client);
    return true;
}

CTabPanel* CDialogWindow::GetTabPanel() const
{
    return tabbed ? dynamic_cast<CTabPanel*>(clientWindow) : nullptr;
}

void CDialogWindow::Destroy()
{
    CFrameWindow::Destroy();
    delete clientWindow;
    clientWindow = nullptr;
}

bool CDialogWindow::OnInput(const UIInputEvent& event)
{
    if (!visible || !enabled)
        return false;
    const bool consumed = clientWindow && clientWindow->OnInput(event);
    return consumed || modal;
}
