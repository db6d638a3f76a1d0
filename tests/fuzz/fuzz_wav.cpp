// links: tnh_audio
// Arbitrary bytes through the WAV reader: the header checks, then reads of all data and
// of odd-sized pieces through the block list. Nothing may be read beyond the image, and
// a data length that exceeds it must be refused, never trusted.
#include "audio/AudioStream.h"
#include "common/Messages.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CAudioStream stream;
    if (!stream.OpenWavMemory(data, size))
        return 0;
    // An accepted header promises no more data than the image holds.
    if (stream.GetDataLength() > size - CAudioStream::WAV_HEADER_SIZE)
        abort();
    uint8_t* all = nullptr;
    uint32_t n = stream.Read(&all, CAudioStream::ALL_FRAMES);
    delete[] all;
    if (n != stream.GetDataLength())
        abort();
    stream.Rewind();
    uint32_t total = 0;
    for (;;)
    {
        uint8_t* piece = nullptr;
        uint32_t got = stream.Read(&piece, 333);
        delete[] piece;
        if (got == 0)
            break;
        total += got;
    }
    if (total > stream.GetDataLength())
        abort();
    return 0;
}
