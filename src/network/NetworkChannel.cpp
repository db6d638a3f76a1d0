#include "network/NetworkChannel.h"

#include "common/Messages.h"
#include "network/NetworkLoopback.h"
#include "network/NetworkSubsystem.h"

#include <cstring>

static const char* const CHANNEL_SOURCE = "..\\network\\NetworkChannel";

static constexpr uint32_t SEQUENCE_MASK = 0x7FFFFFFFu;
static constexpr uint32_t FLAG_BIT = 0x80000000u;

static CLoopbackClientEnd* s_loopbackClient = nullptr;
static CLoopbackServerEnd* s_loopbackServer = nullptr;

void SetLoopbackClientEnd(CLoopbackClientEnd* end)
{
    s_loopbackClient = end;
}

void SetLoopbackServerEnd(CLoopbackServerEnd* end)
{
    s_loopbackServer = end;
}

CLoopbackClientEnd* GetLoopbackClientEnd()
{
    return s_loopbackClient;
}

CLoopbackServerEnd* GetLoopbackServerEnd()
{
    return s_loopbackServer;
}

static bool ShowDrop()
{
    return g_NetworkSubsystem && g_NetworkSubsystem->ShowDrop();
}

static bool ShowPackets()
{
    return g_NetworkSubsystem && g_NetworkSubsystem->ShowPackets();
}

bool NetChannel::Setup(SDLNet_SocketSet set, UDPsocket udpSocket, const IPaddress& remote,
                       int number, bool isLoopback)
{
    if (active)
        Close();
    if (!packet.Alloc(NET_PACKET_SIZE) || (!isLoopback && !incoming.Alloc(NET_PACKET_SIZE + 1)))
    {
        packet.Free();
        return false;
    }
    socketSet = set;
    socket = udpSocket;
    remoteAddress = remote;
    channelNumber = number;
    loopback = isLoopback;
    lastSendTime = 0.0f;
    lastReceiveTime = 0.0f;
    unreliableLength = 0;
    reliableLength = 0;
    waitingLength = 0;
    incomingSequence = 0;
    incomingAcknowledged = 0;
    incomingReliableToggle = 0;
    incomingReliableAcknowledged = 0;
    lastReliableSequence = 0;
    reliableToggle = 0;
    answerPending = false;
    outgoingSequence = 1;
    active = true;
    return true;
}

void NetChannel::Close()
{
    if (!active)
        return;
    packet.Free();
    incoming.Free();
    socket = nullptr;
    socketSet = nullptr;
    active = false;
}

// ---- Pending bytes

static bool Append(uint8_t* buffer, int& length, const NetworkMessage* message)
{
    if (!message)
        return false;
    const int n = message->GetLength();
    if (n < 0 || length + n > NET_MAX_PAYLOAD)
        return false;
    if (n > 0)
        std::memcpy(buffer + length, message->GetData(), n);
    length += n;
    return true;
}

bool NetChannel::AddReliable(const NetworkMessage* message)
{
    return Append(waiting, waitingLength, message);
}

bool NetChannel::AddUnreliable(const NetworkMessage* message)
{
    return Append(unreliable, unreliableLength, message);
}

bool NetChannel::IsIdle() const
{
    return reliableLength == 0 && waitingLength == 0 && unreliableLength == 0;
}

int NetChannel::GetPendingLength() const
{
    return reliableLength + waitingLength + unreliableLength;
}

// ---- Sending

bool NetChannel::SendPacket(float time)
{
    if (!active)
        return false;

    // The peer has accepted a packet newer than the one that carried the block without
    // flipping its toggle: that packet was lost.
    bool sendReliable = reliableLength > 0 && incomingAcknowledged > lastReliableSequence &&
                        incomingReliableAcknowledged != reliableToggle;
    if (reliableLength == 0 && waitingLength > 0)
    {
        std::memcpy(reliable, waiting, waitingLength);
        reliableLength = waitingLength;
        waitingLength = 0;
        reliableToggle ^= 1;
        sendReliable = true;
    }

    if (!sendReliable && unreliableLength == 0 && !answerPending)
    {
        const float interval = reliableLength > 0 ? NET_RESEND_INTERVAL : NET_IDLE_INTERVAL;
        // A clock that went back (a restarted owner) counts as overdue.
        if (time >= lastSendTime && time - lastSendTime < interval)
            return true;
        if (loopback && packet.GetLength() > 0)
            return true;
    }

    packet.Clear();
    packet.WriteLong(
        static_cast<int>((outgoingSequence & SEQUENCE_MASK) | (sendReliable ? FLAG_BIT : 0u)));
    packet.WriteLong(static_cast<int>((incomingSequence & SEQUENCE_MASK) |
                                      (incomingReliableToggle ? FLAG_BIT : 0u)));
    const int carried = sendReliable ? reliableLength : 0;
    if (sendReliable)
    {
        packet.WriteData(reliable, reliableLength);
        lastReliableSequence = outgoingSequence;
    }
    // The sum must stay below 4088 in a packet that carries the block; without it the
    // unreliable part always fits (else a full unreliable buffer could never leave).
    if (unreliableLength > 0 && (carried == 0 || carried + unreliableLength < NET_MAX_PAYLOAD))
    {
        packet.WriteData(unreliable, unreliableLength);
        unreliableLength = 0;
    }
    else if (carried + unreliableLength >= NET_MAX_PAYLOAD)
    {
        OutputPrintf(OUT_BOTH, "NetChannel::SendPacket: dumped unreliable\n");
    }

    lastSendTime = time;
    answerPending = false;
    ++outgoingSequence;
    packet.GetPacket()->address = remoteAddress;
    if (loopback)
        return true;
    return socket && SDLNet_UDP_Send(socket, channelNumber, packet.GetPacket()) != 0;
}

bool NetChannel::SendOutOfBand(NetworkMessage* message, const IPaddress* address)
{
    if (!message || !address || !active)
        return false;
    const int length = message->GetLength();
    if (length < 0 || length > NET_MAX_OUT_OF_BAND || message->GetCapacity() < length + 4)
        return false;
    UDPpacket* out = message->GetPacket();
    std::memmove(out->data + 4, out->data, length);
    std::memset(out->data, 0xFF, 4);
    out->len = length + 4;
    if (loopback && message != &packet)
    {
        packet.Clear();
        packet.WriteData(out->data, out->len);
        packet.GetPacket()->address = *address;
    }
    return SendRaw(out, address);
}

bool NetChannel::SendOutOfBandToRemote(NetworkMessage* message)
{
    return SendOutOfBand(message, &remoteAddress);
}

bool NetChannel::SendRaw(UDPpacket* out, const IPaddress* address)
{
    if (!out || !address)
        return false;
    out->address = *address;
    if (loopback)
        return true;
    return socket && SDLNet_UDP_Send(socket, channelNumber, out) != 0;
}

// ---- Receiving

bool NetChannel::GetPacket(NetworkMessage* message, IPaddress* address)
{
    if (!message || !active || !message->GetPacket())
        return false;
    if (loopback)
        return GetLoopbackPacket(message, address);
    if (!socket || !socketSet)
        return false;
    const int ready = SDLNet_CheckSockets(socketSet, 0);
    if (ready == -1)
    {
        LogPrintf("Network Channel: SDLNet_CheckSockets: %s\n", SDLNet_GetError());
        FatalError(FATAL_ERROR, CHANNEL_SOURCE, 387);
        return false;
    }
    if (ready == 0 || !SDLNet_SocketReady(socket))
        return false;
    // The datagram lands in a buffer one byte longer than any packet: a longer one fills
    // it and is dropped, where the message would have taken it cut short.
    UDPpacket* raw = incoming.GetPacket();
    if (!raw)
        return false;
    while (SDLNet_UDP_Recv(socket, raw) == 1)
    {
        if (raw->len > NET_PACKET_SIZE || raw->len > message->GetCapacity())
        {
            if (ShowDrop())
                OutputPrintf(OUT_BOTH, "%s: Oversized packet: more than %i bytes\n",
                             IsServerWording() ? "Server" : "Client", NET_PACKET_SIZE);
            continue;
        }
        std::memcpy(message->GetPacket()->data, raw->data, size_t(raw->len));
        message->SetLength(raw->len);
        message->GetPacket()->address = raw->address;
        message->GetPacket()->channel = raw->channel;
        if (address)
            *address = raw->address;
        message->BeginReading();
        return true;
    }
    return false;
}

bool NetChannel::GetLoopbackPacket(NetworkMessage* message, IPaddress* address)
{
    NetChannel* source = nullptr;
    if (channelNumber == NET_CHANNEL_SERVER)
    {
        source = s_loopbackClient ? s_loopbackClient->GetClientChannel() : nullptr;
        if (!source || !source->active || source->packet.GetLength() <= 0)
            return false;
    }
    else if (channelNumber == NET_CHANNEL_CLIENT)
    {
        if (loopbackReceiveCount == 0)
        {
            NetChannel* server = s_loopbackServer ? s_loopbackServer->GetServerChannel() : nullptr;
            if (!server || !server->active)
                return false;
            if (server->packet.GetLength() > 0)
                source = server;
            else
                loopbackReceiveCount = 1;
        }
        if (!source && loopbackReceiveCount == 1)
        {
            source = s_loopbackServer ? s_loopbackServer->GetConnectedSlotChannel() : nullptr;
            if (!source || !source->active || source->packet.GetLength() <= 0)
                return false;
        }
        if (!source)
            return false;
    }
    else
    {
        return false;
    }
    if (source == this)
        return false;

    int length = source->packet.GetLength();
    if (length > message->GetCapacity())
        length = message->GetCapacity();
    std::memcpy(message->GetPacket()->data, source->packet.GetData(), length);
    message->SetLength(length);
    message->BeginReading();
    if (address)
        *address = source->packet.GetPacket()->address;
    source->packet.Clear();
    ++loopbackReceiveCount;
    return true;
}

bool NetChannel::Process(NetworkMessage& message, float time)
{
    if (!active)
        return false;
    const char* side = IsServerWording() ? "Server" : "Client";
    message.BeginReading();
    const int length = message.GetLength();
    if (length < NET_HEADER_SIZE)
    {
        if (ShowDrop())
            OutputPrintf(OUT_BOTH, "%s: Short packet: %i bytes\n", side, length);
        return false;
    }
    const uint32_t sequenceWord = static_cast<uint32_t>(message.ReadLong());
    const uint32_t ackWord = static_cast<uint32_t>(message.ReadLong());
    // The out-of-band mark is never a sequence word; its owner reads such packets.
    if (sequenceWord == 0xFFFFFFFFu)
        return false;
    const uint32_t sequence = sequenceWord & SEQUENCE_MASK;
    const uint32_t ack = ackWord & SEQUENCE_MASK;

    if (ShowPackets())
        OutputPrintf(OUT_BOTH, "NetChannel (%s): recv %i; seq=%i; seqack=%i\n", side, length,
                     static_cast<int>(sequence), static_cast<int>(ack));

    if (sequence <= incomingSequence)
    {
        if (ShowDrop())
            OutputPrintf(OUT_BOTH, "%s: Out of order packet: %i at %i\n", side,
                         static_cast<int>(sequence), static_cast<int>(incomingSequence));
        return false;
    }
    // Nothing newer than our last packet can be acknowledged; such a packet is not ours.
    if (ack >= outgoingSequence)
    {
        if (ShowDrop())
            OutputPrintf(OUT_BOTH, "%s: Acknowledgement of a packet never sent: %i at %i\n", side,
                         static_cast<int>(ack), static_cast<int>(outgoingSequence - 1));
        return false;
    }
    const uint32_t dropped = sequence - incomingSequence - 1;
    if (dropped > 0 && ShowDrop())
        OutputPrintf(OUT_BOTH, "%s Dropped %i packets at %i\n", side, static_cast<int>(dropped),
                     static_cast<int>(sequence));

    const int ackToggle = (ackWord & FLAG_BIT) ? 1 : 0;
    if (reliableLength > 0 && ackToggle == reliableToggle)
        reliableLength = 0;

    lastReceiveTime = time;
    incomingSequence = sequence;
    incomingAcknowledged = ack;
    incomingReliableAcknowledged = ackToggle;
    if (sequenceWord & FLAG_BIT)
    {
        incomingReliableToggle ^= 1;
        answerPending = true;
    }
    return true;
}

bool NetChannel::CompareAddress(const IPaddress& a, const IPaddress& b)
{
    return a.host == b.host;
}

bool NetChannel::CompareAddressAndPort(const IPaddress& a, const IPaddress& b)
{
    return a.host == b.host && a.port == b.port;
}
