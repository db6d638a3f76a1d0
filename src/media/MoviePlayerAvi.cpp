#include "media/MoviePlayerAvi.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

bool CMovieMemorySource::ReadAt(uint64_t offset, void* out, size_t n)
{
    if (offset > length || n > length - offset)
        return false;
    if (n)
        std::memcpy(out, data + offset, n);
    return true;
}

namespace
{
uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

constexpr uint32_t ID_RIFF = AVIFourCC('R', 'I', 'F', 'F');
constexpr uint32_t ID_AVI = AVIFourCC('A', 'V', 'I', ' ');
constexpr uint32_t ID_LIST = AVIFourCC('L', 'I', 'S', 'T');
constexpr uint32_t ID_HDRL = AVIFourCC('h', 'd', 'r', 'l');
constexpr uint32_t ID_AVIH = AVIFourCC('a', 'v', 'i', 'h');
constexpr uint32_t ID_STRL = AVIFourCC('s', 't', 'r', 'l');
constexpr uint32_t ID_STRH = AVIFourCC('s', 't', 'r', 'h');
constexpr uint32_t ID_STRF = AVIFourCC('s', 't', 'r', 'f');
constexpr uint32_t ID_MOVI = AVIFourCC('m', 'o', 'v', 'i');
constexpr uint32_t ID_REC = AVIFourCC('r', 'e', 'c', ' ');
constexpr uint32_t ID_VIDS = AVIFourCC('v', 'i', 'd', 's');
constexpr uint32_t ID_AUDS = AVIFourCC('a', 'u', 'd', 's');
constexpr uint32_t ID_MJPG_LOWER = AVIFourCC('m', 'j', 'p', 'g');

// Lists nest only this deep in the files we play (RIFF, movi, rec).
constexpr int MAX_DEPTH = 4;

struct StreamHeader
{
    uint32_t type = 0;
    uint32_t handler = 0;
    uint32_t scale = 0;
    uint32_t rate = 0;
    std::vector<uint8_t> format;
};

struct Walker
{
    Walker(CMovieByteSource& s, MovieClipInfo& o) : source(s), out(o) {}

    CMovieByteSource& source;
    MovieClipInfo& out;
    std::vector<StreamHeader> streams;
    uint32_t microSecPerFrame = 0;
    bool sawHeader = false;
    bool sawMovie = false;
    int videoStream = -1;
    int audioStream = -1;
    std::string error;

    bool Fail(const std::string& why)
    {
        if (error.empty())
            error = why;
        return false;
    }

    // Calls visit(id, data offset, size) for every chunk in [begin, end).
    template <class Visit> bool Walk(uint64_t begin, uint64_t end, Visit visit)
    {
        uint64_t pos = begin;
        while (pos < end)
        {
            uint8_t header[8];
            if (end - pos < 8 || !source.ReadAt(pos, header, 8))
                return Fail("a chunk header is cut short");
            const uint32_t id = U32(header), size = U32(header + 4);
            const uint64_t data = pos + 8;
            if (size > end - data)
                return Fail("a chunk runs past its list");
            if (!visit(id, data, size))
                return false;
            pos = data + size + (size & 1);
        }
        // A last pad byte past the list's end is common and harmless.
        return true;
    }

    bool Read(uint64_t at, uint32_t size, std::vector<uint8_t>& bytes)
    {
        bytes.resize(size);
        return source.ReadAt(at, bytes.data(), size) || Fail("the file cannot be read");
    }

    bool ListType(uint64_t data, uint32_t size, uint32_t& type)
    {
        uint8_t t[4];
        if (size < 4 || !source.ReadAt(data, t, 4))
            return Fail("a list has no type");
        type = U32(t);
        return true;
    }

    bool StreamList(uint64_t data, uint32_t size)
    {
        StreamHeader stream;
        bool haveHeader = false;
        bool ok = Walk(data + 4, data + size,
                       [&](uint32_t id, uint64_t at, uint32_t n)
                       {
                           std::vector<uint8_t> bytes;
                           if (id == ID_STRH)
                           {
                               if (n < 36)
                                   return Fail("a stream header is too short");
                               if (!Read(at, 36, bytes))
                                   return false;
                               stream.type = U32(&bytes[0]);
                               stream.handler = U32(&bytes[4]);
                               stream.scale = U32(&bytes[20]);
                               stream.rate = U32(&bytes[24]);
                               haveHeader = true;
                           }
                           else if (id == ID_STRF)
                           {
                               if (n > 4096)
                                   return Fail("a stream format is too long");
                               if (!Read(at, n, stream.format))
                                   return false;
                           }
                           return true;
                       });
        if (!ok)
            return false;
        if (!haveHeader)
            return Fail("a stream list has no header");
        streams.push_back(std::move(stream));
        return true;
    }

    bool HeaderList(uint64_t data, uint32_t size)
    {
        sawHeader = true;
        return Walk(data + 4, data + size,
                    [&](uint32_t id, uint64_t at, uint32_t n)
                    {
                        if (id == ID_AVIH)
                        {
                            std::vector<uint8_t> bytes;
                            if (n < 4)
                                return Fail("the main header is too short");
                            if (!Read(at, 4, bytes))
                                return false;
                            microSecPerFrame = U32(bytes.data());
                            return true;
                        }
                        uint32_t type = 0;
                        if (id == ID_LIST)
                        {
                            if (!ListType(at, n, type))
                                return false;
                            if (type == ID_STRL)
                                return StreamList(at, n);
                        }
                        return true;
                    });
    }

    // "NNxx": the stream number, -1 for other ids.
    static int StreamOf(uint32_t id)
    {
        int a = int(id & 0xFF) - '0', b = int((id >> 8) & 0xFF) - '0';
        return a >= 0 && a <= 9 && b >= 0 && b <= 9 ? a * 10 + b : -1;
    }

    bool MovieList(uint64_t data, uint32_t size, int depth)
    {
        sawMovie = true;
        return Walk(data + 4, data + size,
                    [&](uint32_t id, uint64_t at, uint32_t n)
                    {
                        if (id == ID_LIST)
                        {
                            uint32_t type = 0;
                            if (!ListType(at, n, type))
                                return false;
                            if (type == ID_REC && depth < MAX_DEPTH)
                                return MovieList(at, n, depth + 1);
                            return true;
                        }
                        const int stream = StreamOf(id);
                        const uint32_t kind = id >> 16;
                        if (stream >= 0 && stream == videoStream &&
                            (kind == ('d' | 'c' << 8) || kind == ('d' | 'b' << 8)))
                        {
                            if (n > MovieClipInfo::MAX_CHUNK)
                                return Fail("a frame is too large");
                            out.frames.push_back({at, n});
                        }
                        else if (stream >= 0 && stream == audioStream && out.hasSound &&
                                 kind == ('w' | 'b' << 8) && n > 0)
                        {
                            if (n > MovieClipInfo::MAX_CHUNK)
                                return Fail("a sound chunk is too large");
                            // Whole sample frames only.
                            const uint32_t whole = n - n % out.wave.blockAlign;
                            if (whole)
                            {
                                out.sound.push_back({at, whole});
                                out.soundBytes += whole;
                            }
                        }
                        return true;
                    });
    }

    bool VideoFormat(const StreamHeader& s)
    {
        const std::vector<uint8_t>& f = s.format;
        if (f.size() < 40)
            return Fail("the video format is too short");
        const int32_t width = int32_t(U32(&f[4])), height = int32_t(U32(&f[8]));
        const uint16_t bits = U16(&f[14]);
        const uint32_t compression = U32(&f[16]);
        if (width <= 0 || width > MovieClipInfo::MAX_DIMENSION || height == 0 ||
            height < -MovieClipInfo::MAX_DIMENSION || height > MovieClipInfo::MAX_DIMENSION)
            return Fail("the frame size is out of range");
        if (compression == AVI_HANDLER_MJPG || compression == ID_MJPG_LOWER)
            out.videoKind = MOVIE_VIDEO_MJPEG;
        else if ((compression == AVI_BI_RGB || compression == AVI_HANDLER_DIB) && bits == 24)
            out.videoKind = MOVIE_VIDEO_RGB24;
        else
            return Fail("the video is neither Motion JPEG nor 24-bit uncompressed");
        out.width = width;
        out.height = height < 0 ? -height : height;
        out.topDown = height < 0;
        if (s.rate && s.scale)
            out.frameSeconds = double(s.scale) / double(s.rate);
        else if (microSecPerFrame)
            out.frameSeconds = microSecPerFrame / 1e6;
        if (!(out.frameSeconds > 0.0) || out.frameSeconds > 60.0)
            return Fail("the frame rate is out of range");
        return true;
    }

    // Sound the player cannot play is left out; the pictures still play.
    void SoundFormat(const StreamHeader& s)
    {
        const std::vector<uint8_t>& f = s.format;
        if (f.size() < 16)
        {
            out.soundLeftOut = "its format is too short";
            return;
        }
        AVIWaveFormat w;
        w.formatTag = U16(&f[0]);
        w.channels = U16(&f[2]);
        w.samplesPerSec = U32(&f[4]);
        w.avgBytesPerSec = U32(&f[8]);
        w.blockAlign = U16(&f[12]);
        w.bitsPerSample = U16(&f[14]);
        if (w.formatTag != 1 || (w.channels != 1 && w.channels != 2) ||
            (w.bitsPerSample != 8 && w.bitsPerSample != 16) || w.samplesPerSec < 1000 ||
            w.samplesPerSec > 192000 || w.blockAlign != w.channels * w.bitsPerSample / 8)
        {
            out.soundLeftOut = "it is not PCM of 1 or 2 channels of 8 or 16 bits";
            return;
        }
        w.avgBytesPerSec = w.samplesPerSec * w.blockAlign;
        out.wave = w;
        out.hasSound = true;
    }

    bool Run()
    {
        uint8_t head[12];
        if (source.Size() < 12 || !source.ReadAt(0, head, 12) || U32(head) != ID_RIFF ||
            U32(head + 8) != ID_AVI)
            return Fail("not an AVI file");
        // A RIFF size beyond the file is a cut file: its list would run past the end.
        const uint64_t riffEnd = uint64_t(U32(head + 4)) + 8;
        if (riffEnd > source.Size())
            return Fail("the file is cut short");
        if (riffEnd < 12)
            return Fail("the RIFF size is too small");
        bool ok = Walk(12, riffEnd,
                       [&](uint32_t id, uint64_t at, uint32_t n)
                       {
                           if (id != ID_LIST)
                               return true;
                           uint32_t type = 0;
                           if (!ListType(at, n, type))
                               return false;
                           if (type == ID_HDRL && !sawHeader)
                           {
                               if (!HeaderList(at, n))
                                   return false;
                               return PickStreams();
                           }
                           if (type == ID_MOVI && !sawMovie)
                           {
                               if (!sawHeader)
                                   return Fail("the movie data comes before the headers");
                               return MovieList(at, n, 1);
                           }
                           return true;
                       });
        if (!ok)
            return false;
        if (!sawHeader || !sawMovie)
            return Fail("the headers or the movie data are missing");
        if (out.frames.empty())
            return Fail("the clip has no frames");
        return true;
    }

    bool PickStreams()
    {
        for (size_t i = 0; i < streams.size() && i < 100; ++i)
        {
            if (streams[i].type == ID_VIDS && videoStream < 0)
            {
                videoStream = int(i);
                if (!VideoFormat(streams[i]))
                    return false;
            }
            else if (streams[i].type == ID_AUDS && audioStream < 0)
            {
                audioStream = int(i);
                SoundFormat(streams[i]);
            }
        }
        if (videoStream < 0)
            return Fail("the file has no video stream");
        return true;
    }
};
} // namespace

std::string ReadMovieClip(CMovieByteSource& source, MovieClipInfo& out)
{
    out = MovieClipInfo();
    Walker walker(source, out);
    if (!walker.Run())
    {
        out = MovieClipInfo();
        return walker.error;
    }
    return "";
}

// libjpeg's errors jump back to the decode that set the jump; only plain locals live there.
struct CMovieFrameDecoder::Jpeg
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jmp_buf jump;
    bool warned = false; // libjpeg fills a damaged image in and only warns
};

static void MovieJpegJump(j_common_ptr info)
{
    std::longjmp(static_cast<CMovieFrameDecoder::Jpeg*>(info->client_data)->jump, 1);
}

static void MovieJpegWarning(j_common_ptr info, int level)
{
    if (level < 0)
        static_cast<CMovieFrameDecoder::Jpeg*>(info->client_data)->warned = true;
}

CMovieFrameDecoder::CMovieFrameDecoder() : jpeg(new Jpeg)
{
    jpeg->info.err = jpeg_std_error(&jpeg->errors);
    jpeg->errors.error_exit = MovieJpegJump;
    jpeg->errors.emit_message = MovieJpegWarning;
    jpeg->info.client_data = jpeg;
    jpeg_create_decompress(&jpeg->info);
}

CMovieFrameDecoder::~CMovieFrameDecoder()
{
    jpeg_destroy_decompress(&jpeg->info);
    delete jpeg;
}

void CMovieFrameDecoder::SetFormat(MovieVideoKind k, int32_t w, int32_t h, bool rowsTopDown)
{
    kind = k;
    width = w;
    height = h;
    topDown = rowsTopDown;
    pixels.assign(FrameBytes(), 0);
    scratch.clear();
    scratch.shrink_to_fit();
}

bool CMovieFrameDecoder::Decode(const uint8_t* data, size_t size)
{
    if (width <= 0 || height <= 0 || !data)
        return false;
    return kind == MOVIE_VIDEO_MJPEG ? DecodeJpeg(data, size) : DecodeRgb(data, size);
}

bool CMovieFrameDecoder::DecodeRgb(const uint8_t* data, size_t size)
{
    const size_t rowBytes = AVIBitmapInfo::RowBytes(width);
    if (size < rowBytes * size_t(height))
        return false;
    for (int32_t y = 0; y < height; ++y)
    {
        const uint8_t* in = data + rowBytes * size_t(topDown ? y : height - 1 - y);
        uint8_t* out = pixels.data() + size_t(y) * size_t(width) * PIXEL_BYTES;
        for (int32_t x = 0; x < width; ++x, in += 3, out += PIXEL_BYTES)
        {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 0xFF;
        }
    }
    return true;
}

bool CMovieFrameDecoder::DecodeJpeg(const uint8_t* data, size_t size)
{
    jpeg_decompress_struct* info = &jpeg->info;
    if (size == 0 || size > MovieClipInfo::MAX_CHUNK)
        return false;
    scratch.resize(FrameBytes());
    jpeg->warned = false;
    if (setjmp(jpeg->jump))
    {
        jpeg_abort_decompress(info);
        return false;
    }
    jpeg_mem_src(info, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK)
    {
        jpeg_abort_decompress(info);
        return false;
    }
    info->out_color_space = JCS_EXT_RGBX;
    if (info->image_width != JDIMENSION(width) || info->image_height != JDIMENSION(height))
    {
        jpeg_abort_decompress(info);
        return false;
    }
    jpeg_start_decompress(info);
    if (info->output_components != PIXEL_BYTES)
    {
        jpeg_abort_decompress(info);
        return false;
    }
    while (info->output_scanline < info->output_height)
    {
        JSAMPROW row = scratch.data() + size_t(info->output_scanline) * size_t(width) * PIXEL_BYTES;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    if (jpeg->warned)
        return false;
    pixels.swap(scratch);
    return true;
}
