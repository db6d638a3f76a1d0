// CCmdHandler: the base of every object that owns console commands or variables.
// The command system dispatches a command line to its handler by the small id the
// handler chose when it registered the command; the variable system asks a
// variable's owner before every change.
#pragma once

class Params;
struct CVar;

class CCmdHandler
{
public:
    // Asked before a variable owned by this handler changes; false refuses the change.
    virtual bool OnVarChanged(CVar* var, const char* newValue) { return true; }
    virtual void ExecCommand(int id, Params* params) {}
    virtual ~CCmdHandler() = default;
    virtual void RegisterCommands() {}
    virtual void UnregisterCommands() {}
};
