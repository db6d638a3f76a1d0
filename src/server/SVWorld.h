// CSVWorld: the server's world (world kind 1). Beside CWorld's objects it holds the
// server entities, the collision geometry of lump 6 (world meshes and fluids), client
// camera objects and the path markers the path finder joins into a graph. It couples
// the world to the physics system its creator gives it: every sector gets a hash
// collision space, every world mesh and fluid a triangle-mesh collision object in its
// sector's space, and entities' bodies and collision objects follow them when placed.
// It answers the game script's geometric questions (cones, lines, sweeps, sight).
//
// Ownership: as CWorld; the physics system belongs to the creator and must outlive the
// world. Meshes come from the server-mesh pool and entities from the server-entity
// pool while w_usepool reads non-zero. Server tick only.
#pragma once

#include "common/PointerArray.h"
#include "world/World.h"

#include <cstdint>

class CPathBlocker;
class CSegment;
class CSVCameraObject;
class CSVEntity;
class CSVFluid;
class CSVWorldMesh;
class OdeSystem;

class CSVWorld : public CWorld
{
public:
    // Entries kept by LineIntersectEntities.
    static constexpr int MAX_LINE_HITS = 32;
    // Entries kept by ConeCollectEntities.
    static constexpr int MAX_CONE_ENTRIES = 256;
    // Markers within this distance on each axis are collected near a point, and linked
    // when within it in a straight line (compared squared).
    static constexpr float PATH_MARKER_RANGE = 800.0f;
    // Meshes hit at an angle value below this block the server's segments.
    static constexpr float BLOCKING_ANGLE_LIMIT = 80.0f;
    // Segments of a thick line and of a sweep.
    static constexpr int THICK_LINE_SEGMENTS = 5;
    static constexpr int SWEEP_SEGMENTS = 9;
    // A thick line of this radius is the single line itself.
    static constexpr float SINGLE_LINE_RADIUS = -1.0f;

    explicit CSVWorld(OdeSystem* physicsSystem);
    ~CSVWorld() override;

    bool LoadLumps(Archive* archive, bool skip) override;
    void Tick(float dt) override;
    bool Init() override;
    void Clear() override;
    void PrintStats() override;
    void SetGravity(const vector3& g) override;
    bool RemoveObject(CWorldObject* object) override;
    CSector* CreateSector(const char* name) override;
    CEntity* CreateEntity(const char* name, bool newId) override;
    bool LinkObject(CWorldObject* object, bool relink) override;
    bool UnlinkObject(CWorldObject* object) override;
    bool RelinkObject(CWorldObject* object, bool force) override;
    CWorldObject* GetObjectById(int objectId) const override;
    bool LoadEntitiesLump(Archive* archive, int type, int size) override;
    bool LoadOtherLump(Archive* archive, int type, int size, bool skip) override;
    void UpdateObjectPlacement(CWorldObject* object) override;
    void RemoveEntity(CWorldObject* object) override;
    // After the physics system's pass: collides the members of each sector's space that
    // holds more than world geometry among themselves (the pass meets a sector's space
    // only as a whole).
    void CollideSectorSpaces();
    void RelinkEntity(CWorldObject* object) override;

    // Unless a camera object of that name exists: a new CSVCameraObject, listed.
    CSVCameraObject* CreateSVCameraObject(const char* name, bool newId);
    CSVWorldMesh* CreateWorldMesh(const char* name, bool newId);
    CSVFluid* CreateFluid(const char* name, bool newId);
    void DestroyWorldMesh(CSVWorldMesh* mesh);
    // Lump 6: int32 count, then count x {name, int32 type (2 mesh, else fluid), record}.
    bool ReadServerWorldObjectsLump(Archive* archive, int size, bool skip);

    // ---- Queries (SVWorldQueries.cpp)
    int ConeCollectEntities(CSVEntity* entity, vector3& direction, float range, float angle);
    void CollectAlongSegments(CSVEntity* entity, const CSegment* segments, int count,
                              bool pathBlockers, bool entities, bool worldMeshes);
    // The markers within PATH_MARKER_RANGE on each axis, into the collector.
    void CollectPathMarkers(const vector3& position, CWorldObjectCollector* out);
    bool SegmentsBlocked(const CSegment* segments, int count, bool blockPath, bool blockSight,
                         bool entities, bool worldMeshes, CSVEntity* ignore);
    int CountBlockedSegments(const CSegment* segments, int count, bool blockPath, bool blockSight,
                             CSVEntity* entity);
    bool LineIntersectWorld(const vector3& start, const vector3& end, vector3& hit, bool twoSided);
    int LineIntersectEntities(const vector3& start, const vector3& end, int ignoreIndex,
                              float radius);
    float LineIntersectTestForCamera(const vector3& start, const vector3& end, float radius);
    bool SweepClear(const vector3& from, const vector3& to, float halfWidth, float height,
                    float passOver, bool entities, bool worldMeshes, CSVEntity* ignore);
    bool SweepClearSimple(const vector3& from, const vector3& to, bool entities, bool worldMeshes);
    bool PointReachable(CSVEntity* entity, const vector3& point, float extension, bool keepHeight,
                        bool entities, bool worldMeshes);
    bool EntityVisible(CSVEntity* viewer, CSVEntity* target, bool threeLines);
    bool EntityInView(CSVEntity* viewer, CSVEntity* target, float minCosine, bool threeLines);
    bool SameSector(CSVEntity* a, CSVEntity* b) const;
    // Five segments for a radius other than SINGLE_LINE_RADIUS, else one; the count.
    static int MakeThickLine(const vector3& start, const vector3& end, float radius, CSegment* out);

    // ---- Path graph
    void LinkPathMarker(CSVEntity* entity);
    void RemovePathMarker(CSVEntity* entity);
    int GetPathMarkerCount() const { return pathMarkers.GetLength(); }
    CSVEntity* GetPathMarker(int i) const { return static_cast<CSVEntity*>(pathMarkers.Get(i)); }

    CSVWorldMesh* GetWorldMesh(int i) const
    {
        return static_cast<CSVWorldMesh*>(worldMeshes.Get(i));
    }
    int GetWorldMeshCount() const { return worldMeshes.GetLength(); }
    CSVFluid* GetFluid(int i) const { return static_cast<CSVFluid*>(fluids.Get(i)); }
    int GetFluidCount() const { return fluids.GetLength(); }
    int GetLineHit(int i) const { return lineHits[i]; }
    int GetConeEntry(int i) const { return coneEntries[i]; }
    int GetConeCount() const { return coneCount; }
    OdeSystem* GetPhysics() const { return physics; }

    // The members the server world adds, in order.
    CPointerArray worldMeshes;
    CPointerArray fluids;
    CPointerArray pathMarkers;
    int32_t lineHits[MAX_LINE_HITS] = {};
    int32_t lineHitCount = 0;
    int32_t coneEntries[MAX_CONE_ENTRIES] = {};
    int32_t coneCount = 0;
    // The server's frame counter, which disabling an entity records; set by the server.
    int32_t frameCounter = 0;

private:
    bool AddToSectorSpace(CSVWorldMesh* mesh);
    void DestroyFluid(CSVFluid* fluid);
    CSector* GlobalSector() const;
    // Whether a blocker takes part in a test of the asked kinds.
    static bool BlockerTakesPart(const CPathBlocker* blocker, bool blockPath, bool blockSight,
                                 const CSVEntity* mover);

    OdeSystem* physics = nullptr;
    CPointerArray meshScratch;
};
