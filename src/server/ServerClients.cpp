// The client messages of the server: what a connected client's packet asks for, from
// the server data and the entity precache of the handshake to the moves, commands, info
// and script data of a spawned client, which go to the game script.
//
// A packet comes from a peer the server does not control, so every field is read
// against what is left: ops 9 to 12 (the play messages) are honoured only from a spawned
// slot, and the first from any other slot ends the packet; a script data length below 0
// or past the packet's end drops the rest of it. A disconnect ends the packet too: the
// slot is gone, and what followed must not bring it back.
#include "server/Server.h"

#include "common/EngineTimer.h"
#include "common/File.h"
#include "common/Messages.h"
#include "common/VarSystem.h"
#include "network/NetProtocol.h"
#include "script/ScriptCall.h"
#include "script/ScriptSubsystem.h"
#include "server/SVClient.h"
#include "server/SVEntity.h"
#include "server/ServerScriptContext.h"
#include "world/World.h"

#include <cstdio>
#include <cstdlib>
#include <string>

bool CServer::CallWithReadMessage(const char* function, int clientId, int expected, bool* result)
{
    CScriptCall call(function, expected);
    call.AddArg(CScriptArg(clientId));
    SetServerScriptReadMessage(&in);
    const bool ok = g_ScriptSubsystem && g_ScriptSubsystem->CallFunction(call);
    SetServerScriptReadMessage(nullptr);
    if (result)
        *result = ok && call.resultType == SCRIPTARG_BOOL && call.result.b;
    return ok;
}

void CServer::ParseClientMessage(CSVClient& slot)
{
    // The slots go away under the parse when a script ends the game; the flag tells.
    packetEndedGame = false;
    for (;;)
    {
        const int op = in.ReadByte();
        if (op == -1)
            return;
        // The dump of a single player's disconnect names the last op of the table
        // before it; the disconnect itself and bytes passed over do not count.
        if (op == CLC_KEEPALIVE || op == CLC_COMMAND ||
            (op >= CLC_NEWCLIENT && op <= CLC_SCRIPTDATA))
        {
            lastOpRead = op;
            lastOpPosition = in.GetReadPos();
        }
        switch (op)
        {
        case CLC_KEEPALIVE:
            break;
        case CLC_COMMAND:
            // A client's text has no effect on the server.
            in.ReadString();
            break;
        case CLC_DISCONNECT:
            if (ClientDisconnect(slot))
                packetEndedGame = true;
            return;
        case CLC_NEWCLIENT:
            NewClient(slot);
            break;
        case CLC_PRECACHE:
            PrecacheEnts(slot);
            break;
        case CLC_BEGIN:
            ClientBegin(slot);
            break;
        case CLC_MOVE:
        case CLC_PLAYERCMD:
        case CLC_PLAYERINFO:
        case CLC_SCRIPTDATA:
            if (slot.state != CSVClient::STATE_SPAWNED)
                return;
            if (op == CLC_MOVE)
            {
                if (!ClientPlayerMove(slot))
                    return;
            }
            else if (op == CLC_PLAYERCMD)
                ClientPlayerCmd(slot);
            else if (op == CLC_PLAYERINFO)
                ClientPlayerInfo(slot);
            else if (!ClientScriptMessage(slot))
                return;
            break;
        default:
            // Any other byte is passed over alone.
            break;
        }
        if (packetEndedGame)
            return;
    }
}

void CServer::NewClient(CSVClient& slot)
{
    if (slot.state == CSVClient::STATE_SPAWNED)
    {
        ConsolePrintf("%s already spawned\n", slot.name);
        return;
    }
    out.Clear();
    if (WriteServerData(out, levelId, VarInt("sv_maxclients"), slot.clientId, GetMapName(),
                        g_VarSystem ? g_VarSystem->GetString("sv_gametype") : "") &&
        WriteStatesDelta(out, frames.baseline.GameStates(), nullptr))
        slot.channel.AddReliable(&out);
    OutputPrintf(OUT_BOTH, "CServer:NewClient\n");
}

void CServer::PrecacheEnts(CSVClient& slot)
{
    const int total = world ? world->GetEntityCount() : 0;
    const int level = in.ReadLong();
    if (slot.state != CSVClient::STATE_CONNECTED)
    {
        OutputPrintfCategory(OUT_CONSOLE, MSG_SERVER, "PrecacheEnts: %s already spawned\n",
                             slot.name);
        return;
    }
    if (level != levelId)
    {
        OutputPrintfCategory(OUT_CONSOLE, MSG_SERVER, "PrecacheEnts from different level\n");
        NewClient(slot);
        return;
    }
    const int slotIndex = slot.clientId - 1;
    int visited = 0;
    bool refused = false;
    CNode* node = world ? world->entities.GetHead() : nullptr;
    for (; node && slot.channel.GetPendingLength() < PRECACHE_PENDING_LIMIT; node = node->GetNext())
    {
        ++visited;
        auto* entity = static_cast<CSVEntity*>(static_cast<CEntity*>(node));
        if (entity->entityIndex == slot.clientId)
        {
            entity->SetClientKnows(slotIndex, 1);
            continue;
        }
        CObjectStates* states = frames.baseline.FindStates(entity->entityIndex);
        if (entity->ClientKnows(slotIndex) || entity->clsvType == EntCLSV_ServerOnly || !states)
            continue;
        const int percent = int(float(visited) / float(total) * 100.0f);
        while (precacheProgress < percent)
        {
            ++precacheProgress;
            if (g_ScriptSubsystem)
                ++g_ScriptSubsystem->loadingStep;
        }
        if (g_ScriptSubsystem)
        {
            const std::string text = "Precaching entities (" + std::to_string(percent) + "%)...";
            g_ScriptSubsystem->CallLoadingProgressFunc(text.c_str());
        }
        out.Clear();
        // Known only once its creation is queued: a refused one is offered again.
        if (WriteCreateEntity(out, entity->entityIndex, entity->GetClassName()) &&
            WriteStatesDelta(out, *states, nullptr) && slot.channel.AddReliable(&out))
            entity->SetClientKnows(slotIndex, 1);
        else
            refused = true;
    }
    if (!node && !refused)
    {
        out.Clear();
        if (WriteNetOp(out, SVC_BEGINPLAY))
            slot.channel.AddReliable(&out);
    }
}

void CServer::ClientBegin(CSVClient& slot)
{
    const int level = in.ReadLong();
    if (level != levelId)
    {
        OutputPrintfCategory(OUT_CONSOLE, MSG_SERVER, "ClientBegin from different level\n");
        NewClient(slot);
        return;
    }
    if (slot.state == CSVClient::STATE_SPAWNED)
        return;
    bool accepted = false;
    bool called;
    {
        EngineTimerPause pause;
        called =
            CallWithReadMessage("GameServer_ClientBegin", slot.clientId, SCRIPTARG_BOOL, &accepted);
    }
    if (!called || packetEndedGame)
        return;
    slot.state = CSVClient::STATE_SPAWNED;
    if (accepted)
        gameRunning = true;
    else
    {
        OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "GameServer rejected a client begin\n");
        DropClient(slot, false);
    }
}

bool CServer::ClientPlayerMove(CSVClient& slot)
{
    // A cut move would hand the script -1s for the acknowledgement and the time.
    if (in.GetRemaining() < 8)
        return false;
    slot.acknowledgedFrame = in.ReadLong();
    const float frameTime = in.ReadFloat();
    CScriptCall call("GameServer_ClientPlayerMove", SCRIPTARG_NONE);
    call.AddArg(CScriptArg(slot.clientId));
    call.AddArg(CScriptArg(frameTime));
    SetServerScriptReadMessage(&in);
    if (g_ScriptSubsystem)
        g_ScriptSubsystem->CallFunction(call);
    SetServerScriptReadMessage(nullptr);
    return true;
}

void CServer::ClientPlayerCmd(CSVClient& slot)
{
    CallWithReadMessage("GameServer_ClientPlayerCmd", slot.clientId, SCRIPTARG_NONE, nullptr);
}

void CServer::ClientPlayerInfo(CSVClient& slot)
{
    CallWithReadMessage("GameServer_ClientPlayerInfo", slot.clientId, SCRIPTARG_NONE, nullptr);
}

bool CServer::ClientScriptMessage(CSVClient& slot)
{
    // Signed, as the client writes it: a length below 0 or past the bytes left is no
    // script data, and nothing after it can be trusted.
    const uint8_t* bytes = nullptr;
    int length = 0;
    if (!ReadNetBlock(in, bytes, length))
        return false;
    slot.scriptIn.Clear();
    slot.scriptIn.BeginReading();
    if (!slot.scriptIn.WriteData(bytes, length))
        return false;
    CScriptCall* parse = callbacks[CALLBACK_PARSE_SCRIPT_MSG];
    SetServerScriptReadMessage(&slot.scriptIn);
    if (parse && g_ScriptSubsystem)
    {
        parse->args[0] = CScriptArg(slot.clientId);
        g_ScriptSubsystem->CallFunction(*parse);
    }
    SetServerScriptReadMessage(nullptr);
    return true;
}

bool CServer::ClientDisconnect(CSVClient& slot)
{
    DropClient(slot, true);
    if (VarInt("sv_maxclients") != 1)
        return false;
    OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "Shutdown due ClientDisconnect: LastMessage: %i\n",
                         lastOpRead);
    OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "MessageLen: %i\n", in.GetLength());
    OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "ReadCount: %i\n", lastOpPosition);
    const std::string path =
        std::string(g_VarSystem ? g_VarSystem->GetString("sysdir") : "") + "netmsg.dmp";
    File dump;
    if (dump.Open(path.c_str(), "wb"))
    {
        dump.WriteBytes(in.GetData(), in.GetLength());
        dump.Close();
    }
    ShutdownGame();
    CloseMap();
    playKind = MAP_KIND_NONE;
    return true;
}
