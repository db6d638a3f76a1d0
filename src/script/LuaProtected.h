// Calls of global script functions by name with nothing outside a protected call.
//
// Looking a global up may run a script's own code (an __index metamethod on the
// globals table: a strict-globals script raises an error for every missing name), and
// any push may run out of memory. Outside a protected call either error goes to Lua's
// panic function, which ends the program without its shutdown. So the lookup, the
// pushes, the call and the reading of its results all run inside one protected call.
//
// A protected call allocates nothing: a C function, registered in the state's registry
// at its first use, serves every call as the protected body, and what it runs is
// reached through a light userdata pointing at a record on the caller's stack (lua_cpcall
// would make a new closure for every call, and a std::function may take the heap).
//
// `push` and `take` run inside that protected call: a Lua error leaves them by a long
// jump, so they keep nothing with a destructor in their own frames while they call Lua
// (what they fill belongs to the caller).
#pragma once

#include <type_traits>

struct lua_State;

struct LuaNamedCall
{
    const char* name = nullptr;
    // Whether the global _TRACEBACK (when it is a function) handles the call's errors.
    bool traceback = false;
    int results = 0;
};

// The arguments of a call that has none, and a call whose results nobody reads.
struct LuaNoArguments
{
    int operator()(lua_State*) const { return 0; }
};
struct LuaIgnoreResults
{
    void operator()(lua_State*, int) const {}
};

// Runs `function(L, data)` protected, with the stack empty; its Lua status, the error
// value on top when not 0. The stack holds nothing else of the call afterwards.
int RunProtected(lua_State* L, void (*function)(lua_State*, void*), void* data);
// The same with the top `values` values of the stack (taken off it) as the only ones on
// the stack `function` sees.
int RunProtectedOver(lua_State* L, int values, void (*function)(lua_State*, void*), void* data);

namespace lua_protected_detail
{
struct NamedCallFrame
{
    const LuaNamedCall* call;
    int (*push)(lua_State*, void* context);
    void (*take)(lua_State*, int status, void* context);
    void* context;
};
int RunNamedCall(lua_State* L, const NamedCallFrame& frame);
} // namespace lua_protected_detail

// Runs the call: `push(L)` pushes the arguments and returns their count; `take(L, status)`
// sees the call's Lua status with its results, or its error value, as the only values on
// the stack. Returns the Lua status of what ran around it (0 when the lookup, the pushes
// and `take` raised no error). When it is not 0 the error value is on top of the stack
// and the call itself may not have run. The stack holds nothing else of the call
// afterwards.
template <typename Push, typename Take>
int RunNamedCall(lua_State* L, const LuaNamedCall& call, Push&& push, Take&& take)
{
    using PushType = std::remove_reference_t<Push>;
    using TakeType = std::remove_reference_t<Take>;
    struct Context
    {
        PushType* push;
        TakeType* take;
    } context{&push, &take};
    lua_protected_detail::NamedCallFrame frame{
        &call, [](lua_State* state, void* c) { return (*static_cast<Context*>(c)->push)(state); },
        [](lua_State* state, int status, void* c)
        { (*static_cast<Context*>(c)->take)(state, status); },
        &context};
    return lua_protected_detail::RunNamedCall(L, frame);
}

// Installs the panic function: it writes the message to the log and standard error and
// then hands over to the handler the engine installed for that case (its ordered
// shutdown), which must not return; without one the process ends with status 1 as Lua's
// own panic would.
void InstallLuaPanicHandler(lua_State* L);
using LuaPanicExit = void (*)();
void SetLuaPanicExit(LuaPanicExit handler);
