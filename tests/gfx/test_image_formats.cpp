// Image files: every format the engine writes comes back pixel-exact through its file;
// files written the way other programs write them load and match; short, lying, zero
// and corrupt files of every format fail and leave the image empty.
#include "test_image_builders.h"

#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "gfx/Image.h"

#include <gtest/gtest.h>

#include <png.h>

using namespace imagetest;

namespace
{
// An image that frees its data when the test ends, as the resource manager unloads.
struct Image : CImage
{
    // Tests keep images on the stack, and this releases their pixels even when an ASSERT leaves
    // the test early.
    ~Image() override { Unload(); }
    Bytes Pixels() const { return Bytes(data, data + dataSize); }
    // Runs a decoder straight on memory, with no path, extension or console message involved. The
    // format is given by the caller, never guessed from the bytes.
    bool DecodeBytes(ImageFormat format, const Bytes& b)
    {
        return Decode(format, b.data(), b.size());
    }
};

// Gives the image w * h * components pattern bytes, for example 105 for 7x5 RGB. The buffer is
// handed over through SetData and freed with the image, so callers must not delete it.
void Fill(Image& image, int w, int h, int kind, unsigned seed = 3)
{
    const size_t n = size_t(w) * h * CImage::GetNumComponents(kind);
    Bytes pattern = Pattern(n, seed);
    uint8_t* buffer = new uint8_t[n];
    std::copy(pattern.begin(), pattern.end(), buffer);
    image.SetData(buffer, w, h, kind);
}

// Each test gets a fresh temporary folder. Path gives the name as the engine takes it, while dir's
// own functions take the bare name.
class ImageFiles : public ::testing::Test
{
protected:
    std::string Path(const std::string& name) { return dir.EngineJoin(name); }
    TempDir dir;
};

TEST_F(ImageFiles, PtxHeaderAndTexelsAreLaidOutAsTheFormatSays)
{
    Image image;
    Fill(image, 3, 2, PIXEL_RGB);
    image.normalMap = 1;
    ASSERT_TRUE(image.SetPath(Path("a.ptx").c_str()));
    ASSERT_TRUE(image.Save());
    const std::string file = dir.ReadFile("a.ptx");
    // The header is a 4-byte tag, three 4-byte numbers (width, height, bits) and two flag bytes,
    // 18 in all. The texels add 3 * 2 * 3 = 18 more.
    ASSERT_EQ(file.size(), 18u + 18u);
    EXPECT_EQ(file.substr(0, 4), "PTX ");
    EXPECT_EQ(uint8_t(file[4]), 3);
    EXPECT_EQ(uint8_t(file[8]), 2);
    EXPECT_EQ(uint8_t(file[12]), 24);
    // Byte 16 is the normal map flag and byte 17 the compressible flag. They are given different
    // values here so that a swap of the two would show.
    EXPECT_EQ(uint8_t(file[16]), 1);
    EXPECT_EQ(uint8_t(file[17]), 0);
    // Texels go to the file in memory order, with no red and blue swap and no row padding.
    EXPECT_EQ(file.substr(18), ToString(image.Pixels()));

    Image back;
    back.SetPath(Path("a.ptx").c_str());
    ASSERT_TRUE(back.Load());
    EXPECT_EQ(back.Pixels(), image.Pixels());
    EXPECT_EQ(back.normalMap, 1);
    EXPECT_EQ(back.compressible, 0);
}

// One case: the file name, whose extension picks the format, the kind saved, and the kind expected
// from loading it again.
struct RoundTrip
{
    const char* name;
    int kind;
    int backKind;
};

class WrittenFormats : public ImageFiles, public ::testing::WithParamInterface<RoundTrip>
{
};

TEST_P(WrittenFormats, ComeBackPixelExact)
{
    const RoundTrip& c = GetParam();
    Image image;
    // 7x5 is chosen to be awkward: an RGB row is 21 bytes, not a multiple of 4, so a writer or
    // reader that padded its rows would shift the pixels.
    Fill(image, 7, 5, c.kind, 11);
    image.compressible = 1;
    ASSERT_TRUE(image.SetPath(Path(c.name).c_str()));
    ASSERT_TRUE(image.Save());
    Image back;
    back.SetPath(Path(c.name).c_str());
    ASSERT_TRUE(back.Load());
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 5);
    ASSERT_EQ(back.pixelKind, c.backKind);
    if (c.kind == c.backKind)
        EXPECT_EQ(back.Pixels(), image.Pixels());
    else
        // Grey written as a colour-mapped TGA reads back as RGB with equal components.
        for (int i = 0; i < 35; ++i)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(back.data[i * 3 + k], image.data[i]) << i;
}

// The upper-case "rgb.TGA" also checks that the extension is matched without regard to case, on
// saving as well as on loading.
INSTANTIATE_TEST_SUITE_P(Image, WrittenFormats,
                         ::testing::Values(RoundTrip{"l.ptx", PIXEL_L8, PIXEL_L8},
                                           RoundTrip{"rgb.ptx", PIXEL_RGB, PIXEL_RGB},
                                           RoundTrip{"rgba.ptx", PIXEL_RGBA, PIXEL_RGBA},
                                           RoundTrip{"l.tga", PIXEL_L8, PIXEL_RGB},
                                           RoundTrip{"rgb.TGA", PIXEL_RGB, PIXEL_RGB},
                                           RoundTrip{"rgba.tga", PIXEL_RGBA, PIXEL_RGBA},
                                           RoundTrip{"l.png", PIXEL_L8, PIXEL_L8},
                                           RoundTrip{"rgb.png", PIXEL_RGB, PIXEL_RGB},
                                           RoundTrip{"rgba.png", PIXEL_RGBA, PIXEL_RGBA}),
                         [](const auto& info)
                         {
                             // Test names may hold only letters, digits and underscores, so
                             // "l.ptx" becomes "l_ptx".
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == '.')
                                     ch = '_';
                             return n;
                         });

TEST_F(ImageFiles, JpegRoundTripStaysCloseAndKeepsRowOrder)
{
    // Two flat halves: lossy coding keeps flat blocks almost exact, and a flipped image
    // would show the halves swapped.
    for (int kind : {PIXEL_L8, PIXEL_RGB})
    {
        const int c = CImage::GetNumComponents(kind);
        Image image;
        uint8_t* buffer = new uint8_t[16 * 16 * c];
        // i / c is the pixel and a further / 16 its row. With RGB, i = 383 is pixel 127 in row 7
        // and gets 40, while i = 384 is pixel 128 in row 8 and gets 200. Images hold the bottom
        // row first, so the low rows are the bottom half.
        for (int i = 0; i < 16 * 16 * c; ++i)
            buffer[i] = (i / c / 16) < 8 ? 40 : 200; // bottom half dark
        image.SetData(buffer, 16, 16, kind);
        image.SetPath(Path("a.jpg").c_str());
        ASSERT_TRUE(image.Save());
        Image back;
        back.SetPath(Path("a.jpg").c_str());
        ASSERT_TRUE(back.Load());
        ASSERT_EQ(back.pixelKind, kind);
        // The buffer now belongs to the image, which is still in scope, so it can serve as the
        // reference.
        for (int i = 0; i < 16 * 16 * c; ++i)
            ASSERT_NEAR(back.data[i], buffer[i], 3) << i;
    }
}

TEST_F(ImageFiles, SaveRefusesWhatTheFormatCannotHold)
{
    Image image;
    Fill(image, 4, 4, PIXEL_RGB);
    // BMP and DDS can be loaded but not saved, and the other two names select no format. The
    // refusal has to come before the file is created, hence the Exists check.
    for (const char* name : {"a.bmp", "a.dds", "a.gif", "noextension"})
    {
        image.SetPath(Path(name).c_str());
        EXPECT_FALSE(image.Save()) << name;
        EXPECT_FALSE(dir.Exists(name)) << name;
    }
    // The pixel kind matters as well as the extension: JPEG is written for grey and RGB, but
    // refused for an image with alpha.
    Image rgba;
    Fill(rgba, 4, 4, PIXEL_RGBA);
    rgba.SetPath(Path("a.jpg").c_str());
    EXPECT_FALSE(rgba.Save());
    Image dxt;
    // 4x4 in DXT1 is a single block of 8 bytes. The writers take plain pixels and don't
    // decompress.
    dxt.SetData(new uint8_t[8], 4, 4, PIXEL_DXT1);
    for (const char* name : {"d.ptx", "d.tga", "d.png"})
    {
        dxt.SetPath(Path(name).c_str());
        EXPECT_FALSE(dxt.Save()) << name;
    }
    Image empty;
    empty.SetPath(Path("e.tga").c_str());
    EXPECT_FALSE(empty.Save());
}

TEST_F(ImageFiles, FailedSaveKeepsTheOldFile)
{
    // The old contents stand in for a good file. A save that opened its target before checking the
    // pixel kind would truncate it.
    dir.WriteFile("keep.png", "old");
    Image dxt;
    dxt.SetData(new uint8_t[8], 4, 4, PIXEL_DXT1);
    dxt.SetPath(Path("keep.png").c_str());
    EXPECT_FALSE(dxt.Save());
    EXPECT_EQ(dir.ReadFile("keep.png"), "old");
    Image image;
    Fill(image, 2, 2, PIXEL_RGB);
    // Save doesn't create folders, so a path into a missing one fails.
    image.SetPath(Path("missing\\folder\\x.tga").c_str());
    EXPECT_FALSE(image.Save());
}

TEST(ImageTga, ThirtyTwoBitsSwapToRgbaAndSixteenBitsExpand)
{
    // The file stores blue, green, red, alpha: 10, 20, 30, 40 becomes 30, 20, 10, 40.
    Bytes f = TgaHeader(2, 1, 1, 32);
    Append(f, {10, 20, 30, 40});
    Image image;
    ASSERT_TRUE(image.DecodeBytes(IMAGE_TGA, f));
    EXPECT_EQ(image.pixelKind, PIXEL_RGBA);
    EXPECT_EQ(image.Pixels(), (Bytes{30, 20, 10, 40}));

    Bytes g = TgaHeader(2, 2, 1, 16);
    // Two little-endian words. 0x8000 has only the alpha bit set and gives 0, 0, 0, 255. 0x7FFF
    // has three colour fields of 31 and no alpha; 31 shifted left by 3 is 248, so full intensity
    // doesn't reach 255.
    Append(g, {0x00, 0x80, 0xFF, 0x7F});
    ASSERT_TRUE(image.DecodeBytes(IMAGE_TGA, g));
    EXPECT_EQ(image.pixelKind, PIXEL_RGBA);
    EXPECT_EQ(image.Pixels(), (Bytes{0, 0, 0, 255, 248, 248, 248, 0}));
}

TEST(ImageTga, ColourMappedGreyAndIdFieldAreRead)
{
    // Id of 3 bytes, a 2-entry map (blue, green, red), indices 1 and 0.
    Bytes f = TgaHeader(1, 2, 1, 8, 0, 1, 2, 24, 3);
    // In file order: the id, the two map entries, then the indices. A reader that didn't skip the
    // id would take 'i', 'd', '!' as the first entry. Index 1 picks 4, 5, 6, which comes out as 6,
    // 5, 4.
    Append(f, {'i', 'd', '!', 1, 2, 3, 4, 5, 6, 1, 0});
    Image image;
    ASSERT_TRUE(image.DecodeBytes(IMAGE_TGA, f));
    EXPECT_EQ(image.pixelKind, PIXEL_RGB);
    EXPECT_EQ(image.Pixels(), (Bytes{6, 5, 4, 3, 2, 1}));

    // Grey files (image types 3 and 11) are grey, not lookups in an empty map.
    Bytes g = TgaHeader(3, 3, 1, 8);
    Append(g, {7, 8, 9});
    ASSERT_TRUE(image.DecodeBytes(IMAGE_TGA, g));
    EXPECT_EQ(image.pixelKind, PIXEL_L8);
    EXPECT_EQ(image.Pixels(), (Bytes{7, 8, 9}));
    // Type 11 is the run-length form of grey: 0x82 repeats the one byte after it three times.
    Bytes r = TgaHeader(11, 3, 1, 8);
    Append(r, {0x82, 5});
    ASSERT_TRUE(image.DecodeBytes(IMAGE_TGA, r));
    EXPECT_EQ(image.Pixels(), (Bytes{5, 5, 5}));
}

TEST(ImageTga, RunLengthPacketsMustFillTheImageExactly)
{
    // 2x2, 24 bits: a run of 3 and one literal pixel.
    Bytes ok = TgaHeader(10, 2, 2, 24);
    // A packet byte with its high bit set is a run, and its low seven bits hold the count less
    // one: 0x82 repeats a pixel 3 times. 0x00 is one literal pixel. Together they give exactly the
    // 4 pixels needed.
    Append(ok, {0x82, 1, 2, 3, 0x00, 4, 5, 6});
    Image image;
    ASSERT_TRUE(image.DecodeBytes(IMAGE_TGA, ok));
    EXPECT_EQ(image.Pixels(), (Bytes{3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4}));

    Bytes over = TgaHeader(10, 2, 2, 24);
    // The second run has 2 pixels, 5 in all for an image of 4. That is refused instead of clipped,
    // and the pixels of the earlier good decode are gone too.
    Append(over, {0x82, 1, 2, 3, 0x81, 4, 5, 6});
    EXPECT_FALSE(image.DecodeBytes(IMAGE_TGA, over));
    EXPECT_FALSE(image.IsLoaded());

    Bytes cut = TgaHeader(10, 2, 2, 24);
    // The last literal pixel lacks its third byte.
    Append(cut, {0x82, 1, 2, 3, 0x00, 4, 5});
    EXPECT_FALSE(image.DecodeBytes(IMAGE_TGA, cut));

    // Claims far more pixels than any run coding of its bytes could give.
    Bytes huge = TgaHeader(10, 16000, 16000, 32);
    // The header asks for 16000 * 16000 * 4, about a billion bytes, but one packet covers at most
    // 128 pixels. The claim can be refused from the file's size.
    Append(huge, {0xFF, 1, 2, 3, 4});
    EXPECT_FALSE(image.DecodeBytes(IMAGE_TGA, huge));
}

TEST(ImageTga, RowsKeepTheFileOrderWhateverTheOriginBitsSay)
{
    // The descriptor's origin bits (0x20 top, 0x10 right) are not looked at: the rows
    // and the texels come out in the order the file stores them.
    const Bytes first = {1, 1, 1}, second = {2, 2, 2};
    // 0x28 adds attribute bits to the top origin bit, as writers of files with alpha do; it too
    // must make no difference.
    for (uint8_t descriptor : {0x00, 0x20, 0x10, 0x30, 0x28})
    {
        Bytes file = TgaHeader(2, 1, 2, 24, descriptor);
        Append(file, first);
        Append(file, second);
        Image image;
        ASSERT_TRUE(image.DecodeBytes(IMAGE_TGA, file)) << int(descriptor);
        EXPECT_EQ(image.Pixels(), (Bytes{1, 1, 1, 2, 2, 2})) << int(descriptor);
    }
}

TEST(ImageDds, CompressedKindsReadTheirWholeCountedChain)
{
    struct Case
    {
        const char* fourCC;
        int kind;
        int blockBytes;
    } cases[] = {{"DXT1", PIXEL_DXT1, 8}, {"DXT3", PIXEL_DXT3, 16}, {"DXT5", PIXEL_DXT5, 16}};
    for (const Case& c : cases)
    {
        // Blocks for each level from 64x64 down to 1x1. A level smaller than 4x4 still takes a
        // whole block, hence the three ones at the end. The sum is 343: 2744 bytes for DXT1 and
        // 5488 for the 16-byte kinds.
        const int blocks = 256 + 64 + 16 + 4 + 1 + 1 + 1;
        Bytes f = DdsHeader(64, 64, 7, c.fourCC);
        Bytes body = Pattern(size_t(blocks) * c.blockBytes, 5);
        Append(f, body);
        Image image;
        ASSERT_TRUE(image.DecodeBytes(IMAGE_DDS, f)) << c.fourCC;
        EXPECT_EQ(image.pixelKind, c.kind);
        EXPECT_EQ(image.mipLevels, 7);
        EXPECT_EQ(image.Pixels(), body);
        // One byte short of the counted chain is a failure; the loader doesn't fall back to the
        // levels that are complete.
        f.pop_back();
        EXPECT_FALSE(image.DecodeBytes(IMAGE_DDS, f)) << c.fourCC << " short chain";
    }
}

TEST(ImageDds, MipCountsOutsideTheChainAreBounded)
{
    Image image;
    // Count 0 is one level.
    Bytes zero = DdsHeader(8, 8, 0, "DXT1");
    // 8x8 is 2 * 2 blocks of 8 bytes, 32 for the single level.
    Append(zero, Pattern(32));
    ASSERT_TRUE(image.DecodeBytes(IMAGE_DDS, zero));
    EXPECT_EQ(image.mipLevels, 1);
    EXPECT_EQ(image.dataSize, 32);
    // A count beyond 1x1 stops there: 8x8 has four levels.
    Bytes many = DdsHeader(8, 8, 1000, "DXT1");
    // The levels are 8x8, 4x4, 2x2 and 1x1, and the last three take one block each, 56 bytes in
    // total. Without the bound, a count of 1000 would ask for data the file doesn't have.
    Append(many, Pattern(32 + 8 + 8 + 8));
    ASSERT_TRUE(image.DecodeBytes(IMAGE_DDS, many));
    EXPECT_EQ(image.mipLevels, 4);
}

TEST(ImageDds, UncompressedTexelsSwapRedAndBlue)
{
    Bytes f = DdsHeader(2, 1, 1, "", 24);
    Append(f, {1, 2, 3, 4, 5, 6});
    Image image;
    ASSERT_TRUE(image.DecodeBytes(IMAGE_DDS, f));
    EXPECT_EQ(image.pixelKind, PIXEL_RGB);
    EXPECT_EQ(image.Pixels(), (Bytes{3, 2, 1, 6, 5, 4}));
    Bytes g = DdsHeader(1, 1, 1, "", 32);
    Append(g, {1, 2, 3, 4});
    ASSERT_TRUE(image.DecodeBytes(IMAGE_DDS, g));
    EXPECT_EQ(image.Pixels(), (Bytes{3, 2, 1, 4}));
    // 16-bit texels are kept packed as they are stored. The swap applies to whole bytes, and here
    // red and blue are fields inside a word.
    Bytes h = DdsHeader(2, 2, 1, "", 16);
    Append(h, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(image.DecodeBytes(IMAGE_DDS, h));
    EXPECT_EQ(image.pixelKind, PIXEL_RGB565);
    EXPECT_EQ(image.Pixels(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    // The data is the right size for 2x2 at 8 bits, so it is the depth that is refused.
    Bytes bad = DdsHeader(2, 2, 1, "", 8);
    Append(bad, {1, 2, 3, 4});
    EXPECT_FALSE(image.DecodeBytes(IMAGE_DDS, bad));
}

TEST(ImageBmp, PaddedRowsOfBothOrientationsAndDepthsMatch)
{
    // 3x2; stored rows are padded to 12 bytes (24 bits) or 4 bytes (8 bits).
    const Bytes bottomRow = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
    const Bytes topRow = {11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
    const Bytes expected = {3, 2, 1, 6, 5, 4, 9, 8, 7, 13, 12, 11, 16, 15, 14, 19, 18, 17};
    // A positive height stores the bottom row first, which is also the image's order. A negative
    // height stores the top row first and has to be flipped, so both files must give the same
    // pixels.
    Bytes up = bottomRow;
    Append(up, topRow);
    Bytes down = topRow;
    Append(down, bottomRow);
    Image a, b;
    ASSERT_TRUE(a.DecodeBytes(IMAGE_BMP, Bmp(3, 2, 24, {}, up)));
    ASSERT_TRUE(b.DecodeBytes(IMAGE_BMP, Bmp(3, -2, 24, {}, down)));
    EXPECT_EQ(a.pixelKind, PIXEL_RGB);
    EXPECT_EQ(a.Pixels(), expected);
    EXPECT_EQ(b.Pixels(), expected);

    // 32 bits: no padding, alpha kept.
    Image c;
    ASSERT_TRUE(c.DecodeBytes(IMAGE_BMP, Bmp(1, 1, 32, {}, {1, 2, 3, 4})));
    EXPECT_EQ(c.pixelKind, PIXEL_RGBA);
    EXPECT_EQ(c.Pixels(), (Bytes{3, 2, 1, 4}));

    // 8 bits with a two-entry table, a gap before the pixels and a padded row.
    Image d;
    // Map entries are 4 bytes each: blue, green, red and an unused one.
    Bytes palette = {10, 20, 30, 0, 40, 50, 60, 0};
    // The pixels start at 54 + 8 + 6 = 68, so a reader that took them from right after the table
    // would read the gap's filler. The last 0 of the row is padding and must not become a fourth
    // pixel.
    ASSERT_TRUE(d.DecodeBytes(IMAGE_BMP, Bmp(3, 1, 8, palette, {1, 0, 1, 0}, 0, 2, 6)));
    EXPECT_EQ(d.Pixels(), (Bytes{60, 50, 40, 30, 20, 10, 60, 50, 40}));
}

TEST(ImageBmp, OtherDepthsCompressionAndShortFilesFail)
{
    Image image;
    // The first two files carry data of the full size, 2 rows of 4 bytes, so only the depth and
    // the compression can be the cause. The third needs 2 rows of 12 bytes and has 20.
    EXPECT_FALSE(image.DecodeBytes(IMAGE_BMP, Bmp(2, 2, 16, {}, Pattern(8))));
    EXPECT_FALSE(image.DecodeBytes(IMAGE_BMP, Bmp(2, 2, 8, Pattern(1024), Pattern(8), 1)));
    EXPECT_FALSE(image.DecodeBytes(IMAGE_BMP, Bmp(3, 2, 24, {}, Pattern(20))));
    Bytes wrongMagic = Bmp(1, 1, 24, {}, Pattern(4));
    wrongMagic[0] = 'X';
    EXPECT_FALSE(image.DecodeBytes(IMAGE_BMP, wrongMagic));
    EXPECT_FALSE(image.IsLoaded());
}

TEST(ImagePng, FilesWrittenByLibpngLoadAndMatch)
{
    struct Case
    {
        const char* what;
        int colourType, depth, channelsIn, kind;
    } cases[] = {
        {"grey", PNG_COLOR_TYPE_GRAY, 8, 1, PIXEL_L8},
        {"rgb", PNG_COLOR_TYPE_RGB, 8, 3, PIXEL_RGB},
        {"rgba", PNG_COLOR_TYPE_RGBA, 8, 4, PIXEL_RGBA},
        {"grey+alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, PIXEL_RGBA},
    };
    const int w = 5, h = 3;
    for (const Case& c : cases)
    {
        // One byte per channel without row padding, top row first as libpng takes it.
        Bytes rows = Pattern(size_t(w) * h * c.channelsIn, 9);
        Image image;
        ASSERT_TRUE(image.DecodeBytes(IMAGE_PNG, LibpngWrite(w, h, c.colourType, c.depth, rows)))
            << c.what;
        ASSERT_EQ(image.pixelKind, c.kind) << c.what;
        const int out = CImage::GetNumComponents(c.kind);
        // Image row y is file row h - 1 - y.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < out; ++k)
                {
                    // With h = 3, image row 0 comes from file row 2. The source steps by the
                    // file's channel count and the image by its own, and these differ for grey
                    // with alpha.
                    const uint8_t* src = &rows[((h - 1 - y) * w + x) * c.channelsIn];
                    // Grey with alpha is widened to RGBA: the grey value fills the first three
                    // components and the alpha becomes the fourth.
                    int expect = c.channelsIn == 2 ? (k < 3 ? src[0] : src[1]) : src[k];
                    ASSERT_EQ(image.data[(y * w + x) * out + k], expect) << c.what;
                }
    }
}

TEST(ImagePng, PalettesSixteenBitsAndTransparencyExpand)
{
    Image image;
    // Palette of two colours, index rows (top first): 1, 0.
    Bytes pal =
        LibpngWrite(1, 2, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {10, 20, 30, 40, 50, 60}, {255, 128});
    // The transparency list gives one alpha per palette entry, which turns the result into RGBA.
    // The bottom file row holds index 0, so 10, 20, 30, 255 comes first.
    ASSERT_TRUE(image.DecodeBytes(IMAGE_PNG, pal));
    EXPECT_EQ(image.pixelKind, PIXEL_RGBA);
    EXPECT_EQ(image.Pixels(), (Bytes{10, 20, 30, 255, 40, 50, 60, 128}));
    // 16-bit grey strips to its high bytes.
    Bytes deep = LibpngWrite(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0xAB, 0xCD});
    ASSERT_TRUE(image.DecodeBytes(IMAGE_PNG, deep));
    EXPECT_EQ(image.Pixels(), (Bytes{0x12, 0xAB}));
    // 1-bit grey expands to 8 bits.
    Bytes bits = LibpngWrite(8, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0});
    // 0xA0 is 10100000 in binary, one pixel per bit from the high end. A set bit becomes 255, not
    // 1.
    ASSERT_TRUE(image.DecodeBytes(IMAGE_PNG, bits));
    EXPECT_EQ(image.Pixels(), (Bytes{255, 0, 255, 0, 0, 0, 0, 0}));
}

TEST(ImageJpeg, FilesWrittenByLibjpegLoadAndMatch)
{
    const int w = 16, h = 16;
    for (int components : {1, 3})
    {
        Bytes rows(size_t(w) * h * components);
        // i / components / w is the file's row. Flat halves survive the lossy coding nearly
        // unchanged, which permits the tolerance of 3 below.
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = uint8_t((i / components / w) < 8 ? 220 : 30); // top half light
        Image image;
        ASSERT_TRUE(image.DecodeBytes(IMAGE_JPG, LibjpegWrite(w, h, components, rows, 95)));
        EXPECT_EQ(image.pixelKind, components == 1 ? PIXEL_L8 : PIXEL_RGB);
        EXPECT_EQ(image.width, w);
        // Bottom row first: the image's first row is the file's dark bottom row.
        EXPECT_NEAR(image.data[0], 30, 3);
        // The first byte of the image's last row, which is the file's top row: index 240 for grey
        // and 720 for RGB.
        EXPECT_NEAR(image.data[(h - 1) * w * components], 220, 3);
    }
}

// Every format: what the file lacks or lies about fails, and the image stays empty.
struct BadFile
{
    const char* what;
    ImageFormat format;
    Bytes bytes;
};

// The minimum keeps Cut from growing a short input, since resize would pad it with zeros.
Bytes Cut(Bytes b, size_t n)
{
    b.resize(std::min(n, b.size()));
    return b;
}

// A valid 2x2 file of 32 bits: an 18-byte header and 16 bytes of texels, 34 in all. The bad cases
// each spoil one thing in it, so a failure has a single cause.
Bytes GoodPtx()
{
    Bytes b = {'P', 'T', 'X', ' '};
    U32(b, 2);
    U32(b, 2);
    U32(b, 32);
    U8(b, 0);
    U8(b, 0);
    Append(b, Pattern(16));
    return b;
}

// Overwrites bytes from position at onwards. The patch must fit inside b, because the index isn't
// checked.
Bytes Patched(Bytes b, size_t at, std::initializer_list<uint8_t> v)
{
    for (uint8_t x : v)
        b[at++] = x;
    return b;
}

std::vector<BadFile> BadFiles()
{
    // The small files are 30 bytes for TGA, 144 for DDS and 70 for BMP, and the cut lengths below
    // follow from these. Cutting the BMP to 67 leaves 13 of the 14 bytes needed for the last
    // pixel, so the loss isn't merely row padding.
    Bytes tga = TgaHeader(2, 2, 2, 24);
    Append(tga, Pattern(12));
    Bytes dds = DdsHeader(4, 4, 1, "DXT5");
    Append(dds, Pattern(16));
    Bytes bmp = Bmp(2, 2, 24, {}, Pattern(16));
    Bytes png = LibpngWrite(8, 8, PNG_COLOR_TYPE_RGB, 8, Pattern(192));
    Bytes jpg = LibjpegWrite(16, 16, 3, Pattern(768), 90);
    Bytes pngCorrupt = png;
    // The signature and the IHDR chunk, the first 33 bytes, and the closing 12-byte IEND chunk
    // stay intact, so the decoder accepts the header and fails on what lies between.
    for (size_t i = 40; i < pngCorrupt.size() - 12; ++i)
        pngCorrupt[i] ^= 0x5A;
    Bytes jpgCorrupt = jpg;
    // Overwrites the second half of the file but keeps the end marker, so the loss is in the coded
    // data and not in a missing end.
    for (size_t i = jpg.size() / 2; i < jpg.size() - 2; ++i)
        jpgCorrupt[i] = 0xFF;
    // Patches hit single header fields, little-endian except in PNG. The huge PTX width is 2^30,
    // and 2^30 * 2 * 4 = 2^33 wraps to 0 in 32 bits, so the size check needs wider arithmetic. The
    // big TGA map claims 256 entries of 32 bits, 1024 bytes in a file of 30. The BMP offset of
    // 65535 points far past the end.
    return {
        {"ptx empty", IMAGE_PTX, {}},
        {"ptx short header", IMAGE_PTX, Cut(GoodPtx(), 10)},
        {"ptx short texels", IMAGE_PTX, Cut(GoodPtx(), 33)},
        {"ptx magic", IMAGE_PTX, Patched(GoodPtx(), 0, {'P', 'T', 'Y'})},
        {"ptx bits", IMAGE_PTX, Patched(GoodPtx(), 12, {16})},
        {"ptx zero width", IMAGE_PTX, Patched(GoodPtx(), 4, {0})},
        {"ptx negative", IMAGE_PTX, Patched(GoodPtx(), 4, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"ptx huge", IMAGE_PTX, Patched(GoodPtx(), 4, {0, 0, 0, 0x40})},
        {"tga empty", IMAGE_TGA, {}},
        {"tga short header", IMAGE_TGA, Cut(tga, 17)},
        {"tga short data", IMAGE_TGA, Cut(tga, 29)},
        {"tga zero size", IMAGE_TGA, Patched(tga, 12, {0, 0})},
        {"tga bits", IMAGE_TGA, Patched(tga, 16, {15})},
        {"tga big map", IMAGE_TGA, Patched(tga, 5, {0, 1, 32})},
        {"tga huge", IMAGE_TGA, Patched(tga, 12, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"dds empty", IMAGE_DDS, {}},
        {"dds short header", IMAGE_DDS, Cut(dds, 100)},
        {"dds short data", IMAGE_DDS, Cut(dds, 143)},
        {"dds magic", IMAGE_DDS, Patched(dds, 0, {'X'})},
        {"dds zero", IMAGE_DDS, Patched(dds, 12, {0, 0, 0, 0})},
        {"dds huge", IMAGE_DDS, Patched(dds, 12, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"bmp empty", IMAGE_BMP, {}},
        {"bmp short header", IMAGE_BMP, Cut(bmp, 40)},
        {"bmp short data", IMAGE_BMP, Cut(bmp, 67)},
        {"bmp zero", IMAGE_BMP, Patched(bmp, 18, {0, 0, 0, 0})},
        {"bmp huge", IMAGE_BMP, Patched(bmp, 18, {0, 0, 0, 0x70})},
        {"bmp lying offset", IMAGE_BMP, Patched(bmp, 10, {0xFF, 0xFF, 0, 0})},
        {"png empty", IMAGE_PNG, {}},
        {"png signature", IMAGE_PNG, Patched(png, 1, {'Q'})},
        {"png truncated", IMAGE_PNG, Cut(png, png.size() / 2)},
        {"png corrupt", IMAGE_PNG, pngCorrupt},
        {"png huge", IMAGE_PNG, Patched(png, 16, {0x00, 0x01, 0x00, 0x00})},
        {"jpg empty", IMAGE_JPG, {}},
        {"jpg not jpeg", IMAGE_JPG, Pattern(300)},
        {"jpg truncated", IMAGE_JPG, Cut(jpg, jpg.size() / 2)},
        {"jpg corrupt", IMAGE_JPG, jpgCorrupt},
    };
}

TEST(ImageBadInput, EveryFormatFailsAndLeavesNothingHalfMade)
{
    for (const BadFile& f : BadFiles())
    {
        Image image;
        // The image starts with a pixel of its own, so the checks prove that a failed decode
        // empties it, not merely that an empty image stays empty.
        image.SetData(new uint8_t[3], 1, 1, PIXEL_RGB);
        EXPECT_FALSE(image.DecodeBytes(f.format, f.bytes)) << f.what;
        EXPECT_FALSE(image.IsLoaded()) << f.what;
        EXPECT_EQ(image.dataSize, 0) << f.what;
    }
}

TEST_F(ImageFiles, LoadFailuresSayWhichFileAndWhy)
{
    CaptureConsole console;
    Image image;
    // Without a path Load fails silently.
    EXPECT_FALSE(image.Load());
    EXPECT_EQ(console.text, "") << "no path: nothing to name";
    // The contents are a valid PTX, so the extension alone is refused; Load doesn't look for a
    // format in the bytes.
    dir.WriteFile("a.gif", ToString(GoodPtx()));
    dir.WriteFile("empty.ptx", "");
    // The 8 signature bytes are right, so the failure comes from the decoder behind that check.
    dir.WriteFile("bad.png", "\x89PNG\r\n\x1a\nnot really");
    Bytes cut = GoodPtx();
    cut.resize(cut.size() - 1);
    dir.WriteFile("cut.ptx", ToString(cut));
    const struct
    {
        const char* name;
        const char* reason;
    } cases[] = {
        {"missing.tga", "file not found or not readable"},
        {"a.gif", "unknown file extension"},
        {"empty.ptx", "empty file"},
        {"bad.png", "damaged, truncated or of an unsupported kind"},
        {"cut.ptx", "damaged, truncated or of an unsupported kind"},
    };
    for (const auto& c : cases)
    {
        console.text.clear();
        image.SetPath(Path(c.name).c_str());
        EXPECT_FALSE(image.Load()) << c.name;
        // The whole text is compared, so each failure must print this line once and nothing more,
        // such as a message from the decoding library.
        EXPECT_EQ(console.text, "Failed to load image '" + Path(c.name) + "': " + c.reason + "\n");
        EXPECT_FALSE(image.IsLoaded());
    }
    console.text.clear();
    // Shows that the same image object still loads after the failures, and that a successful load
    // prints nothing.
    dir.WriteFile("good.PTX", ToString(GoodPtx()));
    image.SetPath(Path("good.PTX").c_str());
    EXPECT_TRUE(image.Load());
    EXPECT_EQ(console.text, "");
}

TEST_F(ImageFiles, DownsizeHalvesLoadedImagesUnlessTheyOptOut)
{
    CoreSystems core;
    // Load looks the variable up by name, so it has to exist before the first load below.
    core.varSystem.CreateVar("img_downsize", "1", 0, nullptr);
    struct Case
    {
        int w, h;
        bool noDownsize;
        int expectW, expectH;
    } cases[] = {{256, 128, false, 128, 64}, {256, 1, false, 256, 1}, {64, 64, true, 64, 64}};
    // 256x1 stays whole because a height of 1 can't be halved; the width isn't halved alone
    // either. 64x64 stays whole through its own flag, which is set before Load since halving is
    // part of loading.
    for (const Case& c : cases)
    {
        Bytes rows = Pattern(size_t(c.w) * c.h * 3);
        dir.WriteFile("d.png", ToString(LibpngWrite(c.w, c.h, PNG_COLOR_TYPE_RGB, 8, rows)));
        Image image;
        image.noDownsize = c.noDownsize;
        image.SetPath(Path("d.png").c_str());
        ASSERT_TRUE(image.Load());
        EXPECT_EQ(image.width, c.expectW);
        EXPECT_EQ(image.height, c.expectH);
    }
    // The file left by the last case is 64x64. This image doesn't opt out, so it keeps its width
    // of 64 only because the variable is now 0.
    core.varSystem.SetVar("img_downsize", "0");
    Image kept;
    kept.SetPath(Path("d.png").c_str());
    ASSERT_TRUE(kept.Load());
    EXPECT_EQ(kept.width, 64);
}
} // namespace
