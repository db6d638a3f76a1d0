/*
 * Checks how the collector files objects into shared lists while each group keeps only a start and
 * a count into every list. BeginGroup opens a group at the current list ends, Collect then extends
 * its ranges, and opening the next group leaves the earlier ranges as they are. Reset empties
 * lists and groups but keeps their arrays, so a frame of the same size fills the same memory
 * again.
 */
#include "SpatialObjects.h"

#include "world/Sector.h"
#include "world/WorldObjectCollector.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(CWorldObjectCollector, GroupsAreRangesOverSharedLists)
{
    CSector a, b, c;
    BoxObject light1(WorldObj_Light), light2(WorldObj_Light), light3(WorldObj_Light);
    BoxObject mesh(WorldObj_StaticMesh), model(WorldObj_SkeletalModel), fog(WorldObj_VolumetricFog);
    CWorldObjectCollector collector;

    ASSERT_TRUE(collector.BeginGroup(&a));
    EXPECT_TRUE(collector.Collect(&light1, false));
    EXPECT_TRUE(collector.Collect(&light2, false));
    EXPECT_TRUE(collector.Collect(&mesh, false));
    ASSERT_TRUE(collector.BeginGroup(&b)); // passes no lights
    EXPECT_TRUE(collector.Collect(&model, false));
    EXPECT_TRUE(collector.Collect(&fog, false));
    ASSERT_TRUE(collector.BeginGroup(&c));
    EXPECT_TRUE(collector.Collect(&light3, false));

    ASSERT_EQ(collector.GetNumGroups(), 3);
    const CollectorGroup* g0 = collector.GetGroup(0);
    const CollectorGroup* g1 = collector.GetGroup(1);
    const CollectorGroup* g2 = collector.GetGroup(2);
    EXPECT_EQ(g0->sector, &a);
    EXPECT_EQ(g1->sector, &b);
    EXPECT_EQ(g0->start[COLLECT_LIGHTS], 0);
    EXPECT_EQ(g0->count[COLLECT_LIGHTS], 2);
    // An empty range still starts where the list ended, at 2. The next group therefore starts at 2
    // as well, and light3 is entry 2.
    EXPECT_EQ(g1->start[COLLECT_LIGHTS], 2);
    EXPECT_EQ(g1->count[COLLECT_LIGHTS], 0);
    EXPECT_EQ(g2->start[COLLECT_LIGHTS], 2);
    EXPECT_EQ(g2->count[COLLECT_LIGHTS], 1);
    // Static meshes and skeletal models share one list: the mesh of the first group is entry 0, so
    // the model of the second is entry 1.
    EXPECT_EQ(g1->start[COLLECT_MESHES], 1);
    EXPECT_EQ(g1->count[COLLECT_MESHES], 1);
    // This group has no meshes; its start is the previous start plus count, 1 + 1 = 2.
    EXPECT_EQ(g2->start[COLLECT_MESHES], 2);
    EXPECT_EQ(g1->count[COLLECT_VOLUMETRIC_FOGS], 1);
    EXPECT_EQ(collector.GetEntry(COLLECT_LIGHTS, g2->start[COLLECT_LIGHTS]), &light3);
    EXPECT_EQ(collector.GetEntry(COLLECT_MESHES, 1), &model);
    EXPECT_EQ(collector.currentGroupIndex, 2);
    // An index past the last group gives null.
    EXPECT_EQ(collector.GetGroup(3), nullptr);
}

TEST(CWorldObjectCollector, DuplicatesAndUnfiledKinds)
{
    CWorldObjectCollector collector;
    BoxObject mesh(WorldObj_StaticMesh);
    // Without an open group nothing is filed.
    EXPECT_FALSE(collector.Collect(&mesh, false));
    EXPECT_FALSE(collector.AddPortalLight(nullptr));
    EXPECT_EQ(collector.GetCount(COLLECT_MESHES), 0);

    collector.BeginGroup(nullptr);
    // The second argument asks for a duplicate test. With true a repeated object is refused; with
    // false the same object is filed once more and counted twice.
    EXPECT_TRUE(collector.Collect(&mesh, true));
    EXPECT_FALSE(collector.Collect(&mesh, true));
    EXPECT_EQ(collector.GetCount(COLLECT_MESHES), 1);
    EXPECT_TRUE(collector.Collect(&mesh, false));
    EXPECT_EQ(collector.GetCount(COLLECT_MESHES), 2);
    EXPECT_EQ(collector.GetGroup(0)->count[COLLECT_MESHES], 2);

    for (int kind : {WorldObj_Sky, WorldObj_FXSystem, WorldObj_Camera, WorldObj_Path,
                     WorldObj_Audio, WorldObj_Void})
    {
        BoxObject ignored(kind);
        EXPECT_FALSE(collector.Collect(&ignored, false)) << kind;
    }
    // Summing over the lists shows that a refused kind left no entry anywhere: only the two mesh
    // entries remain.
    int total = 0;
    for (int e = 0; e < COLLECT_NUM_LISTS; ++e)
        total += collector.GetCount(e);
    EXPECT_EQ(total, 2);

    // Every filed kind lands in its own list.
    const struct
    {
        int kind, entry;
    } filed[] = {{WorldObj_KeyframeModel, COLLECT_MESHES},
                 {WorldObj_StaticModel, COLLECT_MESHES},
                 {WorldObj_ParticleSystem, COLLECT_PARTICLE_SYSTEMS},
                 {WorldObj_Portal, COLLECT_PORTALS},
                 {WorldObj_FluidEffect, COLLECT_FLUIDS},
                 {WorldObj_Entity, COLLECT_ENTITIES},
                 {WorldObj_SVWorldMesh, COLLECT_SERVER_MESHES},
                 {WorldObj_SVFluid, COLLECT_SERVER_MESHES},
                 {WorldObj_PathBlocker, COLLECT_PATH_BLOCKERS},
                 {WorldObj_Billboard, COLLECT_BILLBOARDS}};
    for (const auto& f : filed)
        EXPECT_EQ(CWorldObjectCollector::EntryOfKind(f.kind), f.entry) << f.kind;

    auto* record = reinterpret_cast<CPortalLight*>(&mesh);
    EXPECT_TRUE(collector.AddPortalLight(record));
    EXPECT_TRUE(collector.AddPortalLight(record)); // no duplicate test
    EXPECT_EQ(collector.GetCount(COLLECT_PORTAL_LIGHTS), 2);
    EXPECT_EQ(collector.GetGroup(0)->count[COLLECT_PORTAL_LIGHTS], 2);
}

TEST(CWorldObjectCollector, ResetKeepsTheStorage)
{
    std::vector<std::unique_ptr<BoxObject>> objects;
    // Even indexes become entities and odd ones lights, 25 of each, so each run of ten holds five
    // of both.
    for (int i = 0; i < 50; ++i)
        objects.push_back(std::make_unique<BoxObject>(i % 2 ? WorldObj_Light : WorldObj_Entity));
    CWorldObjectCollector collector;
    // One frame: reset, then five groups of ten objects, with group g taking indexes g * 10 to g *
    // 10 + 9.
    auto frame = [&]
    {
        collector.Reset();
        for (int g = 0; g < 5; ++g)
        {
            collector.BeginGroup(nullptr);
            for (int i = g * 10; i < g * 10 + 10; ++i)
                collector.Collect(objects[i].get(), false);
        }
    };
    frame();
    // The array addresses are noted after the first frame has grown them; the second frame must
    // end with the same ones.
    void** lights = collector.lists[COLLECT_LIGHTS].data;
    void** entities = collector.lists[COLLECT_ENTITIES].data;
    CollectorGroup* groups = collector.groups.items;
    collector.Reset();
    EXPECT_EQ(collector.GetNumGroups(), 0);
    EXPECT_EQ(collector.currentGroupIndex, -1);
    EXPECT_EQ(collector.GetCount(COLLECT_LIGHTS), 0);
    // Reset also closes the open group, so nothing can be filed until BeginGroup is called again.
    EXPECT_FALSE(collector.Collect(objects[0].get(), false));
    frame();
    EXPECT_EQ(collector.lists[COLLECT_LIGHTS].data, lights);
    EXPECT_EQ(collector.lists[COLLECT_ENTITIES].data, entities);
    EXPECT_EQ(collector.groups.items, groups);
    EXPECT_EQ(collector.GetCount(COLLECT_LIGHTS), 25);
    // Four earlier groups with five entities each: 4 * 5 = 20.
    EXPECT_EQ(collector.GetGroup(4)->start[COLLECT_ENTITIES], 20);
    // Entities sit at even indexes, so entry 24 is object 2 * 24 = 48.
    EXPECT_EQ(collector.GetEntry(COLLECT_ENTITIES, 24), objects[48].get());
}
