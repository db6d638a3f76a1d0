/*
 * Checks Archive against a real file on disk: the byte layout it writes, how its reads end, and
 * its state after opening, closing and failed calls. The same Serialize calls write or read
 * according to the mode given to Open, so a test either writes and compares the raw bytes or
 * plants bytes and reads them back. The fixture's tests share one file path, and each new write or
 * planted text replaces what was there. Several tests reuse one Archive, relying on Open to drop
 * the previous file and start at the beginning.
 */
#include "common/Archive.h"
#include "common/StoreBuffer.h"
#include "common/String.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class ArchiveTest : public ::testing::Test
{
protected:
    // Writes through a fresh archive and returns the bytes on disk.
    template <typename Body> std::string Written(Body body, bool binary = true)
    {
        // A local archive keeps the writing session separate from any archive the test itself
        // holds.
        Archive archive;
        EXPECT_TRUE(archive.Open(path.c_str(), false, binary));
        body(archive);
        // Close has to come before ReadFile, since bytes still buffered in the archive would be
        // absent from the result.
        archive.Close();
        return dir.ReadFile("file");
    }
    // Replaces the file's content and then opens it for reading. Content with zero bytes must
    // arrive as a std::string built with an explicit length, because a plain literal would stop at
    // the first zero.
    bool OpenRead(Archive& archive, const std::string& bytes, bool binary = true)
    {
        dir.WriteFile("file", bytes);
        return archive.Open(path.c_str(), true, binary);
    }

    TempDir dir;
    // Must stay declared after dir: members are initialised in declaration order, and this
    // initialiser calls dir.
    std::string path = dir.EngineJoin("file");
};
} // namespace

TEST_F(ArchiveTest, ValueLayouts)
{
    std::string bytes = Written(
        [](Archive& a)
        {
            int32_t one = 1;
            float f = 1.0f;
            int16_t minusTwo = -2;
            uint8_t b = 0xAB;
            String ab("ab");
            String empty;
            uint32_t u = 0x80000001u;
            EXPECT_TRUE(a.SerializeInt(one));
            EXPECT_TRUE(a.SerializeFloat(f));
            EXPECT_TRUE(a.SerializeShort(minusTwo));
            EXPECT_TRUE(a.SerializeByte(b));
            EXPECT_TRUE(a.SerializeString(ab));
            EXPECT_TRUE(a.SerializeString(empty));
            EXPECT_TRUE(a.SerializeInt(u));
        });
    // Numbers are stored low byte first, so -2 becomes FE FF and 1.0f (0x3F800000) ends in 80 3F.
    // Strings carry a closing zero and no length, which makes an empty one a single zero byte. The
    // total is 4+4+2+1+3+1+4 = 19. The literal is split after \xAB because the hex escape would
    // otherwise swallow the letters "ab" as further digits.
    EXPECT_EQ(std::string("\x01\x00\x00\x00"
                          "\x00\x00\x80\x3F"
                          "\xFE\xFF"
                          "\xAB"
                          "ab\x00"
                          "\x00"
                          "\x01\x00\x00\x80",
                          19),
              bytes);

    Archive in;
    ASSERT_TRUE(in.Open(path.c_str(), true, true));
    EXPECT_TRUE(in.IsReading());
    EXPECT_FALSE(in.IsWriting());
    int32_t one = 0;
    float f = 0;
    int16_t minusTwo = 0;
    uint8_t b = 0;
    // The second String starts with text so that finding it empty later proves the read replaced
    // it.
    String ab, empty("was set");
    uint32_t u = 0;
    EXPECT_TRUE(in.SerializeInt(one));
    EXPECT_TRUE(in.SerializeFloat(f));
    EXPECT_TRUE(in.SerializeShort(minusTwo));
    EXPECT_TRUE(in.SerializeByte(b));
    EXPECT_TRUE(in.SerializeString(ab));
    EXPECT_TRUE(in.SerializeString(empty));
    EXPECT_TRUE(in.SerializeInt(u));
    EXPECT_EQ(1, one);
    EXPECT_EQ(1.0f, f);
    EXPECT_EQ(-2, minusTwo);
    EXPECT_EQ(0xAB, b);
    EXPECT_STREQ("ab", ab.Get());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(0x80000001u, u);

    // At the end: false, and the String keeps its text.
    String kept("kept");
    EXPECT_FALSE(in.SerializeString(kept));
    EXPECT_STREQ("kept", kept.Get());
    EXPECT_FALSE(in.SerializeInt(one));
    EXPECT_TRUE(in.IsEof());
}

TEST_F(ArchiveTest, ShortReadsReportFalse)
{
    Archive a;
    // Two bytes are on disk where an int32_t needs four.
    ASSERT_TRUE(OpenRead(a, "\x05\x06"));
    int32_t value = 0;
    EXPECT_FALSE(a.SerializeInt(value));
    char block[4];
    ASSERT_TRUE(OpenRead(a, "xyz"));
    EXPECT_FALSE(a.SerializeBytes(block, 4));
    ASSERT_TRUE(OpenRead(a, "xyz"));
    // A count of zero reports false even with bytes available. It consumes nothing, as the next
    // call still gets all three.
    EXPECT_FALSE(a.SerializeBytes(block, 0));
    EXPECT_TRUE(a.SerializeBytes(block, 3));
    EXPECT_EQ(0, std::string(block, 3).compare("xyz"));
}

TEST_F(ArchiveTest, TextsAndLines)
{
    Archive a;
    // A text cut off by the end of the file reads as the bytes present; 0xFF is ordinary.
    ASSERT_TRUE(OpenRead(a, std::string("one\0\xFF\xFEtwo", 9), false));
    String s;
    EXPECT_TRUE(a.SerializeString(s));
    EXPECT_STREQ("one", s.Get());
    EXPECT_TRUE(a.SerializeString(s));
    // The last text has no closing zero, yet the read succeeds with the five bytes left.
    EXPECT_STREQ("\xFF\xFEtwo", s.Get());

    // Lines end at "\n" or a zero byte; an empty line reads as empty.
    ASSERT_TRUE(OpenRead(a, std::string("first\n\nsec\0ond\nlast", 19), true));
    char line[32];
    EXPECT_TRUE(a.SerializeLine(line, sizeof(line)));
    EXPECT_STREQ("first", line);
    EXPECT_TRUE(a.SerializeLine(s));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(a.SerializeLine(line, sizeof(line)));
    EXPECT_STREQ("sec", line);
    EXPECT_TRUE(a.SerializeLine(s));
    EXPECT_STREQ("ond", s.Get());
    // The final line has no "\n" and still counts as a line; only the call after it, with nothing
    // left to read, returns false.
    EXPECT_TRUE(a.SerializeLine(s));
    EXPECT_STREQ("last", s.Get());
    s.Set("unchanged");
    EXPECT_FALSE(a.SerializeLine(s));
    EXPECT_STREQ("unchanged", s.Get());
    EXPECT_FALSE(a.SerializeLine(line, sizeof(line)));
}

TEST_F(ArchiveTest, LineLimitLosesOneByte)
{
    std::string longLine;
    // Cycling through the alphabet makes neighbouring characters differ, so a read that resumes
    // one place off fails the comparison.
    for (int i = 0; i < 300; ++i)
        longLine += static_cast<char>('a' + i % 26);
    Archive a;
    ASSERT_TRUE(OpenRead(a, longLine + "\nnext\n", false));
    char line[256];
    ASSERT_TRUE(a.SerializeLine(line, sizeof(line)));
    // A 256-byte buffer has room for 255 characters and the terminator, so this read returns
    // indexes 0 to 254. Index 255 is consumed without being stored, and the next read resumes at
    // 256, leaving 300 - 256 = 44 characters.
    EXPECT_EQ(longLine.substr(0, 255), line);
    ASSERT_TRUE(a.SerializeLine(line, sizeof(line)));
    EXPECT_EQ(longLine.substr(256), line); // the 256th character is gone
    EXPECT_EQ(44u, std::string(line).size());
    ASSERT_TRUE(a.SerializeLine(line, sizeof(line)));
    EXPECT_STREQ("next", line);
}

TEST_F(ArchiveTest, LongTextsStopAtTheBufferSize)
{
    std::string longText(5000, 'x');
    Archive a;
    ASSERT_TRUE(OpenRead(a, longText + std::string("\0", 1)));
    String s;
    ASSERT_TRUE(a.SerializeString(s));
    EXPECT_EQ(Archive::TEXT_BUFFER_SIZE - 1, s.GetLength());
    ASSERT_TRUE(a.SerializeString(s));
    // The two lengths add up to 4999, not 5000: as with lines, one character is consumed at the
    // point where the full buffer stops the read.
    EXPECT_EQ(5000 - Archive::TEXT_BUFFER_SIZE, s.GetLength());
}

TEST_F(ArchiveTest, WritingLines)
{
    std::string bytes = Written(
        [](Archive& a)
        {
            char twoLines[] = "a\nb";
            // When writing, the size argument does not limit the output, so 0 is accepted. The
            // text goes out up to and including its first "\n", and the "b" after it is dropped.
            EXPECT_TRUE(a.SerializeLine(twoLines, 0));
            String line("whole line");
            // Text without a newline gets one appended, so an empty String still produces a line
            // of its own.
            EXPECT_TRUE(a.SerializeLine(line));
            String empty;
            EXPECT_TRUE(a.SerializeLine(empty));
        },
        false);
    EXPECT_EQ("a\nwhole line\n\n", bytes); // LF only in text mode here
}

TEST_F(ArchiveTest, TextModeReadsCrLfAsNewline)
{
    Archive a;
    ASSERT_TRUE(OpenRead(a, "set a 1\r\nset b 2\r\nlone\rcr\r\n", false));
    String s;
    ASSERT_TRUE(a.SerializeLine(s));
    EXPECT_STREQ("set a 1", s.Get());
    ASSERT_TRUE(a.SerializeLine(s));
    EXPECT_STREQ("set b 2", s.Get());
    ASSERT_TRUE(a.SerializeLine(s));
    // A "\r" is removed only directly before "\n"; one inside a line stays part of the text.
    EXPECT_STREQ("lone\rcr", s.Get());
    EXPECT_FALSE(a.SerializeLine(s));

    // Binary mode keeps every byte.
    ASSERT_TRUE(OpenRead(a, "x\r\n", true));
    ASSERT_TRUE(a.SerializeLine(s));
    EXPECT_STREQ("x\r", s.Get());
}

TEST_F(ArchiveTest, SizeAndSkip)
{
    Archive a;
    // An archive that was never opened reports size -1, counts as at its end and refuses to skip.
    EXPECT_EQ(-1, a.GetSize());
    EXPECT_TRUE(a.IsEof());
    EXPECT_FALSE(a.Skip(1));

    ASSERT_TRUE(OpenRead(a, "\x01\x02\x03\x04\x05\x06\x07"));
    uint8_t b = 0;
    a.SerializeByte(b);
    EXPECT_EQ(7, a.GetSize());
    a.SerializeByte(b);
    EXPECT_EQ(2, b); // the position did not move
    // Skips are relative to the current position. Two bytes are read, so skipping 3 leads to
    // offset 5, which holds 6. That read moves to offset 6, and skipping -2 leads to offset 4,
    // which holds 5.
    EXPECT_TRUE(a.Skip(3));
    a.SerializeByte(b);
    EXPECT_EQ(6, b);
    EXPECT_TRUE(a.Skip(-2));
    a.SerializeByte(b);
    EXPECT_EQ(5, b);

    // Text mode: the size is the bytes stored, and asking does not disturb the reads.
    ASSERT_TRUE(OpenRead(a, "ab\r\ncd\r\n", false));
    String s;
    a.SerializeLine(s);
    // Both "\r" bytes count towards the 8, although the line reads drop them.
    EXPECT_EQ(8, a.GetSize());
    a.SerializeLine(s);
    EXPECT_STREQ("cd", s.Get());

    Archive w;
    ASSERT_TRUE(w.Open(path.c_str(), false, true));
    // Skipping is refused while writing, even on an open archive.
    EXPECT_FALSE(w.Skip(1));
    int32_t v = 5;
    w.SerializeInt(v);
    w.Flush();
    EXPECT_EQ(4, w.GetSize());
}

TEST_F(ArchiveTest, OpenAndClose)
{
    Archive a;
    std::string missing = dir.EngineJoin("no\\such\\file");
    // The directories in this path do not exist, so the open fails and leaves the archive in
    // neither mode.
    EXPECT_FALSE(a.Open(missing.c_str(), true, true));
    EXPECT_FALSE(a.IsReading());
    EXPECT_FALSE(a.IsWriting());

    ASSERT_TRUE(a.Open(path.c_str(), false, true));
    EXPECT_TRUE(a.IsWriting());
    EXPECT_STREQ(path.c_str(), a.file.path);
    uint8_t b = 9;
    a.SerializeByte(b);
    // A second open closes the first, whose byte is then on disk.
    ASSERT_TRUE(a.Open(path.c_str(), true, true));
    EXPECT_TRUE(a.IsReading());
    // Cleared so that the 9 can only come from the file.
    b = 0;
    EXPECT_TRUE(a.SerializeByte(b));
    EXPECT_EQ(9, b);
    a.Close();
    EXPECT_FALSE(a.IsReading());
    EXPECT_FALSE(a.SerializeByte(b));
    a.Close(); // twice is harmless

    // The path field holds 255 characters; a longer path is refused, not cut.
    std::string tooLong = dir.EnginePath() + "\\" + std::string(300, 'n');
    EXPECT_FALSE(a.Open(tooLong.c_str(), false, true));
    EXPECT_FALSE(a.IsWriting());
}

TEST_F(ArchiveTest, Buffers)
{
    CStoreBuffer empty;
    std::string none = Written(
        [&](Archive& a)
        {
            EXPECT_FALSE(a.SerializeBuffer(&empty));
            EXPECT_FALSE(a.SerializeBuffer(nullptr));
            CStoreBuffer content;
            content.WriteData("hello", 5);
            // A refused write must leave no partial output; the comparison after Close would show
            // any stray bytes.
            EXPECT_FALSE(a.SerializeBuffer(&content, 6)); // more than it holds
            EXPECT_TRUE(a.SerializeBuffer(&content, 2));
            EXPECT_TRUE(a.SerializeBuffer(&content));
        });
    // "he" comes from the call limited to 2 and "hello" from the unlimited one, so each write
    // starts at the front of the buffer and does not continue after the previous one.
    EXPECT_EQ("hehello", none);

    Archive a;
    ASSERT_TRUE(OpenRead(a, "0123456789"));
    CStoreBuffer buffer;
    // This byte shows that reading appends to the buffer: the final length is 1 + 3 + 7 = 11.
    buffer.WriteByte('>');
    EXPECT_FALSE(buffer.GetLength() == 0);
    EXPECT_FALSE(a.SerializeBuffer(&buffer, 0));
    EXPECT_TRUE(a.SerializeBuffer(&buffer, 3));
    EXPECT_TRUE(a.SerializeBuffer(&buffer));
    EXPECT_EQ(std::string(">0123456789"),
              std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetLength()));
    EXPECT_FALSE(a.SerializeBuffer(&buffer)); // at the end: false, buffer unchanged
    EXPECT_FALSE(a.SerializeBuffer(&buffer, 4));
    EXPECT_EQ(11, buffer.GetLength());

    // Larger than one read chunk, and up to n only.
    std::string big(10000, 'q');
    ASSERT_TRUE(OpenRead(a, big));
    CStoreBuffer large;
    EXPECT_TRUE(a.SerializeBuffer(&large, 9000));
    EXPECT_EQ(9000, large.GetLength());
    // Only 1000 bytes remain of the 9000 asked for, and the call still succeeds with those.
    // SerializeBytes differs: it reports false on a short read.
    EXPECT_TRUE(a.SerializeBuffer(&large, 9000));
    EXPECT_EQ(10000, large.GetLength());
}
