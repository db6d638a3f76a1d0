#include "server/PathFinding.h"

#include "server/PathNode.h"
#include "server/SVEntity.h"
#include "server/SVWorld.h"

namespace
{
// The markers nearest both ends, without a line-of-sight test; false when either has none.
bool NearestMarkers(CPathFinding& finder, const vector3& from, const vector3& to, CSVEntity*& a,
                    CSVEntity*& b)
{
    vector3 unused;
    finder.FindNearestNode(from, a, unused, false);
    finder.FindNearestNode(to, b, unused, false);
    return a && b;
}

// The goal's g after a search from a to b, -1 without a path; the lists are emptied after.
float SearchCost(CPathFinding& finder, CSVEntity* a, CSVEntity* b)
{
    const bool found = finder.Search(a, b);
    const float cost = found ? b->pathNode->g : -1.0f;
    finder.Reset();
    return cost;
}
} // namespace

CPathFinding::~CPathFinding()
{
    Reset();
    collector.Reset();
}

void CPathFinding::Reset()
{
    while (openList.RemHead())
    {
    }
    while (closedList.RemHead())
    {
    }
}

void CPathFinding::FindNearestNode(const vector3& point, CSVEntity*& marker, vector3& position,
                                   bool clearSight)
{
    if (lineCollideFlags)
        *lineCollideFlags =
            (*lineCollideFlags & ~unsigned(LINE_COLLIDE_ENTITIES)) | LINE_COLLIDE_WORLD;
    marker = nullptr;
    position = point;
    if (!world)
        return;
    world->CollectPathMarkers(point, &collector);
    float best = FAR_DISTANCE_SQ;
    for (int i = 0; i < collector.GetCount(COLLECT_ENTITIES); ++i)
    {
        auto* entity = dynamic_cast<CSVEntity*>(
            static_cast<CWorldObject*>(collector.GetEntry(COLLECT_ENTITIES, i)));
        if (!entity || !entity->pathMarker || !entity->pathNode)
            continue;
        const vector3 at = entity->GetWorldPosition();
        if (clearSight && !world->SweepClearSimple(at, point, false, true))
            continue;
        const float d = (at - point).len_squared();
        if (d < best)
        {
            best = d;
            marker = entity;
        }
    }
    if (marker)
        position = marker->GetWorldPosition();
}

void CPathFinding::InsertOpen(CPathNode* node)
{
    for (CNode* n = openList.GetHead(); n; n = n->GetNext())
    {
        if (static_cast<CPathNode*>(n)->f > node->f)
        {
            node->InsertBefore(n);
            return;
        }
    }
    openList.AddTail(node);
}

bool CPathFinding::Search(CSVEntity* start, CSVEntity* goal)
{
    if (!start || !goal || !start->pathNode || !goal->pathNode)
        return false;
    CPathNode* s = start->pathNode;
    CPathNode* g = goal->pathNode;
    // Each position is computed once per expansion and per link, the goal's once.
    const vector3 goalAt = goal->GetWorldPosition();
    s->parent = nullptr;
    s->g = 0.0f;
    s->h = (start->GetWorldPosition() - goalAt).len();
    s->f = s->g + s->h;
    if (s->IsLinked())
        s->Remove();
    openList.AddTail(s);
    while (CNode* first = openList.RemHead())
    {
        auto* n = static_cast<CPathNode*>(first);
        closedList.AddTail(n);
        if (n == g)
            return true;
        const vector3 at = n->marker->GetWorldPosition();
        for (int i = 0; i < n->links.count; ++i)
        {
            CPathNode* m = n->links[i];
            const vector3 next = m->marker->GetWorldPosition();
            const float cost = n->g + (at - next).len();
            if (m->IsLinked() && m->g <= cost)
                continue;
            m->g = cost;
            m->parent = n;
            m->h = (next - goalAt).len();
            m->f = m->g + m->h;
            if (m->IsLinked())
                m->Remove();
            InsertOpen(m);
        }
    }
    return false;
}

void CPathFinding::FindFirstPathMarker(const vector3& from, const vector3& to, CSVEntity*& marker,
                                       vector3& position)
{
    CSVEntity* first = nullptr;
    CSVEntity* last = nullptr;
    vector3 at, unused;
    FindNearestNode(from, first, at, true);
    FindNearestNode(to, last, unused, true);
    if (first && last)
    {
        marker = first;
        position = at;
        return;
    }
    marker = nullptr;
    position = from;
}

void CPathFinding::FindNextPathMarker(const vector3& fallback, const vector3& target,
                                      CSVEntity*& current, vector3& position)
{
    CSVEntity* goal = nullptr;
    vector3 unused;
    FindNearestNode(target, goal, unused, false);
    if (goal && current && goal != current && Search(current, goal))
    {
        CPathNode* node = goal->pathNode;
        while (node->parent && node->parent != current->pathNode)
            node = node->parent;
        current = static_cast<CSVEntity*>(node->marker);
        position = current->GetWorldPosition();
        Reset();
        return;
    }
    Reset();
    current = nullptr;
    position = fallback;
}

bool CPathFinding::PathExists(const vector3& from, const vector3& to)
{
    CSVEntity* a = nullptr;
    CSVEntity* b = nullptr;
    if (!NearestMarkers(*this, from, to, a, b))
        return false;
    const bool found = Search(a, b);
    Reset();
    return found;
}

float CPathFinding::GetPathCost(const vector3& from, const vector3& to)
{
    CSVEntity* a = nullptr;
    CSVEntity* b = nullptr;
    if (!NearestMarkers(*this, from, to, a, b))
        return -1.0f;
    return SearchCost(*this, a, b);
}

float CPathFinding::GetPathDist(const vector3& from, const vector3& to)
{
    CSVEntity* a = nullptr;
    CSVEntity* b = nullptr;
    if (!NearestMarkers(*this, from, to, a, b) || a == b)
        return -1.0f;
    return SearchCost(*this, a, b);
}
