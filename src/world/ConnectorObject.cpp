/*
 * Holds a polygon with the plane through it, and builds on that a portal joining two sectors. The
 * vertex array is owned here and replaced as a whole, and the plane is derived from it after each
 * replacement and not written to the record. A portal keeps both a pointer and a name for each
 * sector; the names go into the record, while the pointers live in memory and are cleared by
 * LeaveSectors.
 */
#include "world/ConnectorObject.h"

#include "common/Messages.h"
#include "common/StoreBuffer.h"
#include "world/Sector.h"

#include <cstdio>
#include <new>

namespace
{
const char* const SOURCE = "ConnectorObject";
constexpr int VERTEX_BYTES = 12;
} // namespace

CConnectorObject::CConnectorObject() = default;

CConnectorObject::~CConnectorObject()
{
    FreeVertices();
}

void CConnectorObject::FreeVertices()
{
    delete[] vertices;
    vertices = nullptr;
    // Pointer and count change together, so loops over numVertices never reach freed memory.
    numVertices = 0;
}

void CConnectorObject::Reset()
{
    FreeVertices();
    plane = CPlane();
    passesLight = 1;
    CWorldObject::Reset();
}

void CConnectorObject::UpdatePlane()
{
    // The first three points define the plane. With fewer it stays unchanged, which is why callers
    // reset it first.
    if (numVertices >= 3)
        plane.FromPoints(vertices[0], vertices[1], vertices[2]);
}

bool CConnectorObject::SetVertices(const vector3* points, int count)
{
    if (count < 0 || (count > 0 && !points))
        return false;
    // The copy is complete before the old array is freed, so running out of memory keeps the old
    // polygon, and points may even refer to the current vertices.
    vector3* copy = nullptr;
    if (count > 0)
    {
        copy = new (std::nothrow) vector3[count];
        if (!copy)
        {
            FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
            return false;
        }
        for (int i = 0; i < count; ++i)
            copy[i] = points[i];
    }
    FreeVertices();
    vertices = copy;
    numVertices = count;
    plane = CPlane();
    UpdatePlane();
    return true;
}

bool CConnectorObject::Load(CStoreBuffer* buffer)
{
    if (!CWorldObject::Load(buffer))
        return false;
    FreeVertices();
    plane = CPlane();
    int32_t count = 0;
    // The count is checked against the bytes left before allocating: with 40 bytes remaining, at
    // most 3 vertices of 12 bytes can follow. A corrupt count thus can't cause a huge allocation.
    if (!buffer->ReadLong(count) || count < 0 || count > buffer->GetRemaining() / VERTEX_BYTES)
        return false;
    if (count > 0)
    {
        vertices = new (std::nothrow) vector3[count];
        if (!vertices)
        {
            FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
            return false;
        }
        numVertices = count;
        for (int i = 0; i < count; ++i)
            if (!buffer->ReadFloat(vertices[i].x) || !buffer->ReadFloat(vertices[i].y) ||
                !buffer->ReadFloat(vertices[i].z))
                return false;
    }
    if (!buffer->ReadByte(passesLight))
        return false;
    // Comes last, once the vertices are complete; a failed read leaves the default plane.
    UpdatePlane();
    return true;
}

bool CConnectorObject::Save(CStoreBuffer* buffer)
{
    if (!CWorldObject::Save(buffer) || !buffer->WriteLong(numVertices))
        return false;
    for (int i = 0; i < numVertices; ++i)
        if (!buffer->WriteFloat(vertices[i].x) || !buffer->WriteFloat(vertices[i].y) ||
            !buffer->WriteFloat(vertices[i].z))
            return false;
    return buffer->WriteByte(passesLight);
}

float CConnectorObject::IntersectRay(const CSegment& segment)
{
    float nearest = -1.0f;
    // Treats the polygon as a fan around vertex 0, which suits convex outlines. Five vertices give
    // the triangles 0-1-2, 0-2-3 and 0-3-4; fewer than three give none and the result is -1.
    for (int i = 0; i + 2 < numVertices; ++i)
    {
        const vector3& p0 = vertices[0];
        CTriangle tri(p0, vertices[i + 1] - p0, vertices[i + 2] - p0);
        float t = 0.0f;
        // The value -1 means no hit so far, so the first hit is accepted and later ones must be
        // nearer.
        if (IntersectSegmentTriangle(tri, segment, t) && (nearest == -1.0f || t < nearest))
            nearest = t;
    }
    return nearest;
}

// ---- Portals

CPortal::CPortal()
{
    type = WorldObj_Portal;
}

CPortal::~CPortal()
{
    LeaveSectors();
}

void CPortal::LeaveSectors()
{
    if (sectorA)
        sectorA->RemovePortal(this);
    // A portal with the same sector on both sides is removed from it once.
    if (sectorB && sectorB != sectorA)
        sectorB->RemovePortal(this);
    sectorA = nullptr;
    sectorB = nullptr;
}

void CPortal::Reset()
{
    LeaveSectors();
    sectorAName[0] = 0;
    sectorBName[0] = 0;
    CConnectorObject::Reset();
}

// Stores the pointer and a name cut to fit the array; the sector's own portal list is not touched
// here. Null clears both.
void CPortal::SetSectorA(CSector* sector)
{
    sectorA = sector;
    std::snprintf(sectorAName, sizeof(sectorAName), "%s", sector ? sector->GetName() : "");
}

void CPortal::SetSectorB(CSector* sector)
{
    sectorB = sector;
    std::snprintf(sectorBName, sizeof(sectorBName), "%s", sector ? sector->GetName() : "");
}

bool CPortal::Load(CStoreBuffer* buffer)
{
    // Restores the names but not the sector pointers, which must be set separately. The limit
    // leaves room for the terminating zero.
    return CConnectorObject::Load(buffer) && buffer->ReadString(sectorAName, NAME_SIZE - 1) &&
           buffer->ReadString(sectorBName, NAME_SIZE - 1);
}

bool CPortal::Save(CStoreBuffer* buffer)
{
    return CConnectorObject::Save(buffer) && buffer->WriteString(sectorAName) &&
           buffer->WriteString(sectorBName);
}
