#include "network/LocalServer.h"

static CLocalServer* s_localServer = nullptr;

void SetLocalServer(CLocalServer* server)
{
    s_localServer = server;
}

CLocalServer* GetLocalServer()
{
    return s_localServer;
}

bool LocalServerPlaying()
{
    return s_localServer && s_localServer->IsGamePlaying();
}

bool LocalServerMultiplayer()
{
    return s_localServer && s_localServer->IsMultiplayerMode();
}

bool LocalServerSharesState()
{
    return s_localServer && s_localServer->IsLocalStateShared();
}
