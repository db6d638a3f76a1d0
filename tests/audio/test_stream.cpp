// The stream reader: the one WAV layout it accepts, reads through its block list, Ogg
// Vorbis decoding, and the files it must refuse with a message.
#include "AudioTestKit.h"

#include "audio/AudioStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
// Takes s by value, so the caller's good image stays intact for the next case. No length field is
// adjusted: a case that needs a matching size sets it with SetU32.
std::string Insert(std::string s, size_t at, const std::string& bytes)
{
    return s.insert(at, bytes);
}

// Overwrites four bytes in place, lowest byte first as RIFF stores numbers: 18 at offset 16
// becomes 12 00 00 00 in hex. The string must already reach at + 4.
std::string SetU32(std::string s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    return s;
}

// gtest builds a new fixture for each test, so captured text and files do not carry over between
// tests. Within one test they do, which is why the case loops clear the console text.
struct StreamTest : ::testing::Test
{
    CaptureConsole console;
    CaptureLog log;
    TempDir dir;

    // Writes the bytes before returning the path, so the result can go straight to Open. Loops
    // that reuse a name, such as case.wav, count on the new bytes replacing the old ones.
    std::string Path(const std::string& name, const std::string& bytes)
    {
        dir.WriteFile(name, bytes);
        return dir.EngineJoin(name);
    }
};
} // namespace

TEST_F(StreamTest, AcceptsOnlyTheCanonicalWavLayout)
{
    const std::string samples = ToneSamples(22050, 1, 0.1f, 440.0f, 0.5f);
    const std::string good = MakeWav(22050, 1, 16, samples);
    struct Case
    {
        const char* what;
        std::string bytes;
        bool opens;
        const char* message;
    };
    // Offsets follow the 44-byte header: fmt size at 16, format tag at 20, channels at 22, data id
    // at 36, data length at 40. The LIST bytes need their explicit count of 12, because a plain
    // literal would end at its first zero. Writing 1 as 32 bits at 20 sets tag 1 and channels 0
    // together. The length 0xFFFFFFF0 probes overflow: adding the 44 header bytes in 32 bits wraps
    // to 28, which would seem to fit.
    const Case cases[] = {
        {"canonical", good, true, nullptr},
        {"8-bit stereo", MakeWav(11025, 2, 8, std::string(400, '\x80')), true, nullptr},
        {"LIST chunk before data", Insert(good, 36, std::string("LIST\x04\x00\x00\x00info", 12)),
         false, "must follow a 16-byte fmt"},
        {"18-byte fmt chunk", SetU32(Insert(good, 36, std::string(2, '\0')), 16, 18), false,
         "must follow a 16-byte fmt"},
        {"not RIFF", "RIFX" + good.substr(4), false, "not a RIFF WAVE"},
        {"not WAVE", good.substr(0, 8) + "AVI " + good.substr(12), false, "not a RIFF WAVE"},
        {"truncated header", good.substr(0, 30), false, "too short"},
        {"data longer than the file", SetU32(good, 40, uint32_t(samples.size() + 1)), false,
         "exceeds the file"},
        {"data length far beyond the file", SetU32(good, 40, 0xFFFFFFF0u), false,
         "exceeds the file"},
        {"no channels", SetU32(good, 20, 0x00000001u), false, "bad format"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cleared so that a message found below comes from this case and not from an earlier one.
        console.text.clear();
        CAudioStream stream;
        EXPECT_EQ(stream.Open(Path("case.wav", c.bytes).c_str()), c.opens);
        if (c.message)
        {
            EXPECT_NE(console.text.find(c.message), std::string::npos) << console.text;
        }
        EXPECT_EQ(stream.IsOpen(), c.opens);
    }

    // The loop checks just acceptance; here the fields parsed from a good header are compared with
    // the values given to MakeWav.
    CAudioStream stream;
    ASSERT_TRUE(stream.Open(Path("good.wav", good).c_str()));
    EXPECT_EQ(stream.GetKind(), CAudioStream::KIND_WAV);
    EXPECT_EQ(stream.GetChannels(), 1);
    EXPECT_EQ(stream.GetSampleRate(), 22050);
    EXPECT_EQ(stream.GetBytesPerSample(), 2);
    EXPECT_EQ(stream.GetDataLength(), samples.size());
}

TEST_F(StreamTest, BlockReadsReturnTheDataInOrderAndStopAtTheDataChunk)
{
    // Three and a half blocks of counting bytes, then a trailing chunk that is not data.
    std::string samples;
    // 7 * 256 is a multiple of 256, so i * 7 alone would repeat every 256 bytes. The i / 256 term
    // shifts each run by one: byte 0 is 0 and byte 256 is 1, so a read displaced by 256 bytes
    // shows.
    for (int i = 0; i < 3 * CAudioStream::BLOCK_SIZE + 30000; ++i)
        samples.push_back(char(i * 7 + i / 256));
    // Sixteen-bit stereo makes a frame 4 bytes. A reader that ran on to the end of the file would
    // return the 10 trailing bytes as well.
    const std::string path = Path("count.wav", MakeWav(8000, 2, 16, samples) + "LIST junk!");

    CAudioStream stream;
    ASSERT_TRUE(stream.Open(path.c_str()));
    std::string read;
    for (;;)
    {
        uint8_t* out = nullptr;
        // The request is in frames but the result is in bytes, so a full read gives 7001 * 4 =
        // 28004.
        uint32_t n = stream.Read(&out, 7001); // an odd frame count straddles the blocks
        // Read hands over an array that the caller must free with delete[]. Taking ownership
        // before the test for 0 covers the last pass too.
        std::unique_ptr<uint8_t[]> owned(out);
        if (n == 0)
            break;
        EXPECT_LE(n, 7001u * 4);
        read.append(reinterpret_cast<char*>(out), n);
    }
    EXPECT_EQ(read.size(), samples.size());
    // Compared inside EXPECT_TRUE, so a mismatch does not print both long binary strings.
    EXPECT_TRUE(read == samples);

    // The whole chunk at once, again after a rewind.
    ASSERT_TRUE(stream.Rewind());
    uint8_t* all = nullptr;
    uint32_t n = stream.Read(&all, CAudioStream::ALL_FRAMES);
    std::unique_ptr<uint8_t[]> owned(all);
    // Must stop the test on a mismatch, since memcmp reads n bytes from both sides.
    ASSERT_EQ(n, samples.size());
    EXPECT_EQ(std::memcmp(all, samples.data(), n), 0);
}

TEST_F(StreamTest, DecodesOggVorbisWholeOrInPieces)
{
    const std::string path = Path("tone.ogg", FixtureBytes("stereo_1s.ogg"));
    CAudioStream stream;
    ASSERT_TRUE(stream.Open(path.c_str()));
    EXPECT_EQ(stream.GetKind(), CAudioStream::KIND_OGG);
    EXPECT_EQ(stream.GetChannels(), 2);
    EXPECT_EQ(stream.GetSampleRate(), 44100);
    EXPECT_EQ(stream.GetBytesPerSample(), 2);

    // All data: the frame count of all ones must not overflow into a tiny request.
    uint8_t* all = nullptr;
    uint32_t total = stream.Read(&all, CAudioStream::ALL_FRAMES);
    std::unique_ptr<uint8_t[]> ownedAll(all);
    // One second of 16-bit stereo: 44100 frames of 4 bytes, 176400 bytes.
    EXPECT_EQ(total, 44100u * 4);
    // Dividing by 2 turns bytes into 16-bit values, both channels counted. The level check catches
    // output of the right length that is silent.
    EXPECT_GT(Rms(reinterpret_cast<int16_t*>(all), total / 2), 3000.0);

    // The same bytes through Decode in small pieces after a rewind.
    ASSERT_TRUE(stream.Rewind());
    std::string pieces;
    uint8_t buffer[3000];
    // Decode fills the caller's buffer and returns the bytes written, with 0 ending the loop. The
    // 3000 bytes hold 750 whole stereo frames.
    while (int n = stream.Decode(buffer, sizeof(buffer)))
        pieces.append(reinterpret_cast<char*>(buffer), size_t(n));
    ASSERT_EQ(pieces.size(), total);
    EXPECT_EQ(std::memcmp(pieces.data(), all, total), 0);
}

TEST_F(StreamTest, BadAndMislabelledFilesFailWithAMessage)
{
    const std::string ogg = FixtureBytes("stereo_1s.ogg");
    const std::string wav = MakeWav(22050, 1, 16, ToneSamples(22050, 1, 0.05f, 440, 0.5f));
    struct Case
    {
        const char* what;
        const char* name;
        std::string bytes;
        const char* message;
    };
    // The expected messages show that the extension, not the content, picks the reader: a valid
    // WAV named .ogg fails as Ogg, and the reverse. The five bytes of "hello" fail on length
    // before the RIFF mark is looked at.
    const Case cases[] = {
        {"truncated Ogg", "cut.ogg", ogg.substr(0, 200), "not an Ogg Vorbis"},
        {"empty Ogg", "empty.ogg", "", "not an Ogg Vorbis"},
        {"WAV named .ogg", "wav.ogg", wav, "not an Ogg Vorbis"},
        {"Ogg named .wav", "ogg.wav", ogg, "not a RIFF WAVE"},
        {"text named .wav", "text.wav", "hello", "too short"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        console.text.clear();
        CAudioStream stream;
        EXPECT_FALSE(stream.Open(Path(c.name, c.bytes).c_str()));
        EXPECT_NE(console.text.find(c.message), std::string::npos) << console.text;
    }
    CAudioStream stream;
    EXPECT_FALSE(stream.Open(dir.EngineJoin("missing.wav").c_str()));
    EXPECT_NE(console.text.find("cannot open"), std::string::npos);
    // The bytes are a valid WAV, so the name alone causes the refusal.
    EXPECT_FALSE(stream.Open(Path("noextension", wav).c_str()));
    EXPECT_NE(console.text.find("no file extension"), std::string::npos);
}

TEST_F(StreamTest, CorruptOggIsRefusedOrDecodesWhatItCanWithoutRunningAway)
{
    // Damage at several places of the audio pages: the open may refuse the file (with a
    // message), or decoding skips what it cannot read and ends, never past the length.
    const std::string clean = FixtureBytes("stereo_1s.ogg");
    for (size_t at : {clean.size() / 3, clean.size() / 2, clean.size() * 3 / 4})
    {
        SCOPED_TRACE(at);
        std::string ogg = clean;
        // XOR with a nonzero value changes every byte it touches, so the damage is certain
        // whatever the file held there.
        for (size_t i = at; i < at + 200 && i < ogg.size(); ++i)
            ogg[i] = char(ogg[i] ^ 0x5A);
        console.text.clear();
        CAudioStream stream;
        if (!stream.Open(Path("damaged.ogg", ogg).c_str()))
        {
            EXPECT_NE(console.text.find("not an Ogg Vorbis"), std::string::npos);
            continue;
        }
        uint8_t* all = nullptr;
        uint32_t n = stream.Read(&all, CAudioStream::ALL_FRAMES);
        std::unique_ptr<uint8_t[]> owned(all);
        // The clean length is 176400 bytes; the extra 8192 allow 2048 more frames.
        EXPECT_LE(n, 44100u * 4 + 8192u);
        // Even after skipped data the result must end on a whole stereo frame, or the channels
        // would no longer line up.
        EXPECT_EQ(n % 4, 0u);
    }
}

TEST_F(StreamTest, MemoryImageFollowsTheSameHeaderRules)
{
    const std::string samples = ToneSamples(11025, 2, 0.02f, 300, 0.3f);
    const std::string good = MakeWav(11025, 2, 16, samples);
    CAudioStream stream;
    ASSERT_TRUE(stream.OpenWavMemory(reinterpret_cast<const uint8_t*>(good.data()), good.size()));
    uint8_t* all = nullptr;
    ASSERT_EQ(stream.Read(&all, CAudioStream::ALL_FRAMES), samples.size());
    delete[] all;
    // Doubling the data length makes the header claim more than the image holds, the same rule as
    // for a file that is too short.
    const std::string bad = SetU32(good, 40, uint32_t(samples.size() * 2));
    // The stream still holds the good image here, so the check after it shows that a failed open
    // also closes what was open before.
    EXPECT_FALSE(stream.OpenWavMemory(reinterpret_cast<const uint8_t*>(bad.data()), bad.size()));
    EXPECT_FALSE(stream.IsOpen());
}
