/*
 * Builds and parses byte records in one heap array that numbers, texts and raw blocks share.
 * Writes append at length, numbers through WriteFixed and texts and blocks through AppendBytes,
 * and both turn to Grow when room runs out. Reads copy from readPos and stop at length, so a
 * record can be read back while more is appended. Growth replaces the array, so a pointer taken
 * from data earlier is stale after it.
 */
#include "common/StoreBuffer.h"

#include "common/String.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>

CStoreBuffer::~CStoreBuffer()
{
    delete[] data;
}

bool CStoreBuffer::Grow(int needed)
{
    // Compares by subtraction, because length + needed could itself overflow an int.
    if (needed < 0 || length > INT_MAX - needed)
        return false;
    // Computed as a double so that the product can pass INT_MAX and then be capped. One-byte
    // appends at factor 2 give capacities 2, 4, 8.
    double scaled = capacity == 0 ? 2.0 : static_cast<double>(growFactor) * capacity;
    int newCapacity = scaled >= INT_MAX ? INT_MAX : static_cast<int>(scaled);
    // The factor alone may fall short: with capacity and length 4 and needed 10, scaled is 8 and
    // is raised to 14.
    if (newCapacity < length + needed)
        newCapacity = length + needed;
    uint8_t* grown = new (std::nothrow) uint8_t[newCapacity];
    if (!grown)
        return false;
    // Before the first allocation data is null, and memcpy must not be given it.
    if (length > 0)
        std::memcpy(grown, data, length);
    delete[] data;
    data = grown;
    capacity = newCapacity;
    return true;
}

void CStoreBuffer::Free()
{
    delete[] data;
    data = nullptr;
    capacity = 0;
    length = 0;
    readPos = 0;
}

bool CStoreBuffer::SetReadPos(int pos)
{
    // A position equal to length is valid and means that nothing is left to read.
    if (pos < 0 || pos > length)
        return false;
    readPos = pos;
    return true;
}

// Fixed-width values grow once for their whole width.
bool CStoreBuffer::WriteFixed(const uint8_t* bytes, int n)
{
    // Grow takes the full width, not the shortfall: with capacity 2 and length 1, a 4-byte value
    // scales to 4 and is raised to 5.
    if (length + n > capacity && !Grow(n))
        return false;
    std::memcpy(data + length, bytes, n);
    length += n;
    return true;
}

// Texts and blocks grow as if appended byte by byte, copying in runs between growths.
bool CStoreBuffer::AppendBytes(const uint8_t* source, int n)
{
    while (n > 0)
    {
        // Asking for one byte keeps the capacity on the growth factor's steps: 5 bytes into an
        // empty buffer are copied as runs of 2, 2 and 1, ending at capacity 8.
        if (length == capacity && !Grow(1))
            return false;
        int run = capacity - length < n ? capacity - length : n;
        std::memcpy(data + length, source, run);
        length += run;
        source += run;
        n -= run;
    }
    return true;
}

bool CStoreBuffer::WriteByte(uint8_t value)
{
    return WriteFixed(&value, 1);
}

bool CStoreBuffer::WriteShort(int16_t value)
{
    // Shifts work on the unsigned form, so -2 becomes 0xFFFE and is stored as FE, FF.
    uint16_t v = static_cast<uint16_t>(value);
    uint8_t bytes[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return WriteFixed(bytes, 2);
}

bool CStoreBuffer::WriteLong(int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value);
    uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    return WriteFixed(bytes, 4);
}

bool CStoreBuffer::WriteFloat(float value)
{
    int32_t bits;
    // Copies the bit pattern without converting the number, so ReadFloat gets back the same bits.
    std::memcpy(&bits, &value, 4);
    return WriteLong(bits);
}

bool CStoreBuffer::WriteString(const char* text)
{
    if (text && !AppendBytes(reinterpret_cast<const uint8_t*>(text), std::strlen(text)))
        return false;
    const uint8_t zero = 0;
    return AppendBytes(&zero, 1);
}

bool CStoreBuffer::WriteString(const String& text)
{
    return WriteString(text.Get());
}

bool CStoreBuffer::WriteData(const void* source, int n)
{
    // Nothing to write counts as success.
    if (!source || n <= 0)
        return true;
    return AppendBytes(static_cast<const uint8_t*>(source), n);
}

bool CStoreBuffer::WriteBuffer(CStoreBuffer* other)
{
    if (!other)
        return false;
    // The goal is other's whole length, even if part of it was already read: length 10 with
    // readPos 4 appends 6 bytes and returns false.
    int wanted = other->length;
    int available = other->length - other->readPos;
    int n = wanted < available ? wanted : available;
    if (n > 0)
    {
        // Appending a buffer to itself may move the storage under the source.
        std::string copy(reinterpret_cast<const char*>(other->data + other->readPos), n);
        other->readPos += n;
        if (!AppendBytes(reinterpret_cast<const uint8_t*>(copy.data()), n))
            return false;
    }
    return n == wanted;
}

bool CStoreBuffer::ReadFixed(uint8_t* bytes, int n)
{
    // Tested before copying, so a short read consumes nothing.
    if (length - readPos < n)
        return false;
    std::memcpy(bytes, data + readPos, n);
    readPos += n;
    return true;
}

bool CStoreBuffer::ReadByte(uint8_t& value)
{
    return ReadFixed(&value, 1);
}

bool CStoreBuffer::ReadShort(int16_t& value)
{
    uint8_t b[2];
    if (!ReadFixed(b, 2))
        return false;
    value = static_cast<int16_t>(b[0] | (b[1] << 8));
    return true;
}

bool CStoreBuffer::ReadLong(int32_t& value)
{
    uint8_t b[4];
    if (!ReadFixed(b, 4))
        return false;
    value = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                 (static_cast<uint32_t>(b[2]) << 16) |
                                 (static_cast<uint32_t>(b[3]) << 24));
    return true;
}

bool CStoreBuffer::ReadFloat(float& value)
{
    int32_t bits;
    if (!ReadLong(bits))
        return false;
    std::memcpy(&value, &bits, 4);
    return true;
}

bool CStoreBuffer::ReadData(void* dest, int n)
{
    if (n < 0 || length - readPos < n)
        return false;
    if (!dest)
    {
        readPos += n;
        return false;
    }
    std::memcpy(dest, data + readPos, n);
    readPos += n;
    return true;
}

bool CStoreBuffer::ReadString(char* dest, int max)
{
    if (!dest || max < 0)
        return false;
    int stored = 0;
    while (readPos < length)
    {
        char c = static_cast<char>(data[readPos++]);
        // The limit is checked after taking a byte: with max 3, "abcdef" stores "abc", drops "d",
        // and the next read starts at "e".
        if (c == 0 || c == '\n' || stored == max)
        {
            dest[stored] = 0;
            return true;
        }
        dest[stored++] = c;
    }
    dest[stored] = 0;
    return false;
}

bool CStoreBuffer::ReadString(String& dest)
{
    dest.Reset();
    std::string text;
    bool ended = false;
    while (readPos < length)
    {
        char c = static_cast<char>(data[readPos++]);
        if (c == 0)
        {
            ended = true;
            break;
        }
        text += c;
        if (c == '\n')
        {
            ended = true;
            break;
        }
    }
    // A tail without an end mark still reaches dest, though the result is false.
    dest.Set(text.c_str());
    return ended;
}
