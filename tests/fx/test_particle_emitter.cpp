#include "PSysFixture.h"

#include "world/ObjectProperties.h"

#include <cmath>

namespace
{
float Draw()
{
    return static_cast<float>(EngineRandom() / 32767.0);
}

std::vector<int> EmitSequence(CParticleEmitter& e, float dt, int steps)
{
    std::vector<int> counts;
    for (int i = 0; i < steps; ++i)
        counts.push_back(e.Emit(dt));
    return counts;
}
} // namespace

TEST(CParticleEmitter, RemainderCarriesFractionsOfAParticle)
{
    CPointEmitter e;
    e.SetDurationRange(0.1f, 0.0f);
    e.SetEmissionRate(10.0f);
    EXPECT_EQ(EmitSequence(e, 0.016f, 7), (std::vector<int>{0, 0, 0, 0, 0, 0, 1}));
    EXPECT_NEAR(e.emissionRemainder, 0.12f, 1e-5f);
}

TEST(CParticleEmitter, HugeOrNegativeRatesGiveCountsInTheSixteenBitRange)
{
    struct Case
    {
        float rate;
        int count;
    } cases[] = {{1e12f, 65535}, {-50.0f, 0}, {NAN, 0}, {65535.0f, 65535}, {3.0f, 3}};
    for (const Case& c : cases)
    {
        CPointEmitter e;
        e.SetDurationRange(0.1f, 0.0f);
        e.SetEmissionRate(c.rate);
        EXPECT_EQ(e.Emit(1.0f), c.count) << c.rate;
    }
}

TEST(CParticleEmitter, StartTimeHoldsEmissionBack)
{
    CPointEmitter e;
    e.SetDurationRange(0.1f, 0.0f);
    e.SetEmissionRate(4.0f);
    e.SetStartTime(2.0f);
    EXPECT_FALSE(e.IsEmitting());
    // 0.25 s steps: eight run the delay out (the eighth switches on), then one each.
    EXPECT_EQ(EmitSequence(e, 0.25f, 10), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
    e.SetStartTime(0.0f);
    EXPECT_TRUE(e.IsEmitting());
}

TEST(CParticleEmitter, AlternatesDurationAndRepeatDelay)
{
    CPointEmitter e;
    e.SetEmissionRate(4.0f);
    e.SetDurationRange(1.0f, 1.0f);
    e.SetRepeatDelayRange(0.5f, 0.5f);
    e.SetEmitting(true);
    EXPECT_EQ(EmitSequence(e, 0.25f, 12), (std::vector<int>{1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0}));
    // Without a repeat delay the duration runs out and the emitter stays on.
    CPointEmitter endless;
    endless.SetEmissionRate(4.0f);
    endless.SetDurationRange(1.0f, 1.0f);
    endless.SetRepeatDelayRange(0.0f, 0.0f);
    endless.SetEmitting(true);
    EXPECT_EQ(EmitSequence(endless, 0.25f, 8), std::vector<int>(8, 1));
}

TEST(CParticleEmitter, DefaultsEmitInBursts)
{
    EngineSeedRandom(7);
    CPointEmitter e;
    e.SetEmitting(true);
    EXPECT_GE(e.durationCountdown, 0.1f);
    EXPECT_LE(e.durationCountdown, 0.2f);
    int switches = 0;
    bool on = e.IsEmitting();
    for (int i = 0; i < 100; ++i)
    {
        e.Emit(0.01f);
        if (e.IsEmitting() != on)
        {
            ++switches;
            on = e.IsEmitting();
        }
    }
    // One second of 0.1 to 0.2 s periods on and off.
    EXPECT_GE(switches, 4);
    EXPECT_LE(switches, 11);
}

TEST(CParticleEmitter, InitParticleDrawsColourThenDirectionThenSpeedThenLife)
{
    CPointEmitter e;
    e.SetPosition(vector3(1.0f, 2.0f, 3.0f));
    e.SetColorRange(color4{0.0f, 0.0f, 0.0f, 0.0f}, color4{1.0f, 0.5f, 0.25f, 1.0f});
    e.SetAngle(30.0f);
    e.SetSpeedRange(2.0f, 4.0f);
    e.SetTimeToLiveRange(1.0f, 3.0f);
    e.SetParticleSize(2.5f);
    EngineSeedRandom(99);
    CParticle p;
    e.InitParticle(p);

    EngineSeedRandom(99);
    const float r = Draw(), g = Draw(), b = Draw(), a = Draw();
    const float theta = Draw() * e.angle;
    Draw(); // the cone's azimuth
    const float speed = 2.0f + 2.0f * Draw();
    const float life = 1.0f + 2.0f * Draw();
    EXPECT_TRUE(p.position.Equals(vector3(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(p.size, 2.5f);
    EXPECT_FLOAT_EQ(p.color.r, r);
    EXPECT_FLOAT_EQ(p.color.g, 0.5f * g);
    EXPECT_FLOAT_EQ(p.color.b, 0.25f * b);
    EXPECT_FLOAT_EQ(p.color.a, a);
    EXPECT_NEAR(p.velocity.len(), speed, 1e-4f);
    // The cone's tilt from Direction (0, 1, 0) is theta.
    EXPECT_NEAR(std::acos(p.velocity.y / p.velocity.len()), theta, 1e-3f);
    EXPECT_FLOAT_EQ(p.timeToLive, life);
}

TEST(CParticleEmitter, AngleZeroAndEqualRangesDrawNothing)
{
    CPointEmitter e;
    e.SetDirection(vector3(0.0f, 0.0f, 3.0f));
    e.SetSpeed(5.0f);
    EngineSeedRandom(5);
    CParticle p;
    e.InitParticle(p);
    EXPECT_TRUE(p.velocity.Equals(vector3(0.0f, 0.0f, 5.0f)));
    EXPECT_EQ(p.timeToLive, 5.0f);
    // No draw was made: the generator is where the seed put it.
    const int next = EngineRandom();
    EngineSeedRandom(5);
    EXPECT_EQ(next, EngineRandom());
}

TEST(AnyPerpendicular, FallsBackToTheYAxisNearX)
{
    struct Case
    {
        vector3 v;
        vector3 expected;
    } cases[] = {
        {{0, 1, 0}, {0, 0, -1}},         {{0, 0, 2}, {0, 2, 0}}, {{1, 0, 0}, {0, 0, 1}},
        {{1, 1e-7f, 0}, {0, 0, 1}}, // 1e-14 squared: below the threshold
        {{1, 1e-5f, 0}, {0, 0, -1e-5f}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(AnyPerpendicular(c.v).Equals(c.expected))
            << c.v.x << " " << c.v.y << " " << c.v.z;
}

TEST(CAreaEmitter, ShapesKeepParticlesInsideTheirArea)
{
    EngineSeedRandom(3);
    const vector3 size(4.0f, 6.0f, 8.0f);
    for (int kind = PEMITTER_BOX; kind <= PEMITTER_RING; ++kind)
    {
        CParticleSystem system;
        system.SetSize(size);
        auto* e = static_cast<CAreaEmitter*>(system.CreateEmitter(kind));
        e->SetPosition(vector3(10.0f, 0.0f, 0.0f));
        for (int i = 0; i < 200; ++i)
        {
            CParticle p;
            e->InitParticle(p);
            const vector3 d = p.position - vector3(10.0f, 0.0f, 0.0f);
            const float ex = d.x / 2.0f, ey = d.y / 3.0f, ez = d.z / 4.0f;
            ASSERT_LE(std::fabs(ex), 1.0001f) << kind;
            ASSERT_LE(std::fabs(ey), 1.0001f) << kind;
            ASSERT_LE(std::fabs(ez), 1.0001f) << kind;
            if (kind == PEMITTER_CYLINDER)
            {
                ASSERT_LE(ex * ex + ey * ey, 1.0001f);
            }
            if (kind == PEMITTER_ELLIPSOID)
            {
                ASSERT_LE(ex * ex + ey * ey + ez * ez, 1.0001f);
            }
            if (kind == PEMITTER_RING)
            {
                ASSERT_GE(d.y, 0.0f); // the height runs upward only
            }
            // Inner sizes of 0.5: nothing starts within half the radius.
            if (kind == PEMITTER_HOLLOW_ELLIPSOID)
            {
                ASSERT_GE(ex * ex + ey * ey + ez * ez, 0.2499f);
            }
            if (kind == PEMITTER_RING)
            {
                ASSERT_GE(ex * ex + ez * ez, 0.2499f);
            }
        }
        system.Reset();
    }
}

TEST(CAreaEmitter, OnlyTheBoxTurnsWithTheSystem)
{
    CParticleSystem system;
    system.SetSize(vector3(2.0f, 0.0f, 0.0f));
    system.SetRotationDegrees(vector3(0.0f, 0.0f, 90.0f));
    auto* box = static_cast<CAreaEmitter*>(system.CreateEmitter(PEMITTER_BOX));
    auto* cylinder = static_cast<CAreaEmitter*>(system.CreateEmitter(PEMITTER_CYLINDER));
    EngineSeedRandom(11);
    CParticle p;
    box->InitParticle(p);
    // The x offset turned onto y.
    EXPECT_NEAR(p.position.x, 0.0f, 1e-5f);
    EXPECT_GT(std::fabs(p.position.y), 0.0f);
    cylinder->InitParticle(p);
    EXPECT_EQ(p.position.y, 0.0f);
    system.Reset();
}

TEST(CAreaEmitter, InnerSizesAreClampedOrRefusedThroughProperties)
{
    struct Case
    {
        vector3 given;
        vector3 hollow;
    } hollowCases[] = {
        {{0.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 1.0f}},
        {{-1.0f, 2.0f, 0.5f}, {0.001f, 0.999f, 0.5f}},
    };
    for (const Case& c : hollowCases)
    {
        CHollowEllipsoidEmitter e;
        CObjectProperties list;
        e.GetProperties(&list);
        list.SetValVec3("Area Emitter", "InnerSize", c.given);
        e.SetProperties(&list);
        EXPECT_TRUE(e.innerSize.Equals(c.hollow)) << c.given.x;
    }
    struct RingCase
    {
        vector2 given;
        vector2 stored;
    } ringCases[] = {
        {{0.0f, 0.5f}, {0.5f, 0.5f}}, // 0 is refused: both stay
        {{0.2f, 0.7f}, {0.2f, 0.7f}},
        {{-1.0f, 3.0f}, {0.001f, 0.999f}},
        {{1.0f, 0.3f}, {0.5f, 0.5f}},
    };
    for (const RingCase& c : ringCases)
    {
        CRingEmitter e;
        CObjectProperties list;
        e.GetProperties(&list);
        list.SetValVec2("Area Emitter", "InnerSize", c.given);
        e.SetProperties(&list);
        EXPECT_EQ(e.innerSize.x, c.stored.x) << c.given.x;
        EXPECT_EQ(e.innerSize.y, c.stored.y) << c.given.x;
    }
}

TEST(CLineEmitter, DistributionsPlaceParticlesAlongTheLine)
{
    CLineEmitter e;
    e.start = vector3(1.0f, 0.0f, 0.0f);
    e.end = vector3(5.0f, 0.0f, 0.0f);
    e.distribution = LINE_UNIFORM;
    e.BeginEmit(4);
    for (float expected : {1.0f, 2.0f, 3.0f, 4.0f})
    {
        CParticle p;
        e.InitParticle(p);
        EXPECT_FLOAT_EQ(p.position.x, expected);
    }
    // Length 0: every particle at Start.
    e.end = e.start;
    for (int d : {LINE_RANDOM, LINE_UNIFORM, LINE_CONSTANT})
    {
        e.distribution = d;
        e.BeginEmit(2);
        CParticle p;
        e.InitParticle(p);
        EXPECT_TRUE(p.position.Equals(e.start)) << d;
    }
}

TEST(CLineEmitter, ConstantLaysItsLineOnceAndAgainWhenSwitchedOn)
{
    PSysDevice device;
    ReadySystem ready(50);
    CParticleSystem& system = ready.system;
    auto* e = static_cast<CLineEmitter*>(system.CreateEmitter(PEMITTER_LINE));
    e->SetDurationRange(0.1f, 0.0f);
    e->SetSpeed(0.0f);
    e->SetEmissionRate(3.0f);
    e->distribution = LINE_CONSTANT;
    e->constDist = 1.0f;
    e->end = vector3(5.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i)
        system.EmitParticles(1.0f);
    ASSERT_EQ(system.GetLiveCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(system.store[static_cast<size_t>(i)].position.x, static_cast<float>(i));
    e->SetEmitting(true);
    system.EmitParticles(1.0f);
    EXPECT_EQ(system.GetLiveCount(), 8);
    EXPECT_EQ(system.store[5].position.x, 0.0f);

    // A ConstDist of 0 or less lays nothing; it is kept as it came.
    for (float dist : {0.0f, -1.0f})
    {
        CLineEmitter zero;
        zero.SetDurationRange(0.1f, 0.0f);
        zero.distribution = LINE_CONSTANT;
        zero.constDist = dist;
        EXPECT_EQ(zero.Emit(10.0f), 0) << dist;
        EXPECT_EQ(zero.constDist, dist);
    }
    // A huge count of positions is held to 16 bits.
    CLineEmitter dense;
    dense.SetDurationRange(0.1f, 0.0f);
    dense.distribution = LINE_CONSTANT;
    dense.constDist = 1e-30f;
    dense.SetEmissionRate(100.0f);
    EXPECT_EQ(dense.Emit(1.0f), 100);
}

TEST(CParticleEmitter, RecordReadsFieldByFieldAndSavesTheSame)
{
    const std::vector<uint8_t> common = Bytes()
                                            .Text("Spark")
                                            .Floats({1, 2, 3})       // Position
                                            .Floats({0, 0, 1})       // Direction
                                            .Floats({0, 1, 0})       // perpendicular
                                            .Floats({0.5f, 20.0f})   // size, rate
                                            .Float(0.25f)            // angle
                                            .Floats({1, 2, 3, 4})    // speeds, lives
                                            .Floats({1, 0, 0, 1})    // colour start
                                            .Floats({0, 1, 0, 0.5f}) // colour end
                                            .Byte(1)                 // emitting
                                            .Byte(0)                 // bHiddenEd
                                            .Float(0.0f)             // StartTime
                                            .Floats({0.3f, 0.3f, 0.3f})
                                            .Floats({0.4f, 0.6f, 0.0f})
                                            .Float(0.0f)
                                            .data;
    struct Case
    {
        int kind;
        std::vector<uint8_t> extra;
    } cases[] = {
        {PEMITTER_POINT, {}},
        {PEMITTER_BOX, Bytes().Floats({7, 8, 9}).data},
        {PEMITTER_HOLLOW_ELLIPSOID, Bytes().Floats({7, 8, 9, 0.1f, 0.2f, 0.3f}).data},
        {PEMITTER_RING, Bytes().Floats({7, 8, 9, 0.1f, 0.3f}).data},
        {PEMITTER_LINE, Bytes().Floats({1, 1, 1, 2, 2, 2}).Long(2).Float(0.5f).data},
    };
    for (const Case& c : cases)
    {
        CParticleSystem system;
        CParticleEmitter* e = system.CreateEmitter(c.kind);
        const std::vector<uint8_t> record = Bytes().Append(common).Append(c.extra).data;
        CStoreBuffer in;
        Fill(in, record);
        ASSERT_TRUE(e->Load(&in)) << c.kind;
        EXPECT_EQ(in.GetRemaining(), 0);
        EXPECT_STREQ(e->GetName(), "Spark");
        EXPECT_TRUE(e->GetDirection().Equals(vector3(0, 0, 1)));
        EXPECT_EQ(e->GetEmissionRate(), 20.0f);
        EXPECT_EQ(e->GetColorRangeEnd().a, 0.5f);
        EXPECT_EQ(e->hiddenEd, 0);
        EXPECT_EQ(e->durationCountdown, 0.3f);
        CStoreBuffer out;
        ASSERT_TRUE(e->Save(&out));
        EXPECT_EQ(Contents(out), record) << c.kind;
        // Every cut of the record fails to load.
        for (size_t cut = 0; cut < record.size(); ++cut)
        {
            CParticleSystem other;
            CParticleEmitter* f = other.CreateEmitter(c.kind);
            CStoreBuffer part;
            Fill(part, std::vector<uint8_t>(record.begin(), record.begin() + cut));
            EXPECT_FALSE(f->Load(&part)) << c.kind << " cut " << cut;
            other.Reset();
        }
        system.Reset();
    }
    CParticleSystem system;
    auto* box = static_cast<CAreaEmitter*>(system.CreateEmitter(PEMITTER_BOX));
    CStoreBuffer in;
    Fill(in, Bytes().Append(common).Floats({7, 8, 9}).data);
    ASSERT_TRUE(box->Load(&in));
    EXPECT_TRUE(box->a1.Equals(vector3(0.0f, 4.0f, 0.0f)));
    system.Reset();
}
