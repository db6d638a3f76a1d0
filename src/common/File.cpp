/*
 * Moves bytes between callers and one platform stream, which the object owns from a successful
 * open until it is closed or reopened. Written numbers and texts are built on the block write, so
 * their failure results come from there. Without an open stream the calls do nothing and return
 * their failure value, except that closing succeeds and the end test reports true. A transfer that
 * falls short counts as failed, although the stream may already have moved.
 */
#include "common/File.h"

#include "platform/FileSystem.h"

#include <cstring>

platform::FileStream* File::Open(const char* filePath, const char* mode)
{
    // The old stream goes first, so a refused or failed open leaves nothing open; path then still
    // holds the last name opened successfully.
    Close();
    if (!filePath || std::strlen(filePath) >= PATH_SIZE)
        return nullptr;
    handle = platform::OpenFile(filePath, mode);
    if (handle)
        std::strcpy(path, filePath);
    return handle;
}

bool File::Close()
{
    if (!handle)
        return true;
    bool ok = handle->Close();
    delete handle;
    handle = nullptr;
    return ok;
}

bool File::Flush()
{
    return handle && handle->Flush();
}

bool File::Seek(long offset, int origin)
{
    return handle && handle->Seek(offset, origin);
}

long File::Tell()
{
    return handle ? handle->Tell() : -1;
}

bool File::IsEof()
{
    return !handle || handle->AtEnd();
}

int File::WriteBytes(const void* data, int n)
{
    if (!handle || !data || n <= 0)
        return 0;
    return handle->Write(data, n) == static_cast<size_t>(n) ? n : 0;
}

int File::ReadBytes(void* data, int n)
{
    if (!handle || !data || n <= 0)
        return 0;
    return handle->Read(data, n) == static_cast<size_t>(n) ? n : 0;
}

int File::WriteByte(uint8_t value)
{
    return WriteBytes(&value, 1);
}

int File::WriteShort(int16_t value)
{
    uint16_t v = static_cast<uint16_t>(value);
    // The shifts fix the byte order whatever the machine's own: -2 becomes 0xFFFE and is stored as
    // FE FF.
    uint8_t bytes[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return WriteBytes(bytes, 2);
}

int File::WriteInt(int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value);
    uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    return WriteBytes(bytes, 4);
}

// Reads into the variable even when the file ends part-way: it keeps the bytes read.
int File::ReadByte(uint8_t& value)
{
    return handle && handle->Read(&value, 1) == 1 ? 1 : 0;
}

int File::ReadShort(int16_t& value)
{
    // Starting from the variable's present bytes keeps those a short read does not supply: 0x1234
    // with only FF read becomes 0x12FF, and the result is 0.
    uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    size_t got = handle ? handle->Read(b, 2) : 0;
    value = static_cast<int16_t>(b[0] | (b[1] << 8));
    return got == 2 ? 2 : 0;
}

int File::ReadInt(int32_t& value)
{
    uint32_t v = static_cast<uint32_t>(value);
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    size_t got = handle ? handle->Read(b, 4) : 0;
    value = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                 (static_cast<uint32_t>(b[2]) << 16) |
                                 (static_cast<uint32_t>(b[3]) << 24));
    return got == 4 ? 4 : 0;
}

int File::WriteString(const char* text, bool flush)
{
    if (!text)
        text = "";
    int length = static_cast<int>(std::strlen(text));
    if ((length > 0 && WriteBytes(text, length) != length) || WriteByte(0) != 1)
        return -1;
    if (flush)
        Flush();
    return length;
}

int File::WriteLine(const char* text)
{
    if (!text)
        text = "";
    const char* newline = std::strchr(text, '\n');
    int length = newline ? static_cast<int>(newline - text) : static_cast<int>(std::strlen(text));
    if ((length > 0 && WriteBytes(text, length) != length) || WriteByte('\n') != 1)
        return -1;
    return length;
}

int File::ReadUntil(char* buffer, int max, bool stopAtNewline)
{
    if (!handle || !buffer || max < 1)
        return -1;
    int c = handle->GetByte();
    // No byte was left at all, so the buffer stays untouched; an empty text or line gives 0
    // instead.
    if (c < 0)
        return -1;
    int stored = 0;
    // The next byte is always taken before the limit is tested, so the one after a
    // full buffer is lost; the rest stays for the next read.
    while (c > 0 && !(stopAtNewline && c == '\n') && stored < max - 1)
    {
        // With max 4 and the bytes abcdef, abc is stored, d is taken and dropped, and the next
        // read starts at e.
        buffer[stored++] = static_cast<char>(c);
        c = handle->GetByte();
    }
    buffer[stored] = 0;
    return stored;
}

int File::ReadString(char* buffer, int max)
{
    return ReadUntil(buffer, max, false);
}

int File::ReadLine(char* buffer, int max)
{
    return ReadUntil(buffer, max, true);
}
