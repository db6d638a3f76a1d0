// Vertex formats and the generation of normals and tangent frames, on vertex buffers
// whose pools live in system memory.
#include "gfx/GLExtensions.h"
#include "gfx/IndexBuffer.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
void ExpectNear(const vector3& got, const vector3& want, const char* what, int i = -1)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what << " " << i;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what << " " << i;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what << " " << i;
}

vector3 Unit(vector3 v)
{
    v.normalize();
    return v;
}

class VertexBufferTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetCapabilities(); }
    void TearDown() override
    {
        for (CVertexBuffer* vb : made)
        {
            manager.Free(vb->GetBubble());
            delete vb;
        }
    }

    CVertexBuffer* Make(uint32_t format, const std::vector<vector3>& positions)
    {
        auto* vb = new CVertexBuffer;
        vb->SetBubble(manager.Allocate(format, int(positions.size())));
        made.push_back(vb);
        EXPECT_TRUE(vb->Lock(LOCK_WRITE));
        for (size_t i = 0; i < positions.size(); ++i)
            vb->SetPosition(int(i), positions[i]);
        vb->Unlock();
        return vb;
    }
    std::unique_ptr<CIndexBuffer> Indices(int kind, const std::vector<uint16_t>& values)
    {
        auto ib = std::make_unique<CIndexBuffer>();
        EXPECT_TRUE(ib->Create(kind, int(values.size())));
        ib->ClearLock();
        EXPECT_TRUE(ib->Lock(LOCK_WRITE));
        ib->SetData(values.data());
        ib->Unlock();
        return ib;
    }

    CVertexPoolManager manager{VP_STATIC, 0};
    std::vector<CVertexBuffer*> made;
};
} // namespace

TEST(VertexFormatTest, OffsetsAndStridesOfTheFormatsInUse)
{
    struct Format
    {
        uint32_t mask;
        int byteStride;
        std::vector<std::pair<int, int>> offsets; // stream, offset in floats
    };
    const std::vector<Format> formats = {
        {VF_POSITION, 12, {{VS_POSITION, 0}}},
        {VF_POSITION_NORMAL, 24, {{VS_POSITION, 0}, {VS_NORMAL, 3}}},
        {VF_POSITION_TEX, 20, {{VS_POSITION, 0}, {VS_TEXCOORD0, 3}}},
        {VF_POSITION_COLOR_TEX, 36, {{VS_POSITION, 0}, {VS_COLOR, 3}, {VS_TEXCOORD0, 7}}},
        {VF_TANGENT_SPACE,
         44,
         {{VS_POSITION, 0}, {VS_NORMAL, 3}, {VS_TANGENT, 6}, {VS_TEXCOORD0, 9}}},
        {VF_TANGENT_BINORMAL,
         56,
         {{VS_POSITION, 0}, {VS_NORMAL, 3}, {VS_TANGENT, 6}, {VS_BINORMAL, 9}, {VS_TEXCOORD0, 12}}},
        {VF_LIGHTMAPPED,
         40,
         {{VS_POSITION, 0}, {VS_NORMAL, 3}, {VS_TEXCOORD0, 6}, {VS_TEXCOORD0 + 1, 8}}},
        {VF_GPU_SKINNED,
         76,
         {{VS_POSITION, 0},
          {VS_WEIGHTS, 3},
          {VS_NORMAL, 7},
          {VS_TANGENT, 10},
          {VS_TEXCOORD0, 13},
          {VS_MATRIX_INDICES, 15}}},
        // Stream 18 comes last and counts in the stride; bit 0 is no stream.
        {StreamBit(VS_POSITION) | StreamBit(VS_FLOAT4) | 1u,
         28,
         {{VS_POSITION, 0}, {VS_FLOAT4, 3}}},
    };
    for (const Format& f : formats)
    {
        EXPECT_EQ(FormatByteStride(f.mask), f.byteStride) << f.mask;
        int offsets[VERTEX_STREAM_COUNT];
        ComputeStreamOffsets(f.mask, offsets);
        std::vector<int> want(VERTEX_STREAM_COUNT, -1);
        for (auto [stream, offset] : f.offsets)
            want[size_t(stream - 1)] = offset;
        EXPECT_EQ(std::vector<int>(offsets, offsets + VERTEX_STREAM_COUNT), want) << f.mask;
    }
}

TEST_F(VertexBufferTest, AccessorsAddressTheBlockInsideItsPool)
{
    // Two buffers in one pool: the second's vertex 0 is the pool's vertex 3.
    CVertexPoolManager shared(VP_STATIC, 10);
    CVertexBuffer a, b;
    a.SetBubble(shared.Allocate(VF_GPU_SKINNED, 3));
    b.SetBubble(shared.Allocate(VF_GPU_SKINNED, 2));
    ASSERT_EQ(a.GetBubble()->pool, b.GetBubble()->pool);
    EXPECT_EQ(b.GetVertexCount(), 2);
    EXPECT_EQ(b.GetFloatStride(), 19);
    EXPECT_EQ(b.GetOffset(VS_MATRIX_INDICES), 15);
    ASSERT_TRUE(b.Lock(LOCK_READ_WRITE));
    EXPECT_EQ(b.GetLockCount(), 1);
    b.SetPosition(1, vector3(1, 2, 3));
    b.SetWeights(1, vector4(0.5f, 0.25f, 0.125f, 0.125f));
    b.SetTexCoord(1, 0, vector2(7, 8));
    b.SetMatrixIndices(1, vector4(4, 5, 6, 7));
    const float* pool = b.GetBubble()->pool->GetMemory();
    const float* v4 = pool + 4 * 19;
    EXPECT_EQ(v4[0], 1.0f);
    EXPECT_EQ(v4[3], 0.5f);
    EXPECT_EQ(v4[13], 7.0f);
    EXPECT_EQ(v4[18], 7.0f);
    EXPECT_EQ(b.GetTexCoord(1, 0).y, 8.0f);
    b.Unlock();
    EXPECT_EQ(b.GetLockCount(), 0);
    EXPECT_EQ(b.GetData(), nullptr);
    shared.Free(a.GetBubble());
    shared.Free(b.GetBubble());
}

TEST_F(VertexBufferTest, NormalsAreAreaWeightedAverages)
{
    // Triangle 0 (area 2) faces +z, triangle 1 (area 0.5) faces +x; both use vertex 0.
    // Vertex 5 is used by no triangle, triangle 2 has no area.
    CVertexBuffer* vb =
        Make(VF_POSITION_NORMAL,
             {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 1, 0}, {0, 0, -1}, {9, 9, 9}, {3, 3, 3}});
    auto ib = Indices(IK_TRIANGLES, {0, 1, 2, 0, 4, 3, 6, 6, 6});
    vb->ComputeNormals(ib.get());
    EXPECT_FALSE(ib->IsLocked());
    EXPECT_EQ(vb->GetLockCount(), 0);
    ASSERT_TRUE(vb->Lock(LOCK_READ));
    ExpectNear(vb->GetNormal(0), Unit(vector3(0.5f, 0, 2)), "shared");
    ExpectNear(vb->GetNormal(1), vector3(0, 0, 1), "face 0");
    ExpectNear(vb->GetNormal(3), vector3(1, 0, 0), "face 1");
    ExpectNear(vb->GetNormal(5), vector3(0, 1, 0), "unused");
    ExpectNear(vb->GetNormal(6), vector3(0, 1, 0), "degenerate");
    vb->Unlock();
}

TEST_F(VertexBufferTest, NormalsOfALineBufferAreLeftAlone)
{
    CVertexBuffer* vb = Make(VF_POSITION_NORMAL, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    ASSERT_TRUE(vb->Lock(LOCK_WRITE));
    for (int i = 0; i < 3; ++i)
        vb->SetNormal(i, vector3(5, 5, 5));
    vb->Unlock();
    for (int kind : {IK_LINES, IK_TRIANGLE_STRIP})
    {
        auto ib = Indices(kind, {0, 1, 2});
        vb->ComputeNormals(ib.get());
        EXPECT_FALSE(ib->IsLocked());
        EXPECT_EQ(vb->GetLockCount(), 0);
        ASSERT_TRUE(vb->Lock(LOCK_READ));
        for (int i = 0; i < 3; ++i)
            ExpectNear(vb->GetNormal(i), vector3(5, 5, 5), "untouched", i);
        vb->Unlock();
    }
}

TEST_F(VertexBufferTest, TangentsFollowTextureSetZero)
{
    // Quad of two triangles over (0..1)^2 with u along -y and v along +x: tangent -y,
    // binormal +x. Vertex 4 has a degenerate mapping only, vertex 5 lies apart.
    CVertexBuffer* vb = Make(VF_TANGENT_BINORMAL,
                             {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}});
    ASSERT_TRUE(vb->Lock(LOCK_WRITE));
    const vector2 uv[] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}, {0.5f, 0.5f}, {0.5f, 0.5f}};
    for (int i = 0; i < 6; ++i)
    {
        vb->SetTexCoord(i, 0, uv[i]);
        vb->SetNormal(i, vector3(0, 0, 1));
    }
    vb->Unlock();
    auto ib = Indices(IK_TRIANGLES, {0, 1, 2, 0, 2, 3, 4, 5, 4});
    vb->ComputeTangents(ib.get());
    EXPECT_FALSE(ib->IsLocked());
    EXPECT_EQ(vb->GetLockCount(), 0);
    ASSERT_TRUE(vb->Lock(LOCK_READ));
    for (int i = 0; i < 4; ++i)
    {
        ExpectNear(vb->GetTangent(i), vector3(0, -1, 0), "tangent", i);
        ExpectNear(vb->GetBinormal(i), vector3(1, 0, 0), "binormal", i);
    }
    // |det| below the limit: zero vectors, normalised to (0, 1, 0).
    ExpectNear(vb->GetTangent(4), vector3(0, 1, 0), "degenerate tangent");
    ExpectNear(vb->GetBinormal(5), vector3(0, 1, 0), "degenerate binormal");
    vb->Unlock();
}

TEST_F(VertexBufferTest, TheLastTriangleOfAVertexSetsItsTangent)
{
    // Vertex 0 belongs to two triangles mapped in different directions.
    CVertexBuffer* vb = Make(VF_TANGENT_SPACE, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    ASSERT_TRUE(vb->Lock(LOCK_WRITE));
    const vector2 uv[] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i)
        vb->SetTexCoord(i, 0, uv[i]);
    vb->Unlock();
    auto ib = Indices(IK_TRIANGLES, {0, 1, 2, 0, 2, 3});
    vb->ComputeTangents(ib.get());
    ASSERT_TRUE(vb->Lock(LOCK_READ));
    ExpectNear(vb->GetTangent(1), vector3(1, 0, 0), "first triangle only");
    ExpectNear(vb->GetTangent(0), vector3(0, 0, 1), "last triangle wins");
    ExpectNear(vb->GetTangent(2), vector3(0, 0, 1), "last triangle wins");
    vb->Unlock();
}

TEST_F(VertexBufferTest, TwelveColocatedVerticesSmoothTenOfThem)
{
    std::vector<vector3> positions(12, vector3(1, 2, 3));
    positions.push_back(vector3(1, 2, 3.01f)); // far enough to stay apart
    CVertexBuffer* vb = Make(VF_TANGENT_BINORMAL, positions);
    ASSERT_TRUE(vb->Lock(LOCK_READ_WRITE));
    std::vector<vector3> tangents;
    for (int i = 0; i < 13; ++i)
    {
        tangents.push_back(Unit(vector3(1.0f + i, float(i % 3), float(i % 5) - 2.0f)));
        vb->SetTangent(i, tangents.back());
        vb->SetBinormal(i, vector3(0, 0, 2));
        vb->SetNormal(i, vector3(3, 0, 0));
    }
    vb->SmoothTangentSpace(nullptr, false);
    ExpectNear(vb->GetTangent(0), tangents[0], "11 partners keep");
    ExpectNear(vb->GetTangent(1), tangents[1], "10 partners keep");
    vector3 sum;
    for (int i = 2; i < 12; ++i)
        sum += tangents[size_t(i)];
    for (int i = 2; i < 12; ++i)
    {
        ExpectNear(vb->GetTangent(i), Unit(sum), "averaged", i);
        ExpectNear(vb->GetBinormal(i), vector3(0, 0, 1), "binormal normalised", i);
        ExpectNear(vb->GetNormal(i), vector3(3, 0, 0), "normals only with the flag", i);
    }
    ExpectNear(vb->GetTangent(12), tangents[12], "apart");
    vb->Unlock();
}

namespace
{
// Smoothing as comparing every vertex with every later one: the first 100 later
// vertices closer than the distance, then the clusters of 1 to 9 partners.
void SmoothByEveryPair(const std::vector<vector3>& p, std::vector<vector3>& t,
                       std::vector<vector3>& b, std::vector<vector3>& n)
{
    const size_t count = p.size();
    std::vector<std::vector<size_t>> partners(count);
    for (size_t i = 0; i < count; ++i)
        for (size_t j = i + 1; j < count && partners[i].size() < 100; ++j)
            if ((p[j] - p[i]).len_squared() < 0.00001f)
                partners[i].push_back(j);
    std::vector<bool> done(count, false);
    for (size_t j = 0; j < count; ++j)
    {
        if (done[j] || partners[j].empty() || partners[j].size() > 9)
            continue;
        vector3 tangent = t[j], binormal = b[j], normal = n[j];
        for (size_t k : partners[j])
        {
            tangent += t[k];
            binormal += b[k];
            normal += n[k];
        }
        tangent.normalize();
        binormal.normalize();
        normal.normalize();
        t[j] = tangent;
        b[j] = binormal;
        n[j] = normal;
        for (size_t k : partners[j])
        {
            t[k] = tangent;
            b[k] = binormal;
            n[k] = normal;
            done[k] = true;
        }
    }
}

bool SameBits(const vector3& a, const vector3& b)
{
    return std::memcmp(&a, &b, sizeof(vector3)) == 0;
}
} // namespace

// Positions shared by seams, close pairs on both sides of the smoothing distance and
// across grid lines, a crowd of 120 at one point, far and not finite coordinates: the
// same frames, bit for bit, as comparing every pair.
TEST_F(VertexBufferTest, SmoothingMatchesComparingEveryPair)
{
    std::vector<vector3> positions;
    const float d = 0.0031f;   // inside the distance (0.00316)
    const float far = 0.0033f; // outside it
    for (int i = 0; i < 40; ++i)
    {
        // A small mesh: a 10 x 4 grid of corners, each split into up to four vertices.
        const vector3 corner(0.5f * float(i % 10), 0.0f, 0.5f * float(i / 10));
        for (int k = 0; k <= i % 4; ++k)
            positions.push_back(corner);
    }
    for (float edge : {0.0f, 0.004f, 0.008f, -0.004f, 1.0f})
    {
        positions.push_back(vector3(edge - d / 2, 7, 7));
        positions.push_back(vector3(edge + d / 2, 7, 7));
        positions.push_back(vector3(edge, 8 - far / 2, 8));
        positions.push_back(vector3(edge, 8 + far / 2, 8));
        positions.push_back(vector3(edge + d * 0.6f, 9 + d * 0.6f, 9 + d * 0.3f));
        positions.push_back(vector3(edge, 9, 9));
    }
    for (int i = 0; i < 120; ++i)
        positions.push_back(vector3(-3, -3, -3));
    positions.push_back(vector3(3e12f, 1, 1));
    positions.push_back(vector3(3e12f, 1, 1));
    positions.push_back(vector3(-3e30f, 0, 0));
    positions.push_back(vector3(-3e30f, 0, 0.001f));
    positions.push_back(vector3(std::nanf(""), 0, 0));
    positions.push_back(vector3(std::nanf(""), 0, 0));
    positions.push_back(vector3(INFINITY, 0, 0));
    positions.push_back(vector3(INFINITY, 0, 0));
    // Shuffled, so that partners are not neighbours by index.
    std::mt19937 random(3);
    std::shuffle(positions.begin(), positions.end(), random);

    CVertexBuffer* vb = Make(VF_TANGENT_BINORMAL, positions);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<vector3> t, b, n;
    ASSERT_TRUE(vb->Lock(LOCK_READ_WRITE));
    for (size_t i = 0; i < positions.size(); ++i)
    {
        t.push_back(vector3(unit(random), unit(random), unit(random)));
        b.push_back(vector3(unit(random), unit(random), unit(random)));
        n.push_back(vector3(unit(random), unit(random), unit(random)));
        vb->SetTangent(int(i), t.back());
        vb->SetBinormal(int(i), b.back());
        vb->SetNormal(int(i), n.back());
    }
    vb->SmoothTangentSpace(nullptr, true);
    SmoothByEveryPair(positions, t, b, n);
    int smoothed = 0;
    for (size_t i = 0; i < positions.size(); ++i)
    {
        EXPECT_TRUE(SameBits(vb->GetTangent(int(i)), t[i])) << i;
        EXPECT_TRUE(SameBits(vb->GetBinormal(int(i)), b[i])) << i;
        EXPECT_TRUE(SameBits(vb->GetNormal(int(i)), n[i])) << i;
        smoothed += t[i].len_squared() > 0.999f && t[i].len_squared() < 1.001f;
    }
    EXPECT_GT(smoothed, 60) << "the case smooths many clusters";
    vb->Unlock();
}

TEST(IndexBufferTest, PrimitiveCountsOfTheSevenKinds)
{
    ResetCapabilities();
    struct Kind
    {
        int kind;
        GLenum primitive;
        int counts[3]; // of 12, 1 and 0 indices
    };
    const Kind kinds[] = {
        {IK_TRIANGLES, GL_TRIANGLES, {4, 0, 0}},
        {IK_TRIANGLE_FAN, GL_TRIANGLE_FAN, {10, 0, 0}},
        {IK_TRIANGLE_STRIP, GL_TRIANGLE_STRIP, {10, 0, 0}},
        {IK_LINES, GL_LINES, {6, 0, 0}},
        {IK_LINE_STRIP, GL_LINE_STRIP, {11, 0, 0}},
        {IK_POINTS, GL_POINTS, {12, 1, 0}},
        {IK_QUADS, GL_QUADS, {3, 0, 0}},
    };
    for (const Kind& k : kinds)
    {
        EXPECT_EQ(CIndexBuffer::Primitive(k.kind), k.primitive);
        int n = 0;
        for (int indices : {12, 1, 0})
            EXPECT_EQ(CIndexBuffer::PrimitiveCount(k.kind, indices), k.counts[n++]) << k.kind;
    }
    CIndexBuffer ib;
    EXPECT_FALSE(ib.Create(7, 3));
    EXPECT_FALSE(ib.Create(IK_TRIANGLES, -1));
    ASSERT_TRUE(ib.Create(IK_QUADS, 8));
    EXPECT_EQ(ib.GetPrimitiveCount(), 2);
    EXPECT_EQ(ib.GetLockMode(), LOCK_READ_WRITE);
    EXPECT_NE(ib.GetMemory(), nullptr);
}
