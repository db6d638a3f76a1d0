// A script host for the client's tests: the common systems, a captured console, a
// published CScriptSubsystem with a VM (no packages) whose functions note what reached
// them in the global text `log`, and the engine's key bindings. The key-input,
// mouse-button and bind-key functions are registered; "fire" is a console command bound
// to a script function.
#pragma once

#include "CaptureConsole.h"
#include "CoreSystems.h"

#include "common/Input.h"
#include "script/ScriptSubsystem.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

class ClientScriptHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Input = &input;
        g_ScriptSubsystem = &script;
        ScriptPackageOpen none[SCRIPT_PACKAGE_COUNT] = {};
        CScriptSubsystem::SetPackageOpeners(none);
        CScriptSubsystem::SetDebugClientAPI(ScriptDebugClientAPI());
        CScriptSubsystem::debugAttachWaitMs = 0;
        script.Init();
        ASSERT_TRUE(script.InitVM("game"));
        Lua(R"(
            log = ""
            function Note(s) log = log .. s .. ";" end
            function KeyIn(k, s) Note("key " .. k .. " " .. tostring(s)) end
            function MouseIn(b, s, x, y) Note("mouse " .. b .. " " .. tostring(s)) end
            function BindIn(k) Note("bind " .. k) end
            function Fire() Note("fire") end
            function ClientTick(t) Note("ClientTick") end
        )");
        script.RegisterKeyInputFunc("KeyIn");
        script.RegisterMouseButtonFunc("MouseIn");
        script.RegisterBindKeyFunc("BindIn");
        script.RegisterCmd("fire", "Fire");
    }
    void TearDown() override
    {
        script.ShutdownVM();
        script.Shutdown();
        CScriptSubsystem::debugAttachWaitMs = 1000;
        g_ScriptSubsystem = nullptr;
        g_Input = nullptr;
    }

    void Lua(const char* source)
    {
        lua_State* L = script.GetState();
        if (luaL_loadstring(L, source) != 0 || lua_pcall(L, 0, 0, 0) != 0)
        {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_pop(L, 1);
        }
    }
    // What the scripts noted since the last call.
    std::string TakeLog()
    {
        lua_State* L = script.GetState();
        lua_getglobal(L, "log");
        std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        Lua("log = \"\"");
        return text;
    }

    CoreSystems core;
    CaptureConsole console;
    CInput input;
    CScriptSubsystem script;
};
