// links: tnh_world
// Arbitrary bytes as sector and portal records or as a run of tree operations. The first
// byte chooses: 0 a sector record (loaded, Reinit in a world, saved again), 1 a portal
// record (loaded and saved again, its ray test run), anything else a tree (octree for
// even bytes, quadtree for odd) fed with insert, move, remove, rebuild, build and query
// operations over a few objects; after each operation every node's counts must match
// its links, every node of the pool must be either in the tree or free, and every link
// must sit in the node that holds it.
#include "common/Camera.h"
#include "common/StoreBuffer.h"
#include "world/ConnectorObject.h"
#include "world/Sector.h"
#include "world/World.h"
#include "world/WorldNodeTree.h"
#include "world/WorldObject.h"
#include "world/WorldObjectCollector.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
// RunTree is the part with state: Reader turns bytes into choices, coordinates and sizes that
// drive one tree, while the links array and the linked counter record what that tree should hold.
// After each operation CheckTree passes the counter to CheckNode, which recounts links and nodes
// from the root down. RunSector and RunPortal skip Reader, hand the raw bytes to a record's Load
// and return quietly if it refuses them. Broken expectations end in Check, which aborts.
constexpr int NUM_OBJECTS = 48;
// Each operation is followed by a walk over the whole tree, so this bounds the time one input can
// take.
constexpr int MAX_OPERATIONS = 256;

// Borrows the bytes without copying them. Reads past the end give 0, so an operation cut short by
// the end of the input still gets all its values.
class Reader
{
public:
    Reader(const uint8_t* d, size_t n) : data(d), size(n) {}
    bool More() const { return pos < size; }
    uint8_t Byte() { return pos < size ? data[pos++] : 0; }
    // -64 .. 63.5, with 255 standing for a value no box should hold.
    float Coord()
    {
        uint8_t b = Byte();
        // Steps of a half: byte 0 gives -64, 128 gives 0 and 254 gives 63.
        return b == 255 ? NAN : (float(b) - 128.0f) * 0.5f;
    }
    // 0 to 19.5, never negative, so a box built from it can be flat but not inside out.
    float Size() { return float(Byte() % 40) * 0.5f; }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Returns the links found in this node and everything below it, and adds the nodes visited to the
// caller's counter. A node with 1 link of its own and children returning 2 and 3 must have a
// subtreeCount of 6.
int CheckNode(const CWorldNodeTree& tree, const CTreeNode* node, int& nodes)
{
    ++nodes;
    Check(node->tree == &tree);
    int own = 0;
    for (CWorldNodeLink* l = node->FirstLink(); l; l = CWorldNode::NextLink(l))
    {
        Check(l->node == node);
        ++own;
    }
    Check(own == node->ownCount);
    int subtree = own;
    if (node->HasChildren())
        for (int i = 0; i < node->childCount; ++i)
        {
            const CTreeNode* child = node->GetChild(i);
            Check(child && child->parent == node);
            subtree += CheckNode(tree, child, nodes);
        }
    Check(subtree == node->subtreeCount);
    return subtree;
}

void CheckTree(const CWorldNodeTree& tree, int linked)
{
    int nodes = 0;
    Check(CheckNode(tree, tree.GetRoot(), nodes) == linked);
    // Relies on the walk above having filled in nodes. With 9 nodes in the tree, the free count
    // must be POOL_SIZE - 9; a lost or doubly listed node breaks the sum. Quadtrees are held to
    // the same pool size.
    Check(nodes + tree.GetFreeNodeCount() == COctree::POOL_SIZE);
}

void RunTree(Reader& in, bool octree)
{
    CBBox box(vector3(-64, -32, -64), vector3(64, 32, 64));
    std::unique_ptr<CWorldNodeTree> tree;
    if (octree)
        tree = std::make_unique<COctree>(box);
    else
        tree = std::make_unique<CQuadTree>(box);
    // Declared after the tree, so on return the objects are destroyed while the tree still exists.
    std::unique_ptr<CWorldObject> objects[NUM_OBJECTS];
    // Non-owning, obtained from the objects. Between operations an entry is set exactly when the
    // object of the same index exists, and linked counts the set entries.
    CWorldNodeLink* links[NUM_OBJECTS] = {};
    int linked = 0;
    CWorldObjectCollector collector, second;
    CCamera camera("fuzz");

    for (int op = 0; op < MAX_OPERATIONS && in.More(); ++op)
    {
        uint8_t code = in.Byte();
        int index = in.Byte() % NUM_OBJECTS;
        switch (code % 7)
        {
        case 0: // insert
        case 1: // move
        {
            if (!objects[index])
            {
                objects[index] = std::make_unique<CWorldObject>();
                objects[index]->type = 1 + in.Byte() % 21;
            }
            CWorldObject& object = *objects[index];
            object.SetPosition(vector3(in.Coord(), in.Coord(), in.Coord()));
            float s = in.Size();
            object.boundsMin = vector3(-s, -s, -s);
            // The top has its own size, so the box need not be centred on the object's position.
            object.boundsMax = vector3(s, in.Size(), s);
            object.enabled = in.Byte() & 1;
            // Insert and move share this code: the first use of an index links the object, later
            // ones update the same link and leave the count alone.
            if (!links[index])
            {
                links[index] = object.GetFreeNodeLink();
                tree->AddObject(links[index]);
                ++linked;
            }
            else
            {
                tree->UpdateObject(links[index]);
            }
            break;
        }
        case 2: // remove, or delete the object while linked
            if (links[index])
            {
                // With an even byte the object is destroyed while still linked, and its
                // destruction has to unlink it, or CheckTree finds more links than expected.
                if (in.Byte() & 1)
                    tree->RemoveObject(links[index]);
                objects[index].reset();
                links[index] = nullptr;
                --linked;
            }
            break;
        case 3:
            tree->SetMaxNodeObjects(in.Byte() % 12);
            break;
        case 4:
        {
            vector3 min(in.Coord(), in.Coord(), in.Coord());
            vector3 extent(in.Size(), in.Size(), in.Size());
            CBBox fit(min, min + extent * 4.0f);
            // Must succeed for a flat box or one with NaN corners too. The counter stays as it is,
            // so the objects already linked have to survive the rebuild.
            Check(tree->Build(fit));
            break;
        }
        case 5: // queries
        {
            camera.SetPosition(vector3(in.Coord(), in.Coord(), in.Coord()));
            camera.SetDirection(vector3(in.Coord(), in.Coord(), in.Coord()));
            vector3 c(in.Coord(), in.Coord(), in.Coord());
            vector3 half(in.Size(), in.Size(), in.Size());
            tree->frustum = &camera.GetFrustum();
            tree->queryBox = CBBox(c - half, c + half);
            // An odd byte gives mask 0 and reads nothing more. An even one takes a second byte
            // into bits 4 to 11, so 2 then 3 gives 48.
            tree->typeMask = in.Byte() % 2 ? 0 : int(in.Byte()) << 4;
            tree->secondTypeMask = in.Byte();
            tree->queryFlags = in.Byte() % 4;
            collector.Reset();
            second.Reset();
            collector.BeginGroup(nullptr);
            second.BeginGroup(nullptr);
            tree->collector = &collector;
            tree->secondCollector = &second;
            // Zeroed once for all six queries, so the check below leaves room for their sum: with
            // 5 linked objects, count may reach 30 but secondCount only 5.
            tree->count = tree->secondCount = 0;
            void (CWorldNodeTree::*queries[])() = {&CWorldNodeTree::CollectInFrustum,
                                                   &CWorldNodeTree::CollectInBox,
                                                   &CWorldNodeTree::CollectInFrustumOrBox,
                                                   &CWorldNodeTree::CollectInFrustumAndBox,
                                                   &CWorldNodeTree::CollectInFrustumAndBoxSplit,
                                                   &CWorldNodeTree::CollectInFrustumOutsideBox};
            for (auto query : queries)
                ((*tree).*query)();
            // Every object passed is a linked one, at most once per query.
            Check(tree->count <= linked * 6 && tree->secondCount <= linked);
            break;
        }
        default:
        {
            CSegment ray(vector3(in.Coord(), in.Coord(), in.Coord()),
                         vector3(in.Coord(), in.Coord(), in.Coord()));
            float t = tree->GetRayDistance(ray);
            // Exactly -1 is expected for any ray and any set of objects; a NaN result would fail
            // as well.
            Check(t == -1.0f);
            break;
        }
        }
        CheckTree(*tree, linked);
    }
    tree->RemoveAllObjects();
    // The objects are still alive here, so their links can be inspected: each must have let go of
    // its node.
    for (CWorldNodeLink* link : links)
        Check(!link || !link->node);
}

void RunSector(const uint8_t* data, size_t size)
{
    CStoreBuffer buffer;
    buffer.WriteData(data, int(size));
    CSector sector;
    if (!sector.Load(&buffer))
        return;
    CWorld world;
    // Reinit may fail without ending the run; the sector must save to a full record either way.
    if (sector.Reinit(&world))
    {
        Check(sector.GetTree() != nullptr);
        // The argument, 0 to 12, comes from the input's length, as the bytes themselves are the
        // record.
        sector.Balance(int(size % 13));
    }
    CStoreBuffer saved;
    Check(sector.Save(&saved) && saved.GetLength() == CSector::RECORD_SIZE);
}

void RunPortal(const uint8_t* data, size_t size)
{
    CStoreBuffer buffer;
    buffer.WriteData(data, int(size));
    CPortal portal;
    if (!portal.Load(&buffer))
        return;
    Check(buffer.GetReadPos() <= int(size) && portal.numVertices >= 0);
    // Runs straight down the z axis through the origin. The result is ignored; the call only has
    // to return.
    portal.IntersectRay(CSegment(vector3(0, 0, 10), vector3(0, 0, -10)));
    CStoreBuffer saved;
    Check(portal.Save(&saved));
    saved.SetReadPos(0);
    CPortal again;
    // Nothing may remain unread, so Load has to consume exactly what Save wrote.
    Check(again.Load(&saved) && again.numVertices == portal.numVertices &&
          saved.GetRemaining() == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    switch (data[0])
    {
    case 0:
        RunSector(data + 1, size - 1);
        break;
    case 1:
        RunPortal(data + 1, size - 1);
        break;
    default:
    {
        Reader in(data + 1, size - 1);
        // 0 and 1 are taken by the records, so the first octree byte is 2 and the first quadtree
        // byte 3.
        RunTree(in, data[0] % 2 == 0);
        break;
    }
    }
    return 0;
}
