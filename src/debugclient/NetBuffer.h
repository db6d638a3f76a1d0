// CNetBuffer: the byte buffer of one datagram between the debug client and the
// debugger. Only the worker thread uses it.
//
// Fields, little-endian:
//   int     4 bytes, two's complement
//   byte    1 byte
//   string  the characters, then one 0 byte (a null text is the 0 byte alone)
// Reading past the end gives -1 for an int and "" for a string, and still advances,
// so a message cut short reads its missing fields that way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CNetBuffer
{
public:
    static constexpr int kDatagramSize = 2048;
    // A string read stops after this many characters without consuming more.
    static constexpr int kMaxStringChars = 2047;

    bool Allocate(int capacity);
    void Free();
    bool HasData() const { return data != nullptr; }

    // Each write appends one field, or is refused and changes nothing when there is no
    // data or the field does not fit.
    bool WriteInt(int32_t value);
    bool WriteByte(uint8_t value);
    bool WriteString(const char* text);

    int32_t ReadInt();
    // The text stays valid until the next string read.
    const char* ReadString();

    void Clear()
    {
        length = 0;
        readPosition = 0;
    }

    int readPosition = 0;
    std::unique_ptr<uint8_t[]> data;
    int capacity = 0;
    int length = 0;

private:
    std::string text;
};
