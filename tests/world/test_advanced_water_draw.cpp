// Advanced water's surface on a GL window (Xvfb and Mesa in the test run): the technique
// of each detail level, and texture matrix 0 mapping the surface onto the refraction
// texture with the matrices captured at the first draw after a refraction update.
#include "SystemMemoryDevice.h"

#include "common/VarSystem.h"
#include "gfx/GLDispatch.h"
#include "gfx/Shader.h"
#include "platform/GLWindow.h"
#include "world/AdvancedWater.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
constexpr int SIZE = 64;

struct Var
{
    explicit Var(const char* text) : value(text) { var.value = value.data(); }
    std::string value;
    CVar var;
};

matrix4 Current(GLenum which)
{
    GLfloat f[16];
    glGetFloatv(which, f);
    matrix4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = f[c * 4 + r];
    return m;
}

// Texture matrix 0 as it was when the surface drew: the surface puts the identity back
// once it is done, for whatever draws after it.
matrix4 s_drawnTextureMatrix;
void (*s_drawElements)(GLenum, GLsizei, GLenum, const void*) = nullptr;
void CapturingDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    s_drawnTextureMatrix = Current(GL_TEXTURE_MATRIX);
    s_drawElements(mode, count, type, indices);
}

void ExpectMatrix(const matrix4& got, const matrix4& want, const char* what)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got.m[r][c], want.m[r][c], 1e-4f) << what << " " << r << "," << c;
}

class CAdvancedWaterDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0 || !SDL_SetVideoMode(SIZE, SIZE, 0, SDL_OPENGL))
            GTEST_SKIP() << "no GL window: " << SDL_GetError();
        platform::KeepGLDriverLoaded();
        window = true;
        pools = std::make_unique<SystemMemoryDevice>();
        pools->device.ResetStateCache();
        glViewport(0, 0, SIZE, SIZE);
        View(30.0f);

        water = std::make_unique<CAdvancedWater>();
        ASSERT_TRUE(water->CreateMesh());
        water->SetPosition(vector3(0, -2, 0));
        CShader* shader = new CShader;
        shader->material = &water->material;
        ASSERT_TRUE(shader->BeginDefinition());
        for (const char* name : {"water_low", "water_medium", "water_high"})
        {
            CShaderTechnique* t = shader->BeginNewTechnique(name, 1);
            ASSERT_NE(t, nullptr);
            t->BeginRenderPass(0);
            t->SetNumStages(0);
            t->EndRenderPass();
            shader->EndTechnique();
        }
        shader->EndDefinition();
        water->material.shader = shader;
        water->waterDetails = &detail.var;
        water->updateFrequency = &freq.var;
        water->occlusionTest = &occlusion.var;
        s_drawElements = g_GL.DrawElements;
        g_GL.DrawElements = CapturingDrawElements;
    }
    void TearDown() override
    {
        if (!window)
            return;
        g_GL.DrawElements = s_drawElements;
        water.reset();
        EXPECT_TRUE(pools->Empty());
        pools->device.ResetStateCache();
        pools.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Draws the surface with the captured matrix cleared first, so that a draw that never
    // happened shows.
    void DrawCapturing()
    {
        for (auto& row : s_drawnTextureMatrix.m)
            for (float& f : row)
                f = 0.0f;
        water->Render();
    }
    // A perspective view from above, tilted by the given angle.
    static void View(float tilt)
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-1, 1, -1, 1, 1, 500);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(tilt, 1, 0, 0);
        glTranslatef(0, -20, -60);
    }

    bool window = false;
    Var detail{"2"}, freq{"1"}, occlusion{"0"};
    std::unique_ptr<SystemMemoryDevice> pools;
    std::unique_ptr<CAdvancedWater> water;
};
} // namespace

TEST_F(CAdvancedWaterDraw, EachDetailLevelDrawsItsTechnique)
{
    const struct
    {
        const char* detail;
        const char* technique;
    } cases[] = {
        {"0", "water_low"}, {"1", "water_medium"}, {"2", "water_high"}, {"7", "water_high"}};
    for (const auto& c : cases)
    {
        detail.value = c.detail;
        detail.var.value = detail.value.data();
        water->Render();
        CShader* shader = water->material.GetShader();
        ASSERT_NE(shader->FindTechnique(c.technique), nullptr);
        EXPECT_EQ(shader->currentTechnique, shader->FindTechnique(c.technique)) << c.detail;
        EXPECT_EQ(water->drawnPolygons, 18) << c.detail;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CAdvancedWaterDraw, TextureMatrixKeepsTheViewOfTheLastRefractionUpdate)
{
    // The first draw captures the view: texture matrix 0 is bias x projection x
    // model-view of the surface as drawn.
    const matrix4 projection = Current(GL_PROJECTION_MATRIX);
    matrix4 placed = Current(GL_MODELVIEW_MATRIX);
    matrix4 at;
    at.SetTranslation(vector3(0, -2, 0));
    placed = placed * at;
    DrawCapturing();
    EXPECT_FALSE(water->refractionUpdated);
    const matrix4 want = CAdvancedWater::ProjectiveTextureMatrix(projection, placed);
    ExpectMatrix(s_drawnTextureMatrix, want, "first draw");
    ExpectMatrix(Current(GL_TEXTURE_MATRIX), matrix4(), "after the draw");

    // Updates every fifth frame alternate, so frame 1 renders nothing: the view moves, the
    // matrix stays that of the last update.
    freq.value = "5";
    freq.var.value = freq.value.data();
    water->lastUpdateFrame = 1;
    View(50.0f);
    DrawCapturing();
    EXPECT_FALSE(water->refractionUpdated);
    ExpectMatrix(s_drawnTextureMatrix, want, "between updates");

    // The next update captures the new view.
    water->lastUpdateFrame = 5;
    DrawCapturing();
    placed = Current(GL_MODELVIEW_MATRIX) * at;
    ExpectMatrix(s_drawnTextureMatrix, CAdvancedWater::ProjectiveTextureMatrix(projection, placed),
                 "after the update");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The surface's own query is begun in every frame it draws and read back with the
// frame's others, so its visible fraction comes from what it drew, not from the record's
// first made-up result.
TEST_F(CAdvancedWaterDraw, ItsOcclusionQueryIsReadBackWithTheFrame)
{
    occlusion.value = "1";
    occlusion.var.value = occlusion.value.data();
    // The device here is not initialised: the query entry points come from the window.
    const GLDispatch saved = g_GL;
    g_GL.GenQueriesARB = PFNGLGENQUERIESARBPROC(SDL_GL_GetProcAddress("glGenQueriesARB"));
    g_GL.DeleteQueriesARB = PFNGLDELETEQUERIESARBPROC(SDL_GL_GetProcAddress("glDeleteQueriesARB"));
    g_GL.BeginQueryARB = PFNGLBEGINQUERYARBPROC(SDL_GL_GetProcAddress("glBeginQueryARB"));
    g_GL.EndQueryARB = PFNGLENDQUERYARBPROC(SDL_GL_GetProcAddress("glEndQueryARB"));
    g_GL.GetQueryObjectuivARB =
        PFNGLGETQUERYOBJECTUIVARBPROC(SDL_GL_GetProcAddress("glGetQueryObjectuivARB"));
    OcclusionQuery* query = pools->device.CreateOcclusionQuery();
    ASSERT_NE(query, nullptr);
    ASSERT_NE(query->query, 0u);
    water->occlusionQuery = query;
    glClear(GL_DEPTH_BUFFER_BIT);
    pools->device.MarkOcclusionQueriesIssued();
    water->Render();
    pools->device.QueryOcclusionTestResults();
    EXPECT_TRUE(query->resultRead);
    EXPECT_GT(query->lastResult, 1u);
    EXPECT_LE(query->lastResult, uint32_t(SIZE * SIZE));
    water->occlusionQuery = nullptr;
    pools->device.ReleaseOcclusionQuery(query);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    g_GL = saved;
}
