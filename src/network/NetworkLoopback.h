// The in-process loopback joins the client and the server of one process (single
// player) without a socket: each loopback channel leaves its last built packet in its
// packet message, and the peer's read pass takes it from there. The network library sits
// below both ends, so each end installs what it owns here: the client its channel, the
// server its own channel and the channel of client slot 0. Null (not installed) reads as
// an end that has nothing to give. The engine ticks the server before the client in one
// thread, which is what lets a read pass take the packet built in the same frame.
#pragma once

class NetChannel;

class CLoopbackClientEnd
{
public:
    virtual ~CLoopbackClientEnd() = default;
    // The client's channel: what the server's own loopback channel reads.
    virtual NetChannel* GetClientChannel() = 0;
};

class CLoopbackServerEnd
{
public:
    virtual ~CLoopbackServerEnd() = default;
    // The server's own channel, whose packet message holds its out-of-band replies.
    virtual NetChannel* GetServerChannel() = 0;
    // Client slot 0's channel while that slot exists and is connected (state 2 or
    // more); null otherwise.
    virtual NetChannel* GetConnectedSlotChannel() = 0;
};

void SetLoopbackClientEnd(CLoopbackClientEnd* end);
void SetLoopbackServerEnd(CLoopbackServerEnd* end);
CLoopbackClientEnd* GetLoopbackClientEnd();
CLoopbackServerEnd* GetLoopbackServerEnd();
