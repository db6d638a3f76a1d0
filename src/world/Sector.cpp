/*
 * Keeps one region's spatial tree and its list of portals, and answers spatial queries from them.
 * Init builds the tree from stored or given settings; Load only fills those settings, so Reinit
 * has to follow before object queries find anything. An object query writes its parameters into
 * the tree's own fields, runs the matching tree walk and reads the count back, so two queries on
 * one sector must not overlap. Portals are tested here directly, outside the tree, and are never
 * deleted here.
 */
#include "world/Sector.h"

#include "common/Messages.h"
#include "common/StoreBuffer.h"
#include "world/ConnectorObject.h"
#include "world/WorldNodeTree.h"
#include "world/WorldObjectCollector.h"

#include <cstdio>
#include <new>

namespace
{
const char* const SOURCE = "Sector";

// Points lying exactly on a face count as inside.
bool ContainsInclusive(const CBBox& box, const vector3& p)
{
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y &&
           p.z >= box.min.z && p.z <= box.max.z;
}
} // namespace

CSector::~CSector()
{
    Clear();
}

void CSector::SetName(const char* text)
{
    // Truncates to 47 characters plus the terminator; a null text gives an empty name.
    std::snprintf(name, sizeof(name), "%s", text ? text : "");
}

void CSector::DeleteTree()
{
    if (!tree)
        return;
    // The objects must leave while the tree still exists; after the delete they could not be
    // unlinked from it.
    tree->RemoveAllObjects();
    delete tree;
    // The null makes a second call harmless, as when Clear is followed by the destructor.
    tree = nullptr;
}

bool CSector::Reinit(CWorld* w)
{
    return Init(w, bounds, treeKind, maxNodeObjects);
}

bool CSector::Init(CWorld* w, CBBox& box, int kind, int maxObjects)
{
    if (!w)
        return false;
    maxNodeObjects = maxObjects;
    treeKind = kind;
    // Reinit passes bounds itself, so there is nothing to copy, and the tree's change of the box
    // to a cube lands in bounds. With a separate box, bounds keep the extents as given and only
    // the caller's box becomes the cube.
    if (&box != &bounds)
    {
        bounds.min = box.min;
        bounds.max = box.max;
        bounds.UpdateCorners();
    }
    // The settings are already stored at this point, but an earlier tree is still in place because
    // it is deleted only after this check.
    if (kind != TREE_OCTREE && kind != TREE_QUADTREE)
        return false;
    // Objects still held by an earlier tree leave it before it goes.
    DeleteTree();
    if (kind == TREE_OCTREE)
        tree = new (std::nothrow) COctree(box);
    else
        tree = new (std::nothrow) CQuadTree(box);
    if (!tree)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return false;
    }
    tree->SetMaxNodeObjects(maxObjects);
    // The tree needs its way back to the sector, and world is set only once a tree exists.
    tree->sector = this;
    world = w;
    return true;
}

void CSector::Clear()
{
    DeleteTree();
    // The portals forget this sector too, so none reaches back to it after it is gone.
    for (int i = 0; i < portals.GetLength(); ++i)
    {
        CPortal* portal = GetPortal(i);
        // Both sides are tested independently, so a portal with this sector on each side loses
        // both pointers.
        if (portal && portal->sectorA == this)
            portal->sectorA = nullptr;
        if (portal && portal->sectorB == this)
            portal->sectorB = nullptr;
    }
    portals.Resize(0);
    world = nullptr;
}

bool CSector::Load(CStoreBuffer* buffer)
{
    if (!buffer->ReadLong(treeKind) || !buffer->ReadLong(maxNodeObjects))
        return false;
    // The order of these pointers is the record's layout: two 4-byte integers and eleven floats
    // make 52 bytes. Save must list the same fields in the same order.
    float* fields[] = {&bounds.min.x,   &bounds.min.y,   &bounds.min.z,      &bounds.max.x,
                       &bounds.max.y,   &bounds.max.z,   &ambientColor.r,    &ambientColor.g,
                       &ambientColor.b, &ambientColor.a, &modelsAmbientScale};
    bool ok = true;
    // After the first failed read the remaining fields keep their old values, while those already
    // read stay changed.
    for (float* field : fields)
        if (ok && !buffer->ReadFloat(*field))
            ok = false;
    bounds.UpdateCorners();
    return ok;
}

bool CSector::Save(CStoreBuffer* buffer)
{
    if (!buffer->WriteLong(treeKind) || !buffer->WriteLong(maxNodeObjects))
        return false;
    const float fields[] = {bounds.min.x,   bounds.min.y,   bounds.min.z,      bounds.max.x,
                            bounds.max.y,   bounds.max.z,   ambientColor.r,    ambientColor.g,
                            ambientColor.b, ambientColor.a, modelsAmbientScale};
    for (float field : fields)
        if (!buffer->WriteFloat(field))
            return false;
    return true;
}

void CSector::AddPortal(CPortal* portal)
{
    // Appends without looking for a duplicate; the portal's own sector pointers are not set here.
    portals.Put(portals.GetLength(), portal);
}

void CSector::RemovePortal(CPortal* portal)
{
    for (int i = 0; i < portals.GetLength(); ++i)
        if (portals.Get(i) == portal)
        {
            // Only the first match goes, and the loop ends at once because the later entries have
            // shifted.
            portals.Remove(i, 1);
            return;
        }
}

void CSector::SetModelsAmbientScale(float scale)
{
    if (scale >= 0.0f)
        modelsAmbientScale = scale;
}

void CSector::SetSize(float x, float y, float z)
{
    // Without a tree not even the bounds change.
    if (!tree)
        return;
    const vector3 c = bounds.GetCenter();
    // Size 10, 20, 30 about the origin gives a minimum of -5, -10, -15 and a maximum of 5, 10, 15.
    const vector3 half(x * 0.5f, y * 0.5f, z * 0.5f);
    bounds.min = c - half;
    bounds.max = c + half;
    bounds.UpdateCorners();
    // Build gets a copy, so bounds keep the requested extents whatever it does to its argument.
    CBBox box(bounds.min, bounds.max);
    tree->Build(box);
}

void CSector::Balance(int maxObjects)
{
    if (!tree)
        return;
    tree->SetMaxNodeObjects(maxObjects);
    tree->Rebuild();
}

// Common start of the object queries. False means there is no tree, which the callers answer with
// 0. The count has to be zeroed here, or results would add up from one query to the next.
bool CSector::PrepareQuery(CWorldObjectCollector* collector, int typeMask, int flags)
{
    if (!tree)
        return false;
    tree->typeMask = typeMask;
    tree->queryFlags = flags;
    tree->collector = collector;
    tree->count = 0;
    return true;
}

int CSector::CollectInFrustum(const CFrustum* frustum, CWorldObjectCollector* collector,
                              int typeMask, int flags)
{
    if (!PrepareQuery(collector, typeMask, flags))
        return 0;
    // Only the pointer is kept, so the frustum must live until the walk ends.
    tree->frustum = frustum;
    tree->CollectInFrustum();
    return tree->count;
}

int CSector::CollectInBox(const CBBox& box, CWorldObjectCollector* collector, int typeMask,
                          int flags)
{
    if (!PrepareQuery(collector, typeMask, flags))
        return 0;
    tree->queryBox = box;
    tree->CollectInBox();
    return tree->count;
}

int CSector::CollectInFrustumAndBox(const CFrustum* frustum, const CBBox& box,
                                    CWorldObjectCollector* collector, int typeMask, int flags)
{
    if (!PrepareQuery(collector, typeMask, flags))
        return 0;
    tree->frustum = frustum;
    tree->queryBox = box;
    tree->CollectInFrustumAndBox();
    return tree->count;
}

int CSector::CollectInFrustumAndBoxSplit(const CFrustum* frustum, const CBBox& box,
                                         CWorldObjectCollector* collector,
                                         CWorldObjectCollector* second, int typeMask,
                                         int secondTypeMask, int flags)
{
    if (!PrepareQuery(collector, typeMask, flags))
        return 0;
    tree->frustum = frustum;
    tree->queryBox = box;
    tree->secondCollector = second;
    tree->secondTypeMask = secondTypeMask;
    // PrepareQuery resets only the first count. The second total is not returned; it remains in
    // the tree's secondCount.
    tree->secondCount = 0;
    tree->CollectInFrustumAndBoxSplit();
    return tree->count;
}

int CSector::CollectPortalsInBox(const CBBox& box, CWorldObjectCollector* collector)
{
    int passed = 0;
    for (int i = 0; i < portals.GetLength(); ++i)
    {
        CPortal* portal = GetPortal(i);
        int inside = 0;
        for (int v = 0; v < portal->numVertices; ++v)
            if (ContainsInclusive(box, portal->vertices[v]))
                ++inside;
        // A portal with several vertices inside is still passed once. With a null collector the
        // portals are only counted.
        if (inside > 0)
        {
            if (collector)
                collector->Collect(portal, false);
            ++passed;
        }
    }
    return passed;
}

float CSector::GetRayDistance(const CSegment& segment)
{
    if (tree)
    {
        float t = tree->GetRayDistance(segment);
        // -1 is the exact marker for a miss. A tree hit wins even if a portal lies closer along
        // the segment.
        if (t != -1.0f)
            return t;
    }
    float nearest = -1.0f;
    for (int i = 0; i < portals.GetLength(); ++i)
    {
        float t = GetPortal(i)->IntersectRay(segment);
        // The first hit replaces the -1, and later ones only if nearer: distances 7, -1, 3 leave
        // 7, 7, then 3.
        if (t != -1.0f && (nearest == -1.0f || t < nearest))
            nearest = t;
    }
    return nearest;
}
