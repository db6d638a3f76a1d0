// A screenshot the program wrote (the "screenshot" command's uncompressed TGA) as the run
// tests read it back: the header's size and row order and the pixels, blue-green-red.
// Width and height 0 when the file is missing, cut short or not 24 or 32 bits.
#pragma once

#include <cstddef>
#include <string>

struct TgaShot
{
    int width = 0, height = 0, bytes = 0;
    bool topDown = false;
    std::string pixels;

    // The sum of the three channels at (x, y), y from the top.
    int Sum(int x, int y) const
    {
        const int row = topDown ? y : height - 1 - y;
        const size_t at = (size_t(row) * size_t(width) + size_t(x)) * size_t(bytes);
        int sum = 0;
        for (int b = 0; b < 3; ++b)
            sum += static_cast<unsigned char>(pixels[at + b]);
        return sum;
    }
    // Whether a pixel of the rectangle [x0, x1) x [y0, y1) (clipped to the shot) sums over
    // `threshold`.
    bool AnyOver(int x0, int y0, int x1, int y1, int threshold) const
    {
        for (int y = y0; y < y1 && y < height; ++y)
            for (int x = x0; x < x1 && x < width; ++x)
                if (Sum(x, y) > threshold)
                    return true;
        return false;
    }
    // The mean channel sum of the rectangle.
    double Mean(int x0, int y0, int x1, int y1) const
    {
        double total = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                total += Sum(x, y);
        return total / ((x1 - x0) * (y1 - y0));
    }
    // How many pixels of the whole shot sum over `threshold`.
    int CountOver(int threshold) const
    {
        int count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                count += Sum(x, y) > threshold;
        return count;
    }
};

inline TgaShot ReadTgaShot(const std::string& tga)
{
    TgaShot s;
    if (tga.size() < 18)
        return s;
    auto u8 = [&](size_t i) { return static_cast<unsigned char>(tga[i]); };
    s.width = u8(12) | u8(13) << 8;
    s.height = u8(14) | u8(15) << 8;
    s.bytes = u8(16) / 8;
    s.topDown = (u8(17) & 0x20) != 0;
    const size_t size = size_t(s.width) * size_t(s.height) * size_t(s.bytes);
    if (s.bytes < 3 || tga.size() < 18 + u8(0) + size)
        return TgaShot{};
    s.pixels = tga.substr(18 + u8(0), size);
    return s;
}
