// CSegment and the segment tests of ray picking, path blockers, the server's world mesh
// and the world objects' ray tests.
//
// A segment is a start and a vector (end − start); its points are start + t × vector
// for t in 0..1. A triangle for the tests is a corner p0 and two edge vectors e1, e2;
// its normal is e1 × e2 and its front side is the side the normal points to.
#pragma once

#include "shared/bbox.h"
#include "shared/vector.h"

class CSegment
{
public:
    vector3 start;
    vector3 vector;

    CSegment() = default;
    CSegment(const vector3& s, const vector3& end) { Set(s, end); }

    void Set(const vector3& s, const vector3& end)
    {
        start = s;
        vector = end - s;
    }
    vector3 GetEnd() const { return start + vector; }
    vector3 PointAt(float t) const { return start + vector * t; }
};

class CTriangle
{
public:
    vector3 p0;
    vector3 e1;
    vector3 e2;

    CTriangle() = default;
    CTriangle(const vector3& corner, const vector3& edge1, const vector3& edge2)
        : p0(corner), e1(edge1), e2(edge2)
    {
    }
};

// Where the segment crosses the plane x = c (y = c, z = c): false when the segment
// runs parallel to it or crosses it outside 0 <= t <= 1.
bool IntersectSegmentPlaneX(float c, const CSegment& seg, vector3& out);
bool IntersectSegmentPlaneY(float c, const CSegment& seg, vector3& out);
bool IntersectSegmentPlaneZ(float c, const CSegment& seg, vector3& out);

// True when the segment meets the box (all comparisons inclusive): its start or end
// inside, else through one of the six faces.
bool IntersectSegmentBox(const CBBox& box, const CSegment& seg);
inline bool IntersectSegmentBox(const CSegment& seg, const CBBox& box)
{
    return IntersectSegmentBox(box, seg);
}

// Front side only: the segment must run against the normal. On a hit t is written.
// The tolerances (0.0001) are absolute on unnormalised products, so a segment ending
// just short of the plane still hits (t up to 1.0001).
bool IntersectSegmentTriangle(const CTriangle& tri, const CSegment& seg, float& t);
// Either side; only segments within about 0.57° of the plane are rejected.
bool IntersectSegmentTriangleTwoSided(const CTriangle& tri, const CSegment& seg, float& t);
