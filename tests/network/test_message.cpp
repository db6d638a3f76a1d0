/*
 * Pins down the byte format and the edge behaviour of NetworkMessage. One table of writers is run
 * three times: for the bytes produced, for an exact fit against one byte too few, and for a
 * message without a packet. A table of readers covers packets too short for a value, and further
 * tests decode written values and split strings. Length and read position are separate state, and
 * many checks look at both, because a failed write must leave the length alone while a failed
 * numeric read still moves the position.
 */
#include "NetTestKit.h"

#include "common/StoreBuffer.h"
#include "network/NetworkMessage.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using Bytes8 = std::vector<uint8_t>;

// The width has to equal the size of the expected bytes, since the capacity test works out its
// free room from it; the first test that uses the table checks this.
struct WriterCase
{
    const char* name;
    int width; // bytes the writer appends
    std::function<bool(NetworkMessage&)> write;
    Bytes8 expected;
};

// Hands out the same static buffer on each call, so a result is good only until the next call. The
// text's terminating 0 is not stored.
static CStoreBuffer* StoreOf(const char* text)
{
    static CStoreBuffer buffer;
    buffer.Clear();
    buffer.WriteData(text, static_cast<int>(std::strlen(text)));
    return &buffer;
}

static std::vector<WriterCase> WriterCases()
{
    // Values wider than their field show the cut: 0x12345 keeps 0x2345 and is written as 45 23.
    // The float 1.0 is 0x3F800000, hence 00 00 80 3F. The raw data has a 0 inside, so its length
    // must come from the argument.
    return {
        {"byte keeps the low 8 bits",
         1,
         [](NetworkMessage& m) { return m.WriteByte(0x1A5); },
         {0xA5}},
        {"short low byte first",
         2,
         [](NetworkMessage& m) { return m.WriteShort(0x12345); },
         {0x45, 0x23}},
        {"negative short", 2, [](NetworkMessage& m) { return m.WriteShort(-2); }, {0xFE, 0xFF}},
        {"long low byte first",
         4,
         [](NetworkMessage& m) { return m.WriteLong(0x01020304); },
         {0x04, 0x03, 0x02, 0x01}},
        {"long -1", 4, [](NetworkMessage& m) { return m.WriteLong(-1); }, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"float 1.0",
         4,
         [](NetworkMessage& m) { return m.WriteFloat(1.0f); },
         {0x00, 0x00, 0x80, 0x3F}},
        {"float -2.5",
         4,
         [](NetworkMessage& m) { return m.WriteFloat(-2.5f); },
         {0x00, 0x00, 0x20, 0xC0}},
        {"string and its 0",
         3,
         [](NetworkMessage& m) { return m.WriteString("ab"); },
         {'a', 'b', 0}},
        {"empty string", 1, [](NetworkMessage& m) { return m.WriteString(""); }, {0}},
        {"null string is one 0", 1, [](NetworkMessage& m) { return m.WriteString(nullptr); }, {0}},
        {"raw data", 3, [](NetworkMessage& m) { return m.WriteData("x\0y", 3); }, {'x', 0, 'y'}},
        {"store buffer content",
         2,
         [](NetworkMessage& m) { return m.WriteStoreBuffer(StoreOf("pq")); },
         {'p', 'q'}},
    };
}

TEST(NetworkMessage, WritersAppendLittleEndianBytes)
{
    for (const WriterCase& c : WriterCases())
    {
        SCOPED_TRACE(c.name);
        NetworkMessage msg;
        ASSERT_TRUE(msg.Alloc(NET_PACKET_SIZE));
        msg.WriteByte(0x77); // writers append at the current length
        EXPECT_TRUE(c.write(msg));
        Bytes8 expected = c.expected;
        expected.insert(expected.begin(), 0x77);
        EXPECT_EQ(expected, Bytes(msg));
        EXPECT_EQ(c.width, static_cast<int>(c.expected.size()));
    }
}

TEST(NetworkMessage, AWriteThatDoesNotFitWritesNothing)
{
    // For a width of 4, 12 filler bytes leave exact room and the length ends at 16. With 13 filler
    // bytes only 3 are free, so the write fails and the 13 bytes stay as they were.
    constexpr int capacity = 16;
    for (const WriterCase& c : WriterCases())
    {
        SCOPED_TRACE(c.name);
        NetworkMessage msg;
        ASSERT_TRUE(msg.Alloc(capacity));
        // Exactly enough room: the write fills the packet.
        FillN(msg, capacity - c.width, 0xEE);
        EXPECT_TRUE(c.write(msg));
        EXPECT_EQ(capacity, msg.GetLength());

        // One byte short: nothing is written, the length stays.
        FillN(msg, capacity - c.width + 1, 0xEE);
        EXPECT_FALSE(c.write(msg));
        EXPECT_EQ(Bytes8(capacity - c.width + 1, 0xEE), Bytes(msg));
    }
}

TEST(NetworkMessage, WritesWithoutAPacketOrWithBadArgumentsFail)
{
    NetworkMessage none;
    // A length of -1 means that there is no packet, as opposed to 0 for an empty one.
    EXPECT_EQ(-1, none.GetLength());
    for (const WriterCase& c : WriterCases())
        EXPECT_FALSE(c.write(none)) << c.name;

    NetworkMessage msg;
    ASSERT_TRUE(msg.Alloc(8));
    EXPECT_FALSE(msg.WriteData("abc", -1));
    EXPECT_FALSE(msg.WriteData(nullptr, 2));
    // A null pointer is accepted here because there are no bytes to copy from it.
    EXPECT_TRUE(msg.WriteData(nullptr, 0));
    EXPECT_FALSE(msg.WriteStoreBuffer(nullptr));
    EXPECT_EQ(0, msg.GetLength());

    // A refused Alloc also gives up the packet held before, so the length falls from 0 to -1.
    EXPECT_FALSE(msg.Alloc(0));
    EXPECT_FALSE(msg.Alloc(-1));
    EXPECT_EQ(-1, msg.GetLength());
}

TEST(NetworkMessage, ClearKeepsTheReadPositionAndAllocStartsEmpty)
{
    NetworkMessage msg;
    ASSERT_TRUE(msg.Alloc(NET_PACKET_SIZE));
    EXPECT_EQ(0, msg.GetLength());
    EXPECT_EQ(NET_PACKET_SIZE, msg.GetCapacity());
    msg.WriteLong(7);
    msg.ReadShort();
    msg.Clear();
    EXPECT_EQ(0, msg.GetLength());
    // The ReadShort above moved the position to 2 and Clear left it there, so a message that is
    // cleared and refilled needs BeginReading before it is read.
    EXPECT_EQ(2, msg.GetReadPos());
    msg.BeginReading();
    EXPECT_EQ(0, msg.GetReadPos());
    msg.Free();
    EXPECT_EQ(-1, msg.GetLength());
}

// All readers answer through double so that one table serves both integers and floats; a double
// holds each 32-bit integer exactly.
struct ReaderCase
{
    const char* name;
    int width;
    std::function<double(NetworkMessage&)> read;
};

static const ReaderCase kReaders[] = {
    {"ReadChar", 1, [](NetworkMessage& m) { return m.ReadChar(); }},
    {"ReadByte", 1, [](NetworkMessage& m) { return m.ReadByte(); }},
    {"ReadShort", 2, [](NetworkMessage& m) { return m.ReadShort(); }},
    {"ReadLong", 4, [](NetworkMessage& m) { return m.ReadLong(); }},
    {"ReadFloat", 4, [](NetworkMessage& m) { return m.ReadFloat(); }},
};

TEST(NetworkMessage, ReadersPastTheEndAnswerMinusOneAndStillAdvance)
{
    for (const ReaderCase& r : kReaders)
    {
        // Every packet too short for the value, from empty to one byte short.
        for (int have = 0; have < r.width; ++have)
        {
            SCOPED_TRACE(std::string(r.name) + " with " + std::to_string(have) + " bytes");
            NetworkMessage msg;
            FillN(msg, have, 0x11);
            EXPECT_EQ(-1.0, r.read(msg));
            // The position moves by the full width whatever was there: ReadLong with 3 bytes left
            // ends at 4, and a second call at 8.
            EXPECT_EQ(r.width, msg.GetReadPos());
            EXPECT_EQ(-1.0, r.read(msg));
            EXPECT_EQ(2 * r.width, msg.GetReadPos());
        }
        NetworkMessage none;
        EXPECT_EQ(-1.0, r.read(none)) << r.name;
        EXPECT_EQ(r.width, none.GetReadPos());
    }
}

TEST(NetworkMessage, ReadersDecodeWhatTheWritersWrote)
{
    NetworkMessage msg;
    ASSERT_TRUE(msg.Alloc(NET_PACKET_SIZE));
    msg.WriteByte(0xFF);
    msg.WriteByte(0xFF);
    msg.WriteShort(0xFFFF);
    msg.WriteShort(0x8000);
    msg.WriteLong(-123456789);
    msg.WriteFloat(3.25f);
    msg.WriteFloat(-0.0f);
    EXPECT_EQ(-1, msg.ReadChar()); // signed byte 0xFF
    EXPECT_EQ(255, msg.ReadByte());
    // A valid FF FF gives the same -1 as a read past the end, so the value alone cannot tell a
    // caller that the packet ran out.
    EXPECT_EQ(-1, msg.ReadShort()); // FF FF
    EXPECT_EQ(-32768, msg.ReadShort());
    EXPECT_EQ(-123456789, msg.ReadLong());
    EXPECT_EQ(3.25f, msg.ReadFloat());
    const float negativeZero = msg.ReadFloat();
    // Since -0.0 equals 0.0, the sign bit has to be checked separately.
    EXPECT_TRUE(negativeZero == 0.0f && std::signbit(negativeZero));
    EXPECT_EQ(-1, msg.ReadShort());
}

TEST(NetworkMessage, ReadStringStopsAtZeroFFOrTheEnd)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::vector<std::string> strings; // successive reads
        std::vector<int> positions;       // read position after each
    };
    // One read returns at most 2047 characters and does not consume what follows. With exactly
    // 2047, the 0 is still unread and makes the next read empty, moving from 2047 to 2048. With
    // 2049, the second read takes "yy" and the 0, ending at 2050.
    const std::string x2047(2047, 'x');
    const std::string y2049(2049, 'y');
    // The literal with \xFF is split in two because c and d are hex digits and would be taken into
    // the escape.
    const Case cases[] = {
        {"ended by 0", std::string("ab\0cd\0", 6), {"ab", "cd"}, {3, 6}},
        {"ended by 0xFF",
         "ab\xFF"
         "cd",
         {"ab", "cd"},
         {3, 5}},
        {"ended by the packet", "abc", {"abc", ""}, {3, 3}},
        {"nothing left", "", {"", ""}, {0, 0}},
        {"empty string", std::string("\0z", 2), {"", "z"}, {1, 2}},
        {"2047 characters", x2047 + '\0' + "k", {x2047, "", "k"}, {2047, 2048, 2049}},
        {"2049 characters", y2049 + '\0', {std::string(2047, 'y'), "yy", ""}, {2047, 2050, 2050}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetworkMessage msg;
        Fill(msg, Bytes8(c.bytes.begin(), c.bytes.end()));
        for (size_t i = 0; i < c.strings.size(); ++i)
        {
            EXPECT_EQ(c.strings[i], msg.ReadString());
            EXPECT_EQ(c.positions[i], msg.GetReadPos());
        }
    }
}

TEST(NetworkMessage, ReadStringPastTheEndAndWithoutAPacketIsEmpty)
{
    NetworkMessage msg;
    FillN(msg, 2, 'a');
    msg.ReadLong(); // the position now lies past the end
    EXPECT_STREQ("", msg.ReadString());
    // The position stays at 4, where ReadLong left it: unlike the numeric readers, ReadString does
    // not advance when nothing is left.
    EXPECT_EQ(4, msg.GetReadPos());
    NetworkMessage none;
    EXPECT_STREQ("", none.ReadString());
}

TEST(NetworkMessage, ScriptMessageStartsEmpty)
{
    // This message is global, so the check holds only while nothing in the test process has
    // allocated a packet for it or read from it.
    EXPECT_EQ(-1, g_ScriptMessage.GetLength());
    EXPECT_EQ(0, g_ScriptMessage.GetReadPos());
}
