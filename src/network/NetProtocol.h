// The game protocol as data: the opcodes of the out-of-band messages and of the
// sequenced messages in each direction, each with its fields in order and the part it
// travels in, and the small writers and readers that the client and the server share.
// Which message is sent when, and what a receiver does with it, is the client's and the
// server's business; nothing here keeps state.
//
// A message is one opcode byte and its fields, written with NetworkMessage: byte,
// short, long, float, string (characters and an ending 0). Several messages follow each
// other in one packet; a receiver reads opcodes until the read gives -1 and skips one
// byte for an opcode it does not handle. An out-of-band message is built the same way
// and NetChannel::SendOutOfBand puts the long -1 in front of it.
//
// Field letters of a layout:
//   b byte   h short   l long   f float   s string
//   L  short count, then count longs
//   B  short length, then length raw bytes
//   S  state record: pairs of a field number 1..255 and that field's raw bytes, ended by
//      a byte 0; only the game scripts know the widths, so a state record is read by them
//   *  what a registered script function writes, to the end of the message
// The frame (server message 12) is followed by its sub-records 13, 14, 15... and 16.
#pragma once

#include <cstdint>

class NetworkMessage;

enum NetPart : uint8_t
{
    NET_PART_OUT_OF_BAND,
    NET_PART_RELIABLE,
    NET_PART_UNRELIABLE,
};

struct NetMessageLayout
{
    int op;
    const char* name;
    NetPart part;
    const char* fields;
};

// Out-of-band opcodes (3 and 4 mean one thing each way).
enum
{
    OOB_PRINT = 2,     // server to client: long flags, string text
    OOB_CHALLENGE = 3, // client: challenge request; server: long challenge
    OOB_CONNECT = 4,   // client: long challenge, script data; server: accept
};

// Flags of the out-of-band print: 0 both, bit 0 the console, bit 1 the log.
enum
{
    OOB_PRINT_BOTH = 0,
    OOB_PRINT_CONSOLE = 1,
    OOB_PRINT_LOG = 2,
};

// Server to client.
enum
{
    SVC_COMMAND = 1,
    SVC_DISCONNECT = 5,
    SVC_RECONNECT = 6,
    SVC_SERVERDATA = 7,
    SVC_BEGINPLAY = 8,
    SVC_CREATEENTITY = 9,
    SVC_DESTROYENTITIES = 10,
    SVC_RECYCLEENTITY = 11,
    SVC_FRAME = 12,
    SVC_GAMESTATE = 13,
    SVC_PLAYERSTATE = 14,
    SVC_ENTITYSTATE = 15,
    SVC_ENTITIESEND = 16,
    SVC_SCRIPTDATA = 17,
    SVC_GAMEMESSAGE = 18,
    SVC_SPAWNEFFECT = 19,
};

// Client to server.
enum
{
    CLC_KEEPALIVE = 0,
    CLC_COMMAND = 1,
    CLC_DISCONNECT = 5,
    CLC_NEWCLIENT = 6,
    CLC_PRECACHE = 7,
    CLC_BEGIN = 8,
    CLC_MOVE = 9,
    CLC_PLAYERCMD = 10,
    CLC_PLAYERINFO = 11,
    CLC_SCRIPTDATA = 12,
};

// The first long of an out-of-band packet.
constexpr int NET_OUT_OF_BAND_MARK = -1;
// Names read from messages (map, game type, class names, game message texts) are kept
// in fields of this size; a longer name is cut.
constexpr int NET_NAME_SIZE = 64;

extern const NetMessageLayout g_OutOfBandToClient[];
extern const int g_OutOfBandToClientCount;
extern const NetMessageLayout g_OutOfBandToServer[];
extern const int g_OutOfBandToServerCount;
extern const NetMessageLayout g_ServerMessages[];
extern const int g_ServerMessageCount;
extern const NetMessageLayout g_ClientMessages[];
extern const int g_ClientMessageCount;

// The layout of an opcode in a table; null for an opcode the table does not hold.
const NetMessageLayout* FindNetMessage(const NetMessageLayout* table, int count, int op);

// ---- Writers: the opcode and the fields; all or nothing (false leaves the message as it was)

// An opcode without fields (or followed by what the caller appends).
bool WriteNetOp(NetworkMessage& msg, int op);
// Opcode and one string: server 1 (console line), client 1 (command text).
bool WriteNetText(NetworkMessage& msg, int op, const char* text);
// Opcode and one long: out-of-band challenge and connect, client 7 and 8, server 11.
bool WriteNetLong(NetworkMessage& msg, int op, int value);
// Opcode, short length and the bytes: server 17 and client 12 (0..32767 bytes).
bool WriteNetBlock(NetworkMessage& msg, int op, const void* bytes, int length);

bool WriteOutOfBandPrint(NetworkMessage& msg, int flags, const char* text);

struct NetServerData
{
    int levelId = 0;
    int maxClients = 0;
    int playerNumber = 0;
    char mapName[NET_NAME_SIZE] = {};
    char gameType[NET_NAME_SIZE] = {};
};
// Message 7 up to its state record, which the caller appends.
bool WriteServerData(NetworkMessage& msg, int levelId, int maxClients, int playerNumber,
                     const char* mapName, const char* gameType);
// Message 9 up to its state record.
bool WriteCreateEntity(NetworkMessage& msg, int entityId, const char* className);
// Message 10: at most 32767 ids.
bool WriteDestroyEntities(NetworkMessage& msg, const int32_t* ids, int count);
bool WriteFrameHeader(NetworkMessage& msg, int frameNumber, int baseFrameNumber);
// Sub-record 15 up to its state record.
bool WriteEntityState(NetworkMessage& msg, int entityIndex);
bool WriteGameMessage(NetworkMessage& msg, const char* text, int value);

struct NetSpawnEffect
{
    int kind = 0;
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
    int n = 0;
    float e = 0.0f;
};
bool WriteSpawnEffect(NetworkMessage& msg, const NetSpawnEffect& effect);
// Message 9 of the client up to what the script writes.
bool WritePlayerMove(NetworkMessage& msg, int newestFrame, float frameTime);

// ---- Readers: the fields after the opcode. False when a field lies past the end of the
// packet or a length or count does not fit in what is left; the values read so far stay.

// The long -1 at the read position: true for an out-of-band packet (the position then
// stands after it); otherwise the position is unchanged.
bool ReadOutOfBandMark(NetworkMessage& msg);
// A string into a field of `size` bytes, cut to size - 1 characters.
bool ReadNetString(NetworkMessage& msg, char* dest, int size);
bool ReadNetLong(NetworkMessage& msg, int& value);
bool ReadOutOfBandPrint(NetworkMessage& msg, int& flags, char* text, int size);
bool ReadServerData(NetworkMessage& msg, NetServerData& data);
bool ReadCreateEntity(NetworkMessage& msg, int& entityId, char* className, int size);
// The count of message 10, checked against the bytes left (a count below 0 reads as 0);
// the caller then reads that many longs, all inside the packet.
bool ReadDestroyCount(NetworkMessage& msg, int& count);
bool ReadFrameHeader(NetworkMessage& msg, int& frameNumber, int& baseFrameNumber);
bool ReadEntityState(NetworkMessage& msg, int& entityIndex);
// Short length and the bytes (pointing into the message, position after them).
bool ReadNetBlock(NetworkMessage& msg, const uint8_t*& bytes, int& length);
bool ReadGameMessage(NetworkMessage& msg, char* text, int size, int& value);
bool ReadSpawnEffect(NetworkMessage& msg, NetSpawnEffect& effect);
bool ReadPlayerMove(NetworkMessage& msg, int& newestFrame, float& frameTime);
