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
// wraps a particle system emitting 600 particles a second at 20 units a second; a texture
// name puts that texture on its material's layer 0 (it then draws quads, else points).
MapLump OneFX(float delay, const char* texture = nullptr)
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
    if (texture)
    {
        EXPECT_TRUE(system.material.SetTextureLayer(0, 2, texture, "Base Texture", 0, 0, 0));
        EXPECT_TRUE(system.material.EnableTextureLayer(0, true));
    }
    CParticleEmitter* e = system.CreateEmitter(PEMITTER_POINT);
    e->SetDurationRange(0.1f, 0.0f);
    e->SetEmissionRate(600.0f);
    e->SetSpeed(20.0f);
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
        size_t brightPixels = 0;
    };

    // From far off, the room and the box whole; near, 60 units in front of the system.
    static constexpr const char* FAR = " 0 350 350 0 0 0";
    static constexpr const char* NEAR = " 0 50 60 0 50 0";

    Shot Take(float delay, const std::string& extra, const char* camera = FAR,
              const char* texture = nullptr)
    {
        return Take(OneFX(delay, texture), extra, camera);
    }

    Shot Take(const MapLump& lump, const std::string& extra, const char* camera)
    {
        Shot shot;
        EXPECT_TRUE(WriteBytes(dir.Join("maps/fx.map"), WithLump(room, lump)));
        const ToolRun run = Command(std::string(TNH_TEST_BIN_DIR) + "/worldshot " + dir.Path() +
                                    " fx" + camera + " -set r_worldshadows 0" + extra);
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
        // The box's (0, 0.6, 0.1); the particles' white points.
        for (size_t i = 18 + (tga.empty() ? 0 : size_t(tga[0])); i + 3 <= tga.size(); i += 3)
        {
            const int blue = tga[i], green = tga[i + 1], red = tga[i + 2];
            shot.boxPixels += green > 120 && red < 40 && blue < 60;
            shot.brightPixels += blue > 240 && green > 240 && red > 240;
        }
        return shot;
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

// Seen from near, the played stage's particles, quads of a textured system or points of
// an untextured one, light pixels beyond the room's own; a stage that has not started,
// or a system never played, lights none.
TEST_F(WorldShotFX, PlayedItsFirstStageDrawsTheWrappedParticles)
{
    ASSERT_TRUE(WriteBytes(dir.Join("textures/white.tga"), WhiteTga()));
    MapLump none;
    none.type = LUMP_FXSYSTEMS;
    none.payload = {0, 0, 0, 0};
    const Shot room = Take(none, " -playfx", NEAR);
    ASSERT_EQ(room.particles, 0);
    struct Case
    {
        float delay;
        const char* extra;
        const char* texture;
        bool particles;
    } cases[] = {
        {0.0f, " -playfx", nullptr, true},  {0.0f, " -playfx", "white.tga", true},
        {1.0f, " -playfx", nullptr, false}, {1.0f, " -playfx", "white.tga", false},
        {0.0f, "", nullptr, false},         {0.0f, "", "white.tga", false},
    };
    for (const Case& c : cases)
    {
        const Shot shot = Take(c.delay, c.extra, NEAR, c.texture);
        if (c.particles)
        {
            EXPECT_GT(shot.particles, 40)
                << c.delay << c.extra << (c.texture ? " quads" : " points");
            EXPECT_GT(shot.brightPixels, room.brightPixels + 100)
                << c.delay << c.extra << (c.texture ? " quads" : " points");
        }
        else
        {
            EXPECT_EQ(shot.particles, 0)
                << c.delay << c.extra << (c.texture ? " quads" : " points");
            EXPECT_EQ(shot.brightPixels, room.brightPixels)
                << c.delay << c.extra << (c.texture ? " quads" : " points");
        }
        EXPECT_EQ(shot.boxPixels, 0u) << c.delay << c.extra << (c.texture ? " quads" : " points");
    }
}

TEST_F(WorldShotFX, TheOverlayAddsTheSystemsBox)
{
    EXPECT_EQ(Take(0.0f, " -set r_renderfxsys 0").boxPixels, 0u);
    EXPECT_GT(Take(0.0f, " -set r_renderfxsys 1").boxPixels, 100u);
}
