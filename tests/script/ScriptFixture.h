// A script host for one test: the common systems, captured console and log, a
// temporary scripts folder published as `scriptsdir` and `shadersdir`, and a published
// CScriptSubsystem (initialised, no VM yet). The Core package's open function is a test
// one that gives scripts `ExecCommand(line)`: the line is queued and the command buffer
// runs at once, as the script API's command call does.
#pragma once

#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "script/ScriptSubsystem.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

class ScriptTest : public ::testing::Test
{
protected:
    ScriptTest();
    ~ScriptTest() override;

    // Runs Lua source in the VM; the test fails when it does not run.
    void Run(const std::string& source);
    // A global's value as text ("nil" for nil).
    std::string Global(const char* name);
    // Writes a script into the scripts folder; returns its system path.
    std::string WriteScript(const std::string& name, const std::string& bytes)
    {
        return dir.WriteFile("scripts/" + name, bytes);
    }
    // The precompiled form of the source, made by the VM itself.
    std::string Compile(const std::string& source);
    // Everything the console was given since the last call, then forgets it.
    std::string TakeConsole();
    bool LogHas(const std::string& text) const;
    int Top() { return lua_gettop(script.GetState()); }

    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    TempDir dir;
    CScriptSubsystem script;
};

// Whether the parts occur in the text in this order.
bool InOrder(const std::string& text, std::initializer_list<const char*> parts);
