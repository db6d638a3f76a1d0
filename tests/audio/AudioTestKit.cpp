/*
 * Builds WAV bytes in memory, reads test files and their little-endian fields, and drives a
 * CAudioDevice on OpenAL's loopback output. AudioWorld's constructor publishes its resources and
 * device through the global pointers, applies the presets, installs OpenLoopback and then
 * initialises the device. OpenLoopback also looks up the render function that Run calls before
 * each tick. Worlds share those globals, so one must end before the next is made.
 */
#include "AudioTestKit.h"

#include <AL/alext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace
{
LPALCLOOPBACKOPENDEVICESOFT s_openLoopback = nullptr;
LPALCRENDERSAMPLESSOFT s_render = nullptr;

ALCdevice* OpenLoopback(const char*, int frequency, std::vector<ALCint>& attributes)
{
    if (!s_openLoopback)
    {
        s_openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        s_render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
            alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    }
    if (!s_openLoopback || !s_render)
        return nullptr;
    // Handed back through the reference as pairs ended by 0. Stereo 16-bit has to match Run's
    // block of two int16_t per frame.
    attributes = {ALC_FORMAT_CHANNELS_SOFT,
                  ALC_STEREO_SOFT,
                  ALC_FORMAT_TYPE_SOFT,
                  ALC_SHORT_SOFT,
                  ALC_FREQUENCY,
                  frequency,
                  0};
    return s_openLoopback(nullptr);
}

void Put16(std::string& s, uint16_t v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}

void Put32(std::string& s, uint32_t v)
{
    Put16(s, uint16_t(v & 0xFFFF));
    Put16(s, uint16_t(v >> 16));
}

std::string ReadWhole(const std::string& path)
{
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
} // namespace

std::string MakeWav(int rate, int channels, int bitsPerSample, const std::string& samples)
{
    std::string s = "RIFF";
    // The RIFF size leaves out the first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
    // the data header make 36, so 1000 sample bytes give 1036.
    Put32(s, uint32_t(36 + samples.size()));
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);
    Put16(s, uint16_t(channels));
    Put32(s, uint32_t(rate));
    Put32(s, uint32_t(rate * channels * bitsPerSample / 8));
    Put16(s, uint16_t(channels * bitsPerSample / 8));
    Put16(s, uint16_t(bitsPerSample));
    s += "data";
    Put32(s, uint32_t(samples.size()));
    return s + samples;
}

std::string ToneSamples(int rate, int channels, float seconds, float frequency, float level)
{
    std::string s;
    int frames = int(float(rate) * seconds);
    for (int i = 0; i < frames; ++i)
    {
        // The level has to stay within 0 to 1 to fit int16_t; 0.5 peaks near 16384.
        double v = level * 32767.0 * std::sin(2.0 * M_PI * frequency * i / rate);
        for (int c = 0; c < channels; ++c)
            Put16(s, uint16_t(int16_t(std::lround(v))));
    }
    return s;
}

std::string FixtureBytes(const std::string& relative)
{
    return ReadWhole(std::string(TNH_SOURCE_DIR) + "/tests/audio/data/" + relative);
}

std::string DataBytes(const std::string& relative)
{
    return ReadWhole(std::string(TNH_SOURCE_DIR) + "/data/" + relative);
}

uint32_t ReadU32(const std::string& b, size_t o)
{
    // Each char passes through uint8_t first, since a signed char of 0xFF would set the upper
    // bytes too. The caller ensures that o + 3 lies inside the string.
    return uint32_t(uint8_t(b[o])) | (uint32_t(uint8_t(b[o + 1])) << 8) |
           (uint32_t(uint8_t(b[o + 2])) << 16) | (uint32_t(uint8_t(b[o + 3])) << 24);
}

uint16_t ReadU16(const std::string& b, size_t o)
{
    return uint16_t(uint8_t(b[o]) | (uint8_t(b[o + 1]) << 8));
}

double Rms(const int16_t* samples, size_t count)
{
    if (count == 0)
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count));
}

AudioWorld::AudioWorld(bool loopback,
                       const std::vector<std::pair<const char*, const char*>>& presets)
{
    g_ResourceManager = &resources;
    g_AudioDevice = &device;
    resources.Init();
    for (const auto& preset : presets)
        core.varSystem.SetVar(preset.first, preset.second);
    if (loopback)
        CAudioDevice::SetOutputOpener(OpenLoopback);
    EXPECT_TRUE(device.Init());
}

AudioWorld::~AudioWorld()
{
    // The device shuts down while the resources and both globals still stand. The opener is
    // static, so it is reset for the next device.
    device.Shutdown();
    resources.Shutdown();
    g_AudioDevice = nullptr;
    g_ResourceManager = nullptr;
    CAudioDevice::SetOutputOpener(nullptr);
}

void AudioWorld::Run(float seconds, float step)
{
    // A step of 0.02 s gives 882 frames, or 1764 samples.
    int frames = int(std::lround(step * RATE));
    std::vector<int16_t> block(size_t(frames) * 2);
    // The margin keeps float rounding in t from adding an extra step.
    for (float t = 0.0f; t < seconds - 1e-6f; t += step)
    {
        if (s_render && device.GetALDevice())
        {
            s_render(device.GetALDevice(), block.data(), frames);
            output.insert(output.end(), block.begin(), block.end());
        }
        device.Tick(step);
    }
}
