#include "ScriptFixture.h"

#include "common/CmdBuffer.h"

namespace
{
int ExecCommand(lua_State* L)
{
    const char* line = luaL_checkstring(L, 1);
    g_CmdBuffer->AddText(line);
    g_CmdBuffer->Execute();
    return 0;
}

int OpenTestCore(lua_State* L)
{
    lua_register(L, "ExecCommand", ExecCommand);
    return 1;
}
} // namespace

ScriptTest::ScriptTest()
{
    g_ScriptSubsystem = &script;
    ScriptPackageOpen openers[SCRIPT_PACKAGE_COUNT] = {};
    openers[SCRIPT_PACKAGE_CORE] = OpenTestCore;
    CScriptSubsystem::SetPackageOpeners(openers);
    CScriptSubsystem::SetDebugClientAPI(ScriptDebugClientAPI());
    CScriptSubsystem::SetRedrawHandler(nullptr);
    CScriptSubsystem::debugAttachWaitMs = 0;
    dir.MakeDir("scripts");
    dir.MakeDir("shaders");
    core.varSystem.CreateVar("scriptsdir", (dir.EngineJoin("scripts") + "\\").c_str(), 0, nullptr);
    core.varSystem.CreateVar("shadersdir", (dir.EngineJoin("shaders") + "\\").c_str(), 0, nullptr);
    script.Init();
}

ScriptTest::~ScriptTest()
{
    script.Shutdown();
    ScriptPackageOpen none[SCRIPT_PACKAGE_COUNT] = {};
    CScriptSubsystem::SetPackageOpeners(none);
    CScriptSubsystem::SetRedrawHandler(nullptr);
    CScriptSubsystem::debugAttachWaitMs = 1000;
    g_ScriptSubsystem = nullptr;
}

void ScriptTest::Run(const std::string& source)
{
    lua_State* L = script.GetState();
    ASSERT_NE(L, nullptr);
    int top = lua_gettop(L);
    if (luaL_loadstring(L, source.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0)
    {
        ADD_FAILURE() << lua_tostring(L, -1);
    }
    lua_settop(L, top);
}

std::string ScriptTest::Global(const char* name)
{
    lua_State* L = script.GetState();
    if (!L)
        return "no VM";
    lua_getglobal(L, name);
    std::string text = lua_isnil(L, -1)       ? "nil"
                       : lua_isstring(L, -1)  ? lua_tostring(L, -1)
                       : lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                                              : luaL_typename(L, -1);
    lua_pop(L, 1);
    return text;
}

std::string ScriptTest::Compile(const std::string& source)
{
    lua_State* L = script.GetState();
    int top = lua_gettop(L);
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "dump");
    EXPECT_EQ(luaL_loadstring(L, source.c_str()), 0);
    EXPECT_EQ(lua_pcall(L, 1, 1, 0), 0);
    size_t length = 0;
    const char* bytes = lua_tolstring(L, -1, &length);
    std::string chunk(bytes ? bytes : "", length);
    lua_settop(L, top);
    return chunk;
}

std::string ScriptTest::TakeConsole()
{
    std::string text = console.text;
    console.text.clear();
    return text;
}

bool ScriptTest::LogHas(const std::string& text) const
{
    for (const std::string& line : log.lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

bool InOrder(const std::string& text, std::initializer_list<const char*> parts)
{
    size_t at = 0;
    for (const char* part : parts)
    {
        size_t found = text.find(part, at);
        if (found == std::string::npos)
            return false;
        at = found + std::string(part).size();
    }
    return true;
}
