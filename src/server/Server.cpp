#include "server/Server.h"

CServer* g_Server = nullptr;

bool CServer::Init()
{
    if (!CMapHandler::Init())
        return false;
    if (UsePools())
    {
        // The server's mesh and entity classes come with the server's world.
        objectPools.InitPathBlockers(-1);
    }
    return true;
}

void CServer::Shutdown()
{
    CMapHandler::Shutdown();
    if (UsePools())
        objectPools.FreeAll();
}
