// The patch tessellator: the level search, the grid the control points go to, the
// subdivided surface against the exact quadratic patch, the triangles for each side, and
// uneven grids whose extra points are left out.
#include "FogSkyFixture.h"

#include "gfx/IndexBuffer.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "world/PatchSurface.h"

#include <cmath>

namespace
{
class CPatchSurfaceTest : public fogsky::Headless
{
protected:
    // The sky patch's grid: 1000 x 1000, apex at 2000.
    void DefineDome(CPatchSurface& surface)
    {
        for (int i = 0; i < 9; ++i)
        {
            const float u = 0.5f * float(i % 3), v = 0.5f * float(i / 3);
            points[i] = vector3(-500.0f + 1000.0f * u, 0.0f, 500.0f - 1000.0f * v);
            coords[i] = vector2(u, v);
        }
        points[4].y = 2000.0f;
        surface.subdivisionLevel = 2;
        surface.DefineSurface(9, points, nullptr, coords, 3);
    }
    std::vector<uint16_t> Indices(CPatchSurface& surface)
    {
        CIndexBuffer* ib = surface.GetIndexBuffer();
        EXPECT_NE(ib, nullptr);
        if (!ib || !ib->Lock(LOCK_READ))
            return {};
        std::vector<uint16_t> out(ib->GetData(), ib->GetData() + ib->GetIndexCount());
        ib->Unlock();
        return out;
    }
    vector3 points[16];
    vector2 coords[16];
};
} // namespace

TEST(CPatchSurface, FindLevelStopsWhenTheCurveIsFlatEnough)
{
    const struct
    {
        const char* what;
        vector3 a, b, c;
        int level;
    } cases[] = {
        {"collinear", {0, 0, 0}, {50, 0, 0}, {100, 0, 0}, 0},
        {"mild bend", {0, 0, 0}, {50, 40, 0}, {100, 0, 0}, 1},
        {"sharp bend", {0, 0, 0}, {0, 100000, 0}, {1, 0, 0}, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPatchSurface::FindLevel(c.a, c.b, c.c), c.level) << c.what;
}

TEST_F(CPatchSurfaceTest, TheDomeMatchesTheQuadraticPatch)
{
    CPatchSurface surface;
    DefineDome(surface);
    EXPECT_EQ(surface.meshWidth, 9);
    EXPECT_EQ(surface.meshHeight, 9);
    EXPECT_TRUE(surface.dirty);
    CVertexBuffer* vb = surface.GetVertexBuffer();
    ASSERT_NE(vb, nullptr);
    EXPECT_FALSE(surface.dirty);
    ASSERT_EQ(vb->GetVertexCount(), 81);
    ASSERT_TRUE(vb->Lock(LOCK_READ));
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c)
        {
            const float u = float(c) / 8.0f, v = float(r) / 8.0f;
            const vector3 p = vb->GetPosition(r * 9 + c);
            // The last step's even vertices lie on the surface, the odd ones are the
            // control points between them.
            const float y = 2000.0f * 2.0f * u * (1.0f - u) * 2.0f * v * (1.0f - v);
            if (r % 2 == 0 && c % 2 == 0)
            {
                EXPECT_NEAR(p.y, y, 1e-2f) << r << "," << c;
            }
            EXPECT_NEAR(p.x, -500.0f + 1000.0f * u, 1e-3f) << r << "," << c;
            EXPECT_NEAR(p.z, 500.0f - 1000.0f * v, 1e-3f) << r << "," << c;
            const vector2 t = vb->GetTexCoord(r * 9 + c, 0);
            EXPECT_NEAR(t.x, u, 1e-6f);
            EXPECT_NEAR(t.y, v, 1e-6f);
        }
    EXPECT_FLOAT_EQ(vb->GetPosition(40).y, 500.0f);
    vb->Unlock();
}

TEST_F(CPatchSurfaceTest, TrianglesForEachVisibleSide)
{
    CPatchSurface back;
    DefineDome(back);
    const std::vector<uint16_t> fromBack = Indices(back);
    ASSERT_EQ(fromBack.size(), 384u);
    // The back side starts at the last row: rows 8 and 7.
    EXPECT_EQ(std::vector<uint16_t>(fromBack.begin(), fromBack.begin() + 6),
              (std::vector<uint16_t>{63, 72, 64, 64, 72, 73}));

    CPatchSurface front;
    front.visibleSide = PATCH_SIDE_FRONT;
    DefineDome(front);
    const std::vector<uint16_t> fromFront = Indices(front);
    ASSERT_EQ(fromFront.size(), 384u);
    EXPECT_EQ(std::vector<uint16_t>(fromFront.begin(), fromFront.begin() + 6),
              (std::vector<uint16_t>{9, 0, 10, 10, 0, 1}));

    CPatchSurface both;
    both.visibleSide = PATCH_SIDE_BOTH;
    DefineDome(both);
    const std::vector<uint16_t> twice = Indices(both);
    ASSERT_EQ(twice.size(), 768u);
    EXPECT_EQ(std::vector<uint16_t>(twice.begin(), twice.begin() + 384), fromFront);
    EXPECT_EQ(std::vector<uint16_t>(twice.begin() + 384, twice.end()), fromBack);
    EXPECT_EQ(both.GetIndexBuffer()->GetPrimitiveCount(), 256);

    both.Release();
    EXPECT_EQ(both.vertexBuffer, nullptr);
    EXPECT_EQ(both.indexBuffer, nullptr);
}

TEST_F(CPatchSurfaceTest, AutomaticLevelsAndFlatGrids)
{
    CPatchSurface surface;
    DefineDome(surface);
    surface.SetSubdivisionLevel(CPatchSurface::AUTOMATIC_LEVEL);
    // Rows are straight (level 0 along u would need no bend): the first row's triple
    // (-500, 0, 500) (0, 0, 500) (500, 0, 500) is collinear.
    EXPECT_EQ(surface.levelU, 0);
    EXPECT_EQ(surface.levelV, 0);
    EXPECT_EQ(surface.meshWidth, 3);

    for (vector3& p : points)
        p = vector3(1, 2, 3);
    console.text.clear();
    CPatchSurface flat;
    flat.DefineSurface(9, points, nullptr, nullptr, 3);
    EXPECT_NE(console.text.find(
                  "Can't find suitable control points for determining U subdivision level\n"),
              std::string::npos);
    EXPECT_NE(console.text.find(
                  "Can't find suitable control points for determining V subdivision level\n"),
              std::string::npos);
    // Nothing to define from.
    CPatchSurface none;
    none.DefineSurface(9, nullptr, nullptr, nullptr, 3);
    none.DefineSurface(9, points, nullptr, nullptr, 0);
    EXPECT_EQ(none.controlCount, 0);
    EXPECT_FALSE(none.Build());
    EXPECT_EQ(none.GetVertexBuffer(), nullptr);
}

// Points that fall outside the grid are not written: the vertices that follow the
// surface's in its pool keep what they hold.
TEST_F(CPatchSurfaceTest, UnevenGridsWriteNothingOutside)
{
    const struct
    {
        int count, width, height, level;
        bool message;
    } cases[] = {{10, 3, 3, 0, true}, {12, 4, 3, 1, false}, {15, 3, 5, 0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        for (int i = 0; i < c.count; ++i)
            points[i] = vector3(float(i % c.width), float(i / c.width), 7.0f);
        console.text.clear();
        CPatchSurface surface;
        surface.subdivisionLevel = c.level;
        surface.DefineSurface(c.count, points, nullptr, nullptr, c.width);
        EXPECT_EQ(surface.controlHeight, c.height);
        EXPECT_EQ(console.text.find("Invalid patch width - does not divide equally into number "
                                    "of control points.\n") != std::string::npos,
                  c.message);
        ASSERT_TRUE(surface.Build());
        const int grid = surface.meshWidth * surface.meshHeight;
        CVertexBuffer* next = device.CreateVertexBuffer(0, CPatchSurface::DEFAULT_FORMAT, 4);
        ASSERT_NE(next, nullptr);
        ASSERT_EQ(next->GetBubble()->pool, surface.vertexBuffer->GetBubble()->pool);
        ASSERT_EQ(next->GetBubble()->first, surface.vertexBuffer->GetBubble()->first + grid);
        ASSERT_TRUE(next->Lock(LOCK_WRITE));
        for (int i = 0; i < 4; ++i)
            next->SetPosition(i, vector3(-1, -1, -1));
        next->Unlock();
        ASSERT_TRUE(surface.DistributeControlPoints());
        ASSERT_TRUE(next->Lock(LOCK_READ));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(next->GetPosition(i), vector3(-1, -1, -1)) << i;
        next->Unlock();
        device.ReleaseVertexBuffer(next);
    }
}
