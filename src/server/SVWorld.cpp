// The server world's objects: creation and removal, sector spaces, placement into the
// physics spaces, the path graph and the server-world-objects lump.
#include "server/SVWorld.h"

#include "common/Archive.h"
#include "common/Messages.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "physics/OdeSystem.h"
#include "server/PathNode.h"
#include "server/SVCameraObject.h"
#include "server/SVEntity.h"
#include "server/SVFluid.h"
#include "server/SVSector.h"
#include "server/SVWorldMesh.h"
#include "world/WorldLumps.h"
#include "world/WorldObjectsPoolMgr.h"

#include <cstdlib>
#include <new>
#include <strings.h>

using namespace worldlumps;

namespace
{
const char* const SOURCE = "SVWorld";
const char* const GLOBAL_SECTOR = "GlobalWorldSector";

int MaxClients()
{
    int players = 0;
    if (g_VarSystem)
        if (CVar* var = g_VarSystem->FindVar("sv_maxclients"))
            players = var->value ? std::atoi(var->value) : 0;
    return players < 0 ? 0 : players;
}

bool RemoveFromArray(CPointerArray& array, void* p)
{
    for (int i = 0; i < array.GetLength(); ++i)
    {
        if (array.Get(i) != p)
            continue;
        array.Remove(i, 1);
        return true;
    }
    return false;
}

bool IsServerMesh(const CWorldObject* object)
{
    return object->type == WorldObj_SVWorldMesh || object->type == WorldObj_SVFluid;
}
} // namespace

CSVWorld::CSVWorld(OdeSystem* physicsSystem) : physics(physicsSystem)
{
    kind = WORLD_SERVER;
    coneCount = 0;
}

CSVWorld::~CSVWorld()
{
    Clear();
}

bool CSVWorld::Init()
{
    return CWorld::Init();
}

void CSVWorld::Tick(float dt)
{
    CWorld::Tick(dt);
}

bool CSVWorld::LoadLumps(Archive* archive, bool skip)
{
    if (!CWorld::LoadLumps(archive, skip))
        return false;
    if (physics && physics->GetWorld())
        dWorldSetGravity(physics->GetWorld()->GetWorld(), gravity.x, gravity.y, gravity.z);
    return true;
}

void CSVWorld::SetGravity(const vector3& g)
{
    gravity = g;
    if (physics && physics->GetWorld())
        dWorldSetGravity(physics->GetWorld()->GetWorld(), g.x, g.y, g.z);
}

void CSVWorld::PrintStats()
{
    CWorld::PrintStats();
    const int counts[3] = {worldMeshes.GetLength(), fluids.GetLength(), pathMarkers.GetLength()};
    const char* const formats[3] = {"SVWorldMeshes : %i\n", "SVFluids : %i\n",
                                    "PathMarkers : %i\n"};
    for (int i = 0; i < 3; ++i)
    {
        LogPrintf(formats[i], counts[i]);
        ConsolePrintf(formats[i], counts[i]);
    }
}

void CSVWorld::Clear()
{
    pathMarkers.Resize(0);
    while (worldMeshes.GetLength() > 0)
        DestroyWorldMesh(GetWorldMesh(worldMeshes.GetLength() - 1));
    while (fluids.GetLength() > 0)
        DestroyFluid(GetFluid(fluids.GetLength() - 1));
    CWorld::Clear();
}

// ---- Creation and removal

CEntity* CSVWorld::CreateEntity(const char* name, bool newId)
{
    CSVEntity* entity = nullptr;
    if (UsePools())
        entity = static_cast<CSVEntity*>(poolManager->Take(POOL_SERVERENTITIES));
    if (!entity)
        entity = new (std::nothrow) CSVEntity;
    if (!entity)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    if (!entity->AllocClientFlags(MaxClients()))
    {
        if (!UsePools() || !poolManager->GiveBack(POOL_SERVERENTITIES, entity))
            delete entity;
        return nullptr;
    }
    entity->world = this;
    entity->physics = physics;
    entity->SetName(name);
    entities.AddTail(entity);
    if (newId)
        entity->id = NewID();
    return entity;
}

CSVWorldMesh* CSVWorld::CreateWorldMesh(const char* name, bool newId)
{
    CSVWorldMesh* mesh = nullptr;
    if (UsePools())
        mesh = static_cast<CSVWorldMesh*>(poolManager->Take(POOL_SERVERMESHES));
    if (!mesh)
        mesh = new (std::nothrow) CSVWorldMesh;
    if (!mesh)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    if (physics)
    {
        mesh->collideObject =
            static_cast<COdeCollideMesh*>(physics->CreateCollideObject(ODE_COLLIDE_MESH));
        if (!mesh->collideObject)
        {
            if (!UsePools() || !poolManager->GiveBack(POOL_SERVERMESHES, mesh))
                delete mesh;
            return nullptr;
        }
        mesh->collideObject->SetOwner(mesh);
    }
    mesh->physics = physics;
    mesh->SetName(name);
    mesh->world = this;
    if (!worldMeshes.Put(worldMeshes.GetLength(), mesh))
    {
        DestroyWorldMesh(mesh);
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    if (newId)
        mesh->id = NewID();
    return mesh;
}

CSVFluid* CSVWorld::CreateFluid(const char* name, bool newId)
{
    auto* fluid = new (std::nothrow) CSVFluid;
    if (!fluid)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    if (physics)
    {
        fluid->collideObject =
            static_cast<COdeCollideMesh*>(physics->CreateCollideObject(ODE_COLLIDE_MESH));
        if (!fluid->collideObject)
        {
            delete fluid;
            return nullptr;
        }
        fluid->collideObject->SetOwner(fluid);
    }
    fluid->physics = physics;
    fluid->SetName(name);
    fluid->world = this;
    if (!fluids.Put(fluids.GetLength(), fluid))
    {
        fluid->Reset();
        delete fluid;
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    if (newId)
        fluid->id = NewID();
    return fluid;
}

void CSVWorld::DestroyWorldMesh(CSVWorldMesh* mesh)
{
    if (!mesh)
        return;
    UnlinkObject(mesh);
    mesh->Reset();
    RemoveFromArray(worldMeshes, mesh);
    if (!UsePools() || !poolManager->GiveBack(POOL_SERVERMESHES, mesh))
        delete mesh;
}

void CSVWorld::DestroyFluid(CSVFluid* fluid)
{
    if (!fluid)
        return;
    UnlinkObject(fluid);
    fluid->Reset();
    RemoveFromArray(fluids, fluid);
    delete fluid;
}

bool CSVWorld::RemoveObject(CWorldObject* object)
{
    if (CWorld::RemoveObject(object))
        return true;
    if (!object)
        return false;
    if (object->type == WorldObj_SVWorldMesh)
    {
        DestroyWorldMesh(static_cast<CSVWorldMesh*>(object));
        return true;
    }
    if (object->type == WorldObj_SVFluid)
    {
        DestroyFluid(static_cast<CSVFluid*>(object));
        return true;
    }
    return false;
}

CSector* CSVWorld::CreateSector(const char* name)
{
    if (FindSector(name))
        return nullptr;
    auto* sector = new (std::nothrow) CSVSector;
    if (!sector)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    if (physics)
    {
        sector->space = physics->CreateCollideSpace(ODE_SPACE_HASH);
        if (!sector->space)
        {
            delete sector;
            return nullptr;
        }
        sector->space->SetCategoryBits(CSVSector::SPACE_CATEGORY_BITS);
        sector->physics = physics;
    }
    sector->SetName(name);
    if (!sectors.Put(sectors.GetLength(), sector))
    {
        delete sector;
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    return sector;
}

CSVCameraObject* CSVWorld::CreateSVCameraObject(const char* name, bool newId)
{
    if (FindCameraObject(name))
        return nullptr;
    auto* object = new (std::nothrow) CSVCameraObject;
    if (!object || !cameraObjects.Put(cameraObjects.GetLength(), object))
    {
        delete object;
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    object->world = this;
    object->physics = physics;
    object->SetName(name);
    if (newId)
        object->id = NewID();
    return object;
}

CWorldObject* CSVWorld::GetObjectById(int objectId) const
{
    if (CWorldObject* object = CWorld::GetObjectById(objectId))
        return object;
    for (int i = 0; i < fluids.GetLength(); ++i)
        if (GetFluid(i)->id == objectId)
            return GetFluid(i);
    for (int i = 0; i < worldMeshes.GetLength(); ++i)
        if (GetWorldMesh(i)->id == objectId)
            return GetWorldMesh(i);
    return nullptr;
}

// ---- Linking

CSector* CSVWorld::GlobalSector() const
{
    return FindSector(GLOBAL_SECTOR);
}

bool CSVWorld::AddToSectorSpace(CSVWorldMesh* mesh)
{
    auto* sector = static_cast<CSVSector*>(FindSector(mesh->GetSectorName()));
    if (mesh->collideObject && sector && sector->space)
        sector->space->Add(mesh->collideObject);
    lastWalkedPortal = nullptr;
    collector.Reset();
    InsertIntoSectors(mesh, sector);
    collector.Reset();
    return true;
}

bool CSVWorld::LinkObject(CWorldObject* object, bool relink)
{
    if (CWorld::LinkObject(object, relink))
        return true;
    if (!object || !IsServerMesh(object))
        return false;
    AddToSectorSpace(static_cast<CSVWorldMesh*>(object));
    object->linked = 1;
    object->lastPlacedPosition = object->GetWorldPosition();
    return true;
}

bool CSVWorld::UnlinkObject(CWorldObject* object)
{
    if (CWorld::UnlinkObject(object))
        return true;
    if (!object || !IsServerMesh(object))
        return false;
    auto* mesh = static_cast<CSVWorldMesh*>(object);
    if (mesh->collideObject)
        if (COdeCollideSpace* space = mesh->collideObject->GetSpace())
            space->Remove(mesh->collideObject);
    RemoveFromSectors(mesh);
    mesh->linked = 0;
    return true;
}

bool CSVWorld::RelinkObject(CWorldObject* object, bool force)
{
    return CWorld::RelinkObject(object, force);
}

void CSVWorld::RelinkEntity(CWorldObject* object)
{
    UpdateObjectSectors(object);
}

void CSVWorld::UpdateObjectPlacement(CWorldObject* object)
{
    if (auto* entity = dynamic_cast<CSVEntity*>(object))
    {
        if (entity->body && entity->body->body)
        {
            const vector3 p = entity->GetWorldPosition();
            const quaternion& q = entity->rotation;
            const dReal wxyz[4] = {q.w, q.x, q.y, q.z};
            dBodySetPosition(entity->body->body, p.x, p.y, p.z);
            dBodySetQuaternion(entity->body->body, wxyz);
        }
        entity->PlaceCollideObject();
        if (entity->collideObject)
        {
            COdeCollideSpace* space = nullptr;
            if (entity->globalSpace)
                space = physics ? physics->GetRootSpace() : nullptr;
            else if (auto* sector = static_cast<CSVSector*>(GlobalSector()))
                space = sector->space;
            if (space)
                space->Add(entity->collideObject);
        }
        if (entity->pathMarker)
            LinkPathMarker(entity);
    }
    CWorld::UpdateObjectPlacement(object);
}

void CSVWorld::RemoveEntity(CWorldObject* object)
{
    if (auto* entity = dynamic_cast<CSVEntity*>(object))
    {
        if (entity->collideObject)
            if (COdeCollideSpace* space = entity->collideObject->GetSpace())
                space->Remove(entity->collideObject);
        RemovePathMarker(entity);
    }
    CWorld::RemoveEntity(object);
}

namespace
{
// Whether the space holds a member other than world geometry: the world's meshes and
// fluids never collide with each other.
bool HoldsMovingGeometry(COdeCollideSpace* space)
{
    dSpaceID s = space->GetSpace();
    const int count = s ? dSpaceGetNumGeoms(s) : 0;
    for (int i = 0; i < count; ++i)
        if (!(dGeomGetCategoryBits(dSpaceGetGeom(s, i)) & CSVWorldMesh::CATEGORY_BITS))
            return true;
    return false;
}
} // namespace

void CSVWorld::CollideSectorSpaces()
{
    OdeCollideReport* report = physics ? physics->GetReport() : nullptr;
    if (!report)
        return;
    // A sector's space does not collide its members among themselves when the root pass
    // meets it, so the entities placed in it would never meet its meshes or each other.
    for (int i = 0; i < sectors.GetLength(); ++i)
    {
        auto* sector = static_cast<CSVSector*>(GetSector(i));
        if (sector->space && HoldsMovingGeometry(sector->space))
            report->CollideSpace(sector->space);
    }
}

// ---- Path graph

void CSVWorld::LinkPathMarker(CSVEntity* entity)
{
    if (!entity->pathMarker || !entity->pathNode)
        return;
    for (int i = 0; i < pathMarkers.GetLength(); ++i)
        if (pathMarkers.Get(i) == entity)
            return;
    const vector3 p = entity->GetWorldPosition();
    const float rangeSq = PATH_MARKER_RANGE * PATH_MARKER_RANGE;
    for (int i = 0; i < pathMarkers.GetLength(); ++i)
    {
        CSVEntity* other = GetPathMarker(i);
        const vector3 q = other->GetWorldPosition();
        if ((q - p).len_squared() > rangeSq)
            continue;
        if (!SweepClear(p, q, 1.0f, 1.0f, 1.0f, false, true, other))
            continue;
        entity->pathNode->AddLink(other->pathNode);
        other->pathNode->AddLink(entity->pathNode);
    }
    pathMarkers.Put(pathMarkers.GetLength(), entity);
}

void CSVWorld::RemovePathMarker(CSVEntity* entity)
{
    for (int i = 0; i < pathMarkers.GetLength(); ++i)
    {
        if (pathMarkers.Get(i) != entity)
            continue;
        if (CPathNode* node = entity->pathNode)
        {
            for (int l = 0; l < node->links.count; ++l)
                node->links[l]->RemoveLink(node);
            node->links.Clear();
        }
        pathMarkers.Remove(i, 1);
        return;
    }
}

// ---- Lumps

bool CSVWorld::LoadEntitiesLump(Archive* archive, int type, int size)
{
    if (type != LUMP_CLENTITIES)
        return CWorld::LoadEntitiesLump(archive, type, size);
    // The client's own entities are not the server's: passed over by their size.
    CStoreBuffer unused;
    int32_t count = 0;
    return BeginCountedLump(archive, type, size, true, unused, count) == 0;
}

bool CSVWorld::LoadOtherLump(Archive* archive, int type, int size, bool skip)
{
    if (type == LUMP_SVWORLDOBJECTS)
        return ReadServerWorldObjectsLump(archive, size, skip);
    return CWorld::LoadOtherLump(archive, type, size, skip);
}

bool CSVWorld::ReadServerWorldObjectsLump(Archive* archive, int size, bool skip)
{
    CStoreBuffer buffer;
    int32_t count = 0;
    int begun = BeginCountedLump(archive, LUMP_SVWORLDOBJECTS, size, skip, buffer, count);
    if (begun <= 0)
        return begun == 0;
    // Every entry takes bytes, so a count beyond the bytes left cannot be met.
    if (count < 0 || count > buffer.GetRemaining())
    {
        Report(WordsOf(LUMP_SVWORLDOBJECTS).count);
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        if (!EntryFollows(buffer, LUMP_SVWORLDOBJECTS))
            return false;
        char name[NAME_SIZE] = {};
        ReadName(buffer, name);
        int32_t objectType = 0;
        if (!buffer.ReadLong(objectType))
        {
            ReportName("Failed to load server world object '%s'\n", name);
            return false;
        }
        CSVWorldMesh* object = nullptr;
        if (objectType == WorldObj_SVWorldMesh)
            object = CreateWorldMesh(name, false);
        else
            object = CreateFluid(name, false);
        if (!object)
        {
            ReportName("Failed to create server world object '%s'\n", name);
            return false;
        }
        if (!object->Load(&buffer))
        {
            ReportName("Failed to load server world object '%s'\n", name);
            return false;
        }
        LinkObject(object, false);
    }
    return true;
}
