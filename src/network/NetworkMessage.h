// NetworkMessage: a cursor over one SDL_net UDP packet, through which every game message
// is written and read. Values are little-endian: byte 8 bits, short 16, long 32, float the
// IEEE single's 4 bytes, string the characters and an ending 0.
//
// The packet's length is the write position and its capacity bounds every write: a value
// that does not fit (length + width > capacity) writes nothing and reports false. Reads
// advance the read position by their width even past the end, where they answer -1
// (-1.0 for a float), so a reader loop that stops at -1 always ends; no read ever looks
// outside the packet's length. The message owns its packet (SDLNet_AllocPacket /
// SDLNet_FreePacket) and is not copied. Main thread only: ReadString answers in one
// shared buffer that the next call overwrites.
#pragma once

#include <cstdint>

#include <SDL/SDL_net.h>

class CStoreBuffer;

// Every packet of the game is allocated at this size.
constexpr int NET_PACKET_SIZE = 4096;
// ReadString's shared buffer: at most this many characters and the ending 0.
constexpr int NET_STRING_MAX = 2047;

class NetworkMessage
{
public:
    NetworkMessage() = default;
    NetworkMessage(const NetworkMessage&) = delete;
    NetworkMessage& operator=(const NetworkMessage&) = delete;
    ~NetworkMessage() { Free(); }

    // Frees any packet and allocates one of `size` bytes, empty, read position 0.
    bool Alloc(int size);
    void Free();
    // Length 0; the read position is untouched.
    void Clear();
    void BeginReading() { readPos = 0; }
    // The packet's length (the write position); -1 without a packet.
    int GetLength() const { return packet ? packet->len : -1; }
    int GetCapacity() const { return packet ? packet->maxlen : 0; }
    int GetReadPos() const { return readPos; }
    // Bytes between the read position and the length (0 when the position is past it).
    int GetRemaining() const;
    const uint8_t* GetData() const { return packet ? packet->data : nullptr; }
    // Cuts or extends the length within the capacity (bytes past the old length are
    // whatever the packet held); false without a packet or outside 0..capacity.
    bool SetLength(int length);
    UDPpacket* GetPacket() const { return packet; }

    bool WriteByte(int value);
    bool WriteShort(int value);
    bool WriteLong(int value);
    bool WriteFloat(float value);
    // The characters and the ending 0; a null text writes a single 0. All or nothing.
    bool WriteString(const char* text);
    bool WriteData(const void* bytes, int n);
    // The store buffer's whole content, raw; false for a null buffer.
    bool WriteStoreBuffer(const CStoreBuffer* buffer);

    int ReadChar();
    int ReadByte();
    int ReadShort();
    int ReadLong();
    float ReadFloat();
    // Up to a 0 or 0xFF byte (consumed) or the end of the packet, at most NET_STRING_MAX
    // characters (then nothing more is consumed); answers the shared buffer.
    const char* ReadString();

private:
    bool Reserve(int width);
    // Advances the read position by `width`; true when those bytes lie inside the packet.
    bool Take(int width, const uint8_t*& bytes);

    int readPos = 0;
    UDPpacket* packet = nullptr;
};

// The message the server's script calls fill; constructed empty, freed at exit.
extern NetworkMessage g_ScriptMessage;
