#include "RecordBytes.h"

#include "world/ObjectProperties.h"
#include "world/PathBlocker.h"

#include <gtest/gtest.h>

namespace
{
// One triangle in the plane z = 0 facing +Z, and a second one beside it.
void MakeQuad(CPathBlocker& blocker)
{
    const float v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const int32_t i[] = {0, 1, 2, 1, 3, 2};
    ASSERT_TRUE(blocker.SetGeometry(v, 4, i, 6));
}
} // namespace

TEST(CPathBlocker, SegmentTestsOneAndTwoSided)
{
    CPathBlocker blocker;
    MakeQuad(blocker);
    CSegment fromFront(vector3(0.2f, 0.2f, 1), vector3(0.2f, 0.2f, -1));
    CSegment fromBehind(vector3(0.2f, 0.2f, -1), vector3(0.2f, 0.2f, 1));
    CSegment beside(vector3(3, 3, 1), vector3(3, 3, -1));
    EXPECT_TRUE(blocker.IntersectSegment(fromFront, false));
    EXPECT_FALSE(blocker.IntersectSegment(fromBehind, false));
    EXPECT_TRUE(blocker.IntersectSegment(fromBehind, true));
    EXPECT_FALSE(blocker.IntersectSegment(beside, true));
    EXPECT_NEAR(blocker.IntersectRay(fromFront), 0.5f, 1e-4f);
    EXPECT_EQ(blocker.IntersectRay(fromBehind), -1.0f);

    // Moved away, the blocker is tested where it stands, by both tests alike.
    blocker.SetPosition(vector3(10, 0, 0));
    EXPECT_FALSE(blocker.IntersectSegment(fromFront, true));
    EXPECT_EQ(blocker.IntersectRay(fromFront), -1.0f);
    CSegment there(vector3(10.8f, 0.8f, 2), vector3(10.8f, 0.8f, -2));
    EXPECT_TRUE(blocker.IntersectSegment(there, false));
    EXPECT_NEAR(blocker.IntersectRay(there), 0.5f, 1e-4f);

    CPathBlocker two;
    const float v[] = {0, 0, 0, 1, 0, 0};
    ASSERT_TRUE(two.SetGeometry(v, 2, nullptr, 0));
    EXPECT_EQ(two.IntersectRay(fromFront), -1.0f);
}

TEST(CPathBlocker, RecordRoundTrip)
{
    CPathBlocker empty;
    empty.flyThrough = 1;
    CStoreBuffer buffer;
    ASSERT_TRUE(empty.Save(&buffer));
    std::string record = Contents(buffer);
    // No vertices, index count 0, then the three flags at once.
    EXPECT_EQ(record.substr(108), Bytes().Int(0).Int(0).Byte(1).Byte(1).Byte(1).data);

    CPathBlocker quad;
    MakeQuad(quad);
    quad.blockLOS = 0;
    buffer.Clear();
    ASSERT_TRUE(quad.Save(&buffer));
    record = Contents(buffer);
    CPathBlocker loaded;
    ASSERT_TRUE(loaded.Load(&buffer));
    EXPECT_EQ(loaded.numVertices, 4);
    EXPECT_EQ(loaded.numIndices, 6);
    EXPECT_EQ(loaded.blockLOS, 0);
    CStoreBuffer again;
    ASSERT_TRUE(loaded.Save(&again));
    EXPECT_EQ(Contents(again), record);
    EXPECT_EQ(loaded.edRotateY + loaded.edRotateX + loaded.edRotateZ, 0);
    loaded.Reset();
    EXPECT_EQ(loaded.numVertices, 0);
    EXPECT_EQ(loaded.vertices, nullptr);
}

TEST(CPathBlocker, BadCountsAndIndicesFail)
{
    std::string common = Bytes().Common(1).data;
    auto tail = [](int32_t vertices, std::initializer_list<int32_t> indexWords, int32_t count)
    {
        Bytes b;
        b.Int(vertices);
        for (int i = 0; i < (vertices > 0 && vertices < 10 ? vertices : 0); ++i)
            b.Float(0).Float(0).Float(0);
        b.Int(count);
        for (int32_t w : indexWords)
            b.Int(w);
        return b.Byte(1).Byte(1).Byte(0).data;
    };
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"negative vertex count", tail(-1, {}, 0)},
        {"huge vertex count", tail(0x7FFFFFFF, {}, 0)},
        {"negative index count", tail(3, {}, -3)},
        {"huge index count", tail(3, {}, 0x7FFFFFF8 / 3 * 3)},
        {"indices not in threes", tail(3, {0, 1}, 2)},
        {"index past the vertices", tail(3, {0, 1, 3}, 3)},
        {"negative index", tail(3, {0, -1, 2}, 3)},
    };
    CStoreBuffer buffer;
    for (const auto& c : cases)
    {
        Fill(buffer, common + c.bytes);
        CPathBlocker blocker;
        EXPECT_FALSE(blocker.Load(&buffer)) << c.what;
        // Whatever was read, the segment tests stay inside the arrays.
        CSegment s(vector3(0, 0, 1), vector3(0, 0, -1));
        blocker.IntersectSegment(s, true);
        EXPECT_EQ(blocker.IntersectRay(s), -1.0f) << c.what;
    }
    std::string good = common + tail(3, {0, 1, 2}, 3);
    for (size_t cut = 0; cut < good.size(); ++cut)
    {
        Fill(buffer, good.substr(0, cut));
        CPathBlocker blocker;
        EXPECT_FALSE(blocker.Load(&buffer)) << cut;
    }
    Fill(buffer, good);
    CPathBlocker blocker;
    EXPECT_TRUE(blocker.Load(&buffer));
}

TEST(CPathBlocker, PropertiesFollowTheBase)
{
    CPathBlocker blocker;
    CObjectProperties list;
    blocker.GetProperties(&list);
    int n = list.GetPropertiesNum();
    ASSERT_GE(n, 3);
    EXPECT_STREQ(list.GetPropertyName(n - 3), "bBlockPath");
    EXPECT_STREQ(list.GetPropertyName(n - 1), "bFlyThrough");
    EXPECT_STREQ(list.GetPropertyCategory(n - 1), "PathBlocker");
    list.SetValB("PathBlocker", "bBlockLOS", false);
    blocker.SetProperties(&list, false);
    EXPECT_EQ(blocker.blockLOS, 0);
    EXPECT_EQ(blocker.blockPath, 1);
}
