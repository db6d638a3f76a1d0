// The Client package's sounds without an entity, from the game kind's VM, on the audio
// device over OpenAL's null output: sources and music loaded by name and driven by id,
// the values a source keeps, the listener, the all-channel calls, the names that may
// not leave their folders, and what every function answers without the device.
#include "CoreFixture.h"
#include "SoundFixture.h"

#include "audio/AudioChannel.h"
#include "audio/AudioSource.h"
#include "audio/Music.h"
#include "common/VarSystem.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Each test runs Lua chunks through Run and then looks at the same device from C++, so a call's
// answer and its effect are both checked. Ids pass between the two sides as Lua globals: a chunk
// sets one, Global() reads it, and FindSource or FindMusic turns it into the object.
class ClientSound : public CoreTest
{
protected:
    // The device comes last, after the sound and music files are on disk.
    ClientSound()
    {
        dir.WriteFile("sounds/tone.wav", ToneWav(3.0f));
        // Same file name as the one above, one folder deeper, for the test that names a
        // sub-folder.
        dir.WriteFile("sounds/sub/tone.wav", ToneWav(3.0f));
        dir.WriteFile("music/theme.ogg", DefaultContent("music/theme.ogg"));
        // This file and outside.ogg lie one level above the files in sounds/ and music/. They must
        // exist: a path that climbs out would then find a real file, so a load answering 0 shows a
        // refusal and not a missing file.
        dir.WriteFile("outside.wav", ToneWav(0.5f));
        dir.WriteFile("outside.ogg", DefaultContent("music/theme.ogg"));
        audio.reset(new AudioDeviceFixture);
    }
    // The body of this destructor runs before the base fixture is torn down, so the device goes
    // while the script VM and the other base members still exist.
    ~ClientSound() override { audio.reset(); }

    // The Lua global's value as a number.
    int Global(const char* name)
    {
        // lua_tonumber gives 0 for a nil or non-numeric global, so a misspelt name reads as 0, the
        // same value a failed load answers. The pop leaves the VM's stack as it was found.
        lua_State* L = script.GetState();
        lua_getglobal(L, name);
        int value = int(lua_tonumber(L, -1));
        lua_pop(L, 1);
        return value;
    }
    // Goes through the fixture and not through g_AudioDevice, so it still reaches the device in
    // the test that sets that global to null.
    CAudioDevice& Device() { return audio->device; }

    // Held by pointer so the constructor body can create it after writing the files; a plain
    // member would be built before that body runs.
    std::unique_ptr<AudioDeviceFixture> audio;
};

TEST_F(ClientSound, ALoadedSoundPlaysPausesStopsAndIsGoneAfterItsDestroy)
{
    // The ids are left as globals, not locals, because Global() and the later chunks of this test
    // read them.
    ASSERT_EQ(Run(R"(
        id = lCL_SoundLoad('tone.wav')
        assert(id > 0, id)
        assert(lCL_SoundIsPlaying(id) == false and lCL_SoundIsPaused(id) == false)
        assert(lCL_SoundPlay(id))
        assert(lCL_SoundIsPlaying(id))
        assert(lCL_SoundPause(id) and lCL_SoundIsPaused(id) and not lCL_SoundIsPlaying(id))
        assert(lCL_SoundUnPause(id) and lCL_SoundIsPlaying(id))
        assert(lCL_SoundStop(id) and not lCL_SoundIsPlaying(id) and not lCL_SoundIsPaused(id))
        -- Stopped, it plays again; a second load is a source of its own.
        assert(lCL_SoundPlay(id, AudioPlayPriority_High))
        other = lCL_SoundLoad('tone.wav')
        assert(other > 0 and other ~= id)
    )"),
              "");
    // Kept for the check at the end of the test, where it is only compared with each channel's
    // source and not dereferenced.
    CAudioSource* source = Device().FindSource(Global("id"));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->channel, nullptr);
    // AudioPlayPriority_High from the script arrives on the channel as 2; the one-argument play
    // further down arrives as 1.
    EXPECT_EQ(source->channel->priority, 2);
    // The one-argument form plays at the normal priority.
    ASSERT_EQ(Run("assert(lCL_SoundPlay(other))"), "");
    EXPECT_EQ(Device().FindSource(Global("other"))->channel->priority, 1);

    // The source is still playing when it is destroyed, so the destroy also has to free its
    // channel. Afterwards the dead id answers false everywhere, and a second destroy of it must
    // pass without a Lua error.
    ASSERT_EQ(Run(R"(
        lCL_SoundDestroy(id)
        assert(lCL_SoundPlay(id) == false and lCL_SoundIsPlaying(id) == false)
        assert(lCL_SoundStop(id) == false and lCL_SoundPause(id) == false)
        assert(lCL_SoundUnPause(id) == false and lCL_SoundSetVolume(id, 1) == false)
        lCL_SoundDestroy(id)
        -- The other source is untouched.
        assert(lCL_SoundIsPlaying(other))
    )"),
              "");
    EXPECT_EQ(Device().FindSource(Global("id")), nullptr);
    // No channel keeps the destroyed source.
    for (int i = 0; i < Device().GetChannelCount(); ++i)
        EXPECT_NE(Device().GetChannel(i)->source, source) << i;
}

// The fixture writes theme.ogg under music/ and not under sounds/, so the sound load can succeed
// only by looking for an .ogg name in the music folder.
TEST_F(ClientSound, AnOggFileLoadsAsASourceFromTheMusicFolder)
{
    ASSERT_EQ(Run(R"(
        local id = lCL_SoundLoad('theme.ogg')
        assert(id > 0)
        assert(lCL_SoundPlay(id) and lCL_SoundIsPlaying(id))
        lCL_SoundDestroy(id)
        assert(lCL_SoundIsPlaying(id) == false)
    )"),
              "");
}

// A name may name a sub-folder of its folder but never leave it; such a name fails as a
// missing file does, and so does any other kind of file.
TEST_F(ClientSound, NamesStayInsideTheirFolders)
{
    // Lua turns each doubled backslash into one. 'sub\\..\\..\\outside.wav' goes down into sub,
    // back up to sounds, then up once more to the existing outside.wav, so checking just the start
    // of a name would not catch it. 'tone' fails although tone.wav exists, because no extension is
    // added. The name is passed as the assert message to show which entry failed.
    ASSERT_EQ(Run(R"(
        assert(lCL_SoundLoad('sub\\tone.wav') > 0)
        assert(lCL_SoundLoad('sub/tone.wav') > 0)
        for _, name in ipairs({'missing.wav', '..\\outside.wav', '../outside.wav',
                               'sub\\..\\..\\outside.wav', '\\outside.wav', '/outside.wav',
                               'C:\\outside.wav', 'c:outside.wav', 'tone', 'tone.txt', '',
                               '..\\outside.ogg', 'x.ogg'}) do
            assert(lCL_SoundLoad(name) == 0, name)
        end
        assert(lCL_SoundLoad(nil) == 0 and lCL_SoundLoad() == 0)
        for _, name in ipairs({'missing.ogg', '..\\outside.ogg', '../outside.ogg',
                               '/outside.ogg', 'C:\\outside.ogg', 'tone.wav', ''}) do
            assert(lCL_MusicLoad(name) == 0, name)
        end
        assert(lCL_MusicLoad(nil) == 0)
    )"),
              "");
    // The absolute path of a file that exists is refused too.
    EXPECT_EQ(Run("assert(lCL_SoundLoad('" + dir.EngineJoin("outside.wav") + "') == 0)"), "");
    EXPECT_EQ(Run("assert(lCL_SoundLoad('" + dir.Join("outside.wav") + "') == 0)"), "");
}

// A setter given an out-of-range value still answers true and stores the nearest allowed one:
// volume stays within 0 to 1, pitch is at least 0.001, radius is at least 0, and the
// no-attenuation radius lies between 0 and the radius.
TEST_F(ClientSound, ASourceKeepsItsValuesWithinTheirRanges)
{
    ASSERT_EQ(Run(R"(
        id = lCL_SoundLoad('tone.wav')
        assert(lCL_SoundSetVolume(id, 1.5) and lCL_SoundSetPitch(id, 0))
        assert(lCL_SoundSetRadius(id, 200) and lCL_SoundSetNoAttRadius(id, 300))
        assert(lCL_SoundSetLooping(id, true) and lCL_SoundSetRelative(id, true))
    )"),
              "");
    // One lookup serves the whole test: the later chunks change this same object, and its fields
    // are read again after each.
    CAudioSource* source = Device().FindSource(Global("id"));
    ASSERT_NE(source, nullptr);
    EXPECT_FLOAT_EQ(source->volume, 1.0f);
    EXPECT_FLOAT_EQ(source->pitch, 0.001f);
    EXPECT_FLOAT_EQ(source->radius, 200.0f);
    // 300 was asked for, but the radius had just been set to 200, so 200 is kept. The order of the
    // two calls in the chunk matters for this result.
    EXPECT_FLOAT_EQ(source->noAttRadius, 200.0f);
    EXPECT_TRUE(source->looping && source->relative);

    // lCL_SoundSetRelative is called without its second argument here, which counts as false and
    // clears the flag set before.
    ASSERT_EQ(Run(R"(
        assert(lCL_SoundSetVolume(id, -1) and lCL_SoundSetPitch(id, 2.5))
        assert(lCL_SoundSetRadius(id, -5) and lCL_SoundSetNoAttRadius(id, -1))
        assert(lCL_SoundSetLooping(id, false) and lCL_SoundSetRelative(id))
    )"),
              "");
    EXPECT_FLOAT_EQ(source->volume, 0.0f);
    EXPECT_FLOAT_EQ(source->pitch, 2.5f);
    EXPECT_FLOAT_EQ(source->radius, 0.0f);
    EXPECT_FLOAT_EQ(source->noAttRadius, 0.0f);
    EXPECT_FALSE(source->looping || source->relative);

    // While it plays, its channel takes the values at once.
    ASSERT_EQ(Run("assert(lCL_SoundSetRadius(id, 500) and lCL_SoundSetVolume(id, 0.5)) "
                  "assert(lCL_SoundSetLooping(id, true) and lCL_SoundPlay(id)) "
                  "assert(lCL_SoundSetPitch(id, 1.5) and lCL_SoundSetLooping(id, false))"),
              "");
    // Pitch was set, and looping switched off, after the play call, so the values read back from
    // OpenAL can't be the ones the channel started with.
    ASSERT_NE(source->channel, nullptr);
    ALfloat pitch = 0.0f;
    // Starts at -1 because AL_FALSE is 0: if the query wrote nothing, a zero start would pass the
    // check below.
    ALint looping = -1;
    alGetSourcef(source->channel->alSource, AL_PITCH, &pitch);
    alGetSourcei(source->channel->alSource, AL_LOOPING, &looping);
    EXPECT_FLOAT_EQ(pitch, 1.5f);
    EXPECT_EQ(looping, AL_FALSE);

    // Ids that name no source.
    ASSERT_EQ(Run(R"(
        for _, bad in ipairs({0, -1, id + 100}) do
            for _, f in ipairs({lCL_SoundSetVolume, lCL_SoundSetPitch, lCL_SoundSetRadius,
                                lCL_SoundSetNoAttRadius}) do
                assert(f(bad, 1) == false, bad)
            end
            assert(lCL_SoundSetLooping(bad, true) == false)
            assert(lCL_SoundSetRelative(bad, true) == false)
            assert(lCL_SoundPlay(bad) == false and lCL_SoundPlay(bad, 2) == false)
            assert(lCL_SoundIsPlaying(bad) == false and lCL_SoundIsPaused(bad) == false)
            lCL_SoundDestroy(bad)
        end
    )"),
              "");
}

// A source the engine made for someone else (an entity, an audio object, the UI) can be
// played from a script by its id, but its holder keeps it: a script's destroy leaves it.
TEST_F(ClientSound, AScriptDestroysOnlyTheSourcesItLoaded)
{
    // Made directly on the device and not through lCL_SoundLoad, which is what sets it apart from
    // a source the script may destroy.
    CAudioSource* held = Device().CreateSource(nullptr, "tone.wav");
    ASSERT_NE(held, nullptr);
    const std::string id = std::to_string(held->id);
    // The play comes after the destroy in the same chunk, so its success already shows the source
    // survived.
    ASSERT_EQ(Run("lCL_SoundDestroy(" + id + ") assert(lCL_SoundPlay(" + id + "))"), "");
    EXPECT_EQ(Device().FindSource(held->id), held);
    EXPECT_TRUE(Device().IsSourcePlaying(held));
    // The test is the holder here, so it has to destroy the source itself.
    Device().DestroySource(held);
}

// The third argument of lCL_MusicPlay chooses the main channel, which is channel 0. The fourth is
// the priority and an optional fifth is the fade-in time.
TEST_F(ClientSound, MusicPlaysOnTheMainChannelPausesAndStops)
{
    ASSERT_EQ(Run(R"(
        music = lCL_MusicLoad('theme.ogg')
        assert(music > 0)
        assert(lCL_MusicIsPlaying(music) == false)
        assert(lCL_MusicPlay(music, true, true, AudioPlayPriority_Normal))
        assert(lCL_MusicIsPlaying(music))
        lCL_MusicPause(music)
        assert(lCL_MusicIsPaused(music) and not lCL_MusicIsPlaying(music))
        lCL_MusicUnPause(music)
        assert(lCL_MusicIsPlaying(music))
        assert(lCL_MusicSetVolume(music, 1.5))
    )"),
              "");
    CMusic* music = Device().FindMusic(Global("music"));
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(Device().GetChannel(0)->music, music);
    // The 1.5 set by the script is cut to 1. The channel's gain follows the music's volume while
    // it plays, as the 0.25 below shows again.
    EXPECT_FLOAT_EQ(music->GetVolume(), 1.0f);
    EXPECT_FLOAT_EQ(Device().GetChannel(0)->gain, 1.0f);
    ASSERT_EQ(Run("assert(lCL_MusicSetVolume(music, 0.25))"), "");
    EXPECT_FLOAT_EQ(Device().GetChannel(0)->gain, 0.25f);

    // No Tick is called between these steps, so music with a 0.5 fade-in must count as playing
    // from the start, and pause, unpause and stop with a fade of 0 must take effect at once.
    ASSERT_EQ(Run(R"(
        lCL_MusicStop(music)
        assert(not lCL_MusicIsPlaying(music) and not lCL_MusicIsPaused(music))
        -- The fading forms take the same way: a fade-in starts it, a fade-out ends it.
        assert(lCL_MusicPlay(music, false, true, 1, 0.5) and lCL_MusicIsPlaying(music))
        lCL_MusicPause(music, 0) assert(lCL_MusicIsPaused(music))
        lCL_MusicUnPause(music, 0) assert(lCL_MusicIsPlaying(music))
        lCL_MusicStop(music, 0) assert(not lCL_MusicIsPlaying(music))
    )"),
              "");
    // Stopping also gives the main channel back, so it no longer points at the music.
    EXPECT_EQ(Device().GetChannel(0)->music, nullptr);

    // Off the main channel music takes a channel by priority, and none while music is off.
    ASSERT_EQ(Run("assert(lCL_MusicPlay(music, true, false, 2))"), "");
    ASSERT_NE(music->channel, nullptr);
    EXPECT_NE(music->channel, Device().GetChannel(0));
    EXPECT_EQ(music->channel->priority, 2);
    ASSERT_EQ(Run("lCL_MusicStop(music)"), "");
    // With the variable at 0, a play off the main channel is refused, while the same music is
    // still accepted on the main channel. That second play also leaves it on channel 0 for the
    // destroy below.
    core.varSystem.SetVar("aud_musicon", "0");
    ASSERT_EQ(Run("assert(lCL_MusicPlay(music, true, false, 2) == false) "
                  "assert(lCL_MusicPlay(music, true, true, 2))"),
              "");

    // The music is destroyed while it holds the main channel. The calls after that use a dead id:
    // those with a result answer false, and the rest must pass without an error.
    ASSERT_EQ(Run(R"(
        lCL_MusicDestroy(music)
        assert(lCL_MusicIsPlaying(music) == false)
        assert(lCL_MusicPlay(music, true, true, 1) == false)
        assert(lCL_MusicSetVolume(music, 1) == false)
        lCL_MusicDestroy(music) lCL_MusicStop(music) lCL_MusicPause(music, 1)
    )"),
              "");
    EXPECT_EQ(Device().GetChannel(0)->music, nullptr);
}

// A source's Ogg stream is a music resource of its own with no music id: no id a script
// passes reaches it.
TEST_F(ClientSound, MusicIdsNeverReachASourcesStream)
{
    // One source is loaded and no music, so each of the ids tried must miss. If one did reach the
    // source's stream, the stop or destroy would act on it before the play at the end.
    ASSERT_EQ(Run(R"(
        sid = lCL_SoundLoad('theme.ogg')
        for _, bad in ipairs({0, -1, 99}) do
            lCL_MusicDestroy(bad) lCL_MusicStop(bad) lCL_MusicPause(bad)
            assert(lCL_MusicSetVolume(bad, 0) == false)
            assert(lCL_MusicPlay(bad, true, true, 1) == false)
            assert(lCL_MusicIsPlaying(bad) == false and lCL_MusicIsPaused(bad) == false)
        end
        assert(lCL_SoundPlay(sid) and lCL_SoundIsPlaying(sid))
    )"),
              "");
    // The stream goes on being fed.
    for (int i = 0; i < 20; ++i)
        Device().Tick(0.02f);
    // Twenty ticks of 0.02 make 0.4 seconds of updates, after which the source must still be
    // playing.
    EXPECT_EQ(Run("assert(lCL_SoundIsPlaying(sid))"), "");
}

TEST_F(ClientSound, TheListenerTakesPositionDirectionAndVelocity)
{
    ASSERT_EQ(Run("lCL_AudioListenerSetPosition(1, 2, 3) "
                  "lCL_AudioListenerSetDirection(0, 0, -1) "
                  "lCL_AudioListenerSetVelocity(4, 5, 6)"),
              "");
    // The position is checked both in the device's own copy and in OpenAL.
    EXPECT_EQ(Device().GetListenerPosition(), vector3(1, 2, 3));
    ALfloat position[3] = {}, orientation[6] = {}, velocity[3] = {};
    alGetListenerfv(AL_POSITION, position);
    // OpenAL gives six floats, the forward vector and then the up vector. Index 2 is forward z,
    // the -1 from the script; index 4 is up y, which the script did not pass and must be 1.
    alGetListenerfv(AL_ORIENTATION, orientation);
    alGetListenerfv(AL_VELOCITY, velocity);
    EXPECT_FLOAT_EQ(position[2], 3.0f);
    EXPECT_FLOAT_EQ(orientation[2], -1.0f);
    EXPECT_FLOAT_EQ(orientation[4], 1.0f);
    EXPECT_FLOAT_EQ(velocity[0], 4.0f);
    EXPECT_FLOAT_EQ(velocity[2], 6.0f);
}

// The all-source calls leave music alone and the all-music calls leave sources alone.
TEST_F(ClientSound, AllChannelCallsReachSourcesOrMusicOnly)
{
    // Each pause is undone before the next group of calls, so the other kind is playing when it is
    // checked. Source a is started again after the stop-all, to give lCL_AudioStopAllMusics a
    // playing source to leave alone; b stays stopped.
    ASSERT_EQ(Run(R"(
        a = lCL_SoundLoad('tone.wav') b = lCL_SoundLoad('tone.wav')
        main = lCL_MusicLoad('theme.ogg')
        assert(lCL_SoundPlay(a) and lCL_SoundPlay(b))
        assert(lCL_MusicPlay(main, true, true, 1))
        lCL_AudioPauseAllSources()
        assert(lCL_SoundIsPaused(a) and lCL_SoundIsPaused(b) and lCL_MusicIsPlaying(main))
        lCL_AudioUnPauseAllSources()
        assert(lCL_SoundIsPlaying(a) and lCL_SoundIsPlaying(b))
        lCL_AudioPauseAllMusics()
        assert(lCL_MusicIsPaused(main) and lCL_SoundIsPlaying(a))
        lCL_AudioUnPauseAllMusics()
        assert(lCL_MusicIsPlaying(main))
        lCL_AudioStopAllSources()
        assert(not lCL_SoundIsPlaying(a) and not lCL_SoundIsPlaying(b))
        assert(lCL_MusicIsPlaying(main))
        assert(lCL_SoundPlay(a))
        lCL_AudioStopAllMusics()
        assert(not lCL_MusicIsPlaying(main) and lCL_SoundIsPlaying(a))
    )"),
              "");
}

TEST_F(ClientSound, WithoutTheAudioDeviceEveryFunctionAnswersItsFailureValue)
{
    // Both ids are loaded while the device is present, so the false answers below come from the
    // missing device and not from a bad id.
    ASSERT_EQ(Run("id = lCL_SoundLoad('tone.wav') music = lCL_MusicLoad('theme.ogg')"), "");
    // Only the global pointer is cleared; the device and what it holds live on in the fixture.
    g_AudioDevice = nullptr;
    // EXPECT and not ASSERT, because a failed ASSERT would leave the test before the pointer is
    // put back. In the last loop select('#', ...) counts returned values, so 0 means nothing at
    // all was returned; a nil would count as 1.
    EXPECT_EQ(Run(R"(
        assert(lCL_SoundLoad('tone.wav') == 0 and lCL_MusicLoad('theme.ogg') == 0)
        for _, f in ipairs({lCL_SoundPlay, lCL_SoundStop, lCL_SoundPause, lCL_SoundUnPause,
                            lCL_SoundIsPlaying, lCL_SoundIsPaused, lCL_SoundSetPitch,
                            lCL_SoundSetVolume, lCL_SoundSetRadius, lCL_SoundSetNoAttRadius,
                            lCL_SoundSetLooping, lCL_SoundSetRelative}) do
            assert(f(id, 1) == false)
        end
        assert(lCL_MusicPlay(music, true, true, 1) == false)
        assert(lCL_MusicSetVolume(music, 1) == false)
        assert(lCL_MusicIsPlaying(music) == false and lCL_MusicIsPaused(music) == false)
        for _, f in ipairs({lCL_SoundDestroy, lCL_MusicDestroy, lCL_MusicStop, lCL_MusicPause,
                            lCL_MusicUnPause, lCL_AudioListenerSetPosition,
                            lCL_AudioListenerSetDirection, lCL_AudioListenerSetVelocity,
                            lCL_AudioStopAllSources, lCL_AudioPauseAllSources,
                            lCL_AudioUnPauseAllSources, lCL_AudioStopAllMusics,
                            lCL_AudioPauseAllMusics, lCL_AudioUnPauseAllMusics}) do
            assert(select('#', f(id, 1, 1)) == 0)
        end
    )"),
              "");
    g_AudioDevice = &Device();
    // Both destroy functions were called with these ids while the pointer was null, so finding the
    // objects shows that those calls did nothing.
    EXPECT_NE(Device().FindSource(Global("id")), nullptr);
    EXPECT_NE(Device().FindMusic(Global("music")), nullptr);
    // The loop called lCL_AudioListenerSetPosition with (id, 1, 1), which would have moved the
    // listener away from the origin.
    EXPECT_EQ(Device().GetListenerPosition(), vector3(0, 0, 0));
}
} // namespace
