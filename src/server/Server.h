// CServer: the game server of the game and dedicated kinds. It owns the server's
// variables and commands, its UDP socket or its end of the in-process loopback (through
// the communication base), the physics system, the path finder and the server world.
//
// Modes: single player (1) for the game kind, 10 frames a second, on the loopback while
// net_hack is non-zero; multiplayer (2) for the dedicated kind or once the script asks
// for it, UDP on sv_port, 20 frames a second.
#pragma once

#include "network/CommBase.h"

class CPathFinding;
class OdeSystem;
class Params;

class CServer : public CCommBase
{
public:
    enum Mode
    {
        MODE_NONE = 0,
        MODE_SINGLE_PLAYER = 1,
        MODE_MULTIPLAYER = 2,
    };
    enum MapKind
    {
        MAP_KIND_NONE = 0,
        MAP_KIND_MAP = 2,
        MAP_KIND_DEMO = 4,
    };
    // Command ids.
    enum
    {
        CMD_CLOSEMAP = 3,
        CMD_PHYSICSSTATS = 4,
    };

    CServer() = default;
    ~CServer() override;

    void ExecCommand(int id, Params* params) override;
    void RegisterCommands() override;
    void UnregisterCommands() override;
    bool Init() override;
    void Shutdown() override;
    void PreShutdown() override;
    bool PostInit() override;

    CWorld* CreateWorld() override;
    void DestroyWorld() override;
    bool LoadMap(const char* folder, const char* name, bool merge) override;

    bool OpenSocket() override;
    bool ReadPackets() override { return false; }
    void SendPackets() override {}
    bool ConnectionlessPacket() override { return false; }

    // Ends the game and closes the map (the engine's error, restart and stopplaymap).
    void ShutdownServer(const char* reason);
    // As ShutdownServer; then, unless already there, the socket closes and the mode
    // becomes multiplayer at 20 frames a second. The socket is not opened again here.
    bool CreateMultiplayerServer();
    void ShutdownGame();
    void SetPaused(bool paused) {}

    // The play kind of the running map; 0 while no map plays.
    int GetPlayKind() const { return playKind; }
    int GetNetworkMode() const { return networkMode; }
    // While set, frames carry no player and entity states: the client of this process
    // reads them from the server directly.
    bool IsLocalStateShared() const { return localState; }
    OdeSystem* GetPhysics() const { return physics; }
    CPathFinding* GetPathFinder() const { return pathFinder; }
    const char* GetAddressText() const { return addressText; }

    void CmdCloseMap();
    void CmdPhysicsStats();

    int playKind = MAP_KIND_NONE;
    int networkMode = MODE_NONE;

protected:
    void SequencedPacket() override {}

private:
    bool OpenUdpSocket();

    char addressText[256] = {};
    bool localState = true;
    bool gameServerInitialised = false;
    CPathFinding* pathFinder = nullptr;
    OdeSystem* physics = nullptr;
};

extern CServer* g_Server;
