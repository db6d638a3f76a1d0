// CStoreBuffer: a growable byte buffer with a write end (`length`) and a read position,
// in which records and messages are built and parsed. Values are little-endian, byte
// for byte as Archive stores them. Appends grow the storage by growFactor (2.0), texts
// and raw blocks byte by byte through the same rule, so capacities double; a failed
// growth leaves what was appended so far and reports false. Reads fail at the end of
// the data without moving the read position. The buffer owns its storage.
#pragma once

#include <cstdint>

class String;

class CStoreBuffer
{
public:
    CStoreBuffer() = default;
    CStoreBuffer(const CStoreBuffer&) = delete;
    CStoreBuffer& operator=(const CStoreBuffer&) = delete;
    virtual ~CStoreBuffer();

    // Makes room for `needed` more bytes; false, buffer unchanged, when that fails.
    bool Grow(int needed);
    // Forgets the content; storage and read position stay.
    void Clear() { length = 0; }
    void Free();
    bool SetReadPos(int pos);

    bool WriteByte(uint8_t value);
    bool WriteShort(int16_t value);
    bool WriteLong(int32_t value);
    bool WriteFloat(float value);
    // The text's bytes and one zero byte; a null text writes the zero byte alone.
    bool WriteString(const char* text);
    bool WriteString(const String& text);
    bool WriteData(const void* source, int n);
    // Appends `other->length` bytes read from other's read position onward (advancing
    // it); false when other runs out first.
    bool WriteBuffer(CStoreBuffer* other);

    bool ReadByte(uint8_t& value);
    bool ReadShort(int16_t& value);
    bool ReadLong(int32_t& value);
    bool ReadFloat(float& value);
    // A null dest skips the n bytes and reports false.
    bool ReadData(void* dest, int n);
    // Up to a zero byte or "\n" (consumed, not stored) or max stored bytes, after which
    // one more byte is consumed; dest must hold max + 1 bytes and is always terminated.
    bool ReadString(char* dest, int max);
    // Up to a zero byte (not stored) or "\n" (stored); false when the data ends first.
    bool ReadString(String& dest);

    const uint8_t* GetData() const { return data; }
    int GetLength() const { return length; }
    int GetCapacity() const { return capacity; }
    int GetReadPos() const { return readPos; }
    int GetRemaining() const { return length - readPos; }

    int capacity = 0;
    int length = 0;
    int readPos = 0;
    uint8_t* data = nullptr;
    float growFactor = 2.0f;

private:
    bool AppendBytes(const uint8_t* source, int n);
    bool WriteFixed(const uint8_t* bytes, int n);
    bool ReadFixed(uint8_t* bytes, int n);
};
