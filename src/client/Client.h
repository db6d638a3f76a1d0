// CClient: the game client of the game kind.
// Not built yet: an empty subsystem in its place in the engine's start-up order.
#pragma once

#include "common/Subsystem.h"

class CClient : public CSubsystem
{
public:
    bool IsSinglePlayer() const { return false; }
    void Disconnect(bool sendMessage) {}
    void SetPaused(bool paused) {}
};

extern CClient* g_Client;
