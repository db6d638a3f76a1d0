/*
 * Gives CWorldRenderable the callbacks that turn a fluid kind number into an object, read the kind
 * back and load the material, all handed over in one table by InstallFluidFamily.
 */
#include "world/FluidFamily.h"

#include "world/AdvancedWater.h"
#include "world/Fluid.h"
#include "world/WorldRenderable.h"

#include <new>

namespace
{
CWorldObject* CreateFluid(int kind)
{
    switch (kind)
    {
    case FLUID_ADVANCED_WATER:
        // With nothrow a failed allocation gives null, the same answer as an unknown kind, instead
        // of an exception.
        return new (std::nothrow) CAdvancedWater;
    case FLUID_ADVANCED_WATER2:
        return new (std::nothrow) CAdvancedWater2;
    case FLUID_ANIMATED:
        return new (std::nothrow) CFluidAnimated;
    case FLUID_DROP_EFFECT:
        return new (std::nothrow) CFluidDropEffect;
    default:
        return nullptr;
    }
}

int KindOf(const CWorldObject* object)
{
    return static_cast<const CFluidEffect*>(object)->kind;
}

bool Prepare(CWorldObject* object, int)
{
    return static_cast<CFluidEffect*>(object)->LoadMaterial();
}
} // namespace

void InstallFluidFamily()
{
    RenderableFamily fluids;
    fluids.create = CreateFluid;
    fluids.kindOf = KindOf;
    fluids.prepare = Prepare;
    CWorldRenderable::SetFamily(FAMILY_FLUID, fluids);
}
