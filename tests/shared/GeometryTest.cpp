/*
 * Checks the box and segment geometry with small hand-computed inputs whose results can be worked
 * out on paper. The box tests build bounds through two helpers, then follow one box through reset,
 * growth and copying, so the later expectations in that test depend on the earlier calls.
 * Classification and intersection are driven by tables of cases, with each row run through the
 * same assertions. Segments are tried against axis planes, then a unit box, then a triangle, where
 * two variants differ in which side may be hit and how shallow an angle is accepted.
 */
#include "MathExpect.h"

#include "shared/bbox.h"
#include "shared/segment.h"

static CBBox Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return CBBox(vector3(x0, y0, z0), vector3(x1, y1, z1));
}

static CBBox Cube(float lo, float hi)
{
    return Box(lo, lo, lo, hi, hi, hi);
}

TEST(BBox, CornersFollowTheTable)
{
    CBBox b = Box(0, 0, 0, 1, 2, 3);
    // The extents 1, 2 and 3 differ, so each expected corner shows which bound every axis took.
    // Corners 0 to 3 lie on the minimum z and 4 to 7 on the maximum z, with index 0 the min corner
    // and index 4 the max corner.
    const vector3 expected[8] = {{0, 0, 0}, {0, 2, 0}, {1, 2, 0}, {1, 0, 0},
                                 {1, 2, 3}, {0, 2, 3}, {0, 0, 3}, {1, 0, 3}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(b.corners[i], expected[i]) << "corner " << i;
    // Two bounds of three floats plus eight corners of three make 6 + 24 = 30, so this fails if a
    // member, padding or a virtual table is added.
    EXPECT_EQ(sizeof(CBBox), 30 * sizeof(float));

    CBBox zero;
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(zero.corners[i].is_zero());
    EXPECT_TRUE(zero.min.is_zero() && zero.max.is_zero());
}

TEST(BBox, ResetThenGrow)
{
    CBBox b = Cube(5, 6);
    b.Reset();
    // The reset bounds are inverted, with min far above max, so that the first point added becomes
    // both of them without a special case for an empty box.
    EXPECT_EQ(b.min, vector3(1e6f, 1e6f, 1e6f));
    EXPECT_EQ(b.max, vector3(-1e6f, -1e6f, -1e6f));
    EXPECT_EQ(b.corners[4], vector3(6, 6, 6)); // corners are left as they were

    b.AddPoint(vector3(1, 2, 3));
    EXPECT_EQ(b.min, vector3(1, 2, 3));
    EXPECT_EQ(b.max, vector3(1, 2, 3));
    // Adding a point refreshes the corners that the reset left stale; with one point they all
    // coincide.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(b.corners[i], vector3(1, 2, 3));

    b.AddPoint(vector3(-1, 5, 3));
    EXPECT_EQ(b.min, vector3(-1, 2, 3));
    EXPECT_EQ(b.max, vector3(1, 5, 3));

    // The added box lies within x from -1 to 1, so x is unchanged. It lowers the minimum y from 2
    // to 0 and stretches z from the single value 3 to the range 0 to 10.
    b.AddBox(Box(0, 0, 0, 0.5f, 0.5f, 10));
    EXPECT_EQ(b.min, vector3(-1, 0, 0));
    EXPECT_EQ(b.max, vector3(1, 5, 10));
    // Corner 7 combines maximum x, minimum y and maximum z, which shows that adding a box also
    // rebuilds the corners.
    EXPECT_EQ(b.corners[7], vector3(1, 0, 10));
    EXPECT_EQ(b.GetCenter(), vector3(0, 2.5f, 5));

    CBBox copy;
    // Only the bounds are needed from the source; the corners must be derived again, and corner 5
    // is minimum x, maximum y, maximum z.
    copy.SetFromMinMax(b);
    EXPECT_EQ(copy.corners[5], vector3(-1, 5, 10));
}

TEST(BBox, ClassifyCodes)
{
    struct Case
    {
        CBBox self, other;
        // The code describes self relative to other: a unit box within a larger one is
        // BBOX_INSIDE, and swapping the two gives BBOX_CONTAINS.
        int code;
    };
    const CBBox unit = Cube(0, 1);
    // A result other than overlap or disjoint needs the axes to agree. The box from (0, -1, -1) to
    // (1, 2, 2) equals the unit box on x but encloses it on y and z, so the mixed answer is
    // BBOX_OVERLAP. One separated axis is enough for BBOX_DISJOINT.
    const Case cases[] = {
        {unit, unit, BBOX_EQUAL},
        {unit, Cube(-1, 2), BBOX_INSIDE},
        {unit, Cube(2, 3), BBOX_DISJOINT},
        {unit, Cube(0.5f, 1.5f), BBOX_OVERLAP},
        {unit, Cube(1, 2), BBOX_OVERLAP}, // touching counts as overlapping
        {unit, Box(0, -1, -1, 1, 2, 2), BBOX_OVERLAP},
        {Cube(-1, 2), unit, BBOX_CONTAINS},
        {unit, Box(0.2f, 0.2f, 5, 0.8f, 0.8f, 6), BBOX_DISJOINT}, // apart on z only
        {unit, Box(0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.8f), BBOX_CONTAINS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.self.Classify(c.other), c.code)
            << "[" << c.other.min.x << ", " << c.other.max.x << "]";

    EXPECT_EQ(CBBox::ClassifyInterval(0, 1, 1.5f, 2), BBOX_DISJOINT);
    EXPECT_EQ(CBBox::ClassifyInterval(0, 1, 0, 1), BBOX_EQUAL);
    // The arguments are the low and high ends of the first interval, then of the second. Sharing
    // one end does not prevent containment: 0 to 1 still counts as inside 0 to 2.
    EXPECT_EQ(CBBox::ClassifyInterval(0, 1, 0, 2), BBOX_INSIDE);
    EXPECT_EQ(CBBox::ClassifyInterval(0, 2, 0, 1), BBOX_CONTAINS);
    EXPECT_EQ(CBBox::ClassifyInterval(0, 2, 1, 3), BBOX_OVERLAP);
}

TEST(BBox, ContainmentIncludesTheBounds)
{
    CBBox b = Cube(0, 1);
    EXPECT_TRUE(b.ContainsPoint(vector3(0, 1, 0.5f)));
    EXPECT_FALSE(b.ContainsPoint(vector3(0, 1, 1.01f)));
    // The coordinate of 50 lies far outside the box on the axis this test leaves out, so a check
    // that wrongly included z would fail here.
    EXPECT_TRUE(b.ContainsXY(vector3(1, 0, 50)));
    EXPECT_TRUE(b.ContainsXZ(vector3(0, -50, 1)));
    EXPECT_TRUE(b.ContainsYZ(vector3(50, 0.5f, 0.5f)));
    EXPECT_FALSE(b.ContainsYZ(vector3(0.5f, 1.5f, 0.5f)));
}

TEST(Segment, SetAndPointAt)
{
    CSegment s;
    s.Set(vector3(1, 2, 3), vector3(3, 2, -1));
    EXPECT_EQ(s.start, vector3(1, 2, 3));
    // The segment stores its direction as end minus start, not the end itself: (3, 2, -1) - (1, 2,
    // 3) = (2, 0, -4). Halfway along is therefore (1 + 1, 2 + 0, 3 - 2) = (2, 2, 1).
    EXPECT_EQ(s.vector, vector3(2, 0, -4));
    EXPECT_EQ(s.PointAt(0.5f), vector3(2, 2, 1));
    EXPECT_EQ(s.GetEnd(), vector3(3, 2, -1));
}

TEST(Segment, PlaneCrossings)
{
    // The constructor takes two end points, like Set. The direction is (4, 4, 0), so the plane x =
    // 1 is met at t = 2 / 4 = 0.5, at the point (1, 2, 0).
    CSegment s(vector3(-1, 0, 0), vector3(3, 4, 0));
    vector3 p;
    EXPECT_TRUE(IntersectSegmentPlaneX(1, s, p));
    EXPECT_TRUE(Near(p, vector3(1, 2, 0)));
    EXPECT_FALSE(IntersectSegmentPlaneX(4, s, p));  // beyond the end
    EXPECT_FALSE(IntersectSegmentPlaneY(-1, s, p)); // before the start
    EXPECT_TRUE(IntersectSegmentPlaneY(4, s, p));   // exactly at the end
    // A segment lying in z = 0 never meets that plane.
    EXPECT_FALSE(IntersectSegmentPlaneZ(0, s, p));
}

TEST(Segment, AgainstABox)
{
    struct Case
    {
        vector3 from, to;
        bool hit;
    };
    // The misses cover different reasons: crossing the plane x = 0 at y = 2, off the face;
    // stopping at x = -1, before the box; and entering the x range while y stays below 0.
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f}, {5, 5, 5}, true},     // start inside
        {{5, 5, 5}, {0.5f, 0.5f, 0.5f}, true},     // end inside
        {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true}, // through the face x = 0
        {{-1, 2, 0.5f}, {2, 2, 0.5f}, false},
        {{0.5f, -3, 0.5f}, {0.5f, 3, 0.5f}, true}, // through y faces
        {{0.5f, 0.5f, 9}, {0.5f, 0.5f, -9}, true}, // through z faces
        {{-1, 1, 0.5f}, {2, 1, 0.5f}, true},       // along an edge: inclusive
        {{-1, 0.5f, 0.5f}, {0, 0.5f, 0.5f}, true}, // ends on the face
        {{-2, 0.5f, 0.5f}, {-1, 0.5f, 0.5f}, false},
        {{-1, -1, 0.5f}, {0.4f, -0.4f, 0.5f}, false}, // passes outside the corner
        {{3, 3, 3}, {3, 3, 3}, false},                // zero length outside
        {{0.2f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.2f}, true},
    };
    const CBBox box = Cube(0, 1);
    for (const Case& c : cases)
    {
        CSegment s(c.from, c.to);
        EXPECT_EQ(IntersectSegmentBox(box, s), c.hit)
            << "(" << c.from.x << ", " << c.from.y << ", " << c.from.z << ") to (" << c.to.x << ", "
            << c.to.y << ", " << c.to.z << ")";
        // Both argument orders are offered, and they must agree.
        EXPECT_EQ(IntersectSegmentBox(s, box), c.hit);
    }
}

// Runs each segment through the one-sided and two-sided tests and checks both the verdict and the
// fraction t along the segment.
TEST(Segment, AgainstATriangle)
{
    // Normal +z.
    const CTriangle tri(vector3(0, 0, 0), vector3(1, 0, 0), vector3(0, 1, 0));
    struct Case
    {
        const char* what;
        vector3 from, to;
        bool oneSided, twoSided;
        // The expected fraction is compared only for a hit, so the zero in the missing rows is a
        // filler.
        float t;
    };
    // The end has a small tolerance, so t can slightly exceed 1: from z = 1 to 0.00005 the plane
    // is reached at 1 / 0.99995, about 1.00005, and accepted. Stopping at 0.01 would need about
    // 1.0101 and is rejected.
    const Case cases[] = {
        {"from the front", {0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, true, true, 0.5f},
        {"from the back", {0.2f, 0.2f, -1}, {0.2f, 0.2f, 1}, false, true, 0.5f},
        {"ending on the plane", {0.2f, 0.2f, 1}, {0.2f, 0.2f, 0}, true, true, 1.0f},
        {"ending just short", {0.2f, 0.2f, 1}, {0.2f, 0.2f, 0.00005f}, true, true, 1.00005f},
        {"ending well short", {0.2f, 0.2f, 1}, {0.2f, 0.2f, 0.01f}, false, false, 0},
        {"starting beyond", {0.2f, 0.2f, -0.5f}, {0.2f, 0.2f, -1}, false, false, 0},
        {"outside the hypotenuse", {0.8f, 0.8f, 1}, {0.8f, 0.8f, -1}, false, false, 0},
        {"on the hypotenuse", {0.5f, 0.5f, 1}, {0.5f, 0.5f, -1}, true, true, 0.5f},
        {"outside an edge", {-0.1f, 0.5f, 1}, {-0.1f, 0.5f, -1}, false, false, 0},
        {"at a corner", {0, 0, 1}, {0, 0, -1}, true, true, 0.5f},
        {"parallel in the plane", {-1, 0.2f, 0}, {2, 0.2f, 0}, false, false, 0},
        {"parallel above", {-1, 0.2f, 0.5f}, {2, 0.2f, 0.5f}, false, false, 0},
        // 0.29 degrees off the plane: enough for the one-sided tolerance, within the
        // two-sided test's 0.57 degree cone.
        {"grazing", {0.2f, 0.2f, 0.0025f}, {1.2f, 0.2f, -0.0025f}, true, false, 0.5f},
        {"zero length", {0.2f, 0.2f, 0}, {0.2f, 0.2f, 0}, false, false, 0},
    };
    for (const Case& c : cases)
    {
        CSegment s(c.from, c.to);
        // No row expects a fraction of -7, so finding it afterwards proves that a miss left the
        // caller's variable alone.
        float t = -7.0f;
        EXPECT_EQ(IntersectSegmentTriangle(tri, s, t), c.oneSided) << c.what;
        if (c.oneSided)
            EXPECT_NEAR(t, c.t, 1e-5f) << c.what;
        else
            EXPECT_EQ(t, -7.0f) << c.what << ": t written on a miss";

        // A separate variable keeps a hit in the first test from hiding what the second one
        // writes.
        float t2 = -7.0f;
        EXPECT_EQ(IntersectSegmentTriangleTwoSided(tri, s, t2), c.twoSided) << c.what;
        if (c.twoSided)
            EXPECT_NEAR(t2, c.t, 1e-5f) << c.what;
        else
            EXPECT_EQ(t2, -7.0f) << c.what;
    }
}

TEST(Segment, DegenerateTrianglesNeverHit)
{
    // Three points on one line, or three equal points, span no area and so have no normal. The
    // segment passes straight through the line at (0.5, 0, 0), so a missing guard could show up as
    // a hit or a NaN.
    const CTriangle flat(vector3(0, 0, 0), vector3(1, 0, 0), vector3(2, 0, 0));
    const CTriangle point(vector3(0, 0, 0), vector3(0, 0, 0), vector3(0, 0, 0));
    CSegment s(vector3(0.5f, 0, 1), vector3(0.5f, 0, -1));
    for (const CTriangle& tri : {flat, point})
    {
        float t = -7.0f;
        EXPECT_FALSE(IntersectSegmentTriangle(tri, s, t));
        EXPECT_FALSE(IntersectSegmentTriangleTwoSided(tri, s, t));
        // Both calls share t, so one comparison covers both misses.
        EXPECT_EQ(t, -7.0f);
    }
}
