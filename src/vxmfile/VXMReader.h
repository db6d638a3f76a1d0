// VXMReader: the byte cursor the VXM chunk readers share. It pulls the opened archive in
// blocks and decodes the little-endian fields from them, so that a large scene is read at
// close to the speed of the file itself, and it always knows how many bytes of the file
// are left: every count is checked against that before its array is allocated.
//
// Every read returns false at the end of the file without a message (an incomplete
// scene); Refuse prints why a file cannot be a scene and returns false.
#pragma once

#include "common/String.h"
#include "shared/quaternion.h"
#include "shared/vector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Archive;

class VXMReader
{
public:
    // Longest text, its terminator included.
    static constexpr int TEXT_LIMIT = 4096;
    static constexpr size_t TAG_SIZE = 9;

    VXMReader(Archive& archive, const char* path);

    // Bytes of the file not yet read.
    uint64_t Left() const { return fileLeft + (end - pos); }

    bool Byte(uint8_t& value);
    bool Word(int32_t& value);
    bool Count(uint32_t& value);
    bool Float(float& value);
    bool Vector(vector3& value);
    // x, y, z, then w: the file's order.
    bool Rotation(quaternion& value);
    bool Text(String& text);
    bool Bytes(uint8_t* out, size_t n);
    bool Words(int32_t* out, size_t n);
    bool Counts(uint32_t* out, size_t n);
    bool Floats(float* out, size_t n);
    bool Vectors(vector3* out, size_t n);
    // The tag, exactly, then the u32 that follows every tag but the main chunk's.
    bool Tag(const char* tag, bool skipWord);

    // True when count elements of at least elementBytes each can still come from the
    // file; otherwise the file is refused naming what did not fit. The product is never
    // formed, so no count can overflow it.
    bool Fits(uint64_t count, uint64_t elementBytes, const char* what);
    // Prints "Bad VXM file <path>: <reason>" and returns false.
    bool Refuse(const char* reason);

private:
    // Makes at least n (at most BLOCK_SIZE) bytes available; false when the file ends first.
    bool Ensure(size_t n);
    uint32_t U32At(size_t offset) const;

    static constexpr size_t BLOCK_SIZE = 1 << 16;
    Archive& archive;
    const char* path;
    std::vector<uint8_t> block;
    size_t pos = 0;
    size_t end = 0;
    uint64_t fileLeft = 0;
};
