// Image files built byte by byte for the image tests, the way other programs write them:
// TGA, BMP and DDS by hand, PNG through libpng and JPEG through libjpeg directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagetest
{
using Bytes = std::vector<uint8_t>;

inline void U8(Bytes& b, unsigned v)
{
    b.push_back(uint8_t(v));
}
inline void U16(Bytes& b, unsigned v)
{
    U8(b, v & 0xFF);
    U8(b, (v >> 8) & 0xFF);
}
inline void U32(Bytes& b, uint32_t v)
{
    U16(b, v & 0xFFFF);
    U16(b, v >> 16);
}
inline void Append(Bytes& b, const Bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}

// An 18-byte TGA header.
inline Bytes TgaHeader(int imageType, int w, int h, int bits, int descriptor = 0, int mapType = 0,
                       int mapLength = 0, int mapBits = 0, int idLength = 0)
{
    Bytes b;
    U8(b, idLength);
    U8(b, mapType);
    U8(b, imageType);
    U16(b, 0);
    U16(b, mapLength);
    U8(b, mapBits);
    U16(b, 0);
    U16(b, 0);
    U16(b, w);
    U16(b, h);
    U8(b, bits);
    U8(b, descriptor);
    return b;
}

// A BMP with a 40-byte info header. Rows are given as the file stores them (each
// exactly as wide as the file's padded row) and are written in order.
inline Bytes Bmp(int w, int h, int bits, const Bytes& palette, const Bytes& rows,
                 uint32_t compression = 0, uint32_t coloursUsed = 0, int gap = 0)
{
    Bytes b;
    const uint32_t offset = 54 + uint32_t(palette.size()) + uint32_t(gap);
    U8(b, 'B');
    U8(b, 'M');
    U32(b, offset + uint32_t(rows.size()));
    U32(b, 0);
    U32(b, offset);
    U32(b, 40);
    U32(b, uint32_t(w));
    U32(b, uint32_t(h));
    U16(b, 1);
    U16(b, bits);
    U32(b, compression);
    U32(b, uint32_t(rows.size()));
    U32(b, 2835);
    U32(b, 2835);
    U32(b, coloursUsed);
    U32(b, 0);
    Append(b, palette);
    b.insert(b.end(), size_t(gap), 0xEE);
    Append(b, rows);
    return b;
}

// A 128-byte DDS header: FourCC (or empty for an RGB format with its bit count).
inline Bytes DdsHeader(int w, int h, int mips, const char* fourCC, int bits = 0)
{
    Bytes b(128, 0);
    auto put = [&](size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'D';
    b[1] = 'D';
    b[2] = 'S';
    b[3] = ' ';
    put(4, 124);
    put(12, uint32_t(h));
    put(16, uint32_t(w));
    put(28, uint32_t(mips));
    put(76, 32);
    if (fourCC && *fourCC)
    {
        put(80, 4);
        for (int i = 0; i < 4; ++i)
            b[84 + i] = uint8_t(fourCC[i]);
    }
    else
        put(80, 0x40);
    put(88, uint32_t(bits));
    return b;
}

// PNG written by libpng: rows top first, as libpng takes them.
Bytes LibpngWrite(int w, int h, int colourType, int depth, const Bytes& topFirstRows,
                  const Bytes& palette = {}, const Bytes& transparency = {});
// JPEG written by libjpeg at the given quality: rows top first.
Bytes LibjpegWrite(int w, int h, int components, const Bytes& topFirstRows, int quality);
// The raw decode of a PNG by libpng alone (for the benchmark and comparisons).
bool LibpngDecode(const Bytes& file, Bytes* pixels, int* w, int* h, int* channels);

// A deterministic pattern of n bytes.
inline Bytes Pattern(size_t n, unsigned seed = 1)
{
    Bytes b(n);
    uint32_t s = seed;
    for (auto& v : b)
    {
        s = s * 1103515245u + 12345u;
        v = uint8_t(s >> 16);
    }
    return b;
}

inline std::string ToString(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}
} // namespace imagetest
