// CClient: the game client of the game kind. It connects to a server (the server of
// this process through the loopback, or another over UDP), keeps the connection alive,
// reads the server's messages (ClientMessages.cpp), sends the player's commands and
// script messages (ClientPlayerCmds.cpp, ClientScript.cpp), and loads the map the server
// names into its own client world (CCLWorld). The engine creates it for the game kind,
// initialises it after the server, ticks it after the server in the same frame (the
// loopback relies on that order) and shuts it down before the server. Main thread only.
//
// States: 0 disconnected, 1 connecting (challenge asked, retried every 60 seconds),
// 2 connected (accepted; server data, precache and begin play), 3 active (a frame
// parsed). The server of this process is reached only through CLocalServer; the engine
// through ClientEngineHooks.
#pragma once

#include "client/ClientPresentation.h"
#include "client/FrameHistory.h"
#include "common/StoreBuffer.h"
#include "network/CommBase.h"
#include "network/NetworkLoopback.h"
#include "network/NetworkMessage.h"

#include <cstdarg>

class CScriptCall;
class CCamera;
class CCLWorld;
class CObjectStates;
class CViewport;
struct CVar;
class Params;

// What the client asks of the engine above it. The engine installs them; without one
// the client does the part it can itself (a communication error closes the client).
struct ClientEngineHooks
{
    // A communication error of the drop kind: the engine ends the local game and closes
    // the client (CClient::Close).
    void (*commError)(const char* sourceFile, int line, const char* text) = nullptr;
    void (*reportMemoryStats)(bool print) = nullptr;
    bool (*isConsoleOpen)() = nullptr;
    // Closes the console when it is open.
    void (*closeConsole)() = nullptr;
};
void SetClientEngineHooks(const ClientEngineHooks& hooks);
const ClientEngineHooks& GetClientEngineHooks();

class CClient : public CCommBase, public CLoopbackClientEnd
{
public:
    enum State
    {
        STATE_DISCONNECTED = 0,
        STATE_CONNECTING = 1,
        STATE_CONNECTED = 2,
        STATE_ACTIVE = 3,
    };
    // Command ids (the numbers the command table gives; 14 to 17 are unused).
    enum
    {
        CMD_CONNECT = 0,
        CMD_DISCONNECT = 1,
        CMD_RECONNECT = 2,
        CMD_PAUSE = 3,
        CMD_CMD = 4,
        CMD_FREEMOVE = 5,
    };
    // The free-move key flags, in the order of their command pairs.
    enum FreeMoveKey
    {
        FM_FORWARD,
        FM_BACKWARD,
        FM_TURNLEFT,
        FM_TURNRIGHT,
        FM_LOOKUP,
        FM_LOOKDOWN,
        FM_MOVEUP,
        FM_MOVEDOWN,
        FM_COUNT
    };
    // A connect is retried while the state stays 1 for this long.
    static constexpr float CONNECT_RETRY = 60.0f;
    // The connect time that makes a pending connect fire at once.
    static constexpr float CONNECT_NOW = -99999.0f;
    // Local UDP ports tried from cl_port on.
    static constexpr int PORT_TRIES = 100;
    // Ids the client gives its own entities.
    static constexpr int FIRST_CLIENT_ENTITY_ID = 6001;
    static constexpr int MAX_ENTITY_ID = 8000;
    static constexpr int SERVER_NAME_SIZE = 256;
    static constexpr int TEXT_SIZE = 1024;
    // Word 0 of a server command line is compared at most this long.
    static constexpr int SERVER_COMMAND_WORD = 63;

    CClient();
    ~CClient() override;

    // map_maxnodeobjs rebalances this client's world and the world of the handler that
    // owned the variable before (the server, which made it first).
    bool OnVarChanged(CVar* var, const char* newValue) override;
    void ExecCommand(int id, Params* params) override;
    void RegisterCommands() override;
    void UnregisterCommands() override;
    bool Init() override;
    void Shutdown() override;
    void PreShutdown() override;
    bool PostInit() override;
    // Steps 1 to 5: clock, read, player commands and script message, automatic
    // connect, send.
    void Tick(float dt) override;

    bool LoadMap(const char* folder, const char* name, bool keep) override;
    void CloseMap() override;
    CWorld* CreateWorld() override;

    bool OpenSocket() override;
    bool ReadPackets() override;
    void SendPackets() override;
    bool ConnectionlessPacket() override;

    // The loopback's client end: this client's channel while it is on the loopback.
    NetChannel* GetClientChannel() override { return &channel; }

    // ---- Connection (Client.cpp)

    void CmdConnect(Params* params);
    // The server name (at most 255 characters) as "connect" takes it.
    void Connect(const char* serverName);
    void CmdReconnect();
    void CmdPause();
    void CmdCmd(Params* params);
    // Ends the connection; unless silent the server is told at once.
    void Disconnect(bool silent);
    // Ends the connection and the map (the communication error's close).
    void Close();
    // Server message 6: disconnect, then connect again at once to the same server.
    void Reconnect();
    // Whether the next connection goes over the loopback.
    bool UsesLoopback() const;
    void OpenChannel();
    // Only while playing and active: "GameClient_PauseGame" with the flag.
    void PauseGame(bool paused);
    // The stand-in's name, kept for the engine's pause notice.
    void SetPaused(bool paused) { PauseGame(paused); }
    // Single player when the server data allowed at most one client.
    bool IsSinglePlayer() const { return maxClients <= 1; }
    bool GameClientInit();
    void GameClientShutdown();
    // A communication error of the drop kind with the formatted text.
    void CommError(const char* sourceFile, int line, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    int GetState() const { return connectionState; }
    const char* GetServerName() const { return serverName; }
    float GetConnectTime() const { return connectTime; }
    float GetLastKeepAliveTime() const { return lastKeepAliveTime; }
    float GetNow() const { return GetTotalTime(); }
    // The game clock that entity events are due on.
    float GetGameTime() const { return presentation.gameTime; }
    bool IsPlaying() const { return playing; }
    bool IsGameClientInitialised() const { return gameClientInitialised; }
    bool IsPrecachePending() const { return precachePending; }
    int GetLevelId() const { return levelId; }
    int GetMaxClients() const { return maxClients; }
    int GetPlayerNumber() const { return playerNumber; }
    int GetBaseFrameNumber() const { return baseFrameNumber; }
    bool GetFreeMoveKey(FreeMoveKey key) const { return freeMoveKeys[key]; }
    bool IsFreeMove() const { return freeMove; }
    CCamera* GetPlayerCamera() const { return playerCamera; }
    CCamera* GetFreeMoveCamera() const { return freeMoveCamera; }
    CCLWorld* GetCLWorld() const;

    // ---- Server messages (ClientMessages.cpp)

    // Every message of the accepted packet in `in` from its read position; false when
    // the parse stopped at a protocol error or a frame it cannot decode.
    bool ParseServerMessages();
    bool ParseServerCommand();
    bool ParseServerData();
    bool ParseBeginPlay();
    bool ParseCreateEntity();
    bool ParseDestroyEntities();
    bool ParseRecycleEntity();
    bool ParseFrame();
    bool ParseScriptData();
    bool ParseGameMessage();
    bool ParseSpawnEffect();
    // The script fills `state` from the packet; then every field the base has and the
    // state lacks is copied from the base.
    bool ParseState(CObjectStates& state, CObjectStates* base, bool game);
    // The fields of `base` that `state` lacks, copied (1..255 only).
    static void CompleteFromBase(CObjectStates& state, CObjectStates& base);
    // Whether word 0 of the line is in cl_servercmds.
    bool IsServerCommandAllowed(const char* line) const;

    CFrameHistory& GetFrameHistory() { return frames; }
    CClientFrame& GetBaseline() { return baseline; }

    // ---- Player commands and entities (ClientPlayerCmds.cpp)

    void SendPlayerCmds();
    void SendScriptMessage();
    // The write-script-message callback fills the emptied outgoing script message (the
    // game update of the client frame calls it once a tick, after the entity events).
    void WriteScriptMessage();
    // A client entity with the id (0: the first free from 6001); its id, 0 on failure.
    int lEntCreate(int id, const char* className);
    void EntDestroy(int id);
    bool EntInsertIntoWorld(int id);

    // 0 disconnected, 1 connecting, 2 connected (accepted), 3 active.
    int connectionState = STATE_DISCONNECTED;
    // The game type the server sent.
    char gameType[64] = {};

    // ---- The script side: callbacks, script messages, player-command blocks ----

    // The script callbacks the game registers by name.
    enum Callback
    {
        CALLBACK_BUILD_PLAYER_CMDS,
        CALLBACK_WRITE_PLAYER_INFO,
        CALLBACK_WRITE_CONNECT_INFO,
        CALLBACK_PARSE_SCRIPT_MSG,
        CALLBACK_WRITE_SCRIPT_MSG,
        CALLBACK_PRINT_GAME_MSG_STRING,
        CALLBACK_COUNT
    };
    // A null name changes nothing; a new name replaces the record of that kind.
    void RegisterCallback(Callback kind, const char* name);
    void UnRegisterCallback(Callback kind);
    // The record of that kind, or null when none is registered.
    CScriptCall* GetCallback(Callback kind) const { return callbacks[kind]; }
    // Calls the registered function through the script host; false when none is
    // registered or the call failed (the host has printed why).
    bool RunCallback(Callback kind);

    // The three blocks of a frame's player commands; at most one is open.
    enum PlayerBlock
    {
        BLOCK_PLAYER_MOVE,
        BLOCK_PLAYER_CMD,
        BLOCK_PLAYER_INFO,
        BLOCK_COUNT
    };
    // False when any block is open or the block's header does not fit; else opens it
    // and appends its header to the newest player-command buffer.
    bool BeginPlayerBlock(PlayerBlock block);
    // Closes the block only when it is the one open.
    void EndPlayerBlock(PlayerBlock block);
    bool IsPlayerBlockOpen() const;

    // Where a script's net write goes when no write message is set: the newest
    // player-command buffer while a block is open, else the outgoing message. False when
    // the value was not appended.
    bool ScriptWriteByte(int value);
    bool ScriptWriteShort(int value);
    bool ScriptWriteLong(int value);
    bool ScriptWriteFloat(float value);
    bool ScriptWriteString(const char* text);

    // Allocates the script messages and the outgoing message (NET_PACKET_SIZE each);
    // called by Init.
    bool InitScriptSide();
    // The oldest player-command buffer is emptied and becomes the newest.
    void RotatePlayerCmdBuffers();
    CStoreBuffer& GetNewestPlayerCmdBuffer() { return playerCmdBuffers[newestPlayerCmdBuffer]; }

    // Switching capture on warps the mouse to the window centre.
    void CaptureMouseDeltaMove(bool on);
    // While on, keys and mouse buttons go to the script's bind-key function.
    void SetKeyBinding(bool on);
    // The mouse movement since the last measurement, from the window centre, into
    // mouseMoveX and mouseMoveY; the mouse goes back to the centre. Nothing while the
    // console is open.
    void MeasureMouseDelta();
    // The measurement's arithmetic: the centre and the mouse position in pixels.
    void ComputeMouseDelta(int centreX, int centreY, int mouseX, int mouseY);

    // ---- The frame and its presentation side (ClientPresentation.h)

    // One client frame: Tick's last step with both flags true, the engine's immediate
    // screen update with dt 0 and both false.
    void RenderWorld(float dt, bool tickWorld, bool updateGame);
    // "GameClientTick" with the gathered time, the entities' due events, then the
    // write-script-message call into the outgoing script message.
    void UpdateGame(float accumulated);
    CClientPresentation& GetPresentation() { return presentation; }

    // The server message being handled by the parse callback keeps its bytes here.
    NetworkMessage scriptMessageIn;
    // What the write-script-message callback wrote; sent early in the next tick.
    NetworkMessage scriptMessageOut;
    // The connect, begin and player-command messages are built here before sending.
    NetworkMessage outMessage;
    CStoreBuffer playerCmdBuffers[3];
    int newestPlayerCmdBuffer = 0;
    bool playerBlockOpen[BLOCK_COUNT] = {};
    // The number of the last server frame parsed and the client's frame time, which
    // open the player-move block.
    int lastParsedFrame = 0;
    float frameTime = 0.0f;
    bool sendPlayerCmds = false;
    bool captureMouseDeltaMove = false;
    bool keyBinding = false;
    // The mouse movement of the last capture.
    float mouseMoveX = 0.0f;
    float mouseMoveY = 0.0f;

protected:
    // A sequenced packet of `in`: in states 2 and 3 the channel's checks, then the parse.
    void SequencedPacket() override;
    // Over UDP only the connected server's host and port count.
    bool FromServer() const;

private:
    bool OpenUdpSocket();
    // Calls a fixed-name script function with the context set; false when it failed.
    bool CallWithState(const char* function, CObjectStates* state, NetworkMessage* read,
                       int entityId, bool withId);
    void FreeCallbacks();
    void ReportMemoryStats(bool print);
    void CloseConsole();

    CScriptCall* callbacks[CALLBACK_COUNT] = {};

protected:
    // What the server data and the connection set; tests and tools set them directly.
    char serverName[SERVER_NAME_SIZE] = "localhost";
    char keptMapName[64] = {};
    int challenge = 0;
    int levelId = 0;
    int maxClients = 1;
    float gameAccumulator = 0.0f;
    int baseFrameNumber = -1;
    float connectTime = CONNECT_NOW;
    float lastKeepAliveTime = 0.0f;
    int playerNumber = 0;
    bool playing = false;
    bool gameClientInitialised = false;
    bool precachePending = false;
    CViewport* viewport = nullptr;
    CCamera* playerCamera = nullptr;
    CCamera* freeMoveCamera = nullptr;
    CFrameHistory frames;
    CClientFrame baseline;
    bool freeMove = false;
    bool freeMoveKeys[FM_COUNT] = {};
    CVar* occlusionQueryAtEnd = nullptr;
    CVar* serverCommands = nullptr;
    // A variable has one owner: the one map_maxnodeobjs had before the client took it.
    CCmdHandler* sharedVarOwner = nullptr;

private:
    // What the presentation side's frame asks of the client.
    class PresentationHost : public CClientPresentationHost
    {
    public:
        explicit PresentationHost(CClient& owner) : client(owner) {}
        bool IsConsoleOpen() const override;
        bool IsPlayingActive() const override;
        CWorldRenderable* GetGameWorld() const override;
        CCamera* GetFreeMoveCamera() const override { return client.freeMoveCamera; }
        void UpdateGame(float accumulated) override { client.UpdateGame(accumulated); }

    private:
        CClient& client;
    };
    CClientPresentation presentation{this};
    PresentationHost presentationHost{*this};
};

extern CClient* g_Client;

// Whether the game client lets a key be bound: every key code but Escape (27) and the
// console key (96).
bool IsBindableKey(int code);
