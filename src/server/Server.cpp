#include "server/Server.h"

#include "server/ServerPools.h"

CServer* g_Server = nullptr;

bool CServer::Init()
{
    if (!CMapHandler::Init())
        return false;
    InstallServerPoolFactories(objectPools);
    if (UsePools())
    {
        objectPools.InitServerMeshes(-1);
        objectPools.InitServerEntities(-1);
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
