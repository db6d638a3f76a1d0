#include "MediaTestKit.h"

#include <cstdlib>

AVIBitmapInfo FrameFormat(int width, int height)
{
    AVIBitmapInfo f;
    f.width = width;
    f.height = height;
    f.sizeImage = AVIBitmapInfo::RowBytes(width) * uint32_t(height);
    f.xPelsPerMeter = f.yPelsPerMeter = 10000;
    return f;
}

std::vector<uint8_t> MakeFrame(int width, int height, const std::function<Rgb(int, int)>& colour)
{
    const size_t row = AVIBitmapInfo::RowBytes(width);
    std::vector<uint8_t> bits(row * size_t(height), 0xEE); // the pad bytes carry junk
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            Rgb c = colour(x, y);
            uint8_t* p = &bits[size_t(height - 1 - y) * row + size_t(x) * 3];
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    return bits;
}

void Put16(std::string& s, uint32_t v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}

void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

std::string CaptureWav(int rate, int channels, int bits, const std::string& samples)
{
    const int align = channels * bits / 8;
    std::string s = "RIFF";
    Put32(s, uint32_t(samples.size() + 38));
    s += "WAVEfmt ";
    Put32(s, 18);
    Put16(s, 1);
    Put16(s, uint32_t(channels));
    Put32(s, uint32_t(rate));
    Put32(s, uint32_t(rate * align));
    Put16(s, uint32_t(align));
    Put16(s, uint32_t(bits));
    Put16(s, 0);
    s += "data";
    Put32(s, uint32_t(samples.size()));
    return s + samples;
}

std::string CountingSamples(uint32_t frames, uint32_t first)
{
    std::string s;
    for (uint32_t i = 0; i < frames; ++i)
        Put32(s, first + i);
    return s;
}

bool Near(const uint8_t* rgb, Rgb c, int tolerance)
{
    return std::abs(rgb[0] - c.r) <= tolerance && std::abs(rgb[1] - c.g) <= tolerance &&
           std::abs(rgb[2] - c.b) <= tolerance;
}
