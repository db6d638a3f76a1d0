/*
 * Checks which lights and portal light records a sector hands to a collector when queried by
 * frustum, by box, or by both together. Each test registers stack or heap objects with a local
 * sector, runs queries into a fresh collector, and compares the returned count and the listed
 * pointers. The sector and its entries refer to each other, so adding, removing and clearing are
 * checked through the back pointers too.
 */
#include "world/Light.h"
#include "world/SectorRenderable.h"
#include "world/WorldObjectCollector.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// The slab 0 <= x <= 10.
struct Slab : CFrustum
{
    Slab()
    {
        // A point is inside where normal·p + distance >= 0: x = 12 gives -12 + 10 = -2 on the
        // second plane, two units outside.
        AddPlane(CPlane(vector3(1, 0, 0), 0));
        AddPlane(CPlane(vector3(-1, 0, 0), 10));
    }
};

std::unique_ptr<CLight> LightAt(const vector3& p, float range, bool enabled = true)
{
    auto light = std::make_unique<CLight>(LIGHT_POINT);
    light->SetPosition(p);
    light->SetRange(range, true);
    light->enabled = enabled ? 1 : 0;
    return light;
}

struct Collected
{
    CWorldObjectCollector collector;
    // Opens a group before any query adds entries to the collector.
    Collected() { collector.BeginGroup(nullptr); }
    std::vector<void*> Entries(int list) const
    {
        std::vector<void*> out;
        for (int i = 0; i < collector.GetCount(list); ++i)
            out.push_back(collector.GetEntry(list, i));
        return out;
    }
};
} // namespace

TEST(CSectorRenderable, LightQueriesAndTheOriginFlag)
{
    CSectorRenderable sector;
    auto inside = LightAt(vector3(5, 0, 0), 2);
    auto reaching = LightAt(vector3(12, 0, 0), 3); // outside, its range reaches in
    auto far = LightAt(vector3(20, 0, 0), 3);
    auto off = LightAt(vector3(6, 0, 0), 2, false);
    for (CLight* l : {inside.get(), reaching.get(), far.get(), off.get()})
        sector.AddLight(l);
    EXPECT_EQ(inside->homeSector, &sector);
    const Slab slab;
    {
        Collected c;
        // With the last argument false the disabled light counts too. The light at x = 12 is 2
        // outside but has range 3, so it is in; the one at 20 is 10 outside.
        EXPECT_EQ(sector.CollectLightsInFrustum(&slab, &c.collector, false), 3);
        EXPECT_EQ(c.Entries(COLLECT_LIGHTS),
                  (std::vector<void*>{inside.get(), reaching.get(), off.get()}));
        EXPECT_EQ(inside->originInFrustum, 1);
        EXPECT_EQ(reaching->originInFrustum, 0);
    }
    {
        Collected c;
        EXPECT_EQ(sector.CollectLightsInFrustum(&slab, &c.collector, true), 2);
    }
    // Boxes: the light's own box against the query box.
    const CBBox box(vector3(13, -1, -1), vector3(18, 1, 1));
    {
        Collected c;
        // Ranges make boxes of x 9..15 and 17..23, both overlapping 13..18; the light at 5 only
        // spans 3..7.
        EXPECT_EQ(sector.CollectLightsInBox(box, &c.collector, true), 2);
        EXPECT_EQ(c.Entries(COLLECT_LIGHTS), (std::vector<void*>{reaching.get(), far.get()}));
    }
    {
        Collected c;
        EXPECT_EQ(sector.CollectLightsInFrustumAndBox(&slab, box, &c.collector, true), 1);
        EXPECT_EQ(c.Entries(COLLECT_LIGHTS), (std::vector<void*>{reaching.get()}));
    }
    sector.RemoveLight(far.get());
    EXPECT_EQ(far->homeSector, nullptr);
    EXPECT_EQ(sector.GetLightCount(), 3);
    // Removing a light that is no longer listed changes nothing.
    sector.RemoveLight(far.get());
    EXPECT_EQ(sector.GetLightCount(), 3);
    // Clear lets every light and record forget the sector.
    CPortalLight record;
    sector.AddPortalLight(&record);
    sector.Clear();
    EXPECT_EQ(inside->homeSector, nullptr);
    EXPECT_EQ(record.sector, nullptr);
    EXPECT_EQ(sector.GetLightCount() + sector.GetPortalLightCount(), 0);
}

TEST(CSectorRenderable, PortalLightQueriesUseTheRecordsFrustum)
{
    CSectorRenderable sector;
    auto light = LightAt(vector3(-5, 0, 0), 8);
    auto off = LightAt(vector3(-5, 0, 0), 8, false);
    CPortalLight through, disabled;
    through.light = light.get();
    disabled.light = off.get();
    // The record lets light through only where y >= 0.
    through.frustum.AddPlane(CPlane(vector3(0, 1, 0), 0));
    sector.AddPortalLight(&through);
    sector.AddPortalLight(&disabled);
    EXPECT_EQ(through.sector, &sector);
    const Slab slab;
    {
        Collected c;
        // The light stands 5 outside the slab with range 8, so it still counts; the entry
        // collected is the record, not its light.
        EXPECT_EQ(sector.CollectPortalLightsInFrustum(&slab, &c.collector, true), 1);
        EXPECT_EQ(c.Entries(COLLECT_PORTAL_LIGHTS), (std::vector<void*>{&through}));
    }
    const CBBox above(vector3(1, 1, -1), vector3(2, 2, 1));
    const CBBox below(vector3(1, -3, -1), vector3(2, -2, 1));
    const CBBox beyond(vector3(5, 1, -1), vector3(6, 2, 1));
    {
        Collected c;
        // The count is per call: the next two queries return 0 although this collector already
        // holds two entries.
        EXPECT_EQ(sector.CollectPortalLightsInBox(above, &c.collector, false), 2);
        EXPECT_EQ(sector.CollectPortalLightsInBox(below, &c.collector, true), 0);
        // The light reaches only to x = -5 + 8 = 3, short of this box at 5.
        EXPECT_EQ(sector.CollectPortalLightsInBox(beyond, &c.collector, true), 0);
    }
    {
        Collected c;
        EXPECT_EQ(sector.CollectPortalLightsInFrustumAndBox(&slab, above, &c.collector, true), 1);
        // From -20 the light reaches only x = -12, so the same query now fails without the record
        // being added again.
        light->SetPosition(vector3(-20, 0, 0));
        EXPECT_EQ(sector.CollectPortalLightsInFrustumAndBox(&slab, above, &c.collector, true), 0);
    }
    sector.RemovePortalLight(&through);
    EXPECT_EQ(through.sector, nullptr);
    EXPECT_EQ(sector.GetPortalLightCount(), 1);
    sector.Clear();
}
