// worldshot on the default room with a particle system the test puts in its lump: the
// particles drawn in the last of its five frames of 1/30 s.
#include "PSysFixture.h"
#include "TempDir.h"
#include "ToolRun.h"

#include "fx/ParticleForceAffectors.h"
#include "world/World.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace
{
// A lump of one system at (0, 50, 0) with one emitter the caller sets up; a texture
// name puts that texture on the material's layer 0 (the system then draws quads), and a
// force other than zero adds a linear force affector of that force.
MapLump OneSystem(int maxParticles, float prewarm, int emitterKind,
                  const std::function<void(CParticleEmitter*)>& setup,
                  const char* texture = nullptr, const vector3& force = vector3(0, 0, 0))
{
    PSysDevice device;
    CParticleSystem system;
    EXPECT_TRUE(system.SetMaxParticles(maxParticles, true));
    system.SetPosition(vector3(0.0f, 50.0f, 0.0f));
    system.initialForwardTime = prewarm;
    if (texture)
    {
        EXPECT_TRUE(system.material.SetTextureLayer(0, 2, texture, "Base Texture", 0, 0, 0));
        EXPECT_TRUE(system.material.EnableTextureLayer(0, true));
    }
    CParticleEmitter* e = system.CreateEmitter(emitterKind);
    e->SetDurationRange(0.1f, 0.0f);
    setup(e);
    if (force != vector3(0, 0, 0))
        static_cast<CLinearForceAffector*>(system.CreateAffector(PAFFECTOR_LINEAR_FORCE))
            ->forceVector = force;
    CStoreBuffer buffer;
    buffer.WriteLong(1);
    buffer.WriteString("fountain");
    EXPECT_TRUE(system.Save(&buffer));
    system.Reset();
    MapLump lump;
    lump.type = LUMP_PSYSTEMS;
    lump.payload = Contents(buffer);
    return lump;
}

class WorldShotParticles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* folder : {"bin", "maps", "textures", "screenshots", "system"})
            dir.MakeDir(folder);
        for (const char* file : {"textures/room_floor.tga", "textures/room_box.tga",
                                 "textures/font_game.tga", "system/tnh.glm"})
            ASSERT_TRUE(WriteBytes(dir.Join(file),
                                   ReadBytes(std::string(TNH_SOURCE_DIR) + "/data/" + file)))
                << file;
        room = ReadBytes(std::string(TNH_SOURCE_DIR) + "/data/maps/room.map");
        ASSERT_FALSE(room.empty());
    }

    ToolRun Shoot(const MapLump& lump, const std::string& extra = "")
    {
        EXPECT_TRUE(WriteBytes(dir.Join("maps/psys.map"), WithLump(room, lump)));
        return Command(std::string(TNH_TEST_BIN_DIR) + "/worldshot " + dir.Path() +
                       " psys 0 350 350 0 0 0 -set r_worldshadows 0" + extra);
    }

    // ParticlesRend of the last frame, or -1.
    int ParticlesDrawn(const MapLump& lump, double* seconds = nullptr)
    {
        const auto start = std::chrono::steady_clock::now();
        const ToolRun run = Shoot(lump);
        if (seconds)
            *seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(run.status, 0) << run.output;
        const size_t at = run.output.find("ParticlesRend ");
        if (at == std::string::npos)
        {
            ADD_FAILURE() << run.output;
            return -1;
        }
        return std::atoi(run.output.c_str() + at + 14);
    }

    struct Bright
    {
        size_t count = 0;
        double meanX = 0.0; // from the image's left edge, in pixels
    };

    // Pixels of the next screenshot that are nearly white, the camera 60 units in front
    // of the system and looking at it.
    size_t BrightPixels(const MapLump& lump) { return BrightSpot(lump).count; }

    Bright BrightSpot(const MapLump& lump)
    {
        EXPECT_TRUE(WriteBytes(dir.Join("maps/psys.map"), WithLump(room, lump)));
        const ToolRun run = Command(std::string(TNH_TEST_BIN_DIR) + "/worldshot " + dir.Path() +
                                    " psys 0 50 60 0 50 0 -set r_worldshadows 0");
        EXPECT_EQ(run.status, 0) << run.output;
        char name[40];
        std::snprintf(name, sizeof(name), "screenshots/screenshot%02d.tga", shots++);
        const std::vector<uint8_t> tga = ReadBytes(dir.Join(name));
        Bright bright;
        if (tga.size() <= 18)
        {
            ADD_FAILURE() << run.output;
            return bright;
        }
        const size_t width = size_t(tga[12] | tga[13] << 8);
        const bool rightToLeft = (tga[17] & 0x10) != 0;
        EXPECT_EQ(tga[16], 24);
        const size_t first = 18 + size_t(tga[0]);
        double sumX = 0.0;
        for (size_t i = first; i + 3 <= tga.size(); i += 3)
            if (tga[i] > 240 && tga[i + 1] > 240 && tga[i + 2] > 240)
            {
                const size_t x = (i - first) / 3 % width;
                sumX += double(rightToLeft ? width - 1 - x : x);
                ++bright.count;
            }
        if (bright.count)
            bright.meanX = sumX / double(bright.count);
        return bright;
    }

    TempDir dir;
    std::vector<uint8_t> room;
    int shots = 0;
};

// An 8 by 8 white TGA (uncompressed, 24 bits).
std::vector<uint8_t> WhiteTga()
{
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 24, 0};
    tga.resize(tga.size() + 8 * 8 * 3, 255);
    return tga;
}
} // namespace

TEST_F(WorldShotParticles, PrewarmOfOneSecondThenFourFrames)
{
    const int drawn = ParticlesDrawn(OneSystem(
        200, 1.0f, PEMITTER_POINT, [](CParticleEmitter* e) { e->SetEmissionRate(50.0f); }));
    EXPECT_GE(drawn, 50);
    EXPECT_LE(drawn, 60);
}

TEST_F(WorldShotParticles, AHugePrewarmEndsAsQuicklyAsAnyMap)
{
    double plain = 0.0, huge = 0.0;
    ParticlesDrawn(OneSystem(100, 0.0f, PEMITTER_POINT,
                             [](CParticleEmitter* e) { e->SetEmissionRate(50.0f); }),
                   &plain);
    const int drawn = ParticlesDrawn(OneSystem(100, 1e9f, PEMITTER_POINT,
                                               [](CParticleEmitter* e)
                                               {
                                                   e->SetEmissionRate(50.0f);
                                                   e->SetTimeToLive(2.0f);
                                               }),
                                     &huge);
    EXPECT_GE(drawn, 90);
    EXPECT_LE(drawn, 100);
    EXPECT_LT(huge, plain + 10.0) << plain;
}

TEST_F(WorldShotParticles, AConstantLineWithoutSpacingDrawsNothing)
{
    const int drawn = ParticlesDrawn(OneSystem(100, 0.0f, PEMITTER_LINE,
                                               [](CParticleEmitter* e)
                                               {
                                                   e->SetEmissionRate(500.0f);
                                                   auto* line = static_cast<CLineEmitter*>(e);
                                                   line->distribution = LINE_CONSTANT;
                                                   line->constDist = 0.0f;
                                               }));
    EXPECT_EQ(drawn, 0);
    // The same line with spacing draws its five.
    const int spaced = ParticlesDrawn(OneSystem(100, 0.0f, PEMITTER_LINE,
                                                [](CParticleEmitter* e)
                                                {
                                                    e->SetEmissionRate(500.0f);
                                                    auto* line = static_cast<CLineEmitter*>(e);
                                                    line->distribution = LINE_CONSTANT;
                                                    line->constDist = 1.0f;
                                                }));
    EXPECT_EQ(spaced, 5);
}

TEST_F(WorldShotParticles, TheOverlayShowsTheEmitterGizmoAndTheSystemBox)
{
    const MapLump lump = OneSystem(100, 0.0f, PEMITTER_BOX,
                                   [](CParticleEmitter* e)
                                   {
                                       e->hiddenEd = 0;
                                       e->SetEmissionRate(0.0f);
                                   });
    // Pixels of the gizmo's green and of the box's (0.5, 0.5, 1) in the saved frame.
    auto count = [&](const char* overlay, int index, size_t& green, size_t& lavender)
    {
        const ToolRun run = Shoot(lump, std::string(" -set r_renderpsys ") + overlay);
        ASSERT_EQ(run.status, 0) << run.output;
        char name[40];
        std::snprintf(name, sizeof(name), "screenshots/screenshot%02d.tga", index);
        const std::vector<uint8_t> tga = ReadBytes(dir.Join(name));
        ASSERT_GT(tga.size(), 18u) << run.output;
        green = lavender = 0;
        for (size_t i = 18 + size_t(tga[0]); i + 3 <= tga.size(); i += 3)
        {
            const int b = tga[i], g = tga[i + 1], r = tga[i + 2];
            green += g > b + 60 && g > r + 60;
            lavender += b > 200 && g > 90 && g < 170 && r > 90 && r < 170;
        }
    };
    size_t greenOff = 0, lavenderOff = 0, greenOn = 0, lavenderOn = 0;
    count("0", 0, greenOff, lavenderOff);
    count("1", 1, greenOn, lavenderOn);
    EXPECT_EQ(greenOff, 0u);
    EXPECT_EQ(lavenderOff, 0u);
    EXPECT_GT(greenOn, 200u);
    EXPECT_GT(lavenderOn, 50u);
}

// 50 particles a second after a prewarm of 1 s: white quads of a textured system and
// white points of an untextured one light pixels; a rate of 0 lights none beyond the
// room's own.
TEST_F(WorldShotParticles, QuadsAndPointsShowAsBrightPixels)
{
    ASSERT_TRUE(WriteBytes(dir.Join("textures/white.tga"), WhiteTga()));
    auto fountain = [](float rate)
    {
        return [rate](CParticleEmitter* e)
        {
            e->SetEmissionRate(rate);
            e->SetSpeed(5.0f);
        };
    };
    MapLump none;
    none.type = LUMP_PSYSTEMS;
    none.payload = {0, 0, 0, 0};
    const size_t room = BrightPixels(none);
    const size_t quads =
        BrightPixels(OneSystem(200, 1.0f, PEMITTER_POINT, fountain(50.0f), "white.tga"));
    const size_t points = BrightPixels(OneSystem(200, 1.0f, PEMITTER_POINT, fountain(50.0f)));
    const size_t idleQuads =
        BrightPixels(OneSystem(200, 1.0f, PEMITTER_POINT, fountain(0.0f), "white.tga"));
    const size_t idlePoints = BrightPixels(OneSystem(200, 1.0f, PEMITTER_POINT, fountain(0.0f)));
    EXPECT_GT(quads, room + 500) << room;
    EXPECT_GT(points, room + 200) << room;
    EXPECT_EQ(idleQuads, room);
    EXPECT_EQ(idlePoints, room);
}

// The same textured fountain with a linear force of (30, 0, 0): the camera looks along
// -z, so +x is to the right, and the prewarmed second has pushed the particles up to 15
// units that way (the force adds 30 units a second to each speed every step).
TEST_F(WorldShotParticles, ALinearForceMovesTheParticlesToTheRight)
{
    ASSERT_TRUE(WriteBytes(dir.Join("textures/white.tga"), WhiteTga()));
    auto fountain = [](CParticleEmitter* e)
    {
        e->SetEmissionRate(50.0f);
        e->SetSpeed(5.0f);
    };
    const Bright still = BrightSpot(OneSystem(200, 1.0f, PEMITTER_POINT, fountain, "white.tga"));
    const Bright pushed = BrightSpot(
        OneSystem(200, 1.0f, PEMITTER_POINT, fountain, "white.tga", vector3(30.0f, 0.0f, 0.0f)));
    ASSERT_GT(still.count, 500u);
    ASSERT_GT(pushed.count, 500u);
    EXPECT_GT(pushed.meanX, still.meanX + 40.0) << still.meanX;
}
