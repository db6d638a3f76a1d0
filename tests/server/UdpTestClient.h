// A game client's end over a real UDP socket on 127.0.0.1, for tests that talk to a
// server (in the test process or a running program): its socket with channel 1 bound to
// the server, its NetChannel, and reading what the server sends.
#pragma once

#include "network/NetworkChannel.h"
#include "network/NetworkMessage.h"

#include <SDL/SDL_net.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

inline int32_t LongAt(const std::vector<uint8_t>& bytes, size_t at)
{
    return int32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                   uint32_t(bytes[at + 3]) << 24);
}

struct UdpClient
{
    UDPsocket socket = nullptr;
    SDLNet_SocketSet set = nullptr;
    IPaddress server;
    NetChannel channel;
    NetworkMessage in, out;
    UDPpacket* raw = nullptr;

    explicit UdpClient(uint16_t port)
    {
        socket = SDLNet_UDP_Open(0);
        set = SDLNet_AllocSocketSet(1);
        SDLNet_UDP_AddSocket(set, socket);
        SDLNet_ResolveHost(&server, "127.0.0.1", port);
        SDLNet_UDP_Bind(socket, 1, &server);
        channel.Setup(set, socket, server, NET_CHANNEL_CLIENT, false);
        in.Alloc(NET_PACKET_SIZE);
        out.Alloc(NET_PACKET_SIZE);
        raw = SDLNet_AllocPacket(NET_PACKET_SIZE);
    }
    ~UdpClient()
    {
        channel.Close();
        SDLNet_FreePacket(raw);
        SDLNet_FreeSocketSet(set);
        SDLNet_UDP_Close(socket);
    }
    UdpClient(const UdpClient&) = delete;
    UdpClient& operator=(const UdpClient&) = delete;

    void SendOutOfBand(const std::vector<uint8_t>& message)
    {
        out.Clear();
        out.WriteData(message.data(), int(message.size()));
        channel.SendOutOfBandToRemote(&out);
    }
    // Every datagram waiting, raw; waits at most about `waitMs` for the first.
    std::vector<std::vector<uint8_t>> ReceiveRaw(int waitMs = 50)
    {
        std::vector<std::vector<uint8_t>> got;
        for (int i = 0; i < waitMs && got.empty(); ++i)
        {
            while (SDLNet_UDP_Recv(socket, raw) == 1)
                got.emplace_back(raw->data, raw->data + raw->len);
            if (got.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return got;
    }
};

// The game messages of each sequenced packet the client accepts, a packet's after
// another's. Out-of-band packets are not the channel's: they are passed over.
inline std::vector<std::vector<uint8_t>> AcceptPackets(UdpClient& client, float time,
                                                       int waitMs = 50)
{
    std::vector<std::vector<uint8_t>> packets;
    for (const std::vector<uint8_t>& bytes : client.ReceiveRaw(waitMs))
    {
        if (bytes.size() >= 4 && LongAt(bytes, 0) == -1)
            continue;
        client.in.Clear();
        client.in.WriteData(bytes.data(), int(bytes.size()));
        client.in.BeginReading();
        if (client.channel.Process(client.in, time))
            packets.emplace_back(bytes.begin() + client.in.GetReadPos(), bytes.end());
    }
    return packets;
}

// The game messages of the sequenced packets the client accepts, back to back.
inline std::vector<uint8_t> Accept(UdpClient& client, float time, int waitMs = 50)
{
    std::vector<uint8_t> messages;
    for (const std::vector<uint8_t>& packet : AcceptPackets(client, time, waitMs))
        messages.insert(messages.end(), packet.begin(), packet.end());
    return messages;
}
