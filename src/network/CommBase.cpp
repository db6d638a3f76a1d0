#include "network/CommBase.h"

CCommBase::~CCommBase()
{
    // The channel's and both messages' packets go with their members; the socket is the
    // owner's to close (Shutdown), but one left open must not outlive the object.
    CloseSocket();
}

bool CCommBase::Init()
{
    if (!CMapHandler::Init())
        return false;
    if (!in.Alloc(NET_PACKET_SIZE) || !out.Alloc(NET_PACKET_SIZE))
        return false;
    return OpenSocket();
}

void CCommBase::Shutdown()
{
    in.Free();
    out.Free();
    CloseSocket();
    CMapHandler::Shutdown();
}

void CCommBase::CloseSocket()
{
    if (!socketOpen)
        return;
    channel.Close();
    if (socket && socketSet)
    {
        SDLNet_UDP_Unbind(socket, boundChannel);
        SDLNet_UDP_DelSocket(socketSet, socket);
        SDLNet_UDP_Close(socket);
        SDLNet_FreeSocketSet(socketSet);
    }
    socket = nullptr;
    socketSet = nullptr;
    socketOpen = false;
}

bool CCommBase::ReadPass(NetChannel& reader)
{
    if (!reader.IsActive())
        return false;
    reader.ResetLoopbackReceiveCount();
    bool any = false;
    while (reader.GetPacket(&in, &senderAddress))
    {
        any = true;
        // A packet shorter than the mark is no out-of-band message (reads past the end
        // also answer -1); the channel drops it as short.
        in.BeginReading();
        if (in.GetLength() >= 4 && in.ReadLong() == -1)
        {
            ConnectionlessPacket();
            continue;
        }
        in.BeginReading();
        SequencedPacket();
    }
    return any;
}
