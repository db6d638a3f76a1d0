/*
 * Turns host names and port texts into IPv4 addresses and exchanges datagrams with a single remote
 * over UDP. Open copies both addresses, builds them and binds the local one; Send and Receive then
 * work against the built remote address and fail while the socket is not open. A failed send
 * closes the socket, whereas a failed receive only reports the error and leaves it open.
 */
#include "debugclient/UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
bool LookUpHost(const char* name, in_addr* out)
{
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid; the first result is
    // taken.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return false;
    *out = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}
} // namespace

CSocketAddress::CSocketAddress() : hostName("localhost")
{
    std::memset(&address, 0, sizeof(address));
    std::memset(&resolved, 0, sizeof(resolved));
}

void CSocketAddress::SetHostName(const char* name)
{
    hostName = name ? name : "";
    // A new host name voids the lookup but keeps the parsed port, so the next Build redoes only
    // the part that changed.
    addressResolved = false;
    addressBuilt = false;
}

void CSocketAddress::SetPort(const char* text)
{
    portText = text ? text : "";
    portParsed = false;
    addressBuilt = false;
}

bool CSocketAddress::Build()
{
    // The three flags cache the work: repeated calls cost no further lookup until a setter clears
    // them.
    if (addressBuilt)
        return true;
    if (!addressResolved)
    {
        if (hostName == "any")
        {
            resolved.s_addr = htonl(INADDR_ANY);
        }
        else if (hostName == "broadcast")
        {
            resolved.s_addr = htonl(INADDR_BROADCAST);
        }
        else if (hostName == "self" || hostName == "inetself")
        {
            char name[256] = {};
            // The last byte is held back so that the zeroed array stays terminated even if the
            // name is cut short.
            if (gethostname(name, sizeof(name) - 1) != 0 || !LookUpHost(name, &resolved))
                return false;
        }
        else if (!LookUpHost(hostName.c_str(), &resolved))
        {
            return false;
        }
        char dotted[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &resolved, dotted, sizeof(dotted));
        dottedText = dotted;
        addressResolved = true;
    }
    if (!portParsed)
    {
        // Text that does not start with a number gives 0; for the local address, binding to port 0
        // lets the system choose a free port.
        port = std::atoi(portText.c_str());
        portParsed = true;
    }
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr = resolved;
    addressBuilt = true;
    return true;
}

bool CSocketAddress::Matches(const sockaddr_in& other) const
{
    // An address that has not been built matches nothing. Both sides are in network byte order, so
    // they compare without conversion.
    return addressBuilt && other.sin_family == AF_INET &&
           other.sin_addr.s_addr == address.sin_addr.s_addr && other.sin_port == address.sin_port;
}

bool CUdpSocket::Open(const CSocketAddress& remoteAddress, const CSocketAddress& localAddress)
{
    if (open)
        return true;
    // Build runs on these copies, so the caller's objects do not receive the resolved values.
    remote = remoteAddress;
    local = localAddress;
    if (!remote.Build() || !local.Build())
        return false;
    handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (handle < 0)
        return false;
    // No address reuse: with it another local socket could bind the same port and
    // read the debugger's datagrams.
    if (bind(handle, reinterpret_cast<const sockaddr*>(&local.address), sizeof(local.address)) != 0)
    {
        ::close(handle);
        // Since open is still false, Close would skip this handle; it has to be released here.
        handle = -1;
        return false;
    }
    open = true;
    // SetBlocking only stores its flag while the socket is closed, so the stored mode is applied
    // now.
    SetBlocking(blocking);
    return true;
}

void CUdpSocket::SetBlocking(bool flag)
{
    blocking = flag;
    if (!open)
        return;
    int flags = fcntl(handle, F_GETFL, 0);
    if (flags >= 0)
        fcntl(handle, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

bool CUdpSocket::Send(const CNetBuffer& buffer)
{
    if (!open)
        return false;
    ssize_t sent;
    do
    {
        sent = sendto(handle, buffer.data.get(), static_cast<size_t>(buffer.length), 0,
                      reinterpret_cast<const sockaddr*>(&remote.address), sizeof(remote.address));
    } while (sent < 0 && errno == EINTR);
    // Every failure except an interrupted call ends up here, including a full send queue in
    // non-blocking mode; the socket then stays closed until Open is called again.
    if (sent < 0)
    {
        Close();
        return false;
    }
    return true;
}

CUdpSocket::ReceiveResult CUdpSocket::Receive(CNetBuffer& buffer)
{
    if (!open || !buffer.HasData())
        return kError;
    for (;;)
    {
        sockaddr_in from;
        socklen_t fromLength = sizeof(from);
        std::memset(&from, 0, sizeof(from));
        // MSG_TRUNC makes the call give the datagram's real length, so an oversize one
        // is seen and dropped rather than handled cut short.
        ssize_t got = recvfrom(handle, buffer.data.get(), static_cast<size_t>(buffer.capacity),
                               MSG_TRUNC | (blocking ? 0 : MSG_DONTWAIT),
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            // Without a datagram the buffer must look empty, or reads could return stale bytes.
            buffer.length = 0;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return kEmpty;
            return kError;
        }
        // The sender is checked before the size, so droppedOversize counts datagrams of the remote
        // alone. In blocking mode a dropped datagram means waiting for the next one.
        if (!remote.Matches(from))
        {
            ++droppedForeign;
            continue;
        }
        // With a capacity of 2048, a datagram of 3000 bytes gives got = 3000 and is dropped, while
        // one of exactly 2048 is accepted.
        if (got > buffer.capacity)
        {
            ++droppedOversize;
            continue;
        }
        buffer.length = static_cast<int>(got);
        buffer.readPosition = 0;
        return kReceived;
    }
}

void CUdpSocket::Close()
{
    // Lets the destructor run after an earlier Close without closing a descriptor number that may
    // since belong to something else.
    if (!open)
        return;
    ::close(handle);
    handle = -1;
    open = false;
}
