#include "gfx/Font.h"

#include "common/Messages.h"
#include "common/ResourceManager.h"
#include "gfx/GLDispatch.h"
#include "gfx/RenderDevice.h"
#include "gfx/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

static const char* const FONT_SOURCE = "..\\gfx\\Font";

bool CFont::Load()
{
    if (!HasPath())
        return false;
    Unload();
    if (g_ResourceManager)
    {
        // Compressible, no normal map, never downsized.
        g_ResourceManager->SetNextTextureFlags(true, false, true);
        texture = static_cast<CTexture2d*>(g_ResourceManager->LoadTexture2D(path, name, true));
    }
    if (!texture)
    {
        // The fatal error names no file: the log says which one and why first (the image
        // loader has logged the reason just before).
        OutputPrintf(OUT_LOG, "Font '%s%s': its texture could not be loaded%s\n", path, name,
                     g_ResourceManager ? "" : " (no resource manager)");
        FatalError(FATAL_OUT_OF_MEMORY, FONT_SOURCE, 48);
        return false;
    }
    texture->minFilter = texture->magFilter = GL_LINEAR;
    texture->ApplyTexParameters(true);

    const int count = columns * rows;
    listBase = g_GL.GenLists(count);
    if (listBase)
    {
        texture->Bind();
        const float du = 1.0f / float(columns), dv = 1.0f / float(rows);
        for (int i = 0; i < count; ++i)
        {
            const int r = i / rows, c = i % columns;
            const float u0 = c * du, top = 1.0f - r * dv, bottom = top - dv;
            g_GL.NewList(listBase + GLuint(i), GL_COMPILE);
            g_GL.Begin(GL_QUADS);
            g_GL.TexCoord2f(u0, bottom);
            g_GL.Vertex2i(0, glyphHeight);
            g_GL.TexCoord2f(u0 + du, bottom);
            g_GL.Vertex2i(glyphWidth, glyphHeight);
            g_GL.TexCoord2f(u0 + du, top);
            g_GL.Vertex2i(glyphWidth, 0);
            g_GL.TexCoord2f(u0, top);
            g_GL.Vertex2i(0, 0);
            g_GL.End();
            g_GL.Translatef(float(advance), 0.0f, 0.0f);
            g_GL.EndList();
        }
        texture->Unbind();
    }
    loaded = 1;
    return true;
}

void CFont::Unload()
{
    if (!loaded)
        return;
    if (texture && g_ResourceManager)
        g_ResourceManager->ReleaseTexture(texture);
    texture = nullptr;
    if (listBase)
        g_GL.DeleteLists(listBase, columns * rows);
    listBase = 0;
    loaded = 0;
}

GLuint CFont::Bind()
{
    if (!loaded && !Load())
        return 0;
    if (!listBase)
        return 0;
    if (texture)
        texture->Bind();
    else
        g_GL.BindTexture(GL_TEXTURE_2D, 0);
    g_GL.ListBase(listBase - GLuint(firstChar));
    return listBase;
}

namespace
{
// The bytes of the text whose glyphs can touch the clip: [*first, *first + *count). The
// glyph of byte i is the cell [x + i * step, x + i * step + width] by [y, y + height]
// (scaled), because every byte has a display list that moves the pen by the advance; a
// font without a list for some byte value leaves the pen where it was for that byte, so
// there only whole lines are skipped.
void ClipText(const CFont& font, float x, float y, float sx, float sy, const char* text,
              const FontClip& clip, size_t* first, size_t* count)
{
    *first = 0;
    *count = 0;
    const double height = double(sy) * font.glyphHeight;
    const double top = std::min<double>(y, y + height), bottom = std::max<double>(y, y + height);
    if (bottom < clip.top - FontClip::MARGIN || top > clip.bottom + FontClip::MARGIN)
        return;
    const double step = double(sx) * font.advance, width = double(sx) * font.glyphWidth;
    const int lists = font.columns * font.rows;
    const bool everyByte = font.firstChar <= 1 && 255 - font.firstChar < lists;
    if (!everyByte || !(step > 0.0) || width < 0.0)
    {
        *count = std::strlen(text);
        return;
    }
    // Indices far outside any text are cut to a bound that strnlen and the translation
    // still handle exactly.
    const double limit = double(1ull << 40);
    const double from = std::floor((clip.left - FontClip::MARGIN - width - x) / step);
    const double to = std::ceil((clip.right + FontClip::MARGIN - x) / step);
    if (!(to >= 0.0) || from >= limit)
        return;
    const size_t lo = from > 0.0 ? size_t(from) : 0;
    const size_t hi = size_t(std::min(to, limit));
    const size_t length = strnlen(text, hi + 1);
    if (length > lo)
    {
        *first = lo;
        *count = length - lo;
    }
}
} // namespace

void DrawFontString(CFont* font, float x, float y, float sx, float sy, const char* text,
                    const float colour[4], const FontClip* clip)
{
    if (!text || !font || !font->Bind())
        return;
    size_t first = 0, count = 0;
    if (clip)
        ClipText(*font, x, y, sx, sy, text, *clip, &first, &count);
    else
        count = std::strlen(text);
    // The device's cache enables the texture target when it binds; without a device the
    // font binds and enables it directly.
    if (g_RenderDevice)
        g_RenderDevice->DisableHigherTextureUnits();
    else
        g_GL.Enable(GL_TEXTURE_2D);
    g_GL.MatrixMode(GL_MODELVIEW);
    g_GL.PushMatrix();
    g_GL.LoadIdentity();
    g_GL.Translatef(x, y, 0.0f);
    g_GL.Scalef(sx, sy, 1.0f);
    // The pen where the first drawn glyph starts, as the skipped ones would have left it.
    if (first > 0)
        g_GL.Translatef(float(double(first) * font->advance), 0.0f, 0.0f);
    g_GL.Color4f(colour[0], colour[1], colour[2], colour[3]);
    if (g_RenderDevice)
    {
        g_RenderDevice->SetBlendEnable(true);
        g_RenderDevice->SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
    }
    else
    {
        g_GL.Enable(GL_BLEND);
        g_GL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    if (count > 0)
        g_GL.CallLists(GLsizei(count), GL_UNSIGNED_BYTE, text + first);
    if (font->texture)
        font->texture->Unbind();
    if (g_RenderDevice)
        g_RenderDevice->SetBlendEnable(false);
    else
    {
        g_GL.Disable(GL_BLEND);
        g_GL.Disable(GL_TEXTURE_2D);
    }
    g_GL.PopMatrix();
}
