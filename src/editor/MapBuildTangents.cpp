#include "editor/MapBuildTangents.h"

#include <cmath>

namespace
{
struct FaceFrame
{
    vector3 normal, tangent, binormal; // unit, or zero for a triangle of no area
    float weight = 0.0f;               // the area (twice it: only ratios count)
};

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
    const float tl = t.len();
    if (!(tl > 1e-20f) || !std::isfinite(tl))
    {
        t = e1;
        bi = CrossProduct(f.normal, e1);
    }
    t.normalize();
    const float bl = bi.len();
    if (!(bl > 1e-20f) || !std::isfinite(bl))
        bi = CrossProduct(f.normal, t);
    bi.normalize();
    f.tangent = t;
    f.binormal = bi;
    return f;
}

bool Together(const FaceFrame& a, const FaceFrame& b)
{
    if (a.weight == 0.0f || b.weight == 0.0f)
        return true;
    return DotProduct(a.normal, b.normal) > 0.0f && DotProduct(a.tangent, b.tangent) > 0.0f &&
           DotProduct(a.binormal, b.binormal) > 0.0f;
}

void FinishFrame(TangentVertex& vertex, const vector3& normalSum, const vector3& tangentSum,
                 const vector3& binormalSum)
{
    vector3 n = normalSum;
    n.normalize();
    vector3 t = tangentSum - n * DotProduct(n, tangentSum);
    if (!(t.len() > 1e-6f))
        t = n.perpendicular();
    t.normalize();
    vector3 b = CrossProduct(n, t);
    if (DotProduct(b, binormalSum) < 0.0f)
        b = -b;
    b.normalize();
    vertex.normal = n;
    vertex.tangent = t;
    vertex.binormal = b;
}
} // namespace

void MendTangentSpace(std::vector<TangentVertex>& vertices, std::vector<uint32_t>& indices)
{
    const size_t vertexCount = vertices.size();
    const size_t faceCount = indices.size() / 3;
    std::vector<FaceFrame> faces(faceCount);
    for (size_t f = 0; f < faceCount; ++f)
        faces[f] = MakeFaceFrame(vertices[indices[f * 3]], vertices[indices[f * 3 + 1]],
                                 vertices[indices[f * 3 + 2]]);

    // The corners of each vertex, as positions in the index list, vertex after vertex.
    std::vector<uint32_t> first(vertexCount + 1, 0);
    for (size_t i = 0; i < faceCount * 3; ++i)
        ++first[indices[i] + 1];
    for (size_t v = 0; v < vertexCount; ++v)
        first[v + 1] += first[v];
    std::vector<uint32_t> corners(faceCount * 3);
    {
        std::vector<uint32_t> fill(first.begin(), first.end() - 1);
        for (size_t i = 0; i < faceCount * 3; ++i)
            corners[fill[indices[i]]++] = uint32_t(i);
    }

    std::vector<uint32_t> groupOf;  // per corner of the vertex: its group
    std::vector<uint32_t> newIndex; // per group: the vertex it becomes
    std::vector<vector3> sums;      // per group: normal, tangent and binormal sums
    for (size_t v = 0; v < vertexCount; ++v)
    {
        const uint32_t begin = first[v], end = first[v + 1];
        if (begin == end)
            continue;
        groupOf.assign(end - begin, 0);
        uint32_t groups = 0;
        for (uint32_t c = begin; c < end; ++c)
        {
            const FaceFrame& face = faces[corners[c] / 3];
            uint32_t g = 0;
            for (; g < groups; ++g)
            {
                bool fits = true;
                for (uint32_t o = begin; fits && o < c; ++o)
                    if (groupOf[o - begin] == g)
                        fits = Together(face, faces[corners[o] / 3]);
                if (fits)
                    break;
            }
            if (g == groups)
                ++groups;
            groupOf[c - begin] = g;
        }
        sums.assign(size_t(groups) * 3, vector3());
        for (uint32_t c = begin; c < end; ++c)
        {
            const FaceFrame& face = faces[corners[c] / 3];
            vector3* s = &sums[size_t(groupOf[c - begin]) * 3];
            s[0] += face.normal * face.weight;
            s[1] += face.tangent * face.weight;
            s[2] += face.binormal * face.weight;
        }
        newIndex.assign(groups, uint32_t(v));
        for (uint32_t g = 1; g < groups; ++g)
        {
            newIndex[g] = uint32_t(vertices.size());
            vertices.push_back(vertices[v]);
        }
        for (uint32_t g = 0; g < groups; ++g)
            FinishFrame(vertices[newIndex[g]], sums[g * 3], sums[g * 3 + 1], sums[g * 3 + 2]);
        for (uint32_t c = begin; c < end; ++c)
            indices[corners[c]] = newIndex[groupOf[c - begin]];
    }
}
