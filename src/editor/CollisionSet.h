// CCollisionSet: the light mapper's shadow geometry, a BSP tree over world-space
// triangles that are never cut. Each node's plane is that of the first triangle handed
// to it; a triangle within 0.05 of the plane at all three corners stays in the node, one
// that spans the plane goes to both sides as two records. The owner appends triangles to
// the list, Build moves them all into a new tree (the list is left empty, its storage
// kept), and the tree owns every node and triangle until DestroyTree or the destructor.
// Each node also keeps its subtree's bounds, so that a query skips the subtrees it cannot
// reach: the query hands both children the whole segment, not its part on their side.
// Queries allocate nothing. Main thread only.
#pragma once

#include "shared/vector.h"

#include <cstdint>
#include <vector>

struct CollisionTriangle
{
    vector3 p0, p1, p2;
    CollisionTriangle* next = nullptr; // the node's coplanar list
    int32_t id = 0;
};

// 64 bytes, one cache line: a query reads a node's plane and bounds together.
struct alignas(64) CCollisionNode
{
    vector3 normal; // unit length
    float d = 0.0f; // normal . p + d = 0 on the plane, positive in front
    CCollisionNode* front = nullptr;
    CCollisionNode* back = nullptr;
    CollisionTriangle* coplanar = nullptr;
    // Bounds of every triangle of the subtree, a little enlarged: a query that misses
    // them cannot be answered below, so it stops here with the same answer.
    vector3 boxMin, boxMax;

    bool IntersectSegment(const vector3& start, const vector3& end, vector3* hit, bool frontOnly,
                          int* id) const;
    bool IntersectTriangles(const vector3& start, const vector3& end, vector3* hit, int* id) const;
    // The first coplanar triangle whose edges all face the point, or null.
    const CollisionTriangle* FindTriangle(const vector3& point) const;
};

class CCollisionSet
{
public:
    // A corner this close to a node's plane counts as on it.
    static constexpr float PLANE_TOLERANCE = 0.05f;

    CCollisionSet() = default;
    virtual ~CCollisionSet();
    CCollisionSet(const CCollisionSet&) = delete;
    CCollisionSet& operator=(const CCollisionSet&) = delete;

    // Appends to the list for the next Build; false when memory is short.
    bool AddTriangle(const vector3& p0, const vector3& p1, const vector3& p2, int id);
    // Deletes the listed triangles that no tree holds yet.
    void ClearTriangles();
    int GetTriangleCount() const { return static_cast<int>(triangles.size()); }

    // Any old tree goes; with an empty list there is no tree afterwards.
    void Build();
    void DestroyTree();
    const CCollisionNode* GetRoot() const { return root; }

    // False without a tree. With frontOnly a triangle stops the segment only when the
    // segment runs from the front of its plane to the back.
    bool IntersectSegment(const vector3& start, const vector3& end, vector3* hit, bool frontOnly,
                          int* id) const;
    // Moves a point nearer than radius to a triangle's plane, within the triangle, to
    // radius in front of it; true when it moved. False without a tree.
    bool PushOut(vector3& point, float radius) const;

private:
    void ComputeBounds();
    // Moves the built tree into the two arrays below, nodes in depth-first order with
    // each node's first child next to it and each node's triangles side by side.
    void Pack();

    std::vector<CollisionTriangle*> triangles;
    CCollisionNode* root = nullptr;
    // The packed tree, when packing found the memory; else every node and triangle is
    // its own allocation.
    std::vector<CCollisionNode> nodeStore;
    std::vector<CollisionTriangle> triangleStore;
    // The queries' pending nodes: a tree can be as deep as it has triangles, too deep for
    // recursion. Kept between queries, so that they allocate nothing once it has grown.
    mutable std::vector<const CCollisionNode*> pending;
};
