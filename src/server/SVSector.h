// CSVSector: the server's sector, which owns the collision space its world meshes and
// fluids are placed in. The server world creates the space with the sector and Clear
// destroys it through the physics system that made it.
#pragma once

#include "world/Sector.h"

class COdeCollideSpace;
class OdeSystem;

class CSVSector : public CSector
{
public:
    // Category bits of a sector's space.
    static constexpr unsigned SPACE_CATEGORY_BITS = 0x10;

    CSVSector() = default;
    ~CSVSector() override;

    void Clear() override;

    COdeCollideSpace* space = nullptr;
    OdeSystem* physics = nullptr;

private:
    void DestroySpace();
};
