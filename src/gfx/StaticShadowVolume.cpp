// The build welds a triangle's corner to the partner triangle's vertex across a smooth
// edge (equal normals, compared exactly), so a flat face keeps one vertex per corner;
// across a sharp edge each side keeps its own vertices and the pair gets the zero-area
// triangles that become the side wall. An edge still in the map at the end has no
// partner: the mesh is open and cannot cast a closed volume.
#include "gfx/StaticShadowVolume.h"

#include "common/Messages.h"
#include "gfx/IndexBuffer.h"
#include "gfx/RenderDevice.h"
#include "gfx/ShadowEdgeMap.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"

#include <vector>

namespace
{
// Left in the map by a triangle for each edge that has not met its partner, in that triangle's own
// winding.
struct EdgeValue
{
    vector3 normal;
    uint32_t start, end; // output vertex numbers
};

struct OutputVertex
{
    vector3 position;
    vector3 normal;
};
} // namespace

// Each triangle first looks up its three edges, then chooses its corners, then emits itself and
// the joining triangles. The lookups must all come first, since a corner may be shared through
// either of the two edges that meet there.
bool CStaticShadowVolume::Build(CVertexBuffer* vb, CIndexBuffer* ib, CMesh*)
{
    // 1.
    if (!vb || !ib || !g_RenderDevice)
        return false;
    if (ib->GetKind() != IK_TRIANGLES || !vb->HasStream(VS_POSITION))
        return false;

    // 2.
    if (!ib->Lock(LOCK_READ_WRITE))
        return false;
    // The index buffer is already locked and has to be released on this way out.
    if (!vb->Lock(LOCK_READ))
    {
        ib->Unlock();
        return false;
    }

    // 3.
    ShadowEdgeMap<EdgeValue> map;
    std::vector<OutputVertex> out;
    std::vector<uint32_t> indices;
    int vertexCount = vb->GetVertexCount();
    int triangles = ib->GetIndexCount() / 3;
    bool inRange = true;
    for (int t = 0; t < triangles && inRange; ++t)
    {
        vector3 p[3];
        for (int k = 0; k < 3; ++k)
        {
            int index = ib->GetIndex(3 * t + k);
            // Once an index fails, no further position is read; the loop ends and both buffers are
            // unlocked before the failure is returned.
            inRange = inRange && index < vertexCount;
            p[k] = inRange ? vb->GetPosition(index) : vector3();
        }
        if (!inRange)
            break;
        // 3.1.
        vector3 n = CrossProduct(p[1] - p[0], p[2] - p[0]);
        n.normalize();
        // 3.2.
        bool matched[3] = {}, smooth[3] = {};
        EdgeValue partner[3];
        for (int k = 0; k < 3; ++k)
        {
            // Two neighbours with consistent winding run along their common edge in opposite
            // directions, so the partner stored its edge under the reversed key.
            auto found = map.find(ShadowEdgeKey{p[(k + 1) % 3], p[k]});
            if (found == map.end())
                continue;
            matched[k] = true;
            partner[k] = found->second;
            // Rounding can put the product of equal normals just below 1. The edge then counts as
            // sharp, which costs extra zero-area triangles but leaves the surface unchanged.
            smooth[k] = !(DotProduct(partner[k].normal, n) < 1.0f);
            // A matched edge is removed, so what remains at the end is the set of unpaired edges.
            map.erase(found);
        }
        // 3.3.
        uint32_t corner[3];
        // The partner's edge runs backwards: its end lies at corner k and its start at corner k +
        // 1. Corner k can therefore reuse the end across its own edge, or the start across the
        // edge before it.
        for (int k = 0; k < 3; ++k)
        {
            int before = (k + 2) % 3;
            if (matched[k] && smooth[k])
                corner[k] = partner[k].end;
            else if (matched[before] && smooth[before])
                corner[k] = partner[before].start;
            else
            {
                corner[k] = uint32_t(out.size());
                out.push_back(OutputVertex{p[k], n});
            }
        }
        // 3.4.
        indices.insert(indices.end(), {corner[0], corner[1], corner[2]});
        // 3.5.
        for (int k = 0; k < 3; ++k)
        {
            uint32_t K = corner[k], M = corner[(k + 1) % 3];
            if (!matched[k])
            {
                map[ShadowEdgeKey{p[k], p[(k + 1) % 3]}] = EdgeValue{n, K, M};
                continue;
            }
            // Here a lies at the position of M, and b at that of K. With K = 4, M = 5, a = 1 and b
            // = 0 the quad is (5, 4, 1) and (0, 1, 4). If one end is already shared, a single
            // triangle closes the gap, and if both are, nothing is needed.
            uint32_t a = partner[k].start, b = partner[k].end;
            if (K != b && M != a)
                indices.insert(indices.end(), {M, K, a, b, a, K});
            else if (K != b)
                indices.insert(indices.end(), {M, K, b});
            else if (M != a)
                indices.insert(indices.end(), {M, K, a});
        }
    }
    // 4.
    vb->Unlock();
    ib->Unlock();
    if (!inRange)
        return false;

    // 5. Wrapped vertex numbers would draw another shape, so such a volume is not made.
    if (indices.size() >= 0x10000)
        OutputPrintf(OUT_BOTH, "Shadow Volume exceeded 0x10000 indices.\n");
    // The 16-bit limit applies to vertex numbers, not to how many indices there are, so a large
    // index count is only reported while this one fails the build.
    if (out.size() >= 0x10000)
    {
        OutputPrintf(OUT_BOTH, "Shadow Volume exceeded 0x10000 vertices.\n");
        return false;
    }

    // 6.
    CIndexBuffer* outIndices = g_RenderDevice->CreateIndexBuffer(IK_TRIANGLES, int(indices.size()));
    if (!outIndices)
    {
        OutputPrintf(OUT_BOTH, "ShadowVolume: Unable to create index buffer\n");
        return false;
    }
    // Stored before it is filled, so that Release can free it if a later step fails.
    indexBuffers.Push(outIndices);
    if (!outIndices->Lock(LOCK_READ_WRITE))
        return false;
    uint16_t* data = outIndices->GetData();
    for (size_t i = 0; i < indices.size(); ++i)
        data[i] = uint16_t(indices[i]);
    outIndices->Unlock();

    // 7.
    CVertexBuffer* outVertices =
        g_RenderDevice->CreateVertexBuffer(VP_STATIC, VF_POSITION_NORMAL, int(out.size()));
    if (!outVertices)
    {
        OutputPrintf(OUT_BOTH, "ShadowVolume: Unable to create vertex buffer\n");
        return false;
    }
    vertexBuffers.Push(outVertices);
    if (!outVertices->Lock(LOCK_WRITE))
        return false;
    for (size_t i = 0; i < out.size(); ++i)
    {
        outVertices->SetPosition(int(i), out[i].position);
        outVertices->SetNormal(int(i), out[i].normal);
    }
    outVertices->Unlock();

    // 8.
    if (map.empty())
        return true;
    // The buffers exist by now even though the build fails; they stay in the arrays until the
    // volume is released.
    ConsolePrintf("WARNING: geometry is not a closed volume.\n");
    return false;
}
