// What a listener hears: OpenAL's wave writer records the mixed output to a file, and the
// level of a tone at 300 units (radius 500, no attenuation within 80) must be the
// engine's (500 - 300) / 420 of its level near the listener. OpenAL reads its
// configuration once per process, so the check runs in a fresh process of its own.
#include "AudioTestKit.h"

#include "audio/AudioSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace
{
// Levels of 20 ms windows of a 16-bit stereo WAV file written by the wave writer.
std::vector<double> RecordedLevels(const std::string& bytes)
{
    std::vector<double> levels;
    size_t data = bytes.find("data");
    if (data == std::string::npos || ReadU16(bytes, 22) != 2 || ReadU16(bytes, 34) != 16)
        return levels;
    const int rate = int(ReadU32(bytes, 24));
    const size_t window = size_t(rate / 50) * 2;
    const int16_t* samples = reinterpret_cast<const int16_t*>(bytes.data() + data + 8);
    size_t count = (bytes.size() - data - 8) / 2;
    for (size_t i = 0; i + window <= count; i += window)
        levels.push_back(Rms(samples + i, window));
    return levels;
}

void PlayNearThenFar(const std::string& folder)
{
    const std::string out = folder + "/out.wav";
    {
        std::ofstream conf(folder + "/alsoft.conf");
        conf << "[general]\ndrivers=wave\nchannels=stereo\nsample-type=int16\nfrequency=44100\n"
             << "[wave]\nfile=" << out << "\n";
    }
    setenv("ALSOFT_CONF", (folder + "/alsoft.conf").c_str(), 1);
    unsetenv("ALSOFT_DRIVERS");
    {
        AudioWorld world(false);
        if (!world.device.IsInitialised())
            std::exit(2);
        world.Write("tone.wav", MakeWav(44100, 1, 16, ToneSamples(44100, 1, 1.0f, 440, 0.8f)));
        CAudioSource* tone = world.device.CreateSource(world.Dir().c_str(), "tone.wav");
        if (!tone)
            std::exit(3);
        tone->SetLooping(true);
        world.device.PlaySource(tone, 1, 0.0f);
        // The writer mixes in real time: each distance is held for 0.8 s of wall time.
        for (float distance : {0.0f, 300.0f})
        {
            tone->SetPosition(vector3(0.0f, 0.0f, -distance));
            for (int i = 0; i < 40; ++i)
            {
                world.device.Tick(0.02f);
                struct timespec pause = {0, 20 * 1000 * 1000};
                nanosleep(&pause, nullptr);
            }
        }
        world.device.StopSource(tone, 0.0f);
    }
    std::ifstream in(out, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> levels = RecordedLevels(bytes);
    std::vector<double> heard;
    for (double level : levels)
        if (level > 50.0)
            heard.push_back(level);
    if (heard.size() < 40)
        std::exit(4);
    // The loud plateau and the quiet one, each taken well inside its own half.
    std::vector<double> firstHalf(heard.begin() + 5, heard.begin() + long(heard.size() / 2) - 5);
    std::vector<double> secondHalf(heard.begin() + long(heard.size() / 2) + 5, heard.end() - 5);
    std::sort(firstHalf.begin(), firstHalf.end());
    std::sort(secondHalf.begin(), secondHalf.end());
    double near = firstHalf[firstHalf.size() * 3 / 4];
    double far = secondHalf[secondHalf.size() / 4];
    double ratio = far / near;
    std::fprintf(stderr, "near %.1f far %.1f ratio %.3f\n", near, far, ratio);
    std::exit(std::abs(ratio - 200.0 / 420.0) < 0.05 ? 0 : 5);
}
} // namespace

TEST(WaveOutputTest, DistanceAttenuationIsHeardInTheRecordedOutput)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir folder;
    EXPECT_EXIT(PlayNearThenFar(folder.Path()), ::testing::ExitedWithCode(0), "ratio");
}
