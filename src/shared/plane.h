// CPlane: a plane as four floats a, b, c, d: a unit normal (a, b, c) and an offset d.
// The signed distance of a point p is normal · p + d; a point is in front when it is
// 0 or more. A default plane has the normal (0, 0, 0) and d = 1, so every point lies
// in front of it (the frustum's plane arrays are filled with it when they grow).
#pragma once

#include "shared/vector.h"

class CPlane
{
public:
    vector3 normal;
    float d = 1.0f;

    constexpr CPlane() = default;
    constexpr CPlane(const vector3& n, float dist) : normal(n), d(dist) {}

    float GetDistance(const vector3& p) const { return DotProduct(normal, p) + d; }

    // The plane through three points: normal = normalise((p2 − p0) × (p1 − p0)),
    // d = −normal · p0. Collinear points give the fallback normal (0, 1, 0).
    void FromPoints(const vector3& p0, const vector3& p1, const vector3& p2);

    // Where the line through a and b meets the plane. A line parallel to the plane
    // has no such point; a is returned then.
    vector3 IntersectSegment(const vector3& a, const vector3& b) const;
};
