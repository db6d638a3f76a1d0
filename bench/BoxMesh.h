// The map benchmarks' boxes: a closed box of 24 vertices and 36 indices about a centre,
// and a static mesh holding one in the render device's buffers with its bounds and one
// sub-mesh.
#pragma once

#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "world/MeshObject.h"

#include <cstdint>
#include <vector>

namespace benchbox
{
struct Vertex
{
    vector3 position, normal;
    vector2 uv;
};

// The 24 vertices and 36 indices of a box of half edge h about c, appended.
inline void BoxGeometry(const vector3& c, float h, std::vector<Vertex>& v,
                        std::vector<uint16_t>& idx)
{
    const vector3 axes[3] = {vector3(1, 0, 0), vector3(0, 1, 0), vector3(0, 0, 1)};
    for (int a = 0; a < 3; ++a)
        for (float sign : {1.0f, -1.0f})
        {
            const vector3 n = axes[a] * sign;
            const vector3 u = axes[(a + 1) % 3] * h, w = axes[(a + 2) % 3] * (h * sign);
            const vector3 centre = c + n * h;
            const uint16_t base = uint16_t(v.size());
            v.push_back({centre - u - w, n, vector2(0, 0)});
            v.push_back({centre + u - w, n, vector2(1, 0)});
            v.push_back({centre + u + w, n, vector2(1, 1)});
            v.push_back({centre - u + w, n, vector2(0, 1)});
            for (int k : {0, 2, 1, 0, 3, 2})
                idx.push_back(uint16_t(base + k));
        }
}

// A new mesh of the object holding the box about c in the device's buffers, the bounds
// of the mesh and the object, and one sub-mesh of every index; false when any of it
// cannot be made.
inline bool FillBoxMesh(CRenderDevice& device, CStaticMesh* object, const vector3& c, float h)
{
    CMesh* mesh = object ? object->CreateMesh() : nullptr;
    std::vector<Vertex> v;
    std::vector<uint16_t> idx;
    BoxGeometry(c, h, v, idx);
    const uint32_t format = StreamBit(VS_POSITION) | StreamBit(VS_NORMAL) | StreamBit(VS_TEXCOORD0);
    CVertexBuffer* vb = device.CreateVertexBuffer(VP_STATIC, format, int(v.size()));
    CIndexBuffer* ib = device.CreateIndexBuffer(IK_TRIANGLES, int(idx.size()));
    if (!mesh || !vb || !ib || !vb->Lock(LOCK_WRITE))
        return false;
    for (size_t k = 0; k < v.size(); ++k)
    {
        vb->SetPosition(int(k), v[k].position);
        vb->SetNormal(int(k), v[k].normal);
        vb->SetTexCoord(int(k), 0, v[k].uv);
    }
    vb->Unlock();
    if (!ib->Lock(LOCK_WRITE))
        return false;
    ib->SetData(idx.data());
    ib->Unlock();
    mesh->SetBuffers(vb, ib);
    const vector3 half(h, h, h);
    mesh->boundsMin = c - half;
    mesh->boundsMax = c + half;
    object->boundsMin = c - half;
    object->boundsMax = c + half;
    CSubMesh* sub = mesh->CreateSubMesh();
    return sub && sub->SetIndices(idx.data(), int(idx.size()));
}
} // namespace benchbox
