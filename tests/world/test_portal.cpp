#include "RecordBytes.h"

#include "world/ConnectorObject.h"
#include "world/Sector.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
Bytes PortalRecord(int32_t vertexCount, std::initializer_list<vector3> vertices,
                   const std::string& a, const std::string& b)
{
    Bytes bytes;
    bytes.Common(7).Int(vertexCount);
    for (const vector3& v : vertices)
        bytes.Float(v.x).Float(v.y).Float(v.z);
    return bytes.Byte(0).Text(a).Text(b);
}
} // namespace

TEST(CPortal, RecordRoundTrip)
{
    const std::string record =
        PortalRecord(3, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, "hall", "cellar").data;
    CStoreBuffer buffer;
    Fill(buffer, record);
    CPortal portal;
    ASSERT_TRUE(portal.Load(&buffer));
    EXPECT_EQ(portal.GetType(), WorldObj_Portal);
    EXPECT_EQ(portal.numVertices, 3);
    EXPECT_EQ(portal.passesLight, 0);
    EXPECT_STREQ(portal.GetSectorAName(), "hall");
    EXPECT_STREQ(portal.GetSectorBName(), "cellar");
    // normalise((p2 - p0) × (p1 - p0)) = (1, 0, 0) × (0, 1, 0) = +Z.
    EXPECT_EQ(portal.GetPlane().normal, vector3(0, 0, 1));
    CStoreBuffer out;
    ASSERT_TRUE(portal.Save(&out));
    EXPECT_EQ(Contents(out), record);

    // Empty names read back empty.
    Fill(buffer, PortalRecord(3, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, "", "").data);
    CPortal unnamed;
    ASSERT_TRUE(unnamed.Load(&buffer));
    EXPECT_STREQ(unnamed.GetSectorAName(), "");
    EXPECT_STREQ(unnamed.GetSectorBName(), "");

    // A 47-character name is whole.
    const std::string longest(47, 's');
    Fill(buffer, PortalRecord(0, {}, longest, "b").data);
    CPortal named;
    ASSERT_TRUE(named.Load(&buffer));
    EXPECT_EQ(std::string(named.GetSectorAName()), longest);
    EXPECT_STREQ(named.GetSectorBName(), "b");
}

TEST(CPortal, BadRecordsFailToLoad)
{
    const std::string good = PortalRecord(3, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, "a", "b").data;
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"negative count", PortalRecord(-1, {}, "a", "b").data},
        {"count beyond the bytes", PortalRecord(1000000, {{0, 0, 0}}, "a", "b").data},
        {"huge count", PortalRecord(0x7FFFFFFF, {}, "a", "b").data},
        {"cut in a vertex", good.substr(0, 108 + 4 + 20)},
        {"no flag", good.substr(0, 108 + 4 + 36)},
        {"no second name", good.substr(0, good.size() - 2)},
    };
    for (const auto& c : cases)
    {
        CStoreBuffer buffer;
        Fill(buffer, c.bytes);
        CPortal portal;
        EXPECT_FALSE(portal.Load(&buffer)) << c.what;
    }
}

TEST(CPortal, PlaneFrontAndFanRayTest)
{
    CConnectorObject connector;
    // Fewer than three vertices keep the default plane, which has everything in front.
    const vector3 two[2] = {{0, 0, 0}, {1, 0, 0}};
    ASSERT_TRUE(connector.SetVertices(two, 2));
    EXPECT_EQ(connector.GetPlane().normal, vector3(0, 0, 0));
    EXPECT_EQ(connector.GetPlane().d, 1.0f);
    CSegment through(vector3(0.2f, 0.2f, 1), vector3(0.2f, 0.2f, -1));
    EXPECT_EQ(connector.IntersectRay(through), -1.0f);

    // A quad in z = 2 facing +Z, as a fan of two triangles.
    const vector3 quad[4] = {{0, 0, 2}, {0, 1, 2}, {1, 1, 2}, {1, 0, 2}};
    ASSERT_TRUE(connector.SetVertices(quad, 4));
    EXPECT_TRUE(connector.IsInFront(vector3(5, 5, 2))); // on the plane
    EXPECT_TRUE(connector.IsInFront(vector3(0, 0, 3)));
    EXPECT_FALSE(connector.IsInFront(vector3(0, 0, 1.9f)));

    // The plane takes its points as (p2 - p0) x (p1 - p0) while a fan triangle's front
    // is (p1 - p0) x (p2 - p0): rays hit from the side the plane calls behind.
    const struct
    {
        vector3 from, to;
        float t;
    } rays[] = {
        {{0.2f, 0.7f, 0}, {0.2f, 0.7f, 4}, 0.5f},  // first triangle
        {{0.8f, 0.2f, 1}, {0.8f, 0.2f, 5}, 0.25f}, // second triangle
        {{0.2f, 0.2f, 4}, {0.2f, 0.2f, 0}, -1.0f}, // from the other side
        {{2.0f, 2.0f, 0}, {2.0f, 2.0f, 4}, -1.0f}, // beside it
        {{0.2f, 0.2f, 0}, {0.2f, 0.2f, 1}, -1.0f}, // ending short of it
    };
    for (const auto& r : rays)
        EXPECT_NEAR(connector.IntersectRay(CSegment(r.from, r.to)), r.t, 1e-4f);
    EXPECT_FALSE(connector.SetVertices(nullptr, 3));
    EXPECT_EQ(connector.numVertices, 4);
}

TEST(CPortal, SectorsAndReset)
{
    CSector hall, cellar;
    hall.SetName("hall");
    cellar.SetName(std::string(60, 'c').c_str());
    CPortal portal;
    hall.AddPortal(&portal);
    cellar.AddPortal(&portal);
    portal.SetSectorA(&hall);
    portal.SetSectorB(&cellar);
    EXPECT_STREQ(portal.GetSectorAName(), "hall");
    EXPECT_EQ(std::string(portal.GetSectorBName()), std::string(47, 'c'));
    portal.SetSectorB(nullptr);
    EXPECT_STREQ(portal.GetSectorBName(), "");
    portal.SetSectorB(&cellar);

    const vector3 tri[3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    ASSERT_TRUE(portal.SetVertices(tri, 3));
    portal.passesLight = 0;
    portal.Reset();
    EXPECT_EQ(hall.GetPortalCount(), 0);
    EXPECT_EQ(cellar.GetPortalCount(), 0);
    EXPECT_EQ(portal.GetSectorA(), nullptr);
    EXPECT_EQ(portal.numVertices, 0);
    EXPECT_EQ(portal.passesLight, 1);
    EXPECT_EQ(portal.GetPlane().d, 1.0f);
}
