// CServer: the game server of the game and dedicated kinds.
// So far a map handler that fills its object pools (meshes, entities, path blockers);
// it makes no world yet.
#pragma once

#include "world/MapHandler.h"

class CServer : public CMapHandler
{
public:
    bool Init() override;
    void Shutdown() override;
    CWorld* CreateWorld() override { return nullptr; }

    // The play kind of the running map; 0 while no map plays.
    int GetPlayKind() const { return playKind; }
    // 1 local (single player), 2 network; 0 until the server starts a map.
    int GetNetworkMode() const { return networkMode; }
    void ShutdownServer(const char* reason) {}
    void SetPaused(bool paused) {}

    int playKind = 0;
    int networkMode = 0;
};

extern CServer* g_Server;
