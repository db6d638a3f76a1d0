// CImage: the renderer's in-memory image, a block of pixel data with its size, pixel
// kind and mip levels, read from and written to image files chosen by extension.
// Every texture class derives from it: a texture loads its file as an image first and
// then uploads it. The engine reads PTX (its own), TGA, DDS, PNG (libpng), JPEG
// (libjpeg) and BMP, and writes PTX, TGA, PNG and JPEG.
//
// Layout of the pixel data: level 0 first, each further mip level directly behind the
// one before; rows bottom row first, texel components in R, G, B, A order, no padding.
//
// Ownership: the image owns its pixel buffer (allocated with new[]) and frees it in
// Unload. The destructor does not free it: resources are unloaded before they are
// deleted, and a temporary image may borrow another's buffer to save it and be dropped
// without freeing. Readers work on the whole file in memory (Load reads it in one
// transfer); every size a file states is checked against the bytes it holds before it
// is used, so a short or lying file fails the load and leaves the image empty. Nothing
// is printed here: the caller reports a failed load or save. Main thread only.
#pragma once

#include "common/Resource.h"
#include "shared/color4.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Pixel kinds.
enum
{
    PIXEL_NONE = 0,
    PIXEL_L8 = 1,     // 8-bit luminance
    PIXEL_RGB = 2,    // 8 bits each
    PIXEL_RGBA = 3,   // 8 bits each
    PIXEL_RGB565 = 4, // 16-bit 5:6:5 as DDS files store it (little-endian words)
    PIXEL_DXT1 = 5,   // 8 bytes a 4x4 block
    PIXEL_DXT3 = 6,   // 16 bytes a 4x4 block
    PIXEL_DXT5 = 7,   // 16 bytes a 4x4 block
};

// Resampling modes of CImage::Resize.
enum
{
    RESIZE_NEAREST = 0,
    RESIZE_BILINEAR = 1,
    RESIZE_BICUBIC = 2,
};

// The file formats, picked by extension.
enum ImageFormat
{
    IMAGE_UNKNOWN = 0,
    IMAGE_PTX,
    IMAGE_TGA,
    IMAGE_DDS,
    IMAGE_PNG,
    IMAGE_JPG,
    IMAGE_BMP,
};

// The power of two nearest to a positive n (640 -> 512, 768 -> 1024, 3 -> 4, 1 -> 1).
int NearestPowerOfTwo(int n);

class CImage : public CResource
{
public:
    // Largest width or height any reader accepts. The uncompressed formats are bounded by
    // the bytes their files hold as well; PNG and JPEG are given this limit so a small
    // file cannot ask for gigabytes.
    static constexpr int MAX_DIMENSION = 16384;
    // Asks GetMipmapsSize for the whole chain.
    static constexpr int ALL_LEVELS = 2147483647;

    CImage() = default;
    ~CImage() override = default;

    bool IsLoaded() const override { return data != nullptr; }
    bool Load() override;
    void Unload() override;
    virtual bool Save();

    // The format an extension names ("ptx", "tga", "dds", "png", "jpg", "bmp", ignoring
    // case), IMAGE_UNKNOWN for any other or none.
    static ImageFormat FormatOfPath(const char* path);

    // The readers over a whole file already in memory; false (image empty) on any fault.
    // Load and the fuzz targets call them.
    bool Decode(ImageFormat format, const uint8_t* bytes, size_t size);
    // The writers into memory; false for a format that cannot be written or a pixel kind
    // it cannot hold.
    bool Encode(ImageFormat format, std::vector<uint8_t>& out) const;

    // Only while not loaded (empty textures are made with a kind but no data).
    void SetPixelKind(int kind);
    // The image takes the buffer (allocated with new[]) of one level of that size and kind.
    void SetData(uint8_t* buffer, int width, int height, int kind);

    static int GetNumComponents(int kind);
    int GetNumComponents() const { return GetNumComponents(pixelKind); }
    int GetMipWidth(int level) const;
    int GetMipHeight(int level) const;
    // Byte size of count levels from level first (kind 0: the image's own kind).
    int GetMipmapsSize(int first, int count, int kind = 0) const;
    // The same for any size, in 64 bits, for checking file sizes before allocating.
    static int64_t MipmapsSize(int width, int height, int first, int count, int kind);
    // Levels of the whole chain for a size: the bits of max(width, height).
    static int FullChainLevels(int width, int height);

    bool Resize(int newWidth, int newHeight, int mode);
    bool BuildMipmaps();
    bool FlipVertical();
    static void SwapRedBlue(uint8_t* pixels, int count, int stride);

    color4 GetPixel(int x, int y) const;
    void SetPixel(int x, int y, const color4& color);

    uint8_t* GetData() const { return data; }
    int64_t GetDataSize() const { return dataSize; }
    int GetPixelKind() const { return pixelKind; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetMipLevels() const { return mipLevels; }

    // Pixel data and its allocated size in bytes (the size guards mip chains shorter than
    // the mip level count would suggest).
    uint8_t* data = nullptr;
    int64_t dataSize = 0;
    int32_t pixelKind = PIXEL_NONE;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 0;
    uint8_t normalMap = 0;
    uint8_t compressible = 0;
    uint8_t noDownsize = 0;

protected:
    // A new buffer of n bytes, or the engine's fatal out-of-memory error (null).
    static uint8_t* Allocate(int64_t n, int line);
    // Replaces the pixel data by an owned buffer.
    void TakeData(uint8_t* buffer, int64_t size, int w, int h, int kind, int levels);

private:
    bool ReadPTX(const uint8_t* bytes, size_t size);
    bool ReadTGA(const uint8_t* bytes, size_t size);
    bool ReadDDS(const uint8_t* bytes, size_t size);
    bool ReadPNG(const uint8_t* bytes, size_t size);
    bool ReadJPEG(const uint8_t* bytes, size_t size);
    bool ReadBMP(const uint8_t* bytes, size_t size);
    bool WritePTX(std::vector<uint8_t>& out) const;
    bool WriteTGA(std::vector<uint8_t>& out) const;
    bool WritePNG(std::vector<uint8_t>& out) const;
    bool WriteJPEG(std::vector<uint8_t>& out) const;
};
