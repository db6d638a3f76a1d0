/*
 * Decodes a whole file into one OpenAL buffer and chooses the buffer format for both effects and
 * music. Load sets loaded as its last step, after closing the stream, and undoes its own work on
 * failure, because Unload acts only when that flag is set. GetBuffer loads on demand through the
 * same flag.
 */
#include "audio/Sound.h"

#include "audio/AudioDevice.h"
#include "common/Messages.h"

ALenum AudioBufferFormat(int bytesPerSample, int channels)
{
    // The sums 3 to 6 stand for mono and stereo at 8 then 16 bits, but they are not unique: 8-bit
    // with 3 channels also gives 5, hence the sample size test in each case.
    switch (bytesPerSample * 2 + channels)
    {
    case 3:
        return bytesPerSample == 1 ? AL_FORMAT_MONO8 : 0;
    case 4:
        return bytesPerSample == 1 ? AL_FORMAT_STEREO8 : 0;
    case 5:
        return bytesPerSample == 2 ? AL_FORMAT_MONO16 : 0;
    case 6:
        return bytesPerSample == 2 ? AL_FORMAT_STEREO16 : 0;
    default:
        return 0;
    }
}

CSound::~CSound()
{
    CSound::Unload();
}

bool CSound::Load()
{
    if (!HasPath())
        return false;
    Unload();
    if (!g_AudioDevice || !g_AudioDevice->IsInitialised())
        return true;
    if (!stream.Open(path))
        return false;

    format = AudioBufferFormat(stream.GetBytesPerSample(), stream.GetChannels());
    if (!format)
    {
        OutputPrintf(OUT_BOTH, "Sound: %s: %i channels of %i-bit samples have no buffer format\n",
                     path, stream.GetChannels(), stream.GetBytesPerSample() * 8);
        stream.Close();
        return false;
    }
    alGetError();
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR)
    {
        buffer = AL_NO_NAME;
        stream.Close();
        return false;
    }

    uint32_t bytes = stream.Read(&data, CAudioStream::ALL_FRAMES);
    // OpenAL takes whole sample frames only.
    const uint32_t frameBytes = uint32_t(stream.GetChannels() * stream.GetBytesPerSample());
    // A format was found, so frameBytes is 1, 2 or 4 and never zero; at 4, 1003 bytes become 1000.
    bytes -= bytes % frameBytes;
    bool ok = bytes > 0;
    if (!ok)
        OutputPrintf(OUT_BOTH, "Sound: %s holds no sample data\n", path);
    else
    {
        alBufferData(buffer, format, data, ALsizei(bytes), stream.GetSampleRate());
        ok = alGetError() == AL_NO_ERROR;
    }
    // alBufferData has copied the samples, so they are freed whether or not the upload worked.
    delete[] data;
    data = nullptr;
    if (!ok)
    {
        alDeleteBuffers(1, &buffer);
        alGetError();
        buffer = AL_NO_NAME;
        stream.Close();
        return false;
    }
    // Set only on success: after a failed load the getters still return the previous load's
    // values.
    sampleRate = stream.GetSampleRate();
    channels = stream.GetChannels();
    bytesPerSample = stream.GetBytesPerSample();
    size = int(bytes);
    stream.Close();
    loaded = 1;
    return true;
}

void CSound::Unload()
{
    if (!loaded)
        return;
    if (buffer != AL_NO_NAME)
    {
        alDeleteBuffers(1, &buffer);
        alGetError();
    }
    buffer = AL_NO_NAME;
    delete[] data;
    data = nullptr;
    stream.Close();
    loaded = 0;
}

ALuint CSound::GetBuffer()
{
    if (!loaded)
        Load();
    return loaded ? buffer : AL_NO_NAME;
}
