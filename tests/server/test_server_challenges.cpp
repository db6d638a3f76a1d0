// The server's answers to out-of-band requests: the challenge table (one entry per host,
// the oldest giving way) and the challenge check of a connect, over the loopback with
// chosen senders and over a real UDP socket on 127.0.0.1.
#include "CaptureConsole.h"
#include "RunTree.h"
#include "CoreSystems.h"

#include "network/NetProtocol.h"
#include "network/NetworkSubsystem.h"
#include "server/Server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A server whose read message and sender a test fills, as a read pass would.
class FedServer : public CServer
{
public:
    void Feed(uint32_t host, uint16_t port, const std::vector<uint8_t>& bytes)
    {
        in.Clear();
        in.WriteData(bytes.data(), int(bytes.size()));
        in.BeginReading();
        senderAddress.host = host;
        senderAddress.port = port;
        channel.GetPacketMessage().Clear();
        if (in.ReadLong() == NET_OUT_OF_BAND_MARK)
            ConnectionlessPacket();
    }
    // The loopback channel leaves the reply in its packet message.
    std::vector<uint8_t> Reply()
    {
        NetworkMessage& packet = channel.GetPacketMessage();
        if (packet.GetLength() <= 0)
            return {};
        return std::vector<uint8_t>(packet.GetData(), packet.GetData() + packet.GetLength());
    }
};

std::vector<uint8_t> Request(int op, const std::vector<uint8_t>& rest = {})
{
    std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF, uint8_t(op)};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

std::vector<uint8_t> Long(int32_t value)
{
    const uint32_t v = uint32_t(value);
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// The challenge of a reply; -1 when the reply is no challenge.
int32_t ChallengeOf(const std::vector<uint8_t>& reply)
{
    if (reply.size() != 9 || reply[4] != OOB_CHALLENGE)
        return -1;
    return int32_t(reply[5] | reply[6] << 8 | reply[7] << 16 | uint32_t(reply[8]) << 24);
}

// The text of an out-of-band print with flags 0; "?" for anything else.
std::string PrintOf(const std::vector<uint8_t>& reply)
{
    if (reply.size() < 10 || reply[4] != OOB_PRINT ||
        std::vector<uint8_t>(reply.begin() + 5, reply.begin() + 9) != Long(0))
        return "?";
    return std::string(reply.begin() + 9, reply.end() - 1);
}

uint32_t Host(int last) // 127.0.x.y in network order
{
    return SDL_SwapBE32(0x7F000000u | uint32_t(last));
}

class ServerChallenges : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.Init()); }
    void TearDown() override
    {
        server.Shutdown();
        core.varSystem.ReleaseOwner(&server);
    }
    CoreSystems core;
    CaptureConsole console;
    FedServer server;
};

} // namespace

TEST_F(ServerChallenges, AHostKeepsItsChallengeFromAnyPortAndChallengesHave31Bits)
{
    std::vector<int32_t> seen;
    for (int host = 1; host <= 8; ++host)
    {
        server.Feed(Host(host), 5000, Request(OOB_CHALLENGE));
        const int32_t challenge = ChallengeOf(server.Reply());
        ASSERT_GE(challenge, 0);
        seen.push_back(challenge);
        server.Tick(0.5f);
        server.Feed(Host(host), 6000, Request(OOB_CHALLENGE));
        EXPECT_EQ(challenge, ChallengeOf(server.Reply()));
    }
    // Eight draws of 31 bits: equal ones would mean a generator of a few bits.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen.end(), std::adjacent_find(seen.begin(), seen.end()));
    int entries = 0;
    for (int i = 0; i < CServer::MAX_CHALLENGES; ++i)
        entries += server.GetChallengeEntry(i).host != 0;
    EXPECT_EQ(8, entries);
}

struct ConnectCase
{
    const char* what;
    bool asked;
    int challengeDelta; // added to the right challenge
    bool truncated;     // the connect carries no challenge at all
    const char* reply;
};

TEST_F(ServerChallenges, AConnectIsCheckedAgainstTheHostsChallenge)
{
    const ConnectCase cases[] = {
        {"never asked", false, 0, false, "No challenge for this address.\n"},
        {"wrong challenge", true, 1, false, "Bad challenge.\n"},
        {"no challenge bytes", true, 0, true, "Bad challenge.\n"},
        // No game is prepared, so there is no slot to take.
        {"right challenge", true, 0, false, "Server is full.\n"},
    };
    int host = 10;
    for (const ConnectCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        ++host;
        int32_t challenge = 0;
        if (c.asked)
        {
            server.Feed(Host(host), 7000, Request(OOB_CHALLENGE));
            challenge = ChallengeOf(server.Reply());
            ASSERT_GE(challenge, 0);
        }
        std::vector<uint8_t> data;
        if (!c.truncated)
            data = Long(int32_t(uint32_t(challenge) + uint32_t(c.challengeDelta)));
        data.push_back('x'); // connect data for the script
        data.push_back(0);
        server.Feed(Host(host), 7001, Request(OOB_CONNECT, data));
        EXPECT_EQ(c.reply, PrintOf(server.Reply()));
    }
}

// The 1025th host takes the entry of the oldest issue; every other host keeps its own.
TEST_F(ServerChallenges, TheHostAfterAFullTableReplacesTheOldestEntry)
{
    std::vector<int32_t> challenges(CServer::MAX_CHALLENGES + 2);
    // Host k asks at time k, so host 1 holds the oldest entry.
    for (int k = 1; k <= CServer::MAX_CHALLENGES + 1; ++k)
    {
        server.Tick(1.0f);
        server.Feed(Host(k), 9000, Request(OOB_CHALLENGE));
        challenges[k] = ChallengeOf(server.Reply());
        ASSERT_GE(challenges[k], 0) << k;
    }
    const auto connect = [&](int k)
    {
        server.Feed(Host(k), 9000, Request(OOB_CONNECT, Long(challenges[k])));
        return PrintOf(server.Reply());
    };
    EXPECT_EQ("No challenge for this address.\n", connect(1));
    for (int k : {2, 3, 512, CServer::MAX_CHALLENGES, CServer::MAX_CHALLENGES + 1})
        EXPECT_EQ("Server is full.\n", connect(k)) << k;
}

// Other out-of-band bytes get no reply, and nothing else of the table changes.
TEST_F(ServerChallenges, UnknownOrEmptyRequestsGetNoReply)
{
    const std::vector<std::vector<uint8_t>> requests = {
        {0xFF, 0xFF, 0xFF, 0xFF},
        Request(OOB_PRINT, Long(0)),
        Request(0),
        Request(200, std::vector<uint8_t>(1000, 0x41)),
    };
    for (const auto& request : requests)
    {
        server.Feed(Host(40), 1234, request);
        EXPECT_TRUE(server.Reply().empty());
    }
    for (int i = 0; i < CServer::MAX_CHALLENGES; ++i)
        EXPECT_EQ(0u, server.GetChallengeEntry(i).host);
}

// Over UDP: each request gets exactly one datagram back, on the sender's port, and junk
// none.
TEST(ServerChallengesUdp, EveryRequestGetsOneAnswerOnItsPort)
{
    CoreSystems core;
    CaptureConsole console;
    CNetworkSubsystem network;
    ASSERT_TRUE(network.Init());
    core.varSystem.CreateVar("engine", "dedicated", 0, nullptr);
    const uint16_t port = uint16_t(FreeUdpPort());
    ASSERT_NE(0, port);
    core.varSystem.CreateVar("sv_port", "29200", 2, nullptr);
    core.varSystem.ForceSetVar("sv_port", std::to_string(port).c_str());
    {
        CServer server;
        ASSERT_TRUE(server.Init());
        UDPsocket client = SDLNet_UDP_Open(0);
        ASSERT_NE(nullptr, client);
        UDPpacket* packet = SDLNet_AllocPacket(NET_PACKET_SIZE);
        IPaddress to;
        SDLNet_ResolveHost(&to, "127.0.0.1", port);

        // Sends, lets the server read, and collects what comes back; bounded.
        const auto exchange = [&](const std::vector<uint8_t>& bytes)
        {
            std::copy(bytes.begin(), bytes.end(), packet->data);
            packet->len = int(bytes.size());
            packet->address = to;
            EXPECT_EQ(1, SDLNet_UDP_Send(client, -1, packet));
            bool read = false;
            for (int i = 0; i < 200 && !read; ++i)
            {
                read = server.ReadPackets();
                if (!read)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_TRUE(read);
            std::vector<std::vector<uint8_t>> replies;
            for (int i = 0; i < 20; ++i)
            {
                while (SDLNet_UDP_Recv(client, packet) == 1)
                    replies.emplace_back(packet->data, packet->data + packet->len);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return replies;
        };

        auto replies = exchange(Request(OOB_CONNECT, Long(5)));
        ASSERT_EQ(1u, replies.size());
        EXPECT_EQ("No challenge for this address.\n", PrintOf(replies[0]));
        replies = exchange(Request(OOB_CHALLENGE));
        ASSERT_EQ(1u, replies.size());
        const int32_t challenge = ChallengeOf(replies[0]);
        ASSERT_GE(challenge, 0);
        replies = exchange(Request(OOB_CONNECT, Long(challenge ^ 1)));
        ASSERT_EQ(1u, replies.size());
        EXPECT_EQ("Bad challenge.\n", PrintOf(replies[0]));
        replies = exchange({0xFF, 0xFF, 0xFF, 0xFF, 0x13, 0x37});
        EXPECT_TRUE(replies.empty());
        replies = exchange({1, 0, 0, 0, 0, 0, 0, 0, 0});
        EXPECT_TRUE(replies.empty());

        SDLNet_FreePacket(packet);
        SDLNet_UDP_Close(client);
        server.Shutdown();
        core.varSystem.ReleaseOwner(&server);
    }
    network.Shutdown();
    core.varSystem.ReleaseOwner(&network);
}
