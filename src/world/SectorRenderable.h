// CSectorRenderable: the sector of the drawn worlds. Beside the objects of its tree it
// lists the lights whose position lies in it and the portal-light records of lights of
// other sectors that shine in through a portal, and answers the renderer's and the
// lighting's light queries over both. It owns neither: the world owns the lights and
// the records (CPortalLight), and keeps the two sides in step.
#pragma once

#include "common/PointerArray.h"
#include "shared/frustum.h"
#include "world/PortalLight.h"
#include "world/Sector.h"

#include <cstdint>

class CLight;
class CPortal;

class CSectorRenderable : public CSector
{
public:
    CSectorRenderable() = default;
    ~CSectorRenderable() override;

    // Empties the light and portal-light arrays, then the sector.
    void Clear() override;

    // The light records this sector; appended.
    void AddLight(CLight* light);
    // The light's sector is cleared and its first entry removed.
    void RemoveLight(CLight* light);
    void AddPortalLight(CPortalLight* record);
    void RemovePortalLight(CPortalLight* record);
    int GetLightCount() const { return lights.GetLength(); }
    CLight* GetLight(int i) const { return static_cast<CLight*>(lights.Get(i)); }
    int GetPortalLightCount() const { return portalLights.GetLength(); }
    CPortalLight* GetPortalLight(int i) const
    {
        return static_cast<CPortalLight*>(portalLights.Get(i));
    }

    // Lights go to the collector's Collect, records to its AddPortalLight; each answers
    // how many it passed. With enabledOnly a light whose enabled flag is off (for a
    // record: the record's light) is skipped. The frustum tests set each light's
    // origin-in-frustum flag.
    int CollectLightsInFrustum(const CFrustum* frustum, CWorldObjectCollector* collector,
                               bool enabledOnly);
    int CollectLightsInBox(const CBBox& box, CWorldObjectCollector* collector, bool enabledOnly);
    int CollectLightsInFrustumAndBox(const CFrustum* frustum, const CBBox& box,
                                     CWorldObjectCollector* collector, bool enabledOnly);
    int CollectPortalLightsInFrustum(const CFrustum* frustum, CWorldObjectCollector* collector,
                                     bool enabledOnly);
    int CollectPortalLightsInBox(const CBBox& box, CWorldObjectCollector* collector,
                                 bool enabledOnly);
    int CollectPortalLightsInFrustumAndBox(const CFrustum* frustum, const CBBox& box,
                                           CWorldObjectCollector* collector, bool enabledOnly);

    CPointerArray lights;
    CPointerArray portalLights;

private:
    // Whether the light passes the frustum test; sets its origin-in-frustum flag.
    static bool LightInFrustum(CLight* light, const CFrustum* frustum);
};
