/*
 * Checks the protocol's message tables, writers and typed readers against one another. Cases()
 * supplies a sample for each table entry, and the round-trip test writes it, decodes it by the
 * layout's field letters with Walk and then decodes it again with the typed reader, so a
 * disagreement between any two of them shows up. Other tests fix which part carries a message and
 * feed the code too little room, bad lengths, cut packets and over-long names. Adding a message to
 * a table requires a sample under the same table name, because the counts are compared.
 */
#include "NetTestKit.h"

#include "network/NetProtocol.h"

#include <cstdio>
#include <functional>
#include <map>

using Bytes8 = std::vector<uint8_t>;

// What a state record or a script function would append: opaque to the protocol.
static const Bytes8 kTail = {1, 0xAA, 0xBB, 2, 0x00, 0};

// Two digits and the terminator fit in the buffer of 4. A count of zero or less gives an empty
// string, so a negative length read by Walk does not run through memory.
static std::string Hex(const uint8_t* bytes, int n)
{
    std::string text;
    char digits[4];
    for (int i = 0; i < n; ++i)
    {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

// Reads the fields of a layout one letter at a time, independently of the typed readers,
// so that each writer is checked against the table.
static std::vector<std::string> Walk(NetworkMessage& msg, const char* fields)
{
    std::vector<std::string> values;
    for (const char* f = fields; *f; ++f)
    {
        switch (*f)
        {
        case 'b':
            values.push_back(std::to_string(msg.ReadByte()));
            break;
        case 'h':
            values.push_back(std::to_string(msg.ReadShort()));
            break;
        case 'l':
            values.push_back(std::to_string(msg.ReadLong()));
            break;
        case 'f':
        {
            char text[32];
            // %g prints up to six significant digits and drops trailing zeros, so 100.0f becomes
            // "100" and 0.016f becomes "0.016". Sample floats must be short enough to survive
            // this.
            std::snprintf(text, sizeof text, "%g", msg.ReadFloat());
            values.push_back(text);
            break;
        }
        case 's':
            values.push_back(msg.ReadString());
            break;
        // A list is a short count followed by that many longs, kept as one value: the ids 3, 70000
        // and -5 become "3:3,70000,-5".
        case 'L':
        {
            const int count = msg.ReadShort();
            std::string text = std::to_string(count) + ":";
            for (int i = 0; i < count; ++i)
                text += std::to_string(msg.ReadLong()) + (i + 1 < count ? "," : "");
            values.push_back(text);
            break;
        }
        // A block is a short length followed by raw bytes. Three bytes 01 00 FF become "3:0100FF",
        // and an empty block becomes "0:".
        case 'B':
        {
            const int length = msg.ReadShort();
            const int at = msg.GetReadPos();
            values.push_back(std::to_string(length) + ":" + Hex(msg.GetData() + at, length));
            // Hex looked at the bytes through the data pointer, which does not move the read
            // position. Reading them here does, so that the next letter starts after the block.
            for (int i = 0; i < length; ++i)
                msg.ReadByte();
            break;
        }
        // Both letters take everything up to the end of the packet, because the layout does not
        // say how long such content is. They therefore make sense only as the last letter.
        case 'S':
        case '*':
            values.push_back("rest:" + Hex(msg.GetData() + msg.GetReadPos(), msg.GetRemaining()));
            while (msg.GetRemaining() > 0)
                msg.ReadByte();
            break;
        default:
            // An unknown letter adds no value, so the caller's comparison of the field list fails
            // as well.
            ADD_FAILURE() << "unknown field letter " << *f;
        }
    }
    return values;
}

// The fields are in the text form that Walk produces and leave out the opcode. A null read means
// that the sample is checked by Walk alone, either because nothing follows the opcode or because
// no typed reader is tried on it.
struct ProtocolCase
{
    int op;
    std::function<bool(NetworkMessage&)> write;
    std::vector<std::string> fields;
    // Reads the message back with the typed readers (the opcode already read).
    std::function<void(NetworkMessage&)> read;
};

// The result of the append is not passed on; a tail that did not fit would show up as a difference
// in the "rest:" field.
static void AppendTail(NetworkMessage& msg)
{
    msg.WriteData(kTail.data(), static_cast<int>(kTail.size()));
}

// This is kTail in hex behind the prefix that Walk adds, so the two constants have to be changed
// together.
static const std::string kTailHex = "rest:01AABB020000";

// The keys have to match the names in kTables letter for letter, because the round-trip test looks
// up its samples by them.
static std::map<std::string, std::vector<ProtocolCase>> Cases()
{
    std::map<std::string, std::vector<ProtocolCase>> cases;
    cases["out of band to client"] = {
        {OOB_PRINT,
         [](NetworkMessage& m) { return WriteOutOfBandPrint(m, 3, "Bad challenge.\n"); },
         {"3", "Bad challenge.\n"},
         [](NetworkMessage& m)
         {
             int flags;
             char text[NET_NAME_SIZE];
             EXPECT_TRUE(ReadOutOfBandPrint(m, flags, text, sizeof text));
             EXPECT_EQ(3, flags);
             EXPECT_STREQ("Bad challenge.\n", text);
         }},
        {OOB_CHALLENGE,
         [](NetworkMessage& m) { return WriteNetLong(m, OOB_CHALLENGE, 0x7ABCDEF1); },
         {std::to_string(0x7ABCDEF1)},
         [](NetworkMessage& m)
         {
             int challenge;
             EXPECT_TRUE(ReadNetLong(m, challenge));
             EXPECT_EQ(0x7ABCDEF1, challenge);
         }},
        {OOB_CONNECT, [](NetworkMessage& m) { return WriteNetOp(m, OOB_CONNECT); }, {}, nullptr},
    };
    cases["out of band to server"] = {
        {OOB_CHALLENGE,
         [](NetworkMessage& m) { return WriteNetOp(m, OOB_CHALLENGE); },
         {},
         nullptr},
        {OOB_CONNECT,
         [](NetworkMessage& m)
         {
             bool ok = WriteNetLong(m, OOB_CONNECT, 12345);
             AppendTail(m);
             return ok;
         },
         {"12345", kTailHex},
         [](NetworkMessage& m)
         {
             int challenge;
             // The typed reader takes only the leading long and leaves the tail unread. That is
             // the general pattern for messages with a tail: the fixed fields are decoded first
             // and the rest is left to whoever understands it.
             EXPECT_TRUE(ReadNetLong(m, challenge));
             EXPECT_EQ(12345, challenge);
         }},
    };
    cases["server to client"] = {
        {SVC_COMMAND,
         [](NetworkMessage& m) { return WriteNetText(m, SVC_COMMAND, "reconnect"); },
         {"reconnect"},
         [](NetworkMessage& m)
         {
             char text[NET_NAME_SIZE];
             EXPECT_TRUE(ReadNetString(m, text, sizeof text));
             EXPECT_STREQ("reconnect", text);
         }},
        {SVC_DISCONNECT,
         [](NetworkMessage& m) { return WriteNetOp(m, SVC_DISCONNECT); },
         {},
         nullptr},
        {SVC_RECONNECT,
         [](NetworkMessage& m) { return WriteNetOp(m, SVC_RECONNECT); },
         {},
         nullptr},
        {SVC_SERVERDATA,
         [](NetworkMessage& m)
         {
             bool ok = WriteServerData(m, 77, 8, 2, "arena", "deathmatch");
             AppendTail(m);
             return ok;
         },
         {"77", "8", "2", "arena", "deathmatch", kTailHex},
         [](NetworkMessage& m)
         {
             NetServerData data;
             EXPECT_TRUE(ReadServerData(m, data));
             EXPECT_EQ(77, data.levelId);
             EXPECT_EQ(8, data.maxClients);
             EXPECT_EQ(2, data.playerNumber);
             EXPECT_STREQ("arena", data.mapName);
             EXPECT_STREQ("deathmatch", data.gameType);
         }},
        {SVC_BEGINPLAY,
         [](NetworkMessage& m) { return WriteNetOp(m, SVC_BEGINPLAY); },
         {},
         nullptr},
        {SVC_CREATEENTITY,
         [](NetworkMessage& m)
         {
             bool ok = WriteCreateEntity(m, 4001, "door");
             AppendTail(m);
             return ok;
         },
         {"4001", "door", kTailHex},
         [](NetworkMessage& m)
         {
             int id;
             char name[NET_NAME_SIZE];
             EXPECT_TRUE(ReadCreateEntity(m, id, name, sizeof name));
             EXPECT_EQ(4001, id);
             EXPECT_STREQ("door", name);
         }},
        {SVC_DESTROYENTITIES,
         [](NetworkMessage& m)
         {
             // The id 70000 does not fit in 16 bits and -5 is negative, so the sample fails if ids
             // are narrowed or lose their sign.
             const int32_t ids[] = {3, 70000, -5};
             return WriteDestroyEntities(m, ids, 3);
         },
         {"3:3,70000,-5"},
         [](NetworkMessage& m)
         {
             int count;
             // Only the count is taken here. The ids remain in the packet, and the caller has to
             // read exactly that many longs itself.
             EXPECT_TRUE(ReadDestroyCount(m, count));
             ASSERT_EQ(3, count);
             EXPECT_EQ(3, m.ReadLong());
             EXPECT_EQ(70000, m.ReadLong());
             EXPECT_EQ(-5, m.ReadLong());
         }},
        {SVC_RECYCLEENTITY,
         [](NetworkMessage& m)
         {
             bool ok = WriteNetLong(m, SVC_RECYCLEENTITY, 12);
             AppendTail(m);
             return ok;
         },
         {"12", kTailHex},
         [](NetworkMessage& m)
         {
             int id;
             EXPECT_TRUE(ReadNetLong(m, id));
             EXPECT_EQ(12, id);
         }},
        {SVC_FRAME,
         [](NetworkMessage& m) { return WriteFrameHeader(m, 1000, -1); },
         {"1000", "-1"},
         [](NetworkMessage& m)
         {
             int frame, base;
             EXPECT_TRUE(ReadFrameHeader(m, frame, base));
             EXPECT_EQ(1000, frame);
             // A base of -1 is a valid value and also what ReadLong answers past the end, so
             // ReadFrameHeader must not take -1 as a sign of failure.
             EXPECT_EQ(-1, base);
         }},
        {SVC_GAMESTATE,
         [](NetworkMessage& m)
         {
             bool ok = WriteNetOp(m, SVC_GAMESTATE);
             AppendTail(m);
             return ok;
         },
         {kTailHex},
         nullptr},
        {SVC_PLAYERSTATE,
         [](NetworkMessage& m)
         {
             bool ok = WriteNetOp(m, SVC_PLAYERSTATE);
             AppendTail(m);
             return ok;
         },
         {kTailHex},
         nullptr},
        {SVC_ENTITYSTATE,
         [](NetworkMessage& m)
         {
             bool ok = WriteEntityState(m, 5999);
             AppendTail(m);
             return ok;
         },
         {"5999", kTailHex},
         [](NetworkMessage& m)
         {
             int index;
             EXPECT_TRUE(ReadEntityState(m, index));
             EXPECT_EQ(5999, index);
         }},
        {SVC_ENTITIESEND,
         [](NetworkMessage& m) { return WriteNetOp(m, SVC_ENTITIESEND); },
         {},
         nullptr},
        {SVC_SCRIPTDATA,
         [](NetworkMessage& m) { return WriteNetBlock(m, SVC_SCRIPTDATA, "\x01\x00\xFF", 3); },
         {"3:0100FF"},
         [](NetworkMessage& m)
         {
             // The reader hands back a pointer and a length instead of filling a caller's buffer.
             // The 0 in the middle of the sample shows that the length, not a terminator, bounds
             // the block.
             const uint8_t* bytes;
             int length;
             EXPECT_TRUE(ReadNetBlock(m, bytes, length));
             ASSERT_EQ(3, length);
             EXPECT_EQ(Bytes8({1, 0, 0xFF}), Bytes8(bytes, bytes + 3));
         }},
        {SVC_GAMEMESSAGE,
         [](NetworkMessage& m) { return WriteGameMessage(m, "Flag taken", 200); },
         {"Flag taken", "200"},
         [](NetworkMessage& m)
         {
             char text[NET_NAME_SIZE];
             int value;
             EXPECT_TRUE(ReadGameMessage(m, text, sizeof text, value));
             EXPECT_STREQ("Flag taken", text);
             EXPECT_EQ(200, value);
         }},
        {SVC_SPAWNEFFECT,
         [](NetworkMessage& m)
         {
             // The seven values all differ, so two swapped fields cannot go unnoticed. In the
             // packet, -7 stands between 100 and 0.5, as the expected list shows.
             NetSpawnEffect e;
             e.kind = 4;
             e.a = 1.5f;
             e.b = -2.0f;
             e.c = 0.25f;
             e.d = 100.0f;
             e.n = -7;
             e.e = 0.5f;
             return WriteSpawnEffect(m, e);
         },
         {"4", "1.5", "-2", "0.25", "100", "-7", "0.5"},
         [](NetworkMessage& m)
         {
             NetSpawnEffect e;
             EXPECT_TRUE(ReadSpawnEffect(m, e));
             EXPECT_EQ(4, e.kind);
             EXPECT_EQ(1.5f, e.a);
             EXPECT_EQ(-2.0f, e.b);
             EXPECT_EQ(0.25f, e.c);
             EXPECT_EQ(100.0f, e.d);
             EXPECT_EQ(-7, e.n);
             EXPECT_EQ(0.5f, e.e);
         }},
    };
    cases["client to server"] = {
        {CLC_KEEPALIVE,
         [](NetworkMessage& m) { return WriteNetOp(m, CLC_KEEPALIVE); },
         {},
         nullptr},
        {CLC_COMMAND,
         [](NetworkMessage& m) { return WriteNetText(m, CLC_COMMAND, "say hi\n"); },
         {"say hi\n"},
         [](NetworkMessage& m)
         {
             char text[NET_NAME_SIZE];
             EXPECT_TRUE(ReadNetString(m, text, sizeof text));
             EXPECT_STREQ("say hi\n", text);
         }},
        {CLC_DISCONNECT,
         [](NetworkMessage& m) { return WriteNetOp(m, CLC_DISCONNECT); },
         {},
         nullptr},
        {CLC_NEWCLIENT,
         [](NetworkMessage& m) { return WriteNetOp(m, CLC_NEWCLIENT); },
         {},
         nullptr},
        {CLC_PRECACHE,
         [](NetworkMessage& m) { return WriteNetLong(m, CLC_PRECACHE, 77); },
         {"77"},
         [](NetworkMessage& m)
         {
             int level;
             EXPECT_TRUE(ReadNetLong(m, level));
             EXPECT_EQ(77, level);
         }},
        {CLC_BEGIN,
         [](NetworkMessage& m)
         {
             bool ok = WriteNetLong(m, CLC_BEGIN, 77);
             AppendTail(m);
             return ok;
         },
         {"77", kTailHex},
         nullptr},
        {CLC_MOVE,
         [](NetworkMessage& m)
         {
             bool ok = WritePlayerMove(m, 999, 0.016f);
             AppendTail(m);
             return ok;
         },
         {"999", "0.016", kTailHex},
         [](NetworkMessage& m)
         {
             int frame;
             float time;
             EXPECT_TRUE(ReadPlayerMove(m, frame, time));
             EXPECT_EQ(999, frame);
             // 0.016 has no exact binary form, but exact equality still holds because the float's
             // four bytes travel unchanged.
             EXPECT_EQ(0.016f, time);
         }},
        {CLC_PLAYERCMD,
         [](NetworkMessage& m)
         {
             bool ok = WriteNetOp(m, CLC_PLAYERCMD);
             AppendTail(m);
             return ok;
         },
         {kTailHex},
         nullptr},
        {CLC_PLAYERINFO,
         [](NetworkMessage& m)
         {
             bool ok = WriteNetOp(m, CLC_PLAYERINFO);
             AppendTail(m);
             return ok;
         },
         {kTailHex},
         nullptr},
        {CLC_SCRIPTDATA,
         [](NetworkMessage& m) { return WriteNetBlock(m, CLC_SCRIPTDATA, "", 0); },
         {"0:"},
         nullptr},
    };
    return cases;
}

// Joins a layout table to its list of samples by name. The flag decides whether the message goes
// through SendOutOfBand and whether its layouts must name the out-of-band part.
struct Table
{
    const char* name;
    const NetMessageLayout* layouts;
    int count;
    bool outOfBand;
};

static const Table kTables[] = {
    {"out of band to client", g_OutOfBandToClient, g_OutOfBandToClientCount, true},
    {"out of band to server", g_OutOfBandToServer, g_OutOfBandToServerCount, true},
    {"server to client", g_ServerMessages, g_ServerMessageCount, false},
    {"client to server", g_ClientMessages, g_ClientMessageCount, false},
};

class Protocol : public NetTest
{
};

// Every message of every table: written by its writer, it has exactly the fields of its
// layout, reads back through the typed reader, and (out of band) survives the channel.
TEST_F(Protocol, EveryMessageLayoutRoundTrips)
{
    auto cases = Cases();
    NetChannel channel;
    SetupLoopback(channel, NET_CHANNEL_SERVER);
    const IPaddress to = LocalAddress(29300);
    for (const Table& table : kTables)
    {
        // Indexing the map with an unknown name would create an empty list, which the comparison
        // of counts on the next line then reports.
        const std::vector<ProtocolCase>& list = cases[table.name];
        // Equal counts, together with the search below that demands a sample for each layout, also
        // rule out samples for messages that the table does not have.
        EXPECT_EQ(table.count, static_cast<int>(list.size())) << table.name;
        for (int i = 0; i < table.count; ++i)
        {
            const NetMessageLayout& layout = table.layouts[i];
            SCOPED_TRACE(std::string(table.name) + ": " + layout.name);
            EXPECT_EQ(table.outOfBand, layout.part == NET_PART_OUT_OF_BAND);
            const ProtocolCase* c = nullptr;
            for (const ProtocolCase& candidate : list)
                if (candidate.op == layout.op)
                    c = &candidate;
            ASSERT_NE(nullptr, c) << "no sample for op " << layout.op;
            // The addresses are compared, not the contents, so an op entered twice in one table
            // fails for one of its two entries.
            EXPECT_EQ(&layout, FindNetMessage(table.layouts, table.count, layout.op));

            NetworkMessage msg;
            ASSERT_TRUE(msg.Alloc(NET_PACKET_SIZE));
            ASSERT_TRUE(c->write(msg));
            if (table.outOfBand)
            {
                // The send puts the mark in front of the payload in this same message, which is
                // why the message can be read back from its start without a receiving channel.
                ASSERT_TRUE(channel.SendOutOfBand(&msg, &to));
                msg.BeginReading();
                EXPECT_TRUE(ReadOutOfBandMark(msg));
            }
            else
            {
                msg.BeginReading();
                EXPECT_FALSE(ReadOutOfBandMark(msg));
                // Looking for the mark must not consume anything when there is none; otherwise the
                // opcode read below would come from the wrong place.
                EXPECT_EQ(0, msg.GetReadPos());
            }
            const int start = msg.GetReadPos();
            EXPECT_EQ(layout.op, msg.ReadByte());
            EXPECT_EQ(c->fields, Walk(msg, layout.fields));
            EXPECT_EQ(msg.GetLength(), msg.GetReadPos()); // nothing more, nothing less
            if (c->read)
            {
                msg.BeginReading();
                // The loop runs start + 1 times. Out of band, start is 4, so five bytes are
                // skipped: the mark and the opcode. Otherwise start is 0 and only the opcode is
                // skipped.
                for (int skip = 0; skip <= start; ++skip)
                    msg.ReadByte();
                c->read(msg);
            }
        }
    }
    // Neither table has an entry for these numbers, and the lookup answers null instead of a
    // neighbouring entry.
    EXPECT_EQ(nullptr, FindNetMessage(g_ServerMessages, g_ServerMessageCount, 2));
    EXPECT_EQ(nullptr, FindNetMessage(g_ClientMessages, g_ClientMessageCount, 13));
}

TEST_F(Protocol, MessagesTravelInTheirParts)
{
    // Moving one of these messages to another part in the layout table means changing it here too.
    const std::pair<int, NetPart> server[] = {
        {SVC_COMMAND, NET_PART_UNRELIABLE},       {SVC_DISCONNECT, NET_PART_UNRELIABLE},
        {SVC_RECONNECT, NET_PART_RELIABLE},       {SVC_SERVERDATA, NET_PART_RELIABLE},
        {SVC_BEGINPLAY, NET_PART_RELIABLE},       {SVC_CREATEENTITY, NET_PART_RELIABLE},
        {SVC_DESTROYENTITIES, NET_PART_RELIABLE}, {SVC_RECYCLEENTITY, NET_PART_RELIABLE},
        {SVC_FRAME, NET_PART_UNRELIABLE},         {SVC_SCRIPTDATA, NET_PART_UNRELIABLE},
        {SVC_GAMEMESSAGE, NET_PART_UNRELIABLE},   {SVC_SPAWNEFFECT, NET_PART_UNRELIABLE},
    };
    // The lookup result is used without a null check, so each op listed above must exist in the
    // table.
    for (const auto& [op, part] : server)
        EXPECT_EQ(part, FindNetMessage(g_ServerMessages, g_ServerMessageCount, op)->part) << op;
    const std::pair<int, NetPart> client[] = {
        {CLC_KEEPALIVE, NET_PART_UNRELIABLE},  {CLC_COMMAND, NET_PART_RELIABLE},
        {CLC_DISCONNECT, NET_PART_UNRELIABLE}, {CLC_NEWCLIENT, NET_PART_RELIABLE},
        {CLC_PRECACHE, NET_PART_RELIABLE},     {CLC_BEGIN, NET_PART_RELIABLE},
        {CLC_MOVE, NET_PART_UNRELIABLE},       {CLC_PLAYERCMD, NET_PART_UNRELIABLE},
        {CLC_PLAYERINFO, NET_PART_UNRELIABLE}, {CLC_SCRIPTDATA, NET_PART_UNRELIABLE},
    };
    for (const auto& [op, part] : client)
        EXPECT_EQ(part, FindNetMessage(g_ClientMessages, g_ClientMessageCount, op)->part) << op;
}

TEST_F(Protocol, CompoundWritesAreAllOrNothing)
{
    NetworkMessage msg;
    ASSERT_TRUE(msg.Alloc(16));
    FillN(msg, 6, 'x');
    // 1 + 4 + 2 + 4 + "map" 4 would need 15 bytes after the 6.
    EXPECT_FALSE(WriteServerData(msg, 1, 2, 3, "map", ""));
    // The length is still 6 although the opcode and the first fields would have fitted, so no
    // partial message is left for a reader to trip over.
    EXPECT_EQ(6, msg.GetLength());
    EXPECT_FALSE(WriteSpawnEffect(msg, NetSpawnEffect()));
    EXPECT_FALSE(WriteNetText(msg, SVC_COMMAND, "a rather long line"));
    EXPECT_EQ(6, msg.GetLength());
    const int32_t ids[4] = {1, 2, 3, 4};
    // Ten bytes are free. Four ids need 1 + 2 + 16 = 19 and are refused; one id needs 1 + 2 + 4 =
    // 7 and brings the length from 6 to 13.
    EXPECT_FALSE(WriteDestroyEntities(msg, ids, 4));
    EXPECT_TRUE(WriteDestroyEntities(msg, ids, 1));
    EXPECT_EQ(13, msg.GetLength());

    // The new packet has ample room for the small writes, so a refusal of a negative count or a
    // null pointer is due to the argument.
    ASSERT_TRUE(msg.Alloc(NET_PACKET_SIZE));
    EXPECT_FALSE(WriteDestroyEntities(msg, ids, -1));
    EXPECT_FALSE(WriteDestroyEntities(msg, nullptr, 2));
    EXPECT_FALSE(WriteNetBlock(msg, SVC_SCRIPTDATA, "abc", -1));
    EXPECT_FALSE(WriteNetBlock(msg, SVC_SCRIPTDATA, nullptr, 3));
    // 0x8000 is one more than a signed short can hold and would be read back as -32768.
    EXPECT_FALSE(WriteNetBlock(msg, SVC_SCRIPTDATA, "abc", 0x8000));
    EXPECT_EQ(0, msg.GetLength());
    // With a count of zero the null pointer is accepted, and the message is just the opcode and a
    // two-byte 0.
    EXPECT_TRUE(WriteDestroyEntities(msg, nullptr, 0));
    EXPECT_EQ(Bytes8({SVC_DESTROYENTITIES, 0, 0}), Bytes(msg));
}

// Lengths and counts from the peer are checked against what is left in the packet.
TEST_F(Protocol, LengthsAndCountsBeyondThePacketAreRefused)
{
    struct Case
    {
        const char* name;
        int value;     // the short the peer sent
        int following; // bytes after it
        bool accepted;
        int result; // the length or count handed on
    };
    const Case blocks[] = {
        {"length -1", -1, 10, false, 0},        {"length 0", 0, 10, true, 0},
        {"length max", 10, 10, true, 10},       {"length max+1", 11, 10, false, 0},
        {"length -32768", -32768, 0, false, 0}, {"length 32767", 32767, 5, false, 0},
    };
    for (const Case& c : blocks)
    {
        SCOPED_TRACE(c.name);
        NetworkMessage msg;
        ASSERT_TRUE(msg.Alloc(NET_PACKET_SIZE));
        msg.WriteShort(c.value);
        for (int i = 0; i < c.following; ++i)
            msg.WriteByte(i);
        const uint8_t* bytes = nullptr;
        // The starting value of -99 shows that a refused read still sets the output, to 0, so the
        // caller is not left with an old length.
        int length = -99;
        EXPECT_EQ(c.accepted, ReadNetBlock(msg, bytes, length));
        EXPECT_EQ(c.result, length);
        // The two length bytes are consumed even on refusal, but the block is skipped only when
        // accepted: length 10 ends at 12, while length 11 ends at 2.
        EXPECT_EQ(2 + (c.accepted ? c.result : 0), msg.GetReadPos());
        // An accepted block of length 0 also gets a non-null pointer, so null marks refusal and
        // not emptiness.
        EXPECT_EQ(c.accepted, bytes != nullptr);
    }
    // An id takes 4 bytes, so 8 bytes hold two and a count of 3 is refused. With 11 bytes, two ids
    // fit and 3 bytes are left over, which is allowed. Unlike a block length, a negative count is
    // accepted and becomes 0.
    const Case counts[] = {
        {"count -1 destroys nothing", -1, 8, true, 0},
        {"count 0", 0, 8, true, 0},
        {"count max", 2, 8, true, 2},
        {"count max+1", 3, 8, false, 0},
        {"count max, ragged", 2, 11, true, 2},
        {"count 32767", 32767, 8, false, 0},
    };
    for (const Case& c : counts)
    {
        SCOPED_TRACE(c.name);
        NetworkMessage msg;
        ASSERT_TRUE(msg.Alloc(NET_PACKET_SIZE));
        msg.WriteShort(c.value);
        for (int i = 0; i < c.following; ++i)
            msg.WriteByte(i);
        int count = -99;
        EXPECT_EQ(c.accepted, ReadDestroyCount(msg, count));
        EXPECT_EQ(c.result, count);
    }
    // An empty packet has no length or count to read, and both readers must notice that instead of
    // using the -1 that ReadShort gives.
    NetworkMessage empty;
    ASSERT_TRUE(empty.Alloc(4));
    const uint8_t* bytes;
    int value;
    EXPECT_FALSE(ReadNetBlock(empty, bytes, value));
    EXPECT_FALSE(ReadDestroyCount(empty, value));
}

TEST_F(Protocol, CutShortMessagesAreRefusedAtEveryLength)
{
    NetworkMessage full;
    ASSERT_TRUE(full.Alloc(NET_PACKET_SIZE));
    WriteServerData(full, 77, 8, 2, "arena", "ctf");
    const Bytes8 bytes = Bytes(full);
    // The full message has 21 bytes: 17 up to the game type, then "ctf" and its 0. A cut at 17
    // keeps the whole map name but nothing of the game type and is refused, while a cut at 18 is
    // accepted with the game type "c". The loop starts at 1 because the opcode is read first.
    for (size_t cut = 1; cut < bytes.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        NetworkMessage msg;
        Fill(msg, Bytes8(bytes.begin(), bytes.begin() + cut));
        msg.ReadByte();
        NetServerData data;
        // A string may end with the packet (as ReadString reads it), so only a missing
        // field refuses: the game type starts at byte 17.
        EXPECT_EQ(cut >= 18, ReadServerData(msg, data));
    }
    NetworkMessage msg;
    Fill(msg, bytes);
    msg.ReadByte();
    NetServerData data;
    EXPECT_TRUE(ReadServerData(msg, data));

    // The sizes follow from the fields: two longs make 8 for the frame header, and a byte plus six
    // four-byte values make 25 for the spawn effect. A text counts as one byte here, the 0 that
    // ends an empty string, so the print needs 4 + 1.
    struct Short
    {
        const char* name;
        std::function<bool(NetworkMessage&)> read;
        int needs; // bytes the reader needs after the opcode
    };
    const Short readers[] = {
        {"frame header",
         [](NetworkMessage& m)
         {
             int f, b;
             return ReadFrameHeader(m, f, b);
         },
         8},
        {"spawn effect",
         [](NetworkMessage& m)
         {
             NetSpawnEffect e;
             return ReadSpawnEffect(m, e);
         },
         25},
        {"player move",
         [](NetworkMessage& m)
         {
             int f;
             float t;
             return ReadPlayerMove(m, f, t);
         },
         8},
        {"entity state",
         [](NetworkMessage& m)
         {
             int i;
             return ReadEntityState(m, i);
         },
         2},
        {"game message",
         [](NetworkMessage& m)
         {
             char t[8];
             int v;
             return ReadGameMessage(m, t, 8, v);
         },
         2},
        {"print",
         [](NetworkMessage& m)
         {
             int f;
             char t[8];
             return ReadOutOfBandPrint(m, f, t, 8);
         },
         5},
    };
    for (const Short& r : readers)
    {
        // The loop includes the exact size, so each reader is shown to refuse every shorter packet
        // and to accept the first one that is long enough.
        for (int have = 0; have <= r.needs; ++have)
        {
            SCOPED_TRACE(std::string(r.name) + " with " + std::to_string(have));
            NetworkMessage m;
            // The filler has to be zero: each text then ends at its first byte, which makes the
            // stated size the smallest that works.
            FillN(m, have, 0);
            EXPECT_EQ(have == r.needs, r.read(m));
        }
    }
}

TEST_F(Protocol, LongOrUnterminatedNamesAreCutToTheirField)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::string expected;
        int position;
    };
    // The text is cut to the field, but the position moves past everything that ReadString took:
    // 70 characters and their 0 end at 71, so the next field is still found. Of 3000 characters
    // without an end, one read takes 2047 and the rest stays in the packet.
    const std::string x70(70, 'x');
    const Case cases[] = {
        {"unterminated", "abc", "abc", 3},
        {"over-long", x70 + '\0', std::string(NET_NAME_SIZE - 1, 'x'), 71},
        {"over 2047", std::string(3000, 'y'), std::string(NET_NAME_SIZE - 1, 'y'), 2047},
        {"ended by FF", "ab\xFF", "ab", 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetworkMessage msg;
        Fill(msg, Bytes8(c.bytes.begin(), c.bytes.end()));
        char field[NET_NAME_SIZE];
        EXPECT_TRUE(ReadNetString(msg, field, sizeof field));
        EXPECT_EQ(c.expected, field);
        EXPECT_EQ(c.position, msg.GetReadPos());
    }
    NetworkMessage msg;
    FillN(msg, 1, 'a');
    msg.ReadByte();
    // The old content shows that a failed read empties the field, so a caller that ignores the
    // result does not see a previous name.
    char field[4] = "old";
    EXPECT_FALSE(ReadNetString(msg, field, sizeof field));
    EXPECT_STREQ("", field);
    // Without a field, or with no room even for the terminator, the reader has to answer false and
    // must not write.
    EXPECT_FALSE(ReadNetString(msg, nullptr, 4));
    EXPECT_FALSE(ReadNetString(msg, field, 0));
}
