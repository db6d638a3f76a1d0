// The .fx record of an FX system: what it carries back, the records it refuses (keeping
// what was made before the bad field), and the material calls an entity's attachment
// passes through the system to every object of every stage.
#include "FXFixture.h"

#include "world/Billboard.h"
#include "world/Entity.h"
#include "world/Light.h"
#include "world/Model.h"
#include "world/ObjectProperties.h"

#include <cstring>
#include <string>

namespace
{
// An FX of two stages: a light, a particle system and a billboard with three affectors,
// then an endless stage of one light.
void Author(CFXSystemObject* fx)
{
    // The load test finds these objects by index, so the order they are added in counts: the light
    // is 0, the particle system 1 and the billboard 2.
    CFXSystemStage* first = fx->AddStage();
    first->delay = 0.5f;
    first->duration = 2.0f;
    CFXStageObject* light = first->AddLight();
    ASSERT_NE(light, nullptr);
    std::strcpy(light->name, "flash");
    light->delayEnable = 0.25f;
    light->duration = 1.0f;
    light->delayDisable = 0.5f;
    light->onDisable = 1;
    std::strcpy(light->eventName, "Boom");
    // The direction is kept at unit length: (1, 1, 0) reads back with x = sqrt(0.5), about 0.7071,
    // which the load test checks.
    light->SetDirection(vector3(1, 1, 0));
    light->angle = 0.3f;
    light->minSpeed = 1.0f;
    light->maxSpeed = 2.0f;
    light->object->SetLocalOffset(vector3(1, 2, 3));
    ASSERT_NE(first->AddParticleSystem(), nullptr);
    CFXStageObject* board = first->AddBillboard();
    ASSERT_NE(board, nullptr);
    std::strcpy(board->tagName, "boom");
    board->enabledByEvent = board->derivePos = board->deriveRot = 1;
    board->ignoreAffectors = 1;
    first->CreateAffector(FXAFFECTOR_LINEAR_FORCE);
    first->CreateAffector(FXAFFECTOR_SPHERE_BOUNCE)->SetTimeSource(FXTIME_OBJECT);
    first->CreateAffector(FXAFFECTOR_VORTEX);
    CFXSystemStage* second = fx->AddStage();
    // A duration of -1 marks a stage without an end, and it has to come back from the record as
    // exactly -1.
    second->duration = -1.0f;
    ASSERT_NE(second->AddLight(), nullptr);
}

std::vector<uint8_t> Saved(CFXSystemObject* fx)
{
    CStoreBuffer b;
    EXPECT_TRUE(fx->Save(&b));
    return Contents(b);
}

// A record of one stage: a light, then one more object of the given type (a model with
// the given file name), then a linear force and one more affector of the given kind.
std::vector<uint8_t> OneStageRecord(int32_t secondType, const char* modelName, int32_t secondKind)
{
    // Written field by field, because a type or kind that a load refuses has to be put in by hand.
    // The order is the base object's part, the stage count, two floats of the stage, the object
    // count and objects, then the affector count and affectors.
    CStoreBuffer b;
    CFXSystemObject plain;
    // The qualified call saves the base class part alone, so the stage count and all after it come
    // from the writes below.
    EXPECT_TRUE(plain.CWorldObject::Save(&b));
    b.WriteLong(1);
    b.WriteFloat(1.0f);
    b.WriteFloat(0.0f);
    b.WriteLong(2);
    CPointLight light;
    CFXStageObject wrapper;
    wrapper.object = &light;
    b.WriteLong(WorldObj_Light);
    EXPECT_TRUE(wrapper.Save(&b));
    b.WriteLong(secondType);
    // Only the two model types carry a file name, and it stands between the type and the wrapper's
    // own fields.
    if (secondType == WorldObj_StaticModel || secondType == WorldObj_KeyframeModel)
        b.WriteString(modelName);
    // The body is a billboard's whatever the type says. That does no harm in the refused cases,
    // where the load is expected to stop at the type or the file name before it reaches the body.
    CBillboard board;
    wrapper.object = &board;
    EXPECT_TRUE(wrapper.Save(&b));
    // The board is declared after the wrapper and so is destroyed before it. Clearing the pointer
    // keeps the wrapper's destructor from meeting a dead object.
    wrapper.object = nullptr;
    b.WriteLong(2);
    CFXLinearForceAffector force;
    b.WriteLong(FXAFFECTOR_LINEAR_FORCE);
    EXPECT_TRUE(force.Save(&b));
    CFXOrbitPointAffector orbit;
    // The kind may be one past the last valid one. The body that follows is an orbit point's in
    // either case.
    b.WriteLong(secondKind);
    EXPECT_TRUE(orbit.Save(&b));
    return Contents(b);
}
} // namespace

TEST(FXRecord, ASavedSystemLoadsBackAsItWasWithEveryObjectOff)
{
    std::vector<uint8_t> shown, first;
    {
        // The scope ends this world before the second one is made, so only the saved bytes pass
        // between them.
        FXWorld w;
        Author(w.fx);
        // Saved while the editor shows the first stage, its objects are on in the record.
        w.fx->SetActiveStage(0);
        shown = Saved(w.fx);
        w.fx->SetActiveStage(-1);
        first = Saved(w.fx);
    }
    // The difference shows that the on state really is in the record. Loading the first variant
    // and saving the second at the end then proves that the load itself switches the objects off.
    EXPECT_NE(shown, first);
    FXWorld w;
    CStoreBuffer in;
    Fill(in, shown);
    ASSERT_TRUE(w.fx->Load(&in));
    // Nothing may be left over: a load that read too little would still return true here.
    EXPECT_EQ(in.GetRemaining(), 0);
    ASSERT_EQ(w.fx->GetStageCount(), 2);
    CFXSystemStage* stage = w.fx->GetStage(0);
    EXPECT_EQ(stage->delay, 0.5f);
    EXPECT_EQ(stage->duration, 2.0f);
    ASSERT_EQ(stage->GetObjectCount(), 3);
    const CFXStageObject* light = stage->GetObject(0);
    EXPECT_STREQ(light->name, "flash");
    EXPECT_EQ(light->object->type, WorldObj_Light);
    EXPECT_EQ(light->object->GetParent(), w.fx);
    EXPECT_EQ(light->object->localOffset, vector3(1, 2, 3));
    EXPECT_STREQ(light->eventName, "Boom");
    EXPECT_EQ(light->delayDisable, 0.5f);
    EXPECT_FLOAT_EQ(light->direction.x, std::sqrt(0.5f));
    EXPECT_EQ(stage->GetObject(1)->object->type, WorldObj_ParticleSystem);
    EXPECT_EQ(stage->GetObject(2)->object->type, WorldObj_Billboard);
    EXPECT_STREQ(stage->GetObject(2)->tagName, "boom");
    ASSERT_EQ(stage->GetAffectorCount(), 3);
    EXPECT_STREQ(stage->GetAffector(1)->GetName(), "SphereBounce2");
    EXPECT_EQ(stage->GetAffector(1)->GetTimeSource(), FXTIME_OBJECT);
    EXPECT_EQ(stage->GetAffector(2)->owner, w.fx);
    EXPECT_EQ(w.fx->GetStage(1)->duration, -1.0f);
    for (int s = 0; s < 2; ++s)
        for (CFXStageObject* o : w.fx->GetStage(s)->objects)
            EXPECT_FALSE(o->object->IsEnabled());
    // One light from each stage, both made by the world the system was loaded into.
    EXPECT_EQ(w.world.lights.GetCount(), 2);
    // The bounds hold the light's 3-unit box at (1, 2, 3), widened by 2.
    EXPECT_GE(w.fx->boundsMax.z, 8.0f);
    // This side comes from a light without an offset, such as the second stage's: 0 - 3 - 2 = -5.
    // The light at x = 1 alone would reach only 1 - 3 - 2 = -4.
    EXPECT_LE(w.fx->boundsMin.x, -5.0f);
    // Made in the same order in a fresh world, the objects have the same ids again.
    EXPECT_EQ(Saved(w.fx), first);
}

TEST(FXRecord, BadRecordsFailTheLoadKeepingWhatWasMade)
{
    struct Case
    {
        const char* what;
        int32_t type;
        const char* model;
        int32_t kind;
        // What the stage holds after the load. A refused second object leaves the light, 1 object,
        // and no affectors, since those come later in the record. A refused second affector leaves
        // both objects and the linear force, so 2 and 1.
        int objects, affectors;
    } cases[] = {
        {"good", WorldObj_Billboard, "", FXAFFECTOR_ORBIT_POINT, 2, 2},
        {"type 5", WorldObj_Entity, "", FXAFFECTOR_ORBIT_POINT, 1, 0},
        {"obj model", WorldObj_StaticModel, "crate.obj", FXAFFECTOR_ORBIT_POINT, 1, 0},
        {"model above the folder", WorldObj_StaticModel, "..\\crate.smdl", FXAFFECTOR_ORBIT_POINT,
         1, 0},
        {"absolute model", WorldObj_KeyframeModel, "\\models\\a.kmdl", FXAFFECTOR_ORBIT_POINT, 1,
         0},
        {"kind 12", WorldObj_Billboard, "", FXAFFECTOR_KIND_COUNT, 2, 1},
    };
    for (const Case& c : cases)
    {
        FXWorld w;
        CStoreBuffer in;
        Fill(in, OneStageRecord(c.type, c.model, c.kind));
        EXPECT_EQ(w.fx->Load(&in), std::string(c.what) == "good") << c.what;
        ASSERT_EQ(w.fx->GetStageCount(), 1) << c.what;
        EXPECT_EQ(w.fx->GetStage(0)->GetObjectCount(), c.objects) << c.what;
        EXPECT_EQ(w.fx->GetStage(0)->GetAffectorCount(), c.affectors) << c.what;
        EXPECT_EQ(w.world.lights.GetCount(), 1) << c.what;
    }
    // Cut short anywhere, the load fails inside the record.
    const std::vector<uint8_t> good = OneStageRecord(WorldObj_Billboard, "", 9);
    FXWorld w;
    // The length runs from 0 to one byte less than the whole, so the complete record, which would
    // load, is never tried.
    for (size_t n = 0; n < good.size(); ++n)
    {
        // Each cut gets a system of its own, because a failed load leaves behind the stages and
        // objects it had already made.
        auto* fx = static_cast<CFXSystemObject*>(w.world.CreateFXSys("cut", true));
        CStoreBuffer in;
        Fill(in, std::vector<uint8_t>(good.begin(), good.begin() + long(n)));
        EXPECT_FALSE(fx->Load(&in)) << n;
        w.world.DestroyFXSys(fx);
    }
    // What the failed loads made left the world with their systems.
    EXPECT_EQ(w.world.lights.GetCount(), 0);
    EXPECT_EQ(w.world.billboards.GetCount(), 0);
}

TEST(FXRecord, StageAndStageObjectPropertiesApplyAsTheyShould)
{
    FXWorld w;
    CFXSystemStage* stage = w.fx->AddStage();
    CObjectProperties stageList;
    stage->GetProperties(&stageList);
    EXPECT_EQ(stageList.GetValI("FXStage", "Objects"), 0);
    // Values out of range are brought back into it: any negative duration is expected to become
    // -1, the endless mark, and a negative delay 0.
    stageList.SetValF("FXStage", "Duration", -3.0f);
    stageList.SetValF("FXStage", "Delay", -2.0f);
    stage->SetProperties(&stageList, false);
    EXPECT_EQ(stage->duration, -1.0f);
    EXPECT_EQ(stage->delay, 0.0f);

    CFXStageObject* o = stage->AddLight();
    CObjectProperties list;
    // The list is filled from the object first, so the entries the test leaves alone go back as
    // they were read.
    o->GetProperties(&list);
    list.SetValVec3("Object", "Position", vector3(4, 5, 6));
    list.SetValRot("Object", "Rotation", vector3(0, 90, 0));
    list.SetValF("Object", "Delay Enable", -1.0f);
    list.SetValF("Object", "Duration", 2.0f);
    // The list holds the angle in degrees and the object in radians, so 90 becomes 1.5707963.
    list.SetValF("Velocity", "Angle", 90.0f);
    list.SetValVec3("Velocity", "Direction", vector3(0, 0, 3));
    list.SetValS("Events", "TagName", "go");
    o->SetProperties(&list, false);
    EXPECT_EQ(o->object->localOffset, vector3(4, 5, 6));
    // The position goes to two places, the wrapped object's local offset and the wrapper's base
    // position, and both must agree.
    EXPECT_EQ(o->basePosition, vector3(4, 5, 6));
    EXPECT_FLOAT_EQ(o->baseRotation.y, o->object->rotation.y);
    // A turn of 90 degrees about y has the quaternion part sin(45 degrees) = sqrt(0.5). The sign
    // is left open by taking the absolute value.
    EXPECT_NEAR(std::fabs(o->baseRotation.y), std::sqrt(0.5f), 1e-5f);
    EXPECT_EQ(o->delayEnable, 0.0f);
    EXPECT_EQ(o->duration, 2.0f);
    EXPECT_NEAR(o->angle, 1.5707963f, 1e-6f);
    EXPECT_EQ(o->direction, vector3(0, 0, 1));
    EXPECT_NEAR(DotProduct(o->direction, o->perpendicular), 0.0f, 1e-6f);
    EXPECT_STREQ(o->tagName, "go");
    // Read back, the rotation is the one given.
    CObjectProperties back;
    // A fresh list, so the values can only come from the object and not from what was set above.
    o->GetProperties(&back);
    const vector3 degrees = back.GetValRot("Object", "Rotation");
    EXPECT_NEAR(degrees.x, 0.0f, 1e-3f);
    EXPECT_NEAR(degrees.y, 90.0f, 1e-3f);
    EXPECT_NEAR(degrees.z, 0.0f, 1e-3f);
    EXPECT_NEAR(back.GetValF("Velocity", "Angle"), 90.0f, 1e-3f);
}

namespace
{
// A drawn object that records the material calls it receives.
class MaterialRecorder : public CRenderableObject
{
public:
    float IntersectRay(const CSegment&) override { return -1.0f; }
    bool SetMatFinalRenderTechnique(const char* t) override
    {
        // A null technique is stored as empty text, which reads the same as no call at all.
        technique = t ? t : "";
        return true;
    }
    void SetMatTransIpolTime(float t) override { time = t; }
    void SetMatTransIpolPaused(bool p) override { paused = p ? 1 : 0; }
    void SetMatTransIpolValue(float v) override { value = v; }
    void SetMatTransIpolEnabled(bool e) override { enabledIpol = e ? 1 : 0; }
    void SetMatFinalRenderOnly(bool o) override { finalOnly = o ? 1 : 0; }
    void SetMatShaderConstIpolTime(const char* c, float t) override
    {
        // A null name is stored as visible text, so passing one on would show up. The "no
        // constant" case expects that the recorders get no call.
        constant = c ? c : "(null)";
        constantTime = t;
    }
    std::string technique, constant;
    // -1 stands for "not called"; the values the cases send are all zero or more.
    float time = -1, value = -1, constantTime = -1;
    int paused = -1, enabledIpol = -1, finalOnly = -1;
};

// A stage object of the stage that wraps the object directly (no world makes it).
void Wrap(CFXSystemStage* stage, CWorldObject* object)
{
    auto* o = new CFXStageObject;
    o->stage = stage;
    o->object = object;
    stage->objects.push_back(o);
}
} // namespace

TEST(FXRecord, AnAttachmentHoldingAnFXSystemPassesEachMaterialCall)
{
    struct Case
    {
        const char* call;
        void (*run)(CEntityObject&);
        const char* expect; // what each recorder then shows
    } cases[] = {
        {"time", [](CEntityObject& e) { e.SetMatTransIpolTime(2.0f); }, "time 2"},
        {"paused", [](CEntityObject& e) { e.SetMatTransIpolPaused(true); }, "paused 1"},
        {"value", [](CEntityObject& e) { e.SetMatTransIpolValue(3.0f); }, "time 3"},
        {"enabled", [](CEntityObject& e) { e.SetMatTransIpolEnabled(true); }, "paused 1"},
        {"final only", [](CEntityObject& e) { e.SetMatFinalRenderOnly(true); }, ""},
        {"constant", [](CEntityObject& e) { e.SetMatShaderConstIpolTime("glow", 4.0f); },
         "constant glow 4"},
        {"no constant", [](CEntityObject& e) { e.SetMatShaderConstIpolTime(nullptr, 4.0f); }, ""},
        {"technique", [](CEntityObject& e) { EXPECT_TRUE(e.SetMatFinalRenderTechnique("Bright")); },
         "technique Bright"},
    };
    auto shows = [](const MaterialRecorder& r)
    {
        // The parts are joined into one text, so an extra call beside the expected one also breaks
        // the comparison.
        std::string s;
        if (r.time >= 0)
            s += "time " + std::to_string(int(r.time));
        if (r.paused >= 0)
            s += "paused " + std::to_string(r.paused);
        // These three calls must not arrive under their own names. The table expects the value
        // call as a time (3 gives "time 3"), the enabled call as a pause and the final only call
        // not at all.
        if (r.value >= 0 || r.enabledIpol >= 0 || r.finalOnly >= 0)
            s += "wrong call";
        if (!r.constant.empty())
            s += "constant " + r.constant + " " + std::to_string(int(r.constantTime));
        if (!r.technique.empty())
            s += "technique " + r.technique;
        return s;
    };
    for (const Case& c : cases)
    {
        // A new world and new recorders for each case, so no call recorded earlier can carry over.
        FXWorld w;
        // One recorder in each of two stages, one more in an FX system nested in a stage.
        auto* a = new MaterialRecorder;
        auto* b = new MaterialRecorder;
        auto* inner = new MaterialRecorder;
        auto* nested = new CFXSystemObject;
        Wrap(nested->AddStage(), inner);
        Wrap(w.fx->AddStage(), a);
        CFXSystemStage* second = w.fx->AddStage();
        Wrap(second, b);
        // The nested system shares the second stage with a plain recorder, so a call reaches the
        // inner one only by passing through a stage object into another system's stages.
        Wrap(second, nested);
        CEntityObject attachment;
        attachment.object = w.fx;
        c.run(attachment);
        EXPECT_EQ(shows(*a), c.expect) << c.call;
        EXPECT_EQ(shows(*b), c.expect) << c.call;
        EXPECT_EQ(shows(*inner), c.expect) << c.call;
        // The entity is destroyed before the world. Letting go of the system first leaves it to
        // the world alone.
        attachment.object = nullptr;
    }
}
