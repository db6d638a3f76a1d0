// Object states and frame objects: the bytes of a field, reads past a field's end,
// invalid field numbers, clearing, the field-equality rule of the network delta, and the
// frame pool reused from frame to frame.
#include "CaptureConsole.h"

#include "common/FrameObjects.h"
#include "common/ObjectStates.h"
#include "common/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Copies field n's bytes from offset 0 up to its length, so reads done earlier do not change the
// result. An invalid number and an empty field both give an empty vector; a test that must tell
// them apart has to ask GetSlot itself.
std::vector<uint8_t> Bytes(const CObjectStates& states, int n)
{
    const CObjectStates::Slot* slot = states.GetSlot(n);
    if (!slot || !slot->buffer.length)
        return {};
    return std::vector<uint8_t>(slot->buffer.data, slot->buffer.data + slot->buffer.length);
}
} // namespace

TEST(ObjectStatesTest, FieldRecordIsLittleEndianByteForByte)
{
    CObjectStates states;
    EXPECT_EQ(states.UseState(3), 3);
    ASSERT_TRUE(states.WriteByte(3, 0xFF));
    ASSERT_TRUE(states.WriteShort(3, 0x1234));
    ASSERT_TRUE(states.WriteLong(3, -2));
    ASSERT_TRUE(states.WriteFloat(3, 1.0f));
    ASSERT_TRUE(states.WriteString(3, "ab"));
    ASSERT_TRUE(states.WriteString(3, static_cast<const char*>(nullptr)));
    ASSERT_TRUE(states.WriteString(3, String("c")));
    // The 17 bytes split by write: FF, then 34 12, then FE FF FF FF for -2, then 00 00 80 3F for
    // 1.0f, then 61 62 00 for "ab", a lone 00 for the null text and 63 00 for "c". Nothing marks
    // the type or length of a value.
    EXPECT_EQ(Bytes(states, 3),
              (std::vector<uint8_t>{0xFF, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80,
                                    0x3F, 0x61, 0x62, 0x00, 0x00, 0x63, 0x00}));
    EXPECT_TRUE(states.IsUsed(3));
    EXPECT_EQ(states.GetHighestUsed(), 3);

    // With no type marks in the record, the reads must repeat the order and widths of the writes.
    // Swapping two of them would shift every later value.
    EXPECT_EQ(states.ReadByte(3), 255);
    EXPECT_EQ(states.ReadShort(3), 0x1234);
    EXPECT_EQ(states.ReadLong(3), -2);
    EXPECT_EQ(states.ReadFloat(3), 1.0f);
    String text;
    EXPECT_TRUE(states.ReadString(3, text));
    EXPECT_STREQ(text.Get(), "ab");
    EXPECT_TRUE(states.ReadString(3, text));
    EXPECT_STREQ(text.Get(), "");
    EXPECT_TRUE(states.ReadString(3, text));
    EXPECT_STREQ(text.Get(), "c");
    // All 17 bytes are consumed, so this -1 is a failure. ReadByte returns stored bytes as 0 to
    // 255, which keeps its -1 unambiguous, unlike that of ReadChar, ReadShort and ReadLong.
    EXPECT_EQ(states.ReadByte(3), -1);
}

TEST(ObjectStatesTest, SignedAndUnsignedBytes)
{
    CObjectStates states;
    states.WriteByte(1, 0xFF);
    states.WriteByte(1, 0xFF);
    states.WriteShort(1, -1);
    EXPECT_EQ(states.ReadByte(1), 255);
    EXPECT_EQ(states.ReadChar(1), -1);
    // A stored -1 reads the same as a failure.
    EXPECT_EQ(states.ReadShort(1), -1);
    // The position settles what the -1 above left open: 1 + 1 + 2 bytes make 4, so the short was
    // really read. A failed read would have left it at 2.
    EXPECT_EQ(states.GetSlot(1)->buffer.readPos, 4);
}

TEST(ObjectStatesTest, ReadsPastTheEndFailWithoutMoving)
{
    CObjectStates states;
    states.WriteByte(9, 1);
    states.WriteByte(9, 2);
    states.WriteByte(9, 3);
    // Held by reference, so the position checks below see the effect of each read without fetching
    // the slot again.
    const CStoreBuffer& buffer = states.GetSlot(9)->buffer;

    // Three bytes are stored and both reads need four. They must fail without consuming the part
    // that is there, or the short read next would not start at the first byte.
    EXPECT_EQ(states.ReadLong(9), -1);
    EXPECT_EQ(states.ReadFloat(9), -1.0f);
    EXPECT_EQ(buffer.readPos, 0);
    // The bytes 01 02 give 0x0201 and leave one byte. The next short fails at position 2, yet that
    // last byte can still be read as a single byte.
    EXPECT_EQ(states.ReadShort(9), 0x0201);
    EXPECT_EQ(buffer.readPos, 2);
    EXPECT_EQ(states.ReadShort(9), -1);
    EXPECT_EQ(states.ReadByte(9), 3);
    EXPECT_EQ(states.ReadByte(9), -1);
    EXPECT_EQ(states.ReadChar(9), -1);
    EXPECT_EQ(buffer.readPos, 3);

    // A text without its terminator is a truncated field: false, keeping what was read.
    states.WriteByte(10, 'x');
    String text;
    EXPECT_FALSE(states.ReadString(10, text));
    EXPECT_STREQ(text.Get(), "x");
    // An empty field has nothing at all.
    EXPECT_EQ(states.ReadLong(11), -1);
    EXPECT_FALSE(states.ReadString(11, text));
}

TEST(ObjectStatesTest, InvalidFieldNumbersChangeNothing)
{
    CObjectStates states;
    CStoreBuffer other;
    other.WriteByte(7);
    // The valid fields are 1 to 255, so 0 and 256 are the nearest numbers outside on either side;
    // the others check values far out and negative ones.
    for (int n : {0, -1, 256, 1000, -100000})
    {
        // UseState hands back its argument even when it refuses it, so the return value does not
        // tell whether a field was marked. IsUsed does.
        EXPECT_EQ(states.UseState(n), n);
        EXPECT_FALSE(states.WriteByte(n, 1)) << n;
        EXPECT_FALSE(states.WriteShort(n, 1));
        EXPECT_FALSE(states.WriteLong(n, 1));
        EXPECT_FALSE(states.WriteFloat(n, 1.0f));
        EXPECT_FALSE(states.WriteString(n, "a"));
        EXPECT_FALSE(states.WriteString(n, String("a")));
        EXPECT_FALSE(states.WriteBuffer(n, &other));
        EXPECT_EQ(states.ReadByte(n), -1);
        EXPECT_EQ(states.ReadChar(n), -1);
        EXPECT_EQ(states.ReadShort(n), -1);
        EXPECT_EQ(states.ReadLong(n), -1);
        EXPECT_EQ(states.ReadFloat(n), -1.0f);
        String text;
        EXPECT_FALSE(states.ReadString(n, text));
        EXPECT_EQ(states.GetSlot(n), nullptr);
        EXPECT_FALSE(states.IsUsed(n));
        // Even a set compared with itself is unequal at an invalid number, so false here does not
        // always mean that the contents differ.
        EXPECT_FALSE(CObjectStates::FieldsEqual(states, states, n));
    }
    EXPECT_EQ(states.GetHighestUsed(), -1);
    // The refused WriteBuffer calls must give up before they take anything from the source, whose
    // one byte is still unread.
    EXPECT_EQ(other.readPos, 0);
    for (int n = 1; n <= CObjectStates::MAX_FIELD; ++n)
        EXPECT_EQ(states.GetSlot(n)->buffer.length, 0) << n;
    // The highest valid field works like any other.
    EXPECT_TRUE(states.WriteLong(255, 5));
    EXPECT_EQ(states.UseState(255), 255);
    EXPECT_EQ(states.GetHighestUsed(), 255);
    EXPECT_EQ(states.ReadLong(255), 5);
}

TEST(ObjectStatesTest, ClearEmptiesUsedFieldsAndKeepsTheirStorage)
{
    CObjectStates states;
    states.UseState(7);
    states.WriteLong(7, 42);
    // Moves the read position to 1, so that the 0 expected after Clear shows a real rewind.
    states.ReadByte(7);
    // Written without UseState, above the highest used: Clear does not reach it.
    states.WriteByte(20, 9);
    int capacity = states.GetSlot(7)->buffer.capacity;

    states.Clear();
    EXPECT_EQ(states.GetHighestUsed(), -1);
    EXPECT_FALSE(states.IsUsed(7));
    EXPECT_EQ(states.GetSlot(7)->buffer.length, 0);
    EXPECT_EQ(states.GetSlot(7)->buffer.readPos, 0);
    EXPECT_EQ(states.GetSlot(7)->buffer.capacity, capacity);
    EXPECT_NE(states.GetSlot(7)->buffer.data, nullptr);
    // The 9 outlives Clear because the highest used field was 7. The write that follows appends to
    // it and gives 9, 8, so a field written without UseState can gather bytes from one Clear to
    // the next.
    EXPECT_EQ(Bytes(states, 20), std::vector<uint8_t>{9});
    states.WriteByte(20, 8);
    EXPECT_EQ(Bytes(states, 20), (std::vector<uint8_t>{9, 8}));
}

TEST(ObjectStatesTest, WriteBufferCopiesFromTheReadPosition)
{
    CStoreBuffer source;
    source.WriteLong(0x04030201);
    CObjectStates states;
    ASSERT_TRUE(states.WriteBuffer(1, &source));
    EXPECT_EQ(Bytes(states, 1), (std::vector<uint8_t>{1, 2, 3, 4}));
    // Copying consumes the source: its position moves from 0 to 4. The same source cannot fill a
    // second field unless it is rewound first.
    EXPECT_EQ(source.readPos, 4);
    // Read through already: the copy runs out and reports it.
    EXPECT_FALSE(states.WriteBuffer(2, &source));
    EXPECT_FALSE(states.WriteBuffer(2, nullptr));
}

TEST(ObjectStatesTest, FieldsCompareByUsedFlagLengthAndBytes)
{
    CObjectStates a, b;
    a.UseState(4);
    b.UseState(4);
    a.WriteShort(4, 7);
    b.WriteShort(4, 7);
    EXPECT_TRUE(CObjectStates::FieldsEqual(a, b, 4));
    // Read positions and capacities do not count.
    a.ReadByte(4);
    b.GetBuffer(4)->Grow(100);
    EXPECT_TRUE(CObjectStates::FieldsEqual(a, b, 4));
    // Empty and unused on both sides is equal too.
    EXPECT_TRUE(CObjectStates::FieldsEqual(a, b, 5));

    // Field 4 of b becomes 07 00 00 against 07 00 in a. The extra zero byte changes no value that
    // was written before, but the length alone makes the fields differ.
    b.WriteByte(4, 0);
    EXPECT_FALSE(CObjectStates::FieldsEqual(a, b, 4)); // length
    CObjectStates c;
    c.UseState(4);
    c.WriteShort(4, 8);
    EXPECT_FALSE(CObjectStates::FieldsEqual(a, c, 4)); // bytes
    CObjectStates d;
    // Without UseState the field holds the same two bytes, 07 00, as in a, which leaves the used
    // flag as the only difference.
    d.WriteShort(4, 7);
    EXPECT_FALSE(CObjectStates::FieldsEqual(a, d, 4)); // used flag
}

TEST(FrameObjectsTest, PoolIsReusedFrameAfterFrame)
{
    CFrameObjects frame;
    // Only the addresses of these integers matter: they serve as three distinct owners, and their
    // values are never read.
    int owners[3];
    CObjectStates* first = frame.AllocStates(&owners[0]);
    CObjectStates* second = frame.AllocStates(&owners[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(frame.GetUsedCount(), 2);
    EXPECT_EQ(frame.GetPoolCount(), 2);
    EXPECT_EQ(first->owner, &owners[0]);
    EXPECT_EQ(frame.FindStates(&owners[1]), second);
    EXPECT_EQ(frame.FindStates(&owners[2]), nullptr);
    EXPECT_EQ(frame.GetStatesAt(1), second);
    EXPECT_EQ(frame.GetStatesAt(2), nullptr);
    EXPECT_EQ(frame.GetStatesAt(-1), nullptr);

    first->UseState(1);
    first->WriteLong(1, 0x11223344);
    frame.frameStates.UseState(2);
    frame.frameStates.WriteByte(2, 5);
    // Remembered to show later that a recycled set writes into the same storage instead of
    // allocating anew.
    const uint8_t* storage = first->GetSlot(1)->buffer.data;

    // False gives back the pooled sets but keeps frameStates, whose field 2 stays used.
    // Reset(true) further down clears frameStates too.
    frame.Reset(false);
    EXPECT_EQ(frame.GetUsedCount(), 0);
    EXPECT_EQ(frame.FindStates(&owners[0]), nullptr);
    EXPECT_EQ(frame.frameStates.GetHighestUsed(), 2);

    // The next frame gets the first pooled set back, cleared, with its new owner.
    CObjectStates* again = frame.AllocStates(&owners[2]);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->owner, &owners[2]);
    EXPECT_EQ(again->GetHighestUsed(), -1);
    EXPECT_EQ(again->GetSlot(1)->buffer.length, 0);
    again->UseState(1);
    // Two bytes fit where four were stored before, so the storage address must stay the same. A
    // longer value could force the buffer to grow and would not suit the check below.
    again->WriteShort(1, 0x0102);
    EXPECT_EQ(Bytes(*again, 1), (std::vector<uint8_t>{0x02, 0x01}));
    EXPECT_EQ(again->GetSlot(1)->buffer.data, storage);
    EXPECT_EQ(frame.GetPoolCount(), 2);

    frame.Reset(true);
    EXPECT_EQ(frame.frameStates.GetHighestUsed(), -1);
    EXPECT_EQ(frame.frameStates.GetSlot(2)->buffer.length, 0);

    // The pool grows by one set beyond its largest frame.
    for (int i = 0; i < 3; ++i)
        frame.AllocStates(&owners[i]);
    EXPECT_EQ(frame.GetPoolCount(), 3);
    EXPECT_EQ(frame.GetUsedCount(), 3);

    // The pool itself is emptied here, unlike by Reset, so first, second and again are not used
    // past this point. The next AllocStates starts a new pool and accepts a null owner.
    frame.DeleteAll();
    EXPECT_EQ(frame.GetPoolCount(), 0);
    EXPECT_EQ(frame.GetUsedCount(), 0);
    EXPECT_NE(frame.AllocStates(nullptr), nullptr);
}
