// For the renderable world's tests: a static mesh holding plain meshes that light lists
// can reach, and the checks that the light, mesh and portal-light lists agree.
#pragma once

#include "SpatialObjects.h"

#include "gfx/Mesh.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/SectorRenderable.h"
#include "world/WorldRenderable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A static mesh of plain meshes: each mesh's bounds are given in world space at creation
// and kept relative to the object's position; the object's bounds cover them all.
class MeshHolder : public CStaticMesh
{
public:
    explicit MeshHolder(const vector3& at) { SetPosition(at); }

    CMesh* AddMesh(const vector3& min, const vector3& max)
    {
        auto* m = new CMesh;
        m->owner = this;
        m->boundsMin = min - GetPosition();
        m->boundsMax = max - GetPosition();
        meshes.Push(m);
        CBBox box(boundsMin, boundsMax);
        box.AddPoint(m->boundsMin);
        box.AddPoint(m->boundsMax);
        boundsMin = box.min;
        boundsMax = box.max;
        return m;
    }
    void LightmappingChanged() override
    {
        ++lightingSetups;
        CStaticMesh::LightmappingChanged();
    }
    int lightingSetups = 0;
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
