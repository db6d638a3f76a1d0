// The host side of the debug client tests: a script thread that starts a Lua 5.1 state,
// binds the debug client to it as the script host does (initialise, callbacks, connect),
// runs a body, then disconnects, shuts the client down and closes the state. The host
// callbacks record how often and on which thread they ran.
#pragma once

#include "debugclient/LumoDebugClient.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HostRecord
{
    std::atomic<int> breakEnters{0};
    std::atomic<int> breakLeaves{0};
    std::atomic<int> stops{0};
    std::atomic<int> hookEvents{0};
    std::mutex mutex;
    std::vector<std::thread::id> callbackThreads;
    std::vector<std::string> outputs;
};

// The one record the plain-function callbacks write to.
HostRecord& Record();
void ResetRecord();
DebugHostCallbacks RecordingCallbacks();

class ScriptThread
{
public:
    // body runs on the script thread after a connect that returned connectResult; the
    // state uses the allocator given, or the standard one.
    explicit ScriptThread(std::function<void(lua_State*)> body, bool registerPrint = false,
                          lua_Alloc allocator = nullptr);
    ~ScriptThread();
    // Waits for the thread's end; false when it still runs after the time.
    bool Join(int timeoutMs);
    std::thread::id Id() const { return id; }

    std::atomic<int> initResult{-1};
    std::atomic<int> connectResult{-1};

private:
    std::thread thread;
    std::thread::id id;
    std::atomic<bool> finished{false};
};

// Loads and runs a script file; an error text, or "" when it ran.
std::string RunFile(lua_State* L, const std::string& path);
// A global's value as a string ("nil" for nil).
std::string GlobalText(lua_State* L, const char* name);
