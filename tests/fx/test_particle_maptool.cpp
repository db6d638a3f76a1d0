// maptool on maps whose particle-system lump the test writes: it reads every emitter
// and affector kind, writes the lump back as it came but for the name counters, and
// refuses kinds outside the tables.
#include "PSysFixture.h"
#include "TempDir.h"
#include "ToolRun.h"

#include "world/World.h"

#include <string>

namespace
{
// A lump of one system "fountain": one emitter of each kind (the kind written in front
// of the last may be replaced), one affector of each kind (likewise), the given capacity.
struct LumpPlan
{
    int32_t lastEmitterKind = PEMITTER_LINE;
    int32_t lastAffectorKind = PAFFECTOR_EXPLOSION;
    int maxParticles = 300;
};

std::vector<uint8_t> SystemLump(const LumpPlan& plan, size_t* countersAt)
{
    PSysDevice device;
    CParticleSystem system;
    EXPECT_TRUE(system.SetMaxParticles(plan.maxParticles, true));
    for (int kind = 0; kind < PEMITTER_KIND_COUNT; ++kind)
    {
        CParticleEmitter* e = system.CreateEmitter(kind);
        e->SetEmissionRate(5.0f + kind);
        // Equal ends: the countdown a load draws again is the one saved.
        e->SetDurationRange(0.5f, 0.5f);
        e->SetRepeatDelayRange(0.25f, 0.25f);
    }
    for (int kind = 0; kind < PAFFECTOR_KIND_COUNT; ++kind)
        system.CreateAffector(kind)->SetStartTime(0.0f);
    system.emitterCounter = 20;
    system.affectorCounter = 30;
    CStoreBuffer buffer;
    buffer.WriteLong(1);
    buffer.WriteString("fountain");
    const int recordAt = buffer.GetLength();
    EXPECT_TRUE(system.Save(&buffer));
    system.Reset();
    std::vector<uint8_t> bytes = Contents(buffer);
    CStoreBuffer base;
    CParticleSystem plain;
    plain.CVisualFXObject::Save(&base);
    *countersAt = size_t(recordAt + base.GetLength() + 4 * 3 + 2 + 4);
    if (plan.maxParticles > CParticleSystem::MAX_PARTICLES)
    {
        const std::vector<uint8_t> n = Bytes().Long(plan.maxParticles).data;
        std::copy(n.begin(), n.end(), bytes.begin() + recordAt + base.GetLength());
    }
    // The kinds in front of the last emitter and of the last affector.
    auto patch = [&](size_t at, int32_t kind)
    {
        const std::vector<uint8_t> k = Bytes().Long(kind).data;
        std::copy(k.begin(), k.end(), bytes.begin() + long(at));
    };
    if (plan.lastEmitterKind != PEMITTER_LINE || plan.lastAffectorKind != PAFFECTOR_EXPLOSION)
    {
        // Walk the record: the last emitter's kind and the last affector's kind.
        CParticleSystem probe;
        CStoreBuffer in;
        Fill(in, bytes);
        int32_t count = 0;
        in.ReadLong(count);
        char name[64];
        in.ReadString(name, 47);
        probe.CVisualFXObject::Load(&in);
        in.SetReadPos(in.GetReadPos() + 4 * 3 + 2 + 4 * 3 + 4);
        size_t lastEmitter = 0, lastAffector = 0;
        for (int i = 0; i < PEMITTER_KIND_COUNT; ++i)
        {
            lastEmitter = size_t(in.GetReadPos());
            int32_t kind = 0;
            in.ReadLong(kind);
            probe.CreateEmitter(kind)->Load(&in);
        }
        in.SetReadPos(in.GetReadPos() + 4);
        for (int i = 0; i < PAFFECTOR_KIND_COUNT; ++i)
        {
            lastAffector = size_t(in.GetReadPos());
            int32_t kind = 0;
            in.ReadLong(kind);
            probe.CreateAffector(kind)->Load(&in);
        }
        EXPECT_EQ(in.GetRemaining(), 0);
        probe.Reset();
        patch(lastEmitter, plan.lastEmitterKind);
        patch(lastAffector, plan.lastAffectorKind);
    }
    return bytes;
}

ToolRun ResaveWith(const TempDir& dir, const std::vector<uint8_t>& lump)
{
    std::vector<MapLump> lumps = EmptyMapLumps();
    MapLump psys;
    psys.type = LUMP_PSYSTEMS;
    psys.payload = lump;
    ReplaceLump(lumps, psys);
    EXPECT_TRUE(WriteBytes(dir.Join("in.map"), MapFile(1, lumps)));
    return Command(std::string(TNH_TEST_BIN_DIR) + "/maptool -renderable " + TNH_RUN_DIR + " " +
                   dir.Join("in.map") + " " + dir.Join("out.map"));
}
} // namespace

TEST(MapToolParticles, ResavesTheLumpWithCountersAdvancedByTheMembersMade)
{
    TempDir dir;
    size_t countersAt = 0;
    const std::vector<uint8_t> lump = SystemLump(LumpPlan(), &countersAt);
    const ToolRun run = ResaveWith(dir, lump);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("ParticleSystems : 1 (1 enabled)\n"), std::string::npos)
        << run.output;
    std::vector<uint8_t> expected = lump;
    const std::vector<uint8_t> counters =
        Bytes().Long(20 + PEMITTER_KIND_COUNT).Long(30 + PAFFECTOR_KIND_COUNT).data;
    std::copy(counters.begin(), counters.end(), expected.begin() + long(countersAt));
    const std::vector<uint8_t> saved = FindLump(ReadBytes(dir.Join("out.map")), LUMP_PSYSTEMS);
    ASSERT_EQ(saved.size(), expected.size());
    size_t differs = 0;
    while (differs < saved.size() && saved[differs] == expected[differs])
        ++differs;
    EXPECT_EQ(differs, saved.size()) << "counters at " << countersAt;
}

TEST(MapToolParticles, KindsOutsideTheTablesFailTheLoad)
{
    struct Case
    {
        int32_t emitterKind, affectorKind;
    } cases[] = {{7, PAFFECTOR_EXPLOSION}, {PEMITTER_LINE, 29}};
    for (const Case& c : cases)
    {
        TempDir dir;
        LumpPlan plan;
        plan.lastEmitterKind = c.emitterKind;
        plan.lastAffectorKind = c.affectorKind;
        size_t countersAt = 0;
        const ToolRun run = ResaveWith(dir, SystemLump(plan, &countersAt));
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("Failed to load particle system 'fountain'"), std::string::npos)
            << run.output;
    }
}

TEST(MapToolParticles, AHugeCapacityIsSavedCapped)
{
    TempDir dir;
    LumpPlan plan;
    plan.maxParticles = 2000000000;
    size_t countersAt = 0;
    const std::vector<uint8_t> lump = SystemLump(plan, &countersAt);
    const ToolRun run = ResaveWith(dir, lump);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<uint8_t> saved = FindLump(ReadBytes(dir.Join("out.map")), LUMP_PSYSTEMS);
    // MaxParticles sits just before the three ints and two bytes ahead of the counters.
    const size_t maxAt = countersAt - (4 * 3 + 2 + 4);
    ASSERT_GT(saved.size(), maxAt + 4);
    EXPECT_EQ(GetInt(saved, maxAt), 16384);
}
