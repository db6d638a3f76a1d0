// What a server may send that the client must not trust: messages cut short, unknown
// opcodes, counts and lengths out of range, ids outside the entity table, sub-records
// out of order and map names that leave the maps folder. Each is the protocol error
// (the connection closes) or a message passed over, never a read outside the packet.
#include "ClientFixture.h"

#include "network/NetProtocol.h"

namespace
{

// A message the client understood and one it passed over both count as KEPT; the recorded script
// calls tell the two apart.
enum Outcome
{
    // The parse goes on; the connection stays.
    KEPT,
    // The protocol error: the client is disconnected.
    DROPPED,
};

// One server message and what must follow from it. For a DROPPED case the calls leave out the
// final shutdown, which the loop checks and strips before it compares.
struct Case
{
    const char* name;
    std::vector<uint8_t> bytes;
    Outcome outcome;
    // The script calls the message made.
    const char* calls;
};

// Builds a frame that is well formed up to and including its game state. Cases append the part
// that goes wrong, so each of them expects the "game" call to have been made before the drop.
std::vector<uint8_t> FrameHead(int number)
{
    return Bytes({SVC_FRAME}) + Long(number) + Long(-1) + Bytes({SVC_GAMESTATE, 0});
}

} // namespace

// Sends each message to a client with a game in play, then checks the script calls, the console
// and the connection state. The clean-up at the end of each round lets the next case start from an
// open channel, whether the last one was kept or dropped.
TEST_F(ClientGame, BadServerMessagesAreDroppedOrPassedOver)
{
    // The limits come in pairs: id 8000 is created, 8001 is a drop. A count is checked before its
    // ids are used: three promised and two sent destroys nothing. The ids themselves are checked
    // one at a time, so with 4 and then 0 entity 4 is already destroyed when the 0 ends the
    // connection. Not every short message is a drop: a cut game message, effect or frame header is
    // passed over without a call.
    const Case cases[] = {
        {"unknown opcodes", Bytes({0, 2, 3, 4, 13, 14, 15, 16, 20, 200, 255}), KEPT, ""},
        {"create cut in its id", Bytes({SVC_CREATEENTITY, 1, 0}), DROPPED, ""},
        {"create id 0", Bytes({SVC_CREATEENTITY}) + Long(0) + Text("a") + Bytes({0}), DROPPED, ""},
        {"create id -1", Bytes({SVC_CREATEENTITY}) + Long(-1) + Text("a") + Bytes({0}), DROPPED,
         ""},
        {"create id 8001", Bytes({SVC_CREATEENTITY}) + Long(8001) + Text("a") + Bytes({0}), DROPPED,
         ""},
        {"create id 8000", Bytes({SVC_CREATEENTITY}) + Long(8000) + Text("a") + Bytes({0}), KEPT,
         "create 8000 a; entity 8000"},
        {"create without class", Bytes({SVC_CREATEENTITY}) + Long(5), DROPPED, ""},
        {"destroy count -1", Bytes({SVC_DESTROYENTITIES}) + Short(-1), KEPT, ""},
        {"destroy count 0", Bytes({SVC_DESTROYENTITIES}) + Short(0), KEPT, ""},
        {"destroy count past the packet",
         Bytes({SVC_DESTROYENTITIES}) + Short(3) + Long(5) + Long(6), DROPPED, ""},
        {"destroy count cut", Bytes({SVC_DESTROYENTITIES, 1}), DROPPED, ""},
        {"destroy id 0", Bytes({SVC_DESTROYENTITIES}) + Short(2) + Long(4) + Long(0), DROPPED,
         "destroy 4"},
        {"destroy id 8001", Bytes({SVC_DESTROYENTITIES}) + Short(1) + Long(8001), DROPPED, ""},
        {"recycle id -1", Bytes({SVC_RECYCLEENTITY}) + Long(-1), DROPPED, ""},
        {"recycle cut", Bytes({SVC_RECYCLEENTITY, 9}), DROPPED, ""},
        {"script data length -1", Bytes({SVC_SCRIPTDATA}) + Short(-1), DROPPED, ""},
        {"script data length past the packet", Bytes({SVC_SCRIPTDATA}) + Short(3) + Bytes({1, 2}),
         DROPPED, ""},
        {"script data length 0", Bytes({SVC_SCRIPTDATA}) + Short(0), KEPT, "script 0 -1"},
        {"script data length cut", Bytes({SVC_SCRIPTDATA, 1}), DROPPED, ""},
        {"game message cut", Bytes({SVC_GAMEMESSAGE}) + Text("hi"), KEPT, ""},
        {"effect cut", Bytes({SVC_SPAWNEFFECT, 1}) + Float(1), KEPT, ""},
        {"frame header cut", Bytes({SVC_FRAME}) + Long(3), KEPT, ""},
        {"frame without its game state", Bytes({SVC_FRAME}) + Long(3) + Long(-1) + Bytes({15}),
         DROPPED, ""},
        {"frame without its player state", FrameHead(3) + Bytes({SVC_ENTITYSTATE}), DROPPED,
         "game"},
        {"entity record out of order", FrameHead(3) + Bytes({SVC_PLAYERSTATE, 0, SVC_GAMESTATE}),
         DROPPED, "game; playerstate"},
        {"entity id 0", FrameHead(3) + Bytes({SVC_PLAYERSTATE, 0, SVC_ENTITYSTATE}) + Short(0),
         DROPPED, "game; playerstate"},
        {"entity id -1", FrameHead(3) + Bytes({SVC_PLAYERSTATE, 0, SVC_ENTITYSTATE}) + Short(-1),
         DROPPED, "game; playerstate"},
        {"entity records without their end",
         FrameHead(3) + Bytes({SVC_PLAYERSTATE, 0, SVC_ENTITYSTATE}) + Short(9) + Bytes({0}),
         DROPPED, "game; playerstate; entity 9"},
        {"entity id cut", FrameHead(3) + Bytes({SVC_PLAYERSTATE, 0, SVC_ENTITYSTATE, 9}), DROPPED,
         "game; playerstate"},
    };
    for (const Case& c : cases)
    {
        // Needed in every round, because the clean-up below closes the map and a dropped case
        // leaves the client disconnected.
        Playing();
        client.RegisterCallback(CClient::CALLBACK_PARSE_SCRIPT_MSG, "ParseScriptMsg");
        client.RegisterCallback(CClient::CALLBACK_PRINT_GAME_MSG_STRING, "PrintGameMsg");
        // Discards what the set-up printed, so that a COMMERR_DROP found below can only come from
        // this message.
        TakeConsole();
        client.Parse(c.bytes);
        // Taken before the clean-up, which shuts the game client down itself and could add calls
        // that the message did not cause.
        std::string calls = TakeCalls();
        // A drop also shuts the game client down.
        if (c.outcome == DROPPED)
        {
            const std::string tail = "; shutdown";
            // The shutdown must be the last call. When it is the only one there is no separator
            // before it, hence the separate comparison. The size test comes first because the
            // subtraction is unsigned and would wrap on a shorter string.
            EXPECT_TRUE(calls == "shutdown" ||
                        (calls.size() > tail.size() &&
                         calls.compare(calls.size() - tail.size(), tail.size(), tail) == 0))
                << c.name << ": " << calls;
            // Cuts the shutdown off so that the rest can be held against the table: "destroy 4;
            // shutdown" has 19 characters, the tail has 10, and the 9 left are "destroy 4".
            calls.resize(calls == "shutdown" ? 0 : calls.size() - tail.size());
        }
        EXPECT_EQ(c.calls, calls) << c.name;
        const std::string console = TakeConsole();
        if (c.outcome == DROPPED)
        {
            EXPECT_EQ(CClient::STATE_DISCONNECTED, client.GetState()) << c.name;
            EXPECT_NE(std::string::npos, console.find("COMMERR_DROP")) << c.name << console;
            // A drop has to release the map as well as close the connection.
            EXPECT_EQ(nullptr, client.GetWorld()) << c.name;
        }
        else
        {
            // Connected and not active, because no kept case delivers a complete frame.
            EXPECT_EQ(CClient::STATE_CONNECTED, client.GetState()) << c.name << console;
            EXPECT_TRUE(client.GetChannel().IsActive()) << c.name;
        }
        // A kept case still has its world and a dropped one has lost its channel, so both are put
        // right here: game client, then map, then a new channel.
        client.GameClientShutdown();
        client.CloseMap();
        client.OpenChannel();
        // Throws away any calls of the clean-up, which would otherwise be counted for the next
        // case.
        TakeCalls();
    }
}

// The server data names a map and the player: a name that is more than one path
// component, or a player number outside 1..maximum clients, is the protocol error
// before any file is opened.
TEST_F(ClientGame, ServerDataNamesOnePlainMapAndAPlayerInRange)
{
    // The loads flag stands for the whole result: true expects a world and a pending precache,
    // false expects neither and a disconnected client.
    struct DataCase
    {
        const char* name;
        std::string map;
        int maxClients;
        int player;
        bool loads;
    };
    // The name ".." has no separator and "c:room" has no slash, yet both are refused, so looking
    // for slashes alone would not be enough. The bad player cases use "room", which loads
    // elsewhere in the table, so only the numbers can be the cause. A maximum of 0 leaves no valid
    // player at all, and player 2 of 2 shows that the upper bound is included.
    const DataCase cases[] = {
        {"plain", "room", 1, 1, true},
        {"parent", "..", 1, 1, false},
        {"up and over", "..\\maps\\room", 1, 1, false},
        {"slash", "sub/room", 1, 1, false},
        {"backslash", "sub\\room", 1, 1, false},
        {"absolute", "/etc/room", 1, 1, false},
        {"drive", "c:room", 1, 1, false},
        {"empty", "", 1, 1, false},
        {"player 0", "room", 1, 0, false},
        {"player past the maximum", "room", 2, 3, false},
        {"player -1", "room", 4, -1, false},
        {"maximum 0", "room", 0, 1, false},
        {"second of two", "room", 2, 2, true},
    };
    for (const DataCase& c : cases)
    {
        // A refused case disconnects the client, so each round opens the channel again and sets
        // the connected state directly, without a handshake.
        client.OpenChannel();
        client.SetState(CClient::STATE_CONNECTED);
        TakeConsole();
        // The order of the fields matters: the maximum goes out as a short before the player
        // number, and the map name comes before the second text.
        client.Parse(Bytes({SVC_SERVERDATA}) + Long(7) + Short(int16_t(c.maxClients)) +
                     Long(c.player) + Text(c.map) + Text("SinglePlayer") + Bytes({0}));
        const std::string console = TakeConsole();
        EXPECT_EQ(c.loads, client.GetWorld() != nullptr) << c.name << console;
        EXPECT_EQ(c.loads, client.IsPrecachePending()) << c.name;
        if (!c.loads)
        {
            // Without this line in the console the name was refused up front, and not merely
            // because the map failed to load.
            EXPECT_EQ(std::string::npos, console.find("Loading map")) << c.name;
            EXPECT_EQ(CClient::STATE_DISCONNECTED, client.GetState()) << c.name;
        }
        client.GameClientShutdown();
        client.CloseMap();
        TakeCalls();
    }
}
