#include "script/LuaProtected.h"

#include "common/Messages.h"

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>

static int NamedCallBody(lua_State* L)
{
    LuaNamedCall* call = static_cast<LuaNamedCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    int handler = 0;
    if (call->traceback)
    {
        lua_getglobal(L, "_TRACEBACK");
        if (lua_isfunction(L, 1))
            handler = 1;
    }
    lua_getglobal(L, call->name);
    int count = call->push ? call->push(L) : 0;
    int status = lua_pcall(L, count, call->results, handler);
    if (call->traceback)
        lua_remove(L, 1);
    if (call->take)
        call->take(L, status);
    return 0;
}

int RunNamedCall(lua_State* L, LuaNamedCall& call)
{
    // lua_cpcall drops whatever the body left and, on an error, pushes only its value.
    return lua_cpcall(L, NamedCallBody, &call);
}

namespace
{
struct ProtectedWork
{
    void (*function)(lua_State*, void*);
    void* data;
};
} // namespace

static int ProtectedBody(lua_State* L)
{
    ProtectedWork* work = static_cast<ProtectedWork*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    work->function(L, work->data);
    return 0;
}

int RunProtected(lua_State* L, void (*function)(lua_State*, void*), void* data)
{
    ProtectedWork work{function, data};
    return lua_cpcall(L, ProtectedBody, &work);
}

static LuaPanicExit s_panicExit = nullptr;

void SetLuaPanicExit(LuaPanicExit handler)
{
    s_panicExit = handler;
}

static int OnLuaPanic(lua_State* L)
{
    // Only a string is read as it is: converting a number could fail in its turn.
    const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(no message)";
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", message);
    LogPrintf("PANIC: unprotected error in call to Lua API (%s)\n", message);
    // Returning would let Lua end the process at once; the engine's handler shuts down in
    // order instead, so the configuration is saved and the terminal given back.
    if (s_panicExit)
        s_panicExit();
    std::exit(EXIT_FAILURE);
}

void InstallLuaPanicHandler(lua_State* L)
{
    lua_atpanic(L, OnLuaPanic);
}
