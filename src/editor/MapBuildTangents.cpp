#include "editor/MapBuildTangents.h"

#include <cmath>

namespace
{
// Links of the chains of a vertex's groups.
constexpr uint32_t NONE = 0xFFFFFFFFu;
constexpr uint32_t UNTOUCHED = 0xFFFFFFFEu;

struct FaceFrame
{
    vector3 normal, tangent, binormal; // unit, or zero for a triangle of no area
    float weight = 0.0f;               // the area (twice it: only ratios count)
};

// Scales to unit length; false, the vector unchanged, when it has none to scale.
bool ToUnit(vector3& v)
{
    const float length = v.len();
    if (!(length > 1e-20f) || !std::isfinite(length))
        return false;
    v *= 1.0f / length;
    return true;
}

FaceFrame MakeFaceFrame(const TangentVertex& a, const TangentVertex& b, const TangentVertex& c)
{
    FaceFrame f;
    const vector3 e1 = b.position - a.position;
    const vector3 e2 = c.position - a.position;
    vector3 n = CrossProduct(e1, e2);
    const float area = n.len();
    if (!(area > 0.0f) || !std::isfinite(area))
        return f;
    f.weight = area;
    f.normal = n * (1.0f / area);
    const float du1 = b.u - a.u, dv1 = b.v - a.v;
    const float du2 = c.u - a.u, dv2 = c.v - a.v;
    const float r = du1 * dv2 - du2 * dv1;
    vector3 t, bi;
    if (std::fabs(r) > 1e-20f)
    {
        const float k = 1.0f / r;
        t = (e1 * dv2 - e2 * dv1) * k;
        bi = (e2 * du1 - e1 * du2) * k;
    }
    // Coordinates that span no area give no direction: the first edge and the normal
    // stand in for it.
    if (!ToUnit(t))
    {
        t = e1;
        ToUnit(t);
        bi = CrossProduct(f.normal, t);
    }
    if (!ToUnit(bi))
    {
        bi = CrossProduct(f.normal, t);
        ToUnit(bi);
    }
    f.tangent = t;
    f.binormal = bi;
    return f;
}

bool Joins(const FaceFrame& face, const TangentVertex& group)
{
    if (group.normal.is_zero())
        return true;
    return DotProduct(face.normal, group.normal) > 0.0f &&
           DotProduct(face.tangent, group.tangent) > 0.0f &&
           DotProduct(face.binormal, group.binormal) > 0.0f;
}

void FinishFrame(TangentVertex& vertex, const vector3& normalSum, const vector3& tangentSum,
                 const vector3& binormalSum)
{
    vector3 n = normalSum;
    if (!ToUnit(n))
        n = vector3(0.0f, 1.0f, 0.0f);
    vector3 t = tangentSum - n * DotProduct(n, tangentSum);
    if (!(t.len_squared() > 1e-12f) || !ToUnit(t))
    {
        t = n.perpendicular();
        ToUnit(t);
    }
    // Unit and at right angles already: their cross product is unit too.
    vector3 b = CrossProduct(n, t);
    if (DotProduct(b, binormalSum) < 0.0f)
        b = -b;
    vertex.normal = n;
    vertex.tangent = t;
    vertex.binormal = b;
}
} // namespace

void MendTangentSpace(std::vector<TangentVertex>& vertices, std::vector<uint32_t>& indices)
{
    // One pass over the corners in index-list order. A vertex and its copies form a chain
    // of groups; while the pass runs, each one's normal, tangent and binormal hold its
    // group's weighted sums. A corner joins the first group of the chain that its
    // triangle meets, or a copy appended to the vertices starts a new group at the end of
    // the chain. Untouched vertices stay as they were.
    const size_t vertexCount = vertices.size();
    const size_t faceCount = indices.size() / 3;
    std::vector<uint32_t> next(vertexCount, UNTOUCHED);
    for (size_t f = 0; f < faceCount; ++f)
    {
        uint32_t* corner = &indices[f * 3];
        const FaceFrame face =
            MakeFaceFrame(vertices[corner[0]], vertices[corner[1]], vertices[corner[2]]);
        for (int k = 0; k < 3; ++k)
        {
            uint32_t g = corner[k];
            if (next[g] == UNTOUCHED)
            {
                next[g] = NONE;
                vertices[g].normal = vertices[g].tangent = vertices[g].binormal = vector3();
            }
            if (face.weight > 0.0f)
                while (!Joins(face, vertices[g]))
                {
                    if (next[g] == NONE)
                    {
                        const uint32_t copy = uint32_t(vertices.size());
                        TangentVertex v = vertices[corner[k]];
                        v.normal = v.tangent = v.binormal = vector3();
                        vertices.push_back(v);
                        next.push_back(NONE);
                        next[g] = copy;
                    }
                    g = next[g];
                }
            TangentVertex& group = vertices[g];
            group.normal += face.normal * face.weight;
            group.tangent += face.tangent * face.weight;
            group.binormal += face.binormal * face.weight;
            corner[k] = g;
        }
    }
    for (size_t v = 0; v < vertices.size(); ++v)
        if (next[v] != UNTOUCHED)
        {
            TangentVertex& x = vertices[v];
            FinishFrame(x, vector3(x.normal), vector3(x.tangent), vector3(x.binormal));
        }
}
