// The VM's life cycle and the script file loader.
//
// Lua 5.1 numbers its statuses differently from the texts the engine reports (5.1 has a
// yield status and puts the file error last), so every status from the VM is mapped by
// meaning to SCRIPT_ERR* before it is shown. Script files are read through the engine's
// file layer (engine paths, case-insensitive resolution) and loaded from memory; the
// loader tells source from a precompiled chunk by its content.
#include "script/ScriptSubsystem.h"

#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/File.h"
#include "common/Messages.h"
#include "common/VarSystem.h"
#include "script/LuaProtected.h"

#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

CScriptSubsystem* g_ScriptSubsystem = nullptr;

static ScriptPackageOpen s_packageOpeners[SCRIPT_PACKAGE_COUNT] = {};

void CScriptSubsystem::SetPackageOpeners(const ScriptPackageOpen (&openers)[SCRIPT_PACKAGE_COUNT])
{
    for (int i = 0; i < SCRIPT_PACKAGE_COUNT; ++i)
        s_packageOpeners[i] = openers[i];
}

int CScriptSubsystem::FromLuaStatus(int luaStatus)
{
    switch (luaStatus)
    {
    case 0:
        return SCRIPT_OK;
    case LUA_ERRRUN:
        return SCRIPT_ERRRUN;
    case LUA_ERRFILE:
        return SCRIPT_ERRFILE;
    case LUA_ERRSYNTAX:
        return SCRIPT_ERRSYNTAX;
    case LUA_ERRMEM:
        return SCRIPT_ERRMEM;
    case LUA_ERRERR:
        return SCRIPT_ERRERR;
    default:
        return -1;
    }
}

static char* CopyText(const char* text)
{
    size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

CScriptSubsystem::CScriptSubsystem() : luaEnv(REGISTRY_NAME) {}

CScriptSubsystem::~CScriptSubsystem()
{
    ShutdownVM();
    RemoveAllScriptCmds();
    ForgetCallbackNames();
    delete[] engineKind;
}

void CScriptSubsystem::RunDeferred()
{
    // An action may itself run scripts and defer more; take the list first.
    std::vector<std::function<void()>> actions;
    actions.swap(deferred);
    for (auto& action : actions)
        action();
}

void CScriptSubsystem::RunWhenIdle(std::function<void()> action)
{
    if (callDepth > 0)
        deferred.push_back(std::move(action));
    else
        action();
}

bool CScriptSubsystem::GetErrorText(int status, const char** text)
{
    static const char* const texts[] = {
        "",
        "Error while running chunk",
        "Error occurred while opening file",
        "Syntax error during pre-compilation",
        "Memory allocation error",
        "Generic error or an error occurred while running the error handler",
    };
    if (status == SCRIPT_OK)
        return true;
    if (text)
        *text = status > 0 && status <= SCRIPT_ERRERR ? texts[status] : "Unknown error";
    return false;
}

const char* CScriptSubsystem::GetErrorCodeName(int status)
{
    switch (status)
    {
    case SCRIPT_ERRRUN:
        return "LUA_ERRRUN";
    case SCRIPT_ERRFILE:
        return "LUA_ERRFILE";
    case SCRIPT_ERRSYNTAX:
        return "LUA_ERRSYNTAX";
    case SCRIPT_ERRMEM:
        return "LUA_ERRMEM";
    case SCRIPT_ERRERR:
        return "LUA_ERRERR";
    default:
        return "LUA_ERRRUN";
    }
}

bool CScriptSubsystem::InitVM(const char* kind)
{
    if (!kind)
        return false;
    if (callDepth > 0)
    {
        // Never close the state under the script that asked.
        std::string copy = kind;
        RunWhenIdle([this, copy] { InitVM(copy.c_str()); });
        return true;
    }
    ShutdownVM();
    const ScriptPackage* packages = ScriptPackagesForKind(kind);
    if (!packages)
        return false;
    delete[] engineKind;
    engineKind = CopyText(kind);
    OutputPrintf(OUT_BOTH, "Initializing LuaVM\n");
    L = luaL_newstate();
    if (!L)
    {
        LogPrintf("ScriptSubsystem: lua init failed.\n");
        return false;
    }
    InstallLuaPanicHandler(L);
    OpenStandardLibraries();
    BindDebugClient();
    for (const ScriptPackage* p = packages; *p != SCRIPT_PACKAGE_COUNT; ++p)
    {
        OutputPrintf(OUT_BOTH, "...loading %s package\n", ScriptPackageName(*p));
        if (!s_packageOpeners[*p])
            continue;
        // An opener's registrations run protected: an error (no memory left) fails that
        // package with a message instead of reaching Lua's panic.
        ScriptPackageOpen open = s_packageOpeners[*p];
        if (RunProtected(
                L,
                [](lua_State* state, void* data)
                { (*static_cast<ScriptPackageOpen*>(data))(state); },
                &open) != 0)
        {
            OutputPrintfCategory(OUT_BOTH, MSG_SCRIPT, "Failed to load the %s package\n",
                                 ScriptPackageName(*p));
            lua_pop(L, 1);
        }
    }
    luaEnv.Bind(L);
    return true;
}

void CScriptSubsystem::OpenStandardLibraries()
{
    // 5.1 wants each opener called as a Lua function. 5.0's base also held `require`,
    // which is the package library's now, and its io library opened os.
    static const lua_CFunction openers[] = {luaopen_base,  luaopen_package, luaopen_io,
                                            luaopen_os,    luaopen_string,  luaopen_math,
                                            luaopen_debug, luaopen_table};
    for (lua_CFunction open : openers)
    {
        if (lua_cpcall(L, open, nullptr) != 0)
            lua_pop(L, 1);
    }
    // The error handler of calls by name: 5.0's debug library defined it.
    RunProtected(
        L,
        [](lua_State* state, void*)
        {
            lua_getglobal(state, "debug");
            lua_getfield(state, -1, "traceback");
            lua_setglobal(state, "_TRACEBACK");
        },
        nullptr);
    lua_settop(L, 0);
}

void CScriptSubsystem::ShutdownVM()
{
    if (!L)
        return;
    if (callDepth > 0)
    {
        RunWhenIdle([this] { ShutdownVM(); });
        return;
    }
    OutputPrintf(OUT_BOTH, "Shutting down LuaVM\n");
    luaEnv.Release();
    if (quitFunc)
    {
        // Whatever the quit function asks of the VM dies with it.
        int top = lua_gettop(L);
        std::string name = quitFunc;
        int status = SCRIPT_OK;
        LuaNamedCall named;
        named.name = name.c_str();
        auto take = [&](lua_State*, int luaStatus) { status = FromLuaStatus(luaStatus); };
        ++callDepth;
        if (RunNamedCall(L, named, LuaNoArguments(), take) != 0)
            status = SCRIPT_ERRRUN;
        --callDepth;
        deferred.clear();
        if (status == SCRIPT_ERRRUN || status == SCRIPT_ERRMEM || status == SCRIPT_ERRERR)
            OutputPrintfCategory(OUT_BOTH, MSG_SCRIPT,
                                 "Error calling function '%s'. Err code: %s\n", name.c_str(),
                                 GetErrorCodeName(status));
        lua_settop(L, top);
    }
    RemoveAllScriptCmds();
    ForgetCallbackNames();
    ForgetCallKeys();
    if (debugEnabled)
        ReleaseDebugClient();
    lua_close(L);
    L = nullptr;
    delete[] engineKind;
    engineKind = nullptr;
}

void CScriptSubsystem::RestartVM(Params* params)
{
    if (params && params->GetCount() > 1)
    {
        ConsolePrintf("usage: restartvm\n");
        return;
    }
    if (!engineKind)
        return;
    if (callDepth > 0)
    {
        RunWhenIdle([this] { RestartVM(nullptr); });
        return;
    }
    OutputPrintf(OUT_BOTH, "Restarting LuaVM\n");
    std::string kind = engineKind;
    if (!InitVM(kind.c_str()) && g_CmdBuffer)
    {
        g_CmdBuffer->AddText("exit");
        g_CmdBuffer->Execute();
    }
}

void CScriptSubsystem::CollectGarbage()
{
    if (L)
        lua_gc(L, LUA_GCCOLLECT, 0);
}

int CScriptSubsystem::GetMemoryUsedKB()
{
    return L ? lua_gc(L, LUA_GCCOUNT, 0) : 0;
}

bool CScriptSubsystem::ExecScript(const char* directory, const char* name)
{
    static const char* const extensions[] = {".ols", ".olb", ".lua", nullptr};
    return RunFile(directory, name, "scriptsdir", extensions, "loading script: %s\n");
}

bool CScriptSubsystem::ExecShaderScript(const char* directory, const char* name)
{
    static const char* const extensions[] = {".sha", ".lua", nullptr};
    return RunFile(directory, name, "shadersdir", extensions, "loading shader: %s\n");
}

// A name from a map, a file or a script may name a sub-folder, never leave its folder.
static bool StaysInsideFolder(const char* name)
{
    if (name[0] == '\\' || name[0] == '/' || (name[0] && name[1] == ':'))
        return false;
    const char* start = name;
    for (const char* c = name;; ++c)
    {
        if (*c == '\\' || *c == '/' || *c == 0)
        {
            if (c - start == 2 && start[0] == '.' && start[1] == '.')
                return false;
            if (*c == 0)
                return true;
            start = c + 1;
        }
    }
}

static bool ReadWholeFile(const std::string& path, std::string* bytes)
{
    File file;
    if (!file.Open(path.c_str(), "rb"))
        return false;
    if (!file.Seek(0, SEEK_END))
        return false;
    long size = file.Tell();
    if (size < 0 || !file.Seek(0, SEEK_SET))
        return false;
    bytes->resize(static_cast<size_t>(size));
    return size == 0 || file.ReadBytes(&(*bytes)[0], static_cast<int>(size)) == size;
}

// The error value on top of the stack as text; one that is no string says what it is.
static std::string ErrorValueText(lua_State* L, int index)
{
    if (lua_isstring(L, index))
        return lua_tostring(L, index);
    return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

bool CScriptSubsystem::RunFile(const char* directory, const char* name, const char* defaultDirVar,
                               const char* const* extensions, const char* loadingLine)
{
    if (!L || !name || !*name)
        return false;
    if (!directory)
        directory = g_VarSystem ? g_VarSystem->GetString(defaultDirVar) : "";
    if (!StaysInsideFolder(name))
    {
        OutputPrintfCategory(OUT_BOTH, MSG_SCRIPT, "Script name outside its folder: %s\n", name);
        return false;
    }
    std::string dir = directory;
    std::string fileName = name;
    if (fileName.size() > MAX_NAME_LENGTH || dir.size() + fileName.size() > MAX_PATH_LENGTH)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_SCRIPT, "Script name too long: %s\n", name);
        return false;
    }
    File probe;
    if (!probe.Open((dir + fileName).c_str(), "rb"))
    {
        bool found = false;
        for (const char* const* ext = extensions; *ext && !found; ++ext)
        {
            std::string candidate = fileName + *ext;
            if (candidate.size() > MAX_NAME_LENGTH ||
                dir.size() + candidate.size() > MAX_PATH_LENGTH)
                continue;
            if (probe.Open((dir + candidate).c_str(), "rb"))
            {
                fileName = candidate;
                found = true;
            }
        }
        if (!found)
            return false;
    }
    probe.Close();
    OutputPrintf(OUT_BOTH, loadingLine, fileName.c_str());

    std::string path = dir + fileName;
    std::string bytes;
    CallScope scope(this);
    int top = lua_gettop(L);
    int status;
    if (!ReadWholeFile(path, &bytes))
    {
        lua_pushfstring(L, "cannot read %s", path.c_str());
        status = SCRIPT_ERRFILE;
    }
    else
    {
        std::string chunkName = "@" + path;
        status = FromLuaStatus(luaL_loadbuffer(L, bytes.data(), bytes.size(), chunkName.c_str()));
        // The chunk's results are dropped: a script never grows the stack.
        if (status == SCRIPT_OK)
            status = FromLuaStatus(lua_pcall(L, 0, 0, 0));
    }
    if (status != SCRIPT_OK)
    {
        std::string message = lua_gettop(L) > top ? ErrorValueText(L, -1) : "";
        // As the loader always did: the message goes to _ALERT, else to standard error.
        bool alerted = false;
        LuaNamedCall alert;
        alert.name = "_ALERT";
        auto push = [&](lua_State* state)
        {
            if (!lua_isfunction(state, -1))
                return 0;
            alerted = true;
            lua_pushstring(state, message.c_str());
            return 1;
        };
        lua_settop(L, top);
        if (RunNamedCall(L, alert, push, LuaIgnoreResults()) != 0)
            lua_settop(L, top);
        if (!alerted)
            std::fprintf(stderr, "%s\n", message.c_str());
        ReportFileError(status, message.c_str());
    }
    lua_settop(L, top);
    return status == SCRIPT_OK;
}

void CScriptSubsystem::ReportFileError(int status, const char* message)
{
    const char* text = "";
    GetErrorText(status, &text);
    if (status == SCRIPT_ERRFILE || status == SCRIPT_ERRSYNTAX)
        OutputPrintf(OUT_BOTH, "%s : %s\n", text, message);
    else
        OutputPrintf(OUT_BOTH, "%s\n", text);
}

void CScriptSubsystem::StoreName(char** slot, const char* name)
{
    if (!name)
        return;
    char* copy = CopyText(name);
    if (!copy)
    {
        FatalError(FATAL_OUT_OF_MEMORY, "..\\script\\ScriptSubsystem", __LINE__);
        return;
    }
    delete[] * slot;
    *slot = copy;
}

void CScriptSubsystem::FreeName(char** slot)
{
    delete[] * slot;
    *slot = nullptr;
}

void CScriptSubsystem::ForgetCallbackNames()
{
    for (char** slot : {&uiCmdHandler, &quitFunc, &keyInputFunc, &mouseButtonFunc, &mouseMoveFunc,
                        &lngChangeFunc, &bindKeyFunc, &loadingProgressFunc, &loadingStatusFunc})
        FreeName(slot);
}
