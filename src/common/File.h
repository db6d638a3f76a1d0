// File: one buffered open file of the platform layer, with the byte-level reads and
// writes Archive is made of. Not used on its own: every file goes through Archive.
// Multi-byte values are little-endian; texts end in a zero byte, lines in "\n".
#pragma once

#include <cstdint>

namespace platform
{
class FileStream;
}

class File
{
public:
    // The path field holds 255 characters; longer paths are refused.
    static constexpr int PATH_SIZE = 256;

    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    virtual ~File() { Close(); }

    // Closes the stream held and opens the path; mode "rb", "rt", "wb" or "wt".
    platform::FileStream* Open(const char* filePath, const char* mode);
    // False when a write, the final flush or the close failed: the file is incomplete.
    // True when nothing was open.
    bool Close();
    bool Flush();
    bool Seek(long offset, int origin);
    long Tell();
    bool IsEof();
    bool IsOpen() const { return handle != nullptr; }

    // Results: bytes transferred, 0 on failure.
    int WriteByte(uint8_t value);
    int WriteShort(int16_t value);
    int WriteInt(int32_t value);
    int WriteBytes(const void* data, int n);
    int ReadByte(uint8_t& value);
    int ReadShort(int16_t& value);
    int ReadInt(int32_t& value);
    int ReadBytes(void* data, int n);

    // The text and one zero byte; result the text's length, -1 on a write failure.
    int WriteString(const char* text, bool flush);
    // The text up to its end or first "\n", then "\n"; result as WriteString.
    int WriteLine(const char* text);
    // Read a text (up to a zero byte) or a line (up to "\n" or a zero byte) into a
    // buffer of max bytes: at most max - 1 characters, always terminated. The byte
    // after the last stored character is consumed even when the limit stopped the
    // read. Result the characters stored, -1 at the end of the file.
    int ReadString(char* buffer, int max);
    int ReadLine(char* buffer, int max);

    char path[PATH_SIZE] = {};
    platform::FileStream* handle = nullptr;

private:
    int ReadUntil(char* buffer, int max, bool stopAtNewline);
};
