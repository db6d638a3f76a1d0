// Meshes on a live device: the record (round trip and bad input), look settings,
// reflections, level lookups, the light-mapped copy, light lists, shadow volumes,
// shared buffers of GPU-skinned meshes, owners and editor handles, and drawing.
#include "GeometryFixtures.h"
#include "TextureFixture.h"

#include "common/StoreBuffer.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/ShadowVolume.h"
#include "gfx/StaticShadowVolume.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"

#include <cmath>
#include <cstring>
#include <memory>

struct MeshLightRecord
{
    int id;
};

namespace
{
constexpr uint32_t kFormat = VF_POSITION_NORMAL | StreamBit(VS_TEXCOORD0); // 522

using Bytes8 = std::vector<uint8_t>;

struct StandInLight : CMeshLight
{
    std::vector<MeshLightRecord*> freeShadow, freeLight;
    void FreeShadowRecord(MeshLightRecord* r) override { freeShadow.push_back(r); }
    void FreeLightRecord(MeshLightRecord* r) override { freeLight.push_back(r); }
};

struct StandInOwner : CMeshOwner
{
    vector3 position{10, 20, 30};
    vector3 GetWorldPosition() const override { return position; }
    void GetWorldMatrix(matrix4& out) const override
    {
        out.SetIdentity();
        out.m[0][3] = position.x;
    }
    quaternion GetWorldRotation() const override { return quaternion(0, 1, 0, 0); }
};

class MeshFixture : public TextureGL
{
protected:
    void SetUp() override
    {
        TextureGL::SetUp();
        ResetVertexState();
    }
    void TearDown() override
    {
        meshes.clear();
        // Every buffer and record went back to the device.
        for (int kind = 0; kind < VP_KIND_COUNT; ++kind)
            EXPECT_TRUE(device.GetVertexPoolManager(kind)->GetPools().IsEmpty()) << kind;
        EXPECT_TRUE(device.GetIndexBuffers().IsEmpty());
        EXPECT_EQ(device.GetOcclusionQueryCount(), 0u);
        TextureGL::TearDown();
    }
    void ResetVertexState()
    {
        device.ResetStateCache();
        for (GLenum a : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
            glDisableClientState(a);
    }

    template <typename M = CMesh> M* Make()
    {
        meshes.emplace_back(new M);
        return static_cast<M*>(meshes.back().get());
    }

    // The cube's 24 corners with normals and coordinates; the first `indices` of its
    // 36 indices, split into sub-meshes of the given sizes, with light-map coordinates.
    template <typename M = CMesh>
    M* Build(int indices, std::vector<int> split, bool coords = true, int kind = IK_TRIANGLES)
    {
        const MeshData cube = Cube();
        M* mesh = Make<M>();
        CVertexBuffer* vb =
            device.CreateVertexBuffer(VP_STATIC, kFormat, int(cube.positions.size()));
        CIndexBuffer* ib = device.CreateIndexBuffer(kind, indices);
        EXPECT_TRUE(vb && ib);
        EXPECT_TRUE(vb->Lock(LOCK_WRITE));
        for (size_t i = 0; i < cube.positions.size(); ++i)
        {
            const vector3& p = cube.positions[i];
            vb->SetPosition(int(i), p);
            vb->SetNormal(int(i), p * 0.5f);
            vb->SetTexCoord(int(i), 0, vector2(p.x * 0.5f + 0.5f, p.y * 0.5f + 0.5f));
        }
        vb->Unlock();
        EXPECT_TRUE(ib->Lock(LOCK_WRITE));
        ib->SetData(cube.indices.data());
        ib->Unlock();
        mesh->SetBuffers(vb, ib);
        if (coords)
        {
            std::vector<float> uv;
            for (int i = 0; i < indices; ++i)
                uv.insert(uv.end(), {float(i) / 64.0f, 1.0f - float(i) / 64.0f});
            EXPECT_TRUE(mesh->SetLightmapCoords(uv.data(), indices));
        }
        int first = 0;
        for (int n : split)
        {
            CSubMesh* sub = mesh->CreateSubMesh();
            EXPECT_NE(sub, nullptr);
            sub->material.SetName(("part" + std::to_string(first)).c_str());
            sub->physicsType = 3;
            EXPECT_TRUE(sub->SetIndices(cube.indices.data() + first, n));
            first += n;
        }
        mesh->boundsMin = vector3(-1, -1, -1);
        mesh->boundsMax = vector3(1, 1, 1);
        return mesh;
    }

    static Bytes8 Record(CMesh* mesh)
    {
        CStoreBuffer out;
        EXPECT_TRUE(mesh->Save(&out));
        return Bytes8(out.GetData(), out.GetData() + out.GetLength());
    }
    static bool LoadInto(CMesh* mesh, const Bytes8& bytes)
    {
        CStoreBuffer in;
        if (!bytes.empty())
            in.WriteData(bytes.data(), int(bytes.size()));
        in.SetReadPos(0);
        return mesh->Load(&in);
    }
    static std::vector<uint16_t> Indices(CIndexBuffer* ib)
    {
        EXPECT_TRUE(ib->Lock(LOCK_READ));
        std::vector<uint16_t> out(ib->GetData(), ib->GetData() + ib->GetIndexCount());
        ib->Unlock();
        return out;
    }
    static void Put32(Bytes8& bytes, size_t at, int32_t value)
    {
        std::memcpy(&bytes[at], &value, 4);
    }

    // The mesh's active buffers, textured with set 0 (or 1) through a 2 x 2 checker.
    Bytes Draw(CMesh* mesh, int set)
    {
        ResetVertexState();
        GLuint texture = 0;
        const uint8_t checker[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, checker);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2, 2, -2, 2, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(30, 1, 1, 0);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        StreamBinding binding;
        binding.entry[SB_POSITION] = VS_POSITION;
        binding.entry[SB_TEXTURE_UNIT0] = VS_TEXCOORD0 + set;
        CVertexBuffer* vb = mesh->activeVertexBuffer;
        vb->GetBubble()->pool->Draw(vb->GetBubble(), mesh->activeIndexBuffer, &binding, 0, -1);
        Bytes pixels = ReadWindow();
        glDisable(GL_TEXTURE_2D);
        glDeleteTextures(1, &texture);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return pixels;
    }
    Bytes ReadWindow()
    {
        const int w = device.GetWidth(), h = device.GetHeight();
        Bytes pixels(size_t(w) * h * 3);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    std::vector<std::unique_ptr<CMesh>> meshes;
};

using CMeshTest = MeshFixture;
using CSubMeshTest = MeshFixture;
using CHWSkinnedMeshTest = MeshFixture;
using CModelMeshTest = MeshFixture;

TEST_F(CMeshTest, DefaultsOfTheThreeKinds)
{
    CMesh* world = Make<CMesh>();
    CModelMesh* model = Make<CModelMesh>();
    CHWSkinnedMesh* skinned = Make<CHWSkinnedMesh>();
    EXPECT_EQ(world->shadowMode, SHADOW_MAP);
    EXPECT_EQ(world->worldMesh, 1);
    EXPECT_EQ(world->transparency, 1.0f);
    EXPECT_EQ(world->reflectAtFinalStage, 1);
    EXPECT_EQ(world->GetReflectionBaseColor()[0], 0.6f);
    EXPECT_EQ(world->GetReflectionBaseColor()[3], 1.0f);
    EXPECT_EQ(model->shadowMode, SHADOW_VOLUME);
    EXPECT_EQ(model->worldMesh, 0);
    EXPECT_EQ(skinned->shadowMode, SHADOW_VOLUME);
    EXPECT_EQ(skinned->skinned, 1);
    EXPECT_EQ(skinned->sharesBuffers, 1);
    EXPECT_EQ(skinned->worldMesh, 0);
    // Each kind makes its own sub-mesh kind, with an occlusion record.
    EXPECT_NE(dynamic_cast<CModelSubMesh*>(model->CreateSubMesh()), nullptr);
    EXPECT_NE(dynamic_cast<CHWSkinnedSubMesh*>(skinned->CreateSubMesh()), nullptr);
    CSubMesh* sub = world->CreateSubMesh();
    EXPECT_EQ(sub->parent, world);
    EXPECT_NE(sub->occlusionQuery, nullptr);
    EXPECT_EQ(sub->occlusionQuery->lastResult, 1u);
    EXPECT_EQ(device.GetOcclusionQueryCount(), 3u);
}

TEST_F(CMeshTest, SavedAndLoadedGivesTheSameRecordBytes)
{
    CMesh* source = Build(36, {18, 12, 6});
    source->transparent = 1;
    source->SetTransparency(0.25f);
    source->SetAlphaTest(true);
    source->reflectAtFinalStage = 0;
    source->SetReflBaseColor(0.1f, 0.2f, 0.3f, 0.4f);
    source->lightmapped = 1;
    source->GetSubMesh(1)->unlit = 1;
    source->GetSubMesh(2)->fullBright = 1;
    const Bytes8 first = Record(source);
    // 56 bytes of header, 24 vertices of 8 floats, 36 indices, 36 coordinate pairs.
    ASSERT_GT(first.size(), size_t(56 + 24 * 32 + 8 + 72 + 4 + 288 + 4));

    CMesh* loaded = Make<CMesh>();
    ASSERT_TRUE(LoadInto(loaded, first)) << console.text;
    EXPECT_EQ(Record(loaded), first);
    EXPECT_EQ(loaded->GetSubMeshCount(), 3);
    EXPECT_EQ(loaded->activeVertexBuffer, loaded->vertexBuffer);
    EXPECT_EQ(loaded->activeIndexBuffer, loaded->indexBuffer);
    EXPECT_EQ(loaded->GetSubMesh(1)->activeIndexBuffer, loaded->GetSubMesh(1)->indexBuffer);
    EXPECT_EQ(loaded->GetSubMesh(2)->fullBright, 1);
    EXPECT_STREQ(loaded->GetSubMesh(2)->material.GetName(), "part30");
    EXPECT_EQ(loaded->shadowVolume, nullptr) << "shadow mode 2 builds no volume";
    // Loading again into the same mesh replaces what it had.
    ASSERT_TRUE(LoadInto(loaded, first));
    EXPECT_EQ(loaded->GetSubMeshCount(), 3);
}

TEST_F(CMeshTest, TransparencyIsClamped)
{
    CMesh* mesh = Make<CMesh>();
    const float cases[][2] = {{-0.5f, 0.0f}, {2.0f, 1.0f}, {0.5f, 0.5f}, {NAN, 0.0f}};
    for (const auto& c : cases)
    {
        mesh->SetTransparency(c[0]);
        EXPECT_EQ(mesh->transparency, c[1]) << c[0];
    }
}

TEST_F(CMeshTest, ReflectionsOnTwiceMakeOneTextureAndOffReleasesIt)
{
    Run("set r_reflections_rtsize 128");
    CMesh* mesh = Make<CMesh>();
    CMesh* other = Make<CMesh>();
    mesh->SetReflection(true);
    mesh->SetReflection(true);
    ASSERT_NE(mesh->reflectionTexture, nullptr);
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 1);
    EXPECT_EQ(mesh->reflectionTexture->width, 128);
    EXPECT_STREQ(mesh->reflectionTexture->GetName(), "reflectionstex");
    EXPECT_EQ(mesh->reflectionTexture->fixedFilters, 1);
    EXPECT_EQ(Parameter(mesh->reflectionTexture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    // A second mesh gets a texture of its own, not the first one found by name.
    other->SetReflection(true);
    EXPECT_NE(other->reflectionTexture, mesh->reflectionTexture);
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 2);
    mesh->SetReflection(false);
    other->SetReflection(false);
    EXPECT_EQ(mesh->reflectionTexture, nullptr);
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 0);
}

TEST_F(CMeshTest, LevelLookupsGiveTheActiveIndexBuffer)
{
    CMesh* mesh = Build(36, {36});
    CSubMesh* sub = mesh->GetSubMesh(0);
    for (int level : {-1, 0, 1, 5})
    {
        EXPECT_EQ(mesh->GetLODIndexBuffer(level), mesh->activeIndexBuffer) << level;
        EXPECT_EQ(sub->GetLODIndexBuffer(level), sub->activeIndexBuffer) << level;
    }
    // With two levels listed: -1 the last, 1 and 2 themselves, 0 and 3 the active one.
    CIndexBuffer* a = device.CreateIndexBuffer(IK_TRIANGLES, 3);
    CIndexBuffer* b = device.CreateIndexBuffer(IK_TRIANGLES, 3);
    mesh->lodIndexBuffers.Push(a);
    mesh->lodIndexBuffers.Push(b);
    const std::pair<int, CIndexBuffer*> cases[] = {
        {-1, b}, {0, mesh->activeIndexBuffer}, {1, a}, {2, b}, {3, mesh->activeIndexBuffer}};
    for (const auto& c : cases)
        EXPECT_EQ(mesh->GetLODIndexBuffer(c.first), c.second) << c.first;
    // A request that does not keep levels drops them.
    mesh->GenerateLODs(3, 0.5f, false);
    EXPECT_EQ(mesh->lodIndexBuffers.GetCount(), 0);
    EXPECT_EQ(mesh->lodLevels, 3);
}

TEST_F(CMeshTest, LightmappingDrawsTheUnweldedCopy)
{
    CMesh* mesh = Build(30, {18, 12});
    mesh->lightmapped = 1;
    Run("set r_lightmapping 1");
    mesh->UpdateLightmapping();
    ASSERT_NE(mesh->lightmapVertexBuffer, nullptr);
    EXPECT_EQ(mesh->activeVertexBuffer, mesh->lightmapVertexBuffer);
    EXPECT_EQ(mesh->activeIndexBuffer, mesh->lightmapIndexBuffer);
    EXPECT_EQ(mesh->activeVertexBuffer->GetVertexCount(), 30);
    EXPECT_EQ(mesh->activeVertexBuffer->GetFormat(), uint32_t(VF_LIGHTMAPPED));
    std::vector<uint16_t> identity(30);
    for (int i = 0; i < 30; ++i)
        identity[i] = uint16_t(i);
    EXPECT_EQ(Indices(mesh->activeIndexBuffer), identity);
    CSubMesh* second = mesh->GetSubMesh(1);
    EXPECT_EQ(second->activeIndexBuffer, second->lightmapIndexBuffer);
    EXPECT_EQ(Indices(second->activeIndexBuffer),
              std::vector<uint16_t>(identity.begin() + 18, identity.end()));

    // Copy vertex i is own vertex (own index i) with light-map coordinate i in set 1.
    const std::vector<uint16_t> own = Indices(mesh->indexBuffer);
    CVertexBuffer* copy = mesh->lightmapVertexBuffer;
    ASSERT_TRUE(mesh->vertexBuffer->Lock(LOCK_READ));
    std::vector<vector3> positions;
    std::vector<vector2> sets0;
    for (int i = 0; i < 30; ++i)
    {
        positions.push_back(mesh->vertexBuffer->GetPosition(own[i]));
        sets0.push_back(mesh->vertexBuffer->GetTexCoord(own[i], 0));
    }
    mesh->vertexBuffer->Unlock();
    ASSERT_TRUE(copy->Lock(LOCK_READ));
    for (int i = 0; i < 30; ++i)
    {
        EXPECT_EQ(copy->GetPosition(i), positions[i]) << i;
        EXPECT_EQ(copy->GetTexCoord(i, 0), sets0[i]) << i;
        EXPECT_EQ(copy->GetTexCoord(i, 1), vector2(i / 64.0f, 1.0f - i / 64.0f)) << i;
    }
    copy->Unlock();

    Run("set r_lightmapping 0");
    mesh->UpdateLightmapping();
    EXPECT_EQ(mesh->lightmapVertexBuffer, nullptr);
    EXPECT_EQ(mesh->activeVertexBuffer, mesh->vertexBuffer);
    EXPECT_EQ(second->activeIndexBuffer, second->indexBuffer);
    EXPECT_EQ(second->lightmapIndexBuffer, nullptr);
}

TEST_F(CMeshTest, CopiesThatCannotBeMadeKeepTheOwnBuffers)
{
    Run("set r_lightmapping 1");
    // Sub-meshes holding more indices than the mesh would draw past the copy.
    CMesh* mesh = Build(18, {18, 12});
    mesh->lightmapped = 1;
    mesh->UpdateLightmapping();
    EXPECT_EQ(mesh->lightmapVertexBuffer, nullptr);
    EXPECT_EQ(mesh->activeVertexBuffer, mesh->vertexBuffer);
    EXPECT_EQ(mesh->GetSubMesh(1)->activeIndexBuffer, mesh->GetSubMesh(1)->indexBuffer);
    // Vertices without positions give no copy.
    CMesh* normalsOnly = Make<CMesh>();
    normalsOnly->SetBuffers(device.CreateVertexBuffer(VP_STATIC, StreamBit(VS_NORMAL), 3),
                            device.CreateIndexBuffer(IK_TRIANGLES, 3));
    const float uv[6] = {0, 0, 1, 0, 0, 1};
    ASSERT_TRUE(normalsOnly->SetLightmapCoords(uv, 3));
    normalsOnly->lightmapped = 1;
    normalsOnly->UpdateLightmapping();
    EXPECT_EQ(normalsOnly->lightmapVertexBuffer, nullptr);
    EXPECT_EQ(normalsOnly->activeVertexBuffer, normalsOnly->vertexBuffer);
    // UseLightmapBuffers needs the flag and coordinates.
    CMesh* plain = Build(12, {12}, false);
    plain->lightmapped = 1;
    plain->UseLightmapBuffers();
    EXPECT_EQ(plain->lightmapVertexBuffer, nullptr);
}

TEST_F(CMeshTest, WeakestLightsAndReplacedRecordsGoBack)
{
    CMesh* mesh = Make<CMesh>();
    StandInLight strong, weak, newcomer;
    MeshLightRecord records[10] = {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}};
    for (float influence : {1.0f, 1.5f, 2.0f})
        mesh->AddLight(&strong, influence, &records[0]);
    EXPECT_EQ(mesh->FindWeakestLight(), -1);
    mesh->AddLight(&weak, 0.5f, &records[1]);
    mesh->AddLight(&weak, 0.25f, &records[2]);
    mesh->AddLight(&weak, 0.25f, &records[3]);
    EXPECT_EQ(mesh->FindWeakestLight(), 4) << "the first of equal weakest";
    mesh->ReplaceLight(4, &newcomer, 0.75f, &records[4]);
    EXPECT_EQ(weak.freeLight, std::vector<MeshLightRecord*>{&records[2]});
    EXPECT_TRUE(weak.freeShadow.empty());
    EXPECT_EQ(mesh->lightList.entries[4].light, &newcomer);
    EXPECT_EQ(mesh->lightList.entries[4].record, &records[4]);
    EXPECT_EQ(mesh->FindWeakestLight(), 5);

    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(mesh->AddShadowLight(&weak, 0.1f * float(i + 1), &records[i])) << i;
    EXPECT_FALSE(mesh->AddShadowLight(&weak, 0.01f, &records[8])) << "eight at most";
    EXPECT_EQ(mesh->FindWeakestShadowLight(), 0);
    mesh->ReplaceShadowLight(0, &strong, 3.0f, &records[9]);
    EXPECT_EQ(weak.freeShadow, std::vector<MeshLightRecord*>{&records[0]});
    EXPECT_EQ(mesh->FindWeakestShadowLight(), 1);
    mesh->ResetTime(0.0f);
    EXPECT_EQ(mesh->lightList.count, 0);
    EXPECT_EQ(mesh->shadowLightList.count, 0);
}

TEST_F(CMeshTest, ShadowVolumeKindsAndTheFailedBuild)
{
    // A moving mesh gets the CPU volume, a still one the static volume.
    for (int moving : {1, 0})
    {
        CMesh* mesh = Build(36, {36}, false);
        mesh->moving = moving;
        mesh->SetShadowMode(SHADOW_VOLUME);
        ASSERT_NE(mesh->shadowVolume, nullptr) << moving;
        EXPECT_EQ(dynamic_cast<CShadowVolumeCPU*>(mesh->shadowVolume) != nullptr, moving == 1);
        EXPECT_NE(dynamic_cast<CStaticShadowVolume*>(mesh->shadowVolume) != nullptr, moving == 1);
        mesh->SetShadowMode(SHADOW_MAP);
        EXPECT_EQ(mesh->shadowVolume, nullptr);
    }
    // A strip cannot be built into a volume: said on the console, mode 1 kept, no volume.
    CMesh* strip = Build(36, {}, false, IK_TRIANGLE_STRIP);
    console.text.clear();
    strip->SetShadowMode(SHADOW_VOLUME);
    EXPECT_NE(console.text.find("Failed to create shadow volume for mesh\n"), std::string::npos)
        << console.text;
    EXPECT_EQ(strip->shadowMode, SHADOW_VOLUME);
    EXPECT_EQ(strip->shadowVolume, nullptr);
    // The same through a record whose shadow mode is 1.
    Bytes8 record = Record(strip);
    Put32(record, 0, SHADOW_VOLUME);
    CMesh* loaded = Make<CMesh>();
    console.text.clear();
    ASSERT_TRUE(LoadInto(loaded, record));
    EXPECT_NE(console.text.find("Failed to create shadow volume for mesh\n"), std::string::npos);
    EXPECT_EQ(loaded->shadowMode, SHADOW_VOLUME);
    EXPECT_EQ(loaded->shadowVolume, nullptr);
}

TEST_F(CHWSkinnedMeshTest, ClearLeavesTheSharedBuffers)
{
    CVertexBuffer* vb = device.CreateVertexBuffer(VP_STATIC, VF_GPU_SKINNED, 8);
    CIndexBuffer* ib = device.CreateIndexBuffer(IK_TRIANGLES, 6);
    ASSERT_TRUE(vb && ib);
    CHWSkinnedMesh* mesh = Make<CHWSkinnedMesh>();
    mesh->SetBuffers(vb, ib);
    mesh->firstIndex = 3;
    CSubMesh* sub = mesh->CreateSubMesh();
    sub->sharesBuffers = 1;
    sub->indexBuffer = sub->activeIndexBuffer = ib;
    EXPECT_EQ(sub->GetLODIndexBuffer(2), ib);
    mesh->SetShadowMode(SHADOW_NONE);
    mesh->SetShadowMode(SHADOW_VOLUME);
    EXPECT_EQ(mesh->shadowVolume, nullptr) << "no owner with a hardware model to build from";
    mesh->Clear();
    EXPECT_EQ(mesh->vertexBuffer, nullptr);
    EXPECT_EQ(mesh->GetSubMeshCount(), 0);
    // The model's buffers are still whole and listed.
    EXPECT_EQ(device.GetIndexBuffers().GetCount(), 1);
    EXPECT_TRUE(vb->Lock(LOCK_READ));
    vb->Unlock();
    EXPECT_TRUE(ib->Lock(LOCK_READ));
    ib->Unlock();
    device.ReleaseVertexBuffer(vb);
    device.ReleaseIndexBuffer(ib);
}

TEST_F(CModelMeshTest, ClearReleasesEverythingItOwns)
{
    CModelMesh* mesh = Build<CModelMesh>(36, {24, 12});
    static_cast<CModelSubMesh*>(mesh->GetSubMesh(0))->vertexBuffer =
        device.CreateVertexBuffer(VP_DYNAMIC, VF_POSITION, 4);
    mesh->lightmapped = 1;
    Run("set r_lightmapping 1");
    mesh->UpdateLightmapping();
    mesh->SetShadowMode(SHADOW_NONE);
    mesh->SetShadowMode(SHADOW_VOLUME);
    mesh->SetReflection(true);
    mesh->texturePacker.AddRect(4, 4);
    EXPECT_NE(mesh->shadowVolume, nullptr);
    mesh->Clear();
    EXPECT_EQ(mesh->texturePacker.GetCount(), 0);
    EXPECT_EQ(mesh->lightmapCoords, nullptr);
    EXPECT_EQ(mesh->shadowVolume, nullptr);
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 0);
    // The fixture's tear-down finds no buffer and no occlusion record left.
}

TEST_F(CMeshTest, OwnerAndEditorHandles)
{
    CMesh* mesh = Make<CMesh>();
    mesh->boundsMin = vector3(-1, -2, -3);
    mesh->boundsMax = vector3(1, 2, 3);
    matrix4 m;
    m.m[0][1] = 5;
    mesh->GetWorldMatrix(m);
    EXPECT_EQ(m.m[0][1], 0.0f);
    EXPECT_EQ(mesh->GetWorldRotation().w, 1.0f);
    EXPECT_EQ(mesh->GetWorldPosition(), vector3(0, 0, 0));
    StandInOwner owner;
    mesh->owner = &owner;
    CBBox box;
    mesh->GetWorldBBox(box);
    EXPECT_EQ(box.min, vector3(9, 18, 27));
    EXPECT_EQ(box.max, vector3(11, 22, 33));
    mesh->GetWorldMatrix(m);
    EXPECT_EQ(m.m[0][3], 10.0f);
    EXPECT_EQ(mesh->GetWorldRotation().x, 1.0f);

    // Without the editor's hooks no handle is made.
    mesh->CreateEditorHandle();
    EXPECT_EQ(mesh->GetEditorId(), 0);
    // Static for the capture-less hooks: a run of its own each time the test runs.
    static int counter;
    static std::vector<SelHandle*> freed;
    counter = 0;
    freed.clear();
    MeshEditorHooks hooks;
    hooks.createSelHandle = [](int kind, void* o) { return new SelHandle{++counter, o, kind}; };
    hooks.freeSelHandle = [](SelHandle* h)
    {
        freed.push_back(h);
        delete h;
    };
    CMesh::SetEditorHooks(hooks);
    mesh->CreateEditorHandle();
    mesh->CreateEditorHandle();
    CSubMesh* sub = mesh->CreateSubMesh();
    EXPECT_EQ(mesh->GetEditorId(), 1) << "one handle only";
    EXPECT_EQ(mesh->selHandle->kind, SELHANDLE_MESH);
    EXPECT_EQ(sub->GetEditorId(), 2);
    EXPECT_EQ(sub->selHandle->kind, SELHANDLE_SUBMESH);
    EXPECT_EQ(sub->selHandle->owner, sub);
    mesh->Clear();
    CMesh::SetEditorHooks(MeshEditorHooks());
    EXPECT_EQ(freed.size(), 2u);
    EXPECT_EQ(mesh->GetEditorId(), 0);
}

TEST_F(CMeshTest, LoadedMeshDrawsTheSamePixelsOwnAndLightmapped)
{
    CMesh* source = Build(36, {30, 6});
    source->lightmapped = 1;
    CMesh* loaded = Make<CMesh>();
    ASSERT_TRUE(LoadInto(loaded, Record(source)));
    const Bytes own = Draw(source, 0);
    size_t lit = 0;
    for (size_t i = 0; i < own.size(); i += 3)
        lit += own[i] || own[i + 1] || own[i + 2];
    ASSERT_GT(lit, 1000u) << "the cube covers part of the window";
    EXPECT_TRUE(Draw(loaded, 0) == own);

    Run("set r_lightmapping 1");
    source->UpdateLightmapping();
    loaded->UpdateLightmapping();
    ASSERT_EQ(loaded->activeVertexBuffer, loaded->lightmapVertexBuffer);
    EXPECT_TRUE(Draw(loaded, 0) == own) << "the copy draws what the welded mesh drew";
    EXPECT_TRUE(Draw(loaded, 1) == Draw(source, 1));
}

// ---- Bad records

class CMeshRecordTest : public MeshFixture
{
protected:
    void ExpectRefused(const Bytes8& bytes, const std::string& why)
    {
        CMesh* mesh = Make<CMesh>();
        EXPECT_FALSE(LoadInto(mesh, bytes)) << why;
        EXPECT_EQ(mesh->vertexBuffer, nullptr) << why;
        EXPECT_EQ(mesh->indexBuffer, nullptr) << why;
        EXPECT_EQ(mesh->GetSubMeshCount(), 0) << why;
        EXPECT_EQ(mesh->lightmapCoords, nullptr) << why;
        meshes.pop_back();
    }
};

TEST_F(CMeshRecordTest, CutAtEveryByte)
{
    CMesh* source = Build(12, {6, 6});
    const Bytes8 record = Record(source);
    for (size_t n = 0; n < record.size(); ++n)
        ExpectRefused(Bytes8(record.begin(), record.begin() + n), "cut at " + std::to_string(n));
    CMesh* whole = Make<CMesh>();
    EXPECT_TRUE(LoadInto(whole, record));
}

TEST_F(CMeshRecordTest, BadFieldsFailTheLoad)
{
    CMesh* source = Build(12, {12});
    const Bytes8 good = Record(source);
    // Offsets: usage 56, format 60, vertex count 64, vertices 68 (24 x 32 bytes), index
    // kind 836, index count 840, indices 844, coordinate count 868, sub-mesh count 968.
    const size_t kIndices = 68 + 24 * 32 + 8;
    const size_t kCoords = kIndices + 12 * 2;
    const size_t kSubs = kCoords + 4 + 12 * 8;
    int32_t check = 0;
    std::memcpy(&check, &good[kCoords], 4);
    ASSERT_EQ(check, 12) << "layout as assumed";
    std::memcpy(&check, &good[kSubs], 4);
    ASSERT_EQ(check, 1);

    struct Case
    {
        const char* why;
        size_t at;
        int32_t value;
    } cases[] = {
        {"shadow mode 3", 0, 3},
        {"usage kind 3", 56, 3},
        {"usage kind -1", 56, -1},
        {"format bit 0", 60, int32_t(kFormat | 1u)},
        {"format bit 19", 60, int32_t(kFormat | (1u << 19))},
        {"format 0", 60, 0},
        {"vertex count -1", 64, -1},
        {"vertex count huge", 64, 0x7fffffff},
        {"index kind 7", kIndices - 8, 7},
        {"index count -1", kIndices - 4, -1},
        {"index count huge", kIndices - 4, 0x40000000},
        {"coordinate count 1", kCoords, 1},
        {"coordinate count -1", kCoords, -1},
        {"sub-mesh count -1", kSubs, -1},
        {"sub-mesh count huge", kSubs, 0x7fffffff},
    };
    for (const Case& c : cases)
    {
        Bytes8 bad = good;
        Put32(bad, c.at, c.value);
        ExpectRefused(bad, c.why);
    }
    // An index of the vertex count, in the mesh's and in a sub-mesh's indices.
    Bytes8 bad = good;
    const uint16_t beyond = 24;
    std::memcpy(&bad[kIndices + 2], &beyond, 2);
    ExpectRefused(bad, "mesh index 24");
    bad = good;
    std::memcpy(&bad[bad.size() - 2], &beyond, 2);
    ExpectRefused(bad, "sub-mesh index 24");
    EXPECT_NE(console.text.find("Bad mesh record: index beyond the vertices"), std::string::npos);
}
} // namespace
