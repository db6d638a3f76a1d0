/*
 * Packs and unpacks the fields of one datagram in a heap block of fixed size. Writes append at
 * length and reads move readPosition towards it, so Allocate must have succeeded first, and Clear
 * rewinds both before the block is refilled.
 */
#include "debugclient/NetBuffer.h"

#include <cstring>
#include <new>

bool CNetBuffer::Allocate(int size)
{
    // The nothrow form turns a failed allocation into a null block, which leaves capacity 0 and
    // makes later writes fail.
    data.reset(new (std::nothrow) uint8_t[size]);
    capacity = data ? size : 0;
    Clear();
    return data != nullptr;
}

void CNetBuffer::Free()
{
    data.reset();
    capacity = 0;
    Clear();
}

bool CNetBuffer::WriteInt(int32_t value)
{
    if (!data || length + 4 > capacity)
        return false;
    uint32_t bits = static_cast<uint32_t>(value);
    // Low byte first whatever the host's byte order: 259 is stored as 03 01 00 00.
    for (int i = 0; i < 4; ++i)
        data[length++] = static_cast<uint8_t>(bits >> (8 * i));
    return true;
}

bool CNetBuffer::WriteByte(uint8_t value)
{
    if (!data || length + 1 > capacity)
        return false;
    data[length++] = value;
    return true;
}

bool CNetBuffer::WriteString(const char* value)
{
    int size = value ? static_cast<int>(std::strlen(value)) : 0;
    if (!data || length + size + 1 > capacity)
        return false;
    if (size > 0)
        std::memcpy(&data[length], value, size);
    length += size;
    data[length++] = 0;
    return true;
}

int32_t CNetBuffer::ReadInt()
{
    int position = readPosition;
    // Advances before the check: with length 10 and position 8 the result is -1 and the position
    // becomes 12.
    readPosition += 4;
    if (!data || position < 0 || position + 4 > length)
        return -1;
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(data[position + i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

const char* CNetBuffer::ReadString()
{
    text.clear();
    while (static_cast<int>(text.size()) < kMaxStringChars)
    {
        int position = readPosition++;
        if (!data || position < 0 || position >= length)
            break;
        uint8_t c = data[position];
        // 0xFF ends a string just as 0 does, and either one is already consumed here.
        if (c == 0 || c == 0xFF)
            break;
        text.push_back(static_cast<char>(c));
    }
    return text.c_str();
}
