// The sectors' spatial trees: an octree or a quadtree over a sector's box that holds
// each linked object in the deepest node wholly containing its world box, and answers
// the sector's queries (frustum, box, both, split between two collectors, nearest ray
// hit) by passing objects to a collector.
//
// A tree owns a pool of POOL_SIZE nodes made with it; splitting and collapsing only move
// nodes between the tree and its free list. Inserting and moving objects never change
// the shape: nodes split (when they hold more than the limit) and collapse (when their
// subtree holds no more than it) only in Rebuild, which SetMaxNodeObjects and Build
// call. A node splits only while the free list still holds a whole set of children, so
// objects gathered at one point make a deep branch that stops when the pool runs low
// instead of exhausting it; they then stay where they are.
//
// Queries read their arguments from the query fields, which the sector fills first, and
// add to the count fields. A node wholly inside the frustum or box passes its whole
// subtree without per-object geometry tests (eligibility still applies to each object).
#pragma once

#include "shared/bbox.h"
#include "shared/segment.h"
#include "world/WorldNode.h"

#include <cstdint>

class CFrustum;
class CSector;
class CWorldObject;
class CWorldObjectCollector;

// Type-mask bits of the sector queries by object kind; a mask of 0 passes every kind.
enum
{
    TYPEMASK_STATICMESH = 0x1,
    TYPEMASK_SVWORLDMESH = 0x2,
    TYPEMASK_SVFLUID = 0x4,
    TYPEMASK_KEYFRAMEMODEL = 0x8,
    TYPEMASK_SKELETALMODEL = 0x10,
    TYPEMASK_STATICMODEL = 0x20,
    TYPEMASK_ENTITY = 0x40,
    TYPEMASK_PATHMARKER = 0x80,
    TYPEMASK_FLUID = 0x100,
    TYPEMASK_VOLUMETRICFOG = 0x200,
    TYPEMASK_PARTICLESYSTEM = 0x400,
    TYPEMASK_PATHBLOCKER = 0x800,
    TYPEMASK_BILLBOARD = 0x1000,
};

// Query flags.
enum
{
    QUERY_ENABLED_ONLY = 1,
    QUERY_SKIP_HIDDEN_IN_EDITOR = 2,
};

enum
{
    TREE_OCTREE = 1,
    TREE_QUADTREE = 2,
};

// The type-mask bit of an object's kind; 0 for kinds outside the table.
int TypeMaskBit(const CWorldObject* object);

// Makes a box, in place, a cube about its centre whose edge is its largest extent.
void MakeCube(CBBox& box);

class CWorldNodeManager
{
public:
    static constexpr int DEFAULT_MAX_NODE_OBJECTS = 10;

    CWorldNodeManager() = default;
    CWorldNodeManager(const CWorldNodeManager&) = delete;
    CWorldNodeManager& operator=(const CWorldNodeManager&) = delete;

    virtual void SetMaxNodeObjects(int n) { maxNodeObjects = n; }
    virtual void AddObject(CWorldNodeLink* link) { InsertObject(link); }
    virtual void RemoveObject(CWorldNodeLink* link);
    virtual void UpdateObject(CWorldNodeLink* link) { ReinsertObject(link); }
    virtual void RemoveAllObjects() = 0;
    virtual void Rebuild() = 0;
    // Refits the tree over the box (made a cube in place) or its objects' bounds.
    virtual bool Build(CBBox& box) = 0;
    virtual void CollectInFrustum() = 0;
    virtual void CollectInBox() = 0;
    virtual void CollectInFrustumOrBox() = 0;
    virtual void CollectInFrustumAndBox() = 0;
    virtual void CollectInFrustumAndBoxSplit() = 0;
    virtual void CollectInFrustumOutsideBox() = 0;
    // The segment parameter of the nearest object hit, -1 for none; also stored.
    virtual float GetRayDistance(const CSegment& segment) = 0;
    virtual ~CWorldNodeManager() = default;
    // While frozen, no linked object moves, and box queries may keep what they learn of
    // the objects' boxes; thawing forgets it.
    virtual void FreezeBoxes(bool frozen) {}
    virtual void InsertObject(CWorldNodeLink* link) = 0;
    virtual void ReinsertObject(CWorldNodeLink* link) = 0;

    int GetMaxNodeObjects() const { return maxNodeObjects; }
    int GetKind() const { return treeKind; }

    // Settings, then the query under way.
    int32_t maxNodeObjects = DEFAULT_MAX_NODE_OBJECTS;
    int32_t treeKind = 0;
    CSector* sector = nullptr;
    int32_t typeMask = 0;
    int32_t secondTypeMask = 0;
    int32_t queryFlags = 0;
    int32_t count = 0;
    int32_t secondCount = 0;
    CWorldObjectCollector* collector = nullptr;
    CWorldObjectCollector* secondCollector = nullptr;
    const CFrustum* frustum = nullptr;
    CBBox queryBox;
    CSegment segment;
    float nearestDistance = -1.0f;
};

class CWorldNodeTree : public CWorldNodeManager
{
public:
    // A node holding at least this many objects is scanned through a grid of its
    // objects' boxes by the box queries of a frozen tree.
    static constexpr int GRID_MIN_OBJECTS = 32;

    CWorldNodeTree() = default;
    ~CWorldNodeTree() override;
    void SetMaxNodeObjects(int n) override;
    // Until the tree is balanced every object of a loading map sits in the root, and each
    // light linked then asks for the meshes in its box: a grid of the root's boxes, made
    // at the first query, answers each in the time of what it finds.
    void FreezeBoxes(bool frozen) override;
    void RemoveAllObjects() override;
    void Rebuild() override;
    bool Build(CBBox& box) override;
    void CollectInFrustum() override;
    void CollectInBox() override;
    void CollectInFrustumOrBox() override;
    void CollectInFrustumAndBox() override;
    void CollectInFrustumAndBoxSplit() override;
    void CollectInFrustumOutsideBox() override;
    float GetRayDistance(const CSegment& segment) override;
    void InsertObject(CWorldNodeLink* link) override;
    void ReinsertObject(CWorldNodeLink* link) override;
    // Splits a leaf: takes its children and moves down the links that fit one.
    virtual void InsertIntoNodes(CTreeNode* node) = 0;

    CTreeNode* GetRoot() const { return root; }
    int GetFreeNodeCount() const { return freeCount; }

    // Each minimum of the node at most the object's, each maximum at least the object's.
    static bool ContainsObject(const CBBox& nodeBox, const CBBox& objectBox);
    bool MatchesTypeMask(const CWorldObject* object, int mask) const;
    bool IsEligible(const CWorldObject* object, int mask) const;
    // 1 inside, 0 partly, -1 outside.
    int ClassifyFrustum(const CBBox& box) const;
    // ClassifyFrustum(box) >= 0.
    bool InFrustum(const CBBox& box) const;
    int ClassifyBox(const CBBox& box) const;

    CTreeNode* root = nullptr;
    CTreeNode* freeList = nullptr;
    int32_t freeCount = 0;

protected:
    struct CBoxGrids;
    // The grids of the large nodes while the tree is frozen; null otherwise.
    CBoxGrids* boxGrids = nullptr;
    // Passes the node's own objects that the box query takes, in the node's order.
    void BoxNodeObjects(CTreeNode* node);

    // Chains the pool into the free list, makes the box a cube and takes the root.
    void InitPool(CTreeNode* const* nodes, int n, CBBox& box);
    CTreeNode* AllocNode(CTreeNode* parent, const vector3& min, const vector3& max);
    void FreeNode(CTreeNode* node);
    void CollapseNode(CTreeNode* node);
    void RebuildNode(CTreeNode* node);
    // Moves each link of the node, in order, into the first child that contains it.
    void DistributeToChildren(CTreeNode* node);
    CTreeNode* DescendFrom(CTreeNode* node, const CBBox& objectBox) const;

    void Pass(CWorldObject* object);
    void PassSecond(CWorldObject* object);
    void CollectNode(CTreeNode* node);
    void CollectNodeSecond(CTreeNode* node);
    void FrustumNode(CTreeNode* node);
    void BoxNode(CTreeNode* node);
    void FrustumOrBoxNode(CTreeNode* node);
    void FrustumAndBoxNode(CTreeNode* node);
    void SplitNode(CTreeNode* node);
    void OutsideBoxNode(CTreeNode* node);
    void RayNode(CTreeNode* node);
};

class COctree : public CWorldNodeTree
{
public:
    static constexpr int POOL_SIZE = 2048;

    // The box becomes a cube in place.
    explicit COctree(CBBox& box);
    ~COctree() override;
    void InsertIntoNodes(CTreeNode* node) override;

    COctNode pool[POOL_SIZE];
};

class CQuadTree : public CWorldNodeTree
{
public:
    static constexpr int POOL_SIZE = 2048;

    explicit CQuadTree(CBBox& box);
    ~CQuadTree() override;
    void InsertIntoNodes(CTreeNode* node) override;

    CQuadNode pool[POOL_SIZE];
};
