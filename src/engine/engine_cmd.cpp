// The engine's own console commands: leaving, notifications that other subsystems post
// as command lines when a setting changes, diagnostics and player profiles.
#include "engine/Engine.h"

#include "bindings/Profiles.h"
#include "client/Client.h"
#include "client/ClientPresentation.h"
#include "common/GameConsole.h"
#include "common/Messages.h"
#include "editor/Editor.h"
#include "gfx/RenderDevice.h"
#include "script/ScriptSubsystem.h"
#include "server/Server.h"
#include "ui/UIManager.h"
#include "world/World.h"

#include <SDL/SDL.h>
#include <cstdio>
#include <string>

namespace
{
// Each id is also the index of its name in s_commandNames, so a new command needs an entry at the
// same position in both lists.
enum EngineCommand
{
    CMD_EXIT,
    CMD_VIDRESCHANGED,
    CMD_SHADOWMAPSIZECHANGED,
    CMD_SHADOWSFLAGCHANGED,
    CMD_CLS,
    CMD_LIGHTINGDETAILCHANGED,
    CMD_LIGHTMAPPINGCHANGED,
    CMD_GENLODS,
    CMD_RELEASELODS,
    CMD_MEMSTATS,
    CMD_WORLDSTATS,
    CMD_OBJSPOOLSTATS,
    CMD_OBJSPOOLDESTROY,
    CMD_PROFILELOAD,
    CMD_PROFILECREATE,
    CMD_PROFILEDELETE,
    CMD_MEMTRACKSTATS,
    CMD_MEMTRACKDUMP,
    CMD_HEAPCHECK,
    CMD_STOPPLAYMAP,
    CMD_RESTART,
    // Must stay last: it sizes the name table and ends the loops that register and remove the
    // commands.
    CMD_COUNT
};

// In id order.
const char* const s_commandNames[CMD_COUNT] = {
    "exit",
    "vidreschanged",
    "shadowmapsizechanged",
    "shadowsflagchanged",
    "cls",
    "lightingdetailchanged",
    "lightmappingchanged",
    "genlods",
    "releaselods",
    "memstats",
    "worldstats",
    "objspoolstats",
    "objspooldestroy",
    "profileload",
    "profilecreate",
    "profiledelete",
    "memtrackstats",
    "memtrackdump",
    "heapcheck",
    "stopplaymap",
    "restart",
};
} // namespace

// The engine registers itself as the handler, and the id given here is the one that ExecCommand
// switches on.
void CEngine::RegisterCommands()
{
    for (int id = 0; id < CMD_COUNT; ++id)
        cmdSystem.AddCommand(s_commandNames[id], id, this);
}

void CEngine::UnregisterCommands()
{
    // The lookup lets this run when some or all of the names are not registered. In Shutdown it
    // comes before the command system drops everything.
    for (int id = 0; id < CMD_COUNT; ++id)
        if (cmdSystem.FindCommand(s_commandNames[id]))
            cmdSystem.RemoveCommand(s_commandNames[id]);
}

// The profile commands take exactly one name.
static void ProfileCommand(Params* params, bool (*action)(const char*), const char* usage)
{
    // The count includes the command itself: "profileload player1" has two parameters, and the
    // name is number 1.
    if (params->GetCount() != 2)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "%s", usage);
        return;
    }
    action(params->GetParam(1));
}

// Ends the session first, then closes the VM and builds it again, so that neither the server nor
// the client is still in a game when its scripts go.
void CEngine::RestartScripts()
{
    // Asked from inside a running script: the VM closes once that script has returned.
    if (g_ScriptSubsystem && g_ScriptSubsystem->IsRunningScript())
    {
        // The call is queued and not run here, so the caller returns before anything has been
        // restarted. The lambda holds this, so the engine must still exist when it runs.
        g_ScriptSubsystem->RunWhenIdle([this] { RestartScripts(); });
        return;
    }
    if (g_Server)
        g_Server->ShutdownServer("");
    if (g_Client)
        g_Client->Disconnect(true);
    if (!g_ScriptSubsystem)
        return;
    // The same object is shut down and started again, so pointers to the script subsystem stay
    // valid across a restart.
    g_ScriptSubsystem->Shutdown();
    g_ScriptSubsystem->Init();
    g_ScriptSubsystem->InitVM("game");
    g_ScriptSubsystem->ExecScript(varSystem.GetString("sysdir"), "vethric.glm");
    // Last, so that the client is set up only after the start script has run in the new VM.
    if (g_Client)
        g_Client->PostInit();
}

// Subsystems differ between the kinds, so each case tests the globals it uses and skips those that
// do not exist.
void CEngine::ExecCommand(int id, Params* params)
{
    switch (id)
    {
    case CMD_EXIT:
        // During start-up the event queue is emptied before the loop reads it (enabling
        // the window-manager events flushes it), so a queued quit would be lost there.
        if (noEventLoop || !running)
            exitRequested = true;
        else
        {
            // PollEvents meets this event in the next pass and ends Run there; the present tick
            // still runs to its end.
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            // Without a video subsystem SDL has no event queue; leave through the flag.
            if (SDL_PushEvent(&quit) != 0)
                exitRequested = true;
        }
        break;
    case CMD_VIDRESCHANGED:
        // The size is read from the device and not from the command's parameters, so without a
        // device no one is told.
        if (g_RenderDevice)
        {
            int width = g_RenderDevice->GetWidth(), height = g_RenderDevice->GetHeight();
            // The cast relies on the console being a CGameConsole in every kind but the dedicated
            // one, so the mode must be tested before it.
            if (g_Console && mode != ENGINE_MODE_DEDICATED)
                static_cast<CGameConsole*>(g_Console)->SetResolution(width, height);
            if (g_UIManager)
                g_UIManager->SetResolution(width, height);
            if (g_Editor)
                g_Editor->VidResChanged(width, height);
            if (g_ClientPresentation)
                g_ClientPresentation->VidResChanged(width, height);
        }
        break;
    case CMD_SHADOWMAPSIZECHANGED:
        // The editor and the client's presentation are tested separately, not as alternatives:
        // whichever exists is told. The other notifications below work the same way.
        if (g_Editor)
            g_Editor->ShadowMapSizeChanged();
        if (g_ClientPresentation)
            g_ClientPresentation->OnShadowMapSizeChanged();
        break;
    case CMD_SHADOWSFLAGCHANGED:
        if (g_Editor)
            g_Editor->ShadowsFlagChanged();
        if (g_ClientPresentation)
            g_ClientPresentation->OnShadowsFlagChanged();
        break;
    case CMD_LIGHTINGDETAILCHANGED:
        if (g_Editor)
            g_Editor->LightingDetailChanged();
        if (g_ClientPresentation)
            g_ClientPresentation->OnLightingDetailChanged();
        break;
    case CMD_LIGHTMAPPINGCHANGED:
        if (g_Editor)
            g_Editor->LightMappingChanged();
        if (g_ClientPresentation)
            g_ClientPresentation->OnLightMappingChanged();
        break;
    case CMD_GENLODS:
        if (g_Editor)
            g_Editor->GenLODs(params);
        if (g_ClientPresentation)
            g_ClientPresentation->GenLODs(params);
        break;
    case CMD_RELEASELODS:
        if (g_Editor)
            g_Editor->ReleaseLODs();
        if (g_ClientPresentation)
            g_ClientPresentation->ReleaseLODs();
        break;
    case CMD_CLS:
        if (g_Console)
            g_Console->Clear();
        break;
    case CMD_MEMSTATS:
        ReportMemoryStats(true);
        break;
    case CMD_PROFILELOAD:
        ProfileCommand(params, lCore_LoadProfile, "usage: profileload <profile_name>");
        break;
    case CMD_PROFILECREATE:
        ProfileCommand(params, lCore_CreateProfile, "usage: profilecreate <profile_name>");
        break;
    case CMD_PROFILEDELETE:
        ProfileCommand(params, lCore_DeleteProfile, "usage: profiledelete <profile_name>");
        break;
    case CMD_MEMTRACKSTATS:
        // The engine's allocations are not tracked.
        OutputPrintf(OUT_BOTH, "%i bytes in %i blocks", 0, 0);
        break;
    case CMD_HEAPCHECK:
        HeapCheck("..\\common\\engine_cmd", 435);
        break;
    case CMD_STOPPLAYMAP:
        OutputPrintf(OUT_BOTH, "CMD_ENGINE_STOP_PLAYMAP\n");
        // Ends the session with the same two calls as RestartScripts, but leaves the script VM
        // running.
        if (g_Server)
            g_Server->ShutdownServer("");
        if (g_Client)
            g_Client->Disconnect(true);
        break;
    case CMD_RESTART:
        RestartScripts();
        break;
    case CMD_WORLDSTATS:
        ForEachWorldOwner(
            [](const char* kind, CMapHandler* owner)
            {
                // Leaves only the lambda: an owner without a world is skipped and the next one is
                // still visited.
                if (!owner->GetWorld())
                    return;
                OutputPrintf(OUT_BOTH, "--- %s World Stats ---\n", kind);
                owner->GetWorld()->PrintStats();
                OutputPrintf(OUT_BOTH, "--------------------------\n");
            });
        break;
    case CMD_OBJSPOOLSTATS:
        ForEachWorldOwner(
            [](const char* kind, CMapHandler* owner)
            {
                // The kinds passed in all have six letters, which makes a title of 34 characters
                // and leaves room to spare.
                char title[64];
                std::snprintf(title, sizeof(title), "--- %s Objects Pool Stats ---\n", kind);
                owner->GetObjectPools().PrintStats(title);
                OutputPrintf(OUT_BOTH, "---------------------------------\n");
            });
        break;
    case CMD_OBJSPOOLDESTROY:
        ForEachWorldOwner([](const char*, CMapHandler* owner)
                          { owner->GetObjectPools().FreeAll(); });
        break;
    default:
        break;
    }
}

// Visits the owners that exist, in the order editor, server, client. When a server and a client
// run in one process, the action is called for both, and with none present it is not called at
// all.
void CEngine::ForEachWorldOwner(const std::function<void(const char*, CMapHandler*)>& action)
{
    if (g_Editor)
        action("Editor", g_Editor);
    if (g_Server)
        action("Server", g_Server);
    if (g_Client)
        action("Client", g_Client);
}
