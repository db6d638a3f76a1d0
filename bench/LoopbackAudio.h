// The audio device's output opener for benchmarks: OpenAL Soft's loopback device, stereo
// 16-bit at the device's frequency, so a run needs no sound card and plays nothing.
#pragma once

#include <AL/alc.h>
#include <AL/alext.h>

#include <vector>

namespace benchaudio
{
inline ALCdevice* OpenLoopback(const char*, int frequency, std::vector<ALCint>& attributes)
{
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    attributes = {ALC_FORMAT_CHANNELS_SOFT,
                  ALC_STEREO_SOFT,
                  ALC_FORMAT_TYPE_SOFT,
                  ALC_SHORT_SOFT,
                  ALC_FREQUENCY,
                  frequency,
                  0};
    return open ? open(nullptr) : nullptr;
}
} // namespace benchaudio
