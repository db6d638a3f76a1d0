#include "server/SVWorldMesh.h"

#include "common/Messages.h"
#include "common/StoreBuffer.h"
#include "physics/OdeCollideObject.h"
#include "physics/OdeSystem.h"
#include "server/SVGeometry.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{
const char* const SOURCE = "SVWorldMesh";

int32_t PeekInt(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}
} // namespace

CSVWorldMesh::CSVWorldMesh()
{
    type = WorldObj_SVWorldMesh;
}

CSVWorldMesh::~CSVWorldMesh()
{
    FreeGeometry();
}

void CSVWorldMesh::SetSectorName(const char* text)
{
    std::snprintf(sectorName, sizeof(sectorName), "%s", text ? text : "");
}

vector3 CSVWorldMesh::GetCorner(int triangle, int c) const
{
    const float* v = vertices + 3 * indices[3 * triangle + c];
    return vector3(v[0], v[1], v[2]);
}

void CSVWorldMesh::FreeGeometry()
{
    if (collideObject)
    {
        // The triangle data goes with the collision object.
        if (physics)
            physics->DestroyCollideObject(collideObject);
        else
        {
            collideObject->Destroy();
            delete collideObject;
        }
        collideObject = nullptr;
    }
    delete[] ownVertices;
    delete[] ownIndices;
    delete[] materials;
    ownVertices = nullptr;
    ownIndices = nullptr;
    materials = nullptr;
    vertices = nullptr;
    indices = nullptr;
    vertexCount = 0;
    indexCount = 0;
}

void CSVWorldMesh::Reset()
{
    FreeGeometry();
    CWorldObject::Reset();
}

bool CSVWorldMesh::Load(CStoreBuffer* buffer)
{
    return LoadMesh(buffer);
}

bool CSVWorldMesh::Save(CStoreBuffer* buffer)
{
    return SaveMesh(buffer);
}

bool CSVWorldMesh::LoadMesh(CStoreBuffer* buffer)
{
    if (!CWorldObject::Load(buffer))
        return false;
    if (buffer->GetRemaining() <= 0)
        return false;
    buffer->ReadString(sectorName, SECTOR_NAME_SIZE - 1);
    return buffer->ReadByte(cameraCollision) && buffer->ReadByte(blocking) && ReadGeometry(buffer);
}

bool CSVWorldMesh::ReadGeometry(CStoreBuffer* buffer)
{
    int32_t v = 0, n = 0;
    if (!buffer->ReadLong(v) || !buffer->ReadLong(n))
        return false;
    if (v < 0 || n < 0 || n % 3 != 0)
        return false;
    const int triangles = n / 3;
    const uint64_t need = uint64_t(v) * 12 + uint64_t(n) * 4 + (hasMaterials ? triangles : 0);
    if (need > uint64_t(buffer->GetRemaining()))
        return false;
    // Every index is checked in place before anything is made for the mesh.
    const uint8_t* indexBytes = buffer->GetData() + buffer->GetReadPos() + size_t(v) * 12;
    for (int i = 0; i < n; ++i)
    {
        int32_t index = PeekInt(indexBytes + size_t(i) * 4);
        if (index < 0 || index >= v)
            return false;
    }
    delete[] ownVertices;
    delete[] ownIndices;
    delete[] materials;
    ownVertices = nullptr;
    ownIndices = nullptr;
    materials = nullptr;

    if (triangles > 0)
    {
        materials = new (std::nothrow) uint8_t[triangles]();
        if (!materials)
        {
            FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
            return false;
        }
    }
    ownVertices = new (std::nothrow) float[size_t(v) * 3 + 1];
    ownIndices = new (std::nothrow) int[size_t(n) + 1];
    if (!ownVertices || !ownIndices)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return false;
    }
    for (int i = 0; i < v * 3; ++i)
        buffer->ReadFloat(ownVertices[i]);
    for (int i = 0; i < n; ++i)
    {
        int32_t index = 0;
        buffer->ReadLong(index);
        ownIndices[i] = index;
    }
    if (hasMaterials && triangles > 0)
        buffer->ReadData(materials, triangles);
    vertexCount = v;
    indexCount = n;
    vertices = ownVertices;
    indices = ownIndices;

    if (!collideObject)
        return true;
    if (triangles == 1)
    {
        LogPrintf("WARNING: WorldMesh '%s' has only one polygon. Disabling collision for "
                  "mesh...\n",
                  name);
        ConsolePrintf("WARNING: WorldMesh '%s' has only one polygon. Disabling collision for "
                      "mesh...\n",
                      name);
    }
    if (triangles <= 1)
    {
        // Without two triangles there is no collision geometry; the own arrays stay.
        if (physics)
            physics->DestroyCollideObject(collideObject);
        else
        {
            collideObject->Destroy();
            delete collideObject;
        }
        collideObject = nullptr;
        return true;
    }
    OdeTriMesh* data = collideObject->GetTriMesh();
    if (!data || !data->Alloc(v, triangles))
        return false;
    for (int i = 0; i < v; ++i)
        data->SetVertex(
            i, vector3(ownVertices[3 * i], ownVertices[3 * i + 1], ownVertices[3 * i + 2]));
    for (int i = 0; i < triangles; ++i)
        data->SetTriangle(i, ownIndices[3 * i], ownIndices[3 * i + 1], ownIndices[3 * i + 2]);
    if (!data->Build() || !collideObject->CreateTriMeshGeom())
        return false;
    // The collision data holds the triangles from here on.
    delete[] ownVertices;
    delete[] ownIndices;
    ownVertices = nullptr;
    ownIndices = nullptr;
    vertices = data->GetVertices();
    indices = data->GetTriangles();
    vertexCount = data->GetVertexCount();
    indexCount = 3 * data->GetTriangleCount();
    collideObject->SetCategoryBits(CATEGORY_BITS);
    collideObject->SetCollideBits(0);
    return true;
}

bool CSVWorldMesh::SaveMesh(CStoreBuffer* buffer)
{
    if (!CWorldObject::Save(buffer) || !buffer->WriteString(sectorName) ||
        !buffer->WriteByte(cameraCollision) || !buffer->WriteByte(blocking) ||
        !buffer->WriteLong(vertexCount) || !buffer->WriteLong(indexCount))
        return false;
    for (int i = 0; i < vertexCount * 3; ++i)
        if (!buffer->WriteFloat(vertices[i]))
            return false;
    for (int i = 0; i < indexCount; ++i)
        if (!buffer->WriteLong(indices[i]))
            return false;
    if (hasMaterials && indexCount > 0 && !buffer->WriteData(materials, indexCount / 3))
        return false;
    return true;
}

float CSVWorldMesh::IntersectRay(const CSegment& segment)
{
    return IntersectSegmentNearest(segment, false);
}

float CSVWorldMesh::IntersectSegmentNearest(const CSegment& segment, bool twoSided) const
{
    float best = -1.0f;
    for (int i = 0; i < indexCount / 3; ++i)
    {
        vector3 a = GetCorner(i, 0);
        CTriangle tri(a, GetCorner(i, 1) - a, GetCorner(i, 2) - a);
        float t = 0.0f;
        bool hit = twoSided ? IntersectSegmentTriangleTwoSided(tri, segment, t)
                            : IntersectSegmentTriangle(tri, segment, t);
        if (hit && (best == -1.0f || t < best))
            best = t;
    }
    return best;
}

int CSVWorldMesh::IntersectSegment(const CSegment& segment, float& t, bool twoSided) const
{
    for (int i = 0; i < indexCount / 3; ++i)
    {
        vector3 a = GetCorner(i, 0);
        CTriangle tri(a, GetCorner(i, 1) - a, GetCorner(i, 2) - a);
        bool hit = twoSided ? IntersectSegmentTriangleTwoSided(tri, segment, t)
                            : IntersectSegmentTriangle(tri, segment, t);
        if (hit)
            return i;
    }
    return -1;
}

int CSVWorldMesh::IntersectSegmentAngleLimited(const CSegment& segment, float& t, float limit) const
{
    for (int i = 0; i < indexCount / 3; ++i)
    {
        vector3 a = GetCorner(i, 0);
        CTriangle tri(a, GetCorner(i, 1) - a, GetCorner(i, 2) - a);
        float hit = 0.0f, cosine = 0.0f;
        if (!IntersectSegmentTriangleFacing(tri, segment, hit, cosine))
            continue;
        float angle = cosine * ANGLE_SCALE;
        if (angle < 0.0f)
            angle += 90.0f;
        if (angle < limit)
        {
            t = hit;
            return i;
        }
    }
    return -1;
}
