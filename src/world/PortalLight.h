// CPortalLight: the record the renderable world keeps for a light that shines through a
// portal into another sector: the sector reached, the light, the portal crossed, the
// frustum from the light through the portal polygon (clipped by the frustum the light
// arrived through) and that polygon as clipped. The world owns the records and threads
// them through its portal-light list by their list links, and the reached sector lists
// them too (CSectorRenderable).
#pragma once

#include "shared/frustum.h"
#include "shared/vector.h"

#include <cstdint>

class CLight;
class CPortal;
class CSectorRenderable;

class CPortalLight
{
public:
    CPortalLight() { Init(); }
    ~CPortalLight();
    CPortalLight(const CPortalLight&) = delete;
    CPortalLight& operator=(const CPortalLight&) = delete;

    // Every field cleared (the clipped polygon and the frustum's planes freed), the
    // frustum's plane array growing by a factor of 1.0.
    void Init();
    // Stores a copy of the clipped polygon; false, with no polygon kept, when the count is
    // below 0, the vertices are missing or memory is short.
    bool SetClippedPolygon(int count, const vector3* vertices);
    // Clears the sector, the light and the portal.
    void Clear();
    // Frees the frustum's planes (capacity and count 0).
    void FreeFrustum();

    CPortalLight* next = nullptr;
    CPortalLight* prev = nullptr;
    CSectorRenderable* sector = nullptr;
    CLight* light = nullptr;
    CPortal* portal = nullptr;
    CFrustum frustum;
    int32_t numClippedVertices = 0;
    vector3* clippedVertices = nullptr;

private:
    void FreeClippedPolygon();
};
