// The renderable world's lighting: which lights reach which static meshes, in their own
// sector and through portals into the sectors beyond.
//
// A light lists, per sector, the meshes it lights, and each mesh lists the lights that
// light it; both sides change only here and in CLight's lit-list calls, and a mesh is
// listed once per light however many ways the light reaches it, so removing either side
// leaves the other clean. Lights are lit when linked: the meshes of the light's sector,
// then through each portal the light's box touches, into the sector beyond with a frustum
// from the light through the portal, narrowed at every further portal. The base rule
// (never back through the portal just crossed) does not end a cycle of three or more
// portals, so a portal already on the current path is never crossed again. Meshes linked
// or moved later are lit from the lights and portal-light records of their sectors.
#include "world/WorldRenderable.h"

#include "common/Messages.h"
#include "gfx/Mesh.h"
#include "gfx/Viewport.h"
#include "world/ConnectorObject.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/SectorRenderable.h"
#include "world/WorldNodeTree.h"

#include <cmath>
#include <new>

namespace
{
const char* const SOURCE = "WorldRenderable";

bool LightsMesh(const CMesh* mesh, const CLight* light)
{
    for (int i = 0; i < mesh->staticLights.GetCount(); ++i)
        if (mesh->staticLights[i] == static_cast<const CMeshLight*>(light))
            return true;
    return false;
}

// Every entry of the mesh in the light's lit lists, then the light in the mesh.
void ForgetMesh(CLight* light, CMesh* mesh)
{
    for (int i = 0; i < light->litLists.GetCount(); ++i)
    {
        dynarray<CMesh*>& meshes = light->litLists[i]->meshes;
        int kept = 0;
        for (int j = 0; j < meshes.GetCount(); ++j)
            if (meshes[j] != mesh)
                meshes[kept++] = meshes[j];
        meshes.count = kept;
    }
    while (LightsMesh(mesh, light))
        mesh->RemoveLight(light);
}

// The entries of one list of the collector's last group, copied out: the recursion and
// the next queries reuse the collector.
void CopyLastGroup(const CWorldObjectCollector& collector, int entry, CPointerArray& out)
{
    const CollectorGroup* group = collector.GetGroup(collector.GetNumGroups() - 1);
    if (!group)
        return;
    for (int i = 0; i < group->count[entry]; ++i)
        out.Put(out.GetLength(), collector.GetEntry(entry, group->start[entry] + i));
}

bool OnPath(const CPointerArray& path, const CPortal* portal)
{
    for (int i = 0; i < path.GetLength(); ++i)
        if (path.Get(i) == portal)
            return true;
    return false;
}
} // namespace

int CWorldRenderable::GetPortalLightCount() const
{
    int n = 0;
    for (const CPortalLight* r = portalLightList.next; r != &portalLightList; r = r->next)
        ++n;
    return n;
}

CPortalLight* CWorldRenderable::GetFirstPortalLight() const
{
    return portalLightList.next != &portalLightList ? portalLightList.next : nullptr;
}

CPortalLight* CWorldRenderable::CreatePortalLight(CLight* light, CPortal* portal)
{
    auto* record = new (std::nothrow) CPortalLight;
    if (!record)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    record->light = light;
    record->portal = portal;
    record->prev = portalLightList.prev;
    record->next = &portalLightList;
    portalLightList.prev->next = record;
    portalLightList.prev = record;
    return record;
}

CPortalLight* CWorldRenderable::FindPortalLight(CLight* light, CPortal* portal) const
{
    for (CPortalLight* r = portalLightList.next; r != &portalLightList; r = r->next)
        if (r->light == light && r->portal == portal)
            return r;
    return nullptr;
}

void CWorldRenderable::LinkLight(CLight* light)
{
    if (!light)
        return;
    auto* sector = static_cast<CSectorRenderable*>(light->homeSector);
    if (!sector)
    {
        sector = static_cast<CSectorRenderable*>(FindSectorAt(light->GetWorldPosition()));
        if (!sector)
            return;
        sector->AddLight(light);
    }
    collector.Reset();
    lastWalkedPortal = nullptr;
    if (light->linkage != LIGHT_LINK_DYNAMIC && light->kind == LIGHT_POINT)
        BuildPortalLights(light, sector, nullptr);
    light->linkedRange = light->range;
    light->linkedPosition = light->GetWorldPosition();
    light->shadowMapDirty = 1;
}

void CWorldRenderable::RelinkLight(CLight* light, bool force)
{
    if (!light || light->linkage == LIGHT_LINK_DYNAMIC)
        return;
    if (!force)
    {
        if (light->linkage == LIGHT_LINK_STATIC)
            return;
        const vector3 moved = light->GetWorldPosition() - light->linkedPosition;
        const float distance = std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z);
        if (std::fabs(light->range - light->linkedRange) < RELINK_THRESHOLD &&
            distance < RELINK_THRESHOLD)
            return;
    }
    RemoveLightLinks(light);
    LinkLight(light);
}

void CWorldRenderable::RemoveLightLinks(CLight* light)
{
    if (!light)
        return;
    CPortalLight* r = portalLightList.next;
    while (r != &portalLightList)
    {
        CPortalLight* next = r->next;
        if (r->light == light)
        {
            if (r->sector)
                r->sector->RemovePortalLight(r);
            r->prev->next = r->next;
            r->next->prev = r->prev;
            delete r;
        }
        r = next;
    }
    if (light->homeSector)
        static_cast<CSectorRenderable*>(light->homeSector)->RemoveLight(light);
    light->ClearLitMeshes();
    light->homeSector = nullptr;
}

void CWorldRenderable::LightMeshes(CLight* light, CSectorRenderable* sector, CMeshObject* mesh,
                                   const CFrustum* clip, bool boxTest)
{
    if (mesh->GetMeshCount() == 0)
        return;
    const CBBox lightBox = light->GetWorldBBox();
    light->SelectLitList(sector);
    light->SetLitListSector(sector);
    for (int i = 0; i < mesh->GetMeshCount(); ++i)
    {
        CMesh* m = mesh->GetMesh(i);
        // A mesh is listed once per light, however many ways the light reaches it.
        if (!m || LightsMesh(m, light))
            continue;
        CBBox box;
        m->GetWorldBBox(box);
        if (boxTest && lightBox.Classify(box) == 0)
            continue;
        if (clip && !clip->IsBoxVisible(box))
            continue;
        light->AddLitMesh(m);
    }
    light->DeselectLitList();
}

void CWorldRenderable::BuildPortalLights(CLight* light, CSectorRenderable* sector,
                                         const CFrustum* clip)
{
    CPointerArray path;
    BuildPortalLightsOnPath(light, sector, clip, path);
}

void CWorldRenderable::BuildPortalLightsOnPath(CLight* light, CSectorRenderable* sector,
                                               const CFrustum* clip, CPointerArray& path)
{
    if (!light || !sector)
        return;
    const CBBox lightBox = light->GetWorldBBox();
    collector.BeginGroup(nullptr);
    sector->CollectInBox(lightBox, &collector, TYPEMASK_STATICMESH, 0);
    CPointerArray meshes;
    CopyLastGroup(collector, COLLECT_MESHES, meshes);
    for (int i = 0; i < meshes.GetLength(); ++i)
    {
        auto* mesh = static_cast<CWorldObject*>(meshes.Get(i));
        if (mesh->type == WorldObj_StaticMesh && !light->IsExcluded(mesh->id))
            LightMeshes(light, sector, static_cast<CMeshObject*>(mesh), clip, false);
    }
    if (light->localLight)
        return;
    sector->CollectPortalsInBox(lightBox, &collector);
    CPointerArray portals;
    CopyLastGroup(collector, COLLECT_PORTALS, portals);
    const vector3 eye = light->GetWorldPosition();
    for (int i = 0; i < portals.GetLength(); ++i)
    {
        auto* portal = static_cast<CPortal*>(portals.Get(i));
        // A portal already crossed on the way here would lead round a cycle for ever.
        if (portal->GetType() != WorldObj_Portal || portal == lastWalkedPortal ||
            OnPath(path, portal))
            continue;
        lastWalkedPortal = portal;
        // The frustum builders take the points counter-clockwise as the light sees them;
        // a portal's plane faces the side from which its points run clockwise, so the
        // order turns when the light is on that side.
        const bool reverse = portal->GetPlane().GetDistance(eye) > 0.0f;
        CSector* far = portal->GetSectorA() != sector ? portal->GetSectorA() : portal->GetSectorB();
        if (!far || far == sector)
            continue;
        auto* beyond = static_cast<CSectorRenderable*>(far);
        CPortalLight* record = CreatePortalLight(light, portal);
        if (!record)
            return;
        beyond->AddPortalLight(record);
        int count = 0;
        vector3* polygon = clip ? ClipPolygonToFrustum(*clip, record->frustum, portal->vertices,
                                                       portal->numVertices, reverse, eye, &count)
                                : BuildPolygonFrustum(record->frustum, portal->vertices,
                                                      portal->numVertices, reverse, eye, &count);
        const bool kept = polygon && record->SetClippedPolygon(count, polygon);
        delete[] polygon;
        if (!kept)
        {
            // Nothing of the portal is left in the light's frustum: no light passes.
            beyond->RemovePortalLight(record);
            record->prev->next = record->next;
            record->next->prev = record->prev;
            delete record;
            continue;
        }
        path.Put(path.GetLength(), portal);
        BuildPortalLightsOnPath(light, beyond, &record->frustum, path);
        path.Remove(path.GetLength() - 1, 1);
    }
}

void CWorldRenderable::LightStaticMesh(CMeshObject* mesh)
{
    if (!mesh || mesh->GetMeshCount() == 0)
        return;
    const CBBox meshBox = mesh->GetWorldBBox();
    for (int n = 0; n < mesh->GetWorldNodeCount(); ++n)
    {
        CWorldNodeLink* link = mesh->GetWorldNode(n);
        if (!link->node || !link->node->tree || !link->node->tree->sector)
            continue;
        auto* sector = static_cast<CSectorRenderable*>(link->node->tree->sector);
        collector.Reset();
        collector.BeginGroup(nullptr);
        sector->CollectLightsInBox(meshBox, &collector, true);
        sector->CollectPortalLightsInBox(meshBox, &collector, true);
        CPointerArray found;
        CopyLastGroup(collector, COLLECT_LIGHTS, found);
        for (int i = 0; i < found.GetLength(); ++i)
        {
            auto* light = static_cast<CLight*>(found.Get(i));
            if (!light->IsExcluded(mesh->id))
                LightMeshes(light, sector, mesh, nullptr, true);
        }
        CPointerArray records;
        CopyLastGroup(collector, COLLECT_PORTAL_LIGHTS, records);
        for (int i = 0; i < records.GetLength(); ++i)
        {
            auto* record = static_cast<CPortalLight*>(records.Get(i));
            if (!record->light->IsExcluded(mesh->id))
                LightMeshes(record->light, sector, mesh, &record->frustum, true);
        }
    }
    collector.Reset();
}

void CWorldRenderable::UnlightStaticMesh(CMeshObject* mesh)
{
    if (!mesh)
        return;
    for (int i = 0; i < mesh->GetMeshCount(); ++i)
    {
        CMesh* m = mesh->GetMesh(i);
        while (m && m->staticLights.GetCount() > 0)
            ForgetMesh(static_cast<CLight*>(m->staticLights[0]), m);
    }
}
