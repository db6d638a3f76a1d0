// Fluid surfaces with their vertex pools in system memory: the grid and its numbering,
// tile counts, properties, the record with its mesh block (good and bad), meshes taken
// over from other objects, waves, drops and ripples.
#include "RecordBytes.h"
#include "SystemMemoryDevice.h"

#include "common/StoreBuffer.h"
#include "gfx/IndexBuffer.h"
#include "gfx/VertexBuffer.h"
#include "platform/Random.h"
#include "world/Fluid.h"
#include "world/ObjectProperties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The property group under which the fluid lists its values; each lookup needs it together with
// the name.
const char* const FLUID = "Fluid Effect";

// Compares each component within 0.0001, and what names the failing vertex or case.
void ExpectVec(const vector3& got, const vector3& want, const std::string& what)
{
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// Copies the positions out, so callers can compare them after the buffer is unlocked. Without a
// buffer, or if it cannot be locked, the result is empty.
std::vector<vector3> Positions(CFluidEffect& fluid)
{
    std::vector<vector3> out;
    CVertexBuffer* vb = fluid.vertexBuffer;
    if (!vb || !vb->Lock(LOCK_READ))
        return out;
    for (int i = 0; i < vb->GetVertexCount(); ++i)
        out.push_back(vb->GetPosition(i));
    vb->Unlock();
    return out;
}

std::vector<uint16_t> Indices(CFluidEffect& fluid)
{
    std::vector<uint16_t> out;
    CIndexBuffer* ib = fluid.indexBuffer;
    if (!ib || !ib->Lock(LOCK_READ))
        return out;
    // The pointer from GetData is used only while the lock is held, so the indices are copied
    // before Unlock.
    out.assign(ib->GetData(), ib->GetData() + ib->GetIndexCount());
    ib->Unlock();
    return out;
}

// The device and the fluids of one test; at its end every buffer went back.
class FluidScope
{
public:
    // The fluids go first because they give their buffers back on destruction; only then can the
    // pools be empty. A Source from Quad has to be gone by then as well, so tests declare it after
    // the scope.
    ~FluidScope()
    {
        fluids.clear();
        EXPECT_TRUE(pools.Empty());
    }
    // Creates a fluid that the scope owns; the returned pointer lasts as long as the scope. With
    // the material loaded the fluid has its default 10 by 10 grid. Tests that read a record pass
    // false when they want to start without one.
    template <typename F = CFluidAnimated> F* Make(bool material = true)
    {
        fluids.emplace_back(new F);
        // The cast is valid because the line above created exactly this type.
        F* fluid = static_cast<F*>(fluids.back().get());
        if (material)
        {
            EXPECT_TRUE(fluid->LoadMaterial());
        }
        return fluid;
    }
    // A mesh made as another object would: a vertex and an index buffer of the device.
    struct Source
    {
        CVertexBuffer* vb = nullptr;
        CIndexBuffer* ib = nullptr;
        ~Source()
        {
            // The source keeps ownership of its buffers, so a fluid that takes the mesh over must
            // copy it rather than keep these pointers.
            g_RenderDevice->ReleaseVertexBuffer(vb);
            g_RenderDevice->ReleaseIndexBuffer(ib);
        }
    };
    // Four corners of a slanted quad with normals and no texture coordinates, in the
    // static pool (where static meshes keep theirs).
    std::unique_ptr<Source> Quad()
    {
        auto s = std::make_unique<Source>();
        // No texture coordinates in this format, so that tests can see what a fluid does when a
        // stream is missing.
        s->vb = g_RenderDevice->CreateVertexBuffer(VP_STATIC, VF_POSITION_NORMAL, 4);
        s->ib = g_RenderDevice->CreateIndexBuffer(IK_TRIANGLES, 6);
        EXPECT_TRUE(s->vb && s->ib);
        EXPECT_TRUE(s->vb->Lock(LOCK_WRITE));
        const vector3 corners[4] = {{0, 0, 0}, {10, 2, 0}, {10, 4, 6}, {0, 2, 6}};
        for (int i = 0; i < 4; ++i)
        {
            s->vb->SetPosition(i, corners[i]);
            s->vb->SetNormal(i, vector3(0, 1, 0));
        }
        s->vb->Unlock();
        // Two triangles that share the diagonal from corner 0 to corner 2.
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(s->ib->Lock(LOCK_WRITE));
        s->ib->SetData(indices);
        s->ib->Unlock();
        return s;
    }

    // Declared before fluids and so destroyed after them, which keeps the device alive while
    // buffers are returned.
    SystemMemoryDevice pools;
    std::vector<std::unique_ptr<CFluidEffect>> fluids;
};
} // namespace

TEST(CFluidEffect, DefaultGridSpansTheSurfaceWithBoundsBelowIt)
{
    FluidScope s;
    CFluidAnimated* fluid = s.Make();
    EXPECT_EQ(fluid->GetType(), WorldObj_FluidEffect);
    EXPECT_TRUE(fluid->occlusionTested && fluid->transparent && fluid->cullInFogOfWar);
    EXPECT_FLOAT_EQ(fluid->transparency, 0.7f);
    const CTextureLayer* base = fluid->material.GetTextureLayer(0);
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(base->defined && base->enabled);
    EXPECT_EQ(base->kind, 2);
    EXPECT_STREQ(base->description, "Base Texture");

    // 10 by 10 tiles have 11 by 11 = 121 vertices and 10 * 10 * 6 = 600 indices, two triangles for
    // each tile.
    ASSERT_EQ(fluid->GetVertexCount(), 121);
    ASSERT_EQ(fluid->GetIndexCount(), 600);
    ExpectVec(fluid->boundsMin, vector3(-50, -1, -50), "min");
    ExpectVec(fluid->boundsMax, vector3(50, 0, 50), "max");
    CVertexBuffer* vb = fluid->vertexBuffer;
    ASSERT_TRUE(vb->Lock(LOCK_READ));
    for (int j = 0; j <= 10; ++j)
        for (int k = 0; k <= 10; ++k)
        {
            // x moves with j and z with k, and one step in j skips a whole column of 11 vertices.
            const int v = j * 11 + k;
            const std::string at = std::to_string(j) + "," + std::to_string(k);
            ExpectVec(vb->GetPosition(v), vector3(-50.0f + 10 * j, 0, -50.0f + 10 * k), at);
            ExpectVec(vb->GetNormal(v), vector3(0, 1, 0), "normal " + at);
            // The first coordinate rises from 0 to 1 along x, while the second falls from 1 to 0
            // along z.
            const vector2 uv = vb->GetTexCoord(v, 0);
            EXPECT_NEAR(uv.x, j / 10.0f, 1e-6f) << at;
            EXPECT_NEAR(uv.y, 1.0f - k / 10.0f, 1e-6f) << at;
        }
    vb->Unlock();
}

TEST(CFluidEffect, NumbersVerticesAlongZWithinEachXColumn)
{
    FluidScope s;
    CFluidAnimated* fluid = s.Make();
    // The format is read when the grid is built, so it is set before SetTileCount rebuilds the
    // buffers.
    fluid->vertexFormat = VF_TANGENT_BINORMAL;
    ASSERT_TRUE(fluid->SetTileCount(4, 2));
    // 4 by 2 tiles give 5 * 3 = 15 vertices and 4 * 2 * 6 = 48 indices, with 3 vertices in each
    // column.
    ASSERT_EQ(fluid->GetVertexCount(), 15);
    ASSERT_EQ(fluid->GetIndexCount(), 48);
    const std::vector<vector3> p = Positions(*fluid);
    for (int j = 0; j <= 4; ++j)
        for (int k = 0; k <= 2; ++k)
            ExpectVec(p[size_t(j * 3 + k)], vector3(-50.0f + 25 * j, 0, -50.0f + 50 * k),
                      "vertex " + std::to_string(j) + "," + std::to_string(k));
    const std::vector<uint16_t> indices = Indices(*fluid);
    // A cell whose first vertex is a uses a, a+1, a+3 and a+1, a+4, a+3, where 3 is the column
    // length. The first cell has a = 0 and the last a = 3 * 3 + 1 = 10.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 6),
              (std::vector<uint16_t>{0, 1, 3, 1, 4, 3}));
    // The last cell (3, 1).
    EXPECT_EQ(std::vector<uint16_t>(indices.end() - 6, indices.end()),
              (std::vector<uint16_t>{10, 11, 13, 11, 14, 13}));
    // With tangent and binormal streams the frames are computed: unit tangents in the
    // surface's plane.
    CVertexBuffer* vb = fluid->vertexBuffer;
    ASSERT_TRUE(vb->Lock(LOCK_READ));
    for (int i = 0; i < 15; ++i)
    {
        const vector3 t = vb->GetTangent(i);
        EXPECT_NEAR(std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z), 1.0f, 1e-4f) << i;
        EXPECT_NEAR(t.y, 0.0f, 1e-4f) << i;
    }
    vb->Unlock();
}

// Indices have 16 bits, so a grid may have at most 65536 vertices. 255 by 255 gives 256 * 256,
// exactly that many, and so does 1 by 32767 with 2 * 32768; 256 by 255 gives 65792 and is refused.
// The largest counts would overflow an int as soon as 1 is added or the product is taken, so the
// limits have to be checked without relying on that arithmetic.
TEST(CFluidEffect, RefusesTileCountsNoGridCanHave)
{
    FluidScope s;
    struct Case
    {
        int x, y;
        bool accepted;
    };
    const Case cases[] = {
        {0, 5, false},          {5, 0, false},          {-1, -1, false},  {255, 255, true},
        {256, 255, false},      {1, 65535, false},      {1, 32767, true}, {70000, 70000, false},
        {2147483647, 1, false}, {1, 2147483647, false},
    };
    for (const Case& c : cases)
    {
        // A new fluid for each case, so that a refusal can be compared with the default grid.
        CFluidAnimated* fluid = s.Make();
        const std::string what = std::to_string(c.x) + " x " + std::to_string(c.y);
        EXPECT_EQ(fluid->SetTileCount(c.x, c.y), c.accepted) << what;
        if (c.accepted)
        {
            EXPECT_EQ(fluid->GetVertexCount(), (c.x + 1) * (c.y + 1)) << what;
            EXPECT_EQ(fluid->GetIndexCount(), 6 * c.x * c.y) << what;
        }
        else
        {
            // A refusal changes neither the counts nor the existing buffers.
            EXPECT_EQ(fluid->tileCountX, 10) << what;
            EXPECT_EQ(fluid->tileCountY, 10) << what;
            EXPECT_EQ(fluid->GetVertexCount(), 121) << what;
        }
    }
}

TEST(CFluidEffect, PropertiesClampAndRebuild)
{
    FluidScope s;
    CFluidAnimated* fluid = s.Make();
    CObjectProperties list;
    // The list is filled once and then edited step by step. SetProperties applies all of it each
    // time, so earlier edits stay in force in later steps.
    fluid->GetProperties(&list);
    for (const char* name :
         {"FluidColor", "GenerateMesh", "SurfaceSize", "FluidDepth", "TileCountX", "TileCountY",
          "Description", "bAnimateFluid", "WaveSpeed", "WaveLength", "WaveHeight"})
        EXPECT_TRUE(list.IsValid(FLUID, name)) << name;

    // Only the z count changed: the grid is rebuilt with it.
    list.SetValI(FLUID, "TileCountY", 4);
    fluid->SetProperties(&list, false);
    EXPECT_EQ(fluid->tileCountX, 10);
    EXPECT_EQ(fluid->GetVertexCount(), 11 * 5);
    EXPECT_EQ(fluid->GetIndexCount(), 6 * 10 * 4);

    // Sizes and depth have a lower limit of 0.001, which keeps the surface from collapsing or
    // turning inside out.
    list.SetValVec2(FLUID, "SurfaceSize", vector2(-5, 20));
    list.SetValF(FLUID, "FluidDepth", -3.0f);
    // The description field has room for 47 characters and the terminator, so 60 are cut to 47.
    list.SetValS(FLUID, "Description", std::string(60, 'd').c_str());
    fluid->SetProperties(&list, false);
    EXPECT_FLOAT_EQ(fluid->surfaceSize.x, 0.001f);
    EXPECT_FLOAT_EQ(fluid->surfaceSize.y, 20.0f);
    EXPECT_FLOAT_EQ(fluid->fluidDepth, 0.001f);
    EXPECT_EQ(std::string(fluid->description), std::string(47, 'd'));
    // The surface is centred on the origin: 0.001 across gives 0.0005 to either side, 20 gives 10,
    // and the depth extends the box downwards.
    ExpectVec(fluid->boundsMin, vector3(-0.0005f, -0.001f, -10), "min");
    ExpectVec(fluid->boundsMax, vector3(0.0005f, 0, 10), "max");
    // The grid was refilled at the new size.
    ExpectVec(Positions(*fluid).back(), vector3(0.0005f, 0, 10), "last vertex");

    // Counts below 1 are refused, the grid stays.
    list.SetValI(FLUID, "TileCountX", 0);
    fluid->SetProperties(&list, false);
    EXPECT_EQ(fluid->tileCountX, 10);
    EXPECT_EQ(fluid->GetVertexCount(), 55);

    // Switching the generated mesh off keeps the surface; on again rebuilds it.
    list.SetValB(FLUID, "GenerateMesh", false);
    fluid->SetProperties(&list, false);
    EXPECT_FALSE(fluid->generateMesh);
    EXPECT_EQ(fluid->GetVertexCount(), 55);
    // The count is set directly because the list still holds the refused 0 for x, so SetProperties
    // leaves this 2 alone. Switching generation on then builds 3 * 5 = 15 vertices.
    fluid->tileCountX = 2;
    list.SetValB(FLUID, "GenerateMesh", true);
    fluid->SetProperties(&list, false);
    EXPECT_EQ(fluid->GetVertexCount(), 3 * 5);
}

TEST(CFluidEffect, RecordRoundTripsGeneratedAndOwnMeshes)
{
    FluidScope s;
    CFluidAnimated* fluid = s.Make();
    fluid->fluidColor = color4(0.1f, 0.2f, 0.3f, 0.4f);
    // 3 by 5 tiles give 4 * 6 = 24 vertices, a number the default grid cannot produce, so the
    // check after loading proves the counts came from the record.
    ASSERT_TRUE(fluid->SetTileCount(3, 5));
    fluid->SetSurfaceSize(30, 50);
    std::strcpy(fluid->technique, "shiny");
    std::strcpy(fluid->description, "Pond");
    fluid->waveSpeed = 2.0f;
    fluid->animateFluid = 0;
    CStoreBuffer buffer;
    ASSERT_TRUE(fluid->Save(&buffer));

    CFluidAnimated* again = s.Make(false);
    ASSERT_TRUE(again->Load(&buffer));
    // The record must be consumed to its last byte, or whatever follows it in a stream would be
    // read from the wrong place.
    EXPECT_EQ(buffer.GetRemaining(), 0);
    EXPECT_EQ(again->tileCountX, 3);
    EXPECT_EQ(again->tileCountY, 5);
    EXPECT_FLOAT_EQ(again->fluidColor.b, 0.3f);
    EXPECT_STREQ(again->technique, "shiny");
    EXPECT_STREQ(again->description, "Pond");
    EXPECT_FLOAT_EQ(again->waveSpeed, 2.0f);
    EXPECT_FALSE(again->animateFluid);
    EXPECT_EQ(again->GetVertexCount(), 24);
    ExpectVec(again->boundsMax, vector3(15, 0, 25), "max");

    // A mesh taken over is saved as a block and comes back vertex for vertex.
    auto quad = s.Quad();
    CFluidEffect* own = s.Make<CFluidEffect>();
    // Generation is switched off first, so that the record carries the mesh itself and not just
    // the tile counts to rebuild one from.
    own->SetGenerateMesh(false);
    own->fluidDepth = 3.0f;
    ASSERT_TRUE(own->CreateFromMesh(quad->vb, quad->ib));
    CStoreBuffer block;
    ASSERT_TRUE(own->Save(&block));
    CFluidEffect* copy = s.Make<CFluidEffect>(false);
    ASSERT_TRUE(copy->Load(&block));
    EXPECT_EQ(block.GetRemaining(), 0);
    EXPECT_FALSE(copy->generateMesh);
    // Compared without tolerance, since the floats are stored and read back unchanged.
    EXPECT_EQ(Positions(*copy), Positions(*own));
    EXPECT_EQ(Indices(*copy), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    ExpectVec(copy->boundsMin, own->boundsMin, "min");
    ExpectVec(copy->boundsMax, own->boundsMax, "max");
}

TEST(CFluidEffect, TakesOverAMeshAndBoundsItWithItsDepth)
{
    FluidScope s;
    auto quad = s.Quad();
    CFluidEffect* fluid = s.Make<CFluidEffect>();
    // Both buffers are required; either one missing is refused.
    EXPECT_FALSE(fluid->CreateFromMesh(nullptr, quad->ib));
    EXPECT_FALSE(fluid->CreateFromMesh(quad->vb, nullptr));
    fluid->SetGenerateMesh(false);
    // The box's centre is at y = 2, so the added point lies at 2 - 10 = -8. It stretches the box
    // downwards only, because its x and z are already inside.
    fluid->fluidDepth = 10.0f;
    // The fluid's own pool is the source's: the copy must not need both locked at once.
    fluid->vertexPoolKind = VP_STATIC;
    ASSERT_TRUE(fluid->CreateFromMesh(quad->vb, quad->ib));
    ASSERT_EQ(fluid->GetVertexCount(), 4);
    EXPECT_EQ(Positions(*fluid)[2], vector3(10, 4, 6));
    ASSERT_TRUE(fluid->vertexBuffer->Lock(LOCK_READ));
    ExpectVec(fluid->vertexBuffer->GetNormal(1), vector3(0, 1, 0), "normal");
    // The source has no texture coordinates: the fluid's stay zero.
    EXPECT_EQ(fluid->vertexBuffer->GetTexCoord(1, 0).x, 0.0f);
    fluid->vertexBuffer->Unlock();
    EXPECT_EQ(Indices(*fluid), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    // The positions' box (0 .. 10, 0 .. 4, 0 .. 6) grown by the point 10 below its centre.
    ExpectVec(fluid->boundsMin, vector3(0, -8, 0), "min");
    ExpectVec(fluid->boundsMax, vector3(10, 4, 6), "max");
}

TEST(CFluidEffect, MeshBlocksThatLieFailToLoad)
{
    FluidScope s;
    auto quad = s.Quad();
    CFluidEffect* own = s.Make<CFluidEffect>();
    own->SetGenerateMesh(false);
    ASSERT_TRUE(own->CreateFromMesh(quad->vb, quad->ib));
    CStoreBuffer saved;
    ASSERT_TRUE(own->Save(&saved));
    // The valid record is kept as bytes, and each case damages a new copy, so one case cannot
    // affect the next.
    const std::string bytes(reinterpret_cast<const char*>(saved.GetData()),
                            size_t(saved.GetLength()));
    // The block: pool kind, format, count, 4 x 8 floats, index kind, count, 6 indices.
    const size_t block = bytes.size() - (12 + 4 * 32 + 8 + 12);
    // Confirms that the computed offset really lands on the format field; otherwise the cases
    // below would damage other bytes and could fail to load for the wrong reason.
    ASSERT_EQ(IntAt(bytes, block + 4), int32_t(CFluidEffect::DEFAULT_FORMAT));
    // Here the index kind starts. The count follows 4 bytes later and the indices 8 bytes later,
    // two bytes each.
    const size_t indexAt = block + 12 + 128;

    struct Case
    {
        const char* what;
        size_t offset;
        int32_t value; // written as int32, or as one int16 index when `index` is set
        bool index = false;
    };
    // The counts are chosen to run out of data: 5 vertices need 160 bytes where 148 remain, and 7
    // indices need 14 where 12 remain. Index 4 is the first one past vertices 0 to 3, and -1
    // stored in two bytes reads as 65535.
    const Case cases[] = {
        {"vertex count beyond the bytes", block + 8, 5},
        {"vertex count far beyond the bytes", block + 8, 0x7FFFFFFF},
        {"negative vertex count", block + 8, -4},
        {"unknown stream bit 0", block + 4, int32_t(CFluidEffect::DEFAULT_FORMAT | 1u)},
        {"unknown stream bit 25", block + 4, int32_t(CFluidEffect::DEFAULT_FORMAT | (1u << 25))},
        {"format without positions", block + 4, int32_t(StreamBit(VS_NORMAL))},
        {"pool kind 3", block, 3},
        {"index kind 9", indexAt, 9},
        {"index count beyond the bytes", indexAt + 4, 7},
        {"negative index count", indexAt + 4, -1},
        {"index past the vertices", indexAt + 8 + 4, 4, true},
        {"index 65535", indexAt + 8 + 2, -1, true},
    };
    for (const Case& c : cases)
    {
        std::string bad = bytes;
        if (c.index)
        {
            // Low byte first, two bytes for an index and four for the other fields.
            bad[c.offset] = char(c.value & 0xFF);
            bad[c.offset + 1] = char((c.value >> 8) & 0xFF);
        }
        else
            for (int i = 0; i < 4; ++i)
                bad[c.offset + size_t(i)] = char((uint32_t(c.value) >> (8 * i)) & 0xFF);
        CStoreBuffer in;
        ASSERT_TRUE(in.WriteData(bad.data(), int(bad.size())));
        // A new fluid that has not loaded its material, so buffers found after the failure could
        // only come from the failed load.
        CFluidEffect fluid;
        EXPECT_FALSE(fluid.Load(&in)) << c.what;
        EXPECT_EQ(fluid.vertexBuffer, nullptr) << c.what;
        EXPECT_EQ(fluid.indexBuffer, nullptr) << c.what;
    }
    // Cut short anywhere inside the block.
    for (size_t cut = block; cut < bytes.size(); cut += 7)
    {
        CStoreBuffer in;
        ASSERT_TRUE(in.WriteData(bytes.data(), int(cut)));
        CFluidEffect fluid;
        EXPECT_FALSE(fluid.Load(&in)) << cut;
        EXPECT_EQ(fluid.vertexBuffer, nullptr) << cut;
    }
    // Tile counts no grid can have fail as well.
    const size_t counts = block - 6 - 8 - 8; // before "default" and "Water"
    // 7000 fails because of the other count, which is 10 in this record: 7001 * 11 = 77011
    // vertices, more than 16-bit indices can reach.
    for (int32_t x : {0, -3, 7000})
    {
        std::string bad = bytes;
        for (int i = 0; i < 4; ++i)
            bad[counts + size_t(i)] = char((uint32_t(x) >> (8 * i)) & 0xFF);
        CStoreBuffer in;
        ASSERT_TRUE(in.WriteData(bad.data(), int(bad.size())));
        CFluidEffect fluid;
        EXPECT_FALSE(fluid.Load(&in)) << x;
        EXPECT_EQ(fluid.tileCountX, 10) << x;
    }
}

TEST(CFluidAnimated, AddsTheWaveIncrementEachFrame)
{
    FluidScope s;
    CFluidAnimated* fluid = s.Make();
    ASSERT_TRUE(fluid->SetTileCount(2, 2));
    const float q = 1.0f / 9.0f, scale = 5.0f / 1000.0f;
    // The height added in one frame. It depends on x, z and the phase but not on the current
    // height, so frames simply add up.
    auto increment = [&](const vector3& p, float phase)
    { return (std::sin(q * p.x + phase) + std::cos(q * p.z + phase)) * scale; };
    fluid->Update(1, 0.1f);
    // The phase moves on before the surface is changed: 0.1 seconds at the default settings add
    // 0.5, and the first frame already uses that value.
    EXPECT_FLOAT_EQ(fluid->wavePhase, 0.5f);
    EXPECT_FALSE(fluid->surfaceLocked);
    std::vector<vector3> first = Positions(*fluid);
    // With 3 vertices in each column, vertex 0 is the corner (-50, -50) and vertex 5 is j = 1, k =
    // 2, at (0, 50).
    EXPECT_NEAR(first[0].y, increment(vector3(-50, 0, -50), 0.5f), 1e-6f);
    EXPECT_NEAR(first[5].y, increment(vector3(0, 0, 50), 0.5f), 1e-6f);
    // The phase is now 1.0, and the new increment goes on top of the first frame's heights instead
    // of replacing them.
    fluid->Update(2, 0.1f);
    std::vector<vector3> second = Positions(*fluid);
    for (size_t i = 0; i < second.size(); ++i)
        EXPECT_NEAR(second[i].y, first[i].y + increment(first[i], 1.0f), 1e-6f) << i;

    // New wave settings flatten the surface.
    CObjectProperties list;
    fluid->GetProperties(&list);
    list.SetValF(FLUID, "WaveHeight", 1.0f);
    fluid->SetProperties(&list, false);
    for (const vector3& p : Positions(*fluid))
        EXPECT_EQ(p.y, 0.0f);

    // Without animation nothing moves.
    fluid->animateFluid = 0;
    fluid->Update(3, 0.1f);
    for (const vector3& p : Positions(*fluid))
        EXPECT_EQ(p.y, 0.0f);
}

TEST(CFluidDropEffect, DropsOnlyOnInteriorVerticesFromTheEngineGenerator)
{
    FluidScope s;
    CFluidDropEffect* drops = s.Make<CFluidDropEffect>();
    EXPECT_EQ(drops->kind, FLUID_DROP_EFFECT);
    EXPECT_FALSE(drops->animateFluid);
    ASSERT_EQ(drops->arrayCount, 121);
    // A set seed makes the 3000 draws the same on every run.
    EngineSeedRandom(12345);
    std::vector<bool> hitJ(11), hitK(11);
    for (int n = 0; n < 3000; ++n)
    {
        // Cleared before each drop, so the one nonzero velocity afterwards shows where the drop
        // fell.
        std::fill(drops->velocities, drops->velocities + 121, 0.0f);
        drops->AddDrop();
        int dropped = -1;
        for (int i = 0; i < 121; ++i)
            if (drops->velocities[i] != 0.0f)
            {
                // dropped must still be -1 here, so a second changed vertex makes the test fail.
                EXPECT_EQ(dropped, -1);
                EXPECT_EQ(drops->velocities[i], 5.0f);
                dropped = i;
            }
        ASSERT_GE(dropped, 0) << n;
        // Undoes the numbering j * 11 + k: vertex 24, for example, is j = 2, k = 2.
        const int j = dropped / 11, k = dropped % 11;
        ASSERT_TRUE(j >= 2 && j <= 9 && k >= 2 && k <= 9) << j << "," << k;
        hitJ[size_t(j)] = hitK[size_t(k)] = true;
    }
    // 9 is allowed above but not demanded here, because it belongs to the very top of the random
    // range, as the last case below shows with u = 1.
    for (int i = 2; i <= 8; ++i)
        EXPECT_TRUE(hitJ[size_t(i)] && hitK[size_t(i)]) << i;

    // Small grids: the index stays inside, on the interior where there is one.
    struct Case
    {
        int x, y;
        float u, w;
        int j, k;
    };
    // u chooses j and w chooses k. A 2 by 2 grid has one interior vertex, 1 * 3 + 1 = 4, and both
    // ends of the range lead to it. A 1 by 1 grid has none, so the result merely has to stay
    // within its 4 vertices.
    const Case cases[] = {
        {1, 1, 0.0f, 0.0f, 1, 1}, {1, 1, 1.0f, 1.0f, 0, 0}, {2, 2, 0.0f, 1.0f, 1, 1},
        {2, 5, 0.5f, 0.0f, 1, 2}, {3, 3, 1.0f, 0.0f, 2, 2}, {10, 10, 1.0f, 0.0f, 9, 2},
    };
    for (const Case& c : cases)
    {
        // Changing the tile count also resizes the height and velocity arrays, which must always
        // match the vertices.
        ASSERT_TRUE(drops->SetTileCount(c.x, c.y));
        EXPECT_EQ(drops->arrayCount, (c.x + 1) * (c.y + 1));
        EXPECT_EQ(drops->DropIndex(c.u, c.w), c.j * (c.y + 1) + c.k) << c.x << "x" << c.y;
    }
}

TEST(CFluidDropEffect, StaysStillUntilAnimated)
{
    FluidScope s;
    CFluidDropEffect* drops = s.Make<CFluidDropEffect>();
    drops->Update(1, 0.6f);
    drops->Update(2, 0.6f); // the timer passes the interval: one drop
    // 0.6 + 0.6 = 1.2 passes the interval, and the timer restarts at 0 instead of keeping the
    // remainder.
    EXPECT_FLOAT_EQ(drops->dropTimer, 0.0f);
    int moving = 0;
    for (int i = 0; i < drops->arrayCount; ++i)
        moving += drops->velocities[i] != 0.0f;
    EXPECT_EQ(moving, 1);
    // The drop's velocity is waiting in the array, but without animation it does not reach the
    // surface.
    drops->Update(3, 0.5f);
    for (const vector3& p : Positions(*drops))
        EXPECT_EQ(p.y, 0.0f);

    // Switched on, the waves and the ripples start.
    drops->animateFluid = 1;
    // With no wave height the waves add nothing, so a raised vertex can only come from the ripple.
    drops->waveHeight = 0.0f;
    drops->Update(4, 0.5f);
    int raised = 0;
    for (const vector3& p : Positions(*drops))
        raised += p.y > 1.0f;
    // The dropped vertex is the only one to rise above 1.
    EXPECT_EQ(raised, 1);
}

TEST(CFluidDropEffect, RippleStepWeighsNeighboursAndDampsByTheTileCount)
{
    FluidScope s;
    CFluidDropEffect* drops = s.Make<CFluidDropEffect>();
    ASSERT_TRUE(drops->SetTileCount(4, 4));
    // One raised vertex at (1, 1), next to the border.
    drops->heights[1 * 5 + 1] = 1.0f;
    // With a time of 1 the velocity gained equals the force, which keeps the numbers below easy to
    // follow.
    drops->StepRipples(1.0f);
    auto h = [&](int j, int k) { return drops->heights[j * 5 + k]; };
    // Border neighbours take one reaction (straight 1, diagonal 0.7); interior ones also
    // push on their own; the raised vertex loses all of it. Then h -= h / 4.
    EXPECT_NEAR(h(0, 0), 0.7f * 0.75f, 1e-5f);
    EXPECT_NEAR(h(0, 1), 1.0f * 0.75f, 1e-5f);
    EXPECT_NEAR(h(1, 0), 1.0f * 0.75f, 1e-5f);
    EXPECT_NEAR(h(2, 0), 0.7f * 0.75f, 1e-5f);
    EXPECT_NEAR(h(1, 2), 2.0f * 0.75f, 1e-5f);
    EXPECT_NEAR(h(2, 2), 1.4f * 0.75f, 1e-5f);
    // Its own turn costs 4 * 1 + 4 * 0.7 = 6.8. The interior neighbours (1, 2), (2, 1) and (2, 2)
    // take another 1 + 1 + 0.7 = 2.7 in theirs, 9.5 together.
    EXPECT_NEAR(h(1, 1), (1.0f - 9.5f) * 0.75f, 1e-5f);
    EXPECT_EQ(h(3, 3), 0.0f);
    EXPECT_EQ(h(4, 4), 0.0f);
    // The damping by a quarter applies to the heights alone; the velocity keeps the full -9.5.
    EXPECT_NEAR(drops->velocities[1 * 5 + 1], -9.5f, 1e-5f);
}

TEST(CFluidDropEffect, ArraysFollowTheLoadedTileCounts)
{
    FluidScope s;
    CFluidDropEffect* source = s.Make<CFluidDropEffect>();
    ASSERT_TRUE(source->SetTileCount(20, 20));
    CStoreBuffer buffer;
    ASSERT_TRUE(source->Save(&buffer));
    // As the world's factory does: material first, then the record.
    CFluidDropEffect* loaded = s.Make<CFluidDropEffect>();
    ASSERT_EQ(loaded->arrayCount, 121);
    ASSERT_TRUE(loaded->Load(&buffer));
    // 21 * 21 = 441. The arrays were made for 121 vertices when the material was loaded, so
    // loading has to replace them, or a ripple step on the larger grid would run past their ends.
    EXPECT_EQ(loaded->arrayCount, 441);
    EXPECT_EQ(loaded->GetVertexCount(), 441);
    // Releases the arrays and the mesh and clears the pointers; the fluid object itself still
    // belongs to the scope.
    loaded->Reset();
    EXPECT_EQ(loaded->heights, nullptr);
    EXPECT_EQ(loaded->vertexBuffer, nullptr);
}

// Repeats the ripple step as a plain double loop over vertices and neighbours and compares every
// vertex. The grids are mostly not square, so a mix-up of the two counts changes the result. The 1
// by 1 grid has no interior and gets no forces at all, and its damping by 1 / 1 brings the heights
// to 0.
TEST(CFluidDropEffect, RippleStepMatchesThePairwiseSumsOnEveryGrid)
{
    FluidScope s;
    CFluidDropEffect* drops = s.Make<CFluidDropEffect>();
    EngineSeedRandom(99);
    for (const auto& [X, Y] :
         std::vector<std::pair<int, int>>{{9, 7}, {1, 1}, {2, 5}, {3, 3}, {16, 4}})
    {
        ASSERT_TRUE(drops->SetTileCount(X, Y));
        const int row = Y + 1, count = (X + 1) * row;
        std::vector<float> h(static_cast<size_t>(count)), v(h.size()), f(h.size(), 0.0f);
        for (int i = 0; i < count; ++i)
        {
            // The same value goes into the fluid and into the local copy, since the step
            // overwrites the fluid's arrays and the expected result needs the starting state.
            h[size_t(i)] = drops->heights[i] = float(EngineRandom() % 200) / 100.0f - 1.0f;
            v[size_t(i)] = drops->velocities[i] = float(EngineRandom() % 200) / 400.0f;
        }
        // Every interior vertex and its eight neighbours, pair by pair.
        for (int j = 1; j < X; ++j)
            for (int k = 1; k < Y; ++k)
                for (int dj = -1; dj <= 1; ++dj)
                    for (int dk = -1; dk <= 1; ++dk)
                    {
                        if (dj == 0 && dk == 0)
                            continue;
                        // j and k stay off the border, so a neighbour one step away is still
                        // inside the grid.
                        const size_t a = size_t(j * row + k), n = size_t((j + dj) * row + k + dk);
                        const float d = (h[a] - h[n]) * (dj && dk ? 0.7f : 1.0f);
                        // What one vertex loses its neighbour gains, so the forces sum to zero. A
                        // pair of interior vertices is visited from both sides and counts twice, a
                        // pair with a border vertex once.
                        f[a] -= d;
                        f[n] += d;
                    }
        drops->StepRipples(0.25f);
        for (int i = 0; i < count; ++i)
        {
            // The order matters: the force changes the velocity first, the new velocity then moves
            // the height, and only the height is damped, by the x count alone.
            const float vel = v[size_t(i)] + f[size_t(i)] * 0.25f;
            const float height = h[size_t(i)] + vel;
            // A small tolerance, because adding the same floats in another order can round
            // differently.
            EXPECT_NEAR(drops->heights[i], height - height / X, 1e-4f) << X << "x" << Y << " " << i;
            EXPECT_NEAR(drops->velocities[i], vel, 1e-4f) << X << "x" << Y << " " << i;
        }
    }
}
