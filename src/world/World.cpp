/*
 * Holds the objects of one world, advances them each tick, places them in the node trees of
 * sectors, and reads and writes them as typed lumps of a map. LinkObject, RelinkObject and
 * UnlinkObject decide placement from the global flag, the parent and the type. Walks through
 * portals share collector and lastWalkedPortal, which callers reset around each walk. Loading
 * takes the id counter and then the lumps; sectors must come before portals, and both before path
 * blockers, because the later ones look up or walk the earlier. Entities also hold a one-based
 * index into a table, through which script calls name them.
 */
#include "world/World.h"

#include "common/Archive.h"
#include "common/Messages.h"
#include "common/Profiler.h"
#include "common/StoreBuffer.h"
#include "common/Subsystem.h"
#include "common/VarSystem.h"
#include "script/ScriptSubsystem.h"
#include "script/ScriptCall.h"
#include "common/Camera.h"
#include "world/CameraObject.h"
#include "world/ConnectorObject.h"
#include "world/Entity.h"
#include "world/ObjectProperties.h"
#include "world/Path.h"
#include "world/PathBlocker.h"
#include "world/Sector.h"
#include "world/TransController.h"
#include "world/WorldNodeTree.h"
#include "world/WorldObject.h"
#include "world/WorldLumps.h"
#include "world/WorldObjectsPoolMgr.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <new>
#include <string>
#include <strings.h>

using namespace worldlumps;

namespace
{
const char* const SOURCE = "..\\world\\World";
// Compared without regard to case. UpdateObjectSectors treats the sector of this name as a
// fallback, and GetGlobalSectorExtents measures it.
const char* const GLOBAL_SECTOR = "GlobalWorldSector";

// Points on a face count as inside, so a point on the shared face of two touching boxes is in
// both. FindSectorAt then takes the first such sector, while UpdateObjectSectors collects them
// all.
bool ContainsInclusive(const CBBox& box, const vector3& p)
{
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y &&
           p.z >= box.min.z && p.z <= box.max.z;
}

// The loading-screen text of a lump type; "..." for types outside the table.
const char* LumpScreenText(int type)
{
    // Indexed by lump type, so the texts must stand in the order of the LUMP_ constants. If
    // LUMP_COUNT grows without a new text here, the last entries become null pointers and pass the
    // range check below.
    static const char* const texts[LUMP_COUNT] = {
        "Loading world data...",
        "Loading sectors...",
        "Loading portals...",
        "Loading server entities...",
        "Loading client entities...",
        "Loading world meshes...",
        "Loading server world objects...",
        "Loading lights...",
        "Loading particle systems...",
        "Loading paths...",
        "Loading volumetric fogs...",
        "Loading fluid effects...",
        "Loading sky objects...",
        "Loading path blockers...",
        "Loading fx systems...",
        "Loading billboards...",
        "Loading lightmaps...",
    };
    return type >= 0 && type < LUMP_COUNT ? texts[type] : "...";
}

// The order SaveLumps writes the lumps in.
const int SAVE_ORDER[LUMP_COUNT] = {
    LUMP_WORLDDATA,      LUMP_LIGHTMAPS,  LUMP_SECTORS,    LUMP_PORTALS,    LUMP_STATICMESHES,
    LUMP_SVWORLDOBJECTS, LUMP_SVENTITIES, LUMP_CLENTITIES, LUMP_LIGHTS,     LUMP_PSYSTEMS,
    LUMP_PATHS,          LUMP_VOLFOGS,    LUMP_FLUIDS,     LUMP_SKYOBJECTS, LUMP_PATHBLOCKERS,
    LUMP_FXSYSTEMS,      LUMP_BILLBOARDS,
};

void ScriptLoadingProgress(const char* text)
{
    if (g_ScriptSubsystem)
        g_ScriptSubsystem->CallLoadingProgressFunc(text);
}

void ScriptLoadingStep()
{
    if (g_ScriptSubsystem)
        ++g_ScriptSubsystem->loadingStep;
}

} // namespace

// Deletes the leftovers directly, without the unlinking and the pool handling of the Destroy
// methods. globalObjects is not walked, since it holds pointers to objects that are kept
// elsewhere.
CWorld::~CWorld()
{
    // The owner clears the world first; what is left over is still the world's.
    while (CNode* node = entities.GetHead())
    {
        // Taken off the list before the delete, so the next GetHead yields a different node and
        // the loop ends.
        node->Remove();
        delete static_cast<CEntity*>(node);
    }
    for (int i = 0; i < paths.GetLength(); ++i)
        delete static_cast<CPath*>(paths.Get(i));
    for (int i = 0; i < portals.GetLength(); ++i)
        delete static_cast<CPortal*>(portals.Get(i));
    while (CNode* node = pathBlockers.GetHead())
    {
        node->Remove();
        delete static_cast<CPathBlocker*>(node);
    }
    for (int i = 0; i < sectors.GetLength(); ++i)
        delete static_cast<CSector*>(sectors.Get(i));
    for (int i = 0; i < cameraObjects.GetLength(); ++i)
        delete static_cast<CCameraObject*>(cameraObjects.Get(i));
    while (CNode* node = audioObjects.GetHead())
    {
        node->Remove();
        delete static_cast<CAudioObject*>(node);
    }
    for (int i = 0; i < cameras.GetLength(); ++i)
        delete static_cast<CCamera*>(cameras.Get(i));
}

bool CWorld::Init()
{
    // The variable is looked up once and the pointer kept. UsePools reads its value afresh on each
    // call, so a later change of w_usepool takes effect without another Init.
    usePoolVar = g_VarSystem ? g_VarSystem->FindVar("w_usepool") : nullptr;
    return true;
}

// Time moves forward before any Update, so objects that read it see the new time. The frame number
// is fetched once and shared by all updates of the tick. Camera objects go first, then entities,
// audio objects and global objects; paused ones are passed over.
void CWorld::Tick(float dt)
{
    lastTimeStep = dt;
    time += dt;
    int frame = GetEngineFrameCount();
    for (int i = 0; i < cameraObjects.GetLength(); ++i)
    {
        auto* object = static_cast<CCameraObject*>(cameraObjects.Get(i));
        if (!object->paused)
            object->Update(frame, dt);
    }
    if (g_Profiler)
        g_Profiler->Begin("WorldTickEntities");
    for (CNode* node = entities.GetHead(); node; node = node->GetNext())
    {
        auto* entity = static_cast<CEntity*>(node);
        if (!entity->paused)
            entity->Update(frame, dt);
    }
    if (g_Profiler)
        g_Profiler->End("WorldTickEntities");
    for (CNode* node = audioObjects.GetHead(); node; node = node->GetNext())
    {
        auto* object = static_cast<CAudioObject*>(node);
        if (!object->paused)
            object->Update(frame, dt);
    }
    for (int i = 0; i < globalObjects.GetLength(); ++i)
    {
        auto* object = static_cast<CWorldObject*>(globalObjects.Get(i));
        if (!object->paused)
            object->Update(frame, dt);
    }
}

// Empties the world in dependency order. Entities and other objects go while the sectors still
// exist, because unlinking them reaches into the sectors' node trees through their links. Sectors
// follow once nothing is placed in them.
void CWorld::Clear()
{
    idCounter = 0;
    DestroyEntities();
    DestroyObjects();
    paths.Resize(0);
    portals.Resize(0);
    // DestroySector moves the last sector into the freed slot, so taking index 0 each time drains
    // the array.
    while (sectors.GetLength() > 0)
        DestroySector(GetSector(0));
    sectors.Resize(0);
    for (int i = 0; i < cameras.GetLength(); ++i)
        delete static_cast<CCamera*>(cameras.Get(i));
    cameras.Resize(0);
    cameraObjects.Resize(0);
    lastWalkedPortal = nullptr;
}

void CWorld::DestroyObjects()
{
    // A path controller destroys the world's path it holds when its owner is Reset, so
    // the owners go before the paths; the paths' own controllers let go of theirs, which
    // the loop below destroys in any order.
    while (portals.GetLength() > 0)
        DestroyPortal(GetPortal(0));
    while (CNode* node = pathBlockers.GetHead())
        DestroyPathBlocker(static_cast<CPathBlocker*>(node));
    while (cameraObjects.GetLength() > 0)
        DestroyCameraObject(static_cast<CCameraObject*>(cameraObjects.Get(0)));
    while (CNode* node = audioObjects.GetHead())
        DestroyAudioObject(static_cast<CAudioObject*>(node));
    for (int i = 0; i < paths.GetLength(); ++i)
    {
        CTransController* c = static_cast<CPath*>(paths.Get(i))->GetTransController(TRANSCTRL_PATH);
        // The kind is tested before the downcast, as a controller in this slot may be of another
        // kind. With path set to null, destroying the owner no longer reaches for a second path.
        if (c && c->kind == TRANSCTRL_KIND_PATH)
            static_cast<CPathTransController*>(c)->path = nullptr;
    }
    while (paths.GetLength() > 0)
        DestroyPath(static_cast<CPath*>(paths.Get(0)));
}

// Resets the same four groups that Tick updates. lastTimeStep keeps the value of the last tick.
void CWorld::ResetTime()
{
    time = 0.0f;
    for (int i = 0; i < cameraObjects.GetLength(); ++i)
        static_cast<CCameraObject*>(cameraObjects.Get(i))->ResetTime(false);
    for (CNode* node = entities.GetHead(); node; node = node->GetNext())
        static_cast<CEntity*>(node)->ResetTime(false);
    for (CNode* node = audioObjects.GetHead(); node; node = node->GetNext())
        static_cast<CAudioObject*>(node)->ResetTime(false);
    for (int i = 0; i < globalObjects.GetLength(); ++i)
        static_cast<CWorldObject*>(globalObjects.Get(i))->ResetTime(false);
}

// Each figure goes to both the log and the console. Enabled objects are counted by walking the
// containers on each call, so the cost grows with the number of objects.
void CWorld::PrintStats()
{
    int blockers = pathBlockers.GetCount();
    int enabledEntities = 0;
    for (CNode* node = entities.GetHead(); node; node = node->GetNext())
        enabledEntities += static_cast<CEntity*>(node)->IsEnabled() ? 1 : 0;
    LogPrintf("Entities : %i (%i enabled)\n", entities.GetCount(), enabledEntities);
    ConsolePrintf("Entities : %i (%i enabled)\n", entities.GetCount(), enabledEntities);
    LogPrintf("Paths : %i\n", paths.GetLength());
    ConsolePrintf("Paths : %i\n", paths.GetLength());
    LogPrintf("PathBlockers : %i\n", blockers);
    ConsolePrintf("PathBlockers : %i\n", blockers);
    int enabledCameras = 0;
    for (int i = 0; i < cameraObjects.GetLength(); ++i)
        enabledCameras += static_cast<CCameraObject*>(cameraObjects.Get(i))->IsEnabled() ? 1 : 0;
    int enabledAudio = 0;
    for (CNode* node = audioObjects.GetHead(); node; node = node->GetNext())
        enabledAudio += static_cast<CAudioObject*>(node)->IsEnabled() ? 1 : 0;
    LogPrintf("CameraObjects : %i (%i enabled)\n", cameraObjects.GetLength(), enabledCameras);
    ConsolePrintf("CameraObjects : %i (%i enabled)\n", cameraObjects.GetLength(), enabledCameras);
    LogPrintf("AudioObjects : %i (%i enabled)\n", audioObjects.GetCount(), enabledAudio);
    ConsolePrintf("AudioObjects : %i (%i enabled)\n", audioObjects.GetCount(), enabledAudio);
}

// The first sector in array order wins where bounds overlap. That order is not stable:
// RemoveUnordered moves the last sector into a freed slot, so destroying a sector can change the
// answer for a point that lies in two others.
CSector* CWorld::FindSectorAt(const vector3& p) const
{
    for (int i = 0; i < sectors.GetLength(); ++i)
    {
        CSector* sector = GetSector(i);
        if (ContainsInclusive(sector->GetBounds(), p))
            return sector;
    }
    return nullptr;
}

CSector* CWorld::FindCameraSector(const CCamera* camera) const
{
    return camera ? FindSectorAt(camera->GetEyePoint()) : nullptr;
}

// Ignores case, and gives null for a null or unknown name. LoadPortalsLump uses it to turn the
// stored sector names into pointers.
CSector* CWorld::FindSector(const char* name) const
{
    if (!name)
        return nullptr;
    for (int i = 0; i < sectors.GetLength(); ++i)
    {
        CSector* sector = GetSector(i);
        if (strcasecmp(sector->GetName(), name) == 0)
            return sector;
    }
    return nullptr;
}

// Returns full edge lengths, not half sizes: bounds from -100 to 300 on x give 400. Without a
// sector of the global name the result is a zero vector, which callers can't tell from an empty
// box.
vector3 CWorld::GetGlobalSectorExtents() const
{
    CSector* sector = FindSector(GLOBAL_SECTOR);
    if (!sector)
        return vector3(0.0f, 0.0f, 0.0f);
    const CBBox& b = sector->GetBounds();
    return vector3(b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z);
}

// A pointer that is not in the array is ignored. Removal after the delete only moves pointer
// values in the array and does not touch the sector itself.
void CWorld::DestroySector(CSector* sector)
{
    for (int i = 0; i < sectors.GetLength(); ++i)
    {
        if (sectors.Get(i) != sector)
            continue;
        sector->Clear();
        delete sector;
        RemoveUnordered(sectors, i);
        return;
    }
}

// Allocation uses nothrow, so failure shows up as null and is handled together with a failed Put;
// deleting a null pointer is allowed. Unlike CreatePath and CreatePathBlocker, this takes a new id
// on every creation, also when the portal comes from a lump.
CPortal* CWorld::CreatePortal(const char* name)
{
    auto* portal = new (std::nothrow) CPortal;
    if (!portal || !portals.Put(portals.GetLength(), portal))
    {
        delete portal;
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    portal->world = this;
    portal->id = NewID();
    portal->SetName(name);
    portal->CreatePickHandle();
    return portal;
}

void CWorld::DestroyPortal(CPortal* portal)
{
    for (int i = 0; i < portals.GetLength(); ++i)
    {
        if (portals.Get(i) != portal)
            continue;
        // For a portal this has an effect only when it is global: UnlinkObject's type switch does
        // not list portals and returns false, which is ignored here.
        UnlinkObject(portal);
        portal->Reset();
        // The walk compares portals with this pointer, so it must not outlive the portal.
        // Otherwise a new portal at the same address could be taken for the one just crossed.
        if (lastWalkedPortal == portal)
            lastWalkedPortal = nullptr;
        delete portal;
        RemoveUnordered(portals, i);
        return;
    }
}

namespace
{
// Innermost live scope; the others hang off it through outer. It is one variable for the whole
// process, not one per thread.
CWorld::CNameScope* s_nameScope = nullptr;

std::string Folded(const char* text)
{
    std::string key(text);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold.
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}
} // namespace

// Pushes itself on the stack of scopes, and the destructor puts outer back. Scopes therefore have
// to end in the reverse order of their creation, as local variables do. The list is held by
// reference and must outlive the scope.
CWorld::CNameScope::CNameScope(const CList& names) : list(names), outer(s_nameScope)
{
    s_nameScope = this;
}

CWorld::CNameScope::~CNameScope()
{
    s_nameScope = outer;
}

// Builds its index as it goes: each call folds only the nodes added behind last since the previous
// call, then looks the name up. While a scope is live, its list may grow at the tail, but indexed
// nodes must not be removed, moved or renamed, because last and the stored keys would no longer
// fit. The name must not be null; NamedIn checks that before calling.
CWorldObject* CWorld::CNameScope::Find(const char* name)
{
    for (CNode* node = last ? last->GetNext() : list.GetHead(); node; node = node->GetNext())
    {
        // emplace leaves an existing key alone, so the first object of a name wins, as in the
        // linear search. With nodes "Door", "lamp" and "door", the key "door" stays with the first
        // node.
        first.emplace(Folded(static_cast<CWorldObject*>(node)->name),
                      static_cast<CWorldObject*>(node));
        last = node;
    }
    auto found = first.find(Folded(name));
    return found != first.end() ? found->second : nullptr;
}

// Finds the first object of that name, ignoring case. If a live scope covers this very list its
// index answers; otherwise the list is walked from the head.
CWorldObject* CWorld::NamedIn(const CList& list, const char* name)
{
    if (!name)
        return nullptr;
    // Scopes are matched by the address of the list, so scopes for other lists are stepped over,
    // even when they are the inner ones.
    for (CNameScope* scope = s_nameScope; scope; scope = scope->GetOuter())
        if (&scope->GetList() == &list)
            return scope->Find(name);
    for (CNode* node = list.GetHead(); node; node = node->GetNext())
        if (strcasecmp(static_cast<CWorldObject*>(node)->name, name) == 0)
            return static_cast<CWorldObject*>(node);
    return nullptr;
}

// Name scopes cover lists only, so a lookup in an array is a linear search each time.
CWorldObject* CWorld::NamedIn(const CPointerArray& array, const char* name)
{
    if (!name)
        return nullptr;
    for (int i = 0; i < array.GetLength(); ++i)
    {
        auto* object = static_cast<CWorldObject*>(array.Get(i));
        if (strcasecmp(object->name, name) == 0)
            return object;
    }
    return nullptr;
}

// Fills the gap with the last entry, which avoids shifting but changes the order: removing index 1
// from A, B, C, D leaves A, D, C. For the last index the entry is written onto itself and then cut
// off. The array must not be empty, and i must be a valid index.
void CWorld::RemoveUnordered(CPointerArray& array, int i)
{
    const int last = array.GetLength() - 1;
    array.Put(i, array.Get(last));
    array.Remove(last, 1);
}

// Needs a pool manager and a variable whose text starts with a non-zero number. "1" turns pools
// on; "0", an empty text or "yes" gives 0 from atoi and leaves them off.
bool CWorld::UsePools() const
{
    return poolManager && usePoolVar && usePoolVar->value && std::atoi(usePoolVar->value) != 0;
}

CPathBlocker* CWorld::CreatePathBlocker(const char* name, bool newId)
{
    // With pools on, a null from the pool counts as out of memory in the same way as a failed new.
    auto* blocker = UsePools() ? static_cast<CPathBlocker*>(poolManager->TakePathBlocker())
                               : new (std::nothrow) CPathBlocker;
    if (!blocker)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    blocker->world = this;
    blocker->SetName(name);
    blocker->CreatePickHandle();
    pathBlockers.AddTail(blocker);
    // With newId false the id stays as it is and the id counter is not advanced;
    // LoadPathBlockersLump creates its objects this way.
    if (newId)
        blocker->id = NewID();
    return blocker;
}

// Ignores null and blockers of another world. The order matters: unlinking needs the node links,
// and the blocker must be off the list before a pool can hand it out again or it is deleted. The
// pool is asked whatever w_usepool says now, since the value may have changed after the blocker
// was created.
void CWorld::DestroyPathBlocker(CPathBlocker* blocker)
{
    if (!blocker || blocker->world != this)
        return;
    UnlinkObject(blocker);
    blocker->Reset();
    blocker->Remove();
    // An unpooled object (made past the pool's limit or kept through a pool's Free) is
    // deleted.
    if (!poolManager || !poolManager->GiveBackPathBlocker(blocker))
        delete blocker;
}

CPathBlocker* CWorld::FindPathBlocker(const char* name) const
{
    return static_cast<CPathBlocker*>(NamedIn(pathBlockers, name));
}

// Makes no check for duplicates. It relies on LinkObject, which gets here with an object that was
// not linked or has just been unlinked.
void CWorld::AddGlobalObject(CWorldObject* object)
{
    globalObjects.Put(globalObjects.GetLength(), object);
}

void CWorld::RemoveGlobalObject(CWorldObject* object)
{
    for (int i = 0; i < globalObjects.GetLength(); ++i)
    {
        if (globalObjects.Get(i) == object)
        {
            globalObjects.Remove(i, 1);
            return;
        }
    }
}

// ---- Placement

void CWorld::InsertIntoSectors(CWorldObject* object, CSector* sector)
{
    // A fresh list for each placement, so a sector visited for one object does not block the next.
    // The caller must clear lastWalkedPortal and the collector first.
    CPointerArray visited;
    InsertIntoSectorsWalk(object, sector, visited);
}

// Adds the object to one sector's tree, then follows each portal its world box touches into the
// sector on the other side. A null sector means starting from the one that contains the object's
// position. For a box across portal P between A and B, it is added to A, crosses P, is added to B,
// and there P is skipped as the portal just walked.
void CWorld::InsertIntoSectorsWalk(CWorldObject* object, CSector* sector, CPointerArray& visited)
{
    if (!sector)
        sector = FindSectorAt(object->GetWorldPosition());
    // The walk ends at a sector without a tree; the portals of that sector are not followed
    // either.
    if (!sector || !sector->GetTree())
        return;
    // Each sector takes the object once per placement, so a ring of portals ends.
    for (int i = 0; i < visited.GetLength(); ++i)
        if (visited.Get(i) == sector)
            return;
    visited.Put(visited.GetLength(), sector);
    // Each sector uses up one node link of the object. When no link is free the walk stops here,
    // before the portals of this sector are looked at.
    CWorldNodeLink* link = object->GetFreeNodeLink();
    if (!link)
        return;
    sector->GetTree()->AddObject(link);
    // The portals are copied out: the recursion reuses the collector.
    CBBox box = object->GetWorldBBox();
    collector.Reset();
    collector.BeginGroup(sector);
    sector->CollectPortalsInBox(box, &collector);
    CPointerArray found;
    for (int i = 0; i < collector.GetCount(COLLECT_PORTALS); ++i)
        found.Put(found.GetLength(), collector.GetEntry(COLLECT_PORTALS, i));
    for (int i = 0; i < found.GetLength(); ++i)
    {
        auto* portal = static_cast<CPortal*>(found.Get(i));
        // The portal just crossed would lead straight back. Skipping it here saves a recursion
        // that the visited list would otherwise have to stop.
        if (portal->GetType() != WorldObj_Portal || portal == lastWalkedPortal)
            continue;
        lastWalkedPortal = portal;
        // The far side is taken against the sector whose portals were collected.
        CSector* far = portal->GetSectorB() == sector ? portal->GetSectorA() : portal->GetSectorB();
        // A portal with no sector on its far side leads nowhere and is passed over.
        if (far)
            InsertIntoSectorsWalk(object, far, visited);
    }
}

// Works from the object's own links, so it takes the object out of its trees however it was
// placed, by position, through portals or through a parent. Links without a node or a tree are not
// in use and are skipped.
void CWorld::RemoveFromSectors(CWorldObject* object)
{
    for (int i = 0; i < object->GetWorldNodeCount(); ++i)
    {
        CWorldNodeLink* link = object->GetWorldNode(i);
        if (link->node && link->node->tree)
            link->node->tree->RemoveObject(link);
    }
}

// Brings the object's links in line with the sectors that contain its position, in three passes:
// collect those sectors, update or add a link for each, then drop links to other trees. It goes by
// the point alone; the bounding box and the portals play no part.
void CWorld::UpdateObjectSectors(CWorldObject* object)
{
    // With a single sector there is nothing to choose, so the first link is refreshed in its tree.
    // The bounds are not tested, and an object that has moved outside them keeps its place.
    if (sectors.GetLength() == 1)
    {
        if (object->GetWorldNodeCount() > 0)
        {
            CWorldNodeLink* link = object->GetWorldNode(0);
            if (link->node && link->node->tree)
                link->node->tree->UpdateObject(link);
        }
        return;
    }
    vector3 p = object->GetWorldPosition();
    CSector* found[MAX_PLACEMENT_SECTORS];
    int count = 0;
    bool inGlobal = false;
    // The search stops when found is full. Sectors beyond that limit count as not containing the
    // object, so the last pass drops links to them.
    for (int i = 0; i < sectors.GetLength() && count < MAX_PLACEMENT_SECTORS; ++i)
    {
        CSector* sector = GetSector(i);
        if (!ContainsInclusive(sector->GetBounds(), p))
            continue;
        found[count++] = sector;
        if (strcasecmp(sector->GetName(), GLOBAL_SECTOR) == 0)
            inGlobal = true;
    }
    for (int s = 0; s < count; ++s)
    {
        CWorldNodeManager* tree = found[s]->GetTree();
        if (!tree)
            continue;
        CWorldNodeLink* held = nullptr;
        for (int i = 0; i < object->GetWorldNodeCount() && !held; ++i)
        {
            CWorldNodeLink* link = object->GetWorldNode(i);
            if (link->node && link->node->tree == tree)
                held = link;
        }
        // A link already in this tree is updated in place, which keeps the object from being added
        // twice to one tree.
        if (held)
        {
            tree->UpdateObject(held);
            continue;
        }
        bool isGlobal = strcasecmp(found[s]->GetName(), GLOBAL_SECTOR) == 0;
        // The global sector gets a new link only when it is the sole sector around the point. For
        // a point in both the global sector and a hall, count is 2 and only the hall is added. A
        // global link already held was updated above and stays.
        if (isGlobal && inGlobal && count > 1)
            continue;
        if (CWorldNodeLink* link = object->GetFreeNodeLink())
            tree->AddObject(link);
    }
    // Drops links whose tree belongs to none of the sectors found, which are the places the object
    // has left.
    for (int i = 0; i < object->GetWorldNodeCount(); ++i)
    {
        CWorldNodeLink* link = object->GetWorldNode(i);
        if (!link->node || !link->node->tree)
            continue;
        bool kept = false;
        for (int s = 0; s < count && !kept; ++s)
            kept = found[s]->GetTree() == link->node->tree;
        if (!kept)
            link->node->tree->RemoveObject(link);
    }
}

// The child takes one link in each tree its parent is in, and its own position is not consulted.
// If the parent has no placed links the child gets none, although LinkObject still marks it as
// linked.
void CWorld::InsertWithParent(CWorldObject* object)
{
    CWorldObject* parent = object->GetParent();
    if (!parent)
        return;
    for (int i = 0; i < parent->GetWorldNodeCount(); ++i)
    {
        CWorldNodeLink* plink = parent->GetWorldNode(i);
        if (!plink->node || !plink->node->tree)
            continue;
        if (CWorldNodeLink* link = object->GetFreeNodeLink())
            plink->node->tree->AddObject(link);
    }
}

// Makes the child's set of trees match the parent's. With the parent in A and B and the child in B
// and C, it adds A, updates B and removes C. The parent's links have to be current first, or the
// child follows its old place.
void CWorld::RelinkWithParent(CWorldObject* object)
{
    if (sectors.GetLength() == 1)
    {
        if (object->GetWorldNodeCount() > 0)
        {
            CWorldNodeLink* link = object->GetWorldNode(0);
            if (link->node && link->node->tree)
                link->node->tree->UpdateObject(link);
        }
        return;
    }
    CWorldObject* parent = object->GetParent();
    if (!parent)
        return;
    for (int i = 0; i < parent->GetWorldNodeCount(); ++i)
    {
        CWorldNodeLink* plink = parent->GetWorldNode(i);
        if (!plink->node || !plink->node->tree)
            continue;
        CWorldNodeManager* tree = plink->node->tree;
        CWorldNodeLink* held = nullptr;
        for (int j = 0; j < object->GetWorldNodeCount() && !held; ++j)
        {
            CWorldNodeLink* link = object->GetWorldNode(j);
            if (link->node && link->node->tree == tree)
                held = link;
        }
        if (held)
            tree->UpdateObject(held);
        else if (CWorldNodeLink* link = object->GetFreeNodeLink())
            tree->AddObject(link);
    }
    // The second pass removes the child from trees the parent is not in. Links just added or
    // updated pass the test, as their trees came from the parent.
    for (int j = 0; j < object->GetWorldNodeCount(); ++j)
    {
        CWorldNodeLink* link = object->GetWorldNode(j);
        if (!link->node || !link->node->tree)
            continue;
        bool used = false;
        for (int i = 0; i < parent->GetWorldNodeCount() && !used; ++i)
        {
            CWorldNodeLink* plink = parent->GetWorldNode(i);
            used = plink->node && plink->node->tree == link->node->tree;
        }
        if (!used)
            link->node->tree->RemoveObject(link);
    }
}

// Without sectors it returns before reporting. maxObjects goes to each sector unchanged.
void CWorld::BalanceSectors(int maxObjects)
{
    if (sectors.GetLength() == 0)
        return;
    Report("Balancing sector nodes...\n");
    for (int i = 0; i < sectors.GetLength(); ++i)
        GetSector(i)->Balance(maxObjects);
    Report("Balancing sector nodes... done\n");
}

// Places an object that has no place yet. One already linked is either relinked, or unlinked and
// placed afresh when relink is true. The global flag comes before the parent, and the parent
// before the type. Returns false for null and for types the switch does not list, whose linked
// flag is then not set.
bool CWorld::LinkObject(CWorldObject* object, bool relink)
{
    if (!object)
        return false;
    if (object->linked)
    {
        // RelinkObject calls back into LinkObject only for objects that are not linked, so the two
        // can't keep calling each other.
        if (!relink)
            return RelinkObject(object, false);
        UnlinkObject(object);
    }
    if (object->global)
        AddGlobalObject(object);
    else if (object->followsParent && object->GetParent() && object->type != WorldObj_Light)
        InsertWithParent(object);
    else
    {
        switch (object->type)
        {
        case WorldObj_Entity:
            UpdateObjectPlacement(object);
            break;
        // Paths and cameras have no place in the sector trees; they are only marked as linked and
        // their position is noted.
        case WorldObj_Path:
        case WorldObj_Camera:
            break;
        case WorldObj_PathBlocker:
            // The walk skips lastWalkedPortal, so a value left by an earlier object would hide
            // that portal from this one.
            lastWalkedPortal = nullptr;
            collector.Reset();
            InsertIntoSectors(object, nullptr);
            collector.Reset();
            break;
        default:
            return false;
        }
    }
    object->linked = 1;
    // The reference point for the distance test in RelinkObject.
    object->lastPlacedPosition = object->GetWorldPosition();
    return true;
}

// Does not look at the linked flag or the parent. Links gained through a parent are removed by the
// same walk over the object's links. Destroy methods call this before Reset, while the type, the
// flags and the links are still in place.
bool CWorld::UnlinkObject(CWorldObject* object)
{
    if (!object)
        return false;
    if (object->global)
        RemoveGlobalObject(object);
    else
    {
        switch (object->type)
        {
        case WorldObj_Entity:
            RemoveEntity(object);
            break;
        case WorldObj_Path:
        case WorldObj_Camera:
            break;
        // Audio objects are listed here though LinkObject's type switch refuses them, because one
        // that follows a parent gets its links through InsertWithParent.
        case WorldObj_Audio:
        case WorldObj_PathBlocker:
            RemoveFromSectors(object);
            break;
        default:
            return false;
        }
    }
    object->linked = 0;
    return true;
}

// Updates the place of an object that has moved. Objects not yet linked go to LinkObject, and
// force skips the distance test.
bool CWorld::RelinkObject(CWorldObject* object, bool force)
{
    if (!object)
        return false;
    if (!object->linked)
        return LinkObject(object, false);
    vector3 p = object->GetWorldPosition();
    const vector3& last = object->lastPlacedPosition;
    // The distance is measured per axis from the last placement, not from the last call, so slow
    // drift adds up. With steps of 0.4 of the threshold along one axis, the first two calls return
    // here at 0.4 and 0.8, and the third, at 1.2, places the object again.
    if (!force && std::fabs(p.x - last.x) <= RELINK_THRESHOLD &&
        std::fabs(p.y - last.y) <= RELINK_THRESHOLD && std::fabs(p.z - last.z) <= RELINK_THRESHOLD)
        return true;
    if (object->global)
    {
        // Global objects stay where they are.
    }
    else if (object->followsParent && object->GetParent() && object->type != WorldObj_Light)
        RelinkWithParent(object);
    else
    {
        switch (object->type)
        {
        case WorldObj_Entity:
            RelinkEntity(object);
            break;
        case WorldObj_Path:
        case WorldObj_Camera:
            break;
        // A blocker is taken out of its trees and walked in again from its new position, portals
        // included, whereas an entity keeps the links that still fit.
        case WorldObj_PathBlocker:
            lastWalkedPortal = nullptr;
            collector.Reset();
            RemoveFromSectors(object);
            InsertIntoSectors(object, nullptr);
            collector.Reset();
            break;
        default:
            return false;
        }
    }
    object->lastPlacedPosition = p;
    return true;
}

// ---- The .map body

bool CWorld::LoadLumps(Archive* archive, bool skip)
{
    // The id counter stands before the lumps, as SaveLumps writes it. Restoring it first lets ids
    // and default names made during loading continue from the saved count.
    if (!archive->SerializeInt(idCounter))
        return false;
    // Expects LUMP_COUNT lumps, each with its type and size in front. The stored type picks the
    // reader, so the order comes from the file; a portal finds its sectors only if their lump came
    // earlier.
    for (int n = 0; n < LUMP_COUNT; ++n)
    {
        int32_t type = 0;
        int32_t size = 0;
        if (!archive->SerializeInt(type) || !archive->SerializeInt(size))
        {
            Report("Failed to read lump header\n");
            return false;
        }
        ScriptLoadingProgress(LumpScreenText(type));
        bool ok = true;
        switch (type)
        {
        case LUMP_WORLDDATA:
            ok = LoadWorldDataLump(archive, size, skip);
            break;
        case LUMP_SECTORS:
            ok = LoadSectorsLump(archive, size, skip);
            break;
        case LUMP_PORTALS:
            ok = LoadPortalsLump(archive, size, skip);
            break;
        case LUMP_PATHS:
            ok = LoadPathsLump(archive, size, skip);
            break;
        case LUMP_PATHBLOCKERS:
            ok = LoadPathBlockersLump(archive, size, skip);
            break;
        // The skip flag is not passed on here, so entity records are read even when the other
        // lumps are being skipped.
        case LUMP_SVENTITIES:
        case LUMP_CLENTITIES:
            ok = LoadEntitiesLump(archive, type, size);
            break;
        default:
            // A type outside the known range is stepped over by its size. A negative size fails
            // the load, as it can't be skipped.
            if (type >= 0 && type < LUMP_COUNT)
                ok = LoadOtherLump(archive, type, size, skip);
            else
                ok = size >= 0 && archive->Skip(size);
            break;
        }
        // The first failure ends the load. Objects created up to then stay in the world, and
        // clearing it is up to the caller.
        if (!ok)
            return false;
        ScriptLoadingStep();
    }
    return true;
}

// The lump holds gravity as three floats in the order x, y, z, as SaveWorldDataLump writes them.
// With skip set, it is stepped over once the size has been checked.
bool CWorld::LoadWorldDataLump(Archive* archive, int size, bool skip)
{
    Report(WordsOf(LUMP_WORLDDATA).loading);
    if (size < 0)
    {
        Report(WordsOf(LUMP_WORLDDATA).lump);
        return false;
    }
    if (skip)
        return archive->Skip(size);
    CStoreBuffer buffer;
    if (!archive->SerializeBuffer(&buffer, size) || buffer.GetLength() != size)
    {
        Report(WordsOf(LUMP_WORLDDATA).lump);
        return false;
    }
    // Read into a local first, so a lump that ends early leaves the old gravity whole instead of
    // half replaced.
    vector3 g;
    if (!buffer.ReadFloat(g.x) || !buffer.ReadFloat(g.y) || !buffer.ReadFloat(g.z))
        return false;
    gravity = g;
    return true;
}

bool CWorld::LoadSectorsLump(Archive* archive, int size, bool skip)
{
    CStoreBuffer buffer;
    int32_t count = 0;
    int begun = BeginCountedLump(archive, LUMP_SECTORS, size, skip, buffer, count);
    // Positive means there are records to read; zero means the lump is finished without any, which
    // is a success; negative is a failure. The other counted lumps use the result in the same way.
    if (begun <= 0)
        return begun == 0;
    for (int i = 0; i < count; ++i)
    {
        // Keeps the name from the record for the message below, since name is a parameter of the
        // lambda and is gone when Reinit fails.
        std::string read;
        CSector* sector = ReadNamedRecord(
            buffer, LUMP_SECTORS,
            [this, &read](const char* name)
            {
                read = name;
                return CreateSector(name);
            },
            "Failed to create sector object '%s'\n", "Failed to load sector '%s'\n");
        if (!sector)
            return false;
        // Runs after the sector's record has been read, and a sector that can't be initialized
        // fails the whole lump.
        if (!sector->Reinit(this))
        {
            ReportName("Failed to initialize sector '%s'\n", read.c_str());
            return false;
        }
    }
    return true;
}

// Creates each portal from its record and ties it to its two sectors by name. A name that matches
// no sector is no error: that side is not set here, and the sector walk passes over a missing far
// side.
bool CWorld::LoadPortalsLump(Archive* archive, int size, bool skip)
{
    CStoreBuffer buffer;
    int32_t count = 0;
    int begun = BeginCountedLump(archive, LUMP_PORTALS, size, skip, buffer, count);
    if (begun <= 0)
        return begun == 0;
    for (int i = 0; i < count; ++i)
    {
        CPortal* portal = ReadNamedRecord(
            buffer, LUMP_PORTALS, [this](const char* name) { return CreatePortal(name); },
            "Failed to create portal object '%s'\n", "Failed to load portal '%s'\n");
        if (!portal)
            return false;
        if (CSector* a = FindSector(portal->GetSectorAName()))
        {
            a->AddPortal(portal);
            portal->SetSectorA(a);
        }
        if (CSector* b = FindSector(portal->GetSectorBName()))
        {
            // A portal naming one sector twice is listed there once, so leaving it on
            // Reset leaves nothing behind.
            if (b != portal->GetSectorA())
                b->AddPortal(portal);
            portal->SetSectorB(b);
        }
    }
    return true;
}

bool CWorld::LoadPathsLump(Archive* archive, int size, bool skip)
{
    CStoreBuffer buffer;
    int32_t count = 0;
    int begun = BeginCountedLump(archive, LUMP_PATHS, size, skip, buffer, count);
    if (begun <= 0)
        return begun == 0;
    for (int i = 0; i < count; ++i)
    {
        CPath* path = ReadNamedRecord(
            buffer, LUMP_PATHS, [this](const char* name) { return CreatePath(name, false); },
            "Failed to create path object '%s'\n", "Failed to load path '%s'\n");
        if (!path)
            return false;
        // Paths have no place in the trees, so for one that is not global this only sets the
        // linked flag and notes its position.
        LinkObject(path, false);
    }
    return true;
}

bool CWorld::LoadPathBlockersLump(Archive* archive, int size, bool skip)
{
    CStoreBuffer buffer;
    int32_t count = 0;
    int begun = BeginCountedLump(archive, LUMP_PATHBLOCKERS, size, skip, buffer, count);
    if (begun <= 0)
        return begun == 0;
    for (int i = 0; i < count; ++i)
    {
        CPathBlocker* blocker = ReadNamedRecord(
            buffer, LUMP_PATHBLOCKERS,
            [this](const char* name) { return CreatePathBlocker(name, false); },
            "Failed to create path blockers object '%s'\n", "Failed to load path blockers '%s'\n");
        if (!blocker)
            return false;
        // Linking walks the sector trees and the portals, so both have to be loaded by now. The
        // order in SAVE_ORDER sees to that for saved maps.
        LinkObject(blocker, false);
    }
    return true;
}

// For lump types that are known but not read by this class. The contents are stepped over by size,
// so the next header is found in its place.
bool CWorld::LoadOtherLump(Archive* archive, int type, int size, bool skip)
{
    Report(WordsOf(type).loading);
    if (size < 0)
    {
        Report(WordsOf(type).lump);
        return false;
    }
    return archive->Skip(size);
}

// Writes what LoadLumps reads: the id counter, then one lump for each entry of SAVE_ORDER. That
// order puts sectors before portals and portals before path blockers, as loading needs.
bool CWorld::SaveLumps(Archive* archive)
{
    if (!archive->SerializeInt(idCounter))
        return false;
    for (int type : SAVE_ORDER)
    {
        bool ok = false;
        switch (type)
        {
        case LUMP_WORLDDATA:
            ok = SaveWorldDataLump(archive);
            break;
        case LUMP_SECTORS:
            ok = SaveSectorsLump(archive);
            break;
        case LUMP_PORTALS:
            ok = SavePortalsLump(archive);
            break;
        case LUMP_PATHS:
            ok = SavePathsLump(archive);
            break;
        case LUMP_PATHBLOCKERS:
            ok = SavePathBlockersLump(archive);
            break;
        case LUMP_SVENTITIES:
        case LUMP_CLENTITIES:
            ok = SaveEntitiesLump(archive, type);
            break;
        default:
            ok = SaveOtherLump(archive, type);
            break;
        }
        if (!ok)
            return false;
    }
    return true;
}

// Writes type, size and data. Lumps are built in a buffer first because the size has to stand in
// front of the data. An empty buffer gives a header with size 0 and nothing after it.
bool CWorld::WriteLump(Archive* archive, CStoreBuffer* buffer, int type)
{
    // Copies, since SerializeInt takes a reference it can also read into.
    int32_t t = type;
    int32_t size = buffer->GetLength();
    if (!archive->SerializeInt(t) || !archive->SerializeInt(size))
    {
        Report("Failed to write lump header\n");
        return false;
    }
    if (size > 0 && !archive->SerializeBytes(buffer->data, size))
    {
        Report("Failed to write lump data\n");
        return false;
    }
    return true;
}

bool CWorld::SaveWorldDataLump(Archive* archive)
{
    Report(WordsOf(LUMP_WORLDDATA).saving);
    CStoreBuffer buffer;
    buffer.WriteFloat(gravity.x);
    buffer.WriteFloat(gravity.y);
    buffer.WriteFloat(gravity.z);
    return WriteLump(archive, &buffer, LUMP_WORLDDATA);
}

// The buffer holds the count and then one named record per sector. A record that fails returns
// before WriteLump, so no part of this lump reaches the archive.
bool CWorld::SaveSectorsLump(Archive* archive)
{
    Report(WordsOf(LUMP_SECTORS).saving);
    CStoreBuffer buffer;
    buffer.WriteLong(sectors.GetLength());
    for (int i = 0; i < sectors.GetLength(); ++i)
    {
        if (!WriteNamedRecord(buffer, GetSector(i), "Failed to save sector name '%s'\n",
                              "Failed to save sector '%s'\n"))
            return false;
    }
    return WriteLump(archive, &buffer, LUMP_SECTORS);
}

bool CWorld::SavePortalsLump(Archive* archive)
{
    Report(WordsOf(LUMP_PORTALS).saving);
    CStoreBuffer buffer;
    buffer.WriteLong(portals.GetLength());
    for (int i = 0; i < portals.GetLength(); ++i)
    {
        if (!WriteNamedRecord(buffer, GetPortal(i), "Failed to save portal name '%s'\n",
                              "Failed to save portal '%s'\n"))
            return false;
    }
    return WriteLump(archive, &buffer, LUMP_PORTALS);
}

bool CWorld::SavePathsLump(Archive* archive)
{
    // This class writes no paths: the editor's world writes its own (the paths of path
    // controllers travel inside their owners' records).
    return SaveOtherLump(archive, LUMP_PATHS);
}

bool CWorld::SavePathBlockersLump(Archive* archive)
{
    Report(WordsOf(LUMP_PATHBLOCKERS).saving);
    CStoreBuffer buffer;
    buffer.WriteLong(pathBlockers.GetCount());
    for (CNode* node = pathBlockers.GetHead(); node; node = node->GetNext())
    {
        if (!WriteNamedRecord(buffer, static_cast<CPathBlocker*>(node),
                              "Failed to save path blocker name '%s'\n",
                              "Failed to save path blocker '%s'\n"))
            return false;
    }
    return WriteLump(archive, &buffer, LUMP_PATHBLOCKERS);
}

// Writes a lump with nothing but a count of 0. It keeps the number of lumps at LUMP_COUNT, which
// LoadLumps relies on, and a counted reader finds no records in it.
bool CWorld::SaveOtherLump(Archive* archive, int type)
{
    Report(WordsOf(type).saving);
    CStoreBuffer buffer;
    buffer.WriteLong(0);
    return WriteLump(archive, &buffer, type);
}

CPath* CWorld::CreatePath(const char* name, bool newId)
{
    auto* path = new (std::nothrow) CPath;
    if (!path || !paths.Put(paths.GetLength(), path))
    {
        delete path;
        FatalError(FATAL_OUT_OF_MEMORY, "..\\world\\World", __LINE__);
        return nullptr;
    }
    path->SetName(name);
    path->world = this;
    path->CreatePickHandle();
    // LoadPathsLump passes false, so creating the object there does not advance the id counter.
    if (newId)
        path->id = NewID();
    path->resetFlag = 0;
    return path;
}

void CWorld::DestroyPath(CPath* path)
{
    for (int i = 0; i < paths.GetLength(); ++i)
    {
        if (paths.Get(i) != path)
            continue;
        // Out of the list before its Reset: a path it follows goes with it and moves
        // the list's entries.
        UnlinkObject(path);
        RemoveUnordered(paths, i);
        // Reset may lead to another path being destroyed and the array reordered, so i is not
        // valid from here on and the method returns without going on with the loop.
        path->Reset();
        delete path;
        return;
    }
}

CPath* CWorld::FindPath(const char* name) const
{
    return static_cast<CPath*>(NamedIn(paths, name));
}

// A linear search over the ids; the first match in array order wins.
CPath* CWorld::FindPathByID(int pathId) const
{
    for (int i = 0; i < paths.GetLength(); ++i)
    {
        auto* path = static_cast<CPath*>(paths.Get(i));
        if (path->id == pathId)
            return path;
    }
    return nullptr;
}

CPath* CWorld::GetPath(int index) const
{
    // The index goes to the array without a range test here, so callers keep it below the number
    // of paths.
    return static_cast<CPath*>(paths.Get(index));
}

// out must have room for NAME_SIZE characters; snprintf cuts longer text and ends it with a zero.
// With idCounter at 12 the name is "path12". Existing paths are not searched for the same name.
void CWorld::MakePathName(char* out) const
{
    std::snprintf(out, NAME_SIZE, "path%i", idCounter);
}

CPath* CWorld::CreateNewPath()
{
    char name[NAME_SIZE];
    // The name is made before CreatePath calls NewID, so it carries the counter as it stood before
    // this path took its id.
    MakePathName(name);
    return CreatePath(name, true);
}

// ---- Entities

void CWorld::UpdateObjectPlacement(CWorldObject* object)
{
    // Clears the walk state left by an earlier object, whose last portal would otherwise be
    // skipped. This method adds links and removes none, so the object must not already be in the
    // trees.
    lastWalkedPortal = nullptr;
    collector.Reset();
    InsertIntoSectors(object, nullptr);
    collector.Reset();
}

// Takes the entity out of the trees only; it stays in the entity list and in its table slot.
// DestroyEntity does the rest.
void CWorld::RemoveEntity(CWorldObject* object)
{
    RemoveFromSectors(object);
}

void CWorld::RelinkEntity(CWorldObject* object)
{
    UpdateObjectSectors(object);
}

// Picks the destroy method by type. True means that such a method was called, not that the object
// was found in this world. Path blockers and camera objects are not handled here and give false.
bool CWorld::RemoveObject(CWorldObject* object)
{
    if (!object)
        return false;
    switch (object->type)
    {
    case WorldObj_Entity:
        DestroyEntity(static_cast<CEntity*>(object));
        return true;
    case WorldObj_Path:
        DestroyPath(static_cast<CPath*>(object));
        return true;
    case WorldObj_Portal:
        DestroyPortal(static_cast<CPortal*>(object));
        return true;
    case WorldObj_Audio:
        DestroyAudioObject(static_cast<CAudioObject*>(object));
        return true;
    default:
        return false;
    }
}

// Takes the entity out of the trees, the table and the list before it is freed, so none of them
// keeps its address. Null and entities of another world are ignored.
void CWorld::DestroyEntity(CEntity* entity)
{
    if (!entity || entity->world != this)
        return;
    if (g_Profiler)
        g_Profiler->Begin("World : RemoveEntity");
    UnlinkObject(entity);
    if (g_Profiler)
        g_Profiler->End("World : RemoveEntity");
    // Indices start at 1 and slots at 0, so index 1 uses slot 0. The slot is cleared only while it
    // still holds this entity, as another may have been put there.
    if (entity->entityIndex >= 1 && entity->entityIndex <= MAX_ENTITIES &&
        entityTable[entity->entityIndex - 1] == entity)
        entityTable[entity->entityIndex - 1] = nullptr;
    if (g_Profiler)
        g_Profiler->Begin("World : DestroyEntity");
    entity->Reset();
    entity->Remove();
    static const int POOL_OF_KIND[] = {POOL_SERVERENTITIES, POOL_CLIENTENTITIES,
                                       POOL_EDITORENTITIES};
    // A poolKind outside 0 to 2 gives -1, which stands for no pool and leads to a plain delete.
    int pool = entity->poolKind >= 0 && entity->poolKind < 3 ? POOL_OF_KIND[entity->poolKind] : -1;
    if (!UsePools() || pool < 0 || !poolManager->GiveBack(pool, entity))
        delete entity;
    if (g_Profiler)
        g_Profiler->End("World : DestroyEntity");
}

void CWorld::DestroyEntities()
{
    // Ends because DestroyEntity removes the head each time. This depends on every listed entity
    // having its world set to this one; for others DestroyEntity returns early and the head would
    // stay.
    while (CNode* node = entities.GetHead())
        DestroyEntity(static_cast<CEntity*>(node));
    // DestroyEntity clears only the slot of the entity's own index. This also empties slots filled
    // through SetEntitySlot under a different number.
    for (CEntity*& slot : entityTable)
        slot = nullptr;
}

void CWorld::DestroyEntityByIndex(int index)
{
    if (CEntity* entity = GetEntityByIndex(index))
        DestroyEntity(entity);
}

// Takes an entity into this world under a new index, id and default name; its old name is
// replaced. The index is found before anything changes, so a full table leaves the entity and its
// former world as they were.
bool CWorld::AddEntity(CEntity* entity)
{
    if (!entity)
        return false;
    int index = FindFreeEntityId();
    if (index == 0)
    {
        Report("No free entity index left\n");
        return false;
    }
    // It leaves the old world's trees first, so no link points into them.
    if (entity->world && entity->world != this)
    {
        entity->world->RemoveFromSectors(entity);
        entity->world->UnlinkEntity(entity);
    }
    // Makes LinkObject place it from scratch; with the old flag it would only relink, using the
    // position from its former place.
    entity->linked = 0;
    char defaultName[NAME_SIZE];
    MakeEntityName(defaultName);
    entity->SetName(defaultName);
    entity->id = NewID();
    entity->world = this;
    entity->entityIndex = index;
    entityTable[index - 1] = entity;
    // A node can be in one list at a time, so it leaves its present one before it joins the tail.
    entity->Remove();
    entities.AddTail(entity);
    LinkObject(entity, false);
    return true;
}

// Detaches the entity from the table and the list without destroying it; the trees are the
// caller's concern. It finds the slot through entityIndex, so AddEntity calls it before giving the
// entity a new index.
void CWorld::UnlinkEntity(CEntity* entity)
{
    if (!entity)
        return;
    if (entity->entityIndex >= 1 && entity->entityIndex <= MAX_ENTITIES &&
        entityTable[entity->entityIndex - 1] == entity)
        entityTable[entity->entityIndex - 1] = nullptr;
    entity->Remove();
}

CEntity* CWorld::FindEntity(const char* entityName) const
{
    return static_cast<CEntity*>(NamedIn(entities, entityName));
}

// Here n is the position in the list, counted from 0, not the entity index. A negative n or one
// past the end gives null.
CEntity* CWorld::GetEntityAt(int n) const
{
    int i = 0;
    for (CNode* node = entities.GetHead(); node; node = node->GetNext(), ++i)
        if (i == n)
            return static_cast<CEntity*>(node);
    return nullptr;
}

// Valid indices run from 1 to MAX_ENTITIES. Index 0, which FindFreeEntityId returns for none,
// gives null like any other value out of range.
CEntity* CWorld::GetEntityByIndex(int index) const
{
    return index >= 1 && index <= MAX_ENTITIES ? entityTable[index - 1] : nullptr;
}

// Takes a slot counted from 0, unlike GetEntityByIndex: slot 4 is read back as index 5. It does
// not change the entity's own entityIndex.
void CWorld::SetEntitySlot(int slot, CEntity* entity)
{
    if (slot >= 0 && slot < MAX_ENTITIES)
        entityTable[slot] = entity;
}

// Indices from 1 up to sv_maxclients are left free for players. With a value of 8 the search
// starts at 9 and goes up to MAX_SHARED_ENTITY_INDEX. Without the variable or its value it starts
// at 1. Returns 0 when nothing is free. The slot is not reserved; the caller has to fill it.
int CWorld::FindFreeEntityId() const
{
    int players = 0;
    if (g_VarSystem)
        if (CVar* var = g_VarSystem->FindVar("sv_maxclients"))
            players = var->value ? std::atoi(var->value) : 0;
    // A negative count would start the search below index 1 and read in front of the table.
    if (players < 0)
        players = 0;
    for (int index = players + 1; index <= MAX_SHARED_ENTITY_INDEX; ++index)
        if (!entityTable[index - 1])
            return index;
    return 0;
}

void CWorld::MakeEntityName(char* out) const
{
    std::snprintf(out, NAME_SIZE, "entity%i", idCounter);
}

namespace
{
// Classes renamed since older maps were saved.
const char* RenamedClass(const char* stored)
{
    static const char* const renames[][2] = {
        {"PickupRingOfDeath", "PickupIconOfMight"},
        {"PickupInvulnerability", "PickupIconOfDefense"},
        {"PickupRingOfFreezing", "PickupIconOfCold"},
        {"PickupRegenerate", "PickupIconOfRegeneration"},
        {"PickupInvisibility", "PickupIconOfInvisibility"},
        {"PickupDragonsBreath", "PickupIconOfFire"},
    };
    // The stored name is on the left and the current one on the right, compared without regard to
    // case. A name not in the table is returned as the same pointer, so the result is valid only
    // as long as the caller's buffer.
    for (const auto& r : renames)
        if (strcasecmp(stored, r[0]) == 0)
            return r[1];
    return stored;
}

// Passes the entity's index and the client flag to a script function. Returns false without a
// script subsystem or when the call fails; ReadEntity treats that as an error and WriteEntity
// ignores it.
bool CallEntityScript(const char* function, int index, bool isClient)
{
    if (!g_ScriptSubsystem)
        return false;
    CScriptCall call(function, SCRIPTARG_NONE);
    call.AddArg(CScriptArg(index));
    call.AddArg(CScriptArg(isClient));
    return g_ScriptSubsystem->CallFunction(call);
}
} // namespace

// Reads one record in the order WriteEntity uses: name, class name, entity data, properties. When
// merging, the entity is created here with a fresh name and index; otherwise the script creates it
// and answers with its index. Any failure returns false, which ends the lump.
bool CWorld::ReadEntity(CStoreBuffer* buffer)
{
    // The arrays start zeroed and reads are limited to one character less than their size, so the
    // last byte stays zero and ends the text.
    char storedName[NAME_SIZE] = {};
    char storedClass[64] = {};
    if (buffer->GetRemaining() <= 0 || !buffer->ReadString(storedName, NAME_SIZE - 1))
        return false;
    if (buffer->GetRemaining() <= 0 || !buffer->ReadString(storedClass, 63))
        return false;
    const char* className = RenamedClass(storedClass);
    const bool isClient = kind == WORLD_CLIENT;
    CEntity* entity = nullptr;
    if (merging)
    {
        char defaultName[NAME_SIZE];
        MakeEntityName(defaultName);
        entity = CreateEntity(defaultName, true);
        if (!entity)
            return false;
        int index = FindFreeEntityId();
        if (index == 0)
        {
            Report("No free entity index left\n");
            DestroyEntity(entity);
            return false;
        }
        entity->entityIndex = index;
        entity->SetClassName(className);
        entityTable[index - 1] = entity;
        // The properties read further down need an object to load into. On the other route it has
        // to be there once the script has created the entity.
        CObjectProperties* list = new (std::nothrow) CObjectProperties;
        if (!list)
        {
            FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
            return false;
        }
        entity->SetPropertiesObject(list, true);
    }
    else
    {
        if (!g_ScriptSubsystem)
            return false;
        CScriptCall call("Game_CreateEntity", SCRIPTARG_INT);
        call.AddArg(CScriptArg(className));
        call.AddArg(CScriptArg(isClient));
        if (!g_ScriptSubsystem->CallFunction(call))
            return false;
        // A result that is not an integer counts as 0, the index that stands for no entity.
        int index = call.resultType == SCRIPTARG_INT ? call.result.i : 0;
        if (index == 0)
        {
            ReportName("Failed to create script entity '%s'\n", className);
            return false;
        }
        // The script must name a slot it filled.
        entity = GetEntityByIndex(index);
        if (!entity)
        {
            ReportName("Failed to create script entity '%s'\n", className);
            return false;
        }
    }
    if (!entity->Load(buffer))
    {
        ReportName("Failed to load entity '%s'\n", storedName);
        return false;
    }
    if (!entity->properties || !entity->properties->Load(buffer))
    {
        ReportName("Failed to load properties for entity '%s'\n", className);
        return false;
    }
    // Lets the script take over the property values just loaded. The merge route skips this, as it
    // did not ask the script to create the entity.
    if (!merging &&
        !CallEntityScript("Game_UpdateEntityFromPropertiesObject", entity->entityIndex, isClient))
        return false;
    // Only the editor's world places the entity here; in worlds of other kinds this method leaves
    // it unlinked.
    if (kind == WORLD_EDITOR)
        LinkObject(entity, false);
    return true;
}

bool CWorld::WriteEntity(CEntity* entity, CStoreBuffer* buffer)
{
    if (!buffer->WriteString(entity->name))
    {
        ReportName("Failed to save entity name '%s'\n", entity->name);
        return false;
    }
    if (!buffer->WriteString(entity->className))
    {
        Report("Failed to save entity classname\n");
        return false;
    }
    if (!entity->Save(buffer))
    {
        ReportName("Failed to save entity '%s'\n", entity->name);
        return false;
    }
    // Asks the script to bring the properties object up to date before it is saved. The result is
    // ignored, so without a script the properties are written as they stand.
    CallEntityScript("Game_UpdateEntityPropertiesObject", entity->entityIndex,
                     kind == WORLD_CLIENT);
    if (!entity->properties || !entity->properties->Save(buffer))
    {
        ReportName("Failed to save '%s' entity properties\n", entity->name);
        return false;
    }
    return true;
}

bool CWorld::LoadEntitiesLump(Archive* archive, int type, int size)
{
    CStoreBuffer buffer;
    int32_t count = 0;
    int begun = BeginCountedLump(archive, type, size, false, buffer, count);
    if (begun <= 0)
        return begun == 0;
    for (int i = 0; i < count; ++i)
        if (!EntryFollows(buffer, type) || !ReadEntity(&buffer))
            return false;
    return true;
}

// The two entity lumps share this method and split the list by clsvType: client-only entities go
// to the client lump and all others to the server lump. With one client-only entity among three,
// the counts are 1 and 2.
bool CWorld::SaveEntitiesLump(Archive* archive, int type)
{
    Report(WordsOf(type).saving);
    const bool clientOnly = type == LUMP_CLENTITIES;
    int count = 0;
    // The count comes first in the lump, so it is taken in a pass of its own. Both passes must use
    // the same test, or the count would not match the records.
    for (CNode* node = entities.GetHead(); node; node = node->GetNext())
        count += (static_cast<CEntity*>(node)->clsvType == EntCLSV_ClientOnly) == clientOnly;
    CStoreBuffer buffer;
    buffer.WriteLong(count);
    for (CNode* node = entities.GetHead(); node; node = node->GetNext())
    {
        auto* entity = static_cast<CEntity*>(node);
        if ((entity->clsvType == EntCLSV_ClientOnly) != clientOnly)
            continue;
        if (!WriteEntity(entity, &buffer))
            return false;
    }
    return WriteLump(archive, &buffer, type);
}

// ---- Cameras, camera objects and audio objects

CCameraObject* CWorld::CreateCameraObject(const char* objectName, bool newId)
{
    auto* object = new (std::nothrow) CCameraObject;
    if (!object || !cameraObjects.Put(cameraObjects.GetLength(), object))
    {
        delete object;
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    object->world = this;
    object->SetName(objectName);
    if (newId)
        object->id = NewID();
    return object;
}

void CWorld::DestroyCameraObject(CCameraObject* object)
{
    for (int i = 0; i < cameraObjects.GetLength(); ++i)
    {
        if (cameraObjects.Get(i) != object)
            continue;
        // Falls back to the default camera first, so activeCamera does not keep pointing to the
        // camera of an object that is about to be deleted.
        if (object->camera && object->camera == activeCamera)
            activeCamera = defaultCamera;
        UnlinkObject(object);
        object->Reset();
        delete object;
        RemoveUnordered(cameraObjects, i);
        return;
    }
}

CCameraObject* CWorld::FindCameraObject(const char* objectName) const
{
    return static_cast<CCameraObject*>(NamedIn(cameraObjects, objectName));
}

// Camera names are unique regardless of case. A null name or one already taken gives null without
// an error, so callers must expect null.
CCamera* CWorld::CreateCamera(const char* cameraName)
{
    if (!cameraName || FindCamera(cameraName))
        return nullptr;
    auto* camera = new (std::nothrow) CCamera(cameraName);
    if (!camera || !cameras.Put(cameras.GetLength(), camera))
    {
        delete camera;
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    return camera;
}

void CWorld::DestroyCamera(CCamera* camera)
{
    for (int i = 0; i < cameras.GetLength(); ++i)
    {
        if (cameras.Get(i) != camera)
            continue;
        // The active camera falls back to the default before the delete, so it does not point to
        // freed memory.
        if (activeCamera == camera)
            activeCamera = defaultCamera;
        delete camera;
        RemoveUnordered(cameras, i);
        return;
    }
}

CCamera* CWorld::FindCamera(const char* cameraName) const
{
    if (!cameraName)
        return nullptr;
    for (int i = 0; i < cameras.GetLength(); ++i)
    {
        auto* camera = static_cast<CCamera*>(cameras.Get(i));
        if (strcasecmp(camera->GetName(), cameraName) == 0)
            return camera;
    }
    return nullptr;
}

CAudioObject* CWorld::CreateAudioObject(const char* objectName, bool newId)
{
    auto* object = new (std::nothrow) CAudioObject;
    if (!object)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    object->world = this;
    object->SetName(objectName);
    audioObjects.AddTail(object);
    if (newId)
        object->id = NewID();
    return object;
}

// Objects of another world are left alone. Remove must come before the delete, as the object is
// itself the list node; DestroyObjects also relies on it to reach the next head.
void CWorld::DestroyAudioObject(CAudioObject* object)
{
    if (!object || object->world != this)
        return;
    UnlinkObject(object);
    object->Reset();
    object->Remove();
    delete object;
}

// Searches entities, portals, paths and camera objects in that order and returns the first match.
// Path blockers and audio objects are not searched, so their ids give null.
CWorldObject* CWorld::GetObjectById(int objectId) const
{
    for (CNode* node = entities.GetHead(); node; node = node->GetNext())
        if (static_cast<CEntity*>(node)->id == objectId)
            return static_cast<CEntity*>(node);
    for (int i = 0; i < portals.GetLength(); ++i)
        if (GetPortal(i)->id == objectId)
            return GetPortal(i);
    if (CPath* path = FindPathByID(objectId))
        return path;
    for (int i = 0; i < cameraObjects.GetLength(); ++i)
    {
        auto* object = static_cast<CCameraObject*>(cameraObjects.Get(i));
        if (object->id == objectId)
            return object;
    }
    return nullptr;
}

void CWorld::MakeCameraObjectName(char* out) const
{
    std::snprintf(out, NAME_SIZE, "camobj%i", idCounter);
}

void CWorld::MakeAudioObjectName(char* out) const
{
    std::snprintf(out, NAME_SIZE, "audobj%i", idCounter);
}

// Cameras take no id from the counter, so names are tried until one is free: with "camera0" and
// "camera1" taken, the result is "camera2". The name is not reserved until CreateCamera uses it.
void CWorld::MakeCameraName(char* out) const
{
    std::snprintf(out, NAME_SIZE, "camera0");
    for (int n = 1; FindCamera(out); ++n)
        std::snprintf(out, NAME_SIZE, "camera%i", n);
}
