#include "server/ServerPools.h"

#include "server/SVEntity.h"
#include "server/SVWorldMesh.h"
#include "world/WorldObjectsPoolMgr.h"

#include <new>

namespace
{
CWorldObject* MakeServerMesh()
{
    return new (std::nothrow) CSVWorldMesh;
}

CWorldObject* MakeServerEntity()
{
    return new (std::nothrow) CSVEntity;
}
} // namespace

void InstallServerPoolFactories(CWorldObjectsPoolMgr& pools)
{
    pools.SetFactory(POOL_SERVERMESHES, MakeServerMesh);
    pools.SetFactory(POOL_SERVERENTITIES, MakeServerEntity);
}
