// CServer: the game server of the game and dedicated kinds.
// So far a map handler that fills its object pools; it makes no world yet.
#pragma once

#include "world/MapHandler.h"

class CServer : public CMapHandler
{
public:
    bool Init() override;
    void Shutdown() override;
    CWorld* CreateWorld() override { return nullptr; }

    // The play kind of the running map; 0 while no map plays.
    int GetPlayKind() const { return 0; }
    void ShutdownServer(const char* reason) {}
    void SetPaused(bool paused) {}
};

extern CServer* g_Server;
