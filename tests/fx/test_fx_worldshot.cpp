// worldshot -playfx on the default room with an FX system the test puts in its lump: the
// first stage wraps a particle system, whose particles count only when the stage runs in
// the five frames of 1/30 s; r_renderfxsys adds the system's box.
#include "PSysFixture.h"
#include "TempDir.h"
#include "ToolRun.h"

#include "fx/FXSystem.h"
#include "world/World.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// A lump of one FX system at (0, 50, 0) whose one stage (the given delay, duration 1)
// wraps a particle system emitting 600 particles a second.
MapLump OneFX(float delay)
{
    PSysDevice device;
    CStoreBuffer b;
    b.WriteLong(1);
    b.WriteString("burst");
    CFXSystemObject plain;
    plain.SetPosition(vector3(0.0f, 50.0f, 0.0f));
    EXPECT_TRUE(plain.CWorldObject::Save(&b));
    b.WriteLong(1);
    b.WriteFloat(1.0f);
    b.WriteFloat(delay);
    b.WriteLong(1);
    b.WriteLong(WorldObj_ParticleSystem);
    CParticleSystem system;
    EXPECT_TRUE(system.SetMaxParticles(200, true));
    CParticleEmitter* e = system.CreateEmitter(PEMITTER_POINT);
    e->SetDurationRange(0.1f, 0.0f);
    e->SetEmissionRate(600.0f);
    CFXStageObject wrapper;
    wrapper.object = &system;
    EXPECT_TRUE(wrapper.Save(&b));
    wrapper.object = nullptr;
    system.Reset();
    b.WriteLong(0);
    MapLump lump;
    lump.type = LUMP_FXSYSTEMS;
    lump.payload = Contents(b);
    return lump;
}

class WorldShotFX : public ::testing::Test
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

    struct Shot
    {
        int particles = -1;
        size_t boxPixels = 0;
    };

    Shot Take(float delay, const std::string& extra)
    {
        Shot shot;
        EXPECT_TRUE(WriteBytes(dir.Join("maps/fx.map"), WithLump(room, OneFX(delay))));
        const ToolRun run = Command(std::string(TNH_TEST_BIN_DIR) + "/worldshot " + dir.Path() +
                                    " fx 0 350 350 0 0 0 -set r_worldshadows 0" + extra);
        EXPECT_EQ(run.status, 0) << run.output;
        const size_t at = run.output.find("ParticlesRend ");
        if (at == std::string::npos)
        {
            ADD_FAILURE() << run.output;
            return shot;
        }
        shot.particles = std::atoi(run.output.c_str() + at + 14);
        char name[40];
        std::snprintf(name, sizeof(name), "screenshots/screenshot%02d.tga", shots++);
        const std::vector<uint8_t> tga = ReadBytes(dir.Join(name));
        EXPECT_GT(tga.size(), 18u) << run.output;
        // The box's (0, 0.6, 0.1).
        for (size_t i = 18 + (tga.empty() ? 0 : size_t(tga[0])); i + 3 <= tga.size(); i += 3)
        {
            const int blue = tga[i], green = tga[i + 1], red = tga[i + 2];
            shot.boxPixels += green > 120 && red < 40 && blue < 60;
        }
        return shot;
    }

    TempDir dir;
    std::vector<uint8_t> room;
    int shots = 0;
};
} // namespace

TEST_F(WorldShotFX, PlayedItsFirstStageDrawsTheWrappedParticles)
{
    struct Case
    {
        float delay;
        const char* extra;
        bool particles;
    } cases[] = {
        {0.0f, " -playfx", true},
        {1.0f, " -playfx", false},
        {0.0f, "", false},
    };
    for (const Case& c : cases)
    {
        const Shot shot = Take(c.delay, c.extra);
        if (c.particles)
            EXPECT_GT(shot.particles, 40) << c.delay << c.extra;
        else
            EXPECT_EQ(shot.particles, 0) << c.delay << c.extra;
        EXPECT_EQ(shot.boxPixels, 0u) << c.delay << c.extra;
    }
}

TEST_F(WorldShotFX, TheOverlayAddsTheSystemsBox)
{
    EXPECT_EQ(Take(0.0f, " -set r_renderfxsys 0").boxPixels, 0u);
    EXPECT_GT(Take(0.0f, " -set r_renderfxsys 1").boxPixels, 100u);
}
