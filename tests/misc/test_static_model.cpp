// Model mesh records, mesh properties, static and keyframe models, and the collision
// mesh file of a static model.
#include "ModelFixture.h"

#include "gfx/Material.h"
#include "gfx/StaticShadowVolume.h"
#include "gfx/VertexBuffer.h"
#include "misc/CollisionMesh.h"

#include <lib3ds/file.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
std::string Smdl(const std::string& body, uint32_t version = 1)
{
    CStoreBuffer b;
    b.WriteData("SMDL", 4);
    b.WriteLong(int32_t(version));
    b.WriteData(body.data(), int(body.size()));
    return std::string(reinterpret_cast<const char*>(b.GetData()), size_t(b.GetLength()));
}
} // namespace

TEST(CModelMeshProperties, RecordRoundTripAndTheFileDecidesTheSubMeshCount)
{
    CModelMeshProperties written;
    written.shadowMode = 2;
    written.transparent = 1;
    written.transparency = 0.25f;
    written.alphaTest = 1;
    ASSERT_TRUE(written.InitSubMeshes(2));
    written.GetSubMesh(1)->unlit = 1;
    written.GetSubMesh(1)->fullBright = 1;
    CStoreBuffer buffer;
    ASSERT_TRUE(written.Write(&buffer));
    EXPECT_EQ(buffer.GetLength(), 14 + 2 * 2);

    CModelMeshProperties read;
    ASSERT_TRUE(read.InitSubMeshes(5));
    buffer.SetReadPos(0);
    ASSERT_TRUE(read.Read(&buffer));
    EXPECT_EQ(read.shadowMode, 2);
    EXPECT_EQ(read.transparent, 1);
    EXPECT_FLOAT_EQ(read.transparency, 0.25f);
    EXPECT_EQ(read.alphaTest, 1);
    ASSERT_EQ(read.GetSubMeshCount(), 2);
    EXPECT_EQ(read.GetSubMesh(0)->unlit, 0);
    EXPECT_EQ(read.GetSubMesh(1)->fullBright, 1);

    // Count 0: no sub-mesh records, whatever was there.
    CStoreBuffer zero;
    zero.WriteLong(1), zero.WriteByte(0), zero.WriteFloat(1.0f), zero.WriteByte(0),
        zero.WriteLong(0);
    ASSERT_TRUE(read.Read(&zero));
    EXPECT_EQ(read.GetSubMeshCount(), 0);

    // A count beyond the bytes left is refused before anything is made.
    CStoreBuffer huge;
    huge.WriteLong(1), huge.WriteByte(0), huge.WriteFloat(1.0f), huge.WriteByte(0),
        huge.WriteLong(0x7fffffff);
    EXPECT_FALSE(read.Read(&huge));
}

TEST(CMDLMesh, SetTransparencyClamps)
{
    struct Case
    {
        float in, out;
    } cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.3f, 0.3f}, {std::nanf(""), 0.0f}};
    CMDLMesh mesh;
    for (const Case& c : cases)
    {
        mesh.SetTransparency(c.in);
        EXPECT_FLOAT_EQ(mesh.transparency, c.out) << c.in;
    }
}

TEST(CMDLMesh, RecordRoundTripAndBadRecords)
{
    std::unique_ptr<CSMDLMesh> mesh(MakeQuadMesh(1, 0));
    CStoreBuffer buffer;
    ASSERT_TRUE(mesh->Save(&buffer));
    const std::string bytes(reinterpret_cast<const char*>(buffer.GetData()),
                            size_t(buffer.GetLength()));

    CMDLMesh read;
    buffer.SetReadPos(0);
    ASSERT_EQ(read.Read(&buffer), RECORD_OK);
    EXPECT_EQ(read.vertexCount, 4);
    EXPECT_EQ(read.indexCount, 6);
    ASSERT_EQ(read.GetSubMeshCount(), 1);
    EXPECT_EQ(read.GetSubMesh(0)->unlit, 1);
    EXPECT_FLOAT_EQ(read.transparency, 0.5f);
    EXPECT_EQ(read.GetSubMesh(1), nullptr);
    EXPECT_EQ(std::memcmp(read.positions, mesh->positions, 48), 0);

    // Offsets: vertex count 0, indices from 4 + 80 + 4 = 88, sub-mesh count at 100,
    // the sub-mesh's material at 104, its count at 108, its indices from 112.
    struct Case
    {
        const char* what;
        size_t offset;
        uint8_t value;
        ModelRecordResult result;
    } cases[] = {
        {"mesh index beyond the vertices", 88, 4, RECORD_BAD},
        {"sub-mesh index beyond the vertices", 112, 9, RECORD_BAD},
        {"negative vertex count", 3, 0x80, RECORD_BAD},
        {"vertex count larger than the data", 1, 0x10, RECORD_SHORT},
        {"material index below -1", 107, 0x80, RECORD_BAD},
        {"sub-mesh count larger than the data", 101, 0x10, RECORD_SHORT},
    };
    for (const Case& c : cases)
    {
        std::string changed = bytes;
        changed[c.offset] = char(c.value);
        CStoreBuffer in;
        in.WriteData(changed.data(), int(changed.size()));
        in.SetReadPos(0);
        EXPECT_EQ(read.Read(&in), c.result) << c.what;
        EXPECT_EQ(read.vertexCount, 0) << c.what;
        EXPECT_EQ(read.GetSubMeshCount(), 0) << c.what;
    }
    // Every cut of the record is short, never bad.
    for (size_t n = 0; n < bytes.size(); ++n)
    {
        CStoreBuffer in;
        in.WriteData(bytes.data(), int(n));
        in.SetReadPos(0);
        EXPECT_EQ(read.Read(&in), RECORD_SHORT) << n;
    }
}

using StaticModels = ModelFixture;

TEST_F(StaticModels, SaveLoadSaveGivesTheSameBytesAndTheManagerSharesTheModel)
{
    CStaticModelResource model;
    model.meshes.Push(MakeQuadMesh(2, 0));
    model.meshes.Push(MakeTetraMesh());
    auto* material = new CMaterial;
    material->SetName("brick");
    material->SetTextureLayer(0, TK_Texture2D, "brick.png", "Base Texture", 0, 0, 0);
    model.materials.Push(material);
    model.loaded = 1;
    const std::string path = ModelsPath("crate.smdl");
    ASSERT_TRUE(model.Save(path.c_str()));
    const std::string first = dir.ReadFile("models/crate.smdl");

    auto* loaded = static_cast<CStaticModelResource*>(manager.LoadStaticModel(nullptr, "crate", 0));
    ASSERT_NE(loaded, nullptr) << console.text;
    EXPECT_EQ(manager.LoadStaticModel(nullptr, "CRATE.smdl", 0), loaded);
    EXPECT_EQ(loaded->refCount, 2);
    ASSERT_EQ(loaded->GetMeshCount(), 2);
    EXPECT_EQ(loaded->GetMesh(2), nullptr);
    ASSERT_EQ(loaded->GetNumMaterials(), 1);
    EXPECT_STREQ(loaded->GetMaterialName(0), "brick");
    EXPECT_EQ(loaded->GetMaterialName(-1), nullptr);
    EXPECT_EQ(loaded->GetMaterialName(1), nullptr);
    EXPECT_EQ(loaded->EditMaterial(1), nullptr);
    // Buffers: position, normal, tangent, binormal and one set; the shadow-casting mesh
    // got its static volume.
    CMDLMesh* mesh = loaded->GetMesh(0);
    ASSERT_NE(mesh->vertexBuffer, nullptr);
    EXPECT_EQ(mesh->vertexBuffer->GetFormat(), uint32_t(VF_TANGENT_BINORMAL));
    ASSERT_TRUE(mesh->vertexBuffer->Lock(LOCK_READ));
    EXPECT_FLOAT_EQ(mesh->vertexBuffer->GetPosition(5).x, 3.0f);
    EXPECT_NEAR(mesh->vertexBuffer->GetNormal(0).z, 1.0f, 1e-5);
    mesh->vertexBuffer->Unlock();
    EXPECT_EQ(mesh->shadowVolume, nullptr);
    EXPECT_NE(dynamic_cast<CStaticShadowVolume*>(loaded->GetMesh(1)->shadowVolume), nullptr);
    EXPECT_EQ(loaded->GetMemorySize(), 8 * mesh->vertexBuffer->GetByteStride() + 12 * 2 +
                                           4 * loaded->GetMesh(1)->vertexBuffer->GetByteStride() +
                                           12 * 2 +
                                           loaded->GetMesh(1)->shadowVolume->GetMemorySize());

    ASSERT_TRUE(loaded->Save(nullptr));
    EXPECT_EQ(dir.ReadFile("models/crate.smdl"), first);
}

TEST_F(StaticModels, MovingOptionGivesCpuVolumesAndLightMappingNone)
{
    CStaticModelResource model;
    model.meshes.Push(MakeTetraMesh());
    model.loaded = 1;
    ASSERT_TRUE(model.Save(ModelsPath("prop.smdl").c_str()));
    auto* moving = static_cast<CModelResource*>(manager.LoadStaticModel(nullptr, "prop", 1));
    ASSERT_NE(moving, nullptr);
    EXPECT_NE(dynamic_cast<CShadowVolumeCPU*>(moving->GetMesh(0)->shadowVolume), nullptr);
    manager.DeleteAll();

    SetVar("r_lightmapping", "1");
    auto* lit = static_cast<CModelResource*>(manager.LoadStaticModel(nullptr, "prop", 0));
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(lit->GetMesh(0)->shadowVolume, nullptr);
}

// The tetrahedron's four faces split among materials light every vertex as the one-material
// mesh does: each vertex averages the faces of every sub-mesh that uses it.
TEST_F(StaticModels, NormalsOfSeveralMaterialsEqualTheOneMaterialNormals)
{
    auto normals = [](CSMDLMesh* mesh)
    {
        std::vector<vector3> out;
        EXPECT_TRUE(mesh->CreateBuffers());
        EXPECT_TRUE(mesh->vertexBuffer->Lock(LOCK_READ));
        for (int v = 0; v < mesh->vertexCount; ++v)
            out.push_back(mesh->vertexBuffer->GetNormal(v));
        mesh->vertexBuffer->Unlock();
        return out;
    };
    std::unique_ptr<CSMDLMesh> one(MakeTetraMesh());
    const std::vector<vector3> expected = normals(one.get());
    // Outward normals: the vertex at the origin looks down the diagonal.
    EXPECT_NEAR(expected[0].x, -1.0f / std::sqrt(3.0f), 1e-5);

    // Faces per sub-mesh, in order.
    const std::vector<std::vector<int>> splits[] = {
        {{0, 1}, {2, 3}},
        {{0}, {1, 2, 3}},
        {{0}, {1}, {2}, {3}},
    };
    for (const auto& split : splits)
    {
        std::unique_ptr<CSMDLMesh> mesh(MakeTetraMesh());
        const uint16_t* all = one->GetSubMesh(0)->indices;
        delete mesh->subMeshes[0];
        mesh->subMeshes.Free();
        for (size_t m = 0; m < split.size(); ++m)
        {
            CMDLSubMesh* sub = mesh->CreateSubMesh();
            sub->materialIndex = int(m);
            sub->indexCount = int(split[m].size()) * 3;
            sub->indices = new uint16_t[size_t(sub->indexCount)];
            for (size_t f = 0; f < split[m].size(); ++f)
                std::copy(all + 3 * split[m][f], all + 3 * split[m][f] + 3, sub->indices + 3 * f);
        }
        const std::vector<vector3> got = normals(mesh.get());
        for (int v = 0; v < 4; ++v)
            EXPECT_TRUE(got[v].isequal(expected[v], 1e-5f))
                << "faces of the first sub-mesh " << split[0].size() << ", of " << split.size()
                << ", vertex " << v << ": " << got[v].x << ' ' << got[v].y << ' ' << got[v].z;
    }
}

TEST_F(StaticModels, BadFilesFailWithAMessage)
{
    CStaticModelResource good;
    good.meshes.Push(MakeQuadMesh(1, 0));
    good.loaded = 1;
    CStoreBuffer body;
    ASSERT_TRUE(good.Save(ModelsPath("one.smdl").c_str()));
    const std::string one = dir.ReadFile("models/one.smdl");

    std::string badIndex = one;
    badIndex[12 + 88] = 7; // the mesh's first index, beyond its four vertices

    std::string emptyBody;
    {
        CStoreBuffer b;
        b.WriteLong(0), b.WriteLong(0);
        emptyBody.assign(reinterpret_cast<const char*>(b.GetData()), 8);
    }
    struct Case
    {
        const char* name;
        std::string bytes;
        bool loads;
        const char* message;
    } cases[] = {
        {"v2", Smdl(emptyBody, 2), false, "Invalid SMDL file format: '"},
        {"magic", "SMDX" + Smdl(emptyBody).substr(4), false, "Invalid SMDL file format: '"},
        {"tiny", "SM", false, "Invalid SMDL file format: '"},
        {"empty", Smdl(emptyBody), true, nullptr},
        {"badindex", badIndex, false, "Bad model mesh record: index beyond the vertices"},
        // The sub-mesh names material 0 and the file holds none.
        {"nomaterial", one.substr(0, one.size() - 4) + std::string(4, '\0'), false,
         "Bad material index in '"},
        {"cut", one.substr(0, 40), false, "Invalid SMDL file format: '"},
    };
    for (const Case& c : cases)
    {
        console.text.clear();
        dir.WriteFile(std::string("models/") + c.name + ".smdl", c.bytes);
        auto* model = static_cast<CModelResource*>(manager.LoadStaticModel(nullptr, c.name, 0));
        EXPECT_EQ(model != nullptr, c.loads) << c.name;
        if (c.message)
        {
            EXPECT_NE(console.text.find(c.message), std::string::npos) << c.name << console.text;
        }
        if (model)
        {
            EXPECT_EQ(model->GetMeshCount(), 0) << c.name;
        }
    }
    console.text.clear();
    EXPECT_EQ(manager.LoadStaticModel(nullptr, "missing", 0), nullptr);
    EXPECT_NE(console.text.find("Couldn't open file '"), std::string::npos);
}

TEST_F(StaticModels, CollisionMeshFileOfTheModel)
{
    CStaticModelResource model;
    model.meshes.Push(MakeQuadMesh(1, -1));
    ASSERT_TRUE(WriteCollisionMeshFile(ModelsPath("one.cm").c_str(), &model));
    const std::string one = dir.ReadFile("models/one.cm");
    ASSERT_EQ(one.size(), 80u);
    int32_t header[2];
    std::memcpy(header, one.data(), 8);
    EXPECT_EQ(header[0], 4);
    EXPECT_EQ(header[1], 6);

    model.meshes.Push(MakeQuadMesh(1, -1));
    ASSERT_TRUE(WriteCollisionMeshFile(ModelsPath("two.cm").c_str(), &model));
    const std::string two = dir.ReadFile("models/two.cm");
    ASSERT_EQ(two.size(), 8u + 8 * 12 + 12 * 4);
    int32_t last;
    std::memcpy(&last, two.data() + two.size() - 4, 4);
    EXPECT_EQ(last, 4 + 3); // the second mesh's index 3 after the first's four vertices
    EXPECT_FALSE(WriteCollisionMeshFile(dir.EngineJoin("nowhere\\x.cm").c_str(), &model));
}

using KeyframeModels = ModelFixture;

TEST_F(KeyframeModels, LoadWithoutAFileAndImport3DS)
{
    auto* model =
        static_cast<CKeyframeModelResource*>(manager.LoadKeyframeModel(nullptr, "runner"));
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->IsLoaded());
    EXPECT_TRUE(model->Save(nullptr));
    EXPECT_EQ(model->GetMemorySize(), 0);

    console.text.clear();
    EXPECT_FALSE(model->Import3DS());
    EXPECT_NE(console.text.find("Failed to import 'runner'.\n"), std::string::npos) << console.text;

    Lib3dsFile* scene = lib3ds_file_new();
    ASSERT_TRUE(lib3ds_file_save(scene, dir.Join("3dfiles/runner.3ds").c_str()));
    lib3ds_file_free(scene);
    EXPECT_TRUE(model->Import3DS());
    EXPECT_TRUE(model->IsLoaded());
}

TEST_F(StaticModels, ResourceStatisticsCountTheModelsMemory)
{
    CStaticModelResource model;
    model.meshes.Push(MakeQuadMesh(300, -1));
    ASSERT_TRUE(model.Save(ModelsPath("wall.smdl").c_str()));
    auto* loaded = static_cast<CModelResource*>(manager.LoadStaticModel(nullptr, "wall", 0));
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(manager.Init());
    console.text.clear();
    Run("resmgrstats");
    const std::string expected =
        "1 static models (" + std::to_string(loaded->GetMemorySize() / 1024) + " KB memory used)\n";
    EXPECT_GT(loaded->GetMemorySize(), 1024);
    EXPECT_NE(console.text.find(expected), std::string::npos) << console.text;
}
