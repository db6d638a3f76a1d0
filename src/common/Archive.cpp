/*
 * Gives one set of calls for both directions: Open picks reading or writing, and each Serialize
 * method then branches on that flag. The typed calls compare the bytes moved with the size of the
 * value, so a short transfer is reported as false. Unsigned and float values go through the signed
 * integer forms, which keeps one byte layout for all of them.
 */
#include "common/Archive.h"

#include "common/StoreBuffer.h"
#include "common/String.h"
#include "platform/FileSystem.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

bool Archive::Open(const char* path, bool forReading, bool binary)
{
    // A file still open is closed without a flush of its own (closing flushes it anyway).
    file.Close();
    // Both flags are cleared before the attempt, so a failed open leaves the archive neither
    // reading nor writing.
    reading = false;
    writing = false;
    const char* mode = forReading ? (binary ? "rb" : "rt") : (binary ? "wb" : "wt");
    if (!file.Open(path, mode))
        return false;
    reading = forReading;
    writing = !forReading;
    return true;
}

bool Archive::Close()
{
    // Closing twice is fine: with no file open there is nothing to lose and the result is true.
    if (!file.IsOpen())
        return true;
    bool ok = file.Close();
    reading = false;
    writing = false;
    return ok;
}

void Archive::Flush()
{
    if (writing)
        file.Flush();
}

bool Archive::IsEof()
{
    return file.IsEof();
}

int Archive::GetSize()
{
    if ((!reading && !writing) || !file.IsOpen())
        return -1;
    // The size is found by seeking to the end, so the position is noted first and put back
    // afterwards. Sizes above INT_MAX are reported as INT_MAX.
    long position = file.Tell();
    if (position < 0 || !file.Seek(0, SEEK_END))
        return -1;
    long size = file.Tell();
    file.Seek(position, SEEK_SET);
    if (size < 0)
        return -1;
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

bool Archive::Skip(int offset)
{
    if (writing || !file.IsOpen())
        return false;
    return file.Seek(offset, SEEK_CUR);
}

bool Archive::SerializeByte(uint8_t& value)
{
    return (reading ? file.ReadByte(value) : file.WriteByte(value)) == 1;
}

bool Archive::SerializeShort(int16_t& value)
{
    return (reading ? file.ReadShort(value) : file.WriteShort(value)) == 2;
}

bool Archive::SerializeShort(uint16_t& value)
{
    // Only the type changes, not the bits: 65535 travels as -1, stored as FF FF, and comes back as
    // 65535.
    int16_t v = static_cast<int16_t>(value);
    bool ok = SerializeShort(v);
    value = static_cast<uint16_t>(v);
    return ok;
}

bool Archive::SerializeInt(int32_t& value)
{
    return (reading ? file.ReadInt(value) : file.WriteInt(value)) == 4;
}

bool Archive::SerializeInt(uint32_t& value)
{
    int32_t v = static_cast<int32_t>(value);
    bool ok = SerializeInt(v);
    value = static_cast<uint32_t>(v);
    return ok;
}

bool Archive::SerializeFloat(float& value)
{
    int32_t bits;
    // The bits are copied, not converted: 1.0f travels as 0x3F800000. Filling them from the value
    // first gives a write its data.
    std::memcpy(&bits, &value, 4);
    bool ok = SerializeInt(bits);
    std::memcpy(&value, &bits, 4);
    return ok;
}

bool Archive::SerializeBytes(void* data, int n)
{
    // A count of 0 is a failure too, so writing out an empty CStoreBuffer reports false.
    if (n <= 0)
        return false;
    return (reading ? file.ReadBytes(data, n) : file.WriteBytes(data, n)) == n;
}

bool Archive::SerializeString(String& text)
{
    if (!reading)
        return file.WriteString(text.Get(), false) >= 0;
    char buffer[TEXT_BUFFER_SIZE];
    int stored = file.ReadString(buffer, sizeof(buffer));
    if (stored < 0)
        return false;
    // Reached only after a good read, so a failed one leaves the caller's text alone.
    text.Set(buffer);
    return true;
}

bool Archive::SerializeLine(char* buffer, int max)
{
    if (!buffer)
        return false;
    // max bounds reading only; a write takes the buffer up to its terminator.
    if (!reading)
        return file.WriteLine(buffer) >= 0;
    return file.ReadLine(buffer, max) >= 0;
}

bool Archive::SerializeLine(String& text)
{
    if (!reading)
        return file.WriteLine(text.Get()) >= 0;
    // One scratch line for the program; it is too large for the stack.
    static std::vector<char> buffer(LINE_BUFFER_SIZE);
    // The buffer is shared by all archives, so two threads must not read lines through this form
    // at once.
    if (file.ReadLine(buffer.data(), LINE_BUFFER_SIZE) < 0)
        return false;
    text.Set(buffer.data());
    return true;
}

// Reads in chunks until the limit or the end of the file: a limit of 10000 asks for 4096, 4096 and
// 1808 bytes. Fewer bytes than the limit still count as success, but none at all is false. Callers
// check that the file is open, since the handle is used directly.
bool Archive::ReadIntoBuffer(CStoreBuffer* buffer, int limit)
{
    char chunk[4096];
    int total = 0;
    while (total < limit)
    {
        int wanted = limit - total < static_cast<int>(sizeof(chunk))
                         ? limit - total
                         : static_cast<int>(sizeof(chunk));
        size_t got = file.handle->Read(chunk, wanted);
        if (got == 0)
            break;
        // Chunks appended before a failure stay in the buffer.
        if (!buffer->WriteData(chunk, static_cast<int>(got)))
            return false;
        total += static_cast<int>(got);
    }
    return total > 0;
}

bool Archive::SerializeBuffer(CStoreBuffer* buffer)
{
    if (!buffer)
        return false;
    if (reading)
        return file.IsOpen() && ReadIntoBuffer(buffer, INT_MAX);
    return SerializeBytes(buffer->data, buffer->length);
}

bool Archive::SerializeBuffer(CStoreBuffer* buffer, int n)
{
    if (!buffer || n < 1)
        return false;
    if (reading)
        return file.IsOpen() && ReadIntoBuffer(buffer, n);
    // Writing more than the buffer holds would read past its data, so it is refused and nothing is
    // written.
    if (n > buffer->length)
        return false;
    return SerializeBytes(buffer->data, n);
}
