#include "RecordBytes.h"
#include "SpatialObjects.h"

#include "common/Camera.h"
#include "world/ConnectorObject.h"
#include "world/Sector.h"
#include "world/World.h"
#include "world/WorldObjectCollector.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
std::string SectorRecord(int kind, int maxObjects, const vector3& min, const vector3& max)
{
    return Bytes()
        .Int(kind)
        .Int(maxObjects)
        .Float(min.x)
        .Float(min.y)
        .Float(min.z)
        .Float(max.x)
        .Float(max.y)
        .Float(max.z)
        .Float(0.1f)
        .Float(0.2f)
        .Float(0.3f)
        .Float(1.0f)
        .Float(2.5f)
        .data;
}

// A square portal in the plane z = 0 facing +Z, from (x0, y0) to (x0 + 1, y0 + 1).
std::unique_ptr<CPortal> SquarePortal(float x0, float y0, float z = 0.0f)
{
    auto portal = std::make_unique<CPortal>();
    const vector3 square[4] = {{x0, y0, z}, {x0, y0 + 1, z}, {x0 + 1, y0 + 1, z}, {x0 + 1, y0, z}};
    EXPECT_TRUE(portal->SetVertices(square, 4));
    return portal;
}
} // namespace

TEST(CSector, RecordRoundTripAndTreeKinds)
{
    const std::string record = SectorRecord(2, 7, vector3(0, 0, 0), vector3(8, 8, 8));
    ASSERT_EQ(record.size(), size_t(CSector::RECORD_SIZE));
    CStoreBuffer buffer;
    Fill(buffer, record);
    CSector sector;
    ASSERT_TRUE(sector.Load(&buffer));
    EXPECT_EQ(sector.GetModelsAmbientScale(), 2.5f);
    EXPECT_EQ(sector.GetAmbientColor().g, 0.2f);
    EXPECT_EQ(sector.GetBounds().corners[4], vector3(8, 8, 8)); // corners recomputed
    CStoreBuffer out;
    ASSERT_TRUE(sector.Save(&out));
    EXPECT_EQ(Contents(out), record);

    CWorld world;
    ASSERT_TRUE(sector.Reinit(&world));
    ASSERT_NE(sector.GetTree(), nullptr);
    EXPECT_EQ(sector.GetTree()->GetKind(), TREE_QUADTREE);
    EXPECT_EQ(sector.GetTree()->GetMaxNodeObjects(), 7);
    EXPECT_EQ(sector.GetTree()->sector, &sector);
    EXPECT_EQ(sector.GetWorld(), &world);

    // Kind 3 makes no tree; the settings stay stored.
    CSector odd;
    Fill(buffer, SectorRecord(3, 7, vector3(0, 0, 0), vector3(8, 8, 8)));
    ASSERT_TRUE(odd.Load(&buffer));
    EXPECT_FALSE(odd.Reinit(&world));
    EXPECT_EQ(odd.GetTree(), nullptr);
    EXPECT_EQ(odd.treeKind, 3);
    EXPECT_FALSE(sector.Init(nullptr, sector.bounds, 1, 5));

    // Short records fail at the missing field.
    for (size_t n : {size_t(0), size_t(4), size_t(51)})
    {
        Fill(buffer, record.substr(0, n));
        CSector partial;
        EXPECT_FALSE(partial.Load(&buffer)) << n;
    }
}

TEST(CSector, ReinitMakesTheBoundsACube)
{
    CSector sector;
    sector.bounds = CBBox(vector3(0, 0, 0), vector3(100, 10, 40));
    sector.treeKind = TREE_OCTREE;
    sector.maxNodeObjects = 10;
    CWorld world;
    ASSERT_TRUE(sector.Reinit(&world));
    EXPECT_EQ(sector.GetBounds().min, vector3(0, -45, -30));
    EXPECT_EQ(sector.GetBounds().max, vector3(100, 55, 70));
    EXPECT_EQ(sector.GetBounds().corners[4], vector3(100, 55, 70));
    CStoreBuffer out;
    ASSERT_TRUE(sector.Save(&out));
    EXPECT_EQ(FloatAt(Contents(out), 12), -45.0f); // a later save writes the cube

    // Init with a box of its own stores it as given and makes only that box a cube.
    CSector other;
    CBBox box(vector3(0, 0, 0), vector3(10, 2, 2));
    ASSERT_TRUE(other.Init(&world, box, TREE_QUADTREE, 3));
    EXPECT_EQ(other.GetBounds().max, vector3(10, 2, 2));
    EXPECT_EQ(box.max, vector3(10, 6, 6));
}

TEST(CSector, AmbientScaleIgnoresNegativeValues)
{
    const struct
    {
        float given, kept;
    } cases[] = {{-0.5f, 1.4f}, {0.0f, 0.0f}, {3.0f, 3.0f}};
    for (const auto& c : cases)
    {
        CSector sector;
        sector.SetModelsAmbientScale(c.given);
        EXPECT_EQ(sector.GetModelsAmbientScale(), c.kept) << c.given;
    }
    CSector sector;
    EXPECT_EQ(sector.GetAmbientColor().r, 0.2f);
    sector.SetAmbientColor(color4(1, 0.5f, 0.25f, 1));
    EXPECT_EQ(sector.GetAmbientColor().b, 0.25f);
}

TEST(CSector, ObjectQueriesSizeAndBalance)
{
    CWorld world;
    CSector sector;
    CBBox box(vector3(-50, -50, -50), vector3(50, 50, 50));
    ASSERT_TRUE(sector.Init(&world, box, TREE_OCTREE, 100));
    std::vector<std::unique_ptr<BoxObject>> objects;
    for (int i = 0; i < 20; ++i)
    {
        float x = -45.0f + 4.5f * i;
        objects.push_back(std::make_unique<BoxObject>(vector3(x, -1, -30), vector3(x + 1, 1, -29)));
        objects.back()->LinkInto(*sector.GetTree());
    }
    objects[0]->type = WorldObj_Light;
    auto* tree = static_cast<CWorldNodeTree*>(sector.GetTree());
    EXPECT_FALSE(tree->GetRoot()->HasChildren());
    sector.Balance(2);
    EXPECT_TRUE(tree->GetRoot()->HasChildren());
    EXPECT_EQ(tree->GetMaxNodeObjects(), 2);

    CWorldObjectCollector collector;
    collector.BeginGroup(&sector);
    CBBox left(vector3(-50, -5, -35), vector3(-0.5f, 5, -25));
    EXPECT_EQ(sector.CollectInBox(left, &collector, 0, QUERY_ENABLED_ONLY), 10);
    EXPECT_EQ(sector.CollectInBox(left, &collector, TYPEMASK_STATICMESH, 0), 9);
    EXPECT_EQ(collector.GetCount(COLLECT_MESHES), 18);
    EXPECT_EQ(collector.GetCount(COLLECT_LIGHTS), 1);

    CCamera camera("sector");
    camera.SetPosition(vector3(0, 0, 60));
    EXPECT_EQ(sector.CollectInFrustum(&camera.GetFrustum(), nullptr, 0, 0), 20);
    EXPECT_EQ(sector.CollectInFrustumAndBox(&camera.GetFrustum(), left, nullptr, 0, 0), 10);
    CWorldObjectCollector second;
    second.BeginGroup(&sector);
    EXPECT_EQ(sector.CollectInFrustumAndBoxSplit(&camera.GetFrustum(), left, nullptr, &second, 0,
                                                 TYPEMASK_STATICMESH, 0),
              10);
    EXPECT_EQ(second.GetCount(COLLECT_MESHES), 10);

    // Resizing keeps the centre and refits the tree over the new box.
    sector.SetSize(400, 20, 10);
    EXPECT_EQ(sector.GetBounds().min, vector3(-200, -10, -5));
    EXPECT_EQ(sector.GetBounds().max, vector3(200, 10, 5));
    EXPECT_EQ(tree->GetRoot()->bounds.min, vector3(-200, -200, -200));
    EXPECT_EQ(sector.CollectInBox(left, nullptr, 0, 0), 10);

    // Clearing empties the tree first: the objects' links are free again.
    CWorldNodeLink* link = objects[3]->GetWorldNode(0);
    sector.Clear();
    EXPECT_EQ(link->node, nullptr);
    EXPECT_EQ(sector.GetTree(), nullptr);
    EXPECT_EQ(sector.GetWorld(), nullptr);
    EXPECT_EQ(sector.CollectInBox(left, nullptr, 0, 0), 0);
    sector.SetSize(1, 1, 1); // without a tree nothing happens
    EXPECT_EQ(sector.GetBounds().max, vector3(200, 10, 5));
}

TEST(CSector, PortalsInABoxAndRayDistance)
{
    CWorld world;
    CSector sector;
    sector.SetName("hall");
    CBBox box(vector3(-50, -50, -50), vector3(50, 50, 50));
    ASSERT_TRUE(sector.Init(&world, box, TREE_OCTREE, 10));
    auto touching = SquarePortal(4, 4); // one corner at (5, 5, 0), on the box's face
    auto outside = SquarePortal(20, 20);
    sector.AddPortal(touching.get());
    sector.AddPortal(outside.get());
    touching->SetSectorA(&sector);

    CWorldObjectCollector collector;
    collector.BeginGroup(&sector);
    CBBox query(vector3(5, 5, -1), vector3(10, 10, 1));
    EXPECT_EQ(sector.CollectPortalsInBox(query, &collector), 1);
    ASSERT_EQ(collector.GetCount(COLLECT_PORTALS), 1);
    EXPECT_EQ(collector.GetEntry(COLLECT_PORTALS, 0), touching.get());

    // The portal at z = 0 is nearer than the object at z = 20, yet the tree's hit wins.
    CSegment up(vector3(4.5f, 4.5f, -10), vector3(4.5f, 4.5f, 40));
    EXPECT_FLOAT_EQ(sector.GetRayDistance(up), 0.2f);
    BoxObject wall(vector3(0, 0, 20), vector3(10, 10, 21));
    wall.LinkInto(*sector.GetTree());
    EXPECT_FLOAT_EQ(sector.GetRayDistance(up), 30.0f / 50.0f);
    CSegment aside(vector3(30, 30, -10), vector3(30, 30, 40));
    EXPECT_EQ(sector.GetRayDistance(aside), -1.0f);

    // A reset portal leaves the sector; a cleared sector is forgotten by its portals.
    touching->Reset();
    EXPECT_EQ(sector.GetPortalCount(), 1);
    EXPECT_EQ(sector.GetPortal(0), outside.get());
    outside->SetSectorB(&sector);
    sector.Clear();
    EXPECT_EQ(outside->GetSectorB(), nullptr);
    EXPECT_EQ(sector.GetPortalCount(), 0);
}
