// CClient: the game client of the game kind.
// So far a map handler without pools of its kinds; it makes no world yet.
#pragma once

#include "common/StoreBuffer.h"
#include "network/NetworkMessage.h"
#include "world/MapHandler.h"

class CScriptCall;

class CClient : public CMapHandler
{
public:
    CClient();
    ~CClient() override;

    CWorld* CreateWorld() override { return nullptr; }
    bool IsSinglePlayer() const { return false; }
    void Disconnect(bool sendMessage) {}
    void SetPaused(bool paused) {}

    // 0 disconnected; above 1 once a server has accepted the client.
    int connectionState = 0;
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

private:
    CScriptCall* callbacks[CALLBACK_COUNT] = {};
};

extern CClient* g_Client;

// Whether the game client lets a key be bound: every key code but Escape (27) and the
// console key (96).
bool IsBindableKey(int code);
