// CWorldObjectCollector: receives the objects a sector query passes and files them by
// kind into eleven entry lists, in groups (one per sector visited), so that a caller
// walks, say, the lights of one sector as an index range. The world uses one to insert
// objects into sectors and for lighting; the render queue derives from it.
//
// A list keeps its storage from use to use: its logical count says how many entries are
// current and an entry is written at the logical end, appending only when the logical
// count equals the list's length. Reset only zeroes counts, and groups are ranges over
// the shared lists, so once the lists have grown to a busy frame nothing is allocated.
#pragma once

#include "common/PointerArray.h"
#include "shared/dynarray.h"

#include <cstdint>

class CPortalLight;
class CSector;
class CWorldObject;

// The entry lists, in order.
enum
{
    COLLECT_MESHES = 0,
    COLLECT_LIGHTS = 1,
    COLLECT_PORTAL_LIGHTS = 2,
    COLLECT_PARTICLE_SYSTEMS = 3,
    COLLECT_PORTALS = 4,
    COLLECT_VOLUMETRIC_FOGS = 5,
    COLLECT_FLUIDS = 6,
    COLLECT_ENTITIES = 7,
    COLLECT_SERVER_MESHES = 8,
    COLLECT_PATH_BLOCKERS = 9,
    COLLECT_BILLBOARDS = 10,
    COLLECT_NUM_LISTS = 11,
    // The render queue's own list of queued meshes, which has ranges in the groups too.
    COLLECT_SUBMESHES = 11,
    COLLECT_NUM_RANGES = 12,
};

struct CollectorGroup
{
    CSector* sector = nullptr;
    int32_t start[COLLECT_NUM_RANGES] = {};
    int32_t count[COLLECT_NUM_RANGES] = {};
};

class CWorldObjectCollector
{
public:
    CWorldObjectCollector() = default;
    CWorldObjectCollector(const CWorldObjectCollector&) = delete;
    CWorldObjectCollector& operator=(const CWorldObjectCollector&) = delete;

    // Files the object by kind into the open group; false when it is not stored (an
    // unfiled kind, a refused duplicate, no open group, or no memory).
    virtual bool Collect(CWorldObject* object, bool refuseDuplicates);
    // No duplicate test; false without an open group.
    virtual bool AddPortalLight(CPortalLight* record);
    virtual void Reset();
    virtual ~CWorldObjectCollector() = default;

    // Opens the next group, its starts continuing from the previous group's ends.
    bool BeginGroup(CSector* sector);
    // With refuseDuplicates and the entry among the first logicalCount ones: false.
    // Otherwise written at the logical end, which grows by one.
    static bool PutUnique(void* entry, CPointerArray& list, int32_t& logicalCount,
                          bool refuseDuplicates);
    // The list an object kind is filed in; -1 for kinds that are not filed.
    static int EntryOfKind(int kind);

    int GetNumGroups() const { return groups.count; }
    const CollectorGroup* GetGroup(int index) const
    {
        return index >= 0 && index < groups.count ? &groups[index] : nullptr;
    }
    int GetCount(int entry) const { return counts[entry]; }
    void* GetEntry(int entry, int index) const { return lists[entry].Get(index); }

    // The fields, in the order of the data model.
    int32_t currentGroupIndex = -1;
    dynarray<CollectorGroup> groups{1.0f};
    CollectorGroup* currentGroup = nullptr;
    int32_t counts[COLLECT_NUM_LISTS] = {};
    CPointerArray lists[COLLECT_NUM_LISTS];
};
