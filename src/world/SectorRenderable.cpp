/*
 * Adds two lists to a sector, its lights and its portal light records, and picks from them by
 * frustum, box or both. Adding an entry also points it back at this sector, and removing or
 * clearing resets that pointer, so list and pointer must change together. The lists do not own
 * their entries. The queries walk them linearly without using the sector's tree, hand what passes
 * to the collector and return how many passed; the collector must not be null.
 */
#include "world/SectorRenderable.h"

#include "world/Light.h"
#include "world/WorldObjectCollector.h"

namespace
{
// Removes at most one occurrence; an entry that is not in the array changes nothing.
void RemoveFirst(CPointerArray& array, void* entry)
{
    for (int i = 0; i < array.GetLength(); ++i)
        if (array.Get(i) == entry)
        {
            array.Remove(i, 1);
            return;
        }
}

// A null light is skipped whatever the flag says; disabled lights are skipped only when
// enabledOnly is set.
bool Skipped(const CLight* light, bool enabledOnly)
{
    return !light || (enabledOnly && !light->IsEnabled());
}
} // namespace

CSectorRenderable::~CSectorRenderable()
{
    // Drops the lists without touching the entries, so the lights need not be alive any more.
    // Resetting their back pointers is left to Clear, and the base destructor runs only the base
    // version of it.
    lights.Resize(0);
    portalLights.Resize(0);
}

void CSectorRenderable::Clear()
{
    // The back pointers must be reset while the lists still name the entries. No null check is
    // needed, since the add methods refuse null.
    for (int i = 0; i < lights.GetLength(); ++i)
        GetLight(i)->homeSector = nullptr;
    for (int i = 0; i < portalLights.GetLength(); ++i)
        GetPortalLight(i)->sector = nullptr;
    lights.Resize(0);
    portalLights.Resize(0);
    CSector::Clear();
}

void CSectorRenderable::AddLight(CLight* light)
{
    if (!light)
        return;
    // The light is not taken out of an earlier sector's list, nor is a duplicate looked for: added
    // twice, it is collected twice and needs two removals.
    light->homeSector = this;
    lights.Put(lights.GetLength(), light);
}

void CSectorRenderable::RemoveLight(CLight* light)
{
    if (!light)
        return;
    // Reset even if the light is not in this list, so call this on the sector that holds it.
    light->homeSector = nullptr;
    RemoveFirst(lights, light);
}

void CSectorRenderable::AddPortalLight(CPortalLight* record)
{
    if (!record)
        return;
    record->sector = this;
    portalLights.Put(portalLights.GetLength(), record);
}

void CSectorRenderable::RemovePortalLight(CPortalLight* record)
{
    if (!record)
        return;
    record->sector = nullptr;
    RemoveFirst(portalLights, record);
}

// Tests the light's position first, then the sphere of its range, and records in originInFrustum
// which case held. A light 5 units outside one plane with a range of 8 can still pass, with the
// flag at 0.
bool CSectorRenderable::LightInFrustum(CLight* light, const CFrustum* frustum)
{
    const vector3 p = light->GetWorldPosition();
    if (frustum->IsPointInside(p))
    {
        light->originInFrustum = 1;
        return true;
    }
    light->originInFrustum = 0;
    return frustum->IsSphereVisible(p, light->GetRange());
}

int CSectorRenderable::CollectLightsInFrustum(const CFrustum* frustum,
                                              CWorldObjectCollector* collector, bool enabledOnly)
{
    int n = 0;
    for (int i = 0; i < lights.GetLength(); ++i)
    {
        CLight* light = GetLight(i);
        // A skipped light never reaches the frustum test, so its originInFrustum keeps the value
        // of an earlier query.
        if (Skipped(light, enabledOnly) || !LightInFrustum(light, frustum))
            continue;
        collector->Collect(light, false);
        ++n;
    }
    return n;
}

int CSectorRenderable::CollectLightsInBox(const CBBox& box, CWorldObjectCollector* collector,
                                          bool enabledOnly)
{
    int n = 0;
    for (int i = 0; i < lights.GetLength(); ++i)
    {
        CLight* light = GetLight(i);
        // A Classify result of 0 is taken as no contact between the box and the light's bounds.
        if (Skipped(light, enabledOnly) || box.Classify(light->GetWorldBBox()) == 0)
            continue;
        collector->Collect(light, false);
        ++n;
    }
    return n;
}

int CSectorRenderable::CollectLightsInFrustumAndBox(const CFrustum* frustum, const CBBox& box,
                                                    CWorldObjectCollector* collector,
                                                    bool enabledOnly)
{
    int n = 0;
    for (int i = 0; i < lights.GetLength(); ++i)
    {
        CLight* light = GetLight(i);
        // The box test comes before LightInFrustum, so lights it drops keep their old
        // originInFrustum too.
        if (Skipped(light, enabledOnly) || box.Classify(light->GetWorldBBox()) == 0 ||
            !LightInFrustum(light, frustum))
            continue;
        collector->Collect(light, false);
        ++n;
    }
    return n;
}

int CSectorRenderable::CollectPortalLightsInFrustum(const CFrustum* frustum,
                                                    CWorldObjectCollector* collector,
                                                    bool enabledOnly)
{
    int n = 0;
    for (int i = 0; i < portalLights.GetLength(); ++i)
    {
        CPortalLight* record = GetPortalLight(i);
        CLight* light = record->light;
        // Calls the sphere test directly instead of LightInFrustum, which leaves the light's
        // originInFrustum unchanged. The record is collected, not the light, so one light can
        // appear through several records.
        if (Skipped(light, enabledOnly) ||
            !frustum->IsSphereVisible(light->GetWorldPosition(), light->GetRange()))
            continue;
        collector->AddPortalLight(record);
        ++n;
    }
    return n;
}

int CSectorRenderable::CollectPortalLightsInBox(const CBBox& box, CWorldObjectCollector* collector,
                                                bool enabledOnly)
{
    int n = 0;
    for (int i = 0; i < portalLights.GetLength(); ++i)
    {
        CPortalLight* record = GetPortalLight(i);
        CLight* light = record->light;
        // The light's bounds touching the box is not enough: the record's own frustum must see the
        // box as well, or the record is dropped.
        if (Skipped(light, enabledOnly) || box.Classify(light->GetWorldBBox()) == 0 ||
            !record->frustum.IsBoxVisible(box))
            continue;
        collector->AddPortalLight(record);
        ++n;
    }
    return n;
}

int CSectorRenderable::CollectPortalLightsInFrustumAndBox(const CFrustum* frustum, const CBBox& box,
                                                          CWorldObjectCollector* collector,
                                                          bool enabledOnly)
{
    int n = 0;
    for (int i = 0; i < portalLights.GetLength(); ++i)
    {
        CPortalLight* record = GetPortalLight(i);
        CLight* light = record->light;
        // Two different frustums are used here: the caller's is tested against the light's range
        // sphere, the record's own against the box. All the tests must pass.
        if (Skipped(light, enabledOnly) ||
            !frustum->IsSphereVisible(light->GetWorldPosition(), light->GetRange()) ||
            box.Classify(light->GetWorldBBox()) == 0 || !record->frustum.IsBoxVisible(box))
            continue;
        collector->AddPortalLight(record);
        ++n;
    }
    return n;
}
