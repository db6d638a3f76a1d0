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
        FatalError(FATAL_OUT_OF_MEMORY, FONT_SOURCE, 48);
        return false;
    }
    texture->minFilter = texture->magFilter = GL_LINEAR;
    texture->ApplyTexParameters(true);

    const int count = columns * rows;
    listBase = glGenLists(count);
    if (listBase)
    {
        if (g_RenderDevice)
        {
            g_RenderDevice->SetActiveTextureUnit(0);
            g_RenderDevice->BindTexture(texture);
        }
        glBindTexture(GL_TEXTURE_2D, texture->glName);
        const float du = 1.0f / float(columns), dv = 1.0f / float(rows);
        for (int i = 0; i < count; ++i)
        {
            const int r = i / rows, c = i % columns;
            const float u0 = c * du, top = 1.0f - r * dv, bottom = top - dv;
            glNewList(listBase + GLuint(i), GL_COMPILE);
            glBegin(GL_QUADS);
            glTexCoord2f(u0, bottom);
            glVertex2i(0, glyphHeight);
            glTexCoord2f(u0 + du, bottom);
            glVertex2i(glyphWidth, glyphHeight);
            glTexCoord2f(u0 + du, top);
            glVertex2i(glyphWidth, 0);
            glTexCoord2f(u0, top);
            glVertex2i(0, 0);
            glEnd();
            glTranslatef(float(advance), 0.0f, 0.0f);
            glEndList();
        }
        if (g_RenderDevice)
            g_RenderDevice->BindTexture(nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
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
        glDeleteLists(listBase, columns * rows);
    listBase = 0;
    loaded = 0;
}

GLuint CFont::Bind()
{
    if (!loaded && !Load())
        return 0;
    if (!listBase)
        return 0;
    if (g_RenderDevice)
    {
        g_RenderDevice->SetActiveTextureUnit(0);
        g_RenderDevice->BindTexture(texture);
    }
    glBindTexture(GL_TEXTURE_2D, texture ? texture->glName : 0);
    glListBase(listBase - GLuint(firstChar));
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
        glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(x, y, 0.0f);
    glScalef(sx, sy, 1.0f);
    glColor4f(colour[0], colour[1], colour[2], colour[3]);
    if (g_RenderDevice)
    {
        g_RenderDevice->SetBlendEnable(true);
        g_RenderDevice->SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
    }
    else
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glCallLists(GLsizei(std::strlen(text)), GL_UNSIGNED_BYTE, text);
    if (g_RenderDevice)
    {
        g_RenderDevice->BindTexture(nullptr);
        g_RenderDevice->SetBlendEnable(false);
    }
    else
    {
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopMatrix();
}
