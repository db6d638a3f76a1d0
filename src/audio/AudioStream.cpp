/*
 * Turns a WAV or Ogg Vorbis file, or a WAV image in memory, into PCM bytes. Open picks the decoder
 * by extension, and the header or decoder supplies the sample format that Read needs. Read pulls
 * data through ReadWavBytes or Decode into a linked list of fixed-size blocks, then copies the
 * requested amount into a new buffer; what is left over stays in the blocks for the next call.
 * Close releases the input and the blocks but keeps the file name, from which Rewind opens the
 * file again.
 */
#include "audio/AudioStream.h"

#include "common/Messages.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <strings.h>

namespace
{
// vorbisfile reads the engine's file stream through these.
size_t OggRead(void* data, size_t size, size_t count, void* source)
{
    // Guards the division below, which turns the byte count from Read into the item count
    // vorbisfile expects.
    if (size == 0)
        return 0;
    return static_cast<platform::FileStream*>(source)->Read(data, size * count) / size;
}

int OggSeek(void* source, ogg_int64_t offset, int origin)
{
    // Where long is 32 bits wide, a larger offset would be cut off by the cast and seek to the
    // wrong place.
    if (offset < LONG_MIN || offset > LONG_MAX)
        return -1;
    return static_cast<platform::FileStream*>(source)->Seek(long(offset), origin) ? 0 : -1;
}

int OggClose(void* source)
{
    // After a successful ov_open_callbacks the file belongs to vorbisfile, and this is where it is
    // destroyed.
    delete static_cast<platform::FileStream*>(source);
    return 0;
}

long OggTell(void* source)
{
    return static_cast<platform::FileStream*>(source)->Tell();
}

const ov_callbacks OGG_CALLBACKS = {OggRead, OggSeek, OggClose, OggTell};

uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p)
{
    // Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Consecutive decoder errors after which an Ogg stream counts as ended: a hole in the
// data is skipped, a file that yields nothing but errors is not decoded forever.
constexpr int MAX_DECODE_ERRORS = 16;
} // namespace

CAudioStream::CAudioStream()
{
    std::memset(&vorbis, 0, sizeof(vorbis));
}

CAudioStream::~CAudioStream()
{
    Close();
}

// Leaves the file name and kind alone. It frees no blocks either, so callers run Close first;
// otherwise the offsets would no longer match the list.
void CAudioStream::ResetFormat()
{
    bytesPerSample = 0;
    channels = 0;
    sampleRate = 0;
    blockSize = BLOCK_SIZE;
    readOffset = 0;
    bytesBuffered = 0;
    fillOffset = 0;
    dataLength = 0;
    dataLeft = 0;
}

bool CAudioStream::Open(const char* name)
{
    Close();
    ResetFormat();
    if (!name || !*name)
        return false;
    const char* dot = std::strrchr(name, '.');
    if (!dot)
    {
        OutputPrintf(OUT_BOTH, "AudioStream: '%s' has no file extension\n", name);
        return false;
    }
    // At most 255 characters pass, which leaves room for the terminator in the strcpy below.
    if (std::strlen(name) >= NAME_SIZE)
    {
        OutputPrintf(OUT_BOTH, "AudioStream: file name too long: %s\n", name);
        return false;
    }
    file = platform::OpenFile(name, "rb");
    if (!file)
    {
        OutputPrintf(OUT_BOTH, "AudioStream: cannot open %s\n", name);
        return false;
    }
    std::strcpy(fileName, name);
    // Any extension other than .ogg, in either case, is read as WAV and must pass the header
    // checks.
    bool opened = strcasecmp(dot, ".ogg") == 0 ? OpenOgg() : OpenWav();
    // With the name cleared, a later Rewind fails at once instead of trying the rejected file
    // again.
    if (!opened)
        fileName[0] = 0;
    return opened;
}

bool CAudioStream::OpenOgg()
{
    std::memset(&vorbis, 0, sizeof(vorbis));
    if (ov_open_callbacks(file, &vorbis, nullptr, 0, OGG_CALLBACKS) < 0)
    {
        // A refused open leaves the file with us.
        OutputPrintf(OUT_BOTH, "AudioStream: %s is not an Ogg Vorbis file\n", fileName);
        delete file;
        file = nullptr;
        std::memset(&vorbis, 0, sizeof(vorbis));
        return false;
    }
    // Set before the format check so that Close, on the failure path, goes through ov_clear and
    // the file is deleted exactly once.
    vorbisOpen = true;
    vorbis_info* info = ov_info(&vorbis, -1);
    if (!info || info->channels < 1 || info->rate < 1 || info->rate > INT_MAX)
    {
        OutputPrintf(OUT_BOTH, "AudioStream: %s has no usable Vorbis stream\n", fileName);
        Close();
        return false;
    }
    channels = info->channels;
    sampleRate = int(info->rate);
    // Decode hands this to ov_read as the word size, so Ogg data comes out as 16-bit samples. The
    // data length stays 0, as it is not known for Ogg.
    bytesPerSample = 2;
    kind = KIND_OGG;
    return true;
}

// WAV header, little-endian, the only layout accepted:
//   0  "RIFF"   4  u32 RIFF size (ignored)   8  "WAVE"   12 "fmt "
//   16 u32 fmt size (ignored)   20 u16 format tag (ignored)   22 u16 channels
//   24 u32 sample rate   28 u32 byte rate (ignored)   32 u16 block align (ignored)
//   34 u16 bits per sample   36 "data"   40 u32 data length   44 samples
bool CAudioStream::ParseWavHeader(const uint8_t* header, uint32_t bytesAfterHeader)
{
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0 ||
        std::memcmp(header + 12, "fmt ", 4) != 0)
    {
        OutputPrintf(OUT_BOTH, "AudioStream: %s is not a RIFF WAVE file\n", fileName);
        return false;
    }
    if (std::memcmp(header + 36, "data", 4) != 0)
    {
        OutputPrintf(OUT_BOTH, "AudioStream: %s: the data chunk must follow a 16-byte fmt chunk\n",
                     fileName);
        return false;
    }
    channels = U16(header + 22);
    uint32_t rate = U32(header + 24);
    // Integer division: 16 bits give 2 bytes, while anything under 8 bits gives 0 and is refused
    // below.
    bytesPerSample = U16(header + 34) / 8;
    dataLength = U32(header + 40);
    if (channels < 1 || rate < 1 || rate > INT_MAX || bytesPerSample < 1)
    {
        OutputPrintf(OUT_BOTH, "AudioStream: %s has a bad format block\n", fileName);
        return false;
    }
    sampleRate = int(rate);
    // Keeps later reads within the input: a header that promises 1000 bytes with 600 remaining is
    // rejected rather than shortened.
    if (dataLength > bytesAfterHeader)
    {
        OutputPrintf(OUT_BOTH,
                     "AudioStream: %s: data chunk of %u bytes exceeds the file (%u bytes "
                     "left)\n",
                     fileName, dataLength, bytesAfterHeader);
        return false;
    }
    dataLeft = dataLength;
    kind = KIND_WAV;
    return true;
}

bool CAudioStream::OpenWav()
{
    uint8_t header[WAV_HEADER_SIZE];
    long fileSize = -1;
    if (file->Seek(0, SEEK_END))
        fileSize = file->Tell();
    // A failed seek leaves the size at -1 and ends up here as too short. After the header read the
    // file stands at the first sample, where ReadWavBytes continues.
    bool ok = fileSize >= WAV_HEADER_SIZE && file->Seek(0, SEEK_SET) &&
              file->Read(header, WAV_HEADER_SIZE) == size_t(WAV_HEADER_SIZE);
    if (!ok)
        OutputPrintf(OUT_BOTH, "AudioStream: %s is too short for a WAV header\n", fileName);
    else
    {
        long rest = fileSize - WAV_HEADER_SIZE;
        ok = ParseWavHeader(header, rest > long(UINT32_MAX) ? UINT32_MAX : uint32_t(rest));
    }
    if (!ok)
    {
        delete file;
        file = nullptr;
        ResetFormat();
    }
    return ok;
}

// The bytes are borrowed, not copied: the caller must keep them alive until Close or the next
// open, and they are never freed here.
bool CAudioStream::OpenWavMemory(const uint8_t* data, size_t size)
{
    Close();
    ResetFormat();
    std::strcpy(fileName, "(memory)");
    if (!data || size < size_t(WAV_HEADER_SIZE))
    {
        OutputPrintf(OUT_BOTH, "AudioStream: %s is too short for a WAV header\n", fileName);
        return false;
    }
    size_t rest = size - WAV_HEADER_SIZE;
    // A remainder too big for 32 bits is capped, since a plain cast could wrap it to a small
    // number and refuse a valid length.
    if (!ParseWavHeader(data, rest > UINT32_MAX ? UINT32_MAX : uint32_t(rest)))
    {
        ResetFormat();
        return false;
    }
    memory = data;
    memorySize = size;
    memoryOffset = WAV_HEADER_SIZE;
    return true;
}

int CAudioStream::ReadWavBytes(uint8_t* buffer, int size)
{
    // Limiting the read to the data chunk keeps any chunks that follow it in the file from being
    // played as samples.
    int wanted = int(std::min<uint32_t>(uint32_t(size), dataLeft));
    int got = 0;
    if (memory)
    {
        got = int(std::min<size_t>(size_t(wanted), memorySize - memoryOffset));
        std::memcpy(buffer, memory + memoryOffset, size_t(got));
        memoryOffset += size_t(got);
    }
    else if (file)
        got = int(file->Read(buffer, size_t(wanted)));
    dataLeft -= uint32_t(got);
    return got;
}

int CAudioStream::Decode(uint8_t* buffer, int size)
{
    if (!vorbisOpen || !buffer || size <= 0)
        return 0;
    int written = 0;
    int errors = 0;
    while (written < size)
    {
        int section = 0;
        // ov_read may return far less than asked, hence the loop. The arguments after the size
        // select little-endian order, the word size, and signed samples for anything wider than
        // one byte.
        long got = ov_read(&vorbis, reinterpret_cast<char*>(buffer + written), size - written, 0,
                           bytesPerSample, bytesPerSample > 1 ? 1 : 0, &section);
        if (got == 0)
            break;
        if (got < 0)
        {
            // A hole or a damaged page: skip it, never step the write position back.
            if (++errors >= MAX_DECODE_ERRORS)
                break;
            continue;
        }
        // Data that decodes again clears the count, so scattered damage does not add up to the
        // limit.
        errors = 0;
        written += int(got);
    }
    return written;
}

// Links the block in only after both allocations succeed, so a failure leaves the list as it was.
bool CAudioStream::AppendBlock()
{
    Block* block = new (std::nothrow) Block;
    if (!block)
        return false;
    block->data = new (std::nothrow) uint8_t[size_t(blockSize)];
    if (!block->data)
    {
        delete block;
        return false;
    }
    if (lastBlock)
        lastBlock->next = block;
    else
        firstBlock = block;
    lastBlock = block;
    ++blockCount;
    return true;
}

void CAudioStream::FreeBlocks()
{
    while (firstBlock)
    {
        Block* next = firstBlock->next;
        delete[] firstBlock->data;
        delete firstBlock;
        firstBlock = next;
    }
    lastBlock = nullptr;
    blockCount = 0;
    readOffset = 0;
    fillOffset = 0;
    bytesBuffered = 0;
}

// Advances through the stream: successive calls return successive data, and 0 means the end or a
// failure.
uint32_t CAudioStream::Read(uint8_t** out, uint32_t frames)
{
    if (!out)
        return 0;
    *out = nullptr;
    if (!IsOpen() || channels < 1 || bytesPerSample < 1)
        return 0;
    const uint64_t frameBytes = uint64_t(channels) * uint64_t(bytesPerSample);

    // All of a WAV can be read straight into one buffer because its length is known. This holds
    // only while no bytes are buffered, as those come earlier in the stream and would be skipped.
    if (kind == KIND_WAV && frames == ALL_FRAMES && bytesBuffered == 0)
    {
        uint32_t length = dataLeft;
        // An empty data chunk still hands out a one-byte buffer along with the result 0, so the
        // caller has to free the pointer whenever it is not null.
        uint8_t* data = new (std::nothrow) uint8_t[length ? length : 1];
        if (!data)
            return 0;
        if (ReadWavBytes(data, int(std::min<uint32_t>(length, INT_MAX))) != int(length))
        {
            delete[] data;
            return 0;
        }
        *out = data;
        return length;
    }

    // Whole frames only, and never more than one buffer of OpenAL can take.
    uint64_t wanted = frames == ALL_FRAMES ? uint64_t(INT_MAX) : frameBytes * frames;
    // Rounds the limit down to whole frames: with 4-byte frames, 2147483647 becomes 2147483644.
    wanted = std::min<uint64_t>(wanted, uint64_t(INT_MAX) / frameBytes * frameBytes);
    bool ended = false;
    // Fills whole blocks, so it usually reads ahead. A request for 1000 frames of 4 bytes needs
    // 4000, but a full block brings in 65536; the other 61536 serve later calls without touching
    // the decoder.
    while (bytesBuffered < wanted && !ended)
    {
        if ((!lastBlock || lastBlock->filled == blockSize) && !AppendBlock())
            break;
        uint8_t* target = lastBlock->data + lastBlock->filled;
        int room = blockSize - lastBlock->filled;
        int got = kind == KIND_WAV ? ReadWavBytes(target, room) : Decode(target, room);
        // Both readers return less than the room only when they can deliver no more, so a short
        // result ends the loop.
        if (got < room)
            ended = true;
        bytesBuffered += uint32_t(got);
        lastBlock->filled += got;
    }
    fillOffset = lastBlock ? lastBlock->filled % blockSize : 0;

    uint32_t result = uint32_t(std::min<uint64_t>(wanted, bytesBuffered));
    if (result == 0)
        return 0;
    uint8_t* data = new (std::nothrow) uint8_t[result];
    // Nothing has been taken from the blocks yet, so the buffered data survives a failed
    // allocation.
    if (!data)
        return 0;
    uint32_t copied = 0;
    while (copied < result && firstBlock)
    {
        // Takes what the first block still holds or what the request still lacks, whichever is
        // smaller. The read offset always refers to the first block, which is why it returns to 0
        // when that block is dropped.
        uint32_t n = std::min<uint32_t>(uint32_t(firstBlock->filled - readOffset), result - copied);
        std::memcpy(data + copied, firstBlock->data + readOffset, n);
        copied += n;
        readOffset += int(n);
        // A used-up block goes; the last one stays while it still has room to fill.
        if (readOffset == firstBlock->filled && firstBlock->filled == blockSize)
        {
            Block* next = firstBlock->next;
            delete[] firstBlock->data;
            delete firstBlock;
            firstBlock = next;
            if (!firstBlock)
                lastBlock = nullptr;
            --blockCount;
            readOffset = 0;
        }
    }
    bytesBuffered -= copied;
    *out = data;
    return copied;
}

// May be called repeatedly or on a stream that was never opened. The pointer is cleared after
// ov_clear so that the delete below does not free the file a second time.
void CAudioStream::Close()
{
    if (vorbisOpen)
    {
        // ov_clear closes the file through the close callback.
        ov_clear(&vorbis);
        vorbisOpen = false;
        file = nullptr;
    }
    std::memset(&vorbis, 0, sizeof(vorbis));
    delete file;
    file = nullptr;
    memory = nullptr;
    memorySize = 0;
    memoryOffset = 0;
    FreeBlocks();
}

bool CAudioStream::Rewind()
{
    // A memory image needs no reopening: dropping the buffered blocks and restoring the offset and
    // remaining length is enough.
    if (memory)
    {
        FreeBlocks();
        memoryOffset = WAV_HEADER_SIZE;
        dataLeft = dataLength;
        return true;
    }
    // The name is copied because Open writes to the member while reading its argument, and strcpy
    // must not work on overlapping strings. If reopening fails, the stream stays closed.
    char name[NAME_SIZE];
    std::strcpy(name, fileName);
    Close();
    ResetFormat();
    if (!name[0])
        return false;
    return Open(name);
}
