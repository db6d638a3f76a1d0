#include "world/WorldRenderable.h"

#include "common/Messages.h"
#include "common/Profiler.h"
#include "common/ResourceManager.h"
#include "common/Subsystem.h"
#include "common/VarSystem.h"
#include "gfx/LightMap.h"
#include "gfx/Mesh.h"
#include "platform/System.h"
#include "world/Billboard.h"
#include "world/ConnectorObject.h"
#include "misc/ModelResource.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/Model.h"
#include "world/SkeletalModel.h"
#include "world/SectorRenderable.h"
#include "world/WorldNodeTree.h"
#include "world/WorldObjectsPoolMgr.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <strings.h>

WorldTickTimes g_WorldTickTimes;

namespace
{
const char* const SOURCE = "WorldRenderable";
const char* const GLOBAL_SECTOR = "GlobalWorldSector";

RenderableFamily s_families[FAMILY_COUNT];

bool CVarTrue(const char* name)
{
    CVar* var = g_VarSystem ? g_VarSystem->FindVar(name) : nullptr;
    return var && var->value && std::atoi(var->value) != 0;
}

bool ContainsInclusive(const CBBox& box, const vector3& p)
{
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y &&
           p.z >= box.min.z && p.z <= box.max.z;
}

CWorldObject* NthOf(const CList& list, int n)
{
    int i = 0;
    for (CNode* node = list.GetHead(); node; node = node->GetNext(), ++i)
        if (i == n)
            return static_cast<CWorldObject*>(node);
    return nullptr;
}

CWorldObject* NamedIn(const CList& list, const char* name)
{
    if (!name)
        return nullptr;
    for (CNode* node = list.GetHead(); node; node = node->GetNext())
        if (strcasecmp(static_cast<CWorldObject*>(node)->name, name) == 0)
            return static_cast<CWorldObject*>(node);
    return nullptr;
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

const RenderableFamily& CWorldRenderable::GetFamily(int family)
{
    static const RenderableFamily none;
    return family >= 0 && family < FAMILY_COUNT ? s_families[family] : none;
}

CWorldRenderable::CWorldRenderable()
{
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
    CWorld::Tick(dt);
    const int frame = GetEngineFrameCount();
    g_WorldTickTimes.skeletalModels =
        TimedUpdate(skeletalModels, frame, dt, true, "CLTickSkeletalModels");
    g_WorldTickTimes.staticModels =
        TimedUpdate(staticModels, frame, dt, true, "CLTickStaticModels");
    UpdateList(keyframeModels, frame, dt, false);
    g_WorldTickTimes.lights = TimedUpdate(lights, frame, dt, true, nullptr);
    g_WorldTickTimes.particleSystems = TimedUpdate(particleSystems, frame, dt, true, "CLTickPSys");
    UpdateList(fluids, frame, dt, true);
    UpdateList(billboards, frame, dt, true);
    g_WorldTickTimes.fxSystems = TimedUpdate(fxSystems, frame, dt, true, "CLTickFXSys");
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
    if (count == 2)
        return found[0] == global ? found[1] : found[0];
    // Several overlap: the one whose content lies nearest below the point.
    CSector* best = nullptr;
    float bestDistance = -1.0f;
    for (int i = 0; i < count; ++i)
    {
        CSegment down;
        down.start = p;
        down.vector = vector3(0.0f, found[i]->GetBounds().min.y - p.y, 0.0f);
        float d = found[i]->GetRayDistance(down);
        if (d != -1.0f && (!best || d < bestDistance))
        {
            best = found[i];
            bestDistance = d;
        }
    }
    return best ? best : global;
}

CSector* CWorldRenderable::CreateSector(const char* sectorName)
{
    if (sectorName && FindSector(sectorName))
        return nullptr;
    auto* sector = new (std::nothrow) CSectorRenderable;
    if (!sector || !sectors.Put(sectors.GetLength(), sector))
    {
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
    for (CPortalLight* r = portalLightList.next; r != &portalLightList; r = r->next)
    {
        if (r->portal != portal)
            continue;
        bool listed = false;
        for (int i = 0; i < relit.GetLength() && !listed; ++i)
            listed = relit.Get(i) == r->light;
        if (!listed)
        {
            relit.Put(relit.GetLength(), r->light);
            homes.Put(homes.GetLength(), r->light->homeSector);
        }
    }
    for (int i = 0; i < relit.GetLength(); ++i)
        RemoveLightLinks(static_cast<CLight*>(relit.Get(i)));
    CWorld::DestroyPortal(portal);
    for (int i = 0; i < relit.GetLength(); ++i)
    {
        auto* light = static_cast<CLight*>(relit.Get(i));
        if (auto* home = static_cast<CSectorRenderable*>(homes.Get(i)))
            home->AddLight(light);
        LinkLight(light);
    }
}

// ---- Placement

void CWorldRenderable::InsertByPosition(CWorldObject* object)
{
    collector.Reset();
    lastWalkedPortal = nullptr;
    InsertIntoSectors(object, nullptr);
    collector.Reset();
}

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
    case WorldObj_FluidEffect:
        break;
    default:
        return false;
    }
    object->lastPlacedPosition = object->GetWorldPosition();
    return true;
}

void CWorldRenderable::UpdateObjectPlacement(CWorldObject* object)
{
    CWorld::UpdateObjectPlacement(object);
}

void CWorldRenderable::RemoveEntity(CWorldObject* object)
{
    CWorld::RemoveEntity(object);
}

void CWorldRenderable::RelinkEntity(CWorldObject* object)
{
    CWorld::RelinkEntity(object);
}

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

// ---- Making

void CWorldRenderable::Adopt(CWorldObject* object, const char* objectName, CList& list, bool newId,
                             bool pick)
{
    object->world = this;
    object->SetName(objectName);
    object->Remove();
    list.AddTail(object);
    if (pick)
        object->CreatePickHandle();
    if (newId)
        object->id = NewID();
}

CStaticMesh* CWorldRenderable::CreateStaticMesh(const char* meshName, bool newId)
{
    if (FindStaticMesh(meshName))
        return nullptr;
    auto* mesh = UsePools() ? static_cast<CStaticMesh*>(poolManager->Take(POOL_STATICMESHES))
                            : new (std::nothrow) CStaticMesh;
    if (!mesh)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    Adopt(mesh, meshName, staticMeshes, newId, false);
    mesh->cpuShadowVolume = forceCpuShadowVolume;
    forceCpuShadowVolume = 0;
    return mesh;
}

bool CWorldRenderable::RegisterStaticMesh(CStaticMesh* mesh)
{
    if (!mesh)
        return false;
    if (FindStaticMesh(mesh->GetName()))
    {
        OutputPrintf(OUT_BOTH, "StaticMesh with the same name exists: '%s'\n", mesh->GetName());
        return false;
    }
    mesh->Remove();
    mesh->world = this;
    mesh->id = NewID();
    mesh->linked = 0;
    staticMeshes.AddHead(mesh);
    LinkRenderableObject(mesh);
    return true;
}

bool CWorldRenderable::LoadModelResource(CModel* model, int modelKind, const char* modelName)
{
    if (!g_ResourceManager)
        return false;
    CResource* found = nullptr;
    switch (modelKind)
    {
    case WorldObj_SkeletalModel:
        found = g_ResourceManager->LoadSkeletalModel(nullptr, modelName);
        break;
    case WorldObj_KeyframeModel:
        found = g_ResourceManager->LoadKeyframeModel(nullptr, modelName);
        break;
    default:
        found = g_ResourceManager->LoadStaticModel(nullptr, modelName, forceCpuShadowVolume);
        model->cpuShadowVolume = forceCpuShadowVolume;
        forceCpuShadowVolume = 0;
        break;
    }
    auto* resource = dynamic_cast<CModelResource*>(found);
    if (!resource || !model->CreateFromResource(resource))
    {
        // The model holds the reference only once it took the resource.
        if (found && model->modelResource != found)
            g_ResourceManager->Release(found);
        return false;
    }
    return true;
}

CModel* CWorldRenderable::MakeModel(int modelKind, const char* modelName, bool newId)
{
    const int pool = modelKind == WorldObj_SkeletalModel ? POOL_SKELETALMODELS
                     : modelKind == WorldObj_StaticModel ? POOL_STATICMODELS
                                                         : -1;
    const bool pooled = pool >= 0 && UsePools();
    CModel* model = nullptr;
    if (pooled)
        model = static_cast<CModel*>(poolManager->TakeByName(pool, modelName));
    else if (modelKind == WorldObj_SkeletalModel)
        model = new (std::nothrow) CSkeletalModel;
    else if (modelKind == WorldObj_StaticModel)
        model = new (std::nothrow) CStaticModel;
    else
        model = new (std::nothrow) CKeyframeModel;
    if (!model)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    // A pooled model still holding its resource is used as it is.
    if (model->resetFlag || !model->modelResource)
    {
        if (!LoadModelResource(model, modelKind, modelName))
        {
            model->Reset();
            if (!(pooled && poolManager->GiveBack(pool, model)))
                delete model;
            return nullptr;
        }
    }
    model->resetFlag = 0;
    CList& list = modelKind == WorldObj_SkeletalModel ? skeletalModels
                  : modelKind == WorldObj_StaticModel ? staticModels
                                                      : keyframeModels;
    Adopt(model, modelName, list, newId, false);
    return model;
}

CSkeletalModel* CWorldRenderable::CreateSkeletalModel(const char* modelName, bool newId)
{
    return static_cast<CSkeletalModel*>(MakeModel(WorldObj_SkeletalModel, modelName, newId));
}

CStaticModel* CWorldRenderable::CreateStaticModel(const char* modelName, bool newId)
{
    return static_cast<CStaticModel*>(MakeModel(WorldObj_StaticModel, modelName, newId));
}

CKeyframeModel* CWorldRenderable::CreateKeyframeModel(const char* modelName, bool newId)
{
    return static_cast<CKeyframeModel*>(MakeModel(WorldObj_KeyframeModel, modelName, newId));
}

CLight* CWorldRenderable::CreateLight(const char* lightName, int lightKind, bool newId)
{
    CLight* light = nullptr;
    switch (lightKind)
    {
    case LIGHT_POINT:
        light = UsePools() ? static_cast<CLight*>(poolManager->Take(POOL_POINTLIGHTS))
                           : new (std::nothrow) CPointLight;
        break;
    case LIGHT_DIRECTIONAL:
        light = new (std::nothrow) CDirectionalLight;
        break;
    case LIGHT_SPOT:
        light = new (std::nothrow) CSpotLight;
        break;
    default:
        return nullptr;
    }
    if (!light)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    Adopt(light, lightName, lights, newId, true);
    return light;
}

CBillboard* CWorldRenderable::CreateBillboard(const char* boardName, bool newId)
{
    auto* board = new (std::nothrow) CBillboard;
    if (!board)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    if (!board->LoadMaterial())
    {
        board->Reset();
        delete board;
        return nullptr;
    }
    Adopt(board, boardName, billboards, newId, true);
    return board;
}

CWorldObject* CWorldRenderable::MakeFamilyObject(int family, int kindNumber, const char* objectName,
                                                 CList& list, bool newId)
{
    const RenderableFamily& f = s_families[family];
    if (!f.create)
        return nullptr;
    CWorldObject* object = f.create(kindNumber);
    if (!object)
    {
        // A number outside the family's table (read from a file, say) only fails the make.
        if (kindNumber >= 0 && kindNumber <= 3)
            FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    if (f.prepare && !f.prepare(object, 0))
    {
        object->Reset();
        delete object;
        return nullptr;
    }
    Adopt(object, objectName, list, newId, family != FAMILY_SKY);
    return object;
}

CWorldObject* CWorldRenderable::CreateVolFog(const char* fogName, int fogKind, bool newId)
{
    return MakeFamilyObject(FAMILY_VOLFOG, fogKind, fogName, volumetricFogs, newId);
}

CWorldObject* CWorldRenderable::CreateFluid(const char* fluidName, int fluidKind, bool newId)
{
    return MakeFamilyObject(FAMILY_FLUID, fluidKind, fluidName, fluids, newId);
}

CWorldObject* CWorldRenderable::CreateSky(const char* skyName, int skyKind, bool newId)
{
    return MakeFamilyObject(FAMILY_SKY, skyKind, skyName, skies, newId);
}

CWorldObject* CWorldRenderable::CreatePSys(const char* systemName, int maxParticles, bool newId,
                                           bool byName)
{
    const RenderableFamily& f = s_families[FAMILY_PSYS];
    if (!f.create)
        return nullptr;
    const bool pooled = UsePools();
    CWorldObject* system = nullptr;
    if (pooled)
        system =
            byName ? poolManager->TakeByName(POOL_PSYS, systemName) : poolManager->Take(POOL_PSYS);
    else
        system = f.create(0);
    if (!system)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    bool initialise = true;
    if (byName)
        initialise = system->resetFlag != 0;
    else if (!system->resetFlag)
        system->Reset();
    if (initialise)
    {
        if (f.prepare && !f.prepare(system, maxParticles))
        {
            system->Reset();
            // A pooled system goes back rather than being lost to its pool.
            if (!(pooled && poolManager->GiveBack(POOL_PSYS, system)))
                delete system;
            return nullptr;
        }
        system->CreatePickHandle();
    }
    system->resetFlag = 0;
    Adopt(system, systemName, particleSystems, newId, false);
    return system;
}

CWorldObject* CWorldRenderable::CreateFXSys(const char* systemName, bool newId)
{
    const RenderableFamily& f = s_families[FAMILY_FXSYS];
    if (!f.create)
        return nullptr;
    CWorldObject* system = UsePools() ? poolManager->Take(POOL_FXSYS) : f.create(0);
    if (!system)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    Adopt(system, systemName, fxSystems, newId, true);
    return system;
}

bool CWorldRenderable::AddLight(CLight* light)
{
    if (!light)
        return false;
    char defaultName[NAME_SIZE];
    MakeLightName(defaultName);
    light->Remove();
    light->world = this;
    light->SetName(defaultName);
    light->id = NewID();
    light->linked = 0;
    lights.AddHead(light);
    LinkRenderableObject(light);
    return true;
}

bool CWorldRenderable::AddPSys(CWorldObject* system)
{
    if (!system)
        return false;
    char defaultName[NAME_SIZE];
    MakePSysName(defaultName);
    system->Remove();
    system->world = this;
    system->SetName(defaultName);
    system->id = NewID();
    system->linked = 0;
    particleSystems.AddHead(system);
    LinkRenderableObject(system);
    return true;
}

void CWorldRenderable::UnlinkLight(CLight* light)
{
    if (!light)
        return;
    // Its sector's list and its portal records go too: they belong to this world.
    RemoveLightLinks(light);
    light->linked = 0;
    light->Remove();
}

void CWorldRenderable::UnlinkPSys(CWorldObject* system)
{
    if (!system)
        return;
    RemoveFromSectors(system);
    system->linked = 0;
    system->Remove();
}

void CWorldRenderable::MakeLightName(char* out) const
{
    std::snprintf(out, NAME_SIZE, "light%i", idCounter);
}

void CWorldRenderable::MakePSysName(char* out) const
{
    std::snprintf(out, NAME_SIZE, "psys%i", idCounter);
}

void CWorldRenderable::MakeFXSysName(char* out) const
{
    std::snprintf(out, NAME_SIZE, "fx%i", idCounter);
}

void CWorldRenderable::MakeBillboardName(char* out) const
{
    std::snprintf(out, NAME_SIZE, "billboard%i", idCounter);
}

void CWorldRenderable::MakeVolFogName(char* out) const
{
    std::snprintf(out, NAME_SIZE, "vfog%i", idCounter);
}

void CWorldRenderable::MakeFluidName(char* out) const
{
    std::snprintf(out, NAME_SIZE, "fluid%i", idCounter);
}

CLight* CWorldRenderable::FindLight(const char* lightName) const
{
    return static_cast<CLight*>(NamedIn(lights, lightName));
}

CWorldObject* CWorldRenderable::FindVolFog(const char* fogName) const
{
    return NamedIn(volumetricFogs, fogName);
}

CStaticMesh* CWorldRenderable::FindStaticMesh(const char* meshName) const
{
    return static_cast<CStaticMesh*>(NamedIn(staticMeshes, meshName));
}

CLight* CWorldRenderable::GetLightAt(int n) const
{
    return static_cast<CLight*>(NthOf(lights, n));
}

CWorldObject* CWorldRenderable::GetPSysAt(int n) const
{
    return NthOf(particleSystems, n);
}

CStaticMesh* CWorldRenderable::GetStaticMeshAt(int n) const
{
    return static_cast<CStaticMesh*>(NthOf(staticMeshes, n));
}

int CWorldRenderable::CountStaticMeshPolys() const
{
    int n = 0;
    for (CNode* node = staticMeshes.GetHead(); node; node = node->GetNext())
        n += static_cast<CStaticMesh*>(node)->CountPolys();
    return n;
}

// ---- Destroying

void CWorldRenderable::Discard(CWorldObject* object, int pool, bool keepWhenGivenBack)
{
    UnlinkObject(object);
    // An object goes back to the pool it came from even when w_usepool changed since; one
    // made new is deleted.
    const bool pooled = pool >= 0 && poolManager && object->poolIndex >= 0;
    if (!pooled || !keepWhenGivenBack)
        object->Reset();
    object->Remove();
    if (pooled && poolManager->GiveBack(pool, object))
        return;
    if (pooled && keepWhenGivenBack)
        object->Reset();
    delete object;
}

void CWorldRenderable::DestroyLight(CLight* light)
{
    if (!light || light->world != this)
        return;
    Discard(light, light->kind == LIGHT_POINT ? POOL_POINTLIGHTS : -1, false);
}

void CWorldRenderable::DestroyPSys(CWorldObject* system)
{
    if (!system || system->world != this)
        return;
    const RenderableFamily& f = s_families[FAMILY_PSYS];
    Discard(system, POOL_PSYS, f.fromResource && f.fromResource(system));
}

void CWorldRenderable::DestroyFXSys(CWorldObject* system)
{
    if (!system || system->world != this)
        return;
    Discard(system, POOL_FXSYS, false);
}

void CWorldRenderable::DestroyObject(CWorldObject* object)
{
    if (!object || object->world != this)
        return;
    Discard(object, -1, false);
}

bool CWorldRenderable::RemoveObject(CWorldObject* object)
{
    if (!object)
        return false;
    if (CWorld::RemoveObject(object))
        return true;
    switch (object->type)
    {
    case WorldObj_StaticMesh:
        DestroyStaticMesh(static_cast<CStaticMesh*>(object));
        return true;
    case WorldObj_Light:
        DestroyLight(static_cast<CLight*>(object));
        return true;
    case WorldObj_ParticleSystem:
        DestroyPSys(object);
        return true;
    case WorldObj_SkeletalModel:
    case WorldObj_KeyframeModel:
    case WorldObj_StaticModel:
        DestroyModel(static_cast<CModel*>(object));
        return true;
    case WorldObj_FXSystem:
        DestroyFXSys(object);
        return true;
    default:
        return false;
    }
}

void CWorldRenderable::DestroyStaticMesh(CStaticMesh* mesh)
{
    if (!mesh || mesh->world != this)
        return;
    Discard(mesh, POOL_STATICMESHES, false);
}

void CWorldRenderable::DestroySkeletalModel(CSkeletalModel* model)
{
    if (!model || model->world != this)
        return;
    Discard(model, POOL_SKELETALMODELS, true);
}

void CWorldRenderable::DestroyStaticModel(CStaticModel* model)
{
    if (!model || model->world != this)
        return;
    Discard(model, POOL_STATICMODELS, true);
}

void CWorldRenderable::DestroyModel(CModel* model)
{
    if (!model || model->world != this)
        return;
    switch (model->type)
    {
    case WorldObj_SkeletalModel:
        DestroySkeletalModel(static_cast<CSkeletalModel*>(model));
        break;
    case WorldObj_KeyframeModel:
        Discard(model, -1, false);
        break;
    case WorldObj_StaticModel:
        DestroyStaticModel(static_cast<CStaticModel*>(model));
        break;
    default:
        break;
    }
}

void CWorldRenderable::DestroyObjects()
{
    while (CNode* node = fxSystems.GetHead())
        DestroyFXSys(static_cast<CWorldObject*>(node));
    while (CNode* node = staticMeshes.GetHead())
        DestroyStaticMesh(static_cast<CStaticMesh*>(node));
    for (CList* list : {&skeletalModels, &keyframeModels, &staticModels})
        while (CNode* node = list->GetHead())
            DestroyModel(static_cast<CModel*>(node));
    while (CNode* node = particleSystems.GetHead())
        DestroyPSys(static_cast<CWorldObject*>(node));
    for (CList* list : {&billboards, &volumetricFogs, &fluids, &skies})
        while (CNode* node = list->GetHead())
            DestroyObject(static_cast<CWorldObject*>(node));
    while (CNode* node = lights.GetHead())
        DestroyLight(static_cast<CLight*>(node));
    CWorld::DestroyObjects();
}

// ---- Fog of war

bool CWorldRenderable::LoadLumps(Archive* archive, bool skip)
{
    if (!CWorld::LoadLumps(archive, skip))
        return false;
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

void CWorldRenderable::SetFogOfWarEnabled(bool value)
{
    if ((fogOfWarEnabled != 0) == value)
        return;
    if (value)
    {
        CWorldObject* fog = CreateVolFog(FOG_OF_WAR, 1, true);
        if (!fog)
            return;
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
        g_ResourceManager->DeleteLightMap(map);
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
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
    lightMaps.count = 0;
    if (restartIds)
        lightMapIdCounter = 0;
}

void CWorldRenderable::BindStaticMeshLightmaps()
{
    for (CNode* node = staticMeshes.GetHead(); node; node = node->GetNext())
    {
        auto* mesh = static_cast<CStaticMesh*>(node);
        if (mesh->GetMeshCount() <= 0)
            continue;
        CMesh* first = mesh->GetMesh(0);
        if (CLightMap* map = FindLightmap(first->lightMapId))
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

void CWorldRenderable::LightmappingChanged()
{
    for (const CList* list : {&staticMeshes, &skeletalModels, &keyframeModels, &staticModels})
        for (CNode* node = list->GetHead(); node; node = node->GetNext())
            static_cast<CMeshObject*>(node)->LightmappingChanged();
    if (CVarTrue("r_lightmapping"))
    {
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
        static_cast<CLight*>(node)->shadowMapDirty = 1;
}

void CWorldRenderable::UpdateShadowMaps()
{
    if (!CVarTrue("r_worldshadows"))
        return;
    for (CNode* node = lights.GetHead(); node; node = node->GetNext())
        static_cast<CLight*>(node)->shadowMapDirty = 1;
}

void CWorldRenderable::ReleaseShadowMaps()
{
    for (CNode* node = lights.GetHead(); node; node = node->GetNext())
        static_cast<CLight*>(node)->shadowMapDirty = 0;
}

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
    for (const CList* list : {&staticMeshes, &skeletalModels, &keyframeModels, &staticModels})
        for (CNode* node = list->GetHead(); node; node = node->GetNext())
            static_cast<CMeshObject*>(node)->LightingDetailChanged();
}
