// The engine's own raw texture format.
//
//   offset  size            field
//   0       4               magic "PTX " (50 54 58 20)
//   4       4               width, int32
//   8       4               height, int32
//   12      4               bits per texel, int32: 8, 24 or 32
//   16      1               normal-map flag (any non-zero byte reads as set)
//   17      1               compressible flag (same rule)
//   18      w x h x bits/8  texels, rows bottom first, R, G, B(, A), no padding
#include "gfx/Image.h"
#include "gfx/ImageIO.h"

#include <cstring>

static const uint8_t PTX_MAGIC[4] = {0x50, 0x54, 0x58, 0x20};
static constexpr int PTX_HEADER_SIZE = 18;

bool CImage::ReadPTX(const uint8_t* bytes, size_t size)
{
    imageio::Reader in(bytes, size);
    uint8_t magic[4] = {};
    in.Bytes(magic, 4);
    const int32_t w = in.I32();
    const int32_t h = in.I32();
    const int32_t bits = in.I32();
    const uint8_t normal = in.U8();
    const uint8_t compress = in.U8();
    if (!in.Ok() || std::memcmp(magic, PTX_MAGIC, 4) != 0)
        return false;
    int kind = bits == 8 ? PIXEL_L8 : bits == 24 ? PIXEL_RGB : bits == 32 ? PIXEL_RGBA : 0;
    if (!kind || w <= 0 || h <= 0 || w > MAX_DIMENSION || h > MAX_DIMENSION)
        return false;
    const int64_t n = MipmapsSize(w, h, 0, 1, kind);
    if (int64_t(in.Left()) < n)
        return false;
    uint8_t* buffer = Allocate(n, __LINE__);
    if (!buffer)
        return false;
    in.Bytes(buffer, size_t(n));
    TakeData(buffer, n, w, h, kind, 0);
    normalMap = normal ? 1 : 0;
    compressible = compress ? 1 : 0;
    return true;
}

bool CImage::WritePTX(std::vector<uint8_t>& out) const
{
    if (pixelKind < PIXEL_L8 || pixelKind > PIXEL_RGBA)
        return false;
    const int64_t n = MipmapsSize(width, height, 0, 1, pixelKind);
    if (n <= 0 || n > dataSize)
        return false;
    out.reserve(size_t(PTX_HEADER_SIZE + n));
    imageio::PutBytes(out, PTX_MAGIC, 4);
    imageio::PutU32(out, uint32_t(width));
    imageio::PutU32(out, uint32_t(height));
    imageio::PutU32(out, uint32_t(GetNumComponents(pixelKind) * 8));
    imageio::PutU8(out, normalMap ? 1 : 0);
    imageio::PutU8(out, compressible ? 1 : 0);
    imageio::PutBytes(out, data, size_t(n));
    return true;
}
