// AVIWriter: the AVI files of the AVI recorder, written by our own RIFF writer through
// the engine's file layer. One video stream (Motion JPEG through libjpeg, or 24-bit
// uncompressed DIBs) and one PCM sound stream, which the recorder adds only when the
// recording stops; so every header size and count is patched when the file closes.
// The file is written under a temporary name beside its own and renamed over it at
// close once every write succeeded, so a failed recording never replaces an older file.
// After the first failure the writer's error flag is set and nothing more is written;
// closing still gives a whole, readable file. Main thread only.
//
// File layout, little-endian; every chunk is a four-character id, a u32 size of its
// data, the data, and one pad byte when the size is odd. Offsets are those this writer
// always uses (the header region has a fixed size, so the movie data starts at 334):
//
//   0    "RIFF" u32 file size - 8 "AVI "
//   12   "LIST" u32 302 "hdrl"
//   24     "avih" u32 56: main header
//            u32 microseconds per frame (1000000 / frame rate, rounded)
//            u32 maximum bytes per second (largest video chunk * rate + sound bytes/s)
//            u32 padding granularity 0
//            u32 flags 0x10 (has index)
//            u32 total frames (video chunks)
//            u32 initial frames 0
//            u32 streams (0, 1 or 2)
//            u32 suggested buffer size (largest chunk)
//            u32 width, u32 height (of the video format; 0 without video)
//            u32 reserved[4] 0
//   88     the stream lists in stream order (the stream made first is stream 0), then
//          one "JUNK" chunk filling the rest of the 234 bytes kept for them:
//          "LIST" u32 116 "strl" (video, 124 bytes):
//            "strh" u32 56: "vids", handler "MJPG" (or 0 uncompressed), u32 flags 0,
//               u16 priority 0, u16 language 0, u32 initial frames 0, u32 scale 1,
//               u32 rate (frames per second), u32 start 0, u32 length (frames),
//               u32 suggested buffer size (the format's image size), u32 quality 0,
//               u32 sample size 0, i16 frame rectangle 0, 0, width, height
//            "strf" u32 40: BITMAPINFOHEADER: u32 40, i32 width, i32 height (rows
//               bottom-up), u16 planes 1, u16 bits 24, u32 compression "MJPG" (or 0,
//               BI_RGB), u32 image size ((width * 3 rounded up to 4) * height),
//               i32 pixels per metre x, y, u32 colours used 0, u32 important 0
//          "LIST" u32 94 "strl" (sound, 102 bytes):
//            "strh" u32 56: "auds", handler 0, flags 0, priority 0, language 0,
//               initial frames 0, u32 scale = block align, u32 rate = block align *
//               samples per second, start 0, u32 length (sample frames), u32 suggested
//               buffer size (largest sound chunk), u32 quality -1,
//               u32 sample size = block align, frame rectangle 0
//            "strf" u32 18: WAVEFORMATEX: u16 format 1 (PCM), u16 channels,
//               u32 samples per second, u32 bytes per second, u16 block align,
//               u16 bits per sample, u16 extra size 0
//          "JUNK" u32 n: n bytes of zeros (n = 0 when both streams are present)
//   322  "LIST" u32 4 + movie data "movi"
//   334    the chunks in the order written: "NNdc" a JPEG image (one a frame, every frame
//          a key frame) or "NNdb" an uncompressed frame (the image size, rows bottom-up,
//          BGR), "NNwb" PCM sample frames (at most one second a chunk); NN is the
//          stream's number in two decimal digits ("00dc" video, "01wb" sound)
//   ...  "idx1" u32 16 * entries: per chunk in file order u32 chunk id, u32 flags 0x10
//          (key frame), u32 offset of the chunk's id from the "movi" id (the first
//          chunk is at 4), u32 chunk size without its pad byte
//
// RIFF sizes are 32 bits and plain AVI readers stop at 1 GiB: a chunk that would carry
// the file, its index included, past the size limit is not written; the error flag is
// set and the log says so once.
#pragma once

#include "common/File.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Result codes of the writer functions.
enum
{
    AVIERR_OK = 0,
    AVIERR_BADHANDLE = 1,
    AVIERR_ERROR = 2,
    AVIERR_COMPRESSOR = 3,
    AVIERR_BADFLAGS = 4,
    AVIERR_BADPARAM = 5,
    AVIERR_FILEOPEN = 6,
    AVIERR_BADFORMAT = 7,
};

// Sources of AVIWriterAddWave.
enum : uint32_t
{
    SND_MEMORY = 0x4,
    SND_FILENAME = 0x20000,
};

constexpr uint32_t AVIFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t AVI_BI_RGB = 0;
constexpr uint32_t AVI_HANDLER_DIVX = AVIFourCC('d', 'i', 'v', 'x');
constexpr uint32_t AVI_HANDLER_MJPG = AVIFourCC('M', 'J', 'P', 'G');
constexpr uint32_t AVI_HANDLER_DIB = AVIFourCC('D', 'I', 'B', ' ');
constexpr uint32_t AVIIF_KEYFRAME = 0x10;
constexpr uint32_t AVIF_HASINDEX = 0x10;

// The video format of a stream, as the BITMAPINFOHEADER it is written as.
struct AVIBitmapInfo
{
    uint32_t size = 40;
    int32_t width = 0;
    int32_t height = 0; // positive: rows bottom-up
    uint16_t planes = 1;
    uint16_t bitCount = 24;
    uint32_t compression = AVI_BI_RGB;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;

    // Bytes of one row of 24-bit pixels, padded to 4.
    static uint32_t RowBytes(int32_t width) { return (uint32_t(width) * 3 + 3) & ~3u; }
};

// The sound format, as the 18-byte WAVEFORMATEX it is written as.
struct AVIWaveFormat
{
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};

// What the video is compressed with: handler "divx" or "MJPG" is Motion JPEG, 0 or
// "DIB " uncompressed; quality 1..10000 (0: the codec's default).
struct AVICompressOptions
{
    uint32_t type = 0;
    uint32_t handler = 0;
    uint32_t quality = 0;
};

struct AVIIndexEntry
{
    uint32_t chunkId;
    uint32_t flags;
    uint32_t offset;
    uint32_t length;
};

struct AVIJpegEncoder;

struct AVIWriter
{
    // A chunk that would take the file past this many bytes is not written.
    static constexpr uint32_t SIZE_LIMIT = 1u << 30;
    static constexpr int NO_STREAM = -1;

    File file; // open on the temporary name until close
    char path[File::PATH_SIZE] = {};
    char temporaryPath[File::PATH_SIZE] = {};
    AVIWaveFormat waveFormat; // all zero when opened without one
    int32_t frameRate = 0;
    int audioStream = NO_STREAM; // stream numbers, in the order made
    int videoStream = NO_STREAM;
    bool compressedStream = false; // the video's codec and format are fixed
    int32_t framesWritten = 0;
    int32_t samplesWritten = 0; // sound sample frames
    int32_t errorFlag = 0;
    const AVIBitmapInfo* videoFormat = nullptr; // the recorder's, frame layout
    uint32_t sizeLimit = SIZE_LIMIT;

    // What the file is built of.
    int streamCount = 0;
    AVIBitmapInfo streamFormat; // the video format as written (its compression)
    uint32_t streamHandler = 0; // "MJPG" or 0
    AVIJpegEncoder* encoder = nullptr;
    std::vector<AVIIndexEntry> index;
    uint32_t moviBytes = 0; // chunk bytes after the "movi" id
    uint32_t largestVideoChunk = 0;
    uint32_t largestAudioChunk = 0;
    bool writeFailed = false;
    bool limitReported = false;
};

// Opens path (under a temporary name until close) for an AVI at rate frames per second;
// null when the rate is not positive or the file cannot be created.
AVIWriter* AVIWriterOpen(const char* path, int rate, const AVIWaveFormat* waveFormat);
// Fixes the video's codec: the given options, or "divx" without; with showDialog the
// codecs offered are listed on the log and the given ones (or the default) are kept.
int AVIWriterSetCompression(AVIWriter* writer, const AVICompressOptions* options, bool showDialog);
// One frame of the video format's layout (24-bit BGR rows, bottom-up, padded to 4).
int AVIWriterAddFrame(AVIWriter* writer, const void* bits);
// A WAV of the capture layout (46-byte header, format at 20, data length at 42) as the
// sound stream's next samples. With SND_FILENAME source names the file; with SND_MEMORY
// it is the image itself, of imageSize bytes (a memory image carries no trustworthy
// length of its own).
int AVIWriterAddWave(AVIWriter* writer, const void* source, uint32_t flags, size_t imageSize = 0);
// Writes the index and the headers, renames the file into place and frees the writer.
// AVIERR_ERROR when a write failed: the temporary file is removed, an older file stays.
int AVIWriterClose(AVIWriter* writer);
