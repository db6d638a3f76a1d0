// The renderable world's making and destroying of its kinds: from the owner's pools
// while w_usepool reads non-zero, else new; each kind's reset and give-back rules.
#include "world/WorldRenderable.h"

#include "common/Messages.h"
#include "common/ResourceManager.h"
#include "misc/ModelResource.h"
#include "world/Billboard.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/Model.h"
#include "world/SkeletalModel.h"
#include "world/WorldObjectsPoolMgr.h"

#include <cstdio>
#include <new>
#include <strings.h>

namespace
{
// Passed to FatalError with the line number to tell where memory ran out.
const char* const SOURCE = "WorldRenderable";

// Counts from 0 along the list, so the cost grows with n. A negative n or one past the end gives
// null: in a list of 3, the valid values are 0 to 2.
CWorldObject* NthOf(const CList& list, int n)
{
    int i = 0;
    for (CNode* node = list.GetHead(); node; node = node->GetNext(), ++i)
        if (i == n)
            return static_cast<CWorldObject*>(node);
    return nullptr;
}
} // namespace

// ---- Making

void CWorldRenderable::Adopt(CWorldObject* object, const char* objectName, CList& list, bool newId,
                             bool pick)
{
    // The last step shared by the make functions, run once the object is ready for use. From here
    // on the world owns it, and the destroy functions accept it because its world pointer matches.
    object->world = this;
    object->SetName(objectName);
    // A node can sit in one list at a time, so it leaves any list it is still on before joining
    // this one.
    object->Remove();
    list.AddTail(object);
    if (pick)
        object->CreatePickHandle();
    // Loading passes false, which leaves the id untouched here; objects made at run time pass true
    // and draw a fresh one.
    if (newId)
        object->id = NewID();
}

CStaticMesh* CWorldRenderable::CreateStaticMesh(const char* meshName, bool newId)
{
    // Names of static meshes are unique. A taken name gives null without a fatal error, so callers
    // must be ready for null even when memory is plentiful.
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
    // The setting serves one object and is then cleared: set to 1, it marks this mesh with 1, and
    // the next mesh gets 0.
    mesh->cpuShadowVolume = forceCpuShadowVolume;
    forceCpuShadowVolume = 0;
    return mesh;
}

// Takes in a mesh that was made elsewhere and keeps its name. A refused mesh is left unchanged and
// stays with the caller. A mesh already in this world's list is refused too, because the search
// finds its own name.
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
    // Cleared before the link call below, so that a mark left from earlier use does not pass for a
    // link into this world.
    mesh->linked = 0;
    staticMeshes.AddHead(mesh);
    LinkRenderableObject(mesh);
    return true;
}

// Gets the resource for the model's kind and lets the model build itself from it. On false the
// model is left for MakeModel to reset and dispose of.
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
        // The static case alone uses up forceCpuShadowVolume: it is passed to the loader, copied
        // to the model and then cleared, in that order. Skeletal and keyframe models leave it
        // waiting for the next static model or static mesh.
        found = g_ResourceManager->LoadStaticModel(nullptr, modelName, forceCpuShadowVolume);
        model->cpuShadowVolume = forceCpuShadowVolume;
        forceCpuShadowVolume = 0;
        break;
    }
    // The cast gives null both when nothing was found and when the resource is of another class.
    // In the second case found still holds a reference, which has to be released here.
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
    // Keyframe models have no pool, so they get -1 and are made with new whatever UsePools says.
    const int pool = modelKind == WorldObj_SkeletalModel ? POOL_SKELETALMODELS
                     : modelKind == WorldObj_StaticModel ? POOL_STATICMODELS
                                                         : -1;
    const bool pooled = pool >= 0 && UsePools();
    CModel* model = nullptr;
    // Asking by name lets the pool hand back a model that was returned with its resource, which
    // saves loading it again.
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
        // Skipped for a pooled model whose resetFlag is 0 and whose resource is still set. A newly
        // made model without a resource comes through here.
        if (!LoadModelResource(model, modelKind, modelName))
        {
            model->Reset();
            // GiveBack is tried only for a model that came from a pool. If the pool turns it down,
            // or there is none, the model is deleted, so it has exactly one end.
            if (!(pooled && poolManager->GiveBack(pool, model)))
                delete model;
            return nullptr;
        }
    }
    // Marks the model as holding content. Were it left set, the next taker of this model would
    // load the resource again.
    model->resetFlag = 0;
    CList& list = modelKind == WorldObj_SkeletalModel ? skeletalModels
                  : modelKind == WorldObj_StaticModel ? staticModels
                                                      : keyframeModels;
    Adopt(model, modelName, list, newId, false);
    return model;
}

// The downcast holds because MakeModel takes from the pool of this kind or makes this very class.
// The static and keyframe versions rest on the same rule.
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

// Only point lights are pooled, and DestroyLight follows the same split. An unknown kind returns
// null with no fatal error, since the number can come straight from a stored lump.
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
    // The material is loaded before Adopt, so on failure the billboard is on no list and has no
    // pick handle, and a reset and delete are enough.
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
    const RenderableFamily& f = GetFamily(family);
    // Without an installed create function the family does not exist here, and making its objects
    // quietly gives null.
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
    // The prepare function is optional. It runs before Adopt, so an object that fails can be
    // deleted without being unlinked from the world.
    if (f.prepare && !f.prepare(object, 0))
    {
        object->Reset();
        delete object;
        return nullptr;
    }
    // Skies are the one family made here without a pick handle.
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

// With byName true, a pooled system may come back with its content intact and is then used as it
// is; with byName false, the system is prepared from scratch.
CWorldObject* CWorldRenderable::CreatePSys(const char* systemName, int maxParticles, bool newId,
                                           bool byName)
{
    const RenderableFamily& f = GetFamily(FAMILY_PSYS);
    if (!f.create)
        return nullptr;
    // Remembered once, so that the failure path below gives the system back to the same place it
    // was taken from.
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
    // Three cases: by name with resetFlag 0, nothing is prepared and the content is kept; by name
    // with it set, the system is prepared; not by name, it is prepared in any case, after a reset
    // if it still held content.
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
        // The pick handle is made only together with the preparation. A reused system skips this
        // step, and for that reason Adopt is called with pick false below.
        system->CreatePickHandle();
    }
    system->resetFlag = 0;
    Adopt(system, systemName, particleSystems, newId, false);
    return system;
}

CWorldObject* CWorldRenderable::CreateFXSys(const char* systemName, bool newId)
{
    const RenderableFamily& f = GetFamily(FAMILY_FXSYS);
    if (!f.create)
        return nullptr;
    // Neither a prepare call nor a resetFlag check takes place here: a pooled FX system was reset
    // by DestroyFXSys before it went back.
    CWorldObject* system = UsePools() ? poolManager->Take(POOL_FXSYS) : f.create(0);
    if (!system)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    Adopt(system, systemName, fxSystems, newId, true);
    return system;
}

// The light's old name is overwritten. Remove only takes it off its list, so a light that comes
// from another world should first go through that world's UnlinkLight, which also drops its sector
// and portal links.
bool CWorldRenderable::AddLight(CLight* light)
{
    if (!light)
        return false;
    char defaultName[NAME_SIZE];
    // The name is built from idCounter before NewID is called below; swapping the two could change
    // the number in the name.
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

// Follows the same steps as AddLight, with the matching release in UnlinkPSys. New systems go to
// the head of the list, so GetPSysAt(0) finds the one added last, until another is put in front.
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

// Takes the light out of the world without deleting it, so the caller has to keep hold of it. The
// world pointer is not cleared here; AddLight of the next world overwrites it.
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
    // The sector entries go first, while the system is still a member of this world.
    RemoveFromSectors(system);
    system->linked = 0;
    system->Remove();
}

// The buffer must have room for NAME_SIZE characters; a longer name is cut. With idCounter at 12
// the result is light12. The counter does not move here, so two calls without a NewID between them
// give the same name. The other name makers work alike.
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

// Also the test for duplicates in CreateStaticMesh and RegisterStaticMesh, so both depend on how
// it compares names.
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

// Adds up the meshes afresh on each call; an empty list gives 0.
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
    // Unlinking comes before any reset, while the object still has the data that tells where it is
    // linked.
    UnlinkObject(object);
    // An object goes back to the pool it came from even when w_usepool changed since; one
    // made new is deleted.
    const bool pooled = pool >= 0 && poolManager && object->poolIndex >= 0;
    // The reset is put off only for a pooled object that is to keep its content, so that a later
    // take by name can use it without loading.
    if (!pooled || !keepWhenGivenBack)
        object->Reset();
    object->Remove();
    // Once the pool has accepted the object it must not be touched again here. A refusal falls
    // through to the delete.
    if (pooled && poolManager->GiveBack(pool, object))
        return;
    // Makes up for the reset put off above when the pool refused the object. With it, each path
    // that ends in delete has reset the object exactly once.
    if (pooled && keepWhenGivenBack)
        object->Reset();
    delete object;
}

void CWorldRenderable::DestroyLight(CLight* light)
{
    // A light of another world is left alone, because its links and its list belong there. The
    // other destroy functions keep the same rule.
    if (!light || light->world != this)
        return;
    Discard(light, light->kind == LIGHT_POINT ? POOL_POINTLIGHTS : -1, false);
}

void CWorldRenderable::DestroyPSys(CWorldObject* system)
{
    if (!system || system->world != this)
        return;
    const RenderableFamily& f = GetFamily(FAMILY_PSYS);
    // Only a system made from a resource keeps its content in the pool, where CreatePSys can find
    // it by name. Without an installed fromResource function, the system is reset before it goes
    // back.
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
    // For kinds that have no pool: billboards, fogs, fluids and skies end here and are deleted.
    Discard(object, -1, false);
}

bool CWorldRenderable::RemoveObject(CWorldObject* object)
{
    if (!object)
        return false;
    // The base class gets the first try; the switch handles only what it did not take. A type
    // without a case gives false, and the object is left as it was.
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
    // Static meshes go back reset, never with their content, because CreateStaticMesh takes any
    // mesh from the pool without asking for a name.
    Discard(mesh, POOL_STATICMESHES, false);
}

void CWorldRenderable::DestroySkeletalModel(CSkeletalModel* model)
{
    if (!model || model->world != this)
        return;
    // A pooled model is kept without a reset: what hung on it must not follow it into
    // its next use.
    model->ReleaseBoneControllers();
    Discard(model, POOL_SKELETALMODELS, true);
}

void CWorldRenderable::DestroyStaticModel(CStaticModel* model)
{
    if (!model || model->world != this)
        return;
    // Kept with its resource in the pool, so that MakeModel can find it again by name and skip the
    // load.
    Discard(model, POOL_STATICMODELS, true);
}

// Callers that hold only a CModel should come through here: skeletal models then release their
// bone controllers, and the pooled kinds find their own pool.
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
    // Each list is emptied through its kind's destroy; an object that destroy refuses (its
    // world is another one) is only unlinked, so the emptying always ends.
    auto empty = [](CList& list, auto destroy)
    {
        // The head is fetched anew each round, because the destroy call takes the node off the
        // list and may free it.
        while (CNode* node = list.GetHead())
        {
            destroy(node);
            // The node may already be deleted, so its address is only compared. It is used again
            // just when it is still the head, which means that the destroy call refused it.
            if (list.GetHead() == node)
                node->Remove();
        }
    };
    // FX systems go first, while the objects of their stages, which sit in the lists emptied
    // further down, still exist.
    empty(fxSystems, [this](CNode* n) { DestroyFXSys(static_cast<CWorldObject*>(n)); });
    empty(staticMeshes, [this](CNode* n) { DestroyStaticMesh(static_cast<CStaticMesh*>(n)); });
    for (CList* list : {&skeletalModels, &keyframeModels, &staticModels})
        empty(*list, [this](CNode* n) { DestroyModel(static_cast<CModel*>(n)); });
    empty(particleSystems, [this](CNode* n) { DestroyPSys(static_cast<CWorldObject*>(n)); });
    for (CList* list : {&billboards, &volumetricFogs, &fluids, &skies})
        empty(*list, [this](CNode* n) { DestroyObject(static_cast<CWorldObject*>(n)); });
    // Lights are the last of this class's kinds to go, after the meshes and models.
    empty(lights, [this](CNode* n) { DestroyLight(static_cast<CLight*>(n)); });
    // The base class clears its own objects once the lists of this class are empty.
    CWorld::DestroyObjects();
}
