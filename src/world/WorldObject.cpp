// CWorldObject: the transform, the controllers' slots, the node links, the common
// record and the object's life cycle. The properties live in WorldObjectProps.cpp.
//
// Common record, little-endian, 108 bytes without controllers:
//     0  int32    id
//     4  uint8    enabled
//     5  uint8    hidden in editor
//     6  uint8    not pickable in editor
//     7  uint8    cull in fog of war
//     8  uint8    cull by distance
//     9  float32  cull distance
//    13  3 x f32  position
//    25  3 x f32  local offset
//    37  4 x f32  rotation x, y, z, w
//    53  3 x f32  attach offset
//    65  4 x f32  attach rotation x, y, z, w
//    81  3 x f32  bounds min
//    93  3 x f32  bounds max
//   105  per slot 0, 1, 2: uint8 present flag; when set the controller's record follows,
//        and after the path controller's (slot 1) the full record of its path object
// A kind's record continues after the last slot.
#include "world/WorldObject.h"

#include "common/BoundObjects.h"
#include "common/Messages.h"
#include "common/ResourceManager.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "shared/mathdefs.h"
#include "world/Path.h"
#include "world/TransController.h"
#include "world/World.h"
#include "world/WorldServices.h"

#include <cstdio>
#include <new>

namespace
{
const char* const SOURCE = "..\\world\\WorldObject";

// Path objects nest inside their owner's record; a record that nests deeper than any
// the engine writes is refused rather than followed down the stack.
constexpr int MAX_RECORD_NESTING = 4;
int s_recordNesting = 0;

matrix4 Translation(const vector3& t)
{
    matrix4 m;
    m.SetTranslation(t);
    return m;
}

matrix4 Rotation(const quaternion& q)
{
    matrix4 m;
    q.ToMatrix4(m);
    return m;
}

bool ReadVector(CStoreBuffer* buffer, vector3& v)
{
    return buffer->ReadFloat(v.x) && buffer->ReadFloat(v.y) && buffer->ReadFloat(v.z);
}

bool ReadQuaternion(CStoreBuffer* buffer, quaternion& q)
{
    return buffer->ReadFloat(q.x) && buffer->ReadFloat(q.y) && buffer->ReadFloat(q.z) &&
           buffer->ReadFloat(q.w);
}

bool WriteVector(CStoreBuffer* buffer, const vector3& v)
{
    return buffer->WriteFloat(v.x) && buffer->WriteFloat(v.y) && buffer->WriteFloat(v.z);
}

bool WriteQuaternion(CStoreBuffer* buffer, const quaternion& q)
{
    return buffer->WriteFloat(q.x) && buffer->WriteFloat(q.y) && buffer->WriteFloat(q.z) &&
           buffer->WriteFloat(q.w);
}

bool ReadFlag(CStoreBuffer* buffer, uint8_t& flag)
{
    uint8_t value = 0;
    if (!buffer->ReadByte(value))
        return false;
    flag = value ? 1 : 0;
    return true;
}
} // namespace

bool WorldObjectPosition(CWorldObject* object, vector3* position)
{
    if (!object || !position)
        return false;
    *position = object->GetWorldPosition();
    return true;
}

CWorldObject::CWorldObject() = default;

CWorldObject::~CWorldObject()
{
    ForgetBoundObject(this, sizeof(CWorldObject));
    for (CTransController*& controller : controllers)
    {
        delete controller;
        controller = nullptr;
    }
    for (int i = 0; i < nodeLinks.GetLength(); ++i)
        delete static_cast<CWorldNodeLink*>(nodeLinks.Get(i));
    if (pickHandle && GetSelHandleProvider())
        GetSelHandleProvider()->FreeSelHandle(pickHandle);
}

void CWorldObject::SetName(const char* text)
{
    std::snprintf(name, sizeof(name), "%s", text ? text : "");
}

float CWorldObject::IntersectRay(const CSegment&)
{
    return -1.0f;
}

// ---- Transform

void CWorldObject::SetPosition(const vector3& p)
{
    position = p;
    transformDirty = 1;
    auto* pathController = static_cast<CPathTransController*>(controllers[TRANSCTRL_PATH]);
    if (controllerEnabled[TRANSCTRL_PATH] && pathController && pathController->path)
    {
        CPath* path = pathController->path;
        path->SetPosition(p);
        if (path->world)
            path->world->RelinkObject(path, false);
    }
}

void CWorldObject::SetLocalOffset(const vector3& offset)
{
    localOffset = offset;
    transformDirty = 1;
}

void CWorldObject::SetRotationDegrees(const vector3& degrees)
{
    rotation.SetRotateXYZ(degrees.x * MATH_DEG2RAD, degrees.y * MATH_DEG2RAD,
                          degrees.z * MATH_DEG2RAD);
    transformDirty = 1;
}

void CWorldObject::SetOrientation(const quaternion& q)
{
    rotation = q;
    transformDirty = 1;
}

void CWorldObject::SetParent(CWorldObject* object)
{
    // A parent chain that came back to this object would never end.
    for (CWorldObject* p = object; p; p = p->parent)
        if (p == this)
            return;
    parent = object;
    if (object)
        position = object->GetRootPosition();
    transformDirty = 1;
}

vector3 CWorldObject::GetRootPosition() const
{
    const CWorldObject* top = this;
    while (top->parent)
        top = top->parent;
    return top->position;
}

void CWorldObject::BuildLocalMatrix()
{
    // The attach part is the identity without a parent; skip its product.
    if (parent)
        localMatrix = Translation(attachOffset) * Rotation(attachRotation) * controllerMatrix *
                      Translation(localOffset) * Rotation(rotation);
    else
        localMatrix = controllerMatrix * Translation(localOffset) * Rotation(rotation);
}

bool CWorldObject::ControllersFrozen()
{
    if (WorldEngineKind() != WORLD_ENGINE_EDITOR)
        return false;
    if (!edUpdateTransCtrls && g_VarSystem)
        edUpdateTransCtrls = g_VarSystem->FindVar("ed_updatetransctrls");
    return edUpdateTransCtrls && edUpdateTransCtrls->floatValue == 0.0f;
}

void CWorldObject::UpdateControllerMatrix()
{
    if (!controllersDirty)
        return;
    controllerMatrix.SetIdentity();
    if (!ControllersFrozen() && hasControllers)
    {
        // The identity times the first matrix is that matrix.
        bool first = true;
        for (CTransController* controller : controllers)
            if (controller)
            {
                controllerMatrix =
                    first ? controller->matrix : controllerMatrix * controller->matrix;
                first = false;
            }
    }
    controllersDirty = 0;
}

void CWorldObject::UpdateWorldMatrix()
{
    if (!transformDirty)
        return;
    if (controllersDirty)
        UpdateControllerMatrix();
    BuildLocalMatrix();
    transformDirty = 0;
}

matrix4 CWorldObject::GetHierarchyMatrix()
{
    UpdateWorldMatrix();
    matrix4 m = localMatrix;
    for (CWorldObject* p = parent; p; p = p->parent)
    {
        p->UpdateWorldMatrix();
        m = p->localMatrix * m;
    }
    return m;
}

matrix4 CWorldObject::GetWorldMatrix()
{
    return Translation(GetRootPosition()) * GetHierarchyMatrix();
}

vector3 CWorldObject::GetWorldPosition()
{
    worldPosition = GetWorldMatrix().TransformPoint(vector3(0.0f, 0.0f, 0.0f));
    return worldPosition;
}

CBBox CWorldObject::GetWorldBBox()
{
    vector3 p = GetWorldPosition();
    return CBBox(p + boundsMin, p + boundsMax);
}

CBBox CWorldObject::GetLocalBounds() const
{
    return CBBox(boundsMin + localOffset, boundsMax + localOffset);
}

// ---- Update and time

void CWorldObject::Update(int frame, float dt)
{
    if (!enabled || frame == lastUpdateFrame)
        return;
    lastUpdateFrame = frame;
    lastTimeStep = dt;
    accumulatedTime += dt;
    if (!ControllersFrozen() && hasControllers)
    {
        for (CTransController* controller : controllers)
            if (controller)
                controller->Update(frame, dt);
        controllersDirty = 1;
        transformDirty = 1;
    }
    UpdateControllerMatrix();
    UpdateWorldMatrix();
    if (linked && !isStatic && !followsParent && world)
        world->RelinkObject(this, false);
}

void CWorldObject::ResetTime(bool forgetNodes)
{
    lastTimeStep = 0.0f;
    accumulatedTime = 0.0f;
    for (CTransController* controller : controllers)
        if (controller)
        {
            controller->ownTime = 0.0f;
            controllersDirty = 1;
            transformDirty = 1;
        }
    if (forgetNodes)
        for (int i = 0; i < nodeLinks.GetLength(); ++i)
            static_cast<CWorldNodeLink*>(nodeLinks.Get(i))->node = nullptr;
}

void CWorldObject::RewindTransControllers()
{
    for (CTransController* controller : controllers)
        if (controller)
            controller->ownTime = 0.0f;
}

void CWorldObject::Reset()
{
    resetFlag = 1;
    if (pickHandle)
    {
        if (GetSelHandleProvider())
            GetSelHandleProvider()->FreeSelHandle(pickHandle);
        pickHandle = nullptr;
    }
    for (int slot = 0; slot < TRANSCTRL_SLOTS; ++slot)
    {
        DestroyController(slot);
        controllerEnabled[slot] = 0;
    }
    if (objectResource)
    {
        if (g_ResourceManager)
            g_ResourceManager->Release(objectResource);
        objectResource = nullptr;
    }
    id = 0;
    world = nullptr;
    parent = nullptr;
    loaded = 0;
    name[0] = 0;
    enabled = 1;
    paused = 0;
    linked = 0;
    followsParent = 0;
    lastUpdateFrame = 0;
    lastTimeStep = 0.0f;
    accumulatedTime = 0.0f;
    transformDirty = 1;
    controllersDirty = 1;
    hasControllers = 0;
    renderMark = 0;
    originInFrustum = 0;
    position.zero();
    localOffset.zero();
    attachOffset.zero();
    rotation = g_IdentityQuaternion;
    attachRotation = g_IdentityQuaternion;
    for (int i = 0; i < nodeLinks.GetLength(); ++i)
        delete static_cast<CWorldNodeLink*>(nodeLinks.Get(i));
    nodeLinks.Resize(0);
}

// ---- Controllers

void CWorldObject::RecomputeHasControllers()
{
    hasControllers = 0;
    for (CTransController* controller : controllers)
        if (controller)
            hasControllers = 1;
}

void CWorldObject::DestroyController(int slot)
{
    CTransController* controller = controllers[slot];
    if (!controller)
        return;
    controller->Detach();
    delete controller;
    controllers[slot] = nullptr;
    controllersDirty = 1;
    transformDirty = 1;
}

void CWorldObject::SetTransController(CTransController* controller, int slot)
{
    if (slot < 0 || slot >= TRANSCTRL_SLOTS)
        return;
    // The object owns what its slots hold; a controller put over another ends it.
    if (controllers[slot] != controller)
        DestroyController(slot);
    controllers[slot] = controller;
    if (controller)
        controller->owner = this;
    controllersDirty = 1;
    transformDirty = 1;
    RecomputeHasControllers();
}

CTransController* CWorldObject::GetTransController(int slot) const
{
    return slot >= 0 && slot < TRANSCTRL_SLOTS ? controllers[slot] : nullptr;
}

bool CWorldObject::IsTransControllerEnabled(int slot) const
{
    return slot >= 0 && slot < TRANSCTRL_SLOTS && controllerEnabled[slot];
}

void CWorldObject::EnableTransController(int slot, bool enable)
{
    if (slot < 0 || slot >= TRANSCTRL_SLOTS)
        return;
    controllerEnabled[slot] = enable ? 1 : 0;
    if (!enable)
    {
        DestroyController(slot);
        RecomputeHasControllers();
        return;
    }
    if (!controllers[slot])
    {
        if (slot == TRANSCTRL_IPOL)
            controllers[slot] = new (std::nothrow) CIpolTransController;
        else if (slot == TRANSCTRL_PATH)
            controllers[slot] = new (std::nothrow) CPathTransController;
        if (slot != TRANSCTRL_BONE && !controllers[slot])
            FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
    }
    CTransController* controller = controllers[slot];
    if (controller)
    {
        controller->owner = this;
        controllersDirty = 1;
        transformDirty = 1;
        auto* pathController =
            slot == TRANSCTRL_PATH ? static_cast<CPathTransController*>(controller) : nullptr;
        if (pathController && !pathController->path)
        {
            CPath* path = world ? world->CreateNewPath() : nullptr;
            if (!path)
                OutputPrintf(OUT_BOTH, "Couldn't create path object\n");
            else
            {
                pathController->SetPath(path);
                path->followsParent = 1;
                path->SetPosition(GetRootPosition());
                world->LinkObject(path, false);
            }
        }
    }
    RecomputeHasControllers();
}

// ---- Picking and node links

void CWorldObject::CreatePickHandle()
{
    CSelHandleProvider* provider = GetSelHandleProvider();
    if (provider && !pickHandle)
        pickHandle = provider->CreateSelHandle(0, this);
}

int CWorldObject::GetPickID() const
{
    return pickHandle ? pickHandle->id : 0;
}

CWorldNodeLink* CWorldObject::GetWorldNode(int index) const
{
    return static_cast<CWorldNodeLink*>(nodeLinks.Get(index));
}

CWorldNodeLink* CWorldObject::GetFreeNodeLink()
{
    for (int i = 0; i < nodeLinks.GetLength(); ++i)
    {
        auto* link = static_cast<CWorldNodeLink*>(nodeLinks.Get(i));
        if (!link->node || !link->node->tree)
            return link;
    }
    auto* link = new (std::nothrow) CWorldNodeLink;
    if (!link || !nodeLinks.Put(nodeLinks.GetLength(), link))
    {
        delete link;
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    link->object = this;
    return link;
}

// ---- The common record

bool CWorldObject::Load(CStoreBuffer* buffer)
{
    if (s_recordNesting >= MAX_RECORD_NESTING)
        return false;
    bool ok = buffer->ReadLong(id) && ReadFlag(buffer, enabled) &&
              ReadFlag(buffer, hiddenInEditor) && ReadFlag(buffer, notPickable) &&
              ReadFlag(buffer, cullInFogOfWar) && ReadFlag(buffer, cullByDistance) &&
              buffer->ReadFloat(cullDistance) && ReadVector(buffer, position) &&
              ReadVector(buffer, localOffset) && ReadQuaternion(buffer, rotation) &&
              ReadVector(buffer, attachOffset) && ReadQuaternion(buffer, attachRotation) &&
              ReadVector(buffer, boundsMin) && ReadVector(buffer, boundsMax);
    ++s_recordNesting;
    for (int slot = 0; ok && slot < TRANSCTRL_SLOTS; ++slot)
    {
        uint8_t present = 0;
        if (!buffer->ReadByte(present))
        {
            ok = false;
            break;
        }
        EnableTransController(slot, present != 0);
        if (!present)
            continue;
        // No bone controller is made from a record: a flagged slot gets one without a
        // model, which reads its base record and keeps the identity.
        if (slot == TRANSCTRL_BONE && !controllers[slot])
        {
            auto* bone = new (std::nothrow) CBoneTransController;
            if (!bone)
            {
                FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
                ok = false;
                break;
            }
            SetTransController(bone, slot);
        }
        ok = controllers[slot]->Load(buffer);
        if (ok && slot == TRANSCTRL_PATH)
        {
            CPath* path = static_cast<CPathTransController*>(controllers[slot])->path;
            if (path)
                ok = path->Load(buffer);
            else
            {
                // Without a world to hold it the path's record is read and dropped.
                CPath scratch;
                ok = scratch.Load(buffer);
            }
        }
    }
    --s_recordNesting;
    cullDistanceSq = cullDistance * cullDistance;
    transformDirty = 1;
    controllersDirty = 1;
    return ok;
}

bool CWorldObject::Save(CStoreBuffer* buffer)
{
    bool ok = buffer->WriteLong(id) && buffer->WriteByte(enabled) &&
              buffer->WriteByte(hiddenInEditor) && buffer->WriteByte(notPickable) &&
              buffer->WriteByte(cullInFogOfWar) && buffer->WriteByte(cullByDistance) &&
              buffer->WriteFloat(cullDistance) && WriteVector(buffer, position) &&
              WriteVector(buffer, localOffset) && WriteQuaternion(buffer, rotation) &&
              WriteVector(buffer, attachOffset) && WriteQuaternion(buffer, attachRotation) &&
              WriteVector(buffer, boundsMin) && WriteVector(buffer, boundsMax);
    for (int slot = 0; ok && slot < TRANSCTRL_SLOTS; ++slot)
    {
        CTransController* controller = controllers[slot];
        ok = buffer->WriteByte(controller ? 1 : 0);
        if (!ok || !controller)
            continue;
        ok = controller->Save(buffer);
        if (ok && slot == TRANSCTRL_PATH)
        {
            CPath* path = static_cast<CPathTransController*>(controller)->path;
            if (path)
                ok = path->Save(buffer);
            else
            {
                // The record always carries a path after a path controller.
                CPath empty;
                ok = empty.Save(buffer);
            }
        }
    }
    return ok;
}
