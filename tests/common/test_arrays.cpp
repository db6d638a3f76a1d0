/*
 * Fixes the growth, shrink and removal rules of two growable arrays, CPointerArray and dynarray.
 * The tests compare exact capacities as well as contents, so a change of allocation policy fails
 * here even if the stored items stay right.
 */
#include "common/PointerArray.h"
#include "shared/dynarray.h"

#include <gtest/gtest.h>

#include <cstdint>

// Turns small integers into distinguishable pointer values. They are only stored and compared, so
// they must not be dereferenced.
static void* P(intptr_t n)
{
    return reinterpret_cast<void*>(n);
}

TEST(PointerArray, AutomaticGrowth)
{
    // The cases fit a step of one eighth of the size, held between 4 and 1024: 100 gains 12, 8
    // gains 4 rather than 1, and 20000 gains 1024 rather than 2500.
    struct Case
    {
        int start;
        int expectedCapacity;
    } cases[] = {{100, 112}, {8, 12}, {20000, 21024}, {1, 5}, {16384, 17408}};
    for (const Case& c : cases)
    {
        CPointerArray array;
        ASSERT_TRUE(array.Resize(c.start));
        EXPECT_EQ(c.start, array.GetCapacity());
        array.Put(c.start - 1, P(1));
        ASSERT_TRUE(array.Resize(c.start + 1));
        EXPECT_EQ(c.expectedCapacity, array.GetCapacity()) << "from " << c.start;
        EXPECT_EQ(c.start + 1, array.GetLength());
        EXPECT_EQ(P(1), array.Get(c.start - 1)); // old content copied
        EXPECT_EQ(nullptr, array.Get(c.start));  // new slot null
    }
}

TEST(PointerArray, FixedStepAndLargeJumps)
{
    CPointerArray array;
    // The second argument is remembered as the step, so the next Resize, given no step, goes from
    // 10 to 13.
    array.Resize(10, 3);
    EXPECT_EQ(3, array.growStep);
    array.Resize(11);
    EXPECT_EQ(13, array.GetCapacity());
    array.Resize(50); // the step is not enough: exactly what is needed
    EXPECT_EQ(50, array.GetCapacity());
}

TEST(PointerArray, PutGrowsWithNullSlots)
{
    CPointerArray array;
    ASSERT_TRUE(array.Put(5, P(42)));
    EXPECT_EQ(6, array.GetLength());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(nullptr, array.Get(i));
    EXPECT_EQ(P(42), array.Get(5));
    EXPECT_TRUE(array.Put(2, P(7)));
    EXPECT_EQ(6, array.GetLength());
    // Indexes outside the array are refused on Put and read as null on Get, without changing the
    // length.
    EXPECT_FALSE(array.Put(-1, P(1)));
    EXPECT_EQ(nullptr, array.Get(-1));
    EXPECT_EQ(nullptr, array.Get(6));
}

TEST(PointerArray, ShrinkKeepsStorageAndRegrowNulls)
{
    CPointerArray array;
    for (int i = 0; i < 8; ++i)
        array.Put(i, P(i + 1));
    array.Resize(3);
    EXPECT_EQ(3, array.GetLength());
    int capacity = array.GetCapacity();
    EXPECT_GE(capacity, 8);
    // Regrowing within the kept capacity needs no new storage, so slots 3 to 5 must be cleared
    // explicitly.
    array.Resize(6);
    EXPECT_EQ(capacity, array.GetCapacity());
    EXPECT_EQ(P(3), array.Get(2));
    EXPECT_EQ(nullptr, array.Get(3)); // the old values do not come back
    EXPECT_EQ(nullptr, array.Get(5));
    // Unlike a shrink to 3, a resize to zero releases the storage.
    array.Resize(0);
    EXPECT_EQ(nullptr, array.data);
    EXPECT_EQ(0, array.GetCapacity());
    EXPECT_EQ(0, array.GetLength());
}

TEST(PointerArray, RemoveMovesTheRestDown)
{
    CPointerArray array;
    for (int i = 0; i < 6; ++i)
        array.Put(i, P(i + 1));
    // Removes two items from index 1, so 1 2 3 4 5 6 becomes 1 4 5 6.
    array.Remove(1, 2);
    ASSERT_EQ(4, array.GetLength());
    EXPECT_EQ(P(1), array.Get(0));
    EXPECT_EQ(P(4), array.Get(1));
    EXPECT_EQ(P(6), array.Get(3));
    array.Remove(2, 10); // past the end: only what is there
    EXPECT_EQ(2, array.GetLength());
    // A start index beyond the length removes nothing.
    array.Remove(5, 1);
    EXPECT_EQ(2, array.GetLength());
}

TEST(DynArray, GrowthFactorOneReallocatesToTheCount)
{
    dynarray<int> array;
    EXPECT_EQ(1.0f, array.growFactor);
    std::vector<int> capacities;
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE(array.Push(i * 10));
        capacities.push_back(array.GetCapacity());
    }
    // The first push makes room for 2. After that a factor of 1 adds no slack, so each push into a
    // full array reallocates to exactly the new count.
    EXPECT_EQ((std::vector<int>{2, 2, 3, 4, 5}), capacities);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(i * 10, array[i]);
}

TEST(DynArray, GrowthFactorTwoDoubles)
{
    dynarray<int16_t> array(2.0f);
    for (int i = 0; i < 9; ++i)
        array.Push(static_cast<int16_t>(i));
    EXPECT_EQ(16, array.GetCapacity());
    EXPECT_EQ(9, array.GetCount());
    // Doubling 16 gives 32, too little for 9 + 100 items, so the needed count decides.
    ASSERT_TRUE(array.Grow(100));
    EXPECT_EQ(109, array.GetCapacity()); // raised to count + extra
    EXPECT_EQ(8, array[8]);
}

TEST(DynArray, AllocateAndCompact)
{
    dynarray<void*> array;
    EXPECT_FALSE(array.Allocate(0));
    EXPECT_FALSE(array.Compact()); // nothing to keep
    // Allocate reserves room only; the count stays 0 until items are pushed.
    ASSERT_TRUE(array.Allocate(10));
    EXPECT_EQ(10, array.GetCapacity());
    EXPECT_EQ(0, array.GetCount());
    array.Push(P(1));
    array.Push(P(2));
    ASSERT_TRUE(array.Compact());
    EXPECT_EQ(2, array.GetCapacity());
    EXPECT_EQ(P(2), array[1]);
    ASSERT_TRUE(array.Allocate(4)); // drops the items
    EXPECT_EQ(0, array.GetCount());
    EXPECT_EQ(4, array.GetCapacity());
}
