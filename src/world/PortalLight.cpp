#include "world/PortalLight.h"

#include <new>

CPortalLight::~CPortalLight()
{
    FreeClippedPolygon();
}

void CPortalLight::FreeClippedPolygon()
{
    delete[] clippedVertices;
    clippedVertices = nullptr;
    numClippedVertices = 0;
}

void CPortalLight::Init()
{
    next = nullptr;
    prev = nullptr;
    Clear();
    FreeFrustum();
    frustum.planes.growFactor = 1.0f;
    FreeClippedPolygon();
}

bool CPortalLight::SetClippedPolygon(int count, const vector3* vertices)
{
    FreeClippedPolygon();
    if (count < 0 || (count > 0 && !vertices))
        return false;
    if (count == 0)
        return true;
    clippedVertices = new (std::nothrow) vector3[count];
    if (!clippedVertices)
        return false;
    for (int i = 0; i < count; ++i)
        clippedVertices[i] = vertices[i];
    numClippedVertices = count;
    return true;
}

void CPortalLight::Clear()
{
    sector = nullptr;
    light = nullptr;
    portal = nullptr;
}

void CPortalLight::FreeFrustum()
{
    frustum.planes.Free();
}
