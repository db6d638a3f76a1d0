// The Game package: the map being played, its play-time limits, the game mode, single
// or multiplayer, starting and stopping a map, and the link between an entity and the
// property list the game's scripts keep for it. The functions look for the map handlers
// that exist: the server, the client and the editor, each present by engine kind.
#include "bindings/CorePackage.h"
#include "bindings/ObjectTypes.h"
#include "bindings/Packages.h"

#include "client/Client.h"
#include "common/CmdBuffer.h"
#include "common/VarSystem.h"
#include "editor/Editor.h"
#include "server/Server.h"
#include "world/Entity.h"
#include "world/World.h"

#include <cstdio>

using namespace binding;

namespace
{
// The first map handler among server, client and editor.
CMapHandler* FirstMapHandler()
{
    if (g_Server)
        return g_Server;
    if (g_Client)
        return g_Client;
    return g_Editor;
}

bool ServerPlaying()
{
    return g_Server && g_Server->GetPlayKind() != 0;
}

int PlayTime(int index)
{
    CMapHandler* handler = FirstMapHandler();
    return handler ? handler->GetPlayTime(index) : -1;
}
} // namespace

void lGame_SetEntityPropertiesObject(int index, CObjectProperties* props, bool clientSide)
{
    if (!props)
        return;
    CMapHandler* handler = nullptr;
    if (clientSide && g_Client)
        handler = g_Client;
    else if (g_Editor)
        handler = g_Editor;
    else
        handler = g_Server;
    CWorld* world = handler ? handler->GetWorld() : nullptr;
    if (!world)
        return;
    if (CEntity* entity = world->GetEntityByIndex(index))
        entity->SetPropertiesObject(props, false);
}

void lGame_PlayMap(const char* name, bool loadGame)
{
    if (!name || !g_CmdBuffer || lCore_IsEditorEngine() ||
        (!lCore_IsGameEngine() && !lCore_IsDedicatedEngine()))
        return;
    char line[256];
    std::snprintf(line, sizeof(line), loadGame ? "wait loadgame %s" : "wait gamemap %s", name);
    g_CmdBuffer->AddText(line);
}

void lGame_StopPlayingMap()
{
    if (g_CmdBuffer)
        g_CmdBuffer->AddText("stopplaymap");
}

bool lGame_IsSinglePlayer()
{
    return lCore_IsGameEngine() && ServerPlaying() && g_Server->GetNetworkMode() != 2;
}

bool lGame_IsMultiplayer()
{
    if (lCore_IsGameEngine())
    {
        if (ServerPlaying())
            return g_Server->GetNetworkMode() == 2;
        return g_Client && g_Client->connectionState > 1;
    }
    if (lCore_IsDedicatedEngine())
        return ServerPlaying();
    return false;
}

const char* lGame_GetMapName()
{
    CMapHandler* handler = FirstMapHandler();
    return handler ? handler->GetMapName() : nullptr;
}

int lGame_GetMapPlayTimeLimit0()
{
    return PlayTime(0);
}
int lGame_GetMapPlayTimeLimit1()
{
    return PlayTime(1);
}
int lGame_GetMapPlayTimeLimit2()
{
    return PlayTime(2);
}
int lGame_GetMapPlayTimeLimit3()
{
    return PlayTime(3);
}

const char* lGame_GetGameMode()
{
    if (g_Server)
        return g_VarSystem ? g_VarSystem->GetString("sv_gametype") : nullptr;
    if (g_Client)
        return g_Client->gameType;
    return nullptr;
}

namespace
{
const char* const s_gameTypes[] = {"CObjectProperties"};

#define GAME(NAME) Function(#NAME, Wrap<NAME>)

const Registration s_gameRows[] = {
    GAME(lGame_SetEntityPropertiesObject),
    GAME(lGame_PlayMap),
    GAME(lGame_StopPlayingMap),
    GAME(lGame_IsSinglePlayer),
    GAME(lGame_IsMultiplayer),
    GAME(lGame_GetMapName),
    GAME(lGame_GetMapPlayTimeLimit0),
    GAME(lGame_GetMapPlayTimeLimit1),
    GAME(lGame_GetMapPlayTimeLimit2),
    GAME(lGame_GetMapPlayTimeLimit3),
    GAME(lGame_GetGameMode),
};

#undef GAME
} // namespace

const Package g_GamePackage = {"Game",     s_gameTypes,         CountOf(s_gameTypes),
                               s_gameRows, CountOf(s_gameRows), false};

int OpenGamePackage(lua_State* L)
{
    return OpenPackage(L, g_GamePackage);
}
