// CSector: a named region of the world with its own spatial tree (octree or quadtree).
// Every object the world links is held by the tree of each sector it lies in; the
// renderer, the server world and the lighting ask a sector for the objects and portals
// in a frustum, a box or both. Portals join sectors; a sector lists the portals that
// touch it without owning them, and a portal lists its two sectors.
//
// A world creates its sectors by name, loads their records and Reinits them; Clear
// (when the world destroys its sectors) returns a sector to its empty state. The sector
// owns its tree.
#pragma once

#include "common/PointerArray.h"
#include "shared/bbox.h"
#include "shared/color4.h"
#include "shared/segment.h"

#include <cstdint>

class CFrustum;
class CPortal;
class CStoreBuffer;
class CWorld;
class CWorldNodeManager;
class CWorldObjectCollector;

class CSector
{
public:
    static constexpr int NAME_SIZE = 48;
    static constexpr int RECORD_SIZE = 52;
    static constexpr float DEFAULT_MODELS_AMBIENT_SCALE = 1.4f;

    CSector() = default;
    CSector(const CSector&) = delete;
    CSector& operator=(const CSector&) = delete;

    // Init with the sector's own bounds, which become the tree's cube.
    virtual bool Reinit(CWorld* world);
    // False for a null world or a tree kind other than 1 (octree) or 2 (quadtree); the
    // settings stay stored. The given box becomes a cube in place. A tree made before
    // is emptied and replaced.
    virtual bool Init(CWorld* world, CBBox& box, int kind, int maxObjects);
    virtual void Clear();
    // The 52-byte record:
    //   0  int32     tree kind (1 octree, 2 quadtree)
    //   4  int32     max node objects
    //   8  3 float   bounds minimum x, y, z
    //  20  3 float   bounds maximum x, y, z
    //  32  4 float   ambient colour r, g, b, a
    //  48  float     models ambient scale
    virtual bool Load(CStoreBuffer* buffer);
    virtual bool Save(CStoreBuffer* buffer);
    virtual ~CSector();

    void SetName(const char* text);
    const char* GetName() const { return name; }
    CWorld* GetWorld() const { return world; }
    CWorldNodeManager* GetTree() const { return tree; }
    const CBBox& GetBounds() const { return bounds; }

    void AddPortal(CPortal* portal);
    void RemovePortal(CPortal* portal);
    int GetPortalCount() const { return portals.GetLength(); }
    CPortal* GetPortal(int index) const { return static_cast<CPortal*>(portals.Get(index)); }

    void SetAmbientColor(const color4& colour) { ambientColor = colour; }
    const color4& GetAmbientColor() const { return ambientColor; }
    // A scale below 0 is ignored.
    void SetModelsAmbientScale(float scale);
    float GetModelsAmbientScale() const { return modelsAmbientScale; }

    // Keeps the centre; the tree is refitted over the new box.
    void SetSize(float x, float y, float z);
    // Sets the tree's limit (which rebuilds) and rebuilds.
    void Balance(int maxObjects);

    // The object queries: type mask 0 passes every kind; flags QUERY_*. Each answers the
    // number of objects passed (to the first collector for the split query).
    int CollectInFrustum(const CFrustum* frustum, CWorldObjectCollector* collector, int typeMask,
                         int flags);
    int CollectInBox(const CBBox& box, CWorldObjectCollector* collector, int typeMask, int flags);
    int CollectInFrustumAndBox(const CFrustum* frustum, const CBBox& box,
                               CWorldObjectCollector* collector, int typeMask, int flags);
    int CollectInFrustumAndBoxSplit(const CFrustum* frustum, const CBBox& box,
                                    CWorldObjectCollector* collector, CWorldObjectCollector* second,
                                    int typeMask, int secondTypeMask, int flags);
    // Portals with at least one vertex inside the box (bounds included).
    int CollectPortalsInBox(const CBBox& box, CWorldObjectCollector* collector);
    // The tree's nearest hit; only when it hits nothing, the nearest portal; -1 for none.
    float GetRayDistance(const CSegment& segment);

    // The fields, in the order of the data model.
    CWorld* world = nullptr;
    char name[NAME_SIZE] = {};
    CBBox bounds;
    int32_t maxNodeObjects = 0;
    int32_t treeKind = 0;
    CWorldNodeManager* tree = nullptr;
    CPointerArray portals;
    color4 ambientColor{0.2f, 0.2f, 0.2f, 1.0f};
    float modelsAmbientScale = DEFAULT_MODELS_AMBIENT_SCALE;

private:
    void DeleteTree();
    bool PrepareQuery(CWorldObjectCollector* collector, int typeMask, int flags);
};
