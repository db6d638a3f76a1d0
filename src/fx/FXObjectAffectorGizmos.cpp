/*
 * Sends spheres, lines, turned rectangles and boxes to OpenGL one vertex at a time. The functions
 * are independent and keep nothing between calls: each sets the current colour, opens its own
 * Begin and End pairs and works out its vertices in world space. No matrix, blend or depth state
 * is touched, so what the caller has set decides how the shapes and their alpha show.
 */
#include "fx/FXObjectAffectorGizmos.h"

#include "gfx/GLDispatch.h"
#include "shared/quaternion.h"

#include <cmath>

namespace fxgizmos
{
void DrawSphere(const vector3& c, float radius, float r, float g, float b)
{
    const float pi = 3.14159265358979f;
    g_GL.Color4f(r, g, b, ALPHA);
    // Polar angles run from the +Y pole down in steps of 20 degrees; in band 1 polar0 is 0, so its
    // upper ring collapses onto the pole.
    for (int i = 1; i <= 9; ++i)
    {
        const float polar0 = float(i - 1) * pi / 9.0f;
        const float polar1 = float(i) * pi / 9.0f;
        g_GL.Begin(GL_TRIANGLE_STRIP);
        // Steps of 36 degrees; j = 20 repeats the angle of j = 0 to close the ring.
        for (int j = 0; j <= 20; j += 2)
        {
            const float azimuth = float(j) * pi / 10.0f;
            const float ca = std::cos(azimuth), sa = std::sin(azimuth);
            g_GL.Vertex3f(c.x + radius * std::sin(polar0) * ca, c.y + radius * std::cos(polar0),
                          c.z + radius * std::sin(polar0) * sa);
            g_GL.Vertex3f(c.x + radius * std::sin(polar1) * ca, c.y + radius * std::cos(polar1),
                          c.z + radius * std::sin(polar1) * sa);
        }
        g_GL.End();
    }
}

void DrawLine(const vector3& from, const vector3& to, float r, float g, float b)
{
    g_GL.Color4f(r, g, b, ALPHA);
    g_GL.Begin(GL_LINES);
    g_GL.Vertex3f(from.x, from.y, from.z);
    g_GL.Vertex3f(to.x, to.y, to.z);
    g_GL.End();
}

void DrawTurnedRect(const vector3& c, const vector3& direction, float width, float depth, float r,
                    float g, float b)
{
    quaternion turn;
    vector3 up(0.0f, 1.0f, 0.0f);
    vector3 to = direction;
    turn.GetRotationTo(up, to);
    const float hx = width * 0.5f, hz = depth * 0.5f;
    const vector3 corners[4] = {
        turn.RotateVector(vector3(-hx, 0.0f, -hz)), turn.RotateVector(vector3(hx, 0.0f, -hz)),
        turn.RotateVector(vector3(hx, 0.0f, hz)), turn.RotateVector(vector3(-hx, 0.0f, hz))};
    // Corners run round the rim, so both triangles share the diagonal 0-2.
    static const int order[6] = {0, 1, 2, 0, 2, 3};
    g_GL.Color4f(r, g, b, ALPHA);
    g_GL.Begin(GL_TRIANGLES);
    for (int k : order)
        g_GL.Vertex3f(c.x + corners[k].x, c.y + corners[k].y, c.z + corners[k].z);
    g_GL.End();
}

void DrawBox(const vector3& c, const vector3& size, float r, float g, float b)
{
    const vector3 lo = c - size * 0.5f, hi = c + size * 0.5f;
    const vector3 v[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z},
                          {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},
                          {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    // Each face walks its rim counter-clockwise seen from outside; keep that winding when
    // reordering v.
    static const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                    {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    g_GL.Color4f(r, g, b, ALPHA);
    g_GL.Begin(GL_QUADS);
    for (const auto& f : faces)
        for (int k : f)
            g_GL.Vertex3f(v[k].x, v[k].y, v[k].z);
    g_GL.End();
}
} // namespace fxgizmos
