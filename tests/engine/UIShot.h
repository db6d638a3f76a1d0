// What the UI run tests read back from the program: its screenshots (640 x 480 TGAs, as
// the "screenshot" command writes them), the colours of the controls, a plain texture to
// give it, and the UI commands its script logged as "cmd=<id> <name>...".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace uishot
{
// An uncompressed 32-bit TGA of one colour, bottom row first.
inline std::string PlainTga(int size, uint8_t r, uint8_t g, uint8_t b)
{
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = char(size);
    out[14] = char(size);
    out[16] = 32;
    out[17] = 0x08;
    for (int i = 0; i < size * size; ++i)
        out += {char(b), char(g), char(r), char(255)};
    return out;
}

// A screenshot: 640 x 480, bottom row first, blue-green-red.
struct Shot
{
    std::string tga;
    bool Valid() const { return tga.size() >= 18 + 640 * 480 * 3; }
    int Bytes() const { return uint8_t(tga[16]) / 8; }
    // The red, green and blue of the pixel at (x, y), y from the top.
    std::array<int, 3> At(int x, int y) const
    {
        size_t at = 18 + (size_t(479 - y) * 640 + size_t(x)) * size_t(Bytes());
        return {uint8_t(tga[at + 2]), uint8_t(tga[at + 1]), uint8_t(tga[at])};
    }
    // Whether a pixel within one of (x, y) passes the test (lines may fall a pixel off).
    bool Near(int x, int y, const std::function<bool(std::array<int, 3>)>& test) const
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (test(At(x + dx, y + dy)))
                    return true;
        return false;
    }
    // Whether any pixel of the band of rows [y0, y1) between x0 and x1 is lit.
    bool AnyLit(int x0, int x1, int y0, int y1) const
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                auto c = At(x, y);
                if (c[0] + c[1] + c[2] > 60)
                    return true;
            }
        return false;
    }
};

inline bool IsBlack(std::array<int, 3> c)
{
    return c[0] < 20 && c[1] < 20 && c[2] < 20;
}
inline bool IsRed(std::array<int, 3> c)
{
    return c[0] > 200 && c[1] < 40 && c[2] < 40;
}
// The roll-over colour (1, 0.8, 0).
inline bool IsYellow(std::array<int, 3> c)
{
    return c[0] > 200 && c[1] > 160 && c[1] < 240 && c[2] < 50;
}
// The check circle's and the slider's outline colour (0.4, 0.4, 1).
inline bool IsBlue(std::array<int, 3> c)
{
    return c[2] > 200 && c[0] > 70 && c[0] < 140 && c[1] > 70 && c[1] < 140;
}
inline bool IsMagenta(std::array<int, 3> c)
{
    return c[0] > 200 && c[1] < 40 && c[2] > 200;
}

inline std::vector<std::string> Commands(const std::string& log)
{
    std::vector<std::string> out;
    size_t at = 0;
    const std::string mark = "Script: cmd=";
    while ((at = log.find(mark, at)) != std::string::npos)
    {
        size_t end = log.find('\n', at);
        out.push_back(log.substr(at + 8, end - at - 8));
        at = end;
    }
    return out;
}
} // namespace uishot
