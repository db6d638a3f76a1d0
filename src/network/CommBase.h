// CCommBase: what the client and the server share. Both load maps and both talk over one
// UDP socket (or the in-process loopback) through NetChannel. The base owns the socket,
// its socket set, one channel (the client's link to the server; on the server the channel
// of out-of-band traffic and, on the loopback, the end that receives what the client
// sends) and two 4096-byte messages: the packet being read and the scratch message every
// outgoing message is built in. The subclasses open the socket and fill in the network
// operations; their tick reads before and sends after their frame work.
#pragma once

#include "network/NetworkChannel.h"
#include "network/NetworkMessage.h"
#include "world/MapHandler.h"

#include <SDL/SDL_net.h>

class CCommBase : public CMapHandler
{
public:
    // The host and port a loopback endpoint stores as its remote address.
    static constexpr uint32_t LOOPBACK_HOST = 0;
    static constexpr uint16_t LOOPBACK_PORT = 29200;

    CCommBase() = default;
    ~CCommBase() override;

    // The map handler, both messages, then OpenSocket; false when a step fails (nothing
    // is undone here: Shutdown frees what exists).
    bool Init() override;
    void Shutdown() override;

    virtual bool OpenSocket() = 0;
    // Closes the channel and releases the socket and its set; nothing when not open.
    virtual void CloseSocket();
    // One read pass; true when at least one packet was read.
    virtual bool ReadPackets() = 0;
    virtual void SendPackets() = 0;
    // One out-of-band message whose leading long -1 has been read from `in`.
    virtual bool ConnectionlessPacket() = 0;

    bool IsSocketOpen() const { return socketOpen; }
    UDPsocket GetSocket() const { return socket; }
    NetChannel& GetChannel() { return channel; }
    const IPaddress& GetSenderAddress() const { return senderAddress; }
    const IPaddress& GetRemoteAddress() const { return remoteAddress; }

protected:
    // The read pattern both ends follow on `reader`: nothing when it is not active; the
    // loopback count starts again; every packet waiting is read into `in` (its sender
    // into the sender address); one starting with the long -1 goes to
    // ConnectionlessPacket, any other is rewound and handed to SequencedPacket. True when
    // at least one packet was read.
    bool ReadPass(NetChannel& reader);
    // A packet of `in` that is not out of band, read position 0.
    virtual void SequencedPacket() = 0;

    IPaddress remoteAddress = {0, 0};
    UDPsocket socket = nullptr;
    SDLNet_SocketSet socketSet = nullptr;
    // The socket channel the end bound (1 on the client, 0 on the server).
    int boundChannel = 0;
    // Also set on a loopback endpoint, which has no socket.
    bool socketOpen = false;
    IPaddress senderAddress = {0, 0};
    NetChannel channel;
    NetworkMessage in;
    NetworkMessage out;
};
