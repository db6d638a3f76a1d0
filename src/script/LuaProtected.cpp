#include "script/LuaProtected.h"

#include "common/Messages.h"

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>

namespace
{
struct ProtectedWork
{
    void (*function)(lua_State*, void*);
    void* data;
};

// The registry key of the protected body: the address is unique to this program.
char s_bodyKey;

int ProtectedBody(lua_State* L)
{
    ProtectedWork* work = static_cast<ProtectedWork*>(lua_touserdata(L, 1));
    lua_remove(L, 1);
    work->function(L, work->data);
    return 0;
}

int RegisterBody(lua_State* L)
{
    lua_pushlightuserdata(L, &s_bodyKey);
    lua_pushcfunction(L, ProtectedBody);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

void NamedCallBody(lua_State* L, void* data)
{
    const auto& frame = *static_cast<const lua_protected_detail::NamedCallFrame*>(data);
    const LuaNamedCall& call = *frame.call;
    int handler = 0;
    if (call.traceback)
    {
        lua_getglobal(L, "_TRACEBACK");
        if (lua_isfunction(L, 1))
            handler = 1;
    }
    lua_getglobal(L, call.name);
    int count = frame.push(L, frame.context);
    int status = lua_pcall(L, count, call.results, handler);
    if (call.traceback)
        lua_remove(L, 1);
    frame.take(L, status, frame.context);
}
} // namespace

int RunProtectedOver(lua_State* L, int values, void (*function)(lua_State*, void*), void* data)
{
    ProtectedWork work{function, data};
    // Neither a raw read of the registry by a light userdata key nor a light userdata
    // push can raise an error or allocate.
    lua_pushlightuserdata(L, &s_bodyKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_tocfunction(L, -1) != ProtectedBody)
    {
        // The state's first protected call: the body's closure is made once, itself
        // protected; should that fail, its error is this call's.
        lua_pop(L, 1);
        if (int status = lua_cpcall(L, RegisterBody, nullptr))
        {
            lua_insert(L, -(values + 1));
            lua_pop(L, values);
            return status;
        }
        lua_pushlightuserdata(L, &s_bodyKey);
        lua_rawget(L, LUA_REGISTRYINDEX);
    }
    lua_insert(L, -(values + 1));
    lua_pushlightuserdata(L, &work);
    lua_insert(L, -(values + 1));
    // As lua_cpcall: no error handler, the body's values dropped, only the error value
    // left on an error.
    return lua_pcall(L, values + 1, 0, 0);
}

int RunProtected(lua_State* L, void (*function)(lua_State*, void*), void* data)
{
    return RunProtectedOver(L, 0, function, data);
}

int lua_protected_detail::RunNamedCall(lua_State* L, const NamedCallFrame& frame)
{
    return RunProtected(L, NamedCallBody, const_cast<NamedCallFrame*>(&frame));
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
