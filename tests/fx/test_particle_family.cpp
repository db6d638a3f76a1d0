// The particle-system family in a renderable world: the world makes systems through
// it with their capacity and material, and the particle-system lump carries them.
#include "PSysFixture.h"
#include "TempDir.h"

#include "common/Archive.h"
#include "fx/ParticleFamily.h"
#include "world/WorldObjectsPoolMgr.h"
#include "world/WorldRenderable.h"

namespace
{
struct FamilyInstalled
{
    FamilyInstalled() { InstallParticleSystemFamily(); }
    ~FamilyInstalled() { CWorldRenderable::SetFamily(FAMILY_PSYS, RenderableFamily()); }
};
} // namespace

TEST(ParticleSystemFamily, WorldMakesSystemsWithTheirCapacityAndMaterial)
{
    PSysDevice device;
    FamilyInstalled family;
    const RenderableFamily& f = CWorldRenderable::GetFamily(FAMILY_PSYS);
    ASSERT_NE(f.create, nullptr);
    EXPECT_EQ(f.create(1), nullptr);
    CWorldRenderable world;
    auto* system = dynamic_cast<CParticleSystem*>(world.CreatePSys("Smoke", 100, true, false));
    ASSERT_NE(system, nullptr);
    EXPECT_STREQ(system->GetName(), "Smoke");
    EXPECT_EQ(system->GetMaxParticles(), 100);
    EXPECT_NE(system->GetIndexBuffer(), nullptr);
    EXPECT_NE(system->material.GetTextureLayer(0), nullptr);
    EXPECT_FALSE(f.fromResource(system));
    system->loadedFromResource = 1;
    EXPECT_TRUE(f.fromResource(system));
    system->loadedFromResource = 0;
    world.DestroyPSys(system);
}

TEST(ParticleSystemFamily, LumpCarriesSystemsWithTheirMembers)
{
    PSysDevice device;
    FamilyInstalled family;
    TempDir dir;
    {
        CWorldRenderable world;
        auto* system = static_cast<CParticleSystem*>(world.CreatePSys("Sparks", 100, true, false));
        ASSERT_NE(system, nullptr);
        system->CreateEmitter(PEMITTER_RING);
        system->CreateEmitter(PEMITTER_LINE);
        system->CreateAffector(PAFFECTOR_ROTATION);
        system->initialForwardTime = 1.5f;
        Archive archive;
        ASSERT_TRUE(archive.Open(dir.EngineJoin("body.bin").c_str(), false, true));
        ASSERT_TRUE(world.SaveLumps(&archive));
        ASSERT_TRUE(archive.Close());
    }
    CWorldRenderable world;
    Archive archive;
    ASSERT_TRUE(archive.Open(dir.EngineJoin("body.bin").c_str(), true, true));
    ASSERT_TRUE(world.LoadLumps(&archive, false));
    ASSERT_EQ(world.particleSystems.GetCount(), 1);
    auto* system =
        dynamic_cast<CParticleSystem*>(static_cast<CWorldObject*>(world.particleSystems.GetHead()));
    ASSERT_NE(system, nullptr);
    EXPECT_STREQ(system->GetName(), "Sparks");
    EXPECT_EQ(system->GetMaxParticles(), 100);
    EXPECT_EQ(system->initialForwardTime, 1.5f);
    ASSERT_EQ(system->GetEmitterCount(), 2);
    EXPECT_EQ(system->GetEmitter(0)->GetKind(), PEMITTER_RING);
    EXPECT_STREQ(system->GetEmitter(1)->GetName(), "Line2");
    ASSERT_EQ(system->GetAffectorCount(), 1);
    EXPECT_STREQ(system->GetAffector(0)->GetName(), "Rotation1");
}

TEST(ParticleSystemFamily, PoolMakesParticleSystemsAndPrefersOneByName)
{
    PSysDevice device;
    CWorldObjectsPoolMgr pools;
    EXPECT_FALSE(pools.InitPSys(2)); // no factory yet
    InstallParticleSystemPool(&pools);
    ASSERT_TRUE(pools.InitPSys(2));
    auto* first = dynamic_cast<CParticleSystem*>(pools.TakePSys(nullptr));
    auto* second = dynamic_cast<CParticleSystem*>(pools.TakePSys(nullptr));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // A system given back holding its content is found again by its name.
    second->SetName("Smoke");
    second->resetFlag = 0;
    EXPECT_TRUE(pools.GiveBackPSys(first));
    EXPECT_TRUE(pools.GiveBackPSys(second));
    EXPECT_EQ(pools.TakePSys("smoke"), second);
    EXPECT_TRUE(pools.GiveBackPSys(second));
    // Resetting the free systems empties them.
    second->CreateEmitter(PEMITTER_POINT);
    pools.ResetFreePSys();
    EXPECT_EQ(second->GetEmitterCount(), 0);
    EXPECT_EQ(pools.GetFreeCount(POOL_PSYS), 2);
    pools.FreePSys();
    EXPECT_EQ(pools.GetObjectCount(POOL_PSYS), 0);
}
