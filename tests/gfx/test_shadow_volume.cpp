// Shadow volumes on a live device: CPU volumes (edges, silhouette, extrusion, caps) and
// static volumes (zero-area edge triangles), built from small meshes.
#include "DeviceFixture.h"
#include "GeometryFixtures.h"

#include "gfx/GPUProgram.h"

#include "gfx/IndexBuffer.h"
#include "gfx/ShadowVolume.h"
#include "gfx/StaticShadowVolume.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"

#include <memory>

namespace
{
struct TestLight : CShadowLight
{
    float radius = 10.0f;
    float GetRadius() const override { return radius; }
};

class ShadowVolumeTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        g_RenderDevice = &device;
    }
    void TearDown() override
    {
        device.ReleaseVertexBuffer(vb);
        device.ReleaseIndexBuffer(ib);
        // Every buffer went back: no pool and no index buffer is left.
        for (int kind = 0; kind < VP_KIND_COUNT; ++kind)
            EXPECT_TRUE(device.GetVertexPoolManager(kind)->GetPools().IsEmpty()) << kind;
        EXPECT_TRUE(device.GetIndexBuffers().IsEmpty());
        g_RenderDevice = nullptr;
        DeviceFixture::TearDown();
    }

    // The mesh's own buffers (a static format with normals, as meshes hold them).
    void Load(const MeshData& mesh)
    {
        vb = device.CreateVertexBuffer(VP_STATIC, VF_POSITION_NORMAL, int(mesh.positions.size()));
        ib = device.CreateIndexBuffer(IK_TRIANGLES, int(mesh.indices.size()));
        ASSERT_TRUE(vb && ib);
        ASSERT_TRUE(vb->Lock(LOCK_WRITE));
        for (size_t i = 0; i < mesh.positions.size(); ++i)
            vb->SetPosition(int(i), mesh.positions[i]);
        vb->Unlock();
        ASSERT_TRUE(ib->Lock(LOCK_WRITE));
        ib->SetData(mesh.indices.data());
        ib->Unlock();
    }
    void LightAt(float x, float y, float z)
    {
        device.SetEngineConstant(EC_LIGHT_POS_OBJ_SPACE, vector4(x, y, z, 1.0f));
    }
    bool Warned() const
    {
        return console.text.find("WARNING: geometry is not a closed volume.\n") !=
               std::string::npos;
    }

    CVertexBuffer* vb = nullptr;
    CIndexBuffer* ib = nullptr;
    TestLight light;
};

using ShadowVolumeCPUTest = ShadowVolumeTest;
using StaticShadowVolumeTest = ShadowVolumeTest;
using RenderDeviceEngineConstantsTest = ShadowVolumeTest;

template <typename Volume> struct Owned
{
    std::unique_ptr<Volume> volume = std::make_unique<Volume>();
    ~Owned() { volume->Release(); }
    Volume* operator->() { return volume.get(); }
};
} // namespace

TEST_F(RenderDeviceEngineConstantsTest, EngineConstantsStartAtZeroAndKeepWhatIsSet)
{
    CRenderDevice fresh;
    for (int i = 0; i < ENGINE_CONSTANT_COUNT; ++i)
    {
        const vector4& c = fresh.GetEngineConstant(i);
        EXPECT_TRUE(c.x == 0.0f && c.y == 0.0f && c.z == 0.0f && c.w == 0.0f) << i;
    }
    device.SetEngineConstant(EC_LIGHT_POS_OBJ_SPACE, vector4(1, 2, 3, 4));
    EXPECT_EQ(device.GetEngineConstant(6).z, 3.0f);
    // The thirteenth name has no value: it reads as zeros and cannot be set.
    device.SetEngineConstant(12, vector4(5, 5, 5, 5));
    EXPECT_EQ(device.GetEngineConstant(12).x, 0.0f);
    EXPECT_EQ(device.GetEngineConstant(-1).x, 0.0f);
}

TEST_F(ShadowVolumeCPUTest, ClosedCubeBuildsEighteenEdgesAndAFourEdgeSilhouette)
{
    Load(Cube());
    Owned<CShadowVolumeCPU> volume;
    ASSERT_TRUE(volume->IsValid());
    ASSERT_TRUE(volume->Build(vb, ib, nullptr));
    EXPECT_FALSE(Warned()) << console.text;
    EXPECT_EQ(volume->GetEdgeCount(), 18);
    EXPECT_EQ(volume->GetTriangleCount(), 12);

    // A light on the +z axis: only the +z face's two triangles face it.
    LightAt(0, 0, 5);
    volume->SetLight(&light);
    for (int t = 0; t < 12; ++t)
    {
        const auto& tri = volume->GetTriangle(t);
        EXPECT_EQ(volume->FacesAway(t), tri.normal.z < 0.5f) << t;
    }
    ASSERT_EQ(volume->GetSilhouetteCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        const auto& edge = volume->GetEdge(volume->GetSilhouetteEdge(i));
        EXPECT_NE(volume->FacesAway(edge.triangle[0]), volume->FacesAway(edge.triangle[1]));
        // Around the +z face: both ends at z = 1.
        EXPECT_EQ(Cube().positions[edge.start].z, 1.0f);
        EXPECT_EQ(Cube().positions[edge.end].z, 1.0f);
    }
    // The pass's programs do not draw the extruded positions: none is current after.
    CGPUProgramObjectStandardGL pass;
    device.BindShader(&pass);
    EXPECT_EQ(volume->Render(nullptr), 4 + 12);
    EXPECT_EQ(device.GetRenderState()->programObject, nullptr);
    EXPECT_EQ(volume->GetMemorySize(), 96 + 12 + 8 * 18 + 20 * 12 + 12 * 24 + 52 * 24 + 2 * 4);

    // Triangle 0 (the +x face) faces away: its corners were written 1.5 radii out along
    // the rays from the light, first in the cap buffer; a near-cap corner stays.
    ASSERT_TRUE(volume->FacesAway(0));
    CVertexBuffer* cap = volume->GetCapVertexBuffer();
    ASSERT_NE(cap, nullptr);
    ASSERT_TRUE(cap->Lock(LOCK_READ));
    for (int k = 0; k < 3; ++k)
    {
        vector3 corner = Cube().positions[volume->GetTriangle(0).vertex[k]];
        vector3 ray = corner - vector3(0, 0, 5);
        ray.normalize();
        vector3 got = cap->GetPosition(k), want = corner + ray * 15.0f;
        EXPECT_NEAR((got - want).len(), 0.0f, 1e-4f) << k;
    }
    int nearTriangle = 0;
    while (volume->FacesAway(nearTriangle))
        ++nearTriangle;
    vector3 nearCorner = Cube().positions[volume->GetTriangle(nearTriangle).vertex[0]];
    EXPECT_TRUE(cap->GetPosition(3 * nearTriangle).Equals(nearCorner));
    cap->Unlock();

    // The debug lines run from the light to each corner of the ten facing-away triangles.
    GLRecorder gl;
    volume->DrawDebug();
    std::vector<std::string> calls = gl.Take();
    ASSERT_EQ(calls.size(), 2u + 60u);
    EXPECT_EQ(calls.front(), "Begin(" + std::to_string(GL_LINES) + ")");
    EXPECT_EQ(calls[1], "Vertex3f(0,0,5)");
    EXPECT_EQ(calls.back(), "End()");
}

TEST_F(ShadowVolumeCPUTest, OpenQuadWarnsAndKeepsItsInnerEdge)
{
    Load(OpenQuad());
    Owned<CShadowVolumeCPU> volume;
    ASSERT_TRUE(volume->Build(vb, ib, nullptr));
    EXPECT_TRUE(Warned()) << console.text;
    ASSERT_EQ(volume->GetEdgeCount(), 1);
    // The inner diagonal, recorded by the triangle that found its partner, in that
    // triangle's winding (0 -> 2 of triangle 1, against 2 -> 0 of triangle 0).
    EXPECT_EQ(volume->GetEdge(0).start, 0);
    EXPECT_EQ(volume->GetEdge(0).end, 2);
    EXPECT_EQ(volume->GetEdge(0).triangle[0], 1);
    EXPECT_EQ(volume->GetEdge(0).triangle[1], 0);
    // Lit from one side both triangles face the light: no side walls, two cap triangles.
    LightAt(0.5f, 0.5f, 3);
    volume->SetLight(&light);
    EXPECT_EQ(volume->GetSilhouetteCount(), 0);
    EXPECT_EQ(volume->Render(nullptr), 2);
}

TEST_F(ShadowVolumeCPUTest, ATriangleEdgeOnToTheLightFacesIt)
{
    // One triangle in the plane y = 0, normal +y; open, so no edges and no side walls.
    Load({{{0, 0, 0}, {1, 0, 0}, {0, 0, -1}}, {0, 1, 2}});
    Owned<CShadowVolumeCPU> volume;
    ASSERT_TRUE(volume->Build(vb, ib, nullptr));
    EXPECT_EQ(volume->GetSilhouetteVertexBuffer(), nullptr);
    struct Case
    {
        vector3 light;
        bool away;
    };
    for (const Case& c :
         {Case{{5, 0, 5}, false}, Case{{0.2f, 2, -0.2f}, false}, Case{{0.2f, -2, -0.2f}, true}})
    {
        LightAt(c.light.x, c.light.y, c.light.z);
        volume->SetLight(&light);
        EXPECT_EQ(volume->FacesAway(0), c.away) << c.light.y;
        EXPECT_EQ(volume->Render(nullptr), 1);
    }
}

TEST_F(ShadowVolumeCPUTest, RenderBeforeALightDrawsNothing)
{
    Load(Cube());
    Owned<CShadowVolumeCPU> volume;
    ASSERT_TRUE(volume->Build(vb, ib, nullptr));
    EXPECT_EQ(volume->Render(nullptr), 0);
    volume->DrawDebug();
    // A second volume on the same mesh and a Release that empties the stream pools.
    Owned<CShadowVolumeCPU> second;
    ASSERT_TRUE(second->Build(vb, ib, nullptr));
    second->Release();
    EXPECT_EQ(second->GetCapVertexBuffer(), nullptr);
}

TEST_F(ShadowVolumeCPUTest, VolumesBeyondSixteenBitVertexNumbersAreNotBuilt)
{
    // 21,846 triangles would need 65,538 cap vertices.
    Load({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, std::vector<uint16_t>(3 * 21846, 0)});
    Owned<CShadowVolumeCPU> cpu;
    EXPECT_FALSE(cpu->Build(vb, ib, nullptr));
    EXPECT_TRUE(LogHas("Shadow Volume exceeded 0x10000 vertices.")) << console.text;
    EXPECT_TRUE(device.GetVertexPoolManager(VP_STREAM)->GetPools().IsEmpty());
}

TEST_F(ShadowVolumeTest, IndicesOutsideTheVertexBufferFailTheBuild)
{
    Load({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 3}});
    Owned<CShadowVolumeCPU> cpu;
    EXPECT_FALSE(cpu->Build(vb, ib, nullptr));
    Owned<CStaticShadowVolume> fixed;
    EXPECT_FALSE(fixed->Build(vb, ib, nullptr));
}

TEST_F(StaticShadowVolumeTest, StaticCubeHasZeroAreaTrianglesAlongItsTwelveEdges)
{
    Load(Cube());
    Owned<CStaticShadowVolume> volume;
    ASSERT_TRUE(volume->Build(vb, ib, nullptr));
    EXPECT_FALSE(Warned()) << console.text;
    ASSERT_EQ(volume->GetVertexBufferCount(), 1);
    ASSERT_EQ(volume->GetIndexBufferCount(), 1);
    CVertexBuffer* out = volume->GetVertexBuffer(0);
    CIndexBuffer* indices = volume->GetIndexBuffer(0);
    EXPECT_EQ(out->GetFormat(), VF_POSITION_NORMAL);
    EXPECT_EQ(out->GetBubble()->pool->GetKind(), VP_STATIC);
    EXPECT_EQ(out->GetVertexCount(), 24);
    EXPECT_EQ(indices->GetIndexCount(), 108);
    EXPECT_EQ(volume->GetMemorySize(), 24 * 24 + 108 * 2);

    // Every vertex carries its face's normal, and 24 of the 36 triangles have no area.
    ASSERT_TRUE(out->Lock(LOCK_READ));
    ASSERT_TRUE(indices->Lock(LOCK_READ));
    int flat = 0;
    for (int t = 0; t < 36; ++t)
    {
        vector3 p[3], n[3];
        for (int k = 0; k < 3; ++k)
        {
            p[k] = out->GetPosition(indices->GetIndex(3 * t + k));
            n[k] = out->GetNormal(indices->GetIndex(3 * t + k));
        }
        if (CrossProduct(p[1] - p[0], p[2] - p[0]).len() == 0.0f)
            ++flat;
        else
            EXPECT_TRUE(n[0].Equals(n[1]) && n[1].Equals(n[2])) << t;
    }
    EXPECT_EQ(flat, 24);
    indices->Unlock();
    out->Unlock();

    StreamBinding binding;
    binding.entry[SB_POSITION] = VS_POSITION;
    binding.entry[SB_NORMAL] = VS_NORMAL;
    EXPECT_EQ(volume->Render(&binding), 36);
}

TEST_F(StaticShadowVolumeTest, StaticOpenQuadMakesNoVolume)
{
    Load(OpenQuad());
    Owned<CStaticShadowVolume> volume;
    EXPECT_FALSE(volume->Build(vb, ib, nullptr));
    EXPECT_TRUE(Warned()) << console.text;
    EXPECT_FALSE(volume->Build(nullptr, ib, nullptr));
}

TEST_F(StaticShadowVolumeTest, StaticVolumeBeyondSixteenBitVertexNumbersIsNotBuilt)
{
    // No two triangles of the jittered torus are coplanar, so each gets three vertices
    // of its own: 3 x 22,050 of them.
    Load(Torus(105, 105, 0.02f));
    Owned<CStaticShadowVolume> volume;
    EXPECT_FALSE(volume->Build(vb, ib, nullptr));
    EXPECT_TRUE(LogHas("Shadow Volume exceeded 0x10000 vertices.")) << console.text;
    EXPECT_TRUE(LogHas("Shadow Volume exceeded 0x10000 indices."));
    EXPECT_EQ(volume->GetVertexBufferCount(), 0);
    // The smooth torus is closed and small enough.
    device.ReleaseVertexBuffer(vb);
    device.ReleaseIndexBuffer(ib);
    Load(Torus(20, 12));
    Owned<CStaticShadowVolume> small;
    EXPECT_TRUE(small->Build(vb, ib, nullptr)) << console.text;
}

TEST_F(ShadowVolumeCPUTest, LongSilhouettesAreDrawnInBatchesOf16384Walls)
{
    // 5,500 flat closed pieces, each a triangle and its back face: all three edges of each
    // piece are on the silhouette of a light above them. They lie far outside the view,
    // so the draws cost no fill.
    MeshData mesh;
    const int pieces = 5500;
    for (int p = 0; p < pieces; ++p)
    {
        float x = 1000.0f + float(p % 100), y = float(p / 100);
        uint16_t base = uint16_t(mesh.positions.size());
        mesh.positions.insert(mesh.positions.end(),
                              {{x, y, 0}, {x + 0.5f, y, 0}, {x, y + 0.5f, 0}});
        for (int i : {0, 1, 2, 0, 2, 1})
            mesh.indices.push_back(uint16_t(base + i));
    }
    Load(mesh);
    Owned<CShadowVolumeCPU> volume;
    ASSERT_TRUE(volume->Build(vb, ib, nullptr));
    EXPECT_FALSE(Warned());
    ASSERT_EQ(volume->GetEdgeCount(), 3 * pieces);
    EXPECT_EQ(volume->GetSilhouetteVertexBuffer()->GetVertexCount(), 4 * 16384);
    LightAt(1050, 27, 10);
    volume->SetLight(&light);
    ASSERT_EQ(volume->GetSilhouetteCount(), 3 * pieces);
    GLRecorder gl;
    EXPECT_EQ(volume->Render(nullptr), 3 * pieces + 2 * pieces);
    std::vector<std::string> draws;
    for (const std::string& call : gl.Take())
        if (call.rfind("DrawElements(", 0) == 0)
            draws.push_back(call.substr(0, call.rfind(',')));
    const std::string quads = "DrawElements(" + std::to_string(GL_QUADS) + ",";
    const std::string tris = "DrawElements(" + std::to_string(GL_TRIANGLES) + ",";
    const std::string u16 = "," + std::to_string(GL_UNSIGNED_SHORT);
    EXPECT_EQ(draws,
              (std::vector<std::string>{quads + std::to_string(4 * 16384) + u16,
                                        quads + std::to_string(4 * (3 * pieces - 16384)) + u16,
                                        tris + std::to_string(3 * 2 * pieces) + u16}));
}

TEST_F(ShadowVolumeCPUTest, ALaterEdgeOfTheSameDirectionReplacesTheEarlier)
{
    // Triangles 0 and 1 both run 0 -> 1 (inconsistent winding) and do not match; the
    // map keeps triangle 1's entry, which triangle 2's edge 1 -> 0 then finds.
    Load({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0.5f, 0.5f, 1}},
          {0, 1, 2, 0, 1, 3, 1, 0, 4}});
    Owned<CShadowVolumeCPU> volume;
    ASSERT_TRUE(volume->Build(vb, ib, nullptr));
    EXPECT_TRUE(Warned());
    ASSERT_EQ(volume->GetEdgeCount(), 1);
    EXPECT_EQ(volume->GetEdge(0).triangle[0], 2);
    EXPECT_EQ(volume->GetEdge(0).triangle[1], 1);
    EXPECT_EQ(volume->GetEdge(0).start, 1);
    EXPECT_EQ(volume->GetEdge(0).end, 0);
}
