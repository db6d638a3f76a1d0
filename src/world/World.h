// CWorld: the container of a loaded map's objects: the object-id counter, the world
// time, its sectors and portals, paths and path blockers, the placement of objects into
// the sectors' trees, and the .map body (the id counter and 17 lumps). Derived worlds
// supply the sector class and read the lumps of the kinds they hold; this class passes
// over the others and writes them empty.
//
// Ownership: the world owns every object it lists; destroying an object through the
// world unlinks it, Resets it and deletes it. The owner (a map handler) creates the
// world, Clears it and deletes it. Engine thread only.
#pragma once

#include "common/List.h"
#include "common/PointerArray.h"
#include "shared/color4.h"
#include "shared/vector.h"
#include "world/WorldObjectCollector.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class Archive;
class CAudioObject;
class CCamera;
class CCameraObject;
class CEntity;
class CPath;
class CPathBlocker;
class CPortal;
class CSector;
class CStoreBuffer;
class CWorldObject;
class CWorldObjectsPoolMgr;
struct CVar;

// Lump types of the .map body.
enum
{
    LUMP_WORLDDATA = 0,
    LUMP_SECTORS = 1,
    LUMP_PORTALS = 2,
    LUMP_SVENTITIES = 3,
    LUMP_CLENTITIES = 4,
    LUMP_STATICMESHES = 5,
    LUMP_SVWORLDOBJECTS = 6,
    LUMP_LIGHTS = 7,
    LUMP_PSYSTEMS = 8,
    LUMP_PATHS = 9,
    LUMP_VOLFOGS = 10,
    LUMP_FLUIDS = 11,
    LUMP_SKYOBJECTS = 12,
    LUMP_PATHBLOCKERS = 13,
    LUMP_FXSYSTEMS = 14,
    LUMP_BILLBOARDS = 15,
    LUMP_LIGHTMAPS = 16,
    LUMP_COUNT = 17,
};

// World kinds.
enum
{
    WORLD_EDITOR = 0,
    WORLD_SERVER = 1,
    WORLD_CLIENT = 2,
};

class CWorld
{
public:
    // Objects placed within this distance on each axis of their last place stay.
    static constexpr float RELINK_THRESHOLD = 5.0f;
    static constexpr int NAME_SIZE = 48;
    // At most this many sectors take an object at one position.
    static constexpr int MAX_PLACEMENT_SECTORS = 6;
    static constexpr int MAX_ENTITIES = 8000;
    // Indexes above this are the client's own (client-only entities).
    static constexpr int MAX_SHARED_ENTITY_INDEX = 6000;

    CWorld() = default;
    CWorld(const CWorld&) = delete;
    CWorld& operator=(const CWorld&) = delete;
    virtual ~CWorld();

    // With skip every lump but the entity lumps is passed over; the id counter is read.
    virtual bool LoadLumps(Archive* archive, bool skip);
    virtual bool SaveLumps(Archive* archive);
    virtual void Tick(float dt);
    // Looks up w_usepool.
    virtual bool Init();
    // Destroys every object and sector; the id counter becomes 0.
    virtual void Clear();
    virtual void ResetTime();
    virtual void PrintStats();
    // The first sector whose bounds hold the point (inclusive); null for none.
    virtual CSector* FindSectorAt(const vector3& p) const;
    // The sector holding the camera's eye point (position and eye offset); null for none.
    CSector* FindCameraSector(const CCamera* camera) const;
    virtual CSector* CreateSector(const char* name) { return nullptr; }
    // (-1, -1, -1) in this class.
    virtual vector3 GetGlobalSectorSize() const { return vector3(-1.0f, -1.0f, -1.0f); }
    virtual void SetGravity(const vector3& g) { gravity = g; }
    virtual const vector3& GetGravity() const { return gravity; }
    // The renderable world also keeps its fog object in step.
    virtual void SetFogOfWarEnabled(bool value) { fogOfWarEnabled = value ? 1 : 0; }
    virtual void SetFogOfWarStart(float value) { fogOfWarStart = value; }
    virtual void SetFogOfWarEnd(float value) { fogOfWarEnd = value; }
    virtual void SetFogOfWarColor(const color4& value) { fogOfWarColor = value; }
    virtual void DestroySector(CSector* sector);
    virtual CPortal* CreatePortal(const char* name);
    virtual void DestroyPortal(CPortal* portal);

    virtual bool LinkObject(CWorldObject* object, bool relink);
    virtual bool UnlinkObject(CWorldObject* object);
    virtual bool RelinkObject(CWorldObject* object, bool force);
    // Destroys an entity, path, audio object or portal; false for other kinds.
    virtual bool RemoveObject(CWorldObject* object);
    virtual void DestroyObjects();
    virtual void DestroyEntities();

    CCameraObject* CreateCameraObject(const char* name, bool newId);
    // An active camera of the object falls back to the default camera.
    void DestroyCameraObject(CCameraObject* object);
    CCameraObject* FindCameraObject(const char* name) const;
    int GetCameraObjectCount() const { return cameraObjects.GetLength(); }
    // Null when a camera of that name exists.
    CCamera* CreateCamera(const char* name);
    void DestroyCamera(CCamera* camera);
    CCamera* FindCamera(const char* name) const;
    CAudioObject* CreateAudioObject(const char* name, bool newId);
    void DestroyAudioObject(CAudioObject* object);
    int GetAudioObjectCount() const { return audioObjects.GetCount(); }
    // The first object with the id among entities, portals, paths and camera objects.
    virtual CWorldObject* GetObjectById(int objectId) const;
    void MakeCameraObjectName(char* out) const;
    void MakeAudioObjectName(char* out) const;
    void MakeCameraName(char* out) const;

    // A new entity of the derived world's class, listed, with a new id when asked.
    virtual CEntity* CreateEntity(const char* name, bool newId) { return nullptr; }
    // Unlinks, clears its slot, Resets and deletes it (or gives it to its pool).
    void DestroyEntity(CEntity* entity);
    void DestroyEntityByIndex(int index);
    // Adopts an entity of another world: default name, new id, a free index, linked.
    // False, nothing changed, when no index is free.
    bool AddEntity(CEntity* entity);
    // Out of the entity list and its slot; it stays in the sectors.
    void UnlinkEntity(CEntity* entity);
    CEntity* FindEntity(const char* name) const;
    CEntity* GetEntityAt(int n) const;
    // Null outside 1..MAX_ENTITIES.
    CEntity* GetEntityByIndex(int index) const;
    void SetEntitySlot(int slot, CEntity* entity);
    // The first empty index from sv_maxclients + 1 to 6000; 0 when none.
    int FindFreeEntityId() const;
    int GetEntityCount() const { return entities.GetCount(); }
    void MakeEntityName(char* out) const;
    bool ReadEntity(CStoreBuffer* buffer);
    bool WriteEntity(CEntity* entity, CStoreBuffer* buffer);
    virtual void UpdateObjectPlacement(CWorldObject* object);
    virtual void RemoveEntity(CWorldObject* object);
    virtual void RelinkEntity(CWorldObject* object);

    // Lump readers (archive, payload size, skip) and writers; see the .cpp for the frame.
    virtual bool LoadWorldDataLump(Archive* archive, int size, bool skip);
    virtual bool LoadSectorsLump(Archive* archive, int size, bool skip);
    virtual bool LoadPortalsLump(Archive* archive, int size, bool skip);
    virtual bool LoadPathsLump(Archive* archive, int size, bool skip);
    virtual bool LoadPathBlockersLump(Archive* archive, int size, bool skip);
    // Lumps 3 and 4; read even when skipping.
    virtual bool LoadEntitiesLump(Archive* archive, int type, int size);
    // Kinds this class does not hold: passed over by their size.
    virtual bool LoadOtherLump(Archive* archive, int type, int size, bool skip);
    virtual bool SaveWorldDataLump(Archive* archive);
    virtual bool SaveSectorsLump(Archive* archive);
    virtual bool SavePortalsLump(Archive* archive);
    virtual bool SavePathsLump(Archive* archive);
    virtual bool SavePathBlockersLump(Archive* archive);
    virtual bool SaveEntitiesLump(Archive* archive, int type);
    // Kinds this class does not hold: a zero count.
    virtual bool SaveOtherLump(Archive* archive, int type);
    bool WriteLump(Archive* archive, CStoreBuffer* buffer, int type);

    void InsertIntoSectors(CWorldObject* object, CSector* sector);
    void RemoveFromSectors(CWorldObject* object);
    virtual void UpdateObjectSectors(CWorldObject* object);
    virtual void InsertWithParent(CWorldObject* object);
    virtual void RelinkWithParent(CWorldObject* object);
    void AddGlobalObject(CWorldObject* object);
    void RemoveGlobalObject(CWorldObject* object);
    void BalanceSectors(int maxObjects);

    CSector* FindSector(const char* name) const;
    CSector* GetSector(int index) const { return static_cast<CSector*>(sectors.Get(index)); }
    int GetSectorCount() const { return sectors.GetLength(); }
    // Extents of "GlobalWorldSector"; zero without it.
    vector3 GetGlobalSectorExtents() const;
    CPortal* GetPortal(int index) const { return static_cast<CPortal*>(portals.Get(index)); }
    int GetPortalCount() const { return portals.GetLength(); }

    CPathBlocker* CreatePathBlocker(const char* name, bool newId);
    void DestroyPathBlocker(CPathBlocker* blocker);
    CPathBlocker* FindPathBlocker(const char* name) const;
    int GetPathBlockerCount() const { return pathBlockers.GetCount(); }

    // Null when memory runs out; with newId the counter is incremented and given.
    CPath* CreatePath(const char* name, bool newId);
    // A path named by the counter (MakePathName), with a new id.
    CPath* CreateNewPath();
    // Unlinks, Resets and deletes a listed path; the last path takes its place.
    void DestroyPath(CPath* path);
    CPath* FindPath(const char* name) const;
    CPath* FindPathByID(int id) const;
    CPath* GetPath(int index) const;
    int GetPathCount() const { return paths.GetLength(); }
    // "path" and the counter's current value, into a buffer of NAME_SIZE.
    void MakePathName(char* out) const;

    // A counter read from a file may stand at the top of its range: it wraps, in
    // defined arithmetic, instead of overflowing.
    int NewID()
    {
        idCounter = static_cast<int32_t>(static_cast<uint32_t>(idCounter) + 1u);
        return idCounter;
    }
    float GetTime() const { return time; }
    int GetKind() const { return kind; }

    CList entities;
    CPointerArray sectors;
    CPointerArray portals;
    CPointerArray paths;
    CList pathBlockers;
    CPointerArray cameras;
    CPointerArray cameraObjects;
    CList audioObjects;
    CPointerArray globalObjects;
    CEntity* entityTable[MAX_ENTITIES] = {};
    float time = 0.0f;
    float lastTimeStep = 0.0f;
    int32_t kind = WORLD_EDITOR;
    int32_t idCounter = 0;
    vector3 gravity{0.0f, -300.0f, 0.0f};
    uint8_t fogOfWarEnabled = 0;
    float fogOfWarStart = 200.0f;
    float fogOfWarEnd = 300.0f;
    color4 fogOfWarColor{0.0f, 0.06f, 0.0f, 1.0f};
    // Set on the editor's merge world: entities read from lumps are made without scripts.
    uint8_t merging = 0;
    CCamera* defaultCamera = nullptr;
    CCamera* activeCamera = nullptr;
    CPortal* lastWalkedPortal = nullptr;
    CWorldObjectCollector collector;
    CVar* usePoolVar = nullptr;
    // Given by the world's owner; used while w_usepool reads non-zero.
    CWorldObjectsPoolMgr* poolManager = nullptr;
    bool UsePools() const;

    // The first object of the list or array whose name is `name`, case ignored; null for
    // none or a null name.
    static CWorldObject* NamedIn(const CList& list, const char* name);
    static CWorldObject* NamedIn(const CPointerArray& array, const char* name);
    // Removes entry i of an unordered array, the last entry taking its place.
    static void RemoveUnordered(CPointerArray& array, int i);

    // While one lives, NamedIn on its list answers from a hash of the listed names
    // instead of comparing them one by one: the lump readers make one object after
    // another and ask each time whether the name is taken. Its callers keep to what the
    // hash follows: objects join the list only at its tail, and no listed object is
    // renamed or leaves the list. Main thread only; scopes nest.
    class CNameScope
    {
    public:
        explicit CNameScope(const CList& list);
        ~CNameScope();
        CNameScope(const CNameScope&) = delete;
        CNameScope& operator=(const CNameScope&) = delete;

        // The object NamedIn would find; null for none.
        CWorldObject* Find(const char* name);
        const CList& GetList() const { return list; }
        CNameScope* GetOuter() const { return outer; }

    private:
        const CList& list;
        CNameScope* outer;
        // The last node hashed; the walk resumes after it.
        CNode* last = nullptr;
        // Names case-folded as strcasecmp folds them, to the first object listed.
        std::unordered_map<std::string, CWorldObject*> first;
    };

private:
    void InsertIntoSectorsWalk(CWorldObject* object, CSector* sector, CPointerArray& visited);
};
