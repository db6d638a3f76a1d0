#include "server/SVGeometry.h"

#include "physics/OdePhysicsWorld.h"

bool IntersectSegmentTriangleFacing(const CTriangle& tri, const CSegment& seg, float& t,
                                    float& cosine)
{
    // The front-side test is the shared one; the cosine is what this adds.
    float hit = 0.0f;
    if (!IntersectSegmentTriangle(tri, seg, hit))
        return false;
    vector3 n = CrossProduct(tri.e1, tri.e2);
    vector3 v = seg.vector;
    n.normalize();
    v.normalize();
    t = hit;
    cosine = DotProduct(n, v);
    return true;
}

void SetBodyRotation(OdeBody* body, float w, float x, float y, float z)
{
    if (!body || !body->body)
        return;
    const dReal q[4] = {dReal(w), dReal(x), dReal(y), dReal(z)};
    dBodySetQuaternion(body->body, q);
}
