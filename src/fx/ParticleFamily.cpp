#include "fx/ParticleFamily.h"

#include "fx/ParticleSystem.h"
#include "world/WorldObjectsPoolMgr.h"
#include "world/WorldRenderable.h"

#include <new>

namespace
{
CWorldObject* CreateSystem(int kind)
{
    return kind == 0 ? new (std::nothrow) CParticleSystem : nullptr;
}

CWorldObject* MakePooled()
{
    return new (std::nothrow) CParticleSystem;
}

bool Prepare(CWorldObject* object, int maxParticles)
{
    auto* system = static_cast<CParticleSystem*>(object);
    if (maxParticles > 0 && !system->SetMaxParticles(maxParticles, false))
        return false;
    return system->LoadMaterial();
}

void DrawPickGizmos(CParticleSystem* system)
{
    system->DrawEditorGizmos(true);
}

bool FromResource(const CWorldObject* object)
{
    return static_cast<const CParticleSystem*>(object)->loadedFromResource != 0;
}
} // namespace

void InstallParticleSystemFamily()
{
    RenderableFamily family;
    family.create = CreateSystem;
    family.prepare = Prepare;
    family.fromResource = FromResource;
    family.drawPickGizmos = DrawPickGizmos;
    CWorldRenderable::SetFamily(FAMILY_PSYS, family);
}

void InstallParticleSystemPool(CWorldObjectsPoolMgr* pools)
{
    if (pools)
        pools->SetFactory(POOL_PSYS, MakePooled);
}
