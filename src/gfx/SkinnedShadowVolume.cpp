/*
 * Builds the vertex and triangle records of a skinned mesh's shadow volume and poses them on the
 * processor. Build copies bind positions, weights and bone numbers out of the shared buffers, then
 * leaves the edge map and drawing buffers to the base class. Update decides whether a frame needs
 * skinning, and UpdateGeometry does it, writing the positions and face normals. The skinning
 * source is stateful: its answers concern the hardware mesh selected last, so each pass selects
 * before it reads. The skeleton must be set before every Update that skins, because UpdateGeometry
 * clears it.
 */
#include "gfx/SkinnedShadowVolume.h"

#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/MeshHooks.h"
#include "gfx/VertexBuffer.h"

#include <cmath>

CShadowVolumeSkinnedCPU::~CShadowVolumeSkinnedCPU() = default;

// Works in two passes over the hardware meshes: the first counts and checks limits, the second
// fills records that were sized once. A failure after the arrays are freed can leave them empty or
// partly filled, so the volume is usable only when this returns true.
bool CShadowVolumeSkinnedCPU::Build(CVertexBuffer* vb, CIndexBuffer* ib, CMesh* mesh)
{
    if (!mesh || !mesh->skinned || !mesh->owner)
        return false;
    CSkinningSource* from = mesh->owner->GetSkinningSource();
    // The mesh's active buffers take precedence over the ones passed in, which serve as a
    // fallback.
    vb = mesh->activeVertexBuffer ? mesh->activeVertexBuffer : vb;
    ib = mesh->activeIndexBuffer ? mesh->activeIndexBuffer : ib;
    if (!from || !vb || !ib || !vb->HasStream(VS_POSITION))
        return false;
    const int count = from->GetHardwareMeshCount();
    auto* hw = dynamic_cast<CHWSkinnedMesh*>(mesh);
    // Index values count from the start of the shared vertex buffer, while records count from 0,
    // so this offset is taken off each index below.
    const int first = hw ? hw->firstVertex : 0;

    // 1. Counts over the hardware meshes each sub-mesh lists.
    int64_t vertexCount = 0, faceCount = 0;
    for (int s = 0; s < mesh->GetSubMeshCount(); ++s)
    {
        auto* sub = dynamic_cast<CHWSkinnedSubMesh*>(mesh->GetSubMesh(s));
        for (int h = 0; sub && h < sub->hardwareMeshes.GetCount(); ++h)
        {
            // Listed numbers are checked here once; the later passes select the same numbers
            // without testing the result.
            if (sub->hardwareMeshes[h] < 0 || sub->hardwareMeshes[h] >= count ||
                !from->SelectHardwareMesh(sub->hardwareMeshes[h]))
                return false;
            vertexCount += from->GetVertexCount();
            faceCount += from->GetFaceCount();
        }
    }
    if (vertexCount == 0 || vertexCount > MAX_VERTICES || faceCount > MAX_TRIANGLES)
        return false;
    vertices.Free();
    triangles.Free();
    if (!vertices.Grow(int(vertexCount)) || !triangles.Grow(int(faceCount)))
        return false;

    // 2.
    if (!vb->Lock(LOCK_READ))
        return false;
    const bool weighted = vb->HasStream(VS_WEIGHTS) && vb->HasStream(VS_MATRIX_INDICES);
    bool inRange = true;
    for (int s = 0; s < mesh->GetSubMeshCount() && inRange; ++s)
    {
        auto* sub = dynamic_cast<CHWSkinnedSubMesh*>(mesh->GetSubMesh(s));
        for (int h = 0; sub && h < sub->hardwareMeshes.GetCount() && inRange; ++h)
        {
            from->SelectHardwareMesh(sub->hardwareMeshes[h]);
            const int base = from->GetBaseVertexIndex();
            for (int k = 0; k < from->GetVertexCount(); ++k)
            {
                const int i = base + k;
                // Leaves through the flag rather than returning, so that the vertex buffer is
                // unlocked first.
                if (i < 0 || i >= vb->GetVertexCount())
                {
                    inRange = false;
                    break;
                }
                Vertex v = {};
                v.bindPosition = v.position = vb->GetPosition(i);
                if (weighted)
                {
                    const vector4 w = vb->GetWeights(i);
                    const vector4 m = vb->GetMatrixIndices(i);
                    const float ws[4] = {w.x, w.y, w.z, w.w};
                    const float ms[4] = {m.x, m.y, m.z, m.w};
                    for (int c = 0; c < 4; ++c)
                    {
                        v.weights[c] = ws[c];
                        // Matrix indices arrive as floats. Converting one that does not fit 16
                        // bits would be undefined, so negative, too large and NaN values become
                        // bone 0.
                        v.bones[c] = ms[c] > 0.0f && ms[c] < 65536.0f ? uint16_t(ms[c]) : 0;
                    }
                }
                // Bone numbers are local to a hardware mesh, so the record must remember which one
                // to select when it is skinned.
                v.hardwareMesh = sub->hardwareMeshes[h];
                vertices.Push(v);
            }
        }
    }
    vb->Unlock();
    if (!inRange)
        return false;

    // 3.
    if (!ib->Lock(LOCK_READ))
        return false;
    for (int s = 0; s < mesh->GetSubMeshCount() && inRange; ++s)
    {
        auto* sub = dynamic_cast<CHWSkinnedSubMesh*>(mesh->GetSubMesh(s));
        for (int h = 0; sub && h < sub->hardwareMeshes.GetCount() && inRange; ++h)
        {
            from->SelectHardwareMesh(sub->hardwareMeshes[h]);
            const int start = from->GetStartIndex();
            for (int f = 0; f < from->GetFaceCount() && inRange; ++f)
            {
                Triangle tri = {};
                for (int k = 0; k < 3; ++k)
                {
                    // Three indices per face from the start index: with start 30, corner 1 of face
                    // 2 is read at 30 + 6 + 1 = 37.
                    const int at = start + 3 * f + k;
                    const int index =
                        at >= 0 && at < ib->GetIndexCount() ? ib->GetIndex(at) - first : -1;
                    inRange = index >= 0 && index < vertices.GetCount();
                    tri.vertex[k] = inRange ? uint16_t(index) : 0;
                    if (!inRange)
                        break;
                }
                triangles.Push(tri);
            }
        }
    }
    ib->Unlock();
    if (!inRange)
        return false;
    source = from;
    // The records still hold the bind pose and zero normals, so the first Update must skin even if
    // its frame number equals the initial lastFrame of 0.
    dirty = 1;
    // 4. The normals come with the first skinning.
    return BuildEdges() && CreateBuffers();
}

// Skins at most once per frame number unless SetDirty was called in between. A repeat within the
// frame adds no time, so accumulatedTime counts each new frame once.
void CShadowVolumeSkinnedCPU::Update(int32_t frame, float frameTime)
{
    if (frame == lastFrame)
    {
        if (!dirty)
            return;
        dirty = 0;
        UpdateGeometry();
        return;
    }
    lastFrame = frame;
    accumulatedTime += frameTime;
    dirty = 0;
    UpdateGeometry();
}

void CShadowVolumeSkinnedCPU::UpdateGeometry()
{
    if (!source)
        return;
    int selected = -1;
    for (int i = 0; i < vertices.GetCount(); ++i)
    {
        Vertex& v = vertices[i];
        // Selecting only on a change is enough because Build pushes the records of one hardware
        // mesh together.
        if (v.hardwareMesh != selected)
        {
            source->SelectHardwareMesh(v.hardwareMesh);
            selected = v.hardwareMesh;
        }
        vector3 sum(0, 0, 0);
        for (int c = 0; c < 4; ++c)
        {
            // Written as a negated comparison so that a NaN weight is skipped too. Since the sum
            // is not renormalised, weights 0.995 and 0.005 give 0.995 of the first bone's
            // position.
            if (!(v.weights[c] >= MIN_WEIGHT))
                continue;
            float r[9], t[3];
            source->GetBoneTransform(v.bones[c], skeleton, r, t);
            const vector3& p = v.bindPosition;
            const vector3 moved(r[0] * p.x + r[1] * p.y + r[2] * p.z + t[0],
                                r[3] * p.x + r[4] * p.y + r[5] * p.z + t[1],
                                r[6] * p.x + r[7] * p.y + r[8] * p.z + t[2]);
            sum += moved * v.weights[c];
        }
        v.position = sum;
    }
    for (int t = 0; t < triangles.GetCount(); ++t)
    {
        Triangle& tri = triangles[t];
        const vector3& p0 = vertices[tri.vertex[0]].position;
        vector3 n = CrossProduct(vertices[tri.vertex[1]].position - p0,
                                 vertices[tri.vertex[2]].position - p0);
        // The cross product's length is twice the triangle's area. A nearly degenerate triangle
        // gets a fixed upward normal instead of a division by almost zero.
        const float length = std::sqrt(DotProduct(n, n));
        tri.normal = length > 0.001f ? n * (1.0f / length) : vector3(0, 1, 0);
    }
    // The pointer is dropped so that it cannot outlive the skeleton's use in this pass; the next
    // skinning needs SetSkeleton again.
    skeleton = nullptr;
}
