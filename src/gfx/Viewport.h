// CViewport: the part of the window a view draws into, kept as fractions of the window
// (from its top-left corner) so that it keeps its place through video mode changes; the
// pixel rectangle is computed from them for a window size. The client and the editor
// each own one; the render device makes one current.
//
// Portal clipping turns a portal polygon seen from the eye into the frustum of the
// sector behind it: through the full view (BuildPolygonFrustum), or narrowed by the
// frustum an earlier portal was seen through (ClipPolygonToFrustum). The reverse flag
// says the eye is behind the portal's front side: the returned points run the other way
// and the planes are wound to match, so they face into the new frustum either way.
#pragma once

#include "shared/frustum.h"
#include "shared/vector.h"

#include <cstdint>

class CViewport
{
public:
    virtual ~CViewport() = default;

    void Set(float left, float top, float w, float h);
    // Truncated toward zero.
    void UpdatePixelRect(int windowWidth, int windowHeight);

    float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f;
    int32_t pixelX = 0, pixelY = 0, pixelWidth = 0, pixelHeight = 0;
    float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool clear = true;
};

// Both return a new[] array the caller deletes, with its count in outCount, or null
// (count 0) when the portal has no points or memory ran out.
vector3* BuildPolygonFrustum(CFrustum& frustum, const vector3* portal, int portalCount,
                             bool reverse, const vector3& eye, int* outCount);
vector3* ClipPolygonToFrustum(const CFrustum& clip, CFrustum& frustum, const vector3* portal,
                              int portalCount, bool reverse, const vector3& eye, int* outCount);
