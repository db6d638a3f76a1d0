// The AVI writer against the tests' own RIFF reader: every header field, frames that
// decode back to what was drawn, the sound stream made from a capture-layout WAV, and
// each error path with its result code.
#include "AviReader.h"
#include "CaptureConsole.h"
#include "MediaTestKit.h"
#include "TempDir.h"

#include "media/AVIWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace
{
// Entry i of both arrays colours frame i. The two colours differ at each index and no two pairs
// are alike, so neither a flipped frame nor two swapped frames can pass the pixel check.
const Rgb kTop[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 128, 128}};
const Rgb kBottom[] = {{255, 255, 0}, {0, 0, 0}, {255, 255, 255}, {0, 255, 255}};

// Googletest builds a new fixture object for each test, so the captured console, the log and the
// folder are not shared between tests.
struct WriterTest : ::testing::Test
{
    CaptureConsole console;
    CaptureLog log;
    TempDir dir;

    std::string Path(const char* name) const { return dir.Join(name); }
    // Parses a finished file from the test's folder. The check is an EXPECT because ASSERT works
    // only in functions that return void; after a parse error the caller still gets whatever avi
    // holds, so callers check sizes before they index.
    AviFile Read(const char* name)
    {
        AviFile avi;
        std::string error = ReadAvi(dir.ReadFile(name), avi);
        EXPECT_EQ(error, "") << name;
        return avi;
    }
    // Counts lines, not occurrences: a line that holds the text twice adds one.
    int LogCount(const std::string& text) const
    {
        return int(std::count_if(log.lines.begin(), log.lines.end(),
                                 [&](const std::string& l)
                                 { return l.find(text) != std::string::npos; }));
    }
};

using AVIWriterAddFrameTest = WriterTest;
using AVIWriterAddWaveTest = WriterTest;
using AVIWriterErrorTest = WriterTest;

// Builds the 40-byte BITMAPINFOHEADER that the stream's format chunk must equal byte for byte. The
// positive height means rows stored bottom-up, the two 10000s are pixels per metre and the last
// two zeros are the palette counts.
std::string FormatBytes(const AVIBitmapInfo& f, uint32_t compression)
{
    std::string s;
    Put32(s, 40);
    Put32(s, uint32_t(f.width));
    Put32(s, uint32_t(f.height));
    Put16(s, 1);
    Put16(s, 24);
    Put32(s, compression);
    Put32(s, f.sizeImage);
    Put32(s, 10000);
    Put32(s, 10000);
    Put32(s, 0);
    Put32(s, 0);
    return s;
}
} // namespace

TEST_F(AVIWriterAddFrameTest, MotionJpegFramesDecodeToWhatWasDrawn)
{
    // 34 pixels: rows of 102 bytes padded to 104. Each frame has its own colour over the
    // top half and another below, so a frame written upside down shows.
    const int W = 34, H = 32;
    const AVIBitmapInfo format = FrameFormat(W, H);
    AVIWriter* writer = AVIWriterOpen(Path("a.avi").c_str(), 25, nullptr);
    ASSERT_NE(writer, nullptr);
    // The writer holds a pointer here, so the format has to outlive its use by the writer; a
    // temporary would dangle.
    writer->videoFormat = &format;
    // Null options select Motion JPEG, which the MJPG handler and the 00dc chunk names confirm
    // further down.
    ASSERT_EQ(AVIWriterSetCompression(writer, nullptr, false), AVIERR_OK);
    for (int i = 0; i < 4; ++i)
    {
        auto bits = MakeFrame(W, H, [&](int, int y) { return y < H / 2 ? kTop[i] : kBottom[i]; });
        ASSERT_EQ(AVIWriterAddFrame(writer, bits.data()), AVIERR_OK);
    }
    EXPECT_FALSE(dir.Exists("a.avi")) << "the file appears only when it is whole";
    ASSERT_EQ(AVIWriterClose(writer), AVIERR_OK);
    EXPECT_FALSE(dir.Exists("a.avi.tmp"));

    AviFile avi = Read("a.avi");
    const std::vector<std::string> frames = avi.Chunks("00dc");
    ASSERT_EQ(frames.size(), 4u);
    // Chunk sizes depend on the JPEG encoder, so the expected figures come from the file itself:
    // the largest frame times 25 frames a second is the peak byte rate.
    uint32_t largest = 0;
    for (const std::string& f : frames)
        largest = std::max(largest, uint32_t(f.size()));
    EXPECT_EQ(avi.microSecPerFrame, 40000u);
    EXPECT_EQ(avi.maxBytesPerSec, largest * 25);
    EXPECT_EQ(avi.flags, AVIF_HASINDEX);
    EXPECT_EQ(avi.totalFrames, 4u);
    EXPECT_EQ(avi.initialFrames, 0u);
    EXPECT_EQ(avi.streams, 1u);
    EXPECT_EQ(avi.suggestedBufferSize, largest);
    EXPECT_EQ(avi.width, uint32_t(W));
    EXPECT_EQ(avi.height, uint32_t(H));

    ASSERT_EQ(avi.strl.size(), 1u);
    const AviStream& s = avi.strl[0];
    EXPECT_EQ(s.type, "vids");
    EXPECT_EQ(s.handler, "MJPG");
    EXPECT_EQ(s.flags, 0u);
    EXPECT_EQ(s.scale, 1u);
    EXPECT_EQ(s.rate, 25u);
    EXPECT_EQ(s.start, 0u);
    EXPECT_EQ(s.length, 4u);
    // Unlike the main header, the stream header asks for room for an uncompressed frame: 104 bytes
    // a row times 32 rows is 3328, however small the JPEGs came out.
    EXPECT_EQ(s.suggestedBufferSize, 104u * H);
    EXPECT_EQ(s.sampleSize, 0u);
    EXPECT_EQ(std::vector<int>(s.frame, s.frame + 4), (std::vector<int>{0, 0, W, H}));
    EXPECT_EQ(s.format, FormatBytes(format, AVI_HANDLER_MJPG));

    // A JPEG decodes without its neighbours, so each index entry has to be marked as a key frame.
    for (const auto& e : avi.idx1)
        EXPECT_EQ(e.flags, AVIIF_KEYFRAME);
    for (int i = 0; i < 4; ++i)
    {
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(DecodeJpeg(frames[size_t(i)], w, h, rgb)) << "frame " << i;
        ASSERT_EQ(w, W);
        ASSERT_EQ(h, H);
        // Away from the edge between the halves, where JPEG blurs.
        for (int y : {2, 8, 12, 20, 26, 29})
            for (int x : {1, 16, 32})
            {
                // The decoded picture has its top row first, 3 bytes a pixel and no row padding:
                // pixel (16, 20) starts at byte (20 * 34 + 16) * 3 = 2088.
                const Rgb want = y < H / 2 ? kTop[i] : kBottom[i];
                ASSERT_TRUE(Near(&rgb[size_t(y * W + x) * 3], want, 8))
                    << "frame " << i << " at " << x << "," << y;
            }
    }
}

TEST_F(AVIWriterAddFrameTest, UncompressedFramesKeepTheirBytes)
{
    // Both handlers must give the same result: a zero handler in the stream header and AVI_BI_RGB
    // in the format. Both rounds write raw.avi, so the second also shows that Close replaces a
    // finished file already there.
    for (uint32_t handler : {0u, AVI_HANDLER_DIB})
    {
        SCOPED_TRACE(handler);
        // Five pixels take 15 bytes, padded to 16, so a frame is 48 bytes and the padding takes
        // part in the byte comparison below.
        const AVIBitmapInfo format = FrameFormat(5, 3);
        AVIWriter* writer = AVIWriterOpen(Path("raw.avi").c_str(), 10, nullptr);
        ASSERT_NE(writer, nullptr);
        writer->videoFormat = &format;
        AVICompressOptions options;
        options.handler = handler;
        ASSERT_EQ(AVIWriterSetCompression(writer, &options, false), AVIERR_OK);
        auto a = MakeFrame(5, 3, [](int x, int y) { return Rgb{uint8_t(x), uint8_t(y), 7}; });
        auto b = MakeFrame(5, 3, [](int x, int y) { return Rgb{9, uint8_t(x * y), 200}; });
        ASSERT_EQ(AVIWriterAddFrame(writer, a.data()), AVIERR_OK);
        ASSERT_EQ(AVIWriterAddFrame(writer, b.data()), AVIERR_OK);
        ASSERT_EQ(AVIWriterClose(writer), AVIERR_OK);

        AviFile avi = Read("raw.avi");
        ASSERT_EQ(avi.strl.size(), 1u);
        EXPECT_EQ(avi.strl[0].handler, std::string(4, '\0'));
        EXPECT_EQ(avi.strl[0].format, FormatBytes(format, AVI_BI_RGB));
        EXPECT_EQ(avi.strl[0].length, 2u);
        // Uncompressed frames go into 00db chunks and compressed ones into 00dc, so the lookup
        // checks the chunk name as well.
        const std::vector<std::string> frames = avi.Chunks("00db");
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0], std::string(a.begin(), a.end()));
        EXPECT_EQ(frames[1], std::string(b.begin(), b.end()));
    }
}

TEST_F(AVIWriterAddWaveTest, CaptureWaveBecomesTheSoundStreamAfterTheFrames)
{
    const AVIBitmapInfo format = FrameFormat(16, 16);
    AVIWriter* writer = AVIWriterOpen(Path("s.avi").c_str(), 30, nullptr);
    ASSERT_NE(writer, nullptr);
    writer->videoFormat = &format;
    auto bits = MakeFrame(16, 16, [](int, int) { return Rgb{10, 20, 30}; });
    // No SetCompression call comes first: the writer then settles the codec itself, and the frames
    // are later found as 00dc, the compressed kind.
    ASSERT_EQ(AVIWriterAddFrame(writer, bits.data()), AVIERR_OK);
    ASSERT_EQ(AVIWriterAddFrame(writer, bits.data()), AVIERR_OK);

    // 1.5 s at 8000 Hz from a file, then 500 frames more from memory.
    const std::string first = CountingSamples(12000);
    // The second run counts on from where the first ended, so a lost, repeated or swapped piece
    // shows once the chunks are joined.
    const std::string second = CountingSamples(500, 12000);
    dir.WriteFile("s.wav", CaptureWav(8000, 2, 16, first));
    ASSERT_EQ(AVIWriterAddWave(writer, Path("s.wav").c_str(), SND_FILENAME), AVIERR_OK);
    // A memory image is passed with its length, which a file name does not need. Both calls append
    // to the same stream, so the sample count reaches 12000 + 500.
    const std::string image = CaptureWav(8000, 2, 16, second);
    ASSERT_EQ(AVIWriterAddWave(writer, image.data(), SND_MEMORY, image.size()), AVIERR_OK);
    EXPECT_EQ(writer->samplesWritten, 12500);
    ASSERT_EQ(AVIWriterClose(writer), AVIERR_OK);

    AviFile avi = Read("s.avi");
    EXPECT_EQ(avi.streams, 2u);
    EXPECT_EQ(avi.totalFrames, 2u);
    ASSERT_EQ(avi.strl.size(), 2u);
    const AviStream& a = avi.strl[1];
    EXPECT_EQ(a.type, "auds");
    EXPECT_EQ(a.handler, std::string(4, '\0'));
    // Scale is the block align and rate the bytes per second; 32000 / 4 gives the 8000 sample
    // frames a second.
    EXPECT_EQ(a.scale, 4u);
    EXPECT_EQ(a.rate, 32000u);
    // Sample frames: the data length over the block align.
    EXPECT_EQ(a.length, 12500u);
    EXPECT_EQ(a.quality, 0xFFFFFFFFu);
    EXPECT_EQ(a.sampleSize, 4u);
    EXPECT_EQ(a.suggestedBufferSize, 32000u);
    // The expected format is an 18-byte WAVEFORMATEX: PCM, 2 channels, 8000 Hz, 8000 * 4 bytes a
    // second, block align 4, 16 bits and an extra size of 0.
    std::string wfx;
    for (uint32_t v : {1u, 2u})
        Put16(wfx, v);
    Put32(wfx, 8000);
    Put32(wfx, 32000);
    Put16(wfx, 4);
    Put16(wfx, 16);
    Put16(wfx, 0);
    EXPECT_EQ(a.format, wfx);
    // 12500 sample frames of 4 bytes are 50000 bytes, so at least two chunks are needed. Only the
    // cap and the joined content are fixed here, not where the cuts fall.
    const std::vector<std::string> sound = avi.Chunks("01wb");
    std::string all;
    for (const std::string& chunk : sound)
    {
        EXPECT_LE(chunk.size(), 32000u) << "a second of sound at most a chunk";
        all += chunk;
    }
    EXPECT_EQ(all, first + second);
    EXPECT_EQ(avi.Chunks("00dc").size(), 2u);
    // Both frames were made from the same bits, so the first chunk can stand for the largest one.
    EXPECT_EQ(avi.maxBytesPerSec, uint32_t(avi.Chunks("00dc")[0].size()) * 30 + 32000);

    // Without video the sound is stream 0.
    writer = AVIWriterOpen(Path("o.avi").c_str(), 30, nullptr);
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(AVIWriterAddWave(writer, image.data(), SND_MEMORY, image.size()), AVIERR_OK);
    ASSERT_EQ(AVIWriterClose(writer), AVIERR_OK);
    AviFile only = Read("o.avi");
    EXPECT_EQ(only.streams, 1u);
    EXPECT_EQ(only.width, 0u);
    EXPECT_EQ(only.Chunks("00wb"), std::vector<std::string>{second});
}

TEST_F(AVIWriterAddWaveTest, BadImagesFailWithTheirCodes)
{
    // In the capture layout the format fields start at byte 20 and take 18 bytes, the data length
    // is at 42 and the samples start at 46. A hundred sample frames make 400 bytes, so a length of
    // 401 is the first one too large.
    const std::string good = CaptureWav(8000, 2, 16, CountingSamples(100));
    // Copies the good image and overwrites some bytes at the given offset, lowest byte first. For
    // example, patched(32, 2, 2) sets the block align to 2, where two 16-bit channels need 4.
    auto patched = [&](size_t at, uint32_t value, int bytes)
    {
        std::string s = good;
        for (int i = 0; i < bytes; ++i)
            s[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
        return s;
    };
    // A well-formed WAV that is refused all the same: its format chunk has 16 bytes instead of 18,
    // which moves the samples to byte 44. The substr call takes the format fields without the
    // extra size.
    std::string canonical = "RIFF";
    Put32(canonical, 36 + 400);
    canonical += "WAVEfmt ";
    Put32(canonical, 16);
    canonical += good.substr(20, 16) + "data";
    Put32(canonical, 400);
    canonical += CountingSamples(100);

    struct Case
    {
        const char* what;
        std::string image;
        bool otherStreamFormat;
    };
    // The length 0xFFFFFFF0 tests the arithmetic: added to the 46 header bytes in 32 bits it wraps
    // round to 30, which would seem to fit the image.
    const Case cases[] = {
        {"short header", good.substr(0, 45), false},
        {"empty image", std::string(), false},
        {"data length beyond the image", patched(42, 401, 4), false},
        {"data length far beyond the image", patched(42, 0xFFFFFFF0u, 4), false},
        {"the 44-byte layout of ordinary WAV files", canonical, false},
        {"not PCM", patched(20, 3, 2), false},
        {"block align 0", patched(32, 0, 2), false},
        {"block align against the channels", patched(32, 2, 2), false},
        {"no channels", patched(22, 0, 2), false},
        {"not a RIFF", patched(0, 0x58464952, 4), false},
        {"a format that differs from the stream's", good, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // This format is consistent in itself (22050 * 2 = 44100), so only its difference from the
        // image can cause the refusal.
        AVIWaveFormat streamFormat{1, 1, 22050, 44100, 2, 16, 0};
        AVIWriter* writer =
            AVIWriterOpen(Path("w.avi").c_str(), 30, c.otherStreamFormat ? &streamFormat : nullptr);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(AVIWriterAddWave(writer, c.image.data(), SND_MEMORY, c.image.size()),
                  AVIERR_BADFORMAT);
        // Nothing was written: the writer goes on.
        EXPECT_EQ(writer->errorFlag, 0);
        // In the remaining case the good image is the one refused, so it cannot show that the
        // writer goes on.
        if (!c.otherStreamFormat)
        {
            EXPECT_EQ(AVIWriterAddWave(writer, good.data(), SND_MEMORY, good.size()), AVIERR_OK);
        }
        ASSERT_EQ(AVIWriterClose(writer), AVIERR_OK);
        AviFile avi = Read("w.avi");
        // A format given to AVIWriterOpen makes no stream by itself; only accepted sound does.
        EXPECT_EQ(avi.streams, c.otherStreamFormat ? 0u : 1u);
    }

    AVIWriter* writer = AVIWriterOpen(Path("w.avi").c_str(), 30, nullptr);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(AVIWriterAddWave(nullptr, good.data(), SND_MEMORY, good.size()), AVIERR_BADHANDLE);
    // The flags must name exactly one source. These argument errors leave errorFlag clear, so they
    // are tested before the missing file, which sets it and makes the next call fail whatever its
    // arguments.
    for (uint32_t flags : {0u, 1u, uint32_t(SND_MEMORY | SND_FILENAME)})
        EXPECT_EQ(AVIWriterAddWave(writer, good.data(), flags, good.size()), AVIERR_BADFLAGS);
    EXPECT_EQ(AVIWriterAddWave(writer, nullptr, SND_MEMORY, 100), AVIERR_BADPARAM);
    EXPECT_EQ(writer->errorFlag, 0);
    EXPECT_EQ(AVIWriterAddWave(writer, Path("missing.wav").c_str(), SND_FILENAME), AVIERR_FILEOPEN);
    EXPECT_EQ(writer->errorFlag, 1);
    EXPECT_EQ(AVIWriterAddWave(writer, good.data(), SND_MEMORY, good.size()), AVIERR_ERROR);
    EXPECT_EQ(AVIWriterClose(writer), AVIERR_OK);
    EXPECT_EQ(Read("w.avi").streams, 0u);
}

TEST_F(AVIWriterErrorTest, EachCallReturnsItsCode)
{
    const AVIBitmapInfo format = FrameFormat(8, 8);
    auto bits = MakeFrame(8, 8, [](int, int) { return Rgb{1, 2, 3}; });

    EXPECT_EQ(AVIWriterOpen(Path("x.avi").c_str(), 0, nullptr), nullptr);
    EXPECT_EQ(AVIWriterOpen(Path("no/such/folder/x.avi").c_str(), 30, nullptr), nullptr);
    EXPECT_EQ(AVIWriterOpen(nullptr, 30, nullptr), nullptr);
    EXPECT_EQ(AVIWriterSetCompression(nullptr, nullptr, false), AVIERR_BADHANDLE);
    EXPECT_EQ(AVIWriterAddFrame(nullptr, bits.data()), AVIERR_BADHANDLE);
    EXPECT_EQ(AVIWriterClose(nullptr), AVIERR_BADHANDLE);

    // The codec is fixed once.
    AVIWriter* writer = AVIWriterOpen(Path("x.avi").c_str(), 30, nullptr);
    ASSERT_NE(writer, nullptr);
    writer->videoFormat = &format;
    // A null frame is refused without fixing the codec or setting the error flag, or the
    // SetCompression call after it could not succeed.
    EXPECT_EQ(AVIWriterAddFrame(writer, nullptr), AVIERR_BADPARAM);
    EXPECT_EQ(AVIWriterSetCompression(writer, nullptr, false), AVIERR_OK);
    EXPECT_EQ(AVIWriterSetCompression(writer, nullptr, false), AVIERR_COMPRESSOR);
    EXPECT_EQ(AVIWriterAddFrame(writer, bits.data()), AVIERR_OK);
    EXPECT_EQ(AVIWriterClose(writer), AVIERR_OK);

    // A codec nobody offers sets the error flag: the file stays without frames.
    writer = AVIWriterOpen(Path("y.avi").c_str(), 30, nullptr);
    ASSERT_NE(writer, nullptr);
    writer->videoFormat = &format;
    AVICompressOptions other;
    other.handler = AVIFourCC('x', 'v', 'i', 'd');
    // The code is the same as for a second SetCompression call, but that one left the writer able
    // to take frames and this one does not.
    EXPECT_EQ(AVIWriterSetCompression(writer, &other, false), AVIERR_COMPRESSOR);
    EXPECT_EQ(writer->errorFlag, 1);
    EXPECT_EQ(AVIWriterAddFrame(writer, bits.data()), AVIERR_ERROR);
    EXPECT_EQ(AVIWriterSetCompression(writer, nullptr, false), AVIERR_ERROR);
    EXPECT_EQ(AVIWriterClose(writer), AVIERR_OK);
    EXPECT_EQ(Read("y.avi").totalFrames, 0u);

    // Without a usable video format no stream is made.
    AVIBitmapInfo odd = FrameFormat(8, 8);
    odd.bitCount = 32;
    // The casts give both list elements one type; a bare nullptr beside a pointer would keep the
    // list from being deduced.
    for (const AVIBitmapInfo* f :
         {static_cast<const AVIBitmapInfo*>(nullptr), static_cast<const AVIBitmapInfo*>(&odd)})
    {
        writer = AVIWriterOpen(Path("z.avi").c_str(), 30, nullptr);
        ASSERT_NE(writer, nullptr);
        writer->videoFormat = f;
        // Only the first call names the reason. It also sets the writer's error state, so the
        // second returns the general code.
        EXPECT_EQ(AVIWriterAddFrame(writer, bits.data()), AVIERR_BADFORMAT);
        EXPECT_EQ(AVIWriterAddFrame(writer, bits.data()), AVIERR_ERROR);
        EXPECT_EQ(AVIWriterClose(writer), AVIERR_OK);
        EXPECT_EQ(Read("z.avi").streams, 0u);
    }
}

TEST_F(AVIWriterErrorTest, SizeLimitStopsTheRecordingAndTheFileStaysWhole)
{
    // Three 16x16 uncompressed frames of 768 bytes fit, with the header (334 bytes) and
    // the index, exactly; the fourth would pass the limit.
    const AVIBitmapInfo format = FrameFormat(16, 16);
    auto bits = MakeFrame(16, 16, [](int x, int y) { return Rgb{uint8_t(x), uint8_t(y), 0}; });
    AVIWriter* writer = AVIWriterOpen(Path("big.avi").c_str(), 30, nullptr);
    ASSERT_NE(writer, nullptr);
    writer->videoFormat = &format;
    // The sum is the header, three chunks of 8 + 768 bytes, the index's own 8-byte header and 16
    // bytes for each entry: 2718. A fourth frame would need 776 + 16 bytes more.
    writer->sizeLimit = 334 + 3 * (8 + 768) + 8 + 3 * 16;
    AVICompressOptions raw;
    ASSERT_EQ(AVIWriterSetCompression(writer, &raw, false), AVIERR_OK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(AVIWriterAddFrame(writer, bits.data()), AVIERR_OK);
    EXPECT_EQ(AVIWriterAddFrame(writer, bits.data()), AVIERR_ERROR);
    EXPECT_EQ(AVIWriterAddFrame(writer, bits.data()), AVIERR_ERROR);
    const std::string wav = CaptureWav(8000, 2, 16, CountingSamples(10));
    EXPECT_EQ(AVIWriterAddWave(writer, wav.data(), SND_MEMORY, wav.size()), AVIERR_ERROR);
    // Three calls have failed by now, but the limit is logged once, when it is first met.
    EXPECT_EQ(LogCount("size limit"), 1);
    ASSERT_EQ(AVIWriterClose(writer), AVIERR_OK);

    const std::string bytes = dir.ReadFile("big.avi");
    // The size equals the limit, so a file may fill it to the last byte, and room for the index
    // must be counted before a frame is accepted.
    EXPECT_EQ(bytes.size(), size_t(334 + 3 * (8 + 768) + 8 + 3 * 16));
    AviFile avi = Read("big.avi");
    EXPECT_EQ(avi.totalFrames, 3u);
    EXPECT_EQ(avi.Chunks("00db").size(), 3u);
}

TEST_F(AVIWriterErrorTest, CloseThatCannotPutTheFileInPlaceFailsAndLeavesNothing)
{
    // A folder of the file's name: the finished file cannot be renamed over it.
    std::filesystem::create_directory(Path("taken.avi"));
    // Opening succeeds because the writer works under the .tmp name; the folder gets in the way
    // only when Close renames.
    AVIWriter* writer = AVIWriterOpen(Path("taken.avi").c_str(), 30, nullptr);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(AVIWriterClose(writer), AVIERR_ERROR);
    EXPECT_FALSE(dir.Exists("taken.avi.tmp"));
    EXPECT_TRUE(std::filesystem::is_directory(Path("taken.avi")));
    EXPECT_NE(console.text.find("could not write"), std::string::npos) << console.text;
}

TEST_F(AVIWriterErrorTest, FullDiskStopsTheWritesAndKeepsTheOlderFile)
{
    // The file is written under its temporary name, here a device that is always full.
    dir.WriteFile("full.avi", "an older recording");
    // Opening the temporary name follows the link, so the data goes to /dev/full, a Linux device
    // on which writes fail for lack of space.
    std::filesystem::create_symlink("/dev/full", Path("full.avi.tmp"));
    const AVIBitmapInfo format = FrameFormat(32, 32);
    auto bits = MakeFrame(32, 32, [](int x, int y) { return Rgb{uint8_t(x), uint8_t(y), 0}; });
    AVIWriter* writer = AVIWriterOpen(Path("full.avi").c_str(), 30, nullptr);
    ASSERT_NE(writer, nullptr);
    writer->videoFormat = &format;
    AVICompressOptions raw;
    ASSERT_EQ(AVIWriterSetCompression(writer, &raw, false), AVIERR_OK);
    int result = AVIERR_OK;
    int written = 0;
    // Once the file's buffer must go to the device, the write fails.
    while (written < 1000 && (result = AVIWriterAddFrame(writer, bits.data())) == AVIERR_OK)
        ++written;
    EXPECT_EQ(result, AVIERR_ERROR);
    EXPECT_LT(written, 1000);
    EXPECT_EQ(writer->errorFlag, 1);
    EXPECT_EQ(AVIWriterAddFrame(writer, bits.data()), AVIERR_ERROR);
    // After the size limit Close succeeded because the file was whole; here data was lost, so it
    // fails and full.avi is not replaced.
    EXPECT_EQ(AVIWriterClose(writer), AVIERR_ERROR);
    EXPECT_EQ(dir.ReadFile("full.avi"), "an older recording");
    // Asks about the link itself, since exists() would follow it to the device.
    EXPECT_FALSE(std::filesystem::is_symlink(Path("full.avi.tmp")));
    EXPECT_NE(console.text.find("could not write"), std::string::npos);
}
