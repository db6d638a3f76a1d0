#include "gfx/Font.h"

#include "common/Messages.h"
#include "common/ResourceManager.h"
#include "gfx/GLDispatch.h"
#include "gfx/RenderDevice.h"
#include "gfx/Texture.h"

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

void DrawFontString(CFont* font, float x, float y, float sx, float sy, const char* text,
                    const float colour[4])
{
    if (!text || !font || !font->Bind())
        return;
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
    g_GL.CallLists(GLsizei(std::strlen(text)), GL_UNSIGNED_BYTE, text);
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
