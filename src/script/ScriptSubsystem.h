// CScriptSubsystem: the Lua virtual machine of the engine kind and the script loader.
// Not built yet: an empty subsystem in its place in the engine's start-up order; it
// runs no script and answers no call, so a script function asked for yields false.
#pragma once

#include "common/Subsystem.h"

class CScriptSubsystem : public CSubsystem
{
public:
    bool InitVM(const char* kind) { return true; }
    void ShutdownVM() {}
    bool ExecScript(const char* path) { return false; }
    // Calls a script function without arguments that returns a boolean.
    bool CallBoolFunction(const char* name, bool* result) { return false; }
    bool CallFunction(const char* name) { return false; }
};

extern CScriptSubsystem* g_ScriptSubsystem;
