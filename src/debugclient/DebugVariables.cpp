// What the debugger sees of a held script: the stack, locals, globals, table members,
// look-ups, watches and evaluations, and the output forwarded from the script.
//
// Requests run on the worker, only while the script thread is held at a break (under
// inspectMutex with `held` set); a request that comes at any other time is ignored, so
// the worker never touches the state while the script runs. The stack and the output
// are sent by the script thread through the transfer fields and the sent handshake.
#include "debugclient/DebugClient.h"

#include <cstdio>
#include <cstring>

namespace
{
// Marks, in the save table of an evaluation, a global that had no value.
char g_noValueMark;

constexpr size_t kAlertChars = 1022;
constexpr size_t kLevelsFirst = 11; // levels listed before the "..." of a long traceback
constexpr size_t kLevelsLast = 10;  // levels listed after it
constexpr int kMinStackSlots = 20;

std::string Cut(const std::string& text, size_t size)
{
    return text.size() < size ? text : text.substr(0, size - 1);
}

// A hidden local ("(for index)") or a live temporary slot ("(*temporary)").
bool IsHiddenLocal(const char* name)
{
    return name[0] == '(';
}
} // namespace

void CDebugClient::DeleteLocals()
{
    for (CLuaValueNode* node : g_localNodes)
        delete node;
    g_localNodes.clear();
}

void CDebugClient::DeleteGlobals()
{
    for (CLuaValueNode* node : g_globalNodes)
        delete node;
    g_globalNodes.clear();
}

void CDebugClient::SendStack(lua_State* state)
{
    CDebugThread::Transfer& transfer = g_debugThread.transfer;
    g_sentEvent.Reset();
    PostMessage(CDebugThread::kCmdStackBegin);
    PostMessage(CDebugThread::kCmdFlush);
    WaitForSent();
    lua_Debug ar;
    for (int level = 0; lua_getstack(state, level, &ar); ++level)
    {
        lua_getinfo(state, "lnuS", &ar);
        if (!ar.source || ar.source[0] != '@')
            continue;
        CopyText(transfer.functionName, sizeof(transfer.functionName), ar.name);
        CopyText(transfer.nameKind, sizeof(transfer.nameKind), ar.namewhat);
        CopyText(transfer.frameKind, sizeof(transfer.frameKind), ar.what);
        CopyText(transfer.currentFile, sizeof(transfer.currentFile),
                 JoinWithBase(ar.source + 1).c_str());
        transfer.currentLine = ar.currentline;
        g_sentEvent.Reset();
        PostMessage(CDebugThread::kCmdStackFrame);
        PostMessage(CDebugThread::kCmdFlush);
        WaitForSent();
    }
}

void CDebugClient::ReadLocals(lua_State* state, int level)
{
    lua_checkstack(state, kMinStackSlots);
    lua_Debug ar;
    if (!lua_getstack(state, level, &ar))
        return;
    const char* name;
    for (int i = 1; (name = lua_getlocal(state, &ar, i)) != nullptr && name[0]; ++i)
    {
        // Live temporaries follow the named locals: the list ends there.
        if (std::strcmp(name, "(*temporary)") == 0)
        {
            lua_pop(state, 1);
            break;
        }
        int type = lua_type(state, -1);
        std::string typeText = CLuaEnv::TypeText(state, -1);
        std::string valueText = CLuaEnv::ValueText(state, -1);
        int reference = CLuaEnv::kNoReference;
        if (type == LUA_TTABLE)
        {
            reference = g_inspector.AddRef(state);
            g_inspector.KeepRef(reference);
        }
        else
        {
            lua_pop(state, 1);
        }
        g_localNodes.push_back(new CLuaValueNode(name, typeText.c_str(), type, valueText.c_str(),
                                                 reference, 0, nullptr));
    }
}

// The inspection requests read the held state inside a protected call each: a Lua error
// part-way (running out of memory) ends the request with what it had read until then.
void CDebugClient::Locals(int level)
{
    std::lock_guard<std::mutex> guard(inspectMutex);
    if (!held || !breakState)
        return;
    DeleteLocals();
    RunProtected(breakState, [&](lua_State* state) { ReadLocals(state, LevelInside(level)); });
    selectedTableId = CLuaEnv::kNoReference;
    g_debugThread.SendListMark(kPartLocalsBegin);
    for (const CLuaValueNode* node : g_localNodes)
        g_debugThread.SendNode(kPartLocal, *node, CLuaEnv::kNoReference);
    g_debugThread.SendListMark(kPartLocalsEnd);
}

void CDebugClient::Globals()
{
    std::lock_guard<std::mutex> guard(inspectMutex);
    if (!held || !breakState)
        return;
    DeleteGlobals();
    RunProtected(breakState,
                 [](lua_State* state)
                 {
                     lua_checkstack(state, kMinStackSlots);
                     lua_pushvalue(state, LUA_GLOBALSINDEX);
                     int reference = g_inspector.AddRef(state);
                     g_inspector.KeepRef(reference);
                     CLuaValueNode* root = new CLuaValueNode("Globals", "Table", LUA_TTABLE, "",
                                                             reference, 0, nullptr);
                     g_globalNodes.push_back(root);
                     g_inspector.BuildMembers(state, reference, 0, root);
                 });
    selectedTableId = CLuaEnv::kNoReference;
    g_debugThread.SendGlobalsList();
}

void CDebugClient::SelectTable(int reference)
{
    std::lock_guard<std::mutex> guard(inspectMutex);
    CLuaValueNode* root = g_inspector.GetTableMembers();
    if (!held || !breakState || !root)
        return;
    root->DeleteChildren();
    RunProtected(breakState,
                 [&](lua_State* state)
                 {
                     lua_checkstack(state, kMinStackSlots);
                     g_inspector.BuildMembers(state, reference, 0, root);
                 });
    selectedTableId = reference;
    g_debugThread.SendMemberCount(static_cast<int>(root->children.size()));
}

void CDebugClient::TableMember(int index)
{
    // The nodes read here are freed by the next selection and by the teardown: only
    // while the script is held, as every other request.
    std::lock_guard<std::mutex> guard(inspectMutex);
    CLuaValueNode* root = g_inspector.GetTableMembers();
    if (!held || !root || index < 0 || index >= static_cast<int>(root->children.size()))
        return;
    g_debugThread.SendNode(kPartMember, *root->children[index], selectedTableId);
}

void CDebugClient::SendMemberCount()
{
    std::lock_guard<std::mutex> guard(inspectMutex);
    CLuaValueNode* root = g_inspector.GetTableMembers();
    if (!held || !root)
        return;
    g_debugThread.SendMemberCount(static_cast<int>(root->children.size()));
}

CDebugClient::Evaluation CDebugClient::EvaluateAt(lua_State* state, int level,
                                                  const std::string& expression,
                                                  bool referenceTable)
{
    Evaluation result;
    int top = lua_gettop(state);
    lua_checkstack(state, kMinStackSlots);

    // The locals of the level become globals for the evaluation. The save table holds
    // each name's original global once (or the no-value mark), so shadowed names and a
    // global that had no value are both put back exactly.
    lua_newtable(state);
    int save = lua_gettop(state);
    lua_Debug ar;
    if (lua_getstack(state, level, &ar))
    {
        const char* name;
        for (int i = 1; (name = lua_getlocal(state, &ar, i)) != nullptr; ++i)
        {
            if (!name[0] || IsHiddenLocal(name))
            {
                lua_pop(state, 1);
                continue;
            }
            lua_pushstring(state, name);
            lua_rawget(state, save);
            bool saved = !lua_isnil(state, -1);
            lua_pop(state, 1);
            if (!saved)
            {
                lua_pushstring(state, name);
                lua_pushstring(state, name);
                lua_rawget(state, LUA_GLOBALSINDEX);
                if (lua_isnil(state, -1))
                {
                    lua_pop(state, 1);
                    lua_pushlightuserdata(state, &g_noValueMark);
                }
                lua_rawset(state, save);
            }
            lua_pushstring(state, name);
            lua_insert(state, -2);
            lua_rawset(state, LUA_GLOBALSINDEX);
        }
    }

    std::string chunk = "return " + expression;
    int status = luaL_loadbuffer(state, chunk.c_str(), chunk.size(), chunk.c_str());
    if (status != 0)
    {
        const char* message = lua_tostring(state, -1);
        result.valueText = message ? message : "";
        result.typeText = "Nil";
    }
    else
    {
        status = lua_pcall(state, 0, LUA_MULTRET, 0);
        if (status != 0)
        {
            const char* message = lua_tostring(state, -1);
            std::string text = message ? message : "(error object is not a string)";
            size_t colon = text.find(": ");
            result.valueText = colon == std::string::npos ? text : text.substr(colon + 2);
            result.typeText = "Nil";
        }
        else
        {
            result.ok = true;
            if (lua_gettop(state) > save)
            {
                result.type = lua_type(state, -1);
                result.typeText = CLuaEnv::TypeText(state, -1);
                result.valueText = CLuaEnv::ValueText(state, -1);
                if (referenceTable && result.type == LUA_TTABLE)
                {
                    lua_pushvalue(state, -1);
                    result.reference = g_inspector.AddRef(state);
                    g_inspector.KeepRef(result.reference);
                }
            }
            else
            {
                result.typeText = "Nil";
                result.valueText = "nil";
            }
        }
    }

    lua_settop(state, save);
    lua_pushnil(state);
    while (lua_next(state, save) != 0)
    {
        if (lua_touserdata(state, -1) == &g_noValueMark)
        {
            lua_pop(state, 1);
            lua_pushnil(state);
        }
        lua_pushvalue(state, -2);
        lua_insert(state, -2);
        lua_rawset(state, LUA_GLOBALSINDEX);
    }
    lua_settop(state, top);
    result.valueText = Cut(result.valueText, kExpressionSize);
    result.typeText = Cut(result.typeText, kExpressionSize);
    return result;
}

void CDebugClient::Evaluate(const char* expression)
{
    std::lock_guard<std::mutex> guard(inspectMutex);
    if (!held || !breakState)
        return;
    std::string text = Cut(expression ? expression : "", kExpressionSize);
    Evaluation result;
    std::string error;
    if (!RunProtected(
            breakState,
            [&](lua_State* state) { result = EvaluateAt(state, LevelInside(0), text, false); },
            &error))
    {
        result = Evaluation();
        result.valueText = Cut(error, kExpressionSize);
        result.typeText = "Nil";
    }
    g_debugThread.SendEvaluation(result.valueText.c_str(), result.typeText.c_str());
}

void CDebugClient::Watch(const char* expression, int level)
{
    std::lock_guard<std::mutex> guard(inspectMutex);
    if (!held || !breakState)
        return;
    std::string text = Cut(expression ? expression : "", kExpressionSize);
    delete watchNode;
    watchNode = nullptr;
    Evaluation result;
    if (!RunProtected(breakState, [&](lua_State* state)
                      { result = EvaluateAt(state, LevelInside(level), text, true); }))
        return;
    if (!result.ok)
        return;
    watchNode = new CLuaValueNode(text.c_str(), result.typeText.c_str(), result.type,
                                  result.valueText.c_str(), result.reference, 0, nullptr);
    g_debugThread.SendWatchNode(*watchNode);
}

std::string CDebugClient::FindName(lua_State* state, const std::string& name, int level)
{
    lua_checkstack(state, kMinStackSlots);
    std::string result;
    auto describe = [&](const char* scope, const char* found)
    {
        char detail[kTextSize];
        std::snprintf(detail, sizeof(detail), "%s : %.64s", CLuaEnv::TypeText(state, -1),
                      CLuaEnv::ValueText(state, -1).c_str());
        result = std::string(scope) + " " + found + " : " + detail + " ";
    };

    lua_Debug ar;
    if (lua_getstack(state, level, &ar))
    {
        const char* local;
        for (int i = 1; (local = lua_getlocal(state, &ar, i)) != nullptr; ++i)
        {
            bool matched = name == local;
            if (matched)
                describe("local", local);
            lua_pop(state, 1);
            if (matched)
                return result;
        }
    }
    lua_pushnil(state);
    while (lua_next(state, LUA_GLOBALSINDEX) != 0)
    {
        // Only string keys: converting a number key in place would break the walk.
        if (lua_type(state, -2) == LUA_TSTRING && name == lua_tostring(state, -2))
        {
            describe("global", name.c_str());
            lua_pop(state, 2);
            return result;
        }
        lua_pop(state, 1);
    }
    return result;
}

void CDebugClient::LookUp(const char* nameText, int level)
{
    std::lock_guard<std::mutex> guard(inspectMutex);
    if (!held || !breakState)
        return;
    std::string name = Cut(nameText ? nameText : "", kTextSize);
    std::string result;
    // A look-up that fails part-way answers as one that found nothing.
    RunProtected(breakState,
                 [&](lua_State* state) { result = FindName(state, name, LevelInside(level)); });
    g_debugThread.SendLookupResult(Cut(result, kTextSize).c_str());
}

void CDebugClient::SendOutput(const char* text)
{
    if (stopped)
        return;
    if (g_debugThread.IsWorkerThread())
    {
        // Output of an expression evaluated at a break: the worker sends it itself
        // rather than waiting on a handshake only it could complete.
        g_debugThread.SendOutputNow(text);
    }
    else
    {
        CDebugThread::Transfer& transfer = g_debugThread.transfer;
        CopyText(transfer.outputText, sizeof(transfer.outputText), text);
        g_sentEvent.Reset();
        PostMessage(CDebugThread::kCmdOutput);
        PostMessage(CDebugThread::kCmdFlush);
        WaitForSent();
    }
    if (hostCallbacks.OnOutput)
        hostCallbacks.OnOutput(text);
}

int DebugPrintForwarder(lua_State* L)
{
    int count = lua_gettop(L);
    std::string text;
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= count; ++i)
    {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (lua_type(L, -1) == LUA_TSTRING)
        {
            if (i > 1)
                text += '\t';
            text += lua_tostring(L, -1);
        }
        lua_pop(L, 1);
    }
    text += '\n';
    g_client.SendOutput(text.c_str());
    return 0;
}

int DebugAlertForwarder(lua_State* L)
{
    int index = lua_gettop(L) > 0 ? lua_gettop(L) : 1;
    std::string text = luaL_checkstring(L, index);
    if (text.size() > kAlertChars)
        text.resize(kAlertChars);
    text += '\n';
    g_client.SendOutput(text.c_str());
    return 0;
}

// The error handler's traceback: the message, then one line per level; a stack deeper
// than the first and last parts together lists the first levels, "...", and the last.
int DebugErrorMessageForwarder(lua_State* L)
{
    if (!lua_isstring(L, 1))
        return lua_gettop(L);
    lua_settop(L, 1);
    lua_pushstring(L, "\n");
    lua_pushstring(L, "stack traceback:\n");
    lua_Debug ar;
    bool skipped = false;
    for (int level = 1; lua_getstack(L, level, &ar); ++level)
    {
        if (level == static_cast<int>(kLevelsFirst) + 1 && !skipped)
        {
            skipped = true;
            if (lua_getstack(L, static_cast<int>(kLevelsFirst + kLevelsLast) + 2, &ar))
            {
                int last = static_cast<int>(kLevelsFirst + kLevelsLast) + 2;
                while (lua_getstack(L, last + 1, &ar))
                    ++last;
                lua_pushstring(L, "       ...\n");
                level = last - static_cast<int>(kLevelsLast); // the loop steps to the first
                continue;
            }
            lua_getstack(L, level, &ar);
        }
        lua_checkstack(L, 8);
        int base = lua_gettop(L);
        char number[16];
        std::snprintf(number, sizeof(number), "%4d-  ", level);
        lua_pushstring(L, number);
        lua_getinfo(L, "Snl", &ar);
        lua_pushfstring(L, "%s:", ar.short_src);
        if (ar.currentline > 0)
            lua_pushfstring(L, "%d:", ar.currentline);
        char kind = ar.namewhat ? ar.namewhat[0] : 0;
        if (kind == 'f' || kind == 'g' || kind == 'l' || kind == 'm')
            lua_pushfstring(L, " in function `%s'", ar.name ? ar.name : "?");
        else if (ar.what && ar.what[0] == 'm')
            lua_pushstring(L, " in main chunk");
        else if (ar.what && ar.what[0] == 'C')
            lua_pushfstring(L, "%s", ar.short_src);
        else
            lua_pushfstring(L, " in function <%s:%d>", ar.short_src, ar.linedefined);
        lua_pushstring(L, "\n");
        lua_concat(L, lua_gettop(L) - base);
    }
    lua_concat(L, lua_gettop(L));
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    if (text.size() > kAlertChars)
        text.resize(kAlertChars);
    text += '\n';
    g_client.SendOutput(text.c_str());
    return 0;
}
