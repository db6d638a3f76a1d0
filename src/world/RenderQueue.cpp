#include "world/RenderQueue.h"

#include "common/VarSystem.h"
#include "gfx/Mesh.h"
#include "world/Billboard.h"
#include "world/MeshObject.h"
#include "world/Model.h"
#include "world/WorldServices.h"

#include <algorithm>

namespace
{
bool IsMeshKind(int kind)
{
    return kind == WorldObj_StaticMesh || kind == WorldObj_SkeletalModel ||
           kind == WorldObj_KeyframeModel || kind == WorldObj_StaticModel;
}

// Squared distance from the eye to the object's position and the eight corners of its
// world box, whichever is nearest.
float NearestSquaredDistance(CWorldObject* object, const vector3& eye)
{
    float best = (object->GetWorldPosition() - eye).len_squared();
    const CBBox box = object->GetWorldBBox();
    for (const vector3& corner : box.corners)
        best = std::min(best, (corner - eye).len_squared());
    return best;
}
} // namespace

CMesh* CRenderQueue::GetMesh(int index) const
{
    return index >= 0 && index < meshCount ? static_cast<CMesh*>(meshes.Get(index)) : nullptr;
}

void CRenderQueue::Reset()
{
    CWorldObjectCollector::Reset();
    meshCount = 0;
    meshOrder.Clear();
    billboardOrder.Clear();
}

bool CRenderQueue::CullsByDistance()
{
    if (!cullByDistanceEnabled)
        return false;
    // Looked up on first use; a variable not made yet is looked for again next time.
    if (!cullByDistanceVar && g_VarSystem)
        cullByDistanceVar = g_VarSystem->FindVar("r_cullbydist");
    return cullByDistanceVar && cullByDistanceVar->floatValue != 0.0f;
}

bool CRenderQueue::Collect(CWorldObject* object, bool refuseDuplicates)
{
    if (!object)
        return false;
    // 1.
    if (WorldEngineKind() == WORLD_ENGINE_EDITOR)
    {
        if (object->hiddenInEditor)
            return false;
    }
    else if (object->type == WorldObj_StaticMesh && !static_cast<CStaticMesh*>(object)->render)
        return false;
    // 2.
    if (!CWorldObjectCollector::Collect(object, refuseDuplicates))
        return false;
    // 3.
    if (IsMeshKind(object->type))
    {
        CMeshObject* meshObject = static_cast<CMeshObject*>(object);
        for (int i = 0; i < meshObject->GetMeshCount(); ++i)
        {
            const int32_t index = meshCount;
            if (!PutUnique(meshObject->GetMesh(i), meshes, meshCount, false))
                break;
            if (!meshOrder.Push(index))
            {
                --meshCount;
                break;
            }
            ++currentGroup->count[COLLECT_QUEUED_MESHES];
        }
    }
    else if (object->type == WorldObj_Billboard)
        billboardOrder.Push(counts[COLLECT_BILLBOARDS] - 1);
    // 4.
    if (object->type == WorldObj_SkeletalModel || object->type == WorldObj_KeyframeModel ||
        object->type == WorldObj_StaticModel)
        static_cast<CModel*>(object)->UpdateMeshes();
    // 5.
    if (CullsByDistance())
        object->eyeDistance = NearestSquaredDistance(object, eyePosition);
    return true;
}

void CRenderQueue::GroupRange(int entry, int groupIndex, int orderCount, int& start,
                              int& count) const
{
    start = 0;
    count = orderCount;
    if (const CollectorGroup* group = GetGroup(groupIndex))
    {
        start = std::min(group->start[entry], orderCount);
        count = std::min(group->count[entry], orderCount - start);
    }
}

void CRenderQueue::SortMeshesByDistance(const vector3& eye, int groupIndex)
{
    int start = 0, count = 0;
    GroupRange(COLLECT_QUEUED_MESHES, groupIndex, meshOrder.count, start, count);
    auto distance = [&](int32_t index)
    {
        const CMesh* mesh = GetMesh(index);
        return mesh ? (mesh->GetWorldPosition() - eye).len_squared() : 0.0f;
    };
    std::sort(meshOrder.items + start, meshOrder.items + start + count,
              [&](int32_t a, int32_t b) { return distance(a) < distance(b); });
}

void CRenderQueue::SortObjectsByDistance(const vector3& eye, int groupIndex)
{
    int start = 0, count = 0;
    GroupRange(COLLECT_BILLBOARDS, groupIndex, billboardOrder.count, start, count);
    const int32_t stored = counts[COLLECT_BILLBOARDS];
    auto distance = [&](int32_t index)
    {
        CWorldObject* board = index >= 0 && index < stored
                                  ? static_cast<CWorldObject*>(GetEntry(COLLECT_BILLBOARDS, index))
                                  : nullptr;
        return board ? (board->GetWorldPosition() - eye).len_squared() : 0.0f;
    };
    std::sort(billboardOrder.items + start, billboardOrder.items + start + count,
              [&](int32_t a, int32_t b) { return distance(a) < distance(b); });
}
