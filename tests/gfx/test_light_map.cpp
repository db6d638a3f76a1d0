// Light-map textures: pixels made, filled, stored and read back; the upload keeps the
// pixels; the resource manager's light-map list on the renderer's factory.
#include "TextureFixture.h"

#include "common/StoreBuffer.h"
#include "gfx/LightMap.h"

namespace
{
using CLightMapTest = TextureGL;

// Copies the texels at three bytes each. The map must have its pixels, since the null data of a
// map before Create would be read here.
std::vector<uint8_t> Pixels(const CLightMap& map)
{
    return std::vector<uint8_t>(map.data, map.data + map.width * map.height * 3);
}

TEST_F(CLightMapTest, CreateFillWriteAndReadRoundTrip)
{
    CLightMap map;
    EXPECT_EQ(map.textureKind, TK_LightMap);
    EXPECT_EQ(map.lightMapId, 0);
    ASSERT_TRUE(map.Create(4, 2));
    EXPECT_EQ(map.pixelKind, PIXEL_RGB);
    EXPECT_EQ(Pixels(map), std::vector<uint8_t>(24, 0));
    map.Fill(color4(1.0f, 0.5f, 0.0f, 1.0f));
    // Texel (3, 1) is the last of the 4x2 map: its offset is (1 * 4 + 3) * 3 = 21, so its blue
    // byte is the 23 checked below.
    map.SetPixel(3, 1, color4(0.0f, 0.0f, 1.0f, 1.0f));
    const std::vector<uint8_t> filled = Pixels(map);
    EXPECT_EQ(filled[0], 255);
    EXPECT_EQ(filled[2], 0);
    EXPECT_EQ(filled[23], 255);

    CStoreBuffer store;
    ASSERT_TRUE(map.WriteData(store));
    // The record is the bare pixels, 4 * 2 * 3 bytes with no size in front, so a reader must call
    // Create with the same size before ReadData.
    EXPECT_EQ(store.GetLength(), 24);
    CLightMap other;
    ASSERT_TRUE(other.Create(4, 2));
    // Reading starts at the read position, so it is put back to the start of what was written.
    store.SetReadPos(0);
    ASSERT_TRUE(other.ReadData(store));
    EXPECT_EQ(Pixels(other), filled);
    EXPECT_EQ(store.GetRemaining(), 0);
}

TEST_F(CLightMapTest, ShortBuffersAndMissingPixelsFail)
{
    CLightMap map;
    CStoreBuffer store;
    EXPECT_FALSE(map.WriteData(store)) << "no pixels yet";
    EXPECT_FALSE(map.ReadData(store));
    map.Fill(color4(1, 1, 1, 1)); // nothing to fill, no crash
    ASSERT_TRUE(map.Create(4, 4));
    // A 4x4 map needs 48 bytes, so this is one short. The read position must stay at 0 and the
    // pixels at zero, which means the length is checked before a byte is taken.
    store.WriteData(std::vector<uint8_t>(47, 9).data(), 47);
    store.SetReadPos(0);
    EXPECT_FALSE(map.ReadData(store));
    EXPECT_EQ(store.GetReadPos(), 0);
    EXPECT_EQ(Pixels(map), std::vector<uint8_t>(48, 0)) << "a short read changes nothing";
    for (auto size : {std::pair{0, 4}, {4, -1}, {CImage::MAX_DIMENSION + 1, 1}})
        EXPECT_FALSE(map.Create(size.first, size.second)) << size.first << "x" << size.second;
}

TEST_F(CLightMapTest, LoadUploadsThePixelsAndKeepsThem)
{
    CLightMap map;
    ASSERT_TRUE(map.Create(4, 4));
    // Red grows with x and green with y, so all sixteen texels differ and a swapped or shifted row
    // would show in the comparison.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            map.SetPixel(x, y, color4(x / 3.0f, y / 3.0f, 0.5f, 1.0f));
    const std::vector<uint8_t> before = Pixels(map);
    ASSERT_TRUE(map.Load());
    ASSERT_NE(map.glName, 0u);
    EXPECT_TRUE(map.IsLoaded());
    EXPECT_GT(map.textureMemory, 0);
    std::vector<uint8_t> texels(48);
    glBindTexture(GL_TEXTURE_2D, map.glName);
    // Rows are read back without padding, to match the pixel array. The 12-byte rows here would
    // also fit GL's default alignment of 4, but a width of 2 would give 6-byte rows padded to 8.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(texels, before);
    ASSERT_NE(map.data, nullptr);
    EXPECT_EQ(Pixels(map), before);

    map.ReleaseTexture();
    EXPECT_EQ(map.glName, 0u);
    // Being loaded follows the GL texture and not the pixels, which are still held at this point.
    EXPECT_FALSE(map.IsLoaded());
    EXPECT_EQ(Pixels(map), before) << "the pixels outlive the GL texture";
    // The manager's unload before a video mode change is the same; the reload uploads again.
    map.Unload();
    EXPECT_TRUE(map.Load());
}

TEST_F(CLightMapTest, WithoutAGLTextureTheLoadFailsAndKeepsThePixels)
{
    CLightMap map;
    ASSERT_TRUE(map.Create(2, 2));
    map.Fill(color4(0.0f, 1.0f, 0.0f, 1.0f));
    const std::vector<uint8_t> before = Pixels(map);
    // The whole dispatch table is copied and put back before the remaining checks. The check in
    // between is an EXPECT, which does not leave the test, so the replaced entry cannot leak into
    // later tests.
    GLDispatch saved = g_GL;
    // GL never hands out 0 as a new texture name, so a 0 here stands for failure.
    g_GL.GenTextures = [](GLsizei, GLuint* names) { names[0] = 0; };
    EXPECT_FALSE(map.Load());
    g_GL = saved;
    EXPECT_FALSE(map.IsLoaded());
    EXPECT_EQ(Pixels(map), before);
}

TEST_F(CLightMapTest, ManagerCreatesListsAndDeletesLightMaps)
{
    CResource* made = manager.CreateLightMap(8, 4, false);
    ASSERT_NE(made, nullptr);
    CLightMap* map = static_cast<CLightMap*>(made);
    EXPECT_EQ(map->width, 8);
    EXPECT_EQ(map->height, 4);
    EXPECT_EQ(map->unloadWhenUnreferenced, 0);
    EXPECT_EQ(manager.GetCount(RES_LIGHTMAPS), 1);
    // The command exists only between RegisterCommands and UnregisterCommands. The console text is
    // cleared before the run so that the searches below see this listing alone.
    manager.RegisterCommands();
    console.text.clear();
    Run("lightmapslist");
    manager.UnregisterCommands();
    EXPECT_NE(console.text.find("8x4"), std::string::npos) << console.text;
    EXPECT_NE(console.text.find("1 lightmaps"), std::string::npos) << console.text;
    // The total is 8 * 4 texels, not bytes.
    EXPECT_NE(console.text.find("32 texels"), std::string::npos) << console.text;
    manager.DeleteLightMap(made);
    EXPECT_EQ(manager.GetCount(RES_LIGHTMAPS), 0);
    // A map that cannot be made must not be left in the list, so the count is checked again after
    // the null result.
    EXPECT_EQ(manager.CreateLightMap(0, 4, false), nullptr);
    EXPECT_EQ(manager.GetCount(RES_LIGHTMAPS), 0);
}
} // namespace
