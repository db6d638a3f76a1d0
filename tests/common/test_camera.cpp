#include "common/Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

bool Near(const vector3& a, const vector3& b, float tol = 1e-4f)
{
    return a.isequal(b, tol);
}

CBBox SmallBoxAt(const vector3& p, float half = 0.05f)
{
    CBBox box(p - vector3(half, half, half), p + vector3(half, half, half));
    box.UpdateCorners();
    return box;
}

// The plane rejecting a point, or -1 when none does.
int RejectingPlane(CCamera& camera, const vector3& p)
{
    int plane = -1;
    if (camera.GetFrustum().IsPointInside(p, &plane))
        return -1;
    return plane;
}

} // namespace

TEST(CCamera, DefaultsAndName)
{
    CCamera camera("mirrored");
    EXPECT_STREQ(camera.GetName(), "mirrored");
    EXPECT_FALSE(camera.IsViewDirty());
    EXPECT_EQ(camera.GetFrustum().GetNumPlanes(), 6);
    EXPECT_TRUE(Near(camera.GetDirection(), vector3(0, 0, -1)));

    std::string longName(60, 'c');
    CCamera truncated(longName.c_str());
    EXPECT_EQ(std::string(truncated.GetName()), std::string(47, 'c'));
    CCamera unnamed(nullptr);
    EXPECT_STREQ(unnamed.GetName(), "");
}

TEST(CCamera, PerspectiveMatrixElements)
{
    matrix4 m;
    BuildPerspectiveMatrix(90.0f, 2.0f, 1.0f, 3.0f, m);
    const float expected[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -3, 0, 0, -1, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.Data()[i], expected[i], 1e-6f) << "element " << i;

    // A camera's projection is that of the defaults.
    CCamera camera("default");
    matrix4 def;
    BuildPerspectiveMatrix(45.0f, 4.0f / 3.0f, 0.5f, 10000.0f, def);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(camera.GetProjectionMatrix().Data()[i], def.Data()[i]) << i;
}

// For cameras looking along each axis, a point just beyond each side of the view is
// rejected by the plane of that index.
TEST(CCamera, PlaneOrderAlongEachAxis)
{
    struct Case
    {
        vector3 right, up;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}},  // looking along -Z
        {{-1, 0, 0}, {0, 1, 0}}, // +Z
        {{0, 0, 1}, {0, 1, 0}},  // -X
        {{0, 0, -1}, {0, 1, 0}}, // +X
        {{1, 0, 0}, {0, 0, -1}}, // -Y
        {{1, 0, 0}, {0, 0, 1}},  // +Y
    };
    const vector3 eye(10, -20, 30);
    for (const Case& c : cases)
    {
        CCamera camera("axis");
        vector3 back = CrossProduct(c.right, c.up);
        quaternion q;
        q.FromAxes(c.right, c.up, back);
        camera.SetOrientation(q);
        camera.SetPosition(eye - vector3(0, 1, 0));
        camera.SetPositionOffset(vector3(0, 1, 0)); // the planes follow the eye point
        const vector3 d = -back;
        ASSERT_TRUE(Near(camera.GetDirection(), d));

        // At depth 100 the half height is tan(22.5°)·100 ≈ 41.4, the half width 55.2.
        const vector3 ahead = eye + d * 100.0f;
        SCOPED_TRACE(testing::Message() << "direction " << d.x << " " << d.y << " " << d.z);
        EXPECT_EQ(RejectingPlane(camera, ahead), -1);
        EXPECT_EQ(RejectingPlane(camera, ahead - c.right * 60.0f), CAMERA_PLANE_LEFT);
        EXPECT_EQ(RejectingPlane(camera, ahead + c.right * 60.0f), CAMERA_PLANE_RIGHT);
        EXPECT_EQ(RejectingPlane(camera, ahead + c.up * 45.0f), CAMERA_PLANE_TOP);
        EXPECT_EQ(RejectingPlane(camera, ahead - c.up * 45.0f), CAMERA_PLANE_BOTTOM);
        EXPECT_EQ(RejectingPlane(camera, eye + d * 10001.0f), CAMERA_PLANE_FAR);
        // A point behind the eye lies behind a side plane first (they meet at the eye);
        // only a box spreading sideways behind the eye is left for the near plane.
        EXPECT_EQ(RejectingPlane(camera, eye - d * 1.0f), CAMERA_PLANE_LEFT);
        CBBox behind;
        behind.Reset();
        behind.AddPoint(eye - d * 2.0f - (c.right + c.up) * 5.0f);
        behind.AddPoint(eye - d * 1.0f + (c.right + c.up) * 5.0f);
        behind.UpdateCorners();
        int plane = -1;
        EXPECT_FALSE(camera.IsBoxVisible(behind, &plane));
        EXPECT_EQ(plane, CAMERA_PLANE_NEAR);
        EXPECT_EQ(RejectingPlane(camera, ahead - c.right * 50.0f), -1);

        const CFrustum& f = camera.GetFrustum();
        EXPECT_TRUE(Near(f.GetPlane(CAMERA_PLANE_NEAR).normal, d));
        EXPECT_NEAR(f.GetPlane(CAMERA_PLANE_NEAR).GetDistance(eye), 0.0f, 1e-3f);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(f.GetPlane(i).normal.len(), 1.0f, 1e-5f) << "plane " << i;
    }
}

TEST(CCamera, ObjectsInsideTheNearDistanceAreKept)
{
    CCamera camera("near");
    camera.SetPosition(vector3(5, 5, 5));
    // 0.2 ahead of the eye, nearer than the near distance of 0.5.
    EXPECT_TRUE(camera.IsBoxVisible(SmallBoxAt(vector3(5, 5, 4.8f), 0.01f)));
    int plane = -1;
    CBBox behind(vector3(0, 0, 5.1f), vector3(10, 10, 5.3f));
    behind.UpdateCorners();
    EXPECT_FALSE(camera.IsBoxVisible(behind, &plane));
    EXPECT_EQ(plane, CAMERA_PLANE_NEAR);
}

TEST(CCamera, ViewMatrixMapsTheEyeToTheOrigin)
{
    CCamera camera("view");
    camera.SetPosition(vector3(1, 2, 3));
    camera.SetPositionOffset(vector3(0, 0.5f, 0));
    camera.Yaw(30.0f);
    camera.Pitch(-20.0f);
    const matrix4& view = camera.GetViewMatrix();
    const vector3 eye(1, 2.5f, 3);
    EXPECT_TRUE(Near(view.TransformPoint(eye), vector3(0, 0, 0)));
    EXPECT_TRUE(Near(view.TransformPoint(eye + camera.GetDirection() * 4.0f), vector3(0, 0, -4)));
    EXPECT_NEAR(view.m[3][0] + view.m[3][1] + view.m[3][2], 0.0f, 0.0f);
    EXPECT_EQ(view.m[3][3], 1.0f);
}

TEST(CCamera, SettersMarkTheViewAndGettersRebuildOnce)
{
    CCamera camera("lazy");
    camera.GetViewMatrix();
    // A clean view is not rebuilt: a value planted in it survives the next read.
    camera.viewMatrix.m[0][0] = 99.0f;
    EXPECT_EQ(camera.GetViewMatrix().m[0][0], 99.0f);
    camera.GetFrustum();
    EXPECT_EQ(camera.viewMatrix.m[0][0], 99.0f);

    using Setter = void (*)(CCamera&);
    const Setter setters[] = {
        [](CCamera& c) { c.SetPositionXYZ(1, 2, 3); },
        [](CCamera& c) { c.SetPosition(vector3(4, 5, 6)); },
        [](CCamera& c) { c.Translate(vector3(0, 1, 0)); },
        [](CCamera& c) { c.SetPositionOffset(vector3(0.1f, 0, 0)); },
        [](CCamera& c) { c.SetOrientation(quaternion()); },
        [](CCamera& c) { c.RotateAxisAngle(vector3(0, 0, 1), 10.0f); },
        [](CCamera& c) { c.Yaw(5.0f); },
        [](CCamera& c) { c.Pitch(5.0f); },
        [](CCamera& c) { c.MoveForwardLevel(2.0f); },
        [](CCamera& c) { c.SetDirection(vector3(1, 0, 0)); },
    };
    for (size_t i = 0; i < sizeof(setters) / sizeof(setters[0]); ++i)
    {
        camera.viewMatrix.m[0][0] = 99.0f;
        setters[i](camera);
        EXPECT_TRUE(camera.IsViewDirty()) << "setter " << i;
        EXPECT_NE(camera.GetViewMatrix().m[0][0], 99.0f) << "setter " << i;
        EXPECT_FALSE(camera.IsViewDirty());
    }

    // IsBoxVisible rebuilds too: the planes follow a move made just before it.
    camera.SetOrientation(quaternion());
    camera.SetPosition(vector3(0, 0, 0));
    const CBBox box = SmallBoxAt(vector3(0, 0, -10));
    EXPECT_TRUE(camera.IsBoxVisible(box));
    camera.SetPosition(vector3(0, 0, -20));
    EXPECT_FALSE(camera.IsBoxVisible(box));
}

TEST(CCamera, YawPitchAndWorldSpaceRotation)
{
    CCamera camera("turn");
    camera.Yaw(90.0f); // about the fixed up axis: -Z turns to -X
    EXPECT_TRUE(Near(camera.GetDirection(), vector3(-1, 0, 0)));
    camera.Pitch(90.0f); // about the local X axis, now (0, 0, -1): looks up
    EXPECT_TRUE(Near(camera.GetDirection(), vector3(0, 1, 0)));

    CCamera fixedRight("fixed right");
    fixedRight.fixedRightAxisOn = true;
    fixedRight.Yaw(90.0f);
    fixedRight.Pitch(90.0f); // about world X, which is now the view axis: a roll
    EXPECT_TRUE(Near(fixedRight.GetDirection(), vector3(-1, 0, 0)));

    CCamera freeYaw("free yaw");
    freeYaw.fixedUpAxisOn = false;
    freeYaw.Pitch(90.0f);
    freeYaw.Yaw(90.0f); // about local Y, which now points along +Z
    EXPECT_TRUE(Near(freeYaw.GetDirection(), vector3(-1, 0, 0)));
    camera.Yaw(90.0f); // looking up, a turn about the fixed up axis keeps the direction
    EXPECT_TRUE(Near(camera.GetDirection(), vector3(0, 1, 0)));
}

TEST(CCamera, SetDirection)
{
    CCamera camera("dir");
    camera.Yaw(30.0f);
    camera.GetViewMatrix();
    const quaternion before = camera.GetOrientation();
    camera.SetDirection(vector3(0, 0, 0));
    EXPECT_EQ(camera.GetOrientation(), before);
    EXPECT_FALSE(camera.IsViewDirty());

    // With the fixed up axis the right axis stays level.
    camera.SetDirection(vector3(3, -4, 0));
    EXPECT_TRUE(Near(camera.GetDirection(), vector3(0.6f, -0.8f, 0)));
    vector3 right, up, back;
    camera.GetOrientation().ToAxes(right, up, back);
    EXPECT_NEAR(right.y, 0.0f, 1e-5f);
    EXPECT_GT(up.y, 0.0f);

    // Along the up axis itself the camera still gets a proper rotation looking there.
    const vector3 straight[] = {{0, 1, 0}, {0, -7, 0}};
    for (const vector3& v : straight)
    {
        CCamera c("up");
        c.Yaw(40.0f);
        c.SetDirection(v);
        vector3 n = v;
        n.normalize();
        EXPECT_TRUE(Near(c.GetDirection(), n));
        c.GetOrientation().ToAxes(right, up, back);
        EXPECT_NEAR(right.len(), 1.0f, 1e-4f);
        EXPECT_NEAR(up.len(), 1.0f, 1e-4f);
        EXPECT_NEAR(DotProduct(right, up), 0.0f, 1e-4f);
        EXPECT_TRUE(Near(CrossProduct(right, up), back));
        int plane = -1;
        EXPECT_TRUE(c.GetFrustum().IsPointInside(n * 50.0f, &plane)) << plane;
    }

    // Without the fixed up axis: asked to look straight back, the camera turns half way
    // round its own up axis; otherwise the shortest arc.
    CCamera free("free");
    free.fixedUpAxisOn = false;
    free.SetDirection(vector3(0, 0, 1));
    EXPECT_TRUE(Near(free.GetDirection(), vector3(0, 0, 1)));
    free.GetOrientation().ToAxes(right, up, back);
    EXPECT_TRUE(Near(up, vector3(0, 1, 0)));
    EXPECT_TRUE(Near(right, vector3(-1, 0, 0)));
    free.SetDirection(vector3(0, 2, 2));
    EXPECT_TRUE(Near(free.GetDirection(), vector3(0, 0.70710677f, 0.70710677f)));
    free.GetOrientation().ToAxes(right, up, back);
    EXPECT_TRUE(Near(right, vector3(-1, 0, 0))); // a turn about the right axis only
}

TEST(CCamera, MoveForwardLevel)
{
    CCamera camera("walk");
    camera.SetPosition(vector3(1, 1, 1));
    camera.Pitch(-45.0f); // looking down and ahead
    camera.MoveForwardLevel(2.0f);
    EXPECT_TRUE(Near(camera.GetPosition(), vector3(1, 1, -1)));

    // Looking straight up the flattened direction is zero and normalises to +Y.
    CCamera up("up");
    up.SetDirection(vector3(0, 1, 0));
    up.MoveForwardLevel(3.0f);
    EXPECT_TRUE(Near(up.GetPosition(), vector3(0, 3, 0)));
}

TEST(CCamera, ClippingAPolygonToTheView)
{
    CCamera camera("clip");
    const CFrustum& f = camera.GetFrustum();
    dynarray<vector3> tri, out;
    // Wholly behind the eye: rejected by the near plane, out left as it was.
    tri.Push(vector3(-1, 0, 1));
    tri.Push(vector3(1, 0, 1));
    tri.Push(vector3(0, 1, 2));
    out.Push(vector3(7, 7, 7));
    EXPECT_FALSE(f.ClipPolygon(tri, out));
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(out[0], vector3(7, 7, 7));

    // A triangle crossing the eye plane keeps only its part ahead of the eye.
    tri.Clear();
    tri.Push(vector3(-1, 0, -5));
    tri.Push(vector3(1, 0, -5));
    tri.Push(vector3(0, 0, 5));
    ASSERT_TRUE(f.ClipPolygon(tri, out));
    EXPECT_GE(out.count, 3);
    for (int i = 0; i < out.count; ++i)
    {
        EXPECT_LE(out[i].z, 1e-5f);
        EXPECT_TRUE(f.IsPointInside(out[i]));
    }
}
