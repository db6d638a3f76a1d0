// CAudioStream: PCM sample data read from a WAV file or decoded from an Ogg Vorbis file.
// A sound opens a stream only for its load; a music resource keeps its stream open while
// it is loaded and decodes from it frame by frame. Decoded bytes are gathered in blocks
// of BLOCK_SIZE so that a whole Ogg file can be decoded without knowing its length.
// Files are read through the platform's file layer. Main thread only.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdint>

namespace platform
{
class FileStream;
}

class CAudioStream
{
public:
    static constexpr int BLOCK_SIZE = 65536;
    static constexpr int NAME_SIZE = 256;
    // The frame count of Read that asks for all data.
    static constexpr uint32_t ALL_FRAMES = 0xFFFFFFFFu;
    // The bytes of a WAV header this reader accepts: RIFF, WAVE, a 16-byte "fmt " chunk
    // and the "data" chunk header right after it.
    static constexpr int WAV_HEADER_SIZE = 44;

    enum Kind
    {
        KIND_WAV = 0,
        KIND_OGG = 1,
    };

    CAudioStream();
    CAudioStream(const CAudioStream&) = delete;
    CAudioStream& operator=(const CAudioStream&) = delete;
    virtual ~CAudioStream();

    bool Open(const char* fileName);
    // Decodes Ogg Vorbis into the buffer until it is full or the stream ends; the bytes
    // written. 16-bit signed little-endian samples, channels interleaved.
    int Decode(uint8_t* buffer, int size);
    // Hands the caller a new[]-allocated buffer of at most `frames` sample frames (all of
    // them with ALL_FRAMES); the bytes in it. The caller frees it with delete[].
    uint32_t Read(uint8_t** out, uint32_t frames);
    void Close();
    bool Rewind();

    bool IsOpen() const { return file != nullptr || memory != nullptr; }
    int GetKind() const { return kind; }
    int GetBytesPerSample() const { return bytesPerSample; }
    int GetChannels() const { return channels; }
    int GetSampleRate() const { return sampleRate; }
    uint32_t GetDataLength() const { return dataLength; }
    const char* GetFileName() const { return fileName; }

    // Opens a WAV stream over bytes in memory (no file, no rewind): the reader's
    // header checks on their own, for the fuzz target and tests of the header rules.
    bool OpenWavMemory(const uint8_t* data, size_t size);

private:
    struct Block
    {
        uint8_t* data = nullptr;
        int filled = 0;
        Block* next = nullptr;
    };

    bool OpenOgg();
    bool OpenWav();
    bool ParseWavHeader(const uint8_t* header, uint32_t bytesAfterHeader);
    // Reads raw WAV data bytes from the file or the memory image.
    int ReadWavBytes(uint8_t* buffer, int size);
    bool AppendBlock();
    void FreeBlocks();
    void ResetFormat();

    int blockCount = 0;
    Block* firstBlock = nullptr;
    Block* lastBlock = nullptr;
    int bytesPerSample = 0;
    int channels = 0;
    int sampleRate = 0;
    int blockSize = BLOCK_SIZE;
    int readOffset = 0;
    uint32_t bytesBuffered = 0;
    int fillOffset = 0;
    char fileName[NAME_SIZE] = {};
    OggVorbis_File vorbis;
    bool vorbisOpen = false;
    int kind = KIND_WAV;
    platform::FileStream* file = nullptr;
    uint32_t dataLength = 0;
    // WAV data bytes still unread (the data length less what was read).
    uint32_t dataLeft = 0;
    // A memory image in place of the file (OpenWavMemory).
    const uint8_t* memory = nullptr;
    size_t memorySize = 0;
    size_t memoryOffset = 0;
};
