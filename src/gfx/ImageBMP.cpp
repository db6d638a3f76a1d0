// BMP files (read only), uncompressed 8, 24 and 32 bits a pixel.
//   0   2  magic "BM" (19778)      10  4  offset of the pixel data
//   14  4  info header size (40 or more)
//   18  4  width, int32            22  4  height, int32 (negative: top row first)
//   28  2  bits per pixel          30  4  compression (low 16 bits; 8 bits needs 0)
//   46  4  colours used (0 means 256)
// The colour table (blue, green, red, reserved) follows the info header; each row is
// padded to a multiple of four bytes. Pixel data starts at the stated offset, or right
// behind the colour table when the offset points inside the headers.
#include "gfx/Image.h"
#include "gfx/ImageIO.h"

#include <algorithm>

static constexpr uint16_t BMP_MAGIC = 19778;
static constexpr uint32_t BMP_FILE_HEADER_SIZE = 14;
static constexpr uint32_t BMP_INFO_HEADER_SIZE = 40;
static constexpr int BMP_PALETTE_ENTRIES = 256;

bool CImage::ReadBMP(const uint8_t* bytes, size_t size)
{
    imageio::Reader in(bytes, size);
    const uint16_t magic = in.U16();
    in.Skip(8);
    const uint32_t offset = in.U32();
    const uint32_t infoSize = in.U32();
    const int32_t w = in.I32();
    const int32_t rawHeight = in.I32();
    in.U16(); // planes
    const int bits = in.U16();
    const uint32_t compression = in.U32() & 0xFFFF;
    in.Skip(12);
    const uint32_t used = in.U32();
    if (!in.Ok() || magic != BMP_MAGIC || infoSize < BMP_INFO_HEADER_SIZE)
        return false;
    const bool topDown = rawHeight < 0;
    const int64_t h = topDown ? -int64_t(rawHeight) : rawHeight;
    if (w <= 0 || h <= 0 || w > MAX_DIMENSION || h > MAX_DIMENSION)
        return false;

    int kind = PIXEL_NONE;
    if (bits == 8 && compression == 0)
        kind = PIXEL_RGB;
    else if (bits == 24)
        kind = PIXEL_RGB;
    else if (bits == 32)
        kind = PIXEL_RGBA;
    else
        return false;

    const uint64_t tableAt = uint64_t(BMP_FILE_HEADER_SIZE) + infoSize;
    uint8_t palette[BMP_PALETTE_ENTRIES * 4] = {};
    uint64_t tableEnd = tableAt;
    if (bits == 8)
    {
        const uint32_t entries =
            used == 0 || used > BMP_PALETTE_ENTRIES ? BMP_PALETTE_ENTRIES : used;
        // A table cut short by the file keeps black for the entries it lacks.
        if (tableAt < size)
        {
            const size_t present = std::min<size_t>(entries * 4, size - size_t(tableAt));
            std::copy(bytes + tableAt, bytes + tableAt + present, palette);
        }
        tableEnd = tableAt + uint64_t(entries) * 4;
    }
    const uint64_t dataAt = offset >= tableEnd ? offset : tableEnd;
    const int bpp = bits / 8;
    const int64_t rowBytes = (int64_t(w) * bpp + 3) / 4 * 4;
    if (dataAt > size || int64_t(size - dataAt) < rowBytes * (h - 1) + int64_t(w) * bpp)
        return false;

    const int c = GetNumComponents(kind);
    const int64_t n = int64_t(w) * h * c;
    uint8_t* out = Allocate(n, __LINE__);
    if (!out)
        return false;
    for (int64_t row = 0; row < h; ++row)
    {
        const uint8_t* p = bytes + dataAt + row * rowBytes;
        // The image is bottom row first whichever way the file runs.
        uint8_t* t = out + (topDown ? h - 1 - row : row) * w * c;
        for (int32_t x = 0; x < w; ++x, p += bpp, t += c)
        {
            if (bits == 8)
            {
                const uint8_t* e = palette + p[0] * 4;
                t[0] = e[2];
                t[1] = e[1];
                t[2] = e[0];
            }
            else
            {
                t[0] = p[2];
                t[1] = p[1];
                t[2] = p[0];
                if (c == 4)
                    t[3] = p[3];
            }
        }
    }
    TakeData(out, n, w, int(h), kind, 0);
    return true;
}
