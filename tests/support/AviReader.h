// The tests' own reader of RIFF and AVI files: it walks every chunk, checks each size
// against its list and the file, and gathers the AVI headers, the movie chunks and the
// index, checking that the index names every movie chunk in order with its offset and
// size. Independent of the writer: it knows the format, not the writer's code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

uint32_t U32(const std::string& bytes, size_t at);
uint16_t U16(const std::string& bytes, size_t at);
std::string FourCC(uint32_t code);

struct AviStream
{
    // strh
    std::string type, handler;
    uint32_t flags = 0, priorityLanguage = 0, initialFrames = 0, scale = 0, rate = 0, start = 0,
             length = 0, suggestedBufferSize = 0, quality = 0, sampleSize = 0;
    int16_t frame[4] = {};
    // strf, as stored
    std::string format;
};

struct AviChunk
{
    std::string id;
    size_t offset = 0; // of the chunk's id in the file
    std::string data;
};

struct AviFile
{
    // avih
    uint32_t microSecPerFrame = 0, maxBytesPerSec = 0, paddingGranularity = 0, flags = 0,
             totalFrames = 0, initialFrames = 0, streams = 0, suggestedBufferSize = 0, width = 0,
             height = 0;
    std::vector<AviStream> strl;
    std::vector<AviChunk> movi;
    struct IndexEntry
    {
        std::string id;
        uint32_t flags, offset, length;
    };
    std::vector<IndexEntry> idx1;

    // The data of every movie chunk of that id, in order.
    std::vector<std::string> Chunks(const std::string& id) const;
};

// Parses the file; empty on success, else what is wrong with it.
std::string ReadAvi(const std::string& bytes, AviFile& out);

// Decodes a JPEG image to RGB rows, top row first; false when libjpeg refuses it.
bool DecodeJpeg(const std::string& jpeg, int& width, int& height, std::vector<uint8_t>& rgb);
