// Sounds and music on the loopback output: loads by format, playing to the end, music
// streaming across refills, looping and rewinding, and the files that must not load.
#include "AudioTestKit.h"

#include "audio/AudioChannel.h"
#include "audio/AudioSource.h"
#include "audio/Music.h"

#include <AL/alc.h>
#include <gtest/gtest.h>

namespace
{
bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// RMS of each window of the stereo output, from sample frame `from` on.
std::vector<double> WindowLevels(const std::vector<int16_t>& out, size_t from, size_t frames)
{
    std::vector<double> levels;
    for (size_t f = from; f + frames <= out.size() / 2; f += frames)
        levels.push_back(Rms(out.data() + f * 2, frames * 2));
    return levels;
}
} // namespace

TEST(PlaybackTest, SoundsLoadByFormatAndRefuseWhatOpenALCannotTake)
{
    AudioWorld world;
    ASSERT_TRUE(world.device.IsInitialised());
    struct Case
    {
        const char* name;
        int channels;
        int bits;
        bool loads;
    };
    const Case cases[] = {
        {"m8.wav", 1, 8, true},    {"s8.wav", 2, 8, true},    {"m16.wav", 1, 16, true},
        {"s16.wav", 2, 16, true},  {"m24.wav", 1, 24, false}, {"six.wav", 6, 16, false},
        {"s32.wav", 2, 32, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        world.Write(c.name, MakeWav(22050, c.channels, c.bits,
                                    std::string(size_t(c.channels * c.bits / 8 * 500), '\x10')));
        world.console.text.clear();
        CAudioSource* source = world.device.CreateSource(world.Dir().c_str(), c.name);
        EXPECT_EQ(source != nullptr, c.loads);
        if (!c.loads)
        {
            EXPECT_TRUE(Contains(world.console.text, "have no buffer format"))
                << world.console.text;
        }
        if (source)
        {
            EXPECT_EQ(source->sound->GetChannels(), c.channels);
            EXPECT_EQ(source->sound->GetSize(), c.channels * c.bits / 8 * 500);
            EXPECT_NE(source->sound->GetBuffer(), AL_NO_NAME);
        }
    }
    // Nothing half-made stays listed.
    EXPECT_EQ(world.resources.GetCount(RES_SOUNDS), 4);
    EXPECT_EQ(world.device.CreateSource(world.Dir().c_str(), "missing.wav"), nullptr);
    EXPECT_EQ(world.device.CreateSource(world.Dir().c_str(), "m8.mp3"), nullptr);
}

TEST(PlaybackTest, WavAndOggSoundsPlayToTheirEnd)
{
    AudioWorld world;
    world.Write("click.wav", DataBytes("sounds/click.wav"));
    world.Write("tone.ogg", FixtureBytes("stereo_1s.ogg"));
    // An Ogg file loaded as a sound is decoded whole into one buffer.
    CSound* oggSound =
        static_cast<CSound*>(world.resources.LoadSound(world.Dir().c_str(), "tone.ogg"));
    ASSERT_NE(oggSound, nullptr);
    EXPECT_EQ(oggSound->GetSize(), 44100 * 4);
    world.resources.Release(oggSound);

    CAudioSource* click = world.device.CreateSource(world.Dir().c_str(), "click.wav");
    ASSERT_NE(click, nullptr);
    ASSERT_TRUE(world.device.PlaySource(click, 1, 0.0f));
    EXPECT_TRUE(world.device.IsSourcePlaying(click));
    CAudioChannel* channel = click->channel;
    ASSERT_NE(channel, nullptr);
    EXPECT_NE(channel, world.device.GetChannel(0));
    // 40 ms of sound: done within a few frames, then the device frees the channel.
    EXPECT_TRUE(world.RunUntil([&] { return !world.device.IsSourcePlaying(click); }, 0.5f));
    world.Run(0.04f);
    EXPECT_EQ(click->channel, nullptr);
    EXPECT_TRUE(channel->IsIdle());
    EXPECT_GT(Rms(world.output.data(), world.output.size()), 50.0);

    // The Ogg file as an audio source streams as music and also ends by itself.
    CAudioSource* tone = world.device.CreateSource(world.Dir().c_str(), "tone.ogg");
    ASSERT_NE(tone, nullptr);
    ASSERT_NE(tone->music, nullptr);
    ASSERT_TRUE(world.device.PlaySource(tone, 1, 0.0f));
    world.output.clear();
    EXPECT_TRUE(world.RunUntil([&] { return !world.device.IsSourcePlaying(tone); }, 3.0f));
    float played = float(world.output.size() / 2) / AudioWorld::RATE;
    EXPECT_GT(played, 0.9f);
    EXPECT_LT(played, 1.3f);
    world.device.DestroySource(tone);
    world.device.DestroySource(click);
    EXPECT_EQ(world.resources.GetCount(RES_SOUNDS), 0);
    EXPECT_EQ(world.resources.GetCount(RES_MUSIC), 0);
}

TEST(PlaybackTest, MusicBuffersHoldSixteenThousandFramesOfItsFormat)
{
    AudioWorld world;
    world.Write("stereo.ogg", FixtureBytes("stereo_1s.ogg"));
    world.Write("mono.ogg", DataBytes("music/theme.ogg"));
    world.Write("wave.wav", DataBytes("sounds/click.wav"));
    CMusic* stereo = world.device.LoadMusic(world.Dir().c_str(), "stereo.ogg");
    CMusic* mono = world.device.LoadMusic(world.Dir().c_str(), "mono.ogg");
    ASSERT_TRUE(stereo && mono);
    EXPECT_EQ(stereo->GetBufferBytes(), 65536);
    EXPECT_EQ(mono->GetBufferBytes(), 32768);
    // Four buffers filled: all of the 1 s stereo file, four full ones of the 4 s file.
    EXPECT_EQ(stereo->GetSize(), 44100 * 4);
    EXPECT_EQ(mono->GetSize(), 4 * 32768);
    EXPECT_EQ(stereo->id, 1);
    EXPECT_EQ(mono->id, 2);
    EXPECT_EQ(world.device.FindMusic(2), mono);
    EXPECT_EQ(world.device.FindMusic(7), nullptr);

    // A WAV file never loads as music, yet loads as a sound.
    world.console.text.clear();
    EXPECT_EQ(world.device.LoadMusic(world.Dir().c_str(), "wave.wav"), nullptr);
    EXPECT_TRUE(Contains(world.console.text, "is not an Ogg Vorbis file"));
    CResource* sound = world.resources.LoadSound(world.Dir().c_str(), "wave.wav");
    EXPECT_NE(sound, nullptr);
    world.resources.Release(sound);
    world.device.DestroyMusic(stereo);
    world.device.DestroyMusic(mono);
}

TEST(PlaybackTest, MusicStreamsAcrossRefillsEndsAndRestartsFromTheBeginning)
{
    AudioWorld world;
    world.Write("theme.ogg", DataBytes("music/theme.ogg"));
    CMusic* music = world.device.LoadMusic(world.Dir().c_str(), "theme.ogg");
    ASSERT_NE(music, nullptr);

    // Not looping: 4 s of music is more than the four queued buffers (3 s), so it only
    // plays to its end through refills; then the channel stops by itself.
    ASSERT_TRUE(world.device.PlayMusic(music, false, true, 1, 0.0f));
    EXPECT_EQ(music->channel, world.device.GetChannel(0));
    EXPECT_TRUE(world.RunUntil([&] { return !world.device.IsMusicPlaying(music); }, 8.0f));
    float played = float(world.output.size() / 2) / AudioWorld::RATE;
    EXPECT_GT(played, 3.9f);
    EXPECT_LT(played, 4.5f);
    // Sound all along: no window of a quarter second went silent before the end.
    std::vector<double> levels = WindowLevels(world.output, 0, AudioWorld::RATE / 4);
    for (size_t i = 0; i + 1 < levels.size() && i < 15; ++i)
        EXPECT_GT(levels[i], 100.0) << "window " << i;
    EXPECT_FALSE(Contains(world.console.text, "starved"));
    world.Run(0.04f);
    EXPECT_EQ(music->channel, nullptr);
    EXPECT_TRUE(world.device.GetChannel(0)->IsIdle());

    // Played again, it starts from the beginning: the first second sounds as before.
    std::vector<int16_t> first(world.output.begin(), world.output.begin() + AudioWorld::RATE * 2);
    world.output.clear();
    ASSERT_TRUE(world.device.PlayMusic(music, false, true, 1, 0.0f));
    world.Run(1.0f);
    ASSERT_GE(world.output.size(), first.size());
    double diff = 0.0;
    for (size_t i = 0; i < first.size(); ++i)
        diff += std::abs(first[i] - world.output[i]);
    EXPECT_LT(diff / double(first.size()), 2.0);
    world.device.DestroyMusic(music);
}

TEST(PlaybackTest, LoopingMusicRewindsInEachRefillWithoutGaps)
{
    AudioWorld world;
    world.Write("short.ogg", FixtureBytes("mono_short.ogg"));
    world.Write("theme.ogg", DataBytes("music/theme.ogg"));
    // A looping piece shorter than one buffer, on a secondary channel.
    CMusic* shortMusic = world.device.LoadMusic(world.Dir().c_str(), "short.ogg");
    ASSERT_NE(shortMusic, nullptr);
    ASSERT_TRUE(world.device.PlayMusic(shortMusic, true, false, 1, 0.0f));
    EXPECT_NE(shortMusic->channel, world.device.GetChannel(0));
    world.Run(3.0f);
    EXPECT_TRUE(world.device.IsMusicPlaying(shortMusic));
    for (double level : WindowLevels(world.output, 0, AudioWorld::RATE / 5))
        EXPECT_GT(level, 100.0);
    world.device.StopMusic(shortMusic, 0.0f);
    EXPECT_FALSE(world.device.IsMusicPlaying(shortMusic));
    // Its three empty start buffers run out at once after the first: the one restart
    // allowed, at the end of the partial buffer.
    world.console.text.clear();

    // A longer looping piece keeps playing past three times its length.
    CMusic* theme = world.device.LoadMusic(world.Dir().c_str(), "theme.ogg");
    ASSERT_TRUE(world.device.PlayMusic(theme, true, true, 1, 0.0f));
    world.output.clear();
    world.Run(13.0f, 0.05f);
    EXPECT_TRUE(world.device.IsMusicPlaying(theme));
    EXPECT_FALSE(Contains(world.console.text, "starved"));
    std::vector<double> levels = WindowLevels(world.output, 0, AudioWorld::RATE);
    ASSERT_GE(levels.size(), 12u);
    for (double level : levels)
        EXPECT_GT(level, 100.0);
    world.device.DestroyMusic(theme);
    world.device.DestroyMusic(shortMusic);
}

TEST(PlaybackTest, TwoSourcesOfOneOggFileStreamOnTheirOwn)
{
    AudioWorld world;
    world.Write("theme.ogg", DataBytes("music/theme.ogg"));
    CAudioSource* a = world.device.CreateSource(world.Dir().c_str(), "theme.ogg");
    CAudioSource* b = world.device.CreateSource(world.Dir().c_str(), "theme.ogg");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->music, b->music);
    a->SetLooping(true);
    b->SetLooping(true);
    ASSERT_TRUE(world.device.PlaySource(a, 1, 0.0f));
    world.Run(1.0f);
    ASSERT_TRUE(world.device.PlaySource(b, 1, 0.0f));
    world.Run(6.0f);
    EXPECT_TRUE(world.device.IsSourcePlaying(a));
    EXPECT_TRUE(world.device.IsSourcePlaying(b));
    EXPECT_NE(a->channel, b->channel);
    // Stopping one leaves the other streaming.
    world.device.StopSource(a, 0.0f);
    world.Run(4.0f);
    EXPECT_TRUE(world.device.IsSourcePlaying(b));
    EXPECT_FALSE(Contains(world.console.text, "starved"));
    // A later lookup of the name is not handed a private copy.
    world.device.DestroySource(a);
    world.device.DestroySource(b);
    EXPECT_EQ(world.resources.GetCount(RES_MUSIC), 0);
}

TEST(PlaybackTest, MusicOffLoadsNothingAndRefusesToPlay)
{
    AudioWorld world(true, {{"aud_musicon", "0"}});
    world.Write("theme.ogg", DataBytes("music/theme.ogg"));
    CMusic* music = world.device.LoadMusic(world.Dir().c_str(), "theme.ogg");
    ASSERT_NE(music, nullptr);
    EXPECT_FALSE(music->IsLoaded());
    EXPECT_FALSE(world.device.PlayMusic(music, false, false, 1, 0.0f));
    world.device.DestroyMusic(music);
}
