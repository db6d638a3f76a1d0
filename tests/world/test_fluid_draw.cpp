// The fluid's drawing on a GL window (Xvfb and Mesa in the test run), read back from the
// framebuffer, with its vertex pools in system memory: the fixed-function surface in its
// colour and transparency from either side, one draw per shader pass, the occlusion
// shape that writes nothing, and the wireframe outline.
#include "SystemMemoryDevice.h"

#include "gfx/GLDispatch.h"
#include "gfx/Shader.h"
#include "platform/GLWindow.h"
#include "world/Fluid.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
constexpr int SIZE = 64;

struct Rgb
{
    int r, g, b;
};

int s_draws = 0;
void (*s_drawElements)(GLenum, GLsizei, GLenum, const void*) = nullptr;
void CountingDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    ++s_draws;
    s_drawElements(mode, count, type, indices);
}

class CFluidEffectDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0 || !SDL_SetVideoMode(SIZE, SIZE, 0, SDL_OPENGL))
            GTEST_SKIP() << "no GL window: " << SDL_GetError();
        platform::KeepGLDriverLoaded();
        window = true;
        pools = std::make_unique<SystemMemoryDevice>();
        CRenderDevice& device = pools->device;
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

        // A 10 x 10 surface of 2 x 2 cells, stood up facing the view: it covers the
        // window's middle half.
        fluid = std::make_unique<CFluidAnimated>();
        fluid->animateFluid = 0;
        ASSERT_TRUE(fluid->LoadMaterial());
        ASSERT_TRUE(fluid->SetTileCount(2, 2));
        fluid->SetSurfaceSize(10, 10);
        fluid->fluidColor = color4(1, 0, 0, 1);
        fluid->transparency = 1.0f;
        Face(true);
    }
    void TearDown() override
    {
        if (!window)
            return;
        fluid.reset();
        EXPECT_TRUE(pools->Empty());
        pools->device.ResetStateCache();
        pools.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The grid's +y side towards the viewer, or its back.
    void Face(bool front)
    {
        quaternion q;
        q.SetRotateX((front ? 90.0f : -90.0f) * 0.017453292f);
        fluid->SetOrientation(q);
    }
    static void Clear(float grey)
    {
        glClearColor(grey, grey, grey, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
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
    std::unique_ptr<SystemMemoryDevice> pools;
    std::unique_ptr<CFluidAnimated> fluid;
};
} // namespace

TEST_F(CFluidEffectDraw, FixedFunctionSurfaceInItsColourFromEitherSide)
{
    struct Case
    {
        const char* what;
        bool front, transparent;
        float transparency;
        Rgb inside; // over a background of 64 grey
    };
    const Case cases[] = {
        {"opaque", true, false, 1.0f, {255, 0, 0}},
        {"from behind: culling is off", false, false, 1.0f, {255, 0, 0}},
        {"half transparent", true, true, 0.5f, {160, 32, 32}},
        {"transparent at 0.25", true, true, 0.25f, {112, 48, 48}},
    };
    for (const Case& c : cases)
    {
        Face(c.front);
        fluid->transparent = c.transparent;
        fluid->transparency = c.transparency;
        pools->device.SetBlendEnable(false);
        Clear(64 / 255.0f);
        fluid->Render();
        ExpectColour(0, 0, c.inside, c.what);
        ExpectColour(3, -3, c.inside, c.what);
        ExpectColour(8, 8, {64, 64, 64}, c.what);
        EXPECT_EQ(fluid->drawnPolygons, 8) << c.what;
    }
    // The model-view matrix is back as it was.
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(m[5], 1.0f);
    EXPECT_EQ(m[12], 0.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CFluidEffectDraw, MovedSurfaceFollowsItsPosition)
{
    fluid->SetPosition(vector3(-5, 0, 0));
    Clear(0);
    fluid->Render();
    ExpectColour(-8, 0, {255, 0, 0}, "moved left");
    ExpectColour(3, 0, {0, 0, 0}, "old place");
}

TEST_F(CFluidEffectDraw, OcclusionShapeWritesNothingAndWireframeOutlinesTheCells)
{
    glColor4f(1, 1, 1, 1);
    Clear(0);
    pools->device.SetDepthTestEnable(true);
    fluid->RenderOcclusionShape();
    ExpectColour(0, 0, {0, 0, 0}, "occlusion shape colour");
    GLfloat depth = 0;
    glReadPixels(SIZE / 2, SIZE / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth, 1.0f);
    EXPECT_FALSE(DepthWrites());
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(pools->device.GetRenderState()->cullMode, GLenum(GL_CW));
    GLboolean colour[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colour);
    EXPECT_TRUE(colour[0] && colour[3]);

    // The wireframe in the caller's colour: the lines of the cells, not their insides.
    glColor4f(0, 0, 1, 1);
    Clear(0);
    fluid->RenderSelected();
    // Off the cell's edges and its diagonal.
    ExpectColour(1.5f, 2.0f, {0, 0, 0}, "inside a cell");
    int lit = 0;
    for (float dx : {-0.3f, 0.0f, 0.3f})
        lit = std::max(lit, At(-5 + dx, 2.0f).b);
    EXPECT_EQ(lit, 255) << "left edge";
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
    EXPECT_EQ(pools->device.GetRenderState()->cullMode, GLenum(GL_CW));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CFluidEffectDraw, ShaderTechniqueDrawsTheSurfaceOncePerPass)
{
    CShader* shader = new CShader;
    shader->material = &fluid->material;
    ASSERT_TRUE(shader->BeginDefinition());
    CShaderTechnique* technique = shader->BeginNewTechnique("ripples", 2);
    ASSERT_NE(technique, nullptr);
    for (int pass = 0; pass < 2; ++pass)
    {
        technique->BeginRenderPass(pass);
        technique->SetDepthTestEnable(false);
        technique->SetCullMode(0);
        technique->SetNumStages(0);
        technique->EndRenderPass();
    }
    shader->EndTechnique();
    shader->EndDefinition();
    fluid->material.shader = shader;

    s_drawElements = g_GL.DrawElements;
    g_GL.DrawElements = CountingDrawElements;
    // The fluid's technique is "default", which the shader lacks: the fixed function draws.
    s_draws = 0;
    Clear(0);
    fluid->Render();
    EXPECT_EQ(s_draws, 1);
    EXPECT_EQ(fluid->drawnPolygons, 8);

    std::snprintf(fluid->technique, sizeof(fluid->technique), "ripples");
    s_draws = 0;
    Clear(0);
    fluid->Render();
    g_GL.DrawElements = s_drawElements;
    EXPECT_EQ(s_draws, 2);
    EXPECT_EQ(fluid->drawnPolygons, 16);
    EXPECT_FALSE(shader->begun);
    // Pass 0 drew in the fluid's colour.
    ExpectColour(0, 0, {255, 0, 0}, "shader passes");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
