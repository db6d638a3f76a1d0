// The movie player's reading of AVI files and decoding of their frames, on clips of the
// recorder's writer and of the tests' own writer, and on the damaged and foreign files
// the player must refuse with a reason (never read past what the file holds).
#include "MediaTestKit.h"
#include "RawAviWriter.h"
#include "TempDir.h"

#include "media/AVIWriter.h"
#include "media/MoviePlayerAvi.h"

#include <gtest/gtest.h>

namespace
{
// Returns an empty string on success and the reason for refusal otherwise. The source lives only
// during the call; afterwards info's frame offsets are used with the caller's own bytes.
std::string Read(const std::string& bytes, MovieClipInfo& info)
{
    CMovieMemorySource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return ReadMovieClip(source, info);
}

// A Motion JPEG clip of the recorder's writer: frame i all kColours[i], and sound.
std::string RecorderClip(int width, int height, int frames, bool sound)
{
    // Colours repeat after four frames, so frame 4 of a five-frame clip is red again.
    static const Rgb kColours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    TempDir dir;
    AVIWaveFormat wave{1, 2, 22050, 88200, 4, 16, 0};
    AVIWriter* writer = AVIWriterOpen(dir.Join("c.avi").c_str(), 10, sound ? &wave : nullptr);
    EXPECT_NE(writer, nullptr);
    const AVIBitmapInfo format = FrameFormat(width, height);
    writer->videoFormat = &format;
    EXPECT_EQ(AVIWriterSetCompression(writer, nullptr, false), AVIERR_OK);
    for (int i = 0; i < frames; ++i)
    {
        auto bits = MakeFrame(width, height, [&](int, int) { return kColours[i % 4]; });
        EXPECT_EQ(AVIWriterAddFrame(writer, bits.data()), AVIERR_OK);
    }
    if (sound)
    {
        std::string wav = CaptureWav(22050, 2, 16, CountingSamples(33075)); // 1.5 s
        EXPECT_EQ(AVIWriterAddWave(writer, wav.data(), SND_MEMORY, wav.size()), AVIERR_OK);
    }
    EXPECT_EQ(AVIWriterClose(writer), AVIERR_OK);
    return dir.ReadFile("c.avi");
}

// Overwrites four bytes in place, lowest first, so the string keeps its length and later offsets
// stay valid. The field must lie wholly inside the string.
void Set32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
} // namespace

TEST(ReadMovieClipTest, ReadsTheRecordersClipsAndThoseOfAnotherWriter)
{
    MovieClipInfo info;
    ASSERT_EQ(Read(RecorderClip(40, 30, 5, true), info), "");
    EXPECT_EQ(info.videoKind, MOVIE_VIDEO_MJPEG);
    EXPECT_EQ(info.width, 40);
    EXPECT_EQ(info.height, 30);
    EXPECT_EQ(info.frames.size(), 5u);
    EXPECT_DOUBLE_EQ(info.frameSeconds, 0.1);
    ASSERT_TRUE(info.hasSound);
    EXPECT_EQ(info.wave.samplesPerSec, 22050u);
    EXPECT_EQ(info.soundBytes, 33075u * 4);
    // 33075 * 4 = 132300 bytes of sound, cut into 88200 for the first second and 44100 for the
    // rest.
    EXPECT_EQ(info.sound.size(), 2u) << "at most a second a chunk";
    // Five frames at 0.1 s last only 0.5 s, so the clip's length has to come from the longer
    // stream.
    EXPECT_DOUBLE_EQ(info.Seconds(), 1.5) << "the sound outlasts the pictures";

    // Interleaved, with a stream name, INFO and JUNK; a sound chunk that is not whole
    // sample frames keeps only its whole ones.
    RawAviClip raw;
    raw.rate = 20;
    raw.frames = {SolidDib(32, 24, 1, 2, 3), SolidDib(32, 24, 4, 5, 6)};
    raw.sound = {std::string(402, '\0'), std::string(400, '\0')};
    // The same info is passed again, so the reader must replace what the first clip left: two
    // frames are expected, not seven.
    ASSERT_EQ(Read(WriteRawAvi(raw), info), "");
    EXPECT_EQ(info.videoKind, MOVIE_VIDEO_RGB24);
    EXPECT_FALSE(info.topDown);
    EXPECT_EQ(info.frames.size(), 2u);
    EXPECT_DOUBLE_EQ(info.frameSeconds, 0.05);
    // The first chunk's 402 bytes lose the 2 that do not fill a sample frame: 400 + 400 = 800.
    EXPECT_EQ(info.soundBytes, 800u);
}

TEST(ReadMovieClipTest, RefusesDamagedAndForeignFilesWithTheReason)
{
    RawAviClip base;
    base.frames = {SolidDib(32, 24, 9, 9, 9)};
    base.sound = {std::string(400, '\0')};
    const std::string good = WriteRawAvi(base);
    // The 8 bytes added skip the chunk's name and length, so offsets count from its first field.
    // In strf, 4 is the width, 8 the height, 14 the bit count and 16 the compression; in strh, 0
    // is the type and 24 the rate.
    const size_t strf = good.find("strf") + 8; // the video format
    const size_t strh = good.find("strh") + 8;
    const size_t frame = good.find("00db");

    struct Case
    {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"empty", "", "not an AVI file"},
        {"a WAV file", "RIFF\x04\0\0\0WAVE", "not an AVI file"},
        {"cut in half", good.substr(0, good.size() / 2), "cut short"},
    };
    // Applies one change to a copy of the good file and adds it as a case, so each case differs
    // from a readable clip in a single respect. The parameter is auto because each lambda has its
    // own type.
    auto with = [&](const char* what, const char* reason, auto change)
    {
        std::string b = good;
        change(b);
        cases.push_back({what, b, reason});
    };
    with("a frame chunk larger than its list", "runs past its list",
         [&](std::string& b) { Set32(b, frame + 4, 0x7FFFFFF0u); });
    with("a frame wider than any window", "frame size",
         [&](std::string& b) { Set32(b, strf + 4, 100000); });
    with("no height", "frame size", [&](std::string& b) { Set32(b, strf + 8, 0); });
    with("another codec", "neither Motion JPEG",
         [&](std::string& b) { Set32(b, strf + 16, AVIFourCC('X', 'V', 'I', 'D')); });
    with("16-bit pixels", "neither Motion JPEG", [&](std::string& b) { b[strf + 14] = 16; });
    with("no video stream", "no video stream", [&](std::string& b) { b.replace(strh, 4, "txts"); });
    // The frame rate is stated twice, in the stream header and as microseconds per frame in avih,
    // so both are cleared.
    with("no frame rate", "frame rate",
         [&](std::string& b)
         {
             Set32(b, strh + 24, 0);
             Set32(b, good.find("avih") + 8, 0);
         });
    // The digits of a chunk name are its stream number; as 99db the only frame no longer belongs
    // to the video stream.
    with("no frames", "no frames", [&](std::string& b) { b.replace(frame, 4, "99db"); });
    // The RIFF size leaves out its own 8-byte header, so storing the full file length claims 8
    // bytes more than there are.
    with("a RIFF size past the file", "cut short",
         [&](std::string& b) { Set32(b, 4, uint32_t(b.size())); });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MovieClipInfo info;
        const std::string error = Read(c.bytes, info);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(info.frames.empty());
    }
}

TEST(CMovieFrameDecoderTest, DecodesWholeFramesAndKeepsTheLastOnAnythingElse)
{
    MovieClipInfo info;
    const std::string file = RecorderClip(40, 30, 2, false);
    ASSERT_EQ(Read(file, info), "");
    // Cuts frame i out of the file by the offset and size the reader recorded, which count from
    // the start of the file.
    auto chunk = [&](size_t i)
    { return file.substr(size_t(info.frames[i].offset), info.frames[i].size); };
    auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };

    CMovieFrameDecoder decoder;
    decoder.SetFormat(MOVIE_VIDEO_MJPEG, 40, 30, false);
    const std::string red = chunk(0), green = chunk(1);
    ASSERT_TRUE(decoder.Decode(bytes(red), red.size()));
    EXPECT_TRUE(Near(decoder.Pixels(), {255, 0, 0}, 8));
    EXPECT_LE(decoder.DecodedBytes(), 2 * decoder.FrameBytes());

    // The second half is overwritten except for the last two bytes, where a JPEG has its end
    // marker, so the damage lies in the data. The cut copy tests the opposite: sound data that
    // simply stops.
    std::string spoilt = green;
    for (size_t i = spoilt.size() / 2; i < spoilt.size() - 2; ++i)
        spoilt[i] = char(0xFF);
    const std::string cut = green.substr(0, green.size() / 2);
    for (const std::string& bad : {spoilt, cut})
    {
        EXPECT_FALSE(decoder.Decode(bytes(bad), bad.size()));
        // Both bad frames come from the green picture, so a partly decoded one that reached the
        // output could not pass as red.
        EXPECT_TRUE(Near(decoder.Pixels(), {255, 0, 0}, 8)) << "the last good frame stays";
    }
    EXPECT_FALSE(decoder.Decode(bytes(red), 0));

    // A whole JPEG of another size is no frame of this clip.
    CMovieFrameDecoder other;
    other.SetFormat(MOVIE_VIDEO_MJPEG, 20, 30, false);
    EXPECT_FALSE(other.Decode(bytes(green), green.size()));

    // Uncompressed: BGR rows padded to 4, bottom-up, come out RGBX top-down; a short frame
    // is refused.
    CMovieFrameDecoder raw;
    raw.SetFormat(MOVIE_VIDEO_RGB24, 3, 2, false);
    // Three BGR pixels take 9 bytes, padded to 12. The first row in memory is the bottom one, so
    // the output starts with the second: its first pixel 11, 12, 13 becomes 13, 12, 11, 255.
    const uint8_t dib[24] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0,
                             11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
    ASSERT_TRUE(raw.Decode(dib, sizeof(dib)));
    const uint8_t top[] = {13, 12, 11, 255, 16, 15, 14, 255, 19, 18, 17, 255};
    EXPECT_EQ(std::vector<uint8_t>(raw.Pixels(), raw.Pixels() + 12),
              std::vector<uint8_t>(top, top + 12));
    // One byte short of the 24 that two padded rows need.
    EXPECT_FALSE(raw.Decode(dib, 23));
}
