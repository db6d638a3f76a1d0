// Mesh objects on a live device: the static mesh record (round trip, the sector name,
// records cut short and bad counts), properties, the triangle ray test, the material
// operations, and static and keyframe models built from in-memory resources.
#include "../gfx/DeviceFixture.h"

#include "common/StoreBuffer.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "misc/StaticModelResource.h"
#include "world/MeshObject.h"
#include "world/Model.h"
#include "world/ObjectProperties.h"

#include <cstring>
#include <string>

namespace
{
class MeshObjects : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        g_RenderDevice = &device;
    }
    void TearDown() override
    {
        g_RenderDevice = nullptr;
        DeviceFixture::TearDown();
    }

    // A unit square in the plane z = depth facing +z (two triangles), one sub-mesh.
    static CMesh* AddSquare(CMeshObject& object, float depth)
    {
        CMesh* mesh = object.CreateMesh();
        CVertexBuffer* vb = g_RenderDevice->CreateVertexBuffer(VP_STATIC, VF_POSITION_TEX, 4);
        CIndexBuffer* ib = g_RenderDevice->CreateIndexBuffer(IK_TRIANGLES, 6);
        EXPECT_TRUE(vb && ib && vb->Lock(LOCK_WRITE));
        const vector3 corners[4] = {{-1, -1, depth}, {1, -1, depth}, {1, 1, depth}, {-1, 1, depth}};
        for (int i = 0; i < 4; ++i)
            vb->SetPosition(i, corners[i]);
        vb->Unlock();
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(ib->Lock(LOCK_WRITE));
        ib->SetData(indices);
        ib->Unlock();
        mesh->SetBuffers(vb, ib);
        mesh->boundsMin = vector3(-1, -1, depth);
        mesh->boundsMax = vector3(1, 1, depth);
        CSubMesh* sub = mesh->CreateSubMesh();
        EXPECT_TRUE(sub && sub->SetIndices(indices, 6));
        return mesh;
    }

    static std::string Bytes(const CStoreBuffer& b)
    {
        return std::string(reinterpret_cast<const char*>(b.GetData()), size_t(b.GetLength()));
    }
};

// Suites by the class they test.
using CMeshObjectTest = MeshObjects;
using CStaticMeshTest = MeshObjects;
using CStaticModelTest = MeshObjects;
using CKeyframeModelTest = MeshObjects;

// Two quads in a row as a static model resource's mesh, sub-mesh material `material`.
CSMDLMesh* MakeResourceMesh(int material)
{
    auto* mesh = new CSMDLMesh;
    mesh->vertexCount = 4;
    mesh->indexCount = 6;
    mesh->positions = new float[12]{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    mesh->texCoords = new float[8]{0, 0, 1, 0, 1, 1, 0, 1};
    mesh->indices = new uint16_t[6]{0, 1, 2, 0, 2, 3};
    CMDLSubMesh* sub = mesh->CreateSubMesh();
    sub->materialIndex = material;
    sub->indexCount = 6;
    sub->indices = new uint16_t[6]{0, 1, 2, 0, 2, 3};
    sub->unlit = 1;
    for (int c = 0; c < 3; ++c)
        mesh->boundsMin[c] = 0, mesh->boundsMax[c] = 1;
    mesh->boundsMax[2] = 0;
    mesh->transparency = 0.5f;
    mesh->transparent = 1;
    mesh->alphaTest = 1;
    mesh->shadowMode = 0;
    return mesh;
}
} // namespace

TEST_F(CStaticMeshTest, RecordRoundTripAndEmptySectorName)
{
    CStaticMesh written;
    EXPECT_EQ(written.GetType(), WorldObj_StaticMesh);
    EXPECT_EQ(written.isStatic, 1);
    EXPECT_EQ(written.edRotateX + written.edRotateY + written.edRotateZ, 0);
    AddSquare(written, 0.0f);
    written.collideWithCamera = 1;
    written.render = 0;
    CStoreBuffer first;
    ASSERT_TRUE(written.Save(&first));
    // The empty sector name is one zero byte directly before the three switches.
    const std::string bytes = Bytes(first);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\0\1\1\0", 4));

    CStaticMesh read;
    first.SetReadPos(0);
    ASSERT_TRUE(read.Load(&first)) << console.text;
    EXPECT_EQ(read.GetMeshCount(), 1);
    EXPECT_EQ(read.GetMesh(0)->owner, static_cast<CMeshOwner*>(&read));
    EXPECT_STREQ(read.GetSectorName(), "");
    EXPECT_EQ(read.collideWithCamera, 1);
    EXPECT_EQ(read.collideWithEntities, 1);
    EXPECT_EQ(read.render, 0);
    CStoreBuffer second;
    ASSERT_TRUE(read.Save(&second));
    EXPECT_EQ(Bytes(second), bytes);

    // A sector name of more than 47 characters keeps 47.
    written.SetSectorName(std::string(60, 's').c_str());
    EXPECT_EQ(std::strlen(written.GetSectorName()), 47u);
    written.SetSectorName(nullptr);
    EXPECT_EQ(std::strlen(written.GetSectorName()), 47u);
    CStoreBuffer named;
    ASSERT_TRUE(written.Save(&named));
    CStaticMesh again;
    named.SetReadPos(0);
    ASSERT_TRUE(again.Load(&named));
    EXPECT_STREQ(again.GetSectorName(), written.GetSectorName());
}

TEST_F(CStaticMeshTest, LoadedMeshesKeepTheEditorsHandles)
{
    // Static for the capture-less hooks: a run of its own each time the test runs.
    static int made;
    static int freed;
    made = freed = 0;
    MeshEditorHooks hooks;
    hooks.createSelHandle = [](int kind, void* o) { return new SelHandle{++made, o, kind}; };
    hooks.freeSelHandle = [](SelHandle* h)
    {
        ++freed;
        delete h;
    };
    CMesh::SetEditorHooks(hooks);
    {
        CStaticMesh written;
        AddSquare(written, 0.0f);
        CStoreBuffer record;
        ASSERT_TRUE(written.Save(&record));
        CStaticMesh read;
        record.SetReadPos(0);
        ASSERT_TRUE(read.Load(&record)) << console.text;
        ASSERT_EQ(read.GetMeshCount(), 1);
        CMesh* mesh = read.GetMesh(0);
        ASSERT_NE(mesh->selHandle, nullptr) << "a click on the loaded mesh finds it";
        EXPECT_EQ(mesh->selHandle->kind, SELHANDLE_MESH);
        EXPECT_EQ(mesh->selHandle->owner, mesh);
        EXPECT_GT(mesh->GetEditorId(), written.GetMesh(0)->GetEditorId());
        ASSERT_EQ(mesh->GetSubMeshCount(), 1);
        EXPECT_NE(mesh->GetSubMesh(0)->GetEditorId(), 0);
    }
    CMesh::SetEditorHooks(MeshEditorHooks());
    EXPECT_EQ(freed, made) << "every handle is freed with its mesh";
}

TEST_F(CStaticMeshTest, RecordsCutShortOrWithBadCountsFail)
{
    CStaticMesh written;
    AddSquare(written, 0.0f);
    written.SetSectorName("hall");
    CStoreBuffer whole;
    ASSERT_TRUE(written.Save(&whole));
    const std::string bytes = Bytes(whole);
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        CStoreBuffer part;
        part.WriteData(bytes.data(), int(cut));
        part.SetReadPos(0);
        CStaticMesh read;
        EXPECT_FALSE(read.Load(&part)) << cut;
    }
    // The mesh count sits right after the display record.
    CStaticMesh probe;
    CStoreBuffer head;
    ASSERT_TRUE(probe.CRenderableObject::Save(&head));
    const size_t at = size_t(head.GetLength());
    for (int32_t count : {-1, int32_t(0x80000000), 1000000})
    {
        std::string changed = bytes;
        std::memcpy(&changed[at], &count, 4);
        CStoreBuffer bad;
        bad.WriteData(changed.data(), int(changed.size()));
        bad.SetReadPos(0);
        CStaticMesh read;
        EXPECT_FALSE(read.Load(&bad)) << count;
        EXPECT_EQ(read.GetMeshCount(), 0) << count;
    }
}

TEST_F(CStaticMeshTest, PropertiesAndThoseOfModels)
{
    CStaticMesh mesh;
    mesh.GetProperties(nullptr);
    mesh.SetProperties(nullptr, true);
    CObjectProperties list;
    mesh.GetProperties(&list);
    EXPECT_TRUE(list.IsValid("Collision", "CollideWithCamera"));
    EXPECT_TRUE(list.IsValid("Collision", "CollideWithEntities"));
    EXPECT_TRUE(list.IsValid("Display", "Render"));
    for (const char* name :
         {"bCastShadows", "bUnlit", "bFullBright", "bTransparent", "Transparency"})
        EXPECT_FALSE(list.IsValid("Display", name)) << name;

    CObjectProperties changes;
    mesh.GetProperties(&changes);
    changes.SetValB("Display", "Render", false);
    changes.SetValB("Collision", "CollideWithCamera", true);
    mesh.SetProperties(&changes, false);
    EXPECT_EQ(mesh.render, 0);
    EXPECT_EQ(mesh.collideWithCamera, 1);

    CStaticModel model;
    CObjectProperties modelList;
    model.GetProperties(&modelList);
    CObjectProperties base;
    static_cast<CWorldObject&>(model).CWorldObject::GetProperties(&base);
    EXPECT_EQ(modelList.GetPropertiesNum(), base.GetPropertiesNum());
    EXPECT_FALSE(modelList.IsValid("Display", "Transparency"));
}

TEST_F(CMeshObjectTest, IntersectRayKeepsTheNearestHit)
{
    CStaticMesh empty;
    const CSegment down(vector3(0, 0, 10), vector3(0, 0, -10));
    EXPECT_EQ(empty.IntersectRay(down), -1.0f);

    // Two squares facing +z at z = 0 and z = 5; the far one is made first.
    CStaticMesh object;
    AddSquare(object, 0.0f);
    AddSquare(object, 5.0f);
    // The segment runs from z = 10 to z = -10: z = 5 at 0.25, z = 0 at 0.5.
    EXPECT_NEAR(object.IntersectRay(down), 0.25f, 1e-6);
    // Past both squares, or from behind (back faces), nothing is hit.
    EXPECT_EQ(object.IntersectRay(CSegment(vector3(3, 0, 10), vector3(3, 0, -10))), -1.0f);
    EXPECT_EQ(object.IntersectRay(CSegment(vector3(0, 0, -10), vector3(0, 0, 10))), -1.0f);
    // The object's position moves its triangles.
    object.SetPosition(vector3(0, 0, -4));
    EXPECT_NEAR(object.IntersectRay(down), 0.45f, 1e-6);
    EXPECT_EQ(object.CountPolys(), 4);
}

TEST_F(CMeshObjectTest, MaterialOperationsReachEverySubMesh)
{
    CStaticMesh object;
    AddSquare(object, 0.0f);
    CMesh* second = AddSquare(object, 1.0f);
    second->CreateSubMesh();
    int materials = 0;
    auto each = [&object, &materials](auto check)
    {
        materials = 0;
        for (int i = 0; i < object.GetMeshCount(); ++i)
            for (int j = 0; j < object.GetMesh(i)->GetSubMeshCount(); ++j, ++materials)
                check(object.GetMesh(i)->GetSubMesh(j)->material);
    };
    object.SetMatTransIpolPaused(true);
    object.SetMatFinalRenderOnly(true);
    object.SetMatTransIpolEnabled(true);
    each(
        [](CMaterial& m)
        {
            EXPECT_EQ(m.transparencyPaused, 1);
            EXPECT_EQ(m.finalRenderOnly, 1);
            EXPECT_EQ(m.transparency, 1);
        });
    EXPECT_EQ(materials, 3);
    object.SetMatTransIpolPaused(false);
    each([](CMaterial& m) { EXPECT_EQ(m.transparencyPaused, 0); });
    // Materials without shaders: the technique call still answers true.
    EXPECT_TRUE(object.SetMatFinalRenderTechnique("final"));
    object.SetMatShaderConstIpolTime("c", 1.0f);
    object.SetMatShaderConstIpolTime(nullptr, 1.0f);
}

TEST_F(CMeshObjectTest, CreateMeshAndReset)
{
    CStaticMesh object;
    object.cpuShadowVolume = 1;
    const size_t queries = device.GetOcclusionQueryCount();
    CMesh* mesh = object.CreateMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->moving, 1);
    EXPECT_NE(mesh->occlusionQuery, nullptr);
    EXPECT_EQ(device.GetOcclusionQueryCount(), queries + 1);
    object.Reset();
    EXPECT_EQ(object.GetMeshCount(), 0);
    EXPECT_EQ(object.cpuShadowVolume, 0);
    EXPECT_EQ(device.GetOcclusionQueryCount(), queries);

    // Model meshes have no query record.
    CStaticModel model;
    CMesh* modelMesh = model.CreateMesh();
    ASSERT_NE(modelMesh, nullptr);
    EXPECT_EQ(modelMesh->occlusionQuery, nullptr);
    EXPECT_EQ(modelMesh->worldMesh, 0);
}

TEST_F(CStaticModelTest, BuiltFromAnInMemoryResource)
{
    CStaticModelResource resource;
    resource.refCount = 1;
    resource.unloadWhenUnreferenced = 0;
    ASSERT_TRUE(resource.meshes.Push(MakeResourceMesh(0)));
    ASSERT_TRUE(resource.meshes.Push(MakeResourceMesh(-1)));
    resource.meshes[1]->shadowMode = 1;
    for (int c = 0; c < 3; ++c)
        resource.meshes[1]->boundsMax[c] = 3;
    auto* material = new CMaterial;
    material->SetName("brick");
    ASSERT_TRUE(resource.materials.Push(material));
    ASSERT_TRUE(resource.CreateBuffers());

    CResourceManager manager;
    g_ResourceManager = &manager;
    {
        CStaticModel model;
        ASSERT_TRUE(model.CreateFromResource(&resource)) << console.text;
        EXPECT_EQ(model.GetModelResource(), &resource);
        ASSERT_EQ(model.GetMeshCount(), 2);
        CMesh* mesh = model.GetMesh(0);
        EXPECT_EQ(mesh->sharesBuffers, 1);
        EXPECT_EQ(mesh->activeVertexBuffer, resource.meshes[0]->vertexBuffer);
        EXPECT_EQ(mesh->activeIndexBuffer, resource.meshes[0]->indexBuffer);
        EXPECT_EQ(mesh->shadowMode, SHADOW_NONE);
        EXPECT_EQ(model.GetMesh(1)->shadowMode, SHADOW_VOLUME) << "the model mesh keeps its own";
        EXPECT_EQ(mesh->transparent, 1);
        EXPECT_FLOAT_EQ(mesh->transparency, 0.5f);
        EXPECT_EQ(mesh->alphaTest, 1);
        CSubMesh* sub = mesh->GetSubMesh(0);
        EXPECT_EQ(sub->sharesBuffers, 1);
        EXPECT_EQ(sub->indexBuffer, resource.meshes[0]->GetSubMesh(0)->indexBuffer);
        EXPECT_EQ(sub->unlit, 1);
        EXPECT_STREQ(sub->material.name, "brick");
        EXPECT_STREQ(model.GetMesh(1)->GetSubMesh(0)->material.name, "");
        EXPECT_EQ(model.boundsMin, vector3(0, 0, 0));
        EXPECT_EQ(model.boundsMax, vector3(3, 3, 3));
        EXPECT_EQ(mesh->boundsMax, vector3(1, 1, 0));
        EXPECT_NEAR(model.IntersectRay(CSegment(vector3(0.5f, 0.5f, 1), vector3(0.5f, 0.5f, -1))),
                    0.5f, 1e-6);

        // The editor's settings go back into the resource, the alpha test excepted.
        mesh->shadowMode = SHADOW_MAP;
        mesh->transparent = 0;
        mesh->alphaTest = 0;
        mesh->transparency = 0.75f;
        sub->fullBright = 1;
        model.StoreMeshSettings();
        EXPECT_EQ(resource.meshes[0]->shadowMode, SHADOW_MAP);
        EXPECT_EQ(resource.meshes[0]->transparent, 0);
        EXPECT_EQ(resource.meshes[0]->alphaTest, 1);
        EXPECT_FLOAT_EQ(resource.meshes[0]->transparency, 0.75f);
        EXPECT_EQ(resource.meshes[0]->GetSubMesh(0)->fullBright, 1);

        material->SetName("stone");
        model.UpdateMaterials();
        EXPECT_STREQ(sub->material.name, "stone");

        // Reset gives the reference back and leaves the shared buffers to the resource.
        model.Reset();
        EXPECT_EQ(resource.refCount, 0);
        EXPECT_EQ(model.GetModelResource(), nullptr);
        EXPECT_EQ(model.GetMeshCount(), 0);
    }
    ASSERT_NE(resource.meshes[0]->vertexBuffer, nullptr);
    ASSERT_TRUE(resource.meshes[0]->indexBuffer->Lock(LOCK_READ));
    EXPECT_EQ(resource.meshes[0]->indexBuffer->GetIndex(2), 2);
    resource.meshes[0]->indexBuffer->Unlock();

    // A sub-mesh naming a material the resource cannot give is refused.
    resource.meshes[1]->GetSubMesh(0)->materialIndex = 4;
    {
        console.text.clear();
        CStaticModel model;
        EXPECT_FALSE(model.CreateFromResource(&resource));
        EXPECT_NE(console.text.find("StaticModel: Couldn't clone material.\n"), std::string::npos)
            << console.text;
        model.modelResource = nullptr;
    }
    g_ResourceManager = nullptr;
    resource.loaded = 1;
    resource.Unload();
}

TEST_F(CKeyframeModelTest, SucceedsWithoutMeshes)
{
    CKeyframeModelResource resource;
    CKeyframeModel model;
    EXPECT_EQ(model.GetType(), WorldObj_KeyframeModel);
    EXPECT_TRUE(model.CreateFromResource(&resource));
    EXPECT_EQ(model.GetMeshCount(), 0);
    EXPECT_EQ(model.IntersectRay(CSegment(vector3(0, 0, 1), vector3(0, 0, -1))), -1.0f);
    model.modelResource = nullptr;
    EXPECT_EQ(model.shadowsEnabled, 1);
    EXPECT_EQ(model.playerResource, 0);
}
