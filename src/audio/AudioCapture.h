// Audio capture for the AVI recorder: the OpenAL capture calls behind a replaceable
// backend (a test feeds samples through a backend of its own; machines without a capture
// device take the failure path), and the WAV file the captured samples go to.
#pragma once

#include "common/File.h"

#include <AL/alc.h>

#include <cstdint>
#include <string>

struct AudioCaptureBackend
{
    // Capture device names, NUL-separated and ended by two NULs; null when none.
    const ALCchar* (*deviceList)();
    const ALCchar* (*defaultDevice)();
    ALCdevice* (*open)(const ALCchar* name, ALCuint frequency, ALCenum format, ALCsizei frames);
    void (*start)(ALCdevice* device);
    void (*stop)(ALCdevice* device);
    // Sample frames waiting in the device.
    ALCint (*available)(ALCdevice* device);
    void (*samples)(ALCdevice* device, ALCvoid* buffer, ALCsizei frames);
    ALCboolean (*close)(ALCdevice* device);
};

// OpenAL's own capture calls.
const AudioCaptureBackend& OpenALCaptureBackend();

// The capture file: a WAV file of 16-bit stereo samples with a 46-byte header whose two
// sizes are patched when the capture stops.
class CAudioCaptureFile
{
public:
    static constexpr int HEADER_SIZE = 46;
    // Sample frames moved from the device per block, 4 bytes each.
    static constexpr int BLOCK_FRAMES = 1000;
    static constexpr int FRAME_BYTES = 4;

    bool Create(const char* fileName, int sampleRate);
    bool Write(const void* samples, uint32_t bytes);
    // Patches the sizes, closes the file and puts it in place; false (with a message)
    // when any of it failed, and then a file of that name from before stays as it was.
    bool Finish();
    bool IsOpen() const { return file.IsOpen(); }
    uint32_t GetByteCount() const { return byteCount; }

private:
    File file;
    std::string finalName, temporary;
    uint32_t byteCount = 0;
    bool failed = false;
};
