#include "editor/CollisionSet.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace
{

using TriangleList = std::vector<CollisionTriangle*>;

// Classifies a corner against a plane: 1 in front, -1 behind, 0 on it.
int Side(const vector3& normal, float d, const vector3& p)
{
    const float dist = DotProduct(normal, p) + d;
    if (std::fabs(dist) <= CCollisionSet::PLANE_TOLERANCE)
        return 0;
    return dist > 0.0f ? 1 : -1;
}

bool Contains(const vector3& normal, const CollisionTriangle& tri, const vector3& point)
{
    const vector3* edges[3][2] = {{&tri.p2, &tri.p0}, {&tri.p0, &tri.p1}, {&tri.p1, &tri.p2}};
    for (const auto& edge : edges)
    {
        const vector3 inner = CrossProduct(normal, *edge[1] - *edge[0]);
        if (DotProduct(inner, point - *edge[1]) < 0.0f)
            return false;
    }
    return true;
}

// Takes the plane from the list's first triangle and splits the list into the node's
// coplanar triangles and the lists of its two sides. Spanning triangles get a copy for
// the back; on a failed copy the original still goes to the front and false is returned.
bool Partition(CCollisionNode& node, const TriangleList& list, TriangleList& front,
               TriangleList& back)
{
    const CollisionTriangle& first = *list[0];
    node.normal = CrossProduct(first.p1 - first.p0, first.p2 - first.p0);
    node.normal.normalize();
    node.d = -DotProduct(node.normal, first.p0);
    bool ok = true;
    for (CollisionTriangle* tri : list)
    {
        const int sides[3] = {Side(node.normal, node.d, tri->p0),
                              Side(node.normal, node.d, tri->p1),
                              Side(node.normal, node.d, tri->p2)};
        bool inFront = false, behind = false;
        for (int s : sides)
        {
            inFront = inFront || s > 0;
            behind = behind || s < 0;
        }
        if (inFront && behind)
        {
            front.push_back(tri);
            auto* copy = new (std::nothrow) CollisionTriangle(*tri);
            if (!copy)
            {
                ok = false;
                continue;
            }
            copy->next = nullptr;
            back.push_back(copy);
        }
        else if (inFront)
            front.push_back(tri);
        else if (behind)
            back.push_back(tri);
        else
        {
            tri->next = node.coplanar;
            node.coplanar = tri;
        }
    }
    return ok;
}

// Does the segment meet the box? Slabs, axis by axis.
bool SegmentTouchesBox(const vector3& start, const vector3& end, const vector3& lo,
                       const vector3& hi)
{
    float t0 = 0.0f, t1 = 1.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float origin = start[axis], delta = end[axis] - start[axis];
        if (delta == 0.0f)
        {
            if (origin < lo[axis] || origin > hi[axis])
                return false;
            continue;
        }
        float ta = (lo[axis] - origin) / delta, tb = (hi[axis] - origin) / delta;
        if (ta > tb)
            std::swap(ta, tb);
        t0 = ta > t0 ? ta : t0;
        t1 = tb < t1 ? tb : t1;
        if (t0 > t1)
            return false;
    }
    return true;
}

bool PointNearBox(const vector3& p, const vector3& lo, const vector3& hi, float radius)
{
    for (int axis = 0; axis < 3; ++axis)
        if (p[axis] < lo[axis] - radius || p[axis] > hi[axis] + radius)
            return false;
    return true;
}

void Grow(vector3& lo, vector3& hi, const vector3& p)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        lo[axis] = std::min(lo[axis], p[axis]);
        hi[axis] = std::max(hi[axis], p[axis]);
    }
}
} // namespace

bool CCollisionNode::IntersectTriangles(const vector3& start, const vector3& end, vector3* hit,
                                        int* id) const
{
    if (!coplanar)
        return false;
    const float m = (DotProduct(normal, start) + d) / DotProduct(normal, start - end);
    const vector3 cross = start + (end - start) * m;
    for (const CollisionTriangle* tri = coplanar; tri; tri = tri->next)
    {
        if (!Contains(normal, *tri, cross))
            continue;
        if (hit)
            *hit = cross;
        if (id)
            *id = tri->id;
        return true;
    }
    return false;
}

const CollisionTriangle* CCollisionNode::FindTriangle(const vector3& point) const
{
    for (const CollisionTriangle* tri = coplanar; tri; tri = tri->next)
        if (Contains(normal, *tri, point))
            return tri;
    return nullptr;
}

CCollisionSet::~CCollisionSet()
{
    DestroyTree();
    ClearTriangles();
}

bool CCollisionSet::AddTriangle(const vector3& p0, const vector3& p1, const vector3& p2, int id)
{
    auto* tri = new (std::nothrow) CollisionTriangle;
    if (!tri)
        return false;
    tri->p0 = p0;
    tri->p1 = p1;
    tri->p2 = p2;
    tri->id = id;
    try
    {
        triangles.push_back(tri);
    }
    catch (const std::bad_alloc&)
    {
        delete tri;
        return false;
    }
    return true;
}

void CCollisionSet::ClearTriangles()
{
    for (CollisionTriangle* tri : triangles)
        delete tri;
    triangles.clear();
}

// An explicit stack of pending nodes in place of recursion: a map's lit meshes easily
// hold 10^5 triangles and the tree's depth can reach their number. Each node's subtree
// depends only on its own list, so the order of work leaves the tree as recursion would.
void CCollisionSet::Build()
{
    DestroyTree();
    if (triangles.empty())
        return;
    root = new CCollisionNode;
    std::vector<std::pair<CCollisionNode*, TriangleList>> pending;
    pending.emplace_back(root, std::move(triangles));
    triangles = TriangleList();
    while (!pending.empty())
    {
        CCollisionNode* node = pending.back().first;
        TriangleList list = std::move(pending.back().second);
        pending.pop_back();
        TriangleList front, back;
        Partition(*node, list, front, back);
        if (!back.empty())
        {
            node->back = new CCollisionNode;
            pending.emplace_back(node->back, std::move(back));
        }
        if (!front.empty())
        {
            node->front = new CCollisionNode;
            pending.emplace_back(node->front, std::move(front));
        }
    }
    ComputeBounds();
    Pack();
}

// A query walks down from the root and across the tree's scattered allocations; packed
// it reads memory in the order it walks. Nothing about the tree changes but its place.
void CCollisionSet::Pack()
{
    size_t nodeCount = 0, triangleCount = 0;
    std::vector<CCollisionNode*> stack;
    // Each old node with the link that is to point at its new place.
    std::vector<std::pair<CCollisionNode*, CCollisionNode**>> work;
    try
    {
        stack.push_back(root);
        while (!stack.empty())
        {
            const CCollisionNode* node = stack.back();
            stack.pop_back();
            ++nodeCount;
            for (const CollisionTriangle* tri = node->coplanar; tri; tri = tri->next)
                ++triangleCount;
            for (CCollisionNode* child : {node->back, node->front})
                if (child)
                    stack.push_back(child);
        }
        nodeStore.resize(nodeCount);
        triangleStore.resize(triangleCount);
        work.reserve(stack.capacity());
    }
    catch (const std::bad_alloc&)
    {
        nodeStore = std::vector<CCollisionNode>();
        triangleStore = std::vector<CollisionTriangle>();
        return; // the tree stays as built
    }
    // Depth-first, front before back, the order of the count: the reserve suffices.
    CCollisionNode* packedRoot = nullptr;
    work.emplace_back(root, &packedRoot);
    size_t nextNode = 0, nextTriangle = 0;
    while (!work.empty())
    {
        CCollisionNode* old = work.back().first;
        CCollisionNode& node = nodeStore[nextNode++];
        *work.back().second = &node;
        work.pop_back();
        node = *old;
        CollisionTriangle** link = &node.coplanar;
        for (CollisionTriangle* tri = old->coplanar; tri;)
        {
            CollisionTriangle* next = tri->next;
            CollisionTriangle& copy = triangleStore[nextTriangle++];
            copy = *tri;
            copy.next = nullptr;
            *link = &copy;
            link = &copy.next;
            delete tri;
            tri = next;
        }
        if (old->back)
            work.emplace_back(old->back, &node.back);
        if (old->front)
            work.emplace_back(old->front, &node.front);
        delete old;
    }
    root = packedRoot;
}

// Children before parents: the reverse of an order that puts every node before its
// children. The margin covers the rounding of the crossing point, which the edge test
// may accept a hair outside its triangle.
void CCollisionSet::ComputeBounds()
{
    std::vector<CCollisionNode*> order;
    if (root)
        order.push_back(root);
    for (size_t i = 0; i < order.size(); ++i)
        for (CCollisionNode* child : {order[i]->front, order[i]->back})
            if (child)
                order.push_back(child);
    const float huge = std::numeric_limits<float>::max();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
    {
        CCollisionNode* node = *it;
        vector3 lo(huge, huge, huge), hi(-huge, -huge, -huge);
        for (const CollisionTriangle* tri = node->coplanar; tri; tri = tri->next)
            for (const vector3* p : {&tri->p0, &tri->p1, &tri->p2})
                Grow(lo, hi, *p);
        for (const CCollisionNode* child : {node->front, node->back})
            if (child)
            {
                Grow(lo, hi, child->boxMin);
                Grow(lo, hi, child->boxMax);
            }
        node->boxMin = lo;
        node->boxMax = hi;
    }
    // The margin once per node, after every subtree's own bounds are known.
    for (CCollisionNode* node : order)
        for (int axis = 0; axis < 3; ++axis)
        {
            const float size =
                std::max(std::fabs(node->boxMin[axis]), std::fabs(node->boxMax[axis]));
            const float margin = 0.01f + size * 1e-5f;
            node->boxMin[axis] -= margin;
            node->boxMax[axis] += margin;
        }
}

void CCollisionSet::DestroyTree()
{
    std::vector<CCollisionNode*> pending;
    if (root && nodeStore.empty())
        pending.push_back(root);
    root = nullptr;
    nodeStore = std::vector<CCollisionNode>();
    triangleStore = std::vector<CollisionTriangle>();
    while (!pending.empty())
    {
        CCollisionNode* node = pending.back();
        pending.pop_back();
        if (node->front)
            pending.push_back(node->front);
        if (node->back)
            pending.push_back(node->back);
        for (CollisionTriangle* tri = node->coplanar; tri;)
        {
            CollisionTriangle* next = tri->next;
            delete tri;
            tri = next;
        }
        delete node;
    }
}

// At a node the segment asks first the child on its start's side; when that finds
// nothing and the segment reaches the other side (for the node's own triangles, from the
// front unless both sides count), the node's triangles, then the other child, whose
// answer is the node's. The stack holds the nodes whose first child is being asked.
bool CCollisionSet::IntersectSegment(const vector3& start, const vector3& end, vector3* hit,
                                     bool frontOnly, int* id) const
{
    pending.clear();
    const CCollisionNode* node = root;
    for (;;)
    {
        if (node && SegmentTouchesBox(start, end, node->boxMin, node->boxMax))
        {
            pending.push_back(node);
            const bool inFront = DotProduct(node->normal, start) + node->d > 0.0f;
            // A segment that reaches the other side asks that child once this side is
            // done: its memory is fetched meanwhile.
            const CCollisionNode* other = inFront ? node->back : node->front;
            const float de = DotProduct(node->normal, end) + node->d;
            if (other && (inFront ? de < 0.0f : de > 0.0f))
                __builtin_prefetch(other);
            node = inFront ? node->front : node->back;
            continue;
        }
        // The node just asked found nothing: its parent goes on.
        if (pending.empty())
            return false;
        const CCollisionNode* parent = pending.back();
        pending.pop_back();
        const float ds = DotProduct(parent->normal, start) + parent->d;
        const float de = DotProduct(parent->normal, end) + parent->d;
        if (ds > 0.0f)
        {
            if (de >= 0.0f)
                node = nullptr;
            else if (parent->IntersectTriangles(start, end, hit, id))
                return true;
            else
                node = parent->back;
        }
        else
        {
            if (de <= 0.0f)
                node = nullptr;
            else if (!frontOnly && parent->IntersectTriangles(start, end, hit, id))
                return true;
            else
                node = parent->front;
        }
    }
}

// Each node measures the point as it finds it, moves it off its own triangles, then
// hands it to the front subtree and afterwards to the back one, each when the point
// was near enough to that side on entry.
bool CCollisionSet::PushOut(vector3& point, float radius) const
{
    pending.clear();
    if (root)
        pending.push_back(root);
    bool moved = false;
    while (!pending.empty())
    {
        const CCollisionNode* node = pending.back();
        pending.pop_back();
        if (!PointNearBox(point, node->boxMin, node->boxMax, radius))
            continue;
        const float dist = DotProduct(node->normal, point) + node->d;
        if (radius > std::fabs(dist) && node->FindTriangle(point))
        {
            point += node->normal * (radius - dist);
            moved = true;
        }
        if (node->back && dist < radius)
            pending.push_back(node->back);
        if (node->front && dist > -radius)
            pending.push_back(node->front);
    }
    return moved;
}
