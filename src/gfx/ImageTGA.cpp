// TGA files, read and written by the engine itself.
//
// Header, 18 bytes, little-endian:
//   0  u8   id length            1  u8   colour-map type      2  u8   image type
//   3  i16  colour-map first     5  i16  colour-map length    7  u8   entry size in bits
//   8  i16  x origin            10  i16  y origin            12  u16  width
//  14  u16  height              16  u8   bits per pixel      17  u8   descriptor
// then the image id, the colour map (at most 768 bytes: 256 entries of blue, green, red)
// and the pixels, run-length coded when bit 3 of the image type is set (a count byte:
// low 7 bits + 1 pixels; with the top bit one pixel repeated, else that many literal).
// Pixels: 8 bits index the colour map (or are grey for image types 3 and 11); 16 bits
// are A1R5G5B5; 24 and 32 bits are blue, green, red (, alpha). Rows stay in the order of
// the file: the descriptor's origin bits are not looked at, and content made for the
// engine relies on that (a file stored top row first comes out top row first).
#include "gfx/Image.h"
#include "gfx/ImageIO.h"

#include <cstring>

static constexpr int TGA_HEADER_SIZE = 18;
static constexpr int TGA_COLOUR_MAP_SIZE = 768;
static constexpr uint8_t TGA_RLE_BIT = 0x08;
static constexpr int TGA_MAX_RUN = 128;

// Decodes run-length packets into exactly count pixels of bpp bytes; false when a packet
// would run past the image or past the file.
static bool DecodeRLE(imageio::Reader& in, uint8_t* out, int64_t count, int bpp)
{
    int64_t done = 0;
    while (done < count)
    {
        const uint8_t head = in.U8();
        if (!in.Ok())
            return false;
        const int64_t n = (head & 0x7F) + 1;
        if (done + n > count)
            return false;
        if (head & 0x80)
        {
            uint8_t pixel[4];
            if (!in.Bytes(pixel, size_t(bpp)))
                return false;
            for (int64_t i = 0; i < n; ++i)
                std::memcpy(out + (done + i) * bpp, pixel, size_t(bpp));
        }
        else if (!in.Bytes(out + done * bpp, size_t(n * bpp)))
            return false;
        done += n;
    }
    return true;
}

bool CImage::ReadTGA(const uint8_t* bytes, size_t size)
{
    imageio::Reader in(bytes, size);
    const uint8_t idLength = in.U8();
    in.U8(); // colour-map type: the map is read whenever it has a length
    const uint8_t imageType = in.U8();
    in.U16(); // first colour-map index
    const uint16_t mapLength = in.U16();
    const uint8_t mapEntryBits = in.U8();
    in.U16(); // x origin
    in.U16(); // y origin
    const int w = in.U16();
    const int h = in.U16();
    const uint8_t bits = in.U8();
    in.U8(); // descriptor: its origin bits are not looked at
    if (!in.Ok() || w <= 0 || h <= 0 || w > MAX_DIMENSION || h > MAX_DIMENSION)
        return false;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    const int bpp = bits / 8;
    if (!in.Skip(idLength))
        return false;
    uint8_t map[TGA_COLOUR_MAP_SIZE] = {};
    const int mapBytes = int(mapLength) * mapEntryBits / 8;
    if (mapBytes > TGA_COLOUR_MAP_SIZE || !in.Bytes(map, size_t(mapBytes)))
        return false;

    const int64_t count = int64_t(w) * h;
    std::vector<uint8_t> raw;
    const uint8_t* pixels = nullptr;
    if (imageType & TGA_RLE_BIT)
    {
        // A packet of at least two bytes gives at most 128 pixels: a file too short to
        // hold the image fails before anything is allocated for it.
        if (count > int64_t(in.Left()) / 2 * TGA_MAX_RUN + TGA_MAX_RUN)
            return false;
        raw.resize(size_t(count * bpp));
        if (!DecodeRLE(in, raw.data(), count, bpp))
            return false;
        pixels = raw.data();
    }
    else
    {
        if (int64_t(in.Left()) < count * bpp)
            return false;
        pixels = in.Here();
    }

    const bool grey = bits == 8 && ((imageType & ~TGA_RLE_BIT) == 3);
    const int kind = grey ? PIXEL_L8 : (bits == 8 || bits == 24) ? PIXEL_RGB : PIXEL_RGBA;
    const int c = GetNumComponents(kind);
    const int64_t n = count * c;
    uint8_t* out = Allocate(n, __LINE__);
    if (!out)
        return false;
    for (int64_t i = 0; i < count; ++i)
    {
        const uint8_t* p = pixels + i * bpp;
        uint8_t* t = out + i * c;
        switch (bits)
        {
        case 8:
            if (grey)
                t[0] = p[0];
            else
            {
                t[0] = map[p[0] * 3 + 2];
                t[1] = map[p[0] * 3 + 1];
                t[2] = map[p[0] * 3];
            }
            break;
        case 16:
        {
            const unsigned v = p[0] | (p[1] << 8);
            t[0] = uint8_t(((v >> 10) & 31) * 8);
            t[1] = uint8_t(((v >> 5) & 31) * 8);
            t[2] = uint8_t((v & 31) * 8);
            t[3] = (v & 0x8000) ? 255 : 0;
            break;
        }
        case 24:
            t[0] = p[2];
            t[1] = p[1];
            t[2] = p[0];
            break;
        default:
            t[0] = p[2];
            t[1] = p[1];
            t[2] = p[0];
            t[3] = p[3];
            break;
        }
    }
    TakeData(out, n, w, h, kind, 0);
    return true;
}

bool CImage::WriteTGA(std::vector<uint8_t>& out) const
{
    if (pixelKind < PIXEL_L8 || pixelKind > PIXEL_RGBA || width > 65535 || height > 65535)
        return false;
    const int c = GetNumComponents(pixelKind);
    const int64_t count = int64_t(width) * height;
    if (count * c > dataSize)
        return false;
    const bool mapped = pixelKind == PIXEL_L8;
    out.reserve(size_t(TGA_HEADER_SIZE + (mapped ? 768 : 0) + count * c));
    imageio::PutU8(out, 0);              // id length
    imageio::PutU8(out, mapped ? 1 : 0); // colour-map type
    imageio::PutU8(out, mapped ? 1 : 2); // colour-mapped or true colour
    imageio::PutU16(out, 0);
    imageio::PutU16(out, mapped ? 256 : 0);
    imageio::PutU8(out, mapped ? 24 : 0);
    imageio::PutU16(out, 0);
    imageio::PutU16(out, 0);
    imageio::PutU16(out, uint16_t(width));
    imageio::PutU16(out, uint16_t(height));
    imageio::PutU8(out, uint8_t(c * 8));
    imageio::PutU8(out, 0);
    if (mapped)
    {
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 3; ++k)
                imageio::PutU8(out, uint8_t(i));
        imageio::PutBytes(out, data, size_t(count));
        return true;
    }
    for (int64_t i = 0; i < count; ++i)
    {
        const uint8_t* p = data + i * c;
        imageio::PutU8(out, p[2]);
        imageio::PutU8(out, p[1]);
        imageio::PutU8(out, p[0]);
        if (c == 4)
            imageio::PutU8(out, p[3]);
    }
    return true;
}
