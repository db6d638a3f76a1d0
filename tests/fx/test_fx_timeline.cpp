// The FX system's play sequence and each stage object's timeline: delays, durations,
// run-out, the hand-over between stages, Stop at once and running out, events, and the
// play length. Times are play seconds, stepped in 1/64 s.
#include "FXFixture.h"

#include "world/Light.h"
#include "world/WorldServices.h"

#include <cmath>

namespace
{
// Adds a light to the stage and sets its three times. The null check is an EXPECT because an
// ASSERT cannot be used in a function that returns a value. With the default zeros the light comes
// on with its stage and lasts as long as the stage does; a stage whose own duration is left alone
// runs for 1 s in these tests.
CFXStageObject* Light(CFXSystemStage* stage, float delayEnable = 0, float duration = 0,
                      float delayDisable = 0)
{
    CFXStageObject* o = stage->AddLight();
    EXPECT_NE(o, nullptr);
    o->delayEnable = delayEnable;
    o->duration = duration;
    o->delayDisable = delayDisable;
    return o;
}
} // namespace

// Plays two stages in a row and compares the recorded on and off times with hand-worked ones. In
// the second case the light is due at 0.25 s and lasts 0.5 s, and with two steps of 1/64 s for the
// switches it goes off at 0.78125 s. Its stage still holds until 2.015625 s, so the second light
// comes on at 2.03125 s.
TEST(FXTimeline, StageObjectsRunOnTheirStageTimeline)
{
    // One stage of (Delay, Duration) with one object of (Delay Enable, Duration, Delay
    // Disable), then a second stage of one plain object; when each comes on and goes off.
    struct Case
    {
        float delay, duration, delayEnable, objDuration, delayDisable;
        // A run-out does not hold back the next stage. In the third case the first light goes off
        // at 1.515625 s, while the second stage's light is already on from 1.03125 s, so for a
        // while both are lit.
        float on, off;     // the first stage's object
        float secondStart; // the second stage's object comes on one step after
    } cases[] = {
        // The objects run from 0.5 s to 1.5 s, then the second stage starts.
        {0.5f, 1.0f, 0, 0, 0, 0.5f, 1.5f, 1.5f},
        // An object's own delay and duration inside the stage.
        {0.0f, 2.0f, 0.25f, 0.5f, 0, 0.25f, 0.25f + 0.5f + 2 * FX_STEP, 2.0f + FX_STEP},
        // Running out past the stage's end. Without a stage delay the stage's time starts
        // one step after play, so it hands over one step after its duration.
        {0.0f, 1.0f, 0, 0, 0.5f, FX_STEP, 1.5f + FX_STEP, 1.0f + FX_STEP},
    };
    for (const Case& c : cases)
    {
        FXWorld w;
        CFXSystemStage* first = w.fx->AddStage();
        first->delay = c.delay;
        first->duration = c.duration;
        CFXStageObject* a = Light(first, c.delayEnable, c.objDuration, c.delayDisable);
        CFXSystemStage* second = w.fx->AddStage();
        CFXStageObject* b = Light(second);
        w.fx->Play();
        // The clock steps the system and keeps a span of on and off times for the objects. A
        // negative on time means that the object has not come on, which later tests rely on.
        FXClock clock(w.fx);
        clock.Run(4.0f);
        const std::string at =
            "case delay " + std::to_string(c.delay) + " enable " + std::to_string(c.delayEnable);
        // Nothing can come on before the first step has run, so the expected time is held to at
        // least one step.
        EXPECT_NEAR(clock.spans[a].on, std::max(c.on, FX_STEP), 1e-5f) << at;
        EXPECT_NEAR(clock.spans[a].off, c.off, 1e-5f) << at;
        EXPECT_NEAR(clock.spans[b].on, c.secondStart + FX_STEP, 1e-5f) << at;
        EXPECT_NEAR(clock.spans[b].off, c.secondStart + 1.0f + FX_STEP, 1e-5f) << at;
        EXPECT_FALSE(w.fx->IsPlaying());
    }
}

// Follows the three phases of a wrapped particle system: waiting, emitting, and running out with
// its emitters paused but the object still enabled.
TEST(FXTimeline, AWrappedParticleSystemStopsEmittingThenRunsOut)
{
    FXWorld w;
    CFXSystemStage* stage = w.fx->AddStage();
    stage->duration = 5.0f;
    CFXStageObject* o = stage->AddParticleSystem();
    ASSERT_NE(o, nullptr);
    o->delayEnable = 0.2f;
    o->duration = 1.0f;
    o->delayDisable = 0.5f;
    auto* system = static_cast<CParticleSystem*>(o->object);
    w.fx->Play();
    FXClock clock(w.fx);
    float stoppedAt = -1.0f;
    // Runs a single step at a time, so that the moment the emitters pause is caught to within one
    // step. The -1 in stoppedAt means not yet seen and keeps later steps from overwriting the
    // first sighting.
    while (clock.now < 3.0f)
    {
        clock.Run(FX_STEP);
        if (system->emittersPaused && stoppedAt < 0.0f)
            stoppedAt = clock.now;
    }
    const FXClock::Span span = clock.spans[o];
    // Each switch happens at the first step past its moment.
    EXPECT_GE(span.on, 0.2f);
    // The steps fall on multiples of 1/64 s, so the first one past 0.2 s is 13/64 = 0.203125 s.
    // The pause must then lie between 1.203125 s and 1.234375 s, and the switch-off at least 0.5 s
    // after it.
    EXPECT_LE(span.on, 0.2f + FX_STEP);
    EXPECT_GE(stoppedAt, span.on + 1.0f);
    EXPECT_LE(stoppedAt, span.on + 1.0f + 2 * FX_STEP);
    EXPECT_GE(span.off, stoppedAt + 0.5f);
    EXPECT_LE(span.off, stoppedAt + 0.5f + 2 * FX_STEP);
}

TEST(FXTimeline, AnEndlessStageNeverHandsOverAndRunsOutOnStop)
{
    FXWorld w;
    CFXSystemStage* endless = w.fx->AddStage();
    // A negative duration gives the stage no end of its own, so after 10 s it is still current and
    // the stage behind it has not begun.
    endless->duration = -1.0f;
    CFXStageObject* a = Light(endless, 0, 0, 0.5f);
    CFXStageObject* b = Light(w.fx->AddStage());
    w.fx->Play();
    FXClock clock(w.fx);
    clock.Run(10.0f);
    EXPECT_TRUE(w.fx->IsPlaying());
    EXPECT_EQ(w.fx->currentStage, endless);
    EXPECT_TRUE(a->object->IsEnabled());
    EXPECT_LT(clock.spans[b].on, 0.0f);

    // Stop(false) ends the play at once but lets the objects run out. IsPlaying is therefore false
    // while the light is still on and marked as stopping.
    w.fx->Stop(false);
    EXPECT_FALSE(w.fx->IsPlaying());
    EXPECT_TRUE(a->stopping);
    // The run-out is 0.5 s, exactly 32 steps. The light is still on after the last of them and
    // goes off within the next two, which also empties the list of finishing stages.
    clock.Run(0.5f);
    EXPECT_TRUE(a->object->IsEnabled());
    clock.Run(2 * FX_STEP);
    EXPECT_FALSE(a->object->IsEnabled());
    EXPECT_TRUE(w.fx->finishingStages.empty());
    // Two more seconds show that the end of the run-out does not start the second stage.
    clock.Run(2.0f);
    EXPECT_LT(clock.spans[b].on, 0.0f);
}

TEST(FXTimeline, StopBeforeTheStageBeganDropsIt)
{
    FXWorld w;
    CFXSystemStage* late = w.fx->AddStage();
    late->delay = 1.0f;
    CFXStageObject* a = Light(late);
    w.fx->Play();
    FXClock clock(w.fx);
    clock.Run(0.5f);
    // The stop comes at 0.5 s, halfway through the stage's delay. No object is on, so there is
    // nothing to run out and the stage must not enter finishingStages. The 2 s that follow pass
    // the 1 s mark at which it would have begun.
    w.fx->Stop(false);
    EXPECT_TRUE(w.fx->finishingStages.empty());
    clock.Run(2.0f);
    EXPECT_LT(clock.spans[a].on, 0.0f);
}

// The event goes out when the firing light switches off, if onDisable is set, and wakes the
// objects whose tag equals the event name without regard to case. The second and third cases each
// break one of these two conditions.
TEST(FXTimeline, SwitchingOffFiresTheEventAtObjectsOfAnyLetterCase)
{
    struct Case
    {
        bool onDisable;
        const char* tag;
        bool triggered;
    } cases[] = {
        {true, "bURST", true},
        {true, "Other", false},
        {false, "Burst", false},
    };
    for (const Case& c : cases)
    {
        FXWorld w;
        CFXSystemStage* stage = w.fx->AddStage();
        stage->duration = 5.0f;
        CFXStageObject* firing = Light(stage, 0, 0.5f);
        std::strcpy(firing->eventName, "Burst");
        firing->onDisable = c.onDisable;
        // Moving along x at 2 units a second for about 0.5 s carries the firing light about 1
        // unit, which is why the offset checked below must exceed 0.9.
        firing->SetDirection(vector3(1, 0, 0));
        firing->minSpeed = firing->maxSpeed = 2.0f;
        firing->object->SetRotationDegrees(vector3(0, 90, 0));
        // The delay of 0.25 s passes well before the event. With enabledByEvent set it does not
        // switch the light on, as the untriggered cases show, and it is not added to the time of
        // the event either.
        CFXStageObject* waiting = Light(stage, 0.25f);
        std::strcpy(waiting->tagName, c.tag);
        waiting->enabledByEvent = 1;
        waiting->derivePos = waiting->deriveRot = 1;
        w.fx->Play();
        FXClock clock(w.fx);
        clock.Run(3.0f);
        const FXClock::Span fired = clock.spans[firing];
        ASSERT_GT(fired.off, 0.5f) << c.tag;
        if (!c.triggered)
        {
            EXPECT_LT(clock.spans[waiting].on, 0.0f) << c.tag;
            continue;
        }
        // On at the event (it follows the firing object in the stage's list), at the
        // firing object's place and rotation.
        EXPECT_NEAR(clock.spans[waiting].on, fired.off, 1e-5f) << c.tag;
        const vector3 there = waiting->object->localOffset;
        EXPECT_GT(there.x, 0.9f);
        EXPECT_NEAR(there.x, firing->object->localOffset.x, 1e-5f);
        // A turn of 90 degrees about y has the quaternion y part sin 45 = sqrt(0.5). The sign is
        // dropped because a quaternion and its negative are the same rotation.
        EXPECT_NEAR(std::fabs(waiting->object->rotation.y), std::sqrt(0.5f), 1e-4f);
    }
}

TEST(FXTimeline, StopAtOnceSwitchesOffAndRestoresTheBase)
{
    FXWorld w;
    CFXSystemStage* stage = w.fx->AddStage();
    stage->duration = -1.0f;
    CFXStageObject* a = Light(stage);
    a->object->SetLocalOffset(vector3(1, 2, 3));
    a->object->SetRotationDegrees(vector3(0, 30, 0));
    // The base is read back from the object before play, so the comparison after the stop does not
    // depend on how degrees are converted.
    const quaternion base = a->object->rotation;
    a->SetDirection(vector3(0, 0, 1));
    a->minSpeed = a->maxSpeed = 4.0f;
    auto* turn = static_cast<CFXRotationAffector*>(stage->CreateAffector(FXAFFECTOR_ROTATION));
    turn->speedRangeStart = turn->speedRangeEnd = vector3(0, 45, 0);
    w.fx->Play();
    FXClock clock(w.fx);
    clock.Run(1.0f);
    ASSERT_TRUE(a->object->IsEnabled());
    // Four units a second for one second take z from 3 to 7. This and the rotation check prove
    // that there is something to restore; without them the checks after the stop could pass on an
    // object that had not moved.
    EXPECT_NEAR(a->object->localOffset.z, 3.0f + 4.0f, 1e-3f);
    EXPECT_GT(std::fabs(a->object->rotation.y - base.y), 0.01f);

    w.fx->Stop(true);
    EXPECT_FALSE(a->object->IsEnabled());
    EXPECT_FALSE(w.fx->IsPlaying());
    EXPECT_EQ(a->object->localOffset, vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(a->object->rotation.y, base.y);
    EXPECT_FLOAT_EQ(a->object->rotation.w, base.w);
}

TEST(FXTimeline, PlayLengthAndPlayWithoutStages)
{
    FXWorld w;
    // With no stages, both ways of starting leave the system stopped, and the play length is 0.
    w.fx->Play();
    EXPECT_FALSE(w.fx->IsPlaying());
    w.fx->PlayStage(0);
    EXPECT_FALSE(w.fx->IsPlaying());
    EXPECT_EQ(w.fx->GetPlayLength(), 0.0f);
    CFXSystemStage* a = w.fx->AddStage();
    a->delay = 1.0f;
    a->duration = 2.0f;
    w.fx->AddStage()->duration = -1.0f;
    EXPECT_FLOAT_EQ(w.fx->GetPlayLength(), 2.0f);
    // Starting at the second stage queues that stage alone; the one before it is left out.
    w.fx->PlayStage(1);
    EXPECT_TRUE(w.fx->IsPlaying());
    EXPECT_EQ(w.fx->currentStage, w.fx->GetStage(1));
    EXPECT_EQ(w.fx->playQueue.size(), 1u);
}

TEST(FXTimeline, RemovingAPlayingStageLeavesNoStageBehindInTheSequence)
{
    FXWorld w;
    CFXSystemStage* first = w.fx->AddStage();
    Light(first);
    CFXSystemStage* second = w.fx->AddStage();
    CFXStageObject* b = Light(second);
    w.fx->Play();
    FXClock clock(w.fx);
    clock.Run(0.5f);
    // Counted while the first stage is playing. Removing the stage must take its light out of the
    // world at once, not at the next update, hence the check before the clock runs again.
    const int lightsBefore = w.world.lights.GetCount();
    w.fx->RemoveStage(first);
    EXPECT_EQ(w.world.lights.GetCount(), lightsBefore - 1);
    EXPECT_EQ(w.fx->currentStage, second);
    // The next stage starts in its place; a pointer left to the removed one would be read
    // by these updates.
    clock.Run(2.0f);
    EXPECT_GE(clock.spans[b].on, 0.5f);
}

TEST(FXTimeline, TheActiveStageShowsItsObjectsAndPlayRestoresIt)
{
    FXWorld w;
    CFXStageObject* a = Light(w.fx->AddStage());
    CFXStageObject* b = Light(w.fx->AddStage());
    // Choosing an active stage shows its objects without playing and hides those of the other
    // stage.
    w.fx->SetActiveStage(1);
    EXPECT_FALSE(a->object->IsEnabled());
    EXPECT_TRUE(b->object->IsEnabled());
    // Play clears the choice and Stop(true) brings it back. The clock does not run here, so both
    // changes must happen inside the calls themselves.
    w.fx->Play();
    EXPECT_EQ(w.fx->GetActiveStage(), -1);
    EXPECT_FALSE(b->object->IsEnabled());
    w.fx->Stop(true);
    EXPECT_EQ(w.fx->GetActiveStage(), 1);
    EXPECT_TRUE(b->object->IsEnabled());
    w.fx->SetEnabled(false);
    EXPECT_FALSE(b->object->IsEnabled());
}

// Lets the play end by itself instead of stopping it. The remembered active stage returns under
// the editor's engine kind; under the other kind it stays -1 and the light stays off.
TEST(FXTimeline, InTheEditorTheActiveStageComesBackWhenPlayEnds)
{
    struct Case
    {
        int engineKind;
        int afterPlay;
    } cases[] = {{WORLD_ENGINE_EDITOR, 1}, {1, -1}};
    for (const Case& c : cases)
    {
        // The hook is a lambda without captures, which can read a static but not an ordinary
        // local. A static is initialised once, so the value is assigned separately for each case.
        static int kind;
        kind = c.engineKind;
        WorldEngineHooks hooks;
        hooks.engineKind = [] { return kind; };
        SetWorldEngineHooks(hooks);
        FXWorld w;
        Light(w.fx->AddStage());
        CFXStageObject* shown = Light(w.fx->AddStage());
        w.fx->SetActiveStage(1);
        w.fx->Play();
        FXClock clock(w.fx);
        clock.Run(1.0f);
        EXPECT_EQ(w.fx->GetActiveStage(), -1) << c.engineKind;
        // Two stages of 1 s, plus a few steps for the hand-over, are over by 3 s, while at 1 s the
        // play was still under way.
        clock.Run(2.0f);
        EXPECT_FALSE(w.fx->IsPlaying());
        EXPECT_EQ(w.fx->GetActiveStage(), c.afterPlay) << c.engineKind;
        EXPECT_EQ(shown->object->IsEnabled(), c.afterPlay == 1) << c.engineKind;
        // The hooks outlive the test's world, so the defaults are put back for the tests that
        // follow.
        SetWorldEngineHooks(WorldEngineHooks());
    }
}
