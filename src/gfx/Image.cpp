// CImage: loading and saving by extension, and the operations on pixel data (sizes,
// resampling, mip chains, flipping, single texels). The file formats live in
// ImagePTX/TGA/DDS/BMP/PNG/JPEG.cpp.
#include "gfx/Image.h"

#include "common/Archive.h"
#include "common/File.h"
#include "common/Messages.h"
#include "common/VarSystem.h"
#include "gfx/ImageIO.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

// FatalError receives this together with a line number to say where an allocation failed.
static const char* const IMAGE_SOURCE = "..\\gfx\\Image";

bool imageio::Reader::Bytes(void* out, size_t count)
{
    // The count is checked before the copy and the position moves only after it, so a short file
    // copies nothing into out.
    if (!Need(count))
        return false;
    std::memcpy(out, p + at, count);
    at += count;
    return true;
}

int NearestPowerOfTwo(int n)
{
    if (n <= 1)
        return 1;
    // Bit 30 is the highest a positive int can have, and n is at least 2 here, so the search
    // always finds a set bit.
    int k = 30;
    while (!(n & (1 << k)))
        --k;
    // The bit below the highest tells whether n lies in the upper half of its range. For 80 (64 +
    // 16) bit 5 is clear and the result is 64; for 96 (64 + 32) it is set and the tie goes up to
    // 128. The result stops at 1 << 30 because 1 << 31 does not fit an int.
    if (k > 0 && (n & (1 << (k - 1))))
        return k + 1 < 31 ? 1 << (k + 1) : 1 << 30;
    return 1 << k;
}

ImageFormat CImage::FormatOfPath(const char* path)
{
    if (!path)
        return IMAGE_UNKNOWN;
    const char* dot = std::strrchr(path, '.');
    // A separator behind the last dot means that the dot belongs to a directory: "old.set/wall"
    // has no extension.
    if (!dot || std::strchr(dot, '\\') || std::strchr(dot, '/'))
        return IMAGE_UNKNOWN;
    static const struct
    {
        const char* extension;
        ImageFormat format;
    } formats[] = {{"ptx", IMAGE_PTX}, {"tga", IMAGE_TGA}, {"dds", IMAGE_DDS},
                   {"png", IMAGE_PNG}, {"jpg", IMAGE_JPG}, {"bmp", IMAGE_BMP}};
    for (const auto& f : formats)
        if (strcasecmp(dot + 1, f.extension) == 0)
            return f.format;
    return IMAGE_UNKNOWN;
}

uint8_t* CImage::Allocate(int64_t n, int line)
{
    uint8_t* buffer = nullptr;
    // Zero, negative and unaddressable sizes skip the allocation and end in the same fatal error
    // as a failed one. Callers still test for null in case FatalError returns.
    if (n > 0 && uint64_t(n) <= SIZE_MAX)
        buffer = new (std::nothrow) uint8_t[size_t(n)];
    if (!buffer)
        FatalError(FATAL_OUT_OF_MEMORY, IMAGE_SOURCE, line);
    return buffer;
}

void CImage::TakeData(uint8_t* buffer, int64_t size, int w, int h, int kind, int levels)
{
    // The old buffer dies here, so callers must have finished reading from it, and the new buffer
    // must not be the one already held.
    delete[] data;
    data = buffer;
    dataSize = size;
    width = w;
    height = h;
    pixelKind = kind;
    mipLevels = levels;
}

// Why a load failed, with the file, for the log and the console.
static bool LoadFailed(const char* path, const char* reason)
{
    OutputPrintf(OUT_BOTH, "Failed to load image '%s': %s\n", path, reason);
    return false;
}

bool CImage::Load()
{
    if (!HasPath())
        return false;
    // Only the pixel data: a texture's GL side is its own Unload's business.
    CImage::Unload();
    ImageFormat format = FormatOfPath(path);
    if (format == IMAGE_UNKNOWN)
        return LoadFailed(path, "unknown file extension");

    // The whole file in one transfer; the readers work on it in memory.
    std::vector<uint8_t> bytes;
    {
        Archive archive;
        if (!archive.Open(path, true, true))
            return LoadFailed(path, "file not found or not readable");
        // The size is an int and is tested before the cast, because a negative value would turn
        // into a huge size_t.
        int size = archive.GetSize();
        if (size <= 0)
            return LoadFailed(path, "empty file");
        try
        {
            bytes.resize(size_t(size));
        }
        catch (const std::bad_alloc&)
        {
            return LoadFailed(path, "out of memory");
        }
        if (!archive.SerializeBytes(bytes.data(), size))
            return LoadFailed(path, "read error");
    }
    bool decoded = false;
    try
    {
        // Readers may throw while they allocate, possibly with the image half filled, so the
        // handler empties it before reporting.
        decoded = Decode(format, bytes.data(), bytes.size());
    }
    catch (const std::bad_alloc&)
    {
        CImage::Unload();
        return LoadFailed(path, "out of memory");
    }
    if (!decoded)
        return LoadFailed(path, "damaged, truncated or of an unsupported kind");

    // The image is halved once, so 512x256 becomes 256x128. The result of Resize is ignored on
    // purpose of the return value: kinds it refuses, such as the DXT ones, stay at full size and
    // the load still succeeds.
    if (!noDownsize && width > 1 && height > 1 && g_VarSystem &&
        g_VarSystem->GetFloat("img_downsize") != 0.0f)
        Resize(width / 2, height / 2, RESIZE_BILINEAR);
    return true;
}

bool CImage::Decode(ImageFormat format, const uint8_t* bytes, size_t size)
{
    // The qualified call drops only the pixel data and does not reach an override in a derived
    // class.
    CImage::Unload();
    if (!bytes || size == 0)
        return false;
    bool ok = false;
    switch (format)
    {
    case IMAGE_PTX:
        ok = ReadPTX(bytes, size);
        break;
    case IMAGE_TGA:
        ok = ReadTGA(bytes, size);
        break;
    case IMAGE_DDS:
        ok = ReadDDS(bytes, size);
        break;
    case IMAGE_PNG:
        ok = ReadPNG(bytes, size);
        break;
    case IMAGE_JPG:
        ok = ReadJPEG(bytes, size);
        break;
    case IMAGE_BMP:
        ok = ReadBMP(bytes, size);
        break;
    default:
        break;
    }
    // A reader may fail after it has stored some data; emptying the image here spares each reader
    // its own cleanup.
    if (!ok)
        CImage::Unload();
    return ok;
}

bool CImage::Encode(ImageFormat format, std::vector<uint8_t>& out) const
{
    // The output is cleared even when the call then fails, so no bytes of an earlier image are
    // left in it. DDS and BMP can be read but fall to the default case here.
    out.clear();
    if (!data)
        return false;
    switch (format)
    {
    case IMAGE_PTX:
        return WritePTX(out);
    case IMAGE_TGA:
        return WriteTGA(out);
    case IMAGE_PNG:
        return WritePNG(out);
    case IMAGE_JPG:
        return WriteJPEG(out);
    default:
        return false;
    }
}

bool CImage::Save()
{
    if (!HasPath() || !data)
        return false;
    std::vector<uint8_t> bytes;
    try
    {
        if (!Encode(FormatOfPath(path), bytes))
            return false;
    }
    catch (const std::bad_alloc&)
    {
        OutputPrintf(OUT_BOTH, "Failed to save image '%s': out of memory\n", path);
        return false;
    }
    // Written beside the old file and renamed over it, so a failed save keeps the old one.
    std::string temporary = std::string(path) + ".tmp";
    // Every write and the flush are checked, so a full disk fails the save.
    bool written = false;
    // WriteBytes takes an int count, so larger output is refused before the temporary file is
    // opened.
    if (bytes.size() <= size_t(INT_MAX))
    {
        File file;
        if (file.Open(temporary.c_str(), "wb"))
            written = file.WriteBytes(bytes.data(), int(bytes.size())) == int(bytes.size()) &&
                      file.Flush();
        // The close reports a write the buffer held back and could not make.
        written = file.Close() && written;
    }
    if (written && platform::ReplaceFile(temporary.c_str(), path))
        return true;
    // Reached when any step failed, including the rename, so no partial temporary file stays
    // behind.
    platform::DeleteFile(temporary.c_str());
    return false;
}

void CImage::Unload()
{
    // Width, height and pixel kind keep their values; IsLoaded goes by the data pointer alone.
    // Deleting null does nothing, so repeated calls are harmless.
    delete[] data;
    data = nullptr;
    dataSize = 0;
    mipLevels = 0;
}

void CImage::SetPixelKind(int kind)
{
    // Changing the kind under existing data would make every size and offset computed from it
    // disagree with the buffer.
    if (!IsLoaded())
        pixelKind = kind;
}

void CImage::SetData(uint8_t* buffer, int w, int h, int kind)
{
    // The level count is stored as 0, which BuildMipmaps and FlipVertical treat as a single level.
    // A null buffer gets size 0 but still sets the dimensions and kind.
    TakeData(buffer, buffer ? MipmapsSize(w, h, 0, 1, kind) : 0, w, h, kind, 0);
}

// This counts colour channels, not bytes: RGB565 gives 3 but takes 2 bytes a texel, and the DXT
// kinds have no bytes per texel at all. It serves as a byte stride only for PIXEL_L8, PIXEL_RGB
// and PIXEL_RGBA.
int CImage::GetNumComponents(int kind)
{
    switch (kind)
    {
    case PIXEL_L8:
        return 1;
    case PIXEL_RGB:
    case PIXEL_RGB565:
    case PIXEL_DXT1:
        return 3;
    case PIXEL_RGBA:
    case PIXEL_DXT3:
    case PIXEL_DXT5:
        return 4;
    default:
        return 0;
    }
}

int CImage::GetMipWidth(int level) const
{
    // Shifting an int by 32 or more is undefined, so levels from 31 up count as 0 and are raised
    // to 1. A width of 640 gives 80 at level 3 and 1 at level 10.
    int w = level < 31 ? width >> level : 0;
    return w < 1 ? 1 : w;
}

int CImage::GetMipHeight(int level) const
{
    // Height shrinks independently of width and stays at 1 once it gets there: a 256x4 image is
    // 32x1 at level 3.
    int h = level < 31 ? height >> level : 0;
    return h < 1 ? 1 : h;
}

// Bytes of one level of a kind; 0 for a kind without a storage size.
static int64_t LevelSize(int64_t w, int64_t h, int kind)
{
    switch (kind)
    {
    case PIXEL_L8:
        return w * h;
    case PIXEL_RGB:
        return w * h * 3;
    case PIXEL_RGBA:
        return w * h * 4;
    case PIXEL_RGB565:
        return w * h * 2;
    case PIXEL_DXT1:
        // Sizes round up to whole 4x4 blocks: 5x5 takes 2x2 blocks, 32 bytes, and a 1x1 level
        // still takes a full block of 8.
        return ((w + 3) / 4) * ((h + 3) / 4) * 8;
    case PIXEL_DXT3:
    case PIXEL_DXT5:
        return ((w + 3) / 4) * ((h + 3) / 4) * 16;
    default:
        return 0;
    }
}

int64_t CImage::MipmapsSize(int w, int h, int first, int count, int kind)
{
    if (w <= 0 || h <= 0 || first < 0 || count <= 0)
        return 0;
    int64_t lw = first < 31 ? std::max(w >> first, 1) : 1;
    int64_t lh = first < 31 ? std::max(h >> first, 1) : 1;
    int64_t total = 0;
    // The sum ends at the 1x1 level, so a huge count such as ALL_LEVELS costs only a few steps. A
    // 4x2 RGB565 image gives 16 + 4 + 2 = 22 bytes.
    for (int i = 0; i < count; ++i)
    {
        total += LevelSize(lw, lh, kind);
        if (lw == 1 && lh == 1)
            break;
        lw = std::max<int64_t>(lw / 2, 1);
        lh = std::max<int64_t>(lh / 2, 1);
    }
    return total;
}

int CImage::GetMipmapsSize(int first, int count, int kind) const
{
    int64_t size = MipmapsSize(width, height, first, count, kind ? kind : pixelKind);
    // A size beyond the int range is returned as the largest int, so it cannot wrap to a negative
    // or small value.
    return size > 2147483647 ? 2147483647 : int(size);
}

int CImage::FullChainLevels(int w, int h)
{
    int n = std::max(w, h);
    int bits = 0;
    // Counting the bits of the longer side counts its halvings down to 1: 256 gives 9 levels,
    // 640x480 gives 10, and a size of 0 gives none.
    while (n > 0)
    {
        ++bits;
        n >>= 1;
    }
    return bits;
}

// The bilinear position of target index i of n over a source of m texels, in 1/256
// texels; the last row stays a texel short of the end so its lower neighbour exists.
static int64_t BilinearPosition(int64_t i, int64_t n, int64_t m, bool lastStepsBack)
{
    // A single target index would divide by zero below, and a single source texel leaves nothing
    // to blend.
    if (n <= 1 || m <= 1)
        return 0;
    // The first and last indices land on the first and last texels. Stretching 4 texels to 7,
    // index 1 gives 1 * 3 * 256 / 6 = 128, halfway between texels 0 and 1.
    int64_t position = i * (m - 1) * 256 / (n - 1);
    // In the same example the last index gives 768, stepped back to 767: texel 2 with a fraction
    // of 255.
    if (lastStepsBack && i == n - 1)
        --position;
    return position < 0 ? 0 : position;
}

static float CubicWeight(float t)
{
    // Catmull-Rom (a = -0.5).
    t = std::fabs(t);
    // The weight is 1 at distance 0 and 0 at distances 1 and 2, so a sample that falls on a texel
    // returns it unchanged. Between 1 and 2 it is negative, for example -0.0625 at 1.5.
    if (t < 1.0f)
        return 1.5f * t * t * t - 2.5f * t * t + 1.0f;
    if (t < 2.0f)
        return -0.5f * t * t * t + 2.5f * t * t - 4.0f * t + 2.0f;
    return 0.0f;
}

bool CImage::Resize(int newWidth, int newHeight, int mode)
{
    // Only kinds with one byte per component are handled, because the loops address single bytes;
    // RGB565 and the DXT kinds are refused and the image stays as it was.
    if (!data || pixelKind < PIXEL_L8 || pixelKind > PIXEL_RGBA || newWidth <= 0 ||
        newHeight <= 0 || newWidth > MAX_DIMENSION || newHeight > MAX_DIMENSION)
        return false;
    const int c = GetNumComponents(pixelKind);
    const int64_t W = width, H = height, W2 = newWidth, H2 = newHeight;
    const int64_t size = W2 * H2 * c;
    uint8_t* out = Allocate(size, __LINE__);
    if (!out)
        return false;
    auto src = [&](int64_t x, int64_t y, int k) { return int(data[(y * W + x) * c + k]); };

    for (int64_t i = 0; i < H2; ++i)
        for (int64_t j = 0; j < W2; ++j)
        {
            uint8_t* t = out + (i * W2 + j) * c;
            if (mode == RESIZE_NEAREST)
            {
                // The division rounds down and maps both ends exactly: from 4 columns to 3, the
                // targets 0, 1 and 2 take columns 0, 1 and 3. A target of one column takes column
                // 0, which avoids dividing by zero.
                int64_t x = W2 > 1 ? j * (W - 1) / (W2 - 1) : 0;
                int64_t y = H2 > 1 ? i * (H - 1) / (H2 - 1) : 0;
                for (int k = 0; k < c; ++k)
                    t[k] = uint8_t(src(x, y, k));
            }
            else if (mode == RESIZE_BICUBIC)
            {
                float fx = W2 > 1 ? float(j) * float(W - 1) / float(W2 - 1) : 0.0f;
                float fy = H2 > 1 ? float(i) * float(H - 1) / float(H2 - 1) : 0.0f;
                int64_t x0 = int64_t(fx), y0 = int64_t(fy);
                for (int k = 0; k < c; ++k)
                {
                    float sum = 0.0f;
                    for (int dy = -1; dy <= 2; ++dy)
                        for (int dx = -1; dx <= 2; ++dx)
                        {
                            // Neighbours outside the image repeat the edge texel, while the
                            // weights below use the unclamped position, so the 16 weights still
                            // belong to the right distances.
                            int64_t sx = std::clamp<int64_t>(x0 + dx, 0, W - 1);
                            int64_t sy = std::clamp<int64_t>(y0 + dy, 0, H - 1);
                            sum += float(src(sx, sy, k)) * CubicWeight(fx - float(x0 + dx)) *
                                   CubicWeight(fy - float(y0 + dy));
                        }
                    // The negative weights can push the sum below 0 or above 255 near sharp edges,
                    // and a bare cast to a byte would wrap.
                    t[k] = uint8_t(std::clamp(int(std::lround(sum)), 0, 255));
                }
            }
            else
            {
                int64_t py = BilinearPosition(i, H2, H, true);
                int64_t px = BilinearPosition(j, W2, W, false);
                // The position splits into a whole texel and a fraction in 1/256 steps: 767 is
                // texel 2 and fraction 255.
                int64_t y = py >> 8, x = px >> 8;
                int fy = int(py & 255), fx = int(px & 255);
                // A neighbour of weight 0 may lie beyond the image: it is never read.
                int64_t x1 = fx ? x + 1 : x, y1 = fy ? y + 1 : y;
                for (int k = 0; k < c; ++k)
                {
                    // The four weights add up to 256 * 256 = 65536, so the sum is at most 255 *
                    // 65536, which fits an int, and the division brings it back to a byte.
                    int v = ((256 - fy) * ((256 - fx) * src(x, y, k) + fx * src(x1, y, k)) +
                             fy * ((256 - fx) * src(x, y1, k) + fx * src(x1, y1, k))) /
                            65536;
                    t[k] = uint8_t(v);
                }
            }
        }
    // This frees the source pixels, so it has to follow the whole loop. The result is one level;
    // any mip chain of the old size is gone.
    TakeData(out, size, newWidth, newHeight, pixelKind, 1);
    return true;
}

bool CImage::BuildMipmaps()
{
    if (!data || pixelKind < PIXEL_L8 || pixelKind > PIXEL_RGB565)
        return false;
    const int levels = FullChainLevels(width, height);
    const int64_t chain = MipmapsSize(width, height, 0, levels, pixelKind);
    // A buffer shorter than the whole chain (one level, or a file's partial chain) is
    // reallocated first, so the chain is never written past its end.
    if (mipLevels <= 1 || dataSize < chain)
    {
        // Only level 0 is carried over, since the loop below rebuilds all smaller levels from it.
        const int64_t level0 = MipmapsSize(width, height, 0, 1, pixelKind);
        uint8_t* buffer = Allocate(chain, __LINE__);
        if (!buffer)
            return false;
        std::memcpy(buffer, data, size_t(level0));
        TakeData(buffer, chain, width, height, pixelKind, levels);
    }
    mipLevels = levels;

    uint8_t* src = data;
    int w = width, h = height;
    // Each level is averaged from the one just written, and src, w and h move down together until
    // 1x1.
    while (w > 1 || h > 1)
    {
        const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
        uint8_t* dst = src + LevelSize(w, h, pixelKind);
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x)
            {
                // When a side is already 1, both samples use the same row or column, so the
                // average still takes four values without leaving the level. With an odd width of
                // 5 the next level has 2 columns, which read columns 0 to 3.
                const int x0 = 2 * x, x1 = w > 1 ? 2 * x + 1 : 2 * x;
                const int y0 = 2 * y, y1 = h > 1 ? 2 * y + 1 : 2 * y;
                if (pixelKind == PIXEL_RGB565)
                {
                    auto word = [&](int sx, int sy)
                    {
                        const uint8_t* p = src + (int64_t(sy) * w + sx) * 2;
                        return unsigned(p[0] | (p[1] << 8));
                    };
                    unsigned a = word(x0, y0), b = word(x1, y0), c = word(x0, y1), d = word(x1, y1);
                    auto field = [&](int shift, unsigned mask)
                    {
                        // Each colour field is shifted down, averaged and shifted back on its own,
                        // so no sum carries into its neighbour. The average rounds down here: 31,
                        // 31, 30 and 30 give 122 / 4 = 30.
                        return ((((a >> shift) & mask) + ((b >> shift) & mask) +
                                 ((c >> shift) & mask) + ((d >> shift) & mask)) /
                                4)
                               << shift;
                    };
                    unsigned v = field(11, 31) | field(5, 63) | field(0, 31);
                    uint8_t* t = dst + (int64_t(y) * nw + x) * 2;
                    // The low byte goes first, matching how word puts the two bytes together.
                    t[0] = uint8_t(v);
                    t[1] = uint8_t(v >> 8);
                }
                else
                {
                    const int c = GetNumComponents(pixelKind);
                    for (int k = 0; k < c; ++k)
                    {
                        auto at = [&](int sx, int sy)
                        { return int(src[(int64_t(sy) * w + sx) * c + k]); };
                        // Adding 2 before dividing by 4 rounds to nearest: 1, 1, 2 and 2 give (6 +
                        // 2) / 4 = 2.
                        dst[(int64_t(y) * nw + x) * c + k] =
                            uint8_t((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
                    }
                }
            }
        src = dst;
        w = nw;
        h = nh;
    }
    return true;
}

bool CImage::FlipVertical()
{
    // DXT kinds are refused because their rows are packed inside 4x4 blocks and cannot be
    // exchanged as byte ranges.
    if (!data || pixelKind < PIXEL_L8 || pixelKind > PIXEL_RGB565)
        return false;
    // Every level held is flipped in place, so mip levels stay consistent with level 0.
    const int levels = std::max<int>(mipLevels, 1);
    uint8_t* level = data;
    std::vector<uint8_t> row;
    for (int l = 0; l < levels; ++l)
    {
        const int w = GetMipWidth(l), h = GetMipHeight(l);
        const int64_t rowBytes = LevelSize(w, 1, pixelKind);
        const int64_t bytes = rowBytes * h;
        // The buffer can hold fewer levels than mipLevels states, so the walk ends before a level
        // that would reach past dataSize.
        if ((level - data) + bytes > dataSize)
            break;
        row.resize(size_t(rowBytes));
        // Rows are swapped in pairs from the outside in. With 5 rows, 0 and 4 then 1 and 3 trade
        // places and the middle row stays.
        for (int y = 0; y < h / 2; ++y)
        {
            uint8_t* a = level + y * rowBytes;
            uint8_t* b = level + (h - 1 - y) * rowBytes;
            std::memcpy(row.data(), a, size_t(rowBytes));
            std::memcpy(a, b, size_t(rowBytes));
            std::memcpy(b, row.data(), size_t(rowBytes));
        }
        level += bytes;
    }
    return true;
}

void CImage::SwapRedBlue(uint8_t* pixels, int count, int stride)
{
    // Count is in texels and stride in bytes, at least 3; a fourth byte is left alone. Running it
    // twice restores the original order.
    for (int i = 0; i < count; ++i, pixels += stride)
        std::swap(pixels[0], pixels[2]);
}

color4 CImage::GetPixel(int x, int y) const
{
    color4 color(0.0f, 0.0f, 0.0f, 1.0f);
    // Unloaded images, unsupported kinds and coordinates outside level 0 all give opaque black,
    // the same value a black texel would give.
    if (!data || pixelKind < PIXEL_L8 || pixelKind > PIXEL_RGBA || x < 0 || y < 0 || x >= width ||
        y >= height)
        return color;
    const int c = GetNumComponents(pixelKind);
    const uint8_t* p = data + (int64_t(y) * width + x) * c;
    color.r = p[0] / 255.0f;
    // A PIXEL_L8 texel puts its luminance in red alone and leaves green and blue at 0; alpha stays
    // 1 unless the kind stores it.
    if (c >= 3)
    {
        color.g = p[1] / 255.0f;
        color.b = p[2] / 255.0f;
    }
    if (c == 4)
        color.a = p[3] / 255.0f;
    return color;
}

void CImage::SetPixel(int x, int y, const color4& color)
{
    // The same cases GetPixel answers with black are ignored silently here.
    if (!data || pixelKind < PIXEL_L8 || pixelKind > PIXEL_RGBA || x < 0 || y < 0 || x >= width ||
        y >= height)
        return;
    const int c = GetNumComponents(pixelKind);
    uint8_t* p = data + (int64_t(y) * width + x) * c;
    // Only level 0 is written, so existing mip levels keep their old content until BuildMipmaps
    // runs again. For PIXEL_L8 the red component becomes the luminance.
    p[0] = uint8_t(color.getRi());
    if (c >= 3)
    {
        p[1] = uint8_t(color.getGi());
        p[2] = uint8_t(color.getBi());
    }
    if (c == 4)
        p[3] = uint8_t(color.getAi());
}
