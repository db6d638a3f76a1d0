// CServer: the game server of the game and dedicated kinds. It owns the server's
// variables and commands, its UDP socket or its end of the in-process loopback (through
// the communication base), the physics system, the path finder and the server world.
//
// Modes: single player (1) for the game kind, 10 frames a second, on the loopback while
// net_hack is non-zero; multiplayer (2) for the dedicated kind or once the script asks
// for it, UDP on sv_port, 20 frames a second.
#pragma once

#include "common/FrameObjects.h"
#include "network/CommBase.h"
#include "network/LocalServer.h"
#include "network/NetworkLoopback.h"
#include "script/ScriptCall.h"
#include "server/ServerFrames.h"
#include "shared/vector.h"

#include <memory>

#include <cstdint>

class CPathFinding;
class CScriptCall;
class CSVClient;
class CSVEntity;
class CSVFluid;
class CSVCameraObject;
class CCollideContact;
class COdeCollideObject;
struct OdeCollidePair;
class OdeSystem;
class Params;

// What the server asks of the engine above it: the console and the screen (a map change
// closes an open console and draws one frame), and the client of the same process (a
// "map" disconnects it first). The engine installs them; a missing one does nothing.
struct ServerEngineHooks
{
    bool (*isConsoleOpen)() = nullptr;
    void (*toggleConsole)() = nullptr;
    void (*updateScreen)() = nullptr;
    // True when the process has a client; it then sends its disconnect message.
    bool (*hasLocalClient)() = nullptr;
    void (*disconnectLocalClient)() = nullptr;
};
void SetServerEngineHooks(const ServerEngineHooks& hooks);
const ServerEngineHooks& GetServerEngineHooks();

class CServer : public CCommBase, public CLoopbackServerEnd, public CLocalServer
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
        CMD_MAP = 0,
        CMD_GAMEMAP = 1,
        CMD_LOADGAME = 2,
        CMD_CLOSEMAP = 3,
        CMD_PHYSICSSTATS = 4,
    };
    // The script callbacks the game registers by name, with their argument counts.
    enum Callback
    {
        CALLBACK_ENTITY_ENTITY_COLLIDE,
        CALLBACK_ENTITY_WORLD_COLLIDE,
        CALLBACK_CAMERA_ENTITY_COLLIDE,
        CALLBACK_CAMERA_WORLD_COLLIDE,
        CALLBACK_PARSE_SCRIPT_MSG,
        CALLBACK_WRITE_SCRIPT_MSG,
        CALLBACK_COUNT,
    };
    // A precache answer stops queuing entities once the slot's channel holds this many
    // bytes; the client asks again for the rest.
    static constexpr int PRECACHE_PENDING_LIMIT = 2048;
    // The loading screen's steps of one map start.
    static constexpr int LOADING_STEPS = 138;

    CServer() = default;
    ~CServer() override;

    void ExecCommand(int id, Params* params) override;
    void RegisterCommands() override;
    void UnregisterCommands() override;
    bool Init() override;
    void Shutdown() override;
    void PreShutdown() override;
    bool PostInit() override;
    // Reads packets and time-outs, runs a game tick unless paused, sends packets.
    void Tick(float dt) override;

    CWorld* CreateWorld() override;
    void DestroyWorld() override;
    bool LoadMap(const char* folder, const char* name, bool merge) override;
    // The map handler's close; the script context lets go of the map's entities.
    void CloseMap() override;

    bool OpenSocket() override;
    // Out-of-band requests are answered here; a sequenced packet reaches the slot of its
    // sender's host and port. A single player's disconnect ends the pass.
    bool ReadPackets() override;
    // Every active slot channel sends its packet (ServerFrames.cpp).
    void SendPackets() override;
    bool ConnectionlessPacket() override;
    // Out-of-band op 3: the sender's host gets its challenge (a new one when it has none).
    void GetChallenge();
    // Out-of-band op 4: checks the sender's challenge, then looks for a slot.
    void ConnectClient();

    // Ends the game and closes the map (the engine's error, restart and stopplaymap).
    void ShutdownServer(const char* reason);
    // As ShutdownServer; then, unless already there, the socket closes, the mode becomes
    // multiplayer at 20 frames a second and a UDP socket opens on sv_port.
    bool CreateMultiplayerServer();
    // Prepares a new game: a running one ends (its clients told to reconnect), latched
    // variables apply, slots and surface sets are made and the game script starts.
    void InitGame();
    void ShutdownGame();
    // Loads (kind 2) or merely starts (kind 4) a map and warms the game up.
    void StartServer(const char* folder, const char* fileName, int kind, bool continueGame,
                     bool keepWorld);
    // Starts a ".map" or ".dmo" file (the name with its extension).
    void Map(const char* folder, const char* fileName, bool loadGame, bool continueGame,
             bool keepWorld);
    // The common work of map, gamemap and loadgame: word 1 names the map. A new game
    // (map, loadgame) forgets the map kind, and with dropLocalClient the client of this
    // process leaves, only once the name has passed its checks: a refused name leaves
    // the running game as it was.
    void ChangeMap(Params* words, bool loadGame, bool continueGame, bool newGame = false,
                   bool dropLocalClient = false);
    // The engine's answer to `paused` changing: tells the game script.
    bool PauseGame(bool paused);
    // Whether `paused` holds the game; a multiplayer game with two or more clients in it
    // cannot be paused, and the variable goes back to "0".
    bool IsPaused();

    // Client slots: sv_maxclients of them, all free; false when they cannot be allocated.
    bool CreateClientSlots();
    // Destroys each slot's camera in the world, closes the slots and frees them.
    void FreeClientSlots();
    int GetClientCount() const { return clientCount; }
    // Null outside 0..count-1.
    CSVClient* GetClient(int i) const;
    // Unless silent, the disconnect message waits in the slot's unreliable buffer (the
    // channel stays open so that it still leaves); a spawned slot's client leaves the
    // game script. The slot becomes a zombie.
    void DropClient(CSVClient& slot, bool silent);
    // Multiplayer only: zombies free after sv_zombietime, silent clients dropped after
    // sv_timeout; a clock that went back restarts the slot's silence.
    void CheckTimeouts();
    // Message 1 with the formatted text (at most 1023 characters) into the unreliable
    // buffer of every connected or spawned slot: the clients run it as a console line.
    // Nothing for an empty text or without slots.
    void BroadcastText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The one-byte message into the reliable buffer of every connected or spawned slot.
    void BroadcastReliableOp(int op);
    // The first slot's channel while that slot is connected or spawned; null otherwise.
    NetChannel* GetLocalClientChannel() const;

    // The loopback's server end, installed while the server lives.
    NetChannel* GetServerChannel() override { return &channel; }
    NetChannel* GetConnectedSlotChannel() override { return GetLocalClientChannel(); }

    // The play kind of the running map; 0 while no map plays.
    int GetPlayKind() const { return playKind; }
    int GetNetworkMode() const { return networkMode; }
    // While set, frames carry no player and entity states: the client of this process
    // reads them from the server directly.
    bool IsLocalStateShared() const override { return localState; }
    // The client's view of this server (installed while the server lives).
    bool IsGamePlaying() const override { return playKind != MAP_KIND_NONE; }
    bool IsMultiplayerMode() const override { return networkMode == MODE_MULTIPLAYER; }
    OdeSystem* GetPhysics() const { return physics; }
    CPathFinding* GetPathFinder() const { return pathFinder; }
    const char* GetAddressText() const { return addressText; }

    void CmdMap(Params* words);
    void CmdGameMap(Params* words);
    void CmdLoadGame(Params* words);
    void CmdCloseMap();
    void CmdPhysicsStats();

    // Client messages of one accepted packet of the slot, from the read position on.
    void ParseClientMessage(CSVClient& slot);
    void NewClient(CSVClient& slot);
    void PrecacheEnts(CSVClient& slot);
    void ClientBegin(CSVClient& slot);
    // False when the frame number and time are not both there: the rest is dropped.
    bool ClientPlayerMove(CSVClient& slot);
    void ClientPlayerCmd(CSVClient& slot);
    void ClientPlayerInfo(CSVClient& slot);
    // False when the length does not fit in the packet: the rest is dropped.
    bool ClientScriptMessage(CSVClient& slot);
    // True when the disconnect ended the game (a single player left).
    bool ClientDisconnect(CSVClient& slot);

    // Registered script callbacks: a null name changes nothing; a new name replaces the
    // record of that kind.
    void RegisterCallback(Callback kind, const char* name);
    void UnRegisterCallback(Callback kind);
    // The record of that kind, or null when none is registered.
    CScriptCall* GetCallback(Callback kind) const { return callbacks[kind]; }
    void RegisterEntityEntityCollideFunc(const char* name)
    {
        RegisterCallback(CALLBACK_ENTITY_ENTITY_COLLIDE, name);
    }
    void RegisterEntityWorldCollideFunc(const char* name)
    {
        RegisterCallback(CALLBACK_ENTITY_WORLD_COLLIDE, name);
    }
    void RegisterCameraEntityCollideFunc(const char* name)
    {
        RegisterCallback(CALLBACK_CAMERA_ENTITY_COLLIDE, name);
    }
    void RegisterCameraWorldCollideFunc(const char* name)
    {
        RegisterCallback(CALLBACK_CAMERA_WORLD_COLLIDE, name);
    }
    void RegisterParseScriptMsgFunc(const char* name)
    {
        RegisterCallback(CALLBACK_PARSE_SCRIPT_MSG, name);
    }
    void RegisterWriteScriptMsgFunc(const char* name)
    {
        RegisterCallback(CALLBACK_WRITE_SCRIPT_MSG, name);
    }
    void UnRegisterEntityEntityCollideFunc() { UnRegisterCallback(CALLBACK_ENTITY_ENTITY_COLLIDE); }
    void UnRegisterEntityWorldCollideFunc() { UnRegisterCallback(CALLBACK_ENTITY_WORLD_COLLIDE); }
    void UnRegisterCameraEntityCollideFunc() { UnRegisterCallback(CALLBACK_CAMERA_ENTITY_COLLIDE); }
    void UnRegisterCameraWorldCollideFunc() { UnRegisterCallback(CALLBACK_CAMERA_WORLD_COLLIDE); }
    void UnRegisterParseScriptMsgFunc() { UnRegisterCallback(CALLBACK_PARSE_SCRIPT_MSG); }
    void UnRegisterWriteScriptMsgFunc() { UnRegisterCallback(CALLBACK_WRITE_SCRIPT_MSG); }

    // The message's bytes into the reliable or unreliable part of the connected or
    // spawned slot with that client id, or with id 0 of every such slot in order, going on
    // past a slot that refuses; false when one refused or no slot qualified.
    bool SendScriptMessage(const NetworkMessage& message, int clientId, bool reliable);

    // ---- Entities the game script makes (ServerEntities.cpp)

    // The server world's entity of a 1-based index; null outside the table or without one.
    CSVEntity* GetSVEntity(int index) const;
    // A new entity of the class (at most 47 characters) under a generated name, in the
    // first free index above sv_maxclients, with the box -10..10; 0 without a world or
    // class. With no free index the entity made goes again and the answer is 0.
    int EntCreate(const char* className);
    // The same in the client's own index; false for an index outside the table or one
    // that holds an entity already.
    bool EntCreateClient(int clientId, const char* className);
    // Unless it is server-only the clients are told; then the world destroys it.
    void EntDestroy(int index);
    bool EntRecycle(int index);
    // Links the entity with the global-space flag and asks the script for its state in
    // the baseline; false without the entity or when that call fails.
    bool EntInsertIntoWorld(int index, bool globalSpace);

    // ---- Reachability and sight (ServerEntities.cpp): false (0) without an entity

    bool EntPointReachable(int index, const vector3& point, bool entities, bool worldMeshes);
    // One straight line from the entity's position.
    bool EntPointReachableSimple(int index, const vector3& point, bool entities, bool worldMeshes);
    bool EntEntitiesInSameSector(int index, int other);
    bool EntEntityReachable(int index, int target, bool entities, bool worldMeshes);
    bool EntLineOfSightTo(int index, int target, bool threeLines);
    bool EntCanSee(int index, int target, float minCosine, bool threeLines);
    int ConeCollectEntities(int index, vector3& direction, float range, float angle);
    // The entity index at i of the last cone; 0 outside 0..count-1.
    int ConeCollectGetEntityAt(int i) const;

    // The material byte of the world-mesh triangle the contact lies on: the pair's object
    // of the world category (the first object first), hit two-sided by the segment from
    // 3 along the normal to 3 against it; -1 without such an object, materials or a hit.
    static int GetContactMaterialType(const OdeCollidePair& pair, const CCollideContact& contact);

    // ---- Client slots and messages for the game script (ServerEntities.cpp)

    // The slot in use with that client id; null for 0 or an id no slot has.
    CSVClient* FindClientSlot(int clientId) const;
    // At most 63 characters; a null text or an unknown id changes nothing.
    void ClientSetName(int clientId, const char* text);
    void ClientSetClass(int clientId, const char* text);
    void ClientSetModel(int clientId, const char* text);
    // "" for an unknown id.
    const char* ClientGetClass(int clientId) const;
    void ClientSetLookUpDownAutoCenter(int clientId, bool flag);
    bool ClientGetLookUpDownAutoCenter(int clientId) const;
    // -1 for an unknown id or a message without packet.
    int ClientGetScriptMsgInLen(int clientId) const;
    int ClientGetScriptMsgOutLen(int clientId) const;
    // The slot's camera object, made on first use: "camobj" and the counter, with a
    // camera of the same name and the client id; null for an unknown id, without a
    // world, or when the camera cannot be made (the object then goes again).
    CSVCameraObject* CLCamCreate(int clientId);
    // The world destroys the slot's camera object and the slot forgets it.
    void CLCamDestroy(int clientId);
    CSVCameraObject* GetClientCamera(int clientId) const;
    // Message 18 (text, value byte) into the unreliable part of the spawned slot with
    // that id, or with id 0 of every spawned slot, going on past one that refuses; false
    // when one refused or none qualified (and for a null text, which sends nothing).
    bool PrintGameMsgString(int clientId, const char* text, int value);
    // Message 19 (kind byte, four floats, a long, a float) to every spawned slot.
    void SpawnEffect(int kind, float x, float y, float z, float a, int b, float c);

    // The game script has started a game (and not ended it).
    bool IsGameServerInitialised() const { return gameServerInitialised; }
    bool IsGameRunning() const { return gameRunning; }
    int GetLevelId() const { return levelId; }
    int GetPrecacheProgress() const { return precacheProgress; }
    // The baseline: the entities' and the game's states as they were first given.
    CServerFrame& GetBaseline() { return frames.baseline; }
    int GetDefaultSurface() const { return defaultSurface; }
    int GetMoverSurface() const { return moverSurface; }

    // One entry per host that asked for a challenge.
    struct Challenge
    {
        uint32_t host;
        uint32_t port;
        int32_t challenge;
        float time;
    };
    static constexpr int MAX_CHALLENGES = 1024;
    const Challenge& GetChallengeEntry(int i) const { return challenges[i]; }
    // The server's running time in seconds (the subsystem's clock).
    float RunningTime() const { return GetTotalTime(); }
    int GetLastOpRead() const { return lastOpRead; }

    int playKind = MAP_KIND_NONE;
    int networkMode = MODE_NONE;

    // ---- Frames (ServerFrames.cpp) and the game tick (ServerTick.cpp)

    // One game tick (StartServer warms a map up with ten of them).
    void TickGame(float step);
    // Fixed steps of 1/sv_physics_fps, the last one what remains; the number of steps.
    int UpdatePhysics(float step);
    void UpdateEntities(bool sendFrame);
    // Each pair of a collision pass to its callback, by the category bits of its
    // objects, in report order.
    void HandleCollisionPairs(OdeCollidePair** pairs, int count);
    static float ClampAngleToRange(float angle, float minimum, float maximum);

    // A map starts: frame counter, times and history restart, the baseline is emptied,
    // every slot's acknowledged frame becomes -1 and its destroyed list is emptied.
    void ResetFrames();
    // The frame counter grows and a new frame goes first in the history.
    void NewFrame();
    void GetGameState();
    void SendFrames();
    void SendClientFrame(int slotIndex);
    // Every connected slot is told of the entity's destruction in its next frame.
    void ReportDestroyedEntity(int index);
    int GetFrameCounter() const { return frameCounter; }
    CServerFrames& GetFrames() { return frames; }
    float GetServerTime() const { return serverTime; }
    float GetSendAccumulator() const { return sendAccumulator; }

protected:
    // Hands the packet to the slot of the sender's host and port.
    void SequencedPacket() override;

private:
    friend struct ServerTestAccess;

    bool WriteGameState(CSVClient& slot, const CServerFrame* base);
    void WritePlayerState(CSVClient& slot, const CServerFrame* base);
    void WriteDestroyedEntities(CSVClient& slot);
    // The entity states with message 16 (without the local state) and the creations.
    void WriteEntities(int slotIndex, const CServerFrame* base);
    void WriteEntityState(CSVClient& slot, int index, const CServerFrame* base,
                          CCodedEntityCache* cache);
    void WriteEntityCreate(int slotIndex, CSVEntity& entity);
    void WriteScriptMessage(CSVClient& slot);
    // The pass's cache of entity messages against that base; null when every cache
    // serves another base (the messages are then coded for the client alone).
    CCodedEntityCache* EntityCacheFor(int baseNumber);
    // The client id of the slot whose camera owns the object; 0 for none.
    int CameraClientId(const COdeCollideObject* object) const;
    void ExecMovements(float step);
    // One pair as the scripts hear of it.
    struct PairCall
    {
        const OdeCollidePair* pair = nullptr;
        int kind = CALLBACK_ENTITY_WORLD_COLLIDE;
        CSVEntity* entity1 = nullptr;
        CSVEntity* entity2 = nullptr;
        int index1 = 0;
        int index2 = 0;
        int clientId = 0;
        const CSVFluid* fluid = nullptr;
        bool isFluid = false;
    };
    void DispatchCollision(const PairCall& call);
    // Null counts as there; otherwise the entity still fills its slot.
    bool EntityStillThere(const CSVEntity* entity, int index) const;
    // Due events leave the queue, then the script handles them; false when a handler
    // destroyed the entity.
    bool RunEntityEvents(CSVEntity& entity);

    CServerFrames frames;
    int frameCounter = 0;
    float serverTime = 0.0f;
    float sendAccumulator = 0.0f;
    // Entities announced as recycled in the current pass of SendFrames.
    std::vector<int> recycledAnnounced;
    // Clients mostly share one base (or none): a few caches serve a pass.
    static constexpr int ENTITY_CACHES = 4;
    CCodedEntityCache entityCaches[ENTITY_CACHES];
    std::vector<PairCall> pairScratch;
    std::vector<int> entityScratch;
    std::vector<int> dueEvents;

    bool OpenUdpSocket();
    // Calls a script function that takes the client id and reads the incoming message.
    bool CallWithReadMessage(const char* function, int clientId, int expected, bool* result);
    void FreeCallbacks();
    // Whether the rest of the packet is still read (a single player's disconnect ends it).
    bool packetEndedGame = false;
    // The first entry of the sender's host; null when it has none.
    Challenge* FindChallenge();
    void ReplyPrint(const char* text);

    char addressText[256] = {};
    bool localState = true;
    bool gameServerInitialised = false;
    CPathFinding* pathFinder = nullptr;
    OdeSystem* physics = nullptr;
    Challenge challenges[MAX_CHALLENGES] = {};
    CSVClient* clients = nullptr;
    int clientCount = 0;
    // Set when a client has begun, or when a multiplayer map starts.
    bool gameRunning = false;
    int levelId = 0;
    int precacheProgress = 0;
    CScriptCall* callbacks[CALLBACK_COUNT] = {};
    // The surface sets "default" (current for every pair's contacts) and "mover"; -1
    // until made.
    int defaultSurface = -1;
    int moverSurface = -1;
    // The op of a client packet read last and the read position after its byte; -1 an
    // out-of-band packet, -2 none in this read pass.
    int lastOpRead = -2;
    int lastOpPosition = 0;
};

extern CServer* g_Server;
