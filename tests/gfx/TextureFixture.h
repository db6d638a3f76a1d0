// Textures on the device's window (Xvfb): a resource manager with the renderer's
// factories, a texture folder in the private data tree, and the readers a test needs
// (levels and parameters of a GL texture, the window's pixels).
#pragma once

#include "DeviceFixture.h"
#include "test_image_builders.h"

#include "common/GameConsole.h"
#include "common/ResourceManager.h"
#include "gfx/Font.h"
#include "gfx/LookupTextures.h"
#include "gfx/Texture.h"
#include "gfx/TextureFactory.h"

#include <fstream>
#include <png.h>

using namespace imagetest;

class TextureGL : public DeviceFixture
{
protected:
    void Configure() override { SetVar("img_compress", "0"); }
    void SetUp() override
    {
        DeviceFixture::SetUp();
        g_RenderDevice = &device;
        g_ResourceManager = &manager;
        RegisterTextureResources(&manager);
        core.varSystem.CreateVar("gl_texturefilter", "Trilinear", 0, nullptr);
        dir.MakeDir("textures");
    }
    void TearDown() override
    {
        manager.DeleteAll();
        UnregisterTextureResources(&manager);
        g_ResourceManager = nullptr;
        g_RenderDevice = nullptr;
        DeviceFixture::TearDown();
    }
    void WriteTexture(const std::string& name, const Bytes& bytes)
    {
        dir.WriteFile("textures/" + name, ToString(bytes));
    }
    // A parameter of the texture's GL object (GL_TEXTURE_MIN_FILTER and the like).
    static GLint Parameter(const CTexture* texture, GLenum what)
    {
        GLint v = -1;
        glBindTexture(texture->target, texture->glName);
        glGetTexParameteriv(texture->target, what, &v);
        glBindTexture(texture->target, 0);
        return v;
    }
    static GLint Level(GLenum target, int level, GLenum what)
    {
        GLint v = -1;
        glGetTexLevelParameteriv(target, level, what, &v);
        return v;
    }
    CTexture2d* Load2D(const char* name)
    {
        return static_cast<CTexture2d*>(manager.LoadTexture2D(nullptr, name, false));
    }

    CResourceManager manager;
};

class FontGL : public TextureGL
{
protected:
    void SetUp() override
    {
        TextureGL::SetUp();
        std::ifstream in(std::string(TNH_SOURCE_DIR) + "/data/textures/font_game.tga",
                         std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        dir.WriteFile("textures/font_game.tga", bytes);
        // Earlier tests in this process may leave GL state (polygon mode, masks, texture
        // environments) behind the cache's back on the shared context: make GL match the
        // cache again.
        device.ResetStateCache();
        if (g_GL.BlendEquationEXT)
            g_GL.BlendEquationEXT(GL_FUNC_ADD); // the reset does not write the equation
        for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
            glDisable(gen);
        for (int unit = 1; unit >= 0; --unit)
        {
            device.SetActiveTextureUnit(unit);
            device.SetTextureEnvMode(TEXENV_ADD);
            device.SetTextureEnvMode(TEXENV_MODULATE);
        }
    }
    // The window's pixels, bottom row first, as RGB.
    Bytes ReadWindow()
    {
        const int w = device.GetWidth(), h = device.GetHeight();
        Bytes pixels(size_t(w) * h * 3);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // Whether window pixel (x, y from the top) is lit.
    bool Lit(const Bytes& window, int x, int y)
    {
        const int w = device.GetWidth(), h = device.GetHeight();
        return window[(size_t(h - 1 - y) * w + x) * 3] > 128;
    }
};
