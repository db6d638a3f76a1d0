// A video mode change drops every texture's and font's GL side and rebuilds it: after
// "vid_restart" the same objects hold the same texels and draw the same glyphs.
#include "TextureFixture.h"

namespace
{
class TextureRestart : public FontGL
{
protected:
    void Restart()
    {
        // vid_restart makes the window again only when a video variable changed.
        device.GetVar(RV_VID_RES)->modified = true;
        Run("vid_restart");
        device.ResetStateCache();
    }
    Bytes Texels(const CTexture* texture, GLenum target, GLenum format, size_t size)
    {
        Bytes out(size);
        glBindTexture(texture->target, texture->glName);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(target, 0, format, GL_UNSIGNED_BYTE, out.data());
        glBindTexture(texture->target, 0);
        return out;
    }
    Bytes DrawText(CFont* font)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        device.Begin2D();
        device.DrawString(font, 10, 10, "Tarnholm");
        return ReadWindow();
    }
};

TEST_F(TextureRestart, TexturesAndFontsReadBackTheSameAfterVidRestart)
{
    // An image file, a lookup map, a volume, a blank texture and a font.
    CImage image;
    const Bytes pixels = Pattern(8 * 8 * 4, 5);
    uint8_t* buffer = new uint8_t[pixels.size()];
    std::copy(pixels.begin(), pixels.end(), buffer);
    image.SetData(buffer, 8, 8, PIXEL_RGBA);
    ASSERT_TRUE(image.SetPath(dir.EngineJoin("textures\\p.ptx").c_str()));
    ASSERT_TRUE(image.Save());
    image.Unload();
    CTexture* file = Load2D("p.ptx");
    CTexture* phong = static_cast<CTexture*>(manager.CreatePhongMap("phong", 16, 4));
    CTexture* volume =
        static_cast<CTexture*>(manager.CreateTexture3D("vol", 8, TEX3D_DistanceMap, 1.0f));
    CTexture* blank = static_cast<CTexture*>(manager.CreateTexture2D("blank", 32, 16, 4));
    CFont* font = static_cast<CFont*>(manager.LoadFont(nullptr, "font_game.tga", 24, 24, 14));
    ASSERT_TRUE(file && phong && volume && blank && font);
    const Bytes phongTexels = Texels(phong, GL_TEXTURE_2D, GL_RGBA, 16 * 16 * 4);
    const Bytes volumeTexels = Texels(volume, GL_TEXTURE_3D, GL_LUMINANCE, 8 * 8 * 8);
    const Bytes text = DrawText(font);
    ASSERT_NE(text, Bytes(text.size(), 0)) << "the text drew nothing";

    Restart();

    for (CResource* r : std::initializer_list<CResource*>{file, phong, volume, blank, font})
        EXPECT_TRUE(r->IsLoaded()) << r->GetName();
    EXPECT_EQ(Texels(file, GL_TEXTURE_2D, GL_RGBA, pixels.size()), pixels);
    EXPECT_EQ(Texels(phong, GL_TEXTURE_2D, GL_RGBA, phongTexels.size()), phongTexels);
    EXPECT_EQ(Texels(volume, GL_TEXTURE_3D, GL_LUMINANCE, volumeTexels.size()), volumeTexels);
    glBindTexture(GL_TEXTURE_2D, blank->glName);
    EXPECT_EQ(Level(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 32);
    EXPECT_EQ(Level(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), 16);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(DrawText(font), text);

    // A null font is the device's default font; without one nothing is drawn.
    EXPECT_EQ(DrawText(nullptr), Bytes(text.size(), 0));
    RenderDeviceTest::SetDefaultFont(device, font);
    EXPECT_EQ(DrawText(nullptr), text);
    RenderDeviceTest::SetDefaultFont(device, nullptr);
}
} // namespace
