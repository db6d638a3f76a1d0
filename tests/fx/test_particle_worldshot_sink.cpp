// worldshot on the default room with a particle system whose box sink surrounds its
// emitter: the sink runs before each sub-step's emission, so the frame draws only what
// the last sub-step emitted.
#include "PSysFixture.h"
#include "TempDir.h"
#include "ToolRun.h"

#include "fx/ParticleShapeAffectors.h"
#include "world/World.h"

#include <cstdlib>
#include <string>

namespace
{
// One system at (0, 50, 0): a point emitter of 50 a second, a prewarm of 1 s, and a
// box sink of the given edge about the system, or none for an edge of 0.
MapLump SunkSystem(float sinkEdge)
{
    PSysDevice device;
    CParticleSystem system;
    EXPECT_TRUE(system.SetMaxParticles(200, true));
    system.SetPosition(vector3(0.0f, 50.0f, 0.0f));
    system.initialForwardTime = 1.0f;
    CParticleEmitter* e = system.CreateEmitter(PEMITTER_POINT);
    e->SetDurationRange(0.1f, 0.0f);
    e->SetEmissionRate(50.0f);
    if (sinkEdge > 0.0f)
        static_cast<CBoxSinkAffector*>(system.CreateAffector(PAFFECTOR_BOX_SINK))
            ->SetBoxSize(sinkEdge, sinkEdge, sinkEdge);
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

// ParticlesRend of worldshot's last frame, or -1.
int ParticlesDrawn(const MapLump& lump)
{
    TempDir dir;
    for (const char* folder : {"bin", "maps", "textures", "screenshots", "system"})
        dir.MakeDir(folder);
    for (const char* file : {"textures/room_floor.tga", "textures/room_box.tga",
                             "textures/font_game.tga", "system/tnh.glm"})
        EXPECT_TRUE(
            WriteBytes(dir.Join(file), ReadBytes(std::string(TNH_SOURCE_DIR) + "/data/" + file)))
            << file;
    const std::vector<uint8_t> room =
        ReadBytes(std::string(TNH_SOURCE_DIR) + "/data/maps/room.map");
    EXPECT_TRUE(WriteBytes(dir.Join("maps/psys.map"), WithLump(room, lump)));
    const ToolRun run = Command(std::string(TNH_TEST_BIN_DIR) + "/worldshot " + dir.Path() +
                                " psys 0 350 350 0 0 0 -set r_worldshadows 0");
    EXPECT_EQ(run.status, 0) << run.output;
    const size_t at = run.output.find("ParticlesRend ");
    if (at == std::string::npos)
    {
        ADD_FAILURE() << run.output;
        return -1;
    }
    return std::atoi(run.output.c_str() + at + 14);
}
} // namespace

TEST(WorldShotParticleSink, ABoxSinkAboutTheEmitterLeavesOnlyTheLastSubStepsParticles)
{
    const int sunk = ParticlesDrawn(SunkSystem(100.0f));
    EXPECT_GE(sunk, 1);
    EXPECT_LE(sunk, 3);
    // Without the sink the prewarmed second stays.
    EXPECT_GE(ParticlesDrawn(SunkSystem(0.0f)), 50);
}
