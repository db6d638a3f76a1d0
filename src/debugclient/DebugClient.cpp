// The exports of the debug client library and its static objects.
//
// The static objects are defined here, in one file, so that they are constructed in
// this order at load and destroyed in the reverse order at unload: the two events, the
// local and global node lists, the inspector (with the reference ids taken since the
// last break), the worker thread, the client, and last the lock.
#include "debugclient/DebugClient.h"
#include "debugclient/DebugClientTesting.h"

#include <chrono>
#include <exception>
#include <thread>

CAutoResetEvent g_resumeEvent;
CAutoResetEvent g_sentEvent;
std::vector<CLuaValueNode*> g_localNodes;
std::vector<CLuaValueNode*> g_globalNodes;
CLuaEnv g_inspector("lumoReferences");
CDebugThread g_debugThread(g_lock);
CDebugClient g_client;
CLibraryLock g_lock;

std::atomic<bool> g_initializeCalled{false};
std::atomic<bool> g_initialised{false};

namespace
{
// Below-normal priority for the worker.
constexpr int kWorkerNice = 5;
// Connect gives up once more than this many whole seconds passed without an answer.
constexpr int kConnectTimeoutSeconds = 3;
constexpr int kConnectPollMs = 1;

void DebugHook(lua_State* L, lua_Debug* ar)
{
    g_client.OnHook(L, ar);
}

// The host calls the exports outside any protected call, so the Lua work they do runs
// protected. A global is set as a script's assignment would be; when that raises (a
// metatable on the globals that refuses new names), the function is stored raw instead.
void SetGlobalFunction(lua_State* L, const char* name, lua_CFunction function)
{
    auto set = [&](lua_State* state, bool raw)
    {
        lua_pushstring(state, name);
        lua_pushcfunction(state, function);
        if (raw)
            lua_rawset(state, LUA_GLOBALSINDEX);
        else
            lua_settable(state, LUA_GLOBALSINDEX);
    };
    if (!RunProtected(L, [&](lua_State* state) { set(state, false); }))
        RunProtected(L, [&](lua_State* state) { set(state, true); });
}
} // namespace

extern "C" int LumoDebugClient_Initialize(lua_State* L)
{
    g_initializeCalled = true;
    if (!L)
        return LUMO_DEBUG_NO_STATE;
    try
    {
        g_debugThread.Start();
    }
    catch (const std::exception&)
    {
        return LUMO_DEBUG_NO_WORKER;
    }
    g_debugThread.SetPriority(kWorkerNice);

    g_client.L = L;
    lua_sethook(L, DebugHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE, 0);
    // Binding the inspector creates the references table and the "TableMembers" root.
    bool rootMade = false;
    RunProtected(L, [&](lua_State* state) { rootMade = g_inspector.Bind(state); });
    g_client.callDepth = 0;
    g_client.stopped = 0;
    if (!rootMade)
        return LUMO_DEBUG_NO_ROOT_NODE;

    SetGlobalFunction(L, "_ALERT", DebugAlertForwarder);
    SetGlobalFunction(L, "_ERRORMESSAGE", DebugErrorMessageForwarder);
    g_initialised = true;
    return LUMO_DEBUG_OK;
}

extern "C" void LumoDebugClient_InitImportAPI(const DebugHostCallbacks* callbacks)
{
    if (!callbacks)
        return;
    g_client.hostCallbacks.OnHookEvent = callbacks->OnHookEvent;
    g_client.hostCallbacks.OnStop = callbacks->OnStop;
    g_client.hostCallbacks.OnBreakEnter = callbacks->OnBreakEnter;
    g_client.hostCallbacks.OnBreakLeave = callbacks->OnBreakLeave;
    g_client.hostCallbacks.OnOutput = callbacks->OnOutput;
}

extern "C" void LumoDebugClient_RegisterPrintFunc()
{
    if (!g_client.L)
        return;
    SetGlobalFunction(g_client.L, "print", DebugPrintForwarder);
}

extern "C" int LumoDebugClient_Connect(const char* host, int port)
{
    // The arguments are not used: the debugger is always on this machine at its port.
    if (!g_initialised)
        return LUMO_DEBUG_NOT_INITIALISED;
    g_client.connectionState = kConnectWaiting;
    try
    {
        g_debugThread.Post(CDebugThread::kCmdConnect);
    }
    catch (const std::exception&)
    {
        return LUMO_DEBUG_CONNECT_FAILED;
    }
    auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        switch (g_client.connectionState.load())
        {
        case kConnectAccepted:
            return LUMO_DEBUG_OK;
        case kConnectFailed:
            return LUMO_DEBUG_CONNECT_FAILED;
        case kConnectPending:
            // No time limit while the debugger says it needs time, but a worker that
            // ended or a link that closed can never bring the answer.
            if (!g_debugThread.IsRunning() || !g_debugThread.IsLinkOpen())
                return LUMO_DEBUG_CONNECT_FAILED;
            break;
        default:
        {
            auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::steady_clock::now() - start);
            if (elapsed.count() > kConnectTimeoutSeconds)
                return LUMO_DEBUG_CONNECT_FAILED;
            break;
        }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kConnectPollMs));
    }
}

extern "C" void LumoDebugClient_Disconnect()
{
    try
    {
        g_debugThread.Post(CDebugThread::kCmdDisconnect);
    }
    catch (const std::exception&)
    {
    }
}

extern "C" void LumoDebugClient_Shutdown()
{
    if (!g_initialised)
        return;
    try
    {
        g_debugThread.Post(CDebugThread::kCmdDisconnect);
    }
    catch (const std::exception&)
    {
    }
    g_client.Teardown();
    try
    {
        g_debugThread.Stop(-1, nullptr);
    }
    catch (const std::exception&)
    {
    }
    g_initialised = false;
}

extern "C" void LumoDebugClientTest_SetPorts(int debuggerPort, int clientPort)
{
    if (debuggerPort > 0 && debuggerPort < 65536 && clientPort > 0 && clientPort < 65536)
        g_debugThread.SetPorts(debuggerPort, clientPort);
}

extern "C" void LumoDebugClientTest_GetDropCounts(LumoDebugDropCounts* counts)
{
    if (!counts)
        return;
    counts->foreign = g_debugThread.DroppedForeign();
    counts->oversize = g_debugThread.DroppedOversize();
    counts->unknownCode = g_debugThread.UnknownCodes();
}
