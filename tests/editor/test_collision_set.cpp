#include "editor/CollisionSet.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>
#include <pthread.h>

namespace
{

// Plane y = 0, wound counter-clockwise seen from above, so its front faces +y; it covers
// x >= 0, z >= 0, x + z <= 10.
const vector3 A(0, 0, 0), B(0, 0, 10), C(10, 0, 0);

void AddFloor(CCollisionSet& set, float y = 0.0f, int id = 0)
{
    ASSERT_TRUE(
        set.AddTriangle(A + vector3(0, y, 0), B + vector3(0, y, 0), C + vector3(0, y, 0), id));
}

int CountCoplanar(const CCollisionNode* node)
{
    int n = 0;
    for (const CollisionTriangle* t = node->coplanar; t; t = t->next)
        ++n;
    return n;
}

TEST(CollisionSet, WithoutTrianglesThereIsNoTreeAndNothingIsHitOrMoved)
{
    CCollisionSet set;
    set.Build();
    EXPECT_EQ(set.GetRoot(), nullptr);
    vector3 p(1, 0.001f, 1);
    EXPECT_FALSE(
        set.IntersectSegment(vector3(1, 5, 1), vector3(1, -5, 1), nullptr, false, nullptr));
    EXPECT_FALSE(set.PushOut(p, 0.01f));
    EXPECT_EQ(p, vector3(1, 0.001f, 1));
}

TEST(CollisionSet, BuildMovesTheListIntoTheTree)
{
    CCollisionSet set;
    AddFloor(set);
    AddFloor(set, 5.0f);
    EXPECT_EQ(set.GetTriangleCount(), 2);
    set.Build();
    EXPECT_EQ(set.GetTriangleCount(), 0);
    ASSERT_NE(set.GetRoot(), nullptr);
    // Building again with an empty list leaves no tree.
    set.Build();
    EXPECT_EQ(set.GetRoot(), nullptr);
}

struct SegmentCase
{
    const char* name;
    vector3 start, end;
    bool frontOnly;
    bool hit;
};

TEST(CollisionSet, SegmentAgainstOneTriangle)
{
    const SegmentCase cases[] = {
        {"front to back through it", {2, 5, 2}, {2, -5, 2}, true, true},
        {"front to back, both sides counted", {2, 5, 2}, {2, -5, 2}, false, true},
        {"back to front, front faces only", {2, -5, 2}, {2, 5, 2}, true, false},
        {"back to front, both sides", {2, -5, 2}, {2, 5, 2}, false, true},
        {"wholly in front", {2, 5, 2}, {3, 1, 3}, false, false},
        {"wholly behind", {2, -5, 2}, {3, -1, 3}, false, false},
        {"ends on the plane", {2, 5, 2}, {2, 0, 2}, false, false},
        {"crosses beside the hypotenuse", {6, 5, 6}, {6, -5, 6}, false, false},
        {"crosses beside an edge", {-0.5f, 5, 2}, {-0.5f, -5, 2}, false, false},
        {"slanted through", {-3, 4, 1}, {5, -4, 3}, true, true},
    };
    CCollisionSet set;
    AddFloor(set, 0.0f, 7);
    set.Build();
    for (const SegmentCase& c : cases)
    {
        vector3 hit(99, 99, 99);
        int id = -1;
        EXPECT_EQ(set.IntersectSegment(c.start, c.end, &hit, c.frontOnly, &id), c.hit) << c.name;
        if (c.hit)
        {
            EXPECT_NEAR(hit.y, 0.0f, 1e-5f) << c.name;
            EXPECT_EQ(id, 7) << c.name;
        }
        else
        {
            EXPECT_EQ(hit, vector3(99, 99, 99)) << c.name;
            EXPECT_EQ(id, -1) << c.name;
        }
        // The answer is the same without the outputs.
        EXPECT_EQ(set.IntersectSegment(c.start, c.end, nullptr, c.frontOnly, nullptr), c.hit)
            << c.name;
    }
    vector3 hit;
    ASSERT_TRUE(set.IntersectSegment(vector3(-3, 4, 1), vector3(5, -4, 3), &hit, true, nullptr));
    EXPECT_NEAR(hit.x, 1.0f, 1e-5f);
    EXPECT_NEAR(hit.z, 2.0f, 1e-5f);
}

TEST(CollisionSet, SegmentThroughASceneOfSeveralPlanes)
{
    // A floor, a roof facing down 15 above it and walls at x = 20 and x = 30 facing +x;
    // the walls span the floor's plane, so each is stored on both of its sides.
    CCollisionSet set;
    AddFloor(set, 0.0f, 1);
    ASSERT_TRUE(set.AddTriangle(vector3(0, 15, 0), vector3(10, 15, 0), vector3(0, 15, 10), 2));
    ASSERT_TRUE(set.AddTriangle(vector3(20, -5, 0), vector3(20, 5, 0), vector3(20, -5, 10), 3));
    ASSERT_TRUE(set.AddTriangle(vector3(30, -5, 0), vector3(30, 5, 0), vector3(30, -5, 10), 4));
    set.Build();
    const CCollisionNode* root = set.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->front, nullptr);
    EXPECT_NE(root->back, nullptr);

    struct Case
    {
        const char* name;
        vector3 start, end;
        int id; // 0: no hit
    } const cases[] = {
        {"between floor and roof, in front of both", {2, 5, 2}, {3, 10, 3}, 0},
        {"up through the roof from below", {2, 5, 2}, {2, 20, 2}, 2},
        {"down through the floor", {2, 5, 2}, {2, -5, 2}, 1},
        {"down through the roof from above: its back", {2, 20, 2}, {2, 5, 2}, 0},
        {"across the wall from its front", {25, 1, 2}, {15, 1, 2}, 3},
        {"across the wall from behind", {15, 1, 2}, {25, 1, 2}, 0},
        {"below the floor across the second wall", {35, -1, 2}, {25, -1, 2}, 4},
        {"above everything", {2, 30, 2}, {8, 40, 1}, 0},
    };
    for (const Case& c : cases)
    {
        int id = 0;
        const bool hit = set.IntersectSegment(c.start, c.end, nullptr, true, &id);
        EXPECT_EQ(hit, c.id != 0) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
}

TEST(CollisionSet, PushOut)
{
    struct Case
    {
        const char* name;
        vector3 point;
        float radius;
        bool moved;
        float y; // afterwards
    } const cases[] = {
        {"0.004 in front", {2, 0.004f, 2}, 0.01f, true, 0.01f},
        {"0.004 behind", {2, -0.004f, 2}, 0.01f, true, 0.01f},
        {"on the plane", {2, 0, 2}, 0.01f, true, 0.01f},
        {"at the radius", {2, 0.01f, 2}, 0.01f, false, 0.01f},
        {"farther than the radius", {2, 0.02f, 2}, 0.01f, false, 0.02f},
        {"near the plane, outside the triangle", {8, 0.004f, 8}, 0.01f, false, 0.004f},
    };
    CCollisionSet set;
    AddFloor(set);
    set.Build();
    for (const Case& c : cases)
    {
        vector3 p = c.point;
        EXPECT_EQ(set.PushOut(p, c.radius), c.moved) << c.name;
        EXPECT_NEAR(p.y, c.y, 1e-6f) << c.name;
        EXPECT_EQ(p.x, c.point.x) << c.name;
        EXPECT_EQ(p.z, c.point.z) << c.name;
    }
}

TEST(CollisionSet, NearlyCoplanarTrianglesShareANodeNewestFirst)
{
    CCollisionSet set;
    AddFloor(set, 0.0f, 1);
    AddFloor(set, 0.03f, 2);
    AddFloor(set, -0.05f, 3);
    set.Build();
    const CCollisionNode* root = set.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->front, nullptr);
    EXPECT_EQ(root->back, nullptr);
    ASSERT_EQ(CountCoplanar(root), 3);
    EXPECT_EQ(root->coplanar->id, 3);
    EXPECT_EQ(root->coplanar->next->id, 2);
    EXPECT_EQ(root->coplanar->next->next->id, 1);
    EXPECT_FLOAT_EQ(root->normal.y, 1.0f);

    // Just beyond the tolerance a triangle gets a node of its own in front.
    CCollisionSet apart;
    AddFloor(apart, 0.0f, 1);
    AddFloor(apart, 0.06f, 2);
    apart.Build();
    ASSERT_NE(apart.GetRoot()->front, nullptr);
    EXPECT_EQ(CountCoplanar(apart.GetRoot()), 1);
}

struct DeepBuild
{
    int floors = 0;
    int depth = 0;
    bool hit = false;
    vector3 hitPoint;
    vector3 pushed;
    bool destroyed = false;
};

void* BuildDeepTree(void* arg)
{
    auto* job = static_cast<DeepBuild*>(arg);
    CCollisionSet set;
    for (int i = 0; i < job->floors; ++i)
        set.AddTriangle(A + vector3(0, float(i), 0), B + vector3(0, float(i), 0),
                        C + vector3(0, float(i), 0), i);
    set.Build();
    for (const CCollisionNode* node = set.GetRoot(); node; node = node->front)
        ++job->depth;
    // Down from above the top floor: asked through the whole chain to the top one.
    job->hit = set.IntersectSegment(vector3(2, float(job->floors) + 10, 2), vector3(2, -0.5f, 2),
                                    &job->hitPoint, true, nullptr);
    job->pushed = vector3(2, 2000.004f, 2);
    set.PushOut(job->pushed, 0.01f);
    set.DestroyTree();
    job->destroyed = set.GetRoot() == nullptr;
    return nullptr;
}

TEST(CollisionSet, ADeepTreeBuildsAnswersAndGoesOnASmallStack)
{
    // Each floor lies in front of all earlier ones, so the tree is a chain as deep as the
    // floors; built, asked or destroyed by recursion it would need far more than this
    // stack.
    DeepBuild job;
    job.floors = 4000;
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 128 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, BuildDeepTree, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(job.depth, job.floors);
    EXPECT_TRUE(job.hit);
    EXPECT_NEAR(job.hitPoint.y, float(job.floors - 1), 1e-3f);
    EXPECT_NEAR(job.pushed.y, 2000.01f, 1e-3f);
    EXPECT_TRUE(job.destroyed);
}

} // namespace

namespace
{
// Outward-facing box faces, two triangles each.
void AddBox(CCollisionSet& set, std::vector<std::array<vector3, 3>>& all, const vector3& lo,
            const vector3& hi)
{
    vector3 c[8];
    for (int i = 0; i < 8; ++i)
        c[i] = vector3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& f : faces)
        for (const std::array<int, 3>& t :
             {std::array<int, 3>{f[0], f[1], f[2]}, std::array<int, 3>{f[0], f[2], f[3]}})
        {
            set.AddTriangle(c[t[0]], c[t[1]], c[t[2]], 0);
            all.push_back({c[t[0]], c[t[1]], c[t[2]]});
        }
}

// Does the segment run through the triangle from its front to its back?
bool Blocks(const std::array<vector3, 3>& t, const vector3& s, const vector3& e)
{
    vector3 n = CrossProduct(t[1] - t[0], t[2] - t[0]);
    n.normalize();
    const float ds = DotProduct(n, s - t[0]), de = DotProduct(n, e - t[0]);
    if (!(ds > 0 && de < 0))
        return false;
    const vector3 x = s + (e - s) * (ds / (ds - de));
    for (int k = 0; k < 3; ++k)
        if (DotProduct(CrossProduct(n, t[(k + 1) % 3] - t[k]), x - t[k]) < 0)
            return false;
    return true;
}
} // namespace

TEST(CollisionSet, AScatteredSceneAnswersAsEveryTriangleTestedInTurn)
{
    // Boxes at odd positions: no two faces within the plane tolerance of each other.
    CCollisionSet set;
    std::vector<std::array<vector3, 3>> all;
    uint32_t state = 7;
    auto next = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 40; ++i)
    {
        const vector3 lo(next() * 100 - 50, next() * 10, next() * 100 - 50);
        AddBox(set, all, lo, lo + vector3(1 + next() * 8, 1 + next() * 8, 1 + next() * 8));
    }
    set.Build();
    int hits = 0, mismatched = 0;
    for (int q = 0; q < 3000; ++q)
    {
        const vector3 s(next() * 120 - 60, next() * 3 - 1, next() * 120 - 60);
        const vector3 e = s + vector3(next() * 60 - 30, 10 + next() * 30, next() * 60 - 30);
        bool expected = false;
        for (const auto& t : all)
            expected = expected || Blocks(t, s, e);
        hits += expected;
        mismatched += set.IntersectSegment(s, e, nullptr, true, nullptr) != expected;
    }
    EXPECT_GT(hits, 100);
    EXPECT_EQ(mismatched, 0);
}
