/*
 * Builds particle-system records byte by byte and checks that a system loads them, saves them back
 * and refuses damaged ones. Fields describes a valid record, SystemRecord turns it into bytes
 * behind the base record of a fresh system, and ReadSaved reads the leading fields of a saved one.
 * Tests alter a value either in Fields or at an offset counted from the end of the base record, so
 * those offsets must follow the layout SystemRecord writes.
 */
#include "PSysFixture.h"

namespace
{
// The visual FX record a fresh system writes before its own fields.
std::vector<uint8_t> BaseRecord()
{
    CParticleSystem system;
    CStoreBuffer buffer;
    // The qualified call bypasses CParticleSystem's own Save, so the buffer holds the base part
    // alone. Its size is where the system's own fields begin.
    EXPECT_TRUE(system.CVisualFXObject::Save(&buffer));
    return Contents(buffer);
}

std::vector<uint8_t> PointEmitter(const char* name)
{
    // The body is the same whatever kind is written in front of it. Its values have to survive a
    // load and a save bit for bit, because the round-trip test compares whole records.
    return Bytes()
        .Text(name)
        .Floats({0, 0, 0, 0, 1, 0, 0, 0, -1, 1, 10, 0, 1, 1, 5, 5})
        .Floats({1, 1, 1, 1, 1, 1, 1, 1})
        .Byte(1)
        .Byte(1)
        .Floats({0, 0.5f, 0.5f, 0.5f, 0.1f, 0.2f, 0, 0})
        .data;
}

std::vector<uint8_t> FaderAffector(const char* name)
{
    return Bytes().Text(name).Byte(1).Floats({0, 0, 0, 0, 0, 0, 0}).Floats({0, 0, 0, -1}).data;
}

struct Fields
{
    int32_t maxParticles = 64;
    int32_t emitterCounter = 3;
    int32_t affectorCounter = 1;
    // The counts in the record come from the sizes of these lists, so a test can add or swap a
    // kind without the count going out of line with the members.
    std::vector<int32_t> emitterKinds{PEMITTER_POINT, PEMITTER_POINT, PEMITTER_POINT};
    std::vector<int32_t> affectorKinds{PAFFECTOR_COLOR_FADER};
};

std::vector<uint8_t> SystemRecord(const Fields& f)
{
    Bytes b;
    b.Append(BaseRecord())
        .Long(f.maxParticles)
        .Long(12) // live count: read and dropped
        .Long(PSYS_ORIENT_Y)
        .Byte(1)
        .Byte(0)
        .Float(0.5f)
        .Long(f.emitterCounter)
        .Long(f.affectorCounter)
        .Long(static_cast<int32_t>(f.emitterKinds.size()));
    for (int32_t kind : f.emitterKinds)
        b.Long(kind).Append(PointEmitter("Jet"));
    b.Long(static_cast<int32_t>(f.affectorKinds.size()));
    for (int32_t kind : f.affectorKinds)
        b.Long(kind).Append(FaderAffector("Fade"));
    return b.data;
}

// The fields the system writes after the base record, read back.
struct Saved
{
    int32_t maxParticles, live, orientation;
    uint8_t depthSort, worldSpace;
    float prewarm;
    int32_t emitterCounter, affectorCounter;
};

Saved ReadSaved(const std::vector<uint8_t>& bytes)
{
    CStoreBuffer buffer;
    Fill(buffer, bytes);
    buffer.SetReadPos(static_cast<int>(BaseRecord().size()));
    Saved s{};
    EXPECT_TRUE(buffer.ReadLong(s.maxParticles) && buffer.ReadLong(s.live) &&
                buffer.ReadLong(s.orientation) && buffer.ReadByte(s.depthSort) &&
                buffer.ReadByte(s.worldSpace) && buffer.ReadFloat(s.prewarm) &&
                buffer.ReadLong(s.emitterCounter) && buffer.ReadLong(s.affectorCounter));
    return s;
}
} // namespace

TEST(CParticleSystemRecord, LoadsFieldByFieldAndCountersAdvanceByTheMembersMade)
{
    PSysDevice device;
    const std::vector<uint8_t> record = SystemRecord(Fields());
    ReadySystem ready(1);
    CParticleSystem& system = ready.system;
    system.Reset();
    CStoreBuffer in;
    Fill(in, record);
    ASSERT_TRUE(system.Load(&in));
    EXPECT_EQ(in.GetRemaining(), 0);
    EXPECT_EQ(system.GetMaxParticles(), 64);
    EXPECT_EQ(system.GetLiveCount(), 0);
    EXPECT_EQ(system.particlesOrientation, PSYS_ORIENT_Y);
    EXPECT_EQ(system.depthSort, 1);
    EXPECT_EQ(system.particlesInWorldSpace, 0);
    EXPECT_EQ(system.initialForwardTime, 0.5f);
    ASSERT_EQ(system.GetEmitterCount(), 3);
    ASSERT_EQ(system.GetAffectorCount(), 1);
    // Loaded members take their names from the record and their indices from creation.
    EXPECT_STREQ(system.GetEmitter(2)->GetName(), "Jet");
    // The record's emitter counter is 3, so the three loaded emitters take 4, 5 and 6 and the next
    // one created takes 7. Removing that one does not turn the counter back, so 7 is saved.
    EXPECT_EQ(system.GetEmitter(2)->index, 6);
    EXPECT_EQ(static_cast<CColorFaderAffector*>(system.GetAffector(0))->aAdjust, -1.0f);
    EXPECT_STREQ(system.CreateEmitter(PEMITTER_POINT)->GetName(), "Point7");
    system.RemoveEmitter(3);

    CStoreBuffer out;
    ASSERT_TRUE(system.Save(&out));
    const std::vector<uint8_t> saved = Contents(out);
    ASSERT_EQ(saved.size(), record.size());
    const Saved s = ReadSaved(saved);
    EXPECT_EQ(s.emitterCounter, 3 + 3 + 1);
    EXPECT_EQ(s.affectorCounter, 1 + 1);
    EXPECT_EQ(s.live, 0);
    // Everything else comes back as it was read.
    Fields advanced;
    advanced.emitterCounter = 7;
    advanced.affectorCounter = 2;
    std::vector<uint8_t> expected = SystemRecord(advanced);
    // The live count follows MaxParticles, 4 bytes in. The record was made with 12 there, but the
    // loaded system has no live particles, so the expected bytes are cleared.
    const size_t livePos = BaseRecord().size() + 4;
    std::fill(expected.begin() + livePos, expected.begin() + livePos + 4, 0);
    EXPECT_EQ(saved, expected);
}

TEST(CParticleSystemRecord, BadKindsCountsAndCutsFailToLoad)
{
    PSysDevice device;
    struct Case
    {
        const char* what;
        Fields fields;
    };
    std::vector<Case> cases;
    cases.push_back({"emitter kind 7", Fields()});
    cases.back().fields.emitterKinds = {PEMITTER_POINT, 7};
    cases.push_back({"affector kind 29", Fields()});
    cases.back().fields.affectorKinds = {29};
    cases.push_back({"negative affector kind", Fields()});
    cases.back().fields.affectorKinds = {-1};
    cases.push_back({"negative emitter kind", Fields()});
    cases.back().fields.emitterKinds = {-1};
    cases.push_back({"MaxParticles 0", Fields()});
    cases.back().fields.maxParticles = 0;
    for (const Case& c : cases)
    {
        CParticleSystem system;
        CStoreBuffer in;
        Fill(in, SystemRecord(c.fields));
        EXPECT_FALSE(system.Load(&in)) << c.what;
        system.Reset();
    }
    // A count larger than the record holds, and every cut, end in a failed read.
    std::vector<uint8_t> record = SystemRecord(Fields());
    // Three ints, two bytes, the prewarm float and two counters put the emitter count 26 bytes
    // past the base record. Changing its first byte makes the count 200 while the bytes of three
    // emitters follow.
    const size_t countPos = BaseRecord().size() + 4 * 3 + 2 + 4 * 3;
    std::vector<uint8_t> tooMany = record;
    tooMany[countPos] = 200;
    CParticleSystem system;
    CStoreBuffer in;
    Fill(in, tooMany);
    EXPECT_FALSE(system.Load(&in));
    system.Reset();
    for (size_t cut = 0; cut < record.size(); ++cut)
    {
        CParticleSystem part;
        Fill(in, std::vector<uint8_t>(record.begin(), record.begin() + cut));
        EXPECT_FALSE(part.Load(&in)) << cut;
        part.Reset();
    }
}

TEST(CParticleSystemRecord, AHugeCapacityIsSavedAsTheMostIndicesAddress)
{
    PSysDevice device;
    Fields f;
    f.maxParticles = 2000000000;
    CParticleSystem system;
    CStoreBuffer in;
    Fill(in, SystemRecord(f));
    // Unlike a capacity of 0, one that is too large does not fail the load. It is lowered to 16384
    // there, and the save writes the lowered value.
    ASSERT_TRUE(system.Load(&in));
    EXPECT_EQ(system.GetMaxParticles(), 16384);
    CStoreBuffer out;
    ASSERT_TRUE(system.Save(&out));
    EXPECT_EQ(ReadSaved(Contents(out)).maxParticles, 16384);
    system.Reset();
}

TEST(CParticleSystemRecord, ANegativePrewarmFromAFileSimulatesNothingFirst)
{
    PSysDevice device;
    std::vector<uint8_t> record = SystemRecord(Fields());
    const size_t prewarmPos = BaseRecord().size() + 4 * 3 + 2;
    const std::vector<uint8_t> minusTwo = Bytes().Float(-2.0f).data;
    std::copy(minusTwo.begin(), minusTwo.end(), record.begin() + prewarmPos);
    CParticleSystem system;
    CStoreBuffer in;
    Fill(in, record);
    ASSERT_TRUE(system.Load(&in));
    EXPECT_EQ(system.initialForwardTime, -2.0f);
    StepRecorder* recorder = AddRecorder(system);
    // The first Update takes no step, not even for its own 0.1 s; the second takes one. The
    // negative value itself is kept as loaded.
    system.Update(1, 0.1f);
    EXPECT_TRUE(recorder->steps.empty());
    EXPECT_EQ(system.GetLiveCount(), 0);
    system.Update(2, 0.1f);
    EXPECT_EQ(recorder->steps.size(), 1u);
    system.Reset();
}
