/*
 * Hosts the debug client on a thread with its own Lua state and collects what the client calls
 * back. The callbacks are plain functions without a context argument, so they write to one
 * process-wide record: atomics for the counts, a mutex for the two vectors. That record outlives a
 * session, so a test that checks it has to reset it first. A script thread's results reach the
 * test through atomics and through the join. Before the first test, an environment takes a lock
 * file named after the debugger port.
 */
#include "DebugHostHarness.h"
#include "DebuggerPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
HostRecord g_record;

void NoteThread()
{
    std::lock_guard<std::mutex> guard(g_record.mutex);
    g_record.callbackThreads.push_back(std::this_thread::get_id());
}

void OnHookEvent(lua_State*, lua_Debug*)
{
    ++g_record.hookEvents;
}

void OnStop()
{
    ++g_record.stops;
    NoteThread();
}

void OnBreakEnter()
{
    ++g_record.breakEnters;
    NoteThread();
}

void OnBreakLeave()
{
    ++g_record.breakLeaves;
    NoteThread();
}

void OnOutput(const char* text)
{
    std::lock_guard<std::mutex> guard(g_record.mutex);
    g_record.outputs.push_back(text);
}
} // namespace

HostRecord& Record()
{
    return g_record;
}

void ResetRecord()
{
    g_record.breakEnters = 0;
    g_record.breakLeaves = 0;
    g_record.stops = 0;
    g_record.hookEvents = 0;
    std::lock_guard<std::mutex> guard(g_record.mutex);
    g_record.callbackThreads.clear();
    g_record.outputs.clear();
}

DebugHostCallbacks RecordingCallbacks()
{
    // The order is that of the struct's members. OnStop, OnBreakEnter and OnBreakLeave have the
    // same signature, so a swap would still compile.
    return DebugHostCallbacks{OnHookEvent, OnStop, OnBreakEnter, OnBreakLeave, OnOutput};
}

ScriptThread::ScriptThread(std::function<void(lua_State*)> body, bool registerPrint,
                           lua_Alloc allocator)
{
    thread = std::thread(
        [this, body, registerPrint, allocator]
        {
            lua_State* L = allocator ? lua_newstate(allocator, nullptr) : luaL_newstate();
            luaL_openlibs(L);
            initResult = LumoDebugClient_Initialize(L);
            DebugHostCallbacks callbacks = RecordingCallbacks();
            LumoDebugClient_InitImportAPI(&callbacks);
            if (registerPrint)
                LumoDebugClient_RegisterPrintFunc();
            connectResult = LumoDebugClient_Connect(nullptr, 7550);
            // Runs even after a failed connect, as both results are stored and not checked. An
            // exception leaving body would end the process.
            body(L);
            // The client holds L until its shut-down, so the state is closed after it.
            LumoDebugClient_Disconnect();
            LumoDebugClient_Shutdown();
            lua_close(L);
            finished = true;
        });
    // Kept because get_id() gives an empty id once the thread is joined, and tests compare ids
    // after that.
    id = thread.get_id();
}

ScriptThread::~ScriptThread()
{
    // A test that failed half-way must not leave the thread behind; the client's own
    // waits end once its link is gone, so this join is bounded in practice.
    if (thread.joinable())
        thread.join();
}

bool ScriptThread::Join(int timeoutMs)
{
    if (!thread.joinable())
        return true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // std::thread has no timed join, so the flag is polled. After a time-out the thread stays
    // joinable and a later call can wait again.
    while (!finished && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!finished)
        return false;
    thread.join();
    return true;
}

std::string RunFile(lua_State* L, const std::string& path)
{
    int top = lua_gettop(L);
    std::string error;
    if (luaL_loadfile(L, path.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0)
    {
        const char* text = lua_tostring(L, -1);
        error = text ? text : "error";
    }
    // Drops the error value; its text was copied above, since the pointer is good only while the
    // value is on the stack.
    lua_settop(L, top);
    return error;
}

std::string GlobalText(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    std::string text = lua_isnil(L, -1)                  ? "nil"
                       : lua_type(L, -1) == LUA_TBOOLEAN ? (lua_toboolean(L, -1) ? "true" : "false")
                       : lua_tostring(L, -1)             ? lua_tostring(L, -1)
                                                         : "?";
    lua_pop(L, 1);
    return text;
}

namespace
{
// The tests of this program share the debugger's two ports, and CTest may run them as
// parallel processes: each process holds this lock for its whole run. Runs whose ports
// differ (TNH_TEST_DEBUGGER_PORT) take different locks.
class PortLock : public ::testing::Environment
{
public:
    void SetUp() override
    {
        DebuggerPeer::PointClientAtPorts();
        std::string name = "/tmp/tnh-tests-debugclient-ports-" +
                           std::to_string(DebuggerPeer::DebuggerPort()) + ".lock";
        handle = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(handle, 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        // Non-blocking tries keep the deadline in force; a blocking flock could hang the run.
        // Closing the handle in TearDown releases the lock.
        while (flock(handle, LOCK_EX | LOCK_NB) != 0)
        {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the port lock stays taken";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    void TearDown() override
    {
        if (handle >= 0)
            close(handle);
        handle = -1;
    }

private:
    int handle = -1;
};

::testing::Environment* const g_portLock = ::testing::AddGlobalTestEnvironment(new PortLock);
} // namespace
