// The client subsystem: its variables and commands, the socket and the channel to the
// server, the connection's states, the out-of-band handshake, the tick, and the map and
// game client the server's data brings.
#include "client/Client.h"

#include "client/CLEntity.h"
#include "client/CLWorld.h"
#include "client/ClientScriptContext.h"
#include "client/GameUpdate.h"
#include "common/Camera.h"
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/EngineTimer.h"
#include "common/Input.h"
#include "common/Messages.h"
#include "common/Params.h"
#include "common/VarSystem.h"
#include "gfx/Viewport.h"
#include "network/LocalServer.h"
#include "network/NetProtocol.h"
#include "network/NetworkSubsystem.h"
#include "script/ScriptCall.h"
#include "script/ScriptSubsystem.h"
#include "world/WorldObjectsPoolMgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

CClient* g_Client = nullptr;

static const char* const CLIENT_SOURCE = "Client";

namespace
{

// Holds no hooks until SetClientEngineHooks copies a set in, so each use in this code tests the
// hook before calling it.
ClientEngineHooks s_engineHooks;

struct VarEntry
{
    const char* name;
    const char* value;
    int flags;
    // The client is told of changes.
    bool owned;
};

// Flags: 1 archived, 2 read-only, 8 user. Shutdown removes the first four only: the
// others are shared with the server or read by scripts and the renderer.
const VarEntry CLIENT_VARS[] = {
    {"cl_port", "29300", 2, false},
    {"sv_port", "29200", 2, false},
    {"cl_keepalive", "100", 0, false},
    {"cl_timeout", "120", 0, false},
    {"paused", "0", 0, false},
    {"mouse_sensitivity_x", "5", 9, true},
    {"mouse_sensitivity_y", "5", 9, true},
    {"mouse_invert", "0", 9, false},
    {"lookupdown_autocenter", "0", 9, false},
    {"player_name", "unnamed", 9, false},
    {"player_class", "warrior", 9, false},
    {"player_specability", "0", 9, false},
    {"show_stats", "0", 1, false},
    {"show_fps", "0", 1, false},
    {"fogofwar", "1", 1, false},
    {"hud_mana", "1", 9, false},
    {"hud_health", "1", 9, false},
    {"hud_indicators", "1", 9, false},
    {"hud_time", "1", 9, false},
    {"hud_invitems", "1", 9, false},
    {"hud_selspecability", "1", 9, false},
    {"hud_weapons", "1", 9, false},
    {"hud_gamemsgs", "1", 9, false},
    {"hud_info", "1", 9, false},
    {"hud_gametaskstats", "1", 9, false},
    {"hud_darksoulnear", "1", 9, false},
    {"net_hack", "1", 0, false},
    {"fm_forwardspeed", "200", 9, false},
    {"fm_sidespeed", "200", 9, false},
    {"fm_yawspeed", "140", 9, false},
    {"fm_pitchspeed", "150", 9, false},
    // The words a server's console line may begin with, blank-separated.
    {"cl_servercmds", "reconnect", 1, false},
};
// Counts from the head of CLIENT_VARS, so the order of its first rows matters: a row put in among
// them changes what Shutdown removes.
constexpr int REMOVED_VAR_COUNT = 4;

// Ties a console name to the id that ExecCommand receives. RegisterCommands and UnregisterCommands
// walk the same table, so a new row is added and removed without further code.
struct CommandEntry
{
    const char* name;
    int id;
};

const CommandEntry CLIENT_COMMANDS[] = {
    {"connect", 0},
    {"disconnect", 1},
    {"reconnect", 2},
    {"pause", 3},
    {"cmd", 4},
    {"freemove", 5},
    {"+freemove_forward", 6},
    {"-freemove_forward", 7},
    {"+freemove_backward", 8},
    {"-freemove_backward", 9},
    {"+freemove_turnleft", 10},
    {"-freemove_turnleft", 11},
    {"+freemove_turnright", 12},
    {"-freemove_turnright", 13},
    {"+freemove_lookup", 18},
    {"-freemove_lookup", 19},
    {"+freemove_lookdown", 20},
    {"-freemove_lookdown", 21},
    {"+freemove_moveup", 22},
    {"-freemove_moveup", 23},
    {"+freemove_movedown", 24},
    {"-freemove_movedown", 25},
};

// The key flag of a "+freemove_" / "-freemove_" command id: the pairs from 6 to 13 and
// from 18 to 25, the even id of each setting it; -1 for other ids.
int FreeMoveKeyOf(int id, bool& set)
{
    // The flag is written even when the id is no key. Id 9 gives set false and (9 - 6) / 2 = 1; id
    // 20 gives set true and FM_LOOKUP + (20 - 18) / 2, one past FM_LOOKUP.
    set = id % 2 == 0;
    if (id >= 6 && id <= 13)
        return (id - 6) / 2;
    if (id >= 18 && id <= 25)
        return CClient::FM_LOOKUP + (id - 18) / 2;
    return -1;
}

} // namespace

void SetClientEngineHooks(const ClientEngineHooks& hooks)
{
    s_engineHooks = hooks;
}

const ClientEngineHooks& GetClientEngineHooks()
{
    return s_engineHooks;
}

bool IsBindableKey(int code)
{
    return code != 27 && code != 96;
}

// ---- Construction, commands, variables

CClient::CClient()
{
    // The factory is in place from construction on, so it is there before PostInit fills the pool
    // and before a world takes an entity from it.
    objectPools.SetFactory(POOL_CLIENTENTITIES, MakeClientEntity);
}

CClient::~CClient()
{
    // Cleared only if it still names this client: another client's registration stays, and no
    // pointer to a destroyed object is left behind.
    if (GetLoopbackClientEnd() == this)
        SetLoopbackClientEnd(nullptr);
    FreeCallbacks();
    delete viewport;
    CloseSocket();
}

bool CClient::OnVarChanged(CVar* var, const char* newValue)
{
    // The base class judges the value first, and a refused one goes no further. An accepted change
    // of the shared node-object limit is passed on to the owner noted in Init, which would
    // otherwise not hear of it.
    const bool accepted = CMapHandler::OnVarChanged(var, newValue);
    if (accepted && var && var == maxNodeObjsVar && sharedVarOwner)
        sharedVarOwner->OnVarChanged(var, newValue);
    return accepted;
}

void CClient::FreeCallbacks()
{
    for (int kind = 0; kind < CALLBACK_COUNT; ++kind)
        UnRegisterCallback(Callback(kind));
}

void CClient::RegisterCommands()
{
    if (!g_CmdSystem)
        return;
    for (const CommandEntry& entry : CLIENT_COMMANDS)
        g_CmdSystem->AddCommand(entry.name, entry.id, this);
}

void CClient::UnregisterCommands()
{
    if (!g_CmdSystem)
        return;
    for (const CommandEntry& entry : CLIENT_COMMANDS)
        g_CmdSystem->RemoveCommand(entry.name);
}

void CClient::ExecCommand(int id, Params* params)
{
    switch (id)
    {
    case CMD_CONNECT:
        CmdConnect(params);
        return;
    case CMD_DISCONNECT:
        OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "CmdDisconnect()\n");
        Disconnect(false);
        return;
    case CMD_RECONNECT:
        CmdReconnect();
        return;
    case CMD_PAUSE:
        CmdPause();
        return;
    case CMD_CMD:
        CmdCmd(params);
        return;
    case CMD_FREEMOVE:
        // Toggle decides whether the mode changes, so the client's own flag is read back from the
        // result and not flipped separately.
        presentation.freeMove.Toggle(world, playerCamera, freeMoveCamera);
        freeMove = presentation.freeMove.on;
        return;
    default:
        break;
    }
    bool set = false;
    // An id outside the two key ranges gives -1 and has no effect. The client stores a key by
    // index while the presentation takes a bit: index 1 becomes 1u << 1 = 2.
    const int key = FreeMoveKeyOf(id, set);
    if (key >= 0)
    {
        freeMoveKeys[key] = set;
        // The two key lists are in the same order.
        presentation.freeMove.SetKey(CFreeMove::Key(1u << key), set);
    }
}

// Sets up what needs no script call of the game's own; PostInit fills the pools and runs
// ClientInit afterwards. The variables come first because the lookups that follow, and the socket
// code later, read them by name.
bool CClient::Init()
{
    OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Initializing\n");
    if (g_VarSystem)
        for (const VarEntry& entry : CLIENT_VARS)
            g_VarSystem->CreateVar(entry.name, entry.value, entry.flags,
                                   entry.owned ? this : nullptr);
    serverCommands = g_VarSystem ? g_VarSystem->FindVar("cl_servercmds") : nullptr;
    // The owner is noted before the base Init runs, since the variable may belong to this client
    // later on. OnVarChanged forwards changes to the noted owner and Shutdown gives the variable
    // back to it.
    if (CVar* shared = g_VarSystem ? g_VarSystem->FindVar("map_maxnodeobjs") : nullptr)
        if (shared->owner != this)
            sharedVarOwner = shared->owner;
    if (!CCommBase::Init() || !InitScriptSide())
        return false;
    // Frees a viewport left by an earlier Init; on the first run the pointer is null and delete
    // does nothing.
    delete viewport;
    viewport = new (std::nothrow) CViewport;
    if (!viewport)
    {
        FatalError(FATAL_OUT_OF_MEMORY, CLIENT_SOURCE, 146);
        return false;
    }
    viewport->Set(0.0f, 0.0f, 1.0f, 1.0f);
    // The client takes the game kind's input and frame from the engine's stand-ins.
    g_ClientPresentation = &presentation;
    if (g_Input)
        g_Input->SetTarget(INPUT_TARGET_CLIENT, &presentation.input);
    frames.Init();
    for (bool& key : freeMoveKeys)
        key = false;
    // On from the start: a game that never switches it still sends its moves.
    sendPlayerCmds = true;
    return true;
}

bool CClient::PostInit()
{
    // The pools are filled before ClientInit is called, so that anything the script creates there
    // can already draw on them. With pooling off they stay unfilled and CCLWorld::CreateEntity
    // uses the heap.
    if (UsePools())
    {
        objectPools.InitStaticMeshes(-1);
        objectPools.Init(POOL_CLIENTENTITIES, -1);
        objectPools.InitSkeletalModels(-1);
        objectPools.InitStaticModels(-1);
        objectPools.InitPSys(-1);
        objectPools.InitFXSys(-1);
        objectPools.InitPointLights(-1);
    }
    CScriptCall call("ClientInit", SCRIPTARG_BOOL);
    if (!g_ScriptSubsystem || !g_ScriptSubsystem->CallFunction(call))
    {
        OutputPrintfCategory(OUT_BOTH, MSG_CLIENT,
                             "Failed to initialize Client (error calling function)\n");
        return false;
    }
    // The call itself worked, but the script must also answer with a boolean true: a result of
    // another type counts as a refusal, just as false does.
    if (call.resultType != SCRIPTARG_BOOL || !call.result.b)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Failed to initialize Client\n");
        return false;
    }
    occlusionQueryAtEnd = g_VarSystem ? g_VarSystem->FindVar("r_occlusionqueryatend") : nullptr;
    return true;
}

// The game client's script shutdown runs while the map still exists, then the map goes, and
// ClientShutdown comes last as the counterpart of ClientInit. With no game client up, the first
// step returns at once.
void CClient::PreShutdown()
{
    GameClientShutdown();
    CloseMap();
    if (g_ScriptSubsystem)
    {
        CScriptCall call("ClientShutdown", SCRIPTARG_NONE);
        g_ScriptSubsystem->CallFunction(call);
    }
}

void CClient::Shutdown()
{
    presentation.menuWorld.Destroy();
    // The input target, the presentation and the loopback end are shared pointers, each reset only
    // while it still refers to this client, so that a replacement set by other code is kept.
    if (g_Input && g_Input->GetTarget(INPUT_TARGET_CLIENT) == &presentation.input)
        g_Input->SetTarget(INPUT_TARGET_CLIENT, nullptr);
    if (g_ClientPresentation == &presentation)
        g_ClientPresentation = nullptr;
    if (GetLoopbackClientEnd() == this)
        SetLoopbackClientEnd(nullptr);
    scriptMessageIn.Free();
    scriptMessageOut.Free();
    outMessage.Free();
    if (g_VarSystem)
        for (int i = 0; i < REMOVED_VAR_COUNT; ++i)
            // sv_port is the server's as well, and the server (shut down after the
            // client) removes it.
            if (std::strcmp(CLIENT_VARS[i].name, "sv_port") != 0)
                g_VarSystem->RemoveVar(CLIENT_VARS[i].name);
    serverCommands = nullptr;
    occlusionQueryAtEnd = nullptr;
    // The variable goes back to the handler that shared it.
    if (maxNodeObjsVar && maxNodeObjsVar->owner == this && sharedVarOwner)
        maxNodeObjsVar->owner = sharedVarOwner;
    sharedVarOwner = nullptr;
    // The destructor frees the callbacks once more, so this has to work on slots that are already
    // empty.
    FreeCallbacks();
    frames.Free();
    baseline.DeleteAll();
    delete viewport;
    viewport = nullptr;
    CCommBase::Shutdown();
    // Whatever w_usepool reads now: pools filled while it was on must not be lost.
    for (int pool : {POOL_STATICMESHES, POOL_CLIENTENTITIES, POOL_SKELETALMODELS, POOL_STATICMODELS,
                     POOL_PSYS, POOL_FXSYS, POOL_POINTLIGHTS})
        objectPools.Free(pool);
}

// ---- Socket and channel

bool CClient::UsesLoopback() const
{
    // Both conditions must hold: net_hack is non-zero and the local server is not in multiplayer
    // mode. With the default of "1", it is therefore the server's mode that picks between loopback
    // and UDP.
    return VarInt("net_hack") != 0 && !LocalServerMultiplayer();
}

bool CClient::OpenSocket()
{
    if (socketOpen)
        return true;
    if (UsesLoopback())
    {
        // On loopback the link counts as open while socket stays null. Connect and OpenChannel
        // tell the two kinds of link apart by that null pointer, so it must not be set here.
        socketOpen = true;
        return true;
    }
    return OpenUdpSocket();
}

bool CClient::OpenUdpSocket()
{
    if (!socket)
    {
        const int first = VarInt("cl_port");
        int port = first;
        // The port is raised after each try, the successful one included. If 29300 is taken and
        // 29301 opens, the loop ends with port at 29302, which is why port - 1 is stored below.
        for (int i = 0; i < PORT_TRIES && !socket; ++i, ++port)
            socket = SDLNet_UDP_Open(static_cast<uint16_t>(port));
        if (!socket)
        {
            LogPrintf("SDLNet_UDP_Open: %s\n", SDLNet_GetError());
            return false;
        }
        char text[16];
        // cl_port is created read-only, hence the forced set. The variable then shows the port
        // really in use, and a later opening starts its search there.
        std::snprintf(text, sizeof text, "%i", port - 1);
        if (g_VarSystem)
            g_VarSystem->ForceSetVar("cl_port", text);
    }
    // A failed step undoes the socket, so that no half-open one stays behind.
    socketSet = SDLNet_AllocSocketSet(1);
    if (!socketSet)
    {
        LogPrintf("SDLNet_AllocSocketSet: %s\n", SDLNet_GetError());
        SDLNet_UDP_Close(socket);
        socket = nullptr;
        return false;
    }
    if (SDLNet_UDP_AddSocket(socketSet, socket) == -1)
    {
        LogPrintf("SDLNet_UDP_AddSocket: %s\n", SDLNet_GetError());
        SDLNet_FreeSocketSet(socketSet);
        SDLNet_UDP_Close(socket);
        socketSet = nullptr;
        socket = nullptr;
        return false;
    }
    boundChannel = NET_CHANNEL_CLIENT;
    socketOpen = true;
    return true;
}

void CClient::OpenChannel()
{
    // Closing first means that a step which gives up leaves the channel inactive. The method
    // returns nothing, so Connect learns of a failure from IsActive.
    channel.Close();
    // No socket means loopback: the address is a fixed pair of constants, and the client registers
    // as the loopback end only once the channel is set up.
    if (!socket)
    {
        remoteAddress.host = LOOPBACK_HOST;
        remoteAddress.port = LOOPBACK_PORT;
        if (!channel.Setup(socketSet, socket, remoteAddress, NET_CHANNEL_CLIENT, true))
        {
            LogPrintfCategory(MSG_CLIENT, "Couldn't open network channel to %s\n", serverName);
            FatalError(FATAL_ERROR, CLIENT_SOURCE, 797);
            return;
        }
        SetLoopbackClientEnd(this);
        return;
    }
    // "host:port" names the port; a bare host takes sv_port.
    char host[SERVER_NAME_SIZE];
    std::snprintf(host, sizeof host, "%s", serverName);
    int port = VarInt("sv_port");
    // Only the local copy is cut, so serverName keeps its full text for messages and retries.
    // "localhost:29201" gives host "localhost" and port 29201; text after the colon that is no
    // number gives 0, which the range test below refuses.
    if (char* colon = std::strrchr(host, ':'))
    {
        *colon = 0;
        port = std::atoi(colon + 1);
    }
    IPaddress address = {0, 0};
    // The range is tested before the cast to 16 bits, which would turn 65537 into port 1. The
    // tests run left to right, so a bad port never reaches the resolver.
    if (port <= 0 || port > 65535 || SDLNet_ResolveHost(&address, host, uint16_t(port)) == -1)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Host not found: %s\n", serverName);
        // Leaving the connecting state stops Tick's timed retry, which would otherwise look up the
        // same unknown name again and again.
        connectionState = STATE_DISCONNECTED;
        return;
    }
    // An SDL_net channel can hold several addresses, so binding alone would add the new server
    // beside the old one and packets from both would carry this channel's number.
    SDLNet_UDP_Unbind(socket, NET_CHANNEL_CLIENT);
    // IPaddress fields are in network byte order. The log shows them as stored and then, in
    // brackets, converted to the machine's own order.
    OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Client: server's IP: %x, %d (%x, %d)\n",
                         address.host, address.port, SDL_SwapBE32(address.host),
                         SDL_SwapBE16(address.port));
    if (const char* name = SDLNet_ResolveIP(&address))
        OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "host: %s\n", name);
    if (SDLNet_UDP_Bind(socket, NET_CHANNEL_CLIENT, &address) == -1)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "SDLNet_UDP_Bind: %s\n", SDLNet_GetError());
        FatalError(FATAL_ERROR, CLIENT_SOURCE, 822);
        return;
    }
    remoteAddress = address;
    if (!channel.Setup(socketSet, socket, address, NET_CHANNEL_CLIENT, false))
    {
        OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Couldn't open network channel to %s\n",
                             serverName);
        FatalError(FATAL_ERROR, CLIENT_SOURCE, 830);
    }
}

bool CClient::FromServer() const
{
    // Loopback has no sender to compare. Over UDP both the host and the port must match the
    // channel's remote address, so another program on the server's machine is turned away too.
    return channel.IsLoopback() ||
           NetChannel::CompareAddressAndPort(senderAddress, channel.GetRemoteAddress());
}

// ---- Connection

void CClient::CmdConnect(Params* params)
{
    // The count includes the command's own name: "connect localhost" has two parameters, and the
    // server is number 1.
    if (!params || params->GetCount() != 2)
    {
        ConsolePrintf("usage: connect <server>\n");
        return;
    }
    Connect(params->GetParam(1));
}

void CClient::Connect(const char* name)
{
    // While connecting, a further call is a retry from Tick, and there is no session to end. In
    // any other state the old session is closed first; when already disconnected, that call
    // returns at once.
    if (connectionState != STATE_CONNECTING)
        Disconnect(false);
    std::snprintf(serverName, sizeof serverName, "%s", name ? name : "");
    OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Connecting to %s...\n", serverName);
    // The kind of link follows net_hack and the local server's mode at each connect.
    const bool loopback = UsesLoopback();
    // A null socket stands for loopback, so the two sides differ when the wanted link is not the
    // one held: loopback wanted with a UDP socket open, or UDP wanted with none. The link is then
    // closed and reopened as the other kind.
    if (loopback != (socket == nullptr))
    {
        CloseSocket();
        if (!OpenSocket())
            return;
    }
    if (!socketOpen && !OpenSocket())
        return;
    OpenChannel();
    if (!channel.IsActive())
        return;
    out.Clear();
    if (WriteNetOp(out, OOB_CHALLENGE) && channel.SendOutOfBandToRemote(&out))
    {
        // The state and the retry clock are set only after the challenge request went out. From
        // here Tick repeats the connect each time CONNECT_RETRY has passed without an accept.
        connectionState = STATE_CONNECTING;
        connectTime = GetNow();
    }
}

void CClient::CmdReconnect()
{
    OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "CmdReconnect()\n");
    // With a session up, the channel is kept and the server is merely asked, reliably, to treat
    // this as a new client. An active client also drops its game and map and falls back to
    // connected, ready for the server's data to bring them again.
    if (connectionState == STATE_CONNECTED || connectionState == STATE_ACTIVE)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Reconnecting...\n");
        out.Clear();
        if (WriteNetOp(out, CLC_NEWCLIENT))
            channel.AddReliable(&out);
        if (connectionState == STATE_ACTIVE)
        {
            GameClientShutdown();
            CloseMap();
            connectionState = STATE_CONNECTED;
        }
        return;
    }
    Disconnect(true);
    connectTime = CONNECT_NOW;
}

void CClient::CmdPause()
{
    // Pausing needs a single-player game on a playing local server. Where that does not hold the
    // variable is set to "0", so the command can still lift a pause but not start one.
    const bool pausable = maxClients <= 1 && LocalServerPlaying();
    const bool paused = VarInt("paused") != 0;
    if (g_VarSystem)
        g_VarSystem->SetVar("paused", pausable && !paused ? "1" : "0");
}

void CClient::CmdCmd(Params* params)
{
    // The comparison rests on the numeric order of the states: those below STATE_CONNECTED have no
    // session to carry a command. A state added to the enumeration has to be placed with this in
    // mind.
    if (connectionState < STATE_CONNECTED || !params)
        return;
    char line[TEXT_SIZE];
    int length = 0;
    line[0] = 0;
    for (int i = 1; i < params->GetCount(); ++i)
    {
        const int n = std::snprintf(line + length, sizeof line - size_t(length), "%s%s",
                                    i > 1 ? " " : "", params->GetParam(i));
        // snprintf returns the length it wanted to write, not what fitted. When the text is cut,
        // the real length is therefore measured with strlen, and the remaining words are dropped.
        if (n < 0 || length + n >= int(sizeof line) - 1)
        {
            length = int(std::strlen(line));
            break;
        }
        length += n;
    }
    // The line feed always fits: the text was cut to leave room for it.
    if (length > int(sizeof line) - 2)
        length = int(sizeof line) - 2;
    line[length] = '\n';
    line[length + 1] = 0;
    out.Clear();
    if (WriteNetText(out, CLC_COMMAND, line))
        channel.AddReliable(&out);
}

// Ends the session but leaves the map loaded, unlike Close. With silent set the server is told
// nothing; otherwise it gets a disconnect message before the channel goes.
void CClient::Disconnect(bool silent)
{
    if (connectionState == STATE_DISCONNECTED)
        return;
    OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Disconnecting...\n");
    gameType[0] = 0;
    if (!silent)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Disconnect: server cmd\n");
        out.Clear();
        if (WriteNetOp(out, CLC_DISCONNECT))
            channel.AddUnreliable(&out);
        // Sent at once and not left for SendPackets: the channel is closed next, and a message
        // still waiting in it would be lost.
        channel.SendPacket(GetNow());
    }
    channel.Close();
    GameClientShutdown();
    connectionState = STATE_DISCONNECTED;
}

// Ends the session from this side alone: the server is sent no message, the map is unloaded, and
// the loading screen is ended in case a load was under way. A second call finds the state
// disconnected and does nothing.
void CClient::Close()
{
    if (connectionState == STATE_DISCONNECTED)
        return;
    channel.Close();
    GameClientShutdown();
    CloseMap();
    connectionState = STATE_DISCONNECTED;
    CallEndLoadingScreen();
}

void CClient::Reconnect()
{
    if (connectionState != STATE_DISCONNECTED)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Disconnecting...\n");
        gameType[0] = 0;
        channel.Close();
        GameClientShutdown();
        connectionState = STATE_DISCONNECTED;
    }
    // No connection is made here. The next Tick finds the connecting state with CONNECT_NOW as its
    // time and queues a connect to the name still in serverName.
    connectionState = STATE_CONNECTING;
    connectTime = CONNECT_NOW;
}

void CClient::PauseGame(bool paused)
{
    if (!playing || connectionState != STATE_ACTIVE || !g_ScriptSubsystem)
        return;
    CScriptCall call("GameClient_PauseGame", SCRIPTARG_NONE);
    call.AddArg(CScriptArg(paused));
    g_ScriptSubsystem->CallFunction(call);
}

void CClient::CommError(const char* sourceFile, int line, const char* format, ...)
{
    char text[TEXT_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // An installed hook takes over the whole handling, and the client is not closed here. Callers
    // must therefore return after reporting an error and not count on the state having changed.
    if (s_engineHooks.commError)
    {
        s_engineHooks.commError(sourceFile, line, text);
        return;
    }
    OutputPrintf(OUT_BOTH, "COMMERR_DROP: %s, File: %s, Line %i\n", text,
                 sourceFile ? sourceFile : "", line);
    Close();
}

void CClient::ReportMemoryStats(bool print)
{
    if (s_engineHooks.reportMemoryStats)
        s_engineHooks.reportMemoryStats(print);
}

void CClient::CloseConsole()
{
    if (s_engineHooks.closeConsole)
        s_engineHooks.closeConsole();
}

// ---- Packets

bool CClient::ReadPackets()
{
    return ReadPass(channel);
}

void CClient::SequencedPacket()
{
    if (connectionState < STATE_CONNECTED || !FromServer())
        return;
    // The channel sees a packet only after the state and the sender have passed, and the messages
    // are parsed only if the channel accepts it.
    if (!channel.Process(in, GetNow()))
        return;
    ParseServerMessages();
}

bool CClient::ConnectionlessPacket()
{
    // Over UDP a datagram from anyone but the server is nobody's answer.
    if (!FromServer())
        return false;
    // The handshake runs through these cases: the server answers our request with a challenge
    // number, we send that number back in OOB_CONNECT, and the server's own OOB_CONNECT is the
    // accept that makes us connected.
    switch (in.ReadByte())
    {
    case OOB_PRINT:
    {
        int flags = 0;
        char text[TEXT_SIZE];
        ReadOutOfBandPrint(in, flags, text, sizeof text);
        // With both flags set, one call serves console and log; otherwise each bit is tested by
        // itself, and with neither the text is dropped. The text goes through "%s" so that a
        // percent sign in it is not read as a format.
        if (flags == OOB_PRINT_BOTH)
            OutputPrintf(OUT_BOTH, "%s", text);
        else
        {
            if (flags & OOB_PRINT_CONSOLE)
                ConsolePrintf("%s", text);
            if (flags & OOB_PRINT_LOG)
                LogPrintf("%s", text);
        }
        return true;
    }
    case OOB_CHALLENGE:
    {
        // Only an asking client takes a challenge.
        if (connectionState != STATE_CONNECTING)
            return false;
        challenge = in.ReadLong();
        outMessage.Clear();
        if (!WriteNetLong(outMessage, OOB_CONNECT, challenge))
            return false;
        // The callback runs between writing the number and sending, so whatever it adds to
        // outMessage leaves in the same datagram.
        if (callbacks[CALLBACK_WRITE_CONNECT_INFO])
            RunCallback(CALLBACK_WRITE_CONNECT_INFO);
        // The state stays connecting until the accept arrives. If this datagram or its answer is
        // lost, Tick's retry starts over with a new challenge request.
        channel.SendOutOfBandToRemote(&outMessage);
        return true;
    }
    case OOB_CONNECT:
        if (connectionState == STATE_CONNECTED)
        {
            OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Dup connect received. Ignored.\n");
            return false;
        }
        // An accept answers a connect of ours: nothing else is waiting for one.
        if (connectionState != STATE_CONNECTING)
            return false;
        // The state changes before the message is queued, and a repeated accept then ends in the
        // duplicate branch above, so CLC_NEWCLIENT is queued once per accepted connect.
        connectionState = STATE_CONNECTED;
        out.Clear();
        if (WriteNetOp(out, CLC_NEWCLIENT))
            channel.AddReliable(&out);
        return true;
    default:
        return false;
    }
}

void CClient::SendPackets()
{
    if (!channel.IsActive())
        return;
    const float now = GetNow();
    if (connectionState == STATE_CONNECTED || connectionState == STATE_ACTIVE)
    {
        if (precachePending)
        {
            out.Clear();
            if (WriteNetLong(out, CLC_PRECACHE, levelId))
                channel.AddReliable(&out);
        }
        if (channel.IsIdle())
        {
            // Only an idle channel needs a keep-alive; other traffic moves the clock forward in
            // the branch below. With cl_keepalive at 100 and the last mark at 500, nothing is sent
            // at 600, but a message goes out at 601.
            if (now - lastKeepAliveTime > VarFloat("cl_keepalive"))
            {
                out.Clear();
                if (WriteNetOp(out, CLC_KEEPALIVE))
                    channel.AddUnreliable(&out);
                lastKeepAliveTime = now;
            }
        }
        else
            lastKeepAliveTime = now;
    }
    // This stands outside the state test, so an active channel is served while the client is still
    // connecting as well.
    if (!channel.SendPacket(now))
        OutputPrintf(OUT_BOTH, "Client: Failed to send packet\n");
}

void CClient::Tick(float dt)
{
    CCommBase::Tick(dt);
    frameTime = dt;
    // Packets are read before the player's commands and the script message are handled, so these
    // can build on the newest server data. SendPackets comes after both, so what they queue can
    // leave in the same tick.
    ReadPackets();
    SendPlayerCmds();
    SendScriptMessage();
    // A playing local server draws in a disconnected client by itself. CONNECT_NOW makes the retry
    // test just below succeed, so the connect command is queued in this same tick.
    if (connectionState == STATE_DISCONNECTED && LocalServerPlaying())
    {
        std::snprintf(serverName, sizeof serverName, "localhost");
        connectTime = CONNECT_NOW;
        connectionState = STATE_CONNECTING;
    }
    if (connectionState == STATE_CONNECTING && !(GetNow() - connectTime < CONNECT_RETRY))
    {
        // Further attempts wait for the connect this line runs, not for this tick.
        connectTime = GetNow();
        // "connect " takes 8 characters, so the 16 extra bytes leave room for it in front of the
        // longest server name.
        char line[SERVER_NAME_SIZE + 16];
        std::snprintf(line, sizeof line, "connect %s", serverName);
        if (g_CmdBuffer)
            g_CmdBuffer->AddText(line);
    }
    SendPackets();
    RenderWorld(dt, true, true);
}

void CClient::RenderWorld(float dt, bool tickWorld, bool updateGame)
{
    presentation.RenderWorld(presentationHost, dt, tickWorld, updateGame);
}

void CClient::UpdateGame(float accumulated)
{
    ClientGameTick(accumulated);
    FireClientEntityEvents(world, presentation.gameTime);
    if (!callbacks[CALLBACK_WRITE_SCRIPT_MSG])
        return;
    scriptMessageOut.Clear();
    // The script's write target is set only for the length of the callback. Clearing it afterwards
    // keeps later script code from writing into a message that is already finished.
    SetClientScriptWriteMessage(&scriptMessageOut);
    RunCallback(CALLBACK_WRITE_SCRIPT_MSG);
    SetClientScriptWriteMessage(nullptr);
}

bool CClient::PresentationHost::IsConsoleOpen() const
{
    // Without a hook the console counts as closed.
    const ClientEngineHooks& hooks = GetClientEngineHooks();
    return hooks.isConsoleOpen && hooks.isConsoleOpen();
}

bool CClient::PresentationHost::IsPlayingActive() const
{
    return client.playing && client.connectionState == STATE_ACTIVE;
}

CWorldRenderable* CClient::PresentationHost::GetGameWorld() const
{
    return client.GetCLWorld();
}

// ---- Map and game client

CCLWorld* CClient::GetCLWorld() const
{
    // The cast is unchecked and rests on CreateWorld, which makes a CCLWorld. Without a map the
    // result is null.
    return static_cast<CCLWorld*>(world);
}

CWorld* CClient::CreateWorld()
{
    auto* clWorld = new (std::nothrow) CCLWorld;
    if (!clWorld)
    {
        FatalError(FATAL_OUT_OF_MEMORY, CLIENT_SOURCE, 1270);
        return nullptr;
    }
    // Must be set before entities are created: CCLWorld::CreateEntity takes them from the heap
    // when it has no pool manager.
    clWorld->poolManager = &objectPools;
    return clWorld;
}

bool CClient::LoadMap(const char* folder, const char* name, bool keep)
{
    ReportMemoryStats(false);
    OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Loading map '%s'...\n", name ? name : "");
    // The object lives until the method ends, so the pause also covers the shadow map, LOD and
    // lightmap steps and is over on the early returns as well.
    EngineTimerPause pause;
    if (!CMapHandler::LoadMap(folder, name, keep))
        return false;
    auto* clWorld = GetCLWorld();
    // With keep set and a player camera at hand, both cameras are reused; otherwise both are made
    // in the new world. If either fails the map is closed again, so a false result leaves no
    // half-prepared map behind.
    if (!keep || !playerCamera)
    {
        playerCamera = clWorld->CreateCamera("player");
        if (!playerCamera)
        {
            OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Couldn't create player camera.\n");
            CloseMap();
            return false;
        }
        freeMoveCamera = clWorld->CreateCamera("freemove");
        if (!freeMoveCamera)
        {
            OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Couldn't create camera.\n");
            CloseMap();
            return false;
        }
    }
    clWorld->activeCamera = playerCamera;
    auto progress = [](const char* text)
    {
        if (g_ScriptSubsystem)
            g_ScriptSubsystem->CallLoadingProgressFunc(text);
    };
    OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Precaching shadow maps...\n");
    progress("Precaching shadow maps...");
    clWorld->UpdateShadowMaps();
    OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Precaching shadow maps... done\n");
    OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Generating LODs...\n");
    progress("Generating LODs...");
    // A zero in r_lods skips only the work; the messages and the script's progress call come
    // either way.
    if (VarInt("r_lods") != 0)
        clWorld->GenLods(1, 0.8f);
    OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Generating LODs... done\n");
    OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Applying lightmaps...\n");
    progress("Applying lightmaps...");
    if (VarInt("r_lightmapping") != 0)
        clWorld->BindStaticMeshLightmaps();
    OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Applying lightmaps... done\n");
    return true;
}

void CClient::CloseMap()
{
    // The cameras are destroyed through the world, so this has to come before the base class
    // closes the map. Either may be null when LoadMap gave up halfway. The pointers are reset even
    // without a world.
    if (world)
    {
        if (playerCamera)
            world->DestroyCamera(playerCamera);
        if (freeMoveCamera)
            world->DestroyCamera(freeMoveCamera);
    }
    playerCamera = nullptr;
    freeMoveCamera = nullptr;
    CMapHandler::CloseMap();
    playing = false;
}

bool CClient::GameClientInit()
{
    CScriptCall call("GameClientInit", SCRIPTARG_BOOL);
    if (!g_ScriptSubsystem || !g_ScriptSubsystem->CallFunction(call))
    {
        // Without a hook, CommError runs Close. GameClientShutdown returns at once there, because
        // gameClientInitialised is not set until the script has agreed.
        CommError(CLIENT_SOURCE, 1398, "Failed to call GameClientInit()\n");
        return false;
    }
    if (call.resultType != SCRIPTARG_BOOL || !call.result.b)
    {
        CommError(CLIENT_SOURCE, 1405, "Failed to initialize GameClient\n");
        return false;
    }
    for (CStoreBuffer& buffer : playerCmdBuffers)
        buffer.Clear();
    newestPlayerCmdBuffer = 0;
    for (bool& open : playerBlockOpen)
        open = false;
    gameClientInitialised = true;
    // Nothing has been parsed for this game client yet, so both frame numbers start at -1.
    lastParsedFrame = -1;
    baseFrameNumber = -1;
    // Frames of an earlier map must never serve as bases of this one.
    frames.Init();
    return true;
}

void CClient::GameClientShutdown()
{
    // Disconnect, Close, Reconnect, CmdReconnect and PreShutdown all come here, sometimes one
    // after the other. The flag makes sure the script's shutdown runs once for each successful
    // GameClientInit.
    if (!gameClientInitialised)
        return;
    if (g_ScriptSubsystem)
    {
        CScriptCall call("GameClientShutdown", SCRIPTARG_NONE);
        // A failed script call is only reported; the buffers, baseline and frames are still
        // released, so that the next GameClientInit does not start on old data.
        if (!g_ScriptSubsystem->CallFunction(call))
            OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Failed to shutdown GameClient\n");
    }
    for (CStoreBuffer& buffer : playerCmdBuffers)
        buffer.Free();
    baseline.Reset();
    frames.Init();
    gameClientInitialised = false;
    // The next server data asks for the entities again.
    precachePending = false;
    // The script side must not keep pointers to the message and state buffers past this point.
    // Garbage is collected last, once the script's shutdown has let go of its objects.
    SetClientScriptReadMessage(nullptr);
    SetClientScriptStateBuffer(nullptr);
    if (g_ScriptSubsystem)
        g_ScriptSubsystem->CollectGarbage();
}
