// links: tnh_media
// Arbitrary bytes as a whole AVI file for the movie player: read through the player's
// reader, and when it is accepted, the first frames through the frame decoder. A clip
// the reader accepts names only chunks that lie inside the file and within the size
// limit, sound in whole sample frames, and a frame format in range; the decoder never
// holds more than two frames, whatever it is fed.
#include "media/MoviePlayerAvi.h"

#include <cstdint>
#include <cstdlib>

// Larger frames are read but not decoded here, to keep each run short.
constexpr int64_t MAX_FUZZ_PIXELS = 1 << 20;
constexpr size_t MAX_FUZZ_FRAMES = 6;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMovieMemorySource source(data, size);
    MovieClipInfo info;
    if (!ReadMovieClip(source, info).empty())
    {
        if (!info.frames.empty() || !info.sound.empty())
            abort();
        return 0;
    }
    if (info.frames.empty() || info.width <= 0 || info.height <= 0 ||
        info.width > MovieClipInfo::MAX_DIMENSION || info.height > MovieClipInfo::MAX_DIMENSION ||
        !(info.frameSeconds > 0.0))
        abort();
    uint64_t soundBytes = 0;
    for (const MovieChunk& c : info.sound)
    {
        if (c.offset > size || c.size > size - c.offset || c.size % info.wave.blockAlign != 0)
            abort();
        soundBytes += c.size;
    }
    if (soundBytes != info.soundBytes)
        abort();
    for (const MovieChunk& c : info.frames)
        if (c.offset > size || c.size > size - c.offset || c.size > MovieClipInfo::MAX_CHUNK)
            abort();
    if (int64_t(info.width) * info.height > MAX_FUZZ_PIXELS)
        return 0;
    CMovieFrameDecoder decoder;
    decoder.SetFormat(info.videoKind, info.width, info.height, info.topDown);
    for (size_t i = 0; i < info.frames.size() && i < MAX_FUZZ_FRAMES; ++i)
    {
        const MovieChunk& c = info.frames[i];
        decoder.Decode(data + c.offset, c.size);
        if (decoder.DecodedBytes() > 2 * decoder.FrameBytes())
            abort();
    }
    return 0;
}
