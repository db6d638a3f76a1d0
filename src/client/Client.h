// CClient: the game client of the game kind.
// So far a map handler without pools of its kinds; it makes no world yet.
#pragma once

#include "world/MapHandler.h"

class CClient : public CMapHandler
{
public:
    CWorld* CreateWorld() override { return nullptr; }
    bool IsSinglePlayer() const { return false; }
    void Disconnect(bool sendMessage) {}
    void SetPaused(bool paused) {}

    // 0 disconnected; above 1 once a server has accepted the client.
    int connectionState = 0;
    // The game type the server sent.
    char gameType[64] = {};
};

extern CClient* g_Client;

// Whether the game client lets a key be bound: every key code but Escape (27) and the
// console key (96).
bool IsBindableKey(int code);
