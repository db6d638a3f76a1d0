// links: tnh_network
// Arbitrary bytes as a run of received datagrams: each is handed to a channel's Process
// (so the sequence state carries over from one to the next), then read to its end by
// every reader of the message and, as game messages of either direction, by the
// protocol's readers; the channel sends after each one with the state the bytes left.
// Input: one byte of settings, then datagrams as a little-endian 16-bit length and
// that many bytes.
#include "common/VarSystem.h"
#include "network/NetProtocol.h"
#include "network/NetworkChannel.h"
#include "network/NetworkSubsystem.h"

#include <cstdint>
#include <cstring>

static void ReadAll(NetworkMessage& msg, int start)
{
    using Reader = void (*)(NetworkMessage&);
    static const Reader readers[] = {
        [](NetworkMessage& m) { m.ReadChar(); },  [](NetworkMessage& m) { m.ReadByte(); },
        [](NetworkMessage& m) { m.ReadShort(); }, [](NetworkMessage& m) { m.ReadLong(); },
        [](NetworkMessage& m) { m.ReadFloat(); }, [](NetworkMessage& m) { m.ReadString(); },
    };
    for (Reader read : readers)
    {
        msg.BeginReading();
        for (int i = 0; i < start; ++i)
            msg.ReadByte();
        // Past the end every reader still advances, so this ends.
        while (msg.GetReadPos() <= msg.GetLength())
        {
            const int before = msg.GetReadPos();
            read(msg);
            if (msg.GetReadPos() == before) // a string at the end consumes nothing
                break;
        }
    }
}

static void ParseMessages(NetworkMessage& msg, int start, bool fromServer)
{
    msg.BeginReading();
    for (int i = 0; i < start; ++i)
        msg.ReadByte();
    char text[NET_NAME_SIZE];
    for (int op = msg.ReadByte(); op != -1; op = msg.ReadByte())
    {
        int a, b, count;
        float f;
        const uint8_t* bytes;
        NetServerData data;
        NetSpawnEffect effect;
        if (fromServer)
        {
            switch (op)
            {
            case SVC_COMMAND:
                ReadNetString(msg, text, sizeof text);
                break;
            case SVC_SERVERDATA:
                ReadServerData(msg, data);
                break;
            case SVC_CREATEENTITY:
                ReadCreateEntity(msg, a, text, sizeof text);
                break;
            case SVC_DESTROYENTITIES:
                if (ReadDestroyCount(msg, count))
                    for (int i = 0; i < count; ++i)
                        if (msg.ReadLong() == -1 && msg.GetReadPos() > msg.GetLength())
                            __builtin_trap(); // the count was checked against the bytes left
                break;
            case SVC_RECYCLEENTITY:
                ReadNetLong(msg, a);
                break;
            case SVC_FRAME:
                ReadFrameHeader(msg, a, b);
                break;
            case SVC_ENTITYSTATE:
                ReadEntityState(msg, a);
                break;
            case SVC_SCRIPTDATA:
                if (ReadNetBlock(msg, bytes, count) && count > 0)
                    a = bytes[count - 1];
                break;
            case SVC_GAMEMESSAGE:
                ReadGameMessage(msg, text, sizeof text, a);
                break;
            case SVC_SPAWNEFFECT:
                ReadSpawnEffect(msg, effect);
                break;
            default:
                break;
            }
        }
        else
        {
            switch (op)
            {
            case CLC_COMMAND:
                ReadNetString(msg, text, sizeof text);
                break;
            case CLC_PRECACHE:
            case CLC_BEGIN:
                ReadNetLong(msg, a);
                break;
            case CLC_MOVE:
                ReadPlayerMove(msg, a, f);
                break;
            case CLC_SCRIPTDATA:
                ReadNetBlock(msg, bytes, count);
                break;
            default:
                break;
            }
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CVarSystem varSystem;
    static CNetworkSubsystem network;
    static bool started = false;
    if (!started)
    {
        g_VarSystem = &varSystem;
        started = network.Init();
        g_NetworkSubsystem = &network;
    }
    if (size < 1)
        return 0;
    const uint8_t settings = data[0];
    varSystem.SetVar("net_showpackets", (settings & 1) ? "1" : "0");
    varSystem.SetVar("net_showdrop", (settings & 2) ? "1" : "0");
    static const int numbers[] = {NET_CHANNEL_CLIENT, NET_CHANNEL_SERVER,
                                  NET_CHANNEL_SLOT_LOOPBACK};
    IPaddress remote = {0x0100007F, 0x1072};
    NetChannel channel;
    channel.Setup(nullptr, nullptr, remote, numbers[(settings >> 2) % 3], true);

    NetworkMessage msg;
    msg.Alloc(NET_PACKET_SIZE);
    size_t at = 1;
    float now = 0.0f;
    while (at + 2 <= size)
    {
        size_t length = data[at] | (data[at + 1] << 8);
        at += 2;
        if (length > size - at)
            length = size - at;
        if (length > NET_PACKET_SIZE)
            length = NET_PACKET_SIZE;
        msg.Clear();
        msg.WriteData(data + at, static_cast<int>(length));
        at += length;
        now += 0.05f;

        msg.BeginReading();
        if (ReadOutOfBandMark(msg))
        {
            const int op = msg.ReadByte();
            int flags;
            char text[NET_NAME_SIZE];
            if (op == OOB_PRINT)
                ReadOutOfBandPrint(msg, flags, text, sizeof text);
            ParseMessages(msg, 4, true);
            ReadAll(msg, 4);
        }
        else if (channel.Process(msg, now))
        {
            const int start = msg.GetReadPos();
            ParseMessages(msg, start, true);
            ParseMessages(msg, start, false);
            ReadAll(msg, start);
        }
        // Some of the bytes go back as pending messages, then a send pass.
        if (settings & 0x10)
            channel.AddReliable(&msg);
        if (settings & 0x20)
            channel.AddUnreliable(&msg);
        channel.SendPacket(now);
        if (channel.GetPacketMessage().GetLength() > NET_PACKET_SIZE)
            __builtin_trap();
        channel.GetPacketMessage().Clear();
        if (settings & 0x40)
            channel.SendOutOfBandToRemote(&msg);
    }
    return 0;
}
