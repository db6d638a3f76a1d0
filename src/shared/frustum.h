// CFrustum: a convex volume as an ordered, growable array of planes whose front sides
// face inwards. The camera keeps six (left, right, top, bottom, far, near); portal
// rendering builds more from portal polygons through the eye point.
//
// The visibility tests are conservative: anything not wholly behind one single plane
// counts as visible, so a frustum without planes accepts everything. Planes are tried
// in index order and the first that rejects ends the test; its index goes to the
// optional out-parameter (callers rely on the camera's plane order). The tests never
// allocate.
#pragma once

#include "shared/bbox.h"
#include "shared/dynarray.h"
#include "shared/plane.h"
#include "shared/vector.h"

class CFrustum
{
public:
    // A point up to this far behind every plane still counts as inside.
    static constexpr float POINT_TOLERANCE = 0.001f;

    dynarray<CPlane> planes;

    CFrustum() : planes(1.0f) {}

    int GetNumPlanes() const { return planes.count; }
    CPlane& GetPlane(int i) { return planes[i]; }
    const CPlane& GetPlane(int i) const { return planes[i]; }
    // Empties the frustum and makes n default planes; false when the array cannot grow
    // (the frustum is then left without planes).
    bool SetNumPlanes(int n);
    bool AddPlane(const CPlane& plane) { return planes.Push(plane); }

    bool IsPointInside(const vector3& p, int* rejectingPlane = nullptr) const;
    bool IsSphereVisible(const vector3& centre, float radius, int* rejectingPlane = nullptr) const;
    // Reads the box's eight stored corners; a corner exactly on a plane keeps the box.
    bool IsBoxVisible(const CBBox& box, int* rejectingPlane = nullptr) const;
    // An empty point set is rejected by plane 0 when there are planes.
    bool ArePointsVisible(const vector3* points, int count, int* rejectingPlane = nullptr) const;

    // Replace the planes with one per polygon edge through the eye: plane i passes
    // through eye, p[i] and p[(i + 1) mod n]; with winding true its normal is
    // normalise((p[i+1] − eye) × (p[i] − eye)), with winding false the points swap.
    void BuildFromPoints(const vector3& eye, int count, const vector3* points, bool winding);
    void BuildFromPolygon(const vector3& eye, const dynarray<vector3>& polygon, bool winding);

    // Clips a polygon against one plane, keeping what lies in front; true when more
    // than two vertices remain. The out polygon is emptied first (in and out differ).
    static bool ClipPolygonToPlane(const CPlane& plane, const dynarray<vector3>& in,
                                   dynarray<vector3>& out);
    // Clips against every plane in turn. False as soon as two vertices or fewer are
    // left, with the out polygon untouched; otherwise out receives the clipped polygon.
    bool ClipPolygon(const dynarray<vector3>& in, dynarray<vector3>& out) const;
};
