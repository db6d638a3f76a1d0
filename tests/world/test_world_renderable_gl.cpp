// The renderable world over a live render device and resource manager: the lumps of
// static meshes, lights, billboards and light maps written and read back, light maps
// loaded and unloaded as light mapping changes, and models taken from their pools.
#include "../misc/ModelFixture.h"
#include "RenderableWorldObjects.h"

#include "common/Archive.h"
#include "gfx/IndexBuffer.h"
#include "gfx/LightMap.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "world/Billboard.h"
#include "world/Model.h"
#include "world/WorldObjectsPoolMgr.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace
{
class CWorldRenderableGL : public ModelFixture
{
protected:
    void TearDown() override
    {
        world.Clear();
        pools.FreeAll();
        ModelFixture::TearDown();
    }

    std::vector<uint8_t> Save(CWorld& w, const char* file)
    {
        {
            Archive archive;
            EXPECT_TRUE(archive.Open(dir.EngineJoin(file).c_str(), false, true));
            EXPECT_TRUE(w.SaveLumps(&archive));
            EXPECT_TRUE(archive.Close());
        }
        std::ifstream in(dir.Join(file), std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    }
    bool Load(CWorld& w, const char* file)
    {
        Archive archive;
        return archive.Open(dir.EngineJoin(file).c_str(), true, true) &&
               w.LoadLumps(&archive, false);
    }
    // A unit square facing +z at the given depth, one sub-mesh with a light-map layer.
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
        sub->material.SetTextureLayer(0, TK_LightMap, "", "Lightmap", 0, 0, 0);
        return mesh;
    }
    void AddSector(CWorldRenderable& w, const char* name)
    {
        CSector* s = w.CreateSector(name);
        CBBox box(vector3(-50, -50, -50), vector3(50, 50, 50));
        ASSERT_TRUE(s->Init(&w, box, TREE_OCTREE, 10));
    }
    void WriteModel(const char* name)
    {
        CStaticModelResource model;
        model.meshes.Push(MakeQuadMesh(1, -1));
        ASSERT_TRUE(model.Save(ModelsPath(name).c_str()));
    }

    CWorldObjectsPoolMgr pools;
    CWorldRenderable world;
};

CTexture* LightMapOf(CMesh* mesh)
{
    return mesh->GetSubMesh(0)->material.GetTextureLayer(0)->texture;
}
} // namespace

TEST_F(CWorldRenderableGL, LumpsOfTheDrawnKindsRoundTrip)
{
    AddSector(world, "a");
    CStaticMesh* floor = world.CreateStaticMesh("floor", true);
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(world.CreateStaticMesh("FLOOR", true), nullptr);
    AddSquare(*floor, 0.0f);
    floor->SetSectorName("a");
    ASSERT_TRUE(world.LinkRenderableObject(floor));
    CLight* lamp = world.CreateLight("lamp", LIGHT_POINT, true);
    lamp->SetPosition(vector3(0, 0, 5));
    world.LinkRenderableObject(lamp);
    EXPECT_TRUE(LitBy(floor->GetMesh(0), lamp));
    world.CreateBillboard("board", true);
    CLightMap* map = world.CreateLightmap(4, 2, true);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->lightMapId, 1);
    map->Fill(color4(1, 0.5f, 0, 1));
    EXPECT_EQ(world.CountStaticMeshPolys(), 2);
    const std::vector<uint8_t> saved = Save(world, "first.bin");

    CWorldRenderable other;
    ASSERT_TRUE(Load(other, "first.bin")) << console.text;
    ASSERT_EQ(other.GetLightmapCount(), 1);
    CLightMap* read = other.FindLightmap(1);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetWidth(), 4);
    EXPECT_EQ(read->GetHeight(), 2);
    EXPECT_FLOAT_EQ(read->GetPixel(3, 1).g, map->GetPixel(3, 1).g);
    CStaticMesh* loaded = other.FindStaticMesh("floor");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetMeshCount(), 1);
    EXPECT_TRUE(loaded->linked);
    // Lights are read after the meshes and light them as they are linked.
    EXPECT_TRUE(LitBy(loaded->GetMesh(0), other.FindLight("lamp")));
    EXPECT_EQ(other.billboards.GetCount(), 1);
    EXPECT_EQ(Save(other, "second.bin"), saved);
    // Ids handed out later follow the stored ones.
    EXPECT_EQ(other.CreateLightmap(2, 2, true)->lightMapId, 2);
    other.Clear();
    EXPECT_EQ(manager.GetCount(RES_LIGHTMAPS), 1);
}

TEST_F(CWorldRenderableGL, LightmappingChangedLoadsAndUnloadsTheLightMaps)
{
    AddSector(world, "a");
    CStaticMesh* floor = world.CreateStaticMesh("floor", true);
    AddSquare(*floor, 0.0f);
    world.LinkRenderableObject(floor);
    CLightMap* first = world.CreateLightmap(8, 8, true);
    CLightMap* second = world.CreateLightmap(4, 4, true);
    floor->GetMesh(0)->lightmapped = second->lightMapId;
    SetVar("r_lightmapping", "1");
    world.LightmappingChanged();
    EXPECT_NE(first->GetGLName(), 0u);
    EXPECT_NE(second->GetGLName(), 0u);
    EXPECT_EQ(LightMapOf(floor->GetMesh(0)), second);
    world.ClearStaticMeshLightmaps();
    EXPECT_EQ(LightMapOf(floor->GetMesh(0)), nullptr);
    world.BindStaticMeshLightmaps();
    EXPECT_EQ(LightMapOf(floor->GetMesh(0)), second);
    SetVar("r_lightmapping", "0");
    world.LightmappingChanged();
    EXPECT_EQ(first->GetGLName(), 0u);
    EXPECT_EQ(second->GetGLName(), 0u);
    // Released with restart, the ids begin again; the meshes let go first.
    EXPECT_EQ(manager.GetCount(RES_LIGHTMAPS), 2);
    world.ReleaseLightmaps(true);
    EXPECT_EQ(manager.GetCount(RES_LIGHTMAPS), 0);
    EXPECT_EQ(LightMapOf(floor->GetMesh(0)), nullptr);
    EXPECT_EQ(world.CreateLightmap(2, 2, true)->lightMapId, 1);
    EXPECT_EQ(world.CreateLightmap(0, 2, true), nullptr);
}

TEST_F(CWorldRenderableGL, ModelsGivenBackKeepTheirResourcesAndAreReusedByName)
{
    WriteModel("crate.smdl");
    WriteModel("rock.smdl");
    core.varSystem.CreateVar("w_usepool", "1", 0, nullptr);
    world.poolManager = &pools;
    world.Init();
    ASSERT_TRUE(pools.InitStaticModels(2));
    CStaticModel* crate = world.CreateStaticModel("crate", true);
    ASSERT_NE(crate, nullptr) << console.text;
    CModelResource* resource = crate->GetModelResource();
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->refCount, 1);
    EXPECT_EQ(crate->GetMeshCount(), 1);
    EXPECT_STREQ(crate->name, "crate");
    world.DestroyStaticModel(crate);
    EXPECT_TRUE(crate->freeInPool);
    EXPECT_EQ(crate->GetModelResource(), resource);
    EXPECT_EQ(resource->refCount, 1);
    // Another model takes the object without a resource, not the crate.
    CStaticModel* rock = world.CreateStaticModel("rock", true);
    ASSERT_NE(rock, nullptr);
    EXPECT_NE(rock, crate);
    // The crate comes back as it was, without another load.
    EXPECT_EQ(world.CreateStaticModel("CRATE", true), crate);
    EXPECT_EQ(crate->GetModelResource(), resource);
    EXPECT_EQ(resource->refCount, 1);
    // A model that cannot be loaded fails; the object goes back to its pool.
    EXPECT_EQ(world.CreateStaticModel("missing", true), nullptr);
    EXPECT_EQ(pools.GetFreeCount(POOL_STATICMODELS), 1);
    EXPECT_EQ(pools.GetObjectCount(POOL_STATICMODELS), 3);
    // Dropping the free models' resources when play begins.
    world.DestroyModel(rock);
    pools.ResetFreeStaticModels();
    EXPECT_EQ(rock->GetModelResource(), nullptr);
    // A pending force-CPU flag reaches the next static model only.
    world.forceCpuShadowVolume = 1;
    CStaticModel* moving = world.CreateStaticModel("rock", true);
    ASSERT_NE(moving, nullptr);
    EXPECT_EQ(moving->cpuShadowVolume, 1);
    EXPECT_EQ(world.forceCpuShadowVolume, 0);
    // Without pools a model is made new and deleted with its resource released.
    core.varSystem.SetVar("w_usepool", "0");
    CStaticModel* fresh = world.CreateStaticModel("crate", true);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->poolIndex, -1);
    EXPECT_EQ(resource->refCount, 2);
    world.DestroyStaticModel(fresh);
    EXPECT_EQ(resource->refCount, 1);
    // Keyframe models are always made new and always deleted.
    core.varSystem.SetVar("w_usepool", "1");
    CKeyframeModel* walker = world.CreateKeyframeModel("walker", true);
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walker->poolIndex, -1);
    EXPECT_EQ(world.GetObjectById(walker->id), walker);
    world.DestroyModel(walker);
    EXPECT_EQ(world.keyframeModels.GetCount(), 0);
}

TEST_F(CWorldRenderableGL, ShadowMapsFollowWorldShadows)
{
    AddSector(world, "a");
    CLight* lamp = world.CreateLight("lamp", LIGHT_POINT, true);
    lamp->castShadows = 1;
    CLight* plain = world.CreateLight("plain", LIGHT_POINT, true);
    world.LinkRenderableObject(lamp);
    world.LinkRenderableObject(plain);
    EXPECT_EQ(lamp->shadowMapDirty, 1);
    SetVar("r_worldshadows", "0");
    world.CreateShadowMaps();
    world.UpdateShadowMaps();
    EXPECT_EQ(lamp->GetShadowMap(), nullptr);
    SetVar("r_worldshadows", "1");
    world.CreateShadowMaps();
    ASSERT_NE(lamp->GetShadowMap(), nullptr) << console.text;
    EXPECT_EQ(plain->GetShadowMap(), nullptr);
    world.UpdateShadowMaps();
    EXPECT_EQ(lamp->shadowMapDirty, 0);
    world.ReleaseShadowMaps();
    EXPECT_EQ(lamp->GetShadowMap(), nullptr);
    // Updating makes a map that is missing.
    world.UpdateShadowMaps();
    EXPECT_NE(lamp->GetShadowMap(), nullptr);
}
