// CSound: the resource of a sound effect, decoded whole at load into one OpenAL buffer
// (the decoded bytes are freed after the upload). CMusic (Music.h) derives from it.
// The resource manager creates, loads, unloads and deletes sounds (sounds from
// `soundsdir`); the audio device plays them. Without an initialised audio device a load
// succeeds without loading, and GetBuffer tries again later. Main thread only.
#pragma once

#include "audio/AudioStream.h"
#include "common/Resource.h"

#include <AL/al.h>

#include <cstdint>

// The name of no OpenAL buffer or source.
constexpr ALuint AL_NO_NAME = 0xFFFFFFFFu;

// The OpenAL buffer format of b bytes per sample and c channels (mono or stereo, 8 or
// 16 bits); 0 when there is none.
ALenum AudioBufferFormat(int bytesPerSample, int channels);

class CSound : public CResource
{
public:
    CSound() = default;
    ~CSound() override;

    bool Load() override;
    void Unload() override;
    // The OpenAL buffer, loading first when needed; AL_NO_NAME when there is none.
    virtual ALuint GetBuffer();

    int GetSampleRate() const { return sampleRate; }
    int GetChannels() const { return channels; }
    int GetBytesPerSample() const { return bytesPerSample; }
    int GetSize() const { return size; }

protected:
    CAudioStream stream;
    ALenum format = 0;
    ALuint buffer = AL_NO_NAME;
    uint8_t* data = nullptr;
    int sampleRate = 0;
    int channels = 0;
    int bytesPerSample = 0;
    int size = 0;
};
