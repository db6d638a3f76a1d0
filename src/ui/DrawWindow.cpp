#include "ui/DrawWindow.h"

#include "common/ResourceManager.h"
#include "gfx/Texture.h"
#include "ui/UIManager.h"

#include <strings.h>

namespace
{
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
}

CDrawWindow::CDrawWindow()
{
    SetBackgroundColor(1.0f, 1.0f, 1.0f, 1.0f);
}

CDrawWindow::~CDrawWindow()
{
    ReleaseObjectTexture();
}

void CDrawWindow::Destroy()
{
    ReleaseObjectTexture();
    CWindow::Destroy();
}

void CDrawWindow::ReleaseObjectTexture()
{
    if (objectTexture && ownsObjectTexture && g_ResourceManager)
        g_ResourceManager->ReleaseTexture(objectTexture);
    objectTexture = nullptr;
    ownsObjectTexture = false;
}

void CDrawWindow::SetObjectTexture(CTexture* texture)
{
    // The engine's texture is only pointed at; one loaded by name is given back first.
    ReleaseObjectTexture();
    objectTexture = texture;
}

bool CDrawWindow::SetObjectTextureByName(const char* name)
{
    if (objectTexture)
    {
        if (name && strcasecmp(name, objectTexture->GetName()) == 0)
            return true;
        ReleaseObjectTexture();
    }
    if (!name || !g_ResourceManager)
        return false;
    CTexture* texture =
        static_cast<CTexture*>(g_ResourceManager->LoadTexture2D(nullptr, name, false));
    if (!texture)
        return false;
    objectTexture = texture;
    ownsObjectTexture = true;
    return true;
}

rect CDrawWindow::GetObjectRect() const
{
    rect r = wndRect;
    if (style & WNDSTYLE_BORDER)
    {
        r.pos = point(r.pos.x + 5, r.pos.y + 5);
        r.size = point(r.size.x - 10, r.size.y - 10);
    }
    return r;
}

bool CDrawWindow::OnInput(const UIInputEvent& event)
{
    if (!visible || !enabled || !event.a || !event.b)
        return false;
    const bool inside = wndRect.IsInRect(point(*event.a, *event.b));
    switch (event.type)
    {
    case UIEVENT_MOUSE_MOVE:
    {
        const int was = mouseOver;
        mouseOver = inside ? 1 : 0;
        if (inside && !was)
            SendUICmd(WCMD_MOUSE_MOVE_IN, nullptr);
        else if (!inside && was)
            SendUICmd(WCMD_MOUSE_MOVE_OUT, nullptr);
        return false;
    }
    case UIEVENT_LBUTTON_DOWN:
    case UIEVENT_MBUTTON_DOWN:
    case UIEVENT_RBUTTON_DOWN:
        if (!inside)
            return false;
        SendUICmd(WCMD_CLICKED, nullptr);
        return true;
    default:
        return false;
    }
}

void CDrawWindow::Draw(float)
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    if (drawWindowBackground)
        DrawBackground(wndRect);
    if (style & WNDSTYLE_BORDER)
    {
        ui->SetColor(enabled ? foregroundColor : disabledColor, false);
        DrawBorder(wndRect, enabled ? 0 : 3, false);
    }
    const rect r = GetObjectRect();
    const bool hovered = mouseOver == 1 && rollOverTexture;
    switch (drawObjectMethod)
    {
    case DrawObjMethod_Texture:
        ui->DrawTextureWhite(r, hovered ? rollOverTexture : objectTexture, false);
        break;
    case DrawObjMethod_TextureTransparent:
        if (hovered)
            ui->DrawTextureWhite(r, rollOverTexture, true);
        else
            ui->DrawTexture(r, objectTexture, backgroundColor, true);
        break;
    case DrawObjMethod_Material:
        if (drawObjectType >= DrawObjType_Plane && drawObjectType <= DrawObjType_Sphere)
            ui->DrawMaterialObject(r, objectMaterial, activeTechnique);
        break;
    default:
        break;
    }
    ui->SetColor(kWhite, false);
    ui->SetLineWidth(1.0f);
}
