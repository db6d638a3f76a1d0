#include "editor/CollisionSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

struct Lcg
{
    uint32_t state;
    float Next() // 0 .. 1
    {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    }
    int Below(int n) { return std::min(n - 1, int(Next() * float(n))); }
};

using Triangle = std::array<vector3, 3>;

// Does the set's rule stop the segment at this triangle? From front to back always, from
// behind (or from on the plane) to the front when both sides count; a segment ending on
// the plane or lying in it is never stopped. The crossing point goes to x.
bool Stops(const Triangle& t, const vector3& s, const vector3& e, bool frontOnly, vector3* x)
{
    vector3 n = CrossProduct(t[1] - t[0], t[2] - t[0]);
    n.normalize();
    const float ds = DotProduct(n, s - t[0]), de = DotProduct(n, e - t[0]);
    if (!(ds > 0 && de < 0) && !(!frontOnly && ds <= 0 && de > 0))
        return false;
    *x = s + (e - s) * (ds / (ds - de));
    for (int k = 0; k < 3; ++k)
        if (DotProduct(CrossProduct(n, t[(k + 1) % 3] - t[k]), *x - t[k]) < 0)
            return false;
    return true;
}

} // namespace

// Overlapping boxes whose faces lie on planes at least 0.3 apart, so each face has a node
// of its own; the segments run at random, end on a face's plane, start on it or lie in it.
// Every answer must agree with the triangles tested one by one, and a hit must name a
// triangle that stops the segment, at its crossing point.
TEST(CollisionSet, SegmentsOnAndAcrossNodePlanesAnswerAsEveryTriangleTestedInTurn)
{
    constexpr int kBoxes = 40;
    Lcg rng{31};
    std::array<std::vector<float>, 3> planes;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float step = axis == 1 ? 0.3f : 1.3f;
        for (int k = 0; k < 2 * kBoxes; ++k)
            planes[axis].push_back(float(k) * step - float(kBoxes) * step);
        for (int k = 2 * kBoxes - 1; k > 0; --k)
            std::swap(planes[axis][size_t(k)], planes[axis][size_t(rng.Below(k + 1))]);
    }
    CCollisionSet set;
    std::vector<Triangle> all;
    for (int i = 0; i < kBoxes; ++i)
    {
        vector3 lo, hi;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float a = planes[axis][size_t(2 * i)], b = planes[axis][size_t(2 * i + 1)];
            lo[axis] = std::min(a, b);
            hi[axis] = std::max(a, b);
        }
        vector3 c[8];
        for (int k = 0; k < 8; ++k)
            c[k] = vector3(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z);
        const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                 {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
        for (const auto& f : faces)
            for (const Triangle& t :
                 {Triangle{c[f[0]], c[f[1]], c[f[2]]}, Triangle{c[f[0]], c[f[2]], c[f[3]]}})
            {
                ASSERT_TRUE(set.AddTriangle(t[0], t[1], t[2], int(all.size())));
                all.push_back(t);
            }
    }
    set.Build();

    auto randomPoint = [&rng]
    { return vector3(rng.Next() * 120 - 60, rng.Next() * 30 - 15, rng.Next() * 120 - 60); };
    int hits[2] = {0, 0}, onPlaneHits = 0, mismatched = 0;
    for (int q = 0; q < 4000; ++q)
    {
        vector3 s = randomPoint(), e = randomPoint();
        const int kind = q % 4; // 0 across, 1 ends on a plane, 2 starts on it, 3 lies in it
        if (kind != 0)
        {
            // A face's plane: the coordinate its corners share, taken exactly.
            const Triangle& face = all[size_t(rng.Below(int(all.size())))];
            int axis = 0;
            while (face[0][axis] != face[1][axis] || face[0][axis] != face[2][axis])
                ++axis;
            if (kind != 2)
                e[axis] = face[0][axis];
            if (kind != 1)
                s[axis] = face[0][axis];
        }
        for (int frontOnly = 0; frontOnly < 2; ++frontOnly)
        {
            bool expected = false;
            vector3 x;
            for (const Triangle& t : all)
                expected = expected || Stops(t, s, e, frontOnly, &x);
            vector3 hit(1e9f, 1e9f, 1e9f);
            int id = -1;
            const bool got = set.IntersectSegment(s, e, &hit, frontOnly, &id);
            hits[frontOnly] += expected;
            onPlaneHits += expected && kind != 0;
            if (got != expected)
            {
                ++mismatched;
                continue;
            }
            if (!got)
                continue;
            ASSERT_GE(id, 0);
            ASSERT_LT(id, int(all.size()));
            vector3 crossing;
            EXPECT_TRUE(Stops(all[size_t(id)], s, e, frontOnly, &crossing)) << "query " << q;
            EXPECT_LT((hit - crossing).len(), 1e-3f) << "query " << q;
        }
    }
    EXPECT_GT(hits[1], 300);
    EXPECT_GT(hits[0], hits[1]);
    EXPECT_GT(onPlaneHits, 100);
    EXPECT_EQ(mismatched, 0);
}
