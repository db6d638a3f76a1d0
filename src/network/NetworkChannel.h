// NetChannel: joins one local endpoint to one remote endpoint over UDP (SDL_net) or over
// the in-process loopback (NetworkLoopback.h). It numbers the packets it sends,
// acknowledges what it receives, carries reliable messages exactly once and in order,
// carries unreliable messages at most once, and sends unnumbered out-of-band packets.
// The owner (client, server slot, the server's own channel) owns the socket and the
// socket set, hands in its clock, reads with GetPacket and Process and sends with
// SendPacket once per frame. Main thread only.
//
// Sequenced packet, little-endian, at most 4096 bytes:
//   0  u32  sequence: bits 0-30 the packet's number, bit 31 set when the reliable part follows
//   4  u32  acknowledgement: bits 0-30 the newest sequence received, bit 31 the receiver's
//           reliable toggle (flipped by every accepted packet that carried a reliable part)
//   8  ...  the reliable part (when flagged), then the unreliable part, back to back; the
//           receiver parses both as one stream of game messages
// Out-of-band packet: the long -1 (four bytes 0xFF), then one message.
//
// Reliable delivery. One block of reliable bytes is in flight at a time. It is sent once,
// with our toggle flipped, and sent again only when the peer acknowledges a later packet
// while its toggle bit still differs from ours: the peer accepted a newer packet without
// having accepted the block, so the block was lost, and since the peer drops every packet
// older than its newest, a late copy can never be accepted. The block is released when
// the peer's toggle bit equals ours. Every accepted packet is therefore parsed once and
// every block exactly once. Messages queued while a block is in flight wait in a second
// buffer and form the next block. The obvious alternative, repeating the reliable bytes in
// every packet until the exact packet that last carried them is acknowledged, never
// releases them once the round trip is longer than the packet interval, and makes the
// peer parse them again and again.
//
// Liveness. A packet that carried a reliable part is answered in the next send pass (a
// header-only packet when nothing else is pending), and a channel that has sent nothing
// for a second sends a header-only packet (a tenth of a second while its block is in
// flight), so a lost block or acknowledgement is recovered within about a second. On the
// loopback, where a packet waits in the packet message until the peer takes it, no
// header-only packet replaces one that has not been taken yet (an out-of-band reply).
#pragma once

#include "network/NetworkMessage.h"

#include <cstdint>

// Packet bytes after the two header words.
constexpr int NET_HEADER_SIZE = 8;
constexpr int NET_MAX_PAYLOAD = NET_PACKET_SIZE - NET_HEADER_SIZE; // 4088
// An out-of-band message leaves room for its four-byte prefix.
constexpr int NET_MAX_OUT_OF_BAND = NET_PACKET_SIZE - 4; // 4092

// Channel numbers handed to SDLNet_UDP_Send; on the loopback they tell the ends apart.
constexpr int NET_CHANNEL_CLIENT = 1;        // the client's channel (socket channel 1)
constexpr int NET_CHANNEL_SERVER = -1;       // the server's own channel and its UDP slots
constexpr int NET_CHANNEL_SLOT_LOOPBACK = 0; // a client slot's loopback channel

// Header-only packets of an active channel that has nothing else to send.
constexpr float NET_IDLE_INTERVAL = 1.0f;
constexpr float NET_RESEND_INTERVAL = 0.1f;

class NetChannel
{
public:
    NetChannel() = default;
    NetChannel(const NetChannel&) = delete;
    NetChannel& operator=(const NetChannel&) = delete;
    ~NetChannel() = default;

    bool Setup(SDLNet_SocketSet socketSet, UDPsocket socket, const IPaddress& remote,
               int channelNumber, bool loopback);
    void Close();

    // Append the message's bytes to the waiting reliable buffer or the unreliable buffer;
    // false, nothing appended, for a null message or when the buffer would pass 4088.
    bool AddReliable(const NetworkMessage* message);
    bool AddUnreliable(const NetworkMessage* message);
    // True when the block in flight, the waiting bytes and the unreliable bytes are empty.
    bool IsIdle() const;
    int GetPendingLength() const;

    bool SendPacket(float time);
    bool SendOutOfBand(NetworkMessage* message, const IPaddress* address);
    bool SendOutOfBandToRemote(NetworkMessage* message);
    bool SendRaw(UDPpacket* packet, const IPaddress* address);
    bool GetPacket(NetworkMessage* message, IPaddress* address);
    bool Process(NetworkMessage& message, float time);

    // Same host; the port is not compared.
    static bool CompareAddress(const IPaddress& a, const IPaddress& b);
    // Same host and port: the sender check of the client and of the server's slots.
    static bool CompareAddressAndPort(const IPaddress& a, const IPaddress& b);

    // The owner starts each read pass with this (the loopback's read order).
    void ResetLoopbackReceiveCount() { loopbackReceiveCount = 0; }
    int GetLoopbackReceiveCount() const { return loopbackReceiveCount; }

    bool IsActive() const { return active; }
    bool IsLoopback() const { return loopback; }
    int GetChannelNumber() const { return channelNumber; }
    const IPaddress& GetRemoteAddress() const { return remoteAddress; }
    uint32_t GetIncomingSequence() const { return incomingSequence; }
    uint32_t GetIncomingAcknowledged() const { return incomingAcknowledged; }
    uint32_t GetOutgoingSequence() const { return outgoingSequence; }
    uint32_t GetLastReliableSequence() const { return lastReliableSequence; }
    int GetReliableToggle() const { return reliableToggle; }
    int GetIncomingReliableToggle() const { return incomingReliableToggle; }
    int GetInFlightLength() const { return reliableLength; }
    float GetLastSendTime() const { return lastSendTime; }
    float GetLastReceiveTime() const { return lastReceiveTime; }
    // The message every outgoing packet is built in; a loopback peer reads it.
    NetworkMessage& GetPacketMessage() { return packet; }

private:
    bool GetLoopbackPacket(NetworkMessage* message, IPaddress* address);
    bool IsServerWording() const { return channelNumber == NET_CHANNEL_SERVER; }

    UDPsocket socket = nullptr;
    SDLNet_SocketSet socketSet = nullptr;
    IPaddress remoteAddress = {0, 0};
    int channelNumber = 0;
    bool loopback = false;
    bool active = false;

    uint32_t incomingSequence = 0;
    uint32_t incomingAcknowledged = 0;
    int incomingReliableToggle = 0;
    int incomingReliableAcknowledged = 0;

    uint32_t outgoingSequence = 1;
    uint32_t lastReliableSequence = 0;
    int reliableToggle = 0;
    // A received packet carried a reliable part that no packet of ours has answered yet.
    bool answerPending = false;

    float lastSendTime = 0.0f;
    float lastReceiveTime = 0.0f;

    NetworkMessage packet;
    // What the socket reads into, one byte longer than a packet (see GetPacket).
    NetworkMessage incoming;

    uint8_t unreliable[NET_MAX_PAYLOAD];
    int unreliableLength = 0;
    // The block in flight.
    uint8_t reliable[NET_MAX_PAYLOAD];
    int reliableLength = 0;
    // Reliable messages queued since; they form the next block.
    uint8_t waiting[NET_MAX_PAYLOAD];
    int waitingLength = 0;

    int loopbackReceiveCount = 0;
};
