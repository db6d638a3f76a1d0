// DDS files (read only). Of the 128-byte header the reader takes:
//   0   4  magic "DDS "
//   12  4  height, uint32          16  4  width, uint32
//   28  4  mip level count         84  4  pixel format FourCC
//   88  4  RGB bit count
// FourCC "DXT1", "DXT3", "DXT5" give the compressed kinds; otherwise 16, 24 or 32 bits a
// texel give 5:6:5, RGB or RGBA (stored blue first). The levels follow one after another.
// A count of 0 means one level and a count beyond the whole chain stops at 1x1; the
// levels counted must all be in the file.
#include "gfx/Image.h"
#include "gfx/ImageIO.h"

#include <algorithm>
#include <cstring>

static constexpr size_t DDS_HEADER_SIZE = 128;

bool CImage::ReadDDS(const uint8_t* bytes, size_t size)
{
    if (size < DDS_HEADER_SIZE || std::memcmp(bytes, "DDS ", 4) != 0)
        return false;
    imageio::Reader in(bytes, size);
    in.Seek(12);
    const uint32_t h = in.U32();
    const uint32_t w = in.U32();
    in.Seek(28);
    const uint32_t count = in.U32();
    in.Seek(84);
    uint8_t fourCC[4] = {};
    in.Bytes(fourCC, 4);
    const uint32_t bitCount = in.U32();
    if (!in.Ok() || w == 0 || h == 0 || w > uint32_t(MAX_DIMENSION) || h > uint32_t(MAX_DIMENSION))
        return false;

    int kind = PIXEL_NONE;
    if (std::memcmp(fourCC, "DXT1", 4) == 0)
        kind = PIXEL_DXT1;
    else if (std::memcmp(fourCC, "DXT3", 4) == 0)
        kind = PIXEL_DXT3;
    else if (std::memcmp(fourCC, "DXT5", 4) == 0)
        kind = PIXEL_DXT5;
    else if (bitCount == 16)
        kind = PIXEL_RGB565;
    else if (bitCount == 24)
        kind = PIXEL_RGB;
    else if (bitCount == 32)
        kind = PIXEL_RGBA;
    else
        return false;

    const int levels =
        std::clamp<int>(int(std::min<uint32_t>(count, 64)), 1, FullChainLevels(int(w), int(h)));
    const int64_t n = MipmapsSize(int(w), int(h), 0, levels, kind);
    if (!in.Seek(DDS_HEADER_SIZE) || int64_t(in.Left()) < n)
        return false;
    uint8_t* buffer = Allocate(n, __LINE__);
    if (!buffer)
        return false;
    in.Bytes(buffer, size_t(n));
    if (kind == PIXEL_RGB || kind == PIXEL_RGBA)
    {
        const int c = GetNumComponents(kind);
        SwapRedBlue(buffer, int(n / c), c);
    }
    TakeData(buffer, n, int(w), int(h), kind, levels);
    return true;
}
