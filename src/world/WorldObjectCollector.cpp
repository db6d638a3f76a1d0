/*
 * Files objects by kind into shared entry lists and marks each sector's share of them as index
 * ranges. A caller resets, opens a group with BeginGroup, then feeds Collect and AddPortalLight;
 * both store through PutUnique and raise the open group's count afterwards. With no group open,
 * both refuse the entry. The logical counts belong to the whole collector, the start and count
 * pairs to one group.
 */
#include "world/WorldObjectCollector.h"

#include "world/WorldObject.h"

int CWorldObjectCollector::EntryOfKind(int kind)
{
    switch (kind)
    {
    case WorldObj_StaticMesh:
    case WorldObj_SkeletalModel:
    case WorldObj_KeyframeModel:
    case WorldObj_StaticModel:
        return COLLECT_MESHES;
    case WorldObj_Light:
        return COLLECT_LIGHTS;
    case WorldObj_ParticleSystem:
        return COLLECT_PARTICLE_SYSTEMS;
    case WorldObj_Portal:
        return COLLECT_PORTALS;
    case WorldObj_VolumetricFog:
        return COLLECT_VOLUMETRIC_FOGS;
    case WorldObj_FluidEffect:
        return COLLECT_FLUIDS;
    case WorldObj_Entity:
        return COLLECT_ENTITIES;
    case WorldObj_SVWorldMesh:
    case WorldObj_SVFluid:
        return COLLECT_SERVER_MESHES;
    case WorldObj_PathBlocker:
        return COLLECT_PATH_BLOCKERS;
    case WorldObj_Billboard:
        return COLLECT_BILLBOARDS;
    default:
        return -1; // skies, FX systems, paths, cameras, audio objects
    }
}

void CWorldObjectCollector::Reset()
{
    currentGroupIndex = -1;
    currentGroup = nullptr;
    groups.Clear();
    for (int32_t& c : counts)
        c = 0;
}

bool CWorldObjectCollector::BeginGroup(CSector* sector)
{
    CollectorGroup group;
    group.sector = sector;
    if (groups.count > 0)
    {
        // Suppose the previous group's lights start at 5 and number 3: this group's lights then
        // start at 8. The first group keeps its zero starts.
        const CollectorGroup& previous = groups[groups.count - 1];
        for (int i = 0; i < COLLECT_NUM_RANGES; ++i)
            group.start[i] = previous.start[i] + previous.count[i];
    }
    if (!groups.Push(group))
        return false;
    currentGroupIndex = groups.count - 1;
    // Taken after the push, because a growing array may move its elements.
    currentGroup = &groups[currentGroupIndex];
    return true;
}

bool CWorldObjectCollector::PutUnique(void* entry, CPointerArray& list, int32_t& logicalCount,
                                      bool refuseDuplicates)
{
    // The scan covers the entire logical part of the list, so an object filed under an earlier
    // group is refused as well. Slots beyond logicalCount are leftovers and are not compared.
    if (refuseDuplicates)
        for (int i = 0; i < logicalCount; ++i)
            if (list.data[i] == entry)
                return false;
    if (logicalCount < list.GetLength())
        list.data[logicalCount] = entry;
    else if (!list.Put(logicalCount, entry))
        return false;
    ++logicalCount;
    return true;
}

bool CWorldObjectCollector::Collect(CWorldObject* object, bool refuseDuplicates)
{
    if (!object || !currentGroup)
        return false;
    int entry = EntryOfKind(object->type);
    if (entry < 0 || !PutUnique(object, lists[entry], counts[entry], refuseDuplicates))
        return false;
    ++currentGroup->count[entry];
    return true;
}

bool CWorldObjectCollector::AddPortalLight(CPortalLight* record)
{
    if (!currentGroup ||
        !PutUnique(record, lists[COLLECT_PORTAL_LIGHTS], counts[COLLECT_PORTAL_LIGHTS], false))
        return false;
    ++currentGroup->count[COLLECT_PORTAL_LIGHTS];
    return true;
}
