/*
 * Checks a growable byte buffer that appends at its end and reads from a separate read position.
 * Written values are compared as raw little-endian bytes and then read back in the same order,
 * since the buffer stores no type marks. A number that does not fit in the remaining bytes is
 * refused without moving the position or changing the target, while text reads hand over what they
 * found even when they report false. The remaining tests cover copying between buffers and the
 * difference between emptying a buffer and releasing its storage.
 */
#include "common/StoreBuffer.h"
#include "common/String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

static std::vector<uint8_t> Bytes(const CStoreBuffer& buffer)
{
    // An unused buffer has null data and length 0, which gives an empty vector.
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

static void Fill(CStoreBuffer& buffer, const std::string& bytes)
{
    // The length is passed along, so zero bytes inside the text are stored as well.
    buffer.WriteData(bytes.data(), static_cast<int>(bytes.size()));
}

TEST(StoreBuffer, CapacityDoubles)
{
    CStoreBuffer buffer;
    EXPECT_EQ(0, buffer.GetCapacity());
    EXPECT_EQ(nullptr, buffer.GetData());
    std::vector<int> capacities;
    for (int i = 0; i < 5; ++i)
    {
        buffer.WriteByte(static_cast<uint8_t>(i));
        capacities.push_back(buffer.GetCapacity());
    }
    // The first byte brings a capacity of 2, the third no longer fits and makes it 4, and the
    // fifth makes it 8.
    EXPECT_EQ((std::vector<int>{2, 2, 4, 4, 8}), capacities);

    // A text grows byte by byte through the same rule: 8 -> 16 -> 32, not 5 + 20.
    buffer.WriteString("0123456789012345678");
    // 5 bytes from the loop, 19 characters and the terminator.
    EXPECT_EQ(25, buffer.GetLength());
    EXPECT_EQ(32, buffer.GetCapacity());

    // A fixed-width value grows once for its whole width.
    CStoreBuffer fixed;
    fixed.WriteLong(1);
    EXPECT_EQ(4, fixed.GetCapacity());
}

TEST(StoreBuffer, LittleEndianLayouts)
{
    CStoreBuffer buffer;
    buffer.WriteShort(0x1234);
    buffer.WriteFloat(1.0f);
    buffer.WriteString("ab");
    // A null text is written like an empty one, as a lone terminator.
    buffer.WriteString(static_cast<const char*>(nullptr));
    buffer.WriteLong(-2);
    buffer.WriteString(String());
    buffer.WriteString(String("z"));
    // By value: 34 12 is the short, 00 00 80 3F the float 1.0, 61 62 00 "ab", 00 the null text, FE
    // FF FF FF the long -2, 00 the empty String and 7A 00 "z".
    EXPECT_EQ((std::vector<uint8_t>{0x34, 0x12, 0x00, 0x00, 0x80, 0x3F, 0x61, 0x62, 0x00, 0x00,
                                    0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x7A, 0x00}),
              Bytes(buffer));

    int16_t s = 0;
    float f = 0;
    ASSERT_TRUE(buffer.ReadShort(s));
    ASSERT_TRUE(buffer.ReadFloat(f));
    EXPECT_EQ(0x1234, s);
    EXPECT_EQ(1.0f, f);
    char text[8];
    // The limit counts characters without the terminator, so an array of 8 allows 7.
    ASSERT_TRUE(buffer.ReadString(text, 7));
    EXPECT_STREQ("ab", text);
    ASSERT_TRUE(buffer.ReadString(text, 7));
    EXPECT_STREQ("", text);
    int32_t l = 0;
    ASSERT_TRUE(buffer.ReadLong(l));
    EXPECT_EQ(-2, l);
}

TEST(StoreBuffer, ReadsFailWithoutMoving)
{
    CStoreBuffer buffer;
    Fill(buffer, "\x01\x02\x03");
    int32_t l = 99;
    // Three bytes are left where four are needed. Both the position and the caller's variable must
    // stay as they were.
    EXPECT_FALSE(buffer.ReadLong(l));
    EXPECT_EQ(0, buffer.GetReadPos());
    EXPECT_EQ(99, l);
    int16_t s = 0;
    EXPECT_TRUE(buffer.ReadShort(s));
    EXPECT_EQ(0x0201, s);
    EXPECT_EQ(2, buffer.GetReadPos());
    // Positions from 0 up to the length are valid. With 3 bytes, 3 is accepted as the end and 4 is
    // refused, leaving the old position.
    EXPECT_FALSE(buffer.SetReadPos(4));
    EXPECT_EQ(2, buffer.GetReadPos());
    EXPECT_TRUE(buffer.SetReadPos(3));
    EXPECT_FALSE(buffer.SetReadPos(-1));
    uint8_t b = 0;
    EXPECT_FALSE(buffer.ReadByte(b));
    float f = 5.0f;
    EXPECT_FALSE(buffer.ReadFloat(f));
    EXPECT_EQ(5.0f, f);
}

TEST(StoreBuffer, ReadData)
{
    CStoreBuffer buffer;
    Fill(buffer, "abcdef");
    char out[4] = {};
    // The array is zeroed and one larger than the read, which supplies the terminator the next
    // comparison needs; ReadData copies bare bytes.
    EXPECT_TRUE(buffer.ReadData(out, 3));
    EXPECT_STREQ("abc", out);
    EXPECT_FALSE(buffer.ReadData(out, 4)); // only 3 left
    EXPECT_EQ(3, buffer.GetReadPos());
    EXPECT_FALSE(buffer.ReadData(nullptr, 2)); // skips, reports false
    EXPECT_EQ(5, buffer.GetReadPos());
    // A null source counts as success but appends nothing, so the length stays 6.
    EXPECT_TRUE(buffer.WriteData(nullptr, 10));
    EXPECT_EQ(6, buffer.GetLength());
}

TEST(StoreBuffer, ReadStringIntoCharacters)
{
    CStoreBuffer buffer;
    // The explicit length of 18 keeps the zero byte and the text after it; without it the string
    // would end at the zero. No terminator follows "tail".
    Fill(buffer, std::string("ab\n0123456789\0tail", 18));
    char text[16];
    ASSERT_TRUE(buffer.ReadString(text, 15));
    EXPECT_STREQ("ab", text); // the newline ends it and is not kept

    // The limit: 5 stored, the sixth byte consumed, terminator at position 5.
    std::memset(text, 'x', sizeof(text));
    ASSERT_TRUE(buffer.ReadString(text, 5));
    EXPECT_STREQ("01234", text);
    // 3 bytes for "ab" and its newline, then 6 for this read. The "5" was consumed but not stored,
    // so the next read starts at "6".
    EXPECT_EQ(3 + 6, buffer.GetReadPos());
    ASSERT_TRUE(buffer.ReadString(text, 15));
    EXPECT_STREQ("6789", text);

    // The data ends first: false, and the text so far stays terminated.
    EXPECT_FALSE(buffer.ReadString(text, 15));
    EXPECT_STREQ("tail", text);
}

TEST(StoreBuffer, ReadStringIntoString)
{
    CStoreBuffer buffer;
    Fill(buffer, std::string("ab\nxy\0", 6));
    // Written without a terminator, so the third read below runs into the end of the data.
    buffer.WriteData("cut", 3);
    String s("old");
    ASSERT_TRUE(buffer.ReadString(s));
    EXPECT_STREQ("ab\n", s.Get()); // the newline is kept in this form
    ASSERT_TRUE(buffer.ReadString(s));
    EXPECT_STREQ("xy", s.Get());
    // False means that no terminator was found, not that there is no text: "cut" is still
    // delivered. The next call finds nothing at all and empties the String.
    EXPECT_FALSE(buffer.ReadString(s));
    EXPECT_STREQ("cut", s.Get());
    EXPECT_FALSE(buffer.ReadString(s));
    EXPECT_TRUE(s.IsEmpty());
}

TEST(StoreBuffer, WriteBufferCopiesFromTheReadPosition)
{
    CStoreBuffer source;
    Fill(source, "hello");
    CStoreBuffer target;
    EXPECT_TRUE(target.WriteBuffer(&source));
    EXPECT_EQ(std::string("hello"),
              std::string(reinterpret_cast<const char*>(target.GetData()), target.GetLength()));
    // The copy reads the source up to its end, so its position has moved from 0 to 5.
    EXPECT_EQ(5, source.GetReadPos());

    // Started part-way: the rest is copied and the call reports the shortfall.
    source.SetReadPos(2);
    CStoreBuffer partial;
    EXPECT_FALSE(partial.WriteBuffer(&source));
    EXPECT_EQ(3, partial.GetLength());
    EXPECT_FALSE(partial.WriteBuffer(nullptr));

    // Appending a buffer to itself doubles it.
    CStoreBuffer self;
    Fill(self, "ab");
    // The buffer is source and target at once, so the copy has to stop at the 2 bytes it held at
    // the start even though its length grows meanwhile.
    EXPECT_TRUE(self.WriteBuffer(&self));
    EXPECT_EQ(std::string("abab"),
              std::string(reinterpret_cast<const char*>(self.GetData()), self.GetLength()));
}

TEST(StoreBuffer, ClearKeepsStorageFreeDropsIt)
{
    CStoreBuffer buffer;
    Fill(buffer, "abcdef");
    buffer.SetReadPos(4);
    const uint8_t* storage = buffer.GetData();
    buffer.Clear();
    EXPECT_EQ(0, buffer.GetLength());
    // Clear resets the length but not the read position, which now lies beyond the end. Set it
    // back to 0 before reading newly written data.
    EXPECT_EQ(4, buffer.GetReadPos());
    EXPECT_EQ(storage, buffer.GetData());
    EXPECT_EQ(8, buffer.GetCapacity());
    buffer.Free();
    EXPECT_EQ(nullptr, buffer.GetData());
    EXPECT_EQ(0, buffer.GetCapacity());
    EXPECT_EQ(0, buffer.GetReadPos());
    EXPECT_TRUE(buffer.WriteByte(1));
    // Growth starts over from nothing, so one byte gives 2 again.
    EXPECT_EQ(2, buffer.GetCapacity());
}
