// The editor gizmos of the affector kinds, recorded from the GL table without a context:
// which primitives each kind draws in which translucent colour, the shapes' geometry,
// and which kinds the hide flag silences.
#include "PSysFixture.h"

#include "fx/ParticleForceAffectors.h"
#include "fx/ParticleShapeAffectors.h"
#include "gfx/GLDispatch.h"

#include <cmath>
#include <string>

namespace
{
// One Begin to End run: its primitive, the colour in force when it began, and its vertices in
// order.
struct Draw
{
    GLenum mode;
    color4 colour;
    std::vector<vector3> vertices;
};

// The GL entries are plain function pointers with no argument for user data, so the recorders
// share their state through these globals.
std::vector<Draw> s_draws;
color4 s_colour;

void APIENTRY RecordColour(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    s_colour = color4{r, g, b, a};
}
void APIENTRY RecordBegin(GLenum mode)
{
    // Takes the colour at Begin, so a gizmo has to set its colour before it starts a primitive for
    // the change to be recorded.
    s_draws.push_back({mode, s_colour, {}});
}
// Nothing to close, because the next Begin opens a new entry. The function must still exist, as
// the gizmos call it through the table.
void APIENTRY RecordEnd() {}
void APIENTRY RecordVertex(GLfloat x, GLfloat y, GLfloat z)
{
    // A vertex sent before any Begin fails the test here, where back() on an empty vector would be
    // undefined.
    ASSERT_FALSE(s_draws.empty());
    s_draws.back().vertices.push_back(vector3(x, y, z));
}

// The gizmo entries replaced by recorders while it lives.
struct GizmoRecorder
{
    // The whole table is copied before the body replaces four of its entries, and the destructor
    // puts it back, so the recorders do not stay behind for other tests.
    GizmoRecorder() : saved(g_GL)
    {
        g_GL.Color4f = RecordColour;
        g_GL.Begin = RecordBegin;
        g_GL.End = RecordEnd;
        g_GL.Vertex3f = RecordVertex;
    }
    ~GizmoRecorder() { g_GL = saved; }
    std::vector<Draw> Take(CParticleAffector* a)
    {
        s_draws.clear();
        // Starts from a colour with zero alpha, so a gizmo that forgets to set one does not match
        // by inheriting it from the gizmo before.
        s_colour = color4{0, 0, 0, 0};
        a->DrawGizmo();
        return s_draws;
    }
    GLDispatch saved;
};

// What a test expects of one Draw, with a vertex count in place of the vertices.
struct Shape
{
    GLenum mode;
    color4 colour;
    size_t vertices;
};
const color4 YELLOW{1, 1, 0, 0.4f};
const color4 RED{1, 0, 0, 0.4f};
const color4 MAGENTA{1, 0, 1, 0.4f};
const color4 VIOLET{0.5f, 0, 1, 0.4f};

// A sphere is nine triangle strips of 22 vertices, which makes 20 triangles in each strip.
std::vector<Shape> Sphere(const color4& c)
{
    return std::vector<Shape>(9, Shape{GL_TRIANGLE_STRIP, c, 22});
}

// Joins two lists in drawing order. The first is taken by value, so the caller's list is not
// changed.
std::vector<Shape> Then(std::vector<Shape> a, const std::vector<Shape>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Exact comparison is enough, because the colours pass through the recorders without arithmetic.
bool Same(const color4& a, const color4& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
} // namespace

// Draws each gizmo twice, hidden and then shown. The plane and rectangle kinds ignore the hide
// flag and must give the same number of draws both times; the others must draw nothing while
// hidden.
TEST(CParticleAffectorGizmos, EachKindDrawsItsShapeInItsColourUnlessHidden)
{
    const Shape redLine{GL_LINES, RED, 2};
    struct Case
    {
        int kind;
        std::vector<Shape> shapes;
        bool drawnWhenHidden;
    } cases[] = {
        {PAFFECTOR_COLOR_FADER, {}, false},
        {PAFFECTOR_JET, Sphere(YELLOW), false},
        {PAFFECTOR_ORBIT_POINT, Sphere(YELLOW), false},
        {PAFFECTOR_ORBIT_LINE, Then(Sphere(YELLOW), {redLine}), false},
        {PAFFECTOR_VORTEX, Sphere(YELLOW), false},
        {PAFFECTOR_LINEAR_FORCE, {}, false},
        {PAFFECTOR_PARTICLE_GRAVITATE, {}, false},
        {PAFFECTOR_PLANE_AVOID, {redLine, {GL_TRIANGLES, MAGENTA, 6}}, true},
        {PAFFECTOR_RECTANGLE_AVOID, {{GL_TRIANGLES, MAGENTA, 6}}, true},
        {PAFFECTOR_SPHERE_AVOID, Sphere(MAGENTA), false},
        {PAFFECTOR_PLANE_BOUNCE, {redLine, {GL_TRIANGLES, VIOLET, 6}}, true},
        {PAFFECTOR_RECTANGLE_BOUNCE, {{GL_TRIANGLES, VIOLET, 6}}, true},
        {PAFFECTOR_SPHERE_BOUNCE, Sphere(VIOLET), false},
        {PAFFECTOR_PLANE_SINK, {redLine, {GL_TRIANGLES, RED, 6}}, true},
        {PAFFECTOR_BOX_SINK, {{GL_QUADS, RED, 24}}, false},
        {PAFFECTOR_SPHERE_SINK, Sphere(RED), false},
    };
    GizmoRecorder recorder;
    CParticleSystem system;
    for (const Case& c : cases)
    {
        CParticleAffector* a = system.CreateAffector(c.kind);
        // A new affector starts out hidden, so the first recording needs no change to the flag.
        EXPECT_EQ(a->hiddenEd, 1);
        const std::vector<Draw> hidden = recorder.Take(a);
        EXPECT_EQ(hidden.size(), c.drawnWhenHidden ? c.shapes.size() : 0u) << c.kind;
        a->hiddenEd = 0;
        const std::vector<Draw> shown = recorder.Take(a);
        // Has to stop the test on a mismatch, since the loop below uses one index for both lists.
        ASSERT_EQ(shown.size(), c.shapes.size()) << c.kind;
        for (size_t i = 0; i < shown.size(); ++i)
        {
            EXPECT_EQ(shown[i].mode, c.shapes[i].mode) << c.kind << " draw " << i;
            EXPECT_TRUE(Same(shown[i].colour, c.shapes[i].colour)) << c.kind << " draw " << i;
            EXPECT_EQ(shown[i].vertices.size(), c.shapes[i].vertices) << c.kind << " draw " << i;
        }
    }
    system.Reset();
}

TEST(CParticleAffectorGizmos, ShapesStandWhereAndAsLargeAsTheirFields)
{
    GizmoRecorder recorder;
    CParticleSystem system;

    // Spheres: every vertex at the radius from the centre, the poles included.
    auto* vortex = static_cast<CVortexAffector*>(system.CreateAffector(PAFFECTOR_VORTEX));
    vortex->hiddenEd = 0;
    vortex->center = vector3(1, 2, 3);
    vortex->maxRadius = 4;
    // Starting values beyond the sphere on the opposite sides, so the first vertex replaces both.
    // With the centre at y = 2 and a radius of 4, the poles lie at 6 and -2, and reaching them
    // proves that the sphere is closed at both ends.
    float top = -100, bottom = 100;
    for (const Draw& d : recorder.Take(vortex))
        for (const vector3& v : d.vertices)
        {
            EXPECT_NEAR((v - vortex->center).len(), 4.0f, 1e-4f);
            top = std::max(top, v.y);
            bottom = std::min(bottom, v.y);
        }
    EXPECT_NEAR(top, 6.0f, 1e-5f);
    EXPECT_NEAR(bottom, -2.0f, 1e-5f);

    // The orbit line's red line runs from Center to Center + 2 Axis.
    auto* line = static_cast<COrbitLineAffector*>(system.CreateAffector(PAFFECTOR_ORBIT_LINE));
    line->hiddenEd = 0;
    line->center = vector3(1, 0, 0);
    line->axis = vector3(0, 0, 1);
    const std::vector<Draw> lineDraws = recorder.Take(line);
    // The sphere is drawn first, so the line is the last entry. Its end is (1, 0, 0) + 2 * (0, 0,
    // 1) = (1, 0, 2).
    EXPECT_TRUE(lineDraws.back().vertices[0].Equals(vector3(1, 0, 0)));
    EXPECT_TRUE(lineDraws.back().vertices[1].Equals(vector3(1, 0, 2)));

    // A plane facing +x: the square stands in x = Position.x, 60 by 60.
    auto* plane = static_cast<CPlaneBounceAffector*>(system.CreateAffector(PAFFECTOR_PLANE_BOUNCE));
    plane->SetPosition(vector3(5, 1, 1));
    plane->SetPlaneDirection(vector3(2, 0, 0));
    // Recorded without clearing hiddenEd, because planes and rectangles are drawn even when
    // hidden.
    const std::vector<Draw> planeDraws = recorder.Take(plane);
    ASSERT_EQ(planeDraws.size(), 2u);
    EXPECT_TRUE(planeDraws[0].vertices[1].Equals(vector3(7, 1, 1)));
    float lowY = 100, highY = -100, lowZ = 100, highZ = -100;
    for (const vector3& v : planeDraws[1].vertices)
    {
        EXPECT_NEAR(v.x, 5.0f, 1e-4f);
        lowY = std::min(lowY, v.y);
        highY = std::max(highY, v.y);
        lowZ = std::min(lowZ, v.z);
        highZ = std::max(highZ, v.z);
    }
    EXPECT_NEAR(highY - lowY, 60.0f, 1e-3f);
    EXPECT_NEAR(highZ - lowZ, 60.0f, 1e-3f);
    // The square is centred on the position: from y = 1 it reaches 30 each way, from -29 to 31.
    EXPECT_NEAR(lowY, -29.0f, 1e-3f);

    // A rectangle facing up: RectSize along x and z.
    auto* rect =
        static_cast<CRectangleAvoidAffector*>(system.CreateAffector(PAFFECTOR_RECTANGLE_AVOID));
    rect->SetRectSize(10, 30);
    const std::vector<Draw> rectDraws = recorder.Take(rect);
    ASSERT_EQ(rectDraws.size(), 1u);
    // No position was set, so the rectangle lies about the origin with half sizes 5 and 15.
    // Comparing absolute values requires each vertex to be a corner.
    for (const vector3& v : rectDraws[0].vertices)
    {
        EXPECT_EQ(std::fabs(v.x), 5.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(std::fabs(v.z), 15.0f);
    }

    // The box sink's faces span the box about its position.
    auto* box = static_cast<CBoxSinkAffector*>(system.CreateAffector(PAFFECTOR_BOX_SINK));
    box->hiddenEd = 0;
    box->SetPosition(vector3(0, 10, 0));
    box->SetBoxSize(2, 4, 6);
    const std::vector<Draw> boxDraws = recorder.Take(box);
    ASSERT_EQ(boxDraws.size(), 1u);
    // Half of 2, 4 and 6 on each side of (0, 10, 0), so y is 8 or 12. The 24 vertices are four for
    // each of the six faces.
    for (const vector3& v : boxDraws[0].vertices)
    {
        EXPECT_EQ(std::fabs(v.x), 1.0f);
        EXPECT_EQ(std::fabs(v.y - 10), 2.0f);
        EXPECT_EQ(std::fabs(v.z), 3.0f);
    }
    system.Reset();
}
