// The light-mapped copy of a mesh. A light map needs a coordinate per triangle corner,
// so the copy is unwelded: vertex i of the copy is own vertex (own index i) with
// light-map coordinate i as texture set 1, and the copy's index buffer is 0, 1, 2, ...
// Sub-mesh k's light-mapped indices continue where sub-mesh k - 1's ended, which holds
// because the own index buffer is the sub-meshes' buffers one after another.
#include "gfx/Mesh.h"

#include "common/VarSystem.h"
#include "gfx/IndexBuffer.h"
#include "gfx/RenderDevice.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"

#include <cstring>
#include <new>

namespace
{
// Vertex numbers of the copy are 16-bit.
constexpr int MAX_LIGHTMAP_VERTICES = 65536;

// With no variable system this counts as off, so UpdateLightmapping then puts the mesh back on its
// own buffers.
bool LightmappingOn()
{
    return g_VarSystem && g_VarSystem->GetFloat("r_lightmapping") != 0.0f;
}
} // namespace

// Works all or nothing: the old copy goes first, and a failure at any later step leaves no copy,
// with the mesh on its own buffers. Success does not make the copy active; UseLightmapBuffers and
// UpdateLightmapping do that.
bool CMesh::CreateLightmapBuffers()
{
    ReleaseLightmapBuffers();
    // A copy is drawn by its positions: without them there is nothing to copy.
    if (!g_RenderDevice || !vertexBuffer || !indexBuffer || !vertexBuffer->HasStream(VS_POSITION))
        return false;
    // The copy needs one vertex per index, not per own vertex: a quad of 4 vertices and 6 indices
    // becomes 6 vertices.
    const int n = indexBuffer->GetIndexCount();
    int total = 0;
    for (int i = 0; i < subMeshes.GetCount(); ++i)
        total += subMeshes[i]->indexBuffer ? subMeshes[i]->indexBuffer->GetIndexCount() : 0;
    // Sub-meshes past the copy's end would draw vertices it does not have.
    if (n <= 0 || n > MAX_LIGHTMAP_VERTICES || total > n)
        return false;

    lightmapVertexBuffer = g_RenderDevice->CreateVertexBuffer(VP_STATIC, VF_LIGHTMAPPED, n);
    lightmapIndexBuffer = g_RenderDevice->CreateIndexBuffer(IK_TRIANGLES, n);
    const int stride = FormatFloatStride(VF_LIGHTMAPPED);
    float* staging = new (std::nothrow) float[size_t(n) * stride];
    bool ok = lightmapVertexBuffer && lightmapIndexBuffer && staging;
    if (ok)
    {
        int offsets[VERTEX_STREAM_COUNT];
        ComputeStreamOffsets(VF_LIGHTMAPPED, offsets);
        // The zeros stay wherever the mesh has no normals or texture coordinates, and at corners
        // past lightmapCoordCount.
        std::memset(staging, 0, sizeof(float) * size_t(n) * stride);
        ok = vertexBuffer->Lock(LOCK_READ);
        // Each failed lock gives back the locks taken before it, so the copying below runs with
        // all three held or not at all.
        if (ok && !(ok = indexBuffer->Lock(LOCK_READ)))
            vertexBuffer->Unlock();
        if (ok && !(ok = lightmapIndexBuffer->Lock(LOCK_WRITE)))
        {
            indexBuffer->Unlock();
            vertexBuffer->Unlock();
        }
        if (ok)
        {
            const int vertexCount = vertexBuffer->GetVertexCount();
            const bool normals = vertexBuffer->HasStream(VS_NORMAL);
            const bool texcoords = vertexBuffer->HasStream(VS_TEXCOORD0);
            uint16_t* out = lightmapIndexBuffer->GetData();
            for (int i = 0; ok && i < n; ++i)
            {
                const int c = indexBuffer->GetIndex(i);
                // An index past the vertices fails the whole copy; the break still reaches the
                // three unlocks below.
                if (c >= vertexCount)
                {
                    ok = false;
                    break;
                }
                float* v = staging + size_t(i) * stride;
                const vector3 p = vertexBuffer->GetPosition(c);
                // Offsets are stored at stream number less one. The light-map coordinate further
                // down therefore uses offsets[VS_TEXCOORD0] without the minus one: that is the
                // next stream, texture set 1.
                float* pos = v + offsets[VS_POSITION - 1];
                pos[0] = p.x, pos[1] = p.y, pos[2] = p.z;
                if (normals)
                {
                    const vector3 nn = vertexBuffer->GetNormal(c);
                    float* nor = v + offsets[VS_NORMAL - 1];
                    nor[0] = nn.x, nor[1] = nn.y, nor[2] = nn.z;
                }
                if (texcoords)
                {
                    const vector2 t = vertexBuffer->GetTexCoord(c, 0);
                    v[offsets[VS_TEXCOORD0 - 1]] = t.x;
                    v[offsets[VS_TEXCOORD0 - 1] + 1] = t.y;
                }
                if (lightmapCoords && i < lightmapCoordCount)
                {
                    v[offsets[VS_TEXCOORD0]] = lightmapCoords[2 * i];
                    v[offsets[VS_TEXCOORD0] + 1] = lightmapCoords[2 * i + 1];
                }
                // The largest i is 65535, because n was held to MAX_LIGHTMAP_VERTICES, so the cast
                // loses nothing.
                out[i] = uint16_t(i);
            }
            lightmapIndexBuffer->Unlock();
            indexBuffer->Unlock();
            vertexBuffer->Unlock();
        }
    }
    if (ok && (ok = lightmapVertexBuffer->Lock(LOCK_WRITE)))
    {
        lightmapVertexBuffer->SetData(staging);
        lightmapVertexBuffer->Unlock();
    }
    delete[] staging;
    // Sub-meshes of 300 and 600 indices start at 0 and 300. One without an index buffer adds
    // nothing to the running start.
    int first = 0;
    for (int i = 0; ok && i < subMeshes.GetCount(); ++i)
    {
        CSubMesh* sub = subMeshes[i];
        ok = sub->CreateLightmapIndexBuffer(first);
        first += sub->indexBuffer ? sub->indexBuffer->GetIndexCount() : 0;
    }
    if (!ok)
        ReleaseLightmapBuffers();
    return ok;
}

// The active pointers go back to the own buffers before the copy is released, so none is left on a
// freed buffer. A mesh that shares its buffers only forgets the pointers and frees nothing.
void CMesh::ReleaseLightmapBuffers()
{
    if (activeVertexBuffer == lightmapVertexBuffer)
        activeVertexBuffer = vertexBuffer;
    if (activeIndexBuffer == lightmapIndexBuffer)
        activeIndexBuffer = indexBuffer;
    if (!sharesBuffers && g_RenderDevice)
    {
        if (lightmapVertexBuffer)
            g_RenderDevice->ReleaseVertexBuffer(lightmapVertexBuffer);
        if (lightmapIndexBuffer)
            g_RenderDevice->ReleaseIndexBuffer(lightmapIndexBuffer);
    }
    lightmapVertexBuffer = nullptr;
    lightmapIndexBuffer = nullptr;
    for (int i = 0; i < subMeshes.GetCount(); ++i)
        subMeshes[i]->ReleaseLightmapIndexBuffer();
}

// Corner i is vertex i of the copy, so coordinates are written straight through without the index
// buffer. If the two counts differ, the surplus on either side is left alone.
void CMesh::UpdateLightmapCoords()
{
    if (!lightmapVertexBuffer || !lightmapCoords || !lightmapVertexBuffer->Lock(LOCK_WRITE))
        return;
    const int n = lightmapVertexBuffer->GetVertexCount();
    for (int i = 0; i < n && i < lightmapCoordCount; ++i)
        lightmapVertexBuffer->SetTexCoord(
            i, 1, vector2(lightmapCoords[2 * i], lightmapCoords[2 * i + 1]));
    lightmapVertexBuffer->Unlock();
}

// Does not ask r_lightmapping. A copy already there is kept and only its coordinates are
// refreshed; if one cannot be made, the mesh stays on its own buffers.
void CMesh::UseLightmapBuffers()
{
    if (!lightmapped || !lightmapCoords)
        return;
    if ((!lightmapVertexBuffer || !lightmapIndexBuffer) && !CreateLightmapBuffers())
        return;
    UpdateLightmapCoords();
    activeVertexBuffer = lightmapVertexBuffer;
    activeIndexBuffer = lightmapIndexBuffer;
    for (int i = 0; i < subMeshes.GetCount(); ++i)
        subMeshes[i]->UseLightmapIndexBuffer();
}

void CMesh::UpdateLightmapping()
{
    if (!lightmapped)
        return;
    // Noted before ReleaseLODs, since the levels are generated again at the end only if there were
    // some, and by then the active buffers have been chosen.
    const bool hadLevels = lodIndexBuffers.GetCount() > 0;
    ReleaseLODs();
    bool useCopy = LightmappingOn();
    if (!useCopy)
        ReleaseLightmapBuffers();
    else if (!CreateLightmapBuffers())
        useCopy = false;
    activeVertexBuffer = useCopy ? lightmapVertexBuffer : vertexBuffer;
    activeIndexBuffer = useCopy ? lightmapIndexBuffer : indexBuffer;
    for (int i = 0; i < subMeshes.GetCount(); ++i)
    {
        CSubMesh* sub = subMeshes[i];
        sub->UpdateLightmapping();
        // Light-mapped indices number the copy's vertices, so a sub-mesh must not keep them while
        // the mesh draws from its own vertex buffer.
        if (!useCopy)
            sub->activeIndexBuffer = sub->indexBuffer;
    }
    if (hadLevels)
        GenerateLODs(lodLevels, lodReduction, lodKeep != 0);
}
