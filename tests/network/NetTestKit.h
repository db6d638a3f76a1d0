// What the network tests share: the common systems, captured console and log, a started
// network subsystem, and hand transfer of packets between two loopback channels (each
// keeps its last built packet in its packet message until it is taken).
#pragma once

#include "CaptureConsole.h"
#include "CoreSystems.h"

#include "common/VarSystem.h"
#include "network/NetworkChannel.h"
#include "network/NetworkSubsystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class NetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(network.Init());
        g_NetworkSubsystem = &network;
    }
    void TearDown() override
    {
        g_NetworkSubsystem = nullptr;
        network.Shutdown();
        varSystem().ReleaseOwner(&network);
    }
    CVarSystem& varSystem() { return core.varSystem; }
    void Set(const char* name, const char* value) { core.varSystem.SetVar(name, value); }
    // Everything printed to the console since the last call.
    std::string TakeConsole()
    {
        std::string text = console.text;
        console.text.clear();
        return text;
    }

    CoreSystems core;
    CaptureConsole console;
    CaptureLog log;
    CNetworkSubsystem network;
};

inline IPaddress LocalAddress(uint16_t port)
{
    IPaddress address;
    SDLNet_ResolveHost(&address, "127.0.0.1", port);
    return address;
}

// Sets a loopback channel up with the given channel number.
inline void SetupLoopback(NetChannel& channel, int number, uint16_t port = 29200)
{
    ASSERT_TRUE(channel.Setup(nullptr, nullptr, LocalAddress(port), number, true));
}

inline std::vector<uint8_t> Bytes(const NetworkMessage& msg)
{
    if (msg.GetLength() <= 0)
        return {};
    return std::vector<uint8_t>(msg.GetData(), msg.GetData() + msg.GetLength());
}

inline void Fill(NetworkMessage& msg, const std::vector<uint8_t>& bytes)
{
    if (msg.GetLength() < 0)
        msg.Alloc(NET_PACKET_SIZE);
    msg.Clear();
    msg.WriteData(bytes.data(), static_cast<int>(bytes.size()));
}

// A message of n bytes, each `value`.
inline void FillN(NetworkMessage& msg, int n, uint8_t value)
{
    Fill(msg, std::vector<uint8_t>(n, value));
}

// The packet the channel built last, taken as a loopback peer takes it (empty when none).
inline std::vector<uint8_t> Take(NetChannel& from)
{
    std::vector<uint8_t> bytes = Bytes(from.GetPacketMessage());
    from.GetPacketMessage().Clear();
    return bytes;
}

inline uint32_t Word(const std::vector<uint8_t>& bytes, int at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

inline bool CarriesReliable(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= 8 && (Word(bytes, 0) & 0x80000000u) != 0;
}

// Hands the bytes to the channel's Process as a received packet; the message is left at
// the first game message.
inline bool Deliver(NetChannel& to, const std::vector<uint8_t>& bytes, float time,
                    NetworkMessage& msg)
{
    Fill(msg, bytes);
    return to.Process(msg, time);
}

inline bool Deliver(NetChannel& to, const std::vector<uint8_t>& bytes, float time)
{
    NetworkMessage msg;
    return Deliver(to, bytes, time, msg);
}

// A sequenced packet header followed by the payload.
inline std::vector<uint8_t> Header(uint32_t sequenceWord, uint32_t ackWord,
                                   const std::vector<uint8_t>& payload = {})
{
    std::vector<uint8_t> bytes;
    for (uint32_t word : {sequenceWord, ackWord})
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}
