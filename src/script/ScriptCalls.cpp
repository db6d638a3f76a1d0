// Calls of global script functions by name: the general call through CScriptCall, with
// _TRACEBACK as its error handler and a typed result, and the event callbacks that call
// the names scripts registered. Every call leaves the VM's stack as it found it, and
// every call runs inside a CallScope, so a VM restart it causes waits for its return.
#include "script/ScriptSubsystem.h"

#include "common/Messages.h"
#include "script/LuaProtected.h"

#include <lua.hpp>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

static CScriptSubsystem::RedrawHandler s_redraw = nullptr;

void CScriptSubsystem::SetRedrawHandler(RedrawHandler handler)
{
    s_redraw = handler;
}

static void Redraw()
{
    if (s_redraw)
        s_redraw();
}

void CScriptSubsystem::RedrawScreen()
{
    Redraw();
}

static void ReportCallError(const char* name, int status)
{
    OutputPrintfCategory(OUT_BOTH, MSG_SCRIPT, "Error calling function '%s'. Err code: %s\n", name,
                         CScriptSubsystem::GetErrorCodeName(status));
}

// A number truncated toward zero into an int; values beyond its range stop at its ends.
static int ToInt(lua_Number n)
{
    if (std::isnan(n))
        return 0;
    if (n >= static_cast<lua_Number>(INT_MAX))
        return INT_MAX;
    if (n <= static_cast<lua_Number>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(n);
}

// The error line of a failed call by name, from its status and error value.
static std::string CallErrorLine(int status, bool hasValue, const std::string& value)
{
    const char* text = "";
    CScriptSubsystem::GetErrorText(status, &text);
    std::string line = text;
    if (status == SCRIPT_ERRMEM || status == SCRIPT_ERRERR)
        return line + (hasValue ? "\n\n" : "\n");
    if (hasValue)
        line += " : " + value;
    return line + "\n";
}

// Outside a protected call only a string is read as it is (a conversion could fail).
static void TakeErrorValueSafely(lua_State* L, std::string* out)
{
    if (lua_type(L, -1) == LUA_TSTRING)
        out->assign(lua_tostring(L, -1));
    else
    {
        out->assign("(error object is a ");
        out->append(luaL_typename(L, -1));
        out->append(" value)");
    }
}

// The value on top as text; an error value that is no string still prints safely.
static void TakeErrorValue(lua_State* L, std::string* out)
{
    if (lua_isstring(L, -1))
        out->assign(lua_tostring(L, -1));
    else
    {
        out->assign("(error object is a ");
        out->append(luaL_typename(L, -1));
        out->append(" value)");
    }
}

// The end of a call through CallFunction: its messages and its result.
static bool ReportCall(const CScriptCall& call, int status, bool hasValue, const std::string& value,
                       bool matched)
{
    if (status != SCRIPT_OK)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_SCRIPT, "%s",
                             CallErrorLine(status, hasValue, value).c_str());
        ReportCallError(call.name, status);
        return false;
    }
    if (!matched)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_SCRIPT, "Wrong return type from function '%s'\n",
                             call.name);
        return false;
    }
    return true;
}

bool CScriptSubsystem::CallFunction(CScriptCall& call)
{
    if (!L || !call.name[0])
        return false;
    int count = call.argCount < 0                       ? 0
                : call.argCount > CScriptCall::MAX_ARGS ? CScriptCall::MAX_ARGS
                                                        : call.argCount;
    for (int i = 0; i < count; ++i)
        if (call.args[i].type < SCRIPTARG_INT || call.args[i].type > SCRIPTARG_POINTER)
            return false;
    CallScope scope(this);
    if (const int key = FindCallKey(call.name))
    {
        const int direct = CallFunctionDirect(call, count, key);
        if (direct >= 0)
            return direct != 0;
    }
    return CallFunctionProtected(call, count);
}

bool CScriptSubsystem::CallFunctionProtected(CScriptCall& call, int count)
{
    int status = SCRIPT_OK;
    bool hasValue = false, matched = true;
    std::string value;
    LuaNamedCall named;
    named.name = call.name;
    named.traceback = true;
    named.results = 1;
    auto push = [&](lua_State* state)
    {
        for (int i = 0; i < count; ++i)
        {
            const CScriptArg& arg = call.args[i];
            switch (arg.type)
            {
            case SCRIPTARG_INT:
                lua_pushnumber(state, arg.value.i);
                break;
            case SCRIPTARG_FLOAT:
                lua_pushnumber(state, arg.value.f);
                break;
            case SCRIPTARG_TEXT:
                lua_pushstring(state, arg.value.text);
                break;
            case SCRIPTARG_BOOL:
                lua_pushboolean(state, arg.value.b);
                break;
            default:
                lua_pushlightuserdata(state, arg.value.p);
                break;
            }
        }
        return count;
    };
    auto take = [&](lua_State* state, int luaStatus)
    {
        status = FromLuaStatus(luaStatus);
        if (status != SCRIPT_OK)
        {
            hasValue = lua_gettop(state) > 0;
            if (hasValue)
                TakeErrorValue(state, &value);
            return;
        }
        switch (call.expectedType)
        {
        case SCRIPTARG_NONE:
            break;
        case SCRIPTARG_INT:
            if ((matched = lua_isnumber(state, -1) != 0))
                call.SetResultInt(ToInt(lua_tonumber(state, -1)));
            break;
        case SCRIPTARG_FLOAT:
            if ((matched = lua_isnumber(state, -1) != 0))
                call.SetResultFloat(static_cast<float>(lua_tonumber(state, -1)));
            break;
        case SCRIPTARG_TEXT:
            if ((matched = lua_isstring(state, -1) != 0))
                call.SetResultText(lua_tostring(state, -1));
            break;
        case SCRIPTARG_BOOL:
            if ((matched = lua_isboolean(state, -1)))
                call.SetResultBool(lua_toboolean(state, -1) != 0);
            break;
        case SCRIPTARG_POINTER:
            if ((matched = lua_isuserdata(state, -1) != 0))
                call.SetResultPointer(lua_touserdata(state, -1));
            break;
        default:
            matched = false;
            break;
        }
    };
    int top = lua_gettop(L);
    if (RunNamedCall(L, named, push, take) != 0)
    {
        // The lookup itself failed (a metamethod's error, or no memory left).
        status = SCRIPT_ERRRUN;
        hasValue = lua_gettop(L) > top;
        if (hasValue)
            TakeErrorValueSafely(L, &value);
    }
    lua_settop(L, top);
    if (status == SCRIPT_OK)
        RememberCallKey(call.name);
    return ReportCall(call, status, hasValue, value, matched);
}

// ---- Calls by name without a lookup of their own ------------------------------------
//
// The protected call around a call by name exists for what may raise outside the call
// itself: the lookup (a metamethod of the globals table, or the name's new string) and
// the pushes and reads (memory, and the collector's finalizers that an allocation may
// run). Where none of that can happen one pcall serves, with _TRACEBACK as its handler:
// the globals table has no metatable, the name and "_TRACEBACK" are strings the registry
// holds (so the raw lookups make none), every argument is a number, a boolean or a
// pointer, and the result is read without a conversion (no text). Its body is a C
// function as the protected path's is, so that a traceback reads the same on both
// paths. Any other call takes the protected path, which keeps the name of each call that
// succeeded for the next.

namespace
{
struct DirectCall
{
    CScriptCall* call;
    int count;
    int nameKey;
    bool matched;
};

int DirectCallBody(lua_State* L)
{
    DirectCall& direct = *static_cast<DirectCall*>(lua_touserdata(L, 1));
    CScriptCall& call = *direct.call;
    lua_rawgeti(L, LUA_REGISTRYINDEX, direct.nameKey);
    lua_rawget(L, LUA_GLOBALSINDEX);
    for (int i = 0; i < direct.count; ++i)
    {
        const CScriptArg& arg = call.args[i];
        switch (arg.type)
        {
        case SCRIPTARG_INT:
            lua_pushnumber(L, arg.value.i);
            break;
        case SCRIPTARG_FLOAT:
            lua_pushnumber(L, arg.value.f);
            break;
        case SCRIPTARG_BOOL:
            lua_pushboolean(L, arg.value.b);
            break;
        default:
            lua_pushlightuserdata(L, arg.value.p);
            break;
        }
    }
    lua_call(L, direct.count, 1);
    bool& matched = direct.matched;
    switch (call.expectedType)
    {
    case SCRIPTARG_NONE:
        break;
    case SCRIPTARG_INT:
        if ((matched = lua_isnumber(L, -1) != 0))
            call.SetResultInt(ToInt(lua_tonumber(L, -1)));
        break;
    case SCRIPTARG_FLOAT:
        if ((matched = lua_isnumber(L, -1) != 0))
            call.SetResultFloat(static_cast<float>(lua_tonumber(L, -1)));
        break;
    case SCRIPTARG_BOOL:
        if ((matched = lua_isboolean(L, -1)))
            call.SetResultBool(lua_toboolean(L, -1) != 0);
        break;
    case SCRIPTARG_POINTER:
        if ((matched = lua_isuserdata(L, -1) != 0))
            call.SetResultPointer(lua_touserdata(L, -1));
        break;
    default:
        matched = false;
        break;
    }
    return 0;
}

struct KeyWork
{
    const char* name;
    int forget; // a reference to release first; 0 for none
    int ref;
};

void MakeKey(lua_State* L, void* data)
{
    KeyWork& work = *static_cast<KeyWork*>(data);
    if (work.forget)
        luaL_unref(L, LUA_REGISTRYINDEX, work.forget);
    if (work.name)
        lua_pushstring(L, work.name);
    else
        lua_pushcfunction(L, DirectCallBody);
    work.ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

// A registry reference to the name's string (null: to the direct call's body); 0 when
// it cannot be made.
int MakeKey(lua_State* L, const char* name, int forget)
{
    KeyWork work{name, forget, 0};
    if (RunProtected(L, MakeKey, &work) != 0)
    {
        lua_pop(L, 1);
        return 0;
    }
    return work.ref;
}
} // namespace

int CScriptSubsystem::FindCallKey(const char* name) const
{
    if (!tracebackKey)
        return 0;
    for (int i = 0; i < callKeyCount; ++i)
        if (callKeys[i].name[0] == name[0] && std::strcmp(callKeys[i].name, name) == 0)
            return callKeys[i].ref;
    return 0;
}

void CScriptSubsystem::RememberCallKey(const char* name)
{
    if (!directBodyKey)
        directBodyKey = MakeKey(L, nullptr, 0);
    if (!tracebackKey)
        tracebackKey = MakeKey(L, "_TRACEBACK", 0);
    if (!directBodyKey || !tracebackKey || std::strlen(name) >= sizeof(callKeys[0].name) ||
        FindCallKey(name))
        return;
    // A full table gives up its oldest entry.
    CallKey& slot = callKeys[callKeyCount < CALL_KEYS ? callKeyCount : nextCallKey];
    const int ref = MakeKey(L, name, callKeyCount < CALL_KEYS ? 0 : slot.ref);
    if (callKeyCount == CALL_KEYS)
    {
        slot.ref = 0;
        slot.name[0] = 0;
        nextCallKey = (nextCallKey + 1) % CALL_KEYS;
    }
    else if (ref)
        ++callKeyCount;
    if (!ref)
        return;
    std::strcpy(slot.name, name);
    slot.ref = ref;
}

void CScriptSubsystem::ForgetCallKeys()
{
    callKeyCount = 0;
    nextCallKey = 0;
    tracebackKey = 0;
    directBodyKey = 0;
}

int CScriptSubsystem::CallFunctionDirect(CScriptCall& call, int count, int nameKey)
{
    if (call.expectedType == SCRIPTARG_TEXT)
        return -1;
    for (int i = 0; i < count; ++i)
        if (call.args[i].type == SCRIPTARG_TEXT)
            return -1;
    if (lua_getmetatable(L, LUA_GLOBALSINDEX))
    {
        lua_pop(L, 1);
        return -1;
    }
    // Raw reads of the registry and of a table without a metatable, and pushes of
    // numbers, booleans and pointers, neither raise nor allocate.
    const int top = lua_gettop(L);
    // _TRACEBACK below the body: the handler of the call's errors, as on the other path.
    lua_rawgeti(L, LUA_REGISTRYINDEX, tracebackKey);
    lua_rawget(L, LUA_GLOBALSINDEX);
    const int handler = lua_isfunction(L, top + 1) ? top + 1 : 0;
    lua_rawgeti(L, LUA_REGISTRYINDEX, directBodyKey);
    if (lua_tocfunction(L, top + 2) != DirectCallBody)
    {
        lua_settop(L, top);
        return -1;
    }
    DirectCall direct{&call, count, nameKey, true};
    lua_pushlightuserdata(L, &direct);
    int status = FromLuaStatus(lua_pcall(L, 1, 0, handler));
    if (status == SCRIPT_OK)
    {
        lua_settop(L, top);
        return ReportCall(call, status, false, std::string(), direct.matched);
    }
    // Reading the error value may convert it: that runs protected.
    std::string value;
    const bool hasValue = lua_gettop(L) > top + 1;
    if (hasValue && RunProtectedOver(
                        L, 1,
                        [](lua_State* state, void* out)
                        { TakeErrorValue(state, static_cast<std::string*>(out)); },
                        &value) != 0)
    {
        status = SCRIPT_ERRRUN;
        TakeErrorValueSafely(L, &value);
    }
    lua_settop(L, top);
    return ReportCall(call, status, hasValue, value, true);
}

namespace
{
// A copy of a name the call may free meanwhile; a name of the usual length stays on the
// stack, so that an event callback allocates nothing.
class NameCopy
{
public:
    explicit NameCopy(const char* name)
    {
        const size_t length = std::strlen(name);
        if (length < sizeof(local))
        {
            std::memcpy(local, name, length + 1);
            text = local;
        }
        else
        {
            heap = name;
            text = heap.c_str();
        }
    }
    NameCopy(const NameCopy&) = delete;
    NameCopy& operator=(const NameCopy&) = delete;
    const char* c_str() const { return text; }

private:
    char local[128];
    std::string heap;
    const char* text;
};
} // namespace

// The name is copied first: the script may free the registered name while it runs.
template <typename Push>
bool CScriptSubsystem::CallWithArgs(const char* name, Push push, bool* result)
{
    if (!L || !name)
        return false;
    NameCopy function(name);
    CallScope scope(this);
    int status = SCRIPT_OK;
    LuaNamedCall named;
    named.name = function.c_str();
    named.results = result ? 1 : 0;
    auto take = [&](lua_State* state, int luaStatus)
    {
        status = FromLuaStatus(luaStatus);
        if (status == SCRIPT_OK && result)
            *result = lua_toboolean(state, -1) != 0;
    };
    int top = lua_gettop(L);
    if (RunNamedCall(
            L, named, [&](lua_State*) { return push(); }, take) != 0)
        status = SCRIPT_ERRRUN;
    lua_settop(L, top);
    if (status == SCRIPT_ERRRUN || status == SCRIPT_ERRMEM || status == SCRIPT_ERRERR)
        ReportCallError(function.c_str(), status);
    return status == SCRIPT_OK;
}

void CScriptSubsystem::CallFunctionWithText(const char* name, const char* text)
{
    if (!text)
        return;
    CallWithArgs(name,
                 [&]
                 {
                     lua_pushstring(L, text);
                     return 1;
                 });
}

bool CScriptSubsystem::CallFunctionWithNumber(const char* name, float number)
{
    if (!L || !name)
        return false;
    CallScope scope(this);
    bool ok = false;
    LuaNamedCall named;
    named.name = name;
    auto push = [&](lua_State* state)
    {
        lua_pushnumber(state, number);
        return 1;
    };
    auto take = [&](lua_State*, int luaStatus) { ok = luaStatus == 0; };
    int top = lua_gettop(L);
    if (RunNamedCall(L, named, push, take) != 0)
        ok = false;
    lua_settop(L, top);
    return ok;
}

void CScriptSubsystem::CallKeyInputFunc(const SDL_KeyboardEvent& event)
{
    CallWithArgs(keyInputFunc,
                 [&]
                 {
                     lua_pushnumber(L, event.keysym.sym);
                     lua_pushnumber(L, event.state);
                     return 2;
                 });
}

void CScriptSubsystem::CallMouseButtonFunc(const SDL_MouseButtonEvent& event)
{
    CallWithArgs(mouseButtonFunc,
                 [&]
                 {
                     lua_pushnumber(L, event.button);
                     lua_pushnumber(L, event.state);
                     lua_pushnumber(L, event.x);
                     lua_pushnumber(L, event.y);
                     return 4;
                 });
}

void CScriptSubsystem::CallBindKeyFunc(const SDL_KeyboardEvent& event)
{
    CallWithArgs(bindKeyFunc,
                 [&]
                 {
                     lua_pushnumber(L, event.keysym.sym);
                     return 1;
                 });
}

void CScriptSubsystem::CallBindKeyFuncForMouse(const SDL_MouseButtonEvent& event)
{
    CallWithArgs(bindKeyFunc,
                 [&]
                 {
                     lua_pushnumber(L, event.button);
                     return 1;
                 });
}

void CScriptSubsystem::CallLoadingProgressFunc(const char* text)
{
    if (!L || !loadingProgressFunc || !text)
        return;
    CallWithArgs(loadingProgressFunc,
                 [&]
                 {
                     lua_pushstring(L, text);
                     lua_pushnumber(L, loadingStep);
                     lua_pushnumber(L, loadingStepTotal);
                     return 3;
                 });
    // The loading screen advances even when the function failed.
    Redraw();
}

void CScriptSubsystem::CallLoadingStatusFunc(const char* text)
{
    if (!text)
        return;
    bool redraw = false;
    CallWithArgs(
        loadingStatusFunc,
        [&]
        {
            lua_pushstring(L, text);
            return 1;
        },
        &redraw);
    if (redraw)
        Redraw();
}

void CScriptSubsystem::CallUICmdHandler(int commandId, const char* windowName, void* data)
{
    CallWithArgs(uiCmdHandler,
                 [&]
                 {
                     lua_pushnumber(L, commandId);
                     lua_pushstring(L, windowName ? windowName : "");
                     lua_pushlightuserdata(L, data);
                     return 3;
                 });
}
