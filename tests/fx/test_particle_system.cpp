/*
 * Exercises the particle system through its public calls and by writing its fields directly:
 * capacity, ageing, emission, sub-stepping, naming, properties, restart and drawing. A particle
 * lives in a slot of the store below the live count, so many tests fill slots by hand, set that
 * count, run one stage and read the slots back. A system needs a render device before it can take
 * a capacity, which is why most tests start with a device object and a system that is already
 * sized. Where the number or length of steps matters, a recorder affector notes every step it is
 * given. Two tests run the combined pass and the three separate passes on equal systems and
 * require equal results.
 */
#include "PSysFixture.h"

#include "world/ObjectProperties.h"

#include <cmath>
#include <cstring>

namespace
{
// Adds an endless point emitter to the system and returns it for further setup. Tests with several
// emitters give each its own size, so a particle's size tells which emitter made it.
CPointEmitter* AddPoint(CParticleSystem& system, float rate, float size = 1.0f)
{
    auto* e = static_cast<CPointEmitter*>(system.CreateEmitter(PEMITTER_POINT));
    e->SetDurationRange(0.1f, 0.0f); // DurationMax 0: endless
    e->SetEmissionRate(rate);
    e->SetParticleSize(size);
    return e;
}
} // namespace

TEST(CParticleSystem, ConstructedAsAParticleSystemOfTheDefaultSize)
{
    CParticleSystem system;
    EXPECT_EQ(system.GetType(), WorldObj_ParticleSystem);
    EXPECT_EQ(system.transparent, 1);
    EXPECT_EQ(system.unlit, 1);
    EXPECT_EQ(system.cullInFogOfWar, 1);
    EXPECT_TRUE(system.GetSize().Equals(vector3(25.0f, 25.0f, 25.0f)));
    // A new system has no slots at all; it can hold particles only after SetMaxParticles succeeds.
    EXPECT_EQ(system.GetMaxParticles(), 0);
}

TEST(CParticleSystem, SetMaxParticlesRefusesBelowOneAndCapsAtTheIndexRange)
{
    PSysDevice device;
    struct Case
    {
        int n;
        bool ok;
        int stored;
    } cases[] = {{0, false, 50},           {-3, false, 50},      {1, true, 1},
                 {200, true, 200},         {16384, true, 16384}, {16385, true, 16384},
                 {2000000000, true, 16384}};
    for (const Case& c : cases)
    {
        // Each case gets a fresh system of 50, so a stored count of 50 after a refusal is the old
        // capacity left alone.
        ReadySystem ready(50);
        CParticleSystem& system = ready.system;
        PlaceParticles(system, 7);
        EXPECT_EQ(system.SetMaxParticles(c.n, false), c.ok) << c.n;
        EXPECT_EQ(system.GetMaxParticles(), c.stored) << c.n;
        EXPECT_EQ(system.store.size(), static_cast<size_t>(c.stored)) << c.n;
        // A refused count leaves the live particles; a new capacity empties the store.
        EXPECT_EQ(system.GetLiveCount(), c.ok ? 0 : 7) << c.n;
        EXPECT_NE(system.GetVertexBuffer(), nullptr);
    }
}

TEST(CParticleSystem, SameCapacityKeepsTheParticlesUnlessForced)
{
    PSysDevice device;
    ReadySystem ready(50);
    CParticleSystem& system = ready.system;
    // The pointer is kept to show that asking for the same capacity without force does not replace
    // the buffer. With force, the same count still empties the store.
    CVertexBuffer* buffer = system.GetVertexBuffer();
    PlaceParticles(system, 5);
    EXPECT_TRUE(system.SetMaxParticles(50, false));
    EXPECT_EQ(system.GetLiveCount(), 5);
    EXPECT_EQ(system.GetVertexBuffer(), buffer);
    EXPECT_TRUE(system.SetMaxParticles(50, true));
    EXPECT_EQ(system.GetLiveCount(), 0);
}

TEST(CParticleSystem, WithoutBuffersTheCapacityStaysZero)
{
    // The test depends on no device being alive here, so one must not be left behind by another
    // test. With a device the capacity call below could succeed.
    ASSERT_EQ(g_RenderDevice, nullptr);
    CParticleSystem system;
    EXPECT_FALSE(system.SetMaxParticles(10, false));
    EXPECT_EQ(system.GetMaxParticles(), 0);
    AddPoint(system, 1000.0f);
    // 1000 a second for 0.1 s asks for about 100 particles while there are 0 slots; emission has
    // to cope with an empty store and make none.
    system.Update(1, 0.1f);
    EXPECT_EQ(system.GetLiveCount(), 0);
    system.Reset();
}

// A dead particle's slot is filled with the last live one and the live count drops by one, so slot
// order is not kept. The moved particle misses the ageing of that step.
TEST(CParticleSystem, AgeingMovesTheLastParticleIntoTheGapUnaged)
{
    PSysDevice device;
    ReadySystem ready(10);
    CParticleSystem& system = ready.system;
    CParticle first, second;
    first.timeToLive = 0.01f;
    second.timeToLive = 1.0f;
    // The size serves as a mark: 7 in slot 0 afterwards proves that the second particle was moved
    // there.
    second.size = 7.0f;
    system.store[0] = first;
    system.store[1] = second;
    system.liveCount = 2;
    system.AgeParticles(0.02f);
    ASSERT_EQ(system.GetLiveCount(), 1);
    EXPECT_EQ(system.store[0].size, 7.0f);
    // Still 1.0 and not 0.98, because the particle moved into the gap is not visited again in the
    // same step. The combined pass must copy this to match.
    EXPECT_EQ(system.store[0].timeToLive, 1.0f);

    // A time to live equal to the step leaves 0; the particle dies in the next step.
    system.store[0].timeToLive = 0.5f;
    system.AgeParticles(0.5f);
    EXPECT_EQ(system.GetLiveCount(), 1);
    EXPECT_EQ(system.store[0].timeToLive, 0.0f);
    system.AgeParticles(0.5f);
    EXPECT_EQ(system.GetLiveCount(), 0);
}

// Beside the emitted particles of OnePassStepsMatchTheThreePasses, the values at the
// edges of the one pass's branch-free clamps, compared bit for bit over every field:
// colours and sizes outside the affectors' ranges and NaN, a size range whose ends
// cross, deaths in and across the blocks (the last particle's included).
TEST(CParticleSystem, OnePassSubStepEqualsAgeAffectMoveAtTheClampEdges)
{
    PSysDevice device;
    // Going by the block of 256 named in the last test, 700 particles fill two blocks and part of
    // a third, so moves into gaps can cross block borders.
    const int n = 700;
    auto build = [&](CParticleSystem& system)
    {
        // A failed ASSERT leaves only this lambda, not the test, and the lambda must return void
        // for it to compile.
        ASSERT_TRUE(system.SetMaxParticles(n, true));
        auto* fader =
            static_cast<CColorFaderAffector*>(system.CreateAffector(PAFFECTOR_COLOR_FADER));
        fader->rAdjust = -0.7f;
        fader->gAdjust = 0.9f;
        fader->aAdjust = -0.3f;
        auto* size =
            static_cast<CParticleSizeAffector*>(system.CreateAffector(PAFFECTOR_PARTICLE_SIZE));
        size->adjust = 1.3f;
        // The minimum lies above the maximum on purpose: which limit wins then depends on the
        // order of the two clamps, so both code paths must apply them in the same order.
        size->minSize = 2.0f;
        size->maxSize = 1.5f;
        auto* target =
            static_cast<CTargetColorAffector*>(system.CreateAffector(PAFFECTOR_TARGET_COLOR));
        target->color = color4{0.2f, 0.4f, 0.6f, 0.8f};
        system.CreateAffector(PAFFECTOR_ROTATION);
        for (int i = 0; i < n; ++i)
        {
            CParticle& p = system.store[static_cast<size_t>(i)];
            // Starting from the defaults makes the fields not set below equal in both systems, as
            // the byte comparison needs.
            p = CParticle();
            p.position = vector3(float(i), -float(i) * 0.5f, 0.25f);
            p.velocity = vector3(0.1f * float(i % 13), 1.0f, -2.0f);
            // Every fifth particle and the last get 0, 0.01, 0.02 or 0.03 s, around the step of
            // 0.02: slot 5 gets 0.01 and dies in the first step, slot 10 gets 0.02 and reaches
            // exactly 0. The others have 1 s and outlive the six steps, which add up to 0.12 s.
            p.timeToLive = (i % 5 == 0 || i == n - 1) ? 0.01f * float(i % 4) : 1.0f;
            // Sizes run from -1.0 to 3.0 in steps of 0.5, so they fall below, between, on and
            // above the crossed limits 1.5 and 2.0.
            p.size = 0.5f * float(i % 9) - 1.0f;
            p.rotationSpeed = float(i % 3);
            // Red is NaN in every 17th slot and otherwise falls from 1.6 to -0.39 over each 200
            // slots, leaving the range 0 to 1 at both ends.
            const float odd = i % 17 == 0 ? std::nanf("") : 1.6f - 0.01f * float(i % 200);
            p.color = color4{odd, -0.4f + 0.003f * float(i), 0.5f, 1.2f};
        }
        system.liveCount = n;
    };
    ReadySystem onePass(1), threePasses(1);
    build(onePass.system);
    build(threePasses.system);
    for (int step = 0; step < 6; ++step)
    {
        // Keeps SubStep to ageing, affecting and moving, the three stages called by hand on the
        // other system.
        onePass.system.emittersPaused = 1;
        onePass.system.SubStep(0.02f);
        // The three calls must stay in this order, since affectors work on the particles that
        // survive ageing and moving uses what they leave behind.
        threePasses.system.AgeParticles(0.02f);
        threePasses.system.ApplyAffectors(0.02f);
        threePasses.system.MoveParticles(0.02f);
        const int live = threePasses.system.GetLiveCount();
        ASSERT_EQ(onePass.system.GetLiveCount(), live) << step;
        // Makes sure some particles have died; without deaths the moves into gaps would go
        // untested.
        ASSERT_LT(live, n);
        // Bytes are compared because NaN is unequal to itself under ==. Only the live slots count;
        // what lies beyond them is left out.
        EXPECT_EQ(std::memcmp(onePass.system.store.data(), threePasses.system.store.data(),
                              sizeof(CParticle) * static_cast<size_t>(live)),
                  0)
            << step;
    }
}

// When the emitters together ask for more than is free, each request is multiplied by free / asked
// and cut to a whole number, but raised to at least one. Rates 2, 2, 0 with 3 free: 2 * 3 / 4 =
// 1.5 gives 1 and 1, and the idle emitter gets 1. Emitters are served in order until the store is
// full, so with 5, 5, 5 and 2 free the third gets nothing.
TEST(CParticleSystem, RequestsBeyondTheFreeSlotsAreScaledWithOneEach)
{
    PSysDevice device;
    struct Case
    {
        int capacity;
        std::vector<float> rates;
        std::vector<float> sizes; // of the particles made, in slot order
    } cases[] = {
        {3, {2, 2, 0}, {1, 2, 3}},  // scaled to 1, 1 and one for the idle emitter
        {3, {1, 1}, {1, 2}},        // fits: unscaled
        {10, {3, 1}, {1, 1, 1, 2}}, // fits exactly as asked
        {4, {6, 2}, {1, 1, 1, 2}},  // 6 * 0.5 = 3, 2 * 0.5 = 1
        {2, {5, 5, 5}, {1, 2}},     // the store is full before the third
    };
    for (const Case& c : cases)
    {
        ReadySystem ready(c.capacity);
        CParticleSystem& system = ready.system;
        for (size_t i = 0; i < c.rates.size(); ++i)
            AddPoint(system, c.rates[i], static_cast<float>(i + 1));
        // A step of one second makes each rate equal to the number of particles asked for.
        system.EmitParticles(1.0f);
        ASSERT_EQ(system.GetLiveCount(), static_cast<int>(c.sizes.size())) << c.capacity;
        for (size_t i = 0; i < c.sizes.size(); ++i)
            EXPECT_EQ(system.store[i].size, c.sizes[i]) << c.capacity << " slot " << i;
        // There is one entry per emitter, including an emitter that found the store full.
        EXPECT_EQ(system.emitCounts.size(), c.rates.size());
    }
}

TEST(CParticleSystem, EmissionSpreadsParticlesAlongTheStepAndStampsTheSystem)
{
    PSysDevice device;
    ReadySystem ready(10);
    CParticleSystem& system = ready.system;
    system.SetPosition(vector3(1.0f, 2.0f, 3.0f));
    CPointEmitter* e = AddPoint(system, 4.0f);
    // The length of 2 must not count: the velocity checked below is 2, the speed alone, and not 4.
    e->SetDirection(vector3(0.0f, 2.0f, 0.0f));
    e->SetSpeed(2.0f);
    system.EmitParticles(1.0f);
    ASSERT_EQ(system.GetLiveCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        const CParticle& p = system.store[static_cast<size_t>(i)];
        // Four particles in one second are 0.25 s apart, and each is moved ahead by its share: y
        // is 0, 0.5, 1.0 and 1.5. It starts at 0 although the system stands at y 2, because
        // positions are relative to the system and its place is stored in origin.
        EXPECT_FLOAT_EQ(p.position.y, 2.0f * 0.25f * i) << i;
        EXPECT_TRUE(p.velocity.Equals(vector3(0.0f, 2.0f, 0.0f)));
        EXPECT_TRUE(p.origin.Equals(vector3(1.0f, 2.0f, 3.0f)));
        EXPECT_EQ(p.timeToLive, 5.0f);
    }
}

// A positive rate limits a sub-step to 1 / rate seconds, with the rest in a shorter last one: at
// 50 the limit is 0.02, so 0.05 splits into 0.02, 0.02 and 0.01. At 10 the limit of 0.1 exceeds
// the frame, which runs whole. Zero or a negative rate turns splitting off.
TEST(CParticleSystem, UpdateSubStepsByTheMinimumRate)
{
    PSysDevice device;
    struct Case
    {
        float rate;
        float dt;
        std::vector<float> steps;
    } cases[] = {
        {50.0f, 0.05f, {0.02f, 0.02f, 0.01f}},
        {0.0f, 0.05f, {0.05f}},
        {-1.0f, 0.25f, {0.25f}},
        {0.0f, 0.0f, {}}, // dt 0 runs no sub-step
        {10.0f, 0.05f, {0.05f}},
    };
    for (const Case& c : cases)
    {
        ReadySystem ready(10);
        CParticleSystem& system = ready.system;
        StepRecorder* recorder = AddRecorder(system);
        system.minUpdateRate = c.rate;
        system.Update(1, c.dt);
        ASSERT_EQ(recorder->steps.size(), c.steps.size()) << c.rate << " " << c.dt;
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_NEAR(recorder->steps[i], c.steps[i], 1e-6f);
        // The first-update mark is cleared even when a frame of length 0 ran no sub-step, so that
        // frame uses up the first update.
        EXPECT_EQ(system.firstUpdate, 0);
    }
}

// A prewarm runs in steps of 0.1 s in place of the first frame: 1.0 gives 10, 0.05 still gives
// one, and a negative one gives none, not even the frame's own step. Both prewarm and rate stop at
// 10000 steps, so extreme values cannot hold up a frame for long.
TEST(CParticleSystem, StepCountsAreBoundedWhateverTheRateOrPrewarm)
{
    PSysDevice device;
    struct Case
    {
        float rate;
        float prewarm;
        size_t steps;
    } cases[] = {
        {0.0f, 1.0f, 10},    {0.0f, 0.3f, 3},     {0.0f, 0.05f, 1},    {0.0f, -2.0f, 0},
        {0.0f, 1e9f, 10000}, {0.0f, 3e6f, 10000}, {1e9f, 0.0f, 10000}, {1e30f, 0.0f, 10000},
    };
    for (const Case& c : cases)
    {
        ReadySystem ready(10);
        CParticleSystem& system = ready.system;
        StepRecorder* recorder = AddRecorder(system);
        system.minUpdateRate = c.rate;
        system.initialForwardTime = c.prewarm;
        system.Update(1, 1.0f);
        EXPECT_EQ(recorder->steps.size(), c.steps) << c.rate << " " << c.prewarm;
        // Without a prewarm the steps follow the frame and the rate, and a negative prewarm leaves
        // no first step to read.
        if (c.prewarm != 0.0f && !recorder->steps.empty())
        {
            EXPECT_EQ(recorder->steps[0], 0.1f);
        }
        // The prewarm replaces only the first frame.
        recorder->steps.clear();
        system.Update(2, 0.05f);
        // A rate of 1e9 would split 0.05 s into 50 million steps and meets the same cap; with rate
        // 0 the frame is one step.
        EXPECT_EQ(recorder->steps.size(), c.rate > 0.0f ? 10000u : 1u);
    }
}

TEST(CParticleSystem, UpdateRunsOncePerFrameAndNotWhilePausedOrDisabled)
{
    PSysDevice device;
    ReadySystem ready(10);
    CParticleSystem& system = ready.system;
    StepRecorder* recorder = AddRecorder(system);
    system.Update(5, 0.1f);
    // The repeated frame number, not the time passed, is what makes this call do nothing.
    system.Update(5, 0.1f);
    EXPECT_EQ(recorder->steps.size(), 1u);
    system.simulationPaused = 1;
    // The frame number is new here and in the disabled case below, so only the pause or the
    // disabling can be what stops the step.
    system.Update(6, 0.1f);
    EXPECT_EQ(recorder->steps.size(), 1u);
    system.simulationPaused = 0;
    system.SetEnabled(false);
    system.Update(7, 0.1f);
    EXPECT_EQ(recorder->steps.size(), 1u);
}

TEST(CParticleSystem, PrewarmOfOneSecondFillsAsTenSteps)
{
    PSysDevice device;
    ReadySystem ready(100);
    CParticleSystem& system = ready.system;
    AddPoint(system, 50.0f);
    system.initialForwardTime = 1.0f;
    system.Update(1, 0.016f);
    // Ten steps of 0.1 s at 50 a second make 5 each. None has died, and the 0.016 s of the frame
    // adds nothing because the prewarm replaces it.
    EXPECT_EQ(system.GetLiveCount(), 50);
    // A huge prewarm with a small store ends with the store nearly full.
    ReadySystem big(100);
    // 50 a second living 2 s settle at about 100, the size of the store. The prewarm is cut to
    // 10000 steps, or 1000 s, long enough to settle; the range below allows for particles that die
    // and are replaced in whole steps.
    AddPoint(big.system, 50.0f)->SetTimeToLive(2.0f);
    big.system.initialForwardTime = 1e9f;
    big.system.Update(1, 0.016f);
    EXPECT_GE(big.system.GetLiveCount(), 90);
    EXPECT_LE(big.system.GetLiveCount(), 100);
}

TEST(CParticleSystem, EmittersPausedStillAgesAndMoves)
{
    PSysDevice device;
    ReadySystem ready(10);
    CParticleSystem& system = ready.system;
    AddPoint(system, 100.0f);
    CParticle p;
    p.velocity = vector3(1.0f, 0.0f, 0.0f);
    PlaceParticles(system, 1, p);
    system.emittersPaused = 1;
    // The emitter would have asked for 50 particles in this half second; the single placed one
    // must stay alone, yet move by 0.5 and age from 10 to 9.5.
    system.Update(1, 0.5f);
    EXPECT_EQ(system.GetLiveCount(), 1);
    EXPECT_FLOAT_EQ(system.store[0].position.x, 0.5f);
    EXPECT_FLOAT_EQ(system.store[0].timeToLive, 9.5f);
}

TEST(CParticleSystem, MembersAreNamedByCountersThatNeverGoBack)
{
    CParticleSystem system;
    EXPECT_STREQ(system.CreateEmitter(PEMITTER_POINT)->GetName(), "Point1");
    EXPECT_STREQ(system.CreateEmitter(PEMITTER_LINE)->GetName(), "Line2");
    // Takes a position in the list, so 1 removes Line2. Its number is not given out again, and the
    // next emitter becomes Box3.
    system.RemoveEmitter(1);
    CParticleEmitter* box = system.CreateEmitter(PEMITTER_BOX);
    EXPECT_STREQ(box->GetName(), "Box3");
    // This index is the number in the name, not the place in the list, which is 1 for this
    // emitter.
    EXPECT_EQ(box->index, 3);
    EXPECT_EQ(box->owner, &system);
    EXPECT_EQ(system.GetEmitterCount(), 2);
    EXPECT_EQ(system.GetEmitter(1), box);
    EXPECT_EQ(system.GetEmitter(2), nullptr);
    EXPECT_EQ(system.FindEmitterByName("Box3"), box);
    EXPECT_EQ(system.FindEmitterByName("box3"), nullptr);
    EXPECT_EQ(system.FindEmitterByName(nullptr), nullptr);
    EXPECT_EQ(system.CreateEmitter(7), nullptr);
    EXPECT_EQ(system.CreateEmitter(-1), nullptr);

    // Affectors count separately from emitters and start at 1 again; one counter serves all their
    // kinds.
    EXPECT_STREQ(system.CreateAffector(PAFFECTOR_COLOR_FADER)->GetName(), "ColorFader1");
    EXPECT_STREQ(system.CreateAffector(PAFFECTOR_ROTATION)->GetName(), "Rotation2");
    EXPECT_STREQ(system.CreateAffector(PAFFECTOR_TARGET_COLOR)->GetName(), "TargetColor3");
    EXPECT_STREQ(system.CreateAffector(PAFFECTOR_PARTICLE_SIZE)->GetName(), "ParticleSize4");
    EXPECT_EQ(system.CreateAffector(29), nullptr);
    EXPECT_EQ(system.CreateAffector(-1), nullptr);
    EXPECT_EQ(system.GetAffectorCount(), 4);
    system.Reset();
    EXPECT_EQ(system.GetEmitterCount(), 0);
    EXPECT_EQ(system.GetAffectorCount(), 0);

    // Counters loaded at the top of their range wrap to the bottom.
    system.emitterCounter = INT32_MAX;
    system.affectorCounter = INT32_MAX;
    EXPECT_STREQ(system.CreateEmitter(PEMITTER_POINT)->GetName(), "Point-2147483648");
    EXPECT_STREQ(system.CreateAffector(PAFFECTOR_ROTATION)->GetName(), "Rotation-2147483648");
    EXPECT_EQ(system.emitterCounter, INT32_MIN);
    EXPECT_EQ(system.affectorCounter, INT32_MIN);
    system.Reset();
}

TEST(CParticleSystem, AreaEmittersTakeTheSystemSizeFromItsProperty)
{
    CParticleSystem system;
    CObjectProperties list;
    // Filling the list from the system first means that SetProperties gives back the current
    // values for everything not changed in between.
    system.GetProperties(&list);
    list.SetValVec3("Particle System", "PSysSize", vector3(10.0f, 20.0f, 30.0f));
    system.SetProperties(&list, false);
    // The size is stored as a box around the system's centre, so 10, 20, 30 puts the lower corner
    // at -5, -10, -15.
    EXPECT_TRUE(system.boundsMin.Equals(vector3(-5.0f, -10.0f, -15.0f)));
    // Relies on the area kinds being consecutive from box to ring; a kind of another class placed
    // between them would make the cast below invalid.
    for (int kind = PEMITTER_BOX; kind <= PEMITTER_RING; ++kind)
    {
        auto* area = static_cast<CAreaEmitter*>(system.CreateEmitter(kind));
        EXPECT_TRUE(area->areaSize.Equals(vector3(10.0f, 20.0f, 30.0f))) << kind;
        EXPECT_TRUE(area->a2.Equals(vector3(0.0f, 0.0f, 15.0f))) << kind;
    }
    system.Reset();
}

TEST(CParticleSystem, PropertiesRefuseANegativePrewarmAndCapTheCount)
{
    PSysDevice device;
    ReadySystem ready(10);
    CParticleSystem& system = ready.system;
    system.initialForwardTime = 2.0f;
    CObjectProperties list;
    system.GetProperties(&list);
    EXPECT_EQ(list.GetValI("Particle System", "MaxParticles"), 10);
    EXPECT_EQ(list.GetValEnumI("Particle System", "ParticlesOrientation"), 0);
    // The two bad values are treated differently: the negative prewarm is dropped and the old 2.0
    // stays, while the count that is too large is cut to 16384.
    list.SetValF("Particle System", "InitialForwardTime", -1.0f);
    list.SetValI("Particle System", "MaxParticles", 2000000000);
    list.SetValEnum("Particle System", "ParticlesOrientation", 3);
    system.SetProperties(&list, false);
    EXPECT_EQ(system.initialForwardTime, 2.0f);
    EXPECT_EQ(system.GetMaxParticles(), 16384);
    EXPECT_EQ(system.particlesOrientation, 3);
}

TEST(CParticleSystem, RestartKillsParticlesAndReArmsStartDelays)
{
    PSysDevice device;
    ReadySystem ready(10);
    CParticleSystem& system = ready.system;
    CPointEmitter* e = AddPoint(system, 10.0f);
    e->SetStartTime(2.0f);
    // This and the settings below put the system in a state as if it had been running, each value
    // differing from what Restart must leave, so a field it forgets shows up.
    e->emissionRemainder = 0.7f;
    CParticleAffector* a = system.CreateAffector(PAFFECTOR_COLOR_FADER);
    a->SetStartTime(1.0f);
    a->startCountdown = 0.0f;
    a->SetEnabled(true);
    PlaceParticles(system, 3);
    system.firstUpdate = 0;
    system.Restart();
    EXPECT_EQ(system.GetLiveCount(), 0);
    EXPECT_EQ(system.firstUpdate, 1);
    // With a start delay of 2 s the emitter is off again until its countdown has run; the affector
    // with its delay of 1 s likewise.
    EXPECT_FALSE(e->IsEmitting());
    EXPECT_EQ(e->startCountdown, 2.0f);
    EXPECT_EQ(e->emissionRemainder, 0.0f);
    EXPECT_FALSE(a->IsEnabled());
    EXPECT_EQ(a->startCountdown, 1.0f);
}

TEST(CParticleSystem, RenderCountsTheLiveParticles)
{
    PSysDevice device;
    ReadySystem ready(10);
    PlaceParticles(ready.system, 4);
    ready.system.Render();
    EXPECT_EQ(ready.system.drawnPolygons, 4);
    ready.system.liveCount = 2;
    ready.system.RenderOcclusionShape();
    // Each draw sets the count afresh: 2 here, not 4 + 2.
    EXPECT_EQ(ready.system.drawnPolygons, 2);
}

TEST(CParticleSystem, OnePassStepsMatchTheThreePasses)
{
    PSysDevice device;
    // The same system twice; a recorder (which acts on nothing) keeps the second one on
    // the three separate passes.
    auto build = [](CParticleSystem& system)
    {
        EXPECT_TRUE(system.SetMaxParticles(700, true));
        CParticleEmitter* e = system.CreateEmitter(PEMITTER_BOX);
        e->SetDurationRange(0.1f, 0.0f);
        e->SetEmissionRate(900.0f);
        // If lifetimes spread evenly, 900 a second living 0.325 s on average keep about 290 alive:
        // more than one block, well below the 700 slots.
        e->SetTimeToLiveRange(0.05f, 0.6f);
        e->SetSpeedRange(1.0f, 3.0f);
        e->SetAngle(40.0f);
        auto* fader =
            static_cast<CColorFaderAffector*>(system.CreateAffector(PAFFECTOR_COLOR_FADER));
        fader->aAdjust = -0.7f;
        // On for 0.3 s and off for 0.2 s, the fader switches several times in the 2 s run, so both
        // paths must follow affectors that come and go.
        fader->SetDurationRange(0.3f, 0.3f);
        fader->SetRepeatDelayRange(0.2f, 0.2f);
        system.CreateAffector(PAFFECTOR_PARTICLE_SIZE);
        auto* target =
            static_cast<CTargetColorAffector*>(system.CreateAffector(PAFFECTOR_TARGET_COLOR));
        target->color = color4{0.0f, 1.0f, 0.0f, 0.5f};
        auto* spin =
            static_cast<CParticleRotationAffector*>(system.CreateAffector(PAFFECTOR_ROTATION));
        spin->speedRangeStart = -90.0f;
        spin->speedRangeEnd = 180.0f;
    };
    CParticleSystem onePass, threePasses;
    build(onePass);
    build(threePasses);
    // Added last, so the working affectors keep the same order in both systems.
    AddRecorder(threePasses);
    EngineSeedRandom(77);
    for (int frame = 1; frame <= 60; ++frame)
        onePass.Update(frame, 1.0f / 30.0f);
    // Both systems draw from one shared random generator, so each runs all its frames alone from
    // the same seed. Taking turns frame by frame would give them different numbers.
    EngineSeedRandom(77);
    for (int frame = 1; frame <= 60; ++frame)
        threePasses.Update(frame, 1.0f / 30.0f);
    ASSERT_GT(onePass.GetLiveCount(), 256); // more than one block
    ASSERT_EQ(onePass.GetLiveCount(), threePasses.GetLiveCount());
    for (int i = 0; i < onePass.GetLiveCount(); ++i)
    {
        const CParticle& a = onePass.store[size_t(i)];
        const CParticle& b = threePasses.store[size_t(i)];
        ASSERT_TRUE(a.position.Equals(b.position)) << i;
        ASSERT_EQ(a.timeToLive, b.timeToLive) << i;
        ASSERT_EQ(a.size, b.size) << i;
        ASSERT_EQ(a.angle, b.angle) << i;
        ASSERT_EQ(a.color.a, b.color.a) << i;
        ASSERT_EQ(a.color.g, b.color.g) << i;
    }
    onePass.Reset();
    threePasses.Reset();
}
