#include "network/NetProtocol.h"

#include "network/NetworkMessage.h"

#include <cstring>

// clang-format off
const NetMessageLayout g_OutOfBandToClient[] = {
    {OOB_PRINT,     "print",     NET_PART_OUT_OF_BAND, "ls"},
    {OOB_CHALLENGE, "challenge", NET_PART_OUT_OF_BAND, "l"},
    {OOB_CONNECT,   "accept",    NET_PART_OUT_OF_BAND, ""},
};
const NetMessageLayout g_OutOfBandToServer[] = {
    {OOB_CHALLENGE, "challenge request", NET_PART_OUT_OF_BAND, ""},
    {OOB_CONNECT,   "connect",           NET_PART_OUT_OF_BAND, "l*"},
};
const NetMessageLayout g_ServerMessages[] = {
    {SVC_COMMAND,         "command",          NET_PART_UNRELIABLE, "s"},
    {SVC_DISCONNECT,      "disconnect",       NET_PART_UNRELIABLE, ""},
    {SVC_RECONNECT,       "reconnect",        NET_PART_RELIABLE,   ""},
    {SVC_SERVERDATA,      "server data",      NET_PART_RELIABLE,   "lhlssS"},
    {SVC_BEGINPLAY,       "begin play",       NET_PART_RELIABLE,   ""},
    {SVC_CREATEENTITY,    "create entity",    NET_PART_RELIABLE,   "lsS"},
    {SVC_DESTROYENTITIES, "destroy entities", NET_PART_RELIABLE,   "L"},
    {SVC_RECYCLEENTITY,   "recycle entity",   NET_PART_RELIABLE,   "lS"},
    {SVC_FRAME,           "frame",            NET_PART_UNRELIABLE, "ll"},
    {SVC_GAMESTATE,       "game state",       NET_PART_UNRELIABLE, "S"},
    {SVC_PLAYERSTATE,     "player state",     NET_PART_UNRELIABLE, "S"},
    {SVC_ENTITYSTATE,     "entity state",     NET_PART_UNRELIABLE, "hS"},
    {SVC_ENTITIESEND,     "end of entities",  NET_PART_UNRELIABLE, ""},
    {SVC_SCRIPTDATA,      "script data",      NET_PART_UNRELIABLE, "B"},
    {SVC_GAMEMESSAGE,     "game message",     NET_PART_UNRELIABLE, "sb"},
    {SVC_SPAWNEFFECT,     "spawn effect",     NET_PART_UNRELIABLE, "bfffflf"},
};
const NetMessageLayout g_ClientMessages[] = {
    {CLC_KEEPALIVE,  "keep-alive",       NET_PART_UNRELIABLE, ""},
    {CLC_COMMAND,    "command",          NET_PART_RELIABLE,   "s"},
    {CLC_DISCONNECT, "disconnect",       NET_PART_UNRELIABLE, ""},
    {CLC_NEWCLIENT,  "new client",       NET_PART_RELIABLE,   ""},
    {CLC_PRECACHE,   "precache request", NET_PART_RELIABLE,   "l"},
    {CLC_BEGIN,      "begin",            NET_PART_RELIABLE,   "l*"},
    {CLC_MOVE,       "player move",      NET_PART_UNRELIABLE, "lf*"},
    {CLC_PLAYERCMD,  "player command",   NET_PART_UNRELIABLE, "*"},
    {CLC_PLAYERINFO, "player info",      NET_PART_UNRELIABLE, "*"},
    {CLC_SCRIPTDATA, "script data",      NET_PART_UNRELIABLE, "B"},
};
// clang-format on

const int g_OutOfBandToClientCount = sizeof g_OutOfBandToClient / sizeof g_OutOfBandToClient[0];
const int g_OutOfBandToServerCount = sizeof g_OutOfBandToServer / sizeof g_OutOfBandToServer[0];
const int g_ServerMessageCount = sizeof g_ServerMessages / sizeof g_ServerMessages[0];
const int g_ClientMessageCount = sizeof g_ClientMessages / sizeof g_ClientMessages[0];

const NetMessageLayout* FindNetMessage(const NetMessageLayout* table, int count, int op)
{
    for (int i = 0; table && i < count; ++i)
        if (table[i].op == op)
            return &table[i];
    return nullptr;
}

// ---- Writers

// Keeps a compound write all or nothing: the message's length is put back unless the
// whole message was written.
class WriteScope
{
public:
    explicit WriteScope(NetworkMessage& message) : msg(message), start(message.GetLength()) {}
    bool Done(bool ok)
    {
        if (!ok && start >= 0)
            msg.SetLength(start);
        return ok;
    }

private:
    NetworkMessage& msg;
    int start;
};

bool WriteNetOp(NetworkMessage& msg, int op)
{
    return msg.WriteByte(op);
}

bool WriteNetText(NetworkMessage& msg, int op, const char* text)
{
    WriteScope scope(msg);
    return scope.Done(msg.WriteByte(op) && msg.WriteString(text));
}

bool WriteNetLong(NetworkMessage& msg, int op, int value)
{
    WriteScope scope(msg);
    return scope.Done(msg.WriteByte(op) && msg.WriteLong(value));
}

bool WriteNetBlock(NetworkMessage& msg, int op, const void* bytes, int length)
{
    if (length < 0 || length > 0x7FFF)
        return false;
    WriteScope scope(msg);
    return scope.Done(msg.WriteByte(op) && msg.WriteShort(length) && msg.WriteData(bytes, length));
}

bool WriteOutOfBandPrint(NetworkMessage& msg, int flags, const char* text)
{
    WriteScope scope(msg);
    return scope.Done(msg.WriteByte(OOB_PRINT) && msg.WriteLong(flags) && msg.WriteString(text));
}

bool WriteServerData(NetworkMessage& msg, int levelId, int maxClients, int playerNumber,
                     const char* mapName, const char* gameType)
{
    WriteScope scope(msg);
    return scope.Done(msg.WriteByte(SVC_SERVERDATA) && msg.WriteLong(levelId) &&
                      msg.WriteShort(maxClients) && msg.WriteLong(playerNumber) &&
                      msg.WriteString(mapName) && msg.WriteString(gameType));
}

bool WriteCreateEntity(NetworkMessage& msg, int entityId, const char* className)
{
    WriteScope scope(msg);
    return scope.Done(msg.WriteByte(SVC_CREATEENTITY) && msg.WriteLong(entityId) &&
                      msg.WriteString(className));
}

bool WriteDestroyEntities(NetworkMessage& msg, const int32_t* ids, int count)
{
    if (count < 0 || count > 0x7FFF || (count > 0 && !ids))
        return false;
    WriteScope scope(msg);
    bool ok = msg.WriteByte(SVC_DESTROYENTITIES) && msg.WriteShort(count);
    for (int i = 0; ok && i < count; ++i)
        ok = msg.WriteLong(ids[i]);
    return scope.Done(ok);
}

bool WriteFrameHeader(NetworkMessage& msg, int frameNumber, int baseFrameNumber)
{
    WriteScope scope(msg);
    return scope.Done(msg.WriteByte(SVC_FRAME) && msg.WriteLong(frameNumber) &&
                      msg.WriteLong(baseFrameNumber));
}

bool WriteEntityState(NetworkMessage& msg, int entityIndex)
{
    WriteScope scope(msg);
    return scope.Done(msg.WriteByte(SVC_ENTITYSTATE) && msg.WriteShort(entityIndex));
}

bool WriteGameMessage(NetworkMessage& msg, const char* text, int value)
{
    WriteScope scope(msg);
    return scope.Done(msg.WriteByte(SVC_GAMEMESSAGE) && msg.WriteString(text) &&
                      msg.WriteByte(value));
}

bool WriteSpawnEffect(NetworkMessage& msg, const NetSpawnEffect& effect)
{
    WriteScope scope(msg);
    return scope.Done(msg.WriteByte(SVC_SPAWNEFFECT) && msg.WriteByte(effect.kind) &&
                      msg.WriteFloat(effect.a) && msg.WriteFloat(effect.b) &&
                      msg.WriteFloat(effect.c) && msg.WriteFloat(effect.d) &&
                      msg.WriteLong(effect.n) && msg.WriteFloat(effect.e));
}

bool WritePlayerMove(NetworkMessage& msg, int newestFrame, float frameTime)
{
    WriteScope scope(msg);
    return scope.Done(msg.WriteByte(CLC_MOVE) && msg.WriteLong(newestFrame) &&
                      msg.WriteFloat(frameTime));
}

// ---- Readers

// Fixed-width fields: the reads advance past the end, so one check after them tells
// whether every byte was there.
static bool Inside(const NetworkMessage& msg)
{
    return msg.GetLength() >= 0 && msg.GetReadPos() <= msg.GetLength();
}

bool ReadOutOfBandMark(NetworkMessage& msg)
{
    if (msg.GetRemaining() < 4)
        return false;
    const uint8_t* at = msg.GetData() + msg.GetReadPos();
    if (at[0] != 0xFF || at[1] != 0xFF || at[2] != 0xFF || at[3] != 0xFF)
        return false;
    msg.ReadLong();
    return true;
}

bool ReadNetString(NetworkMessage& msg, char* dest, int size)
{
    if (!dest || size <= 0)
        return false;
    dest[0] = '\0';
    // A string needs at least its ending byte; at the end there is none.
    if (msg.GetReadPos() >= msg.GetLength())
        return false;
    const char* text = msg.ReadString();
    std::strncpy(dest, text, size - 1);
    dest[size - 1] = '\0';
    return true;
}

bool ReadNetLong(NetworkMessage& msg, int& value)
{
    value = msg.ReadLong();
    return Inside(msg);
}

bool ReadOutOfBandPrint(NetworkMessage& msg, int& flags, char* text, int size)
{
    flags = msg.ReadLong();
    return Inside(msg) && ReadNetString(msg, text, size);
}

bool ReadServerData(NetworkMessage& msg, NetServerData& data)
{
    data.levelId = msg.ReadLong();
    data.maxClients = msg.ReadShort();
    data.playerNumber = msg.ReadLong();
    return Inside(msg) && ReadNetString(msg, data.mapName, NET_NAME_SIZE) &&
           ReadNetString(msg, data.gameType, NET_NAME_SIZE);
}

bool ReadCreateEntity(NetworkMessage& msg, int& entityId, char* className, int size)
{
    entityId = msg.ReadLong();
    return Inside(msg) && ReadNetString(msg, className, size);
}

bool ReadDestroyCount(NetworkMessage& msg, int& count)
{
    count = msg.ReadShort();
    if (!Inside(msg))
    {
        count = 0;
        return false;
    }
    if (count < 0)
        count = 0;
    if (count > msg.GetRemaining() / 4)
    {
        count = 0;
        return false;
    }
    return true;
}

bool ReadFrameHeader(NetworkMessage& msg, int& frameNumber, int& baseFrameNumber)
{
    frameNumber = msg.ReadLong();
    baseFrameNumber = msg.ReadLong();
    return Inside(msg);
}

bool ReadEntityState(NetworkMessage& msg, int& entityIndex)
{
    entityIndex = msg.ReadShort();
    return Inside(msg);
}

bool ReadNetBlock(NetworkMessage& msg, const uint8_t*& bytes, int& length)
{
    bytes = nullptr;
    length = msg.ReadShort();
    if (!Inside(msg) || length < 0 || length > msg.GetRemaining())
    {
        length = 0;
        return false;
    }
    bytes = msg.GetData() + msg.GetReadPos();
    for (int i = 0; i < length; ++i)
        msg.ReadByte();
    return true;
}

bool ReadGameMessage(NetworkMessage& msg, char* text, int size, int& value)
{
    value = -1;
    if (!ReadNetString(msg, text, size))
        return false;
    value = msg.ReadByte();
    return Inside(msg);
}

bool ReadSpawnEffect(NetworkMessage& msg, NetSpawnEffect& effect)
{
    effect.kind = msg.ReadByte();
    effect.a = msg.ReadFloat();
    effect.b = msg.ReadFloat();
    effect.c = msg.ReadFloat();
    effect.d = msg.ReadFloat();
    effect.n = msg.ReadLong();
    effect.e = msg.ReadFloat();
    return Inside(msg);
}

bool ReadPlayerMove(NetworkMessage& msg, int& newestFrame, float& frameTime)
{
    newestFrame = msg.ReadLong();
    frameTime = msg.ReadFloat();
    return Inside(msg);
}
