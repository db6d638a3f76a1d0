// CWorldObject: the base of everything a world holds (entities, lights, meshes and
// models, paths and path blockers, portals, camera and audio objects, fogs, fluids, sky
// objects, particle and FX systems, billboards, the server's collision meshes).
//
// Ownership: a world creates its objects (from a pool or new), links them after they
// are made or loaded, unlinks them before destroying them, Resets them and then gives
// them back to their pool or deletes them. An object owns its node-link records and its
// transform controllers; it holds one reference to the object resource it was last
// loaded from and releases it on Reset. Everything runs on the engine's thread.
//
// Transform: local = [T(attach offset) R(attach rotation), only with a parent]
//   × controller matrix × T(local offset) × R(rotation); the world matrix is the
// translation by the root position times the local matrices from the topmost ancestor
// down. Matrices are row-major for column vectors (translation in elements 3, 7, 11).
#pragma once

#include "common/List.h"
#include "common/PointerArray.h"
#include "shared/bbox.h"
#include "shared/matrix.h"
#include "shared/quaternion.h"
#include "shared/segment.h"
#include "shared/vector.h"
#include "world/WorldNode.h"

#include <cstdint>

class CObjectProperties;
class CResource;
class CStoreBuffer;
class CTransController;
class CWorld;
class CWorldObject;
struct CVar;
struct SelHandle;

// Kind numbers; scripts see 0 to 20 as the WorldObj_ constants.
enum
{
    WorldObj_Void = 0,
    WorldObj_StaticMesh = 1,
    WorldObj_SVWorldMesh = 2,
    WorldObj_Light = 3,
    WorldObj_ParticleSystem = 4,
    WorldObj_Entity = 5,
    WorldObj_SkeletalModel = 6,
    WorldObj_KeyframeModel = 7,
    WorldObj_StaticModel = 8,
    WorldObj_Path = 9,
    WorldObj_Camera = 10,
    WorldObj_Audio = 11,
    WorldObj_Portal = 12,
    WorldObj_VolumetricFog = 13,
    WorldObj_FluidEffect = 14,
    WorldObj_PathBlocker = 15,
    WorldObj_Sky = 16,
    WorldObj_FXSystem = 17,
    WorldObj_Billboard = 18,
    WorldObj_Mirror = 19,
    WorldObj_Espionage = 20,
    WorldObj_SVFluid = 21,
};

// Transform controller slots.
enum
{
    TRANSCTRL_IPOL = 0,
    TRANSCTRL_PATH = 1,
    TRANSCTRL_BONE = 2,
    TRANSCTRL_SLOTS = 3,
};

class CWorldObject : public CNode
{
public:
    static constexpr int NAME_SIZE = 48;
    // The common record without controllers.
    static constexpr int COMMON_RECORD_SIZE = 108;
    static constexpr float DEFAULT_CULL_DISTANCE = 2000.0f;

    CWorldObject();
    CWorldObject(const CWorldObject&) = delete;
    CWorldObject& operator=(const CWorldObject&) = delete;

    virtual bool Load(CStoreBuffer* buffer);
    virtual bool Save(CStoreBuffer* buffer);
    virtual void Reset();
    virtual void Update(int frame, float dt);
    virtual void GetProperties(CObjectProperties* list);
    virtual void SetProperties(CObjectProperties* list, bool all);
    virtual void ResetTime(bool forgetNodes);
    virtual void SetEnabled(bool value) { enabled = value ? 1 : 0; }
    virtual float IntersectRay(const CSegment& segment);
    virtual ~CWorldObject();

    void SetName(const char* text);
    const char* GetName() const { return name; }
    int GetType() const { return type; }
    int GetID() const { return id; }
    bool IsEnabled() const { return enabled != 0; }
    CWorld* GetWorld() const { return world; }

    void SetPosition(const vector3& p);
    const vector3& GetPosition() const { return position; }
    void SetLocalOffset(const vector3& offset);
    void SetRotationDegrees(const vector3& degrees);
    void SetOrientation(const quaternion& q);
    // Attaches to an object (moving to its root position) or, with null, detaches.
    void SetParent(CWorldObject* object);
    CWorldObject* GetParent() const { return parent; }
    vector3 GetRootPosition() const;
    void GetRootPosition(vector3& out) const { out = GetRootPosition(); }
    matrix4 GetHierarchyMatrix();
    matrix4 GetWorldMatrix();
    // Also stored as the object's world position.
    vector3 GetWorldPosition();
    void GetWorldPosition(vector3& out) { out = GetWorldPosition(); }
    CBBox GetWorldBBox();
    CBBox GetLocalBounds() const;

    void SetTransController(CTransController* controller, int slot);
    CTransController* GetTransController(int slot) const;
    void EnableTransController(int slot, bool enabled);
    bool IsTransControllerEnabled(int slot) const;
    void RewindTransControllers();
    void UpdateControllerMatrix();
    void UpdateWorldMatrix();

    void CreatePickHandle();
    int GetPickID() const;

    CWorldNodeLink* GetWorldNode(int index) const;
    int GetWorldNodeCount() const { return nodeLinks.GetLength(); }
    CWorldNodeLink* GetFreeNodeLink();

    // The fields, in the order of the data model.
    CWorld* world = nullptr;
    CPointerArray nodeLinks;
    CResource* objectResource = nullptr;
    uint8_t loaded = 0;
    uint8_t resetFlag = 1;
    uint8_t freeInPool = 1;
    int16_t poolIndex = -1;
    char name[NAME_SIZE] = {};
    uint8_t enabled = 1;
    uint8_t paused = 0;
    uint8_t isStatic = 0;
    uint8_t linked = 0;
    uint8_t hiddenInEditor = 0;
    uint8_t notPickable = 0;
    uint8_t followsParent = 0;
    uint8_t global = 0;
    uint8_t cullInFogOfWar = 0;
    uint8_t cullByDistance = 1;
    float cullDistance = DEFAULT_CULL_DISTANCE;
    float cullDistanceSq = DEFAULT_CULL_DISTANCE * DEFAULT_CULL_DISTANCE;
    vector3 lastPlacedPosition;
    quaternion spareRotation;
    vector3 attachOffset;
    quaternion attachRotation;
    vector3 localOffset;
    quaternion rotation;
    vector3 position;
    vector3 worldPosition;
    vector3 boundsMin;
    vector3 boundsMax;
    matrix4 localMatrix;
    matrix4 controllerMatrix;
    uint8_t transformDirty = 1;
    uint8_t controllersDirty = 1;
    uint8_t hasControllers = 0;
    int32_t lastUpdateFrame = 0;
    float lastTimeStep = 0.0f;
    float accumulatedTime = 0.0f;
    uint8_t edRotateY = 1;
    uint8_t edRotateX = 1;
    uint8_t edRotateZ = 1;
    uint8_t offersControllerProperties = 0;
    uint8_t controllerEnabled[TRANSCTRL_SLOTS] = {};
    int32_t type = WorldObj_Void;
    int32_t id = 0;
    CWorldObject* parent = nullptr;
    SelHandle* pickHandle = nullptr;
    CTransController* controllers[TRANSCTRL_SLOTS] = {};
    uint8_t renderable = 0;
    uint8_t renderMark = 0;
    float eyeDistance = 0.0f;
    uint8_t originInFrustum = 0;
    CVar* edUpdateTransCtrls = nullptr;

protected:
    // While the editor runs with ed_updatetransctrls at 0 controllers stay still.
    bool ControllersFrozen();
    void DestroyController(int slot);
    void RecomputeHasControllers();
    void BuildLocalMatrix();
};

// The audio device's hook: the world position of the object a source follows.
bool WorldObjectPosition(CWorldObject* object, vector3* position);
