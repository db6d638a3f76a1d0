/*
 * Makes client entities, from the pool or the heap, and hands the lumps the client does not use to
 * CWorld::LoadOtherLump instead of the renderable loader.
 */
#include "client/CLWorld.h"

#include "client/CLEntity.h"
#include "common/Messages.h"
#include "world/WorldObjectsPoolMgr.h"

#include <new>

static const char* const CLWORLD_SOURCE = "CLWorld";

CCLWorld::CCLWorld()
{
    kind = WORLD_CLIENT;
}

CEntity* CCLWorld::CreateEntity(const char* name, bool newId)
{
    CCLEntity* entity = nullptr;
    if (UsePools() && poolManager)
        entity = static_cast<CCLEntity*>(poolManager->Take(POOL_CLIENTENTITIES));
    else
        entity = new (std::nothrow) CCLEntity;
    // Either source may come back with null; the check stands before the first write through the
    // pointer.
    if (!entity)
    {
        FatalError(FATAL_OUT_OF_MEMORY, CLWORLD_SOURCE, 64);
        return nullptr;
    }
    entity->world = this;
    entity->SetName(name);
    entities.AddTail(entity);
    if (newId)
        entity->id = NewID();
    return entity;
}

bool CCLWorld::LoadEntitiesLump(Archive* archive, int type, int size)
{
    // The last argument is the skip flag that LoadPathBlockersLump passes in the same place.
    if (type == LUMP_SVENTITIES)
        return CWorld::LoadOtherLump(archive, type, size, true);
    return CWorldRenderable::LoadEntitiesLump(archive, type, size);
}

bool CCLWorld::LoadPathBlockersLump(Archive* archive, int size, bool skip)
{
    return CWorld::LoadOtherLump(archive, LUMP_PATHBLOCKERS, size, skip);
}
