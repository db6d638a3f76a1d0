// CPathFinding: the server's path finder over the path-marker graph its world builds.
// It finds the marker nearest a point (optionally only one in clear sight of it), runs
// an A* search between two markers and answers the scripts' path queries. The server
// owns one and sets its world.
//
// The search allocates nothing: the open list (sorted by f, equal f in insertion order)
// and the closed list link the markers' nodes themselves, and one collector is reused
// for every query. A node reached again over a shorter way leaves whichever list holds
// it and is inserted into the open list again, so closed nodes are re-opened. Every
// query ends with Reset, which takes every node off both lists; g, h, f and parent are
// overwritten when a node is first reached, so values of an earlier query never count.
#pragma once

#include "common/List.h"
#include "shared/vector.h"
#include "world/WorldObjectCollector.h"

class CPathNode;
class CSVEntity;
class CSVWorld;

// The line-collision flags the nearest-marker query switches (entities off, world on).
enum
{
    LINE_COLLIDE_ENTITIES = 0x1,
    LINE_COLLIDE_WORLD = 0x2,
};

class CPathFinding
{
public:
    // A marker replaces the best so far only when strictly nearer than this start.
    static constexpr float FAR_DISTANCE_SQ = 3.4e28f;

    CPathFinding() = default;
    CPathFinding(const CPathFinding&) = delete;
    CPathFinding& operator=(const CPathFinding&) = delete;
    virtual ~CPathFinding();

    // Leaves the line-collision flags changed, as the scripts expect.
    void FindNearestNode(const vector3& point, CSVEntity*& marker, vector3& position,
                         bool clearSight);
    bool Search(CSVEntity* start, CSVEntity* goal);
    void Reset();

    void FindFirstPathMarker(const vector3& from, const vector3& to, CSVEntity*& marker,
                             vector3& position);
    void FindNextPathMarker(const vector3& fallback, const vector3& target, CSVEntity*& current,
                            vector3& position);
    bool PathExists(const vector3& from, const vector3& to);
    // The length of the path found (the goal's g); -1 without markers or a path.
    float GetPathCost(const vector3& from, const vector3& to);
    // As GetPathCost, but -1 too when both points share their nearest marker.
    float GetPathDist(const vector3& from, const vector3& to);

    const CList& GetOpenList() const { return openList; }
    const CList& GetClosedList() const { return closedList; }

    CSVWorld* world = nullptr;
    int32_t scriptCounter = 0;
    // The server's line-collision flags, when it has given them.
    unsigned* lineCollideFlags = nullptr;
    CWorldObjectCollector collector;

private:
    void InsertOpen(CPathNode* node);

    CList openList;
    CList closedList;
};
