// The fog and sky families in a renderable world: the fog-of-war switch makes and
// destroys the one "FogOfWar", its settings reach the fog, and the fog and sky lumps
// (10 and 12) carry every kind with its record.
#include "FogSkyFixture.h"
#include "MapWriter.h"

#include "common/Archive.h"
#include "world/FogSkyFamilies.h"
#include "world/SceneFog.h"
#include "world/SkyObject.h"
#include "world/WorldRenderable.h"

namespace
{
class FogSkyFamiliesTest : public fogsky::Headless
{
protected:
    void SetUp() override
    {
        fogsky::Headless::SetUp();
        InstallFogSkyFamilies();
    }
    void TearDown() override
    {
        CWorldRenderable::SetFamily(FAMILY_VOLFOG, RenderableFamily());
        CWorldRenderable::SetFamily(FAMILY_SKY, RenderableFamily());
        fogsky::Headless::TearDown();
    }
    static int Count(const CList& list)
    {
        int n = 0;
        for (CNode* node = list.GetHead(); node; node = node->GetNext())
            ++n;
        return n;
    }
    TempDir dir;
};
} // namespace

TEST_F(FogSkyFamiliesTest, FogOfWarSwitchMakesOneFogAndDestroysIt)
{
    CWorldRenderable world;
    world.SetFogOfWarStart(150.0f);
    world.SetFogOfWarEnabled(true);
    world.SetFogOfWarEnabled(true);
    EXPECT_EQ(Count(world.volumetricFogs), 1);
    auto* fog = dynamic_cast<CFogOfWar*>(world.FindVolFog("FogOfWar"));
    ASSERT_NE(fog, nullptr);
    EXPECT_FLOAT_EQ(fog->lowRange, 150.0f);
    EXPECT_FLOAT_EQ(fog->highRange, 300.0f);
    EXPECT_FLOAT_EQ(fog->fogColor.g, 0.06f);
    EXPECT_NE(fog->paramsConstant, nullptr);

    // Settings changed while it is on reach the fog, with a new scale.
    world.SetFogOfWarEnd(400.0f);
    EXPECT_FLOAT_EQ(fog->highRange, 400.0f);
    EXPECT_FLOAT_EQ(fog->rangeScale, 1.0f / 250.0f);

    world.SetFogOfWarEnabled(false);
    EXPECT_EQ(world.FindVolFog("FogOfWar"), nullptr);
    EXPECT_EQ(Count(world.volumetricFogs), 0);
    EXPECT_EQ(world.fogOfWarEnabled, 0);

    // Without its shader the fog cannot be made, and the switch stays off.
    fogsky::Layouts().erase("FogOfWar");
    world.SetFogOfWarEnabled(true);
    EXPECT_EQ(world.FindVolFog("FogOfWar"), nullptr);
    EXPECT_EQ(world.fogOfWarEnabled, 0);
}

TEST_F(FogSkyFamiliesTest, FogAndSkyLumpsCarryEveryKind)
{
    std::vector<uint8_t> body;
    {
        CWorldRenderable world;
        for (int kind = 0; kind < VOLFOG_KIND_COUNT; ++kind)
        {
            const std::string name = "vfog" + std::to_string(kind);
            ASSERT_NE(world.CreateVolFog(name.c_str(), kind, true), nullptr) << kind;
        }
        EXPECT_EQ(world.CreateVolFog("odd", VOLFOG_KIND_COUNT, true), nullptr);
        auto* layered = static_cast<CLayeredFog*>(world.FindVolFog("vfog0"));
        ASSERT_NE(layered, nullptr);
        layered->SetHighRange(40.0f);
        auto* patch = static_cast<CSkyPatch*>(world.CreateSky("Sky", SKY_PATCH, true));
        ASSERT_NE(patch, nullptr);
        patch->size = vector2(300, 600);
        EXPECT_EQ(world.CreateSky("none", SKY_KIND_COUNT, true), nullptr);
        Archive archive;
        ASSERT_TRUE(archive.Open(dir.EngineJoin("body.bin").c_str(), false, true));
        ASSERT_TRUE(world.SaveLumps(&archive));
        ASSERT_TRUE(archive.Close());
    }
    CWorldRenderable world;
    Archive archive;
    ASSERT_TRUE(archive.Open(dir.EngineJoin("body.bin").c_str(), true, true));
    ASSERT_TRUE(world.LoadLumps(&archive, false)) << console.text;
    EXPECT_EQ(Count(world.volumetricFogs), 4);
    for (int kind = 0; kind < VOLFOG_KIND_COUNT; ++kind)
    {
        const std::string name = "vfog" + std::to_string(kind);
        auto* fog = dynamic_cast<CVolumetricFog*>(world.FindVolFog(name.c_str()));
        ASSERT_NE(fog, nullptr) << name;
        EXPECT_EQ(fog->GetKind(), kind);
    }
    EXPECT_FLOAT_EQ(static_cast<CLayeredFog*>(world.FindVolFog("vfog0"))->highRange, 40.0f);
    // The loaded "FogOfWar" setting follows the fogs: none of them carries that name.
    EXPECT_EQ(world.fogOfWarEnabled, 0);
    ASSERT_EQ(Count(world.skies), 1);
    auto* sky = dynamic_cast<CSkyPatch*>(static_cast<CWorldObject*>(world.skies.GetHead()));
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->size.y, 600.0f);
    EXPECT_FLOAT_EQ(sky->controlPoints[2].z, 300.0f);
    EXPECT_NE(sky->surface.vertexBuffer, nullptr);
}
