// Calls of global script functions by name with nothing outside a protected call.
//
// Looking a global up may run a script's own code (an __index metamethod on the
// globals table: a strict-globals script raises an error for every missing name), and
// any push may run out of memory. Outside a protected call either error goes to Lua's
// panic function, which ends the program without its shutdown. So the lookup, the
// pushes, the call and the reading of its results all run inside one lua_cpcall.
//
// `push` and `take` run inside that protected call: a Lua error leaves them by a long
// jump, so they keep nothing with a destructor in their own frames while they call Lua
// (what they fill belongs to the caller).
#pragma once

#include <functional>

struct lua_State;

struct LuaNamedCall
{
    const char* name = nullptr;
    // Whether the global _TRACEBACK (when it is a function) handles the call's errors.
    bool traceback = false;
    int results = 0;
    // Pushes the arguments and returns their count (none when empty).
    std::function<int(lua_State*)> push;
    // Sees the call's Lua status with its results, or its error value, as the only
    // values on the stack.
    std::function<void(lua_State*, int status)> take;
};

// Runs the call; the Lua status of what ran around it (0 when the lookup, the pushes and
// `take` raised no error). When it is not 0 the error value is on top of the stack and
// the call itself may not have run. The stack holds nothing else of the call afterwards.
int RunNamedCall(lua_State* L, LuaNamedCall& call);

// Runs `function(L)` inside lua_cpcall; its Lua status, the error value on top when not 0.
int RunProtected(lua_State* L, void (*function)(lua_State*, void*), void* data);

// Installs the panic function: it writes the message to the log and standard error and
// then hands over to the handler the engine installed for that case (its ordered
// shutdown), which must not return; without one the process ends with status 1 as Lua's
// own panic would.
void InstallLuaPanicHandler(lua_State* L);
using LuaPanicExit = void (*)();
void SetLuaPanicExit(LuaPanicExit handler);
