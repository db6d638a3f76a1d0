// The script host a game test runs its plain Lua game script in: the network and script
// subsystems, the folders the script and maps are read from, and the notes the script's
// TestNote calls leave. Header only: the support library links neither the script nor
// the network library, the test programs that take this do.
#pragma once

#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "network/NetworkSubsystem.h"
#include "script/ScriptPackages.h"
#include "script/ScriptSubsystem.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <lua.hpp>
#include <string>
#include <utility>

class ScriptGame : public ::testing::Test
{
public:
    // The script calls noted so far, joined with "; ".
    static std::string& Notes()
    {
        static std::string notes;
        return notes;
    }

    // TestNote(text): one call noted.
    static int TestNote(lua_State* L)
    {
        std::string& notes = Notes();
        if (!notes.empty())
            notes += "; ";
        notes += luaL_checkstring(L, 1);
        return 0;
    }

protected:
    // The network, the script with `openCore` as its core package, each (folder, variable)
    // made and named, and `source` run in the game state; the notes are then empty.
    void StartScript(lua_CFunction openCore,
                     std::initializer_list<std::pair<const char*, const char*>> folders,
                     const char* source)
    {
        ASSERT_TRUE(network.Init());
        g_ScriptSubsystem = &script;
        ScriptPackageOpen openers[SCRIPT_PACKAGE_COUNT] = {};
        openers[SCRIPT_PACKAGE_CORE] = openCore;
        CScriptSubsystem::SetPackageOpeners(openers);
        CScriptSubsystem::SetDebugClientAPI(ScriptDebugClientAPI());
        CScriptSubsystem::debugAttachWaitMs = 0;
        for (const auto& folder : folders)
            dir.MakeDir(folder.first);
        for (const auto& folder : folders)
            Set(folder.second, (dir.EngineJoin(folder.first) + "\\").c_str());
        ASSERT_TRUE(script.Init());
        ASSERT_TRUE(script.InitVM("game"));
        ASSERT_EQ(0, luaL_dostring(script.GetState(), source));
        Notes().clear();
    }

    // Undoes StartScript, after the game that used the script has shut down.
    void StopScript()
    {
        script.Shutdown();
        ScriptPackageOpen none[SCRIPT_PACKAGE_COUNT] = {};
        CScriptSubsystem::SetPackageOpeners(none);
        CScriptSubsystem::debugAttachWaitMs = 1000;
        g_ScriptSubsystem = nullptr;
        network.Shutdown();
        core.varSystem.ReleaseOwner(&network);
    }

    void Set(const char* name, const char* value)
    {
        if (!core.varSystem.FindVar(name))
            core.varSystem.CreateVar(name, value, 0, nullptr);
        else
            core.varSystem.ForceSetVar(name, value);
    }

    // Runs Lua in the script's state.
    void Lua(const std::string& chunk)
    {
        ASSERT_EQ(0, luaL_dostring(script.GetState(), chunk.c_str())) << chunk;
    }

    // The script calls noted since the last call, joined with "; ".
    std::string TakeCalls()
    {
        std::string calls = Notes();
        Notes().clear();
        return calls;
    }

    std::string TakeConsole()
    {
        std::string text = console.text;
        console.text.clear();
        return text;
    }

    CoreSystems core;
    CaptureConsole console;
    CaptureLog log;
    TempDir dir;
    CNetworkSubsystem network;
    CScriptSubsystem script;
};
