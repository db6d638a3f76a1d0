// CVarSystem: every console variable of the process, in one list (newest at the head).
// A variable is a named text with a cached float reading, a default, an optional
// pending (latched) value, flags and an optional owner that is asked before every
// change and may refuse it. Subsystems create their variables when they initialise
// and keep the record pointers for fast reading; an owner that is destroyed gives up
// its records with ReleaseOwner, so no change reaches a deleted object.
// The list keeps the order (listing, saving); an index finds a record by name.
// Records live until RemoveAll at the end of engine shutdown. Main thread only.
#pragma once

#include "common/CmdHandler.h"
#include "common/List.h"

#include <cstdlib>
#include <string_view>
#include <unordered_map>

class Archive;

enum
{
    CVAR_ARCHIVE = 1,
    CVAR_READONLY = 2,
    CVAR_LATCHED = 4,
    CVAR_USER = 8,
    // The value is never shown: listings and queries print SECRET_MASK, and the
    // configuration writer leaves the variable out.
    CVAR_SECRET = 16,
};

constexpr const char* SECRET_MASK = "********";

struct CVar : public CNode
{
    char* name = nullptr;
    char* value = nullptr;
    char* defaultValue = nullptr;
    char* latched = nullptr;
    int flags = 0;
    float floatValue = 0.0f;
    bool modified = false;
    CCmdHandler* owner = nullptr;
};

class CVarSystem : public CCmdHandler
{
public:
    // Longest "set" line WriteVars writes.
    static constexpr int MAX_SET_LINE = 1023;

    CVarSystem() = default;
    ~CVarSystem() override;

    CVar* FindVar(const char* name) const;
    const char* GetString(const char* name) const;
    float GetFloat(const char* name) const;
    bool IsModified(const char* name) const;

    CVar* RegisterVar(const char* name, const char* defaultValue, int flags, CCmdHandler* owner);
    CVar* CreateVar(const char* name, const char* defaultValue, int flags, CCmdHandler* owner);
    CVar* ChangeVar(const char* name, const char* value, bool forced);
    CVar* SetVar(const char* name, const char* value) { return ChangeVar(name, value, false); }
    CVar* ForceSetVar(const char* name, const char* value) { return ChangeVar(name, value, true); }

    void ApplyLatchedVars();
    void ResetUserVars();
    void RemoveVar(const char* name);
    void WriteVars(Archive& archive, bool user);
    // Clears the owner of every variable the handler owns (it is being destroyed).
    void ReleaseOwner(CCmdHandler* owner);

    // What listings and queries show of the variable's value.
    static const char* ShownValue(const CVar* var);
    // Variables that are secret from their first setting on, before their owner
    // creates them (a "-set" on the command line comes first).
    static bool IsSecretName(const char* name);

    void RegisterSystemCommands();
    void RemoveAll();

    void ExecCommand(int id, Params* params) override;

    const CList& GetList() const { return vars; }

private:
    void ListVars();
    CList vars;
    // Every lookup of a line goes through FindVar: an index by name over the list
    // (keys point at the records' own names).
    std::unordered_map<std::string_view, CVar*> index;
};

extern CVarSystem* g_VarSystem;

// The global variable system's values by name, for code that reads its settings: 0, 0.0
// and "" without a system or such a variable.
inline int VarInt(const char* name)
{
    return g_VarSystem ? std::atoi(g_VarSystem->GetString(name)) : 0;
}
inline float VarFloat(const char* name)
{
    return g_VarSystem ? g_VarSystem->GetFloat(name) : 0.0f;
}
inline const char* VarText(const char* name)
{
    return g_VarSystem ? g_VarSystem->GetString(name) : "";
}
