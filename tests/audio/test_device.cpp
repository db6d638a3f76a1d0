// The device: channels opened and allocated by priority, fades driven by hand-made
// ticks, the engine's distance attenuation, the variables and aud_restart, and the
// no-device path.
#include "AudioTestKit.h"

#include "audio/AudioChannel.h"
#include "audio/AudioSource.h"
#include "audio/Music.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// A looping source of a long tone: it stays AL_PLAYING while no samples are rendered.
CAudioSource* LoopingTone(AudioWorld& world)
{
    // Counted across calls, so each tone gets a file name of its own and the sources in one world
    // do not share a file.
    static int n = 0;
    std::string name = "tone" + std::to_string(n++) + ".wav";
    world.Write(name, MakeWav(22050, 1, 16, ToneSamples(22050, 1, 0.5f, 440, 0.5f)));
    CAudioSource* source = world.device.CreateSource(world.Dir().c_str(), name.c_str());
    EXPECT_NE(source, nullptr);
    if (source)
        source->SetLooping(true);
    return source;
}

// Turns a channel pointer into its index, so that a test can name the channel it expects; -1 means
// that no channel of the device matches.
int IndexOf(const CAudioDevice& device, const CAudioChannel* channel)
{
    for (int i = 0; i < device.GetChannelCount(); ++i)
        if (device.GetChannel(i) == channel)
            return i;
    return -1;
}
} // namespace

TEST(DeviceTest, OpensAtLeastEightChannels)
{
    {
        // The inner block ends this world before the next one is made, because its destructor
        // nulls the global pointers that the next one sets. A preset of 4 is raised to 8 and
        // written back to the variable; the second world, without a preset, gets 32.
        AudioWorld world(true, {{"aud_channels", "4"}});
        EXPECT_EQ(world.device.GetChannelCount(), 8);
        EXPECT_STREQ(world.core.varSystem.GetString("aud_channels"), "8");
        EXPECT_TRUE(Contains(world.console.text, "...8 audio channels opened.\n"));
    }
    AudioWorld world;
    EXPECT_EQ(world.device.GetChannelCount(), 32);
    EXPECT_TRUE(Contains(world.console.text, "Initializing OpenAL audio device\n"));
    EXPECT_TRUE(Contains(world.console.text, "AL_VENDOR: "));
    // The opened device's name was taken into al_device.
    EXPECT_STRNE(world.core.varSystem.GetString("al_device"), "");
}

TEST(DeviceTest, ChannelsAreHandedOutByPriority)
{
    // Channels 1 to 7 each play a looping tone at the row's priorities; the request's
    // priority then gets the channel the row names (-1: none, with the message).
    struct Case
    {
        // Entry 0 is the priority on channel 1, as channel 0 takes no sources.
        std::vector<int> playing;
        int request;
        int expected;
    };
    // A request takes a channel only from a strictly lower priority: 2 against all 2s fails, while
    // 3 gets channel 1. The lowest priority goes first and ties go to the lowest index, so in the
    // fourth row channel 3, at 0, is chosen before channel 6, also at 0. The third row expects
    // channels playing at 3 and 4 to be kept even from a request at 5.
    const Case cases[] = {
        {{2, 2, 2, 2, 2, 2, 2}, 2, -1}, {{2, 2, 2, 2, 2, 2, 2}, 3, 1},
        {{3, 4, 3, 4, 3, 4, 3}, 5, -1}, {{2, 1, 0, 1, 2, 0, 2}, 2, 3},
        {{2, 2, 2, 2, 2, 1, 1}, 9, 6},  {{0, 0, 0, 0, 0, 0, 0}, 1, 1},
        {{-1, 0, 0, 0, 0, 0, 0}, 0, 1}, {{1, 1, 1, 1, 1, 1, 1}, 1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.playing) + " <- " + std::to_string(c.request));
        AudioWorld world(true, {{"aud_channels", "8"}});
        // Seven sources fill channels 1 to 7 in order, which the next loop confirms before the
        // request is made. No samples are rendered, so none of them can end meanwhile.
        for (int priority : c.playing)
            ASSERT_TRUE(world.device.PlaySource(LoopingTone(world), priority, 0.0f));
        for (int i = 1; i < 8; ++i)
            ASSERT_EQ(world.device.GetChannel(i)->priority, c.playing[size_t(i - 1)]);
        CAudioSource* extra = LoopingTone(world);
        // Cleared so that a message found below can only come from this request.
        world.console.text.clear();
        bool played = world.device.PlaySource(extra, c.request, 0.0f);
        EXPECT_EQ(played, c.expected >= 0);
        if (c.expected >= 0)
            EXPECT_EQ(IndexOf(world.device, extra->channel), c.expected);
        else
            EXPECT_TRUE(
                Contains(world.console.text, "No free audio channel to play audio source\n"));
        // Channel 0 is never handed out.
        EXPECT_TRUE(world.device.GetChannel(0)->IsIdle());
    }
}

TEST(DeviceTest, AFinishedChannelIsHandedOutBeforeAnyStealing)
{
    AudioWorld world(true, {{"aud_channels", "8"}});
    // Fills every channel that sources can get, so the extra source finds none that was never
    // used.
    for (int i = 0; i < 7; ++i)
        world.device.PlaySource(LoopingTone(world), 2, 0.0f);
    CAudioChannel* third = world.device.GetChannel(3);
    CAudioSource* previous = third->source;
    // The sound on channel 3 ends in OpenAL; the channel record still names its source.
    alSourceStop(third->alSource);
    EXPECT_EQ(third->source, previous);
    CAudioSource* extra = LoopingTone(world);
    // Priority 3 against all 2s would otherwise steal channel 1, as in the priority table. Getting
    // channel 3 shows that ended channels are looked for first, and the old source must then lose
    // its link to the channel.
    ASSERT_TRUE(world.device.PlaySource(extra, 3, 0.0f));
    EXPECT_EQ(extra->channel, third);
    EXPECT_EQ(previous->channel, nullptr);
}

TEST(DeviceTest, FadesFollowTheTicks)
{
    AudioWorld world;
    CAudioSource* source = LoopingTone(world);
    source->SetRelative(true);
    source->SetVolume(0.8f);
    ASSERT_TRUE(world.device.PlaySource(source, 1, 2.0f));
    CAudioChannel* channel = source->channel;
    // The fade starts just above zero, but its ramp is reckoned from 0: after 1 of 2 seconds the
    // gain is 0.8 * 1 / 2 = 0.4, not 0.4005.
    EXPECT_FLOAT_EQ(channel->gain, 0.001f);
    world.device.Tick(1.0f);
    EXPECT_NEAR(channel->gain, 0.4f, 1e-5f);
    // The ticks add up to 2.1 s, past the end of the fade; the gain must land on the source's
    // volume of 0.8 without overshooting, and the fade mode must clear.
    world.device.Tick(1.1f);
    EXPECT_FLOAT_EQ(channel->gain, 0.8f);
    EXPECT_EQ(channel->fadeMode, CAudioChannel::FADE_NONE);

    // A fading pause pauses at the end of its fade, it does not stop.
    world.device.PauseSource(source, 2.0f);
    world.device.Tick(1.0f);
    EXPECT_NEAR(channel->gain, 0.4f, 1e-5f);
    EXPECT_EQ(channel->GetALState(), AL_PLAYING);
    world.device.Tick(1.1f);
    EXPECT_EQ(channel->GetALState(), AL_PAUSED);
    // A paused channel keeps its source, which is what lets the resume below carry on with the
    // same channel.
    EXPECT_EQ(channel->source, source);
    // A resume without a fade is heard at the full level again.
    world.device.ResumeSource(source, 0.0f);
    EXPECT_EQ(channel->GetALState(), AL_PLAYING);
    EXPECT_FLOAT_EQ(channel->gain, 0.8f);

    // A stop with a fade during a fading pause becomes a fade that stops, restarted from
    // the time of the stop.
    world.device.PauseSource(source, 2.0f);
    world.device.Tick(1.0f);
    // The pause has brought the gain to 0.4 by now. The new fade still runs down from the full
    // 0.8: half of its one second gives 0.4, where a fade from the level reached would give 0.2.
    channel->Stop(1.0f);
    world.device.Tick(0.5f);
    EXPECT_NEAR(channel->gain, 0.4f, 1e-5f);
    // 1.1 s after the stop its one-second fade is over, so the channel is idle and the source is
    // detached, unlike after the fading pause.
    world.device.Tick(0.6f);
    EXPECT_TRUE(channel->IsIdle());
    EXPECT_EQ(source->channel, nullptr);

    // A fading resume starts from silence.
    ASSERT_TRUE(world.device.PlaySource(source, 1, 0.0f));
    // The stop released the old channel, so the pointer is fetched again from the source.
    channel = source->channel;
    world.device.PauseSource(source, 0.0f);
    world.device.ResumeSource(source, 1.0f);
    EXPECT_FLOAT_EQ(channel->gain, 0.0f);
    // A quarter of the one-second fade towards 0.8 gives 0.2.
    world.device.Tick(0.25f);
    EXPECT_NEAR(channel->gain, 0.2f, 1e-5f);
}

TEST(DeviceTest, DistanceAttenuationIsTheEnginesOwn)
{
    AudioWorld world;
    CAudioSource* source = LoopingTone(world);
    ASSERT_TRUE(world.device.PlaySource(source, 1, 0.0f));
    struct Case
    {
        float distance;
        // The value right after SetPosition, before any tick; afterTick is the value once the
        // device has updated the source.
        float atOnce;
        float afterTick;
    };
    // The level is full up to 80, zero from 500 and linear between them: 300 gives (500 - 300) /
    // (500 - 80) = 200 / 420, about 0.476. The tick holds the far rows at 0.01, where SetPosition
    // alone gives 0.
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f},    {80.0f, 1.0f, 1.0f},   {300.0f, 200.0f / 420.0f, 200.0f / 420.0f},
        {500.0f, 0.0f, 0.01f}, {600.0f, 0.0f, 0.01f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distance);
        source->SetPosition(vector3(0.0f, 0.0f, -c.distance));
        EXPECT_NEAR(source->attenuation, c.atOnce, 1e-5f);
        world.device.Tick(0.01f);
        EXPECT_NEAR(source->attenuation, c.afterTick, 1e-5f);
        ALfloat gain = 0.0f;
        alGetSourcef(source->channel->alSource, AL_GAIN, &gain);
        EXPECT_NEAR(gain, c.afterTick * 0.5f, 1e-5f); // aud_soundvolume 0.5
    }
    // The listener moves, not the source.
    world.device.SetListenerPosition(vector3(0.0f, 0.0f, -600.0f));
    world.device.Tick(0.01f);
    EXPECT_FLOAT_EQ(source->attenuation, 1.0f);
    // A relative source is never attenuated.
    world.device.SetListenerPosition(vector3(0.0f, 0.0f, 0.0f));
    source->SetRelative(true);
    source->SetPosition(vector3(0.0f, 0.0f, -1000.0f));
    world.device.Tick(0.01f);
    EXPECT_FLOAT_EQ(source->attenuation, 1.0f);
}

TEST(DeviceTest, VariablesAreCheckedAndApplied)
{
    AudioWorld world;
    CVarSystem& vars = world.core.varSystem;
    // These values are read back with no tick between, so a refused one must already have been
    // replaced by then. The volume further down is read after a tick.
    vars.SetVar("aud_frequency", "48000");
    EXPECT_STREQ(vars.GetString("aud_frequency"), "44100");
    vars.SetVar("al_device", "No Such Device");
    EXPECT_STRNE(vars.GetString("al_device"), "No Such Device");
    vars.SetVar("al_device", "default");
    EXPECT_STREQ(vars.GetString("al_device"), "default");

    CAudioSource* source = LoopingTone(world);
    source->SetRelative(true);
    ASSERT_TRUE(world.device.PlaySource(source, 1, 0.0f));
    // Out of range, so it is cut to 1, both in the variable and in the channel's own volume.
    vars.SetVar("aud_soundvolume", "1.5");
    world.device.Tick(0.01f);
    EXPECT_STREQ(vars.GetString("aud_soundvolume"), "1");
    EXPECT_FLOAT_EQ(source->channel->channelVolume, 1.0f);
    vars.SetVar("aud_soundvolume", "0.25");
    world.device.Tick(0.01f);
    ALfloat gain = 0.0f;
    alGetSourcef(source->channel->alSource, AL_GAIN, &gain);
    // The source is relative and at full volume, so the gain sent to OpenAL is the variable alone.
    EXPECT_FLOAT_EQ(gain, 0.25f);

    // Effects off stops every source; channel 0 and its main music keep playing.
    world.Write("theme.ogg", DataBytes("music/theme.ogg"));
    CMusic* music = world.device.LoadMusic(world.Dir().c_str(), "theme.ogg");
    ASSERT_TRUE(world.device.PlayMusic(music, true, true, 1, 0.0f));
    vars.SetVar("aud_effectson", "0");
    world.device.Tick(0.01f);
    EXPECT_EQ(source->channel, nullptr);
    // Switching music off does not end music that already plays; it goes on until StopAllMusic.
    vars.SetVar("aud_musicon", "0");
    world.device.Tick(0.01f);
    EXPECT_TRUE(world.device.IsMusicPlaying(music));
    world.device.StopAllMusic();
    EXPECT_FALSE(world.device.IsMusicPlaying(music));
    world.device.DestroyMusic(music);
}

TEST(DeviceTest, RestartReopensOnlyAfterAChangeAndLeavesNoDanglingChannel)
{
    AudioWorld world;
    // The opened device's name was set into al_device and stays flagged: the first
    // restart reopens.
    world.console.text.clear();
    world.core.Run("aud_restart");
    EXPECT_TRUE(Contains(world.console.text, "Initializing OpenAL audio device"));
    world.console.text.clear();
    // Nothing has changed since the restart above, so this one must leave the device open.
    world.core.Run("aud_restart");
    EXPECT_FALSE(Contains(world.console.text, "Initializing"));

    // One file serves both a source and a music, so the restart meets a tone source, a source on
    // an Ogg file and a music, all of them playing.
    world.Write("theme.ogg", DataBytes("music/theme.ogg"));
    CAudioSource* source = LoopingTone(world);
    CAudioSource* musicSource = world.device.CreateSource(world.Dir().c_str(), "theme.ogg");
    CMusic* music = world.device.LoadMusic(world.Dir().c_str(), "theme.ogg");
    ASSERT_TRUE(world.device.PlaySource(source, 1, 0.0f));
    ASSERT_TRUE(world.device.PlaySource(musicSource, 1, 0.0f));
    ASSERT_TRUE(world.device.PlayMusic(music, true, true, 1, 0.0f));

    // A changed frequency is what makes this restart reopen the device.
    world.core.varSystem.SetVar("aud_frequency", "22050");
    world.core.Run("aud_restart");
    EXPECT_TRUE(Contains(world.console.text, "Initializing OpenAL audio device"));
    ASSERT_TRUE(world.device.IsInitialised());
    // Nothing points at the deleted channels; every setter and stop is safe.
    EXPECT_EQ(source->channel, nullptr);
    EXPECT_EQ(musicSource->channel, nullptr);
    EXPECT_EQ(music->channel, nullptr);
    // With no channel attached, the setter and the stop must do their work without reaching for
    // one.
    source->SetVolume(0.3f);
    world.device.StopSource(source, 0.0f);
    // The resources were reloaded on the new device and play again.
    EXPECT_TRUE(source->sound->IsLoaded());
    EXPECT_TRUE(music->IsLoaded());
    ASSERT_TRUE(world.device.PlaySource(source, 1, 0.0f));
    ASSERT_TRUE(world.device.PlayMusic(music, false, true, 1, 0.0f));
    // The tone lasts only half a second, so it has to loop on the new device to be playing still
    // after this.
    world.Run(0.5f);
    EXPECT_TRUE(world.device.IsSourcePlaying(source));
    EXPECT_TRUE(world.device.IsMusicPlaying(music));
    world.device.DestroyMusic(music);
}

TEST(DeviceTest, WithoutADeviceSourcesExistAndPlaybackIsANoOp)
{
    // No loopback opener is installed and the preset names a device that does not exist. Init must
    // still return true, because AudioWorld's constructor expects it.
    AudioWorld world(false, {{"al_device", "No Such Device"}});
    EXPECT_FALSE(world.device.HasOpenDevice());
    EXPECT_TRUE(Contains(world.console.text, "AudioDevice: no audio device present.\n"));
    world.Write("click.wav", DataBytes("sounds/click.wav"));
    world.Write("theme.ogg", DataBytes("music/theme.ogg"));
    CAudioSource* source = world.device.CreateSource(world.Dir().c_str(), "click.wav");
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->sound->IsLoaded());
    // PlaySource reports success although nothing plays, while PlayMusic below returns false.
    // Without a device, only IsSourcePlaying tells whether a source is heard.
    EXPECT_TRUE(world.device.PlaySource(source, 1, 0.0f));
    EXPECT_FALSE(world.device.IsSourcePlaying(source));
    CMusic* music = world.device.LoadMusic(world.Dir().c_str(), "theme.ogg");
    ASSERT_NE(music, nullptr);
    EXPECT_FALSE(world.device.PlayMusic(music, false, true, 1, 0.0f));
    world.device.Tick(0.1f);
    // Sources are still registered and found by id without a device, and destroying one removes it
    // from the lookup.
    EXPECT_EQ(world.device.FindSource(source->id), source);
    world.device.DestroySource(source);
    EXPECT_EQ(world.device.FindSource(1), nullptr);
    world.device.DestroyMusic(music);
}
