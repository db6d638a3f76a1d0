// CCLWorld: the client's copy of a map, a renderable world of the client kind. It holds
// the map's client entities (CCLEntity, from the owner's client-entity pool while
// w_usepool reads non-zero) and passes over the server's entities and the path
// blockers, which only the server uses. The client makes one for the loaded map and one
// for the menu background; it Clears and deletes them (CMapHandler::DestroyWorld).
#pragma once

#include "world/WorldRenderable.h"

class CCLWorld : public CWorldRenderable
{
public:
    CCLWorld();

    CEntity* CreateEntity(const char* name, bool newId) override;
    bool LoadEntitiesLump(Archive* archive, int type, int size) override;
    bool LoadPathBlockersLump(Archive* archive, int size, bool skip) override;
};
