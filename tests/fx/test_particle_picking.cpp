// The editor's pick pass over a particle system's gizmos, in GL selection mode on a real
// window: the frame renderer draws them through the family's hook, gizmo i (emitters,
// then affectors, in list order) under GL name i + 1.
#include "PSysWindow.h"

#include "common/Camera.h"
#include "fx/ParticleAffector.h"
#include "fx/ParticleEmitter.h"
#include "fx/ParticleFamily.h"
#include "world/FrameRenderer.h"
#include "world/WorldRenderable.h"

#include <set>

namespace
{
// An affector whose gizmo is a square of side 2 about a point of the z = 0 plane.
class SquareGizmo : public CParticleAffector
{
public:
    explicit SquareGizmo(const vector3& at) : centre(at) {}
    void DrawGizmo() override
    {
        g_GL.Begin(GL_QUADS);
        g_GL.Vertex3f(centre.x - 1, centre.y - 1, 0);
        g_GL.Vertex3f(centre.x + 1, centre.y - 1, 0);
        g_GL.Vertex3f(centre.x + 1, centre.y + 1, 0);
        g_GL.Vertex3f(centre.x - 1, centre.y + 1, 0);
        g_GL.End();
    }
    vector3 centre;
};

class PSysPicking : public PSysWindow
{
protected:
    void SetUp() override
    {
        PSysWindow::SetUp();
        if (HasFatalFailure())
            return;
        camera.SetPosition(vector3(0.0f, 0.0f, 10.0f));
        camera.aspect = float(WIDTH) / float(HEIGHT);
        camera.UpdateProjection();
        device.SetCamera(&camera);
        InstallFrameRenderer(&device, &renderer);
        InstallParticleSystemFamily();
    }
    void TearDown() override
    {
        CWorldRenderable::SetFamily(FAMILY_PSYS, RenderableFamily());
        InstallFrameRenderer(&device, nullptr);
        device.SetCamera(nullptr);
        PSysWindow::TearDown();
    }

    // The window point (y from the top) where the camera sees a world point.
    void WindowPoint(const vector3& p, int& x, int& y)
    {
        const matrix4 m = camera.GetProjectionMatrix() * camera.GetViewMatrix();
        float clip[4];
        for (int r = 0; r < 4; ++r)
            clip[r] = m.m[r][0] * p.x + m.m[r][1] * p.y + m.m[r][2] * p.z + m.m[r][3];
        x = int((clip[0] / clip[3] * 0.5f + 0.5f) * WIDTH);
        y = int((0.5f - clip[1] / clip[3] * 0.5f) * HEIGHT);
    }

    // The names of every hit of a pick at the window point of p.
    std::set<GLuint> PickAt(CParticleSystem& system, const vector3& p)
    {
        int x = 0, y = 0;
        WindowPoint(p, x, y);
        device.BeginPicking(x, y);
        device.RenderPSysGizmosForPicking(&system);
        const int hits = device.EndPicking();
        std::set<GLuint> names;
        const GLuint* record = device.GetPickBuffer();
        for (int h = 0; h < hits; ++h)
        {
            const GLuint count = record[0];
            for (GLuint n = 0; n < count; ++n)
                names.insert(record[3 + n]);
            record += 3 + count;
        }
        return names;
    }

    CCamera camera{"test"};
    CWorldFrameRenderer renderer;
};
} // namespace

TEST_F(PSysPicking, EachGizmoIsPickedUnderItsListPlaceAfterTheEmitters)
{
    CParticleSystem& system = MakeSystem(4, false);
    // Emitter 0 keeps its default hidden gizmo: it draws nothing, yet holds name 1.
    system.CreateEmitter(PEMITTER_POINT);
    const vector3 left(-2.5f, 0.0f, 0.0f), right(2.5f, 0.0f, 0.0f), top(0.0f, 2.5f, 0.0f);
    for (const vector3& at : {left, right})
    {
        auto* box = static_cast<CAreaEmitter*>(system.CreateEmitter(PEMITTER_BOX));
        box->hiddenEd = 0;
        box->SetAreaSizeXYZ(2.0f, 2.0f, 2.0f);
        box->SetPosition(at);
    }
    system.CreateAffector(PAFFECTOR_COLOR_FADER); // draws nothing; name 4
    system.affectors.AddTail(new SquareGizmo(top));

    struct Case
    {
        const char* where;
        vector3 at;
        std::set<GLuint> names;
    } cases[] = {
        {"left box", left, {2}},
        {"right box", right, {3}},
        {"affector square", top, {5}},
        {"nothing there", vector3(0.0f, -2.5f, 0.0f), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickAt(system, c.at), c.names) << c.where;

    // Colour writes are back on after the pass.
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
}

TEST_F(PSysPicking, TheSystemsTransformPlacesItsGizmos)
{
    CParticleSystem& system = MakeSystem(4, false);
    auto* box = static_cast<CAreaEmitter*>(system.CreateEmitter(PEMITTER_BOX));
    box->hiddenEd = 0;
    box->SetAreaSizeXYZ(2.0f, 2.0f, 2.0f);
    system.SetPosition(vector3(2.5f, 0.0f, 0.0f));
    EXPECT_EQ(PickAt(system, vector3(2.5f, 0.0f, 0.0f)), std::set<GLuint>{1});
    EXPECT_TRUE(PickAt(system, vector3(0.0f, 0.0f, 0.0f)).empty());
}
