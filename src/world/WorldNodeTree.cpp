#include "world/WorldNodeTree.h"

#include "shared/frustum.h"
#include "world/WorldObject.h"
#include "world/WorldObjectCollector.h"

#include <climits>

// ---- Nodes and links

CWorldNodeLink::~CWorldNodeLink()
{
    if (node && next)
        node->RemoveObject(this);
}

void CWorldNode::AddObject(CWorldNodeLink* link)
{
    ++ownCount;
    link->node = this;
    objects.AddTail(link);
}

void CWorldNode::RemoveObject(CWorldNodeLink* link)
{
    --ownCount;
    link->node = nullptr;
    link->Remove();
}

void CWorldNode::RemoveAllObjects()
{
    while (CWorldNodeLink* link = FirstLink())
        RemoveObject(link);
}

void CTreeNode::AddObject(CWorldNodeLink* link)
{
    for (CTreeNode* n = this; n; n = n->parent)
        ++n->subtreeCount;
    CWorldNode::AddObject(link);
}

void CTreeNode::RemoveObject(CWorldNodeLink* link)
{
    for (CTreeNode* n = this; n; n = n->parent)
        --n->subtreeCount;
    CWorldNode::RemoveObject(link);
}

void CTreeNode::RemoveAllObjects()
{
    CWorldNode::RemoveAllObjects();
    if (!HasChildren())
        return;
    for (int i = 0; i < childCount; ++i)
        GetChild(i)->RemoveAllObjects();
}

// ---- Helpers

int TypeMaskBit(const CWorldObject* object)
{
    switch (object->type)
    {
    case WorldObj_StaticMesh:
        return TYPEMASK_STATICMESH;
    case WorldObj_SVWorldMesh:
        return TYPEMASK_SVWORLDMESH;
    case WorldObj_SVFluid:
        return TYPEMASK_SVFLUID;
    case WorldObj_KeyframeModel:
        return TYPEMASK_KEYFRAMEMODEL;
    case WorldObj_SkeletalModel:
        return TYPEMASK_SKELETALMODEL;
    case WorldObj_StaticModel:
        return TYPEMASK_STATICMODEL;
    case WorldObj_Entity:
        return TYPEMASK_ENTITY;
    case WorldObj_FluidEffect:
        return TYPEMASK_FLUID;
    case WorldObj_VolumetricFog:
        return TYPEMASK_VOLUMETRICFOG;
    case WorldObj_ParticleSystem:
        return TYPEMASK_PARTICLESYSTEM;
    case WorldObj_PathBlocker:
        return TYPEMASK_PATHBLOCKER;
    case WorldObj_Billboard:
        return TYPEMASK_BILLBOARD;
    default:
        return 0;
    }
}

void MakeCube(CBBox& box)
{
    vector3 extent = box.max - box.min;
    float edge = extent.x;
    if (extent.y > edge)
        edge = extent.y;
    if (extent.z > edge)
        edge = extent.z;
    for (int axis = 0; axis < 3; ++axis)
    {
        float grow = (edge - extent[axis]) * 0.5f;
        box.min[axis] -= grow;
        box.max[axis] += grow;
    }
    box.UpdateCorners();
}

static float CubeEdge(const CBBox& box)
{
    return box.max.x - box.min.x;
}

// ---- The manager

void CWorldNodeManager::RemoveObject(CWorldNodeLink* link)
{
    if (link && link->node)
        link->node->RemoveObject(link);
}

// ---- Pool, splitting and collapsing

void CWorldNodeTree::InitPool(CTreeNode* const* nodes, int n, CBBox& box)
{
    freeList = nullptr;
    for (int k = n - 1; k >= 0; --k)
    {
        nodes[k]->tree = this;
        nodes[k]->parent = freeList;
        freeList = nodes[k];
    }
    freeCount = n;
    MakeCube(box);
    root = AllocNode(nullptr, box.min, box.max);
}

CTreeNode* CWorldNodeTree::AllocNode(CTreeNode* parent, const vector3& min, const vector3& max)
{
    CTreeNode* node = freeList;
    if (!node)
        return nullptr;
    freeList = node->parent;
    --freeCount;
    node->parent = parent;
    node->bounds.min = min;
    node->bounds.max = max;
    node->bounds.UpdateCorners();
    return node;
}

void CWorldNodeTree::FreeNode(CTreeNode* node)
{
    node->parent = freeList;
    freeList = node;
    ++freeCount;
}

bool CWorldNodeTree::ContainsObject(const CBBox& nodeBox, const CBBox& objectBox)
{
    return nodeBox.min.x <= objectBox.min.x && nodeBox.min.y <= objectBox.min.y &&
           nodeBox.min.z <= objectBox.min.z && nodeBox.max.x >= objectBox.max.x &&
           nodeBox.max.y >= objectBox.max.y && nodeBox.max.z >= objectBox.max.z;
}

void CWorldNodeTree::DistributeToChildren(CTreeNode* node)
{
    CWorldNodeLink* link = node->FirstLink();
    while (link)
    {
        CWorldNodeLink* following = CWorldNode::NextLink(link);
        CBBox box = link->object->GetWorldBBox();
        for (int i = 0; i < node->childCount; ++i)
        {
            CTreeNode* child = node->GetChild(i);
            if (ContainsObject(child->bounds, box))
            {
                node->RemoveObject(link);
                child->AddObject(link);
                break;
            }
        }
        link = following;
    }
}

void COctree::InsertIntoNodes(CTreeNode* node)
{
    const vector3 lo = node->bounds.min, hi = node->bounds.max;
    const vector3 c = lo.midPoint(hi);
    for (int i = 0; i < COctNode::NUM_CHILDREN; ++i)
    {
        vector3 min, max;
        for (int axis = 0; axis < 3; ++axis)
        {
            bool lower = (i >> axis) & 1;
            min[axis] = lower ? lo[axis] : c[axis];
            max[axis] = lower ? c[axis] : hi[axis];
        }
        node->SetChild(i, AllocNode(node, min, max));
    }
    DistributeToChildren(node);
}

void CQuadTree::InsertIntoNodes(CTreeNode* node)
{
    const vector3 lo = node->bounds.min, hi = node->bounds.max;
    const vector3 c = lo.midPoint(hi);
    for (int i = 0; i < CQuadNode::NUM_CHILDREN; ++i)
    {
        bool lowerX = i & 1, lowerZ = (i >> 1) & 1;
        vector3 min(lowerX ? lo.x : c.x, lo.y, lowerZ ? lo.z : c.z);
        vector3 max(lowerX ? c.x : hi.x, hi.y, lowerZ ? c.z : hi.z);
        node->SetChild(i, AllocNode(node, min, max));
    }
    DistributeToChildren(node);
}

void CWorldNodeTree::CollapseNode(CTreeNode* node)
{
    if (!node->HasChildren())
        return;
    for (int i = 0; i < node->childCount; ++i)
    {
        CTreeNode* child = node->GetChild(i);
        CollapseNode(child);
        while (CWorldNodeLink* link = child->FirstLink())
        {
            child->RemoveObject(link);
            node->AddObject(link);
        }
        FreeNode(child);
        node->SetChild(i, nullptr);
    }
}

void CWorldNodeTree::RebuildNode(CTreeNode* node)
{
    if (node->HasChildren())
    {
        if (maxNodeObjects >= node->subtreeCount)
            CollapseNode(node);
    }
    else if (node->ownCount > maxNodeObjects && freeCount >= node->childCount)
    {
        InsertIntoNodes(node);
    }
    if (node->HasChildren())
        for (int i = 0; i < node->childCount; ++i)
            RebuildNode(node->GetChild(i));
}

void CWorldNodeTree::Rebuild()
{
    if (root)
        RebuildNode(root);
}

void CWorldNodeTree::SetMaxNodeObjects(int n)
{
    CWorldNodeManager::SetMaxNodeObjects(n);
    Rebuild();
}

void CWorldNodeTree::RemoveAllObjects()
{
    if (root)
        root->RemoveAllObjects();
}

bool CWorldNodeTree::Build(CBBox& box)
{
    if (!root)
        return false;
    MakeCube(box);
    const int limit = maxNodeObjects;
    maxNodeObjects = INT_MAX;
    Rebuild();
    maxNodeObjects = limit;

    CBBox objectsBox;
    objectsBox.Reset();
    for (CWorldNodeLink* link = root->FirstLink(); link; link = CWorldNode::NextLink(link))
        objectsBox.AddBox(link->object->GetWorldBBox());
    MakeCube(objectsBox);
    const CBBox& chosen = CubeEdge(objectsBox) > CubeEdge(box) ? objectsBox : box;
    root->bounds.min = chosen.min;
    root->bounds.max = chosen.max;
    root->bounds.UpdateCorners();
    Rebuild();
    return true;
}

// ---- Inserting and moving

CTreeNode* CWorldNodeTree::DescendFrom(CTreeNode* node, const CBBox& objectBox) const
{
    while (node->HasChildren())
    {
        CTreeNode* next = nullptr;
        for (int i = 0; i < node->childCount && !next; ++i)
            if (ContainsObject(node->GetChild(i)->bounds, objectBox))
                next = node->GetChild(i);
        if (!next)
            break;
        node = next;
    }
    return node;
}

void CWorldNodeTree::InsertObject(CWorldNodeLink* link)
{
    if (!root || !link || !link->object)
        return;
    DescendFrom(root, link->object->GetWorldBBox())->AddObject(link);
}

void CWorldNodeTree::ReinsertObject(CWorldNodeLink* link)
{
    if (!root || !link || !link->object)
        return;
    if (!link->node)
    {
        InsertObject(link);
        return;
    }
    const CBBox box = link->object->GetWorldBBox();
    CTreeNode* start = static_cast<CTreeNode*>(link->node);
    while (start->parent && !ContainsObject(start->bounds, box))
        start = start->parent;
    CTreeNode* target = DescendFrom(start, box);
    if (target != link->node)
    {
        link->node->RemoveObject(link);
        target->AddObject(link);
    }
}

// ---- Queries

bool CWorldNodeTree::MatchesTypeMask(const CWorldObject* object, int mask) const
{
    return mask == 0 || (TypeMaskBit(object) & mask) != 0;
}

bool CWorldNodeTree::IsEligible(const CWorldObject* object, int mask) const
{
    if (!object->enabled || !MatchesTypeMask(object, mask))
        return false;
    return !((queryFlags & QUERY_SKIP_HIDDEN_IN_EDITOR) && object->hiddenInEditor);
}

int CWorldNodeTree::ClassifyFrustum(const CBBox& box) const
{
    // By definition: all eight corners inside (within the point tolerance) 1, some 0,
    // none -1 unless the box still meets the frustum. The box test comes first, as most
    // nodes of a frame lie wholly behind one plane: those are -1 unless a corner sits
    // within the tolerance of that plane and inside all the others.
    int plane = -1;
    if (!frustum->IsBoxVisible(box, &plane))
    {
        const CPlane& rejecting = frustum->GetPlane(plane);
        for (const vector3& corner : box.corners)
            if (rejecting.GetDistance(corner) >= -CFrustum::POINT_TOLERANCE &&
                frustum->IsPointInside(corner))
                return 0;
        return -1;
    }
    for (const vector3& corner : box.corners)
        if (!frustum->IsPointInside(corner))
            return 0;
    return 1;
}

bool CWorldNodeTree::InFrustum(const CBBox& box) const
{
    // ClassifyFrustum(box) >= 0 the cheap way round: a visible box is in; a rejected
    // one only when a corner lies within the point tolerance of the rejecting plane and
    // inside all the others.
    int plane = -1;
    if (frustum->IsBoxVisible(box, &plane))
        return true;
    const CPlane& rejecting = frustum->GetPlane(plane);
    for (const vector3& corner : box.corners)
        if (rejecting.GetDistance(corner) >= -CFrustum::POINT_TOLERANCE &&
            frustum->IsPointInside(corner))
            return true;
    return false;
}

int CWorldNodeTree::ClassifyBox(const CBBox& box) const
{
    switch (queryBox.Classify(box))
    {
    case BBOX_DISJOINT:
        return -1;
    case BBOX_EQUAL:
    case BBOX_CONTAINS:
        return 1; // the node lies inside the query box
    default:
        return 0;
    }
}

static bool Disjoint(const CBBox& a, const CBBox& b)
{
    return a.Classify(b) == BBOX_DISJOINT;
}

void CWorldNodeTree::Pass(CWorldObject* object)
{
    if (collector)
        collector->Collect(object, false);
    ++count;
}

void CWorldNodeTree::PassSecond(CWorldObject* object)
{
    if (secondCollector)
        secondCollector->Collect(object, false);
    ++secondCount;
}

void CWorldNodeTree::CollectNode(CTreeNode* node)
{
    for (CWorldNodeLink* link = node->FirstLink(); link; link = CWorldNode::NextLink(link))
        if (IsEligible(link->object, typeMask))
            Pass(link->object);
    if (node->HasChildren())
        for (int i = 0; i < node->childCount; ++i)
            CollectNode(node->GetChild(i));
}

void CWorldNodeTree::CollectNodeSecond(CTreeNode* node)
{
    for (CWorldNodeLink* link = node->FirstLink(); link; link = CWorldNode::NextLink(link))
        if (IsEligible(link->object, secondTypeMask))
            PassSecond(link->object);
    if (node->HasChildren())
        for (int i = 0; i < node->childCount; ++i)
            CollectNodeSecond(node->GetChild(i));
}

// Each per-node walk below follows one row of the query table: accept the subtree,
// skip it, or test the node's eligible objects one by one and go on into the children.
#define FOR_EACH_ELIGIBLE(node, mask)                                                              \
    for (CWorldNodeLink* link = (node)->FirstLink(); link; link = CWorldNode::NextLink(link))      \
        if (CWorldObject* object = link->object; IsEligible(object, mask))

#define FOR_EACH_CHILD(node, walk)                                                                 \
    if ((node)->HasChildren())                                                                     \
        for (int i = 0; i < (node)->childCount; ++i)                                               \
    walk((node)->GetChild(i))

void CWorldNodeTree::FrustumNode(CTreeNode* node)
{
    int f = ClassifyFrustum(node->bounds);
    if (f == 1)
        return CollectNode(node);
    if (f == -1)
        return;
    FOR_EACH_ELIGIBLE(node, typeMask)
    {
        if (InFrustum(object->GetWorldBBox()))
            Pass(object);
    }
    FOR_EACH_CHILD(node, FrustumNode);
}

void CWorldNodeTree::BoxNode(CTreeNode* node)
{
    int b = ClassifyBox(node->bounds);
    if (b == 1)
        return CollectNode(node);
    if (b == -1)
        return;
    FOR_EACH_ELIGIBLE(node, typeMask)
    {
        if (!Disjoint(object->GetWorldBBox(), queryBox))
            Pass(object);
    }
    FOR_EACH_CHILD(node, BoxNode);
}

void CWorldNodeTree::FrustumOrBoxNode(CTreeNode* node)
{
    int f = ClassifyFrustum(node->bounds);
    int b = ClassifyBox(node->bounds);
    if ((f == 1 && b != 0) || (f == -1 && b == 1))
        return CollectNode(node);
    if (f == -1 && b == -1)
        return;
    FOR_EACH_ELIGIBLE(node, typeMask)
    {
        CBBox box = object->GetWorldBBox();
        if (InFrustum(box) || !Disjoint(box, queryBox))
            Pass(object);
    }
    FOR_EACH_CHILD(node, FrustumOrBoxNode);
}

void CWorldNodeTree::FrustumAndBoxNode(CTreeNode* node)
{
    int f = ClassifyFrustum(node->bounds);
    int b = ClassifyBox(node->bounds);
    if (f == 1 && b >= 0)
        return CollectNode(node);
    if (f == -1 || b == -1)
        return;
    FOR_EACH_ELIGIBLE(node, typeMask)
    {
        CBBox box = object->GetWorldBBox();
        if (InFrustum(box) && !Disjoint(box, queryBox))
            Pass(object);
    }
    FOR_EACH_CHILD(node, FrustumAndBoxNode);
}

void CWorldNodeTree::SplitNode(CTreeNode* node)
{
    int f = ClassifyFrustum(node->bounds);
    if (f == -1)
        return;
    int b = ClassifyBox(node->bounds);
    if (f == 1)
        return b >= 0 ? CollectNode(node) : CollectNodeSecond(node);
    FOR_EACH_ELIGIBLE(node, typeMask)
    {
        CBBox box = object->GetWorldBBox();
        if (!InFrustum(box))
            continue;
        if (!Disjoint(box, queryBox))
            Pass(object);
        else if (MatchesTypeMask(object, secondTypeMask))
            PassSecond(object);
    }
    FOR_EACH_CHILD(node, SplitNode);
}

void CWorldNodeTree::OutsideBoxNode(CTreeNode* node)
{
    int f = ClassifyFrustum(node->bounds);
    if (f == -1)
        return;
    int b = ClassifyBox(node->bounds);
    if (f == 1 && b == -1)
        return CollectNode(node);
    FOR_EACH_ELIGIBLE(node, typeMask)
    {
        CBBox box = object->GetWorldBBox();
        if (InFrustum(box) && Disjoint(box, queryBox))
            Pass(object);
    }
    FOR_EACH_CHILD(node, OutsideBoxNode);
}

void CWorldNodeTree::RayNode(CTreeNode* node)
{
    if (!IntersectSegmentBox(node->bounds, segment))
        return;
    for (CWorldNodeLink* link = node->FirstLink(); link; link = CWorldNode::NextLink(link))
    {
        CWorldObject* object = link->object;
        if (!IntersectSegmentBox(object->GetWorldBBox(), segment))
            continue;
        float t = object->IntersectRay(segment);
        if (t != -1.0f && (nearestDistance == -1.0f || t < nearestDistance))
            nearestDistance = t;
    }
    FOR_EACH_CHILD(node, RayNode);
}

#undef FOR_EACH_ELIGIBLE
#undef FOR_EACH_CHILD

void CWorldNodeTree::CollectInFrustum()
{
    if (root && frustum)
        FrustumNode(root);
}

void CWorldNodeTree::CollectInBox()
{
    if (root)
        BoxNode(root);
}

void CWorldNodeTree::CollectInFrustumOrBox()
{
    if (root && frustum)
        FrustumOrBoxNode(root);
}

void CWorldNodeTree::CollectInFrustumAndBox()
{
    if (root && frustum)
        FrustumAndBoxNode(root);
}

void CWorldNodeTree::CollectInFrustumAndBoxSplit()
{
    if (root && frustum)
        SplitNode(root);
}

void CWorldNodeTree::CollectInFrustumOutsideBox()
{
    if (root && frustum)
        OutsideBoxNode(root);
}

float CWorldNodeTree::GetRayDistance(const CSegment& seg)
{
    segment = seg;
    nearestDistance = -1.0f;
    if (root)
        RayNode(root);
    return nearestDistance;
}

// ---- The two kinds

COctree::COctree(CBBox& box)
{
    treeKind = TREE_OCTREE;
    CTreeNode* nodes[POOL_SIZE];
    for (int k = 0; k < POOL_SIZE; ++k)
        nodes[k] = &pool[k];
    InitPool(nodes, POOL_SIZE, box);
}

COctree::~COctree()
{
    CWorldNodeTree::RemoveAllObjects();
}

CQuadTree::CQuadTree(CBBox& box)
{
    treeKind = TREE_QUADTREE;
    CTreeNode* nodes[POOL_SIZE];
    for (int k = 0; k < POOL_SIZE; ++k)
        nodes[k] = &pool[k];
    InitPool(nodes, POOL_SIZE, box);
}

CQuadTree::~CQuadTree()
{
    CWorldNodeTree::RemoveAllObjects();
}
