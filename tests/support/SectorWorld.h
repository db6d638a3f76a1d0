// The smallest worlds that read a map: CWorld with plain CSector sectors, the renderable
// world with plain entities, and map handlers that make them. For tests and test
// programs that link the world library.
#pragma once

#include "world/Entity.h"
#include "world/MapHandler.h"
#include "world/Sector.h"
#include "world/World.h"
#include "world/WorldRenderable.h"

#include <new>

class SectorWorld : public CWorld
{
public:
    explicit SectorWorld(int worldKind = WORLD_SERVER) { kind = worldKind; }
    ~SectorWorld() override { Clear(); }

    CSector* CreateSector(const char* name) override
    {
        auto* sector = new (std::nothrow) CSector;
        if (!sector)
            return nullptr;
        sector->SetName(name);
        sectors.Put(sectors.GetLength(), sector);
        return sector;
    }

    CEntity* CreateEntity(const char* name, bool newId) override
    {
        auto* entity = new (std::nothrow) CEntity;
        if (!entity)
            return nullptr;
        entity->world = this;
        entity->SetName(name);
        entities.AddTail(entity);
        if (newId)
            entity->id = NewID();
        return entity;
    }
};

class RenderableWorld : public CWorldRenderable
{
public:
    ~RenderableWorld() override { Clear(); }

    CEntity* CreateEntity(const char* name, bool newId) override
    {
        auto* entity = new (std::nothrow) CEntity;
        if (!entity)
            return nullptr;
        entity->world = this;
        entity->SetName(name);
        entities.AddTail(entity);
        if (newId)
            entity->id = NewID();
        return entity;
    }
};

class RenderableMapHandler : public CMapHandler
{
public:
    CWorld* CreateWorld() override { return new (std::nothrow) RenderableWorld; }
};

class SectorMapHandler : public CMapHandler
{
public:
    CWorld* CreateWorld() override { return new (std::nothrow) SectorWorld; }
};
