// Calls of global script functions by name: the general call through CScriptCall, with
// _TRACEBACK as its error handler and a typed result, and the event callbacks that call
// the names scripts registered. Every call leaves the VM's stack as it found it, and
// every call runs inside a CallScope, so a VM restart it causes waits for its return.
#include "script/ScriptSubsystem.h"

#include "common/Messages.h"

#include <lua.hpp>

#include <climits>
#include <cmath>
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

bool CScriptSubsystem::CallFunction(CScriptCall& call)
{
    if (!L || !call.name[0])
        return false;
    CallScope scope(this);
    int top = lua_gettop(L);
    lua_getglobal(L, call.name);
    int count = call.argCount < 0                       ? 0
                : call.argCount > CScriptCall::MAX_ARGS ? CScriptCall::MAX_ARGS
                                                        : call.argCount;
    for (int i = 0; i < count; ++i)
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
        case SCRIPTARG_TEXT:
            lua_pushstring(L, arg.value.text);
            break;
        case SCRIPTARG_BOOL:
            lua_pushboolean(L, arg.value.b);
            break;
        case SCRIPTARG_POINTER:
            lua_pushlightuserdata(L, arg.value.p);
            break;
        default:
            lua_settop(L, top);
            return false;
        }
    }
    // The handler goes below the function and its arguments.
    int handler = top + 1;
    lua_getglobal(L, "_TRACEBACK");
    lua_insert(L, handler);
    int status = FromLuaStatus(lua_pcall(L, count, 1, handler));
    lua_remove(L, handler);
    if (status != SCRIPT_OK)
    {
        const char* text = "";
        GetErrorText(status, &text);
        bool hasValue = lua_gettop(L) > top;
        std::string line = text;
        if (status == SCRIPT_ERRMEM || status == SCRIPT_ERRERR)
            line += hasValue ? "\n\n" : "\n";
        else
        {
            if (hasValue)
            {
                // An error value that is no string still prints safely.
                line += " : ";
                line += lua_isstring(L, -1)
                            ? lua_tostring(L, -1)
                            : std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
            }
            line += "\n";
        }
        OutputPrintfCategory(OUT_BOTH, MSG_SCRIPT, "%s", line.c_str());
        lua_settop(L, top);
        ReportCallError(call.name, status);
        return false;
    }
    bool matched = true;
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
    case SCRIPTARG_TEXT:
        if ((matched = lua_isstring(L, -1) != 0))
            call.SetResultText(lua_tostring(L, -1));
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
    lua_settop(L, top);
    if (!matched)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_SCRIPT, "Wrong return type from function '%s'\n",
                             call.name);
        return false;
    }
    return true;
}

// The function is on the stack below its arguments; the scope is the caller's.
bool CScriptSubsystem::CallRegistered(const char* name, int argCount, int resultCount)
{
    int status = FromLuaStatus(lua_pcall(L, argCount, resultCount, 0));
    if (status == SCRIPT_ERRRUN || status == SCRIPT_ERRMEM || status == SCRIPT_ERRERR)
        ReportCallError(name, status);
    return status == SCRIPT_OK;
}

// The name is copied first: the script may free the registered name while it runs.
template <typename Push>
bool CScriptSubsystem::CallWithArgs(const char* name, Push push, bool* result)
{
    if (!L || !name)
        return false;
    std::string function = name;
    CallScope scope(this);
    int top = lua_gettop(L);
    lua_getglobal(L, function.c_str());
    int count = push();
    bool ok = CallRegistered(function.c_str(), count, result ? 1 : 0);
    if (ok && result)
        *result = lua_toboolean(L, -1) != 0;
    lua_settop(L, top);
    return ok;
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
    int top = lua_gettop(L);
    lua_getglobal(L, name);
    lua_pushnumber(L, number);
    bool ok = lua_pcall(L, 1, 0, 0) == 0;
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
