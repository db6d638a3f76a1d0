/*
 * Plays a piece through a ring of OpenAL buffers that are refilled as a source uses them up. Load
 * opens the stream, derives the buffer size from its format and fills the whole ring; Rewind fills
 * it again from the start, and Update refills just the buffers already played. All three decode
 * through the same refill memory, which exists only while loaded is set or Load is running.
 * endReached carries the end of a non-looping piece from one Update to the next.
 */
#include "audio/Music.h"

#include "audio/AudioDevice.h"
#include "common/Messages.h"

#include <new>

CMusic::CMusic()
{
    for (ALuint& name : buffers)
        name = AL_NO_NAME;
}

CMusic::~CMusic()
{
    // The base destructor calls CSound::Unload next, which returns at once because loaded is 0 by
    // then.
    CMusic::Unload();
}

int CMusic::FillBuffer(ALuint target)
{
    int bytes = stream.Decode(data, GetBufferBytes());
    // An empty upload too: a buffer without a format could not be queued with the others.
    alBufferData(target, format, data, bytes, sampleRate);
    return bytes;
}

bool CMusic::FillAll()
{
    endReached = false;
    size = 0;
    // Drops any older error, so the check at the end reports on these uploads alone.
    alGetError();
    for (ALuint name : buffers)
        size += FillBuffer(name);
    return alGetError() == AL_NO_ERROR;
}

bool CMusic::Load()
{
    if (!HasPath())
        return false;
    Unload();
    // With music switched off this also succeeds while loaded stays 0, so a later GetBuffer tries
    // again.
    if (!g_AudioDevice || !g_AudioDevice->IsInitialised() || !g_AudioDevice->IsMusicOn())
        return true;
    if (!stream.Open(path))
        return false;
    if (stream.GetKind() != CAudioStream::KIND_OGG)
    {
        OutputPrintf(OUT_BOTH, "Music: %s is not an Ogg Vorbis file\n", path);
        stream.Close();
        return false;
    }
    sampleRate = stream.GetSampleRate();
    channels = stream.GetChannels();
    bytesPerSample = stream.GetBytesPerSample();
    format = AudioBufferFormat(bytesPerSample, channels);
    if (!format)
    {
        OutputPrintf(OUT_BOTH, "Music: %s: %i channels have no buffer format\n", path, channels);
        stream.Close();
        return false;
    }
    // Needs channels and bytesPerSample set above: 16-bit stereo gives 2 * 2 * 16384 = 65536
    // bytes.
    data = new (std::nothrow) uint8_t[size_t(GetBufferBytes())];
    if (!data)
    {
        stream.Close();
        FatalError(FATAL_OUT_OF_MEMORY, "..\\audio\\Music", __LINE__);
        return false;
    }
    alGetError();
    alGenBuffers(BUFFER_COUNT, buffers);
    if (alGetError() != AL_NO_ERROR)
    {
        // Unload does nothing while loaded is 0, so each failure path has to release what it took
        // itself.
        for (ALuint& name : buffers)
            name = AL_NO_NAME;
        delete[] data;
        data = nullptr;
        stream.Close();
        return false;
    }
    if (!FillAll())
    {
        OutputPrintf(OUT_BOTH, "Music: %s could not be buffered\n", path);
        alDeleteBuffers(BUFFER_COUNT, buffers);
        alGetError();
        for (ALuint& name : buffers)
            name = AL_NO_NAME;
        delete[] data;
        data = nullptr;
        stream.Close();
        return false;
    }
    loaded = 1;
    return true;
}

void CMusic::Unload()
{
    if (!loaded)
        return;
    if (buffers[0] != AL_NO_NAME)
    {
        alDeleteBuffers(BUFFER_COUNT, buffers);
        alGetError();
    }
    for (ALuint& name : buffers)
        name = AL_NO_NAME;
    delete[] data;
    data = nullptr;
    stream.Close();
    loaded = 0;
}

ALuint CMusic::GetBuffer()
{
    if (!loaded)
        Load();
    return loaded ? buffers[0] : AL_NO_NAME;
}

bool CMusic::Rewind()
{
    if (!loaded)
        return false;
    // The buffers must be off every source's queue by now, since OpenAL refuses new data for a
    // queued buffer.
    if (!stream.Rewind())
        return false;
    return FillAll();
}

bool CMusic::Update(ALuint source, bool looping)
{
    if (!loaded)
        return false;
    const int full = GetBufferBytes();
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i)
    {
        ALuint name = 0;
        alSourceUnqueueBuffers(source, 1, &name);
        // After the end, played buffers are only taken off, so the queue drains and the source
        // stops.
        if (!looping && endReached)
            continue;
        int bytes = FillBuffer(name);
        if (bytes > 0)
            alSourceQueueBuffers(source, 1, &name);
        // A short decode counts as the end of the stream. With 65536 as full, 20000 bytes are
        // queued as the tail and the next buffer starts from the beginning; 0 bytes queued
        // nothing, so a looping piece refills this same buffer at once to keep it in the ring.
        if (bytes < full)
        {
            stream.Rewind();
            if (!looping)
                endReached = true;
            else if (bytes == 0 && FillBuffer(name) > 0)
                alSourceQueueBuffers(source, 1, &name);
        }
    }
    alGetError();

    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_PAUSED)
        return true;
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    // Stopped with buffers still queued means playback ran dry before this refill, so it is
    // started again.
    if (queued > 0)
    {
        OutputPrintf(OUT_BOTH, "Music: source was starved of audio data\n");
        alSourcePlay(source);
        alGetError();
    }
    return true;
}

void CMusic::SetVolume(float x)
{
    volume = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    if (g_AudioDevice)
        g_AudioDevice->ApplyMusicVolume(this);
}
