// The tangent space of the meshes the map build makes from scene meshes: a normal, a
// tangent and a binormal per vertex, computed from the triangles.
//
// Each triangle gives a unit normal, a unit tangent (the direction of growing u) and a
// unit binormal (growing v), weighted by its area. Around every vertex the triangles are
// grouped in index-list order: a triangle joins the first group whose summed normal,
// tangent and binormal it meets at less than 90 degrees each (crease cosine 0: a right
// angle, as on a cube, splits). Comparing with the sums rather than with every member
// keeps the grouping linear in a vertex's triangles, and a fan of gently turning faces
// stays one group. The first group keeps the vertex, every further group gets a copy
// appended to the vertex list, and the indices of its corners are rewritten to it; so the
// index list keeps its length while vertices may be added. Different vertices are never
// merged, even where they coincide: the splits the mesh came with stay. Coordinates are
// taken as they are (no wrap-around fix on cylinders).
//
// A group's vectors are the area-weighted sums of its triangles': the normal normalised,
// the tangent made perpendicular to it, and the binormal their cross product, turned to
// the side of the summed binormals, so every frame is orthonormal. A triangle of no area
// has no direction: it joins the vertex's first group and adds nothing. A vertex no
// triangle uses is left as it was.
#pragma once

#include "shared/vector.h"

#include <cstdint>
#include <vector>

struct TangentVertex
{
    vector3 position;
    vector3 normal;
    float u = 0.0f;
    float v = 0.0f;
    vector3 tangent;
    vector3 binormal;
};

// Mends the vertices and the triangle list (three indices a triangle, every one below
// the vertex count) in place.
void MendTangentSpace(std::vector<TangentVertex>& vertices, std::vector<uint32_t>& indices);
