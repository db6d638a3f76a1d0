// The force and motion kinds: one step over a few particles placed by hand, against the
// velocities and positions their formulas give for those numbers; records read field by
// field; radius limits, the kinds' own bounds and the particles they leave alone.
#include "AffectorSteps.h"

#include "fx/ParticleForceAffectors.h"
#include "world/ObjectProperties.h"

#include <cmath>

TEST(CLinearForceAffector, AddsTheForceOverTheStepOrAveragesWhateverTheStep)
{
    PSysDevice device;
    auto linear = [](int apply)
    {
        return [apply](CParticleSystem& s)
        { Make<CLinearForceAffector>(s, PAFFECTOR_LINEAR_FORCE)->forceApply = apply; };
    };
    RunSteps({
        {"ADD", linear(1), {At({1, 2, 3}, {2, 0, 0})}, 0.1f, {At({1, 2, 3}, {2, -1, 0})}},
        {"AVERAGE, short step", linear(0), {At({}, {2, 0, 0})}, 0.01f, {At({}, {1, -5, 0})}},
        {"AVERAGE, long step", linear(0), {At({}, {2, 0, 0})}, 1.0f, {At({}, {1, -5, 0})}},
        {"another number averages", linear(7), {At({}, {2, 0, 0})}, 1.0f, {At({}, {1, -5, 0})}},
    });
}

TEST(CParticleRandomAffector, DrawsFromEachRegionInItsOrderAndAppliesByKind)
{
    PSysDevice device;
    // The generator's next draws, as fractions.
    auto draws = [](int seed, int n)
    {
        EngineSeedRandom(seed);
        std::vector<float> r;
        for (int i = 0; i < n; ++i)
            r.push_back(static_cast<float>(EngineRandom() / 32767.0));
        return r;
    };
    struct Case
    {
        int space;
        vector3 p1, p2;
        std::function<vector3(const std::vector<float>&)> expected;
    } cases[] = {
        {0, {1, 2, 3}, {4, 0, -2}, [](auto& r) { return vector3(1 + 4 * r[0], 2, 3 - 2 * r[0]); }},
        {1, {-1, 0, 2}, {1, 4, 2}, [](auto& r) { return vector3(-1 + 2 * r[0], 4 * r[1], 2.0f); }},
        // Centred at P1; the first draw goes along z, the second along x.
        {2,
         {1, 5, 1},
         {10, 20, 99},
         [](auto& r) { return vector3(1 + r[1] * 10 - 5, 5, 1 + r[0] * 20 - 10); }},
        {9, {1, 1, 1}, {2, 2, 2}, [](auto&) { return vector3(); }},
    };
    for (const Case& c : cases)
    {
        CRandomVelocityAffector a;
        a.spaceType = c.space;
        a.p1 = c.p1;
        a.p2 = c.p2;
        const vector3 want = c.expected(draws(77, 3));
        EngineSeedRandom(77);
        vector3 got;
        a.RandomVector(got);
        ExpectNear(got, want, "space " + std::to_string(c.space));
    }

    // A sphere shell: the radius is drawn after the direction, none when both are equal.
    CRandomVelocityAffector sphere;
    sphere.SetSpaceType(CParticleRandomAffector::SPACE_SPHERE);
    sphere.p1 = vector3(10, 0, 0);
    sphere.p2 = vector3(3, 3, 0);
    std::vector<float> r = draws(5, 4);
    EngineSeedRandom(5);
    vector3 got;
    sphere.RandomVector(got);
    EXPECT_NEAR((got - sphere.p1).len(), 3.0f, 1e-5f);
    vector3 d(r[0] - 0.5f, r[1] - 0.5f, r[2] - 0.5f);
    d.normalize();
    ExpectNear(got, sphere.p1 + d * 3.0f, "sphere of one radius");
    EXPECT_EQ(EngineRandom(), static_cast<int>(std::lround(r[3] * 32767.0)));

    // Random velocity replaces, acceleration and displacement scale by the step.
    for (int kind : {PAFFECTOR_RANDOM_VELOCITY, PAFFECTOR_RANDOM_ACCEL, PAFFECTOR_RANDOM_DISPLACE})
    {
        ReadySystem ready(4);
        auto* a = Make<CParticleRandomAffector>(ready.system, kind);
        a->spaceType = CParticleRandomAffector::SPACE_LINE;
        a->p1 = vector3(2, 0, 0);
        a->p2 = vector3(); // every draw gives P1
        Place(ready.system, {At({1, 1, 1}, {0, 1, 0})});
        ready.system.ApplyAffectors(0.5f);
        const CParticle& p = ready.system.store[0];
        const std::string what = "kind " + std::to_string(kind);
        if (kind == PAFFECTOR_RANDOM_VELOCITY)
            ExpectNear(p.velocity, {2, 0, 0}, what);
        else if (kind == PAFFECTOR_RANDOM_ACCEL)
            ExpectNear(p.velocity, {1, 1, 0}, what);
        else
            ExpectNear(p.position, {2, 1, 1}, what);
    }
}

TEST(CParticleRandomAffector, TheSpaceTypePropertyReplacesTheEndsAndALoadKeepsThem)
{
    PSysDevice device;
    // Sphere from the editor: P1 (0, 0, 0) and P2 (5, 10, 0), lengths 5 to 10.
    ReadySystem ready(64);
    auto* a = Make<CRandomVelocityAffector>(ready.system, PAFFECTOR_RANDOM_VELOCITY);
    CObjectProperties list;
    a->GetProperties(&list);
    EXPECT_EQ(list.GetValEnumI("RandomSpace", "SpaceType"), 1);
    list.SetValEnum("RandomSpace", "SpaceType", 3);
    a->SetProperties(&list);
    EXPECT_EQ(a->spaceType, 3);
    EXPECT_TRUE(a->p1.Equals(vector3(0, 0, 0)));
    EXPECT_TRUE(a->p2.Equals(vector3(5, 10, 0)));
    Place(ready.system, std::vector<CParticle>(50, At({})));
    ready.system.ApplyAffectors(0.1f);
    float shortest = 100, longest = 0;
    for (int i = 0; i < 50; ++i)
    {
        const float length = ready.system.store[static_cast<size_t>(i)].velocity.len();
        shortest = std::min(shortest, length);
        longest = std::max(longest, length);
    }
    EXPECT_GE(shortest, 5.0f - 1e-4f);
    EXPECT_LE(longest, 10.0f + 1e-4f);
    EXPECT_GT(longest - shortest, 1.0f);

    // Line with its defaults: velocities along x from -5 to 0.
    a->SetSpaceType(CParticleRandomAffector::SPACE_LINE);
    EXPECT_TRUE(a->p1.Equals(vector3(-5, 0, 0)));
    EXPECT_TRUE(a->p2.Equals(vector3(5, 0, 0)));
    ready.system.ApplyAffectors(0.1f);
    for (int i = 0; i < 50; ++i)
    {
        const vector3 v = ready.system.store[static_cast<size_t>(i)].velocity;
        EXPECT_TRUE(v.x >= -5.0f && v.x <= 0.0f && v.y == 0.0f && v.z == 0.0f) << v.x;
    }
    // The other defaults; an unknown type keeps the ends.
    a->SetSpaceType(CParticleRandomAffector::SPACE_RECTANGLE);
    EXPECT_TRUE(a->p2.Equals(vector3(20, 20, 0)));
    a->SetSpaceType(CParticleRandomAffector::SPACE_BOX);
    EXPECT_TRUE(a->p1.Equals(vector3(-5, -5, -5)));
    a->SetSpaceType(6);
    EXPECT_EQ(a->spaceType, 6);
    EXPECT_TRUE(a->p1.Equals(vector3(-5, -5, -5)));

    // A record of a sphere with its own ends loads them as stored.
    CStoreBuffer record;
    a->spaceType = 3;
    a->p1 = vector3(1, 2, 3);
    a->p2 = vector3(7, 7, 7);
    ASSERT_TRUE(a->Save(&record));
    CRandomVelocityAffector loaded;
    record.SetReadPos(0);
    ASSERT_TRUE(loaded.Load(&record));
    EXPECT_EQ(loaded.spaceType, 3);
    EXPECT_TRUE(loaded.p1.Equals(vector3(1, 2, 3)));
    EXPECT_TRUE(loaded.p2.Equals(vector3(7, 7, 7)));
}

TEST(CJetAffector, PushesAlongTheRandomVectorNearItsCentreOffTheSystem)
{
    PSysDevice device;
    auto jet = [](float maxRadius)
    {
        return [maxRadius](CParticleSystem& s)
        {
            s.SetPosition(vector3(10, 0, 0));
            auto* a = Make<CJetAffector>(s, PAFFECTOR_JET);
            a->spaceType = CParticleRandomAffector::SPACE_LINE;
            a->p1 = vector3(1, 0, 0);
            a->p2 = vector3(); // the random vector is (1, 0, 0)
            a->maxRadius = maxRadius;
        };
    };
    const float push = 100.0f * 0.1f / (1.0f + 0.1f);
    RunSteps({
        // Beside the centre along y, pushed along x all the same.
        {"near",
         jet(100),
         {At({10, 1, 0}), At({110, 0, 0}), At({109, 0, 0})},
         0.1f,
         {At({10, 1, 0}, {push, 0, 0}), At({110, 0, 0}),
          At({109, 0, 0}, {100.0f * 0.1f / (99 * 99 + 0.1f), 0, 0})}},
        {"no radius limit",
         jet(2e14f),
         {At({10, 1000, 0})},
         0.1f,
         {At({10, 1000, 0}, {10.0f / (1e6f + 0.1f), 0, 0})}},
    });
}

TEST(CInterParticleForceAffector, FollowGravitateAndMatchVelocityPairTheParticles)
{
    PSysDevice device;
    auto kind = [](int k, float maxRadius = 100.0f)
    {
        return [k, maxRadius](CParticleSystem& s)
        { Make<CInterParticleForceAffector>(s, k)->SetMaxRadius(maxRadius); };
    };
    // Magnitude 30 and a step of 0.1: magdt 3.
    const float near = 3.0f / (1.0f * 1.1f);      // distance 1
    const float apart = 3.0f / (2.0f * 4.1f) * 2; // distance 2, along the offset
    // Distance sqrt(5), per unit of the offset (-2, 1, 0).
    const float diagonal = 3.0f / (std::sqrt(5.0f) * 5.1f);
    RunSteps({
        {"follow: one particle",
         kind(PAFFECTOR_FOLLOW_PARTICLE),
         {At({}, {1, 0, 0})},
         0.1f,
         {At({}, {1, 0, 0})}},
        {"follow: each to the next, the last kept",
         kind(PAFFECTOR_FOLLOW_PARTICLE),
         {At({0, 0, 0}), At({1, 0, 0}), At({1, 2, 0}, {0, 0, 4})},
         0.1f,
         {At({0, 0, 0}, {near, 0, 0}), At({1, 0, 0}, {0, apart, 0}), At({1, 2, 0}, {0, 0, 4})}},
        {"follow: at the same place",
         kind(PAFFECTOR_FOLLOW_PARTICLE),
         {At({1, 1, 1}, {1, 0, 0}), At({1, 1, 1})},
         0.1f,
         {At({1, 1, 1}, {1, 0, 0}), At({1, 1, 1})}},
        {"gravitate: equal and opposite",
         kind(PAFFECTOR_PARTICLE_GRAVITATE),
         {At({0, 0, 0}), At({2, 0, 0}), At({0, 1, 0})},
         0.1f,
         {At({0, 0, 0}, {apart, near, 0}), At({2, 0, 0}, {-apart - 2 * diagonal, diagonal, 0}),
          At({0, 1, 0}, {2 * diagonal, -near - diagonal, 0})}},
        {"gravitate: at the same place",
         kind(PAFFECTOR_PARTICLE_GRAVITATE),
         {At({1, 1, 1}), At({1, 1, 1})},
         0.1f,
         {At({1, 1, 1}), At({1, 1, 1})}},
        {"gravitate: MaxRadius 100 is strict",
         kind(PAFFECTOR_PARTICLE_GRAVITATE),
         {At({0, 0, 0}), At({100, 0, 0})},
         0.1f,
         {At({0, 0, 0}), At({100, 0, 0})}},
        {"gravitate: MaxRadius 2e14 is no limit",
         kind(PAFFECTOR_PARTICLE_GRAVITATE, 2e14f),
         {At({0, 0, 0}), At({1000, 0, 0})},
         0.1f,
         {At({0, 0, 0}, {3.0f / (1e6f + 0.1f), 0, 0}),
          At({1000, 0, 0}, {-3.0f / (1e6f + 0.1f), 0, 0})}},
    });

    // Match velocity moves j's velocity only, and later pairs read what earlier left.
    RunSteps(
        {{"match velocity",
          [](CParticleSystem& s) { Make<CMatchVelocityAffector>(s, PAFFECTOR_MATCH_VELOCITY); },
          {At({0, 0, 0}, {1, 0, 0}), At({1, 0, 0}, {0, 2, 0}), At({300, 0, 0}, {9, 9, 9})},
          0.1f,
          {At({0, 0, 0}, {1, 2 / 1.1f, 0}), At({1, 0, 0}, {0, 2 - 2 / 1.1f, 0}),
           At({300, 0, 0}, {9, 9, 9})}}});
    CParticleSystem system;
    EXPECT_EQ(Make<CMatchVelocityAffector>(system, PAFFECTOR_MATCH_VELOCITY)->GetMagnitude(), 10);
    EXPECT_EQ(Make<CFollowParticleAffector>(system, PAFFECTOR_FOLLOW_PARTICLE)->GetMagnitude(), 30);
    system.Reset();
}

TEST(COrbitAndVortexAffectors, PullTowardsOrTurnAboutTheirCentreAsGiven)
{
    PSysDevice device;
    // The system stands off the origin: these kinds take Center unchanged.
    auto orbitPoint = [](CParticleSystem& s)
    {
        s.SetPosition(vector3(50, 0, 0));
        Make<COrbitPointAffector>(s, PAFFECTOR_ORBIT_POINT);
    };
    auto orbitLine = [](CParticleSystem& s) { Make<COrbitLineAffector>(s, PAFFECTOR_ORBIT_LINE); };
    auto vortex = [](float maxRadius)
    {
        return [maxRadius](CParticleSystem& s)
        { Make<CVortexAffector>(s, PAFFECTOR_VORTEX)->maxRadius = maxRadius; };
    };
    const float angle = 3.0f / 1.1f; // magnitude 30, step 0.1, distance 1
    RunSteps({
        {"orbit point",
         orbitPoint,
         {At({2, 0, 0}), At({0, 0, 0}, {1, 0, 0}), At({100, 0, 0})},
         0.1f,
         {At({2, 0, 0}, {-2.0f / 6.1f, 0, 0}), At({0, 0, 0}, {1, 0, 0}), At({100, 0, 0})}},
        {"orbit line: to the foot on the axis",
         orbitLine,
         {At({3, 5, 0}), At({0, 7, 0}, {0, 1, 0})},
         0.1f,
         {At({3, 5, 0}, {-3.0f / 12.1f, 0, 0}), At({0, 7, 0}, {0, 1, 0})}},
        {"vortex: turns the position, keeps the velocity",
         vortex(100),
         {At({1, 0, 0}, {0, 0, 2}), At({0, 0, 0}, {1, 0, 0})},
         0.1f,
         {At({std::cos(angle), 0, -std::sin(angle)}, {0, 0, 2}), At({0, 0, 0}, {1, 0, 0})}},
        {"vortex: the bound is inclusive",
         vortex(100),
         {At({100, 0, 0}), At({0, 5, 100.01f})},
         0.1f,
         {At({100 * std::cos(3.0f / 10000.1f), 0, -100 * std::sin(3.0f / 10000.1f)}),
          At({0, 5, 100.01f})}},
        {"vortex: no limit at 2e14",
         vortex(2e14f),
         {At({1e4f, 0, 0})},
         0.1f,
         {At({1e4f * std::cos(3.0f / 1e8f), 0, -1e4f * std::sin(3.0f / 1e8f)})}},
    });

    // The orbit line's axis property is normalised, a loaded axis is used as stored.
    CParticleSystem system;
    auto* line = Make<COrbitLineAffector>(system, PAFFECTOR_ORBIT_LINE);
    CObjectProperties list;
    line->GetProperties(&list);
    list.SetValVec3("Orbit", "Axis", vector3(0, 0, 4));
    line->SetProperties(&list);
    EXPECT_TRUE(line->axis.Equals(vector3(0, 0, 1)));
    list.SetValVec3("Orbit", "Axis", vector3(0, 0.0005f, 0));
    line->SetProperties(&list);
    EXPECT_TRUE(line->axis.Equals(vector3(0, 1, 0)));
    line->axis = vector3(0, 0, 4);
    CStoreBuffer record;
    ASSERT_TRUE(line->Save(&record));
    auto* loaded = Make<COrbitLineAffector>(system, PAFFECTOR_ORBIT_LINE);
    record.SetReadPos(0);
    ASSERT_TRUE(loaded->Load(&record));
    EXPECT_TRUE(loaded->axis.Equals(vector3(0, 0, 4)));
    system.Reset();
}

TEST(CExplosionAffector, AWaveFromTheCentreWhoseAgeGrowsAndIsKept)
{
    PSysDevice device;
    // Sharpness 3: s = 1/3; magnitude 10 and a step of 0.1: magdt 1.
    const float g0 = 0.3989422917366028f / 3.0f;
    auto wave = [g0](float age, float r)
    {
        const float off = age - r;
        return std::exp(off * off * (-0.5f / 9.0f)) * g0 / (r * r + 0.1f);
    };
    auto explosion = [](float age)
    {
        return [age](CParticleSystem& s)
        {
            s.SetPosition(vector3(10, 0, 0));
            Make<CExplosionAffector>(s, PAFFECTOR_EXPLOSION)->age = age;
        };
    };
    RunSteps({
        {"age 0, centre off the system",
         explosion(0),
         {At({11, 0, 0}), At({10, 0, 0}, {1, 0, 0}), At({10, -2, 0})},
         0.1f,
         {At({11, 0, 0}, {wave(0, 1), 0, 0}), At({10, 0, 0}, {1, 0, 0}),
          At({10, -2, 0}, {0, -wave(0, 2) * 2 / 2, 0})}},
        {"on the wave front",
         explosion(2.5f),
         {At({12.5f, 0, 0})},
         0.1f,
         {At({12.5f, 0, 0}, {wave(2.5f, 2.5f), 0, 0})}},
    });

    // Age grows every enabled step, with no particles as well; a record keeps it.
    ReadySystem ready(4);
    auto* a = Make<CExplosionAffector>(ready.system, PAFFECTOR_EXPLOSION);
    for (int i = 0; i < 5; ++i)
        ready.system.ApplyAffectors(0.5f);
    EXPECT_FLOAT_EQ(a->age, 2.5f);
    a->SetEnabled(false);
    ready.system.ApplyAffectors(0.5f);
    EXPECT_FLOAT_EQ(a->age, 2.5f);
    a->SetEnabled(true);
    CStoreBuffer record;
    ASSERT_TRUE(a->Save(&record));
    ReadySystem other(4);
    other.system.SetPosition(vector3(10, 0, 0));
    auto* loaded = Make<CExplosionAffector>(other.system, PAFFECTOR_EXPLOSION);
    record.SetReadPos(0);
    ASSERT_TRUE(loaded->Load(&record));
    Place(other.system, {At({12.5f, 0, 0})});
    other.system.ApplyAffectors(0.1f);
    EXPECT_NEAR(other.system.store[0].velocity.x, wave(2.5f, 2.5f), 1e-6f);
    EXPECT_FLOAT_EQ(loaded->age, 2.6f);
}

TEST(CVelocityBandAffectors, SpeedLimitParticleSpeedDampAndTargetVelocity)
{
    PSysDevice device;
    auto speedLimit = [](CParticleSystem& s)
    { Make<CSpeedLimitAffector>(s, PAFFECTOR_SPEED_LIMIT); };
    auto particleSpeed = [](CParticleSystem& s)
    { Make<CParticleSpeedAffector>(s, PAFFECTOR_PARTICLE_SPEED); };
    auto damp = [](CParticleSystem& s)
    {
        auto* a = Make<CDampVelocityAffector>(s, PAFFECTOR_DAMP_VELOCITY);
        a->damping = vector3(0.5f, 0.9f, 1.0f);
        a->SetLowCutoff(1.0f);
        a->SetHighCutoff(5.0f);
    };
    auto target = [](CParticleSystem& s)
    { Make<CTargetVelocityAffector>(s, PAFFECTOR_TARGET_VELOCITY); };
    RunSteps({
        {"speed limit: at rest, below, inside, above",
         speedLimit,
         {At({}, {0, 0, 0}), At({}, {0.05f, 0, 0}), At({}, {3, 4, 0}), At({}, {0, 0, 20})},
         0.1f,
         {At({}, {0, 0, 0}), At({}, {0.1f, 0, 0}), At({}, {3, 4, 0}), At({}, {0, 0, 10})}},
        // Adjust 0.8 over 0.5 s: 0.4 faster inside the band 1 .. 3.
        {"particle speed: at rest, below, inside, above",
         particleSpeed,
         {At({}, {0, 0, 0}), At({}, {0.5f, 0, 0}), At({}, {0, 2, 0}), At({}, {0, 0, 4})},
         0.5f,
         {At({}, {0, 0, 0}), At({}, {1, 0, 0}), At({}, {0, 2.4f, 0}), At({}, {0, 0, 3})}},
        // Over 0.5 s each axis keeps 1 - 0.5 (1 - damping): 0.75, 0.95, 1.
        {"damp: the bounds are inclusive",
         damp,
         {At({}, {1, 0, 0}), At({}, {0, 5, 0}), At({}, {2, 2, 2}), At({}, {0.99f, 0, 0}),
          At({}, {5.01f, 0, 0})},
         0.5f,
         {At({}, {0.75f, 0, 0}), At({}, {0, 4.75f, 0}), At({}, {1.5f, 1.9f, 2}),
          At({}, {0.99f, 0, 0}), At({}, {5.01f, 0, 0})}},
        // Scale 0.2 over 0.5 s: a tenth of the way to (0, 0, 5).
        {"target velocity", target, {At({}, {1, 0, 0})}, 0.5f, {At({}, {0.9f, 0, 0.5f})}},
    });

    // The speed limit's speeds are not stored: a load gives the defaults back.
    CParticleSystem system;
    auto* limit = Make<CSpeedLimitAffector>(system, PAFFECTOR_SPEED_LIMIT);
    limit->minSpeed = 2.0f;
    limit->maxSpeed = 3.0f;
    CStoreBuffer record, base;
    ASSERT_TRUE(limit->Save(&record));
    ASSERT_TRUE(limit->CParticleAffector::Save(&base));
    EXPECT_EQ(record.GetLength(), base.GetLength());
    auto* loaded = Make<CSpeedLimitAffector>(system, PAFFECTOR_SPEED_LIMIT);
    record.SetReadPos(0);
    ASSERT_TRUE(loaded->Load(&record));
    EXPECT_EQ(loaded->minSpeed, 0.1f);
    EXPECT_EQ(loaded->maxSpeed, 10.0f);

    // Cutoffs from a record or from the properties apply at once.
    CDampVelocityAffector source;
    source.lowCutoff = 1.0f;
    source.highCutoff = 5.0f;
    CStoreBuffer dampRecord;
    ASSERT_TRUE(source.Save(&dampRecord));
    CDampVelocityAffector fromFile;
    dampRecord.SetReadPos(0);
    ASSERT_TRUE(fromFile.Load(&dampRecord));
    EXPECT_EQ(fromFile.lowCutoffSq, 1.0f);
    EXPECT_EQ(fromFile.highCutoffSq, 25.0f);
    CDampVelocityAffector fromList;
    CObjectProperties list;
    fromList.GetProperties(&list);
    list.SetValF("DampVelocity", "LowCutoff", 1.0f);
    list.SetValF("DampVelocity", "HighCutoff", 5.0f);
    fromList.SetProperties(&list);
    EXPECT_EQ(fromList.lowCutoffSq, 1.0f);
    EXPECT_EQ(fromList.highCutoffSq, 25.0f);
    system.Reset();
}

TEST(CParticleForceAffectors, RecordsReadTheKindsFieldsInOrderAndSaveTheSame)
{
    PSysDevice device;
    const std::vector<uint8_t> base =
        Bytes().Text("Force").Byte(0).Float(0).Floats({0, 0, 0}).Floats({0, 0, 0}).data;
    struct Field
    {
        const char* group;
        const char* name;
        float x, y, z; // y and z only for vectors
        bool vector;
    };
    auto f = [](const char* g, const char* n, float v) { return Field{g, n, v, 0, 0, false}; };
    auto v = [](const char* g, const char* n, float x, float y, float z)
    { return Field{g, n, x, y, z, true}; };
    struct Case
    {
        int kind;
        std::vector<uint8_t> extra;
        std::vector<Field> fields;
    } cases[] = {
        {PAFFECTOR_LINEAR_FORCE,
         Bytes().Floats({1, 2, 3}).Long(0).data,
         {v("Linear Force", "ForceVector", 1, 2, 3)}},
        {PAFFECTOR_ORBIT_POINT,
         Bytes().Floats({1, 2, 3, 4, 5, 6}).data,
         {v("Orbit", "Center", 1, 2, 3), f("Orbit", "Magnitude", 4), f("Orbit", "Epsilon", 5),
          f("Orbit", "MaxRadius", 6)}},
        {PAFFECTOR_ORBIT_LINE,
         Bytes().Floats({1, 2, 3, 4, 5, 6, 0, 0, 2}).data,
         {f("Orbit", "MaxRadius", 6), v("Orbit", "Axis", 0, 0, 2)}},
        {PAFFECTOR_SPEED_LIMIT, {}, {f("Speed Limit", "MinSpeed", 0.1f)}},
        {PAFFECTOR_VORTEX,
         Bytes().Floats({1, 2, 3, 4, 5, 6, 7, 8, 9}).data,
         {v("Vortex", "Center", 1, 2, 3), v("Vortex", "Axis", 4, 5, 6), f("Vortex", "Magnitude", 7),
          f("Vortex", "Epsilon", 8), f("Vortex", "MaxRadius", 9)}},
        {PAFFECTOR_FOLLOW_PARTICLE,
         Bytes().Floats({1, 2, 3}).data,
         {f("InterParticleForce", "Magnitude", 1), f("InterParticleForce", "Epsilon", 2),
          f("InterParticleForce", "MaxRadius", 3)}},
        {PAFFECTOR_PARTICLE_GRAVITATE,
         Bytes().Floats({1, 2, 3}).data,
         {f("InterParticleForce", "MaxRadius", 3)}},
        {PAFFECTOR_MATCH_VELOCITY,
         Bytes().Floats({1, 2, 3}).data,
         {f("InterParticleForce", "Magnitude", 1)}},
        {PAFFECTOR_RANDOM_DISPLACE,
         Bytes().Long(2).Floats({1, 2, 3, 4, 5, 6}).data,
         {v("RandomSpace", "P1", 1, 2, 3), v("RandomSpace", "P2", 4, 5, 6)}},
        {PAFFECTOR_RANDOM_ACCEL,
         Bytes().Long(0).Floats({1, 2, 3, 4, 5, 6}).data,
         {v("RandomSpace", "P2", 4, 5, 6)}},
        {PAFFECTOR_RANDOM_VELOCITY,
         Bytes().Long(3).Floats({1, 2, 3, 4, 5, 6}).data,
         {v("RandomSpace", "P1", 1, 2, 3)}},
        {PAFFECTOR_JET,
         Bytes().Long(1).Floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).data,
         {v("RandomSpace", "P2", 4, 5, 6), v("Jet", "Center", 7, 8, 9), f("Jet", "Magnitude", 10),
          f("Jet", "Epsilon", 11), f("Jet", "MaxRadius", 12)}},
        {PAFFECTOR_TARGET_VELOCITY,
         Bytes().Floats({1, 2, 3, 4}).data,
         {v("Target", "Velocity", 1, 2, 3), f("Target", "Scale", 4)}},
        {PAFFECTOR_DAMP_VELOCITY,
         Bytes().Floats({1, 2, 3, 4, 5}).data,
         {v("DampVelocity", "Damping", 1, 2, 3), f("DampVelocity", "LowCutoff", 4),
          f("DampVelocity", "HighCutoff", 5)}},
        {PAFFECTOR_PARTICLE_SPEED,
         Bytes().Floats({1, 2, 3}).data,
         {f("ParticleSpeed Adjust", "Adjust", 1), f("ParticleSpeed Adjust", "MinSpeed", 2),
          f("ParticleSpeed Adjust", "MaxSpeed", 3)}},
        {PAFFECTOR_EXPLOSION,
         Bytes().Floats({1, 2, 3, 4, 5, 6, 7, 8}).data,
         {v("Explosion", "Center", 1, 2, 3), f("Explosion", "Magnitude", 4),
          f("Explosion", "Epsilon", 5), f("Explosion", "Velocity", 6),
          f("Explosion", "Sharpness", 7), f("Explosion", "Age", 8)}},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> record = Bytes().Append(base).Append(c.extra).data;
        CParticleSystem system;
        CParticleAffector* a = system.CreateAffector(c.kind);
        ASSERT_NE(a, nullptr) << c.kind;
        EXPECT_EQ(a->GetKind(), c.kind);
        CStoreBuffer in;
        Fill(in, record);
        ASSERT_TRUE(a->Load(&in)) << c.kind;
        EXPECT_EQ(in.GetRemaining(), 0) << c.kind;
        CObjectProperties list;
        a->GetProperties(&list);
        for (const Field& field : c.fields)
        {
            ASSERT_TRUE(list.IsValid(field.group, field.name)) << c.kind << " " << field.name;
            if (field.vector)
                EXPECT_TRUE(list.GetValVec3(field.group, field.name)
                                .Equals(vector3(field.x, field.y, field.z)))
                    << c.kind << " " << field.name;
            else
                EXPECT_EQ(list.GetValF(field.group, field.name), field.x)
                    << c.kind << " " << field.name;
        }
        CStoreBuffer out;
        ASSERT_TRUE(a->Save(&out));
        EXPECT_EQ(Contents(out), record) << c.kind;
        for (size_t cut = base.size(); cut < record.size(); ++cut)
        {
            CParticleSystem other;
            CStoreBuffer part;
            Fill(part, std::vector<uint8_t>(record.begin(), record.begin() + long(cut)));
            EXPECT_FALSE(other.CreateAffector(c.kind)->Load(&part)) << c.kind << " cut " << cut;
            other.Reset();
        }
        system.Reset();
    }
}
