/*
 * Records from an audio capture device into a WAV file. StartCapture opens the device through
 * s_capture, creates the file and starts sampling; CaptureStep then moves waiting frames into the
 * file in fixed blocks, and StopCapture drains the rest before the file is finished and the device
 * closed. captureDevice doubles as the flag for a running capture: while it is set a second start
 * is refused, and while it is null the step and the stop do nothing. The file is written with zero
 * sizes in its header, which are filled in once the byte count is known.
 */
#include "audio/AudioCapture.h"

#include "audio/AudioDevice.h"
#include "common/Messages.h"
#include "common/VarSystem.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"

#include <AL/al.h>

#include <cstdio>
#include <cstring>

namespace
{
const ALCchar* AlDeviceList()
{
    return alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
}

const ALCchar* AlDefaultDevice()
{
    return alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER);
}

ALCint AlAvailable(ALCdevice* device)
{
    // Preset to zero, so a query that fails to write a count reads as nothing waiting.
    ALCint frames = 0;
    alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &frames);
    return frames;
}

const AudioCaptureBackend OPENAL_CAPTURE = {
    AlDeviceList,   AlDefaultDevice, alcCaptureOpenDevice, alcCaptureStart,
    alcCaptureStop, AlAvailable,     alcCaptureSamples,    alcCaptureCloseDevice,
};

const AudioCaptureBackend* s_capture = &OPENAL_CAPTURE;
} // namespace

const AudioCaptureBackend& OpenALCaptureBackend()
{
    return OPENAL_CAPTURE;
}

// Only the pointer is kept, so the backend must outlive its use. Switch it while no capture runs:
// a device opened by one backend would otherwise be handed to the calls of another.
void CAudioDevice::SetCaptureBackend(const AudioCaptureBackend* backend)
{
    s_capture = backend ? backend : &OPENAL_CAPTURE;
}

// Capture file, little-endian:
//   0  "RIFF"  4 u32 data bytes + 38 (patched at stop)  8 "WAVE"  12 "fmt "
//   16 u32 18 (format block with its extra-size word)   20 u16 1 (PCM)  22 u16 2 channels
//   24 u32 sample rate  28 u32 rate * 4 (bytes per second)  32 u16 4 (block align)
//   34 u16 16 (bits)  36 u16 0 (extra bytes)  38 "data"  42 u32 data bytes (patched)
//   46 16-bit signed stereo samples
bool CAudioCaptureFile::Create(const char* fileName, int sampleRate)
{
    byteCount = 0;
    failed = false;
    // Recorded beside its name and renamed when complete: a capture that cannot be
    // written whole never replaces an older file of that name.
    finalName = fileName;
    temporary = finalName + ".tmp";
    if (!file.Open(temporary.c_str(), "wb"))
        return false;
    // The chain ends at the first short write. At 44100 Hz the bytes-per-second field is 44100 * 4
    // = 176400. The flush makes a file that takes no data show up here, before sampling starts.
    bool ok = file.WriteBytes("RIFF", 4) == 4 && file.WriteInt(0) == 4 &&
              file.WriteBytes("WAVE", 4) == 4 && file.WriteBytes("fmt ", 4) == 4 &&
              file.WriteInt(18) == 4 && file.WriteShort(1) == 2 && file.WriteShort(2) == 2 &&
              file.WriteInt(sampleRate) == 4 && file.WriteInt(sampleRate * FRAME_BYTES) == 4 &&
              file.WriteShort(FRAME_BYTES) == 2 && file.WriteShort(16) == 2 &&
              file.WriteShort(0) == 2 && file.WriteBytes("data", 4) == 4 && file.WriteInt(0) == 4 &&
              file.Flush();
    if (!ok)
    {
        file.Close();
        platform::DeleteFile(temporary.c_str());
    }
    return ok;
}

bool CAudioCaptureFile::Write(const void* samples, uint32_t bytes)
{
    if (!file.IsOpen() || bytes == 0)
        return false;
    // One short write marks the whole capture as failed for good; byteCount grows only by blocks
    // that went out whole.
    if (file.WriteBytes(samples, int(bytes)) != int(bytes))
    {
        failed = true;
        return false;
    }
    byteCount += bytes;
    return true;
}

bool CAudioCaptureFile::Finish()
{
    if (!file.IsOpen())
        return false;
    // The first size leaves out the 8 bytes of "RIFF" and of the size itself: 46 - 8 = 38 header
    // bytes plus the data. One block of 4000 bytes gives 4038 at offset 4 and 4000 at offset 42.
    bool ok = !failed && file.Seek(4, SEEK_SET) && file.WriteInt(int32_t(byteCount + 38)) == 4 &&
              file.Seek(42, SEEK_SET) && file.WriteInt(int32_t(byteCount)) == 4;
    // Close stands first so that it runs even after a failed patch; the file has to be closed
    // before it is renamed or deleted.
    ok = file.Close() && ok;
    if (ok && platform::ReplaceFile(temporary.c_str(), finalName.c_str()))
        return true;
    platform::DeleteFile(temporary.c_str());
    OutputPrintf(OUT_BOTH, "AudioDevice: couldn't write the capture file %s\n", finalName.c_str());
    return false;
}

bool CAudioDevice::StartCapture(const char* fileName)
{
    if (captureDevice || !fileName)
        return false;
    if (const ALCchar* list = s_capture->deviceList())
    {
        if (*list)
            OutputPrintf(OUT_BOTH, "Available Audio Capture Devices:\n");
        for (const ALCchar* name = list; *name; name += std::strlen(name) + 1)
            OutputPrintf(OUT_BOTH, "...%s\n", name);
    }
    const ALCchar* name = s_capture->defaultDevice();
    OutputPrintf(OUT_BOTH, "... using default capture device '%s'\n", name ? name : "");
    int frequency = aud_frequency ? int(aud_frequency->floatValue) : 44100;
    alcGetError(nullptr);
    // The last argument is the device buffer in sample frames; set to the frequency, it holds one
    // second of sound.
    captureDevice = s_capture->open(name, ALCuint(frequency), AL_FORMAT_STEREO16, frequency);
    if (!captureDevice)
        return false;
    if (!captureFile.Create(fileName, frequency))
    {
        OutputPrintf(OUT_BOTH, "AudioDevice: cannot create the capture file %s\n", fileName);
        s_capture->close(captureDevice);
        captureDevice = nullptr;
        return false;
    }
    s_capture->start(captureDevice);
    return true;
}

// Every full block waiting is written each frame: at a frame rate below the capture
// rate / block size a single block a frame would overrun the device's buffer.
void CAudioDevice::CaptureStep()
{
    if (!captureDevice)
        return;
    uint8_t block[CAudioCaptureFile::BLOCK_FRAMES * CAudioCaptureFile::FRAME_BYTES];
    ALCint available = s_capture->available(captureDevice);
    // With 2500 frames waiting, two blocks are written and 500 stay. Exactly 1000 stay as well,
    // until more arrive or StopCapture takes them.
    while (available > CAudioCaptureFile::BLOCK_FRAMES)
    {
        s_capture->samples(captureDevice, block, CAudioCaptureFile::BLOCK_FRAMES);
        captureFile.Write(block, sizeof(block));
        available -= CAudioCaptureFile::BLOCK_FRAMES;
    }
}

void CAudioDevice::StopCapture()
{
    if (!captureDevice)
        return;
    // Stopped before counting, so the number of waiting frames no longer grows during the drain.
    // Here a short last block is written too: 2500 frames go out as 1000, 1000 and 500.
    s_capture->stop(captureDevice);
    uint8_t block[CAudioCaptureFile::BLOCK_FRAMES * CAudioCaptureFile::FRAME_BYTES];
    ALCint available = s_capture->available(captureDevice);
    while (available > 0)
    {
        ALCint frames = available < CAudioCaptureFile::BLOCK_FRAMES
                            ? available
                            : ALCint(CAudioCaptureFile::BLOCK_FRAMES);
        s_capture->samples(captureDevice, block, frames);
        captureFile.Write(block, uint32_t(frames) * CAudioCaptureFile::FRAME_BYTES);
        available -= frames;
    }
    CloseCapture();
}

void CAudioDevice::CloseCapture()
{
    captureFile.Finish();
    if (captureDevice)
        s_capture->close(captureDevice);
    captureDevice = nullptr;
}
