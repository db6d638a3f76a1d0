#include "network/NetworkMessage.h"

#include "common/Messages.h"
#include "common/StoreBuffer.h"

#include <climits>
#include <cstring>

NetworkMessage g_ScriptMessage;

static const char* const MESSAGE_SOURCE = "..\\network\\NetworkMessage";

// ReadString's answer; every call overwrites it.
static char s_stringBuffer[NET_STRING_MAX + 1];

bool NetworkMessage::Alloc(int size)
{
    Free();
    if (size <= 0)
        return false;
    packet = SDLNet_AllocPacket(size);
    if (!packet)
    {
        FatalError(FATAL_OUT_OF_MEMORY, MESSAGE_SOURCE, 32);
        return false;
    }
    packet->len = 0;
    readPos = 0;
    return true;
}

void NetworkMessage::Free()
{
    if (packet)
        SDLNet_FreePacket(packet);
    packet = nullptr;
}

void NetworkMessage::Clear()
{
    if (packet)
        packet->len = 0;
}

int NetworkMessage::GetRemaining() const
{
    const int length = GetLength();
    return readPos < length ? length - readPos : 0;
}

bool NetworkMessage::SetLength(int length)
{
    if (!packet || length < 0 || length > packet->maxlen)
        return false;
    packet->len = length;
    return true;
}

// ---- Writers

bool NetworkMessage::Reserve(int width)
{
    return packet && width >= 0 && packet->len <= packet->maxlen - width;
}

bool NetworkMessage::WriteByte(int value)
{
    if (!Reserve(1))
        return false;
    packet->data[packet->len++] = static_cast<uint8_t>(value);
    return true;
}

bool NetworkMessage::WriteShort(int value)
{
    if (!Reserve(2))
        return false;
    uint8_t* out = packet->data + packet->len;
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    packet->len += 2;
    return true;
}

bool NetworkMessage::WriteLong(int value)
{
    if (!Reserve(4))
        return false;
    const uint32_t bits = static_cast<uint32_t>(value);
    uint8_t* out = packet->data + packet->len;
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
    packet->len += 4;
    return true;
}

bool NetworkMessage::WriteFloat(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return WriteLong(bits);
}

bool NetworkMessage::WriteString(const char* text)
{
    if (!text)
        return WriteByte(0);
    const size_t n = std::strlen(text);
    if (n >= static_cast<size_t>(INT_MAX) || !Reserve(static_cast<int>(n) + 1))
        return false;
    std::memcpy(packet->data + packet->len, text, n + 1);
    packet->len += static_cast<int>(n) + 1;
    return true;
}

bool NetworkMessage::WriteData(const void* bytes, int n)
{
    if (n < 0 || (n > 0 && !bytes) || !Reserve(n))
        return false;
    if (n > 0)
        std::memcpy(packet->data + packet->len, bytes, n);
    packet->len += n;
    return true;
}

bool NetworkMessage::WriteStoreBuffer(const CStoreBuffer* buffer)
{
    if (!buffer)
        return false;
    return WriteData(buffer->GetData(), buffer->GetLength());
}

// ---- Readers

bool NetworkMessage::Take(int width, const uint8_t*& bytes)
{
    const int start = readPos;
    // Past the end the position keeps advancing, but never overflows.
    readPos = start <= INT_MAX - width ? start + width : INT_MAX;
    if (!packet || start < 0 || start > packet->len - width)
        return false;
    bytes = packet->data + start;
    return true;
}

int NetworkMessage::ReadChar()
{
    const uint8_t* in;
    if (!Take(1, in))
        return -1;
    return static_cast<int8_t>(in[0]);
}

int NetworkMessage::ReadByte()
{
    const uint8_t* in;
    if (!Take(1, in))
        return -1;
    return in[0];
}

int NetworkMessage::ReadShort()
{
    const uint8_t* in;
    if (!Take(2, in))
        return -1;
    return static_cast<int16_t>(in[0] | (in[1] << 8));
}

int NetworkMessage::ReadLong()
{
    const uint8_t* in;
    if (!Take(4, in))
        return -1;
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(in[i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

float NetworkMessage::ReadFloat()
{
    const uint8_t* in;
    if (!Take(4, in))
        return -1.0f;
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(in[i]) << (8 * i);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

const char* NetworkMessage::ReadString()
{
    int n = 0;
    const int length = GetLength();
    while (n < NET_STRING_MAX && readPos >= 0 && readPos < length)
    {
        const uint8_t c = packet->data[readPos++];
        if (c == 0 || c == 0xFF)
            break;
        s_stringBuffer[n++] = static_cast<char>(c);
    }
    s_stringBuffer[n] = '\0';
    return s_stringBuffer;
}
