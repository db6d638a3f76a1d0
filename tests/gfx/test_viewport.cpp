// Viewports and their GL rectangle, the portal frusta, the matrix setters and the
// textured screen quad.
#include "DeviceFixture.h"

#include "gfx/Viewport.h"

#include <memory>

TEST(CViewportTest, PixelRectanglesAreTruncatedFractions)
{
    const struct
    {
        float x, y, w, h;
        int width, height;
        int px, py, pw, ph;
    } cases[] = {
        {0.5f, 0.0f, 0.5f, 1.0f, 1024, 768, 512, 0, 512, 768},
        {0.0f, 0.0f, 0.333f, 1.0f, 1000, 10, 0, 0, 333, 10},
        {0.25f, 0.75f, 0.5f, 0.25f, 800, 600, 200, 450, 400, 150},
    };
    for (const auto& c : cases)
    {
        CViewport v;
        v.Set(c.x, c.y, c.w, c.h);
        v.UpdatePixelRect(c.width, c.height);
        EXPECT_EQ(v.pixelX, c.px);
        EXPECT_EQ(v.pixelY, c.py);
        EXPECT_EQ(v.pixelWidth, c.pw);
        EXPECT_EQ(v.pixelHeight, c.ph);
    }
    CViewport fresh;
    EXPECT_EQ(fresh.width, 1.0f);
    EXPECT_TRUE(fresh.clear);
}

namespace
{
// A square portal 5 units in front of an eye at the origin looking down -z, wound
// counter-clockwise as the eye sees it.
const vector3 kPortal[4] = {{-1, -1, -5}, {1, -1, -5}, {1, 1, -5}, {-1, 1, -5}};
const vector3 kEye(0, 0, 0);
} // namespace

TEST(PortalClippingTest, BuildPolygonFrustumFacesIntoThePortal)
{
    CFrustum frustum;
    int count = 0;
    std::unique_ptr<vector3[]> points(
        BuildPolygonFrustum(frustum, kPortal, 4, false, kEye, &count));
    ASSERT_TRUE(points);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(points[1].x, 1.0f);
    ASSERT_EQ(frustum.GetNumPlanes(), 4);
    EXPECT_TRUE(frustum.IsPointInside(vector3(0, 0, -10)));
    EXPECT_FALSE(frustum.IsPointInside(vector3(3, 0, -5)));

    // Reversed: the points run backwards and every plane turns round with them.
    CFrustum reversed;
    std::unique_ptr<vector3[]> back(BuildPolygonFrustum(reversed, kPortal, 4, true, kEye, &count));
    ASSERT_TRUE(back);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(back[i].x, kPortal[3 - i].x);
        EXPECT_EQ(back[i].y, kPortal[3 - i].y);
        const vector3& a = frustum.GetPlane(i).normal;
        const vector3& b = reversed.GetPlane(i).normal;
        EXPECT_FLOAT_EQ(a.x, -b.x);
        EXPECT_FLOAT_EQ(a.y, -b.y);
        EXPECT_FLOAT_EQ(a.z, -b.z);
    }
    EXPECT_EQ(BuildPolygonFrustum(reversed, kPortal, 0, false, kEye, &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(PortalClippingTest, ClipPolygonToFrustumNarrowsOrKeepsThePortal)
{
    CFrustum clip;
    int count = 0;
    std::unique_ptr<vector3[]> first(BuildPolygonFrustum(clip, kPortal, 4, false, kEye, &count));
    ASSERT_TRUE(first);

    // A wider portal behind it is cut down to the first one's outline.
    const vector3 wide[4] = {{-4, -4, -10}, {4, -4, -10}, {4, 4, -10}, {-4, 4, -10}};
    CFrustum narrowed;
    std::unique_ptr<vector3[]> cut(
        ClipPolygonToFrustum(clip, narrowed, wide, 4, false, kEye, &count));
    ASSERT_TRUE(cut);
    ASSERT_GE(count, 4);
    for (int i = 0; i < count; ++i)
    {
        EXPECT_LE(std::fabs(cut[i].x), 2.0f + 1e-4f);
        EXPECT_LE(std::fabs(cut[i].y), 2.0f + 1e-4f);
    }
    EXPECT_FALSE(narrowed.IsPointInside(vector3(3, 0, -10)));
    EXPECT_TRUE(narrowed.IsPointInside(vector3(0, 0, -20)));

    // A portal wholly outside yields its own points and the frustum built from them,
    // reversed together when asked.
    const vector3 aside[4] = {{10, -1, -5}, {12, -1, -5}, {12, 1, -5}, {10, 1, -5}};
    for (bool reverse : {false, true})
    {
        CFrustum built, expected;
        std::unique_ptr<vector3[]> own(
            ClipPolygonToFrustum(clip, built, aside, 4, reverse, kEye, &count));
        ASSERT_TRUE(own);
        ASSERT_EQ(count, 4);
        std::unique_ptr<vector3[]> plain(
            BuildPolygonFrustum(expected, aside, 4, reverse, kEye, &count));
        ASSERT_EQ(built.GetNumPlanes(), expected.GetNumPlanes());
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(own[i].x, plain[i].x) << reverse;
            EXPECT_EQ(own[i].y, plain[i].y) << reverse;
            EXPECT_FLOAT_EQ(built.GetPlane(i).normal.x, expected.GetPlane(i).normal.x);
            EXPECT_FLOAT_EQ(built.GetPlane(i).normal.z, expected.GetPlane(i).normal.z);
            EXPECT_FLOAT_EQ(built.GetPlane(i).d, expected.GetPlane(i).d);
        }
    }
}

class ViewportGL : public DeviceFixture
{
};

// One suite per class under test.
class CRenderDeviceViewportTest : public ViewportGL
{
};

TEST_F(CRenderDeviceViewportTest, SetViewportTurnsTheRectangleUpsideDown)
{
    RenderDeviceTest::SetSize(device, 1024, 768);
    const struct
    {
        float x, y, w, h;
        const char* call;
    } cases[] = {
        {0.5f, 0.0f, 0.5f, 1.0f, "Viewport(512,0,512,768)"},
        {0.0f, 0.0f, 1.0f, 0.25f, "Viewport(0,576,1024,192)"},
        {0.25f, 0.5f, 0.5f, 0.5f, "Viewport(256,0,512,384)"},
    };
    for (const auto& c : cases)
    {
        CViewport v;
        v.Set(c.x, c.y, c.w, c.h);
        v.UpdatePixelRect(1024, 768);
        GLRecorder recorder;
        device.SetViewport(&v);
        EXPECT_EQ(recorder.Take(), std::vector<std::string>{c.call});
        EXPECT_EQ(device.GetViewport(), &v);
        // The current one again: nothing.
        device.SetViewport(&v);
        EXPECT_TRUE(recorder.Take().empty());
        device.SetViewport(nullptr);
    }
}

namespace
{
matrix4 GLMatrix(GLenum which)
{
    float f[16];
    glGetFloatv(which, f);
    matrix4 columnMajor(f), rowMajor;
    columnMajor.GetTranspose(rowMajor);
    return rowMajor;
}

void ExpectMatrix(const matrix4& a, const matrix4& b, const char* label)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-5f) << label << " " << i << j;
}
} // namespace

TEST_F(CRenderDeviceViewportTest, MatrixSettersLoadViewTimesWorld)
{
    const matrix4 view(1, 0, 0, 5, 0, 0, -1, 2, 0, 1, 0, -3, 0, 0, 0, 1);
    const matrix4 world(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 4, 7, 0, 0, 0, 1);
    const matrix4 projection(1, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, -0.2f, 0, 0, -1, 0);
    const matrix4 pick(4, 0, 0, 1, 0, 4, 0, -1, 0, 0, 1, 0, 0, 0, 0, 1);

    // Either order of the two setters gives view x world.
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    ExpectMatrix(GLMatrix(GL_MODELVIEW_MATRIX), view * world, "world after view");
    device.SetWorldMatrix(matrix4());
    device.SetViewMatrix(view);
    ExpectMatrix(GLMatrix(GL_MODELVIEW_MATRIX), view, "view after identity");
    device.SetWorldMatrix(world);
    device.SetViewMatrix(view);
    ExpectMatrix(GLMatrix(GL_MODELVIEW_MATRIX), view * world, "view after world");
    ExpectMatrix(device.GetViewMatrix(), view, "stored view");

    // The projection replaces GL's, or while picking multiplies onto the pick matrix.
    device.SetProjectionMatrix(projection);
    ExpectMatrix(GLMatrix(GL_PROJECTION_MATRIX), projection, "projection");
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    matrix4 pickColumns;
    pick.GetTranspose(pickColumns);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(pickColumns.Data());
    device.SetPicking(true);
    device.SetProjectionMatrix(projection);
    device.SetPicking(false);
    ExpectMatrix(GLMatrix(GL_PROJECTION_MATRIX), pick * projection, "picking");
}

TEST_F(CRenderDeviceViewportTest, DrawTexturedQuadMapsTheCorners)
{
    GLRecorder recorder;
    device.DrawTexturedQuad(nullptr, 10, 20, 30, 40);
    std::vector<std::string> calls = recorder.Take();
    std::vector<std::string> drawn;
    bool inside = false;
    for (const std::string& call : calls)
    {
        if (call == "Begin(7)") // GL_QUADS
            inside = true;
        if (inside)
            drawn.push_back(call);
        if (call == "End()")
            inside = false;
    }
    const std::vector<std::string> expected = {"Begin(7)",        "TexCoord2f(1,1)",
                                               "Vertex2f(40,20)", "TexCoord2f(0,1)",
                                               "Vertex2f(10,20)", "TexCoord2f(0,0)",
                                               "Vertex2f(10,60)", "TexCoord2f(1,0)",
                                               "Vertex2f(40,60)", "End()"};
    EXPECT_EQ(drawn, expected);
    // Blending goes on for the quad and off after it.
    auto at = [&](const std::string& text)
    { return std::find(calls.begin(), calls.end(), text) - calls.begin(); };
    EXPECT_LT(at("Enable(3042)"), at("Begin(7)"));
    EXPECT_GT(at("Disable(3042)"), at("End()"));
    EXPECT_LT(at("Disable(3042)"), long(calls.size()));
}
