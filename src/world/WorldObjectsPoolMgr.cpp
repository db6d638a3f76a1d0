/*
 * Keeps arrays of ready-made world objects and lends them out, so that a map need not build each
 * object anew. Init fills a pool through its factory; Take and TakeByName hand out a free object
 * or fall back to MakeNew; GiveBack returns the index to the free list. An object remembers its
 * slot in poolIndex and its state in freeInPool, and these must agree with the pool's two arrays.
 * A poolIndex of -1 means the object belongs to no pool and its holder must delete it.
 */
#include "world/WorldObjectsPoolMgr.h"

#include "common/BoundObjects.h"
#include "common/Messages.h"
#include "common/VarSystem.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/Model.h"
#include "world/PathBlocker.h"
#include "world/SkeletalModel.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <strings.h>

namespace
{
const char* const SOURCE = "WorldObjectsPoolMgr";

// Indexed by the POOL_ enumerators, so the rows must keep the same order as that enum. Some pools
// share a size variable: static and server meshes use one, the three entity pools another.
const PoolKind KINDS[POOL_COUNT] = {
    {"CStaticMesh", "StaticMeshes", "w_staticmesh_pooldefsize", "512",
     POOL_USER_CLIENT | POOL_USER_EDITOR},
    {"CSVWorldMesh", "ServerMeshes", "w_staticmesh_pooldefsize", "512", POOL_USER_SERVER},
    {"CSVEntity", "ServerEntities", "w_entity_pooldefsize", "512", POOL_USER_SERVER},
    {"CCLEntity", "ClientEntities", "w_entity_pooldefsize", "512", POOL_USER_CLIENT},
    {"CEditorEntity", "EditorEntities", "w_entity_pooldefsize", "512", POOL_USER_EDITOR},
    {"CSkeletalModel", "SkeletalModels", "w_skeletalmodel_pooldefsize", "256",
     POOL_USER_CLIENT | POOL_USER_EDITOR},
    {"CStaticModel", "StaticModels", "w_staticmodel_pooldefsize", "512",
     POOL_USER_CLIENT | POOL_USER_EDITOR},
    {"CParticleSystem", "PSys", "w_psys_pooldefsize", "512", POOL_USER_CLIENT | POOL_USER_EDITOR},
    {"CFXSystemObject", "FXSys", "w_fx_pooldefsize", "256", POOL_USER_CLIENT | POOL_USER_EDITOR},
    {"CPointLight", "PointLights", "w_light_pooldefsize", "128",
     POOL_USER_CLIENT | POOL_USER_EDITOR},
    {"CPathBlocker", "PathBlockers", "w_pathblocker_pooldefsize", "32",
     POOL_USER_SERVER | POOL_USER_EDITOR},
};

CWorldObject* MakePathBlocker()
{
    return new (std::nothrow) CPathBlocker;
}

CWorldObject* MakePointLight()
{
    return new (std::nothrow) CPointLight;
}

CWorldObject* MakeStaticMesh()
{
    return new (std::nothrow) CStaticMesh;
}

CWorldObject* MakeSkeletalModel()
{
    return new (std::nothrow) CSkeletalModel;
}

CWorldObject* MakeStaticModel()
{
    return new (std::nothrow) CStaticModel;
}

void Report(const char* format, const char* a, int n)
{
    LogPrintf(format, a, n);
    ConsolePrintf(format, a, n);
}
} // namespace

// Five pools can make their objects from the start. The others have a null factory until
// SetFactory is called, and Init returns false for them until then.
CWorldObjectsPoolMgr::CWorldObjectsPoolMgr()
{
    pools[POOL_PATHBLOCKERS].factory = MakePathBlocker;
    pools[POOL_POINTLIGHTS].factory = MakePointLight;
    pools[POOL_STATICMESHES].factory = MakeStaticMesh;
    pools[POOL_SKELETALMODELS].factory = MakeSkeletalModel;
    pools[POOL_STATICMODELS].factory = MakeStaticModel;
}

// The index is not checked here, so it must lie in 0 to POOL_COUNT - 1.
const PoolKind& CWorldObjectsPoolMgr::Kind(int pool)
{
    return KINDS[pool];
}

void CWorldObjectsPoolMgr::SetFactory(int pool, PoolFactory factory)
{
    if (pool >= 0 && pool < POOL_COUNT)
        pools[pool].factory = factory;
}

// Counts the objects in use as well as the free ones.
int CWorldObjectsPoolMgr::GetObjectCount(int pool) const
{
    int n = 0;
    for (CWorldObject* object : pools[pool].objects)
        n += object ? 1 : 0;
    return n;
}

// Descending order puts the lowest index at the back, where it comes off without shifting the
// rest: 3, 7, 5 becomes 7, 5, 3, and 3 goes first.
void CWorldObjectsPoolMgr::SortFree(Pool& pool)
{
    std::sort(pool.freeIndices.begin(), pool.freeIndices.end(), std::greater<int16_t>());
    pool.sortFlag = false;
}

bool CWorldObjectsPoolMgr::Init(int index, int n)
{
    if (index < 0 || index >= POOL_COUNT)
        return false;
    Pool& pool = pools[index];
    // The table's default applies when the variable is not found. A variable that exists but has a
    // null value gives 0.
    int size = std::atoi(KINDS[index].defaultSize);
    if (g_VarSystem)
        if (CVar* var = g_VarSystem->FindVar(KINDS[index].sizeVar))
            size = var->value ? std::atoi(var->value) : 0;
    if (GetObjectCount(index) > 0 || !pool.factory)
        return false;
    // Zero is a valid request: the pool starts empty and grows through MakeNew as objects are
    // taken.
    if (n == 0)
        return true;
    if (n < 0)
        n = size;
    // A request for 40000 is cut to 32767, so the highest index is 32766 and fits the 16-bit
    // field.
    n = std::min(n, MAX_POOLED);
    pool.objects.clear();
    pool.freeIndices.clear();
    pool.objects.reserve(n);
    pool.freeIndices.reserve(n);
    for (int i = 0; i < n; ++i)
    {
        CWorldObject* object = pool.factory();
        if (!object)
            return false;
        object->poolIndex = static_cast<int16_t>(i);
        object->freeInPool = 1;
        pool.objects.push_back(object);
        pool.freeIndices.push_back(static_cast<int16_t>(i));
    }
    SortFree(pool);
    return true;
}

// Adds an object that is in use from the start, so its index does not enter the free list. It
// takes the next slot: in a pool of 512 objects it gets index 512.
CWorldObject* CWorldObjectsPoolMgr::MakeNew(Pool& pool)
{
    CWorldObject* object = pool.factory ? pool.factory() : nullptr;
    if (!object)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    object->freeInPool = 0;
    if (pool.objects.size() >= static_cast<size_t>(MAX_POOLED))
    {
        object->poolIndex = -1;
        return object;
    }
    object->poolIndex = static_cast<int16_t>(pool.objects.size());
    pool.objects.push_back(object);
    return object;
}

// Only the free list shrinks. The object keeps its slot in pool.objects while it is out, which is
// how GiveBack recognises it later.
CWorldObject* CWorldObjectsPoolMgr::TakeAt(Pool& pool, size_t freeSlot, bool keepOrder)
{
    int16_t index = pool.freeIndices[freeSlot];
    if (keepOrder || freeSlot + 1 == pool.freeIndices.size())
        pool.freeIndices.erase(pool.freeIndices.begin() + static_cast<long>(freeSlot));
    else
    {
        pool.freeIndices[freeSlot] = pool.freeIndices.back();
        pool.freeIndices.pop_back();
    }
    CWorldObject* object = pool.objects[index];
    object->freeInPool = 0;
    object->ResetTime(true);
    return object;
}

CWorldObject* CWorldObjectsPoolMgr::Take(int index)
{
    if (index < 0 || index >= POOL_COUNT)
        return nullptr;
    Pool& pool = pools[index];
    if (!pool.freeIndices.empty())
    {
        // Sorting waits until an object is taken, so giving back a whole map's objects costs one
        // sort and not one per object.
        if (pool.sortFlag)
            SortFree(pool);
        return TakeAt(pool, pool.freeIndices.size() - 1, true);
    }
    return MakeNew(pool);
}

// Walks the free list from the back and stops at the first object whose name matches, ignoring
// case. Failing that it uses a reset object, and it makes a new one when the free objects all hold
// other names, which leaves those loaded for later requests.
CWorldObject* CWorldObjectsPoolMgr::TakeByName(int index, const char* name)
{
    if (index < 0 || index >= POOL_COUNT)
        return nullptr;
    if (!name)
        return Take(index);
    Pool& pool = pools[index];
    if (pool.freeIndices.empty())
        return MakeNew(pool);
    if (pool.sortFlag)
        SortFree(pool);
    long unloaded = -1;
    for (long i = static_cast<long>(pool.freeIndices.size()) - 1; i >= 0; --i)
    {
        CWorldObject* object = pool.objects[pool.freeIndices[i]];
        // A reset object's name is not compared. The last one met is remembered: with free indices
        // 9, 6, 4, 2, of which 6 and 2 are reset, 6 is chosen.
        if (object->resetFlag)
            unloaded = i;
        else if (strcasecmp(object->name, name) == 0)
            return TakeAt(pool, static_cast<size_t>(i), false);
    }
    if (unloaded >= 0)
        return TakeAt(pool, static_cast<size_t>(unloaded), false);
    return MakeNew(pool);
}

bool CWorldObjectsPoolMgr::GiveBack(int index, CWorldObject* object)
{
    if (index < 0 || index >= POOL_COUNT || !object || object->poolIndex < 0)
        return false;
    Pool& pool = pools[index];
    // The slot must hold this very object, so one that belongs to another pool is refused.
    if (static_cast<size_t>(object->poolIndex) >= pool.objects.size() ||
        pool.objects[object->poolIndex] != object)
        return false;
    // Giving an object back twice succeeds without adding its index again; a second entry would
    // let two takers share one object.
    if (object->freeInPool)
        return true;
    // Back in the pool the object is freed as far as scripts know: the next take makes
    // another object of it, which no old box may reach.
    ForgetBoundObject(object, sizeof(CWorldObject));
    pool.freeIndices.push_back(object->poolIndex);
    pool.sortFlag = true;
    object->freeInPool = 1;
    return true;
}

// Empties the pool but leaves its factory, so Init can fill it again. The index must be valid.
void CWorldObjectsPoolMgr::Free(int index)
{
    Pool& pool = pools[index];
    int kept = 0;
    for (CWorldObject*& object : pool.objects)
    {
        if (!object)
            continue;
        if (!object->freeInPool)
        {
            // Still in a world: the world deletes it when it destroys it.
            object->poolIndex = -1;
            ++kept;
            continue;
        }
        object->Reset();
        delete object;
        object = nullptr;
    }
    if (kept > 0)
        Report("%s : %i objects in use were kept\n", KINDS[index].statName, kept);
    pool.objects.clear();
    pool.objects.shrink_to_fit();
    pool.freeIndices.clear();
    pool.freeIndices.shrink_to_fit();
    pool.sortFlag = false;
}

// Resets the free objects and leaves those in use alone. Reset objects can then serve any name in
// TakeByName.
void CWorldObjectsPoolMgr::ResetFree(int index)
{
    Pool& pool = pools[index];
    for (int16_t i : pool.freeIndices)
        pool.objects[i]->Reset();
    if (pool.sortFlag)
        SortFree(pool);
}

void CWorldObjectsPoolMgr::FreeAll()
{
    for (int i = 0; i < POOL_COUNT; ++i)
        Free(i);
}

void CWorldObjectsPoolMgr::PrintStats(const char* title) const
{
    // The title is passed as an argument, so a percent sign in it is printed as it stands.
    if (title)
        OutputPrintf(OUT_BOTH, "%s", title);
    for (int i = 0; i < POOL_COUNT; ++i)
    {
        int count = GetObjectCount(i);
        if (count > 0)
            OutputPrintf(OUT_BOTH, "%s : %i (%i free)\n", KINDS[i].statName, count,
                         GetFreeCount(i));
    }
}
