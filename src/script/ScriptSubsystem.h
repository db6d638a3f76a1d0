// CScriptSubsystem: the engine's one Lua virtual machine and everything around it.
// The engine creates it at start-up without a VM; each engine kind then starts the VM
// for its kind ("game", "editor", "dedicated"), which opens Lua's standard libraries and
// the script packages of that kind. The subsystem runs script and shader script files,
// calls global script functions by name (CScriptCall and the event callbacks), keeps
// the names scripts registered as engine callbacks and the console commands scripts
// added, binds the script debug client when `debug` asks for it, and owns the value
// inspector (CLuaEnv) bound to the running VM.
//
// Everything above this library reaches it only through what the engine installs: the
// packages' open functions (ScriptPackages.h), the debug client's exports, and the redraw
// of loading screens. Callback names and script commands live only as long as the VM
// that registered them.
//
// A request to close or restart the VM made from inside a running script (`rvm`,
// `restart`, a nested InitVM or ShutdownVM) waits until the outermost script call has
// returned, so no call ever runs on a state that was closed under it.
// Main thread only; the debug client's callbacks also arrive on it, inside the VM's hook.
#pragma once

#include "common/List.h"
#include "common/Subsystem.h"
#include "debugclient/LumoDebugClient.h"
#include "script/LuaEnv.h"
#include "script/ScriptCall.h"
#include "script/ScriptPackages.h"

#include <SDL/SDL.h>
#include <functional>
#include <string>
#include <vector>

struct lua_State;

// Statuses of the loaders and calls, as the error texts number them.
enum
{
    SCRIPT_OK = 0,
    SCRIPT_ERRRUN = 1,
    SCRIPT_ERRFILE = 2,
    SCRIPT_ERRSYNTAX = 3,
    SCRIPT_ERRMEM = 4,
    SCRIPT_ERRERR = 5,
};

// The five exports of the debug client library the host calls. The engine, which links
// the library, installs them; a missing entry counts as a client that is not there.
struct ScriptDebugClientAPI
{
    int (*Initialize)(lua_State* L) = nullptr;
    void (*InitImportAPI)(const DebugHostCallbacks* callbacks) = nullptr;
    int (*Connect)(const char* host, int port) = nullptr;
    void (*Disconnect)() = nullptr;
    void (*Shutdown)() = nullptr;
};

// One console command a script added: the command name and the function it calls.
struct ScriptCmdRecord : CNode
{
    char* function = nullptr;
    char* command = nullptr;
    // Whether the command system took the name; only then is it removed again.
    bool addedToCmdSystem = false;
};

class CScriptSubsystem : public CSubsystem
{
public:
    // Limits of script file names: the full path and the name with its extension.
    static constexpr int MAX_PATH_LENGTH = 255;
    static constexpr int MAX_NAME_LENGTH = 63;
    // Words of a script command joined into its one text argument.
    static constexpr int MAX_CMD_TEXT = 1023;
    static constexpr int DEBUGGER_PORT = 7550;
    static constexpr const char* REGISTRY_NAME = "VethricReferences";

    // Console command ids.
    enum
    {
        CMD_SCRIPT = 0,
        CMD_RVM = 1,
        CMD_EXECSCRIPT = 2,
        CMD_DEBUG = 3,
        CMD_LUAMEMSTATS = 4,
        CMD_LUAGLOBALSCOUNT = 5,
    };

    CScriptSubsystem();
    ~CScriptSubsystem() override;

    bool Init() override;
    void Shutdown() override;
    void ExecCommand(int id, Params* params) override;
    void RegisterCommands() override;
    void UnregisterCommands() override;

    // VM life cycle.
    bool InitVM(const char* kind);
    void ShutdownVM();
    void RestartVM(Params* params);
    bool HasVM() const { return L != nullptr; }
    lua_State* GetState() const { return L; }
    const char* GetEngineKind() const { return engineKind; }

    // Script files: directory null means `scriptsdir` (`shadersdir` for shaders).
    bool ExecScript(const char* directory, const char* name);
    bool ExecShaderScript(const char* directory, const char* name);
    // True for status 0; otherwise stores the status's text and returns false.
    static bool GetErrorText(int status, const char** text);
    static const char* GetErrorCodeName(int status);
    // A Lua 5.1 status of a loader or a call, as the engine numbers it (-1 for none).
    static int FromLuaStatus(int luaStatus);
    void CollectGarbage();
    int GetMemoryUsedKB();

    // Calls by name.
    bool CallFunction(CScriptCall& call);
    void CallFunctionWithText(const char* name, const char* text);
    bool CallFunctionWithNumber(const char* name, float number);
    void CallKeyInputFunc(const SDL_KeyboardEvent& event);
    void CallMouseButtonFunc(const SDL_MouseButtonEvent& event);
    void CallBindKeyFunc(const SDL_KeyboardEvent& event);
    void CallBindKeyFuncForMouse(const SDL_MouseButtonEvent& event);
    void CallLoadingProgressFunc(const char* text);
    void CallLoadingStatusFunc(const char* text);
    void CallUICmdHandler(int commandId, const char* windowName, void* data);

    // Callback registrations of the script API.
    void RegisterUICmdHandler(const char* name) { StoreName(&uiCmdHandler, name); }
    void RegisterQuitFunc(const char* name) { StoreName(&quitFunc, name); }
    void RegisterKeyInputFunc(const char* name) { StoreName(&keyInputFunc, name); }
    void RegisterMouseButtonFunc(const char* name) { StoreName(&mouseButtonFunc, name); }
    void RegisterMouseMoveFunc(const char* name) { StoreName(&mouseMoveFunc, name); }
    void RegisterLngChangeFunc(const char* name) { StoreName(&lngChangeFunc, name); }
    void RegisterBindKeyFunc(const char* name) { StoreName(&bindKeyFunc, name); }
    void RegisterLoadingProgressCallback(const char* name)
    {
        StoreName(&loadingProgressFunc, name);
    }
    void RegisterLoadingStatusCallback(const char* name) { StoreName(&loadingStatusFunc, name); }
    // After it UI commands reach no script.
    void UnRegisterUICmdHandler() { FreeName(&uiCmdHandler); }
    void UnRegisterQuitFunc() { FreeName(&quitFunc); }
    void UnRegisterKeyInputFunc() { FreeName(&keyInputFunc); }
    void UnRegisterMouseButtonFunc() { FreeName(&mouseButtonFunc); }
    void UnRegisterMouseMoveFunc() { FreeName(&mouseMoveFunc); }
    void UnRegisterLngChangeFunc() { FreeName(&lngChangeFunc); }
    void UnRegisterBindKeyFunc() { FreeName(&bindKeyFunc); }
    void UnRegisterLoadingProgressCallback() { FreeName(&loadingProgressFunc); }
    void UnRegisterLoadingStatusCallback() { FreeName(&loadingStatusFunc); }
    const char* GetUICmdHandler() const { return uiCmdHandler; }
    const char* GetQuitFunc() const { return quitFunc; }
    const char* GetKeyInputFunc() const { return keyInputFunc; }
    const char* GetMouseButtonFunc() const { return mouseButtonFunc; }
    const char* GetMouseMoveFunc() const { return mouseMoveFunc; }
    const char* GetLngChangeFunc() const { return lngChangeFunc; }
    const char* GetBindKeyFunc() const { return bindKeyFunc; }
    const char* GetLoadingProgressFunc() const { return loadingProgressFunc; }
    const char* GetLoadingStatusFunc() const { return loadingStatusFunc; }

    // Loading progress shown by the loading-progress callback.
    int loadingStep = 0;
    int loadingStepTotal = 0;

    // Script-registered console commands.
    bool RegisterCmd(const char* command, const char* function);
    void UnRegisterCmd(const char* command);
    bool IsScriptCmd(const char* name) const;
    void ExecScriptCmd(Params* params);
    const CList& GetScriptCmds() const { return scriptCmds; }

    // The debug client.
    void BindDebugClient();
    bool IsDebugEnabled() const { return debugEnabled; }
    static void SetDebugClientAPI(const ScriptDebugClientAPI& api);
    // Milliseconds the binding waits for the debugger to attach.
    static int debugAttachWaitMs;

    // The packages each kind opens; the engine installs the open functions.
    static void SetPackageOpeners(const ScriptPackageOpen (&openers)[SCRIPT_PACKAGE_COUNT]);

    // Redraws the screen for the loading callbacks; the engine installs it.
    using RedrawHandler = void (*)();
    static void SetRedrawHandler(RedrawHandler handler);
    // Calls the installed redraw handler; nothing without one.
    static void RedrawScreen();
    // Brings the main window to the front when a debugger lets a script go on; the
    // engine installs it once it has found the window (null: nothing to bring).
    using MainWindowRaiser = void (*)();
    static void SetMainWindowRaiser(MainWindowRaiser raiser);

    // Script calls running now (nested calls count each).
    bool IsRunningScript() const { return callDepth > 0; }
    // Runs the action now, or after the outermost running script call has returned.
    void RunWhenIdle(std::function<void()> action);

    CLuaEnv& GetLuaEnv() { return luaEnv; }

private:
    // Counts a running script call; the last one out runs the deferred actions.
    class CallScope
    {
    public:
        explicit CallScope(CScriptSubsystem* owner) : owner(owner) { ++owner->callDepth; }
        ~CallScope()
        {
            if (--owner->callDepth == 0 && !owner->deferred.empty())
                owner->RunDeferred();
        }
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        CScriptSubsystem* owner;
    };

    void RunDeferred();
    bool RunFile(const char* directory, const char* name, const char* defaultDirVar,
                 const char* const* extensions, const char* loadingLine);
    void ReportFileError(int status, const char* message);
    void OpenStandardLibraries();
    void OpenPackages(const char* kind);
    void ReleaseDebugClient();
    void RemoveAllScriptCmds();
    ScriptCmdRecord* FindScriptCmd(const char* name) const;
    void DeleteScriptCmd(ScriptCmdRecord* record);
    void ForgetCallbackNames();
    // Calls the named function with the arguments `push` leaves on the stack (it returns
    // their count), restoring the stack afterwards; with `result` it reads one boolean.
    template <typename Push> bool CallWithArgs(const char* name, Push push, bool* result = nullptr);
    static void StoreName(char** slot, const char* name);
    static void FreeName(char** slot);
    // Calls by name that need no protected call around them (ScriptCalls.cpp).
    // CallFunction's result (0 or 1), or -1 when the call must take the protected path.
    int CallFunctionDirect(CScriptCall& call, int count, int nameKey);
    bool CallFunctionProtected(CScriptCall& call, int count);
    int FindCallKey(const char* name) const;
    void RememberCallKey(const char* name);
    void ForgetCallKeys();

    bool debugEnabled = false;
    char* engineKind = nullptr;
    lua_State* L = nullptr;
    CList scriptCmds;
    char* uiCmdHandler = nullptr;
    char* quitFunc = nullptr;
    char* keyInputFunc = nullptr;
    char* mouseButtonFunc = nullptr;
    char* mouseMoveFunc = nullptr;
    char* lngChangeFunc = nullptr;
    char* bindKeyFunc = nullptr;
    char* loadingProgressFunc = nullptr;
    char* loadingStatusFunc = nullptr;
    CLuaEnv luaEnv;
    bool commandsRegistered = false;
    bool debugClientBound = false;
    int callDepth = 0;
    std::vector<std::function<void()>> deferred;
    // Names of recent calls by name as registry references to their strings, that of
    // "_TRACEBACK" and that of the direct calls' body; 0 is no reference.
    struct CallKey
    {
        char name[CScriptCall::NAME_SIZE];
        int ref;
    };
    static constexpr int CALL_KEYS = 16;
    CallKey callKeys[CALL_KEYS] = {};
    int callKeyCount = 0;
    int nextCallKey = 0;
    int tracebackKey = 0;
    int directBodyKey = 0;
};

extern CScriptSubsystem* g_ScriptSubsystem;

// The debug client's host callbacks: a break pauses the engine's frame clock.
void ScriptDebugBreakEnter();
void ScriptDebugBreakLeave();
