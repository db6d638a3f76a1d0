// FX object affectors: their timing switch, which objects each kind acts on, the sinks,
// rotations, the shapes' arithmetic, the records and the gizmos.
#include "FXFixture.h"

#include "gfx/GLDispatch.h"
#include "world/ObjectProperties.h"

#include <cmath>
#include <memory>

namespace
{
// Times (in steps of 1/64 s) at which a lone affector is on, over a span.
std::vector<bool> Switching(CFXObjectAffector& a, float seconds)
{
    std::vector<bool> on;
    for (int i = 0; i < int(seconds / FX_STEP); ++i)
    {
        a.Affect(nullptr, FX_STEP);
        on.push_back(a.IsEnabled());
    }
    return on;
}

float OnFraction(const std::vector<bool>& on, float from, float to)
{
    int n = 0, count = 0;
    for (size_t i = size_t(from / FX_STEP); i < size_t(to / FX_STEP) && i < on.size(); ++i, ++n)
        count += on[i] ? 1 : 0;
    return n ? float(count) / float(n) : 0.0f;
}

// A stage of lights at the given places, each on, with the system at the origin.
struct Stage
{
    explicit Stage(std::initializer_list<vector3> places)
    {
        stage = w.fx->AddStage();
        for (const vector3& p : places)
        {
            CFXStageObject* o = stage->AddLight();
            EXPECT_NE(o, nullptr);
            o->object->SetLocalOffset(p);
            o->object->SetEnabled(true);
        }
    }
    CFXStageObject* At(int i) const { return stage->objects[size_t(i)]; }
    FXWorld w;
    CFXSystemStage* stage = nullptr;
};

// What an affector may change on a stage object.
struct Seen
{
    vector3 velocity, offset, angles;
    bool on;
    static Seen Of(const CFXStageObject* o)
    {
        return {o->velocity, o->offset, o->rotationAngles, o->object->IsEnabled()};
    }
    bool operator==(const Seen& s) const
    {
        return velocity == s.velocity && offset == s.offset && angles == s.angles && on == s.on;
    }
};
} // namespace

TEST(FXAffectorTiming, StartDurationAndRepeatDelaySwitchTheAffector)
{
    {
        // Off for two seconds, on for one, then off for good.
        CFXLinearForceAffector a;
        a.SetDuration(1.0f);
        a.SetStartTime(2.0f);
        const std::vector<bool> on = Switching(a, 6.0f);
        EXPECT_EQ(OnFraction(on, 0.0f, 2.0f - FX_STEP), 0.0f);
        EXPECT_EQ(OnFraction(on, 2.0f, 3.0f - FX_STEP), 1.0f);
        EXPECT_EQ(OnFraction(on, 3.0f, 6.0f), 0.0f);
    }
    {
        // One second in every four.
        CFXVortexAffector a;
        a.SetDuration(1.0f);
        a.SetRepeatDelay(3.0f);
        a.SetStartTime(0.0f);
        const std::vector<bool> on = Switching(a, 12.0f);
        for (int period = 0; period < 3; ++period)
        {
            const float t = 4.0f * float(period);
            EXPECT_EQ(OnFraction(on, t, t + 1.0f - FX_STEP), 1.0f) << period;
            EXPECT_EQ(OnFraction(on, t + 1.0f, t + 4.0f - FX_STEP), 0.0f) << period;
        }
    }
}

TEST(FXAffectorKinds, OnlyTheOrbitsAndTheVortexMoveObjectsThatIgnoreAffectors)
{
    for (int kind = 0; kind < FXAFFECTOR_KIND_COUNT; ++kind)
    {
        // Two objects above the origin falling through y = 0 in this step, turning, off
        // the axis: every kind acts on the first; the second ignores affectors.
        Stage s({vector3(5, 1, 0), vector3(5, 1, 0)});
        s.At(1)->ignoreAffectors = 1;
        CFXObjectAffector* a = s.stage->CreateAffector(kind);
        ASSERT_NE(a, nullptr) << kind;
        a->SetStartTime(0.0f);
        if (auto* sphere = dynamic_cast<CFXSphereBounceAffector*>(a))
        {
            sphere->SetSphereRadius(5.0f);
            sphere->SetPosition(vector3(5, -5, 0));
        }
        if (auto* box = dynamic_cast<CFXBoxSinkAffector*>(a))
            box->SetBoxSize(vector3(20, 20, 20));
        if (auto* sphere = dynamic_cast<CFXSphereSinkAffector*>(a))
            sphere->SetSphereRadius(20.0f);
        for (int i = 0; i < 2; ++i)
        {
            s.At(i)->velocity.set(0, -10, 0);
            s.At(i)->rotationSpeeds.set(10, 0, 0);
        }
        const Seen acting = Seen::Of(s.At(0)), ignoring = Seen::Of(s.At(1));
        a->Affect(s.stage, 0.2f);
        EXPECT_FALSE(Seen::Of(s.At(0)) == acting) << FXObjectAffectorStem(kind);
        const bool movesAll = kind == FXAFFECTOR_ORBIT_POINT || kind == FXAFFECTOR_ORBIT_LINE ||
                              kind == FXAFFECTOR_VORTEX;
        EXPECT_EQ(!(Seen::Of(s.At(1)) == ignoring), movesAll) << FXObjectAffectorStem(kind);
    }
}

TEST(FXAffectorKinds, ASinkSwitchesOffEveryObjectInsideAndTheStageKeepsThem)
{
    struct Case
    {
        int kind;
        bool killInside;
    } cases[] = {{FXAFFECTOR_BOX_SINK, true},
                 {FXAFFECTOR_SPHERE_SINK, true},
                 {FXAFFECTOR_PLANE_SINK, true},
                 {FXAFFECTOR_BOX_SINK, false}};
    for (const Case& c : cases)
    {
        // Inside: on the box's face, in the sphere, above the plane; outside below it.
        Stage s({vector3(5, 0, 0), vector3(0, 3, 0), vector3(5.01f, -1, 0)});
        s.stage->duration = -1.0f;
        auto* sink = static_cast<CFXSinkAffector*>(s.stage->CreateAffector(c.kind));
        sink->SetKillInside(c.killInside);
        if (auto* box = dynamic_cast<CFXBoxSinkAffector*>(sink))
            box->SetBoxSize(vector3(10, 10, 10));
        if (auto* sphere = dynamic_cast<CFXSphereSinkAffector*>(sink))
            sphere->SetSphereRadius(5.0f);
        sink->SetStartTime(0.0f);
        auto inside = [](int i) { return i < 2; };
        s.stage->Tick(FX_STEP);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(s.At(i)->object->IsEnabled(), inside(i) != c.killInside) << c.kind << i;
            EXPECT_EQ(s.At(i)->killed != 0, inside(i) == c.killInside) << c.kind << i;
        }
        EXPECT_EQ(s.stage->GetObjectCount(), 3);
        // Killed objects stay off whatever their timeline says.
        sink->SetEnabled(false);
        for (int i = 0; i < 8; ++i)
            s.stage->Tick(FX_STEP);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(s.At(i)->object->IsEnabled(), inside(i) != c.killInside);
    }
}

TEST(FXAffectorKinds, TheLaterRotationAffectorDecidesTheStartAndBothTurn)
{
    Stage s({vector3()});
    s.stage->duration = -1.0f;
    auto* first = static_cast<CFXRotationAffector*>(s.stage->CreateAffector(FXAFFECTOR_ROTATION));
    auto* later = static_cast<CFXRotationAffector*>(s.stage->CreateAffector(FXAFFECTOR_ROTATION));
    first->rangeStart = first->rangeEnd = vector3(10, 0, 0);
    first->speedRangeStart = first->speedRangeEnd = vector3(1, 0, 0);
    later->rangeStart = later->rangeEnd = vector3(20, 5, 0);
    later->speedRangeStart = later->speedRangeEnd = vector3(3, 0, 2);
    s.stage->Start();
    CFXStageObject* o = s.At(0);
    EXPECT_EQ(o->rotationAngles, vector3(20, 5, 0));
    EXPECT_EQ(o->rotationSpeeds, vector3(3, 0, 2));
    s.stage->Tick(0.5f);
    // Both affectors add speed times the step.
    EXPECT_NEAR(o->rotationAngles.x, 20.0f + 2 * 3 * 0.5f, 1e-5f);
    EXPECT_NEAR(o->rotationAngles.z, 2 * 2 * 0.5f, 1e-5f);
    EXPECT_STREQ(later->GetName(), "Rotation2");
}

TEST(FXAffectorKinds, ShapesAndCentresMoveObjectsAsTheirArithmeticSays)
{
    {
        // Resilience 1 and no friction mirror the normal part of a crossing velocity.
        Stage s({vector3(0, 1, 0)});
        auto* plane =
            static_cast<CFXPlaneBounceAffector*>(s.stage->CreateAffector(FXAFFECTOR_PLANE_BOUNCE));
        plane->SetResilience(1.0f);
        s.At(0)->velocity.set(3, -10, 0);
        plane->Affect(s.stage, 0.2f);
        EXPECT_EQ(s.At(0)->velocity, vector3(3, 10, 0));
        // Landing exactly on the plane at the end of the step is no crossing.
        s.At(0)->velocity.set(0, -5, 0);
        plane->Affect(s.stage, 0.2f);
        EXPECT_EQ(s.At(0)->velocity, vector3(0, -5, 0));
    }
    {
        // Inside a sphere and moving inwards: mirrored, friction and resilience aside.
        Stage s({vector3(0, 3, 0), vector3(0, -3, 0), vector3(0, 0, 0)});
        auto* sphere = static_cast<CFXSphereBounceAffector*>(
            s.stage->CreateAffector(FXAFFECTOR_SPHERE_BOUNCE));
        sphere->SetSphereRadius(5.0f);
        sphere->SetResilience(0.1f);
        s.At(0)->velocity.set(0, -2, 0);
        s.At(1)->velocity.set(0, -2, 0);
        s.At(2)->velocity.set(0, -2, 0);
        sphere->Affect(s.stage, 0.1f);
        EXPECT_EQ(s.At(0)->velocity, vector3(0, 2, 0));
        EXPECT_EQ(s.At(1)->velocity, vector3(0, -2, 0));
        // At the centre there is no normal: unchanged.
        EXPECT_EQ(s.At(2)->velocity, vector3(0, -2, 0));
    }
    {
        // The vortex turns the object about the axis at its distance and sets the offset
        // that puts it there on the next move.
        Stage s({vector3(4, 1, 0)});
        auto* vortex = static_cast<CFXVortexAffector*>(s.stage->CreateAffector(FXAFFECTOR_VORTEX));
        // A quarter turn: Magnitude dt / (d² + Epsilon) = pi / 2.
        vortex->magnitude = 17.1f * 3.14159265f / 2.0f;
        vortex->Affect(s.stage, 1.0f);
        const vector3 q = s.At(0)->object->GetWorldPosition() + s.At(0)->offset;
        EXPECT_NEAR(q.x, 0.0f, 1e-3f);
        EXPECT_NEAR(q.y, 1.0f, 1e-4f);
        EXPECT_NEAR(q.z, -4.0f, 1e-3f);
        EXPECT_EQ(s.At(0)->velocity, vector3());
    }
    {
        // Orbit point: the pull towards the centre; an object at the centre is unchanged
        // and one beyond MaxRadius is not pulled.
        Stage s({vector3(2, 0, 0), vector3(0, 0, 0), vector3(150, 0, 0)});
        auto* orbit =
            static_cast<CFXOrbitPointAffector*>(s.stage->CreateAffector(FXAFFECTOR_ORBIT_POINT));
        orbit->Affect(s.stage, 0.5f);
        const float k = 10.0f * 0.5f / (2.0f + 4.0f + 0.1f);
        EXPECT_NEAR(s.At(0)->velocity.x, -2.0f * k, 1e-5f);
        EXPECT_EQ(s.At(1)->velocity, vector3());
        EXPECT_EQ(s.At(2)->velocity, vector3());
    }
    {
        // Linear force: ADD over dt, AVERAGE half-way whatever the step.
        Stage s({vector3()});
        auto* force =
            static_cast<CFXLinearForceAffector*>(s.stage->CreateAffector(FXAFFECTOR_LINEAR_FORCE));
        force->Affect(s.stage, 0.5f);
        EXPECT_EQ(s.At(0)->velocity, vector3(0, -5, 0));
        force->forceApply = 0;
        force->Affect(s.stage, 0.01f);
        EXPECT_EQ(s.At(0)->velocity, vector3(0, -7.5f, 0));
    }
}

TEST(FXAffectorRecords, EveryKindRoundTripsWithItsTimeSourceAndDerivedValues)
{
    FXWorld w;
    CFXSystemStage* stage = w.fx->AddStage();
    for (int kind = 0; kind < FXAFFECTOR_KIND_COUNT; ++kind)
    {
        CFXObjectAffector* a = stage->CreateAffector(kind);
        a->SetTimeSource(FXTIME_OBJECT);
        a->hiddenEd = 0;
        a->SetDurationRange(1.5f, 1.5f);
        a->SetRepeatDelay(0.75f);
        if (auto* bounce = dynamic_cast<CFXBounceAffector*>(a))
        {
            bounce->SetFriction(0.25f);
            bounce->SetCutoff(3.0f);
        }
        CStoreBuffer saved;
        ASSERT_TRUE(a->Save(&saved)) << kind;
        std::unique_ptr<CFXObjectAffector> b(NewFXObjectAffector(kind));
        saved.SetReadPos(0);
        ASSERT_TRUE(b->Load(&saved)) << kind;
        EXPECT_EQ(saved.GetRemaining(), 0) << kind;
        EXPECT_EQ(b->GetTimeSource(), FXTIME_OBJECT) << kind;
        EXPECT_STREQ(b->GetName(), a->GetName()) << kind;
        if (auto* bounce = dynamic_cast<CFXBounceAffector*>(b.get()))
        {
            EXPECT_FLOAT_EQ(bounce->oneMinusFriction, 0.75f);
            EXPECT_FLOAT_EQ(bounce->cutoffSq, 9.0f);
        }
        CStoreBuffer again;
        ASSERT_TRUE(b->Save(&again));
        EXPECT_EQ(Contents(again), Contents(saved)) << kind;
        // Cut short anywhere, the record fails to load.
        for (int n = 0; n < saved.GetLength(); n += 3)
        {
            CStoreBuffer part;
            part.WriteData(saved.GetData(), n);
            part.SetReadPos(0);
            std::unique_ptr<CFXObjectAffector> c(NewFXObjectAffector(kind));
            EXPECT_FALSE(c->Load(&part)) << kind << " at " << n;
        }
    }
    EXPECT_EQ(NewFXObjectAffector(FXAFFECTOR_KIND_COUNT), nullptr);
    EXPECT_EQ(stage->CreateAffector(-1), nullptr);
    // The time source changes nothing in the timing.
    CFXLinearForceAffector systemTime, objectTime;
    objectTime.SetTimeSource(FXTIME_OBJECT);
    for (CFXLinearForceAffector* a : {&systemTime, &objectTime})
    {
        a->SetDuration(1.0f);
        a->SetRepeatDelay(0.5f);
        a->SetStartTime(0.25f);
    }
    EXPECT_EQ(Switching(systemTime, 5.0f), Switching(objectTime, 5.0f));
}

TEST(FXAffectorRecords, PropertiesApplyOnlyWhatWasModified)
{
    CFXPlaneBounceAffector a;
    CObjectProperties list;
    a.GetProperties(&list);
    list.SetValVec3("Bounce", "PlaneDirection", vector3(0, 0, 2));
    list.SetValF("Bounce", "Friction", 0.5f);
    a.resilience = 0.9f;
    a.SetProperties(&list);
    EXPECT_EQ(a.planeDirection, vector3(0, 0, 1));
    EXPECT_FLOAT_EQ(a.oneMinusFriction, 0.5f);
    EXPECT_FLOAT_EQ(a.resilience, 0.9f);
    CFXRandomDisplaceAffector r;
    CObjectProperties rl;
    r.GetProperties(&rl);
    rl.SetValEnum("RandomSpace", "SpaceType", "Sphere");
    r.SetProperties(&rl);
    EXPECT_EQ(r.p2, vector3(5, 10, 0));
    for (int i = 0; i < 50; ++i)
    {
        vector3 v;
        r.RandomVector(v);
        EXPECT_GE(v.len(), 5.0f - 1e-4f);
        EXPECT_LE(v.len(), 10.0f + 1e-4f);
    }
}

namespace
{
int s_begins = 0;
void APIENTRY CountBegin(GLenum)
{
    ++s_begins;
}
void APIENTRY Ignore0() {}
void APIENTRY Ignore3f(GLfloat, GLfloat, GLfloat) {}
void APIENTRY Ignore4f(GLfloat, GLfloat, GLfloat, GLfloat) {}

// Counts the shapes a gizmo draws without a GL context.
struct CountingGL
{
    CountingGL() : saved(g_GL)
    {
        g_GL.Begin = CountBegin;
        g_GL.End = Ignore0;
        g_GL.Vertex3f = Ignore3f;
        g_GL.Color4f = Ignore4f;
    }
    ~CountingGL() { g_GL = saved; }
    GLDispatch saved;
};
} // namespace

TEST(FXAffectorGizmos, HiddenWhileBHiddenEdExceptThePlanes)
{
    // Strips of a sphere, lines, triangles and boxes begun, shown and hidden.
    struct Case
    {
        int kind;
        int shown, hidden;
    } cases[] = {
        {FXAFFECTOR_LINEAR_FORCE, 0, 0},     {FXAFFECTOR_ROTATION, 0, 0},
        {FXAFFECTOR_RANDOM_DISPLACE, 0, 0},  {FXAFFECTOR_PLANE_BOUNCE, 2, 2},
        {FXAFFECTOR_RECTANGLE_BOUNCE, 1, 1}, {FXAFFECTOR_SPHERE_BOUNCE, 9, 0},
        {FXAFFECTOR_PLANE_SINK, 2, 2},       {FXAFFECTOR_BOX_SINK, 1, 0},
        {FXAFFECTOR_SPHERE_SINK, 9, 0},      {FXAFFECTOR_ORBIT_POINT, 9, 0},
        {FXAFFECTOR_ORBIT_LINE, 10, 0},      {FXAFFECTOR_VORTEX, 9, 0},
    };
    CountingGL gl;
    for (const Case& c : cases)
    {
        std::unique_ptr<CFXObjectAffector> a(NewFXObjectAffector(c.kind));
        EXPECT_EQ(a->hiddenEd, 1);
        s_begins = 0;
        a->DrawGizmo();
        EXPECT_EQ(s_begins, c.hidden) << FXObjectAffectorStem(c.kind);
        a->hiddenEd = 0;
        s_begins = 0;
        a->DrawGizmo();
        EXPECT_EQ(s_begins, c.shown) << FXObjectAffectorStem(c.kind);
    }
}
