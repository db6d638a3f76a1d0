// Sounds for the binding tests: WAV images made in code, and the audio device over
// OpenAL's null output with the resource manager it loads through, published while the
// object lives. The device reads `soundsdir` and `musicdir` of whatever file manager the
// test has set up, so it comes after the common systems and the file manager.
#pragma once

#include "audio/AudioDevice.h"
#include "common/ResourceManager.h"

#include <string>

// A 44-byte-header, 16-bit mono WAV image of a sine tone.
std::string ToneWav(float seconds, int rate = 22050, float level = 0.5f);
// The bytes of a file of the default content (data/).
std::string DefaultContent(const std::string& relative);

struct AudioDeviceFixture
{
    AudioDeviceFixture();
    ~AudioDeviceFixture();
    AudioDeviceFixture(const AudioDeviceFixture&) = delete;
    AudioDeviceFixture& operator=(const AudioDeviceFixture&) = delete;

    CResourceManager resources;
    CAudioDevice device;
};
