#include "world/WorldNodeTree.h"

#include "shared/frustum.h"
#include "world/WorldObject.h"
#include "world/WorldObjectCollector.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <unordered_map>
#include <vector>

// ---- Nodes and links

CWorldNodeLink::~CWorldNodeLink()
{
    if (node && next)
        node->RemoveObject(this);
}

void CWorldNode::AddObject(CWorldNodeLink* link)
{
    ++changes;
    ++ownCount;
    link->node = this;
    objects.AddTail(link);
}

void CWorldNode::RemoveObject(CWorldNodeLink* link)
{
    ++changes;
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
    // The object may have moved within its node.
    ++link->node->changes;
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
    BoxNodeObjects(node);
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

// ---- Box grids of a frozen tree
//
// A grid holds a node's objects in its list order with their world boxes and, per cell
// of a regular grid over those boxes, the objects whose box reaches the cell. A box query
// takes the cells its box reaches, so only objects sharing a cell are tested, and passes
// them in list order: the same objects in the same order as the scan of the list. Two
// boxes that touch or overlap on an axis share a cell on it (the cell of a coordinate
// never decreases as the coordinate grows), so the cells drop only boxes that the test
// would have found apart. Boxes with a coordinate that is not finite are tested always.

namespace
{
struct CBoxGrid
{
    static constexpr int MAX_CELLS_PER_OBJECT = 64;

    uint32_t changes = 0;
    std::vector<CWorldObject*> objects;
    std::vector<CBBox> boxes;
    std::vector<int> always;
    vector3 origin;
    float scale[3] = {0, 0, 0};
    int dims[3] = {1, 1, 1};
    std::vector<int> cellStart;
    std::vector<int> cellObjects;
    std::vector<uint32_t> seen;
    uint32_t stamp = 0;
    std::vector<int> found;

    static bool Finite(const CBBox& box)
    {
        return std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.min.z) &&
               std::isfinite(box.max.x) && std::isfinite(box.max.y) && std::isfinite(box.max.z);
    }

    int Cell(int axis, float v) const
    {
        const float t = (v - origin[axis]) * scale[axis];
        if (!(t >= 1.0f))
            return 0;
        if (t >= float(dims[axis] - 1))
            return dims[axis] - 1;
        return int(t);
    }

    // Calls f(cell) for each cell the box reaches; false, and none, over `limit` cells.
    template <typename F> bool ForCells(const CBBox& box, long limit, F f) const
    {
        int lo[3], hi[3];
        long cells = 1;
        for (int a = 0; a < 3; ++a)
        {
            lo[a] = Cell(a, box.min[a]);
            hi[a] = Cell(a, box.max[a]);
            cells *= long(hi[a] - lo[a] + 1);
        }
        if (cells > limit)
            return false;
        for (int z = lo[2]; z <= hi[2]; ++z)
            for (int y = lo[1]; y <= hi[1]; ++y)
                for (int x = lo[0]; x <= hi[0]; ++x)
                    f((z * dims[1] + y) * dims[0] + x);
        return true;
    }

    void Build(CTreeNode* node)
    {
        changes = node->changes;
        objects.clear();
        boxes.clear();
        always.clear();
        for (CWorldNodeLink* link = node->FirstLink(); link; link = CWorldNode::NextLink(link))
        {
            objects.push_back(link->object);
            boxes.push_back(link->object->GetWorldBBox());
        }
        const int n = int(objects.size());
        vector3 lo(0, 0, 0), hi(0, 0, 0);
        bool any = false;
        for (const CBBox& box : boxes)
        {
            if (!Finite(box))
                continue;
            for (int a = 0; a < 3; ++a)
            {
                lo[a] = any ? std::min(lo[a], box.min[a]) : box.min[a];
                hi[a] = any ? std::max(hi[a], box.max[a]) : box.max[a];
            }
            any = true;
        }
        // Cells about as many as objects, cubes where the extents allow.
        double extent[3], volume = 1.0;
        int spread = 0;
        for (int a = 0; a < 3; ++a)
        {
            extent[a] = double(hi[a]) - double(lo[a]);
            if (std::isfinite(extent[a]) && extent[a] > 0.0)
            {
                volume *= extent[a];
                ++spread;
            }
        }
        const double edge = spread ? std::pow(volume / double(std::max(n, 1)), 1.0 / spread) : 0.0;
        long total = 1;
        for (int a = 0; a < 3; ++a)
        {
            dims[a] = 1;
            if (edge > 0.0 && std::isfinite(extent[a]) && extent[a] > 0.0)
                dims[a] = int(std::min(1024.0, std::max(1.0, std::ceil(extent[a] / edge))));
            total *= dims[a];
        }
        while (total > 4L * n + 8)
        {
            int* largest = std::max_element(dims, dims + 3);
            total = total / *largest * ((*largest + 1) / 2);
            *largest = (*largest + 1) / 2;
        }
        origin = lo;
        for (int a = 0; a < 3; ++a)
            scale[a] = dims[a] > 1 ? float(double(dims[a]) / extent[a]) : 0.0f;
        cellStart.assign(size_t(total) + 1, 0);
        std::vector<uint8_t> gridded(size_t(n), 0);
        for (int i = 0; i < n; ++i)
            if (Finite(boxes[i]) && ForCells(boxes[i], MAX_CELLS_PER_OBJECT,
                                             [&](int c) { ++cellStart[size_t(c) + 1]; }))
                gridded[size_t(i)] = 1;
            else
                always.push_back(i);
        for (size_t c = 1; c < cellStart.size(); ++c)
            cellStart[c] += cellStart[c - 1];
        cellObjects.assign(size_t(cellStart.back()), 0);
        std::vector<int> fill(cellStart.begin(), cellStart.end() - 1);
        for (int i = 0; i < n; ++i)
            if (gridded[size_t(i)])
                ForCells(boxes[i], MAX_CELLS_PER_OBJECT,
                         [&](int c) { cellObjects[size_t(fill[size_t(c)]++)] = i; });
        seen.assign(size_t(n), 0);
        stamp = 0;
    }

    // The indices of the objects whose cells the box reaches, in list order; false when
    // the box is not finite (the caller scans the list).
    bool Candidates(const CBBox& box)
    {
        if (!Finite(box))
            return false;
        found.assign(always.begin(), always.end());
        if (++stamp == 0)
        {
            std::fill(seen.begin(), seen.end(), 0);
            stamp = 1;
        }
        ForCells(box, LONG_MAX,
                 [&](int c)
                 {
                     for (int k = cellStart[size_t(c)]; k < cellStart[size_t(c) + 1]; ++k)
                     {
                         const int i = cellObjects[size_t(k)];
                         if (seen[size_t(i)] != stamp)
                         {
                             seen[size_t(i)] = stamp;
                             found.push_back(i);
                         }
                     }
                 });
        std::sort(found.begin(), found.end());
        return true;
    }
};
} // namespace

struct CWorldNodeTree::CBoxGrids
{
    std::unordered_map<const CTreeNode*, CBoxGrid> nodes;
};

CWorldNodeTree::~CWorldNodeTree()
{
    delete boxGrids;
}

void CWorldNodeTree::FreezeBoxes(bool frozen)
{
    if (!frozen)
    {
        delete boxGrids;
        boxGrids = nullptr;
    }
    else if (!boxGrids)
        boxGrids = new (std::nothrow) CBoxGrids;
}

void CWorldNodeTree::BoxNodeObjects(CTreeNode* node)
{
    if (boxGrids && node->ownCount >= GRID_MIN_OBJECTS)
    {
        CBoxGrid& grid = boxGrids->nodes[node];
        if (grid.objects.empty() || grid.changes != node->changes)
            grid.Build(node);
        if (grid.Candidates(queryBox))
        {
            for (int i : grid.found)
                if (IsEligible(grid.objects[size_t(i)], typeMask) &&
                    !Disjoint(grid.boxes[size_t(i)], queryBox))
                    Pass(grid.objects[size_t(i)]);
            return;
        }
    }
    for (CWorldNodeLink* link = node->FirstLink(); link; link = CWorldNode::NextLink(link))
        if (IsEligible(link->object, typeMask) && !Disjoint(link->object->GetWorldBBox(), queryBox))
            Pass(link->object);
}
