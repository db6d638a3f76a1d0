// Start-up of the engine and of its three kinds. Every step runs only when the ones
// before it succeeded; a subsystem that cannot be created is an out-of-memory fatal
// error, one whose initialisation fails ends start-up through RequestExit, each with
// the source and line the log has always carried for it.
#include "engine/Engine.h"

#include "audio/AudioDevice.h"
#include "bindings/CorePackage.h"
#include "bindings/Packages.h"
#include "client/Client.h"
#include "common/GameConsole.h"
#include "common/LngPackManager.h"
#include "common/Messages.h"
#include "common/Profiler.h"
#include "common/SysConsole.h"
#include "debugclient/LumoDebugClient.h"
#include "editor/Editor.h"
#include "fx/FXFamily.h"
#include "fx/ParticleFamily.h"
#include "gfx/RenderDevice.h"
#include "media/AVIRecorder.h"
#include "media/MoviePlayer.h"
#include "misc/ModelResource.h"
#include "misc/ObjectResource.h"
#include "network/NetworkSubsystem.h"
#include "platform/FileSystem.h"
#include "script/LuaProtected.h"
#include "script/ScriptSubsystem.h"
#include "server/Server.h"
#include "shared/noise.h"
#include "ui/UIManager.h"
#include "world/WorldObject.h"
#include "world/RenderableFamilies.h"
#include "world/FrameRenderer.h"
#include "world/WorldServices.h"

#include <SDL/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

// Init publishes the object here and the destructor takes it back. The hooks installed in this
// file are plain functions or captureless lambdas that look the engine up here at each call, so
// they test for null.
CEngine* g_Engine = nullptr;
// Init only reads this, for one log line, so a value set after that point changes nothing.
bool CEngine::s_lowFragmentationHeap = false;

// Passed together with the literal line numbers in the calls below. Those numbers are fixed
// arguments and do not follow the position of the code, so moving a call must not change them.
static const char* const ENGINE_SOURCE = "..\\common\\Engine";

// A free function, so that it can serve both as the request-exit handler and as the failure path
// of InitOrExit, which has no engine object at hand.
static void EngineRequestExit(const char* message, const char* sourceFile, int line)
{
    if (g_Engine)
        g_Engine->RequestExit(message, sourceFile, line);
}

// Gives 0 while no engine is published.
static int EngineFrameCount()
{
    return g_Engine ? g_Engine->GetFrameCount() : 0;
}

// Milliseconds since SDL was initialised, which is why Init installs this source only after
// SDL_Init has succeeded.
static uint32_t EngineTicks()
{
    return SDL_GetTicks();
}

// Creates a heap subsystem; a failed allocation is the fatal error at the given line.
template <typename T> static T* Create(int line)
{
    // The nothrow form turns a failed allocation of the object into null, which can then be
    // reported with its line. Null is still returned if FatalError comes back, so callers test the
    // result before using it.
    T* object = new (std::nothrow) T;
    if (!object)
        FatalError(FATAL_OUT_OF_MEMORY, ENGINE_SOURCE, line);
    return object;
}

// Resets only the pointers to heap subsystems and deletes nothing. The pointers to the member
// systems are set by Init, once there is something to publish.
CEngine::CEngine()
{
    g_Client = nullptr;
    g_Server = nullptr;
    g_Editor = nullptr;
    g_UIManager = nullptr;
    g_Console = nullptr;
    g_RenderDevice = nullptr;
    g_AudioDevice = nullptr;
    g_ScriptSubsystem = nullptr;
    g_MoviePlayer = nullptr;
    g_LngPackManager = nullptr;
    g_Profiler = nullptr;
    g_NetworkSubsystem = nullptr;
    g_AVIRecorder = nullptr;
}

CEngine::~CEngine()
{
    // An object that failed before publishing itself, for instance on a program path that is too
    // long, leaves the globals alone. For the published one, this body runs before the members are
    // destroyed, so no global is left pointing at a dead member.
    if (g_Engine == this)
    {
        SetRequestExitHandler(nullptr);
        SetFrameCountSource(nullptr);
        CEngineTimer::SetTickSource(nullptr);
        g_Engine = nullptr;
        g_CmdSystem = nullptr;
        g_VarSystem = nullptr;
        g_CmdBuffer = nullptr;
        g_FileManager = nullptr;
        g_ResourceManager = nullptr;
        g_LogDevice = nullptr;
        g_Input = nullptr;
        g_EngineTimer = nullptr;
    }
}

// Runs one command line at once, as the start-up does with its exec lines.
void CEngine::ExecNow(const char* line)
{
    // Running the text at once matters where the next step reads its result: InitGameEngine runs
    // the general config first and only then looks at `user`.
    cmdBuffer.AddText(line);
    cmdBuffer.Execute();
}

// Brings the engine up in numbered steps that depend on their order: globals and clocks, log,
// common systems, engine kind, commands, script, post-initialisation. On false the caller can tell
// some causes apart through IsExitRequested, NoRenderer and NoAudio; other failures simply return.
bool CEngine::Init(int argc, char** argv)
{
    // The passes below blank what they have read; they work on copies, so the process's
    // own command line (ps, /proc/<pid>/cmdline) keeps what was typed.
    std::vector<std::vector<char>> argumentCopies;
    // These point into the buffers of the inner vectors. When argumentCopies grows it moves the
    // inner vectors, and a moved vector keeps its buffer, so pointers taken earlier stay valid.
    // They die with this function, so nothing may keep them after Init returns.
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i)
    {
        // The extra character copies the terminating zero.
        argumentCopies.emplace_back(argv[i], argv[i] + std::strlen(argv[i]) + 1);
        arguments.push_back(argumentCopies.back().data());
    }
    // Keeps the C convention that argv[argc] is null.
    arguments.push_back(nullptr);
    argv = arguments.data();

    // 1. The program folder, in the engine's path form, with its trailing separator.
    std::string exe = platform::ToEnginePath(platform::ExecutablePath());
    // Every directory variable derives from it: a cut path would name other folders.
    if (exe.size() > MAX_PROGRAM_PATH)
    {
        // Goes to stderr because the log is not open yet; its own path depends on the folder
        // worked out below.
        std::fprintf(stderr, "Program path longer than %i characters: %s\n", int(MAX_PROGRAM_PATH),
                     exe.c_str());
        return false;
    }
    // The cut keeps the separator: for `\opt\tnh\run` the last one is at 8, and the first 9
    // characters give `\opt\tnh\`. With no separator the folder is empty. The folder is never
    // longer than the path checked above, so it fits programFolder together with its zero.
    size_t cut = exe.rfind('\\');
    std::string folder = cut == std::string::npos ? "" : exe.substr(0, cut + 1);
    std::snprintf(programFolder, sizeof(programFolder), "%s", folder.c_str());

    // 2. The member singletons.
    g_Engine = this;
    // Published before any other system starts, because the steps below and the hooks they install
    // reach the members through these globals.
    g_CmdSystem = &cmdSystem;
    g_VarSystem = &varSystem;
    g_CmdBuffer = &cmdBuffer;
    g_FileManager = &fileManager;
    g_ResourceManager = &resourceManager;
    g_LogDevice = &logDevice;
    g_Input = &input;
    g_EngineTimer = &timer;
    SetRequestExitHandler(EngineRequestExit);
    SetFrameCountSource(EngineFrameCount);
    InstallWorldServices();

    // 3-5. SDL with its timer only; the engine's clocks start now.
    SDL_putenv(const_cast<char*>("SDL_VIDEO_CENTERED=1"));
    if (SDL_Init(SDL_INIT_TIMER) < 0)
        return false;
    sdlStarted = true;
    CEngineTimer::SetTickSource(EngineTicks);
    // Read after the tick source is installed, and copied to the loop's own counter so that both
    // clocks start from the same tick.
    timer.lastTick = CEngineTimer::GetTicks();
    loopLastTick = timer.lastTick;

    // 6-9. The log and the system report.
    std::string logPath = std::string(programFolder) + "tnh.log";
    // The folder already ends in its separator, or is empty, so the file name is appended
    // directly.
    logDevice.Open(logPath.c_str());
    // Must come before the command-line passes, which blank the words they consume; here the
    // report still receives the complete command line.
    WriteSystemReport(argc, argv);
    if (s_lowFragmentationHeap)
        OutputPrintf(OUT_BOTH, "Low-fragmentation heap enabled\n");
    LogPrintfCategory(MSG_ENGINE, "Initializing common systems...\n");

    // 10-14. Commands, variables, files, input, profiler, noise.
    cmdSystem.RegisterSystemCommands();
    varSystem.RegisterSystemCommands();
    fileManager.Init(exe.c_str());
    input.Init();
    input.SetConsoleHooks([] { return g_Engine && g_Engine->IsConsoleOpen(); },
                          [] { return g_Engine && g_Engine->ToggleConsole(); });
    // Screen effects stay off while the console covers the frame.
    CRenderDevice::SetConsoleOpenHook([] { return g_Engine && g_Engine->IsConsoleOpen(); });
    // Unlike the subsystems made with Create, a missing profiler raises neither a fatal error nor
    // an exit request; it is logged and start-up returns false.
    g_Profiler = new (std::nothrow) CProfiler;
    if (!g_Profiler)
    {
        LogPrintfCategory(MSG_ENGINE, "Failed to create profiler\n");
        return false;
    }
    g_Profiler->Init();
    InitPerlinNoise();

    // 15. COM does not exist here; its initialisation always succeeds.

    // 16-17. Language packs and the script host.
    CLngPackManager::SetLanguageChangedHandler(
        []
        {
            if (g_Engine)
                g_Engine->OnLanguageChanged();
        });
    // The language handler is already in place, but the script subsystem does not exist yet, so a
    // change announced during this Init calls no script.
    g_LngPackManager = Create<CLngPackManager>(249);
    if (!g_LngPackManager || !g_LngPackManager->Init())
        return false;
    g_ScriptSubsystem = Create<CScriptSubsystem>(258);
    if (!g_ScriptSubsystem)
        return false;
    // Sits between creation and Init so that the script subsystem finds its packages, engine hooks
    // and debug client in place when it initialises.
    InstallScriptHostServices();
    if (!g_ScriptSubsystem->Init())
        return false;

    // 18-19. The engine's commands and variables.
    RegisterCommands();
    // Passing `this` makes the engine the handler of these variables. The default "game" is what a
    // start without a "-set engine" pair gets.
    varEngine = varSystem.CreateVar("engine", "game", 0, this);
    varUser = varSystem.CreateVar("user", "", CVAR_ARCHIVE, this);
    varFirstRun = varSystem.CreateVar("firstrun", "1", CVAR_ARCHIVE, this);
    varDprintOn = varSystem.CreateVar("dprint_on", "1", CVAR_ARCHIVE, this);
    varPaused = varSystem.CreateVar("paused", "0", 0, this);
    varMinMapReload = varSystem.CreateVar("minmapreload", "1", CVAR_ARCHIVE, this);
    static const struct
    {
        const char* name;
        const char* value;
    } archived[] = {
        {"skipintro", "0"},
        {"w_staticmesh_pooldefsize", "512"},
        {"w_entity_pooldefsize", "512"},
        {"w_skeletalmodel_pooldefsize", "256"},
        {"w_staticmodel_pooldefsize", "512"},
        {"w_psys_pooldefsize", "512"},
        {"w_fx_pooldefsize", "256"},
        {"w_light_pooldefsize", "128"},
        {"w_pathblocker_pooldefsize", "32"},
    };
    // No pointers are kept for these; whoever needs one looks it up by name.
    for (const auto& v : archived)
        varSystem.CreateVar(v.name, v.value, CVAR_ARCHIVE, this);

    // 20. "-set" pairs first, so `engine` is known.
    ExecCommandLineSets(argc, argv);
    // The pass above only queued the "set" lines. Without running them here, the kind would be
    // chosen from the default value of `engine`.
    cmdBuffer.Execute();

    // 21-22. The engine kind.
    const char* kind = varEngine->value;
    // Case is ignored, so "Editor" gives ENGINE_MODE_EDITOR. Any other text, the empty string
    // included, gives the game kind.
    int newMode = strcasecmp(kind, "editor") == 0      ? ENGINE_MODE_EDITOR
                  : strcasecmp(kind, "dedicated") == 0 ? ENGINE_MODE_DEDICATED
                                                       : ENGINE_MODE_GAME;
    // Indexed by EngineMode, so the order must follow the enum. The first entry stands for
    // ENGINE_MODE_NONE and is not picked here, as newMode is 1, 2 or 3.
    static const char* const startupScripts[] = {"", "engine_game", "engine_editor",
                                                 "engine_dedicated"};
    varSystem.CreateVar("startupscript", startupScripts[newMode], CVAR_ARCHIVE, nullptr);
    varSystem.CreateVar("w_usepool", newMode == ENGINE_MODE_EDITOR ? "0" : "1", CVAR_ARCHIVE, this);
    InitVariant(newMode);
    if (exitRequested)
        return false;

    // 24-25. The other command-line pieces, then kind switches are allowed.
    ExecCommandLineCommands(argc, argv);
    cmdBuffer.Execute();
    variantSwitch = true;

    // 26. The start-up script.
    g_ScriptSubsystem->ExecScript(varSystem.GetString("sysdir"), "tnh.glm");
    // Runs whatever the start-up script has queued, so that an exit it asks for is seen by the
    // test that follows.
    cmdBuffer.Execute();
    if (exitRequested)
        return false;

    // 28. Post-initialisation of the kind.
    switch (mode)
    {
    case ENGINE_MODE_GAME:
        PostInitGameEngine();
        break;
    case ENGINE_MODE_EDITOR:
        PostInitEditorEngine();
        break;
    default:
        PostInitDedicatedEngine();
        break;
    }
    if (exitRequested)
        return false;

    // 30-31. Running.
    active = true;
    // Cleared only now, so the configs, the start-up script and the post-initialisation of a first
    // run still see "1", and a start that fails before this point does not use up the first run.
    varSystem.ForceSetVar("firstrun", "0");
    // SDL leaves window-system events disabled by default; they have to be switched on to reach
    // the event queue.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);

    // 32. The main window, for the movie player and the debugger's break callback.
    if (mode != ENGINE_MODE_DEDICATED)
        FindMainWindow();

    // 33. The game kind needs a renderer the start-up script accepts, and sound.
    if (mode == ENGINE_MODE_GAME)
    {
        // Asked this late because the answer comes from a script function, which the start-up
        // script must have had the chance to define. The two flags tell the caller which
        // requirement failed.
        if (!CheckRenderer())
        {
            noRenderer = true;
            return false;
        }
        // This is the refusal that InitGameAndEditorCommon leaves open when it lets a start
        // without any audio device pass.
        if (g_AudioDevice && !g_AudioDevice->HasOpenDevice())
        {
            noAudio = true;
            return false;
        }
    }
    return true;
}

bool CEngine::InitVariant(int newMode)
{
    // Each branch sets `mode` itself as its first steps, so later code can rely on it even when
    // the branch then fails. Unlisted values start the game kind.
    switch (newMode)
    {
    case ENGINE_MODE_EDITOR:
        return InitEditorEngine();
    case ENGINE_MODE_DEDICATED:
        return InitDedicatedEngine();
    default:
        return InitGameEngine();
    }
}

// Turns each "-set name value" triple into a queued "set name value" line; the caller has to
// execute the buffer. The words are overwritten in place, so argv must be writable.
void CEngine::ExecCommandLineSets(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "-set") != 0)
            continue;
        // Missing words at the end of the line become empty strings: a final "-set engine" queues
        // "set engine " with no value.
        const char* name = i + 1 < argc ? argv[i + 1] : "";
        const char* value = i + 2 < argc ? argv[i + 2] : "";
        std::string line = std::string("set ") + name + " " + value;
        cmdBuffer.AddText(line.c_str());
        // Blanking the words, dash included, keeps ExecCommandLineCommands from taking "-set" for
        // a command of its own. The bound on argc covers a triple cut short.
        for (int j = i; j < argc && j <= i + 2; ++j)
            argv[j][0] = 0;
        // Together with the loop's own step this resumes after the value, so a value that itself
        // reads "-set" does not open a new pair.
        i += 2;
    }
}

// Joins the words and cuts them again at the dashes, which lets a command keep its arguments
// without knowing how many it takes. It must run after ExecCommandLineSets and after the kind is
// chosen, since it relies on the blanked words and on `mode`.
void CEngine::ExecCommandLineCommands(int argc, char** argv)
{
    std::string line;
    // Starts at 1 so that the program's own path, which may contain a dash, is not read as
    // commands.
    for (int i = 1; i < argc; ++i)
    {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    // Blanked words leave only spaces, so a command line holding nothing but "-set" pairs has no
    // dash here and, in the game kind, gets the default start. Text in front of the first dash is
    // ignored.
    size_t dash = line.find('-');
    // A game started with nothing to do plays the shipped default start; any command
    // of the player's own (a map, an -exec file) takes its place.
    if (dash == std::string::npos && mode == ENGINE_MODE_GAME)
        cmdBuffer.AddText("exec system\\start.cfg");
    while (dash != std::string::npos)
    {
        // For "-map a -exec b" the first dash is at 0 and the next at 7, so 6 characters from
        // position 1 give "map a ". The second round starts at 7, finds no further dash and takes
        // "exec b" up to the end of the line.
        size_t next = line.find('-', dash + 1);
        size_t end = next == std::string::npos ? line.size() : next;
        std::string command = line.substr(dash + 1, end - dash - 1);
        // An empty command is queued as it stands; the buffer reports it.
        cmdBuffer.AddText(command.c_str());
        dash = next;
    }
}

// The server's calls upward: the console, the screen and the client of this process.
static void InstallServerEngineHooks()
{
    ServerEngineHooks hooks;
    hooks.isConsoleOpen = [] { return g_Engine && g_Engine->IsConsoleOpen(); };
    hooks.toggleConsole = []
    {
        if (g_Engine)
            g_Engine->ToggleConsole();
    };
    hooks.updateScreen = []
    {
        if (g_Engine)
            g_Engine->UpdateScreen();
    };
    // Tested at the time of the call, because the game kind installs these hooks before it creates
    // the client; during the server's Init the answer is false.
    hooks.hasLocalClient = [] { return g_Client != nullptr; };
    hooks.disconnectLocalClient = []
    {
        if (g_Client)
            g_Client->Disconnect(true);
    };
    SetServerEngineHooks(hooks);
}

// The client's calls upward: the communication error, memory statistics and the console.
static void InstallClientEngineHooks()
{
    ClientEngineHooks hooks;
    hooks.commError = [](const char* sourceFile, int line, const char* text)
    {
        // The text goes through "%s" because CommError takes a format; a percent sign in the
        // message would otherwise be read as a conversion.
        if (g_Engine)
            g_Engine->CommError(COMMERR_DROP, sourceFile, line, "%s", text);
    };
    hooks.reportMemoryStats = [](bool print)
    {
        if (g_Engine)
            g_Engine->ReportMemoryStats(print);
    };
    hooks.isConsoleOpen = [] { return g_Engine && g_Engine->IsConsoleOpen(); };
    hooks.closeConsole = []
    {
        // Only a toggle exists, so an already closed console has to be left alone or this call
        // would open it.
        if (g_Engine && g_Engine->IsConsoleOpen())
            g_Engine->ToggleConsole();
    };
    SetClientEngineHooks(hooks);
    ClientCursorHooks cursor;
    cursor.texture = [] { return g_Engine ? g_Engine->GetCursorTexture() : nullptr; };
    cursor.drawn = [] { return g_Engine && g_Engine->IsCursorDrawn(); };
    cursor.size = [](int& width, int& height)
    {
        // Without an engine neither reference is written, so the caller should give both a value
        // beforehand.
        if (g_Engine)
            g_Engine->GetCursorSize(&width, &height);
    };
    SetClientCursorHooks(cursor);
}

// Common failure path of a kind's subsystem: a failed Init ends start-up.
static bool InitOrExit(CSubsystem* subsystem, const char* message, int line)
{
    // A null subsystem has already been reported by Create, so no second message is sent.
    if (!subsystem)
        return false;
    if (!subsystem->Init())
    {
        EngineRequestExit(message, ENGINE_SOURCE, line);
        return false;
    }
    return true;
}

// Builds network, server, client and script VM, then runs the configs, and leaves rendering, audio
// and UI to the common part. The console object is created first but initialised only there, once
// the render device exists.
bool CEngine::InitGameEngine()
{
    LogPrintfCategory(MSG_ENGINE, "Initializing GameEngine...\n");
    mode = ENGINE_MODE_GAME;
    CGameConsole* console = Create<CGameConsole>(671);
    if (!console)
        return false;
    g_Console = console;
    g_NetworkSubsystem = Create<CNetworkSubsystem>(677);
    if (!InitOrExit(g_NetworkSubsystem, "InitGameEngine: NetworkSubsystem Init Failed", 681))
        return false;
    g_Server = Create<CServer>(689);
    // The hooks are installed between creation and Init, so the server can call upward while it
    // initialises. The client below follows the same pattern.
    InstallServerEngineHooks();
    if (!InitOrExit(g_Server, "InitGameEngine: Server Init Failed", 693))
        return false;
    g_Client = Create<CClient>(701);
    InstallClientEngineHooks();
    if (g_Client)
    {
        // The pools are members of the client and must be in place before its Init. The null test
        // is needed here because InitOrExit only checks the pointer afterwards.
        InstallParticleSystemPool(&g_Client->objectPools);
        InstallFXSystemPool(&g_Client->objectPools);
    }
    if (!InitOrExit(g_Client, "InitGameEngine: Client Init Failed", 705))
        return false;
    if (!g_ScriptSubsystem->InitVM("game"))
    {
        RequestExit("InitGameEngine: LuaVM Init Failed", ENGINE_SOURCE, 714);
        return false;
    }
    // The general config comes first since it may set `user`, which the profile choice then checks
    // against the folders on disk. The profile's config runs last, so its settings win over the
    // general ones.
    ExecNow("exec system\\config.cfg");
    ChooseUserProfile();
    // The name becomes part of a path, so an empty one or one that CheckUserName rejects skips the
    // profile's config and start-up goes on without it.
    if (*varUser->value && CheckUserName(varUser->value))
    {
        std::string line = std::string("exec profiles\\") + varUser->value + "\\config.cfg";
        ExecNow(line.c_str());
    }
    // Placed after both configs and before the common part creates the render device, so values
    // the configs left latched are applied by then.
    varSystem.ApplyLatchedVars();
    return InitGameAndEditorCommon();
}

// Has no network, server or client: the editor takes the client's place as owner of the object
// pools.
bool CEngine::InitEditorEngine()
{
    LogPrintfCategory(MSG_ENGINE, "Initializing EditorEngine...\n");
    mode = ENGINE_MODE_EDITOR;
    CGameConsole* console = Create<CGameConsole>(756);
    if (!console)
        return false;
    g_Console = console;
    g_Editor = Create<CEditor>(762);
    // These hooks are static and are set before the editor's Init, so they are there from its
    // first call.
    CEditor::SetConsoleOpenQuery([] { return g_Engine && g_Engine->IsConsoleOpen(); });
    CEditor::SetMousePointerHook(
        [](bool show)
        {
            if (g_Engine)
                g_Engine->ShowMousePointer(show);
        });
    if (g_Editor)
    {
        InstallParticleSystemPool(&g_Editor->objectPools);
        InstallFXSystemPool(&g_Editor->objectPools);
    }
    if (!InitOrExit(g_Editor, "InitEditorEngine: Editor Init Failed", 766))
        return false;
    if (!g_ScriptSubsystem->InitVM("editor"))
    {
        RequestExit("InitEditorEngine: LuaVM Init Failed", ENGINE_SOURCE, 775);
        return false;
    }
    // The default profile's file runs second, so where both set the same variable it has the last
    // word.
    ExecNow("exec system\\editor.cfg");
    ExecNow("exec profiles\\default\\editor.cfg");
    return InitGameAndEditorCommon();
}

// Skips the common part altogether, so no render device, audio, UI or movie player is created, and
// the console has to be initialised here.
bool CEngine::InitDedicatedEngine()
{
    LogPrintfCategory(MSG_ENGINE, "Initializing DedicatedEngine...\n");
    mode = ENGINE_MODE_DEDICATED;
    CSysConsole* console = Create<CSysConsole>(905);
    if (!console)
        return false;
    g_Console = console;
    // Initialised before the network and the server, so the console is up while they start.
    if (!console->Init())
    {
        RequestExit("InitDedicatedEngine: Console Init Failed", ENGINE_SOURCE, 909);
        return false;
    }
    g_NetworkSubsystem = Create<CNetworkSubsystem>(917);
    if (!InitOrExit(g_NetworkSubsystem, "InitDedicatedEngine: NetworkSubsystem Init Failed", 921))
        return false;
    g_Server = Create<CServer>(929);
    InstallServerEngineHooks();
    if (!InitOrExit(g_Server, "InitDedicatedEngine: Server Init Failed", 933))
        return false;
    // The server's scripts run in the dedicated VM.
    if (!g_ScriptSubsystem->InitVM("dedicated"))
    {
        RequestExit("InitDedicatedEngine: LuaVM Init Failed", ENGINE_SOURCE, 937);
        return false;
    }
    noEventLoop = true;
    ExecNow("exec system\\dedicated.cfg");
    return true;
}

// Shared by the game and editor kinds, which must have set g_Console to a CGameConsole first. The
// render device comes early because the console and the UI take their resolution from it.
bool CEngine::InitGameAndEditorCommon()
{
    resourceManager.Init();
    InstallModelResourceFactories(&resourceManager);
    g_RenderDevice = Create<CRenderDevice>(818);
    if (!InitOrExit(g_RenderDevice, "InitGameAndEditorCommon: RenderDev Init Failed", 822))
        return false;
    if (!InstallFrameRenderer())
        return false;
    g_AudioDevice = Create<CAudioDevice>(830);
    if (!g_AudioDevice)
        return false;
    // Without any audio device the engine goes on silent; the game kind refuses later.
    if (!g_AudioDevice->Init() && g_AudioDevice->HasOpenDevice())
    {
        // Reached only when Init failed although a device is open. If Init failed and no device is
        // open, the condition is false and start-up continues without sound.
        RequestExit("InitGameAndEditorCommon: AudioDev Init Failed", ENGINE_SOURCE, 837);
        return false;
    }
    if (!g_Console->Init())
    {
        RequestExit("InitGameAndEditorCommon: Console Init Failed", ENGINE_SOURCE, 847);
        return false;
    }
    // The cast is valid because only the two kinds that create a CGameConsole come through here;
    // the dedicated kind's CSysConsole must never reach it.
    static_cast<CGameConsole*>(g_Console)->SetResolution(g_RenderDevice->GetWidth(),
                                                         g_RenderDevice->GetHeight());
    g_UIManager = Create<CUIManager>(857);
    if (!InitOrExit(g_UIManager, "InitGameAndEditorCommon: UIManager Init Failed", 861))
        return false;
    g_UIManager->SetResolution(g_RenderDevice->GetWidth(), g_RenderDevice->GetHeight());
    InstallUIStandIn();
    g_MoviePlayer = Create<CDirectShowPlayer>(871);
    if (!InitOrExit(g_MoviePlayer, "InitGameAndEditorCommon: DSMoviePlayer Init Failed", 875))
        return false;
    g_AVIRecorder = Create<CAVIRecorder>(883);
    if (!InitOrExit(g_AVIRecorder, "InitGameAndEditorCommon: AVIRecorder Init Failed", 887))
        return false;
    return true;
}

// Each PostInit stops at the first false and then asks the engine to leave.
static bool PostInitAll(std::initializer_list<CSubsystem*> subsystems)
{
    // Null entries count as success, so a kind may list a subsystem that does not exist. Order
    // matters: in {a, b, c} a false from b means c is not called.
    for (CSubsystem* s : subsystems)
        if (s && !s->PostInit())
            return false;
    return true;
}

void CEngine::PostInitGameAndEditorCommon()
{
    // Sets the flag directly instead of calling RequestExit, so no message or source line goes
    // with it. Init tests the flag after the switch.
    if (!PostInitAll({g_ScriptSubsystem, g_RenderDevice, g_AudioDevice, g_UIManager}))
        exitRequested = true;
}

void CEngine::PostInitGameEngine()
{
    // A failure here does not stop the second group from running. The flag is only ever set in
    // these methods, not cleared, so the failure still ends start-up.
    PostInitGameAndEditorCommon();
    if (!PostInitAll({g_NetworkSubsystem, g_Server, g_Client}))
        exitRequested = true;
}

void CEngine::PostInitEditorEngine()
{
    PostInitGameAndEditorCommon();
    if (!PostInitAll({g_Editor}))
        exitRequested = true;
}

void CEngine::PostInitDedicatedEngine()
{
    if (!PostInitAll({g_NetworkSubsystem, g_Server}))
        exitRequested = true;
}

// Makes `user` name an existing profile folder. With folders "red" and "blue" found in that order,
// an empty `user` becomes "red", "BLUE" is kept as typed, and "green" becomes "blue", the last one
// seen. With no usable folder `user` ends up empty, and InitGameEngine then skips the profile's
// config.
void CEngine::ChooseUserProfile()
{
    std::string pattern = std::string(varSystem.GetString("profilesdir")) + "*.*";
    // Remembered before the loop, because setting the variable inside it changes the value this is
    // read from.
    bool wasEmpty = *varUser->value == 0;
    bool matched = false;
    std::string last;
    for (const char* name = fileManager.FindFirst(pattern.c_str(), FA_DIRECTORY, 0); name;
         name = fileManager.FindNext(FA_DIRECTORY, 0))
    {
        // The two reserved folders and the directory's own entries are no user profiles and must
        // not be chosen as a fallback.
        if (strcasecmp(name, "default") == 0 || strcasecmp(name, "multiplayer") == 0 ||
            std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (wasEmpty)
        {
            varSystem.ForceSetVar("user", name);
            matched = true;
            break;
        }
        if (strcasecmp(name, varUser->value) == 0)
        {
            matched = true;
            break;
        }
        // Copied into a string, so the fallback does not depend on what the next FindNext does
        // with the returned name.
        last = name;
    }
    // Both breaks and the normal end of the loop arrive here, so the search is closed on every
    // path.
    fileManager.FindClose();
    if (!matched && !wasEmpty)
        varSystem.ForceSetVar("user", last.c_str());
}

// The decision lies with the script function "CheckRenderer". If the script subsystem is absent or
// the call fails, the result is false, so the game kind treats that as a refused renderer.
bool CEngine::CheckRenderer()
{
    CScriptCall call("CheckRenderer", SCRIPTARG_BOOL);
    if (!g_ScriptSubsystem || !g_ScriptSubsystem->CallFunction(call))
        return false;
    return call.result.b;
}

void CEngine::OnLanguageChanged()
{
    CScriptCall call("LanguageChanged", SCRIPTARG_NONE);
    // Language packs start before the script subsystem, so this can be called while there is no
    // script to tell.
    if (g_ScriptSubsystem)
        g_ScriptSubsystem->CallFunction(call);
}

// What the script host reaches above itself: the debug client library's exports, the
// redraw of loading screens and the script packages' open functions; and what the Core
// package reaches of the engine object.
void CEngine::InstallScriptHostServices()
{
    InstallScriptPackages();
    CoreEngineHooks core;
    // The 0 given without an engine equals ENGINE_MODE_NONE.
    core.engineKind = [] { return g_Engine ? g_Engine->GetMode() : 0; };
    core.isConsoleOpen = [] { return g_Engine && g_Engine->IsConsoleOpen(); };
    core.toggleConsole = []
    {
        if (g_Engine)
            g_Engine->ToggleConsole();
    };
    core.showMousePointer = [](bool show)
    {
        if (g_Engine)
            g_Engine->ShowMousePointer(show);
    };
    core.isMousePointerHidden = [] { return g_Engine && g_Engine->IsMousePointerHidden(); };
    core.setMouseActive = [](bool active)
    {
        if (g_Engine)
            g_Engine->SetMouseActive(active);
    };
    core.isMouseActive = [] { return g_Engine && g_Engine->IsMouseActive(); };
    core.setDrawCursor = [](bool draw)
    {
        if (g_Engine)
            g_Engine->SetCursorDrawn(draw);
    };
    core.getDrawCursor = [] { return g_Engine && g_Engine->IsCursorDrawn(); };
    core.setCursorTexture = [](const char* name)
    { return g_Engine && g_Engine->SetCursorTexture(name); };
    core.setCursorSize = [](int width, int height)
    {
        if (g_Engine)
            g_Engine->SetCursorSize(width, height);
    };
    core.loadDefaultUserVars = []
    {
        if (g_Engine)
            g_Engine->LoadDefaultUserVars();
    };
    core.saveDefaultUserVars = []
    {
        if (g_Engine)
            g_Engine->SaveDefaultUserVars();
    };
    SetCoreEngineHooks(core);

    ScriptDebugClientAPI debugClient;
    debugClient.Initialize = LumoDebugClient_Initialize;
    debugClient.InitImportAPI = LumoDebugClient_InitImportAPI;
    debugClient.Connect = LumoDebugClient_Connect;
    debugClient.Disconnect = LumoDebugClient_Disconnect;
    debugClient.Shutdown = LumoDebugClient_Shutdown;
    CScriptSubsystem::SetDebugClientAPI(debugClient);
    // A Lua error no protected call caught still ends the program in order.
    SetLuaPanicExit(
        []
        {
            // Lua ends the process itself once a panic function returns, so the engine has to be
            // shut down here and the program left with its own exit status, 255.
            if (g_Engine)
                g_Engine->Shutdown();
            std::exit(255);
        });
    CScriptSubsystem::SetRedrawHandler(
        []
        {
            if (g_Engine)
                g_Engine->UpdateScreen();
        });
}

// What the world, the object resources and the audio device's followed sources reach
// of the engine, the same in every kind.
bool CEngine::InstallFrameRenderer()
{
    // The engine owns this object; the render device is only handed the pointer, so g_RenderDevice
    // has to exist first. The leading :: below selects the free function, as the member of the
    // same name would otherwise hide it.
    frameRenderer = new (std::nothrow) CWorldFrameRenderer;
    if (!frameRenderer)
        return false;
    ::InstallFrameRenderer(g_RenderDevice, frameRenderer);
    return true;
}

void CEngine::RemoveFrameRenderer()
{
    ::InstallFrameRenderer(g_RenderDevice, nullptr);
    // Deleted only after the render device has been given null, so it never holds a pointer to a
    // freed object. Clearing the member makes a repeated delete harmless.
    delete frameRenderer;
    frameRenderer = nullptr;
}

// Runs from Init before the kind is known, so these registrations serve whichever kind starts. The
// resource manager's own Init comes later, in the common part, and must keep the factory
// registered here.
void CEngine::InstallWorldServices()
{
    WorldEngineHooks world;
    world.engineKind = [] { return g_Engine ? g_Engine->GetMode() : 0; };
    // World time reads 0 while no engine is published.
    world.engineTime = [] { return g_Engine ? g_Engine->GetTotalTime() : 0.0f; };
    SetWorldEngineHooks(world);
    InstallObjectResourceFactory(&resourceManager);
    // The fog, sky and fluid kinds load their materials through the script host every
    // kind has.
    InstallRenderableFamilies();
    InstallParticleSystemFamily();
    InstallFXSystemFamily();
    CAudioDevice::SetWorldPositionSource(WorldObjectPosition);
}

void CEngine::LoadDefaultUserVars()
{
    // Runs at once, so the defaults are in force when the caller continues.
    ExecNow("exec profiles\\default\\default.cfg");
}

int GetServerPlayKind()
{
    return g_Server ? g_Server->GetPlayKind() : 0;
}
