// The debug link's transport: an IPv4 UDP socket with a remote and a local address.
// This pair of files is the only place where the library calls the system's socket
// interface; the library stands alone beside the program and links no engine code.
// Only the worker thread calls it, except IsOpen, which the script thread reads.
#pragma once

#include "debugclient/NetBuffer.h"

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <string>

class CSocketAddress
{
public:
    CSocketAddress();

    void SetHostName(const char* name);
    void SetPort(const char* text);
    // Resolves the host name ("any", "broadcast", "self"/"inetself" or a host name,
    // IPv4 only) and parses the port unless done; false when the lookup fails.
    bool Build();
    bool Matches(const sockaddr_in& other) const;

    std::string hostName;
    std::string portText;
    sockaddr_in address;
    in_addr resolved;
    std::string dottedText;
    int port = 0;
    bool addressBuilt = false;
    bool addressResolved = false;
    bool portParsed = false;
};

class CUdpSocket
{
public:
    enum ReceiveResult
    {
        kReceived,
        kEmpty, // no datagram waits
        kError,
    };

    ~CUdpSocket() { Close(); }

    bool Open(const CSocketAddress& remote, const CSocketAddress& local);
    void SetBlocking(bool flag);
    bool Send(const CNetBuffer& buffer);
    // Takes the next datagram from the remote address; datagrams from anyone else and
    // datagrams longer than the buffer are dropped and counted.
    ReceiveResult Receive(CNetBuffer& buffer);
    void Close();
    bool IsOpen() const { return open.load(); }

    // Written by the worker, read by anyone.
    std::atomic<int> droppedForeign{0};
    std::atomic<int> droppedOversize{0};

private:
    int handle = -1;
    CSocketAddress remote;
    CSocketAddress local;
    bool blocking = true;
    std::atomic<bool> open{false};
};
