// links: tnh_network
// The channel's cost over a real socket beside raw sendto/recvfrom of the same payloads
// (both on 127.0.0.1, packets a second), and what loss costs the reliable stream:
// datagrams per delivered message over the seeded link, loss-free and at 10% loss.
#include "../tests/network/LossyLink.h"

#include "network/NetworkChannel.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

constexpr int PAYLOAD = 200;
// Spins on a datagram that has not arrived yet before it counts as lost.
constexpr int RECEIVE_TRIES = 10000;

static void BM_ChannelUdp(benchmark::State& state)
{
    if (SDLNet_Init() == -1)
    {
        state.SkipWithError("SDLNet_Init failed");
        return;
    }
    UDPsocket sockets[2];
    SDLNet_SocketSet sets[2];
    IPaddress addresses[2];
    for (int i = 0; i < 2; ++i)
    {
        sockets[i] = SDLNet_UDP_Open(0);
        sets[i] = SDLNet_AllocSocketSet(1);
        SDLNet_UDP_AddSocket(sets[i], sockets[i]);
        SDLNet_ResolveHost(&addresses[i], "127.0.0.1",
                           SDL_SwapBE16(SDLNet_UDP_GetPeerAddress(sockets[i], -1)->port));
    }
    SDLNet_UDP_Bind(sockets[0], 1, &addresses[1]);
    NetChannel sender, receiver;
    sender.Setup(sets[0], sockets[0], addresses[1], NET_CHANNEL_CLIENT, false);
    receiver.Setup(sets[1], sockets[1], addresses[0], NET_CHANNEL_SERVER, false);

    NetworkMessage payload, in;
    payload.Alloc(NET_PACKET_SIZE);
    in.Alloc(NET_PACKET_SIZE);
    for (int i = 0; i < PAYLOAD; ++i)
        payload.WriteByte(i);
    int64_t delivered = 0, lost = 0;
    float now = 0.0f;
    for (auto _ : state)
    {
        now += 0.001f;
        sender.AddUnreliable(&payload);
        sender.SendPacket(now);
        IPaddress from;
        int tries = 0;
        while (!receiver.GetPacket(&in, &from) && ++tries < RECEIVE_TRIES)
        {
        }
        if (tries < RECEIVE_TRIES && receiver.Process(in, now))
            ++delivered;
        else
            ++lost;
    }
    state.counters["packets_per_second"] =
        benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
    state.counters["lost"] = static_cast<double>(lost);
    sender.Close();
    receiver.Close();
    for (int i = 0; i < 2; ++i)
    {
        SDLNet_FreeSocketSet(sets[i]);
        SDLNet_UDP_Close(sockets[i]);
    }
    SDLNet_Quit();
}
BENCHMARK(BM_ChannelUdp);

static int OpenLocalSocket(sockaddr_in& address)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return fd;
}

static void BM_RawUdp(benchmark::State& state)
{
    sockaddr_in addresses[2];
    const int fds[2] = {OpenLocalSocket(addresses[0]), OpenLocalSocket(addresses[1])};
    uint8_t payload[PAYLOAD], in[NET_PACKET_SIZE];
    for (int i = 0; i < PAYLOAD; ++i)
        payload[i] = static_cast<uint8_t>(i);
    int64_t delivered = 0, lost = 0;
    for (auto _ : state)
    {
        sendto(fds[0], payload, PAYLOAD, 0, reinterpret_cast<sockaddr*>(&addresses[1]),
               sizeof addresses[1]);
        sockaddr_in from;
        socklen_t length = sizeof from;
        int tries = 0;
        while (recvfrom(fds[1], in, sizeof in, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                        &length) < 0 &&
               ++tries < RECEIVE_TRIES)
        {
            length = sizeof from;
        }
        if (tries < RECEIVE_TRIES)
            ++delivered;
        else
            ++lost;
    }
    state.counters["packets_per_second"] =
        benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
    state.counters["lost"] = static_cast<double>(lost);
    close(fds[0]);
    close(fds[1]);
}
BENCHMARK(BM_RawUdp);

// 1,000 reliable messages of 1,000 bytes from one end to the other at 100 frames a
// second, 30 ms each way; the other end only answers.
static void BM_ChannelLossy(benchmark::State& state)
{
    constexpr int MESSAGES = 1000, SIZE = 1000;
    const double loss = state.range(0) / 100.0;
    double datagrams = 0, senderDatagrams = 0, seconds = 0;
    int runs = 0;
    for (auto _ : state)
    {
        LossyLink link({0.03, 0.0, loss, 0.0, 0.0, 12345u + static_cast<uint32_t>(runs)});
        NetChannel ends[2];
        IPaddress remote = {0x0100007F, 0};
        ends[0].Setup(nullptr, nullptr, remote, NET_CHANNEL_CLIENT, true);
        ends[1].Setup(nullptr, nullptr, remote, NET_CHANNEL_SERVER, true);
        NetworkMessage msg, in;
        msg.Alloc(NET_PACKET_SIZE);
        in.Alloc(NET_PACKET_SIZE);
        for (int i = 0; i < SIZE; ++i)
            msg.WriteByte(i);
        int queued = 0, received = 0;
        int step = 0;
        for (; step < 1000000 && (received < MESSAGES || ends[0].GetInFlightLength() > 0); ++step)
        {
            const double now = step * 0.01;
            for (int side = 0; side < 2; ++side)
            {
                for (const std::vector<uint8_t>& bytes : link.Arrivals(side, now))
                {
                    in.Clear();
                    in.WriteData(bytes.data(), static_cast<int>(bytes.size()));
                    if (ends[side].Process(in, static_cast<float>(now)) && side == 1)
                        received += in.GetRemaining() / SIZE;
                }
                while (side == 0 && queued < MESSAGES && ends[0].AddReliable(&msg))
                    ++queued;
                ends[side].SendPacket(static_cast<float>(now));
                link.Carry(ends[side], side, now);
            }
        }
        if (received != MESSAGES)
            state.SkipWithError("not every message arrived exactly once");
        datagrams += link.sent[0] + link.sent[1];
        senderDatagrams += link.sent[0];
        seconds += step * 0.01;
        ++runs;
    }
    state.counters["datagrams_per_message"] = datagrams / runs / MESSAGES;
    state.counters["sender_datagrams_per_message"] = senderDatagrams / runs / MESSAGES;
    state.counters["link_seconds"] = seconds / runs;
}
BENCHMARK(BM_ChannelLossy)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
