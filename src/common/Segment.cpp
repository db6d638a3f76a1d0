#include "shared/segment.h"

#include <cmath>

// The absolute tolerance of the triangle tests.
static const float TRI_EPSILON = 0.0001f;

static bool IntersectSegmentPlane(int axis, float c, const CSegment& seg, vector3& out)
{
    float v = seg.vector[axis];
    if (v == 0.0f)
        return false;
    float t = (c - seg.start[axis]) / v;
    if (t < 0.0f || t > 1.0f)
        return false;
    out = seg.PointAt(t);
    return true;
}

bool IntersectSegmentPlaneX(float c, const CSegment& seg, vector3& out)
{
    return IntersectSegmentPlane(0, c, seg, out);
}

bool IntersectSegmentPlaneY(float c, const CSegment& seg, vector3& out)
{
    return IntersectSegmentPlane(1, c, seg, out);
}

bool IntersectSegmentPlaneZ(float c, const CSegment& seg, vector3& out)
{
    return IntersectSegmentPlane(2, c, seg, out);
}

bool IntersectSegmentBox(const CBBox& box, const CSegment& seg)
{
    if (box.ContainsPoint(seg.start) || box.ContainsPoint(seg.GetEnd()))
        return true;
    vector3 p;
    if (IntersectSegmentPlaneX(box.min.x, seg, p) && box.ContainsYZ(p))
        return true;
    if (IntersectSegmentPlaneX(box.max.x, seg, p) && box.ContainsYZ(p))
        return true;
    if (IntersectSegmentPlaneY(box.min.y, seg, p) && box.ContainsXZ(p))
        return true;
    if (IntersectSegmentPlaneY(box.max.y, seg, p) && box.ContainsXZ(p))
        return true;
    if (IntersectSegmentPlaneZ(box.min.z, seg, p) && box.ContainsXY(p))
        return true;
    if (IntersectSegmentPlaneZ(box.max.z, seg, p) && box.ContainsXY(p))
        return true;
    return false;
}

// Steps 2 and 3 of both triangle tests, once den = v · N is known to be usable.
static bool HitInsideTriangle(const CTriangle& tri, const CSegment& seg, const vector3& n,
                              float den, float& t)
{
    vector3 sp = seg.start - tri.p0;
    float tt = -DotProduct(n, sp) / den;
    if (tt < -TRI_EPSILON || tt > 1.0f + TRI_EPSILON)
        return false;

    // Barycentric test on unnormalised products: b and c are the hit point's weights
    // of e1 and e2 times the Gram determinant, so b + c may not exceed that determinant.
    vector3 q = sp + seg.vector * tt;
    float d11 = DotProduct(tri.e1, tri.e1);
    float d22 = DotProduct(tri.e2, tri.e2);
    float d12 = DotProduct(tri.e1, tri.e2);
    float q1 = DotProduct(tri.e1, q);
    float q2 = DotProduct(tri.e2, q);
    float b = q1 * d22 - q2 * d12;
    if (b < -TRI_EPSILON)
        return false;
    float c = q2 * d11 - q1 * d12;
    if (c < -TRI_EPSILON)
        return false;
    if (std::fabs(d22 * d11 - d12 * d12) + TRI_EPSILON < b + c)
        return false;
    t = tt;
    return true;
}

bool IntersectSegmentTriangle(const CTriangle& tri, const CSegment& seg, float& t)
{
    vector3 n = CrossProduct(tri.e1, tri.e2);
    float den = DotProduct(seg.vector, n);
    if (den >= -TRI_EPSILON)
        return false;
    return HitInsideTriangle(tri, seg, n, den, t);
}

bool IntersectSegmentTriangleTwoSided(const CTriangle& tri, const CSegment& seg, float& t)
{
    vector3 n = CrossProduct(tri.e1, tri.e2);
    float den = DotProduct(seg.vector, n);
    // Rejects directions within about 0.57° of the plane, and so also a zero-length
    // segment or a degenerate triangle (both sides 0).
    if (seg.vector.len_squared() * TRI_EPSILON * n.len_squared() >= den * den)
        return false;
    return HitInsideTriangle(tri, seg, n, den, t);
}
