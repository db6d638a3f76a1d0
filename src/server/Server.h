// CServer: the game server of the game and dedicated kinds.
// Not built yet: an empty subsystem in its place in the engine's start-up order.
#pragma once

#include "common/Subsystem.h"

class CServer : public CSubsystem
{
public:
    // The play kind of the running map; 0 while no map plays.
    int GetPlayKind() const { return 0; }
    void ShutdownServer(const char* reason) {}
    void SetPaused(bool paused) {}
};

extern CServer* g_Server;
