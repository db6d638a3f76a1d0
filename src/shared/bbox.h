// CBBox: the axis-aligned bounding box that meshes, models, world objects, sectors and
// particle systems carry, with its eight corner points kept for culling and drawing.
//
// 30 floats: min, max, then the corners, which are always derived from min and max by
// UpdateCorners (x0, y0, z0 from min, x1, y1, z1 from max):
//   0 (x0 y0 z0)  1 (x0 y1 z0)  2 (x1 y1 z0)  3 (x1 y0 z0)   the face z = z0
//   4 (x1 y1 z1)  5 (x0 y1 z1)  6 (x0 y0 z1)  7 (x1 y0 z1)   the face z = z1
#pragma once

#include "shared/vector.h"

// Relation of two boxes (CBBox::Classify) or two ranges (CBBox::ClassifyInterval).
enum
{
    BBOX_DISJOINT = 0,
    BBOX_EQUAL = 1,
    BBOX_INSIDE = 2,   // this box lies inside the other
    BBOX_CONTAINS = 4, // the other lies inside this box
    BBOX_OVERLAP = 8,
};

class CBBox
{
public:
    static constexpr int NUM_CORNERS = 8;
    // The extent of an empty box ready for growing.
    static constexpr float RESET_EXTENT = 1000000.0f;

    vector3 min;
    vector3 max;
    vector3 corners[NUM_CORNERS];

    // All 30 floats 0.
    CBBox() = default;
    CBBox(const vector3& bmin, const vector3& bmax);

    void SetFromMinMax(const CBBox& box);
    // min (1e6, 1e6, 1e6), max (-1e6, -1e6, -1e6); the corners are left as they were.
    void Reset();
    void AddPoint(const vector3& p);
    void AddBox(const CBBox& box);
    void UpdateCorners();
    vector3 GetCenter() const;

    // BBOX_* code of the other box relative to this one. Per axis the ranges are
    // classified; a code shared by all three axes is the result, otherwise the boxes
    // overlap (8) unless one axis keeps them apart (0). So a box inside the other that
    // shares its extent on one axis is reported as overlapping.
    int Classify(const CBBox& other) const;
    // This range [a0, a1] against the other's [b0, b1].
    static int ClassifyInterval(float a0, float a1, float b0, float b1);

    // Bounds included.
    bool ContainsPoint(const vector3& p) const;
    bool ContainsXY(const vector3& p) const;
    bool ContainsXZ(const vector3& p) const;
    bool ContainsYZ(const vector3& p) const;
};
