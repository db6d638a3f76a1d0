// CDebugClient: the one client object of the debug client library. It ties the host's
// Lua state, the host callbacks, the hook with its run modes and breakpoints, and the
// inspection of stacks and variables to the worker thread (CDebugThread).
//
// Threads: the host's script thread runs the exports, the hook and the output
// forwarders; the worker runs the debugger's messages. The worker calls the Lua API
// only while the script thread is held at a break, under inspectMutex and only while
// `held` is set; the script thread clears `held` under the same mutex before it goes
// on, so it never runs Lua while an inspection is in progress. Every wait of the script
// thread is timed, so that it re-checks that the worker runs and the link is open.
//
// Ownership: the static objects of DebugClient.cpp live from library load to unload;
// the client owns its breakpoint files, the inspector its nodes and references.
#pragma once

#include "debugclient/DebugThread.h"
#include "debugclient/LumoDebugClient.h"
#include "debugclient/WorkerThread.h"
#include "script/LuaEnv.h"

#include <atomic>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

enum RunMode
{
    kModeRun = 0,
    kModeBreakNextLine = 1,
    kModeStop = 2,
    kModeStepInto = 3,
    kModeStepOver = 4,
    kModeStepOut = 5,
    kModeRunTo = 6,
};

enum ConnectionState
{
    kConnectWaiting = -1,
    kConnectPending = 0,
    kConnectAccepted = 1,
    kConnectFailed = 2,
};

// Runs work(state) inside lua_cpcall, so that a Lua error (out of memory, a metamethod
// that raises) comes back here as false, with its message in *error, instead of ending
// the program at Lua's panic or, on the worker, jumping into the error handler of the
// script thread. Inside, stack level n of the state outside is level n + 1 (the protected
// call is a frame of its own): see LevelInside.
template <class Work> bool RunProtected(lua_State* state, Work&& work, std::string* error = nullptr)
{
    using Body = std::remove_reference_t<Work>;
    lua_CFunction call = [](lua_State* L) -> int
    {
        Body* body = static_cast<Body*>(lua_touserdata(L, 1));
        lua_pop(L, 1);
        (*body)(L);
        return 0;
    };
    // The hook stays off meanwhile: the call is the library's own, not the script's, and
    // must neither count as one of the script's calls nor break or stop the script.
    lua_Hook hook = lua_gethook(state);
    int mask = lua_gethookmask(state);
    int count = lua_gethookcount(state);
    if (hook)
        lua_sethook(state, nullptr, 0, 0);
    lua_checkstack(state, 4);
    int status = lua_cpcall(state, call, &work);
    if (hook)
        lua_sethook(state, hook, mask, count);
    if (status == 0)
        return true;
    if (error)
    {
        const char* message = lua_tostring(state, -1);
        *error = message ? message : "(error object is not a string)";
    }
    lua_pop(state, 1);
    return false;
}

// A stack level of the state as seen inside RunProtected; a negative level stays absent.
inline int LevelInside(int level)
{
    return level < 0 ? -1 : level + 1;
}

class CBreakpointFile
{
public:
    virtual ~CBreakpointFile() = default;
    std::string name; // lower-cased and joined with the base directory
    std::vector<int> lines;
};

class CDebugClient
{
public:
    static constexpr size_t kPathSize = 256;
    static constexpr size_t kTextSize = 1024;
    static constexpr size_t kExpressionSize = 256;
    // Slice of every wait of the script thread between its re-checks.
    static constexpr int kWaitSliceMs = 20;

    virtual ~CDebugClient() = default;

    // Script thread: the hook and the break.
    void OnHook(lua_State* state, lua_Debug* ar);
    void SendOutput(const char* text);
    void Teardown();

    // Worker: the debugger's messages.
    void OnStopRequest();
    void SetBaseDirectory(const char* directory);
    void AddBreakpoint(const char* file, int line);
    void RemoveBreakpoint(const char* file, int line);
    void ClearBreakpoints();
    void RunControl(int action, int level, const char* file, int line);
    void BreakpointAnswer(int answer);
    void Locals(int level);
    void LookUp(const char* name, int level);
    void Watch(const char* expression, int level);
    void Evaluate(const char* expression);
    void Globals();
    void SelectTable(int reference);
    void TableMember(int index);
    void SendMemberCount();

    // Joins a chunk or breakpoint file name with the base directory.
    std::string JoinWithBase(const char* file);

    DebugHostCallbacks hostCallbacks = {};
    lua_State* L = nullptr;
    lua_Debug* currentActivation = nullptr;
    std::atomic<int> stopped{0};
    std::atomic<int> callDepth{0};
    std::string baseDirectory;                     // under the library lock
    std::vector<CBreakpointFile*> breakpointFiles; // under the library lock

    std::atomic<int> runMode{kModeRun};
    std::atomic<int> connectionState{kConnectFailed};
    std::atomic<int> breakpointAnswer{0};
    std::string runToFile; // under the library lock
    int runToLine = 0;

private:
    void CallReturn(lua_State* state, bool isCall);
    void LineEvent(lua_State* state, const char* file, int line);
    bool HasBreakpoint(const std::string& joined, int line);
    void Break(lua_State* state, const std::string& joined, int line, bool clearMode);
    void SendStack(lua_State* state);
    void EnterStopped();
    // Waits for resumeEvent; false when it ended because the worker or the link went.
    bool WaitForResume(bool hold);
    void WaitForSent();
    void PostMessage(int command);
    bool CanHold();

    // Worker: clears `held` and lets the script thread go on.
    void Resume();

    // Worker side helpers for inspection (inspectMutex held, `held` set).
    void DeleteLocals();
    void DeleteGlobals();
    void ReadLocals(lua_State* state, int level);
    std::string FindName(lua_State* state, const std::string& name, int level);
    struct Evaluation
    {
        bool ok = false;
        std::string valueText;
        std::string typeText;
        int type = LUA_TNIL;
        int reference = CLuaEnv::kNoReference;
    };
    // Runs "return <expression>" with the locals of the level visible as globals.
    Evaluation EvaluateAt(lua_State* state, int level, const std::string& expression,
                          bool referenceTable);

public:
    // The state held at the break (the hook's own, which differs from L in a coroutine).
    lua_State* breakState = nullptr;
    bool held = false;
    std::mutex inspectMutex;

    int selectedTableId = CLuaEnv::kNoReference;
    CLuaValueNode* watchNode = nullptr;
};

// The library's static objects, in the order of their construction (DebugClient.cpp).
extern CAutoResetEvent g_resumeEvent;
extern CAutoResetEvent g_sentEvent;
extern std::vector<CLuaValueNode*> g_localNodes;
extern std::vector<CLuaValueNode*> g_globalNodes;
extern CLuaEnv g_inspector; // holds the reference ids taken since the last break
extern CDebugThread g_debugThread;
extern CDebugClient g_client;
extern CLibraryLock g_lock;

// Library-wide flags.
extern std::atomic<bool> g_initializeCalled;
extern std::atomic<bool> g_initialised;

// The forwarders installed as globals of the host's state.
int DebugAlertForwarder(lua_State* L);
int DebugErrorMessageForwarder(lua_State* L);
int DebugPrintForwarder(lua_State* L);
