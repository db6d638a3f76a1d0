// CConnectorObject: a planar polygon in the world, and its one kind CPortal, which joins
// two sectors and lets portal-borne light through while its passes-light flag is set.
// The connector owns its vertex array; a portal names its two sectors (found by name
// when a map is read) and leaves their portal lists when it is Reset.
#pragma once

#include "shared/plane.h"
#include "world/WorldObject.h"

#include <cstdint>

class CSector;

class CConnectorObject : public CWorldObject
{
public:
    CConnectorObject();
    ~CConnectorObject() override;

    // After the common record:
    //   int32   vertex count v (not negative, within the bytes left)
    //   v x     x, y, z (3 x float32)
    //   uint8   passes light
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Reset() override;
    // The unmoved segment against the fan (0, i + 1, i + 2), front side only: the nearest
    // hit parameter, -1 for none or fewer than three vertices.
    float IntersectRay(const CSegment& segment) override;

    // Takes a copy of the polygon and computes its plane; false (nothing changed) for a
    // negative count or missing points.
    bool SetVertices(const vector3* points, int count);
    // The plane through the first three vertices; with fewer it stays (0, 0, 0, 1).
    void UpdatePlane();
    // On the plane counts as in front.
    bool IsInFront(const vector3& point) const { return plane.GetDistance(point) >= 0.0f; }
    const CPlane& GetPlane() const { return plane; }

    int32_t numVertices = 0;
    vector3* vertices = nullptr;
    CPlane plane;
    uint8_t passesLight = 1;

private:
    void FreeVertices();
};

class CPortal : public CConnectorObject
{
public:
    CPortal();
    ~CPortal() override;

    // The connector record, then the first and second sector names, each zero-terminated
    // and read with a limit of NAME_SIZE - 1 characters.
    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    // Leaves the portal lists of both sectors, then returns to the constructed state.
    void Reset() override;

    // Stores the sector and copies its name; null empties the name.
    void SetSectorA(CSector* sector);
    void SetSectorB(CSector* sector);
    CSector* GetSectorA() const { return sectorA; }
    CSector* GetSectorB() const { return sectorB; }
    const char* GetSectorAName() const { return sectorAName; }
    const char* GetSectorBName() const { return sectorBName; }

    char sectorAName[NAME_SIZE] = {};
    char sectorBName[NAME_SIZE] = {};
    CSector* sectorA = nullptr;
    CSector* sectorB = nullptr;

private:
    void LeaveSectors();
};
