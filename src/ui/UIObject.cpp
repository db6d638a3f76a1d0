#include "ui/UIObject.h"

#include "common/BoundObjects.h"
#include "common/FileManager.h"
#include "common/Messages.h"
#include "common/ResourceFactory.h"
#include "common/ResourceManager.h"
#include "common/VarSystem.h"
#include "gfx/Font.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "ui/UIManager.h"
#include "ui/Window.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

CUIObject::CUIObject() = default;

CUIObject::~CUIObject()
{
    ForgetBoundObject(this, sizeof(CUIObject));
    ReleaseOwned();
    Remove();
}

void CUIObject::ReleaseFont()
{
    if (objFont && g_ResourceManager)
        g_ResourceManager->Release(objFont);
    objFont = nullptr;
}

void CUIObject::ReleaseOwned()
{
    ReleaseFont();
    delete[] objText;
    objText = nullptr;
    material.Release();
}

bool CUIObject::Create(const char* name, const rect& r)
{
    if (!name)
        return false;
    std::strncpy(objectName, name, NAME_SIZE - 1);
    objectName[NAME_SIZE - 1] = '\0';
    objRect = ClampUIRect(r);
    material.SetTextureLayer(0, TK_Texture2D, "", BASE_TEXTURE, 0.0f, 0.0f, 0.0f);
    material.EnableTextureLayer(0, true);
    return true;
}

void CUIObject::Destroy()
{
    ReleaseOwned();
}

void CUIObject::Tick(float seconds)
{
    frameTime = seconds;
    time += seconds;
}

void CUIObject::SetText(const char* text)
{
    delete[] objText;
    objText = nullptr;
    if (!text)
        return;
    const size_t length = std::strlen(text);
    objText = new (std::nothrow) char[length + 1];
    if (objText)
        std::memcpy(objText, text, length + 1);
}

bool CUIObject::SetFont(const char* name, int cellWidth, int cellHeight, int advance)
{
    ReleaseFont();
    if (!name || !g_ResourceManager)
        return false;
    // The font loader stops the engine when a font's texture does not load (the engine's
    // own fonts must); a script's font that is not there is only refused.
    const char* dir = g_VarSystem ? g_VarSystem->GetString("texdir") : "";
    if (g_FileManager && !g_FileManager->FileExistsIn(dir, name))
    {
        OutputPrintf(OUT_LOG, "UI object '%s': font '%s' not found\n", objectName, name);
        return false;
    }
    // A file that is there but no image (damaged, another kind) is as fatal to the loader:
    // its texture is loaded first, with the font's flags, and the font then finds it.
    g_ResourceManager->SetNextTextureFlags(true, false, true);
    CResource* texture = g_ResourceManager->LoadTexture2D(nullptr, name, true);
    if (!texture)
    {
        OutputPrintf(OUT_LOG, "UI object '%s': font '%s' is not a texture\n", objectName, name);
        return false;
    }
    objFont = static_cast<CFont*>(
        g_ResourceManager->LoadFont(nullptr, name, cellWidth, cellHeight, advance));
    g_ResourceManager->Release(texture);
    return objFont != nullptr;
}

void CUIObject::SetTextScale(float s)
{
    SetTextHorzScale(s);
    SetTextVertScale(s);
}

void CUIObject::SetTextVertScale(float s)
{
    // NaN counts as below the floor.
    textVertScale = !(s >= MIN_TEXT_SCALE) ? MIN_TEXT_SCALE : std::min(s, MAX_TEXT_SCALE);
}

void CUIObject::SetTextHorzScale(float s)
{
    textHorzScale = !(s >= MIN_TEXT_SCALE) ? MIN_TEXT_SCALE : std::min(s, MAX_TEXT_SCALE);
}

bool CUIObject::SetShader(const char* name)
{
    if (!name)
        return false;
    const bool bound = material.SetShader(name);
    material.LoadTextures();
    return bound;
}

bool CUIObject::SetShaderActiveTechique(const char* name)
{
    CShader* shader = material.GetShader();
    return shader && name && shader->SetActiveTechnique(name);
}

bool CUIObject::SetBaseTexture(const char* name)
{
    const bool set = material.SetLayerTextureByDesc(name, BASE_TEXTURE);
    material.LoadTextures();
    return set;
}

namespace
{
int ClampToInt(int64_t v)
{
    return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}
} // namespace

// Worked out in 64 bits: a long text, a large scale or a script's cell size spans more
// than an int; the origin is then kept in int's range.
point CUIObject::TextOrigin() const
{
    const int64_t n = objText ? int64_t(std::strlen(objText)) : 0;
    int64_t cw = 0, ch = 0, adv = 0;
    if (objFont)
    {
        cw = int64_t(double(objFont->glyphWidth) * textHorzScale);
        ch = int64_t(double(objFont->glyphHeight) * textVertScale);
        adv = int64_t(double(objFont->advance) * textHorzScale);
    }
    else if (g_UIManager)
    {
        int w = 0, h = 0;
        g_UIManager->GetCharCellSize(textHorzScale, textVertScale, &w, &h);
        cw = w;
        ch = h;
        adv = g_UIManager->GetCharAdvance(textHorzScale);
    }
    const int64_t x = objRect.pos.x, y = objRect.pos.y;
    const int64_t width = objRect.size.x, height = objRect.size.y;
    point at;
    if (vertTextAlignment == TEXTALIGN_Up)
        at.y = ClampToInt(y + ch);
    else if (vertTextAlignment == TEXTALIGN_Down)
        at.y = ClampToInt(y + height - ch);
    else
        at.y = ClampToInt(y + (height - ch) / 2);
    const int64_t span = (n - 1) * adv + cw;
    if (horzTextAlignment == TEXTALIGN_Left)
        at.x = ClampToInt(x);
    else if (horzTextAlignment == TEXTALIGN_Right && rightAlignExtraSpace)
    {
        const float left = float(x + width) - (float(span) + float(n) * textHorzScale + 5.0f);
        at.x = left <= float(INT_MIN) ? INT_MIN : left >= float(INT_MAX) ? INT_MAX : int(left);
    }
    else if (horzTextAlignment == TEXTALIGN_Right)
        at.x = ClampToInt(x + width - span);
    else
        at.x = ClampToInt(x + width / 2 - span / 2);
    return at;
}

void CUIObject::DrawQuads()
{
    CUIManager* ui = g_UIManager;
    // 1. The shader's passes over the rectangle.
    if (CShader* shader = material.GetShader())
    {
        // A technique that cannot begin draws nothing (and is not ended).
        if (!shader->Begin())
            return;
        const int passes = shader->GetNumPasses();
        for (int i = 0; i < passes; ++i)
        {
            shader->PreparePass(i);
            shader->BindPass(i);
            ui->SetColor(baseColor, false);
            ui->DrawQuad(objRect);
            shader->UnbindPass(i);
        }
        shader->End();
        return;
    }
    // 2. Else the base texture, when it is a 2D texture (animated ones included).
    const CTextureLayer* layer = material.GetTextureLayer(0);
    CTexture* texture = layer ? layer->texture : nullptr;
    if (!texture || !dynamic_cast<CTexture2d*>(texture))
        return;
    if (g_RenderDevice)
    {
        if (blendEnabled)
            g_RenderDevice->SetBlendFunc(GLenum(blendSrc), GLenum(blendDst), GL_FUNC_ADD);
        g_RenderDevice->SetBlendEnable(blendEnabled != 0);
    }
    ui->DrawTextureColor(objRect, texture, baseColor);
}

// The blend state that the base texture sets stays as it is after drawing.
void CUIObject::Draw()
{
    CUIManager* ui = g_UIManager;
    if (!ui)
        return;
    DrawQuads();
    ui->BeginClip(objRect);
    if (objText && *objText)
    {
        const point at = TextOrigin();
        ui->DrawTextFont(at.x, at.y, textHorzScale, textVertScale, objTextColor, objFont, objText);
    }
    ui->EndClip();
}

// ---- The UI manager's objects -----------------------------------------------------------

bool CUIManager::AddUIObject(CUIObject* object)
{
    // An object in a list already would be linked twice.
    if (!object || object->IsLinked())
        return false;
    uiObjects.AddTail(object);
    return true;
}

bool CUIManager::HasUIObject(const CUIObject* object) const
{
    for (CNode* n = uiObjects.GetHead(); n; n = n->GetNext())
        if (n == object)
            return true;
    return false;
}

CUIObject* CUIManager::RemoveUIObject(CUIObject* object)
{
    if (!object || !HasUIObject(object))
        return nullptr;
    object->Remove();
    return object;
}

void CUIManager::RemoveAllUIObjects()
{
    while (uiObjects.RemHead())
    {
    }
}

void CUIManager::TickUIObjects(float seconds)
{
    for (CNode* n = uiObjects.GetHead(); n; n = n->GetNext())
        static_cast<CUIObject*>(n)->Tick(seconds);
}

void CUIManager::BeginUIObjectsDraw()
{
    if (uiObjectDrawOpen)
        return;
    if (g_RenderDevice)
        g_RenderDevice->Begin2D();
    uiObjectDrawOpen = 1;
}

void CUIManager::EndUIObjectsDraw()
{
    uiObjectDrawOpen = 0;
}

void CUIManager::DrawUIObject(CUIObject* object)
{
    if (object)
        object->Draw();
}
