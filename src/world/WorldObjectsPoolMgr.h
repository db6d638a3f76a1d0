// CWorldObjectsPoolMgr: eleven pools of world objects made in advance and reused by
// every map an owner (client, server, editor) loads. A pool hands out its lowest free
// index first, takes objects back without deleting them, and grows when it runs dry.
// Each pool makes its objects through a factory: the pools of the world's own kinds
// (static meshes, skeletal and static models, point lights, path blockers) know their
// classes; the owner of a kind built elsewhere installs the factory of its class.
// The manager owns every object of its pools; a world owns only the ones it has taken.
#pragma once

#include "common/PointerArray.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CWorldObject;

enum
{
    POOL_STATICMESHES = 0,
    POOL_SERVERMESHES,
    POOL_SERVERENTITIES,
    POOL_CLIENTENTITIES,
    POOL_EDITORENTITIES,
    POOL_SKELETALMODELS,
    POOL_STATICMODELS,
    POOL_PSYS,
    POOL_FXSYS,
    POOL_POINTLIGHTS,
    POOL_PATHBLOCKERS,
    POOL_COUNT,
};

// Which owners fill a pool.
enum
{
    POOL_USER_CLIENT = 1,
    POOL_USER_SERVER = 2,
    POOL_USER_EDITOR = 4,
};

struct PoolKind
{
    const char* className;
    const char* statName;
    const char* sizeVar;
    const char* defaultSize;
    int users;
};

using PoolFactory = CWorldObject* (*)();

class CWorldObjectsPoolMgr
{
public:
    // Pool indices are 16-bit: past this many objects a pool makes unpooled ones.
    static constexpr int MAX_POOLED = 32767;

    CWorldObjectsPoolMgr();
    CWorldObjectsPoolMgr(const CWorldObjectsPoolMgr&) = delete;
    CWorldObjectsPoolMgr& operator=(const CWorldObjectsPoolMgr&) = delete;
    // Frees the arrays; the owner frees the objects first.
    ~CWorldObjectsPoolMgr() = default;

    static const PoolKind& Kind(int pool);
    void SetFactory(int pool, PoolFactory factory);

    // n < 0 reads the pool's size variable. False for a pool that holds objects or has
    // no factory.
    bool Init(int pool, int n);
    // The lowest free object, or a new one when none is free (a new one past
    // MAX_POOLED objects has pool index -1 and is deleted instead of given back).
    CWorldObject* Take(int pool);
    // A free object holding the named resource, else one holding none, else a new one.
    CWorldObject* TakeByName(int pool, const char* name);
    // False when the object is not pooled (index -1): the caller deletes it.
    bool GiveBack(int pool, CWorldObject* object);
    // Resets and deletes every object of the pool. Objects a world still holds are
    // kept (and reported); only the free ones go.
    void Free(int pool);
    void ResetFree(int pool);
    void FreeAll();
    // The title, then one line per pool holding objects.
    void PrintStats(const char* title) const;

    int GetObjectCount(int pool) const;
    int GetFreeCount(int pool) const { return static_cast<int>(pools[pool].freeIndices.size()); }

    // The named operations of the pools the renderable world takes from.
    bool InitStaticMeshes(int n) { return Init(POOL_STATICMESHES, n); }
    bool InitSkeletalModels(int n) { return Init(POOL_SKELETALMODELS, n); }
    bool InitStaticModels(int n) { return Init(POOL_STATICMODELS, n); }
    CWorldObject* TakeStaticMesh() { return Take(POOL_STATICMESHES); }
    CWorldObject* TakeSkeletalModel(const char* name)
    {
        return TakeByName(POOL_SKELETALMODELS, name);
    }
    CWorldObject* TakeStaticModel(const char* name) { return TakeByName(POOL_STATICMODELS, name); }
    bool GiveBackStaticMesh(CWorldObject* object) { return GiveBack(POOL_STATICMESHES, object); }
    bool GiveBackSkeletalModel(CWorldObject* object)
    {
        return GiveBack(POOL_SKELETALMODELS, object);
    }
    bool GiveBackStaticModel(CWorldObject* object) { return GiveBack(POOL_STATICMODELS, object); }
    void ResetFreeSkeletalModels() { ResetFree(POOL_SKELETALMODELS); }
    void ResetFreeStaticModels() { ResetFree(POOL_STATICMODELS); }
    void FreeStaticMeshes() { Free(POOL_STATICMESHES); }
    void FreeSkeletalModels() { Free(POOL_SKELETALMODELS); }
    void FreeStaticModels() { Free(POOL_STATICMODELS); }
    bool InitPointLights(int n) { return Init(POOL_POINTLIGHTS, n); }
    CWorldObject* TakePointLight() { return Take(POOL_POINTLIGHTS); }
    bool GiveBackPointLight(CWorldObject* object) { return GiveBack(POOL_POINTLIGHTS, object); }
    void FreePointLights() { Free(POOL_POINTLIGHTS); }

    // The named operations of the server's pools (their classes come from the server).
    bool InitServerMeshes(int n) { return Init(POOL_SERVERMESHES, n); }
    CWorldObject* TakeServerMesh() { return Take(POOL_SERVERMESHES); }
    bool GiveBackServerMesh(CWorldObject* object) { return GiveBack(POOL_SERVERMESHES, object); }
    void FreeServerMeshes() { Free(POOL_SERVERMESHES); }
    bool InitServerEntities(int n) { return Init(POOL_SERVERENTITIES, n); }
    CWorldObject* TakeServerEntity() { return Take(POOL_SERVERENTITIES); }
    bool GiveBackServerEntity(CWorldObject* object)
    {
        return GiveBack(POOL_SERVERENTITIES, object);
    }
    void FreeServerEntities() { Free(POOL_SERVERENTITIES); }

    // The named operations of the particle-system pool (its class comes from the fx
    // library). Taken by name, a free system that holds that system is preferred; a null
    // name takes the lowest free one.
    bool InitPSys(int n) { return Init(POOL_PSYS, n); }
    CWorldObject* TakePSys(const char* name) { return TakeByName(POOL_PSYS, name); }
    bool GiveBackPSys(CWorldObject* object) { return GiveBack(POOL_PSYS, object); }
    void FreePSys() { Free(POOL_PSYS); }
    void ResetFreePSys() { ResetFree(POOL_PSYS); }

    // The named operations of the FX-system pool (its class comes from the fx library).
    bool InitFXSys(int n) { return Init(POOL_FXSYS, n); }
    CWorldObject* TakeFXSys() { return Take(POOL_FXSYS); }
    bool GiveBackFXSys(CWorldObject* object) { return GiveBack(POOL_FXSYS, object); }
    void FreeFXSys() { Free(POOL_FXSYS); }

    // The named operations of the path-blocker pool.
    bool InitPathBlockers(int n) { return Init(POOL_PATHBLOCKERS, n); }
    CWorldObject* TakePathBlocker() { return Take(POOL_PATHBLOCKERS); }
    bool GiveBackPathBlocker(CWorldObject* object) { return GiveBack(POOL_PATHBLOCKERS, object); }
    void FreePathBlockers() { Free(POOL_PATHBLOCKERS); }

private:
    struct Pool
    {
        std::vector<CWorldObject*> objects;
        std::vector<int16_t> freeIndices;
        bool sortFlag = false;
        PoolFactory factory = nullptr;
    };
    void SortFree(Pool& pool);
    CWorldObject* MakeNew(Pool& pool);
    CWorldObject* TakeAt(Pool& pool, size_t freeSlot, bool keepOrder);

    Pool pools[POOL_COUNT];
};
