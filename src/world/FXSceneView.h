// CFXSceneView: what the fog and sky objects read of the scene being drawn when their
// Render runs: the current camera's eye point, the meshes of the current render queue
// (with the world object each belongs to) and the occlusion rules of the frame. The
// frame renderer implements it over its camera, queue and settings and installs it with
// SetFXSceneView for as long as it draws; tests install their own. Without a view the
// objects draw only what needs none of it (their own shapes), seen from the origin.
// Main thread only.
#pragma once

#include "shared/vector.h"

class CMesh;
class CWorldObject;

struct FXQueuedMesh
{
    CMesh* mesh = nullptr;
    // The object whose spare rotation, distance culling and squared eye distance apply.
    CWorldObject* owner = nullptr;
};

class CFXSceneView
{
public:
    // The current camera's position plus its position offset; false without a camera.
    virtual bool GetEyePoint(vector3& eye) const = 0;
    // Hands the shaders the eye position in the space of the current model-view matrix.
    virtual void SetEyePositionFromModelView() = 0;
    // The queue's meshes in its sub-mesh order over every group.
    virtual int GetQueuedMeshCount() const = 0;
    virtual FXQueuedMesh GetQueuedMesh(int i) const = 0;
    // The range of that order belonging to the group (sector) being drawn.
    virtual void GetCurrentGroupRange(int& first, int& count) const = 0;
    // Whether the device's occlusion option for sky and fog objects is on.
    virtual bool OcclusionCullsSkyAndFog() const = 0;

protected:
    ~CFXSceneView() = default;
};

void SetFXSceneView(CFXSceneView* view);
CFXSceneView* GetFXSceneView();
