#include "gfx/Viewport.h"

#include "common/Messages.h"

#include <new>

void CViewport::Set(float left, float top, float w, float h)
{
    x = left;
    y = top;
    width = w;
    height = h;
}

void CViewport::UpdatePixelRect(int windowWidth, int windowHeight)
{
    pixelX = int32_t(x * float(windowWidth));
    pixelY = int32_t(y * float(windowHeight));
    pixelWidth = int32_t(width * float(windowWidth));
    pixelHeight = int32_t(height * float(windowHeight));
}

namespace
{
const char* const SOURCE = "gfxutil";

vector3* CopyPoints(const vector3* points, int count, bool reverse, int line)
{
    vector3* out = new (std::nothrow) vector3[count];
    if (!out)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, line);
        return nullptr;
    }
    for (int i = 0; i < count; ++i)
        out[i] = points[reverse ? count - 1 - i : i];
    return out;
}
} // namespace

vector3* BuildPolygonFrustum(CFrustum& frustum, const vector3* portal, int portalCount,
                             bool reverse, const vector3& eye, int* outCount)
{
    *outCount = 0;
    if (!portal || portalCount <= 0)
        return nullptr;
    // 1-2.
    vector3* out = CopyPoints(portal, portalCount, reverse, 121);
    if (!out)
        return nullptr;
    // 3.
    frustum.BuildFromPoints(eye, portalCount, portal, !reverse);
    // 4.
    *outCount = portalCount;
    return out;
}

vector3* ClipPolygonToFrustum(const CFrustum& clip, CFrustum& frustum, const vector3* portal,
                              int portalCount, bool reverse, const vector3& eye, int* outCount)
{
    *outCount = 0;
    if (!portal || portalCount <= 0)
        return nullptr;
    // 1.
    dynarray<vector3> a(1.0f), b(1.0f);
    for (int i = 0; i < portalCount; ++i)
        if (!a.Push(portal[i]))
        {
            FatalError(FATAL_OUT_OF_MEMORY, SOURCE, 97);
            return nullptr;
        }
    // 2-3.
    const dynarray<vector3>& used = clip.ClipPolygon(a, b) && b.count > 0 ? b : a;
    frustum.BuildFromPolygon(eye, used, !reverse);
    // 4.
    vector3* out = CopyPoints(used.items, used.count, reverse, 97);
    if (!out)
        return nullptr;
    *outCount = used.count;
    return out;
}
