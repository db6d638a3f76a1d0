// links: tnh_world
// 10,000 static models of one model made and destroyed by the renderable world: with
// pools (taken by name; a model given back keeps its resource, so taking it again skips
// building it) beside without (each made new, its resource found in the resource manager
// and built into meshes, then Reset and deleted). The same pair runs on the pool alone.
// The resource is in memory (two meshes of two sub-meshes, a material for each sub-mesh,
// no GL buffers), listed by a factory of the static-model list, so neither side reads a
// file. A last run fills the
// pools a client fills at start with their default sizes and reports the heap they hold.
#include "common/ResourceFactory.h"
#include "common/ResourceManager.h"
#include "common/VarSystem.h"
#include "gfx/Material.h"
#include "misc/ModelResource.h"
#include "misc/StaticModelResource.h"
#include "world/Model.h"
#include "world/WorldObjectsPoolMgr.h"
#include "world/WorldRenderable.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <vector>

namespace
{
constexpr int MODELS = 10000;
constexpr const char* NAME = "crate";

// Heap bytes in use, counted at every allocation and release through operator new.
std::atomic<int64_t> g_heapBytes{0};

void* Allocate(size_t n)
{
    void* p = std::malloc(n ? n : 1);
    if (p)
        g_heapBytes += static_cast<int64_t>(malloc_usable_size(p));
    return p;
}

void Release(void* p)
{
    if (!p)
        return;
    g_heapBytes -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}

// The model's two materials, one per sub-mesh, each with a base texture layer named (its
// texture is loaded only when the layer is switched on, which a copy leaves to drawing).
void AddMaterials(CStaticModelResource& model)
{
    for (const char* name : {"wood", "iron"})
    {
        auto* material = new CMaterial;
        material->SetName(name);
        material->SetTextureLayer(0, TK_Texture2D, name, "Base Texture", 0, 0, 0);
        model.materials.Push(material);
    }
}

CSMDLMesh* MakeMesh()
{
    auto* mesh = new CSMDLMesh;
    mesh->vertexCount = 4;
    mesh->indexCount = 6;
    mesh->positions = new float[12]{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    mesh->texCoords = new float[8]{0, 0, 1, 0, 1, 1, 0, 1};
    mesh->indices = new uint16_t[6]{0, 1, 2, 0, 2, 3};
    for (int s = 0; s < 2; ++s)
    {
        CMDLSubMesh* sub = mesh->CreateSubMesh();
        sub->materialIndex = s;
        sub->indexCount = 3;
        sub->indices = new uint16_t[3]{0, 1, 2};
    }
    for (int c = 0; c < 3; ++c)
    {
        mesh->boundsMin[c] = 0;
        mesh->boundsMax[c] = 1;
    }
    return mesh;
}

struct Resource
{
    CStaticModelResource model;
    Resource()
    {
        model.SetName(NAME);
        model.meshes.Push(MakeMesh());
        model.meshes.Push(MakeMesh());
        AddMaterials(model);
        model.loaded = 1;
    }
};

CWorldObject* MakeModel()
{
    return new (std::nothrow) CStaticModel;
}

// A model of the resource, as the world builds one that holds none.
CStaticModel* Build(CStaticModel* model, CStaticModelResource& resource)
{
    if (!model->CreateFromResource(&resource))
        std::abort();
    model->SetName(NAME);
    model->resetFlag = 0;
    return model;
}

void BM_PooledStaticModelsByName(benchmark::State& state)
{
    Resource resource;
    CWorldObjectsPoolMgr pools;
    pools.SetFactory(POOL_STATICMODELS, MakeModel);
    pools.Init(POOL_STATICMODELS, MODELS);
    std::vector<CWorldObject*> taken(MODELS);
    // Every pooled model holds the model once, as after the first map that used them.
    for (CWorldObject*& m : taken)
        m = Build(static_cast<CStaticModel*>(pools.TakeByName(POOL_STATICMODELS, NAME)),
                  resource.model);
    for (CWorldObject* m : taken)
        pools.GiveBack(POOL_STATICMODELS, m);
    for (auto _ : state)
    {
        for (CWorldObject*& m : taken)
        {
            m = pools.TakeByName(POOL_STATICMODELS, NAME);
            if (m->resetFlag)
                std::abort();
        }
        for (CWorldObject* m : taken)
            pools.GiveBack(POOL_STATICMODELS, m);
        benchmark::DoNotOptimize(taken.data());
    }
    state.SetItemsProcessed(state.iterations() * MODELS);
    // The resource is not the manager's: the models let go of it before the pool frees them.
    for (CWorldObject*& m : taken)
    {
        m = pools.TakeByName(POOL_STATICMODELS, NAME);
        static_cast<CStaticModel*>(m)->modelResource = nullptr;
    }
    for (CWorldObject* m : taken)
        pools.GiveBack(POOL_STATICMODELS, m);
    pools.FreeAll();
}
BENCHMARK(BM_PooledStaticModelsByName)->Unit(benchmark::kMillisecond);

void BM_NewStaticModelsDeleted(benchmark::State& state)
{
    Resource resource;
    std::vector<CStaticModel*> made(MODELS);
    for (auto _ : state)
    {
        for (CStaticModel*& m : made)
            m = Build(new CStaticModel, resource.model);
        for (CStaticModel* m : made)
        {
            m->modelResource = nullptr;
            m->Reset();
            delete m;
        }
        benchmark::DoNotOptimize(made.data());
    }
    state.SetItemsProcessed(state.iterations() * MODELS);
}
BENCHMARK(BM_NewStaticModelsDeleted)->Unit(benchmark::kMillisecond);

// The static-model list of the resource manager: every model is the in-memory crate.
class CrateFactory : public CResourceFactory
{
public:
    CResource* Create(const ResourceRequest&) override
    {
        auto* model = new CStaticModelResource;
        model->meshes.Push(MakeMesh());
        model->meshes.Push(MakeMesh());
        AddMaterials(*model);
        // As after a load, so the manager's unload frees the meshes and materials.
        model->loaded = 1;
        return model;
    }
    bool Build(CResource*, const ResourceRequest&) override { return true; }
    void Describe(const CResource*, ResourceInfo*) const override {}
};

// A renderable world over a resource manager holding the crate (one reference kept, so
// it stays listed), with the static-model pool filled.
struct WorldScene
{
    CVarSystem vars;
    CResourceManager manager;
    CrateFactory factory;
    CWorldObjectsPoolMgr pools;
    CWorldRenderable world;
    CResource* kept = nullptr;
    std::vector<CStaticModel*> made{MODELS};

    explicit WorldScene(bool pooled)
    {
        g_VarSystem = &vars;
        g_ResourceManager = &manager;
        vars.CreateVar("w_usepool", pooled ? "1" : "0", 0, nullptr);
        manager.SetFactory(RES_STATIC_MODELS, &factory);
        kept = manager.LoadStaticModel(nullptr, NAME, 0);
        world.poolManager = &pools;
        world.Init();
        if (pooled)
        {
            pools.InitStaticModels(MODELS);
            // Every pooled model holds the crate, as after the first map that used them.
            Make();
            Destroy();
        }
    }
    ~WorldScene()
    {
        world.Clear();
        pools.FreeAll();
        manager.Release(kept);
        manager.DeleteAll();
        manager.SetFactory(RES_STATIC_MODELS, nullptr);
        g_ResourceManager = nullptr;
        g_VarSystem = nullptr;
    }
    void Make()
    {
        for (CStaticModel*& m : made)
            if (!(m = world.CreateStaticModel(NAME, true)))
                std::abort();
    }
    void Destroy()
    {
        for (CStaticModel* m : made)
            world.DestroyStaticModel(m);
    }
};

void WorldStaticModels(benchmark::State& state, bool pooled)
{
    WorldScene scene(pooled);
    for (auto _ : state)
    {
        scene.Make();
        scene.Destroy();
        benchmark::DoNotOptimize(scene.made.data());
    }
    state.SetItemsProcessed(state.iterations() * MODELS);
}

void BM_WorldPooledStaticModelsByName(benchmark::State& state)
{
    WorldStaticModels(state, true);
}
BENCHMARK(BM_WorldPooledStaticModelsByName)->Unit(benchmark::kMillisecond);

void BM_WorldNewStaticModelsDeleted(benchmark::State& state)
{
    WorldStaticModels(state, false);
}
BENCHMARK(BM_WorldNewStaticModelsDeleted)->Unit(benchmark::kMillisecond);

// The pools a client fills at start whose classes the world knows, at their default
// sizes: the heap bytes each holds.
void BM_DefaultClientPoolsMemory(benchmark::State& state)
{
    const int kinds[] = {POOL_STATICMESHES, POOL_SKELETALMODELS, POOL_STATICMODELS,
                         POOL_POINTLIGHTS};
    const char* names[] = {"StaticMeshes", "SkeletalModels", "StaticModels", "PointLights"};
    int64_t bytes[4] = {};
    for (auto _ : state)
    {
        CWorldObjectsPoolMgr pools;
        for (int i = 0; i < 4; ++i)
        {
            int64_t before = g_heapBytes.load();
            pools.Init(kinds[i], -1);
            bytes[i] = g_heapBytes.load() - before;
        }
        pools.FreeAll();
    }
    int64_t total = 0;
    for (int i = 0; i < 4; ++i)
    {
        state.counters[names[i]] = benchmark::Counter(double(bytes[i]));
        total += bytes[i];
    }
    state.counters["TotalBytes"] = benchmark::Counter(double(total));
}
BENCHMARK(BM_DefaultClientPoolsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

void* operator new(size_t n)
{
    void* p = Allocate(n);
    if (!p)
        throw std::bad_alloc();
    return p;
}
void* operator new[](size_t n)
{
    return operator new(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    return Allocate(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
    return Allocate(n);
}
void operator delete(void* p) noexcept
{
    Release(p);
}
void operator delete[](void* p) noexcept
{
    Release(p);
}
void operator delete(void* p, size_t) noexcept
{
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}
void operator delete[](void* p, size_t) noexcept
{
    Release(p);
}

BENCHMARK_MAIN();
