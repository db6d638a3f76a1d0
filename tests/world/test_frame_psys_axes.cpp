// The frame renderer hands every collected particle system the camera's right, up and
// view-axis vectors before it draws it: rows of the stored view matrix, or of the GL
// model-view matrix when the scene is mirrored; in the particle pass and in the box-limited
// pass alike. A stand-in of world type 4 records what it is handed and when.
#include "FramePassFixture.h"

#include "world/WorldObject.h"

namespace
{
class AxesRecorder : public CVisualFXObject
{
public:
    AxesRecorder()
    {
        type = WorldObj_ParticleSystem;
        boundsMin = vector3(-1.0f, -1.0f, -1.0f);
        boundsMax = vector3(1.0f, 1.0f, 1.0f);
    }
    void SetCameraAxes(const vector3& r, const vector3& u, const vector3& f) override
    {
        right = r, up = u, forward = f;
        ++handed;
    }
    void Render() override
    {
        handedBeforeDraw = handed;
        drawnPolygons = 0;
    }
    vector3 right, up, forward;
    int handed = 0;
    int handedBeforeDraw = -1;
};

vector3 Row(const matrix4& m, int r)
{
    return vector3(m.m[r][0], m.m[r][1], m.m[r][2]);
}

void ExpectAxes(const AxesRecorder& system, const matrix4& view, const char* what)
{
    EXPECT_EQ(system.handedBeforeDraw, 1) << what;
    EXPECT_TRUE(system.right.Equals(Row(view, 0))) << what;
    EXPECT_TRUE(system.up.Equals(Row(view, 1))) << what;
    EXPECT_TRUE(system.forward.Equals(Row(view, 2))) << what;
}

class FramePSysAxes : public FramePassFixture
{
protected:
    AxesRecorder* MakeSystem()
    {
        auto system = std::make_unique<AxesRecorder>();
        AxesRecorder* raw = system.get();
        objects.push_back(std::move(system));
        return raw;
    }
};
} // namespace

TEST_F(FramePSysAxes, TheParticlePassHandsTheStoredViewAxes)
{
    camera.Yaw(30.0f);
    AxesRecorder* system = MakeSystem();
    BeginScene({system});
    renderer.RenderPSystems();
    const matrix4 view = device.GetViewMatrix();
    EXPECT_FALSE(Row(view, 0).Equals(vector3(1.0f, 0.0f, 0.0f))); // the turn shows
    ExpectAxes(*system, view, "particle pass");
}

TEST_F(FramePSysAxes, AMirroredSceneTakesTheAxesFromTheGLModelView)
{
    AxesRecorder* system = MakeSystem();
    BeginScene({system});
    // A model-view that differs from the stored view: a quarter turn about z.
    const float columns[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1};
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(columns);
    device.GetFrameSettings().mirrored = true;
    renderer.RenderPSystems();
    device.GetFrameSettings().mirrored = false;
    matrix4 rows;
    matrix4(columns).GetTranspose(rows);
    ExpectAxes(*system, rows, "mirrored");
    EXPECT_TRUE(system->right.Equals(vector3(0.0f, -1.0f, 0.0f)));
}

TEST_F(FramePSysAxes, TheBoxLimitedPassHandsThemToo)
{
    camera.Yaw(-45.0f);
    AxesRecorder* inside = MakeSystem();
    AxesRecorder* outside = MakeSystem();
    outside->SetPosition(vector3(50.0f, 0.0f, 0.0f));
    BeginScene({inside, outside});
    device.GetFrameSettings().renderSet = RENDERSET_PARTICLES;
    renderer.RenderQueueInBox(CBBox(vector3(-5.0f, -5.0f, -5.0f), vector3(5.0f, 5.0f, 5.0f)));
    ExpectAxes(*inside, device.GetViewMatrix(), "inside the box");
    EXPECT_EQ(outside->handed, 0);
}
