// The Client package's entity sounds from the game kind's VM: a client world with client
// entities carrying their own sounds and audio objects, on the audio device over
// OpenAL's null output. What plays where (the attenuation by distance from the
// listener), at which priority, what the effects switch holds back, and what the
// functions answer for names, entities and worlds that are not there.
#include "CoreFixture.h"
#include "SoundFixture.h"

#include "audio/AudioChannel.h"
#include "audio/AudioSource.h"
#include "client/CLEntity.h"
#include "client/Client.h"
#include "common/VarSystem.h"
#include "editor/Editor.h"
#include "world/CameraObject.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
class ClientEntitySound : public CoreTest
{
protected:
    ClientEntitySound()
    {
        dir.WriteFile("sounds/tone.wav", ToneWav(3.0f));
        audio.reset(new AudioDeviceFixture);
        EXPECT_TRUE(client.InitScriptSide());
        g_Client = &client;
        client.world = client.CreateWorld();
        EXPECT_TRUE(client.world && client.world->Init());
    }
    ~ClientEntitySound() override
    {
        client.DestroyWorld();
        g_Client = nullptr;
        audio.reset();
    }

    // A client entity of the index at the position, with its own sound "step".
    CCLEntity* MakeEntity(int index, const vector3& position)
    {
        EXPECT_EQ(client.lEntCreate(index, "thing"), index);
        auto* entity = dynamic_cast<CCLEntity*>(client.GetEntity(index));
        EXPECT_NE(entity, nullptr);
        if (!entity)
            return nullptr;
        entity->SetPosition(position);
        EXPECT_GT(entity->AttachSound("tone.wav", "step"), 0);
        return entity;
    }
    static CAudioSource* Step(CCLEntity* entity) { return entity->FindSound("step")->source; }
    // An audio object attached to the entity under the name, with a source or none.
    CAudioObject* AttachAudioObject(CEntity* entity, const char* name, bool withSource)
    {
        CAudioObject* object = client.world->CreateAudioObject(name, true);
        if (withSource)
            object->source = Device().CreateSource(nullptr, "tone.wav");
        CEntityObject* attachment = entity->CreateObject(name);
        attachment->AttachObject(object);
        EXPECT_TRUE(entity->AttachObject(attachment));
        return object;
    }
    CAudioDevice& Device() { return audio->device; }

    std::unique_ptr<AudioDeviceFixture> audio;
    CClient client;
};

// With the listener at the origin and the default radii (500, 80) a sound plays at full
// gain up to 80 units, fades linearly to 500 and does not start from 500 on, while the
// call succeeds. A looping or listener-relative sound plays at full gain at any distance.
TEST_F(ClientEntitySound, ASoundPlaysAttenuatedByItsDistanceFromTheListener)
{
    const struct
    {
        float distance;
        bool looping, relative, plays;
        float attenuation;
    } cases[] = {
        {0, false, false, true, 1.0f},
        {80, false, false, true, 1.0f},
        {300, false, false, true, (500.0f - 300.0f) / (500.0f - 80.0f)},
        {499, false, false, true, 1.0f / 420.0f},
        {500, false, false, false, 0},
        {700, false, false, false, 0},
        {700, true, false, true, 1.0f},
        {900, false, true, true, 1.0f},
    };
    CCLEntity* entity = MakeEntity(6001, vector3(0, 0, 0));
    ASSERT_NE(entity, nullptr);
    CAudioSource* source = Step(entity);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance << ", looping " << c.looping
                                        << ", relative " << c.relative);
        ASSERT_EQ(Run("assert(lCL_EntSndStop(6001, 'step'))"), "");
        source->SetLooping(c.looping);
        source->SetRelative(c.relative);
        source->SetAttenuation(0.123f);
        // Diagonal, so the whole offset counts and not one axis.
        const float side = c.distance / std::sqrt(2.0f);
        entity->SetPosition(vector3(side, 0, -side));
        ASSERT_EQ(Run("assert(lCL_EntSndPlay(6001, 'step'))"), "");
        EXPECT_EQ(Device().IsSourcePlaying(source), c.plays);
        ASSERT_EQ(Run(std::string("assert(lCL_EntSndIsPlaying(6001, 'step') == ") +
                      (c.plays ? "true" : "false") + ")"),
                  "");
        if (c.plays)
        {
            EXPECT_NEAR(source->attenuation, c.attenuation, 1e-5f);
            EXPECT_NEAR(source->position.x, side, 1e-3f);
            EXPECT_NEAR(source->position.z, -side, 1e-3f);
        }
        else
            EXPECT_FLOAT_EQ(source->attenuation, 0.123f) << "left as it was";
    }

    // The distance is the one from the listener, wherever it stands.
    ASSERT_EQ(Run("lCL_EntSndStop(6001, 'step') lCL_AudioListenerSetPosition(1000, 0, 0)"), "");
    source->SetLooping(false);
    source->SetRelative(false);
    entity->SetPosition(vector3(1300, 0, 0));
    ASSERT_EQ(Run("assert(lCL_EntSndPlay(6001, 'step') and lCL_EntSndIsPlaying(6001, 'step'))"),
              "");
    EXPECT_NEAR(source->attenuation, 200.0f / 420.0f, 1e-5f);
    ASSERT_EQ(Run("lCL_EntSndStop(6001, 'step') lCL_AudioListenerSetPosition(0, 0, 0)"), "");
    ASSERT_EQ(Run("assert(lCL_EntSndPlay(6001, 'step') and not lCL_EntSndIsPlaying(6001, 'step'))"),
              "");
}

// The forms are matched last first: with three arguments the third is the priority,
// with four a priority and a fade-in.
TEST_F(ClientEntitySound, TheFormsOfPlayGivePriorityAndFade)
{
    CCLEntity* entity = MakeEntity(6001, vector3(0, 0, 0));
    ASSERT_NE(entity, nullptr);
    CAudioSource* source = Step(entity);
    const struct
    {
        const char* call;
        int priority;
        bool fades;
    } cases[] = {
        {"lCL_EntSndPlay(6001, 'step')", 1, false},
        {"lCL_EntSndPlay(6001, 'step', 2)", 2, false},
        {"lCL_EntSndPlay(6001, 'step', AudioPlayPriority_Highest)", 3, false},
        {"lCL_EntSndPlay(6001, 'step', 0.5)", 0, false},
        {"lCL_EntSndPlay(6001, 'step', 2, 0.5)", 2, true},
        {"lCL_EntSndPlay(6001, 'step', 1, 0)", 1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(Run(std::string("lCL_EntSndStop(6001, 'step') assert(") + c.call + ")"), "");
        ASSERT_NE(source->channel, nullptr);
        EXPECT_EQ(source->channel->priority, c.priority);
        EXPECT_EQ(source->channel->fadeMode == CAudioChannel::FADE_IN, c.fades);
    }
}

TEST_F(ClientEntitySound, PauseResumeStopAndIdOfAnEntitysOwnSound)
{
    CCLEntity* entity = MakeEntity(6001, vector3(10, 0, 0));
    ASSERT_NE(entity, nullptr);
    const std::string id = std::to_string(Step(entity)->id);
    ASSERT_EQ(Run(R"(
        assert(lCL_EntSndGetId(6001, 'step') == )" +
                  id + R"()
        assert(lCL_EntSndPlay(6001, 'step'))
        assert(lCL_EntSndPause(6001, 'step') and lCL_EntSndIsPaused(6001, 'step'))
        assert(not lCL_EntSndIsPlaying(6001, 'step'))
        assert(lCL_EntSndUnPause(6001, 'step') and lCL_EntSndIsPlaying(6001, 'step'))
        assert(lCL_EntSndPause(6001, 'step', 0) and lCL_EntSndIsPaused(6001, 'step'))
        assert(lCL_EntSndUnPause(6001, 'step', 0) and lCL_EntSndIsPlaying(6001, 'step'))
        assert(lCL_EntSndStop(6001, 'step') and not lCL_EntSndIsPlaying(6001, 'step'))
        assert(lCL_EntSndPlay(6001, 'step') and lCL_EntSndStop(6001, 'step', 0))
        assert(not lCL_EntSndIsPlaying(6001, 'step'))
        assert(lCL_EntSndPlay(6001, 'step') and lCL_EntSndStopOnAll(6001, 'step'))
        assert(not lCL_EntSndIsPlaying(6001, 'step'))
        -- The source belongs to the entity: a script's destroy by its id leaves it.
        lCL_SoundDestroy()" +
                  id + R"()
        assert(lCL_EntSndGetId(6001, 'step') == )" +
                  id + R"( and lCL_EntSndPlay(6001, 'step'))
    )"),
              "");
}

TEST_F(ClientEntitySound, WithEffectsOffPlayAndResumeSucceedAndStartNothing)
{
    CCLEntity* entity = MakeEntity(6001, vector3(0, 0, 0));
    ASSERT_NE(entity, nullptr);
    CAudioSource* source = Step(entity);
    CAudioObject* object = AttachAudioObject(entity, "hum", true);
    ASSERT_EQ(Run("assert(lCL_EntSndPlay(6001, 'step') and lCL_EntSndPause(6001, 'step'))"), "");
    core.varSystem.SetVar("aud_effectson", "0");
    ASSERT_EQ(Run(R"(
        assert(lCL_EntSndUnPause(6001, 'step') and lCL_EntSndUnPause(6001, 'step', 0.5))
        assert(lCL_EntSndIsPaused(6001, 'step'), 'still paused')
        assert(lCL_EntSndPlay(6001, 'hum') and lCL_EntSndPlay(6001, 'hum', 2, 0))
        assert(not lCL_EntSndIsPlaying(6001, 'hum'))
        -- A stop still stops.
        assert(lCL_EntSndStop(6001, 'step') and not lCL_EntSndIsPaused(6001, 'step'))
        assert(lCL_EntSndPlay(6001, 'step') and not lCL_EntSndIsPlaying(6001, 'step'))
    )"),
              "");
    EXPECT_EQ(source->channel, nullptr);
    EXPECT_EQ(object->state, AUDIOOBJ_STOPPED);
    core.varSystem.SetVar("aud_effectson", "1");
    ASSERT_EQ(Run("assert(lCL_EntSndPlay(6001, 'step') and lCL_EntSndIsPlaying(6001, 'step'))"),
              "");
}

// A name not among the entity's own sounds reaches the attached audio object of that
// name, which plays by its own rules at the entity; the entity's own sound comes first.
TEST_F(ClientEntitySound, ANameFindsTheEntitysSoundElseAnAttachedAudioObject)
{
    CCLEntity* entity = MakeEntity(6001, vector3(0, 0, 40));
    ASSERT_NE(entity, nullptr);
    CAudioObject* hum = AttachAudioObject(entity, "hum", true);
    CAudioObject* mute = AttachAudioObject(entity, "mute", false);
    CAudioObject* shadowed = AttachAudioObject(entity, "step", true);
    const std::string humId = std::to_string(hum->source->id);
    ASSERT_EQ(Run(R"(
        assert(lCL_EntSndGetId(6001, 'hum') == )" +
                  humId + R"()
        assert(lCL_EntSndPlay(6001, 'hum', 2) and lCL_EntSndIsPlaying(6001, 'hum'))
    )"),
              "");
    EXPECT_EQ(hum->state, AUDIOOBJ_PLAYING);
    EXPECT_EQ(hum->source->position, vector3(0, 0, 40));
    ASSERT_NE(hum->source->channel, nullptr);
    EXPECT_EQ(hum->source->channel->priority, 2);
    ASSERT_EQ(Run(R"(
        assert(lCL_EntSndPause(6001, 'hum') and lCL_EntSndIsPaused(6001, 'hum'))
        assert(lCL_EntSndUnPause(6001, 'hum') and lCL_EntSndIsPlaying(6001, 'hum'))
        assert(lCL_EntSndStop(6001, 'hum') and not lCL_EntSndIsPlaying(6001, 'hum'))
        assert(lCL_EntSndPlay(6001, 'hum') and lCL_EntSndStopOnAll(6001, 'hum'))
        -- An audio object without a source: found, but with nothing to play or name.
        assert(lCL_EntSndPlay(6001, 'mute') and lCL_EntSndStop(6001, 'mute'))
        assert(lCL_EntSndIsPlaying(6001, 'mute') == false)
        assert(lCL_EntSndIsPaused(6001, 'mute') == false)
        assert(lCL_EntSndGetId(6001, 'mute') == 0)
        assert(lCL_EntSndPlay(6001, 'step'))
    )"),
              "");
    EXPECT_EQ(hum->state, AUDIOOBJ_STOPPED);
    EXPECT_EQ(mute->state, AUDIOOBJ_STOPPED);
    EXPECT_TRUE(Device().IsSourcePlaying(Step(entity)));
    EXPECT_EQ(shadowed->state, AUDIOOBJ_STOPPED);
}

TEST_F(ClientEntitySound, NamesEntitiesAndWorldsThatAreNotThereFindNothing)
{
    CCLEntity* entity = MakeEntity(6001, vector3(0, 0, 0));
    ASSERT_NE(entity, nullptr);
    const char* nothing = R"(
        for _, at in ipairs({{6001, 'missing'}, {6001, nil}, {6002, 'step'}, {0, 'step'},
                             {-1, 'step'}, {8001, 'step'}, {1e300, 'step'}}) do
            local i, n = at[1], at[2]
            assert(lCL_EntSndPlay(i, n) == false and lCL_EntSndPlay(i, n, 2) == false)
            assert(lCL_EntSndPlay(i, n, 2, 0.1) == false)
            assert(lCL_EntSndStop(i, n) == false and lCL_EntSndStop(i, n, 1) == false)
            assert(lCL_EntSndStopOnAll(i, n) == false)
            assert(lCL_EntSndPause(i, n) == false and lCL_EntSndUnPause(i, n) == false)
            assert(lCL_EntSndIsPlaying(i, n) == false and lCL_EntSndIsPaused(i, n) == false)
            assert(lCL_EntSndGetId(i, n) == 0)
        end
    )";
    ASSERT_EQ(Run(nothing), "");
    // Without the client an entity's own sounds are out of reach.
    g_Client = nullptr;
    ASSERT_EQ(Run("assert(lCL_EntSndPlay(6001, 'step') == false) "
                  "assert(lCL_EntSndGetId(6001, 'step') == 0)"),
              "");
    g_Client = &client;
    // Nor with the device gone.
    g_AudioDevice = nullptr;
    ASSERT_EQ(Run("assert(lCL_EntSndPlay(6001, 'step') == false) "
                  "assert(lCL_EntSndStop(6001, 'step') == false)"),
              "");
    g_AudioDevice = &Device();
    // An entity that went takes its sounds along.
    client.EntDestroy(6001);
    ASSERT_EQ(Run("assert(lCL_EntSndPlay(6001, 'step') == false)"), "");
}
// In the editor kind there is no client: a name reaches the audio objects of the editor
// world's entities, never an entity's own sounds.
TEST_F(ClientEntitySound, WithoutTheClientTheEditorsEntitiesAreSearched)
{
    CCLEntity* entity = MakeEntity(7, vector3(0, 0, 0));
    ASSERT_NE(entity, nullptr);
    g_Client = nullptr;
    CEditor editor;
    ASSERT_TRUE(editor.Init());
    g_Editor = &editor;
    ASSERT_TRUE(editor.NewMap());
    CWorld* world = editor.GetWorld();
    ASSERT_NE(world, nullptr);
    CEntity* placed = world->CreateEntity("placed", true);
    ASSERT_NE(placed, nullptr);
    placed->entityIndex = 7;
    world->SetEntitySlot(6, placed);
    CAudioObject* object = world->CreateAudioObject("hum", true);
    object->source = Device().CreateSource(nullptr, "tone.wav");
    CEntityObject* attachment = placed->CreateObject("hum");
    attachment->AttachObject(object);
    ASSERT_TRUE(placed->AttachObject(attachment));

    const std::string id = std::to_string(object->source->id);
    EXPECT_EQ(Run("assert(lCL_EntSndGetId(7, 'hum') == " + id +
                  ") "
                  "assert(lCL_EntSndPlay(7, 'hum') and lCL_EntSndIsPlaying(7, 'hum')) "
                  "assert(lCL_EntSndPlay(7, 'step') == false) "
                  "assert(lCL_EntSndStop(7, 'hum') and not lCL_EntSndIsPlaying(7, 'hum'))"),
              "");
    EXPECT_EQ(object->state, AUDIOOBJ_STOPPED);
    g_Editor = nullptr;
    editor.Shutdown();
    g_Client = &client;
}
} // namespace
