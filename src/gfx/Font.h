// CFont: a bitmap font resource. One image holds 256 glyphs in a grid of 16 x 16 equal
// cells (cell c at row c / 16 from the top, column c % 16); each glyph becomes a GL
// display list that draws its cell as a quad and moves the pen right by the advance, so
// a string draws with a single glCallLists over its bytes. The resource manager finds or
// loads a font by name and cell size (the factory in TextureFactory.h); the font holds a
// reference to its 2D texture and gives it back on Unload. Main thread only, with the GL
// context current.
#pragma once

#include "common/Resource.h"

#include <GL/gl.h>
#include <cstdint>

class CTexture2d;

class CFont : public CResource
{
public:
    static constexpr int GLYPHS = 256;

    CFont() = default;
    ~CFont() override = default;

    bool Load() override;
    void Unload() override;
    // Loads the font when needed, binds its texture on unit 0 and sets the list base;
    // the display list base, 0 when the font has no lists.
    GLuint Bind();

    GLuint listBase = 0;
    CTexture2d* texture = nullptr;
    int32_t glyphWidth = 32;
    int32_t glyphHeight = 32;
    int32_t advance = 10;
    int32_t columns = 16;
    int32_t rows = 16;
    int32_t firstChar = 0;
};

// A rectangle of the screen space of DrawFontString (y downward) outside which nothing
// shows, the scissor box of a clipped draw: glyphs that cannot touch a pixel of it are
// not drawn. The margin keeps glyphs whose edges round onto its border.
struct FontClip
{
    static constexpr float MARGIN = 1.0f;

    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    // True when a glyph whose cell starts at row `y` (scaled downward) cannot show.
    bool IsBelow(float y) const { return y > bottom + MARGIN; }
};

// Draws text with a font in the screen-space set-up of Begin2D: x, y is the top-left of
// the first glyph cell, scaled by sx, sy, in the colour given. Nothing for a null text or
// a font that cannot be bound. With a clip, a line wholly outside it costs no work per
// glyph and only the glyphs that can touch it are drawn; the picture is the same. The
// render device's DrawString and DrawStringScaled draw through it.
void DrawFontString(CFont* font, float x, float y, float sx, float sy, const char* text,
                    const float colour[4], const FontClip* clip = nullptr);
