// The Client package's bones, transform controllers and skeletal model animation, driven
// through the script functions against a client with a map loaded: a Cal3D model of two
// bones ("root", "arm") and two animations ("walk" 1 s, "wave" 0.5 s) written by the
// world tests' fixture, camera objects as the things that hang and move, and ".path"
// files written into objectsdir.
#include "../world/SkeletalFixture.h"
#include "CoreFixture.h"
#include "MapWriter.h"

#include "bindings/ClientLookups.h"
#include "client/Client.h"
#include "common/EngineTimer.h"
#include "common/ResourceManager.h"
#include "misc/ModelResource.h"
#include "world/CameraObject.h"
#include "world/Entity.h"
#include "world/Path.h"
#include "world/SkeletalMixer.h"
#include "world/SkeletalModel.h"
#include "world/TransController.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cal3d/animation_action.h>
#include <cal3d/animation_cycle.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A started client with a small map loaded and one entity, 6001, on which the tests hang models
// and cameras. A test calls the script functions through Number and then looks at the C++ objects
// behind them. The model and other objects made by the test are owned by the test, and the entity
// merely refers to them.
class ClientAnim : public CoreTest
{
protected:
    ClientAnim()
    {
        // Globals, variables and files are prepared before the client starts: the folder variables
        // must be set before anything is loaded by name, and the map file has to exist before
        // LoadMap.
        g_EngineTimer = &timer;
        g_ResourceManager = &resources;
        InstallModelResourceFactories(&resources);
        for (const char* folder : {"maps", "models", "objects", "objects/sub"})
            dir.MakeDir(folder);
        // The folders end in a backslash because file names are joined on directly, as the message
        // for a missing path file shows later.
        SetVar("modelsdir", (dir.EngineJoin("models") + "\\").c_str());
        SetVar("objectsdir", (dir.EngineJoin("objects") + "\\").c_str());
        SetVar("r_lightmapping", "0");
        EXPECT_TRUE(skeletalfixture::WriteAll(dir.Join("models/"), 2));
        dir.WriteFile("models/body.cmdl", skeletalfixture::CmdlText(false));
        std::vector<MapLump> lumps = EmptyMapLumps();
        ReplaceLump(lumps, GlobalSectorLump(1000.0f));
        EXPECT_TRUE(WriteBytes(dir.Join("maps/room.map"), MapFile(0, lumps)));
        // Remembered so that the destructor shuts down only a client whose start succeeded; a
        // constructor can't stop at a failure.
        started = client.Init();
        EXPECT_TRUE(started);
        g_Client = &client;
        EXPECT_TRUE(client.LoadMap((dir.EngineJoin("maps") + "\\").c_str(), "room", false));
        // Script helpers for arguments made inside an expression. Giving the objects to Lua's
        // collector means that a one-line call needs no matching delete. Q takes w first, then x,
        // y and z.
        EXPECT_EQ(Run("function Q(w, x, y, z) local q = quaternion:new(w, x, y, z) "
                      "tolua.takeownership(q) return q end "
                      "function V() local v = vector3:new() tolua.takeownership(v) return v end"),
                  "");
        // The first entity created gets the id 6001, which the calls in the tests below use
        // literally.
        EXPECT_EQ(Number("lCL_EntCreate(0, 'x')"), 6001);
        entity = client.GetEntity(6001);
        EXPECT_NE(entity, nullptr);
    }
    ~ClientAnim() override
    {
        // The map is closed while the skeletal model still exists, because the entity may still
        // hold an attachment that refers to it. The model goes next, and only then the resource it
        // was created from. The globals are cleared last, as the steps before may use them.
        g_Client = nullptr;
        client.CloseMap();
        if (started)
            client.Shutdown();
        skeletal.reset();
        resources.DeleteAll();
        RemoveModelResourceFactories(&resources);
        // Drops what the client has in the variable system while the client, a member, still
        // exists; the core it belongs to is part of the base class and lives longer.
        core.varSystem.ReleaseOwner(&client);
        g_ResourceManager = nullptr;
        g_EngineTimer = nullptr;
    }

    void SetVar(const char* name, const char* value)
    {
        // Creating gives the variable its value when it is new, and the set after it makes sure of
        // the value when it was already there.
        core.varSystem.CreateVar(name, value, 0, nullptr);
        core.varSystem.SetVar(name, value);
    }

public:
    // The number (or bool as 0/1) a Lua expression gives.
    double Number(const std::string& expression)
    {
        lua_State* L = script.GetState();
        const std::string source = "return " + expression;
        // The return in front turns the expression into a chunk with one result. On a syntax or a
        // runtime error the failure names the expression, and -12345 makes the caller's own
        // comparison fail too.
        if (luaL_loadstring(L, source.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
        {
            ADD_FAILURE() << expression << ": " << lua_tostring(L, -1);
            lua_settop(L, 0);
            return -12345;
        }
        // A missing result arrives as nil and becomes 0 through lua_tonumber, just like false. An
        // expected 0 therefore does not tell the two apart.
        const double value =
            lua_isboolean(L, -1) ? double(lua_toboolean(L, -1)) : lua_tonumber(L, -1);
        // Empties the whole stack, so nothing may be kept on it across a call of this method.
        lua_settop(L, 0);
        return value;
    }

protected:
    // A skeletal model attached as "body". Without a render device it has no meshes, but
    // its instance and mixer are made before the meshes, and animation needs only them.
    CSkeletalModel* AttachSkeletal()
    {
        // Null stands for the render device, which animation does not need.
        CResource* resource = resources.LoadSkeletalModel(nullptr, "body");
        EXPECT_NE(resource, nullptr) << console.text;
        skeletal = std::make_unique<CSkeletalModel>();
        skeletal->CreateFromResource(static_cast<CModelResource*>(resource));
        EXPECT_NE(skeletal->GetMixer(), nullptr) << console.text;
        // The unique_ptr owns the model, hence no cleanup by the attachment. A test that destroys
        // the model early has to detach "body" first.
        Attach("body", skeletal.get(), false);
        return skeletal.get();
    }
    // Hangs an object under a name on the entity, which is how the script functions find it: by
    // entity id and attachment name. Pass cleanup as false for an object the test owns, on the
    // stack or in a unique_ptr; cameras made by the world pass true.
    CEntityObject* Attach(const char* name, CWorldObject* object, bool cleanup)
    {
        CEntityObject* attachment = entity->CreateObject(name);
        EXPECT_TRUE(attachment && entity->AttachObject(attachment));
        attachment->cleanup = cleanup;
        attachment->AttachObject(object);
        return attachment;
    }
    CEntityObject* AttachCamera(const char* name)
    {
        return Attach(name, client.GetWorld()->CreateCameraObject(name, true), true);
    }
    // Moves the mixer alone by dt seconds, with no world tick, so the expected animation times
    // follow from the numbers in the test.
    void Step(float dt) { skeletal->GetMixer()->updateAnimation(dt); }

    // Members are destroyed in reverse order, so the model goes before the client, and the client
    // before the resources and the timer it was given through the globals.
    CEngineTimer timer;
    CResourceManager resources;
    CClient client;
    bool started = false;
    CEntity* entity = nullptr;
    std::unique_ptr<CSkeletalModel> skeletal;
};

// One row of a table: a Lua expression and the number it must give, with true and false written as
// 1 and 0.
struct Expectation
{
    const char* expression;
    double value;
};

// Runs the rows in order against the same client, so a row may set a value that a later row reads;
// moving rows can change the result. The comparison is in float precision. Being a free function,
// it needs Number to be public.
void ExpectAll(ClientAnim& test, const Expectation* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        EXPECT_FLOAT_EQ(test.Number(cases[i].expression), cases[i].value) << cases[i].expression;
}
} // namespace

// CASES must be a real array and not a pointer, as its size gives the row count. The macro uses
// this, so it works only inside a test body.
#define EXPECT_TABLE(CASES) ExpectAll(*this, CASES, sizeof(CASES) / sizeof(CASES[0]))

// The functions take an animation by name or by number, and both forms must agree: 'walk' is 0 and
// 'wave' is 1.
TEST_F(ClientAnim, IdsDurationsAndTheFormsByArgumentType)
{
    AttachSkeletal();
    // Names match without regard to case, as 'WAVE' shows. An unknown name or number gives the
    // duration -1, which differs from the 0 given when there is no skeletal model at all.
    const Expectation cases[] = {
        {"lCL_EntModelAnimGetId(6001, 'body', 'walk')", 0},
        {"lCL_EntModelAnimGetId(6001, 'body', 'WAVE')", 1},
        {"lCL_EntModelAnimGetId(6001, 'body', 'run')", -1},
        {"lCL_EntModelAnimGetDuration(6001, 'body', 'walk')", 1.0},
        {"lCL_EntModelAnimGetDuration(6001, 'body', 'wave')", 0.5},
        {"lCL_EntModelAnimGetDuration(6001, 'body', 0)", 1.0},
        {"lCL_EntModelAnimGetDuration(6001, 'body', 1)", 0.5},
        {"lCL_EntModelAnimGetDuration(6001, 'body', 'run')", -1.0},
        {"lCL_EntModelAnimGetDuration(6001, 'body', 7)", -1.0},
    };
    EXPECT_TABLE(cases);
    // By id: the second cycle plays, the first does not.
    EXPECT_EQ(Number("lCL_EntModelAnimBlendCycle(6001, 'body', 1, 1, 0)"), 1);
    EXPECT_FALSE(skeletal->AnimCycleIsPlaying(0));
    EXPECT_TRUE(skeletal->AnimCycleIsPlaying(1));
    EXPECT_EQ(Number("lCL_EntModelAnimCycleIsPlaying(6001, 'body', 'wave')"), 1);
    EXPECT_EQ(Number("lCL_EntModelAnimCycleIsPlaying(6001, 'body', 1)"), 1);
    EXPECT_EQ(Number("lCL_EntModelAnimCycleIsPlaying(6001, 'body', 0)"), 0);
    // Cycles and actions are kept apart: walk now runs as an action while its cycle does not play,
    // and wave plays as a cycle but answers 0 when asked for as an action.
    EXPECT_EQ(Number("lCL_EntModelAnimAction(6001, 'body', 0, 1, 0, 0, false)"), 1);
    EXPECT_TRUE(skeletal->AnimActionIsPlaying(0));
    EXPECT_EQ(Number("lCL_EntModelAnimActionIsPlaying(6001, 'body', 'walk')"), 1);
    EXPECT_EQ(Number("lCL_EntModelAnimActionIsPlaying(6001, 'body', 1)"), 0);
}

// A blend does not make a cycle current, so a new cycle of it clears the current one
// and blends again; the same new cycle twice changes nothing; a clear of any cycle
// leaves no current one.
TEST_F(ClientAnim, CurrentCycleThroughNewBlendAndClear)
{
    AttachSkeletal();
    EXPECT_EQ(Number("lCL_EntModelAnimNewCycle(6001, 'body', 'walk', 1, 0)"), 1);
    EXPECT_EQ(skeletal->GetCurrentCycle(), 0);
    // The same cycle again still answers 1, although nothing changes.
    EXPECT_EQ(Number("lCL_EntModelAnimNewCycle(6001, 'body', 'walk', 1, 0)"), 1);
    EXPECT_EQ(skeletal->GetCurrentCycle(), 0);
    EXPECT_TRUE(skeletal->AnimCycleIsPlaying(0));

    // Two cycles now play, yet the current one stays walk. This sets up the next call: wave
    // already plays but is not current, so the new cycle has work to do.
    EXPECT_EQ(Number("lCL_EntModelAnimBlendCycle(6001, 'body', 'wave', 0.5, 0)"), 1);
    EXPECT_EQ(skeletal->GetCurrentCycle(), 0) << "a blend is not current";
    EXPECT_TRUE(skeletal->AnimCycleIsPlaying(1));
    // The delay of 0.2 is the time walk takes to fade. The single step of 0.5 lies beyond it, so
    // walk is gone at the next check while wave goes on.
    EXPECT_EQ(Number("lCL_EntModelAnimNewCycle(6001, 'body', 'wave', 1, 0.2)"), 1);
    EXPECT_EQ(skeletal->GetCurrentCycle(), 1);
    // walk fades out over the delay and is gone after it.
    Step(0.5f);
    EXPECT_FALSE(skeletal->AnimCycleIsPlaying(0));
    EXPECT_TRUE(skeletal->AnimCycleIsPlaying(1));

    // Clearing another cycle than the current one still forgets the current one.
    EXPECT_EQ(Number("lCL_EntModelAnimBlendCycle(6001, 'body', 'walk', 1, 0)"), 1);
    // Current is wave here and the call clears walk, yet the current cycle becomes -1. The
    // following new cycle of wave therefore counts as a change and makes it current again.
    EXPECT_EQ(Number("lCL_EntModelAnimClearCycle(6001, 'body', 'walk', 0)"), 1);
    EXPECT_EQ(skeletal->GetCurrentCycle(), -1);
    EXPECT_EQ(Number("lCL_EntModelAnimNewCycle(6001, 'body', 1, 1, 0)"), 1);
    EXPECT_EQ(skeletal->GetCurrentCycle(), 1);
    EXPECT_EQ(Number("lCL_EntModelAnimClearCycle(6001, 'body', 1, 0)"), 1);
    EXPECT_EQ(skeletal->GetCurrentCycle(), -1);
}

// An action passes through start, running, clearing and removal, and each query is checked between
// the steps. A speed factor is taken over when the action starts, so one set later does not reach
// it.
TEST_F(ClientAnim, ActionsClearRemoveRestartAndSpeedFactors)
{
    AttachSkeletal();
    // A factor set before the start is the action's; one set while it runs is not.
    EXPECT_EQ(Number("lCL_EntModelAnimScaleSpeed(6001, 'body', 'walk', 2)"), 1);
    EXPECT_EQ(Number("lCL_EntModelAnimAction(6001, 'body', 'walk', 1, 0, 0, true)"), 1);
    ASSERT_NE(skeletal->FindAction(0), nullptr);
    Step(0.1f);
    // A step of 0.1 with the factor 2 moves the action by 0.2.
    EXPECT_NEAR(skeletal->FindAction(0)->getTime(), 0.2f, 1e-4);
    // Set while the action runs: after another 0.1 its time is 0.4. With the new factor 3 it would
    // have been 0.2 + 0.3 = 0.5.
    EXPECT_EQ(Number("lCL_EntModelAnimScaleSpeed(6001, 'body', 0, 3)"), 1);
    Step(0.1f);
    EXPECT_NEAR(skeletal->FindAction(0)->getTime(), 0.4f, 1e-4) << "the running one keeps 2";
    // An unknown animation is ignored, yet the call succeeds.
    EXPECT_EQ(Number("lCL_EntModelAnimScaleSpeed(6001, 'body', 'run', 3)"), 1);

    EXPECT_EQ(Number("lCL_EntModelAnimActionRestart(6001, 'body', 'walk', 0)"), 1);
    EXPECT_NEAR(skeletal->FindAction(0)->getTime(), 0.0f, 1e-6);
    EXPECT_EQ(Number("lCL_EntModelAnimActionInClear(6001, 'body', 'walk')"), 0);
    // Clearing with a delay of 1 only starts the fade. No step follows, so the action is in clear
    // and still playing at once.
    EXPECT_EQ(Number("lCL_EntModelAnimActionClear(6001, 'body', 'walk', 1)"), 1);
    EXPECT_EQ(Number("lCL_EntModelAnimActionInClear(6001, 'body', 'walk')"), 1);
    EXPECT_EQ(Number("lCL_EntModelAnimActionIsPlaying(6001, 'body', 'walk')"), 1);
    // A restart ends the clearing.
    EXPECT_EQ(Number("lCL_EntModelAnimActionRestart(6001, 'body', 'walk', 0)"), 1);
    EXPECT_EQ(Number("lCL_EntModelAnimActionInClear(6001, 'body', 'walk')"), 0);
    // Removal takes effect immediately, unlike the clear. From here on a second remove, a clear
    // and a restart find no running action and answer 0.
    EXPECT_EQ(Number("lCL_EntModelAnimActionRemove(6001, 'body', 'walk')"), 1);
    EXPECT_EQ(Number("lCL_EntModelAnimActionIsPlaying(6001, 'body', 'walk')"), 0);
    EXPECT_EQ(Number("lCL_EntModelAnimActionInClear(6001, 'body', 'walk')"), 0);
    EXPECT_EQ(Number("lCL_EntModelAnimActionRemove(6001, 'body', 'walk')"), 0);
    EXPECT_EQ(Number("lCL_EntModelAnimActionClear(6001, 'body', 'walk', 1)"), 0);
    EXPECT_EQ(Number("lCL_EntModelAnimActionRestart(6001, 'body', 'walk', 0)"), 0);
}

// The bone form hands the bone and the rotation to the mixer, which turns that bone
// while the action runs; a missing bone or animation is refused with the message.
TEST_F(ClientAnim, TheBoneFormTurnsItsBone)
{
    AttachSkeletal();
    // The console text is emptied before each refused call, so the message found was printed by
    // that call and not by an earlier one.
    console.text.clear();
    EXPECT_EQ(Number("lCL_EntModelAnimAction(6001, 'body', 'wave', 1, 0, 0, true, 'tail', "
                     "Q(1, 0, 0, 0))"),
              0);
    EXPECT_NE(console.text.find("lCL_EntModelAnimAction: return false\n"), std::string::npos);
    // The missing bone is noticed before anything starts: the animation exists, but no action of
    // it may be left running.
    EXPECT_FALSE(skeletal->AnimActionIsPlaying(1));
    console.text.clear();
    EXPECT_EQ(Number("lCL_EntModelAnimAction(6001, 'body', 'run', 1, 0, 0, true, 'arm', "
                     "Q(1, 0, 0, 0))"),
              0);
    EXPECT_NE(console.text.find("lCL_EntModelAnimAction: return false\n"), std::string::npos);

    // w and z both sqrt(0.5) make a quarter turn about z.
    const float half = std::sqrt(0.5f);
    EXPECT_EQ(Number("lCL_EntModelAnimAction(6001, 'body', 'wave', 1, 0, 0, true, 'arm', "
                     "Q(" +
                     std::to_string(half) + ", 0, 0, " + std::to_string(half) + "))"),
              1);
    // The mixer's own action type carries the bone and its rotation, so the base pointer that
    // FindAction gives is cast to reach them.
    auto* action = static_cast<CSkeletalAction*>(skeletal->FindAction(1));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->boneId, skeletal->GetModelResource()->GetBoneId("arm"));
    // The value went through std::to_string, which prints six decimals, hence the tolerance and
    // not an exact match.
    EXPECT_NEAR(action->boneRotation.z, half, 1e-5);
    EXPECT_NEAR(action->boneRotation.w, half, 1e-5);
}

// Every function's failure value without an entity, an attachment, a skeletal model
// (a keyframe model is another kind) or an animation of the name.
TEST_F(ClientAnim, FailureValues)
{
    AttachSkeletal();
    // On the stack and attached without cleanup, so it has to be detached at the end of the test
    // before it goes out of scope.
    CKeyframeModel keyframe;
    Attach("frames", &keyframe, false);
    AttachCamera("eye");
    // Four ways to miss: no such entity, no attachment of that name, a model of another kind, and
    // an object that is not a model.
    const char* const targets[] = {"6002, 'body'", "6001, 'none'", "6001, 'frames'", "6001, 'eye'"};
    for (const char* target : targets)
    {
        SCOPED_TRACE(target);
        const std::string t = target;
        struct Row
        {
            std::string call;
            double value;
        };
        // The failure value depends on the function, and a script has to know which: ids, current
        // times and path settings give -1, while most calls that act give 0. The duration is 0
        // here, but -1 for an unknown animation on a real model. The curve's time scale gives 0
        // where the path's gives -1.
        const Row rows[] = {
            {"lCL_EntModelAnimGetId(" + t + ", 'walk')", -1},
            {"lCL_EntModelAnimNewCycle(" + t + ", 'walk', 1, 0)", 0},
            {"lCL_EntModelAnimNewCycle(" + t + ", 0, 1, 0)", 0},
            {"lCL_EntModelAnimClearCycle(" + t + ", 'walk', 0)", 0},
            {"lCL_EntModelAnimBlendCycle(" + t + ", 0, 1, 0)", 0},
            {"lCL_EntModelAnimAction(" + t + ", 'walk', 1, 0, 0, false)", 0},
            {"lCL_EntModelAnimAction(" + t + ", 0, 1, 0, 0, false)", 0},
            {"lCL_EntModelAnimActionClear(" + t + ", 'walk', 0)", 0},
            {"lCL_EntModelAnimActionRemove(" + t + ", 'walk')", 0},
            {"lCL_EntModelAnimActionRestart(" + t + ", 'walk', 0)", 0},
            {"lCL_EntModelAnimActionInClear(" + t + ", 'walk')", 0},
            {"lCL_EntModelAnimActionIsPlaying(" + t + ", 'walk')", 0},
            {"lCL_EntModelAnimCycleIsPlaying(" + t + ", 0)", 0},
            {"lCL_EntModelAnimGetCurDuration(" + t + ")", -1},
            {"lCL_EntModelAnimGetCurTime(" + t + ")", -1},
            {"lCL_EntModelAnimGetDuration(" + t + ", 'walk')", 0},
            {"lCL_EntModelAnimGetDuration(" + t + ", 0)", 0},
            {"lCL_EntModelAnimScaleSpeed(" + t + ", 'walk', 2)", 0},
            {"lCL_EntIpolGetPosTimeScale(" + t + ")", 0},
            {"lCL_EntIpolGetRotRepType(" + t + ")", -1},
            {"lCL_EntIpolSetPosRepType(" + t + ", 2)", 0},
            {"lCL_EntIpolAddPosKey(" + t + ", 0, 1, 2, 3)", 0},
            {"lCL_EntPathGetTimeScale(" + t + ")", -1},
            {"lCL_EntPathGetRepType(" + t + ")", -1},
            {"lCL_EntPathSetTimeScale(" + t + ", 2)", 0},
            {"lCL_EntPathGetPos(" + t + ", V())", 0},
            {"lCL_EntPathGetRot(" + t + ", Q(1, 0, 0, 0))", 0},
            {"lCL_EntDetachFromBone(" + t + ")", 0},
            {"lCL_EntDetachIpolTransController(" + t + ")", 0},
            {"lCL_EntDetachPathTransController(" + t + ")", 0},
        };
        for (const Row& row : rows)
            EXPECT_FLOAT_EQ(Number(row.call), row.value) << row.call;
    }
    // On the model, an animation that is not there.
    const Expectation missing[] = {
        {"lCL_EntModelAnimNewCycle(6001, 'body', 'run', 1, 0)", 0},
        {"lCL_EntModelAnimBlendCycle(6001, 'body', 'run', 1, 0)", 0},
        {"lCL_EntModelAnimClearCycle(6001, 'body', 'run', 0)", 0},
        {"lCL_EntModelAnimAction(6001, 'body', 'run', 1, 0, 0, false)", 0},
        {"lCL_EntModelAnimAction(6001, 'body', -1, 1, 0, 0, false)", 0},
        {"lCL_EntModelAnimActionIsPlaying(6001, 'body', 'run')", 0},
        {"lCL_EntModelAnimCycleIsPlaying(6001, 'body', 'run')", 0},
    };
    EXPECT_TABLE(missing);
    // The refused calls must not leave a half-made cycle or action in the mixer.
    EXPECT_EQ(skeletal->GetMixer()->GetCycles().size(), 0u);
    EXPECT_EQ(skeletal->GetMixer()->GetActions().size(), 0u);
    // Durations on the model itself: nothing plays yet.
    EXPECT_GE(Number("lCL_EntModelAnimGetCurDuration(6001, 'body')"), 0);
    EXPECT_GE(Number("lCL_EntModelAnimGetCurTime(6001, 'body')"), 0);

    // Shadows: any model kind, nothing else.
    EXPECT_EQ(Run("lCL_EntModelEnableShadows(6001, 'body', false) "
                  "lCL_EntModelEnableShadows(6001, 'frames', false) "
                  "lCL_EntModelEnableShadows(6001, 'eye', false)"),
              "");
    // The two models took the switch, each of a different kind. For the camera the call merely had
    // to pass without an error.
    EXPECT_EQ(skeletal->shadowsEnabled, 0);
    EXPECT_EQ(keyframe.shadowsEnabled, 0);
    EXPECT_EQ(Run("lCL_EntModelEnableShadows(6001, 'body', true)"), "");
    EXPECT_EQ(skeletal->shadowsEnabled, 1);
    entity->DetachObject("frames");
}

// Attaching to a bone puts a controller on the hanging object and makes the model the parent of
// its attachment; detaching undoes both.
TEST_F(ClientAnim, HangingOnABone)
{
    AttachSkeletal();
    CEntityObject* eye = AttachCamera("eye");
    CStaticModel still;
    Attach("still", &still, false);
    CWorldObject* camera = eye->object;
    // Refused in turn: an unknown bone, a model without a skeleton, a missing attachment, and an
    // object hung on itself. After these the camera must have no bone controller.
    EXPECT_EQ(Number("lCL_EntAttachToBone(6001, 'eye', 'body', 'tail')"), 0);
    EXPECT_EQ(Number("lCL_EntAttachToBone(6001, 'eye', 'still', 'arm')"), 0) << "static model";
    EXPECT_EQ(Number("lCL_EntAttachToBone(6001, 'eye', 'none', 'arm')"), 0);
    EXPECT_EQ(Number("lCL_EntAttachToBone(6001, 'body', 'body', 'arm')"), 0) << "itself";
    EXPECT_EQ(camera->GetTransController(TRANSCTRL_KIND_BONE), nullptr);

    EXPECT_EQ(Number("lCL_EntAttachToBone(6001, 'eye', 'body', 'arm')"), 1);
    auto* bone =
        static_cast<CBoneTransController*>(camera->GetTransController(TRANSCTRL_KIND_BONE));
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(bone->model, skeletal.get());
    EXPECT_STREQ(bone->boneName, "arm");
    // The parent moves from the entity to the model, so whoever follows this pointer now depends
    // on the model's lifetime.
    EXPECT_EQ(eye->parent, skeletal.get());
    // Again: the new controller replaces the old one.
    EXPECT_EQ(Number("lCL_EntAttachToBone(6001, 'eye', 'body', 'root')"), 1);
    bone = static_cast<CBoneTransController*>(camera->GetTransController(TRANSCTRL_KIND_BONE));
    EXPECT_STREQ(bone->boneName, "root");

    // Gives the attachment back to the entity. The second call finds no controller and answers 0,
    // which tells a script that nothing was attached.
    EXPECT_EQ(Number("lCL_EntDetachFromBone(6001, 'eye')"), 1);
    EXPECT_EQ(camera->GetTransController(TRANSCTRL_KIND_BONE), nullptr);
    EXPECT_EQ(eye->parent, entity);
    EXPECT_EQ(Number("lCL_EntDetachFromBone(6001, 'eye')"), 0);
    entity->DetachObject("still");
}

// The model counts the controllers that hang on it, and each side must learn when the other goes.
// First a hanging camera is destroyed while the model lives, then the model while a camera still
// hangs on it.
TEST_F(ClientAnim, AModelThatGoesLeavesNothingHangingOnIt)
{
    AttachSkeletal();
    CEntityObject* eye = AttachCamera("eye");
    auto* ear = static_cast<CCameraObject*>(AttachCamera("ear")->object);
    CWorldObject* camera = eye->object;
    EXPECT_EQ(Run("lCL_EntAttachToBone(6001, 'eye', 'body', 'arm') "
                  "lCL_EntAttachToBone(6001, 'ear', 'body', 'root') "
                  "lCL_EntModelAnimNewCycle(6001, 'body', 'walk', 1, 0)"),
              "");
    EXPECT_EQ(skeletal->GetBoneControllerCount(), 2);
    CWorld* world = client.GetWorld();
    // Ticks bring the camera to its bone, so the place noted after them is the one it must keep
    // when the model is gone.
    world->Tick(0.2f);
    world->Tick(0.2f);
    const vector3 place = camera->GetWorldPosition();

    // The ear goes first and the model forgets it; then the engine drops the model while
    // the eye still hangs on it, and the world goes on ticking.
    entity->DetachObject("ear");
    // Detaching took the camera off the entity but did not destroy it. Destroying it takes its
    // controller along, and the model's count falls from 2 to 1.
    world->DestroyCameraObject(ear);
    EXPECT_EQ(skeletal->GetBoneControllerCount(), 1);
    entity->DetachObject("body");
    // Destroys the model while the eye's controller still points at it. The tick that follows
    // would use a dangling pointer if the controller were not told.
    skeletal.reset();
    world->Tick(0.2f);
    auto* bone =
        static_cast<CBoneTransController*>(camera->GetTransController(TRANSCTRL_KIND_BONE));
    // The controller stays on the camera, but without a model, and the camera has no parent. It
    // keeps its last world position and does not jump back to its entity.
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(bone->model, nullptr);
    EXPECT_EQ(camera->GetParent(), nullptr);
    const vector3 after = camera->GetWorldPosition();
    EXPECT_NEAR(after.x, place.x, 1e-4);
    EXPECT_NEAR(after.y, place.y, 1e-4);
    EXPECT_NEAR(after.z, place.z, 1e-4);
    // The script can still take the controller away and hand the eye back to its entity.
    EXPECT_EQ(Number("lCL_EntDetachFromBone(6001, 'eye')"), 1);
    EXPECT_EQ(eye->parent, entity);
    // Two links are restored: the attachment's parent, and the parent of the camera itself.
    EXPECT_EQ(camera->GetParent(), entity);
}

// Settings made through the script are read back through the getters, and the keys are checked in
// the controller itself.
TEST_F(ClientAnim, CurveControllerSettingsAndKeys)
{
    CEntityObject* eye = AttachCamera("eye");
    EXPECT_EQ(Number("lCL_EntIpolGetPosTimeScale(6001, 'eye')"), 0.0);
    EXPECT_EQ(Number("lCL_EntAttachIpolTransController(6001, 'eye')"), 1);
    auto* c =
        static_cast<CIpolTransController*>(eye->object->GetTransController(TRANSCTRL_KIND_IPOL));
    ASSERT_NE(c, nullptr);
    // The order of the rows matters. Values out of range are dropped although the call answers 1:
    // a time scale of 0 leaves 1.0 or 2.5 in place, and offsets of 1.5 and -0.5 leave 0.25. A
    // script can learn this only by reading the value back.
    const Expectation cases[] = {
        {"lCL_EntIpolGetPosTimeScale(6001, 'eye')", 1.0},
        {"lCL_EntIpolSetPosTimeScale(6001, 'eye', 0)", 1},
        {"lCL_EntIpolGetPosTimeScale(6001, 'eye')", 1.0},
        {"lCL_EntIpolSetRotTimeScale(6001, 'eye', 2.5)", 1},
        {"lCL_EntIpolGetRotTimeScale(6001, 'eye')", 2.5},
        {"lCL_EntIpolSetRotTimeScale(6001, 'eye', 0)", 1},
        {"lCL_EntIpolGetRotTimeScale(6001, 'eye')", 2.5},
        {"lCL_EntIpolSetPosTimeOffset(6001, 'eye', 0.25)", 1},
        {"lCL_EntIpolSetPosTimeOffset(6001, 'eye', 1.5)", 1},
        {"lCL_EntIpolSetPosTimeOffset(6001, 'eye', -0.5)", 1},
        {"lCL_EntIpolGetPosTimeOffset(6001, 'eye')", 0.25},
        {"lCL_EntIpolSetRotTimeOffset(6001, 'eye', 0.75)", 1},
        {"lCL_EntIpolGetRotTimeOffset(6001, 'eye')", 0.75},
        // Types are stored without a range check.
        {"lCL_EntIpolSetPosRepType(6001, 'eye', 9)", 1},
        {"lCL_EntIpolGetPosRepType(6001, 'eye')", 9},
        {"lCL_EntIpolGetRotRepType(6001, 'eye')", 1},
        {"lCL_EntIpolSetRotRepType(6001, 'eye', 2)", 1},
        {"lCL_EntIpolGetRotRepType(6001, 'eye')", 2},
        {"lCL_EntIpolSetPosIpolType(6001, 'eye', 4)", 1},
        {"lCL_EntIpolGetPosIpolType(6001, 'eye')", 4},
        {"lCL_EntIpolGetRotIpolType(6001, 'eye')", 1},
        {"lCL_EntIpolAddPosKey(6001, 'eye', 0.5, 1, 2, 3)", 1},
        {"lCL_EntIpolPreTranslateRot(6001, 'eye', 4, 5, 6)", 1},
    };
    EXPECT_TABLE(cases);
    ASSERT_EQ(c->posIpol.numKeys, 1);
    EXPECT_EQ(c->posIpol.keys[0].time, 0.5f);
    EXPECT_EQ(c->posIpol.keys[0].value[2], 3.0f);
    EXPECT_EQ(c->preTranslation.y, 5.0f);

    // Rotation keys: a quaternion as wrapped angles on a linear curve (a quarter turn
    // about y is a yaw of 90), as given on a quaternion curve; angles the other way round.
    const float half = std::sqrt(0.5f);
    // The tail of a call, closing bracket included, with the components as x, y, z, w. That is a
    // different order from the helper Q, which takes w first.
    const std::string quarter = "0, " + std::to_string(half) + ", 0, " + std::to_string(half) + ")";
    EXPECT_EQ(Number("lCL_EntIpolAddRotKey(6001, 'eye', 1, " + quarter), 1);
    // The rotation curve still has type 1, so the quaternion is stored as three angles: y and w
    // both sqrt(0.5) give 2 * atan(1) = 90 degrees in the second value.
    ASSERT_EQ(c->rotIpol.numKeys, 1);
    EXPECT_EQ(c->rotIpol.keys[0].components, 3);
    EXPECT_NEAR(c->rotIpol.keys[0].value[1], 90.0f, 1e-3);
    // The type affects keys added from now on. The first key keeps its three components, and the
    // next one is stored with four.
    EXPECT_EQ(Number("lCL_EntIpolSetRotIpolType(6001, 'eye', 2)"), 1);
    EXPECT_EQ(Number("lCL_EntIpolAddRotKey(6001, 'eye', 2, " + quarter), 1);
    ASSERT_EQ(c->rotIpol.numKeys, 2);
    EXPECT_EQ(c->rotIpol.keys[1].components, 4);
    EXPECT_NEAR(c->rotIpol.keys[1].value[1], half, 1e-5);
    EXPECT_NEAR(c->rotIpol.keys[1].value[3], half, 1e-5);
    // Three numbers after the time are angles, four are a quaternion. On this curve the yaw of 90
    // is turned into the quaternion with y and w at sqrt(0.5), the same as the key before.
    EXPECT_EQ(Number("lCL_EntIpolAddRotKey(6001, 'eye', 3, 0, 90, 0)"), 1);
    ASSERT_EQ(c->rotIpol.numKeys, 3);
    EXPECT_NEAR(c->rotIpol.keys[2].value[1], half, 1e-4);
    EXPECT_NEAR(c->rotIpol.keys[2].value[3], half, 1e-4);

    // A new controller starts empty; removing it empties the slot once.
    EXPECT_EQ(Number("lCL_EntAttachIpolTransController(6001, 'eye')"), 1);
    // Back at 1.0 and not 2.5: attaching again makes a fresh controller and takes over nothing
    // from the old one.
    EXPECT_EQ(Number("lCL_EntIpolGetRotTimeScale(6001, 'eye')"), 1.0);
    EXPECT_EQ(Number("lCL_EntDetachIpolTransController(6001, 'eye')"), 1);
    EXPECT_EQ(Number("lCL_EntDetachIpolTransController(6001, 'eye')"), 0);
    EXPECT_EQ(Number("lCL_EntIpolGetPosTimeScale(6001, 'eye')"), 0.0);
}

namespace
{
// A path of three way points with its types set, saved as objects/<name>.path.
bool WritePath(const char* name)
{
    CPath path;
    // The name kept inside the file, independent of the file name passed to SaveFile.
    path.SetName("stored");
    for (int i = 0; i < 3; ++i)
        path.AddPoint(float(i), vector3(float(i), 0, 0), quaternion());
    // PathControllerFromAFile reads these three settings back through the script getters, so
    // changing one here means changing its table there.
    path.posIpol.SetIpolType(4);
    path.rotIpol.SetIpolType(2);
    path.SetRepType(2);
    return path.SaveFile(name);
}
} // namespace

// A path controller comes with a path object in the world, so the world's path count is followed
// through a failed load, a load, a replacement and a removal.
TEST_F(ClientAnim, PathControllerFromAFile)
{
    CEntityObject* eye = AttachCamera("eye");
    CWorld* world = client.GetWorld();
    // Counts are compared with this starting value, so the test does not depend on how many paths
    // the map already has.
    const int paths = world->GetPathCount();
    EXPECT_EQ(Number("lCL_EntPathGetTimeScale(6001, 'eye')"), -1.0);

    // A missing file: the full path in the message, no path object left.
    console.text.clear();
    EXPECT_EQ(Number("lCL_EntAttachPathTransController(6001, 'eye', 'nosuch.path')"), 0);
    EXPECT_NE(console.text.find("Couldn't open file for reading: '" + dir.EngineJoin("objects") +
                                "\\nosuch.path'"),
              std::string::npos)
        << console.text;
    EXPECT_EQ(world->GetPathCount(), paths);

    ASSERT_TRUE(WritePath("sub\\route"));
    // The backslash is escaped twice, once for C++ and once for Lua, so the function receives
    // sub\route.path. The name is given with its extension here and without it further down; both
    // find the file.
    EXPECT_EQ(Number("lCL_EntAttachPathTransController(6001, 'eye', 'sub\\\\route.path')"), 1)
        << console.text;
    EXPECT_EQ(world->GetPathCount(), paths + 1);
    auto* controller =
        static_cast<CPathTransController*>(eye->object->GetTransController(TRANSCTRL_KIND_PATH));
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->GetPath(), nullptr);
    EXPECT_EQ(controller->GetPath()->GetPointCount(), 3);
    // The first rows read what the file held, and later rows what the setters left. A scale of 0
    // and an offset of 2 are ignored though the calls answer 1. A yaw of -90 comes back wrapped as
    // 270. The last row packs two components into one number: 0.6 * 10 + 0.8 = 6.8.
    const Expectation cases[] = {
        {"lCL_EntPathGetRepType(6001, 'eye')", 2},
        {"lCL_EntPathGetPosIpolType(6001, 'eye')", 4},
        {"lCL_EntPathGetRotIpolType(6001, 'eye')", 2},
        {"lCL_EntPathGetTimeScale(6001, 'eye')", 1.0},
        {"lCL_EntPathSetTimeScale(6001, 'eye', 3)", 1},
        {"lCL_EntPathSetTimeScale(6001, 'eye', 0)", 1},
        {"lCL_EntPathGetTimeScale(6001, 'eye')", 3.0},
        {"lCL_EntPathSetTimeOffset(6001, 'eye', 0.5)", 1},
        {"lCL_EntPathSetTimeOffset(6001, 'eye', 2)", 1},
        {"lCL_EntPathGetTimeOffset(6001, 'eye')", 0.5},
        {"lCL_EntPathSetRepType(6001, 'eye', 1)", 1},
        {"lCL_EntPathGetRepType(6001, 'eye')", 1},
        {"lCL_EntPathSetPosIpolType(6001, 'eye', 7)", 1},
        {"lCL_EntPathGetPosIpolType(6001, 'eye')", 7},
        {"lCL_EntPathSetRotIpolType(6001, 'eye', 3)", 1},
        {"lCL_EntPathGetRotIpolType(6001, 'eye')", 3},
        {"lCL_EntPathSetPos(6001, 'eye', 1, 2, 3)", 1},
        {"(function() local v = V() lCL_EntPathGetPos(6001, 'eye', v) return v.z end)()", 3},
        // Degrees in, wrapped degrees out: yaw into y.
        {"lCL_EntPathSetRot(6001, 'eye', 0, 90, 0)", 1},
        {"(function() local v = V() lCL_EntPathGetRot(6001, 'eye', v) return v.y end)()", 90},
        {"lCL_EntPathSetRot(6001, 'eye', 0, -90, 0)", 1},
        {"(function() local v = V() lCL_EntPathGetRot(6001, 'eye', v) return v.y end)()", 270},
        // The quaternion forms, chosen by the argument count and type.
        {"lCL_EntPathSetRot(6001, 'eye', 0, 0, 0.6, 0.8)", 1},
        {"(function() local q = Q(1, 0, 0, 0) lCL_EntPathGetRot(6001, 'eye', q) "
         "return q.z * 10 + q.w end)()",
         6.8},
    };
    EXPECT_TABLE(cases);
    EXPECT_EQ(controller->pathPosition.x, 1.0f);
    // One scale set by the script reaches both curves of the path, position and rotation.
    EXPECT_EQ(controller->GetPath()->posIpol.GetTimeScale(), 3.0f);
    EXPECT_EQ(controller->GetPath()->rotIpol.GetTimeScale(), 3.0f);

    // Replaced by another: the old path object goes with its controller.
    EXPECT_EQ(Number("lCL_EntAttachPathTransController(6001, 'eye', 'sub\\\\route')"), 1);
    // Still one more than at the start: the new path was added and the old one removed with its
    // controller.
    EXPECT_EQ(world->GetPathCount(), paths + 1);
    EXPECT_EQ(Number("lCL_EntDetachPathTransController(6001, 'eye')"), 1);
    EXPECT_EQ(world->GetPathCount(), paths);
    EXPECT_EQ(Number("lCL_EntDetachPathTransController(6001, 'eye')"), 0);
}

// Bad files and names: nothing is left behind, each with its message.
TEST_F(ClientAnim, PathFilesThatFail)
{
    // Each failing load is checked for its message and for the world's path count, which must be
    // back where it started.
    AttachCamera("eye");
    CWorld* world = client.GetWorld();
    const int paths = world->GetPathCount();
    ASSERT_TRUE(WritePath("good"));
    const std::vector<uint8_t> bytes = ReadBytes(dir.Join("objects/good.path"));
    const std::string good(bytes.begin(), bytes.end());
    ASSERT_GT(good.size(), 40u);
    // Nine bytes less cuts into the last way point, so the name and the count read well and the
    // failure comes late in the load.
    dir.WriteFile("objects/short.path", good.substr(0, good.size() - 9));
    dir.WriteFile("objects/nameonly.path", std::string("stored"));
    dir.WriteFile("objects/empty.path", "");
    // A way-point count far beyond what the file holds.
    std::string oversized = good;
    // The way points are the end of the file: three of 32 bytes each, being the time, three
    // position and four rotation floats. The four-byte count stands just before them, 100 bytes
    // from the end.
    const size_t count = oversized.size() - 3 * 32 - 4;
    // The highest byte of the little-endian count: 3 becomes 0x7F000003, over two thousand million
    // points, while the file still holds three.
    oversized[count + 3] = 0x7f;
    dir.WriteFile("objects/oversized.path", oversized);
    for (const char* name : {"short", "nameonly", "empty", "oversized"})
    {
        SCOPED_TRACE(name);
        console.text.clear();
        EXPECT_EQ(Number(std::string("lCL_EntAttachPathTransController(6001, 'eye', '") + name +
                         ".path')"),
                  0);
        // This message quotes the name as the script gave it, without the folder, unlike the one
        // for a file that can't be opened.
        EXPECT_NE(console.text.find(std::string("Couldn't load path: '") + name + ".path'"),
                  std::string::npos)
            << console.text;
        EXPECT_EQ(world->GetPathCount(), paths);
    }
    // A name that leaves the folder, and a joined path longer than the field.
    console.text.clear();
    // The Lua text holds two backslashes, so the function receives ..\good and turns it down for
    // leaving objectsdir.
    EXPECT_EQ(Number("lCL_EntAttachPathTransController(6001, 'eye', '..\\\\good')"), 0);
    EXPECT_NE(console.text.find("refused"), std::string::npos) << console.text;
    console.text.clear();
    const std::string longName(300, 'a');
    EXPECT_EQ(Number("lCL_EntAttachPathTransController(6001, 'eye', '" + longName + "')"), 0);
    EXPECT_NE(console.text.find("Couldn't open file for reading: '"), std::string::npos);
    EXPECT_EQ(world->GetPathCount(), paths);
    // After these failures the camera must have no path controller either, which the getter shows
    // by its -1.
    EXPECT_EQ(Number("lCL_EntPathGetTimeScale(6001, 'eye')"), -1.0);
}
