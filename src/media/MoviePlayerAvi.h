// The movie player's side of the AVI files (the RIFF layout of AVIWriter.h): a reader
// that walks a whole file's chunks and keeps only where each frame and each piece of
// sound lies, and a frame decoder for the two video kinds it plays, Motion JPEG (through
// libjpeg) and uncompressed 24-bit DIBs. Files of any other kind are refused with the
// reason, so a clip never opens half-understood.
//
// Every size read from the file is checked against its list and the bytes left before
// it is used; a chunk that runs past its list, a frame format out of range, a missing
// video stream or a frame rate of zero fails the read with a text saying which.
// The reader works on any byte source (the open file, or memory for the fuzz target),
// so a clip's frames are read one at a time and its length costs only its index.
#pragma once

#include "media/AVIWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads n bytes at offset into out; false when they are not all there.
class CMovieByteSource
{
public:
    virtual ~CMovieByteSource() = default;
    virtual bool ReadAt(uint64_t offset, void* out, size_t n) = 0;
    virtual uint64_t Size() const = 0;
};

class CMovieMemorySource : public CMovieByteSource
{
public:
    CMovieMemorySource(const uint8_t* bytes, size_t size) : data(bytes), length(size) {}
    bool ReadAt(uint64_t offset, void* out, size_t n) override;
    uint64_t Size() const override { return length; }

private:
    const uint8_t* data;
    size_t length;
};

// Where one chunk's data lies in the file.
struct MovieChunk
{
    uint64_t offset;
    uint32_t size;
};

enum MovieVideoKind
{
    MOVIE_VIDEO_MJPEG,
    MOVIE_VIDEO_RGB24, // BGR rows padded to 4, bottom-up unless the height is negative
};

struct MovieClipInfo
{
    static constexpr int32_t MAX_DIMENSION = 4096;
    static constexpr uint32_t MAX_CHUNK = 64u << 20;

    MovieVideoKind videoKind = MOVIE_VIDEO_MJPEG;
    int32_t width = 0;
    int32_t height = 0; // always positive; topDown tells the row order of RGB frames
    bool topDown = false;
    double frameSeconds = 0.0;
    std::vector<MovieChunk> frames;

    bool hasSound = false; // PCM with 1 or 2 channels of 8 or 16 bits
    // Why the file's sound stream is left out; empty when it has none or it plays.
    std::string soundLeftOut;
    AVIWaveFormat wave;
    std::vector<MovieChunk> sound;
    uint64_t soundBytes = 0;

    double VideoSeconds() const { return double(frames.size()) * frameSeconds; }
    double SoundSeconds() const
    {
        return hasSound && wave.avgBytesPerSec ? double(soundBytes) / wave.avgBytesPerSec : 0.0;
    }
    // The clip ends when both its pictures and its sound have run out.
    double Seconds() const
    {
        double v = VideoSeconds(), s = SoundSeconds();
        return v > s ? v : s;
    }
};

// Reads the file's headers and chunk positions; empty on success, else the reason.
std::string ReadMovieClip(CMovieByteSource& source, MovieClipInfo& out);

// Turns frame chunks into RGBX pixels (the fourth byte 255), rows top-down, no padding:
// the layout the GL takes without converting. Two buffers, reused for every frame.
class CMovieFrameDecoder
{
public:
    static constexpr int PIXEL_BYTES = 4;

    CMovieFrameDecoder();
    ~CMovieFrameDecoder();
    CMovieFrameDecoder(const CMovieFrameDecoder&) = delete;
    CMovieFrameDecoder& operator=(const CMovieFrameDecoder&) = delete;

    void SetFormat(MovieVideoKind kind, int32_t width, int32_t height, bool topDown);
    // Decodes the chunk's bytes into Pixels(); false (Pixels() untouched) when the
    // data is not a whole frame of the format: a corrupt or cut JPEG, one of another
    // size, a short uncompressed frame.
    bool Decode(const uint8_t* data, size_t size);
    const uint8_t* Pixels() const { return pixels.data(); }
    size_t FrameBytes() const { return size_t(width) * size_t(height) * PIXEL_BYTES; }
    // Bytes the decoder holds for pictures (its output and its JPEG rows).
    size_t DecodedBytes() const { return pixels.capacity() + scratch.capacity(); }

    struct Jpeg;

private:
    bool DecodeJpeg(const uint8_t* data, size_t size);
    bool DecodeRgb(const uint8_t* data, size_t size);

    Jpeg* jpeg;
    MovieVideoKind kind = MOVIE_VIDEO_MJPEG;
    int32_t width = 0;
    int32_t height = 0;
    bool topDown = false;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> scratch; // a decode in progress, so a failed one keeps the last frame
};
