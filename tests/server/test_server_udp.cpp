// A client over a real UDP socket on 127.0.0.1 goes all the way in: challenge, connect,
// server data (whose first packet is lost), precache, begin, and a move that reaches the
// game script; a second client finds the server full.
#include "RunTree.h"
#include "ServerGameFixture.h"
#include "UdpTestClient.h"

#include "network/NetProtocol.h"
#include "server/SVClient.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{

class ServerUdp : public ServerGame
{
protected:
    void SetUp() override
    {
        ServerGame::SetUp();
        port = uint16_t(FreeUdpPort());
        ASSERT_NE(0, port);
        Set("sv_port", std::to_string(port).c_str());
        ASSERT_TRUE(server.CreateMultiplayerServer());
        ASSERT_FALSE(server.IsLocalStateShared());
        Run("map room");
        TakeCalls();
    }
    // The server's read pass, after the datagrams have had time to arrive.
    void ServerRead()
    {
        for (int i = 0; i < 50 && !server.ReadPackets(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // What the send pass does: every active slot channel sends.
    void ServerSend()
    {
        for (int i = 0; i < server.GetClientCount(); ++i)
            if (server.GetClient(i)->channel.IsActive())
                server.GetClient(i)->channel.SendPacket(server.RunningTime());
    }

    uint16_t port = 0;
};

} // namespace

TEST_F(ServerUdp, AClientCompletesTheHandshakeDespiteALostPacketAndItsMovesReachTheScript)
{
    UdpClient client(port);
    client.SendOutOfBand(Bytes({OOB_CHALLENGE}));
    ServerRead();
    auto replies = client.ReceiveRaw();
    ASSERT_EQ(1u, replies.size());
    ASSERT_EQ(9u, replies[0].size());
    ASSERT_EQ(OOB_CHALLENGE, replies[0][4]);
    const std::vector<uint8_t> challenge(replies[0].begin() + 5, replies[0].end());

    client.SendOutOfBand(Bytes({OOB_CONNECT}) + challenge + Long(77));
    ServerRead();
    replies = client.ReceiveRaw();
    ASSERT_EQ(1u, replies.size());
    EXPECT_EQ(Bytes({0xFF, 0xFF, 0xFF, 0xFF, OOB_CONNECT}), replies[0]);
    EXPECT_EQ("connect 1 left 4", TakeCalls());

    // New client; the server's answer is lost on the way.
    client.out.Clear();
    client.out.WriteByte(CLC_NEWCLIENT);
    client.channel.AddReliable(&client.out);
    float time = 0.0f;
    client.channel.SendPacket(time);
    ServerRead();
    ServerSend();
    ASSERT_EQ(1u, client.ReceiveRaw().size()) << "the lost packet";
    // Both ends go on sending; the block comes again and is parsed once.
    std::vector<uint8_t> messages;
    for (int round = 0; round < 20 && messages.empty(); ++round)
    {
        time += 0.2f;
        server.Tick(0.2f);
        client.channel.SendPacket(time);
        ServerRead();
        ServerSend();
        messages = Accept(client, time);
    }
    ASSERT_FALSE(messages.empty());
    ASSERT_EQ(SVC_SERVERDATA, messages[0]);
    EXPECT_EQ(server.GetLevelId(), LongAt(messages, 1));

    // Precache: the room has no entities, so 8 comes at once; then begin.
    const auto exchange = [&](const std::vector<uint8_t>& message)
    {
        client.out.Clear();
        client.out.WriteData(message.data(), int(message.size()));
        client.channel.AddReliable(&client.out);
        std::vector<uint8_t> got;
        for (int round = 0; round < 20 && got.empty(); ++round)
        {
            time += 0.2f;
            server.Tick(0.2f);
            client.channel.SendPacket(time);
            ServerRead();
            ServerSend();
            got = Accept(client, time);
        }
        return got;
    };
    EXPECT_EQ(Bytes({SVC_BEGINPLAY}), exchange(Bytes({CLC_PRECACHE}) + Long(server.GetLevelId())));
    exchange(Bytes({CLC_BEGIN}) + Long(server.GetLevelId()));
    // Each frame made fetches the game's state; only the begin is of interest here.
    const auto takeCallsButStates = [&]
    {
        std::string kept;
        const std::string calls = TakeCalls();
        size_t at = 0;
        while (at < calls.size())
        {
            size_t end = calls.find("; ", at);
            if (end == std::string::npos)
                end = calls.size();
            const std::string call = calls.substr(at, end - at);
            if (call.rfind("state ", 0) != 0)
                kept += (kept.empty() ? "" : "; ") + call;
            at = end + 2;
        }
        return kept;
    };
    EXPECT_EQ("begin 1", takeCallsButStates());
    ASSERT_EQ(CSVClient::STATE_SPAWNED, server.GetClient(0)->state);

    client.out.Clear();
    const std::vector<uint8_t> move = Bytes({CLC_MOVE}) + Long(3) + Float(0.05f) + Long(42);
    client.out.WriteData(move.data(), int(move.size()));
    client.channel.AddUnreliable(&client.out);
    client.channel.SendPacket(time);
    ServerRead();
    EXPECT_EQ("move 1 0.05 42", TakeCalls());
    EXPECT_EQ(3, server.GetClient(0)->acknowledgedFrame);

    // Frames: one per tick at sv_fps 20 with 0.05 s ticks, each first in its packet and
    // coded against the frame the client acknowledged in its last move; an
    // acknowledgement 16 or more frames behind, or ahead of the counter, has no base.
    struct Frame
    {
        int32_t number = -2, base = -2;
    };
    const auto frameAfterMove = [&](int32_t acknowledged)
    {
        client.out.Clear();
        const std::vector<uint8_t> ack =
            Bytes({CLC_MOVE}) + Long(acknowledged) + Float(0.05f) + Long(42);
        client.out.WriteData(ack.data(), int(ack.size()));
        client.channel.AddUnreliable(&client.out);
        client.channel.SendPacket(time);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        time += 0.05f;
        server.Tick(0.05f);
        Frame frame;
        const std::vector<uint8_t> got = Accept(client, time);
        if (got.size() >= 9 && got[0] == SVC_FRAME)
            frame = {LongAt(got, 1), LongAt(got, 5)};
        return frame;
    };
    Frame first = frameAfterMove(0);
    ASSERT_GT(first.number, 0);
    EXPECT_EQ(-1, first.base) << "nothing acknowledged";
    Frame next = frameAfterMove(first.number);
    EXPECT_EQ(first.number + 1, next.number) << "one frame a tick at 20 a second";
    EXPECT_EQ(first.number, next.base);
    for (int i = 0; i < 16; ++i)
        next = frameAfterMove(next.number);
    EXPECT_EQ(next.number - 1, next.base);
    // The frame made after the move is counter + 1.
    const int32_t counter = next.number;
    EXPECT_EQ(counter - 14, frameAfterMove(counter - 14).base) << "15 behind is a base";
    EXPECT_EQ(-1, frameAfterMove(counter - 14).base) << "now 16 behind";
    EXPECT_EQ(-1, frameAfterMove(counter + 100).base) << "ahead of the counter";
    TakeCalls();

    // Another client finds the only slot taken: one answer, an out-of-band print.
    UdpClient second(port);
    second.SendOutOfBand(Bytes({OOB_CHALLENGE}));
    ServerRead();
    replies = second.ReceiveRaw();
    ASSERT_EQ(1u, replies.size());
    second.SendOutOfBand(Bytes({OOB_CONNECT}) +
                         std::vector<uint8_t>(replies[0].begin() + 5, replies[0].end()));
    ServerRead();
    replies = second.ReceiveRaw();
    ASSERT_EQ(1u, replies.size());
    EXPECT_EQ(Bytes({0xFF, 0xFF, 0xFF, 0xFF, OOB_PRINT}) + Long(0) +
                  Bytes({'S', 'e', 'r', 'v', 'e', 'r', ' ', 'i', 's', ' ', 'f', 'u', 'l', 'l', '.',
                         '\n', 0}),
              replies[0]);
}
