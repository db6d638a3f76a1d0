/*
 * Checks the particle affectors both alone and inside a particle system. The timing test calls
 * Affect without a system and watches the enabled flag. The effect tests add an affector with
 * CreateAffector, put known particles into the store with PlaceParticles, step them with
 * ApplyAffectors and read the store back. Rotation also acts earlier, when a particle is emitted,
 * so its test goes through an emitter. The remaining tests pass an affector's fields through a
 * property list and through saved records, including records cut short.
 */
#include "PSysFixture.h"

#include "world/ObjectProperties.h"

namespace
{
// Whether the affector was enabled after each step of dt.
std::vector<int> EnabledSequence(CParticleAffector& a, float dt, int steps)
{
    std::vector<int> states;
    for (int i = 0; i < steps; ++i)
    {
        // The flag is read after the step, so entry i holds the state at (i + 1) * dt.
        a.Affect(nullptr, dt);
        states.push_back(a.IsEnabled() ? 1 : 0);
    }
    return states;
}

// Sets the colour and leaves the particle's other fields at their defaults.
CParticle WithColor(float r, float g, float b, float a)
{
    CParticle p;
    p.color = color4{r, g, b, a};
    return p;
}
} // namespace

// The timing belongs to the base class, and a colour fader serves to run it. A duration of 0 means
// no end, and a repeat delay of 0 means no return after the end.
TEST(CParticleAffector, TimingStepSwitchesByDurationRepeatAndStartDelay)
{
    struct Case
    {
        const char* what;
        float durationMin, durationMax, repeatMin, repeatMax, startTime;
        // With one second on and half a second off, the fourth step reaches 1.0 s and switches
        // off, the sixth reaches 1.5 s and switches on, and the tenth reaches 2.5 s and switches
        // off again. Reaching the limit exactly already counts. Steps of 0.25 s add up without
        // rounding in a float, so these equalities hold.
        std::vector<int> states; // after each 0.25 s step
    } cases[] = {
        {"endless", 0, 0, 0, 0, 0, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"one second, then off for good", 1, 1, 0, 0, 0, {1, 1, 1, 0, 0, 0, 0, 0}},
        {"one second on, half off", 1, 1, 0.5f, 0.5f, 0, {1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1}},
        {"start delay of two seconds", 0, 0, 0, 0, 2, {0, 0, 0, 0, 0, 0, 0, 1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        CColorFaderAffector a;
        EXPECT_TRUE(a.IsEnabled());
        a.SetDurationRange(c.durationMin, c.durationMax);
        a.SetRepeatDelayRange(c.repeatMin, c.repeatMax);
        if (c.startTime != 0.0f)
        {
            // A start time other than 0 disables the affector in the setter, before any step has
            // run; setting it back to 0, as at the end of this test, enables it again just as
            // directly.
            a.SetStartTime(c.startTime);
            EXPECT_FALSE(a.IsEnabled());
        }
        EXPECT_EQ(EnabledSequence(a, 0.25f, static_cast<int>(c.states.size())), c.states) << c.what;
        EXPECT_EQ(a.stepTime, 0.25f);
    }
    CColorFaderAffector a;
    a.SetStartTime(3.0f);
    a.SetStartTime(0.0f);
    EXPECT_TRUE(a.IsEnabled());
}

TEST(CParticleAffector, RecordsItsSystemsPositionEachStep)
{
    CParticleSystem system;
    system.SetPosition(vector3(4.0f, 5.0f, 6.0f));
    CParticleAffector* a = system.CreateAffector(PAFFECTOR_TARGET_COLOR);
    a->Affect(&system, 0.1f);
    EXPECT_TRUE(a->systemPosition.Equals(vector3(4.0f, 5.0f, 6.0f)));
    system.Reset();
}

TEST(CParticleAffector, PropertiesAppendAndApplyOnlyWhatChanged)
{
    CObjectProperties list;
    // An entry from elsewhere shows that GetProperties appends to the list and does not clear it
    // first.
    list.AddI("Other", "Kept", 1, PROPERTY_ARCHIVE);
    CParticleSizeAffector a;
    a.GetProperties(&list);
    // One entry from elsewhere, six that the affectors share and three for the size fields.
    EXPECT_EQ(list.GetPropertiesNum(), 1 + 6 + 3);
    EXPECT_TRUE(list.IsValid("Other", "Kept"));
    EXPECT_EQ(list.GetValF("ParticleSize Adjust", "MaxSize"), 3.0f);
    // Setting a value through the list marks that entry as modified, and SetProperties applies the
    // marked ones.
    list.SetValF("Affector", "StartTime", 1.5f);
    list.SetValF("ParticleSize Adjust", "MinSize", 0.5f);
    // The list still holds the earlier Adjust value, so applying every entry would overwrite this
    // 9.
    a.adjust = 9.0f; // not marked modified: kept
    a.SetProperties(&list);
    EXPECT_EQ(a.GetStartTime(), 1.5f);
    // A start time applied from the list disables the affector, as the setter does.
    EXPECT_FALSE(a.IsEnabled());
    EXPECT_EQ(a.minSize, 0.5f);
    EXPECT_EQ(a.adjust, 9.0f);
}

TEST(CColorFaderAffector, FadesAndClampsEveryChannel)
{
    PSysDevice device;
    ReadySystem ready(4);
    CParticleSystem& system = ready.system;
    auto* fader = static_cast<CColorFaderAffector*>(system.CreateAffector(PAFFECTOR_COLOR_FADER));
    fader->aAdjust = -0.5f;
    PlaceParticles(system, 1, WithColor(1, 1, 1, 1));
    // Each step takes 0.5 * 0.5 = 0.25 off alpha, so four steps bring it from 1 to exactly 0. The
    // step after that must leave it there, and red, with no adjustment, stays at 1.
    for (int i = 0; i < 4; ++i)
        system.ApplyAffectors(0.5f);
    EXPECT_EQ(system.store[0].color.a, 0.0f);
    system.ApplyAffectors(0.5f);
    EXPECT_EQ(system.store[0].color.a, 0.0f);
    EXPECT_EQ(system.store[0].color.r, 1.0f);

    // With nothing to add the first step still pulls colours into range.
    fader->aAdjust = 0.0f;
    PlaceParticles(system, 1, WithColor(-0.5f, 2.0f, 0.5f, 1.5f));
    system.ApplyAffectors(0.1f);
    const color4 c = system.store[0].color;
    EXPECT_EQ(c.r, 0.0f);
    EXPECT_EQ(c.g, 1.0f);
    EXPECT_EQ(c.b, 0.5f);
    EXPECT_EQ(c.a, 1.0f);
}

// The size changes by adjust * dt and is then held to the range. From 2 with a step of 0.5 s, -5
// gives -0.5, raised to 1; 0.8 gives 2.4; 10 gives 7, cut to 3. In the reversed range 3.5 becomes
// 4 and is not then cut to the maximum of 3, so the two limits are not applied one after the
// other.
TEST(CParticleSizeAffector, GrowsOrShrinksWithinItsRange)
{
    PSysDevice device;
    struct Case
    {
        float adjust, minSize, maxSize, start, after;
    } cases[] = {
        {-5.0f, 1.0f, 3.0f, 2.0f, 1.0f}, // shrinks to the minimum and stays
        {0.8f, 1.0f, 3.0f, 2.0f, 2.4f},  {10.0f, 1.0f, 3.0f, 2.0f, 3.0f},
        {0.0f, 4.0f, 3.0f, 3.5f, 4.0f}, // minimum above maximum: the minimum below it,
        {0.0f, 4.0f, 3.0f, 5.0f, 3.0f}, // the maximum above it
    };
    for (const Case& c : cases)
    {
        ReadySystem ready(2);
        auto* a = static_cast<CParticleSizeAffector*>(
            ready.system.CreateAffector(PAFFECTOR_PARTICLE_SIZE));
        a->adjust = c.adjust;
        a->minSize = c.minSize;
        a->maxSize = c.maxSize;
        CParticle p;
        p.size = c.start;
        PlaceParticles(ready.system, 1, p);
        ready.system.ApplyAffectors(0.5f);
        EXPECT_FLOAT_EQ(ready.system.store[0].size, c.after) << c.adjust;
        ready.system.ApplyAffectors(0.5f);
        // The second step is checked for the shrinking case alone, where the size must rest
        // exactly on the minimum.
        if (c.adjust < 0.0f)
        {
            EXPECT_EQ(ready.system.store[0].size, c.minSize);
        }
    }
}

TEST(CTargetColorAffector, MovesTowardsTheTargetAndMayOvershoot)
{
    PSysDevice device;
    ReadySystem ready(2);
    auto* a =
        static_cast<CTargetColorAffector*>(ready.system.CreateAffector(PAFFECTOR_TARGET_COLOR));
    a->color = color4{1.0f, 0.0f, 0.5f, 1.0f};
    a->scale = 1.0f;
    PlaceParticles(ready.system, 1, WithColor(0, 1, 0.5f, 0));
    // The share of the way covered is k = scale * dt = 0.5. Red goes from 0 to 0.5 and green from
    // 1 to 0.5, while blue is already on its target and does not move.
    ready.system.ApplyAffectors(0.5f);
    color4 c = ready.system.store[0].color;
    EXPECT_FLOAT_EQ(c.r, 0.5f);
    EXPECT_FLOAT_EQ(c.g, 0.5f);
    EXPECT_FLOAT_EQ(c.b, 0.5f);
    EXPECT_FLOAT_EQ(c.a, 0.5f);
    a->scale = 10.0f; // k = 2.5: past the target, no clamp
    PlaceParticles(ready.system, 1, WithColor(0, 0, 0, 0));
    ready.system.ApplyAffectors(0.25f);
    // With k = 2.5 the gap is covered two and a half times: red 0 + 1 * 2.5 = 2.5 and blue 0 + 0.5
    // * 2.5 = 1.25.
    c = ready.system.store[0].color;
    EXPECT_FLOAT_EQ(c.r, 2.5f);
    EXPECT_FLOAT_EQ(c.b, 1.25f);
}

TEST(CParticleRotationAffector, NewParticlesTakeAnAngleAndSpinThatTurnThem)
{
    PSysDevice device;
    ReadySystem ready(20);
    CParticleSystem& system = ready.system;
    CParticle old;
    // Placed before any rotation affector exists, so this particle is not given a start angle or a
    // spin.
    PlaceParticles(system, 1, old);
    auto* first =
        static_cast<CParticleRotationAffector*>(system.CreateAffector(PAFFECTOR_ROTATION));
    // Equal ends leave the random draw no room, so the values can be compared exactly.
    first->rangeStart = first->rangeEnd = 30.0f;
    first->speedRangeStart = first->speedRangeEnd = 90.0f;
    auto* point = system.CreateEmitter(PEMITTER_POINT);
    point->SetDurationRange(0.1f, 0.0f);
    point->SetEmissionRate(1.0f);
    // One particle a second over one second gives one new particle, stored behind the placed one
    // at index 1.
    system.EmitParticles(1.0f);
    ASSERT_EQ(system.GetLiveCount(), 2);
    EXPECT_EQ(system.store[1].angle, 30.0f);
    EXPECT_EQ(system.store[1].rotationSpeed, 90.0f);
    system.ApplyAffectors(0.5f);
    // 30 degrees plus 90 a second for 0.5 s.
    EXPECT_EQ(system.store[1].angle, 75.0f);
    // Particles there before the affector keep no spin.
    EXPECT_EQ(system.store[0].rotationSpeed, 0.0f);
    EXPECT_EQ(system.store[0].angle, 0.0f);

    // A second affector decides the start; both turn the particle.
    auto* second =
        static_cast<CParticleRotationAffector*>(system.CreateAffector(PAFFECTOR_ROTATION));
    second->rangeStart = second->rangeEnd = 10.0f;
    second->speedRangeStart = second->speedRangeEnd = 20.0f;
    system.EmitParticles(1.0f);
    ASSERT_EQ(system.GetLiveCount(), 3);
    // Both affectors set up the new particle and the later one's values remain. In the step below
    // each of them turns it by 20 * 0.5 = 10 degrees, so it goes from 10 to 30.
    EXPECT_EQ(system.store[2].angle, 10.0f);
    EXPECT_EQ(system.store[2].rotationSpeed, 20.0f);
    system.ApplyAffectors(0.5f);
    EXPECT_EQ(system.store[2].angle, 30.0f);

    // A range draws the angle first, then the speed.
    CParticleRotationAffector drawn;
    drawn.rangeStart = 0.0f;
    drawn.rangeEnd = 100.0f;
    drawn.speedRangeStart = -10.0f;
    drawn.speedRangeEnd = 10.0f;
    EngineSeedRandom(42);
    CParticle p;
    drawn.InitParticle(p);
    // The same seed replays the two numbers that InitParticle drew. Drawing the speed before the
    // angle would swap r1 and r2 and fail the checks.
    EngineSeedRandom(42);
    const float r1 = static_cast<float>(EngineRandom() / 32767.0);
    const float r2 = static_cast<float>(EngineRandom() / 32767.0);
    EXPECT_FLOAT_EQ(p.angle, 100.0f * r1);
    EXPECT_FLOAT_EQ(p.rotationSpeed, -10.0f + 20.0f * r2);
}

TEST(CParticleAffector, RecordsReadFieldByFieldAndSaveTheSame)
{
    // The part shared by the affector kinds, followed in each case by the kind's own floats. The
    // repeat countdown of 0.6 differs from both ends of its range, so a countdown drawn again on
    // loading would show in the saved bytes.
    const std::vector<uint8_t> base = Bytes()
                                          .Text("Fade")
                                          .Byte(0)                      // bHiddenEd
                                          .Float(0.0f)                  // StartTime
                                          .Floats({0.5f, 0.5f, 0.5f})   // durations, countdown
                                          .Floats({0.25f, 0.75f, 0.6f}) // repeats, countdown
                                          .data;
    struct Case
    {
        int kind;
        std::vector<uint8_t> extra;
    } cases[] = {
        {PAFFECTOR_COLOR_FADER, Bytes().Floats({0.1f, 0.2f, 0.3f, -0.4f}).data},
        {PAFFECTOR_PARTICLE_SIZE, Bytes().Floats({-1.0f, 0.5f, 4.0f}).data},
        {PAFFECTOR_TARGET_COLOR, Bytes().Floats({1, 0, 0, 1, 0.75f}).data},
        {PAFFECTOR_ROTATION, Bytes().Floats({5, 15, 0, 360}).data},
    };
    for (const Case& c : cases)
    {
        CParticleSystem system;
        CParticleAffector* a = system.CreateAffector(c.kind);
        const std::vector<uint8_t> record = Bytes().Append(base).Append(c.extra).data;
        CStoreBuffer in;
        Fill(in, record);
        ASSERT_TRUE(a->Load(&in)) << c.kind;
        // Nothing may remain: a loader that reads too little would leave the next record starting
        // in the wrong place.
        EXPECT_EQ(in.GetRemaining(), 0);
        EXPECT_STREQ(a->GetName(), "Fade");
        EXPECT_EQ(a->hiddenEd, 0);
        EXPECT_EQ(a->GetRepeatDelayMax(), 0.75f);
        CStoreBuffer out;
        ASSERT_TRUE(a->Save(&out));
        EXPECT_EQ(Contents(out), record) << c.kind;
        // Cuts the record at each length from empty to one byte short. Load must report failure
        // for all of them, whichever field the cut falls in.
        for (size_t cut = 0; cut < record.size(); ++cut)
        {
            CParticleSystem other;
            CParticleAffector* b = other.CreateAffector(c.kind);
            CStoreBuffer part;
            Fill(part, std::vector<uint8_t>(record.begin(), record.begin() + cut));
            EXPECT_FALSE(b->Load(&part)) << c.kind << " cut " << cut;
            other.Reset();
        }
        system.Reset();
    }
    // Saving what was loaded gives the same bytes even if two fields are swapped in both
    // directions. Reading the size fields by name catches that.
    CParticleSystem system;
    auto* size =
        static_cast<CParticleSizeAffector*>(system.CreateAffector(PAFFECTOR_PARTICLE_SIZE));
    CStoreBuffer in;
    Fill(in, Bytes().Append(base).Floats({-1.0f, 0.5f, 4.0f}).data);
    ASSERT_TRUE(size->Load(&in));
    EXPECT_EQ(size->adjust, -1.0f);
    EXPECT_EQ(size->minSize, 0.5f);
    EXPECT_EQ(size->maxSize, 4.0f);
    system.Reset();
}
