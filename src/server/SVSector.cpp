#include "server/SVSector.h"

#include "physics/OdeSystem.h"

CSVSector::~CSVSector()
{
    DestroySpace();
}

void CSVSector::DestroySpace()
{
    if (space && physics)
        physics->DestroyCollideSpace(space);
    space = nullptr;
}

void CSVSector::Clear()
{
    DestroySpace();
    CSector::Clear();
}
