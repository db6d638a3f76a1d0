// Text drawn with a clip rectangle: inside the scissor box it leaves the very pixels the
// scissor alone leaves, and the glyphs it hands to GL are bounded by what the clip shows,
// however long the line.
#include "TextureFixture.h"
#include "GlyphCounter.h"

#include <string>

namespace
{
FontClip Clip(float left, float top, float right, float bottom)
{
    FontClip c;
    c.left = left;
    c.top = top;
    c.right = right;
    c.bottom = bottom;
    return c;
}

class FontClipGL : public FontGL
{
protected:
    void SetUp() override
    {
        FontGL::SetUp();
        // Beside the game's font, one whose cells are lit to their edges, so that a glyph
        // missing at the clip's border always shows.
        Bytes solid = TgaHeader(2, 384, 384, 32, 8);
        solid.resize(solid.size() + size_t(384) * 384 * 4, 0xFF);
        WriteTexture("font_solid.tga", solid);
        for (CFont*& f : fonts)
        {
            f = static_cast<CFont*>(manager.LoadFont(
                nullptr, &f == &fonts[0] ? "font_game.tga" : "font_solid.tga", 24, 24, 14));
            ASSERT_NE(f, nullptr);
            ASSERT_NE(f->listBase, 0u);
        }
        font = fonts[0];
    }
    // The window after drawing the text under the clip's scissor box, with or without
    // handing the clip to the font.
    Bytes Draw(float x, float y, float scale, const FontClip& clip, const std::string& text,
               bool clipped)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        device.Begin2D();
        const int h = device.GetHeight();
        glScissor(int(clip.left), h - int(clip.bottom), int(clip.right - clip.left),
                  int(clip.bottom - clip.top));
        glEnable(GL_SCISSOR_TEST);
        const float white[4] = {1, 1, 1, 1};
        DrawFontString(font, x, y, scale, scale, text.c_str(), white, clipped ? &clip : nullptr);
        glDisable(GL_SCISSOR_TEST);
        return ReadWindow();
    }
    static size_t LitBytes(const Bytes& window)
    {
        size_t n = 0;
        for (uint8_t b : window)
            n += b > 128;
        return n;
    }

    CFont* fonts[2] = {};
    CFont* font = nullptr;
};
} // namespace

TEST_F(FontClipGL, InsideTheClipTheSamePixelsAreDrawn)
{
    std::string alphabet;
    for (int i = 0; i < 300; ++i)
        alphabet += char('!' + i % 90);
    const struct
    {
        const char* what;
        float x, y, scale;
        FontClip clip;
        bool shows;
    } cases[] = {
        {"cut at both sides", 10, 10, 1.0f, Clip(40, 5, 120, 30), true},
        {"started left of the window, fractional scale", -100, 50, 1.25f, Clip(0, 40, 200, 90),
         true},
        {"one pixel column at a scale below 1", 33, 100, 0.75f, Clip(50, 100, 51, 140), true},
        {"the lower part of the line", 10, 90, 1.0f, Clip(0, 100, 300, 200), true},
        {"the upper part of the line", 10, 190, 1.0f, Clip(0, 100, 300, 200), true},
        {"a line wholly above the clip", 10, 10, 1.0f, Clip(0, 100, 300, 200), false},
        {"a line wholly right of the clip", 400, 150, 1.0f, Clip(0, 100, 300, 200), false},
        {"a line longer than the window", 0, 0, 2.0f,
         Clip(0, 0, float(device.GetWidth()), float(device.GetHeight())), true},
    };
    for (CFont* f : fonts)
        for (const auto& c : cases)
        {
            font = f;
            const Bytes scissored = Draw(c.x, c.y, c.scale, c.clip, alphabet, false);
            const Bytes clipped = Draw(c.x, c.y, c.scale, c.clip, alphabet, true);
            EXPECT_EQ(LitBytes(scissored) > 0, c.shows) << c.what;
            EXPECT_TRUE(scissored == clipped) << c.what << (f == fonts[1] ? ", solid" : "");
        }
}

TEST_F(FontClipGL, GlyphsHandedToGLAreBoundedByTheClip)
{
    const std::string huge(1 << 20, 'A');
    // Glyphs are 24 pixels wide and 14 apart: at most (100 + 24 + 2) / 14 + 2 of them can
    // touch a clip 100 pixels wide.
    const size_t most = (100 + 24 + 2) / 14 + 2;
    const FontClip clip = Clip(200, 200, 300, 230);
    const struct
    {
        const char* what;
        float x, y;
        bool some;
    } cases[] = {
        {"from the start of the text", 0, 200, true},
        {"scrolled far into the text", -14000000, 200, true},
        {"the line ends left of the clip", -20000000, 200, false},
        {"the line is below the clip", 0, 240, false},
        {"the line is above the clip", 0, 150, false},
    };
    device.Begin2D();
    const float white[4] = {1, 1, 1, 1};
    for (const auto& c : cases)
    {
        GlyphCounter counter;
        DrawFontString(font, c.x, c.y, 1, 1, huge.c_str(), white, &clip);
        EXPECT_LE(counter.glyphs, most) << c.what;
        EXPECT_EQ(counter.glyphs > 0, c.some) << c.what;
    }
    // Without a clip every glyph goes.
    GlyphCounter counter;
    DrawFontString(font, 0, 0, 1, 1, huge.substr(0, 1000).c_str(), white);
    EXPECT_EQ(counter.glyphs, 1000u);
}
