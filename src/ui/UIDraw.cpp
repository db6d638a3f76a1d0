// The UI manager's drawing primitives, its textured style and its sounds. Rectangles,
// points and sizes arrive in the 640 x 480 UI space and are converted to screen pixels
// by truncating x * scaleX and y * scaleY toward zero; a width or height is converted by
// itself, never as the difference of converted edges. Everything is immediate-mode GL in
// the render device's 2D set-up, with texture units, bindings and blending through the
// device's state cache.
#include "ui/UIManager.h"

#include "audio/AudioDevice.h"
#include "audio/AudioSource.h"
#include "common/ResourceManager.h"
#include "gfx/Font.h"
#include "gfx/RenderDevice.h"
#include "gfx/Texture.h"
#include "gfx/TextureAnim.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>

namespace
{
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kThreeHalfPi = 4.712389f;
constexpr float kTwoPi = 6.2831855f;
// Where the nine-slice box cuts its texture.
constexpr float kSliceLow = 0.125f;
constexpr float kSliceHigh = 0.875f;
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// A textured quad from (x0, y0) at the top left to (x1, y1); t grows upward.
void TexturedQuad(int x0, int y0, int x1, int y1, float s0, float t0, float s1, float t1)
{
    glTexCoord2f(s0, t1);
    glVertex2i(x0, y0);
    glTexCoord2f(s1, t1);
    glVertex2i(x1, y0);
    glTexCoord2f(s1, t0);
    glVertex2i(x1, y1);
    glTexCoord2f(s0, t0);
    glVertex2i(x0, y1);
}

void TickIfAnimated(CTexture* texture, float seconds)
{
    if (auto* anim = dynamic_cast<CTextureAnim2d*>(texture))
        anim->Tick(seconds);
}

void SetBlend(bool on)
{
    if (!g_RenderDevice)
        return;
    if (on)
        g_RenderDevice->SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
    g_RenderDevice->SetBlendEnable(on);
}

bool BlendIsOn()
{
    return g_RenderDevice && g_RenderDevice->GetRenderState() &&
           g_RenderDevice->GetRenderState()->blendEnabled;
}
} // namespace

void CUIManager::SetBlend(bool on)
{
    ::SetBlend(on);
}

// ---- State ----------------------------------------------------------------------------

void CUIManager::SetColor(const float colour[4], bool pulse)
{
    glColor4f(colour[0], colour[1], colour[2], pulse ? GetPulseAlpha() : colour[3]);
}

void CUIManager::SetLineWidth(float width)
{
    glLineWidth(width);
}

void CUIManager::BeginClip(const rect& r)
{
    GLint viewport[4] = {0, 0, screenWidth, screenHeight};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int x = ToScreenX(r.pos.x), y = ToScreenY(r.pos.y);
    const int w = ToScreenX(r.size.x), h = ToScreenY(r.size.y);
    glScissor(x, int(viewport[3] - viewport[1]) - h - y, w, h);
    glEnable(GL_SCISSOR_TEST);
    // What shows of the 2D space of Begin2D: the box, within the viewport it spans. GL
    // refuses a box of negative size and keeps the one before, unknown here.
    clipping = w >= 0 && h >= 0;
    textClip.left = std::max(float(x), 0.0f);
    textClip.top = std::max(float(y), 0.0f);
    textClip.right = std::min(float(x) + float(w), float(viewport[2]));
    textClip.bottom = std::min(float(y) + float(h), float(viewport[3]));
}

void CUIManager::EndClip()
{
    glDisable(GL_SCISSOR_TEST);
    clipping = 0;
}

// ---- Shapes ---------------------------------------------------------------------------

void CUIManager::QuadCorners(const rect& r, int extra, int* x0, int* y0, int* x1, int* y1) const
{
    // At scale 1 the far edges lie on x + width and y + height; at any other scale one
    // pixel further, so that neighbouring boxes leave no gap after truncation.
    const int one = scaleX == 1.0f ? 1 : 0;
    *x0 = ToScreenX(r.pos.x);
    *y0 = ToScreenY(r.pos.y);
    *x1 = *x0 + ToScreenX(r.size.x) - one + 1 + extra;
    *y1 = *y0 + ToScreenY(r.size.y) - one + 1 + extra;
}

void CUIManager::DrawLine(const point& a, const point& b, bool convert)
{
    glBegin(GL_LINES);
    if (convert)
    {
        glVertex2i(ToScreenX(a.x), ToScreenY(a.y));
        glVertex2i(ToScreenX(b.x), ToScreenY(b.y));
    }
    else
    {
        glVertex2i(a.x, a.y);
        glVertex2i(b.x, b.y);
    }
    glEnd();
}

void CUIManager::DrawRect(const rect& r, bool filled)
{
    int x0, y0, x1, y1;
    QuadCorners(r, 0, &x0, &y0, &x1, &y1);
    if (filled)
    {
        glBegin(GL_TRIANGLE_STRIP);
        glVertex2i(x0, y1);
        glVertex2i(x0, y0);
        glVertex2i(x1, y1);
        glVertex2i(x1, y0);
    }
    else
    {
        glBegin(GL_LINE_LOOP);
        glVertex2i(x0, y0);
        glVertex2i(x0, y1);
        glVertex2i(x1, y1);
        glVertex2i(x1, y0);
    }
    glEnd();
}

void CUIManager::DrawTriangle(const point& a, const point& b, const point& c, bool filled)
{
    glBegin(filled ? GL_TRIANGLES : GL_LINE_LOOP);
    for (const point* p : {&a, &b, &c})
        glVertex2i(ToScreenX(p->x), ToScreenY(p->y));
    glEnd();
}

void CUIManager::DrawPartialDisc(const point& centre, float radius, float startAngle,
                                 float endAngle, int slices, bool filled)
{
    if (!quadric)
        return;
    const float cx = float(ToScreenX(centre.x)), cy = float(ToScreenY(centre.y));
    const float r = radius * scaleX;
    float inner = 0.0f, outer = r;
    if (!filled)
    {
        GLfloat width = 1.0f;
        glGetFloatv(GL_LINE_WIDTH, &width);
        inner = r - width / 2.0f;
        outer = r + width / 2.0f;
    }
    // The ring (or fan) is issued here, as the quadric's partial disk lays it out: angles
    // from the top clockwise, one loop; without the quadric's matrix and attribute
    // round trips, which cost more than the disc itself.
    const float start = startAngle + kHalfPi, sweep = endAngle - startAngle;
    const int n = slices > 0 ? slices : 1;
    if (inner > 0.0f)
    {
        glBegin(GL_QUAD_STRIP);
        for (int i = 0; i <= n; ++i)
        {
            const float a = start + sweep * float(i) / float(n);
            const float sa = std::sin(a), ca = std::cos(a);
            glVertex2f(cx + outer * sa, cy + outer * ca);
            glVertex2f(cx + inner * sa, cy + inner * ca);
        }
        glEnd();
        return;
    }
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(cx, cy);
    for (int i = 0; i <= n; ++i)
    {
        const float a = start + sweep * float(i) / float(n);
        glVertex2f(cx + outer * std::sin(a), cy + outer * std::cos(a));
    }
    glEnd();
}

void CUIManager::DrawDisc(const point& centre, float radius, int slices, bool filled)
{
    DrawPartialDisc(centre, radius, 0.0f, kTwoPi, slices, filled);
}

void CUIManager::DrawRoundRect(const rect& r, int radius, bool filled)
{
    const int x = r.pos.x, y = r.pos.y, w = r.size.x, h = r.size.y;
    const float fr = float(radius);
    DrawPartialDisc(point(x + radius, y + radius), fr, kHalfPi, kPi, 7, filled);
    DrawPartialDisc(point(x + w - radius, y + radius), fr, 0.0f, kHalfPi, 7, filled);
    DrawPartialDisc(point(x + radius, y + h - radius), fr, kPi, kThreeHalfPi, 7, filled);
    DrawPartialDisc(point(x + w - radius, y + h - radius), fr, kThreeHalfPi, kTwoPi, 7, filled);
    if (filled)
    {
        DrawRect(rect(point(x + radius, y), point(x + w - radius, y + radius)), true);
        DrawRect(rect(point(x + radius, y + h - radius), point(x + w - radius, y + h)), true);
        DrawRect(rect(point(x, y + radius), point(x + w, y + h - radius)), true);
        return;
    }
    DrawLine(point(x + radius, y), point(x + w - radius, y), true);
    DrawLine(point(x + radius, y + h), point(x + w - radius, y + h), true);
    DrawLine(point(x, y + radius), point(x, y + h - radius), true);
    DrawLine(point(x + w, y + radius), point(x + w, y + h - radius), true);
}

// ---- Text -----------------------------------------------------------------------------

// The one place texts reach the glyphs.
void CUIManager::DrawFontText(int x, int y, float sx, float sy, const float colour[4], CFont* font,
                              const char* text)
{
    if (!text)
        return;
    if (!font)
        font = uiFont;
    if (!font)
        return;
    const bool blend = BlendIsOn();
    if (g_RenderDevice)
        g_RenderDevice->SetTextColor(colour[0], colour[1], colour[2], colour[3]);
    DrawFontString(font, float(ToScreenX(x)), float(ToScreenY(y)), sx, sy, text, colour,
                   clipping ? &textClip : nullptr);
    // The glyphs switch blending off after them; the windows drawn next expect it as it was.
    SetBlend(blend);
}

void CUIManager::DrawText(int x, int y, float scaleXText, float scaleYText, const float colour[4],
                          const char* text)
{
    DrawFontText(x, y, scaleX * scaleXText, scaleY * scaleYText, colour, nullptr, text);
}

void CUIManager::DrawTextFont(int x, int y, float scaleXText, float scaleYText,
                              const float colour[4], CFont* font, const char* text)
{
    DrawFontText(x, y, scaleX * scaleXText, scaleY * scaleYText, colour, font, text);
}

void CUIManager::PrintText(int x, int y, const float colour[4], const char* format, ...)
{
    char text[TEXT_BUFFER];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format ? format : "", args);
    va_end(args);
    DrawFontText(x, y, scaleX, scaleY, colour, nullptr, text);
}

void CUIManager::PrintTextScaled(int x, int y, float scaleXText, float scaleYText,
                                 const float colour[4], const char* format, ...)
{
    char text[TEXT_BUFFER];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format ? format : "", args);
    va_end(args);
    DrawFontText(x, y, scaleX * scaleXText, scaleY * scaleYText, colour, nullptr, text);
}

void CUIManager::PrintTextFont(int x, int y, float scaleXText, float scaleYText,
                               const float colour[4], CFont* font, const char* format, ...)
{
    char text[TEXT_BUFFER];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format ? format : "", args);
    va_end(args);
    DrawFontText(x, y, scaleX * scaleXText, scaleY * scaleYText, colour, font, text);
}

void CUIManager::GetCharCellSize(float scaleXText, float scaleYText, int* width, int* height) const
{
    if (width)
        *width = int(float(FONT_CELL) * scaleXText);
    if (height)
        *height = int(float(FONT_CELL) * scaleYText);
}

// ---- Textures -------------------------------------------------------------------------

void CUIManager::BindForQuad(CTexture* texture)
{
    if (!g_RenderDevice)
        return;
    g_RenderDevice->SetActiveTextureUnit(0);
    g_RenderDevice->BindTexture(texture);
    g_RenderDevice->DisableHigherTextureUnits();
}

void CUIManager::DrawQuad(const rect& r)
{
    int x0, y0, x1, y1;
    QuadCorners(r, 0, &x0, &y0, &x1, &y1);
    glBegin(GL_QUADS);
    TexturedQuad(x0, y0, x1, y1, 0.0f, 0.0f, 1.0f, 1.0f);
    glEnd();
}

void CUIManager::DrawTexture(const rect& r, CTexture* texture, const float colour[4], bool blend)
{
    if (!texture)
        return;
    TickIfAnimated(texture, lastStep);
    BindForQuad(texture);
    if (blend)
        SetBlend(true);
    SetColor(colour, false);
    DrawQuad(r);
    if (g_RenderDevice)
        g_RenderDevice->BindTexture(nullptr);
    if (blend)
        SetBlend(false);
}

void CUIManager::DrawTextureWhite(const rect& r, CTexture* texture, bool blend)
{
    DrawTexture(r, texture, kWhite, blend);
}

void CUIManager::DrawTextureColor(const rect& r, CTexture* texture, const float colour[4])
{
    if (!texture)
        return;
    TickIfAnimated(texture, lastStep);
    BindForQuad(texture);
    SetColor(colour, false);
    DrawQuad(r);
    if (g_RenderDevice)
        g_RenderDevice->BindTexture(nullptr);
}

void CUIManager::NineSlice(const rect& r, CTexture* texture, bool openTop)
{
    BindForQuad(texture);
    const bool blend = blendTexturedBoxes != 0;
    SetBlend(blend);
    SetColor(kWhite, false);

    const int L = ToScreenX(r.pos.x + 2), T = ToScreenY(r.pos.y + 2);
    const int R = ToScreenX(r.pos.x + r.size.x - 2), B = ToScreenY(r.pos.y + r.size.y - 2);
    const int cw = int(2.0f * scaleX), ch = int(2.0f * scaleY);
    const float lo = kSliceLow, hi = kSliceHigh;
    glBegin(GL_QUADS);
    // Corners.
    if (openTop)
    {
        // The outline turns outward: each top corner sits outside the box with the
        // other top corner's piece.
        TexturedQuad(L - 2 * cw, T - ch, L, T + ch, hi, hi, 1.0f, 1.0f);
        TexturedQuad(R, T - ch, R + 2 * cw, T + ch, 0.0f, hi, lo, 1.0f);
    }
    else
    {
        TexturedQuad(L - cw, T - ch, L + cw, T + ch, 0.0f, hi, lo, 1.0f);
        TexturedQuad(R - cw, T - ch, R + cw, T + ch, hi, hi, 1.0f, 1.0f);
    }
    TexturedQuad(L - cw, B - ch, L + cw, B + ch, 0.0f, 0.0f, lo, lo);
    TexturedQuad(R - cw, B - ch, R + cw, B + ch, hi, 0.0f, 1.0f, lo);
    // Edges.
    if (!openTop)
        TexturedQuad(L + cw, T - ch, R - cw, T + ch, lo, hi, hi, 1.0f);
    TexturedQuad(L + cw, B - ch, R - cw, B + ch, lo, 0.0f, hi, lo);
    TexturedQuad(L - cw, T + ch, L + cw, B - ch, 0.0f, lo, lo, hi);
    TexturedQuad(R - cw, T + ch, R + cw, B - ch, hi, lo, 1.0f, hi);
    // Centre.
    TexturedQuad(L + cw, T + ch, R - cw, B - ch, lo, lo, hi, hi);
    glEnd();

    if (g_RenderDevice)
        g_RenderDevice->BindTexture(nullptr);
    if (blend)
        SetBlend(false);
}

void CUIManager::DrawBorderBox(const rect& r, int kind, bool openTop)
{
    CTexture* texture = styleTextures[kind == 1 ? UITEX_BorderBoxRollOver : UITEX_BorderBox];
    if (texture)
        NineSlice(r, texture, openTop);
}

void CUIManager::DrawBackgroundBox(const rect& r, bool translucent, CTexture* texture)
{
    if (!texture)
        texture = styleTextures[translucent ? UITEX_BackgroundBoxTrans : UITEX_BackgroundBox];
    if (texture)
        NineSlice(r, texture, false);
}

void CUIManager::DrawArrowTexture(const rect& r, int direction, bool rollOver)
{
    static const int kSlots[4][2] = {
        {UITEX_ArrowUp, UITEX_ArrowUpRollOver},
        {UITEX_ArrowDown, UITEX_ArrowDownRollOver},
        {UITEX_ArrowLeft, UITEX_ArrowLeftRollOver},
        {UITEX_ArrowRight, UITEX_ArrowRightRollOver},
    };
    if (direction < 0 || direction > 3)
        return;
    CTexture* texture = styleTextures[kSlots[direction][rollOver ? 1 : 0]];
    if (!texture)
        return;
    BindForQuad(texture);
    const bool blend = blendTexturedBoxes != 0;
    if (blend)
        SetBlend(true);
    SetColor(kWhite, false);
    DrawQuad(r);
    if (g_RenderDevice)
        g_RenderDevice->BindTexture(nullptr);
    if (blend)
        SetBlend(false);
}

float CUIManager::GetEffectAspect() const
{
    // A whole-number quotient: 640 x 480 and 800 x 600 both give 1.
    return screenHeight > 0 ? float(screenWidth / screenHeight) : 1.0f;
}

void CUIManager::DrawEffect(int kind, const rect& r, CTexture* texture)
{
    if (!texture || !quadric)
        return;
    effectAngle += 3.0f * lastStep;
    const int x = ToScreenX(r.pos.x), y = ToScreenY(r.pos.y);
    const int w = ToScreenX(r.size.x), h = ToScreenY(r.size.y);
    if (g_RenderDevice)
    {
        g_RenderDevice->SetRenderTarget(nullptr, false);
        g_RenderDevice->BindShader(nullptr);
    }
    glViewport(x, screenHeight - h - y, w, h);
    TickIfAnimated(texture, lastStep);
    BindForQuad(texture);

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(145.0, GetEffectAspect(), 0.001, 4096.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -6.0f);
    if (kind == BDT_Effect2)
    {
        glTranslatef(0.0f, 0.0f, 6.0f);
        glRotatef(effectAngle / 1.3f, 1.0f, 0.0f, 0.0f);
        glRotatef(effectAngle * 0.5f, 0.0f, 1.0f, 0.0f);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        gluSphere(quadric, 1.1, 32, 32);
        glPopAttrib();
    }
    else
    {
        glTranslatef(0.0f, 0.0f, -1.0f);
        glRotatef(effectAngle * 0.5f, 1.0f, 0.0f, 0.0f);
        glRotatef(effectAngle / 3.0f, 0.0f, 1.0f, 0.0f);
        // Each face: its outward normal and four corners, counter-clockwise from outside.
        static const float kFaces[6][3] = {{0, 0, 1},  {0, 0, -1}, {0, 1, 0},
                                           {0, -1, 0}, {1, 0, 0},  {-1, 0, 0}};
        glBegin(GL_QUADS);
        for (const auto& n : kFaces)
        {
            // Two axes spanning the face.
            const float u[3] = {n[1] != 0 || n[2] != 0 ? 1.0f : 0.0f, 0.0f,
                                n[0] != 0 ? 1.0f : 0.0f};
            const float v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2],
                                n[0] * u[1] - n[1] * u[0]};
            static const float kCorners[4][4] = {
                {-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
            glNormal3f(n[0], n[1], n[2]);
            for (const auto& c : kCorners)
            {
                glTexCoord2f(c[2], c[3]);
                glVertex3f(n[0] + c[0] * u[0] + c[1] * v[0], n[1] + c[0] * u[1] + c[1] * v[1],
                           n[2] + c[0] * u[2] + c[1] * v[2]);
            }
        }
        glEnd();
    }
    glViewport(0, 0, screenWidth, screenHeight);
    if (g_RenderDevice)
        g_RenderDevice->BindTexture(nullptr);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// ---- The textured style ---------------------------------------------------------------

bool CUIManager::SetStyleTexture(int slot, const char* name)
{
    if (slot < 0 || slot >= UITEX_COUNT)
        return false;
    if (styleTextures[slot] && g_ResourceManager)
        g_ResourceManager->ReleaseTexture(styleTextures[slot]);
    styleTextures[slot] = nullptr;
    if (!name)
        return true;
    if (!g_ResourceManager)
        return false;
    // Not compressed, no normal map, never downsized; plain linear filtering.
    g_ResourceManager->SetNextTextureFlags(false, false, true);
    styleTextures[slot] =
        static_cast<CTexture*>(g_ResourceManager->LoadTexture2D(nullptr, name, true));
    return styleTextures[slot] != nullptr;
}

CTexture* CUIManager::GetStyleTexture(int slot) const
{
    return slot >= 0 && slot < UITEX_COUNT ? styleTextures[slot] : nullptr;
}

void CUIManager::ReleaseStyleTextures()
{
    for (int i = 0; i < UITEX_COUNT; ++i)
        SetStyleTexture(i, nullptr);
}

bool CUIManager::SetTexturedUIStyle(bool on)
{
    if (!on)
        ReleaseStyleTextures();
    texturedStyle = on;
    return true;
}

// ---- Sounds ---------------------------------------------------------------------------

bool CUIManager::SetSound(int slot, const char* name)
{
    if (slot < 0 || slot >= UISND_COUNT)
        return false;
    if (sounds[slot] && g_AudioDevice)
        g_AudioDevice->DestroySource(sounds[slot]);
    sounds[slot] = nullptr;
    if (!name)
        return true;
    if (!g_AudioDevice)
        return false;
    sounds[slot] = g_AudioDevice->CreateSource(nullptr, name);
    if (!sounds[slot])
        return false;
    sounds[slot]->SetRelative(true);
    return true;
}

CAudioSource* CUIManager::GetSound(int slot) const
{
    return slot >= 0 && slot < UISND_COUNT ? sounds[slot] : nullptr;
}

void CUIManager::ReleaseSounds()
{
    for (int i = 0; i < UISND_COUNT; ++i)
        SetSound(i, nullptr);
}

bool CUIManager::PlaySound(int slot)
{
    if (slot >= 0 && slot < UISND_COUNT)
        ++soundRequests[slot];
    CAudioSource* source = GetSound(slot);
    return source && g_AudioDevice && g_AudioDevice->PlaySource(source, SOUND_PRIORITY, 0.0f);
}
