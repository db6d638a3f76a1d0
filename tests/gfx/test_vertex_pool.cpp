// The vertex pool allocator in system memory (no buffer-object extension): best fit,
// sorted merging free list, pools made per format and destroyed with their last block.
#include "gfx/GLExtensions.h"
#include "gfx/VertexPool.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
std::string Blocks(CList& list)
{
    std::string text;
    for (CNode* n = list.GetHead(); n; n = n->GetNext())
    {
        auto* b = static_cast<CVertexBubble*>(n);
        text +=
            (text.empty() ? "" : ",") + std::to_string(b->first) + "+" + std::to_string(b->count);
    }
    return text;
}

// Every pool of the manager as "capacity U{used} F{free}", in list order.
std::string Dump(CVertexPoolManager& manager)
{
    std::string text;
    for (CNode* n = manager.GetPools().GetHead(); n; n = n->GetNext())
    {
        auto* pool = static_cast<CVertexPool*>(n);
        text += (text.empty() ? "" : " | ") + std::to_string(pool->GetCapacity()) + " U{" +
                Blocks(pool->GetUsedList()) + "} F{" + Blocks(pool->GetFreeList()) + "}";
    }
    return text;
}

// One step: allocate `count` vertices of `format` (kept as the next handle), or free
// the block of an earlier handle.
struct Step
{
    enum Kind
    {
        ALLOC,
        FREE
    } kind;
    int value;
    uint32_t format = VF_POSITION;
};
Step A(int count, uint32_t format = VF_POSITION)
{
    return {Step::ALLOC, count, format};
}
Step F(int handle)
{
    return {Step::FREE, handle};
}

struct Case
{
    const char* what;
    int defaultSize;
    std::vector<Step> steps;
    std::string expected;
};

class VertexPoolTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetCapabilities(); }
};
} // namespace

TEST_F(VertexPoolTest, AllocatorCases)
{
    const std::vector<Case> cases = {
        {"default size 0: one pool per request",
         0,
         {A(100), A(50)},
         "100 U{0+100} F{} | 50 U{0+50} F{}"},
        {"releasing a block destroys its pool", 0, {A(100), A(50), F(0)}, "50 U{0+50} F{}"},
        {"one pool of 1000",
         1000,
         {A(300), A(300), A(300)},
         "1000 U{0+300,300+300,600+300} F{900+100}"},
        {"best fit reuses the middle",
         1000,
         {A(300), A(300), A(300), F(1), A(200)},
         "1000 U{0+300,600+300,300+200} F{500+100,900+100}"},
        {"freed neighbours merge",
         400,
         {A(100), A(100), A(100), A(100), F(0), F(2), F(1)},
         "400 U{300+100} F{0+300}"},
        {"equal surplus: the later block",
         500,
         {A(100), A(100), A(100), A(100), A(100), F(1), F(3), A(50)},
         "500 U{0+100,200+100,400+100,300+50} F{100+100,350+50}"},
        {"an exact fit ends the walk",
         500,
         {A(100), A(100), A(100), A(100), A(100), F(1), F(3), A(100)},
         "500 U{0+100,200+100,400+100,100+100} F{300+100}"},
        {"another format gets its own pool",
         1000,
         {A(100), A(100, VF_POSITION_NORMAL)},
         "1000 U{0+100} F{100+900} | 1000 U{0+100} F{100+900}"},
        {"too large for every free block",
         200,
         {A(150), A(100), A(300)},
         "200 U{0+150} F{150+50} | 200 U{0+100} F{100+100} | 300 U{0+300} F{}"},
        {"the surplus limit refuses and keeps no pool", 2000000, {A(10)}, ""},
    };
    for (const Case& c : cases)
    {
        CVertexPoolManager manager(VP_STATIC, c.defaultSize);
        std::vector<CVertexBubble*> handles;
        for (const Step& step : c.steps)
        {
            if (step.kind == Step::ALLOC)
                handles.push_back(manager.Allocate(step.format, step.value));
            else
                manager.Free(handles[step.value]);
        }
        EXPECT_EQ(Dump(manager), c.expected) << c.what;
        // A pool takes its blocks with it.
        while (CNode* n = manager.GetPools().GetHead())
            delete static_cast<CVertexPool*>(n);
    }
}

TEST_F(VertexPoolTest, SurplusLimitBoundary)
{
    // A surplus of exactly the limit still qualifies; one more vertex of surplus does not.
    CVertexPool pool(nullptr, VP_STATIC, VF_POSITION, 1000010);
    ASSERT_TRUE(pool.Create());
    EXPECT_EQ(pool.Allocate(9), nullptr);
    CVertexBubble* b = pool.Allocate(10);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->first, 0);
    EXPECT_EQ(Blocks(pool.GetFreeList()), "10+1000000");
}

TEST_F(VertexPoolTest, StorageAndOffsetsFollowTheFormat)
{
    CVertexPool pool(nullptr, VP_DYNAMIC, VF_GPU_SKINNED, 8);
    ASSERT_TRUE(pool.Create());
    EXPECT_EQ(pool.GetByteStride(), 76);
    EXPECT_NE(pool.GetMemory(), nullptr);
    EXPECT_EQ(pool.GetBufferObject(), 0u);
    CVertexBubble* b = pool.Allocate(3);
    CVertexBubble* c = pool.Allocate(2);
    ASSERT_TRUE(pool.Lock(c, 1));
    EXPECT_EQ(pool.GetLockedAddress(), pool.GetMemory() + 3 * 19);
    pool.Unlock(c);
    EXPECT_EQ(pool.GetLockedAddress(), nullptr);
    // Storage switching is a no-op without the extension.
    EXPECT_TRUE(pool.MoveToMemory());
    EXPECT_TRUE(pool.MoveToBufferObject());
    EXPECT_NE(pool.GetMemory(), nullptr);
    pool.Free(b);
    pool.Free(c);
    EXPECT_EQ(Blocks(pool.GetFreeList()), "0+8");
}

// Long random sequences: after every step each pool's blocks tile it, the free list is
// sorted with no two free blocks touching, and no pool is left without a used block.
TEST_F(VertexPoolTest, RandomSequencesKeepTheInvariants)
{
    std::mt19937 random(18);
    for (int defaultSize : {0, 500, 4096})
    {
        CVertexPoolManager manager(VP_STREAM, defaultSize);
        std::vector<std::pair<CVertexBubble*, int>> live;
        for (int step = 0; step < 1500; ++step)
        {
            bool allocate = live.empty() || random() % 100 < 55;
            if (allocate)
            {
                int count = 1 + int(random() % 300);
                uint32_t format = random() % 4 == 0 ? VF_POSITION_NORMAL : VF_POSITION;
                CVertexBubble* b = manager.Allocate(format, count);
                ASSERT_NE(b, nullptr);
                ASSERT_EQ(b->count, count);
                ASSERT_EQ(b->pool->GetFormat(), format);
                live.emplace_back(b, count);
            }
            else
            {
                size_t i = random() % live.size();
                manager.Free(live[i].first);
                live[i] = live.back();
                live.pop_back();
            }
            int usedBlocks = 0;
            for (CNode* n = manager.GetPools().GetHead(); n; n = n->GetNext())
            {
                auto* pool = static_cast<CVertexPool*>(n);
                ASSERT_FALSE(pool->GetUsedList().IsEmpty());
                std::vector<int> owner(size_t(pool->GetCapacity()), 0);
                int previousEnd = -1;
                for (CNode* f = pool->GetFreeList().GetHead(); f; f = f->GetNext())
                {
                    auto* b = static_cast<CVertexBubble*>(f);
                    ASSERT_GT(b->count, 0);
                    ASSERT_GT(b->first, previousEnd) << "free blocks sorted and never touching";
                    previousEnd = b->first + b->count;
                    for (int v = b->first; v < b->first + b->count; ++v)
                        ++owner[size_t(v)];
                }
                for (CNode* u = pool->GetUsedList().GetHead(); u; u = u->GetNext(), ++usedBlocks)
                {
                    auto* b = static_cast<CVertexBubble*>(u);
                    ASSERT_EQ(b->pool, pool);
                    for (int v = b->first; v < b->first + b->count; ++v)
                        ++owner[size_t(v)];
                }
                for (int v = 0; v < pool->GetCapacity(); ++v)
                    ASSERT_EQ(owner[size_t(v)], 1) << "vertex " << v << " covered once";
            }
            ASSERT_EQ(usedBlocks, int(live.size()));
        }
        for (auto& [b, count] : live)
            manager.Free(b);
        EXPECT_TRUE(manager.GetPools().IsEmpty());
    }
}

// Whichever pools are full, an allocation takes its block from the first pool of the
// format in list order that has a free block to fit, or from a new pool at the end.
TEST_F(VertexPoolTest, TheFirstPoolThatFitsServesAmongFullOnes)
{
    auto fits = [](CVertexPool* pool, int count)
    {
        for (CNode* f = pool->GetFreeList().GetHead(); f; f = f->GetNext())
        {
            const int surplus = static_cast<CVertexBubble*>(f)->count - count;
            if (surplus >= 0 && surplus <= CVertexPool::MAX_SURPLUS)
                return true;
        }
        return false;
    };
    for (int defaultSize : {0, 40, 300})
    {
        SCOPED_TRACE(defaultSize);
        CVertexPoolManager manager(VP_STATIC, defaultSize);
        std::mt19937 random(defaultSize + 5);
        std::vector<CVertexBubble*> live;
        for (int step = 0; step < 3000; ++step)
        {
            if (live.empty() || random() % 5 < 3)
            {
                const uint32_t format = random() % 3 == 0 ? VF_POSITION_NORMAL : VF_POSITION;
                const int count = 1 + int(random() % 60);
                CVertexPool* expected = nullptr;
                for (CNode* n = manager.GetPools().GetHead(); n && !expected; n = n->GetNext())
                {
                    auto* pool = static_cast<CVertexPool*>(n);
                    if (pool->GetFormat() == format && fits(pool, count))
                        expected = pool;
                }
                CVertexBubble* b = manager.Allocate(format, count);
                ASSERT_NE(b, nullptr);
                CNode* newest = manager.GetPools().GetTail();
                ASSERT_EQ(b->pool, expected ? expected : newest) << "step " << step;
                live.push_back(b);
            }
            else
            {
                const size_t i = random() % live.size();
                manager.Free(live[i]);
                live[i] = live.back();
                live.pop_back();
            }
        }
        for (CVertexBubble* b : live)
            manager.Free(b);
        EXPECT_TRUE(manager.GetPools().IsEmpty());
    }
}
