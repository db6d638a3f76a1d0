/*
 * Tests points, spheres and boxes against a set of planes and clips polygons to them. The inner
 * side of a plane is the one its normal faces, where distances are positive. The visibility tests
 * stop at the first plane that rejects and can report its index, which is left unchanged
 * otherwise; with no planes everything passes. Planes built from an eye point all go through it,
 * one per polygon edge.
 */
#include "shared/frustum.h"

void CPlane::FromPoints(const vector3& p0, const vector3& p1, const vector3& p2)
{
    normal = CrossProduct(p2 - p0, p1 - p0);
    normal.normalize();
    d = -DotProduct(normal, p0);
}

vector3 CPlane::IntersectSegment(const vector3& a, const vector3& b) const
{
    float na = DotProduct(normal, a);
    float den = DotProduct(normal, b) - na;
    // Both ends are equally far from the plane, so there is no single crossing and the division
    // would be by zero.
    if (den == 0.0f)
        return a;
    // With normal (1,0,0), d -2, and x going from 0 to 4, t is 2 / 4 = 0.5 and the crossing lies
    // at x 2.
    float t = (-d - na) / den;
    return a + (b - a) * t;
}

bool CFrustum::SetNumPlanes(int n)
{
    planes.Clear();
    if (n <= 0)
        return true;
    if (planes.capacity < n && !planes.Grow(n))
        return false;
    for (int i = 0; i < n; ++i)
        planes[i] = CPlane();
    planes.count = n;
    return true;
}

static void Reject(int* rejectingPlane, int i)
{
    if (rejectingPlane)
        *rejectingPlane = i;
}

bool CFrustum::IsPointInside(const vector3& p, int* rejectingPlane) const
{
    for (int i = 0; i < planes.count; ++i)
    {
        if (planes[i].GetDistance(p) < -POINT_TOLERANCE)
        {
            Reject(rejectingPlane, i);
            return false;
        }
    }
    return true;
}

bool CFrustum::IsSphereVisible(const vector3& centre, float radius, int* rejectingPlane) const
{
    for (int i = 0; i < planes.count; ++i)
    {
        if (planes[i].GetDistance(centre) < -radius)
        {
            Reject(rejectingPlane, i);
            return false;
        }
    }
    return true;
}

bool CFrustum::IsBoxVisible(const CBBox& box, int* rejectingPlane) const
{
    return ArePointsVisible(box.corners, CBBox::NUM_CORNERS, rejectingPlane);
}

bool CFrustum::ArePointsVisible(const vector3* points, int count, int* rejectingPlane) const
{
    for (int i = 0; i < planes.count; ++i)
    {
        const CPlane& plane = planes[i];
        int k = 0;
        while (k < count && plane.GetDistance(points[k]) < 0.0f)
            ++k;
        // Only points all behind the same plane are rejected, so a box outside near a corner can
        // still pass; an empty list fails at the first plane.
        if (k == count)
        {
            Reject(rejectingPlane, i);
            return false;
        }
    }
    return true;
}

void CFrustum::BuildFromPoints(const vector3& eye, int count, const vector3* points, bool winding)
{
    if (!SetNumPlanes(count))
        return;
    for (int i = 0; i < count; ++i)
    {
        vector3 a = points[i] - eye;
        // The remainder closes the outline: with 4 points, the last plane uses points 3 and 0.
        vector3 b = points[(i + 1) % count] - eye;
        CPlane& plane = planes[i];
        plane.normal = winding ? CrossProduct(b, a) : CrossProduct(a, b);
        plane.normal.normalize();
        plane.d = -DotProduct(plane.normal, eye);
    }
}

void CFrustum::BuildFromPolygon(const vector3& eye, const dynarray<vector3>& polygon, bool winding)
{
    BuildFromPoints(eye, polygon.count, polygon.items, winding);
}

bool CFrustum::ClipPolygonToPlane(const CPlane& plane, const dynarray<vector3>& in,
                                  dynarray<vector3>& out)
{
    out.Clear();
    if (in.count == 0)
        return false;
    // Starting from the last vertex includes the closing edge.
    vector3 prev = in[in.count - 1];
    float prevDist = plane.GetDistance(prev);
    for (int i = 0; i < in.count; ++i)
    {
        const vector3& cur = in[i];
        float curDist = plane.GetDistance(cur);
        if (prevDist >= 0.0f)
            out.Push(prev);
        // A square cut through its middle keeps two vertices and gains two crossings.
        if ((prevDist < 0.0f) != (curDist < 0.0f))
            out.Push(plane.IntersectSegment(prev, cur));
        prev = cur;
        prevDist = curDist;
    }
    return out.count > 2;
}

static void SwapArrays(dynarray<vector3>& a, dynarray<vector3>& b)
{
    int capacity = a.capacity, count = a.count;
    vector3* items = a.items;
    a.capacity = b.capacity;
    a.count = b.count;
    a.items = b.items;
    b.capacity = capacity;
    b.count = count;
    b.items = items;
}

bool CFrustum::ClipPolygon(const dynarray<vector3>& in, dynarray<vector3>& out) const
{
    dynarray<vector3> work(1.0f);
    dynarray<vector3> next(1.0f);
    for (int i = 0; i < in.count; ++i)
        work.Push(in[i]);
    for (int i = 0; i < planes.count; ++i)
    {
        if (!ClipPolygonToPlane(planes[i], work, next))
            return false;
        SwapArrays(work, next);
    }
    // Until here out was untouched, so a polygon clipped away leaves its old contents, and out may
    // be the same array as in.
    out.Free();
    if (work.count > 0 && !out.Allocate(work.count))
        return false;
    for (int i = 0; i < work.count; ++i)
        out.Push(work[i]);
    return true;
}
