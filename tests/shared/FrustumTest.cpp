#include "MathExpect.h"

#include "shared/frustum.h"

// The cube [-1, 1]³ as six inward-facing planes: x >= -1, x <= 1, y >= -1, ...
static void MakeCube(CFrustum& f)
{
    ASSERT_TRUE(f.SetNumPlanes(6));
    const vector3 normals[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    for (int i = 0; i < 6; ++i)
        f.GetPlane(i) = CPlane(normals[i], 1.0f);
}

static void Fill(dynarray<vector3>& poly, std::initializer_list<vector3> points)
{
    poly.Clear();
    for (const vector3& p : points)
        ASSERT_TRUE(poly.Push(p));
}

TEST(Plane, DistanceAndDefault)
{
    CPlane def;
    EXPECT_EQ(def.normal, vector3(0, 0, 0));
    EXPECT_EQ(def.d, 1.0f);
    EXPECT_EQ(def.GetDistance(vector3(100, -5, 3)), 1.0f);

    CPlane p(vector3(0, 0, 1), -2.0f);
    EXPECT_FLOAT_EQ(p.GetDistance(vector3(5, 5, 3)), 1.0f);
    EXPECT_FLOAT_EQ(p.GetDistance(vector3(5, 5, 0)), -2.0f);
}

TEST(Plane, FromPointsAndSegmentCrossing)
{
    CPlane p;
    p.FromPoints(vector3(0, 0, 0), vector3(1, 0, 0), vector3(0, 1, 0));
    EXPECT_TRUE(Near(p.normal, vector3(0, 0, -1)));
    EXPECT_EQ(p.d, 0.0f);
    p.FromPoints(vector3(0, 0, 5), vector3(0, 1, 5), vector3(1, 0, 5));
    EXPECT_TRUE(Near(p.normal, vector3(0, 0, 1)));
    EXPECT_FLOAT_EQ(p.d, -5.0f);

    CPlane line;
    line.FromPoints(vector3(0, 0, 0), vector3(1, 1, 1), vector3(2, 2, 2));
    EXPECT_TRUE(Near(line.normal, vector3(0, 1, 0))); // collinear: the fallback

    CPlane z0(vector3(0, 0, 1), 0.0f);
    EXPECT_TRUE(Near(z0.IntersectSegment(vector3(1, 2, -1), vector3(1, 2, 3)), vector3(1, 2, 0)));
    // Parallel: no crossing, and no NaN.
    vector3 a(1, 2, 3);
    EXPECT_EQ(z0.IntersectSegment(a, vector3(5, 5, 3)), a);
}

TEST(Frustum, WithoutPlanesEverythingIsVisible)
{
    CFrustum f;
    EXPECT_EQ(f.GetNumPlanes(), 0);
    EXPECT_TRUE(f.IsPointInside(vector3(1e6f, 0, 0)));
    EXPECT_TRUE(f.IsSphereVisible(vector3(1e6f, 0, 0), 0.0f));
    EXPECT_TRUE(f.IsBoxVisible(CBBox(vector3(5, 5, 5), vector3(6, 6, 6))));
    EXPECT_TRUE(f.ArePointsVisible(nullptr, 0));
}

TEST(Frustum, GrowingFillsDefaultPlanes)
{
    CFrustum f;
    ASSERT_TRUE(f.SetNumPlanes(4));
    EXPECT_EQ(f.GetNumPlanes(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.GetPlane(i).d, 1.0f);
    EXPECT_TRUE(f.IsPointInside(vector3(-1e6f, 3, 3)));
    ASSERT_TRUE(f.AddPlane(CPlane(vector3(1, 0, 0), 0.0f)));
    EXPECT_EQ(f.GetNumPlanes(), 5);
    int rejected = -1;
    EXPECT_FALSE(f.IsPointInside(vector3(-1, 0, 0), &rejected));
    EXPECT_EQ(rejected, 4);
}

TEST(Frustum, PointsSpheresAndBoxesReportTheRejectingPlane)
{
    CFrustum f;
    MakeCube(f);
    int rejected = -1;

    EXPECT_TRUE(f.IsPointInside(vector3(0, 0, 0)));
    EXPECT_TRUE(f.IsPointInside(vector3(1.0005f, 0, 0))); // within the tolerance
    EXPECT_FALSE(f.IsPointInside(vector3(1.002f, 0, 0), &rejected));
    EXPECT_EQ(rejected, 1);
    EXPECT_FALSE(f.IsPointInside(vector3(0, 0, -3), &rejected));
    EXPECT_EQ(rejected, 4);
    // Planes are tried in order: the first that rejects is reported.
    EXPECT_FALSE(f.IsPointInside(vector3(5, -5, 0), &rejected));
    EXPECT_EQ(rejected, 1);

    EXPECT_TRUE(f.IsSphereVisible(vector3(2, 0, 0), 1.5f));
    EXPECT_FALSE(f.IsSphereVisible(vector3(2, 0, 0), 0.5f, &rejected));
    EXPECT_EQ(rejected, 1);

    EXPECT_TRUE(f.IsBoxVisible(CBBox(vector3(0.5f, 0, 0), vector3(3, 1, 1)))); // straddles
    EXPECT_TRUE(f.IsBoxVisible(CBBox(vector3(1, 0, 0), vector3(2, 1, 1))));    // touches
    EXPECT_FALSE(f.IsBoxVisible(CBBox(vector3(0, 1.1f, 0), vector3(1, 2, 1)), &rejected));
    EXPECT_EQ(rejected, 3);
    // Overlapping the cube's corner region only.
    EXPECT_TRUE(f.IsBoxVisible(CBBox(vector3(0.5f, 0.5f, 0), vector3(3, 3, 0.5f))));
}

TEST(Frustum, PointSets)
{
    CFrustum f;
    MakeCube(f);
    int rejected = -1;
    const vector3 outside[5] = {{2, 0, 0}, {3, 1, 0}, {4, -1, 0}, {1.5f, 0, 5}, {9, 9, 9}};
    EXPECT_FALSE(f.ArePointsVisible(outside, 5, &rejected));
    EXPECT_EQ(rejected, 1);
    vector3 oneIn[6] = {{2, 0, 0}, {3, 1, 0}, {4, -1, 0}, {1.5f, 0, 5}, {9, 9, 9}, {0, 0, 0}};
    EXPECT_TRUE(f.ArePointsVisible(oneIn, 6));
    // An empty set lies wholly behind the first plane.
    EXPECT_FALSE(f.ArePointsVisible(oneIn, 0, &rejected));
    EXPECT_EQ(rejected, 0);
}

TEST(Frustum, BuildFromPointsThroughTheEye)
{
    // A square one unit in front of the eye (looking down -z), counter-clockwise as seen
    // from the eye.
    const vector3 eye(1, 2, 3);
    const vector3 square[4] = {eye + vector3(-1, -1, -1), eye + vector3(1, -1, -1),
                               eye + vector3(1, 1, -1), eye + vector3(-1, 1, -1)};
    CFrustum f;
    f.BuildFromPoints(eye, 4, square, true);
    ASSERT_EQ(f.GetNumPlanes(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(f.GetPlane(i).GetDistance(eye), 0.0f, 1e-5f) << "plane " << i;
        EXPECT_NEAR(f.GetPlane(i).normal.len(), 1.0f, 1e-5f);
        // Each plane holds its edge.
        EXPECT_NEAR(f.GetPlane(i).GetDistance(square[i]), 0.0f, 1e-5f);
        EXPECT_NEAR(f.GetPlane(i).GetDistance(square[(i + 1) % 4]), 0.0f, 1e-5f);
    }
    EXPECT_TRUE(f.IsPointInside(eye + vector3(0, 0, -5)));
    EXPECT_TRUE(f.IsPointInside(eye + vector3(1.9f, 0, -2)));
    EXPECT_FALSE(f.IsPointInside(eye + vector3(3, 0, -1)));
    EXPECT_FALSE(f.IsPointInside(eye + vector3(0, 0, 5))); // behind the eye

    // The other winding turns every plane round.
    CFrustum r;
    dynarray<vector3> poly;
    Fill(poly, {square[0], square[1], square[2], square[3]});
    r.BuildFromPolygon(eye, poly, false);
    ASSERT_EQ(r.GetNumPlanes(), 4);
    EXPECT_FALSE(r.IsPointInside(eye + vector3(0, 0, -5)));
    EXPECT_TRUE(Near(r.GetPlane(2).normal, -f.GetPlane(2).normal));

    // Rebuilding replaces the planes; no points leave none.
    f.BuildFromPoints(eye, 0, nullptr, true);
    EXPECT_EQ(f.GetNumPlanes(), 0);
}

TEST(Frustum, ClipPolygonToOnePlane)
{
    dynarray<vector3> square, out;
    Fill(square, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
    const CPlane right(vector3(1, 0, 0), 0.0f); // keeps x >= 0

    ASSERT_TRUE(CFrustum::ClipPolygonToPlane(right, square, out));
    ASSERT_EQ(out.count, 4);
    float minX = 9, maxX = -9;
    for (int i = 0; i < out.count; ++i)
    {
        minX = std::min(minX, out[i].x);
        maxX = std::max(maxX, out[i].x);
        EXPECT_NEAR(std::fabs(out[i].y), 1.0f, 1e-6f);
    }
    EXPECT_NEAR(minX, 0.0f, 1e-6f);
    EXPECT_NEAR(maxX, 1.0f, 1e-6f);

    // A triangle cut at one corner becomes a quadrilateral.
    dynarray<vector3> tri;
    Fill(tri, {{-1, 0, 0}, {1, 1, 0}, {1, -1, 0}});
    ASSERT_TRUE(CFrustum::ClipPolygonToPlane(right, tri, out));
    EXPECT_EQ(out.count, 4);

    const CPlane farAway(vector3(1, 0, 0), -5.0f); // keeps x >= 5
    EXPECT_FALSE(CFrustum::ClipPolygonToPlane(farAway, square, out));
    EXPECT_EQ(out.count, 0);

    dynarray<vector3> empty;
    EXPECT_FALSE(CFrustum::ClipPolygonToPlane(right, empty, out));
}

TEST(Frustum, ClipPolygonAgainstEveryPlane)
{
    const vector3 eye(0, 0, 0);
    const vector3 square[4] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};
    CFrustum f;
    f.BuildFromPoints(eye, 4, square, true);

    // A larger square at the same depth is cut down to the frustum's square.
    dynarray<vector3> big, out;
    Fill(big, {{-2, -2, -1}, {2, -2, -1}, {2, 2, -1}, {-2, 2, -1}});
    ASSERT_TRUE(f.ClipPolygon(big, out));
    ASSERT_EQ(out.count, 4);
    for (int i = 0; i < out.count; ++i)
    {
        EXPECT_NEAR(std::fabs(out[i].x), 1.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(out[i].y), 1.0f, 1e-5f);
        EXPECT_NEAR(out[i].z, -1.0f, 1e-5f);
    }

    // Wholly outside: false, and the out polygon is left untouched.
    dynarray<vector3> aside;
    Fill(aside, {{5, 5, -1}, {6, 5, -1}, {6, 6, -1}});
    Fill(out, {{42, 42, 42}});
    EXPECT_FALSE(f.ClipPolygon(aside, out));
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(out[0], vector3(42, 42, 42));

    // Inside already: unchanged in size.
    dynarray<vector3> small;
    Fill(small, {{-0.5f, -0.5f, -1}, {0.5f, -0.5f, -1}, {0, 0.5f, -1}});
    ASSERT_TRUE(f.ClipPolygon(small, out));
    EXPECT_EQ(out.count, 3);
}
