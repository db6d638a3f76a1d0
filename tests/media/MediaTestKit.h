// What the media tests share: frames and capture-layout WAV images made in code.
#pragma once

#include "media/AVIWriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgb
{
    uint8_t r, g, b;
};

AVIBitmapInfo FrameFormat(int width, int height);
// A 24-bit frame, rows bottom-up and padded to 4, BGR; colour(x, y) with y = 0 the top.
std::vector<uint8_t> MakeFrame(int width, int height, const std::function<Rgb(int, int)>& colour);
// A WAV image of the capture layout: 46-byte header with an 18-byte format block.
std::string CaptureWav(int rate, int channels, int bits, const std::string& samples);
// Counting 16-bit stereo sample frames, starting at `first`.
std::string CountingSamples(uint32_t frames, uint32_t first = 0);
void Put16(std::string& s, uint32_t v);
void Put32(std::string& s, uint32_t v);
// True when every channel is within `tolerance` of the colour.
bool Near(const uint8_t* rgb, Rgb colour, int tolerance);
