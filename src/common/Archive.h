// Archive: the engine's two-way serialiser over File. Opened either for reading or for
// writing, it then reads each value into its variable or writes the variable, so one
// routine describes a record for both directions. Every call reports success; nothing
// is printed here, the callers report their own errors.
//
// Byte forms, shared by every file format built on it (little-endian, no padding):
//   byte    1 byte
//   short   2 bytes, two's complement
//   int     4 bytes, two's complement
//   float   4 bytes, IEEE-754 single
//   text    its bytes, then one zero byte ("" is a single 00)
//   line    its bytes, then "\n" (text mode; CR LF ends read as "\n")
//   bytes   raw, as they are
#pragma once

#include "common/File.h"

#include <cstdint>

class String;
class CStoreBuffer;

class Archive
{
public:
    // Longest text and line the String forms read (plus the terminator).
    static constexpr int TEXT_BUFFER_SIZE = 4096;
    static constexpr int LINE_BUFFER_SIZE = 65536;

    Archive() = default;
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    virtual ~Archive() { Close(); }

    bool Open(const char* path, bool forReading, bool binary);
    // False when anything written did not reach the file (see File::Close).
    bool Close();
    void Flush();
    bool IsEof();
    bool IsReading() const { return reading; }
    bool IsWriting() const { return writing; }
    // The file's size in bytes without moving the position; -1 when nothing is open.
    int GetSize();
    // Moves the read position; false when writing or closed.
    bool Skip(int offset);

    bool SerializeByte(uint8_t& value);
    bool SerializeShort(int16_t& value);
    bool SerializeShort(uint16_t& value);
    bool SerializeInt(int32_t& value);
    bool SerializeInt(uint32_t& value);
    bool SerializeFloat(float& value);
    // A raw block of n bytes; false unless all n (n > 0) were transferred.
    bool SerializeBytes(void* data, int n);
    // Reading at the end of the file reports false and leaves the String unchanged.
    bool SerializeString(String& text);
    bool SerializeLine(char* buffer, int max);
    bool SerializeLine(String& text);
    // Reading appends every remaining byte (at most n) to the buffer; writing writes its
    // whole content (its first n bytes).
    bool SerializeBuffer(CStoreBuffer* buffer);
    bool SerializeBuffer(CStoreBuffer* buffer, int n);

    File file;
    bool reading = false;
    bool writing = false;

private:
    bool ReadIntoBuffer(CStoreBuffer* buffer, int limit);
};
