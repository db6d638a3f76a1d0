// The tangent-space generator of the map build: where it splits vertices and where it
// keeps them, the frames it gives, the weighting by area, and meshes past 16-bit indices.
#include "editor/MapBuildTangents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct Mesh
{
    std::vector<TangentVertex> vertices;
    std::vector<uint32_t> indices;
};

// Vertices from positions, with coordinates u = x + 2y + 3z, v = 5x + 7y + 11z: a map
// that spans every axis-aligned face, so no face has degenerate coordinates.
Mesh FromPositions(const std::vector<vector3>& positions, std::vector<uint32_t> indices)
{
    Mesh m;
    for (const vector3& p : positions)
    {
        TangentVertex v;
        v.position = p;
        v.u = p.x + 2 * p.y + 3 * p.z;
        v.v = 5 * p.x + 7 * p.y + 11 * p.z;
        m.vertices.push_back(v);
    }
    m.indices = std::move(indices);
    return m;
}

// A unit cube over its eight corners, twelve outward triangles.
Mesh SharedCube()
{
    std::vector<vector3> p;
    for (int i = 0; i < 8; ++i)
        p.emplace_back(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
    return FromPositions(p, {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                             2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5});
}

vector3 FaceNormal(const Mesh& m, size_t t, const std::vector<vector3>& at)
{
    vector3 n = CrossProduct(at[m.indices[t * 3 + 1]] - at[m.indices[t * 3]],
                             at[m.indices[t * 3 + 2]] - at[m.indices[t * 3]]);
    n.normalize();
    return n;
}

// What must hold after any mend: the index list keeps its length and stays in range,
// old vertices keep their positions, copies repeat a position of the original, each
// corner's normal lies on its triangle's side and every frame is orthonormal.
void ExpectMended(const Mesh& before, const Mesh& after, const char* what)
{
    ASSERT_EQ(after.indices.size(), before.indices.size()) << what;
    ASSERT_GE(after.vertices.size(), before.vertices.size()) << what;
    std::vector<vector3> positions;
    for (const TangentVertex& v : after.vertices)
        positions.push_back(v.position);
    for (size_t i = 0; i < before.vertices.size(); ++i)
        EXPECT_EQ(after.vertices[i].position, before.vertices[i].position) << what;
    for (size_t i = 0; i < after.indices.size(); ++i)
    {
        ASSERT_LT(after.indices[i], after.vertices.size()) << what;
        EXPECT_EQ(positions[after.indices[i]], before.vertices[before.indices[i]].position) << what;
    }
    for (size_t t = 0; t < after.indices.size() / 3; ++t)
        for (int c = 0; c < 3; ++c)
            EXPECT_GT(DotProduct(after.vertices[after.indices[t * 3 + c]].normal,
                                 FaceNormal(after, t, positions)),
                      0.0f)
                << what << " triangle " << t;
    for (const TangentVertex& v : after.vertices)
    {
        EXPECT_NEAR(v.normal.len(), 1.0f, 1e-5f) << what;
        EXPECT_NEAR(v.tangent.len(), 1.0f, 1e-5f) << what;
        EXPECT_NEAR(v.binormal.len(), 1.0f, 1e-5f) << what;
        EXPECT_NEAR(DotProduct(v.normal, v.tangent), 0.0f, 1e-5f) << what;
        EXPECT_NEAR(DotProduct(v.normal, v.binormal), 0.0f, 1e-5f) << what;
        EXPECT_NEAR(DotProduct(v.tangent, v.binormal), 0.0f, 1e-5f) << what;
    }
}
} // namespace

TEST(MendTangentSpace, SplitsOnlyWhereNeighbouringFacesTurnByARightAngleOrMore)
{
    const std::vector<vector3> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    struct Case
    {
        const char* what;
        Mesh mesh;
        size_t vertices;
    } cases[] = {
        {"flat quad over shared corners", FromPositions(quad, {0, 1, 2, 0, 2, 3}), 4},
        // Coinciding vertices are the mesh's own split: never merged.
        {"flat quad over separate corners",
         FromPositions({quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]}, {0, 1, 2, 3, 4, 5}),
         6},
        {"cube over its eight corners: three faces meet at right angles", SharedCube(), 24},
        {"triangle seen from both sides",
         FromPositions({quad[0], quad[1], quad[2]}, {0, 1, 2, 0, 2, 1}), 6},
        // A roof of 60 degrees keeps its ridge.
        {"roof ridge below a right angle",
         FromPositions({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5f}, {0, 1, 0.5f}, {1, 2, 0}, {0, 2, 0}},
                       {0, 1, 2, 0, 2, 3, 3, 2, 4, 3, 4, 5}),
         6},
    };
    for (Case& c : cases)
    {
        Mesh mended = c.mesh;
        MendTangentSpace(mended.vertices, mended.indices);
        EXPECT_EQ(mended.vertices.size(), c.vertices) << c.what;
        ExpectMended(c.mesh, mended, c.what);
    }

    // On the cube every corner of a face carries that face's axis.
    Mesh cube = SharedCube();
    MendTangentSpace(cube.vertices, cube.indices);
    for (size_t t = 0; t < 12; ++t)
        for (int c = 0; c < 3; ++c)
        {
            const vector3 n = cube.vertices[cube.indices[t * 3 + c]].normal;
            EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f, 1e-6f);
        }
}

TEST(MendTangentSpace, MirroredCoordinatesSplitTheTangentsOfAFlatSurface)
{
    // Two triangles of one plane whose u runs in opposite directions across the shared
    // edge: normals agree, tangents oppose, so the edge's two vertices split.
    Mesh m;
    const float data[4][4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 1}, {2, 0, 0, 0}};
    for (const auto& d : data)
    {
        TangentVertex v;
        v.position = vector3(d[0], d[1], 0);
        v.u = d[2];
        v.v = d[3];
        m.vertices.push_back(v);
    }
    m.indices = {0, 1, 2, 1, 3, 2};
    Mesh mended = m;
    MendTangentSpace(mended.vertices, mended.indices);
    EXPECT_EQ(mended.vertices.size(), 6u);
    ExpectMended(m, mended, "mirrored");
    EXPECT_LT(DotProduct(mended.vertices[mended.indices[0]].tangent,
                         mended.vertices[mended.indices[4]].tangent),
              0.0f);
}

TEST(MendTangentSpace, NormalsAreWeightedByTheAreasOfTheirTriangles)
{
    // At the origin: a large triangle in the plane z = 0 and a small one tilted 60
    // degrees about the x axis.
    const float s = 0.1f, c = std::cos(1.0471976f), n = std::sin(1.0471976f);
    Mesh m = FromPositions({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {-s, 0, 0}, {0, -s * c, s * n}},
                           {0, 1, 2, 0, 3, 4});
    // u along x and v = y - 2z keep both triangles' tangents and binormals on one side.
    for (TangentVertex& v : m.vertices)
    {
        v.u = v.position.x;
        v.v = v.position.y - 2 * v.position.z;
    }
    MendTangentSpace(m.vertices, m.indices);
    ASSERT_EQ(m.vertices.size(), 5u);
    const vector3 big(0, 0, 1);
    vector3 small = CrossProduct(vector3(-s, 0, 0), vector3(0, -s * c, s * n));
    const float smallArea = small.len(), bigArea = 100.0f;
    small.normalize();
    vector3 want = big * bigArea + small * smallArea;
    want.normalize();
    EXPECT_TRUE(m.vertices[0].normal.isequal(want, 1e-5f));
    // An equal weighting would lean 30 degrees; this leans far less than a degree.
    EXPECT_GT(m.vertices[0].normal.z, 0.9999f);
}

TEST(MendTangentSpace, MeshesPastSixteenBitIndicesAreMendedWhole)
{
    // 11,000 triangles seen from both sides over 33,000 vertices: 66,000 after the split.
    Mesh m;
    for (uint32_t t = 0; t < 11000; ++t)
    {
        const float x = float(t % 100) * 3, y = float(t / 100) * 3;
        const vector3 p[3] = {{x, y, 0}, {x + 1, y, 0}, {x, y + 1, 0}};
        for (const vector3& q : p)
        {
            TangentVertex v;
            v.position = q;
            v.u = q.x;
            v.v = q.y;
            m.vertices.push_back(v);
        }
        m.indices.insert(m.indices.end(),
                         {t * 3, t * 3 + 1, t * 3 + 2, t * 3, t * 3 + 2, t * 3 + 1});
    }
    const Mesh before = m;
    MendTangentSpace(m.vertices, m.indices);
    EXPECT_EQ(m.vertices.size(), 66000u);
    ExpectMended(before, m, "double-sided sheet");
}
