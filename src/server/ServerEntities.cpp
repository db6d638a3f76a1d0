// The server's operations on the entities the game script makes: creation in a free
// index or a client's own, destruction (told to the clients unless server-only),
// recycling and the insertion into the world with the first state in the baseline.
#include "server/Server.h"

#include "common/ObjectStates.h"
#include "script/ScriptSubsystem.h"
#include "server/SVEntity.h"
#include "server/SVWorld.h"
#include "server/ServerScriptContext.h"

namespace
{
// A new entity's box before the script sizes it.
constexpr float NEW_ENTITY_EXTENT = 10.0f;

void SetUpNewEntity(CWorld& world, CEntity& entity, int index, const char* className)
{
    entity.entityIndex = index;
    entity.SetClassName(className);
    entity.boundsMin = vector3(-NEW_ENTITY_EXTENT, -NEW_ENTITY_EXTENT, -NEW_ENTITY_EXTENT);
    entity.boundsMax = vector3(NEW_ENTITY_EXTENT, NEW_ENTITY_EXTENT, NEW_ENTITY_EXTENT);
    world.SetEntitySlot(index - 1, &entity);
}

CEntity* MakeEntity(CWorld& world)
{
    char name[CWorld::NAME_SIZE];
    world.MakeEntityName(name);
    return world.CreateEntity(name, true);
}
} // namespace

CSVEntity* CServer::GetSVEntity(int index) const
{
    // The server world makes only server entities.
    return static_cast<CSVEntity*>(GetEntity(index));
}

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

void CServer::EntDestroy(int index)
{
    CSVEntity* entity = GetSVEntity(index);
    if (!entity)
        return;
    if (entity->clsvType != EntCLSV_ServerOnly)
        ReportDestroyedEntity(index);
    world->DestroyEntityByIndex(index);
}

bool CServer::EntRecycle(int index)
{
    CSVEntity* entity = GetSVEntity(index);
    if (!entity)
        return false;
    entity->SetRecycled(true);
    return true;
}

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
    SetServerScriptStateBuffer(states);
    const bool byScriptIndex = entity->scriptEntityIndex != 0;
    CScriptCall call(byScriptIndex ? "GameServer_GetEntityStateByIndex"
                                   : "GameServer_GetEntityState",
                     SCRIPTARG_NONE);
    call.AddArg(CScriptArg(byScriptIndex ? int(entity->scriptEntityIndex) : index));
    const bool ok = g_ScriptSubsystem && g_ScriptSubsystem->CallFunction(call);
    SetServerScriptStateBuffer(nullptr);
    return ok;
}
