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

// Whether the game client lets a key be bound: every key code but Escape (27) and the
// console key (96).
bool IsBindableKey(int code);
