// links: tnh_common
// Arbitrary bytes as a program of object-state operations: each step picks an
// operation, a field number (valid or not) and, for writes, a value from the input.
// Reads must never run past a field, a failed read must leave its position, invalid
// numbers must change nothing, and a frame's pool must hand out cleared sets.
#include "common/FrameObjects.h"
#include "common/ObjectStates.h"
#include "common/String.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// Turns the input into calls on CObjectStates sets and compares each outcome with what the state
// before the call allows. The entry point keeps resetting one CFrameObjects, allocates up to three
// sets from it each time and passes each to RunOn, followed by the frame's own set. RunOn takes
// its choices from Input, whose Byte yields 0 once the data is used up, so a step begun near the
// end still completes. A mismatch goes to Check, which aborts.
struct Input
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    // Little-endian whatever the host: bytes 01 02 00 00 give 513.
    int32_t Long()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(Byte()) << (8 * i);
        return int32_t(value);
    }
};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Field numbers around both ends of the valid range as well as inside it.
int FieldNumber(Input& in)
{
    uint8_t pick = in.Byte();
    // The low two bits pick the range, the upper six the place in it: 14 has low bits 2 and upper
    // part 3, giving field 4. Half of all picks land on fields 1 to 8, so reads often meet earlier
    // writes.
    switch (pick & 3)
    {
    case 0:
        return int(pick >> 2) - 8; // -8 .. 55
    case 1:
        return 200 + int(pick >> 2); // 200 .. 263
    default:
        return 1 + (pick >> 2) % 8; // a few busy fields
    }
}

void RunOn(CObjectStates& states, Input& in, int steps)
{
    for (int step = 0; step < steps && in.More(); ++step)
    {
        uint8_t op = in.Byte() % 12;
        int n = FieldNumber(in);
        bool valid = CObjectStates::IsValidField(n);
        // Taken before the operation, since the read cases judge the new position against it. An
        // invalid field has no slot to look at, so it counts as having nothing left.
        int before = valid ? states.GetSlot(n)->buffer.readPos : 0;
        int length = valid ? states.GetSlot(n)->buffer.length : 0;
        int remaining = length - before;
        switch (op)
        {
        case 0:
            Check(states.UseState(n) == n);
            Check(!valid || (states.IsUsed(n) && states.GetHighestUsed() >= n));
            break;
        case 1:
            Check(states.WriteByte(n, in.Byte()) == valid);
            break;
        case 2:
            Check(states.WriteShort(n, int16_t(in.Long())) == valid);
            break;
        case 3:
            Check(states.WriteLong(n, in.Long()) == valid);
            break;
        case 4:
        {
            char text[8] = {};
            // At most 7 characters, so a zero byte is left to end the string.
            int count = in.Byte() % 8;
            for (int i = 0; i < count; ++i)
                text[i] = char(in.Byte());
            Check(states.WriteString(n, text) == valid);
            break;
        }
        case 5:
        {
            int value = states.ReadByte(n);
            Check(value >= -1 && value <= 255);
            Check(!valid || states.GetSlot(n)->buffer.readPos == before + (remaining >= 1));
            break;
        }
        case 6:
            states.ReadShort(n);
            Check(!valid || states.GetSlot(n)->buffer.readPos == before + (remaining >= 2 ? 2 : 0));
            break;
        case 7:
            states.ReadLong(n);
            // All or nothing: at position 3 of length 6 only 3 bytes remain, so the position must
            // still be 3 afterwards.
            Check(!valid || states.GetSlot(n)->buffer.readPos == before + (remaining >= 4 ? 4 : 0));
            break;
        case 8:
            states.ReadFloat(n);
            Check(!valid || states.GetSlot(n)->buffer.readPos == before + (remaining >= 4 ? 4 : 0));
            break;
        case 9:
        {
            String text;
            bool ok = states.ReadString(n, text);
            Check(valid || !ok);
            // For an invalid field remaining is 0, so the text must come back empty.
            Check(text.GetLength() <= remaining);
            break;
        }
        case 10:
            states.Clear();
            Check(states.GetHighestUsed() == -1);
            break;
        default:
        {
            CStoreBuffer other;
            other.WriteLong(in.Long());
            Check(states.WriteBuffer(n, &other) == valid);
            break;
        }
        }
        if (valid)
        {
            const CStoreBuffer& buffer = states.GetSlot(n)->buffer;
            Check(buffer.readPos >= 0 && buffer.readPos <= buffer.length &&
                  buffer.length <= buffer.capacity);
        }
        else
        {
            Check(states.GetSlot(n) == nullptr);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    // Lives across all rounds, so a set handed out later may have been written to in an earlier
    // one.
    CFrameObjects frame;
    int owners[4];
    while (in.More())
    {
        frame.Reset(in.Byte() & 1);
        int objects = in.Byte() % 4;
        for (int i = 0; i < objects; ++i)
        {
            CObjectStates* states = frame.AllocStates(&owners[i]);
            Check(states && states->GetHighestUsed() == -1 && states->owner == &owners[i]);
            Check(frame.FindStates(&owners[i]) == states);
            RunOn(*states, in, 16);
        }
        RunOn(frame.frameStates, in, 8);
        // The frame's own set must not be counted as used.
        Check(frame.GetPoolCount() <= 4 && frame.GetUsedCount() == objects);
    }
    return 0;
}
