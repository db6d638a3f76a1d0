// What the audio tests share: WAV images made in code, the fixture files, and an audio
// device on OpenAL's loopback output, whose time advances only when a test renders
// samples, so streaming and endings are tested faster than real time and without a
// sound card.
#pragma once

#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "audio/AudioDevice.h"
#include "common/ResourceManager.h"

#include <cstdint>
#include <string>
#include <vector>

// A canonical 44-byte-header WAV image of the samples (bytes as stored).
std::string MakeWav(int rate, int channels, int bitsPerSample, const std::string& samples);
// A sine tone of 16-bit samples, every channel alike.
std::string ToneSamples(int rate, int channels, float seconds, float frequency, float level);
// Bytes of a fixture in tests/audio/data or in the default content data/.
std::string FixtureBytes(const std::string& relative);
std::string DataBytes(const std::string& relative);

uint32_t ReadU32(const std::string& bytes, size_t offset);
uint16_t ReadU16(const std::string& bytes, size_t offset);
// Root mean square of 16-bit samples.
double Rms(const int16_t* samples, size_t count);

class AudioWorld
{
public:
    // Output frequency of the loopback device.
    static constexpr int RATE = 44100;

    // `presets` are set before the device initialises ("-set" pairs of the command line).
    explicit AudioWorld(bool loopback = true,
                        const std::vector<std::pair<const char*, const char*>>& presets = {});
    ~AudioWorld();

    // Renders the seconds of output in steps of `step`, ticking the device after each;
    // the rendered samples (interleaved stereo) are appended to `output`.
    void Run(float seconds, float step = 0.02f);
    // Runs until the condition holds or the seconds have passed; true when it held.
    template <class F> bool RunUntil(F condition, float seconds, float step = 0.02f)
    {
        for (float t = 0.0f; t < seconds; t += step)
        {
            if (condition())
                return true;
            Run(step, step);
        }
        return condition();
    }
    // Engine form of the temporary folder, ending in "\".
    std::string Dir() const { return dir.EnginePath() + "\\"; }
    void Write(const std::string& name, const std::string& bytes) { dir.WriteFile(name, bytes); }

    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    CResourceManager resources;
    CAudioDevice device;
    TempDir dir;
    std::vector<int16_t> output;
};
