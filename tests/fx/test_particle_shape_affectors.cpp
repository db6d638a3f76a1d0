// The avoid, bounce and sink shapes: one step over particles placed by hand, against
// what the reflection, steering and inside tests give for those numbers; shapes placed
// off the system's position; records field by field; the factory's sizing.
#include "AffectorSteps.h"

#include "fx/ParticleShapeAffectors.h"
#include "world/ObjectProperties.h"

#include <cmath>

namespace
{
// Velocities tag the particles so the survivors of a sink can be told apart.
CParticle Tagged(vector3 position, float tag)
{
    return At(position, vector3(tag, 0, 0));
}
} // namespace

// A case holds a name, a function that sets up the system, the particles before, the step length
// and the particles expected after. The order of the expected particles counts, because removal
// moves records between slots.
TEST(CParticleSinkAffector, RemovesTheParticlesOnTheKillSideWalkingDown)
{
    PSysDevice device;
    auto box = [](int killInside, vector3 systemAt = vector3())
    {
        // The setup runs later, inside RunSteps, so it captures the arguments by value; references
        // to them would dangle once the outer lambda has returned.
        return [killInside, systemAt](CParticleSystem& s)
        {
            s.SetPosition(systemAt);
            auto* a = Make<CBoxSinkAffector>(s, PAFFECTOR_BOX_SINK);
            a->SetBoxSize(10, 10, 10);
            a->SetKillInside(killInside != 0);
        };
    };
    auto plane = [](CParticleSystem& s)
    {
        auto* a = Make<CPlaneSinkAffector>(s, PAFFECTOR_PLANE_SINK);
        a->SetPosition(vector3(0, 1, 0));
        // The length of 3 is deliberate: which side a particle is on must not depend on the
        // direction being a unit vector. The side it points to, y of 1 and up here, is the inside,
        // and it is killed without SetKillInside being called.
        a->SetDirection(vector3(0, 3, 0));
    };
    auto sphere = [](CParticleSystem& s)
    { Make<CSphereSinkAffector>(s, PAFFECTOR_SPHERE_SINK)->SetSphereRadius(10); };
    // A box of 10 reaches 5 each way from the system's position, so x = 5 is inside and 5.01 is
    // outside. With the system at x = 100, the particle at 104 is 4 away and dies, while the one
    // at 0 lives. In the order case the walk starts at the last slot: particle 4 goes, 3 and 2
    // stay, then 1 goes and the last record, 3, drops into slot 0, which leaves 3, 2.
    RunSteps({
        {"box, kill inside: the bound is inside",
         box(1),
         {Tagged({5, 0, 0}, 1), Tagged({5.01f, 0, 0}, 2)},
         0.1f,
         {Tagged({5.01f, 0, 0}, 2)}},
        {"box, kill outside",
         box(0),
         {Tagged({5, 0, 0}, 1), Tagged({5.01f, 0, 0}, 2)},
         0.1f,
         {Tagged({5, 0, 0}, 1)}},
        {"box off the system's position",
         box(1, {100, 0, 0}),
         {Tagged({0, 0, 0}, 1), Tagged({104, -5, 5}, 2)},
         0.1f,
         {Tagged({0, 0, 0}, 1)}},
        // Walking down, the last record fills each freed slot.
        {"box, order of the survivors",
         box(1),
         {Tagged({0, 0, 0}, 1), Tagged({9, 0, 0}, 2), Tagged({0, 9, 0}, 3), Tagged({1, 1, 1}, 4)},
         0.1f,
         {Tagged({0, 9, 0}, 3), Tagged({9, 0, 0}, 2)}},
        {"box, every particle", box(1), {Tagged({0, 0, 0}, 1), Tagged({1, 0, 0}, 2)}, 0.1f, {}},
        {"plane: on it counts as inside",
         plane,
         {Tagged({0, 1, 0}, 1), Tagged({7, 0.5f, 0}, 2), Tagged({0, 9, 0}, 3)},
         0.1f,
         {Tagged({7, 0.5f, 0}, 2)}},
        {"sphere",
         sphere,
         {Tagged({0, 10, 0}, 1), Tagged({0, 0, 10.01f}, 2)},
         0.1f,
         {Tagged({0, 0, 10.01f}, 2)}},
    });
}

// A bounce changes the velocity and leaves the position alone. From y = 1 at -20, a step of 0.1 s
// would end at y = -1, across the plane, so the normal part is turned round and scaled by the
// resilience: -20 becomes 10 at 0.5. A step that starts on the plane, or ends on it as 1 - 10 *
// 0.1 does, is no crossing.
TEST(CParticleBounceAffector, ReflectsOnlyWhereTheStepCrossesTheShape)
{
    PSysDevice device;
    struct Settings
    {
        // The plane cases set all three values, so they do not lean on the affector's defaults.
        // The rectangle and sphere setups below do: their expected 10 from -20 needs a default
        // resilience of 0.5.
        float friction = 0, resilience = 0.5f, cutoff = 0;
    };
    auto plane = [](Settings set, vector3 systemAt = vector3())
    {
        return [set, systemAt](CParticleSystem& s)
        {
            s.SetPosition(systemAt);
            auto* a = Make<CPlaneBounceAffector>(s, PAFFECTOR_PLANE_BOUNCE);
            a->SetFriction(set.friction);
            a->SetResilience(set.resilience);
            a->SetCutoff(set.cutoff);
        };
    };
    Settings mirror;
    mirror.resilience = 1;
    Settings rough;
    rough.friction = 0.5f;
    Settings cut = rough;
    // Cutoff is compared with the speed along the plane, and the bound itself counts as slow:
    // tangents of 1 and 10 stay whole, while 10.5 is halved by the friction to 5.25.
    cut.cutoff = 10;
    auto rectangle = [](CParticleSystem& s)
    { Make<CRectangleBounceAffector>(s, PAFFECTOR_RECTANGLE_BOUNCE)->SetRectSize(10, 10); };
    // A particle entering from x = 11 loses half its radial speed, -20 to 10. One already inside
    // and heading inwards has its radial part reversed without the resilience, (-1, 2, 0) to (1,
    // 2, 0). Heading outwards, or at the centre where there is no radial direction, the velocity
    // stays.
    auto sphere = [](CParticleSystem& s)
    { Make<CSphereBounceAffector>(s, PAFFECTOR_SPHERE_BOUNCE)->SetSphereRadius(10); };
    // Steps of 0.1 s; the plane is y = 0 with its normal up.
    RunSteps({
        {"plane", plane({}), {At({0, 1, 0}, {1, -20, 0})}, 0.1f, {At({0, 1, 0}, {1, 10, 0})}},
        {"plane, Resilience 1 mirrors",
         plane(mirror),
         {At({0, 1, 0}, {1, -20, 0})},
         0.1f,
         {At({0, 1, 0}, {1, 20, 0})}},
        {"plane, from below",
         plane(mirror),
         {At({0, -1, 0}, {0, 20, 3})},
         0.1f,
         {At({0, -1, 0}, {0, -20, 3})}},
        {"plane, friction",
         plane(rough),
         {At({0, 1, 0}, {1, -20, 0})},
         0.1f,
         {At({0, 1, 0}, {0.5f, 10, 0})}},
        {"plane, Cutoff 10 keeps slow tangents whole",
         plane(cut),
         {At({0, 1, 0}, {1, -20, 0}), At({0, 1, 0}, {0, -20, 10}), At({0, 1, 0}, {10.5f, -20, 0})},
         0.1f,
         {At({0, 1, 0}, {1, 10, 0}), At({0, 1, 0}, {0, 10, 10}), At({0, 1, 0}, {5.25f, 10, 0})}},
        {"plane, starting or ending on it, or not reaching it",
         plane(mirror),
         {At({0, 0, 0}, {0, -5, 0}), At({0, 1, 0}, {0, -10, 0}), At({0, 5, 0}, {0, -1, 0})},
         0.1f,
         {At({0, 0, 0}, {0, -5, 0}), At({0, 1, 0}, {0, -10, 0}), At({0, 5, 0}, {0, -1, 0})}},
        {"plane off the system's position",
         plane(mirror, {0, 10, 0}),
         {At({0, 11, 0}, {0, -20, 0}), At({0, 1, 0}, {0, -20, 0})},
         0.1f,
         {At({0, 11, 0}, {0, 20, 0}), At({0, 1, 0}, {0, -20, 0})}},
        {"rectangle: inside and outside its extents",
         rectangle,
         {At({4, 1, -4}, {0, -20, 0}), At({6, 1, 0}, {0, -20, 0}), At({0, 1, 5.5f}, {0, -20, 0})},
         0.1f,
         {At({4, 1, -4}, {0, 10, 0}), At({6, 1, 0}, {0, -20, 0}), At({0, 1, 5.5f}, {0, -20, 0})}},
        {"sphere: entering, inside heading in or out, at the centre, outside",
         sphere,
         {At({11, 0, 0}, {-20, 0, 0}), At({5, 0, 0}, {-1, 2, 0}), At({0, 5, 0}, {0, 1, 0}),
          At({0, 0, 0}, {1, 0, 0}), At({0, 0, 20}, {0, 0, -1})},
         0.1f,
         {At({11, 0, 0}, {10, 0, 0}), At({5, 0, 0}, {1, 2, 0}), At({0, 5, 0}, {0, 1, 0}),
          At({0, 0, 0}, {1, 0, 0}), At({0, 0, 20}, {0, 0, -1})}},
    });
}

// Friction and cutoff are held in derived form, as one minus the friction and as the square of the
// cutoff: 0.25 gives 0.75 and 3 gives 9. Both SetProperties and Load have to arrive at the same
// derived values, or a saved bounce would act differently after loading. SetProperties also brings
// the plane direction to unit length, (0, 0, -2) to (0, 0, -1).
TEST(CParticleBounceAffector, ALoadedBounceEqualsOneSetByItsProperties)
{
    PSysDevice device;
    ReadySystem ready(4);
    auto* set = Make<CRectangleBounceAffector>(ready.system, PAFFECTOR_RECTANGLE_BOUNCE);
    CObjectProperties list;
    set->GetProperties(&list);
    list.SetValF("Bounce", "Friction", 0.25f);
    list.SetValF("Bounce", "Resilience", 0.75f);
    list.SetValF("Bounce", "Cutoff", 3.0f);
    list.SetValVec3("Bounce", "Position", vector3(1, 2, 3));
    list.SetValVec3("Bounce", "PlaneDirection", vector3(0, 0, -2));
    list.SetValVec2("Bounce", "RectSize", vector2(8, 6));
    set->SetProperties(&list);
    EXPECT_EQ(set->oneMinusFriction, 0.75f);
    EXPECT_EQ(set->cutoffSq, 9.0f);
    EXPECT_TRUE(set->planeDirection.Equals(vector3(0, 0, -1)));
    CStoreBuffer record;
    ASSERT_TRUE(set->Save(&record));
    auto* loaded = Make<CRectangleBounceAffector>(ready.system, PAFFECTOR_RECTANGLE_BOUNCE);
    // The same buffer was just written, so reading has to go back to its start.
    record.SetReadPos(0);
    ASSERT_TRUE(loaded->Load(&record));
    EXPECT_EQ(loaded->oneMinusFriction, set->oneMinusFriction);
    EXPECT_EQ(loaded->cutoffSq, set->cutoffSq);
    EXPECT_EQ(loaded->resilience, 0.75f);
    EXPECT_TRUE(loaded->position.Equals(vector3(1, 2, 3)));
    EXPECT_EQ(loaded->rectSize.x, 8.0f);
    EXPECT_EQ(loaded->rectSize.y, 6.0f);
}

TEST(CParticleAvoidAffector, SteersTowardsTheFreeSideAtTheSameSpeed)
{
    PSysDevice device;
    auto plane = [](float lookAhead, float magnitude = 5)
    {
        return [lookAhead, magnitude](CParticleSystem& s)
        {
            auto* a = Make<CPlaneAvoidAffector>(s, PAFFECTOR_PLANE_AVOID);
            a->SetLookAhead(lookAhead);
            a->SetMagnitude(magnitude);
        };
    };
    // Magnitude 5 over 0.1 s, Epsilon 2: the turn at 8 units in front, and 3 behind.
    auto turned = [](float e, vector3 v, float magdt)
    {
        // The push along the normal falls with the square of the distance, and the result is
        // scaled back to the old speed. At 8 units it is 0.5 / (64 + 2), about 0.0076, beside a
        // unit heading. The sign of e drops out, so a particle behind the plane is also pushed
        // towards +y.
        const float speed = v.len();
        const vector3 d = vector3(0, magdt / (e * e + 2), 0) + v * (1.0f / speed);
        return d * (speed / d.len());
    };
    auto rectangle = [](float width)
    {
        return [width](CParticleSystem& s)
        { Make<CRectangleAvoidAffector>(s, PAFFECTOR_RECTANGLE_AVOID)->SetRectSize(width, 10); };
    };
    // Rectangle: from (1, 2, 1) down at 10, it meets the plane at t = 0.2 at (1, 0, 1);
    // the nearest edge direction is (0, 0, -1); magdt 50 and Epsilon 5.
    const float k = 50.0f / (0.04f + 5.0f);
    // Here the time to the hit takes the place of the distance: 0.2 squared is the 0.04 in k,
    // which comes to about 9.9. The push runs within the plane towards the edge, so it far
    // outweighs the heading of length 1.
    const vector3 rectD(0, -1, -k);
    const vector3 rectTurned = rectD * (10.0f / rectD.len());
    auto sphere = [](CParticleSystem& s)
    {
        s.SetPosition(vector3(0, 0, 7));
        Make<CSphereAvoidAffector>(s, PAFFECTOR_SPHERE_AVOID)->SetSphereRadius(10);
    };
    // Sphere at (0, 0, 7): from (-20, 5, 7) along +x at 10 the path meets it after
    // h = 20 - sqrt(75); magdt 5 and Epsilon 2; turned away along +y.
    const float h = 20.0f - std::sqrt(75.0f);
    // The path runs 5 above the centre of a sphere of radius 10, so half the chord is sqrt(100 -
    // 25) and h is about 11.34. The push is then about 5 / 130.6, or 0.038, away from the centre.
    const vector3 sphereD(1, 5.0f / (h * h + 2), 0);
    const vector3 sphereTurned = sphereD * (10.0f / sphereD.len());
    RunSteps({
        {"plane: 8 units in front, 12 in front, 3 behind, at rest",
         plane(10),
         {At({0, 8, 0}, {3, -4, 0}), At({0, 12, 0}, {3, -4, 0}), At({0, -3, 0}, {0, 0, 2}),
          At({0, 1, 0})},
         0.1f,
         {At({0, 8, 0}, turned(8, {3, -4, 0}, 0.5f)), At({0, 12, 0}, {3, -4, 0}),
          At({0, -3, 0}, turned(-3, {0, 0, 2}, 0.5f)), At({0, 1, 0})}},
        {"plane: LookAhead 3.4e28 is no limit",
         plane(3.4e28f, 1e12f),
         {At({0, 1e6f, 0}, {1, 0, 0})},
         0.1f,
         {At({0, 1e6f, 0}, turned(1e6f, {1, 0, 0}, 1e11f))}},
        {"rectangle: inside, outside, beyond the look-ahead, parallel",
         rectangle(10),
         {At({1, 2, 1}, {0, -10, 0}), At({6, 2, 0}, {0, -10, 0}), At({1, 200, 1}, {0, -10, 0}),
          At({1, 2, 1}, {1, 0, 0})},
         0.1f,
         {At({1, 2, 1}, rectTurned), At({6, 2, 0}, {0, -10, 0}), At({1, 200, 1}, {0, -10, 0}),
          At({1, 2, 1}, {1, 0, 0})}},
        {"rectangle of zero width",
         rectangle(0),
         {At({0, 2, 1}, {0, -10, 0})},
         0.1f,
         {At({0, 2, 1}, {0, -10, 0})}},
        {"sphere: ahead, missed, behind, too far, at rest",
         sphere,
         {At({-20, 5, 7}, {10, 0, 0}), At({-20, 11, 7}, {10, 0, 0}), At({20, 5, 7}, {10, 0, 0}),
          At({-200, 5, 7}, {10, 0, 0}), At({-20, 5, 7})},
         0.1f,
         {At({-20, 5, 7}, sphereTurned), At({-20, 11, 7}, {10, 0, 0}), At({20, 5, 7}, {10, 0, 0}),
          At({-200, 5, 7}, {10, 0, 0}), At({-20, 5, 7})}},
    });
}

TEST(CParticleShapeAffectors, RecordsReadTheKindsFieldsInOrderAndSaveTheSame)
{
    PSysDevice device;
    // The head shared by the records, so that extra holds just the fields a kind adds. Those are
    // mostly distinct numbers, which makes two fields read in the wrong order show up in the
    // properties.
    const std::vector<uint8_t> base =
        Bytes().Text("Shape").Byte(1).Float(0).Floats({0, 0, 0}).Floats({0, 0, 0}).data;
    struct Case
    {
        int kind;
        std::vector<uint8_t> extra;
        const char* group;
        std::vector<std::pair<const char*, float>> floats;
        std::vector<std::pair<const char*, vector3>> vectors;
    } cases[] = {
        {PAFFECTOR_PLANE_SINK,
         Bytes().Floats({1, 2, 3}).Byte(0).Floats({0, 0, 2}).data,
         "Sink",
         {},
         {{"Position", {1, 2, 3}}, {"Direction", {0, 0, 2}}}},
        {PAFFECTOR_BOX_SINK,
         Bytes().Floats({1, 2, 3}).Byte(1).Floats({4, 5, 6}).data,
         "Sink",
         {},
         {{"BoxSize", {4, 5, 6}}}},
        {PAFFECTOR_SPHERE_SINK,
         Bytes().Floats({1, 2, 3}).Byte(1).Float(4).data,
         "Sink",
         {{"SphereRadius", 4}},
         {}},
        {PAFFECTOR_PLANE_BOUNCE,
         Bytes().Floats({1, 2, 3, 4, 5, 6, 1, 0, 0}).data,
         "Bounce",
         {{"Friction", 4}, {"Resilience", 5}, {"Cutoff", 6}},
         {{"Position", {1, 2, 3}}, {"PlaneDirection", {1, 0, 0}}}},
        {PAFFECTOR_RECTANGLE_BOUNCE,
         Bytes().Floats({1, 2, 3, 4, 5, 6, 1, 0, 0, 7, 8}).data,
         "Bounce",
         {{"Cutoff", 6}},
         {{"PlaneDirection", {1, 0, 0}}}},
        {PAFFECTOR_SPHERE_BOUNCE,
         Bytes().Floats({1, 2, 3, 4, 5, 6, 7}).data,
         "Bounce",
         {{"Friction", 4}, {"SphereRadius", 7}},
         {}},
        {PAFFECTOR_PLANE_AVOID,
         Bytes().Floats({1, 2, 3, 4, 5, 6, 0, -1, 0}).data,
         "Avoid",
         {{"Magnitude", 4}, {"Epsilon", 5}, {"LookAhead", 6}},
         {{"Position", {1, 2, 3}}, {"PlaneDirection", {0, -1, 0}}}},
        {PAFFECTOR_RECTANGLE_AVOID,
         Bytes().Floats({1, 2, 3, 4, 5, 6, 0, -1, 0, 7, 8}).data,
         "Avoid",
         {{"LookAhead", 6}},
         {{"PlaneDirection", {0, -1, 0}}}},
        {PAFFECTOR_SPHERE_AVOID,
         Bytes().Floats({1, 2, 3, 4, 5, 6, 7}).data,
         "Avoid",
         {{"Magnitude", 4}, {"SphereRadius", 7}},
         {{"Position", {1, 2, 3}}}},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> record = Bytes().Append(base).Append(c.extra).data;
        CParticleSystem system;
        CParticleAffector* a = system.CreateAffector(c.kind);
        ASSERT_NE(a, nullptr) << c.kind;
        CStoreBuffer in;
        Fill(in, record);
        ASSERT_TRUE(a->Load(&in)) << c.kind;
        EXPECT_EQ(in.GetRemaining(), 0) << c.kind;
        CObjectProperties list;
        a->GetProperties(&list);
        for (const auto& [name, value] : c.floats)
            EXPECT_EQ(list.GetValF(c.group, name), value) << c.kind << " " << name;
        for (const auto& [name, value] : c.vectors)
            EXPECT_TRUE(list.GetValVec3(c.group, name).Equals(value)) << c.kind << " " << name;
        CStoreBuffer out;
        ASSERT_TRUE(a->Save(&out));
        EXPECT_EQ(Contents(out), record) << c.kind;
        // Cuts start where the kind's own fields start, so the shared head is whole and the
        // failure has to come from the kind's own reads.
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
    // The rectangles' sizes and the sink's byte.
    CParticleSystem system;
    // The literal 9 and cases[7] both mean the rectangle avoid, as 2 and cases[0] below both mean
    // the plane sink. Reordering the kinds or the table breaks these pairs.
    auto* avoid = static_cast<CRectangleAvoidAffector*>(system.CreateAffector(9));
    CStoreBuffer in;
    Fill(in, Bytes().Append(base).Append(cases[7].extra).data);
    ASSERT_TRUE(avoid->Load(&in));
    EXPECT_EQ(avoid->GetRectSize().x, 7.0f);
    EXPECT_EQ(avoid->GetRectSize().y, 8.0f);
    auto* sink = static_cast<CPlaneSinkAffector*>(system.CreateAffector(2));
    Fill(in, Bytes().Append(base).Append(cases[0].extra).data);
    ASSERT_TRUE(sink->Load(&in));
    EXPECT_FALSE(sink->GetKillInside());
    system.Reset();
}

// The size is set before the affectors are made, since creation is when the shapes take it. In a
// fresh system the counter starts at 0, so creating the kinds in order gives kind k the index k +
// 1 and a name ending in that number.
TEST(CParticleSystem, MakesEveryAffectorKindAndSizesTheShapesFromItsBox)
{
    CParticleSystem system;
    system.SetSize(vector3(10, 20, 30));
    for (int kind = 0; kind < PAFFECTOR_KIND_COUNT; ++kind)
    {
        CParticleAffector* a = system.CreateAffector(kind);
        ASSERT_NE(a, nullptr) << kind;
        EXPECT_EQ(a->GetKind(), kind);
        EXPECT_EQ(a->index, kind + 1);
    }
    EXPECT_STREQ(system.GetAffector(PAFFECTOR_EXPLOSION)->GetName(), "Explosion29");
    EXPECT_STREQ(system.GetAffector(PAFFECTOR_RECTANGLE_AVOID)->GetName(), "RectangleAvoid10");
    // Looking up by kind works because list places match kinds here, each having been created once
    // and in order.
    auto at = [&](int kind) { return system.GetAffector(kind); };
    EXPECT_TRUE(static_cast<CBoxSinkAffector*>(at(PAFFECTOR_BOX_SINK))
                    ->boxSize.Equals(vector3(10, 20, 30)));
    for (int kind : {PAFFECTOR_RECTANGLE_BOUNCE, PAFFECTOR_RECTANGLE_AVOID})
    {
        // A rectangle takes the x and z sides of the box, 10 and 30, and leaves out the height of
        // 20.
        const vector2 size = kind == PAFFECTOR_RECTANGLE_BOUNCE
                                 ? static_cast<CRectangleBounceAffector*>(at(kind))->rectSize
                                 : static_cast<CRectangleAvoidAffector*>(at(kind))->rectSize;
        EXPECT_EQ(size.x, 10.0f) << kind;
        EXPECT_EQ(size.y, 30.0f) << kind;
    }
    // The radius of 15 is half of 30, the largest side.
    EXPECT_EQ(static_cast<CSphereSinkAffector*>(at(PAFFECTOR_SPHERE_SINK))->sphereRadius, 15.0f);
    EXPECT_EQ(static_cast<CSphereBounceAffector*>(at(PAFFECTOR_SPHERE_BOUNCE))->sphereRadius,
              15.0f);
    EXPECT_EQ(static_cast<CSphereAvoidAffector*>(at(PAFFECTOR_SPHERE_AVOID))->sphereRadius, 15.0f);
    // The kinds' own defaults where they differ from their family's.
    auto* rect = static_cast<CRectangleAvoidAffector*>(at(PAFFECTOR_RECTANGLE_AVOID));
    // The steering test leaves these defaults in place: its 50 is 500 over 0.1 s, and the sphere's
    // 5 is 50 over 0.1 s. A changed default needs those numbers changed too.
    EXPECT_EQ(rect->magnitude, 500.0f);
    EXPECT_EQ(rect->epsilon, 5.0f);
    EXPECT_EQ(static_cast<CSphereAvoidAffector*>(at(PAFFECTOR_SPHERE_AVOID))->magnitude, 50.0f);
    EXPECT_EQ(static_cast<CPlaneAvoidAffector*>(at(PAFFECTOR_PLANE_AVOID))->magnitude, 5.0f);
    system.Reset();
}
