// CMusic: the resource of a piece of music streamed from an Ogg Vorbis file (from
// `musicdir`). While loaded it keeps the stream open, one refill buffer and four OpenAL
// buffers; a channel queues the four and, once a frame, Update refills each buffer the
// source has played and queues it again. The stream loops by rewinding itself, so the
// OpenAL source never loops. A WAV file never loads as music.
#pragma once

#include "audio/Sound.h"

class CAudioChannel;

class CMusic : public CSound
{
public:
    static constexpr int BUFFER_COUNT = 4;
    // Sample frames in each stream buffer.
    static constexpr int BUFFER_FRAMES = 16384;

    CMusic();
    ~CMusic() override;

    bool Load() override;
    void Unload() override;
    // The first of the four stream buffers (loading first when needed).
    ALuint GetBuffer() override;

    bool Rewind();
    // The frame's streaming step on the OpenAL source that plays the music.
    bool Update(ALuint source, bool looping);
    // Clamped to 0..1; the channel that plays the music takes it at once.
    void SetVolume(float x);
    float GetVolume() const { return volume; }

    const ALuint* GetBuffers() const { return buffers; }
    int GetBufferBytes() const { return channels * bytesPerSample * BUFFER_FRAMES; }
    bool IsEndReached() const { return endReached; }
    // Decodes one buffer's worth into the refill buffer and uploads it into the OpenAL
    // buffer; the bytes decoded (possibly 0, uploaded as an empty buffer). The one step of load,
    // rewind and every refill.
    int FillBuffer(ALuint target);

    int id = 0;
    CAudioChannel* channel = nullptr;

private:
    bool FillAll();

    ALuint buffers[BUFFER_COUNT];
    bool endReached = false;
    float volume = 1.0f;
};
