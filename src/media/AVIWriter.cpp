// The AVI writer (layout in AVIWriter.h). The header region has a fixed size whatever
// streams the file ends up with, because the sound stream is only made when recording
// stops, after every frame is in the file: at open a placeholder header is written, the
// chunks follow it, and at close the index goes to the end and the header is rewritten
// in place with the final sizes and counts.
#include "media/AVIWriter.h"

#include "common/Messages.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <new>

namespace
{
constexpr uint32_t AVIH_SIZE = 56;
constexpr uint32_t STRH_SIZE = 56;
constexpr uint32_t VIDEO_STRL_BYTES = 12 + 8 + STRH_SIZE + 8 + 40;
constexpr uint32_t AUDIO_STRL_BYTES = 12 + 8 + STRH_SIZE + 8 + 18;
// Room for both stream lists and a JUNK chunk header, so the filler always fits.
constexpr uint32_t STRL_RESERVE = VIDEO_STRL_BYTES + AUDIO_STRL_BYTES + 8;
constexpr uint32_t HDRL_SIZE = 4 + 8 + AVIH_SIZE + STRL_RESERVE;
constexpr uint32_t MOVI_LIST_OFFSET = 12 + 8 + HDRL_SIZE;
constexpr uint32_t MOVI_ID_OFFSET = MOVI_LIST_OFFSET + 8;
constexpr uint32_t HEADER_BYTES = MOVI_ID_OFFSET + 4;
static_assert(HEADER_BYTES == 334, "the layout documented in AVIWriter.h");

// Frames larger than this are refused; far beyond a window, well below the size limit.
constexpr int32_t MAX_DIMENSION = 16384;
constexpr int JPEG_DEFAULT_QUALITY = 85;
constexpr int JPEG_ROWS_PER_CALL = 16;

struct Bytes
{
    std::vector<uint8_t> data;
    void U16(uint32_t v)
    {
        data.push_back(uint8_t(v));
        data.push_back(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Id(const char* id) { data.insert(data.end(), id, id + 4); }
};

uint32_t U32At(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t U16At(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t StreamChunkId(int stream, char a, char b)
{
    return AVIFourCC(char('0' + stream / 10), char('0' + stream % 10), a, b);
}

uint32_t LowerFourCC(uint32_t code)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
    {
        uint32_t c = (code >> (8 * i)) & 0xFF;
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        out |= c << (8 * i);
    }
    return out;
}
} // namespace

// Motion JPEG through libjpeg: one compressor for the whole recording, writing each image
// into a buffer that is kept and only grows, so the memory does not grow with the frames.
// libjpeg's errors jump back to the function that set the jump, which holds only plain
// locals.
struct AVIJpegEncoder
{
    jpeg_compress_struct info;
    jpeg_error_mgr errorManager;
    jmp_buf jump;
    jpeg_destination_mgr destination;
    std::vector<uint8_t> out;
    size_t used = 0;
    bool created = false;
};

static void JpegJump(j_common_ptr info)
{
    std::longjmp(static_cast<AVIJpegEncoder*>(info->client_data)->jump, 1);
}

static void JpegSilent(j_common_ptr, int) {}

static void JpegInitDestination(j_compress_ptr info)
{
    AVIJpegEncoder* e = static_cast<AVIJpegEncoder*>(info->client_data);
    e->destination.next_output_byte = e->out.data();
    e->destination.free_in_buffer = e->out.size();
}

static boolean JpegGrowDestination(j_compress_ptr info)
{
    AVIJpegEncoder* e = static_cast<AVIJpegEncoder*>(info->client_data);
    size_t used = e->out.size();
    e->out.resize(used * 2);
    e->destination.next_output_byte = e->out.data() + used;
    e->destination.free_in_buffer = e->out.size() - used;
    return TRUE;
}

static void JpegTermDestination(j_compress_ptr info)
{
    AVIJpegEncoder* e = static_cast<AVIJpegEncoder*>(info->client_data);
    e->used = e->out.size() - e->destination.free_in_buffer;
}

static bool JpegCreate(AVIJpegEncoder* e, int width, int height, int quality)
{
    e->info.err = jpeg_std_error(&e->errorManager);
    e->errorManager.error_exit = JpegJump;
    e->errorManager.emit_message = JpegSilent;
    e->info.client_data = e;
    if (setjmp(e->jump))
    {
        jpeg_destroy_compress(&e->info);
        e->created = false;
        return false;
    }
    jpeg_create_compress(&e->info);
    e->created = true;
    e->destination.init_destination = JpegInitDestination;
    e->destination.empty_output_buffer = JpegGrowDestination;
    e->destination.term_destination = JpegTermDestination;
    e->info.dest = &e->destination;
    e->info.image_width = JDIMENSION(width);
    e->info.image_height = JDIMENSION(height);
    e->info.input_components = 3;
    e->info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&e->info);
    jpeg_set_quality(&e->info, quality, TRUE);
    return true;
}

// Rows are bottom-up, JPEG images top-down: the last row of the frame goes first.
static bool JpegEncode(AVIJpegEncoder* e, const uint8_t* bits, uint32_t rowBytes)
{
    if (setjmp(e->jump))
    {
        jpeg_abort_compress(&e->info);
        return false;
    }
    jpeg_start_compress(&e->info, TRUE);
    const uint32_t height = e->info.image_height;
    JSAMPROW rows[JPEG_ROWS_PER_CALL];
    while (e->info.next_scanline < height)
    {
        uint32_t n = 0;
        for (uint32_t y = e->info.next_scanline; y < height && n < JPEG_ROWS_PER_CALL; ++y)
            rows[n++] = const_cast<uint8_t*>(bits) + size_t(height - 1 - y) * rowBytes;
        jpeg_write_scanlines(&e->info, rows, n);
    }
    jpeg_finish_compress(&e->info);
    return true;
}

static void JpegDestroy(AVIJpegEncoder* e)
{
    if (e && e->created)
        jpeg_destroy_compress(&e->info);
    delete e;
}

static void FillHeader(const AVIWriter* w, Bytes& b)
{
    const bool video = w->videoStream != AVIWriter::NO_STREAM;
    const bool audio = w->audioStream != AVIWriter::NO_STREAM;
    const AVIBitmapInfo& f = w->streamFormat;
    const uint32_t fileSize = HEADER_BYTES + w->moviBytes + 8 + uint32_t(w->index.size()) * 16;

    b.Id("RIFF");
    b.U32(fileSize - 8);
    b.Id("AVI ");
    b.Id("LIST");
    b.U32(HDRL_SIZE);
    b.Id("hdrl");

    b.Id("avih");
    b.U32(AVIH_SIZE);
    b.U32(uint32_t((1000000 + w->frameRate / 2) / w->frameRate));
    const uint64_t bytesPerSecond = uint64_t(w->largestVideoChunk) * uint64_t(w->frameRate) +
                                    (audio ? w->waveFormat.avgBytesPerSec : 0);
    b.U32(bytesPerSecond > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(bytesPerSecond));
    b.U32(0);
    b.U32(AVIF_HASINDEX);
    b.U32(uint32_t(w->framesWritten));
    b.U32(0);
    b.U32(uint32_t(w->streamCount));
    b.U32(w->largestVideoChunk > w->largestAudioChunk ? w->largestVideoChunk
                                                      : w->largestAudioChunk);
    b.U32(video ? uint32_t(f.width) : 0);
    b.U32(video ? uint32_t(f.height) : 0);
    for (int i = 0; i < 4; ++i)
        b.U32(0);

    for (int stream = 0; stream < w->streamCount; ++stream)
    {
        if (stream == w->videoStream)
        {
            b.Id("LIST");
            b.U32(VIDEO_STRL_BYTES - 8);
            b.Id("strl");
            b.Id("strh");
            b.U32(STRH_SIZE);
            b.Id("vids");
            b.U32(w->streamHandler);
            b.U32(0);
            b.U16(0);
            b.U16(0);
            b.U32(0);
            b.U32(1);
            b.U32(uint32_t(w->frameRate));
            b.U32(0);
            b.U32(uint32_t(w->framesWritten));
            b.U32(f.sizeImage);
            b.U32(0);
            b.U32(0);
            b.U16(0);
            b.U16(0);
            b.U16(uint32_t(f.width));
            b.U16(uint32_t(f.height));
            b.Id("strf");
            b.U32(40);
            b.U32(f.size);
            b.U32(uint32_t(f.width));
            b.U32(uint32_t(f.height));
            b.U16(f.planes);
            b.U16(f.bitCount);
            b.U32(f.compression);
            b.U32(f.sizeImage);
            b.U32(uint32_t(f.xPelsPerMeter));
            b.U32(uint32_t(f.yPelsPerMeter));
            b.U32(f.clrUsed);
            b.U32(f.clrImportant);
        }
        else if (stream == w->audioStream)
        {
            const AVIWaveFormat& a = w->waveFormat;
            b.Id("LIST");
            b.U32(AUDIO_STRL_BYTES - 8);
            b.Id("strl");
            b.Id("strh");
            b.U32(STRH_SIZE);
            b.Id("auds");
            b.U32(0);
            b.U32(0);
            b.U16(0);
            b.U16(0);
            b.U32(0);
            b.U32(a.blockAlign);
            b.U32(uint32_t(a.blockAlign) * a.samplesPerSec);
            b.U32(0);
            b.U32(uint32_t(w->samplesWritten));
            b.U32(w->largestAudioChunk);
            b.U32(0xFFFFFFFFu);
            b.U32(a.blockAlign);
            for (int i = 0; i < 4; ++i)
                b.U16(0);
            b.Id("strf");
            b.U32(18);
            b.U16(a.formatTag);
            b.U16(a.channels);
            b.U32(a.samplesPerSec);
            b.U32(a.avgBytesPerSec);
            b.U16(a.blockAlign);
            b.U16(a.bitsPerSample);
            b.U16(a.extraSize);
        }
    }
    const uint32_t used = (video ? VIDEO_STRL_BYTES : 0) + (audio ? AUDIO_STRL_BYTES : 0);
    b.Id("JUNK");
    b.U32(STRL_RESERVE - used - 8);
    b.data.resize(b.data.size() + (STRL_RESERVE - used - 8), 0);

    b.Id("LIST");
    b.U32(4 + w->moviBytes);
    b.Id("movi");
}

static void Fail(AVIWriter* w)
{
    w->errorFlag = 1;
}

static int WriteChunk(AVIWriter* w, uint32_t id, const void* data, uint32_t length)
{
    const uint32_t padded = length + (length & 1);
    const uint64_t after = uint64_t(HEADER_BYTES) + w->moviBytes + 8 + padded + 8 +
                           (uint64_t(w->index.size()) + 1) * 16;
    if (after > w->sizeLimit)
    {
        Fail(w);
        if (!w->limitReported)
            LogPrintf("AVIWriter: %s has reached its size limit of %u bytes; nothing more is "
                      "recorded into it\n",
                      w->path, w->sizeLimit);
        w->limitReported = true;
        return AVIERR_ERROR;
    }
    uint8_t header[8];
    for (int i = 0; i < 4; ++i)
    {
        header[i] = uint8_t(id >> (8 * i));
        header[4 + i] = uint8_t(length >> (8 * i));
    }
    const uint8_t pad = 0;
    if (w->file.WriteBytes(header, 8) != 8 ||
        (length > 0 && w->file.WriteBytes(data, int(length)) != int(length)) ||
        (padded != length && w->file.WriteBytes(&pad, 1) != 1))
    {
        w->writeFailed = true;
        Fail(w);
        return AVIERR_ERROR;
    }
    w->index.push_back({id, AVIIF_KEYFRAME, 4 + w->moviBytes, length});
    w->moviBytes += 8 + padded;
    return AVIERR_OK;
}

static bool ValidVideoFormat(const AVIBitmapInfo* f)
{
    return f && f->size == 40 && f->width > 0 && f->width <= MAX_DIMENSION && f->height > 0 &&
           f->height <= MAX_DIMENSION && f->planes == 1 && f->bitCount == 24 &&
           f->compression == AVI_BI_RGB &&
           f->sizeImage == AVIBitmapInfo::RowBytes(f->width) * uint32_t(f->height);
}

static int CreateVideoStream(AVIWriter* w)
{
    if (w->videoStream != AVIWriter::NO_STREAM)
        return AVIERR_OK;
    if (!ValidVideoFormat(w->videoFormat))
    {
        Fail(w);
        return AVIERR_BADFORMAT;
    }
    w->videoStream = w->streamCount++;
    w->streamFormat = *w->videoFormat;
    return AVIERR_OK;
}

AVIWriter* AVIWriterOpen(const char* path, int rate, const AVIWaveFormat* waveFormat)
{
    if (!path || rate <= 0 || std::strlen(path) + 4 >= size_t(File::PATH_SIZE))
        return nullptr;
    AVIWriter* w = new (std::nothrow) AVIWriter;
    if (!w)
        return nullptr;
    std::strcpy(w->path, path);
    std::snprintf(w->temporaryPath, sizeof(w->temporaryPath), "%s.tmp", path);
    if (waveFormat)
        w->waveFormat = *waveFormat;
    w->frameRate = rate;
    Bytes header;
    FillHeader(w, header);
    if (!w->file.Open(w->temporaryPath, "wb") ||
        w->file.WriteBytes(header.data.data(), int(header.data.size())) != int(HEADER_BYTES))
    {
        w->file.Close();
        platform::DeleteFile(w->temporaryPath);
        delete w;
        return nullptr;
    }
    return w;
}

static void ListCodecs(uint32_t chosen)
{
    LogPrintf("AVIWriter: video codecs offered:\n");
    LogPrintf("...MJPG: Motion JPEG (also for \"divx\")\n");
    LogPrintf("...DIB: uncompressed 24-bit RGB\n");
    char name[5] = {};
    for (int i = 0; i < 4; ++i)
        name[i] = char((chosen >> (8 * i)) & 0xFF);
    LogPrintf("AVIWriter: keeping '%s'\n", chosen ? name : "uncompressed");
}

int AVIWriterSetCompression(AVIWriter* writer, const AVICompressOptions* options, bool showDialog)
{
    if (!writer)
        return AVIERR_BADHANDLE;
    if (writer->errorFlag)
        return AVIERR_ERROR;
    if (writer->compressedStream)
        return AVIERR_COMPRESSOR;
    int result = CreateVideoStream(writer);
    if (result != AVIERR_OK)
        return result;
    AVICompressOptions chosen;
    chosen.handler = AVI_HANDLER_DIVX;
    if (options)
        chosen = *options;
    // No dialog here: the list stands for it, and the choice stays, as when cancelled.
    if (showDialog)
        ListCodecs(chosen.handler);

    const uint32_t handler = LowerFourCC(chosen.handler);
    if (handler == LowerFourCC(AVI_HANDLER_DIVX) || handler == LowerFourCC(AVI_HANDLER_MJPG))
    {
        int quality = chosen.quality ? int(chosen.quality / 100) : JPEG_DEFAULT_QUALITY;
        quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
        AVIJpegEncoder* encoder = new (std::nothrow) AVIJpegEncoder;
        if (!encoder ||
            !JpegCreate(encoder, writer->streamFormat.width, writer->streamFormat.height, quality))
        {
            JpegDestroy(encoder);
            Fail(writer);
            return AVIERR_COMPRESSOR;
        }
        // A first guess at one image; the buffer grows when an image needs more.
        encoder->out.resize(writer->streamFormat.sizeImage / 4 + 4096);
        writer->encoder = encoder;
        writer->streamFormat.compression = AVI_HANDLER_MJPG;
        writer->streamHandler = AVI_HANDLER_MJPG;
    }
    else if (handler == 0 || handler == LowerFourCC(AVI_HANDLER_DIB))
        writer->streamHandler = 0;
    else
    {
        Fail(writer);
        return AVIERR_COMPRESSOR;
    }
    writer->compressedStream = true;
    return AVIERR_OK;
}

int AVIWriterAddFrame(AVIWriter* writer, const void* bits)
{
    if (!writer)
        return AVIERR_BADHANDLE;
    if (writer->errorFlag)
        return AVIERR_ERROR;
    if (!bits)
        return AVIERR_BADPARAM;
    if (!writer->compressedStream)
    {
        int result = AVIWriterSetCompression(writer, nullptr, false);
        if (result != AVIERR_OK)
            return result;
    }
    const AVIBitmapInfo& f = writer->streamFormat;
    int result;
    uint32_t length;
    if (writer->encoder)
    {
        if (!JpegEncode(writer->encoder, static_cast<const uint8_t*>(bits),
                        AVIBitmapInfo::RowBytes(f.width)))
        {
            Fail(writer);
            return AVIERR_COMPRESSOR;
        }
        length = uint32_t(writer->encoder->used);
        result = WriteChunk(writer, StreamChunkId(writer->videoStream, 'd', 'c'),
                            writer->encoder->out.data(), length);
    }
    else
    {
        length = f.sizeImage;
        result = WriteChunk(writer, StreamChunkId(writer->videoStream, 'd', 'b'), bits, length);
    }
    if (result != AVIERR_OK)
        return result;
    if (length > writer->largestVideoChunk)
        writer->largestVideoChunk = length;
    ++writer->framesWritten;
    return AVIERR_OK;
}

// The capture file's format block at 20, PCM only, consistent in itself.
static bool ReadWaveFormat(const uint8_t* image, AVIWaveFormat& out)
{
    if (std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVEfmt ", 8) != 0 ||
        U32At(image + 16) != 18 || std::memcmp(image + 38, "data", 4) != 0)
        return false;
    out.formatTag = U16At(image + 20);
    out.channels = U16At(image + 22);
    out.samplesPerSec = U32At(image + 24);
    out.avgBytesPerSec = U32At(image + 28);
    out.blockAlign = U16At(image + 32);
    out.bitsPerSample = U16At(image + 34);
    out.extraSize = 0;
    return out.formatTag == 1 && out.channels > 0 &&
           (out.bitsPerSample == 8 || out.bitsPerSample == 16) &&
           out.blockAlign == out.channels * out.bitsPerSample / 8 && out.samplesPerSec > 0 &&
           uint64_t(out.avgBytesPerSec) == uint64_t(out.samplesPerSec) * out.blockAlign;
}

static bool SameFormat(const AVIWaveFormat& a, const AVIWaveFormat& b)
{
    return a.formatTag == b.formatTag && a.channels == b.channels &&
           a.samplesPerSec == b.samplesPerSec && a.avgBytesPerSec == b.avgBytesPerSec &&
           a.blockAlign == b.blockAlign && a.bitsPerSample == b.bitsPerSample;
}

static bool ReadWholeFile(const char* path, std::vector<uint8_t>& out)
{
    File file;
    if (!file.Open(path, "rb") || !file.Seek(0, SEEK_END))
        return false;
    long size = file.Tell();
    if (size < 0 || uint64_t(size) > AVIWriter::SIZE_LIMIT || !file.Seek(0, SEEK_SET))
        return false;
    out.resize(size_t(size));
    return size == 0 || file.ReadBytes(out.data(), int(size)) == int(size);
}

static constexpr uint32_t WAVE_HEADER_SIZE = 46;

int AVIWriterAddWave(AVIWriter* writer, const void* source, uint32_t flags, size_t imageSize)
{
    if (!writer)
        return AVIERR_BADHANDLE;
    if (flags != SND_MEMORY && flags != SND_FILENAME)
        return AVIERR_BADFLAGS;
    if (!source)
        return AVIERR_BADPARAM;
    if (writer->errorFlag)
        return AVIERR_ERROR;

    // 1.
    std::vector<uint8_t> fileImage;
    const uint8_t* image = static_cast<const uint8_t*>(source);
    size_t size = imageSize;
    if (flags == SND_FILENAME)
    {
        if (!ReadWholeFile(static_cast<const char*>(source), fileImage))
        {
            Fail(writer);
            return AVIERR_FILEOPEN;
        }
        image = fileImage.data();
        size = fileImage.size();
    }

    // 2.
    AVIWaveFormat format;
    if (size < WAVE_HEADER_SIZE || !ReadWaveFormat(image, format))
        return AVIERR_BADFORMAT;
    if (writer->waveFormat.channels != 0 && !SameFormat(writer->waveFormat, format))
        return AVIERR_BADFORMAT;
    const uint32_t length = U32At(image + 42);
    if (length > size - WAVE_HEADER_SIZE)
        return AVIERR_BADFORMAT;
    writer->waveFormat = format;

    // 3.
    if (writer->audioStream == AVIWriter::NO_STREAM)
        writer->audioStream = writer->streamCount++;

    // 4. Whole sample frames, a second of them at most to a chunk.
    const uint32_t frames = length / format.blockAlign;
    const uint32_t perChunk = format.samplesPerSec;
    const uint8_t* data = image + WAVE_HEADER_SIZE;
    for (uint32_t done = 0; done < frames;)
    {
        const uint32_t n = frames - done < perChunk ? frames - done : perChunk;
        const uint32_t bytes = n * format.blockAlign;
        int result = WriteChunk(writer, StreamChunkId(writer->audioStream, 'w', 'b'),
                                data + size_t(done) * format.blockAlign, bytes);
        if (result != AVIERR_OK)
            return result;
        if (bytes > writer->largestAudioChunk)
            writer->largestAudioChunk = bytes;
        writer->samplesWritten += int32_t(n);
        done += n;
    }
    return AVIERR_OK;
}

int AVIWriterClose(AVIWriter* writer)
{
    if (!writer)
        return AVIERR_BADHANDLE;
    bool ok = !writer->writeFailed && writer->file.IsOpen();
    if (ok)
    {
        Bytes index;
        index.Id("idx1");
        index.U32(uint32_t(writer->index.size()) * 16);
        for (const AVIIndexEntry& e : writer->index)
        {
            index.U32(e.chunkId);
            index.U32(e.flags);
            index.U32(e.offset);
            index.U32(e.length);
        }
        Bytes header;
        FillHeader(writer, header);
        ok = writer->file.WriteBytes(index.data.data(), int(index.data.size())) ==
                 int(index.data.size()) &&
             writer->file.Seek(0, SEEK_SET) &&
             writer->file.WriteBytes(header.data.data(), int(header.data.size())) ==
                 int(HEADER_BYTES) &&
             writer->file.Flush();
    }
    writer->file.Close();
    ok = ok && platform::ReplaceFile(writer->temporaryPath, writer->path);
    if (!ok)
    {
        platform::DeleteFile(writer->temporaryPath);
        OutputPrintf(OUT_BOTH, "ERROR: AVIWriter: could not write %s\n", writer->path);
    }
    JpegDestroy(writer->encoder);
    delete writer;
    return ok ? AVIERR_OK : AVIERR_ERROR;
}
