// The property lists of the force, motion and shape kinds: after the base's six, each
// kind's own entries in the editor's order, in their groups and with their types; and
// values the list marks modified reaching the fields through the kinds' setters.
#include "PSysFixture.h"

#include "fx/ParticleForceAffectors.h"
#include "fx/ParticleShapeAffectors.h"
#include "world/ObjectProperties.h"

#include <string>

namespace
{
constexpr int F = PROPTYPE_Float;
constexpr int V2 = PROPTYPE_Vector2;
constexpr int V3 = PROPTYPE_Vector3;
constexpr int B = PROPTYPE_Bool;
constexpr int ENUM = PROPTYPE_Enum;

struct Entry
{
    const char* group;
    const char* name;
    int type;
};
} // namespace

TEST(CParticleAffectorProperties, EachKindListsItsEntriesInOrderAfterTheBase)
{
    const char* const R = "RandomSpace";
    const std::vector<Entry> random = {{R, "SpaceType", ENUM}, {R, "P1", V3}, {R, "P2", V3}};
    const char* const I = "InterParticleForce";
    const std::vector<Entry> inter = {{I, "Magnitude", F}, {I, "MaxRadius", F}, {I, "Epsilon", F}};
    const std::vector<Entry> orbit = {{"Orbit", "Center", V3},
                                      {"Orbit", "Magnitude", F},
                                      {"Orbit", "MaxRadius", F},
                                      {"Orbit", "Epsilon", F}};
    auto avoid = [](std::vector<Entry> more)
    {
        std::vector<Entry> e = {{"Avoid", "Magnitude", F},
                                {"Avoid", "Epsilon", F},
                                {"Avoid", "LookAhead", F},
                                {"Avoid", "Position", V3}};
        e.insert(e.end(), more.begin(), more.end());
        return e;
    };
    auto bounce = [](std::vector<Entry> more)
    {
        std::vector<Entry> e = {{"Bounce", "Friction", F},
                                {"Bounce", "Resilience", F},
                                {"Bounce", "Cutoff", F},
                                {"Bounce", "Position", V3}};
        e.insert(e.end(), more.begin(), more.end());
        return e;
    };
    auto sink = [](Entry more) {
        return std::vector<Entry>{{"Sink", "bKillInside", B}, {"Sink", "Position", V3}, more};
    };
    auto then = [](std::vector<Entry> a, std::vector<Entry> b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case
    {
        int kind;
        std::vector<Entry> entries;
    } cases[] = {
        {PAFFECTOR_LINEAR_FORCE,
         {{"Linear Force", "ForceVector", V3}, {"Linear Force", "ForceApply", ENUM}}},
        {PAFFECTOR_PLANE_SINK, sink({"Sink", "Direction", V3})},
        {PAFFECTOR_BOX_SINK, sink({"Sink", "BoxSize", V3})},
        {PAFFECTOR_SPHERE_SINK, sink({"Sink", "SphereRadius", F})},
        {PAFFECTOR_PLANE_BOUNCE, bounce({{"Bounce", "PlaneDirection", V3}})},
        {PAFFECTOR_RECTANGLE_BOUNCE,
         bounce({{"Bounce", "PlaneDirection", V3}, {"Bounce", "RectSize", V2}})},
        {PAFFECTOR_SPHERE_BOUNCE, bounce({{"Bounce", "SphereRadius", F}})},
        {PAFFECTOR_PLANE_AVOID, avoid({{"Avoid", "PlaneDirection", V3}})},
        {PAFFECTOR_RECTANGLE_AVOID,
         avoid({{"Avoid", "PlaneDirection", V3}, {"Avoid", "RectSize", V2}})},
        {PAFFECTOR_SPHERE_AVOID, avoid({{"Avoid", "SphereRadius", F}})},
        {PAFFECTOR_ORBIT_POINT, orbit},
        {PAFFECTOR_ORBIT_LINE, then(orbit, {{"Orbit", "Axis", V3}})},
        {PAFFECTOR_SPEED_LIMIT, {{"Speed Limit", "MinSpeed", F}, {"Speed Limit", "MaxSpeed", F}}},
        {PAFFECTOR_VORTEX,
         {{"Vortex", "Center", V3},
          {"Vortex", "Axis", V3},
          {"Vortex", "Magnitude", F},
          {"Vortex", "MaxRadius", F},
          {"Vortex", "Epsilon", F}}},
        {PAFFECTOR_FOLLOW_PARTICLE, inter},
        {PAFFECTOR_PARTICLE_GRAVITATE, inter},
        {PAFFECTOR_MATCH_VELOCITY, inter},
        {PAFFECTOR_RANDOM_DISPLACE, random},
        {PAFFECTOR_RANDOM_ACCEL, random},
        {PAFFECTOR_RANDOM_VELOCITY, random},
        {PAFFECTOR_JET, then(random, {{"Jet", "Center", V3},
                                      {"Jet", "Magnitude", F},
                                      {"Jet", "MaxRadius", F},
                                      {"Jet", "Epsilon", F}})},
        {PAFFECTOR_TARGET_VELOCITY, {{"Target", "Velocity", V3}, {"Target", "Scale", F}}},
        {PAFFECTOR_DAMP_VELOCITY,
         {{"DampVelocity", "Damping", V3},
          {"DampVelocity", "LowCutoff", F},
          {"DampVelocity", "HighCutoff", F}}},
        {PAFFECTOR_PARTICLE_SPEED,
         {{"ParticleSpeed Adjust", "Adjust", F},
          {"ParticleSpeed Adjust", "MinSpeed", F},
          {"ParticleSpeed Adjust", "MaxSpeed", F}}},
        {PAFFECTOR_EXPLOSION,
         {{"Explosion", "Center", V3},
          {"Explosion", "Magnitude", F},
          {"Explosion", "Velocity", F},
          {"Explosion", "Sharpness", F},
          {"Explosion", "Age", F},
          {"Explosion", "Epsilon", F}}},
    };
    CParticleSystem system;
    for (const Case& c : cases)
    {
        CObjectProperties list;
        system.CreateAffector(c.kind)->GetProperties(&list);
        constexpr int BASE = 6;
        ASSERT_EQ(list.GetPropertiesNum(), BASE + int(c.entries.size())) << c.kind;
        for (size_t i = 0; i < c.entries.size(); ++i)
        {
            const int at = BASE + int(i);
            EXPECT_EQ(std::string(list.GetPropertyCategory(at)), c.entries[i].group) << c.kind;
            EXPECT_EQ(std::string(list.GetPropertyName(at)), c.entries[i].name) << c.kind;
            EXPECT_EQ(list.GetPropertyType(at), c.entries[i].type)
                << c.kind << " " << c.entries[i].name;
            EXPECT_EQ(list.GetPropertyFlags(at), PROPERTY_ARCHIVE) << c.kind;
        }
    }
    system.Reset();
}

TEST(CParticleAffectorProperties, ModifiedEntriesReachTheFieldsThroughTheSetters)
{
    CParticleSystem system;
    auto apply = [](CParticleAffector* a, const std::function<void(CObjectProperties&)>& edit)
    {
        CObjectProperties list;
        a->GetProperties(&list);
        edit(list);
        a->SetProperties(&list);
    };
    auto* linear = static_cast<CLinearForceAffector*>(system.CreateAffector(1));
    apply(linear, [](CObjectProperties& l) { l.SetValEnum("Linear Force", "ForceApply", 0); });
    EXPECT_EQ(linear->forceApply, 0);
    EXPECT_TRUE(linear->forceVector.Equals(vector3(0, -10, 0)));

    auto* follow = static_cast<CFollowParticleAffector*>(system.CreateAffector(16));
    apply(follow, [](CObjectProperties& l) { l.SetValF("InterParticleForce", "MaxRadius", 7); });
    EXPECT_EQ(follow->GetMaxRadius(), 7.0f);
    EXPECT_EQ(follow->GetMagnitude(), 30.0f);

    // Directions are normalised by their setters.
    auto* avoid = static_cast<CPlaneAvoidAffector*>(system.CreateAffector(8));
    apply(avoid,
          [](CObjectProperties& l)
          {
              l.SetValVec3("Avoid", "PlaneDirection", vector3(3, 0, 0));
              l.SetValF("Avoid", "LookAhead", 2);
          });
    EXPECT_TRUE(avoid->GetPlaneDirection().Equals(vector3(1, 0, 0)));
    EXPECT_EQ(avoid->GetLookAhead(), 2.0f);
    auto* sink = static_cast<CPlaneSinkAffector*>(system.CreateAffector(2));
    apply(sink,
          [](CObjectProperties& l)
          {
              l.SetValVec3("Sink", "Direction", vector3(0, 0, 0));
              l.SetValB("Sink", "bKillInside", false);
          });
    EXPECT_TRUE(sink->GetDirection().Equals(vector3(0, 1, 0)));
    EXPECT_FALSE(sink->GetKillInside());
    auto* box = static_cast<CBoxSinkAffector*>(system.CreateAffector(3));
    apply(box, [](CObjectProperties& l) { l.SetValVec3("Sink", "BoxSize", vector3(1, 2, 3)); });
    EXPECT_TRUE(box->GetBoxSize().Equals(vector3(1, 2, 3)));
    auto* sphere = static_cast<CSphereAvoidAffector*>(system.CreateAffector(10));
    apply(sphere, [](CObjectProperties& l) { l.SetValF("Avoid", "SphereRadius", 4); });
    EXPECT_EQ(sphere->GetSphereRadius(), 4.0f);
    system.Reset();
}
