// Stand-ins for the renderable world's tests: a static mesh holding plain meshes that
// light lists can reach (with the world's mesh access installed over it), a family
// object for the installed tables, and the checks that the light, mesh and portal-light
// lists agree.
#pragma once

#include "SpatialObjects.h"

#include "gfx/Mesh.h"
#include "world/Light.h"
#include "world/SectorRenderable.h"
#include "world/WorldRenderable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A static mesh of boxes: each mesh's bounds are given in world space at creation and
// kept relative to the object's position.
class MeshHolder : public BoxObject, public CMeshOwner
{
public:
    explicit MeshHolder(const vector3& at) { SetPosition(at); }
    ~MeshHolder() override = default;

    CMesh* AddMesh(const vector3& min, const vector3& max)
    {
        meshes.push_back(std::make_unique<CMesh>());
        CMesh* m = meshes.back().get();
        m->owner = this;
        m->boundsMin = min - GetPosition();
        m->boundsMax = max - GetPosition();
        CBBox box(boundsMin, boundsMax);
        box.AddPoint(m->boundsMin);
        box.AddPoint(m->boundsMax);
        boundsMin = box.min;
        boundsMax = box.max;
        return m;
    }
    vector3 GetWorldPosition() const override { return position; }
    void GetWorldMatrix(matrix4& out) const override { out.SetIdentity(); }
    quaternion GetWorldRotation() const override { return quaternion(); }

    std::vector<std::unique_ptr<CMesh>> meshes;
    std::string sector;
    int lightingSetups = 0;
};

// Installs the mesh access over MeshHolder while it lives.
struct MeshHolderAccess
{
    MeshHolderAccess()
    {
        MeshObjectAccess access;
        access.count = [](CWorldObject* o)
        {
            auto* h = dynamic_cast<MeshHolder*>(o);
            return h ? static_cast<int>(h->meshes.size()) : 0;
        };
        access.get = [](CWorldObject* o, int i) -> CMesh*
        {
            auto* h = dynamic_cast<MeshHolder*>(o);
            return h ? h->meshes[i].get() : nullptr;
        };
        access.sectorName = [](CWorldObject* o) -> const char*
        {
            auto* h = dynamic_cast<MeshHolder*>(o);
            return h ? h->sector.c_str() : nullptr;
        };
        access.lightingSetup = [](CWorldObject* o)
        {
            if (auto* h = dynamic_cast<MeshHolder*>(o))
                ++h->lightingSetups;
        };
        SetMeshObjectAccess(access);
    }
    ~MeshHolderAccess() { SetMeshObjectAccess(MeshObjectAccess()); }
};

inline bool LitBy(const CMesh* mesh, const CLight* light)
{
    for (int i = 0; i < mesh->staticLights.GetCount(); ++i)
        if (mesh->staticLights[i] == static_cast<const CMeshLight*>(light))
            return true;
    return false;
}

// Every mesh a light lists holds the light once and is listed once; every light a mesh
// holds lists it; every portal-light record is in its sector's array and the reverse.
inline void ExpectListsAgree(CWorldRenderable& world, const std::vector<CMesh*>& allMeshes)
{
    for (CNode* n = world.lights.GetHead(); n; n = n->GetNext())
    {
        auto* light = static_cast<CLight*>(n);
        std::vector<CMesh*> listed;
        for (int i = 0; i < light->litLists.GetCount(); ++i)
            for (int j = 0; j < light->litLists[i]->meshes.GetCount(); ++j)
                listed.push_back(light->litLists[i]->meshes[j]);
        for (CMesh* m : listed)
        {
            EXPECT_TRUE(LitBy(m, light)) << light->name;
            EXPECT_EQ(std::count(listed.begin(), listed.end(), m), 1) << light->name;
        }
        for (CMesh* m : allMeshes)
        {
            if (LitBy(m, light))
            {
                EXPECT_NE(std::find(listed.begin(), listed.end(), m), listed.end()) << light->name;
            }
        }
        if (light->homeSector)
        {
            auto* s = static_cast<CSectorRenderable*>(light->homeSector);
            bool held = false;
            for (int i = 0; i < s->GetLightCount(); ++i)
                held = held || s->GetLight(i) == light;
            EXPECT_TRUE(held) << light->name;
        }
    }
    for (CMesh* m : allMeshes)
        for (int i = 0; i < m->staticLights.GetCount(); ++i)
        {
            bool known = false;
            for (CNode* n = world.lights.GetHead(); n; n = n->GetNext())
                known = known ||
                        static_cast<CMeshLight*>(static_cast<CLight*>(n)) == m->staticLights[i];
            EXPECT_TRUE(known) << "a mesh holds a light the world no longer has";
        }
    int records = 0;
    for (CPortalLight* r = world.GetFirstPortalLight(); r && r->light; r = r->next)
    {
        ++records;
        ASSERT_NE(r->sector, nullptr);
        bool held = false;
        for (int i = 0; i < r->sector->GetPortalLightCount(); ++i)
            held = held || r->sector->GetPortalLight(i) == r;
        EXPECT_TRUE(held);
    }
    int inSectors = 0;
    for (int i = 0; i < world.GetSectorCount(); ++i)
        inSectors += static_cast<CSectorRenderable*>(world.GetSector(i))->GetPortalLightCount();
    EXPECT_EQ(records, inSectors);
    EXPECT_EQ(records, world.GetPortalLightCount());
}
