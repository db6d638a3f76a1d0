// Byte helpers shared by the image readers and writers: little-endian fields read from
// a bounded span, and appended to a growing output. Internal to the image files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imageio
{
// A read cursor over a whole file in memory; a read past its end fails and leaves the
// cursor failed, so a reader checks once after a group of fields.
class Reader
{
public:
    Reader(const uint8_t* bytes, size_t size) : p(bytes), n(size) {}

    bool Ok() const { return ok; }
    size_t Position() const { return at; }
    size_t Left() const { return at <= n ? n - at : 0; }
    const uint8_t* Here() const { return p + at; }

    uint8_t U8()
    {
        if (!Need(1))
            return 0;
        return p[at++];
    }
    uint16_t U16()
    {
        if (!Need(2))
            return 0;
        uint16_t v = uint16_t(p[at] | (p[at + 1] << 8));
        at += 2;
        return v;
    }
    uint32_t U32()
    {
        if (!Need(4))
            return 0;
        uint32_t v = uint32_t(p[at]) | (uint32_t(p[at + 1]) << 8) | (uint32_t(p[at + 2]) << 16) |
                     (uint32_t(p[at + 3]) << 24);
        at += 4;
        return v;
    }
    int16_t I16() { return int16_t(U16()); }
    int32_t I32() { return int32_t(U32()); }
    bool Skip(size_t count)
    {
        if (!Need(count))
            return false;
        at += count;
        return true;
    }
    bool Seek(size_t position)
    {
        if (position > n)
            return ok = false;
        at = position;
        return true;
    }
    bool Bytes(void* out, size_t count);

private:
    bool Need(size_t count)
    {
        if (!ok || count > n - at)
            return ok = false;
        return true;
    }

    const uint8_t* p;
    size_t n;
    size_t at = 0;
    bool ok = true;
};

inline void PutU8(std::vector<uint8_t>& out, uint8_t v)
{
    out.push_back(v);
}
inline void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
inline void PutBytes(std::vector<uint8_t>& out, const void* data, size_t count)
{
    const uint8_t* b = static_cast<const uint8_t*>(data);
    out.insert(out.end(), b, b + count);
}
} // namespace imageio
