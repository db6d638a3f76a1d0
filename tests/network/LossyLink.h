// A seeded in-process link between two loopback channels, with delay, jitter, loss,
// duplication and reordering. Each side's last built packet is taken from its packet
// message (as the loopback peer would) and put on the wire; it arrives at the other end
// after its delay, or never. The same seed gives the same run. Header only, so that the
// benchmarks drive the same link.
#pragma once

#include "network/NetworkChannel.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class LossyLink
{
public:
    struct Settings
    {
        double delay = 0.03;    // seconds, each way
        double jitter = 0.0;    // up to this much more, uniformly
        double loss = 0.0;      // chance that a datagram is dropped
        double duplicate = 0.0; // chance that it arrives twice
        double reorder = 0.0;   // chance that it is held back by three delays
        uint32_t seed = 1;
    };

    explicit LossyLink(const Settings& s) : settings(s), state(s.seed ? s.seed : 1) {}

    // Takes what `from` built (if anything) and puts it on the wire toward the other end
    // (side 0 sends toward side 1 and back).
    void Carry(NetChannel& from, int side, double now)
    {
        NetworkMessage& packet = from.GetPacketMessage();
        if (packet.GetLength() <= 0)
            return;
        std::vector<uint8_t> bytes(packet.GetData(), packet.GetData() + packet.GetLength());
        packet.Clear();
        ++sent[side];
        if (Chance(settings.loss))
        {
            ++lost[side];
            return;
        }
        Queue(bytes, side, now);
        if (Chance(settings.duplicate))
            Queue(bytes, side, now);
    }

    // The datagrams for `side` that have arrived by `now`, in arrival order.
    std::vector<std::vector<uint8_t>> Arrivals(int side, double now)
    {
        std::vector<Datagram>& queue = wire[1 - side];
        std::stable_sort(queue.begin(), queue.end(),
                         [](const Datagram& a, const Datagram& b) { return a.due < b.due; });
        std::vector<std::vector<uint8_t>> arrived;
        size_t n = 0;
        while (n < queue.size() && queue[n].due <= now)
            arrived.push_back(std::move(queue[n++].bytes));
        queue.erase(queue.begin(), queue.begin() + n);
        return arrived;
    }

    bool Empty() const { return wire[0].empty() && wire[1].empty(); }

    // Datagrams put on the wire and dropped, per sending side.
    int sent[2] = {0, 0};
    int lost[2] = {0, 0};

private:
    struct Datagram
    {
        std::vector<uint8_t> bytes;
        double due;
    };

    void Queue(const std::vector<uint8_t>& bytes, int side, double now)
    {
        double due = now + settings.delay + settings.jitter * Uniform();
        if (Chance(settings.reorder))
            due += 3 * settings.delay;
        wire[side].push_back({bytes, due});
    }

    // xorshift32: the same sequence on every machine.
    double Uniform()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (state >> 8) / double(1u << 24);
    }
    bool Chance(double p) { return p > 0.0 && Uniform() < p; }

    Settings settings;
    uint32_t state;
    std::vector<Datagram> wire[2];
};
