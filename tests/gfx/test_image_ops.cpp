// Operations on image data: sizes of mip chains, resampling, mip building, flipping and
// single texels.
#include "gfx/Image.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Lets a test pass a plain byte list: Set gives SetData a new[] copy that it does not delete
// itself, and the destructor calls Unload when the image goes out of scope.
struct Image : CImage
{
    ~Image() override { Unload(); }
    void Set(int w, int h, int kind, const Bytes& pixels)
    {
        uint8_t* buffer = new uint8_t[pixels.size()];
        std::copy(pixels.begin(), pixels.end(), buffer);
        SetData(buffer, w, h, kind);
    }
    Bytes Pixels() const { return Bytes(data, data + dataSize); }
};

TEST(ImageSizes, NearestPowerOfTwoRoundsAtTheHalfway)
{
    // Each pair is an input and its result. A value midway between two powers goes up: 3 gives 4
    // and 768 gives 1024, while 767 still gives 512. Zero gives 1, not 0.
    const int cases[][2] = {{1, 1},     {2, 2},      {3, 4},       {5, 4},
                            {6, 8},     {96, 128},   {480, 512},   {640, 512},
                            {767, 512}, {768, 1024}, {1024, 1024}, {0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(NearestPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST(ImageSizes, MipChainSizesHalveAndStopAtOneTexel)
{
    Image image;
    image.width = 4;
    image.height = 1;
    image.pixelKind = PIXEL_RGB;
    // The height stays at 1 while the width halves, so the levels are 4x1, 2x1 and 1x1 at three
    // bytes a texel.
    EXPECT_EQ(image.GetMipmapsSize(0, CImage::ALL_LEVELS), 3 * (4 + 2 + 1));
    EXPECT_EQ(image.GetMipmapsSize(1, 1), 6);
    EXPECT_EQ(image.GetMipmapsSize(0, 1, PIXEL_RGB565), 8);
    EXPECT_EQ(image.GetMipmapsSize(0, 0), 0);
    image.width = image.height = 64;
    // Compressed levels are counted in 4x4 blocks, 16 bytes each here. The 64x64 level has 16 * 16
    // = 256 blocks, and the 2x2 and 1x1 levels still take a whole block each, hence the last two
    // ones.
    EXPECT_EQ(image.GetMipmapsSize(0, 7, PIXEL_DXT5), 16 * (256 + 64 + 16 + 4 + 1 + 1 + 1));
    EXPECT_EQ(image.GetMipmapsSize(0, 1, PIXEL_DXT1), 8 * 256);
    image.width = image.height = 256;
    EXPECT_EQ(image.GetMipmapsSize(0, CImage::ALL_LEVELS, PIXEL_RGBA), 349524);
    EXPECT_EQ(CImage::FullChainLevels(256, 256), 9);
    // The longer side sets the count: 640, 320, 160, 80, 40, 20, 10, 5, 2, 1 makes ten levels,
    // with odd sizes rounding down.
    EXPECT_EQ(CImage::FullChainLevels(640, 1), 10);
    EXPECT_EQ(image.GetMipWidth(3), 32);
    EXPECT_EQ(image.GetMipHeight(20), 1);
    const int components[] = {0, 1, 3, 4, 3, 3, 4, 4, 0};
    for (int kind = 0; kind <= 8; ++kind)
        EXPECT_EQ(CImage::GetNumComponents(kind), components[kind]) << kind;
}

TEST(ImageResize, BilinearUsesEightBitFractionsAndNeverReadsPastTheEdge)
{
    Image image;
    // 3x2 grey; rows bottom first.
    image.Set(3, 2, PIXEL_L8, {0, 100, 200, 50, 150, 250});
    ASSERT_TRUE(image.Resize(5, 3, RESIZE_BILINEAR));
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.mipLevels, 1);
    // Row 0: y 0; columns at 0, 0.5, 1, 1.5, 2 texels.
    // Row 1: position 128 (fy 128). Row 2 (last): 255/256 of the way to row 1.
    const Bytes expected = {0,  50, 100, 150, 200, //
                            25, 75, 125, 175, 225, //
                            49, 99, 149, 199, 249};
    // Fractions are cut, not rounded: going from 0 to 50 by 255/256 gives 49.8, stored as 49.
    EXPECT_EQ(image.Pixels(), expected);
}

TEST(ImageResize, NearestAndSizeOneAndBadKinds)
{
    Image image;
    image.Set(4, 1, PIXEL_RGB, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4});
    ASSERT_TRUE(image.Resize(2, 1, RESIZE_NEAREST));
    // The first and last columns map onto each other, so two columns out of four take texels 0 and
    // 3, not 0 and 2.
    EXPECT_EQ(image.Pixels(), (Bytes{1, 1, 1, 4, 4, 4}));
    // A target width of 1 has no step between columns, and the source has only one row to blend,
    // so the first texel fills all three rows.
    ASSERT_TRUE(image.Resize(1, 3, RESIZE_BILINEAR));
    EXPECT_EQ(image.Pixels(), (Bytes{1, 1, 1, 1, 1, 1, 1, 1, 1}));
    ASSERT_TRUE(image.Resize(2, 2, RESIZE_BICUBIC));
    EXPECT_EQ(image.Pixels(), Bytes(12, 1));

    Image dxt;
    dxt.Set(4, 4, PIXEL_DXT1, Bytes(8, 0));
    EXPECT_FALSE(dxt.Resize(2, 2, RESIZE_BILINEAR));
    Image none;
    EXPECT_FALSE(none.Resize(2, 2, RESIZE_BILINEAR));
}

TEST(ImageMipmaps, EightBitLevelsRoundAndFiveSixFiveTruncates)
{
    Image image;
    // 2x2 RGBA: one 1x1 level of rounded averages.
    image.Set(2, 2, PIXEL_RGBA, {0, 0, 0, 0, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 5});
    ASSERT_TRUE(image.BuildMipmaps());
    EXPECT_EQ(image.mipLevels, 2);
    ASSERT_EQ(image.dataSize, 20);
    // Level 1 starts after the 16 bytes of level 0. Each channel is (sum + 2) / 4: blue is (0 + 3
    // + 3 + 3 + 2) / 4 = 2 and alpha is (0 + 4 + 4 + 5 + 2) / 4 = 3.
    EXPECT_EQ(Bytes(image.data + 16, image.data + 20), (Bytes{1, 2, 2, 3}));

    // 3x1 grey: 3 -> 1 takes the first 2x1 block, the height of 1 doubles its row.
    Image grey;
    grey.Set(3, 1, PIXEL_L8, {10, 21, 99});
    ASSERT_TRUE(grey.BuildMipmaps());
    EXPECT_EQ(grey.mipLevels, 2);
    // The result is 64 / 4 = 16; the third texel, 99, has no part in it.
    EXPECT_EQ(grey.data[3], (10 + 21 + 10 + 21 + 2) / 4);

    // 5:6:5 fields averaged separately, without rounding: red 31+0+0+0 -> 7.
    Image packed;
    packed.Set(2, 2, PIXEL_RGB565, {0x00, 0xF8, 0, 0, 0, 0, 0x3F, 0x00});
    ASSERT_TRUE(packed.BuildMipmaps());
    // Level 1 follows the 2 * 2 * 2 = 8 bytes of level 0, low byte first. The last source texel,
    // 0x003F, has blue 31 and green 1, so green averages to 1 / 4 = 0.
    const unsigned v = packed.data[8] | (packed.data[9] << 8);
    EXPECT_EQ(v >> 11, 7u);
    EXPECT_EQ((v >> 5) & 63, 0u);
    EXPECT_EQ(v & 31, 31u / 4);

    Image dxt;
    dxt.Set(4, 4, PIXEL_DXT5, Bytes(16, 0));
    EXPECT_FALSE(dxt.BuildMipmaps());
}

TEST(ImageMipmaps, AShortChainIsReallocatedBeforeBuilding)
{
    Image image;
    image.Set(8, 8, PIXEL_RGB, Bytes(8 * 8 * 3 + 4 * 4 * 3, 9));
    // The four levels need 255 bytes and only 240 are held, so building in place would write past
    // the buffer.
    image.mipLevels = 2; // two levels held, as a DDS file with a partial chain gives
    image.dataSize = 8 * 8 * 3 + 4 * 4 * 3;
    ASSERT_TRUE(image.BuildMipmaps());
    EXPECT_EQ(image.mipLevels, 4);
    EXPECT_EQ(image.dataSize, 3 * (64 + 16 + 4 + 1));
    EXPECT_EQ(image.data[image.dataSize - 1], 9);
}

TEST(ImagePixels, FlipGetAndSet)
{
    Image image;
    image.Set(1, 3, PIXEL_RGB, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_TRUE(image.FlipVertical());
    EXPECT_EQ(image.Pixels(), (Bytes{7, 8, 9, 4, 5, 6, 1, 2, 3}));
    Image empty;
    EXPECT_FALSE(empty.FlipVertical());
    EXPECT_EQ(empty.GetPixel(0, 0), color4(0, 0, 0, 1));

    const color4 c = image.GetPixel(0, 2);
    EXPECT_FLOAT_EQ(c.r, 1 / 255.0f);
    EXPECT_FLOAT_EQ(c.b, 3 / 255.0f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    // Channels are clamped to 0..1 and then cut to a byte: 1.5 gives 255, 0.5 gives 127 from
    // 127.5, and -1 gives 0. The alpha has no place in an RGB texel.
    image.SetPixel(0, 1, color4(1.5f, 0.5f, -1.0f, 0.0f));
    EXPECT_EQ(Bytes(image.data + 3, image.data + 6), (Bytes{255, 127, 0}));
    image.SetPixel(5, 5, color4(1, 1, 1, 1)); // outside: nothing changes
    EXPECT_EQ(image.dataSize, 9);

    Image grey;
    grey.Set(1, 1, PIXEL_L8, {51});
    // A grey value comes back in red alone, 51 / 255 = 0.2, and is not spread over green and blue.
    EXPECT_EQ(grey.GetPixel(0, 0), color4(0.2f, 0, 0, 1));

    uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CImage::SwapRedBlue(pixels, 2, 4);
    EXPECT_EQ(Bytes(pixels, pixels + 8), (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(ImagePixels, KindChangesOnlyWhileEmptyAndUnloadKeepsTheSize)
{
    Image image;
    image.SetPixelKind(PIXEL_RGBA);
    EXPECT_EQ(image.pixelKind, PIXEL_RGBA);
    image.Set(2, 2, PIXEL_RGB, Bytes(12, 0));
    // Ignored, because the 12 bytes held are laid out as RGB and another kind would make their
    // size wrong.
    image.SetPixelKind(PIXEL_L8);
    EXPECT_EQ(image.pixelKind, PIXEL_RGB);
    image.Unload();
    EXPECT_FALSE(image.IsLoaded());
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.pixelKind, PIXEL_RGB);
    EXPECT_EQ(image.mipLevels, 0);
}
} // namespace
