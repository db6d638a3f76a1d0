// The fuzz corpus of particle-system records, each with the outcome it stands for: a
// record that loads (with its capacity capped), or one that fails at a bad kind, count,
// capacity or cut; and a seed for each affector kind.
#include "PSysFixture.h"

#include "MapWriter.h"

#include <cstdio>
#include <string>

TEST(ParticleSystemCorpus, EachRecordLoadsOrFailsAsItsNameSays)
{
    PSysDevice device;
    struct Case
    {
        const char* name;
        bool loads;
        int maxParticles;
    } cases[] = {
        {"every_kind", true, 300},
        {"empty", true, 300},
        {"emitter_kind_7", false, 0},
        {"affector_kind_29", false, 0},
        {"box_sink_cut", false, 0}, // its record ends inside the box sink's fields
        // No emitters; the first emitter kind (0) then reads as no affectors.
        {"negative_emitter_count", true, 300},
        {"huge_emitter_count", false, 0},
        {"huge_affector_count", false, 0},
        {"max_particles_huge", true, 16384},
        {"max_particles_zero", false, 0},
        {"max_particles_negative", false, 0},
        {"prewarm_huge", true, 100},
        {"prewarm_negative", true, 300},
        {"prewarm_nan", true, 300},
        {"rate_huge", true, 300},
        {"rate_negative", true, 300},
        {"rate_nan", true, 300},
        {"line_const_zero", true, 300},
        {"line_zero_length", true, 300},
        {"line_bad_distribution", true, 300},
        {"orientation_out_of_range", true, 300},
        {"cut_0", false, 0},
        {"cut_10", false, 0},
        {"cut_151", false, 0},
        {"cut_155", false, 0},
        {"cut_181", false, 0},
    };
    const std::string folder = std::string(TNH_SOURCE_DIR) + "/tests/fuzz/corpus/psys/";
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> bytes = ReadBytes(folder + c.name);
        ASSERT_TRUE(!bytes.empty() || std::string(c.name) == "cut_0") << c.name;
        CParticleSystem system;
        CStoreBuffer in;
        Fill(in, bytes);
        EXPECT_EQ(system.Load(&in), c.loads) << c.name;
        if (c.loads)
        {
            EXPECT_EQ(system.GetMaxParticles(), c.maxParticles) << c.name;
            for (int frame = 1; frame <= 4; ++frame)
                system.Update(frame, 1.0f / 30.0f);
            EXPECT_LE(system.GetLiveCount(), system.GetMaxParticles()) << c.name;
        }
        system.Reset();
    }
    // One seed per affector kind: a point emitter and the kind, each loading and running.
    for (int kind = 0; kind < PAFFECTOR_KIND_COUNT; ++kind)
    {
        char name[32];
        std::snprintf(name, sizeof name, "affector_kind_%02d", kind);
        CParticleSystem system;
        CStoreBuffer in;
        Fill(in, ReadBytes(folder + name));
        ASSERT_TRUE(system.Load(&in)) << name;
        EXPECT_EQ(in.GetRemaining(), 0) << name;
        ASSERT_EQ(system.GetAffectorCount(), 1) << name;
        EXPECT_EQ(system.GetAffector(0)->GetKind(), kind);
        for (int frame = 1; frame <= 4; ++frame)
            system.Update(frame, 1.0f / 30.0f);
        EXPECT_LE(system.GetLiveCount(), 50) << name;
        system.Reset();
    }
}
