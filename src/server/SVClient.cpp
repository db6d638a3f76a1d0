#include "server/SVClient.h"

bool CSVClient::Init(SDLNet_SocketSet socketSet, UDPsocket socket, uint32_t host, uint16_t port,
                     bool udp)
{
    Close();
    address.host = host;
    address.port = port;
    const bool set =
        udp ? channel.Setup(socketSet, socket, address, NET_CHANNEL_SERVER, false)
            : channel.Setup(nullptr, nullptr, address, NET_CHANNEL_SLOT_LOOPBACK, true);
    if (!set)
        return false;
    lastReceiveTime = 0.0f;
    connectTime = 0.0f;
    challenge = 0;
    clientId = 0;
    acknowledgedFrame = -1;
    destroyedPending.clear();
    return scriptIn.Alloc(NET_PACKET_SIZE) && scriptOut.Alloc(NET_PACKET_SIZE);
}

void CSVClient::Close()
{
    channel.Close();
    scriptIn.Free();
    scriptOut.Free();
    state = STATE_ZOMBIE;
}
