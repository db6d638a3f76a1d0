// The server's own geometry helpers: the front-side segment test with the cosine of
// its approach, which the angle-limited mesh test and the sweeps use, and the turn of
// a physics body that the scripts ask for.
#pragma once

#include "shared/segment.h"

class OdeBody;

// Tolerance of the facing test, on unnormalised products as in the shared tests.
constexpr float FACING_EPSILON = 0.0001f;

// The segment hits the triangle's front side: t in -0.0001 .. 1.0001, the hit inside by
// the barycentric test; cosine = normalised normal . normalised segment (negative).
bool IntersectSegmentTriangleFacing(const CTriangle& tri, const CSegment& seg, float& t,
                                    float& cosine);

// Sets the body's orientation (w, x, y, z); nothing without a body.
void SetBodyRotation(OdeBody* body, float w, float x, float y, float z);
