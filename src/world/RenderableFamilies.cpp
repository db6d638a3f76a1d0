#include "world/RenderableFamilies.h"

#include "world/FluidFamily.h"
#include "world/FogSkyFamilies.h"
#include "world/WorldRenderable.h"

void InstallRenderableFamilies()
{
    InstallFogSkyFamilies();
    InstallFluidFamily();
}

void RemoveRenderableFamilies()
{
    for (int family = 0; family < FAMILY_COUNT; ++family)
        CWorldRenderable::SetFamily(family, RenderableFamily());
}
