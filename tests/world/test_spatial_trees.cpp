#include "SpatialObjects.h"

#include "common/Camera.h"
#include "world/WorldObjectCollector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace
{

CBBox Box(const vector3& min, const vector3& max)
{
    return CBBox(min, max);
}

BoxObject* Small(std::vector<std::unique_ptr<BoxObject>>& objects, const vector3& at,
                 float half = 0.5f)
{
    objects.push_back(std::make_unique<BoxObject>(at - vector3(half, half, half),
                                                  at + vector3(half, half, half)));
    return objects.back().get();
}

int CountNodes(const CTreeNode* node)
{
    int n = 1;
    if (node->HasChildren())
        for (int i = 0; i < node->childCount; ++i)
            n += CountNodes(node->GetChild(i));
    return n;
}

// Checks every node's counts against its lists and that every object lies in the
// deepest node containing it. Returns the number of links found.
int CheckNode(const CWorldNodeTree& tree, const CTreeNode* node)
{
    int own = 0;
    for (CWorldNodeLink* l = node->FirstLink(); l; l = CWorldNode::NextLink(l))
    {
        EXPECT_EQ(l->node, node);
        ++own;
    }
    EXPECT_EQ(own, node->ownCount);
    int subtree = own;
    if (node->HasChildren())
        for (int i = 0; i < node->childCount; ++i)
        {
            EXPECT_EQ(node->GetChild(i)->parent, node);
            subtree += CheckNode(tree, node->GetChild(i));
        }
    EXPECT_EQ(subtree, node->subtreeCount);
    return subtree;
}

void CheckTree(const CWorldNodeTree& tree)
{
    CheckNode(tree, tree.GetRoot());
    EXPECT_EQ(tree.GetFreeNodeCount() + CountNodes(tree.GetRoot()), COctree::POOL_SIZE);
}

} // namespace

TEST(COctree, SplitsOnRebuildIntoEightChildren)
{
    CBBox box = Box(vector3(0, 0, 0), vector3(64, 64, 64));
    auto tree = std::make_unique<COctree>(box);
    std::vector<std::unique_ptr<BoxObject>> objects;
    CWorldNodeLink* low = Small(objects, vector3(8, 8, 8))->LinkInto(*tree);
    Small(objects, vector3(56, 8, 8))->LinkInto(*tree);
    Small(objects, vector3(56, 56, 56))->LinkInto(*tree);
    tree->maxNodeObjects = 2;
    // Inserting never splits.
    EXPECT_FALSE(tree->GetRoot()->HasChildren());
    EXPECT_EQ(tree->GetRoot()->ownCount, 3);

    tree->Rebuild();
    CTreeNode* root = tree->GetRoot();
    ASSERT_TRUE(root->HasChildren());
    EXPECT_EQ(root->ownCount, 0);
    EXPECT_EQ(root->subtreeCount, 3);
    EXPECT_EQ(tree->GetFreeNodeCount(), COctree::POOL_SIZE - 9);
    // Child 7 (all three bits) takes the lower half on every axis.
    EXPECT_EQ(low->node, root->GetChild(7));
    EXPECT_EQ(root->GetChild(7)->bounds.max, vector3(32, 32, 32));
    EXPECT_EQ(root->GetChild(0)->bounds.min, vector3(32, 32, 32));
    CheckTree(*tree);
}

TEST(COctree, StraddlingObjectsStayAndCollapseBringsObjectsUp)
{
    CBBox box = Box(vector3(-32, -32, -32), vector3(32, 32, 32));
    auto tree = std::make_unique<COctree>(box);
    tree->maxNodeObjects = 1;
    std::vector<std::unique_ptr<BoxObject>> objects;
    CWorldNodeLink* straddle = Small(objects, vector3(0, 5, 5), 2.0f)->LinkInto(*tree);
    CWorldNodeLink* a = Small(objects, vector3(10, 10, 10))->LinkInto(*tree);
    CWorldNodeLink* b = Small(objects, vector3(-10, -10, -10))->LinkInto(*tree);
    tree->Rebuild();
    ASSERT_TRUE(tree->GetRoot()->HasChildren());
    EXPECT_EQ(straddle->node, tree->GetRoot());
    EXPECT_NE(a->node, tree->GetRoot());
    EXPECT_NE(b->node, tree->GetRoot());
    CheckTree(*tree);

    // Down to the limit: the rebuild returns the children and brings the object up.
    tree->RemoveObject(straddle);
    EXPECT_EQ(straddle->node, nullptr);
    tree->RemoveObject(a);
    tree->Rebuild();
    EXPECT_FALSE(tree->GetRoot()->HasChildren());
    EXPECT_EQ(b->node, tree->GetRoot());
    EXPECT_EQ(tree->GetFreeNodeCount(), COctree::POOL_SIZE - 1);
    CheckTree(*tree);
}

TEST(CQuadTree, ChildrenSpanTheFullHeight)
{
    CBBox box = Box(vector3(0, 0, 0), vector3(64, 16, 64));
    auto tree = std::make_unique<CQuadTree>(box);
    EXPECT_EQ(tree->GetKind(), TREE_QUADTREE);
    // The box became a cube about its centre.
    EXPECT_EQ(box.min, vector3(0, -24, 0));
    EXPECT_EQ(box.max, vector3(64, 40, 64));
    std::vector<std::unique_ptr<BoxObject>> objects;
    for (const vector3& p : {vector3(8, 30, 8), vector3(56, -20, 8), vector3(8, 0, 56)})
        Small(objects, p)->LinkInto(*tree);
    tree->SetMaxNodeObjects(1); // stores the limit and rebuilds
    CTreeNode* root = tree->GetRoot();
    ASSERT_TRUE(root->HasChildren());
    for (int i = 0; i < 4; ++i)
    {
        const CBBox& c = root->GetChild(i)->bounds;
        EXPECT_EQ(c.min.y, -24.0f);
        EXPECT_EQ(c.max.y, 40.0f);
        EXPECT_EQ(c.min.x, (i & 1) ? 0.0f : 32.0f) << i;
        EXPECT_EQ(c.min.z, (i & 2) ? 0.0f : 32.0f) << i;
        EXPECT_EQ(c.max.x - c.min.x, 32.0f);
        EXPECT_EQ(c.max.z - c.min.z, 32.0f);
        EXPECT_EQ(root->GetChild(i)->subtreeCount, i == 0 ? 0 : 1) << i;
    }
    EXPECT_EQ(tree->GetFreeNodeCount(), CQuadTree::POOL_SIZE - 5);
}

TEST(CWorldNodeTree, BuildTakesTheObjectsBoundsWhenLarger)
{
    CBBox box = Box(vector3(0, 0, 0), vector3(10, 10, 10));
    auto tree = std::make_unique<COctree>(box);
    tree->maxNodeObjects = 1;
    std::vector<std::unique_ptr<BoxObject>> objects;
    Small(objects, vector3(-50, 0, 0))->LinkInto(*tree);
    Small(objects, vector3(50, 4, 0))->LinkInto(*tree);
    Small(objects, vector3(0, 0, 20))->LinkInto(*tree);
    tree->Rebuild(); // outside the root: they stay there
    EXPECT_EQ(tree->GetRoot()->ownCount, 3);

    CBBox small = Box(vector3(0, 0, 0), vector3(4, 2, 2));
    ASSERT_TRUE(tree->Build(small));
    EXPECT_EQ(small.min, vector3(0, -1, -1)); // the given box becomes a cube
    const CBBox& root = tree->GetRoot()->bounds;
    // The objects span x -50.5..50.5, y -0.5..4.5, z -0.5..20.5: a cube of edge 101.
    EXPECT_EQ(root.min, vector3(-50.5f, -48.5f, -40.5f));
    EXPECT_EQ(root.max, vector3(50.5f, 52.5f, 60.5f));
    EXPECT_TRUE(tree->GetRoot()->HasChildren());
    EXPECT_EQ(tree->GetRoot()->subtreeCount, 3);
    EXPECT_EQ(tree->GetMaxNodeObjects(), 1);
    CheckTree(*tree);

    // A given box larger than the objects' is kept.
    CBBox large = Box(vector3(-200, -200, -200), vector3(200, 200, 200));
    ASSERT_TRUE(tree->Build(large));
    EXPECT_EQ(tree->GetRoot()->bounds.max, vector3(200, 200, 200));
    CheckTree(*tree);
}

TEST(CWorldNodeTree, EligibilityHoldsInSubtreesPassedWhole)
{
    CBBox box = Box(vector3(-10, -10, -20), vector3(10, 10, 0));
    auto tree = std::make_unique<COctree>(box);
    tree->maxNodeObjects = 1;
    std::vector<std::unique_ptr<BoxObject>> objects;
    BoxObject* shown = Small(objects, vector3(2, 2, -12), 0.2f);
    BoxObject* disabled = Small(objects, vector3(3, 3, -13), 0.2f);
    BoxObject* hidden = Small(objects, vector3(-3, -3, -13), 0.2f);
    BoxObject* light = Small(objects, vector3(-3, 3, -13), 0.2f);
    disabled->enabled = 0;
    hidden->hiddenInEditor = 1;
    light->type = WorldObj_Light;
    for (auto& o : objects)
        o->LinkInto(*tree);
    tree->Rebuild();

    // A frustum that holds the whole tree: every node is passed whole.
    CCamera camera("all");
    camera.SetPosition(vector3(0, 0, 100));
    struct Case
    {
        int mask, flags;
        std::set<CWorldObject*> expected;
    };
    const Case cases[] = {
        {0, 0, {shown, hidden, light}},
        {0, QUERY_ENABLED_ONLY, {shown, hidden, light}},
        {0, QUERY_SKIP_HIDDEN_IN_EDITOR, {shown, light}},
        {TYPEMASK_STATICMESH, 0, {shown, hidden}},
        {TYPEMASK_BILLBOARD, 0, {}},
    };
    for (const Case& c : cases)
    {
        CWorldObjectCollector collector;
        collector.BeginGroup(nullptr);
        tree->frustum = &camera.GetFrustum();
        tree->collector = &collector;
        tree->typeMask = c.mask;
        tree->queryFlags = c.flags;
        tree->count = 0;
        tree->CollectInFrustum();
        std::set<CWorldObject*> got;
        for (int e = 0; e < COLLECT_NUM_LISTS; ++e)
            for (int i = 0; i < collector.GetCount(e); ++i)
                got.insert(static_cast<CWorldObject*>(collector.GetEntry(e, i)));
        EXPECT_EQ(got, c.expected) << "mask " << c.mask << " flags " << c.flags;
        EXPECT_EQ(tree->count, int(c.expected.size()));
    }
}

TEST(CWorldNodeTree, RayDistance)
{
    CBBox box = Box(vector3(0, 0, 0), vector3(64, 64, 64));
    auto tree = std::make_unique<COctree>(box);
    tree->maxNodeObjects = 1;
    std::vector<std::unique_ptr<BoxObject>> objects;
    Small(objects, vector3(10, 10, 10))->LinkInto(*tree);
    Small(objects, vector3(30, 10, 10))->LinkInto(*tree);
    Small(objects, vector3(50, 50, 50))->LinkInto(*tree);
    BoxObject* off = Small(objects, vector3(20, 10, 10));
    off->LinkInto(*tree);
    off->enabled = 0; // the ray test knows no eligibility
    tree->Rebuild();
    CSegment along(vector3(0, 10, 10), vector3(40, 10, 10));
    EXPECT_FLOAT_EQ(tree->GetRayDistance(along), 9.5f / 40.0f);
    CSegment back(vector3(40, 10, 10), vector3(0, 10, 10));
    EXPECT_FLOAT_EQ(tree->GetRayDistance(back), 9.5f / 40.0f);
    CSegment past(vector3(0, 30, 10), vector3(40, 30, 10));
    EXPECT_EQ(tree->GetRayDistance(past), -1.0f);
}

TEST(CWorldNodeTree, MovingObjectsFollowTheirBoxes)
{
    CBBox box = Box(vector3(0, 0, 0), vector3(64, 64, 64));
    auto tree = std::make_unique<COctree>(box);
    tree->maxNodeObjects = 1;
    std::vector<std::unique_ptr<BoxObject>> objects;
    Small(objects, vector3(10, 10, 10))->LinkInto(*tree);
    BoxObject* mover = Small(objects, vector3(50, 50, 50));
    CWorldNodeLink* link = mover->LinkInto(*tree);
    tree->Rebuild();
    CTreeNode* upper = tree->GetRoot()->GetChild(0);
    EXPECT_EQ(link->node, upper);

    mover->Place(vector3(5, 5, 50), vector3(6, 6, 51));
    tree->UpdateObject(link);
    EXPECT_EQ(link->node, tree->GetRoot()->GetChild(3)); // lower x and y, upper z
    mover->Place(vector3(31, 31, 31), vector3(33, 33, 33));
    tree->UpdateObject(link);
    EXPECT_EQ(link->node, tree->GetRoot());
    mover->Place(vector3(100, 100, 100), vector3(101, 101, 101));
    tree->UpdateObject(link);
    EXPECT_EQ(link->node, tree->GetRoot()); // outside the root: the root holds it
    CheckTree(*tree);

    // An object deleted while linked leaves its node.
    objects.pop_back();
    EXPECT_EQ(tree->GetRoot()->subtreeCount, 1);
    CheckTree(*tree);
}

// Objects gathered at one point keep fitting one child; splitting stops while the free
// list is short of a set of children instead of running the pool dry.
TEST(CWorldNodeTree, ObjectsAtOnePointDoNotExhaustThePool)
{
    for (int kind : {TREE_OCTREE, TREE_QUADTREE})
    {
        CBBox box = Box(vector3(0, 0, 0), vector3(64, 64, 64));
        std::unique_ptr<CWorldNodeTree> tree;
        if (kind == TREE_OCTREE)
            tree = std::make_unique<COctree>(box);
        else
            tree = std::make_unique<CQuadTree>(box);
        std::vector<std::unique_ptr<BoxObject>> objects;
        for (int i = 0; i < 5000; ++i)
            Small(objects, vector3(10, 10, 10), 0.0f)->LinkInto(*tree);
        tree->SetMaxNodeObjects(10);
        const int children = kind == TREE_OCTREE ? 8 : 4;
        EXPECT_LT(tree->GetFreeNodeCount(), children);
        EXPECT_GE(tree->GetFreeNodeCount(), 0);
        EXPECT_EQ(tree->GetRoot()->subtreeCount, 5000);
        CheckTree(*tree);
        tree->Rebuild(); // nothing left to split: no change, no failure
        CheckTree(*tree);

        objects.resize(5);
        tree->Rebuild();
        EXPECT_EQ(tree->GetFreeNodeCount(), COctree::POOL_SIZE - 1);
        EXPECT_EQ(tree->GetRoot()->ownCount, 5);
    }
}

// Every query against a brute-force scan of the same random boxes.
class TreeQueries : public ::testing::TestWithParam<int>
{
};

namespace
{
struct Scene
{
    std::unique_ptr<CWorldNodeTree> tree;
    std::vector<std::unique_ptr<BoxObject>> objects;
};

void MakeScene(Scene& scene, int kind, std::mt19937& rng)
{
    CBBox box = Box(vector3(-500, -100, -500), vector3(500, 100, 500));
    if (kind == TREE_OCTREE)
        scene.tree = std::make_unique<COctree>(box);
    else
        scene.tree = std::make_unique<CQuadTree>(box);
    std::uniform_real_distribution<float> pos(-520.0f, 520.0f), size(0.5f, 40.0f);
    const int kinds[] = {WorldObj_StaticMesh, WorldObj_Light, WorldObj_Entity, WorldObj_Billboard,
                         WorldObj_ParticleSystem};
    for (int i = 0; i < 1000; ++i)
    {
        vector3 min(pos(rng), pos(rng) * 0.2f, pos(rng));
        vector3 max = min + vector3(size(rng), size(rng), size(rng));
        auto object = std::make_unique<BoxObject>(min, max, kinds[rng() % 5]);
        object->enabled = rng() % 10 != 0;
        object->hiddenInEditor = rng() % 7 == 0;
        object->LinkInto(*scene.tree);
        scene.objects.push_back(std::move(object));
    }
    scene.tree->SetMaxNodeObjects(6);
}

std::multiset<CWorldObject*> Collected(const CWorldObjectCollector& c)
{
    std::multiset<CWorldObject*> got;
    for (int e = 0; e < COLLECT_NUM_LISTS; ++e)
        for (int i = 0; i < c.GetCount(e); ++i)
            got.insert(static_cast<CWorldObject*>(c.GetEntry(e, i)));
    return got;
}

bool Includes(const std::multiset<CWorldObject*>& outer, const std::multiset<CWorldObject*>& inner)
{
    return std::includes(outer.begin(), outer.end(), inner.begin(), inner.end());
}
} // namespace

TEST_P(TreeQueries, MatchABruteForceScan)
{
    std::mt19937 rng(1234);
    Scene scene;
    MakeScene(scene, GetParam(), rng);
    CWorldNodeTree& tree = *scene.tree;
    ASSERT_TRUE(tree.GetRoot()->HasChildren());
    CheckTree(tree);

    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int round = 0; round < 25; ++round)
    {
        CCamera camera("query");
        camera.SetPosition(vector3(unit(rng) * 400, unit(rng) * 80, unit(rng) * 400));
        camera.SetDirection(vector3(unit(rng), unit(rng) * 0.3f, unit(rng)));
        camera.farDist = 300.0f + 200.0f * unit(rng);
        camera.viewDirty = true;
        const CFrustum& frustum = camera.GetFrustum();
        vector3 c(unit(rng) * 400, unit(rng) * 80, unit(rng) * 400);
        vector3 half(50 + 100 * unit(rng), 30 + 20 * unit(rng), 50 + 100 * unit(rng));
        const CBBox queryBox = Box(c - half, c + half);
        const int masks[] = {0, TYPEMASK_STATICMESH | TYPEMASK_BILLBOARD};
        const int mask = masks[round % 2];
        const int secondMask = TYPEMASK_STATICMESH;
        const int flags = round % 3 == 0 ? QUERY_SKIP_HIDDEN_IN_EDITOR : QUERY_ENABLED_ONLY;

        tree.frustum = &frustum;
        tree.queryBox = queryBox;
        tree.typeMask = mask;
        tree.queryFlags = flags;

        // The brute-force sets.
        std::multiset<CWorldObject*> inFrustum, inBox, orBox, andBox, outside, secondKinds;
        float nearest = -1.0f;
        CSegment ray(camera.GetPosition(), camera.GetPosition() + camera.GetDirection() * 600.0f);
        for (auto& o : scene.objects)
        {
            float t = o->IntersectRay(ray);
            if (t != -1.0f && (nearest == -1.0f || t < nearest))
                nearest = t;
            if (!tree.IsEligible(o.get(), mask))
                continue;
            const CBBox b = o->GetWorldBBox();
            bool f = tree.ClassifyFrustum(b) >= 0;
            bool overlaps = queryBox.Classify(b) != BBOX_DISJOINT;
            if (f)
                inFrustum.insert(o.get());
            if (overlaps)
                inBox.insert(o.get());
            if (f || overlaps)
                orBox.insert(o.get());
            if (f && overlaps)
                andBox.insert(o.get());
            if (f && !overlaps)
                outside.insert(o.get());
            if (f && !overlaps && TypeMaskBit(o.get()) & secondMask)
                secondKinds.insert(o.get());
        }
        ASSERT_FALSE(inFrustum.empty() && inBox.empty()) << "round " << round;

        auto run = [&](void (CWorldNodeTree::*query)(), CWorldObjectCollector& first,
                       CWorldObjectCollector* second)
        {
            first.Reset();
            first.BeginGroup(nullptr);
            if (second)
            {
                second->Reset();
                second->BeginGroup(nullptr);
            }
            tree.collector = &first;
            tree.secondCollector = second;
            tree.secondTypeMask = secondMask;
            tree.count = 0;
            tree.secondCount = 0;
            (tree.*query)();
            EXPECT_EQ(tree.count, int(Collected(first).size()));
            return Collected(first);
        };
        SCOPED_TRACE(testing::Message() << "round " << round);
        CWorldObjectCollector a, b;
        EXPECT_EQ(run(&CWorldNodeTree::CollectInFrustum, a, nullptr), inFrustum);
        EXPECT_EQ(run(&CWorldNodeTree::CollectInBox, a, nullptr), inBox);
        EXPECT_EQ(run(&CWorldNodeTree::CollectInFrustumOrBox, a, nullptr), orBox);
        EXPECT_EQ(run(&CWorldNodeTree::CollectInFrustumOutsideBox, a, nullptr), outside);
        // Nodes wholly in view that only overlap the box are passed whole: the result
        // holds every object in both, and nothing out of view.
        auto both = run(&CWorldNodeTree::CollectInFrustumAndBox, a, nullptr);
        EXPECT_TRUE(Includes(both, andBox));
        EXPECT_TRUE(Includes(inFrustum, both));

        auto first = run(&CWorldNodeTree::CollectInFrustumAndBoxSplit, a, &b);
        auto second = Collected(b);
        EXPECT_EQ(tree.secondCount, int(second.size()));
        EXPECT_TRUE(Includes(first, andBox));
        EXPECT_TRUE(Includes(inFrustum, first));
        // The second collector gets second-mask kinds in view and outside the box, and
        // every such object lands in one of the two.
        for (CWorldObject* o : second)
        {
            EXPECT_TRUE(TypeMaskBit(o) & secondMask);
            EXPECT_EQ(queryBox.Classify(o->GetWorldBBox()), BBOX_DISJOINT);
            EXPECT_EQ(first.count(o), 0u);
        }
        for (CWorldObject* o : secondKinds)
            EXPECT_EQ(first.count(o) + second.count(o), 1u);

        EXPECT_FLOAT_EQ(tree.GetRayDistance(ray), nearest);
    }
}

INSTANTIATE_TEST_SUITE_P(BothKinds, TreeQueries, ::testing::Values(TREE_OCTREE, TREE_QUADTREE),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return info.param == TREE_OCTREE ? "Octree" : "Quadtree"; });

// A frozen tree answers box queries over a crowded node from a grid of its boxes: the
// same objects in the same order as the scan of the node's list, boxes touching the
// query and boxes that are not finite included, and a change of the node's links seen.
TEST(CWorldNodeTree, FrozenBoxQueriesPassWhatTheListScanPassesInItsOrder)
{
    CBBox bounds = Box(vector3(-100, -100, -100), vector3(100, 100, 100));
    COctree tree(bounds);
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> pos(-120.0f, 110.0f), size(0.0f, 12.0f);
    std::vector<std::unique_ptr<BoxObject>> objects;
    const int kinds[] = {WorldObj_StaticMesh, WorldObj_Entity, WorldObj_Billboard};
    auto add = [&](const vector3& min, const vector3& max)
    {
        objects.push_back(std::make_unique<BoxObject>(min, max, kinds[objects.size() % 3]));
        objects.back()->enabled = objects.size() % 9 != 0;
        objects.back()->LinkInto(tree);
    };
    for (int i = 0; i < 600; ++i)
    {
        const vector3 min(pos(rng), pos(rng) * 0.1f, pos(rng));
        add(min, min + vector3(size(rng), size(rng), size(rng)));
    }
    // Faces on the query box's faces, a flat box, one huge and one not finite.
    add(vector3(-30, 0, 0), vector3(-20, 1, 1));
    add(vector3(20, 0, 0), vector3(25, 1, 1));
    add(vector3(0, 5, 0), vector3(3, 5, 3));
    add(vector3(-1e30f, -1, -1), vector3(1e30f, 1, 1));
    add(vector3(0, 0, std::nanf("")), vector3(1, 1, 1));
    ASSERT_FALSE(tree.GetRoot()->HasChildren());

    auto query = [&](const CBBox& box, int mask)
    {
        CWorldObjectCollector collector;
        collector.BeginGroup(nullptr);
        tree.collector = &collector;
        tree.queryBox = box;
        tree.typeMask = mask;
        tree.queryFlags = QUERY_ENABLED_ONLY;
        tree.count = 0;
        tree.CollectInBox();
        std::vector<CWorldObject*> order;
        for (int e = 0; e < COLLECT_NUM_LISTS; ++e)
            for (int i = 0; i < collector.GetCount(e); ++i)
                order.push_back(static_cast<CWorldObject*>(collector.GetEntry(e, i)));
        return std::make_pair(order, tree.count);
    };
    std::vector<CBBox> boxes = {Box(vector3(-20, -5, -10), vector3(20, 5, 10)),
                                Box(vector3(-200, -200, -200), vector3(200, 200, 200)),
                                Box(vector3(105, 0, 105), vector3(130, 1, 130)),
                                Box(vector3(3, 5, 3), vector3(3, 5, 3))};
    std::uniform_real_distribution<float> centre(-110.0f, 110.0f), half(0.0f, 40.0f);
    for (int i = 0; i < 40; ++i)
    {
        const vector3 c(centre(rng), centre(rng) * 0.1f, centre(rng));
        const vector3 h(half(rng), half(rng), half(rng));
        boxes.push_back(Box(c - h, c + h));
    }
    boxes.push_back(Box(vector3(0, 0, 0), vector3(std::nanf(""), 1, 1)));

    std::vector<std::pair<std::vector<CWorldObject*>, int>> scanned;
    for (size_t i = 0; i < boxes.size(); ++i)
        scanned.push_back(query(boxes[i], i % 2 ? TYPEMASK_STATICMESH : 0));
    tree.FreezeBoxes(true);
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(query(boxes[i], i % 2 ? TYPEMASK_STATICMESH : 0), scanned[i]) << "box " << i;

    // A box moved and relinked, and a new object, are seen by the next query.
    objects[0]->Place(vector3(-1, 0, -1), vector3(1, 1, 1));
    tree.UpdateObject(objects[0]->GetWorldNode(0));
    add(vector3(0, 0, 0), vector3(2, 2, 2));
    const CBBox around = Box(vector3(-3, -3, -3), vector3(3, 3, 3));
    const auto frozen = query(around, 0);
    tree.FreezeBoxes(false);
    EXPECT_EQ(frozen, query(around, 0));
    EXPECT_NE(std::find(frozen.first.begin(), frozen.first.end(), objects.back().get()),
              frozen.first.end());
}
