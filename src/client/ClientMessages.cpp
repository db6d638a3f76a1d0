// The server's messages on the client: what an accepted packet carries, handed to the
// game scripts (the fixed-name GameClient_ functions) and turned into engine work.
//
// The states inside a message are read by the scripts alone (only they know the field
// widths), so a parse that cannot place a state cannot skip it either: a frame whose
// base the client no longer holds ends the packet's parse, and the frame is neither
// kept nor acknowledged (the server then codes the next frame against a frame the
// client has). Every count, length, id and name from the server is checked before use;
// a bad one is the protocol error (a communication error of the drop kind), which
// closes the client and ends the parse at that message.
//
// Delta completion: a coded state carries only the fields that changed since its base.
// After the script has read the fields the message carried, every field the base holds
// and the new state lacks is copied from the base, so each frame's state is whole and
// can serve as the base of a later frame.
#include "client/CLWorld.h"
#include "client/Client.h"
#include "client/ClientScriptContext.h"
#include "common/CmdBuffer.h"
#include "common/EngineTimer.h"
#include "common/Messages.h"
#include "common/ObjectStates.h"
#include "common/Profiler.h"
#include "common/ResourceManager.h"
#include "common/VarSystem.h"
#include "network/LocalServer.h"
#include "network/NetProtocol.h"
#include "script/ScriptCall.h"
#include "script/ScriptSubsystem.h"
#include "world/WorldObjectsPoolMgr.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

// Given to CommError in place of a file name. The numbers passed beside it are literals, so they
// stay the same when code moves.
static const char* const NET_SOURCE = "cl_net";

namespace
{

// Ends the section in the destructor, so the early returns of a parse still close what they
// opened. The name is kept as a pointer and has to outlive the object; the uses here pass
// literals.
struct ProfileSection
{
    explicit ProfileSection(const char* name) : name(name)
    {
        if (g_Profiler)
            g_Profiler->Begin(name);
    }
    ~ProfileSection()
    {
        if (g_Profiler)
            g_Profiler->End(name);
    }
    const char* name;
};

// Zero is refused along with negative ids and ids above 8000.
bool ValidEntityId(int id)
{
    return id >= 1 && id <= CClient::MAX_ENTITY_ID;
}

// One path component: no separator, no "..", no drive.
bool IsPlainMapName(const char* name)
{
    // The ".." test looks anywhere in the name, so "a..b" is refused as well as "..".
    if (!name || !*name || std::strcmp(name, ".") == 0 || std::strstr(name, ".."))
        return false;
    for (const char* c = name; *c; ++c)
        if (*c == '/' || *c == '\\' || *c == ':')
            return false;
    return true;
}

void Progress(const char* text)
{
    if (g_ScriptSubsystem)
        g_ScriptSubsystem->CallLoadingProgressFunc(text);
}

void AdvanceLoadingStep()
{
    if (g_ScriptSubsystem)
        ++g_ScriptSubsystem->loadingStep;
}

} // namespace

// Looks for the line's first word, whatever its case, among the space-separated words of the
// variable. A null or blank line is refused, and without the variable the list is empty, so
// nothing passes.
bool CClient::IsServerCommandAllowed(const char* line) const
{
    if (!line)
        return false;
    const char* word = line;
    while (*word == ' ')
        ++word;
    size_t length = std::strcspn(word, " \t\r\n");
    if (length == 0)
        return false;
    const char* allowed = serverCommands ? serverCommands->value : "";
    while (*allowed)
    {
        while (*allowed == ' ')
            ++allowed;
        const size_t n = std::strcspn(allowed, " ");
        // The lengths are compared first so that a prefix does not match: with "map" in the list,
        // "MAP x" passes while "ma" and "maps" do not.
        if (n > 0 && n == length && strncasecmp(allowed, word, n) == 0)
            return true;
        // After the spaces are skipped, n is zero only at the terminator, so each pass either
        // moves on or ends the loop.
        allowed += n;
    }
    return false;
}

// Scripts take no pointers: the message and the state reach them through the script context, set
// just for this call. Both are cleared afterwards, whether or not the call succeeded, so that a
// later script call cannot touch a state or packet that is no longer current.
bool CClient::CallWithState(const char* function, CObjectStates* state, NetworkMessage* read,
                            int entityId, bool withId)
{
    if (!g_ScriptSubsystem)
        return false;
    CScriptCall call(function, SCRIPTARG_NONE);
    if (withId)
        call.AddArg(CScriptArg(entityId));
    SetClientScriptReadMessage(read);
    SetClientScriptStateBuffer(state);
    const bool ok = g_ScriptSubsystem->CallFunction(call);
    SetClientScriptReadMessage(nullptr);
    SetClientScriptStateBuffer(nullptr);
    return ok;
}

void CClient::CompleteFromBase(CObjectStates& state, CObjectStates& base)
{
    // The higher of the two marks is used because the base may hold fields above the highest one
    // the message carried.
    int last = state.GetHighestUsed() > base.GetHighestUsed() ? state.GetHighestUsed()
                                                              : base.GetHighestUsed();
    if (last > CObjectStates::MAX_FIELD)
        last = CObjectStates::MAX_FIELD;
    for (int field = 1; field <= last; ++field)
    {
        // A field the message carried wins over the base. With fields 1, 2 and 5 in the base and
        // only 2 in the state, 1 and 5 are copied and the new 2 stays.
        if (!base.IsUsed(field) || state.IsUsed(field))
            continue;
        CStoreBuffer* from = base.GetBuffer(field);
        // The base is rewound before the copy and again after it, since it may have been read
        // already and may be read again as the base of another state.
        from->SetReadPos(0);
        state.UseState(field);
        state.WriteBuffer(field, from);
        from->SetReadPos(0);
    }
}

bool CClient::ParseState(CObjectStates& state, CObjectStates* base, bool game)
{
    const bool ok =
        CallWithState(game ? "GameClient_ParseGameStateMsg" : "GameClient_ParseEntityStateMsg",
                      &state, &in, 0, false);
    // Completion runs even when the script call failed, so the state still gets the base's fields.
    // A state that is its own base has nothing to gain.
    if (base && base != &state)
        CompleteFromBase(state, *base);
    return ok;
}

// Puts each used field back to its start. It has to run between a parse and the update call that
// follows, because the update script reads the same buffers from their current position.
static void RewindSlots(CObjectStates& states)
{
    const int last = states.GetHighestUsed();
    for (int field = 1; field <= last && field <= CObjectStates::MAX_FIELD; ++field)
        states.GetBuffer(field)->SetReadPos(0);
}

bool CClient::ParseServerMessages()
{
    for (;;)
    {
        const int op = in.ReadByte();
        // A read of -1 where a message would begin is the normal end of the packet, not an error.
        if (op == -1)
            return true;
        bool ok = true;
        switch (op)
        {
        case SVC_COMMAND:
            ok = ParseServerCommand();
            break;
        case SVC_DISCONNECT:
            OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "SVNETMSG_Disconnect\n");
            // Silent, because the server itself ended the connection and need not be told.
            // Returning false drops the rest of the packet.
            Disconnect(true);
            return false;
        case SVC_RECONNECT:
            Reconnect();
            return false;
        case SVC_SERVERDATA:
            ok = ParseServerData();
            break;
        case SVC_BEGINPLAY:
            ok = ParseBeginPlay();
            break;
        case SVC_CREATEENTITY:
            ok = ParseCreateEntity();
            break;
        case SVC_DESTROYENTITIES:
            ok = ParseDestroyEntities();
            break;
        case SVC_RECYCLEENTITY:
            ok = ParseRecycleEntity();
            break;
        case SVC_FRAME:
            ok = ParseFrame();
            break;
        case SVC_SCRIPTDATA:
            ok = ParseScriptData();
            break;
        case SVC_GAMEMESSAGE:
            ok = ParseGameMessage();
            break;
        case SVC_SPAWNEFFECT:
            ok = ParseSpawnEffect();
            break;
        default:
            // Any other byte is passed over alone.
            break;
        }
        // A handler may have closed the channel (a protocol error, a disconnect): what
        // follows in the packet belongs to a connection that is gone.
        if (!ok || !channel.IsActive())
            return false;
    }
}

// Returns true even when the line cannot be read or is refused: neither is a protocol error, so
// the connection stays up and the parse goes on.
bool CClient::ParseServerCommand()
{
    char line[TEXT_SIZE];
    if (!ReadNetString(in, line, sizeof line))
        return true;
    // One line: a line end ends the command, and nothing after it runs.
    line[std::strcspn(line, "\r\n")] = 0;
    if (!IsServerCommandAllowed(line))
    {
        char word[SERVER_COMMAND_WORD + 1];
        const char* start = line;
        while (*start == ' ')
            ++start;
        size_t length = std::strcspn(start, " \t");
        // The cut at 63 characters leaves room for the terminator in word. Only the command word
        // is printed, not its arguments.
        if (length > SERVER_COMMAND_WORD)
            length = SERVER_COMMAND_WORD;
        std::memcpy(word, start, length);
        word[length] = 0;
        OutputPrintf(OUT_BOTH, "Client: Refused server command: \"%s\"\n", word);
        return true;
    }
    if (g_CmdBuffer)
        g_CmdBuffer->AddText(line);
    return true;
}

// Takes the client from an accepted connection to waiting for begin play: check the message, load
// the map, create the player, then read and apply the first game state. The steps depend on each
// other, and each failure that ends it also closes the connection.
bool CClient::ParseServerData()
{
    // Lives until the function returns, so the pause spans the map load and the script calls on
    // every path.
    EngineTimerPause pause;
    NetServerData data;
    if (!ReadServerData(in, data))
    {
        CommError(NET_SOURCE, 300, "Client: ParseServerData: message cut short\n");
        return false;
    }
    if (!IsPlainMapName(data.mapName))
    {
        CommError(NET_SOURCE, 301, "Client: ParseServerData: bad map name '%s'\n", data.mapName);
        return false;
    }
    // The player number also serves as an entity id when a frame's player state is stored, hence
    // the second upper limit. Player 3 of 2 is refused, and so is player 0.
    if (data.maxClients < 1 || data.playerNumber < 1 || data.playerNumber > data.maxClients ||
        data.playerNumber > MAX_ENTITY_ID)
    {
        CommError(NET_SOURCE, 302, "Client: ParseServerData: bad player number %i of %i\n",
                  data.playerNumber, data.maxClients);
        return false;
    }
    // Nothing is stored before all the checks have passed, so a bad message leaves the previous
    // values alone.
    levelId = data.levelId;
    maxClients = data.maxClients;
    playerNumber = data.playerNumber;
    std::memcpy(gameType, data.gameType, sizeof gameType);
    // Server data can arrive again on a client that is already initialised, and then this step is
    // skipped. The flag, not the return value, decides whether it worked.
    if (!gameClientInitialised)
    {
        GameClientInit();
        if (!gameClientInitialised)
        {
            OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Failed to ParseServerData()\n");
            Disconnect(false);
            return false;
        }
    }
    // The loaded map is kept only when the variable is nonzero, a world exists and the name
    // matches the last one, ignoring case.
    const bool keep = g_VarSystem && std::atoi(g_VarSystem->GetString("minmapreload")) != 0 &&
                      world && strcasecmp(data.mapName, keptMapName) == 0;
    if (!keep)
        std::memcpy(keptMapName, data.mapName, sizeof keptMapName);
    if (!LoadMap(g_VarSystem ? g_VarSystem->GetString("mapsdir") : nullptr, data.mapName, keep))
    {
        // The name was recorded before the load. Clearing it means the next server data cannot
        // match it and keep a map that failed to load, since an empty map name never passes the
        // check above.
        keptMapName[0] = 0;
        OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Failed to load map\n");
        // Not silent this time: the server does not know that the load failed.
        Disconnect(false);
        CloseMap();
        return false;
    }
    OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Initializing game client...\n");
    Progress("Initializing game client...");
    CScriptCall create("GameClient_CreatePlayer", SCRIPTARG_BOOL);
    create.AddArg(CScriptArg(playerNumber));
    if (!g_ScriptSubsystem || !g_ScriptSubsystem->CallFunction(create))
    {
        CommError(NET_SOURCE, 334, "Failed to call GameClient_CreatePlayer()\n");
        return false;
    }
    // The type is tested before the value is read, so a result of another type counts as a failure
    // and not as a stray boolean.
    if (create.resultType != SCRIPTARG_BOOL || !create.result.b)
    {
        CommError(NET_SOURCE, 343, "Failed to create client's player\n");
        return false;
    }
    OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Parsing game states...\n");
    // This first game state has no base, so it is read straight into the emptied baseline. Unlike
    // in ParseFrame, a failed script call is fatal here.
    CObjectStates& game = baseline.GameStates();
    game.Clear();
    if (!CallWithState("GameClient_ParseGameStateMsg", &game, &in, 0, false))
    {
        CommError(NET_SOURCE, 365, "Failed to call GameClient_ParseGameStateMsg()\n");
        return false;
    }
    OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Updating game states...\n");
    // The update gets the rewound state and no read message, so it works from the stored fields
    // and cannot consume bytes of the packet.
    RewindSlots(game);
    CallWithState("GameClient_UpdateGameState", &game, nullptr, 0, false);
    OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "Precaching entities...\n");
    AdvanceLoadingStep();
    Progress("Precaching entities...");
    // Stays set until ParseBeginPlay clears it.
    precachePending = true;
    // A new level's handshake: its begin play counts again. A reconnect that came before
    // the last level's first frame (still connected, not active) closed no map, and the
    // playing flag it left would make this level's begin play be taken for a duplicate.
    playing = false;
    // The rest of the message was the game state: nothing more to parse in it.
    return true;
}

bool CClient::ParseBeginPlay()
{
    // Precache requests in flight each bring a begin play; the first one counts.
    if (playing)
        return true;
    {
        // The inner block ends the timer pause before the cleanup below it; the early return ends
        // it too.
        EngineTimerPause pause;
        AdvanceLoadingStep();
        Progress("Begin play...");
        playing = true;
        precachePending = false;
        // The header comes first and the callback appends the player info behind it through the
        // write message. The callback's result is ignored, so the begin message goes out without
        // that info when no callback is registered. If the header does not fit, nothing is queued.
        out.Clear();
        if (WriteNetLong(out, CLC_BEGIN, levelId))
        {
            SetClientScriptWriteMessage(&out);
            RunCallback(CALLBACK_WRITE_PLAYER_INFO);
            SetClientScriptWriteMessage(nullptr);
            channel.AddReliable(&out);
        }
        CScriptCall begin("GameClient_BeginPlay", SCRIPTARG_NONE);
        if (!g_ScriptSubsystem || !g_ScriptSubsystem->CallFunction(begin))
        {
            CommError(NET_SOURCE, 445, "Failed to call GameClient_BeginPlay()\n");
            return false;
        }
    }
    CloseConsole();
    objectPools.ResetFreeSkeletalModels();
    objectPools.ResetFreeStaticModels();
    objectPools.ResetFreePSys();
    if (g_ResourceManager)
        g_ResourceManager->UnloadUnreferenced();
    ReportMemoryStats(true);
    return true;
}

bool CClient::ParseCreateEntity()
{
    int id = 0;
    char className[NET_NAME_SIZE];
    // The same error covers a message cut short and an id out of range.
    if (!ReadCreateEntity(in, id, className, sizeof className) || !ValidEntityId(id))
    {
        CommError(NET_SOURCE, 485, "Client: ParseCreateEntity: bad entity id %i\n", id);
        return false;
    }
    CScriptCall create("GameClient_CreateEntity", SCRIPTARG_INT);
    create.AddArg(CScriptArg(id));
    create.AddArg(CScriptArg(static_cast<const char*>(className)));
    if (!g_ScriptSubsystem || !g_ScriptSubsystem->CallFunction(create))
    {
        CommError(NET_SOURCE, 491, "Client: Failed to call GameClient_CreateEntity()\n");
        return false;
    }
    // A script number may come back as an integer or a float, so both are taken. The float is
    // truncated, so 0.5 counts as 0, which means failure, as does any other result type.
    const int result = create.resultType == SCRIPTARG_INT     ? create.result.i
                       : create.resultType == SCRIPTARG_FLOAT ? int(create.result.f)
                                                              : 0;
    if (result == 0)
    {
        CommError(NET_SOURCE, 498, "Client: Failed to create entity: '%s'\n", className);
        return false;
    }
    // The state goes into the baseline, where ParseFrame looks when its base frame lacks the
    // entity. It is parsed without a base, so it holds just what this message carried.
    CObjectStates* state = baseline.AllocStates(id);
    if (!state)
        return false;
    state->Clear();
    ParseState(*state, nullptr, false);
    RewindSlots(*state);
    CallWithState("GameClient_UpdateEntityState", state, nullptr, id, true);
    return true;
}

bool CClient::ParseDestroyEntities()
{
    int count = 0;
    if (!ReadDestroyCount(in, count))
    {
        CommError(NET_SOURCE, 520, "Client: ParseDestroyEntities: bad count\n");
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        const int id = in.ReadLong();
        // Ids are checked one at a time as they are read, so the entities before a bad one have
        // already been destroyed.
        if (!ValidEntityId(id))
        {
            CommError(NET_SOURCE, 527, "Client: ParseDestroyEntities: bad entity id %i\n", id);
            return false;
        }
        CScriptCall destroy("GameClient_DestroyEntity", SCRIPTARG_NONE);
        destroy.AddArg(CScriptArg(id));
        if (g_ScriptSubsystem)
            g_ScriptSubsystem->CallFunction(destroy);
        // The script may have closed the connection; the remaining ids are then left alone.
        if (!channel.IsActive())
            return false;
    }
    return true;
}

bool CClient::ParseRecycleEntity()
{
    int id = 0;
    if (!ReadNetLong(in, id) || !ValidEntityId(id))
    {
        CommError(NET_SOURCE, 560, "Client: ParseRecycleEntity: bad entity id %i\n", id);
        return false;
    }
    CScriptCall recycle("GameClient_RecycleEntity", SCRIPTARG_NONE);
    recycle.AddArg(CScriptArg(id));
    if (g_ScriptSubsystem)
        g_ScriptSubsystem->CallFunction(recycle);
    CObjectStates* state = baseline.FindStates(id);
    if (!state)
        return true;
    // The parse adds fields but removes none, so without the clear the values of the entity's
    // earlier life would survive in the new baseline.
    state->Clear();
    ParseState(*state, nullptr, false);
    RewindSlots(*state);
    CallWithState("GameClient_UpdateEntityState", state, nullptr, id, true);
    return true;
}

// Reads a frame in a fixed order: header, game state, then, unless the server shares its state,
// the player state and the entities up to an end mark. Each state is parsed, completed from its
// base, rewound and given to the script before the next one is read.
bool CClient::ParseFrame()
{
    int number = 0;
    int baseNumber = 0;
    if (!ReadFrameHeader(in, number, baseNumber))
        return false;
    // The base by its number, among the frames that survive the rotation below. A base
    // the client no longer holds (lost, too old, or from before a map change, whose
    // frames GameClientInit forgot) cannot complete this frame.
    CClientFrame* base = nullptr;
    // A base number of zero or below means a frame coded without a base frame.
    if (baseNumber > 0)
    {
        // The search stops one short of the full history because Rotate reuses the oldest frame,
        // and a base found there would be overwritten while it was still needed. A base also has
        // to be older than its frame: frame 12 coded against 12 is refused.
        base = frames.Find(baseNumber, CFrameHistory::FRAME_HISTORY - 1);
        if (!base || baseNumber >= number)
            return false;
    }
    // Repeated and late frames stop here: after frame 20, both 20 and 19 are refused and 21
    // passes. While lastParsedFrame is 0 this test lets any number through.
    if (number <= lastParsedFrame && lastParsedFrame > 0)
        return false;
    // The refusals above come before this point, so they leave the history and this number
    // untouched. The number opens the player-move block, which is how the server learns what the
    // client holds.
    lastParsedFrame = number;
    baseFrameNumber = baseNumber;
    CClientFrame& frame = frames.Rotate();
    frame.number = number;

    if (in.ReadByte() != SVC_GAMESTATE)
    {
        CommError(NET_SOURCE, 679, "Client: ParseServerFrame: not a GameState\n");
        return false;
    }
    CObjectStates& game = frame.GameStates();
    ParseState(game, base ? &base->GameStates() : nullptr, true);
    RewindSlots(game);
    CallWithState("GameClient_UpdateGameState", &game, nullptr, 0, false);
    // The update script can end the connection, so the channel is tested again after each such
    // call before more of the packet is read.
    if (!channel.IsActive())
        return false;

    // On the loopback with shared state the two sections below are not expected. Reading a byte
    // for them would swallow the start of the next message.
    if (!(channel.IsLoopback() && LocalServerSharesState()))
    {
        if (in.ReadByte() != SVC_PLAYERSTATE)
        {
            CommError(NET_SOURCE, 692, "Client: ParseServerFrame: not a PlayerState\n");
            return false;
        }
        CObjectStates* player = frame.AllocStates(playerNumber);
        if (!player)
            return false;
        // Unlike an entity, the player has no fallback to the baseline: without a state in the
        // base frame it keeps just the fields that were sent.
        ParseState(*player, base ? base->FindStates(playerNumber) : nullptr, false);
        RewindSlots(*player);
        CallWithState("GameClient_UpdatePlayerState", player, nullptr, 0, false);
        if (!channel.IsActive())
            return false;

        ProfileSection section("CLParseEntitiesState");
        for (;;)
        {
            const int code = in.ReadByte();
            if (code == SVC_ENTITIESEND)
                break;
            // The end of the packet reads as -1 and lands here too, so a list without its end mark
            // stops with an error and does not loop.
            if (code != SVC_ENTITYSTATE)
            {
                CommError(NET_SOURCE, 807, "Client: ParseEntitiesState: not an EntityState\n");
                return false;
            }
            int id = 0;
            if (!ReadEntityState(in, id) || !ValidEntityId(id))
            {
                CommError(NET_SOURCE, 812, "Client: ParseEntitiesState: bad entity id %i\n", id);
                return false;
            }
            CObjectStates* state = frame.AllocStates(id);
            if (!state)
                return false;
            // The base frame comes first, then the baseline. An entity created after base frame 40
            // is not in that frame, so it is completed from the state its create message brought.
            // With neither, only the fields sent are present.
            CObjectStates* entityBase = base ? base->FindStates(id) : nullptr;
            if (!entityBase)
                entityBase = baseline.FindStates(id);
            ParseState(*state, entityBase, false);
            RewindSlots(*state);
            {
                ProfileSection update("CLFrameScriptUpdate");
                CallWithState("GameClient_UpdateEntityState", state, nullptr, id, true);
            }
            if (!channel.IsActive())
                return false;
        }
    }

    // Runs once per connection, after the first frame has been parsed to its end. The state
    // changes last, so a failed play call never leaves the client active.
    if (connectionState != STATE_ACTIVE)
    {
        {
            EngineTimerPause pause;
            CScriptCall play("GameClient_Play", SCRIPTARG_NONE);
            if (!g_ScriptSubsystem || !g_ScriptSubsystem->CallFunction(play))
            {
                CommError(NET_SOURCE, 720, "Failed to call GameClient_Play()\n");
                return false;
            }
        }
        CallEndLoadingScreen();
        connectionState = STATE_ACTIVE;
    }
    return true;
}

bool CClient::ParseScriptData()
{
    const uint8_t* bytes = nullptr;
    int length = 0;
    if (!ReadNetBlock(in, bytes, length))
    {
        CommError(NET_SOURCE, 760, "Client: ParseScriptData: bad length %i\n", length);
        return false;
    }
    // The block is copied into a message of its own, so the callback cannot read past it into the
    // next server message, and the packet's read position does not depend on how much the callback
    // reads. The last BeginReading puts the position back to the start after the write.
    scriptMessageIn.Clear();
    scriptMessageIn.BeginReading();
    scriptMessageIn.WriteData(bytes, length);
    scriptMessageIn.BeginReading();
    SetClientScriptReadMessage(&scriptMessageIn);
    RunCallback(CALLBACK_PARSE_SCRIPT_MSG);
    SetClientScriptReadMessage(nullptr);
    return true;
}

bool CClient::ParseGameMessage()
{
    char text[NET_NAME_SIZE];
    int value = 0;
    if (!ReadGameMessage(in, text, sizeof text, value))
        return true;
    CScriptCall* print = GetCallback(CALLBACK_PRINT_GAME_MSG_STRING);
    // An empty text is dropped without a call, as is any text while no callback is registered.
    if (!print || !text[0] || !g_ScriptSubsystem)
        return true;
    // The registered record is used again for each message, so its slots are overwritten and the
    // count is set outright; adding arguments would pile them up from call to call.
    print->args[0] = CScriptArg(static_cast<const char*>(text));
    print->args[1] = CScriptArg(value);
    print->argCount = 2;
    g_ScriptSubsystem->CallFunction(*print);
    return true;
}

bool CClient::ParseSpawnEffect()
{
    NetSpawnEffect effect;
    if (!ReadSpawnEffect(in, effect))
        return true;
    CScriptCall spawn("GameClient_SpawnEffect", SCRIPTARG_NONE);
    // The script function takes its arguments by position, so this order is part of its interface:
    // n comes before e.
    spawn.AddArg(CScriptArg(effect.kind));
    spawn.AddArg(CScriptArg(effect.a));
    spawn.AddArg(CScriptArg(effect.b));
    spawn.AddArg(CScriptArg(effect.c));
    spawn.AddArg(CScriptArg(effect.d));
    spawn.AddArg(CScriptArg(effect.n));
    spawn.AddArg(CScriptArg(effect.e));
    if (g_ScriptSubsystem)
        g_ScriptSubsystem->CallFunction(spawn);
    return true;
}
