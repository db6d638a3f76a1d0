/*
 * Runs the game server's life, from creating its variables, physics and path finder to opening a
 * transport, admitting clients and freeing everything again. OpenSocket chooses UDP or the
 * in-process loopback from networkMode and net_hack, so the mode must be settled first.
 * ReadPackets sorts what arrives: out-of-band packets carry the challenge and connect requests
 * that fill a client slot, sequenced ones go to their sender's slot. A dropped slot turns zombie
 * and becomes free again in CheckTimeouts. These methods share the message buffers and
 * senderAddress, so a reply has to be sent before the next is built.
 */
#include "server/Server.h"

#include "common/CmdSystem.h"
#include "common/EngineTimer.h"
#include "common/Messages.h"
#include "common/Params.h"
#include "common/VarSystem.h"
#include "network/NetProtocol.h"
#include "physics/OdePhysicsWorld.h"
#include "physics/OdeSystem.h"
#include "script/ScriptCall.h"
#include "script/ScriptSubsystem.h"
#include "server/PathFinding.h"
#include "server/SVCameraObject.h"
#include "server/SVClient.h"
#include "server/SVWorld.h"
#include "server/ServerPools.h"
#include "server/ServerScriptContext.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>
#include <sys/random.h>

CServer* g_Server = nullptr;

namespace
{
ServerEngineHooks s_engineHooks;
}

void SetServerEngineHooks(const ServerEngineHooks& hooks)
{
    // The whole struct is replaced, so a hook left null in the argument also clears one installed
    // earlier.
    s_engineHooks = hooks;
}

const ServerEngineHooks& GetServerEngineHooks()
{
    return s_engineHooks;
}

static const char* const SERVER_SOURCE = "..\\server\\Server";

namespace
{

struct VarEntry
{
    const char* name;
    const char* value;
    // A sum of the flag bits: 5 is 1 + 4, archived and latched.
    int flags;
};

// Flags: 1 archive, 2 read-only, 4 latched. The password is latched but never archived,
// so it never reaches a configuration file, and secret, so it is never shown.
const VarEntry SERVER_VARS[] = {
    {"sv_port", "29200", 2},
    {"sv_maxclients", "1", 4},
    {"sv_gametype", "SinglePlayer", 4},
    {"sv_name", "Tarnholm Server", 5},
    {"sv_type", "LAN", 5},
    {"sv_mapname", "nomap", 5},
    {"sv_fraglimit", "20", 5},
    {"sv_timelimit", "0", 5},
    {"sv_usepassword", "0", 5},
    {"sv_password", "", CVAR_LATCHED | CVAR_SECRET},
    {"sv_allow_spectators", "1", 5},
    {"sv_fps", "20", 0},
    {"sv_difficulty", "1", 13},
    {"sv_timeout", "125", 0},
    {"sv_zombietime", "3", 0},
    {"sv_reconnect_limit", "10", 0},
    {"sv_physics_fps", "24", 1},
    {"paused", "0", 0},
    {"net_hack", "1", 0},
};
// Shutdown removes the variables up to and including sv_reconnect_limit.
constexpr int REMOVED_VAR_COUNT = 16;

} // namespace

CServer::~CServer()
{
    // Both registrations are withdrawn first, and just when they still name this server, so
    // another server installed since keeps its place.
    if (GetLoopbackServerEnd() == this)
        SetLoopbackServerEnd(nullptr);
    if (GetLocalServer() == this)
        SetLocalServer(nullptr);
    // Slots go before the physics system, because their cameras are destroyed through the world,
    // which was created on top of that system.
    FreeClientSlots();
    FreeCallbacks();
    // Shutdown normally took these; a server that never shut down still frees them.
    CloseSocket();
    delete pathFinder;
    if (physics)
    {
        physics->Shutdown();
        delete physics;
    }
}

void CServer::RegisterCommands()
{
    if (!g_CmdSystem)
        return;
    // The command system receives this server as the handler, so UnregisterCommands has to run
    // while the server still exists. The ids come back in ExecCommand.
    g_CmdSystem->AddCommand("map", CMD_MAP, this);
    g_CmdSystem->AddCommand("gamemap", CMD_GAMEMAP, this);
    g_CmdSystem->AddCommand("loadgame", CMD_LOADGAME, this);
    g_CmdSystem->AddCommand("closemap", CMD_CLOSEMAP, this);
    g_CmdSystem->AddCommand("physicsstats", CMD_PHYSICSSTATS, this);
}

void CServer::UnregisterCommands()
{
    if (!g_CmdSystem)
        return;
    g_CmdSystem->RemoveCommand("map");
    g_CmdSystem->RemoveCommand("gamemap");
    g_CmdSystem->RemoveCommand("loadgame");
    g_CmdSystem->RemoveCommand("closemap");
    g_CmdSystem->RemoveCommand("physicsstats");
}

void CServer::ExecCommand(int id, Params* params)
{
    switch (id)
    {
    case CMD_MAP:
        CmdMap(params);
        break;
    case CMD_GAMEMAP:
        CmdGameMap(params);
        break;
    case CMD_LOADGAME:
        CmdLoadGame(params);
        break;
    case CMD_CLOSEMAP:
        CmdCloseMap();
        break;
    case CMD_PHYSICSSTATS:
        CmdPhysicsStats();
        break;
    default:
        break;
    }
}

bool CServer::Init()
{
    OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "Initializing\n");
    if (g_VarSystem)
        for (const VarEntry& entry : SERVER_VARS)
            g_VarSystem->CreateVar(entry.name, entry.value, entry.flags, nullptr);

    // Without a variable system the server counts as not dedicated and starts in single-player
    // mode.
    const bool dedicated =
        g_VarSystem && strcasecmp(g_VarSystem->GetString("engine"), "dedicated") == 0;
    const int mode = dedicated ? MODE_MULTIPLAYER : MODE_SINGLE_PLAYER;
    // networkMode starts as MODE_NONE, so the first Init always enters here. The socket closes
    // before the mode changes, since a socket opened for the old mode may be of the wrong
    // transport.
    if (mode != networkMode)
    {
        CloseSocket();
        networkMode = mode;
        if (g_VarSystem)
            g_VarSystem->SetVar("sv_fps", dedicated ? "20" : "10");
    }

    InstallServerPoolFactories(objectPools);
    SetLocalServer(this);
    if (!CCommBase::Init())
        return false;

    // Physics comes before the path finder, which is given a pointer into the physics report
    // below. A failure from here on returns with the earlier objects still in place; Shutdown or
    // the destructor frees them.
    physics = new (std::nothrow) OdeSystem;
    if (!physics)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SERVER_SOURCE, 169);
        return false;
    }
    if (!physics->Init())
    {
        LogPrintfCategory(MSG_SERVER, "Failed to initialize OdeSystem\n");
        return false;
    }
    pathFinder = new (std::nothrow) CPathFinding;
    if (!pathFinder)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SERVER_SOURCE, 178);
        return false;
    }
    // The path queries switch the scripts' line tests to the world.
    if (physics->GetReport())
        pathFinder->lineCollideFlags = &physics->GetReport()->rayCategory;
    std::memset(challenges, 0, sizeof challenges);
    return true;
}

bool CServer::PostInit()
{
    if (UsePools())
    {
        objectPools.InitServerMeshes(-1);
        objectPools.InitServerEntities(-1);
        objectPools.InitPathBlockers(-1);
    }
    return true;
}

void CServer::PreShutdown()
{
    // The game ends while its map is still loaded; closing the map first would take the world away
    // from under it.
    ShutdownGame();
    CloseMap();
}

void CServer::Shutdown()
{
    if (GetLoopbackServerEnd() == this)
        SetLoopbackServerEnd(nullptr);
    if (GetLocalServer() == this)
        SetLocalServer(nullptr);
    // The slots' cameras need the world to be destroyed, so this precedes the base's shutdown.
    FreeClientSlots();
    frames.ResetAll();
    FreeCallbacks();
    ResetServerScriptContext();
    if (g_VarSystem)
        for (int i = 0; i < REMOVED_VAR_COUNT; ++i)
            g_VarSystem->RemoveVar(SERVER_VARS[i].name);
    CCommBase::Shutdown();
    if (physics)
    {
        physics->Shutdown();
        delete physics;
        // Cleared so that the destructor, which tests the same pointer, does not shut down and
        // delete the system a second time.
        physics = nullptr;
    }
    delete pathFinder;
    pathFinder = nullptr;
    // Pools are emptied last, after the slots and the base have let go of what they may have taken
    // from them.
    if (UsePools())
        objectPools.FreeAll();
}

CWorld* CServer::CreateWorld()
{
    auto* svWorld = new (std::nothrow) CSVWorld(physics);
    if (!svWorld)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SERVER_SOURCE, 240);
        return nullptr;
    }
    svWorld->poolManager = &objectPools;
    // The path finder borrows the world without owning it; DestroyWorld clears this pointer before
    // the world goes.
    if (pathFinder)
        pathFinder->world = svWorld;
    return svWorld;
}

void CServer::DestroyWorld()
{
    // Slots outlive the world, so their camera pointers are nulled here; otherwise FreeClientSlots
    // would later hand a dead camera to the next world.
    if (world)
        for (int i = 0; i < clientCount; ++i)
            if (clients[i].camera)
            {
                world->DestroyCameraObject(clients[i].camera);
                clients[i].camera = nullptr;
            }
    if (pathFinder)
        pathFinder->world = nullptr;
    CMapHandler::DestroyWorld();
}

bool CServer::LoadMap(const char* folder, const char* name, bool merge)
{
    OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "Loading map '%s'...\n", name ? name : "");
    // A scoped object: it lives until the base has returned its result, so it covers the whole
    // load, failed loads included.
    EngineTimerPause pause;
    return CMapHandler::LoadMap(folder, name, merge);
}

void CServer::CloseMap()
{
    // The script context drops its entities before the base closes the map that holds them.
    ClearServerScriptEntities();
    CMapHandler::CloseMap();
}

bool CServer::OpenSocket()
{
    // An open socket is kept as it is. Changing transport therefore takes CloseSocket first, then
    // the new mode, then this call.
    if (socketOpen)
        return true;
    if (VarInt("net_hack") == 0 || networkMode == MODE_MULTIPLAYER)
        return OpenUdpSocket();
    std::snprintf(addressText, sizeof addressText, "localhost");
    remoteAddress.host = LOOPBACK_HOST;
    remoteAddress.port = LOOPBACK_PORT;
    localState = true;
    // The loopback has neither socket set nor socket. The server end is published after the setup
    // succeeds, so a failed setup leaves nothing registered.
    if (!channel.Setup(nullptr, nullptr, remoteAddress, NET_CHANNEL_SERVER, true))
        return false;
    SetLoopbackServerEnd(this);
    socketOpen = true;
    return true;
}

bool CServer::OpenUdpSocket()
{
    const int port = VarInt("sv_port");
    // Each step undoes the ones before it when it fails, so no half-open socket stays.
    socket = SDLNet_UDP_Open(static_cast<uint16_t>(port));
    if (!socket)
    {
        LogPrintf("SDLNet_UDP_Open: %s\n", SDL_GetError());
        return false;
    }
    socketSet = SDLNet_AllocSocketSet(1);
    if (!socketSet)
    {
        LogPrintf("SDLNet_AllocSocketSet: %s\n", SDL_GetError());
        SDLNet_UDP_Close(socket);
        socket = nullptr;
        return false;
    }
    // SDL_net reports failure as -1 here and in the bind below. From this point errors gather in
    // ok, and a single block frees the set and then the socket.
    bool ok = SDLNet_UDP_AddSocket(socketSet, socket) != -1;
    if (!ok)
        LogPrintf("SDLNet_UDP_AddSocket: %s\n", SDL_GetError());
    boundChannel = 0;
    if (ok && SDLNet_UDP_Bind(socket, boundChannel, &remoteAddress) == -1)
    {
        LogPrintf("SDLNet_UDP_Bind: %s\n", SDL_GetError());
        ok = false;
    }
    if (ok)
        ok = channel.Setup(socketSet, socket, remoteAddress, NET_CHANNEL_SERVER, false);
    if (!ok)
    {
        SDLNet_FreeSocketSet(socketSet);
        SDLNet_UDP_Close(socket);
        socketSet = nullptr;
        socket = nullptr;
        return false;
    }
    OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "listening on port %i\n", port);
    // Clients over UDP are other processes: frames carry the states they need.
    localState = false;
    socketOpen = true;
    return true;
}

void CServer::ShutdownServer(const char*)
{
    OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "ShutdownServer()\n");
    ShutdownGame();
    CloseMap();
    // With the kind back at MAP_KIND_NONE, IsGamePlaying answers false to the client of this
    // process.
    playKind = MAP_KIND_NONE;
}

bool CServer::CreateMultiplayerServer()
{
    ShutdownServer("");
    if (networkMode != MODE_MULTIPLAYER)
    {
        // The order is essential: the old transport closes, the mode changes, and OpenSocket then
        // picks UDP because of the new mode. In the old mode with net_hack set it would open the
        // loopback again.
        CloseSocket();
        networkMode = MODE_MULTIPLAYER;
        if (g_VarSystem)
            g_VarSystem->SetVar("sv_fps", "20");
        // Remote clients need a socket now, and the server is set up only once.
        OpenSocket();
    }
    return true;
}

void CServer::CmdCloseMap()
{
    OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "Shutdown due CmdCloseMap\n");
    ShutdownGame();
    CloseMap();
    playKind = MAP_KIND_NONE;
}

void CServer::CmdPhysicsStats()
{
    int bodies = 0;
    int enabled = 0;
    // Counts stay 0 without a physics world. The list holds the active bodies, while the second
    // count asks ODE which of them are enabled, so it is at most the first.
    if (physics && physics->GetWorld())
        for (CNode* node = physics->GetWorld()->GetActiveBodies().GetHead(); node;
             node = node->GetNext())
        {
            ++bodies;
            if (dBodyIsEnabled(static_cast<OdeBody*>(node)->body) == 1)
                ++enabled;
        }
    OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "%i physics bodies (%i enabled)\n", bodies, enabled);
}

// ---- Out-of-band requests

namespace
{

// 31 bits from the system's generator: a client elsewhere cannot guess it from the
// server's other answers, as it could a value of the engine's own generator.
int32_t NewChallenge()
{
    uint32_t value = 0;
    // A short or failed read falls back to two rand() values, one shifted into the upper half. The
    // mask then clears the sign bit, so the result is 0 to 2147483647.
    if (getrandom(&value, sizeof value, 0) != sizeof value)
        value = static_cast<uint32_t>(std::rand()) << 16 ^ static_cast<uint32_t>(std::rand());
    return static_cast<int32_t>(value & 0x7FFFFFFFu);
}

} // namespace

bool CServer::ReadPackets()
{
    lastOpRead = -2;
    lastOpPosition = 0;
    if (!socketOpen || !channel.IsActive())
        return false;
    channel.ResetLoopbackReceiveCount();
    // Reset for this pass; FreeClientSlots sets it when slots vanish during a packet, which stops
    // the loop before another packet is read.
    packetEndedGame = false;
    bool any = false;
    // The pattern of the base's read pass, but a packet that ended the game ends it too.
    while (!packetEndedGame && channel.GetPacket(&in, &senderAddress))
    {
        any = true;
        in.BeginReading();
        // The length test guards the read of the four-byte mark. When the mark does not match, the
        // read position is rewound so that the channel sees the packet from its start.
        if (in.GetLength() >= 4 && in.ReadLong() == NET_OUT_OF_BAND_MARK)
        {
            ConnectionlessPacket();
            continue;
        }
        in.BeginReading();
        SequencedPacket();
    }
    return any;
}

bool CServer::ConnectionlessPacket()
{
    lastOpRead = -1;
    // Taken before the op byte is read, so it is the position of that byte. An unknown op gets no
    // reply, and ReadPackets carries on with the next packet.
    lastOpPosition = in.GetReadPos();
    switch (in.ReadByte())
    {
    case OOB_CHALLENGE:
        GetChallenge();
        return true;
    case OOB_CONNECT:
        ConnectClient();
        return true;
    default:
        return false;
    }
}

CServer::Challenge* CServer::FindChallenge()
{
    for (Challenge& entry : challenges)
        if (entry.host == senderAddress.host)
            return &entry;
    return nullptr;
}

void CServer::GetChallenge()
{
    // A host asking again gets the same number, and its entry keeps its first time, so repeated
    // requests do not make it younger.
    Challenge* entry = FindChallenge();
    if (!entry)
    {
        // A free entry, else the oldest makes room (the first of equal times). Free ones
        // come first: at time 0 a taken entry is as old as a free one.
        entry = &challenges[0];
        for (Challenge& other : challenges)
        {
            if (other.host == 0)
            {
                entry = &other;
                break;
            }
            // The strict comparison keeps the first of equals: in a full table starting with times
            // 5, 3, 3 and then later ones, the second entry is replaced.
            if (other.time < entry->time)
                entry = &other;
        }
        entry->host = senderAddress.host;
        entry->port = senderAddress.port;
        entry->challenge = NewChallenge();
        entry->time = RunningTime();
    }
    out.Clear();
    if (WriteNetLong(out, OOB_CHALLENGE, entry->challenge))
        channel.SendOutOfBand(&out, &senderAddress);
}

void CServer::ReplyPrint(const char* text)
{
    out.Clear();
    if (WriteOutOfBandPrint(out, OOB_PRINT_BOTH, text))
        channel.SendOutOfBand(&out, &senderAddress);
}

void CServer::ConnectClient()
{
    // Reading the challenge also moves the read position past it, so the script's connect function
    // below starts at the data that follows.
    const int challenge = in.ReadLong();
    const Challenge* entry = FindChallenge();
    if (!entry)
    {
        ReplyPrint("No challenge for this address.\n");
        return;
    }
    if (entry->challenge != challenge)
    {
        ReplyPrint("Bad challenge.\n");
        return;
    }
    // A client connecting again gets its old slot back; else the first free one.
    CSVClient* slot = nullptr;
    for (int i = 0; i < clientCount && !slot; ++i)
        if (clients[i].state != CSVClient::STATE_FREE &&
            NetChannel::CompareAddressAndPort(clients[i].address, senderAddress))
            slot = &clients[i];
    for (int i = 0; i < clientCount && !slot; ++i)
        if (clients[i].state == CSVClient::STATE_FREE)
            slot = &clients[i];
    if (!slot)
    {
        ReplyPrint("Server is full.\n");
        return;
    }
    // Ids are the slot index plus one: the first slot is client 1, which leaves 0 for "no client"
    // or "all clients" in the calls that take an id.
    const int clientId = int(slot - clients) + 1;
    slot->clientId = clientId;
    bool accepted = false;
    // accepted starts false, so a script that sets no answer refuses the client. A call that fails
    // outright ends the request without a reply.
    if (!CallWithReadMessage("GameServer_ClientConnect", clientId, SCRIPTARG_BOOL, &accepted))
        return;
    if (!accepted)
    {
        ReplyPrint("GameServer rejected a connection.\n");
        return;
    }
    // The same test as in OpenSocket, so the slot's channel uses the transport the server opened.
    const bool udp = VarInt("net_hack") == 0 || networkMode == MODE_MULTIPLAYER;
    if (!slot->Init(socketSet, socket, senderAddress.host, senderAddress.port, udp))
    {
        OutputPrintfCategory(OUT_CONSOLE, MSG_SERVER, "Failed to initalize server's client\n");
        return;
    }
    slot->state = CSVClient::STATE_CONNECTED;
    slot->challenge = challenge;
    slot->connectTime = RunningTime();
    slot->lastReceiveTime = RunningTime();
    // Assigned again after Init, so the id holds whatever Init does to the slot's fields.
    slot->clientId = clientId;
    out.Clear();
    if (WriteNetOp(out, OOB_CONNECT))
        slot->channel.SendOutOfBand(&out, &senderAddress);
}

// ---- Client slots

bool CServer::CreateClientSlots()
{
    FreeClientSlots();
    const int count = VarInt("sv_maxclients");
    // Zero or fewer slots counts as success, with clients null and clientCount 0; loops over the
    // slots then do nothing.
    if (count <= 0)
        return true;
    clients = new (std::nothrow) CSVClient[count];
    if (!clients)
        return false;
    clientCount = count;
    return true;
}

CSVClient* CServer::GetClient(int i) const
{
    return i >= 0 && i < clientCount ? &clients[i] : nullptr;
}

void CServer::FreeClientSlots()
{
    if (!clients)
        return;
    // A packet being parsed has lost its slot.
    packetEndedGame = true;
    for (int i = 0; i < clientCount; ++i)
    {
        CSVClient& slot = clients[i];
        if (slot.camera && world)
            world->DestroyCameraObject(slot.camera);
        // Cleared even without a world, where there is nothing left to destroy the camera through.
        slot.camera = nullptr;
        slot.Close();
    }
    delete[] clients;
    clients = nullptr;
    clientCount = 0;
}

void CServer::DropClient(CSVClient& slot, bool silent)
{
    if (!silent)
    {
        out.Clear();
        if (WriteNetOp(out, SVC_DISCONNECT))
            slot.channel.AddUnreliable(&out);
    }
    // The script hears of the departure while the slot is still spawned. Since the state changes
    // afterwards, dropping a zombie again does not call the script twice.
    if (slot.state == CSVClient::STATE_SPAWNED && g_ScriptSubsystem)
    {
        CScriptCall call("GameServer_ClientDisconnect", SCRIPTARG_NONE);
        call.AddArg(CScriptArg(slot.clientId));
        g_ScriptSubsystem->CallFunction(call);
    }
    slot.state = CSVClient::STATE_ZOMBIE;
}

void CServer::CheckTimeouts()
{
    if (networkMode != MODE_MULTIPLAYER)
        return;
    const float now = RunningTime();
    const float zombieTime = g_VarSystem ? g_VarSystem->GetFloat("sv_zombietime") : 0.0f;
    const float timeout = g_VarSystem ? g_VarSystem->GetFloat("sv_timeout") : 0.0f;
    for (int i = 0; i < clientCount; ++i)
    {
        CSVClient& slot = clients[i];
        if (slot.state == CSVClient::STATE_FREE)
            continue;
        // Without this, a time stamp ahead of a restarted clock would keep the slot from expiring
        // until the clock caught up.
        if (now < slot.lastReceiveTime)
            slot.lastReceiveTime = now;
        if (slot.state == CSVClient::STATE_ZOMBIE)
        {
            // With sv_zombietime 3 and now 50, a slot last heard at 46.5 is freed and one at
            // exactly 47 stays. Dropping does not renew the stamp, so with the default times a
            // client dropped for silence is freed on the next call.
            if (slot.lastReceiveTime < now - zombieTime)
                slot.state = CSVClient::STATE_FREE;
        }
        else if (slot.lastReceiveTime < now - timeout)
            DropClient(slot, false);
    }
}

void CServer::SequencedPacket()
{
    // Host and port: another program on the client's host cannot speak for it.
    for (int i = 0; i < clientCount; ++i)
    {
        CSVClient& slot = clients[i];
        if (slot.state == CSVClient::STATE_FREE ||
            !NetChannel::CompareAddressAndPort(slot.address, senderAddress))
            continue;
        // The channel processes the packet for zombies too, but their messages are not parsed and
        // their time stamp stays, so they still expire.
        if (slot.channel.Process(in, RunningTime()) && slot.IsConnected())
        {
            // Stamped before parsing, because a disconnect message may free the slots and leave
            // this reference dangling.
            slot.lastReceiveTime = RunningTime();
            ParseClientMessage(slot);
        }
        // One slot at most handles the packet; a sender matching no slot is ignored.
        return;
    }
}

void CServer::BroadcastText(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut to fit, terminator included.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!text[0] || VarInt("sv_maxclients") <= 0)
        return;
    out.Clear();
    if (!WriteNetText(out, SVC_COMMAND, text))
        return;
    // The message is built once in the shared buffer and offered to every connected slot; a slot
    // whose buffer refuses it does not stop the others.
    for (int i = 0; i < clientCount; ++i)
        if (clients[i].IsConnected())
            clients[i].channel.AddUnreliable(&out);
}

void CServer::BroadcastReliableOp(int op)
{
    out.Clear();
    if (!WriteNetOp(out, op))
        return;
    for (int i = 0; i < clientCount; ++i)
        if (clients[i].IsConnected())
            clients[i].channel.AddReliable(&out);
}

NetChannel* CServer::GetLocalClientChannel() const
{
    // The count is tested first because clients is null while there are no slots.
    return clientCount > 0 && clients[0].IsConnected() ? &clients[0].channel : nullptr;
}
