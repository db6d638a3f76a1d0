// CRenderQueue: the collector the renderer fills for each view. Beside the objects by
// kind it queues the meshes of every collected static mesh and model (entry 11: one entry
// per CMesh, which the lit passes and the fog objects draw again) and the billboards in
// index orders that sort by distance from the eye, leaves out what is not to be drawn, and
// records each collected object's squared distance from the eye for culling by distance.
//
// Like the collector's lists, the mesh list and the two orders keep their storage between
// views: once they have grown to a busy frame, collecting allocates nothing, and sorting
// moves int32 indices only.
#pragma once

#include "shared/vector.h"
#include "world/WorldObjectCollector.h"

class CMesh;
struct CVar;

// The queue's entry 11.
constexpr int COLLECT_QUEUED_MESHES = COLLECT_SUBMESHES;

class CRenderQueue : public CWorldObjectCollector
{
public:
    CRenderQueue() = default;
    ~CRenderQueue() override = default;

    // Files the object (see the collector), then queues its meshes or its billboard
    // index and records its eye distance. False, and nothing queued, for an object that
    // is not to be drawn (hidden in the editor; in the other kinds a static mesh whose
    // Render is off) and for one the collector does not store (an unfiled kind, a refused
    // duplicate, no open group).
    bool Collect(CWorldObject* object, bool refuseDuplicates) override;
    // Also empties the mesh list and both orders (their storage stays).
    void Reset() override;

    // Sorts the group's mesh order (the whole order for an index outside the groups) by
    // the squared distance from the eye to each mesh's world position, nearest first.
    void SortMeshesByDistance(const vector3& eye, int groupIndex);
    // The same over the billboard order and the billboards' world positions.
    void SortObjectsByDistance(const vector3& eye, int groupIndex);

    int GetMeshCount() const { return meshCount; }
    CMesh* GetMesh(int index) const;
    // The i-th entry of the orders: an index into the mesh list, or the billboard list.
    int GetMeshOrder(int i) const { return meshOrder[i]; }
    int GetBillboardOrder(int i) const { return billboardOrder[i]; }
    int GetMeshOrderCount() const { return meshOrder.count; }
    int GetBillboardOrderCount() const { return billboardOrder.count; }

    // The fields, in the order of the data model.
    CVar* cullByDistanceVar = nullptr;
    int32_t meshCount = 0;
    CPointerArray meshes;
    dynarray<int32_t> meshOrder{1.0f};
    dynarray<int32_t> billboardOrder{1.0f};
    // The renderer clears it for views (mirrored reflections) that cull nothing by distance.
    uint8_t cullByDistanceEnabled = 1;
    // The eye point of the camera being drawn, set before collecting.
    vector3 eyePosition;

private:
    bool CullsByDistance();
    // The order range of a group's entry (all of the order outside the groups).
    void GroupRange(int entry, int groupIndex, int orderCount, int& start, int& count) const;
};
