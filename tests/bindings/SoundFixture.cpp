/*
 * Supplies sound data and a running audio device to tests. Tone images are assembled byte by byte
 * in memory, default content is read from the source tree, and the fixture publishes its device
 * and resource manager through globals for its lifetime.
 */
#include "SoundFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
// Writes the low byte first, as WAV requires: 0x1234 becomes 34 12.
void Put16(std::string& s, uint32_t v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}
void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
} // namespace

std::string ToneWav(float seconds, int rate, float level)
{
    std::string samples;
    const int frames = int(float(rate) * seconds);
    // A level up to 1 keeps samples within 16 bits; a larger one could overflow the cast.
    for (int i = 0; i < frames; ++i)
        Put16(samples, uint16_t(int16_t(std::lround(level * 32767.0 *
                                                    std::sin(2.0 * M_PI * 440.0 * i / rate)))));
    std::string s = "RIFF";
    // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36 plus the samples.
    Put32(s, uint32_t(36 + samples.size()));
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);
    Put16(s, 1);
    Put32(s, uint32_t(rate));
    Put32(s, uint32_t(rate * 2));
    Put16(s, 2);
    Put16(s, 16);
    s += "data";
    Put32(s, uint32_t(samples.size()));
    return s + samples;
}

std::string DefaultContent(const std::string& relative)
{
    // A file that cannot be opened yields an empty string.
    std::ifstream in(std::string(TNH_SOURCE_DIR) + "/data/" + relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

AudioDeviceFixture::AudioDeviceFixture()
{
    // OpenAL reads its configuration once per process; a run that chose no output
    // (neither drivers nor a configuration file) gets the null one.
    if (!getenv("ALSOFT_DRIVERS") && !getenv("ALSOFT_CONF"))
        setenv("ALSOFT_DRIVERS", "null", 0);
    g_ResourceManager = &resources;
    g_AudioDevice = &device;
    resources.Init();
    EXPECT_TRUE(device.Init());
    EXPECT_TRUE(device.IsInitialised());
}

AudioDeviceFixture::~AudioDeviceFixture()
{
    // The device stops before the resource manager it loads through.
    device.Shutdown();
    resources.Shutdown();
    g_AudioDevice = nullptr;
    g_ResourceManager = nullptr;
}
