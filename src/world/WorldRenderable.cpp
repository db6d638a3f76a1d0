/*
 * Extends the base world with what can be drawn: meshes, models, lights, particle and FX systems,
 * fogs, fluids, billboards and light maps. Linking, unlinking and relinking ask the base first and
 * then handle the remaining kinds here, mostly by placing the object into sectors through the
 * shared collector. Kinds implemented elsewhere are reached through the function tables in
 * s_families, whose entries may be null. Tick updates the object lists in a fixed order after the
 * base. The world also holds the light maps and the fog-of-war values, and passes them on to the
 * meshes and the fog object.
 */
#include "world/WorldRenderable.h"

#include "common/FrameStats.h"
#include "common/Messages.h"
#include "common/Profiler.h"
#include "common/ResourceManager.h"
#include "common/Subsystem.h"
#include "common/VarSystem.h"
#include "gfx/LightMap.h"
#include "gfx/Mesh.h"
#include "platform/System.h"
#include "world/ConnectorObject.h"
#include "world/Entity.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/Model.h"
#include "world/SectorRenderable.h"
#include "world/WorldNodeTree.h"
#include "world/WorldObjectsPoolMgr.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <strings.h>

namespace
{
const char* const SOURCE = "WorldRenderable";
const char* const GLOBAL_SECTOR = "GlobalWorldSector";

// Shared by all worlds in the process. A table holds what SetFamily last put there, so callers
// test a function pointer before using it.
RenderableFamily s_families[FAMILY_COUNT];

// False when there is no variable system, no such variable or no value, and also for text that
// atoi reads as 0.
bool CVarTrue(const char* name)
{
    CVar* var = g_VarSystem ? g_VarSystem->FindVar(name) : nullptr;
    return var && var->value && std::atoi(var->value) != 0;
}

// Points on the faces count as inside, so a point on the border of two touching boxes lies in
// both. FindSectorAt has to choose between them.
bool ContainsInclusive(const CBBox& box, const vector3& p)
{
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y &&
           p.z >= box.min.z && p.z <= box.max.z;
}

CWorldObject* WithIdIn(const CList& list, int objectId)
{
    for (CNode* node = list.GetHead(); node; node = node->GetNext())
        if (static_cast<CWorldObject*>(node)->id == objectId)
            return static_cast<CWorldObject*>(node);
    return nullptr;
}

int EnabledIn(const CList& list)
{
    int n = 0;
    for (CNode* node = list.GetHead(); node; node = node->GetNext())
        n += static_cast<CWorldObject*>(node)->IsEnabled() ? 1 : 0;
    return n;
}

// The next node is read after the object's update, so an object must not leave its list or be
// deleted during its own Update.
void UpdateList(const CList& list, int frame, float dt, bool skipPaused)
{
    for (CNode* node = list.GetHead(); node; node = node->GetNext())
    {
        auto* object = static_cast<CWorldObject*>(node);
        if (!skipPaused || !object->paused)
            object->Update(frame, dt);
    }
}

void ResetTimeOf(const CList& list)
{
    for (CNode* node = list.GetHead(); node; node = node->GetNext())
        static_cast<CWorldObject*>(node)->ResetTime(false);
}

// The milliseconds of one timed update pass, in its profiler section when it has one.
int32_t TimedUpdate(const CList& list, int frame, float dt, bool skipPaused, const char* section)
{
    if (section && g_Profiler)
        g_Profiler->Begin(section);
    // Measured in whole milliseconds, so a pass shorter than one can read as 0.
    uint64_t start = platform::MonotonicMilliseconds();
    UpdateList(list, frame, dt, skipPaused);
    auto elapsed = static_cast<int32_t>(platform::MonotonicMilliseconds() - start);
    if (section && g_Profiler)
        g_Profiler->End(section);
    return elapsed;
}

void Stat(const char* format, int a)
{
    OutputPrintf(OUT_BOTH, format, a);
}

void Stat(const char* format, int a, int b)
{
    OutputPrintf(OUT_BOTH, format, a, b);
}
} // namespace

void CWorldRenderable::SetFamily(int family, const RenderableFamily& table)
{
    if (family >= 0 && family < FAMILY_COUNT)
        s_families[family] = table;
}

// An index out of range gives an empty table, so callers always get a valid reference.
const RenderableFamily& CWorldRenderable::GetFamily(int family)
{
    static const RenderableFamily none;
    return family >= 0 && family < FAMILY_COUNT ? s_families[family] : none;
}

CWorldRenderable::CWorldRenderable()
{
    // The list is a ring with this member as its head: empty means it points to itself, and a walk
    // ends when it comes back to it. No null tests are needed at the ends.
    portalLightList.next = &portalLightList;
    portalLightList.prev = &portalLightList;
}

CWorldRenderable::~CWorldRenderable()
{
    // The owner clears the world first; what is left over still goes back or is deleted.
    DestroyObjects();
    ReleaseLightmaps(false);
    lightMaps.Free();
}

// ---- Frame

void CWorldRenderable::Tick(float dt)
{
    // The base ticks first. The frame number is then read once, so the lists below are updated
    // with the same number.
    CWorld::Tick(dt);
    const int frame = GetEngineFrameCount();
    g_FrameStats.skeletalModels =
        TimedUpdate(skeletalModels, frame, dt, true, "CLTickSkeletalModels");
    g_FrameStats.staticModels = TimedUpdate(staticModels, frame, dt, true, "CLTickStaticModels");
    // Unlike the other lists here, this one also updates its paused objects.
    UpdateList(keyframeModels, frame, dt, false);
    g_FrameStats.lights = TimedUpdate(lights, frame, dt, true, nullptr);
    g_FrameStats.particleSystems = TimedUpdate(particleSystems, frame, dt, true, "CLTickPSys");
    UpdateList(fluids, frame, dt, true);
    UpdateList(billboards, frame, dt, true);
    g_FrameStats.fxSystems = TimedUpdate(fxSystems, frame, dt, true, "CLTickFXSys");
}

void CWorldRenderable::ResetTime()
{
    CWorld::ResetTime();
    for (const CList* list : {&staticMeshes, &skeletalModels, &staticModels, &keyframeModels,
                              &lights, &particleSystems, &fluids, &billboards, &fxSystems})
        ResetTimeOf(*list);
}

void CWorldRenderable::Clear()
{
    // The light maps go after the base has cleared the world, and their ids start again for the
    // next map.
    CWorld::Clear();
    ReleaseLightmaps(true);
}

void CWorldRenderable::PrintStats()
{
    CWorld::PrintStats();
    Stat("StaticMeshes : %i\n", staticMeshes.GetCount());
    Stat("SkeletalModels : %i (%i enabled)\n", skeletalModels.GetCount(),
         EnabledIn(skeletalModels));
    Stat("KeyframeModels : %i\n", keyframeModels.GetCount());
    Stat("StaticModels : %i (%i enabled)\n", staticModels.GetCount(), EnabledIn(staticModels));
    Stat("Lights : %i (%i enabled)\n", lights.GetCount(), EnabledIn(lights));
    Stat("SecondaryLights : %i\n", GetPortalLightCount());
    Stat("ParticleSystems : %i (%i enabled)\n", particleSystems.GetCount(),
         EnabledIn(particleSystems));
    Stat("VolFogs : %i\n", volumetricFogs.GetCount());
    Stat("Fluid : %i\n", fluids.GetCount());
    Stat("Sky : %i\n", skies.GetCount());
    Stat("FXSystem : %i (%i enabled)\n", fxSystems.GetCount(), EnabledIn(fxSystems));
    Stat("Billboards : %i\n", billboards.GetCount());
}

void CWorldRenderable::SetLoadContext(bool unloadDefault, bool overrideUnload)
{
    loadUnloadDefault = unloadDefault ? 1 : 0;
    loadOverrideUnload = overrideUnload ? 1 : 0;
}

// ---- Sectors

CSector* CWorldRenderable::FindSectorAt(const vector3& p) const
{
    CSector* found[MAX_PLACEMENT_SECTORS];
    int count = 0;
    CSector* global = nullptr;
    for (int i = 0; i < sectors.GetLength() && count < MAX_PLACEMENT_SECTORS; ++i)
    {
        CSector* sector = GetSector(i);
        if (!ContainsInclusive(sector->GetBounds(), p))
            continue;
        found[count++] = sector;
        if (strcasecmp(sector->GetName(), GLOBAL_SECTOR) == 0)
            global = sector;
    }
    if (count == 0)
        return nullptr;
    if (count == 1)
        return found[0];
    // If neither of the two is the global sector, the first in sector order wins.
    if (count == 2)
        return found[0] == global ? found[1] : found[0];
    // Several overlap: the one whose content lies nearest below the point.
    CSector* best = nullptr;
    float bestDistance = -1.0f;
    for (int i = 0; i < count; ++i)
    {
        CSegment down;
        down.start = p;
        // The ray ends at the floor of the sector's box: from y 12 in a box whose minimum is 2 it
        // runs 10 units down.
        down.vector = vector3(0.0f, found[i]->GetBounds().min.y - p.y, 0.0f);
        float d = found[i]->GetRayDistance(down);
        // A distance of -1 stands for no hit and must not count as the smallest. Equal distances
        // keep the earlier sector.
        if (d != -1.0f && (!best || d < bestDistance))
        {
            best = found[i];
            bestDistance = d;
        }
    }
    // When no ray hits, the global sector is the fallback, or null if it is not among those found.
    return best ? best : global;
}

CSector* CWorldRenderable::CreateSector(const char* sectorName)
{
    // A name already in use gives null without a fatal error. A null name is not checked, so
    // several unnamed sectors can exist.
    if (sectorName && FindSector(sectorName))
        return nullptr;
    auto* sector = new (std::nothrow) CSectorRenderable;
    if (!sector || !sectors.Put(sectors.GetLength(), sector))
    {
        // Reached when either step failed. Deleting null does nothing, so both cases share this
        // path.
        delete sector;
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    sector->SetName(sectorName ? sectorName : "");
    return sector;
}

void CWorldRenderable::DestroyPortal(CPortal* portal)
{
    if (!portal)
        return;
    // Lights shining through it are lit again, in their own sectors, once it is gone, so
    // no record keeps it.
    CPointerArray relit;
    CPointerArray homes;
    // This loop only gathers the lights. Their links are removed afterwards, because that may take
    // records out of the ring being walked.
    for (CPortalLight* r = portalLightList.next; r != &portalLightList; r = r->next)
    {
        if (r->portal != portal)
            continue;
        // A light can have several records through the same portal; it is listed once, or it would
        // be added to its sector twice.
        bool listed = false;
        for (int i = 0; i < relit.GetLength() && !listed; ++i)
            listed = relit.Get(i) == r->light;
        if (!listed)
        {
            relit.Put(relit.GetLength(), r->light);
            // Kept at the same index as its light, and saved before the links are removed, so that
            // the light returns to the sector it had.
            homes.Put(homes.GetLength(), r->light->homeSector);
        }
    }
    for (int i = 0; i < relit.GetLength(); ++i)
        RemoveLightLinks(static_cast<CLight*>(relit.Get(i)));
    CWorld::DestroyPortal(portal);
    for (int i = 0; i < relit.GetLength(); ++i)
    {
        auto* light = static_cast<CLight*>(relit.Get(i));
        // A light without a home sector skips this step and is just linked.
        if (auto* home = static_cast<CSectorRenderable*>(homes.Get(i)))
            home->AddLight(light);
        LinkLight(light);
    }
}

// ---- Placement

void CWorldRenderable::InsertByPosition(CWorldObject* object)
{
    // The collector is shared scratch space. Resetting it first drops what an earlier query left,
    // and resetting it again keeps this query's entries from being counted by the next user.
    collector.Reset();
    lastWalkedPortal = nullptr;
    InsertIntoSectors(object, nullptr);
    collector.Reset();
}

// Places an object of a kind the base does not take. Success marks it as linked and records its
// position; for an unknown kind it returns false and leaves both fields alone. Objects the base
// accepts return early.
bool CWorldRenderable::LinkRenderableObject(CWorldObject* object)
{
    if (!object)
        return false;
    if (CWorld::LinkObject(object, false))
        return true;
    switch (object->type)
    {
    case WorldObj_StaticMesh:
        LinkStaticMeshToSector(static_cast<CStaticMesh*>(object));
        break;
    case WorldObj_Light:
        LinkLight(static_cast<CLight*>(object));
        break;
    case WorldObj_ParticleSystem:
    case WorldObj_SkeletalModel:
    case WorldObj_KeyframeModel:
    case WorldObj_StaticModel:
    case WorldObj_VolumetricFog:
    case WorldObj_FluidEffect:
    case WorldObj_Billboard:
        InsertByPosition(object);
        break;
    case WorldObj_FXSystem:
        InsertByPosition(object);
        // The stages are linked after the FX system itself has its place in the sectors.
        if (s_families[FAMILY_FXSYS].linkStages)
            s_families[FAMILY_FXSYS].linkStages(object);
        break;
    default:
        return false;
    }
    object->linked = 1;
    object->lastPlacedPosition = object->GetWorldPosition();
    return true;
}

// A static mesh that names its sector goes straight into that sector's tree, which saves the
// search by position. The search is used when there is no name, no such sector, or no tree in it.
void CWorldRenderable::LinkStaticMeshToSector(CStaticMesh* mesh)
{
    const char* sectorName = mesh->GetSectorName();
    CSector* sector = sectorName[0] ? FindSector(sectorName) : nullptr;
    if (sector && sector->GetTree())
    {
        if (CWorldNodeLink* link = mesh->GetFreeNodeLink())
            sector->GetTree()->AddObject(link);
    }
    else
        InsertByPosition(mesh);
}

// Undoes the link in two steps: the first switch removes the object's place or a light's links,
// the second drops the lighting of the mesh kinds. The linked mark is cleared only for kinds
// handled here.
bool CWorldRenderable::UnlinkObject(CWorldObject* object)
{
    if (!object)
        return false;
    if (CWorld::UnlinkObject(object))
        return true;
    bool handled = true;
    switch (object->type)
    {
    case WorldObj_Light:
        RemoveLightLinks(static_cast<CLight*>(object));
        break;
    case WorldObj_StaticMesh:
    case WorldObj_ParticleSystem:
    case WorldObj_SkeletalModel:
    case WorldObj_KeyframeModel:
    case WorldObj_StaticModel:
    case WorldObj_VolumetricFog:
    case WorldObj_FluidEffect:
    case WorldObj_Billboard:
        RemoveFromSectors(object);
        break;
    case WorldObj_FXSystem:
        RemoveFromSectors(object);
        if (s_families[FAMILY_FXSYS].unlinkStages)
            s_families[FAMILY_FXSYS].unlinkStages(object);
        break;
    default:
        handled = false;
        break;
    }
    switch (object->type)
    {
    case WorldObj_StaticMesh:
    case WorldObj_SkeletalModel:
    case WorldObj_KeyframeModel:
    case WorldObj_StaticModel:
        UnlightStaticMesh(static_cast<CMeshObject*>(object));
        break;
    default:
        break;
    }
    if (handled)
        object->linked = 0;
    return handled;
}

// Brings an object's placement and lighting up to date after a change. An unlinked object is
// linked instead, and a kind that neither the base nor the switch below handles gives false.
bool CWorldRenderable::RelinkObject(CWorldObject* object, bool force)
{
    if (!object)
        return false;
    // The base would link an unlinked object of its own kinds only.
    if (!object->linked)
        return LinkRenderableObject(object);
    if (CWorld::RelinkObject(object, force))
    {
        if (object->type == WorldObj_Light)
        {
            auto* light = static_cast<CLight*>(object);
            // The base's answer is not enough for a light, since its range may have changed:
            // linked with range 10 and now at 15, it goes on to RelinkLight.
            if (light->range == light->linkedRange)
                return true;
        }
        else if (object->type == WorldObj_FXSystem)
        {
            if (s_families[FAMILY_FXSYS].relinkStages)
                s_families[FAMILY_FXSYS].relinkStages(object);
        }
        else
            return true;
    }
    switch (object->type)
    {
    case WorldObj_StaticMesh:
        // Static meshes keep their place in the trees; only their lighting follows.
        UnlightStaticMesh(static_cast<CMeshObject*>(object));
        LightStaticMesh(static_cast<CMeshObject*>(object));
        break;
    case WorldObj_Light:
        RelinkLight(static_cast<CLight*>(object), force);
        break;
    case WorldObj_ParticleSystem:
    case WorldObj_SkeletalModel:
    case WorldObj_KeyframeModel:
    case WorldObj_StaticModel:
    case WorldObj_Billboard:
        UpdateObjectSectors(object);
        break;
    case WorldObj_FXSystem:
        UpdateObjectSectors(object);
        if (s_families[FAMILY_FXSYS].relinkStages)
            s_families[FAMILY_FXSYS].relinkStages(object);
        break;
    case WorldObj_VolumetricFog:
    // These two keep the sectors they were linked into; only the recorded position is renewed.
    case WorldObj_FluidEffect:
        break;
    default:
        return false;
    }
    object->lastPlacedPosition = object->GetWorldPosition();
    return true;
}

// The base places the entity first. For other kinds nothing more happens here.
void CWorldRenderable::UpdateObjectPlacement(CWorldObject* object)
{
    CWorld::UpdateObjectPlacement(object);
    if (!object || object->type != WorldObj_Entity)
        return;
    // The attached drawables follow their entity into the sectors.
    auto* entity = static_cast<CEntity*>(object);
    // An attachment entry may have no object yet, and such entries are skipped.
    for (CNode* node = entity->attachments.GetHead(); node; node = node->GetNext())
        if (CWorldObject* attached = static_cast<CEntityObject*>(node)->object)
            LinkRenderableObject(attached);
}

void CWorldRenderable::RemoveEntity(CWorldObject* object)
{
    // The base handles the entity before its attached objects follow; RelinkEntity keeps the same
    // order.
    CWorld::RemoveEntity(object);
    if (object && object->type == WorldObj_Entity)
        static_cast<CEntity*>(object)->RemoveAttachedObjects();
}

void CWorldRenderable::RelinkEntity(CWorldObject* object)
{
    CWorld::RelinkEntity(object);
    if (object && object->type == WorldObj_Entity)
        static_cast<CEntity*>(object)->UpdateAttachedObjects();
}

// Walks the lists one after another, so the cost grows with the number of objects, and the first
// match wins.
CWorldObject* CWorldRenderable::GetObjectById(int objectId) const
{
    if (CWorldObject* found = CWorld::GetObjectById(objectId))
        return found;
    for (const CList* list : {&skeletalModels, &keyframeModels, &staticModels, &lights,
                              &particleSystems, &volumetricFogs, &fluids, &staticMeshes})
        if (CWorldObject* found = WithIdIn(*list, objectId))
            return found;
    return nullptr;
}

// ---- Fog of war

bool CWorldRenderable::LoadLumps(Archive* archive, bool skip)
{
    if (!CWorld::LoadLumps(archive, skip))
        return false;
    // The loaded fog object is the source here: its state and values are copied into the world's
    // fields. Without it, or without a getter, fog of war is off and the other fields keep their
    // values.
    CWorldObject* fog = FindVolFog(FOG_OF_WAR);
    if (fog && s_families[FAMILY_VOLFOG].getFogOfWar)
    {
        fogOfWarEnabled = fog->IsEnabled() ? 1 : 0;
        s_families[FAMILY_VOLFOG].getFogOfWar(fog, fogOfWarStart, fogOfWarEnd, fogOfWarColor);
    }
    else
        fogOfWarEnabled = 0;
    return true;
}

// Switching on creates the fog object, and switching off destroys it. The start, end and colour
// stay in the world, so switching on again brings back the same fog.
void CWorldRenderable::SetFogOfWarEnabled(bool value)
{
    if ((fogOfWarEnabled != 0) == value)
        return;
    if (value)
    {
        CWorldObject* fog = CreateVolFog(FOG_OF_WAR, 1, true);
        // Leaves the flag at 0, so a later call can try again.
        if (!fog)
            return;
        // The values are set before the fog is linked, so it enters the sectors with them in
        // place.
        if (s_families[FAMILY_VOLFOG].setFogOfWar)
            s_families[FAMILY_VOLFOG].setFogOfWar(fog, fogOfWarStart, fogOfWarEnd, fogOfWarColor);
        LinkRenderableObject(fog);
    }
    else
        DestroyObject(FindVolFog(FOG_OF_WAR));
    fogOfWarEnabled = value ? 1 : 0;
}

void CWorldRenderable::SetFogOfWarStart(float value)
{
    fogOfWarStart = value;
    PassFogOfWar();
}

void CWorldRenderable::SetFogOfWarEnd(float value)
{
    fogOfWarEnd = value;
    PassFogOfWar();
}

void CWorldRenderable::SetFogOfWarColor(const color4& value)
{
    fogOfWarColor = value;
    PassFogOfWar();
}

// The setters store their value even while fog is off. This step hands all three to the fog object
// when there is one, and SetFogOfWarEnabled passes them on otherwise.
void CWorldRenderable::PassFogOfWar()
{
    if (!fogOfWarEnabled || !s_families[FAMILY_VOLFOG].setFogOfWar)
        return;
    if (CWorldObject* fog = FindVolFog(FOG_OF_WAR))
        s_families[FAMILY_VOLFOG].setFogOfWar(fog, fogOfWarStart, fogOfWarEnd, fogOfWarColor);
}

// ---- Light maps

CLightMap* CWorldRenderable::CreateLightmap(int width, int height, bool newId)
{
    if (!g_ResourceManager)
        return nullptr;
    auto* map = static_cast<CLightMap*>(g_ResourceManager->CreateLightMap(width, height, false));
    if (!map)
        return nullptr;
    if (!lightMaps.Push(map))
    {
        // Nothing else holds the map at this point, so it would be lost if it were not deleted
        // here.
        g_ResourceManager->DeleteLightMap(map);
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    // The counter is raised before use, so after a restart at 0 the first id is 1. Without newId
    // the map keeps the id it was created with.
    if (newId)
        map->lightMapId = ++lightMapIdCounter;
    return map;
}

CLightMap* CWorldRenderable::FindLightmap(int lightMapId) const
{
    for (int i = 0; i < lightMaps.GetCount(); ++i)
        if (lightMaps[i]->lightMapId == lightMapId)
            return lightMaps[i];
    return nullptr;
}

void CWorldRenderable::ReleaseLightmaps(bool restartIds)
{
    // The meshes let go of their textures first.
    if (lightMaps.GetCount() > 0)
        ClearStaticMeshLightmaps();
    for (int i = 0; i < lightMaps.GetCount(); ++i)
        if (g_ResourceManager)
            g_ResourceManager->DeleteLightMap(lightMaps[i]);
    // Only the count is dropped; the array keeps its storage until the destructor frees it.
    lightMaps.count = 0;
    if (restartIds)
        lightMapIdCounter = 0;
}

// Here `lightmapped` serves as a light map id and not as a yes or no: 3 binds the map whose id is
// 3. Only a mesh object's first mesh is bound, and an id with no map clears its texture.
void CWorldRenderable::BindStaticMeshLightmaps()
{
    for (CNode* node = staticMeshes.GetHead(); node; node = node->GetNext())
    {
        auto* mesh = static_cast<CStaticMesh*>(node);
        if (mesh->GetMeshCount() <= 0)
            continue;
        CMesh* first = mesh->GetMesh(0);
        if (CLightMap* map = FindLightmap(first->lightmapped))
            first->SetLightMapTexture(map);
        else
            first->ClearLightMapTexture();
    }
}

void CWorldRenderable::ClearStaticMeshLightmaps()
{
    for (CNode* node = staticMeshes.GetHead(); node; node = node->GetNext())
    {
        auto* mesh = static_cast<CStaticMesh*>(node);
        if (mesh->GetMeshCount() > 0)
            mesh->GetMesh(0)->ClearLightMapTexture();
    }
}

// Responds to a change of r_lightmapping. The mesh objects are told first, then the maps are
// loaded or unloaded.
void CWorldRenderable::LightmappingChanged()
{
    for (const CList* list : {&staticMeshes, &skeletalModels, &keyframeModels, &staticModels})
        for (CNode* node = list->GetHead(); node; node = node->GetNext())
            static_cast<CMeshObject*>(node)->LightmappingChanged();
    if (CVarTrue("r_lightmapping"))
    {
        // The maps are loaded before the meshes are bound to them. In the other branch they are
        // unloaded but stay in the array, ready to be loaded again.
        for (int i = 0; i < lightMaps.GetCount(); ++i)
            lightMaps[i]->Load();
        BindStaticMeshLightmaps();
    }
    else
        for (int i = 0; i < lightMaps.GetCount(); ++i)
            lightMaps[i]->Unload();
}

// ---- Shadow maps, levels of detail, lighting detail

void CWorldRenderable::CreateShadowMaps()
{
    if (!CVarTrue("r_worldshadows"))
        return;
    for (CNode* node = lights.GetHead(); node; node = node->GetNext())
        static_cast<CLight*>(node)->CreateShadowMap();
}

// Does nothing while r_worldshadows is off.
void CWorldRenderable::UpdateShadowMaps()
{
    if (!CVarTrue("r_worldshadows"))
        return;
    for (CNode* node = lights.GetHead(); node; node = node->GetNext())
    {
        auto* light = static_cast<CLight*>(node);
        // Marked before the call, so that UpdateShadowMap finds the map out of date.
        light->shadowMapDirty = 1;
        light->UpdateShadowMap();
    }
}

// Does not ask r_worldshadows, so maps made while it was on can still be released after it is
// turned off.
void CWorldRenderable::ReleaseShadowMaps()
{
    for (CNode* node = lights.GetHead(); node; node = node->GetNext())
        static_cast<CLight*>(node)->ReleaseShadowMap();
}

// Applies to static meshes; models are left alone.
void CWorldRenderable::GenLods(int levels, float reduction)
{
    for (CNode* node = staticMeshes.GetHead(); node; node = node->GetNext())
        static_cast<CStaticMesh*>(node)->GenerateLODs(levels, reduction, false);
}

void CWorldRenderable::ReleaseLods()
{
    for (CNode* node = staticMeshes.GetHead(); node; node = node->GetNext())
        static_cast<CStaticMesh*>(node)->ReleaseLODs();
}

void CWorldRenderable::LightingDetailChanged()
{
    // The cast relies on these four lists holding nothing but mesh objects; LightmappingChanged
    // depends on the same rule.
    for (const CList* list : {&staticMeshes, &skeletalModels, &keyframeModels, &staticModels})
        for (CNode* node = list->GetHead(); node; node = node->GetNext())
            static_cast<CMeshObject*>(node)->LightingDetailChanged();
}
