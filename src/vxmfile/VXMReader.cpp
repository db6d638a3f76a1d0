#include "vxmfile/VXMReader.h"

#include "common/Archive.h"
#include "common/Messages.h"

#include <algorithm>
#include <cstring>

namespace
{
// n little-endian 32-bit values into out (words or floats): a plain copy on a
// little-endian machine, byte by byte elsewhere.
void CopyWords(void* out, const uint8_t* in, size_t n)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(out, in, n * 4);
#else
    auto* words = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < n; ++i, in += 4)
    {
        const uint32_t v =
            uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
        std::memcpy(words + 4 * i, &v, 4);
    }
#endif
}
} // namespace

VXMReader::VXMReader(Archive& archive, const char* path)
    : archive(archive), path(path), block(BLOCK_SIZE)
{
    const int size = archive.GetSize();
    fileLeft = size > 0 ? uint64_t(size) : 0;
}

bool VXMReader::Ensure(size_t n)
{
    if (end - pos >= n)
        return true;
    if (end - pos + fileLeft < n)
        return false;
    // Keep the unread tail, then top the block up from the file.
    const size_t kept = end - pos;
    std::memmove(block.data(), block.data() + pos, kept);
    pos = 0;
    end = kept;
    const size_t wanted = size_t(std::min<uint64_t>(BLOCK_SIZE - kept, fileLeft));
    if (wanted > 0)
    {
        if (!archive.SerializeBytes(block.data() + end, int(wanted)))
        {
            fileLeft = 0;
            return false;
        }
        end += wanted;
        fileLeft -= wanted;
    }
    return end - pos >= n;
}

uint32_t VXMReader::U32At(size_t offset) const
{
    const uint8_t* b = block.data() + offset;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

bool VXMReader::Byte(uint8_t& value)
{
    if (!Ensure(1))
        return false;
    value = block[pos++];
    return true;
}

bool VXMReader::Count(uint32_t& value)
{
    if (!Ensure(4))
        return false;
    value = U32At(pos);
    pos += 4;
    return true;
}

bool VXMReader::Word(int32_t& value)
{
    uint32_t u;
    if (!Count(u))
        return false;
    value = int32_t(u);
    return true;
}

bool VXMReader::Float(float& value)
{
    uint32_t u;
    if (!Count(u))
        return false;
    std::memcpy(&value, &u, 4);
    return true;
}

bool VXMReader::Vector(vector3& value)
{
    return Float(value.x) && Float(value.y) && Float(value.z);
}

bool VXMReader::Rotation(quaternion& value)
{
    return Float(value.x) && Float(value.y) && Float(value.z) && Float(value.w);
}

bool VXMReader::Text(String& text)
{
    // The terminator must come within the limit; a longer text is not a field this
    // reader can keep, and reading on from its middle would misplace every later field.
    size_t want = size_t(std::min<uint64_t>(TEXT_LIMIT, Left()));
    if (want == 0 || !Ensure(want))
        return false;
    const uint8_t* start = block.data() + pos;
    const void* nul = std::memchr(start, 0, want);
    if (!nul)
        return want == TEXT_LIMIT ? Refuse("a text longer than 4096 bytes") : false;
    const size_t length = static_cast<const uint8_t*>(nul) - start;
    if (!text.Set(reinterpret_cast<const char*>(start)) && length > 0)
        return Refuse("out of memory for a text");
    pos += length + 1;
    return true;
}

bool VXMReader::Bytes(uint8_t* out, size_t n)
{
    while (n > 0)
    {
        const size_t step = std::min(n, BLOCK_SIZE);
        if (!Ensure(step))
            return false;
        std::memcpy(out, block.data() + pos, step);
        pos += step;
        out += step;
        n -= step;
    }
    return true;
}

bool VXMReader::Counts(uint32_t* out, size_t n)
{
    while (n > 0)
    {
        const size_t step = std::min(n, BLOCK_SIZE / 4);
        if (!Ensure(step * 4))
            return false;
        CopyWords(out, block.data() + pos, step);
        pos += step * 4;
        out += step;
        n -= step;
    }
    return true;
}

bool VXMReader::Words(int32_t* out, size_t n)
{
    static_assert(sizeof(int32_t) == sizeof(uint32_t), "words are 32 bits");
    return Counts(reinterpret_cast<uint32_t*>(out), n);
}

bool VXMReader::Floats(float* out, size_t n)
{
    while (n > 0)
    {
        const size_t step = std::min(n, BLOCK_SIZE / 4);
        if (!Ensure(step * 4))
            return false;
        CopyWords(out, block.data() + pos, step);
        pos += step * 4;
        out += step;
        n -= step;
    }
    return true;
}

bool VXMReader::Vectors(vector3* out, size_t n)
{
    static_assert(sizeof(vector3) == 3 * sizeof(float), "vector3 is three packed floats");
    if (n == 0)
        return true;
    return Floats(&out->x, n * 3);
}

bool VXMReader::Tag(const char* tag, bool skipWord)
{
    if (!Ensure(TAG_SIZE) || std::memcmp(block.data() + pos, tag, TAG_SIZE) != 0)
        return false;
    pos += TAG_SIZE;
    uint32_t skipped;
    return !skipWord || Count(skipped);
}

bool VXMReader::Fits(uint64_t count, uint64_t elementBytes, const char* what)
{
    if (elementBytes == 0 || count <= Left() / elementBytes)
        return true;
    OutputPrintf(OUT_BOTH, "Bad VXM file %s: %s count %llu larger than the file\n", path, what,
                 static_cast<unsigned long long>(count));
    return false;
}

bool VXMReader::Refuse(const char* reason)
{
    OutputPrintf(OUT_BOTH, "Bad VXM file %s: %s\n", path, reason);
    return false;
}
