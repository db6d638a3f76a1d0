// The texture packer: area order with the fixed quicksort, tree placement, extents.
#include "gfx/TexturePacker.h"

#include <gtest/gtest.h>

namespace
{
struct Placed
{
    uint32_t x, y;
};

TEST(CTexturePacker, EmptyPacksToNothing)
{
    CTexturePacker packer;
    uint32_t w = 1024, h = 1024;
    EXPECT_TRUE(packer.Pack(w, h));
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, 0u);
}

TEST(CTexturePacker, LargestFirstBelowEachOtherListOrderKept)
{
    CTexturePacker packer;
    for (uint32_t size : {8u, 24u, 16u})
        ASSERT_TRUE(packer.AddRect(size, size));
    uint32_t w = 1024, h = 1024;
    ASSERT_TRUE(packer.Pack(w, h));
    EXPECT_EQ(w, 24u);
    EXPECT_EQ(h, 48u);
    // Rectangle i is still the i-th added, now placed.
    const uint32_t sizes[3] = {8, 24, 16};
    const Placed at[3] = {{0, 40}, {0, 0}, {0, 24}};
    ASSERT_EQ(packer.GetCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(packer.GetRect(i).width, sizes[i]) << i;
        EXPECT_EQ(packer.GetRect(i).x, at[i].x) << i;
        EXPECT_EQ(packer.GetRect(i).y, at[i].y) << i;
    }
}

TEST(CTexturePacker, ExactFitAtTheLimitAndOneTexelMore)
{
    struct Case
    {
        uint32_t w, h;
        bool fits;
    } cases[] = {{64, 32, true}, {65, 32, false}, {64, 33, false}};
    for (const Case& c : cases)
    {
        CTexturePacker packer;
        packer.AddRect(c.w, c.h);
        uint32_t w = 64, h = 32;
        EXPECT_EQ(packer.Pack(w, h), c.fits) << c.w << "x" << c.h;
        if (c.fits)
        {
            EXPECT_EQ(packer.GetRect(0).x, 0u);
            EXPECT_EQ(packer.GetRect(0).y, 0u);
            EXPECT_EQ(w, 64u);
            EXPECT_EQ(h, 32u);
        }
    }
}

TEST(CTexturePacker, EqualAreasKeepTheirOrderAndFillRightOfTheFirst)
{
    // Four equal cells into 8 x 8: in the order added, the strip below the first, then
    // the space right of it.
    CTexturePacker packer;
    for (int i = 0; i < 4; ++i)
        packer.AddRect(4, 4);
    uint32_t w = 8, h = 8;
    ASSERT_TRUE(packer.Pack(w, h));
    EXPECT_EQ(w, 8u);
    EXPECT_EQ(h, 8u);
    const Placed expected[4] = {{0, 0}, {0, 4}, {4, 0}, {4, 4}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(packer.GetRect(i).x, expected[i].x) << i;
        EXPECT_EQ(packer.GetRect(i).y, expected[i].y) << i;
    }
    // A fifth does not fit; the extent reached so far is kept.
    packer.AddRect(4, 4);
    w = h = 8;
    EXPECT_FALSE(packer.Pack(w, h));
    EXPECT_EQ(w, 8u);
    EXPECT_EQ(h, 8u);
}

TEST(CTexturePacker, ClearStartsANewListAtIndexZero)
{
    CTexturePacker packer;
    packer.AddRect(8, 8);
    packer.AddRect(16, 16);
    packer.Clear();
    EXPECT_EQ(packer.GetCount(), 0);
    packer.AddRect(5, 7);
    ASSERT_EQ(packer.GetCount(), 1);
    EXPECT_EQ(packer.GetRect(0).width, 5u);
    EXPECT_EQ(packer.GetRect(0).height, 7u);
    uint32_t w = 32, h = 32;
    ASSERT_TRUE(packer.Pack(w, h));
    EXPECT_EQ(w, 5u);
    EXPECT_EQ(h, 7u);
}

TEST(CTexturePacker, ManyCellsGrowTheListAndNeverOverlap)
{
    CTexturePacker packer;
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(packer.AddRect(1 + i % 7, 1 + i % 7));
    uint32_t w = 256, h = 256;
    ASSERT_TRUE(packer.Pack(w, h));
    std::vector<uint8_t> used(256 * 256, 0);
    for (int i = 0; i < packer.GetCount(); ++i)
    {
        const CTexturePacker::Rect& r = packer.GetRect(i);
        ASSERT_LE(r.x + r.width, w);
        ASSERT_LE(r.y + r.height, h);
        for (uint32_t y = r.y; y < r.y + r.height; ++y)
            for (uint32_t x = r.x; x < r.x + r.width; ++x)
                ASSERT_EQ(used[y * 256 + x]++, 0)
                    << "cell " << i << " overlaps at " << x << "," << y;
    }
}
} // namespace
