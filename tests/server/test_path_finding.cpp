// The path-marker graph the server world builds as markers are placed, and the path
// finder's A* search and queries over it.
#include "CaptureConsole.h"
#include "ServerMaps.h"

#include "server/PathFinding.h"
#include "server/PathNode.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Without meshes the object lump is still written, with a count of 0, so the world has nothing
// that could block sight.
std::vector<MapLump> Lumps(const std::vector<MeshShape>& meshes = {})
{
    std::vector<MapLump> lumps = EmptyMapLumps();
    ReplaceLump(lumps, GlobalSectorLump(1000));
    ReplaceLump(lumps, ServerObjectsLump(meshes));
    return lumps;
}

// Looks at a's links alone, so a two-way link takes two calls. Both entities must be markers, as a
// plain one has a null pathNode.
bool Linked(CSVEntity* a, CSVEntity* b)
{
    for (int i = 0; i < a->pathNode->links.count; ++i)
        if (a->pathNode->links[i] == b->pathNode)
            return true;
    return false;
}

// Markers whose links the test sets itself, two ways, in the order given.
struct Graph
{
    // Declared before the finder, so the world outlives the finder that points at it.
    ServerWorldFixture f;
    CPathFinding finder;
    Graph()
    {
        // EXPECT, because a constructor can't be left through an ASSERT.
        EXPECT_TRUE(f.Load(Lumps()));
        finder.world = f.World();
    }
    CSVEntity* Marker(const char* name, float x, float z)
    {
        CSVEntity* m = f.AddMarker(name, vector3(x, 5, z));
        // Clears just the new node's own links. Markers placed earlier may have gained a link to
        // it, so tests call ClearLinks after the last Marker and before the first Link.
        m->pathNode->links.Clear();
        return m;
    }
    void ClearLinks()
    {
        for (int i = 0; i < f.World()->GetPathMarkerCount(); ++i)
            f.World()->GetPathMarker(i)->pathNode->links.Clear();
    }
    // Each call appends to both nodes, so the order of the calls is the order in which a search
    // meets the neighbours.
    static void Link(CSVEntity* a, CSVEntity* b)
    {
        a->pathNode->AddLink(b->pathNode);
        b->pathNode->AddLink(a->pathNode);
    }
};

float Dist(CSVEntity* a, CSVEntity* b)
{
    return (a->GetWorldPosition() - b->GetWorldPosition()).len();
}
} // namespace

TEST(PathGraph, MarkersWithinRangeAndClearSightAreLinkedBothWays)
{
    ServerWorldFixture f;
    // The wall stands at x = 400 and covers z from -100 to 100. The line from a to b crosses x =
    // 400 at z = 500, past its end, while the line from d to e crosses at z = 0 and is blocked
    // although 700 is within range.
    ASSERT_TRUE(f.Load(Lumps({WallX("wall", 400, 100, 100, true)})));
    CSVEntity* a = f.AddMarker("a", {0, 5, 500});
    CSVEntity* b = f.AddMarker("b", {800, 5, 500});      // exactly 800 away
    CSVEntity* c = f.AddMarker("c", {-800.01f, 5, 500}); // just beyond
    CSVEntity* d = f.AddMarker("d", {0, 5, 0});
    CSVEntity* e = f.AddMarker("e", {700, 5, 0}); // behind the wall from d
    EXPECT_TRUE(Linked(a, b));
    EXPECT_TRUE(Linked(b, a));
    EXPECT_FALSE(Linked(a, c));
    EXPECT_FALSE(Linked(c, a));
    EXPECT_TRUE(Linked(a, d));
    EXPECT_FALSE(Linked(d, e));
    EXPECT_EQ(f.World()->GetPathMarkerCount(), 5);
    CSVEntity* plain = f.AddEntity("plain", {10, 5, 500});
    EXPECT_EQ(f.World()->GetPathMarkerCount(), 5) << "only markers join the graph";
    EXPECT_EQ(plain->pathNode, nullptr);

    CaptureConsole console;
    f.World()->PrintStats();
    EXPECT_NE(console.text.find("PathMarkers : 5\n"), std::string::npos) << console.text;

    // A marker leaving the world leaves the graph and its neighbours' links.
    const int bLinks = b->pathNode->links.count, dLinks = d->pathNode->links.count;
    // b also has e in sight, about 510 away, so it keeps a link, while d is left with none. The
    // counts are therefore compared with those taken before.
    f.World()->DestroyEntity(a);
    EXPECT_EQ(f.World()->GetPathMarkerCount(), 4);
    EXPECT_EQ(b->pathNode->links.count, bLinks - 1);
    EXPECT_EQ(d->pathNode->links.count, dLinks - 1);
}

TEST(PathFinding, EqualCostsExpandInInsertionOrder)
{
    // Both ways cost 2 * sqrt(125), about 22.36, and a and b are equally far from the goal, so
    // just the order of insertion can decide. Running with each order rules out a fixed preference
    // for one of the nodes.
    for (bool aFirst : {true, false})
    {
        Graph g;
        CSVEntity* s = g.Marker("s", 0, 0);
        CSVEntity* a = g.Marker("a", 10, 5);
        CSVEntity* b = g.Marker("b", 10, -5);
        CSVEntity* goal = g.Marker("g", 20, 0);
        g.ClearLinks();
        Graph::Link(s, aFirst ? a : b);
        Graph::Link(s, aFirst ? b : a);
        Graph::Link(a, goal);
        Graph::Link(b, goal);
        ASSERT_TRUE(g.finder.Search(s, goal));
        EXPECT_EQ(goal->pathNode->parent, (aFirst ? a : b)->pathNode);
        EXPECT_FLOAT_EQ(goal->pathNode->g, Dist(s, a) + Dist(a, goal));
        // Search leaves its nodes in the open and closed lists for the test to inspect; Reset
        // empties both and unlinks the nodes.
        g.finder.Reset();
        EXPECT_TRUE(g.finder.GetOpenList().IsEmpty());
        EXPECT_TRUE(g.finder.GetClosedList().IsEmpty());
        EXPECT_FALSE(goal->pathNode->IsLinked());
    }
}

TEST(PathFinding, AShorterWayReinsertsTheNode)
{
    // a has the lower f and reaches m first over a long way; b then reaches m shorter, so
    // m leaves the open list and is inserted again with b as its parent.
    Graph g;
    // In units of k, with the straight distance as the estimate, a has f = 81.0 + 19.1 = 100.1 and
    // b has 56.7 + 44.9 = 101.6, so a is expanded first and gives m a g of 167.0. Then m has f =
    // 270.8, so b comes next and lowers m's g to 129.6.
    const float k = 20;
    CSVEntity* s = g.Marker("s", 0, 0);
    CSVEntity* a = g.Marker("a", 81 * k, 2 * k);
    CSVEntity* b = g.Marker("b", 56 * k, -9 * k);
    CSVEntity* m = g.Marker("m", 6 * k, 44 * k);
    CSVEntity* goal = g.Marker("g", 100 * k, 0);
    g.ClearLinks();
    Graph::Link(s, a);
    Graph::Link(s, b);
    Graph::Link(a, m);
    Graph::Link(b, m);
    Graph::Link(m, goal);
    ASSERT_TRUE(g.finder.Search(s, goal));
    EXPECT_EQ(m->pathNode->parent, b->pathNode);
    // The sum is near 4667, where adding floats in another order can shift the last digits, so a
    // small tolerance is allowed.
    EXPECT_NEAR(goal->pathNode->g, Dist(s, b) + Dist(b, m) + Dist(m, goal), 0.01f);

    // A closed node left from that search (nothing reset) is reopened by a cheaper way:
    // the goal is closed with g = |sb| + |bm| + |mg|; a search from m reaches it directly.
    // a and b, closed with g below their distances from m, are passed over.
    ASSERT_TRUE(goal->pathNode->IsLinked());
    // In units of k the goal's g falls from 233.4 to 103.8. Node a keeps 81.0 against 86.0 from m,
    // and b keeps 56.7 against 72.9.
    ASSERT_TRUE(g.finder.Search(m, goal));
    EXPECT_FLOAT_EQ(goal->pathNode->g, Dist(m, goal));
    EXPECT_EQ(goal->pathNode->parent, m->pathNode);
    EXPECT_FLOAT_EQ(b->pathNode->g, Dist(s, b)) << "not reached cheaper: kept";
    g.finder.Reset();
}

TEST(PathFinding, QueriesOverAChain)
{
    Graph g;
    CSVEntity* s = g.Marker("s", 0, 0);
    CSVEntity* a = g.Marker("a", 600, 0);
    CSVEntity* goal = g.Marker("g", 600, 600);
    CSVEntity* island = g.Marker("island", -900, -900);
    g.ClearLinks();
    Graph::Link(s, a);
    Graph::Link(a, goal);
    // The finder gets a pointer to this local and changes the flags through it, so a query's
    // effect on them can be checked here.
    unsigned flags = LINE_COLLIDE_ENTITIES;
    g.finder.lineCollideFlags = &flags;

    const vector3 nearS(10, 5, 10), nearGoal(590, 5, 610), nearIsland(-890, 5, -890);
    EXPECT_TRUE(g.finder.PathExists(nearS, nearGoal));
    EXPECT_EQ(flags, unsigned(LINE_COLLIDE_WORLD)) << "entities off, world on, left so";
    EXPECT_FALSE(g.finder.PathExists(nearS, nearIsland));
    // The cost is 600 + 600 between markers; the 14 or so units from each point to its nearest
    // marker are not counted.
    EXPECT_FLOAT_EQ(g.finder.GetPathCost(nearS, nearGoal), 1200);
    EXPECT_FLOAT_EQ(g.finder.GetPathDist(nearS, nearGoal), 1200);
    EXPECT_EQ(g.finder.GetPathCost(nearS, nearIsland), -1);
    EXPECT_EQ(g.finder.GetPathDist(nearS, nearIsland), -1);
    // One shared marker: cost 0, distance -1.
    EXPECT_EQ(g.finder.GetPathCost(nearS, vector3(-5, 5, 0)), 0);
    EXPECT_TRUE(g.finder.PathExists(nearS, vector3(-5, 5, 0)));
    EXPECT_EQ(g.finder.GetPathDist(nearS, vector3(-5, 5, 0)), -1);
    // No marker within range of a point.
    EXPECT_EQ(g.finder.GetPathCost(vector3(5000, 5, 5000), nearS), -1);

    // current goes in as the marker already reached and comes out as the one to head for, so
    // repeated calls walk the chain s, a, goal.
    CSVEntity* current = s;
    vector3 next;
    g.finder.FindNextPathMarker(vector3(1, 2, 3), nearGoal, current, next);
    EXPECT_EQ(current, a);
    EXPECT_FLOAT_EQ(next.x, 600);
    g.finder.FindNextPathMarker(vector3(1, 2, 3), nearGoal, current, next);
    EXPECT_EQ(current, goal);
    g.finder.FindNextPathMarker(vector3(1, 2, 3), nearGoal, current, next);
    EXPECT_EQ(current, nullptr) << "already at the goal";
    // With no next marker, the position passed in comes back as the target; the distinct values 1
    // 2 3 and 7 8 9 show which call it came from.
    EXPECT_FLOAT_EQ(next.x, 1);
    current = island;
    g.finder.FindNextPathMarker(vector3(7, 8, 9), nearGoal, current, next);
    EXPECT_EQ(current, nullptr);
    EXPECT_FLOAT_EQ(next.z, 9);
    // These queries reset the lists themselves, unlike a direct Search.
    EXPECT_TRUE(g.finder.GetOpenList().IsEmpty());
    EXPECT_TRUE(g.finder.GetClosedList().IsEmpty());

    CSVEntity* first = nullptr;
    vector3 at;
    g.finder.FindFirstPathMarker(nearS, nearGoal, first, at);
    // The first marker is the one nearest the start, even though the path goes on from there to a.
    EXPECT_EQ(first, s);
    EXPECT_FLOAT_EQ(at.x, 0);
    g.finder.FindFirstPathMarker(nearS, vector3(5000, 5, 0), first, at);
    EXPECT_EQ(first, nullptr) << "the target has no marker";
    // On failure the start point itself is returned.
    EXPECT_FLOAT_EQ(at.x, nearS.x);
}

TEST(PathFinding, NearestMarkerNeedsClearSightWhenAskedAndKeepsTheEarlierOfTwo)
{
    ServerWorldFixture f;
    // The wall at x = 50 stands between the origin and the marker at 60, but not on the way to the
    // one at -200.
    ASSERT_TRUE(f.Load(Lumps({WallX("wall", 50, 100, 100, true)})));
    CPathFinding finder;
    finder.world = f.World();
    CSVEntity* behind = f.AddMarker("behind", {60, 5, 0});
    CSVEntity* open = f.AddMarker("open", {-200, 5, 0});
    CSVEntity* marker = nullptr;
    vector3 at;
    // The last argument asks for clear sight; without it distance alone decides, 60 against 200.
    finder.FindNearestNode({0, 5, 0}, marker, at, false);
    EXPECT_EQ(marker, behind);
    finder.FindNearestNode({0, 5, 0}, marker, at, true);
    EXPECT_EQ(marker, open) << "the wall hides the nearer one";
    EXPECT_FLOAT_EQ(at.x, -200);

    // Two markers exactly as far: the first collected stays.
    CSVEntity* left = f.AddMarker("left", {0, 5, 300});
    CSVEntity* right = f.AddMarker("right", {0, 5, 340});
    finder.FindNearestNode({0, 5, 320}, marker, at, false);
    // Collection order need not be the order of creation, so the test collects around the same
    // point and takes whichever of the two, each 20 away, comes first. Other markers in range are
    // skipped.
    f.World()->CollectPathMarkers({0, 5, 320}, &finder.collector);
    CSVEntity* firstCollected = nullptr;
    for (int i = 0; i < finder.collector.GetCount(COLLECT_ENTITIES) && !firstCollected; ++i)
    {
        auto* e = static_cast<CSVEntity*>(finder.collector.GetEntry(COLLECT_ENTITIES, i));
        if (e == left || e == right)
            firstCollected = e;
    }
    EXPECT_EQ(marker, firstCollected);
    // With no marker in range the result is null and the query point comes back, overwriting what
    // the earlier call left.
    finder.FindNearestNode({5000, 5, 0}, marker, at, false);
    EXPECT_EQ(marker, nullptr);
    EXPECT_FLOAT_EQ(at.x, 5000);
}
