// CPathBlocker: its record, properties and segment tests.
//
// Path blocker record, after the common record:
//   int32  vertex count v
//   v x    x, y, z (3 x float32)
//   int32  index count i (a multiple of 3, each index below v)
//   i x    int32 index (nothing when i is 0)
//   uint8  bBlockPath, uint8 bBlockLOS, uint8 bFlyThrough
#include "world/PathBlocker.h"

#include "common/Messages.h"
#include "common/StoreBuffer.h"
#include "world/ObjectProperties.h"

#include <cstring>
#include <new>

namespace
{
const char* const SOURCE = "PathBlocker";
const char* const GROUP = "PathBlocker";

bool ValidIndices(const int32_t* indexData, int indexCount, int vertexCount)
{
    if (indexCount < 0 || indexCount % 3 != 0)
        return false;
    for (int i = 0; i < indexCount; ++i)
        if (indexData[i] < 0 || indexData[i] >= vertexCount)
            return false;
    return true;
}
} // namespace

CPathBlocker::CPathBlocker()
{
    type = WorldObj_PathBlocker;
    edRotateY = 0;
    edRotateX = 0;
    edRotateZ = 0;
}

CPathBlocker::~CPathBlocker()
{
    FreeArrays();
}

void CPathBlocker::FreeArrays()
{
    delete[] vertices;
    delete[] indices;
    vertices = nullptr;
    indices = nullptr;
    numVertices = 0;
    numIndices = 0;
}

void CPathBlocker::Reset()
{
    CWorldObject::Reset();
    FreeArrays();
}

bool CPathBlocker::SetGeometry(const float* vertexData, int vertexCount, const int32_t* indexData,
                               int indexCount)
{
    if (vertexCount < 0 || (vertexCount > 0 && !vertexData) || (indexCount > 0 && !indexData) ||
        !ValidIndices(indexData, indexCount, vertexCount))
        return false;
    float* newVertices = vertexCount ? new (std::nothrow) float[vertexCount * 3] : nullptr;
    int32_t* newIndices = indexCount ? new (std::nothrow) int32_t[indexCount] : nullptr;
    if ((vertexCount && !newVertices) || (indexCount && !newIndices))
    {
        delete[] newVertices;
        delete[] newIndices;
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return false;
    }
    if (vertexCount)
        std::memcpy(newVertices, vertexData, sizeof(float) * 3 * static_cast<size_t>(vertexCount));
    if (indexCount)
        std::memcpy(newIndices, indexData, sizeof(int32_t) * static_cast<size_t>(indexCount));
    FreeArrays();
    vertices = newVertices;
    indices = newIndices;
    numVertices = vertexCount;
    numIndices = indexCount;
    return true;
}

bool CPathBlocker::Load(CStoreBuffer* buffer)
{
    if (!CWorldObject::Load(buffer))
        return false;
    FreeArrays();
    int32_t vertexCount = 0;
    if (!buffer->ReadLong(vertexCount) || vertexCount < 0 ||
        vertexCount > buffer->GetRemaining() / 12)
        return false;
    if (vertexCount)
    {
        vertices = new (std::nothrow) float[static_cast<size_t>(vertexCount) * 3];
        if (!vertices)
        {
            FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
            return false;
        }
        numVertices = vertexCount;
        for (int i = 0; i < vertexCount * 3; ++i)
            if (!buffer->ReadFloat(vertices[i]))
                return false;
    }
    int32_t indexCount = 0;
    if (!buffer->ReadLong(indexCount) || indexCount < 0 || indexCount % 3 != 0 ||
        indexCount > buffer->GetRemaining() / 4)
        return false;
    if (indexCount)
    {
        indices = new (std::nothrow) int32_t[static_cast<size_t>(indexCount)];
        if (!indices)
        {
            FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
            return false;
        }
        numIndices = indexCount;
        for (int i = 0; i < indexCount; ++i)
            if (!buffer->ReadLong(indices[i]))
                return false;
        // A triangle naming a vertex the blocker does not have would be read past its
        // array by every segment test.
        if (!ValidIndices(indices, indexCount, numVertices))
        {
            FreeArrays();
            return false;
        }
    }
    uint8_t path = 0;
    uint8_t los = 0;
    uint8_t fly = 0;
    if (!buffer->ReadByte(path) || !buffer->ReadByte(los) || !buffer->ReadByte(fly))
        return false;
    blockPath = path ? 1 : 0;
    blockLOS = los ? 1 : 0;
    flyThrough = fly ? 1 : 0;
    return true;
}

bool CPathBlocker::Save(CStoreBuffer* buffer)
{
    if (!CWorldObject::Save(buffer) || !buffer->WriteLong(numVertices))
        return false;
    for (int i = 0; i < numVertices * 3; ++i)
        if (!buffer->WriteFloat(vertices[i]))
            return false;
    if (!buffer->WriteLong(numIndices))
        return false;
    for (int i = 0; i < numIndices; ++i)
        if (!buffer->WriteLong(indices[i]))
            return false;
    return buffer->WriteByte(blockPath) && buffer->WriteByte(blockLOS) &&
           buffer->WriteByte(flyThrough);
}

void CPathBlocker::GetProperties(CObjectProperties* list)
{
    CWorldObject::GetProperties(list);
    list->AddB(GROUP, "bBlockPath", blockPath != 0, PROPERTY_ARCHIVE);
    list->AddB(GROUP, "bBlockLOS", blockLOS != 0, PROPERTY_ARCHIVE);
    list->AddB(GROUP, "bFlyThrough", flyThrough != 0, PROPERTY_ARCHIVE);
}

void CPathBlocker::SetProperties(CObjectProperties* list, bool all)
{
    CWorldObject::SetProperties(list, all);
    struct
    {
        const char* name;
        uint8_t* field;
    } const flags[] = {
        {"bBlockPath", &blockPath}, {"bBlockLOS", &blockLOS}, {"bFlyThrough", &flyThrough}};
    for (const auto& flag : flags)
        if (list->IsValid(GROUP, flag.name) && (all || list->IsModified(GROUP, flag.name)))
            *flag.field = list->GetValB(GROUP, flag.name) ? 1 : 0;
}

bool CPathBlocker::IntersectSegment(const CSegment& segment, bool twoSided) const
{
    CSegment moved = segment;
    moved.start = segment.start - GetRootPosition();
    for (int i = 0; i + 2 < numIndices; i += 3)
    {
        vector3 a(&vertices[indices[i] * 3]);
        vector3 b(&vertices[indices[i + 1] * 3]);
        vector3 c(&vertices[indices[i + 2] * 3]);
        CTriangle triangle(a, b - a, c - a);
        float t = 0.0f;
        bool hit = twoSided ? IntersectSegmentTriangleTwoSided(triangle, moved, t)
                            : IntersectSegmentTriangle(triangle, moved, t);
        if (hit)
            return true;
    }
    return false;
}

float CPathBlocker::IntersectRay(const CSegment& segment)
{
    // The same moved, indexed triangles as IntersectSegment, front side only, so that
    // picking finds a blocker wherever it stands.
    CSegment moved = segment;
    moved.start = segment.start - GetRootPosition();
    float nearest = -1.0f;
    for (int i = 0; i + 2 < numIndices; i += 3)
    {
        vector3 a(&vertices[indices[i] * 3]);
        vector3 b(&vertices[indices[i + 1] * 3]);
        vector3 c(&vertices[indices[i + 2] * 3]);
        float t = 0.0f;
        if (IntersectSegmentTriangle(CTriangle(a, b - a, c - a), moved, t) &&
            (nearest < 0.0f || t < nearest))
            nearest = t;
    }
    return nearest;
}
