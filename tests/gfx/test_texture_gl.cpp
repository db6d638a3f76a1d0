// Textures, lookup textures, fonts and the console on a real GL context (Xvfb): sizes,
// formats and mip levels read back from GL, a glyph read back from the framebuffer, and
// the console drawn through the renderer's canvas.
#include "TextureFixture.h"

namespace
{
TEST_F(TextureGL, NonPowerOfTwoImagesUploadRoundedWithAFullGluChain)
{
    WriteTexture("wide.png", LibpngWrite(640, 480, PNG_COLOR_TYPE_RGB, 8, Pattern(640 * 480 * 3)));
    CTexture2d* texture = Load2D("wide.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->IsLoaded());
    EXPECT_EQ(texture->GetData(), nullptr); // freed once uploaded
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    EXPECT_EQ(Level(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 512);
    EXPECT_EQ(Level(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), 512);
    EXPECT_EQ(Level(GL_TEXTURE_2D, 9, GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(texture->textureMemory, 3 * 349525);
    WriteTexture("tall.png", LibpngWrite(768, 96, PNG_COLOR_TYPE_RGB, 8, Pattern(768 * 96 * 3)));
    CTexture2d* tall = Load2D("tall.png");
    ASSERT_NE(tall, nullptr);
    glBindTexture(GL_TEXTURE_2D, tall->glName);
    EXPECT_EQ(Level(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 1024);
    EXPECT_EQ(Level(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), 128);
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(TextureGL, TexelsAndGreyImagesReadBackExactly)
{
    CImage image;
    Bytes pixels = Pattern(4 * 4 * 4, 21);
    uint8_t* buffer = new uint8_t[pixels.size()];
    std::copy(pixels.begin(), pixels.end(), buffer);
    image.SetData(buffer, 4, 4, PIXEL_RGBA);
    image.SetPath(dir.EngineJoin("textures\\t.ptx").c_str());
    ASSERT_TRUE(image.Save());
    image.Unload();
    CTexture2d* texture = Load2D("t.ptx");
    ASSERT_NE(texture, nullptr);
    Bytes back(pixels.size());
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back, pixels);

    Bytes grey = TgaHeader(3, 2, 2, 8);
    Append(grey, {10, 20, 30, 40});
    WriteTexture("g.tga", grey);
    CTexture2d* g = Load2D("g.tga");
    ASSERT_NE(g, nullptr);
    glBindTexture(GL_TEXTURE_2D, g->glName);
    Bytes lum(4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, lum.data());
    EXPECT_EQ(lum, (Bytes{10, 20, 30, 40}));
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(TextureGL, CompressibleImagesAreDriverCompressedLevelByLevel)
{
    core.varSystem.SetVar("img_compress", "1");
    WriteTexture("c.png", LibpngWrite(256, 256, PNG_COLOR_TYPE_RGBA, 8, Pattern(256 * 256 * 4)));
    manager.SetNextTextureFlags(true, false, false);
    CTexture2d* texture = Load2D("c.png");
    ASSERT_NE(texture, nullptr);
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    for (int level = 0; level < 9; ++level)
    {
        EXPECT_EQ(Level(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_ARB), GL_TRUE) << level;
        EXPECT_EQ(Level(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH), 256 >> level);
    }
    EXPECT_GT(texture->textureMemory, 0);
    EXPECT_LT(texture->textureMemory, 349524);
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(TextureGL, DxtFilesUploadTheLevelsTheyHold)
{
    Bytes full = DdsHeader(8, 8, 4, "DXT1");
    Append(full, Bytes(32 + 8 + 8 + 8, 0));
    WriteTexture("full.dds", full);
    CTexture2d* texture = Load2D("full.dds");
    ASSERT_NE(texture, nullptr);
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    EXPECT_EQ(Level(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    EXPECT_EQ(Level(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(texture->textureMemory, 56);

    Bytes partial = DdsHeader(8, 8, 2, "DXT5");
    Append(partial, Bytes(64 + 16, 0));
    WriteTexture("partial.dds", partial);
    CTexture2d* p = Load2D("partial.dds");
    ASSERT_NE(p, nullptr);
    glBindTexture(GL_TEXTURE_2D, p->glName);
    GLint maxLevel = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    EXPECT_EQ(maxLevel, 1);
    EXPECT_EQ(Level(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT),
              GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(TextureGL, BadFilesLeaveNoTexture)
{
    Bytes shortTga = TgaHeader(2, 64, 64, 24);
    Append(shortTga, Pattern(100));
    WriteTexture("short.tga", shortTga);
    dir.WriteFile("textures/corrupt.png", "\x89PNG\r\n\x1a\nnot really");
    for (const char* name : {"short.tga", "corrupt.png", "missing.tga"})
        EXPECT_EQ(Load2D(name), nullptr) << name;
    EXPECT_EQ(manager.GetCount(RES_TEXTURES), 0);
    // Beyond the device's largest texture: refused before anything is defined.
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    CTexture2d empty;
    EXPECT_FALSE(empty.CreateEmpty(limit * 2, 4, 0));
    EXPECT_EQ(empty.glName, 0u);
}

TEST_F(TextureGL, EmptyTexturesComeBackBlankAfterAReload)
{
    CTexture2d* texture = static_cast<CTexture2d*>(manager.CreateTexture2D("blank", 128, 64, 4));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->textureMemory, 128 * 64 * 4);
    texture->Unload();
    EXPECT_FALSE(texture->IsLoaded());
    ASSERT_TRUE(texture->Load());
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    EXPECT_EQ(Level(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 128);
    EXPECT_EQ(Level(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), 64);
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(TextureGL, CubeMapsLoadSixFacesOrNone)
{
    const char* faces[] = {"posx", "negx", "posy", "negy", "posz", "negz"};
    for (int i = 0; i < 6; ++i)
    {
        Bytes f = TgaHeader(2, 4, 4, 24);
        Append(f, Bytes(48, uint8_t(i * 40)));
        WriteTexture(std::string("sky_") + faces[i] + ".tga", f);
    }
    CCubeMap* cube = static_cast<CCubeMap*>(manager.LoadCubeMap(nullptr, "sky.tga", 1));
    ASSERT_NE(cube, nullptr);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube->glName);
    Bytes texel(4 * 4 * 3);
    glGetTexImage(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_RGB, GL_UNSIGNED_BYTE, texel.data());
    EXPECT_EQ(texel[0], 200);
    EXPECT_STREQ(cube->GetPath(), dir.EngineJoin("textures\\sky.tga").c_str());
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

    dir.WriteFile("textures/gap_posx.tga", dir.ReadFile("textures/sky_posx.tga"));
    EXPECT_EQ(manager.LoadCubeMap(nullptr, "gap.tga", 1), nullptr);
}

TEST_F(TextureGL, NormalisationMapStoresDirectionsAsBytes)
{
    dir.MakeDir("screenshots");
    CCubeMap* cube = static_cast<CCubeMap*>(manager.CreateNormalizationCubeMap("norm", 1));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->textureMemory, 18);
    EXPECT_EQ(cube->fixedFilters, 1);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube->glName);
    uint8_t texel[3] = {};
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGB, GL_UNSIGNED_BYTE, texel);
    EXPECT_EQ(texel[0], 255);
    EXPECT_EQ(texel[1], 128);
    EXPECT_EQ(texel[2], 128);
    glGetTexImage(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, GL_RGB, GL_UNSIGNED_BYTE, texel);
    EXPECT_EQ(texel[1], 1);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    // Each face is saved as a PNG in the screenshot folder.
    EXPECT_TRUE(dir.Exists("screenshots/normalizer34069.png"));
}

TEST_F(TextureGL, LookupTexturesHoldTheirFunctions)
{
    CTexture* att = static_cast<CTexture*>(manager.CreateAttenuationMap1d("att", 256));
    ASSERT_NE(att, nullptr);
    Bytes texels(256 * 4);
    glBindTexture(GL_TEXTURE_1D, att->glName);
    glGetTexImage(GL_TEXTURE_1D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_1D, 0);
    EXPECT_EQ(texels[0], 255);
    EXPECT_EQ(texels[255 * 4], 255);
    EXPECT_EQ(texels[128 * 4], 0);
    EXPECT_EQ(att->textureMemory, 1024);

    CTexture* falloff = static_cast<CTexture*>(manager.CreatePointFalloffMap("fall", 64));
    ASSERT_NE(falloff, nullptr);
    Bytes lum(64);
    glBindTexture(GL_TEXTURE_2D, falloff->glName);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, lum.data());
    EXPECT_EQ(lum[0], 255);
    EXPECT_EQ(lum[63], 15);

    CTexture* spot = static_cast<CTexture*>(manager.CreateSpotIntensityMap("spot", 32));
    ASSERT_NE(spot, nullptr);
    Bytes s(32 * 32);
    glBindTexture(GL_TEXTURE_2D, spot->glName);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, s.data());
    EXPECT_EQ(s[3], 0);
    EXPECT_EQ(s[31 * 32], lookup::SpotIntensity(31, 0, 32, 32));
    EXPECT_GT(s[31 * 32], 150);
    glBindTexture(GL_TEXTURE_2D, 0);

    CTexture3d* volume =
        static_cast<CTexture3d*>(manager.CreateTexture3D("vol", 16, TEX3D_VectorField, 3.0f));
    ASSERT_NE(volume, nullptr);
    glBindTexture(GL_TEXTURE_3D, volume->glName);
    EXPECT_EQ(Level(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH), 16);
    EXPECT_EQ(volume->textureMemory, 16 * 16 * 16 * 4);
    EXPECT_EQ(volume->pixelKind, PIXEL_RGBA);
    glBindTexture(GL_TEXTURE_3D, 0);
}

TEST_F(TextureGL, FixedFiltersIgnoreFilterChangesUnlessForced)
{
    CTexture* map = static_cast<CTexture*>(manager.CreatePhongMap("phong", 16, 8));
    ASSERT_NE(map, nullptr);
    map->minFilter = GL_NEAREST;
    EXPECT_TRUE(map->ApplyTexParameters(false));
    GLint filter = 0;
    glBindTexture(GL_TEXTURE_2D, map->glName);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    map->ApplyTexParameters(true);
    glBindTexture(GL_TEXTURE_2D, map->glName);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(FontGL, AGlyphDrawnIsTheCellOfTheFontImage)
{
    CFont* font = static_cast<CFont*>(manager.LoadFont(nullptr, "font_game.tga", 24, 24, 14));
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->listBase, 0u);
    CImage image;
    image.SetPath(dir.EngineJoin("textures\\font_game.tga").c_str());
    ASSERT_TRUE(image.Load());

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    device.Begin2D();
    const float white[4] = {1, 1, 1, 1};
    DrawFontString(font, 10, 10, 1, 1, "AA", white);
    DrawFontString(nullptr, 10, 100, 1, 1, "A", white);
    DrawFontString(font, 10, 100, 1, 1, nullptr, white);
    const Bytes window = ReadWindow();

    // Cell 65: row 4 from the top, column 1; the image is bottom row first.
    int lit = 0, mismatched = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
        {
            const int ix = 24 + x, iy = 384 - 1 - (4 * 24 + y);
            const bool inFont = image.GetData()[(size_t(iy) * 384 + ix) * 4 + 3] > 128;
            lit += inFont;
            // The second glyph starts one advance further right, over the first cell's
            // empty right part.
            if (x < 14)
            {
                mismatched += inFont != Lit(window, 10 + x, 10 + y);
                mismatched += inFont != Lit(window, 24 + x, 10 + y);
            }
        }
    image.Unload();
    EXPECT_GT(lit, 40);
    EXPECT_EQ(mismatched, 0);
    for (int y = 90; y < 130; ++y) // nothing where the null font and text would go
        EXPECT_FALSE(Lit(window, 15, y)) << y;
}

TEST_F(FontGL, TheConsoleDrawsItsLinesThroughTheCanvas)
{
    CGameConsole console;
    ASSERT_TRUE(console.Init());
    console.SetResolution(device.GetWidth(), device.GetHeight());
    console.WriteLine("|||||\n");
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    console.Tick(0.01f);
    const Bytes window = ReadWindow();
    const int h = device.GetHeight();
    auto litInRow = [&](int top)
    {
        int count = 0;
        for (int y = top; y < top + 24; ++y)
            for (int x = 0; x < 100; ++x)
                count += Lit(window, x, y);
        return count;
    };
    EXPECT_GT(litInRow(h - 24), 20); // ">|" on the input row
    EXPECT_GT(litInRow(h - 48), 50); // the output line above it
    EXPECT_EQ(litInRow(h - 96), 0);
    console.Shutdown();
}
} // namespace
