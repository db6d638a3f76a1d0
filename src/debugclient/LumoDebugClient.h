// The script debug client's exported interface: six plain C functions of
// libLumoDebugClient50.so, of which the script host imports five (never
// LumoDebugClient_RegisterPrintFunc). The host keeps ownership of the Lua state;
// the library owns its worker thread, socket and buffers and frees them at shut-down.
// Every export is called on the host's script thread, and the host callbacks are
// called on that thread too (from inside the Lua hook while a script runs).
#pragma once

#include <lua.hpp>

#if defined(__GNUC__)
#define LUMO_DEBUG_EXPORT __attribute__((visibility("default")))
#else
#define LUMO_DEBUG_EXPORT
#endif

extern "C"
{
    // The host's callbacks, in this order; any may be null. The table is copied, so the
    // host may build it on the stack.
    struct DebugHostCallbacks
    {
        void (*OnHookEvent)(lua_State* L, lua_Debug* ar); // after every handled hook event
        void (*OnStop)();                                 // once, when the debugger stops
        void (*OnBreakEnter)();                           // the script is about to be held
        void (*OnBreakLeave)();                           // the script is released
        void (*OnOutput)(const char* text);               // after output was forwarded
    };

    // Results of LumoDebugClient_Initialize and LumoDebugClient_Connect.
    enum
    {
        LUMO_DEBUG_OK = 0,
        LUMO_DEBUG_NO_ROOT_NODE = 1,
        LUMO_DEBUG_NO_WORKER = 2,
        LUMO_DEBUG_NOT_INITIALISED = 3,
        LUMO_DEBUG_NO_STATE = 4,
        LUMO_DEBUG_CONNECT_FAILED = 5,
    };

    LUMO_DEBUG_EXPORT int LumoDebugClient_Initialize(lua_State* L);
    LUMO_DEBUG_EXPORT void LumoDebugClient_InitImportAPI(const DebugHostCallbacks* callbacks);
    LUMO_DEBUG_EXPORT void LumoDebugClient_RegisterPrintFunc();
    LUMO_DEBUG_EXPORT int LumoDebugClient_Connect(const char* host, int port);
    LUMO_DEBUG_EXPORT void LumoDebugClient_Disconnect();
    LUMO_DEBUG_EXPORT void LumoDebugClient_Shutdown();
}
