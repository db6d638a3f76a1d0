// The billboard's drawing on a GL window (Xvfb and Mesa in the test run), read back from
// the framebuffer: a 2 x 2 texture of four colours shows which texture corner lands on
// which quad corner, and the blending, depth and polygon states show in the pixels.
#include "gfx/GLDispatch.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "platform/GLWindow.h"
#include "world/Billboard.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace
{
constexpr int SIZE = 64;
// Texels by (s, t): red (0, 0), green (1, 0), blue (0, 1), white (1, 1).
const unsigned char TEXELS[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

GLenum HookTarget(const CTexture* texture)
{
    return texture->target;
}
GLuint HookName(const CTexture* texture)
{
    return texture->glName;
}

int s_quads = 0;
void (*s_begin)(GLenum) = nullptr;
void CountingBegin(GLenum mode)
{
    if (mode == GL_QUADS)
        ++s_quads;
    s_begin(mode);
}

struct Rgb
{
    int r, g, b;
};

class CBillboardDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0 || !SDL_SetVideoMode(SIZE, SIZE, 0, SDL_OPENGL))
            GTEST_SKIP() << "no GL window: " << SDL_GetError();
        platform::KeepGLDriverLoaded();
        window = true;
        TextureBindingHooks hooks;
        hooks.target = HookTarget;
        hooks.name = HookName;
        CRenderDevice::SetTextureBindingHooks(hooks);
        g_RenderDevice = &device;
        device.ResetStateCache();
        device.SetDepthTestEnable(false);
        device.SetCullMode(0);
        glDisable(GL_LIGHTING);
        glViewport(0, 0, SIZE, SIZE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-10, 10, -10, 10, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();

        glGenTextures(1, &texture.glName);
        glBindTexture(GL_TEXTURE_2D, texture.glName);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, TEXELS);
        glBindTexture(GL_TEXTURE_2D, 0);
        texture.target = GL_TEXTURE_2D;

        // A 10 x 10 quad facing the view at the origin covers the window's middle half.
        board.viewRight = vector3(1, 0, 0);
        board.viewUp = vector3(0, 1, 0);
        board.material.GetTextureLayer(0)->texture = &texture;
    }
    void TearDown() override
    {
        if (!window)
            return;
        board.material.GetTextureLayer(0)->texture = nullptr;
        device.ResetStateCache();
        glDeleteTextures(1, &texture.glName);
        texture.glName = 0;
        g_RenderDevice = nullptr;
        CRenderDevice::SetTextureBindingHooks(TextureBindingHooks());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    static void Clear(float grey)
    {
        glClearColor(grey, grey, grey, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The colour at a point of the view (-10 .. 10 on both axes).
    static Rgb At(float x, float y)
    {
        glFinish();
        unsigned char rgba[4] = {};
        glReadPixels(int((x + 10) * SIZE / 20), int((y + 10) * SIZE / 20), 1, 1, GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
    static void ExpectColour(float x, float y, Rgb want, const char* what)
    {
        Rgb got = At(x, y);
        EXPECT_NEAR(got.r, want.r, 2) << what;
        EXPECT_NEAR(got.g, want.g, 2) << what;
        EXPECT_NEAR(got.b, want.b, 2) << what;
    }
    static bool DepthWrites()
    {
        GLboolean mask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        return mask == GL_TRUE;
    }

    bool window = false;
    CRenderDevice device;
    CTexture2d texture;
    CBillboard board;
};
} // namespace

TEST_F(CBillboardDraw, FixedFunctionQuadShowsTheTextureCornersInPlace)
{
    Clear(0);
    glColor4f(0.2f, 0.2f, 0.2f, 1);
    board.Render();
    // Full bright: white, so the texels come through unmodulated; (1, 1) is the top right.
    ExpectColour(4, 4, {255, 255, 255}, "top right");
    ExpectColour(-4, 4, {0, 0, 255}, "top left");
    ExpectColour(-4, -4, {255, 0, 0}, "bottom left");
    ExpectColour(4, -4, {0, 255, 0}, "bottom right");
    ExpectColour(8, 0, {0, 0, 0}, "outside");
    EXPECT_TRUE(DepthWrites());
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // Moved, turned to another axis set and with the texture turned by 90 degrees: the
    // top right corner now shows the texel of (0, 1).
    board.SetPosition(vector3(-5, 0, 0));
    board.texRotator.value[0] = 90.0f;
    Clear(0);
    board.Render();
    ExpectColour(-1, 4, {0, 0, 255}, "turned top right");
    ExpectColour(-9, 4, {255, 0, 0}, "turned top left");
    ExpectColour(4, 4, {0, 0, 0}, "old place");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CBillboardDraw, ColourBlendingAndDepthByDisplayFlags)
{
    struct Case
    {
        const char* what;
        bool fullBright, transparent;
        Rgb bottomLeft; // the red texel over a background of 64 grey
        bool depthWrites;
    };
    const Case cases[] = {
        {"full bright, opaque", true, false, {255, 0, 0}, true},
        // The current colour (half grey) modulates the texel.
        {"lit, opaque", false, false, {128, 0, 0}, true},
        // Additive over the background, depth writes off.
        {"full bright, transparent", true, true, {255, 64, 64}, false},
        {"lit, transparent", false, true, {192, 64, 64}, false},
    };
    for (const Case& c : cases)
    {
        board.fullBright = c.fullBright;
        board.transparent = c.transparent;
        Clear(64 / 255.0f);
        glColor4f(0.5f, 0.5f, 0.5f, 1);
        board.Render();
        ExpectColour(-4, -4, c.bottomLeft, c.what);
        EXPECT_EQ(DepthWrites(), c.depthWrites) << c.what;
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.transparent) << c.what;
    }
}

TEST_F(CBillboardDraw, OcclusionShapeAndGizmo)
{
    board.orientation = BILLBOARD_Z_AXIS;
    // The occlusion shape writes neither colour nor depth.
    Clear(0);
    glColor4f(1, 1, 1, 1);
    device.SetDepthTestEnable(true);
    board.RenderOcclusionShape();
    ExpectColour(0, 0, {0, 0, 0}, "occlusion shape colour");
    GLfloat depth = 0;
    glReadPixels(SIZE / 2, SIZE / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth, 1.0f);
    EXPECT_FALSE(DepthWrites());
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    // The gizmo is the outline in the current colour, without texture, filled after.
    device.SetDepthTestEnable(false);
    Clear(0);
    board.DrawGizmo();
    ExpectColour(0, 0, {0, 0, 0}, "gizmo inside");
    const Rgb edge = At(-5, 0);
    const Rgb beside = At(-5 - 20.0f / SIZE, 0);
    EXPECT_EQ(std::max(edge.g, beside.g), 255) << "gizmo left edge";
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CBillboardDraw, ShaderDrawsOneQuadPerPass)
{
    CShader* shader = new CShader;
    shader->material = &board.material;
    ASSERT_TRUE(shader->BeginDefinition());
    CShaderTechnique* technique = shader->BeginNewTechnique("draw", 2);
    ASSERT_NE(technique, nullptr);
    for (int pass = 0; pass < 2; ++pass)
    {
        technique->BeginRenderPass(pass);
        technique->SetDepthTestEnable(false);
        technique->SetCullMode(0);
        technique->EndRenderPass();
    }
    shader->EndTechnique();
    shader->EndDefinition();
    ASSERT_TRUE(shader->SetActiveTechnique("draw"));
    board.material.shader = shader;

    s_begin = g_GL.Begin;
    g_GL.Begin = CountingBegin;
    s_quads = 0;
    Clear(0);
    board.Render();
    g_GL.Begin = s_begin;
    EXPECT_EQ(s_quads, 2);
    EXPECT_FALSE(shader->begun);

    // Without a technique the shader cannot begin and the fixed function draws.
    shader->currentTechnique = nullptr;
    g_GL.Begin = CountingBegin;
    s_quads = 0;
    Clear(0);
    board.Render();
    g_GL.Begin = s_begin;
    EXPECT_EQ(s_quads, 1);
    ExpectColour(4, 4, {255, 255, 255}, "fixed function after a failed begin");
}
