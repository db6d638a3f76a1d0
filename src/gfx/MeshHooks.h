// What a mesh asks of the objects above the renderer. A mesh belongs to a world object,
// is lit by the world's lights and is picked through the editor's selection handles;
// all three sit above gfx. The world object implements CMeshOwner and sets itself as
// the owner, each light implements CMeshLight, and the editor installs the two handle
// calls of MeshEditorHooks at its Init (and removes them at its Shutdown). Without
// them a mesh has no owner (origin, identity), and no handle is ever made.
#pragma once

#include "shared/matrix.h"
#include "shared/quaternion.h"
#include "shared/vector.h"

#include <cstdint>

// The editor's selection handle: made and freed only by the editor's hooks.
struct SelHandle
{
    int32_t id = 0;
    void* owner = nullptr;
    int32_t kind = 0;
};

// Handle kinds of meshes and sub-meshes (world objects use 0).
enum
{
    SELHANDLE_MESH = 1,
    SELHANDLE_SUBMESH = 2,
};

struct MeshEditorHooks
{
    // Null when the handle cannot be allocated.
    SelHandle* (*createSelHandle)(int kind, void* owner) = nullptr;
    void (*freeSelHandle)(SelHandle* handle) = nullptr;
};

class CalSkeleton;
class CSkinningSource;

class CMeshOwner
{
public:
    virtual vector3 GetWorldPosition() const = 0;
    virtual void GetWorldMatrix(matrix4& out) const = 0;
    virtual quaternion GetWorldRotation() const = 0;
    // The hardware model a skinned mesh's shadow volume is built and skinned from.
    virtual CSkinningSource* GetSkinningSource() { return nullptr; }
    // The skeleton in the pose the skinned mesh is drawn in.
    virtual CalSkeleton* GetSkeleton() { return nullptr; }

protected:
    ~CMeshOwner() = default;
};

// A light's record of one mesh it reaches; the world defines it.
struct MeshLightRecord;

class CMeshLight
{
public:
    // A record the mesh's per-frame list no longer holds goes back to the end of the
    // light's list of free shadow records or free light records.
    virtual void FreeShadowRecord(MeshLightRecord* record) = 0;
    virtual void FreeLightRecord(MeshLightRecord* record) = 0;

protected:
    ~CMeshLight() = default;
};
