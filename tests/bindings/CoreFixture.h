// The engine around the Core package for one test: common systems, captured console and
// log, input bindings, a temporary base folder with scripts and profiles, a script host
// whose VM opens the built packages, and engine hooks that record what they are asked.
#pragma once

#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "bindings/CorePackage.h"
#include "common/FileManager.h"
#include "common/Input.h"
#include "script/ScriptSubsystem.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

// What the fake engine holds and was asked.
struct FakeEngine
{
    int kind = 1;
    bool consoleOpen = false;
    bool mouseActive = true;
    bool pointerHidden = false;
    bool drawCursor = false;
    int cursorWidth = 32, cursorHeight = 32;
    std::string cursorTexture;
    int toggles = 0, loads = 0, saves = 0, redraws = 0;
};

class CoreTest : public ::testing::Test
{
protected:
    CoreTest();
    ~CoreTest() override;

    // Runs Lua source in the VM; "" when it ran, else the error.
    std::string Run(const std::string& source);
    // Runs tests/bindings/lua/<name> in the VM.
    std::string RunFile(const std::string& name);

    static FakeEngine engine;

    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    TempDir dir;
    CFileManager fileManager;
    CInput input;
    CScriptSubsystem script;
};
