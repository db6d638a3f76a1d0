// The server's games and maps: the map commands, preparing and ending a game with the
// game script, starting a map, pausing, and the script callbacks the game registers.
#include "server/Server.h"

#include "common/EngineTimer.h"
#include "common/File.h"
#include "common/FileManager.h"
#include "common/Messages.h"
#include "common/Params.h"
#include "common/VarSystem.h"
#include "network/NetProtocol.h"
#include "physics/OdePhysicsWorld.h"
#include "physics/OdeSystem.h"
#include "platform/Random.h"
#include "script/ScriptCall.h"
#include "script/ScriptSubsystem.h"
#include "server/SVClient.h"
#include "server/ServerScriptContext.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

namespace
{

bool CallScript(CScriptCall& call)
{
    // A missing script subsystem counts as a failed call. True only says that the call went
    // through; what the function returned is left in `call`.
    return g_ScriptSubsystem && g_ScriptSubsystem->CallFunction(call);
}

// A call with no arguments and no result; false when it failed.
bool CallScript(const char* function)
{
    CScriptCall call(function, SCRIPTARG_NONE);
    return CallScript(call);
}

bool CallScript(const char* function, bool flag)
{
    CScriptCall call(function, SCRIPTARG_NONE);
    call.AddArg(CScriptArg(flag));
    return CallScript(call);
}

// Holds just the values in which the surface sets differ; those they share are written in
// CreateSurfaceSet.
struct SurfaceEntry
{
    const char* name;
    float erp;
    float cfm;
};
// mu and mu2 0, bounce and bouncevel 0.05, "approxfboth" for both.
const SurfaceEntry SURFACES[] = {
    {"default", 0.3f, 0.01f},
    {"mover", 0.8f, 0.0f},
};

// Returns the index of the filled set, or -1 without a physics world or when the set can be
// neither made nor found.
int CreateSurfaceSet(OdePhysicsWorld* world, const SurfaceEntry& entry)
{
    if (!world)
        return -1;
    int index = world->CreateSurface(entry.name);
    // If creation gives no index, a set of that name may exist already; it is then reused and its
    // values are written again.
    if (index < 0)
        index = world->FindSurfaceIndex(entry.name);
    if (index < 0)
        return -1;
    world->SetSurfaceParam(unsigned(index), "mu", 0.0f);
    world->SetSurfaceParam(unsigned(index), "mu2", 0.0f);
    world->SetSurfaceParam(unsigned(index), "erp", entry.erp);
    world->SetSurfaceParam(unsigned(index), "cfm", entry.cfm);
    world->SetSurfaceParam(unsigned(index), "bounce", 0.05f);
    world->SetSurfaceParam(unsigned(index), "bouncevel", 0.05f);
    world->EnableSurfaceParam(unsigned(index), "approxfboth");
    return index;
}

// Argument counts of the registered callbacks, by kind.
const int CALLBACK_ARGS[CServer::CALLBACK_COUNT] = {2, 2, 2, 1, 1, 1};

// A level id drawn for each prepared game; clients echo it.
int DrawLevelId()
{
    return EngineRandom();
}

} // namespace

// ---- Commands

void CServer::CmdMap(Params* words)
{
    // The command word counts as a parameter, so the map name is number 1 and two are needed.
    if (words->GetCount() < 2)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "usage: map <mapname>\n");
        return;
    }
    // A fresh game: nothing is loaded or continued, and the local client is disconnected first.
    ChangeMap(words, false, false, true, true);
}

void CServer::CmdGameMap(Params* words)
{
    if (words->GetCount() < 2)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "usage: gamemap <mapname>\n");
        return;
    }
    // Continues the present game on another map, so the script is told to carry on instead of
    // beginning afresh.
    ChangeMap(words, false, true);
}

void CServer::CmdLoadGame(Params* words)
{
    if (words->GetCount() < 2)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "usage: loadgame <mapname>\n");
        return;
    }
    // Asks for a new game, so that Map prepares one, and for loading, which the script does once
    // the map has started.
    ChangeMap(words, true, true, true);
}

// ---- Games

void CServer::InitGame()
{
    if (gameServerInitialised)
    {
        // The notice has to go out before ShutdownGame, which frees the client slots it is sent
        // through.
        BroadcastReliableOp(SVC_RECONNECT);
        ShutdownGame();
    }
    // Latched variables take effect here, between two games, before the slots are made and the
    // game type is read.
    if (g_VarSystem)
        g_VarSystem->ApplyLatchedVars();
    if (!CreateClientSlots())
    {
        RequestEngineExit("Out Of Memory", "..\\server\\Server", 1);
        return;
    }
    OdePhysicsWorld* bodies = physics ? physics->GetWorld() : nullptr;
    defaultSurface = CreateSurfaceSet(bodies, SURFACES[0]);
    moverSurface = CreateSurfaceSet(bodies, SURFACES[1]);

    CScriptCall init("GameServerInit", SCRIPTARG_BOOL);
    init.AddArg(CScriptArg(VarText("sv_gametype")));
    if (!CallScript(init))
    {
        OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "Failed to initialize GameServer\n");
        return;
    }
    // The call can succeed and the script still decline, so its answer is checked apart from the
    // call; anything but a true boolean ends the preparation.
    if (!(init.resultType == SCRIPTARG_BOOL && init.result.b))
    {
        OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "Failed to initialize '%s' GameServer\n",
                             init.args[0].value.text);
        return;
    }
    // The script writes its first game state into the baseline instead of a numbered frame. The
    // pointer is taken back at once, also when the call failed.
    SetServerScriptStateBuffer(&frames.baseline.GameStates());
    const bool got = CallScript("GameServer_GetGameState");
    SetServerScriptStateBuffer(nullptr);
    if (!got)
        return;
    // Set only after every step above succeeded; Tick, SendFrames and PauseGame do nothing before
    // that.
    gameServerInitialised = true;
    levelId = DrawLevelId();
}

void CServer::ShutdownGame()
{
    if (!gameServerInitialised)
        return;
    // Cleared before the script runs, so a ShutdownGame called from within it returns at once.
    gameServerInitialised = false;
    gameRunning = false;
    // A failure here is only reported, because slots, baseline and surfaces have to be released
    // either way.
    if (!CallScript("GameServerShutdown"))
        OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "Failed to shutdown GameServer\n");
    FreeClientSlots();
    frames.baseline.Reset();
    // The context's surface lives in the sets deleted here.
    SetServerScriptCurrentSurface(nullptr);
    if (physics && physics->GetWorld())
        physics->GetWorld()->DeleteAllSurfaces();
    // The indexes named sets that are now deleted; -1 stands for no surface until InitGame makes
    // new ones.
    defaultSurface = -1;
    moverSurface = -1;
    if (g_ScriptSubsystem)
        g_ScriptSubsystem->CollectGarbage();
}

void CServer::StartServer(const char* folder, const char* fileName, int kind, bool continueGame,
                          bool keepWorld)
{
    OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "Starting server...\n");
    // Frames, baseline, acknowledgements and destroyed lists of the last map go.
    ResetFrames();
    // A map change inside the same game passes no InitGame, so the id is moved on here to tell the
    // maps apart.
    ++levelId;
    for (int i = 0; i < clientCount; ++i)
        if (clients[i].IsConnected())
        {
            // The world the camera lived in is being replaced.
            clients[i].state = CSVClient::STATE_CONNECTED;
            clients[i].camera = nullptr;
        }
    if (kind == MAP_KIND_MAP)
    {
        // A map that cannot be loaded ends the game as well, and playKind is not set to the new
        // kind.
        if (!LoadMap(folder, fileName, keepWorld))
        {
            ShutdownGame();
            CloseMap();
            return;
        }
        // The timer pause lasts to the end of this block and so covers the script's start of play.
        EngineTimerPause pause;
        if (!CallScript("GameServer_BeginPlay", continueGame))
        {
            OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "Failed to begin the game\n");
            return;
        }
    }
    else if (kind != MAP_KIND_DEMO)
        return;
    serverTime = 0.0f;
    playKind = kind;
    sendAccumulator = 0.0f;
    frameCounter = 0;
    if (networkMode == MODE_MULTIPLAYER)
        gameRunning = true;
    if (physics)
        physics->ResetSimulatedTime();
    OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "%i KB memory used by scripts\n",
                         g_ScriptSubsystem ? g_ScriptSubsystem->GetMemoryUsedKB() : 0);
    OutputPrintf(OUT_CONSOLE, "========================================\n");
    EngineTimerPause pause;
    for (int i = 0; i < 10; ++i)
    {
        sendAccumulator += 0.01f;
        serverTime += 0.01f;
        TickGame(0.1f);
    }
}

void CServer::Map(const char* folder, const char* fileName, bool loadGame, bool continueGame,
                  bool keepWorld)
{
    LogPrintfCategory(MSG_SERVER, "Map()\n");
    precacheProgress = 0;
    gameRunning = false;
    if (g_ScriptSubsystem)
    {
        g_ScriptSubsystem->loadingStep = 0;
        g_ScriptSubsystem->loadingStepTotal = LOADING_STEPS;
    }
    EngineTimerPause pause;
    // ChangeMap sets this kind for a new game. Otherwise the prepared game, its slots and its
    // script state carry over to the new map.
    if (playKind == MAP_KIND_NONE)
        InitGame();
    char base[File::PATH_SIZE];
    char extension[File::PATH_SIZE];
    CFileManager::StripExtension(fileName, base);
    // "arena.map" gives the base "arena" and the extension "map", without the dot; case does not
    // matter in the comparison.
    CFileManager::GetExtension(fileName, extension);
    int kind = MAP_KIND_NONE;
    if (strcasecmp(extension, "map") == 0)
        kind = MAP_KIND_MAP;
    else if (strcasecmp(extension, "dmo") == 0)
        kind = MAP_KIND_DEMO;
    if (kind == MAP_KIND_NONE)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "Invalid map type\n");
        ShutdownGame();
        CloseMap();
        return;
    }
    // Called before StartServer, because loading the map happens in there.
    CallBeginLoadingScreen(continueGame, base);
    StartServer(folder, fileName, kind, continueGame, keepWorld);
    if (playKind == MAP_KIND_MAP && loadGame && !CallScript("GameServer_LoadGame"))
        OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "Failed to load the game\n");
    BroadcastText("reconnect");
}

void CServer::ChangeMap(Params* words, bool loadGame, bool continueGame, bool newGame,
                        bool dropLocalClient)
{
    const char* name = words->GetParam(1);
    if (!name)
        return;
    char base[File::PATH_SIZE];
    char extension[File::PATH_SIZE];
    CFileManager::StripExtension(name, base);
    CFileManager::GetExtension(name, extension);
    const char* folder = nullptr;
    const char* dotExtension = nullptr;
    if (strcasecmp(extension, "dmo") == 0)
    {
        folder = VarText("demosdir");
        dotExtension = ".dmo";
    }
    else if (!extension[0] || strcasecmp(extension, "map") == 0)
    {
        folder = VarText("mapsdir");
        dotExtension = ".map";
    }
    else
    {
        OutputPrintfCategory(OUT_CONSOLE, MSG_SERVER, "Invalid map file extension\n");
        return;
    }
    // Put together from the base, so an extension typed as "MAP" still gives ".map".
    const std::string fileName = std::string(base) + dotExtension;
    const std::string path = std::string(folder) + fileName;
    {
        File file;
        // Opened only to learn whether the file exists. This comes before any change to the
        // running game, so a mistyped name leaves it as it was.
        if (!file.Open(path.c_str(), "rb"))
        {
            OutputPrintfCategory(OUT_CONSOLE, MSG_SERVER, "Map '%s' doesn't exists\n", base);
            return;
        }
    }
    const ServerEngineHooks& hooks = GetServerEngineHooks();
    // Has two effects: the branch below does not save the old game, and Map calls InitGame.
    if (newGame)
        playKind = MAP_KIND_NONE;
    if (dropLocalClient && localState && hooks.hasLocalClient && hooks.hasLocalClient() &&
        hooks.disconnectLocalClient)
        hooks.disconnectLocalClient();
    if (playKind == MAP_KIND_MAP)
    {
        // The game is saved before play ends. If either call fails the change is given up with the
        // present map still open.
        if (!CallScript("GameServer_SaveGame"))
        {
            OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "Failed to save the game\n");
            return;
        }
        if (!CallScript("GameServer_EndPlay", true))
        {
            OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "Failed to end the game\n");
            return;
        }
    }
    else if (!CallScript("GameServer_EndPlay", false))
    {
        OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "Failed to end the game\n");
        return;
    }
    bool keep = false;
    // The world is kept only if the variable is nonzero and the same map is asked for again, case
    // ignored. LoadMap is told through `keep`; otherwise the old map is closed here.
    if (g_VarSystem && g_VarSystem->GetFloat("minmapreload") != 0.0f &&
        strcasecmp(GetMapName(), base) == 0)
        keep = true;
    else
        CloseMap();
    // The console is closed and the screen drawn once now, before Map starts the loading.
    if (hooks.isConsoleOpen && hooks.isConsoleOpen())
    {
        if (hooks.toggleConsole)
            hooks.toggleConsole();
        if (hooks.updateScreen)
            hooks.updateScreen();
    }
    Map(folder, fileName.c_str(), loadGame, continueGame, keep);
}

// ---- Pause

bool CServer::PauseGame(bool paused)
{
    if (!gameServerInitialised)
        return false;
    // The request is only passed on to the script. True means that the call succeeded, not that
    // the game is now paused.
    return CallScript("GameServer_PauseGame", paused);
}

// More than a query: in multiplayer with at least two connected clients it sets the variable back
// to 0 and answers false. With one client or none the pause holds, and outside multiplayer it
// always does.
bool CServer::IsPaused()
{
    if (!g_VarSystem || g_VarSystem->GetFloat("paused") == 0.0f)
        return false;
    if (networkMode != MODE_MULTIPLAYER)
        return true;
    int inGame = 0;
    for (int i = 0; i < clientCount; ++i)
        if (clients[i].IsConnected())
            ++inGame;
    if (inGame <= 1)
        return true;
    g_VarSystem->ForceSetVar("paused", "0");
    return false;
}

// ---- Callbacks

void CServer::RegisterCallback(Callback kind, const char* name)
{
    if (!name || kind < 0 || kind >= CALLBACK_COUNT)
        return;
    // The table owns its records, so the one being replaced is deleted first. If the allocation
    // then fails, the kind is left without a callback.
    UnRegisterCallback(kind);
    auto* call = new (std::nothrow) CScriptCall(name, SCRIPTARG_NONE);
    if (!call)
    {
        FatalError(FATAL_OUT_OF_MEMORY, "..\\server\\Server", 2);
        return;
    }
    call->argCount = CALLBACK_ARGS[kind];
    callbacks[kind] = call;
}

void CServer::UnRegisterCallback(Callback kind)
{
    if (kind < 0 || kind >= CALLBACK_COUNT)
        return;
    delete callbacks[kind];
    // Nulled so that WriteScriptMessage sees no callback and a second call deletes nothing.
    callbacks[kind] = nullptr;
}

void CServer::FreeCallbacks()
{
    for (int kind = 0; kind < CALLBACK_COUNT; ++kind)
        UnRegisterCallback(Callback(kind));
}

// A clientId of 0 addresses every connected client, another value just the one with that id. False
// also comes back when no client matched.
bool CServer::SendScriptMessage(const NetworkMessage& message, int clientId, bool reliable)
{
    // A full channel loses the message for its own client only: the later clients still
    // get it, and the answer is false.
    bool any = false;
    bool refused = false;
    for (int i = 0; i < clientCount; ++i)
    {
        CSVClient& slot = clients[i];
        if (!slot.IsConnected() || (clientId != 0 && slot.clientId != clientId))
            continue;
        any = true;
        const bool taken =
            reliable ? slot.channel.AddReliable(&message) : slot.channel.AddUnreliable(&message);
        // An addressed client ends the search with its own result.
        if (clientId != 0)
            return taken;
        refused |= !taken;
    }
    // With three clients connected and the second one's channel full, the first and third get the
    // message and the answer is false.
    return any && !refused;
}
