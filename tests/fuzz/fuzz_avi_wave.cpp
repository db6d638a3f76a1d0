// links: tnh_media
// Arbitrary bytes as a WAV image handed to the AVI writer from memory, twice into one
// writer (the second must match the first's format), then the file is closed and read
// back. Nothing may be read beyond the image, an accepted image never yields more sound
// than it holds, and the closed file is always a whole RIFF file.
#include "media/AVIWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

static const std::string& Folder()
{
    static std::string folder = []
    {
        char pattern[] = "/tmp/tnh-fuzz-avi-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made)
            abort();
        return std::string(made);
    }();
    return folder;
}

static uint32_t FileRiffSize(const std::string& path, long& fileSize)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        abort();
    uint8_t head[8] = {};
    if (std::fread(head, 1, 8, f) != 8)
        abort();
    std::fseek(f, 0, SEEK_END);
    fileSize = std::ftell(f);
    std::fclose(f);
    return uint32_t(head[4]) | uint32_t(head[5]) << 8 | uint32_t(head[6]) << 16 |
           uint32_t(head[7]) << 24;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = Folder() + "/w.avi";
    AVIWriter* writer = AVIWriterOpen(path.c_str(), 30, nullptr);
    if (!writer)
        abort();
    // A copy of exactly the input's size, so a read past it is caught.
    uint8_t* image = new uint8_t[size ? size : 1];
    for (size_t i = 0; i < size; ++i)
        image[i] = data[i];
    int first = AVIWriterAddWave(writer, image, SND_MEMORY, size);
    if (first == AVIERR_OK)
    {
        if (writer->waveFormat.blockAlign == 0 || size < 46 ||
            uint64_t(writer->samplesWritten) * writer->waveFormat.blockAlign > size - 46)
            abort();
        int32_t once = writer->samplesWritten;
        int second = AVIWriterAddWave(writer, image, SND_MEMORY, size);
        if (second == AVIERR_OK && writer->samplesWritten != 2 * once)
            abort();
    }
    else if (first != AVIERR_BADFORMAT && first != AVIERR_ERROR)
        abort();
    delete[] image;
    if (AVIWriterClose(writer) != AVIERR_OK)
        abort();
    long fileSize = 0;
    if (uint64_t(FileRiffSize(path, fileSize)) + 8 != uint64_t(fileSize))
        abort();
    unlink(path.c_str());
    return 0;
}
