// The device's side of a frame on the test window: BeginFrame and EndFrame, the entry
// points forwarded to a stand-in frame renderer, the render effects of each stage, and
// picking, with a frame number the test advances.
#include "DeviceFixture.h"

#include "common/Camera.h"
#include "common/Subsystem.h"
#include "gfx/FrameRenderer.h"
#include "gfx/RenderEffect.h"
#include "gfx/RenderTarget.h"
#include "gfx/Viewport.h"
#include "shared/frustum.h"

#include <array>

namespace
{
int s_frame = 0;

struct Call
{
    std::string name;
    const void* first = nullptr;
    const void* second = nullptr;
    const void* third = nullptr;
    bool shadows = false;
};

// Records what reaches it; RenderWorld also fills the window with its colour, and the
// picking render draws a quad named 7 over the whole view.
class StandInRenderer : public CFrameRenderer
{
public:
    void RenderWorld(CWorld* world) override
    {
        calls.push_back({"RenderWorld", world});
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void RenderScene(CCamera* camera) override { calls.push_back({"RenderScene", camera}); }
    void RenderQueueInBox(const CBBox& box) override
    {
        calls.push_back({"RenderQueueInBox", &box});
    }
    void RenderLitPassInBox(CSector* sector, const CFrustum& frustum, const CBBox& box,
                            bool shadows) override
    {
        calls.push_back({"RenderLitPassInBox", sector, &frustum, &box, shadows});
    }
    void RenderShadowCubeMap(CLight* light) override
    {
        calls.push_back({"RenderShadowCubeMap", light});
    }
    void RenderLightView(CLight* light, CCamera* camera) override
    {
        calls.push_back({"RenderLightView", light, camera});
    }
    void RenderLightLinkedView(CLight* light, CCamera* camera) override
    {
        calls.push_back({"RenderLightLinkedView", light, camera});
    }
    void RenderWorldForPicking(CWorld* world) override
    {
        calls.push_back({"RenderWorldForPicking", world});
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glLoadName(7);
        glBegin(GL_QUADS);
        glVertex3f(-1.0f, -1.0f, 0.0f);
        glVertex3f(1.0f, -1.0f, 0.0f);
        glVertex3f(1.0f, 1.0f, 0.0f);
        glVertex3f(-1.0f, 1.0f, 0.0f);
        glEnd();
    }
    void RenderPSysGizmosForPicking(CParticleSystem* system) override
    {
        calls.push_back({"RenderPSysGizmosForPicking", system});
    }
    void RenderObjectGizmosForPicking(CPath* path) override
    {
        calls.push_back({"RenderObjectGizmosForPicking", path});
    }

    std::vector<Call> calls;
};

std::array<int, 3> PixelAt(int x, int y)
{
    uint8_t p[4] = {};
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

// Objects the entry points pass through without looking at them.
CWorld* const WORLD = reinterpret_cast<CWorld*>(0x1000);
CSector* const SECTOR = reinterpret_cast<CSector*>(0x2000);
CLight* const LIGHT = reinterpret_cast<CLight*>(0x3000);
CParticleSystem* const PSYS = reinterpret_cast<CParticleSystem*>(0x4000);
CPath* const PATH = reinterpret_cast<CPath*>(0x5000);
} // namespace

class FrameGL : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        g_RenderDevice = &device;
        s_frame = 0;
        SetFrameCountSource([] { return s_frame; });
        viewport.UpdatePixelRect(device.GetWidth(), device.GetHeight());
        device.SetViewport(&viewport);
    }
    void TearDown() override
    {
        device.SetFrameRenderer(nullptr);
        device.SetViewport(nullptr);
        CRenderDevice::SetConsoleOpenHook(nullptr);
        SetFrameCountSource(nullptr);
        g_RenderDevice = nullptr;
        DeviceFixture::TearDown();
    }
    // The device's next frame: its tick reads the frame number.
    void NextFrame(float seconds = 0.02f)
    {
        ++s_frame;
        device.Tick(seconds);
    }
    // Every entry point once.
    void CallEveryEntryPoint()
    {
        CCamera camera("camera");
        CBBox box;
        CFrustum frustum;
        device.RenderWorld(WORLD);
        device.RenderScene(&camera);
        device.RenderQueueInBox(box);
        device.RenderLitPassInBox(SECTOR, frustum, box, true);
        device.RenderShadowCubeMap(LIGHT);
        device.RenderLightView(LIGHT, &camera);
        device.RenderLightLinkedView(LIGHT, &camera);
        device.RenderWorldForPicking(WORLD);
        device.RenderPSysGizmosForPicking(PSYS);
        device.RenderObjectGizmosForPicking(PATH);
    }

    CViewport viewport;
    StandInRenderer renderer;
};

class CRenderDeviceFrameTest : public FrameGL
{
};

TEST_F(CRenderDeviceFrameTest, BeginFrameStartsFromZeroCountersOnTheViewport)
{
    NextFrame(0.25f);
    for (int i = 0; i < FRAME_COUNTER_COUNT; ++i)
        device.AddCounter(FrameCounter(i), 10 + i);
    device.GetCounters().ambientPasses = 3;
    device.AddToFinalStage(nullptr);
    device.SetEngineConstant(EC_TIME, vector4(9.0f, 9.0f, 5.0f, 6.0f));

    // The lower-right quarter, cleared red; the rest of the window keeps its blue.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    viewport.Set(0.5f, 0.5f, 0.5f, 0.5f);
    viewport.UpdatePixelRect(device.GetWidth(), device.GetHeight());
    viewport.clearColor[0] = 1.0f;
    viewport.clearColor[3] = 1.0f;
    ASSERT_TRUE(device.BeginFrame(42));

    for (int i = 0; i < FRAME_COUNTER_COUNT; ++i)
        EXPECT_EQ(device.GetCounters().Get(FrameCounter(i)), 0) << g_FrameCounterLabels[i];
    EXPECT_EQ(device.GetCounters().GetTotalPolys(), 0);
    EXPECT_EQ(device.GetCounters().ambientPasses, 0);
    EXPECT_TRUE(device.GetFinalStageList().empty());
    EXPECT_EQ(device.GetSelectedPickId(), 42);
    // The device's clock; the last two components stay.
    const vector4 time = device.GetEngineConstant(EC_TIME);
    EXPECT_FLOAT_EQ(time.x, 0.25f);
    EXPECT_FLOAT_EQ(time.y, 0.25f);
    EXPECT_EQ(time.z, 5.0f);
    EXPECT_EQ(time.w, 6.0f);

    const int w = device.GetWidth(), h = device.GetHeight();
    EXPECT_EQ(PixelAt(w * 3 / 4, h / 4), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(PixelAt(w / 4, h / 4), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(PixelAt(w * 3 / 4, h * 3 / 4), (std::array<int, 3>{0, 0, 255}));
    GLint scissor[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    EXPECT_EQ(scissor[0], w / 2);
    EXPECT_EQ(scissor[1], 0);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(CRenderDeviceFrameTest, BeginFrameRefusesWhilePickingWithoutViewportAndOnAGLError)
{
    device.AddCounter(FC_AMB_POLYS, 5);
    device.BeginPicking(10, 10);
    EXPECT_FALSE(device.BeginFrame(0));
    // Refused before anything of the frame was touched.
    EXPECT_EQ(device.GetCounters().Get(FC_AMB_POLYS), 5);
    EXPECT_EQ(device.EndPicking(), 0);
    EXPECT_TRUE(device.BeginFrame(0));

    device.SetViewport(nullptr);
    EXPECT_FALSE(device.BeginFrame(0));
    device.SetViewport(&viewport);

    // An error GL reports after the clear.
    auto saved = g_GL.GetError;
    g_GL.GetError = [] { return GLenum(GL_INVALID_OPERATION); };
    const bool begun = device.BeginFrame(0);
    g_GL.GetError = saved;
    EXPECT_FALSE(begun);
    EXPECT_TRUE(device.BeginFrame(0));
}

TEST_F(CRenderDeviceFrameTest, WithoutAFrameRendererTheEntryPointsDrawNothing)
{
    viewport.clearColor[3] = 1.0f;
    ASSERT_TRUE(device.BeginFrame(0));
    GLRecorder recorder;
    CallEveryEntryPoint();
    EXPECT_TRUE(recorder.Take().empty());
    const int w = device.GetWidth(), h = device.GetHeight();
    EXPECT_EQ(PixelAt(w / 2, h / 2), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(CRenderDeviceFrameTest, EntryPointsForwardTheirArgumentsToTheRenderer)
{
    device.SetFrameRenderer(&renderer);
    EXPECT_EQ(device.GetFrameRenderer(), &renderer);
    CCamera camera("camera");
    CBBox box;
    CFrustum frustum;
    ASSERT_TRUE(device.BeginFrame(0));
    device.RenderWorld(WORLD);
    device.RenderScene(&camera);
    device.RenderQueueInBox(box);
    device.RenderLitPassInBox(SECTOR, frustum, box, true);
    device.RenderShadowCubeMap(LIGHT);
    device.RenderLightView(LIGHT, &camera);
    device.RenderLightLinkedView(LIGHT, &camera);
    device.RenderPSysGizmosForPicking(PSYS);
    device.RenderObjectGizmosForPicking(PATH);

    const struct
    {
        const char* name;
        const void* first;
        const void* second;
        const void* third;
    } expected[] = {
        {"RenderWorld", WORLD, nullptr, nullptr},
        {"RenderScene", &camera, nullptr, nullptr},
        {"RenderQueueInBox", &box, nullptr, nullptr},
        {"RenderLitPassInBox", SECTOR, &frustum, &box},
        {"RenderShadowCubeMap", LIGHT, nullptr, nullptr},
        {"RenderLightView", LIGHT, &camera, nullptr},
        {"RenderLightLinkedView", LIGHT, &camera, nullptr},
        {"RenderPSysGizmosForPicking", PSYS, nullptr, nullptr},
        {"RenderObjectGizmosForPicking", PATH, nullptr, nullptr},
    };
    ASSERT_EQ(renderer.calls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const Call& c = renderer.calls[i];
        EXPECT_EQ(c.name, expected[i].name);
        EXPECT_EQ(c.first, expected[i].first) << c.name;
        EXPECT_EQ(c.second, expected[i].second) << c.name;
        EXPECT_EQ(c.third, expected[i].third) << c.name;
    }
    EXPECT_TRUE(renderer.calls[3].shadows);
    // What the renderer drew is on the window.
    const int w = device.GetWidth(), h = device.GetHeight();
    EXPECT_EQ(PixelAt(w / 2, h / 2), (std::array<int, 3>{0, 255, 0}));

    // Removed again: nothing more arrives.
    device.SetFrameRenderer(nullptr);
    device.RenderWorld(WORLD);
    EXPECT_EQ(renderer.calls.size(), std::size(expected));
}

TEST_F(CRenderDeviceFrameTest, PickingHitsWhatTheRendererNamed)
{
    device.SetFrameRenderer(&renderer);
    device.SetProjectionMatrix(matrix4());
    device.BeginPicking(device.GetWidth() / 2, device.GetHeight() / 2);
    EXPECT_TRUE(device.IsPicking());
    GLint mode = 0;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    EXPECT_EQ(mode, GL_SELECT);
    device.RenderWorldForPicking(WORLD);
    const int hits = device.EndPicking();
    EXPECT_FALSE(device.IsPicking());
    glGetIntegerv(GL_RENDER_MODE, &mode);
    EXPECT_EQ(mode, GL_RENDER);
    ASSERT_EQ(hits, 1);
    // One hit: the name count, two depths, then the names from the bottom: 0, then 7
    // (the renderer replaced the top of the stack).
    const GLuint* buffer = device.GetPickBuffer();
    EXPECT_EQ(buffer[0], 1u);
    EXPECT_EQ(buffer[3], 7u);
    // A second end is no second pick.
    EXPECT_EQ(device.EndPicking(), 0);
}

TEST_F(CRenderDeviceFrameTest, EffectsDrawAtTheirStageUnlessTheConsoleIsOpen)
{
    CRenderEffect* scene = device.NewRenderEffect(RE_SCENE_FADER, "scene");
    CRenderEffect* frameFader = device.NewRenderEffect(RE_FRAME_FADER, "frame");
    CRenderEffect* off = device.NewRenderEffect(RE_SCENE_OVERLAY, "off");
    ASSERT_TRUE(scene && frameFader && off);
    scene->Enable(true);
    frameFader->Enable(true);
    NextFrame(0.1f);
    ASSERT_TRUE(device.BeginFrame(0));

    // Static for the capture-less hook: open again each time the test runs.
    static bool consoleOpen;
    consoleOpen = true;
    CRenderDevice::SetConsoleOpenHook([] { return consoleOpen; });
    device.RenderEffects(RE_STAGE_SCENE);
    device.RenderEffects(RE_STAGE_FRAME);
    EXPECT_EQ(scene->time, 0.0f);
    EXPECT_EQ(frameFader->time, 0.0f);
    EXPECT_EQ(device.GetCounters().Get(FC_MESH_POLYS_REND), 0);

    consoleOpen = false;
    device.RenderEffects(RE_STAGE_SCENE);
    EXPECT_FLOAT_EQ(scene->time, 0.1f);
    EXPECT_EQ(frameFader->time, 0.0f);
    EXPECT_EQ(off->time, 0.0f);
    EXPECT_EQ(device.GetCounters().Get(FC_MESH_POLYS_REND), scene->drawnCount);
    EXPECT_GT(scene->drawnCount, 0);

    // The frame stage is drawn by EndFrame, which also forgets the camera.
    CCamera camera("camera");
    device.SetCamera(&camera);
    device.EndFrame();
    EXPECT_FLOAT_EQ(frameFader->time, 0.1f);
    EXPECT_EQ(device.GetCounters().Get(FC_MESH_POLYS_REND),
              scene->drawnCount + frameFader->drawnCount);
    EXPECT_EQ(device.GetCamera(), nullptr);
    device.ReleaseAllRenderEffects();
}

TEST_F(CRenderDeviceFrameTest, RenderTargetSwitchReappliesTheCameraMatrices)
{
    CCamera camera("camera");
    camera.SetPositionXYZ(1.0f, 2.0f, 3.0f);
    camera.fov = 60.0f;
    camera.UpdateProjection();
    CRenderTarget* target = device.CreateRenderTarget(RT_KIND_FRAMEBUFFER, 16, 16, 0);
    ASSERT_NE(target, nullptr);
    device.SetCamera(&camera);
    for (CRenderTarget* to : {target, static_cast<CRenderTarget*>(nullptr)})
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        device.SetRenderTarget(to, false);
        float f[16];
        glGetFloatv(GL_PROJECTION_MATRIX, f);
        matrix4 projection;
        matrix4(f).GetTranspose(projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, f);
        matrix4 modelView;
        matrix4(f).GetTranspose(modelView);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
            {
                EXPECT_NEAR(projection.m[i][j], camera.GetProjectionMatrix().m[i][j], 1e-5f);
                EXPECT_NEAR(modelView.m[i][j], camera.GetViewMatrix().m[i][j], 1e-5f);
            }
    }
    device.SetCamera(nullptr);
    device.ReleaseRenderTarget(target);
}
