// The server's operations for the game script: the entities it makes (creation in a
// free index or a client's own, destruction told to the clients unless server-only,
// recycling, insertion with the first state in the baseline), reachability and sight
// between them, the client slots' settings, game messages and spawned effects.
#include "server/Server.h"

#include "common/ObjectStates.h"
#include "network/NetProtocol.h"
#include "physics/CollideContact.h"
#include "physics/OdeCollideObject.h"
#include "physics/OdeCollideReport.h"
#include "script/ScriptSubsystem.h"
#include "server/SVCameraObject.h"
#include "server/SVClient.h"
#include "server/SVEntity.h"
#include "server/SVWorld.h"
#include "server/SVWorldMesh.h"
#include "shared/segment.h"
#include "server/ServerScriptContext.h"

#include <cstdio>

namespace
{
// A new entity's box before the script sizes it.
constexpr float NEW_ENTITY_EXTENT = 10.0f;

// Shared by both creation paths. The caller must already hold a free index, since this writes the
// table slot without looking at what is there.
void SetUpNewEntity(CWorld& world, CEntity& entity, int index, const char* className)
{
    entity.entityIndex = index;
    entity.SetClassName(className);
    entity.boundsMin = vector3(-NEW_ENTITY_EXTENT, -NEW_ENTITY_EXTENT, -NEW_ENTITY_EXTENT);
    entity.boundsMax = vector3(NEW_ENTITY_EXTENT, NEW_ENTITY_EXTENT, NEW_ENTITY_EXTENT);
    // Indexes start at 1 and table slots at 0, so entity 1 goes in slot 0; this leaves 0 free to
    // mean no entity.
    world.SetEntitySlot(index - 1, &entity);
}

// The entity comes back named but without an index; until SetUpNewEntity gives it one, GetSVEntity
// cannot find it.
CEntity* MakeEntity(CWorld& world)
{
    char name[CWorld::NAME_SIZE];
    world.MakeEntityName(name);
    return world.CreateEntity(name, true);
}
} // namespace

// The cast keeps a null as null, so callers test the result to learn that an index holds no
// entity.
CSVEntity* CServer::GetSVEntity(int index) const
{
    // The server world makes only server entities.
    return static_cast<CSVEntity*>(GetEntity(index));
}

// Returns the new index, or 0 when there is no world, no class name, no entity or no free index.
int CServer::EntCreate(const char* className)
{
    if (!world || !className)
        return 0;
    CEntity* entity = MakeEntity(*world);
    if (!entity)
        return 0;
    const int index = world->FindFreeEntityId();
    if (index == 0)
    {
        // No index would reach it: it must not stay in the world unseen.
        world->DestroyEntity(entity);
        return 0;
    }
    SetUpNewEntity(*world, *entity, index, className);
    return index;
}

// The entity takes the client's own id as its index. PrecacheEnts relies on that match: it marks
// such an entity as known to its client without sending a creation for it.
bool CServer::EntCreateClient(int clientId, const char* className)
{
    // An occupied index would lose its entity from the table while it stays listed.
    if (!world || !className || clientId < 1 || clientId > CWorld::MAX_ENTITIES ||
        world->GetEntityByIndex(clientId))
        return false;
    CEntity* entity = MakeEntity(*world);
    if (!entity)
        return false;
    SetUpNewEntity(*world, *entity, clientId, className);
    return true;
}

// The type is read and the report made while the entity still exists. Server-only entities go
// unreported because PrecacheEnts never offers them to a client.
void CServer::EntDestroy(int index)
{
    CSVEntity* entity = GetSVEntity(index);
    if (!entity)
        return;
    if (entity->clsvType != EntCLSV_ServerOnly)
        ReportDestroyedEntity(index);
    world->DestroyEntityByIndex(index);
}

// Only the flag is set here; the entity stays in the world and keeps its index.
bool CServer::EntRecycle(int index)
{
    CSVEntity* entity = GetSVEntity(index);
    if (!entity)
        return false;
    entity->SetRecycled(true);
    return true;
}

// The baseline states allocated here are what PrecacheEnts looks up: an entity without them is
// skipped for other clients. True means the script call went through; a false after the link does
// not unlink the entity.
bool CServer::EntInsertIntoWorld(int index, bool globalSpace)
{
    CSVEntity* entity = GetSVEntity(index);
    if (!entity)
        return false;
    entity->globalSpace = globalSpace;
    world->LinkObject(entity, false);
    CObjectStates* states = frames.baseline.AllocStates(index);
    if (!states)
        return false;
    // The script call takes no states as an argument, so they are handed over through this shared
    // buffer. It is set just before the call and cleared whatever the result, so a later call does
    // not find this entity's states there.
    SetServerScriptStateBuffer(states);
    // A non-zero script index chooses the function as well as the argument: entity 40 with script
    // index 7 calls the ByIndex form with 7, and with script index 0 it calls the plain form with
    // 40.
    const bool byScriptIndex = entity->scriptEntityIndex != 0;
    CScriptCall call(byScriptIndex ? "GameServer_GetEntityStateByIndex"
                                   : "GameServer_GetEntityState",
                     SCRIPTARG_NONE);
    call.AddArg(CScriptArg(byScriptIndex ? int(entity->scriptEntityIndex) : index));
    const bool ok = g_ScriptSubsystem && g_ScriptSubsystem->CallFunction(call);
    SetServerScriptStateBuffer(nullptr);
    return ok;
}

// ---- Reachability and sight ----------------------------------------------------------

namespace
{
CSVWorld* ServerWorld(CWorld* world)
{
    return static_cast<CSVWorld*>(world);
}
} // namespace

// The test uses the entity's own radius, unlike EntEntityReachable, which passes 0. An index
// without an entity gives false, as in the other tests here.
bool CServer::EntPointReachable(int index, const vector3& point, bool entities, bool worldMeshes)
{
    CSVEntity* entity = GetSVEntity(index);
    return entity && ServerWorld(world)->PointReachable(entity, point, entity->radius, true,
                                                        entities, worldMeshes);
}

// Only the entity's position goes into this sweep; neither the entity nor its radius is passed.
bool CServer::EntPointReachableSimple(int index, const vector3& point, bool entities,
                                      bool worldMeshes)
{
    CSVEntity* entity = GetSVEntity(index);
    return entity && ServerWorld(world)->SweepClearSimple(entity->GetWorldPosition(), point,
                                                          entities, worldMeshes);
}

bool CServer::EntEntitiesInSameSector(int index, int other)
{
    CSVEntity* a = GetSVEntity(index);
    CSVEntity* b = GetSVEntity(other);
    return a && b && ServerWorld(world)->SameSector(a, b);
}

// Entities in different sectors are refused before any path is tested.
bool CServer::EntEntityReachable(int index, int target, bool entities, bool worldMeshes)
{
    CSVEntity* a = GetSVEntity(index);
    CSVEntity* b = GetSVEntity(target);
    if (!a || !b || !ServerWorld(world)->SameSector(a, b))
        return false;
    // The target's feet, raised to the mover's middle.
    vector3 point = b->GetWorldPosition();
    // Positions count as the middle of the body. With the target at y 100 and height 80, its feet
    // are at 60; a mover of height 40 then aims at 80.
    point.y = point.y - b->height / 2.0f + a->height / 2.0f;
    return ServerWorld(world)->PointReachable(a, point, 0.0f, false, entities, worldMeshes);
}

// The sector test comes first, so the sight test is not run for a pair in different sectors.
bool CServer::EntLineOfSightTo(int index, int target, bool threeLines)
{
    CSVEntity* a = GetSVEntity(index);
    CSVEntity* b = GetSVEntity(target);
    return a && b && ServerWorld(world)->SameSector(a, b) &&
           ServerWorld(world)->EntityVisible(a, b, threeLines);
}

bool CServer::EntCanSee(int index, int target, float minCosine, bool threeLines)
{
    CSVEntity* a = GetSVEntity(index);
    CSVEntity* b = GetSVEntity(target);
    return a && b && ServerWorld(world)->SameSector(a, b) &&
           ServerWorld(world)->EntityInView(a, b, minCosine, threeLines);
}

// Returns a count, 0 when the index has no entity. The direction is passed on as a non-const
// reference, so callers should not count on it staying unchanged.
int CServer::ConeCollectEntities(int index, vector3& direction, float range, float angle)
{
    CSVEntity* entity = GetSVEntity(index);
    return entity ? ServerWorld(world)->ConeCollectEntities(entity, direction, range, angle) : 0;
}

// Valid positions run from 0 to the count less one; with three entries, 3 gives 0, which is no
// entity's index.
int CServer::ConeCollectGetEntityAt(int i) const
{
    const CSVWorld* w = static_cast<const CSVWorld*>(world);
    if (!w || i < 0 || i >= w->GetConeCount())
        return 0;
    return w->GetConeEntry(i);
}

// Finds the material by casting a short segment through the contact and looking up the triangle it
// hits. The result is -1 when no world mesh with materials is involved or no triangle is hit.
int CServer::GetContactMaterialType(const OdeCollidePair& pair, const CCollideContact& contact)
{
    constexpr unsigned WORLD_CATEGORY = 0x2;
    const CSVWorldMesh* mesh = nullptr;
    for (const COdeCollideObject* object : {pair.object1, pair.object2})
        if (object && (object->GetCategoryBits() & WORLD_CATEGORY))
        {
            // The owner may be of another type, in which case the cast gives null and the result
            // is -1. The search stops at the first world object either way.
            mesh = dynamic_cast<const CSVWorldMesh*>(object->GetOwner());
            break;
        }
    if (!mesh || !mesh->materials || !mesh->hasMaterials)
        return -1;
    // The segment starts off the surface and crosses it, as one starting exactly at the contact
    // could miss through rounding. With a contact at y 10 and an upward unit normal, it runs from
    // 13 down to 7.
    const CSegment segment(contact.contact + contact.normal * 3.0f,
                           contact.contact - contact.normal * 3.0f);
    float t = 0.0f;
    const int triangle = mesh->IntersectSegment(segment, t, true);
    return triangle < 0 ? -1 : mesh->materials[triangle];
}

// ---- Client slots and messages -------------------------------------------------------

CSVClient* CServer::FindClientSlot(int clientId) const
{
    // Zero is never a client here; PrintGameMsgString uses it to address everyone.
    if (clientId == 0)
        return nullptr;
    // The state is tested along with the id, so an id left in a free slot does not match.
    for (int i = 0; i < clientCount; ++i)
        if (clients[i].state != CSVClient::STATE_FREE && clients[i].clientId == clientId)
            return &clients[i];
    return nullptr;
}

namespace
{
// Text too long for the field is cut and still terminated: a size of 16 keeps 15 characters.
void CopySlotText(char* out, int size, const char* text)
{
    std::snprintf(out, size_t(size), "%s", text);
}
} // namespace

// A null text or unknown client leaves everything as it was. The sizeof gives the true limit only
// while the field is an array; a pointer there would cut names to a few bytes.
void CServer::ClientSetName(int clientId, const char* text)
{
    if (CSVClient* slot = FindClientSlot(clientId); slot && text)
        CopySlotText(slot->name, sizeof(slot->name), text);
}

void CServer::ClientSetClass(int clientId, const char* text)
{
    if (CSVClient* slot = FindClientSlot(clientId); slot && text)
        CopySlotText(slot->className, sizeof(slot->className), text);
}

void CServer::ClientSetModel(int clientId, const char* text)
{
    if (CSVClient* slot = FindClientSlot(clientId); slot && text)
        CopySlotText(slot->modelName, sizeof(slot->modelName), text);
}

// The pointer leads into the slot itself, so a later ClientSetClass changes the text behind it.
const char* CServer::ClientGetClass(int clientId) const
{
    const CSVClient* slot = FindClientSlot(clientId);
    return slot ? slot->className : "";
}

void CServer::ClientSetLookUpDownAutoCenter(int clientId, bool flag)
{
    if (CSVClient* slot = FindClientSlot(clientId))
        slot->lookAutoCentre = flag;
}

bool CServer::ClientGetLookUpDownAutoCenter(int clientId) const
{
    const CSVClient* slot = FindClientSlot(clientId);
    return slot && slot->lookAutoCentre;
}

// -1 means no such client, while 0 is a client with an empty message. ClientScriptMessage clears
// this buffer before each new block, so the length covers the latest one only.
int CServer::ClientGetScriptMsgInLen(int clientId) const
{
    const CSVClient* slot = FindClientSlot(clientId);
    return slot ? slot->scriptIn.GetLength() : -1;
}

int CServer::ClientGetScriptMsgOutLen(int clientId) const
{
    const CSVClient* slot = FindClientSlot(clientId);
    return slot ? slot->scriptOut.GetLength() : -1;
}

// Asking again for a client that has a camera returns the same object. The camera object and its
// camera are made under one name, and the slot is linked only once both exist.
CSVCameraObject* CServer::CLCamCreate(int clientId)
{
    CSVClient* slot = FindClientSlot(clientId);
    if (!slot || !world)
        return nullptr;
    if (slot->camera)
        return slot->camera;
    char name[CWorld::NAME_SIZE];
    world->MakeCameraObjectName(name);
    CSVCameraObject* object = ServerWorld(world)->CreateSVCameraObject(name, true);
    if (!object)
        return nullptr;
    CCamera* camera = world->CreateCamera(name);
    // The object made above is taken back, so a failure leaves no half-built pair and the slot
    // still has no camera.
    if (!camera)
    {
        world->DestroyCameraObject(object);
        return nullptr;
    }
    object->camera = camera;
    object->clientId = clientId;
    slot->camera = object;
    return object;
}

void CServer::CLCamDestroy(int clientId)
{
    CSVClient* slot = FindClientSlot(clientId);
    if (!slot || !slot->camera)
        return;
    if (world)
        world->DestroyCameraObject(slot->camera);
    // Cleared even without a world, so GetClientCamera cannot hand out the old pointer and
    // CLCamCreate can make a new one.
    slot->camera = nullptr;
}

CSVCameraObject* CServer::GetClientCamera(int clientId) const
{
    const CSVClient* slot = FindClientSlot(clientId);
    return slot ? slot->camera : nullptr;
}

// Client id 0 sends to every spawned client, any other id to that one alone. The value travels as
// a single byte.
bool CServer::PrintGameMsgString(int clientId, const char* text, int value)
{
    if (!text)
        return false;
    NetworkMessage message;
    if (!message.Alloc(NET_PACKET_SIZE))
        return false;
    if (!message.WriteByte(SVC_GAMEMESSAGE) || !message.WriteString(text) ||
        !message.WriteByte(value))
        return false;
    bool any = false;
    bool refused = false;
    for (int i = 0; i < clientCount; ++i)
    {
        CSVClient& slot = clients[i];
        // The comparison relies on the order of the states: those below spawned are passed over.
        if (slot.state < CSVClient::STATE_SPAWNED || (clientId != 0 && slot.clientId != clientId))
            continue;
        any = true;
        const bool taken = slot.channel.AddUnreliable(&message);
        if (clientId != 0)
            return taken;
        // One refusal does not stop the rest: if one of three clients refuses, the other two still
        // get the message, but the result is false.
        refused |= !taken;
    }
    // With nobody spawned to receive it, the message also counts as not sent.
    return any && !refused;
}

// Goes to all spawned clients as an unreliable message, and a refusal is not reported back to the
// caller.
void CServer::SpawnEffect(int kind, float x, float y, float z, float a, int b, float c)
{
    NetworkMessage message;
    if (!message.Alloc(NET_PACKET_SIZE))
        return;
    // The order and width of these writes are the wire format, so a change here needs the same
    // change where the client reads it.
    message.WriteByte(SVC_SPAWNEFFECT);
    message.WriteByte(kind);
    message.WriteFloat(x);
    message.WriteFloat(y);
    message.WriteFloat(z);
    message.WriteFloat(a);
    message.WriteLong(b);
    message.WriteFloat(c);
    for (int i = 0; i < clientCount; ++i)
        if (clients[i].state >= CSVClient::STATE_SPAWNED)
            clients[i].channel.AddUnreliable(&message);
}
