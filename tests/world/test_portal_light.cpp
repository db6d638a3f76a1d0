#include "world/PortalLight.h"

#include <gtest/gtest.h>

TEST(CPortalLight, ClippedPolygonIsACopyAndInitClearsEverything)
{
    CPortalLight record;
    EXPECT_EQ(record.frustum.planes.growFactor, 1.0f);
    vector3 polygon[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ASSERT_TRUE(record.SetClippedPolygon(3, polygon));
    polygon[1] = vector3(9, 9, 9);
    ASSERT_EQ(record.numClippedVertices, 3);
    EXPECT_EQ(record.clippedVertices[1], vector3(1, 0, 0));
    // A new polygon replaces the old one; a bad one leaves none.
    ASSERT_TRUE(record.SetClippedPolygon(1, polygon + 1));
    EXPECT_EQ(record.clippedVertices[0], vector3(9, 9, 9));
    EXPECT_FALSE(record.SetClippedPolygon(-1, polygon));
    EXPECT_FALSE(record.SetClippedPolygon(2, nullptr));
    EXPECT_EQ(record.numClippedVertices, 0);
    EXPECT_EQ(record.clippedVertices, nullptr);

    int token = 0;
    record.sector = reinterpret_cast<CSectorRenderable*>(&token);
    record.light = reinterpret_cast<CLight*>(&token);
    record.portal = reinterpret_cast<CPortal*>(&token);
    ASSERT_TRUE(record.frustum.SetNumPlanes(4));
    record.Clear();
    EXPECT_EQ(record.sector, nullptr);
    EXPECT_EQ(record.light, nullptr);
    EXPECT_EQ(record.portal, nullptr);
    EXPECT_EQ(record.frustum.GetNumPlanes(), 4);
    record.FreeFrustum();
    EXPECT_EQ(record.frustum.planes.capacity, 0);
    EXPECT_EQ(record.frustum.planes.count, 0);

    ASSERT_TRUE(record.frustum.SetNumPlanes(2));
    ASSERT_TRUE(record.SetClippedPolygon(3, polygon));
    record.frustum.planes.growFactor = 2.0f;
    record.Init();
    EXPECT_EQ(record.frustum.planes.capacity, 0);
    EXPECT_EQ(record.frustum.planes.growFactor, 1.0f);
    EXPECT_EQ(record.numClippedVertices, 0);
    EXPECT_EQ(record.next, nullptr);
}
