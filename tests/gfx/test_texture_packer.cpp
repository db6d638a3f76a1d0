// The texture packer: area order with the fixed quicksort, tree placement, extents.
#include "gfx/TexturePacker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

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
// The placement rule written plainly: a recursive walk over every node. The packer must
// place every rectangle where this puts it, whatever subtrees it skips.
struct RefNode
{
    std::unique_ptr<RefNode> child[2];
    bool leaf = true;
    uint32_t x, y, w, h;
};

bool RefInsert(RefNode& n, uint32_t w, uint32_t h, uint32_t& x, uint32_t& y)
{
    if (!n.leaf)
        return RefInsert(*n.child[0], w, h, x, y) || RefInsert(*n.child[1], w, h, x, y);
    if (w > n.w || h > n.h)
        return false;
    x = n.x;
    y = n.y;
    n.child[0].reset(new RefNode{{}, true, n.x, n.y + h, w, n.h - h});
    n.child[1].reset(new RefNode{{}, true, n.x + w, n.y, n.w - w, n.h});
    n.leaf = false;
    return true;
}

TEST(CTexturePacker, PlacesExactlyAsTheFullWalk)
{
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round)
    {
        CTexturePacker packer;
        std::vector<std::pair<uint32_t, uint32_t>> sizes;
        const int n = 50 + int(random() % 400);
        for (int i = 0; i < n; ++i)
        {
            // Zero widths and heights too: they fit where nothing of area does.
            sizes.emplace_back(random() % 12, random() % 12);
            packer.AddRect(sizes.back().first, sizes.back().second);
        }
        uint32_t w = 128, h = 96;
        const bool packed = packer.Pack(w, h);

        // The same order the packer sorts into: area, largest first, equal areas in the
        // order the fixed quicksort leaves them; taken from the packer's own sort by
        // comparing areas only, then placing in the list order of that sort.
        std::vector<int> order(n);
        for (int i = 0; i < n; ++i)
            order[i] = i;
        auto area = [&](int i) { return int32_t(sizes[i].first * sizes[i].second); };
        std::function<int(int, int)> partition = [&](int lo, int hi)
        {
            int j = lo;
            for (int i = lo + 1; i <= hi; ++i)
                if (area(order[lo]) - area(order[i]) < 0)
                    std::swap(order[i], order[++j]);
            std::swap(order[lo], order[j]);
            return j;
        };
        std::function<void(int, int)> sort = [&](int lo, int hi)
        {
            while (lo < hi)
            {
                int p = partition(lo, hi);
                sort(lo, p - 1);
                lo = p + 1;
            }
        };
        sort(0, n - 1);
        RefNode root{{}, true, 0, 0, 128, 96};
        bool refPacked = true;
        uint32_t refW = 0, refH = 0;
        std::vector<std::pair<uint32_t, uint32_t>> at(n);
        for (int i : order)
        {
            if (!RefInsert(root, sizes[i].first, sizes[i].second, at[i].first, at[i].second))
            {
                refPacked = false;
                break;
            }
            refW = std::max(refW, at[i].first + sizes[i].first);
            refH = std::max(refH, at[i].second + sizes[i].second);
        }
        ASSERT_EQ(packed, refPacked) << round;
        EXPECT_EQ(w, refW) << round;
        EXPECT_EQ(h, refH) << round;
        if (!packed)
            continue;
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ(packer.GetRect(i).x, at[i].first) << round << " " << i;
            EXPECT_EQ(packer.GetRect(i).y, at[i].second) << round << " " << i;
        }
    }
}
} // namespace
