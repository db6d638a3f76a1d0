// A small AVI writer of the tests' own, independent of the engine's: uncompressed 24-bit
// frames and an optional PCM track, laid out as other programs lay their files out
// (a LIST INFO beside the headers, a stream name chunk, JUNK padding, the sound
// interleaved with the frames, "00db" frame chunks, an index at the end). Its options
// make the files the player must refuse or survive: a cut file, a wrong format.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct RawAviClip
{
    int width = 32;
    int height = 24;
    int rate = 25;            // frames per second
    bool topDown = false;     // a negative height: rows top-down
    uint32_t compression = 0; // 0: BI_RGB
    uint16_t bitCount = 24;
    std::vector<std::vector<uint8_t>> frames; // each a 24-bit DIB (BGR rows padded to 4)
    // PCM: 16-bit samples, `channels` of them a frame; sound[i] goes after frame i.
    int sampleRate = 22050;
    int channels = 2;
    std::vector<std::string> sound;
    const char* frameId = "00db";
};

// A frame of one colour in the clip's row layout.
std::vector<uint8_t> SolidDib(int width, int height, uint8_t r, uint8_t g, uint8_t b);
// The whole file.
std::string WriteRawAvi(const RawAviClip& clip);
