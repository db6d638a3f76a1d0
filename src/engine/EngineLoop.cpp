// The main loop, the engine tick, the ordered shutdown and the engine's runtime
// operations (its variables' change handler, the console toggle, the network error
// report and the exit request).
#include "engine/Engine.h"

#include "audio/AudioDevice.h"
#include "bindings/Profiles.h"
#include "client/Client.h"
#include "common/ConfigFile.h"
#include "common/GameConsole.h"
#include "common/LngPackManager.h"
#include "common/FrameStats.h"
#include "common/Messages.h"
#include "common/Profiler.h"
#include "editor/Editor.h"
#include "gfx/RenderDevice.h"
#include "gfx/Texture.h"
#include "media/AVIRecorder.h"
#include "media/MoviePlayer.h"
#include "misc/ModelResource.h"
#include "network/NetworkSubsystem.h"
#include "platform/FileSystem.h"
#include "platform/System.h"
#include "script/ScriptSubsystem.h"
#include "server/Server.h"
#include "ui/UIManager.h"

#include <SDL/SDL.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

// Movie player states.
enum
{
    // Run tests for exactly this value, while GameTick lets the game tick in any lower state, so
    // the order of the states matters as well as the number.
    MOVIE_PLAYING = 2,
};

// Returns false only for SDL_QUIT, which makes Run return. While noEventLoop is set, SDL is not
// touched at all and the loop goes on.
bool CEngine::PollEvents()
{
    if (noEventLoop)
        return true;
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        switch (event.type)
        {
        case SDL_ACTIVEEVENT:
            // SDL 1.2 also sends this event for mouse and keyboard focus. Only a change of the
            // SDL_APPACTIVE bit, the window being minimised or restored, may pause the loop.
            if (event.active.state & SDL_APPACTIVE)
                active = event.active.gain != 0;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            input.OnKeyEvent(event);
            break;
        case SDL_MOUSEMOTION:
            // ToggleConsole clears mouseActive while the console is open, so mouse events are
            // dropped then. Key events are passed on either way.
            if (mouseActive)
                input.OnMouseMotionEvent(event);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (mouseActive)
                input.OnMouseButtonEvent(event);
            break;
        case SDL_QUIT:
            // Leaves at once: events queued behind the quit are not read here.
            return false;
        case SDL_USEREVENT:
        case SDL_VIDEORESIZE:
            HandleMovieEvent(event);
            break;
        default:
            break;
        }
    }
    return true;
}

// Each pass polls events, waits for the clock to advance, then ticks. It returns on a stop
// request, a quit event or exitRequested, and does not itself shut anything down.
void CEngine::Run()
{
    // The `exit` command reads this flag: until it is set, ExecCommand leaves through
    // exitRequested instead of a quit event.
    running = true;
    while (!exitRequested)
    {
        // SIGINT and SIGTERM leave through the ordered shutdown, as `exit` does.
        if (platform::StopRequested())
            return;
        if (!PollEvents())
            return;
        // Wait until at least one millisecond has passed, sleeping rather than spinning
        // so that an idle engine leaves the processor to others.
        int now = CEngineTimer::GetTicks() - timer.baseTick;
        // Both times count milliseconds from timer.baseTick. With loopLastTick at 500 the wait
        // ends at 501 or later, so the step is never zero; at 516 it is 0.016 seconds.
        while (now - loopLastTick < 1)
        {
            platform::SleepBriefly();
            now = CEngineTimer::GetTicks() - timer.baseTick;
        }
        float step = float(now - loopLastTick) / 1000.0f;
        loopLastTick = now;
        // After a long stall the step is cut to MAX_TIME_STEP. loopLastTick has already moved to
        // the present, so the rest of the stall is dropped and not caught up in later frames.
        if (step > MAX_TIME_STEP)
            step = MAX_TIME_STEP;
        loopTimeStep = step;
        // A minimised window skips the whole tick, queued commands and a pending kind switch
        // included. loopLastTick still advances, so the first tick after restoring gets a normal
        // step.
        if (active)
            Tick(step);
        // A playing movie holds the loop to at most about 50 passes a second.
        if (g_MoviePlayer && g_MoviePlayer->GetState() == MOVIE_PLAYING)
            SDL_Delay(20);
    }
}

static void TickServerTimed(float dt);

// The order is fixed: a pending kind switch, the timer, the queued commands, then the tick of the
// running kind. The commands therefore take effect in the same frame, except a kind switch.
void CEngine::Tick(float dt)
{
    if (g_Profiler)
    {
        g_Profiler->FrameBegin();
        g_Profiler->Begin("EngineTick");
    }
    // Done before any subsystem of the kind ticks, so none is replaced in the middle of its own
    // tick. ShutdownVariant leaves the profiler alone, so the section opened above can still be
    // closed.
    SwitchPendingVariant();
    // A kind that failed to start has asked to exit: nothing of it may tick.
    if (exitRequested)
    {
        // Closes what was opened at the top, so that Begin and End stay paired on this early way
        // out too.
        if (g_Profiler)
        {
            g_Profiler->End("EngineTick");
            g_Profiler->FrameEnd();
        }
        return;
    }
    timer.Update();
    cmdSystem.FlushWaitList();
    cmdBuffer.Execute();
    // A kind switch asked for by these commands waits for the next tick.
    switch (mode)
    {
    case ENGINE_MODE_GAME:
        GameTick(dt);
        break;
    case ENGINE_MODE_EDITOR:
        EditorTick(dt);
        break;
    default:
        // Any mode but game and editor is turned into dedicated here, so that later tests of mode,
        // such as the choice in ShutdownVariant, agree with what was ticked.
        mode = ENGINE_MODE_DEDICATED;
        // The server first: a dedicated server that only ticked its console would never
        // read a packet.
        TickServerTimed(dt);
        if (g_Console)
            g_Console->Tick(dt);
        break;
    }
    // These two give the average frame rate in Shutdown. totalTime adds up the clamped steps, so
    // it can fall short of the real time after stalls.
    ++frameCount;
    totalTime += dt;
    if (g_Profiler)
    {
        g_Profiler->End("EngineTick");
        g_Profiler->FrameEnd();
        g_Profiler->Tick(dt);
    }
}

// Which subsystems exist depends on the running kind, so a null one is simply passed over.
static void TickIf(CSubsystem* subsystem, float dt)
{
    if (subsystem)
        subsystem->Tick(dt);
}

// The server's tick inside its profiler section, its duration into the statistics.
static void TickServerTimed(float dt)
{
    CProfileSection section("ServerTick");
    const int start = CEngineTimer::GetTicks();
    TickIf(g_Server, dt);
    // Whole milliseconds: a tick shorter than one mostly records 0. Without a server the value is
    // still written, so an old reading does not linger.
    g_FrameStats.serverTick = CEngineTimer::GetTicks() - start;
}

// A playing movie stops the whole game, the server included, and only the movie player ticks.
// Otherwise the devices tick first, then the server, then the client.
void CEngine::GameTick(float dt)
{
    if (!g_MoviePlayer || g_MoviePlayer->GetState() < MOVIE_PLAYING)
    {
        TickIf(g_LngPackManager, dt);
        TickIf(g_RenderDevice, dt);
        TickIf(g_AudioDevice, dt);
        TickServerTimed(dt);
        if (g_Profiler)
            g_Profiler->Begin("ClientTick");
        const int start = CEngineTimer::GetTicks();
        TickIf(g_Client, dt);
        // Without a client the engine draws the UI itself. That time counts as clientTick, because
        // the clock is read only afterwards.
        if (uiStandIn)
            DrawUIFrame(dt);
        g_FrameStats.clientTick = CEngineTimer::GetTicks() - start;
        if (g_Profiler)
            g_Profiler->End("ClientTick");
        TickIf(g_AVIRecorder, dt);
    }
    // Stands outside the condition because a playing movie must still be ticked while everything
    // else is held.
    TickIf(g_MoviePlayer, dt);
}

// Unlike GameTick, this ticks no server and does not hold the other subsystems back while a movie
// plays.
void CEngine::EditorTick(float dt)
{
    TickIf(g_LngPackManager, dt);
    TickIf(g_RenderDevice, dt);
    TickIf(g_AudioDevice, dt);
    if (g_Profiler)
        g_Profiler->Begin("EditorTick");
    // The editor draws its own frame, the UI's included.
    TickIf(g_Editor, dt);
    if (g_Profiler)
        g_Profiler->End("EditorTick");
    TickIf(g_AVIRecorder, dt);
    // Nothing else plays a movie opened in the editor.
    TickIf(g_MoviePlayer, dt);
}

// If a script is running, pendingMode is kept and the switch is tried again at the next tick.
void CEngine::SwitchPendingVariant()
{
    if (pendingMode == ENGINE_MODE_NONE)
        return;
    // Never under a running script: its VM would close beneath it.
    if (g_ScriptSubsystem && g_ScriptSubsystem->IsRunningScript())
        return;
    int newMode = pendingMode;
    // Cleared before the old kind goes down, so that a request made while the new one starts stays
    // pending for the next tick instead of being wiped.
    pendingMode = ENGINE_MODE_NONE;
    ShutdownVariant();
    InitVariant(newMode);
}

// `user` can be set from the console to anything, but it becomes a folder name inside
// the profiles folder: only one path component passes.
bool CEngine::CheckUserName(const char* name)
{
    if (IsValidProfileName(name))
        return true;
    OutputPrintfCategory(OUT_BOTH, MSG_ENGINE, "Invalid profile name: \"%s\"\n", name);
    return false;
}

void CEngine::SaveDefaultUserVars()
{
    // The file name is appended as it stands, so profilesdir must end in its separator:
    // "profiles\" gives "profiles\default\default.cfg".
    std::string path = std::string(varSystem.GetString("profilesdir")) + "default\\default.cfg";
    WriteConfigFile(path.c_str(), true, true);
}

// The first step of Shutdown, taken while the script VM and all subsystems still exist. A kind
// switch goes straight to ShutdownVariant and does not pass through here.
void CEngine::PreShutdown()
{
    switch (mode)
    {
    case ENGINE_MODE_GAME:
        if (g_Server)
            g_Server->PreShutdown();
        if (g_Client)
            g_Client->PreShutdown();
        break;
    case ENGINE_MODE_EDITOR:
        if (g_Editor)
            g_Editor->PreShutdown();
        break;
    case ENGINE_MODE_DEDICATED:
        if (g_Server)
            g_Server->PreShutdown();
        break;
    }
}

// The global stays set during Shutdown, so code called from there can still reach the subsystem.
// ReleaseOwner comes before the delete because it needs the object's pointer while the object
// still exists. Nulling the global makes a second call do nothing.
template <typename T> static void Destroy(T*& subsystem)
{
    if (!subsystem)
        return;
    subsystem->Shutdown();
    if (g_VarSystem)
        g_VarSystem->ReleaseOwner(subsystem);
    delete subsystem;
    subsystem = nullptr;
}

static void DestroyConsole()
{
    if (!g_Console)
        return;
    g_Console->Shutdown();
    CConsole* console = g_Console;
    // Cleared before the delete, unlike in Destroy, so that code reached from the destructor that
    // tests g_Console finds null and not a half-destroyed object.
    g_Console = nullptr;
    delete console;
}

// The settings are written first, because Destroy releases the variables that the subsystems own.
// The network subsystem goes after the client and the server.
void CEngine::ShutdownGameEngine()
{
    const char* sysdir = varSystem.GetString("sysdir");
    // With an empty sysdir the path would shrink to "config.cfg" in the working directory, so
    // nothing is written then.
    if (*sysdir)
        WriteConfigFile((std::string(sysdir) + "config.cfg").c_str(), false, false);
    // An empty name would put the file directly into the profiles folder, and an invalid one could
    // lead out of it. CheckUserName reports the latter.
    if (varUser && *varUser->value && CheckUserName(varUser->value))
    {
        std::string path =
            std::string(varSystem.GetString("profilesdir")) + varUser->value + "\\config.cfg";
        // Tells a file that could not be opened from a write that failed later; only the first is
        // logged here.
        bool opened = false;
        if (!WriteConfigFile(path.c_str(), true, true, &opened) && !opened)
            LogPrintfCategory(MSG_ENGINE, "Failed to open '%s' for writing\n", path.c_str());
    }
    LogPrintfCategory(MSG_ENGINE, "Shutdown Client\n");
    Destroy(g_Client);
    LogPrintfCategory(MSG_ENGINE, "Shutdown Server\n");
    Destroy(g_Server);
    LogPrintfCategory(MSG_ENGINE, "Shutdown NetSubsys\n");
    Destroy(g_NetworkSubsystem);
    ShutdownGameAndEditorCommon();
}

void CEngine::ShutdownEditorEngine()
{
    const char* sysdir = varSystem.GetString("sysdir");
    if (*sysdir)
        WriteConfigFile((std::string(sysdir) + "editor.cfg").c_str(), false, false);
    // The user's name only decides whether the file is written. The folder is always "default", so
    // the name needs no CheckUserName here.
    if (varUser && *varUser->value)
        WriteConfigFile(
            (std::string(varSystem.GetString("profilesdir")) + "default\\editor.cfg").c_str(), true,
            true);
    Destroy(g_Editor);
    ShutdownGameAndEditorCommon();
}

void CEngine::ShutdownDedicatedEngine()
{
    Destroy(g_Server);
    Destroy(g_NetworkSubsystem);
    DestroyConsole();
    // Lets PollEvents read SDL events again if another kind is started after this one.
    noEventLoop = false;
}

// The resources are unloaded while the audio and render devices still exist, and the devices are
// destroyed after the UI and the console.
void CEngine::ShutdownGameAndEditorCommon()
{
    // Gives up the engine's own reference first, so that it does not keep the texture from
    // counting as unreferenced in the next step.
    ReleaseCursorTexture();
    resourceManager.UnloadUnreferenced();
    LogPrintfCategory(MSG_ENGINE, "Shutdown AudioDev\n");
    // Music is stopped before UnloadAll, so that nothing is playing from a resource as it is
    // freed.
    if (g_AudioDevice)
        g_AudioDevice->StopAllMusic();
    resourceManager.UnloadAll();
    LogPrintfCategory(MSG_ENGINE, "Shutdown AVIRecorder\n");
    Destroy(g_AVIRecorder);
    LogPrintfCategory(MSG_ENGINE, "Shutdown UIMgr\n");
    // Finds its input slot through mode, which is why ShutdownVariant resets mode only after the
    // kind's shutdown has finished.
    RemoveUIStandIn();
    Destroy(g_UIManager);
    LogPrintfCategory(MSG_ENGINE, "Shutdown Console\n");
    DestroyConsole();
    LogPrintfCategory(MSG_ENGINE, "Shutdown AudioDev\n");
    Destroy(g_AudioDevice);
    LogPrintfCategory(MSG_ENGINE, "Shutdown RenderDev\n");
    RemoveFrameRenderer();
    Destroy(g_RenderDevice);
    LogPrintfCategory(MSG_ENGINE, "Shutdown DSMoviePlayer\n");
    Destroy(g_MoviePlayer);
    LogPrintfCategory(MSG_ENGINE, "Shutdown ResMgr\n");
    // The manager is a member of the engine and not a heap object, so it is shut down but not
    // destroyed, and its model factories are removed by hand.
    resourceManager.Shutdown();
    RemoveModelResourceFactories(&resourceManager);
}

void CEngine::ShutdownVariant()
{
    switch (mode)
    {
    case ENGINE_MODE_GAME:
        ShutdownGameEngine();
        break;
    case ENGINE_MODE_EDITOR:
        ShutdownEditorEngine();
        break;
    case ENGINE_MODE_DEDICATED:
        ShutdownDedicatedEngine();
        break;
    }
    // From here on a further call finds no kind to shut down, and does nothing.
    mode = ENGINE_MODE_NONE;
}

// Takes things down from the scripts through the running kind to the shared systems. The log
// device closes near the end, because every step before it still writes to the log.
void CEngine::Shutdown()
{
    LogPrintfCategory(MSG_ENGINE, "Shutdown PreShutdown\n");
    PreShutdown();
    LogPrintfCategory(MSG_ENGINE, "Shutdown\n");
    LogPrintf("Frames: %i\n", frameCount);
    LogPrintf("Time elapsed: %i seconds\n", int(totalTime));
    // No frame ran after a failed start-up: report 0 rather than divide by zero.
    LogPrintf("Average FPS: %i\n", totalTime > 0.0f ? int(float(frameCount) / totalTime) : 0);
    LogPrintfCategory(MSG_ENGINE, "Shutdown VM\n");
    // Only the VM closes here, while the server and the client still exist. The subsystem object
    // itself is destroyed after them.
    if (g_ScriptSubsystem)
        g_ScriptSubsystem->ShutdownVM();
    // The running kind decides, also when a switch to another was still pending.
    pendingMode = ENGINE_MODE_NONE;
    ShutdownVariant();
    LogPrintfCategory(MSG_ENGINE, "Shutdown ScriptSubsys\n");
    Destroy(g_ScriptSubsystem);
    LogPrintfCategory(MSG_ENGINE, "Shutdown LngPackMgr\n");
    Destroy(g_LngPackManager);
    LogPrintfCategory(MSG_ENGINE, "Shutdown Profiler\n");
    if (g_Profiler)
        g_Profiler->PrintResults(OUT_LOG);
    Destroy(g_Profiler);
    LogPrintfCategory(MSG_ENGINE, "Shutdown CommonSystems\n");
    UnregisterCommands();
    cmdSystem.RemoveAll();
    varSystem.RemoveAll();
    // These point at variables that RemoveAll has just dropped, so they must not be kept.
    varEngine = varUser = varFirstRun = varDprintOn = varPaused = varMinMapReload = nullptr;
    cmdBuffer.Clear();
    input.Shutdown();
    logDevice.Close();
    // Before SDL_Quit, because the window handles came from SDL and the movie and script hooks
    // still refer to them.
    ClearMainWindow();
    if (sdlStarted)
        SDL_Quit();
    sdlStarted = false;
}

bool CEngine::OnVarChanged(CVar* var, const char* newValue)
{
    // The comparison ignores case, so "Game" over "game" is no change. Setting `paused` to its
    // present value therefore does not reach the server or the client again.
    if (strcasecmp(var->value, newValue) == 0)
        return false;
    if (std::strcmp(var->name, "engine") == 0)
    {
        int newMode = strcasecmp(newValue, "game") == 0        ? ENGINE_MODE_GAME
                      : strcasecmp(newValue, "editor") == 0    ? ENGINE_MODE_EDITOR
                      : strcasecmp(newValue, "dedicated") == 0 ? ENGINE_MODE_DEDICATED
                                                               : ENGINE_MODE_NONE;
        if (newMode == ENGINE_MODE_NONE)
            return false;
        // Only a request: the change may come from a command run inside a tick, so the switch
        // itself waits for SwitchPendingVariant. With variantSwitch off the value is accepted but
        // no switch follows.
        if (variantSwitch)
            pendingMode = newMode;
        return true;
    }
    if (std::strcmp(var->name, "paused") == 0)
    {
        // Only the exact text "1" pauses; any other new value resumes.
        bool pause = std::strcmp(newValue, "1") == 0;
        if (g_Server)
            g_Server->PauseGame(pause);
        if (g_Client)
            g_Client->PauseGame(pause);
    }
    return true;
}

// The pause goes through the `paused` variable, so that OnVarChanged passes it to both the server
// and the client. Opening the console pauses only a single-player game with a server play kind
// other than 0.
bool CEngine::ToggleConsole()
{
    consoleOpen = !consoleOpen;
    mouseActive = !consoleOpen;
    if (!consoleOpen)
        varSystem.SetVar("paused", "0");
    else if (g_Client && g_Client->IsSinglePlayer() && GetServerPlayKind() != 0)
        varSystem.SetVar("paused", "1");
    return consoleOpen;
}

void CEngine::CommError(int kind, const char* sourceFile, int line, const char* format, ...)
{
    OutputPrintf(OUT_BOTH, "CEngine::CommError()\n");
    // Closing the client or the server below can raise another error. The nested call prints the
    // first message, still held in commErrorMessage, and returns without closing anything again.
    if (commErrorActive)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_ENGINE, "Recursive error after: %s", commErrorMessage);
        return;
    }
    commErrorActive = true;
    va_list args;
    va_start(args, format);
    std::vsnprintf(commErrorMessage, sizeof(commErrorMessage), format, args);
    va_end(args);
    const char* file = sourceFile ? sourceFile : "";
    // A disconnect closes only the client. Every other kind, an unknown one included, shuts the
    // server down first.
    if (kind == COMMERR_DISCONNECT)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_ENGINE, "COMMERR_DISCONNECT: %s, File: %s, Line %i\n",
                             commErrorMessage, file, line);
        if (g_Client)
            g_Client->Close();
    }
    else
    {
        OutputPrintfCategory(OUT_BOTH, MSG_ENGINE,
                             kind == COMMERR_DROP ? "COMMERR_DROP: %s, File: %s, Line %i\n"
                                                  : "COMMERR_unknown: %s, File: %s, Line %i\n",
                             commErrorMessage, file, line);
        if (g_Server)
            g_Server->ShutdownServer("");
        if (g_Client)
            g_Client->Close();
    }
    commErrorActive = false;
}

void CEngine::RequestExit(const char* message, const char* sourceFile, int line)
{
    std::string text = "RequestExit: ";
    if (sourceFile)
    {
        text += "FILE: ";
        text += sourceFile;
    }
    text += " LINE: " + std::to_string(line) + "; ";
    if (message)
        text += message;
    if (text.size() > 4095)
        text.resize(4095);
    // Passed as an argument, so that a percent sign in the message is not read as a format.
    LogPrintf("%s", text.c_str());
    exitRequested = true;
}

void CEngine::ShowMousePointer(bool show)
{
    if (mode == ENGINE_MODE_DEDICATED)
        return;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool CEngine::IsMousePointerHidden() const
{
    // SDL_QUERY reads the cursor state without changing it.
    return SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE;
}

// The old cursor is released before the new one is loaded, so a failed load leaves none. A null or
// empty name removes the cursor and also returns false.
bool CEngine::SetCursorTexture(const char* name)
{
    if (mode == ENGINE_MODE_DEDICATED)
        return false;
    ReleaseCursorTexture();
    if (name && *name)
        cursorTexture = static_cast<CTexture*>(resourceManager.LoadTexture2D(nullptr, name, false));
    return cursorTexture != nullptr;
}

void CEngine::ReleaseCursorTexture()
{
    if (cursorTexture)
        resourceManager.ReleaseTexture(cursorTexture);
    cursorTexture = nullptr;
}

// Each dimension is checked by itself: 32 and 0 change the width and keep the height.
void CEngine::SetCursorSize(int width, int height)
{
    if (width > 0)
        cursorWidth = width;
    if (height > 0)
        cursorHeight = height;
}

void CEngine::GetCursorSize(int* width, int* height) const
{
    if (width)
        *width = cursorWidth;
    if (height)
        *height = cursorHeight;
}
