/*
 * Stores console variables as heap records held in a list, which keeps their order, and in a hash
 * index by name. ChangeVar creates an unknown variable, refuses or postpones a change according to
 * the flags, asks the owner, and only then stores the text and refreshes the float reading.
 * Postponed values wait in the record until ApplyLatchedVars forces them in. Records must leave
 * the index before their memory goes, because its keys point at the names inside them.
 */
#include "common/VarSystem.h"

#include "common/Archive.h"
#include "common/CmdSystem.h"
#include "common/Messages.h"
#include "common/Params.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

CVarSystem* g_VarSystem = nullptr;

enum
{
    CMD_VARLIST = 0,
    CMD_SET = 1,
};

static char* CopyText(const char* text)
{
    size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

// Works on a half-built record too: the text fields start as null, and delete[] on null does
// nothing.
static void FreeVar(CVar* var)
{
    delete[] var->name;
    delete[] var->value;
    delete[] var->defaultValue;
    delete[] var->latched;
    delete var;
}

CVarSystem::~CVarSystem()
{
    RemoveAll();
}

CVar* CVarSystem::FindVar(const char* name) const
{
    if (!name)
        return nullptr;
    auto found = index.find(std::string_view(name));
    return found == index.end() ? nullptr : found->second;
}

// The pointer leads into the record itself, so it holds only until the variable is next changed or
// removed.
const char* CVarSystem::GetString(const char* name) const
{
    CVar* var = FindVar(name);
    return var ? var->value : "";
}

float CVarSystem::GetFloat(const char* name) const
{
    CVar* var = FindVar(name);
    return var ? var->floatValue : 0.0f;
}

bool CVarSystem::IsModified(const char* name) const
{
    CVar* var = FindVar(name);
    return var ? var->modified : false;
}

CVar* CVarSystem::RegisterVar(const char* name, const char* defaultValue, int flags,
                              CCmdHandler* owner)
{
    if (!name || !defaultValue)
        return nullptr;
    if (CVar* existing = FindVar(name))
    {
        ConsolePrintf("%s already registered.\n", name);
        return existing;
    }
    CVar* var = new (std::nothrow) CVar;
    if (var)
    {
        var->name = CopyText(name);
        var->value = CopyText(defaultValue);
        var->defaultValue = CopyText(defaultValue);
    }
    if (!var || !var->name || !var->value || !var->defaultValue)
    {
        if (var)
            FreeVar(var);
        FatalError(FATAL_OUT_OF_MEMORY, "..\\common\\VarSystem", 157);
        return nullptr;
    }
    // The name alone makes sv_password secret, so it is masked even when a set command creates it
    // with flags 0.
    var->flags = flags | (IsSecretName(name) ? CVAR_SECRET : 0);
    // atof reads a leading number and gives 0 for other text: "0.5x" becomes 0.5, "on" becomes 0.
    var->floatValue = float(std::atof(var->value));
    var->modified = true;
    var->owner = owner;
    vars.AddHead(var);
    index.emplace(std::string_view(var->name), var);
    return var;
}

// For a variable that a set command made earlier, this keeps the value and default, adds the flags
// to those present and replaces the owner only when one is given.
CVar* CVarSystem::CreateVar(const char* name, const char* defaultValue, int flags,
                            CCmdHandler* owner)
{
    if (!name)
        return nullptr;
    if (CVar* existing = FindVar(name))
    {
        existing->flags |= flags;
        if (owner)
            existing->owner = owner;
        return existing;
    }
    return RegisterVar(name, defaultValue, flags, owner);
}

// Returns the record even when the change was refused or postponed, so a non-null result does not
// mean that the value is in force.
CVar* CVarSystem::ChangeVar(const char* name, const char* value, bool forced)
{
    if (!name || !value)
        return nullptr;
    CVar* var = FindVar(name);
    if (!var)
        return RegisterVar(name, value, 0, nullptr);

    if (forced)
    {
        // A forced value overrides a pending one; left in place, the old pending text would
        // replace it at the next ApplyLatchedVars.
        delete[] var->latched;
        var->latched = nullptr;
    }
    else if (var->flags & CVAR_READONLY)
    {
        ConsolePrintf("%s is write protected.\n", name);
        return var;
    }
    else if (var->flags & CVAR_LATCHED)
    {
        // Compared with what is due to be in force later: with value 1 and pending 2, setting 2
        // changes nothing, while setting 1 makes 1 the pending text.
        const char* pending = var->latched ? var->latched : var->value;
        if (std::strcmp(pending, value) == 0)
            return var;
        char* copy = CopyText(value);
        if (!copy)
        {
            FatalError(FATAL_OUT_OF_MEMORY, "..\\common\\VarSystem", 230);
            return var;
        }
        delete[] var->latched;
        var->latched = copy;
        return var;
    }

    // The owner is asked while var->value still has the old text, and gets the new one as
    // argument; a refusal skips the store below, even for a forced set.
    if (var->owner && !var->owner->OnVarChanged(var, value))
        return var;
    // A value that fits reuses the old storage: configuration files set the same
    // variables over and over.
    size_t length = std::strlen(value);
    // The room is judged by the present text, not by the allocation: 8 fits over 1024, but going
    // back to 1024 allocates again. memmove allows value to point inside the old text.
    if (value != var->value && length <= std::strlen(var->value))
        std::memmove(var->value, value, length + 1);
    else if (value != var->value)
    {
        char* copy = CopyText(value);
        if (!copy)
        {
            FatalError(FATAL_OUT_OF_MEMORY, "..\\common\\VarSystem", 246);
            return var;
        }
        delete[] var->value;
        var->value = copy;
    }
    var->floatValue = float(std::atof(var->value));
    var->modified = true;
    return var;
}

void CVarSystem::ApplyLatchedVars()
{
    for (CNode* n = vars.head; n->next; n = n->next)
    {
        CVar* var = static_cast<CVar*>(n);
        if (!var->latched)
            continue;
        // The forced set frees the pending text, so it is taken over first.
        char* pending = var->latched;
        var->latched = nullptr;
        // Forced, since an ordinary set would only latch the value again. If the owner refuses,
        // the pending text is dropped.
        ChangeVar(var->name, pending, true);
        delete[] pending;
    }
}

void CVarSystem::ResetUserVars()
{
    for (CNode* n = vars.head; n->next; n = n->next)
    {
        CVar* var = static_cast<CVar*>(n);
        // Forced, so read-only and latched user variables are reset as well, though an owner can
        // still refuse.
        if (var->flags & CVAR_USER)
            ChangeVar(var->name, var->defaultValue, true);
    }
}

void CVarSystem::RemoveVar(const char* name)
{
    if (CVar* var = FindVar(name))
    {
        index.erase(std::string_view(var->name));
        var->Remove();
        FreeVar(var);
    }
}

void CVarSystem::WriteVars(Archive& archive, bool user)
{
    if (!archive.writing)
        return;
    // Oldest first: the order of creation.
    for (CNode* n = vars.GetTail(); n; n = n->GetPrev())
    {
        CVar* var = static_cast<CVar*>(n);
        // A secret is not written at all: a masked line would set it to the mask.
        if (!(var->flags & CVAR_ARCHIVE) || (var->flags & CVAR_SECRET) ||
            bool(var->flags & CVAR_USER) != user)
            continue;
        char line[MAX_SET_LINE + 1];
        std::snprintf(line, sizeof(line), "set %s %s", var->name, var->value);
        archive.SerializeLine(line, sizeof(line));
    }
}

void CVarSystem::ReleaseOwner(CCmdHandler* owner)
{
    for (CNode* n = vars.head; n->next; n = n->next)
    {
        CVar* var = static_cast<CVar*>(n);
        if (var->owner == owner)
            var->owner = nullptr;
    }
}

const char* CVarSystem::ShownValue(const CVar* var)
{
    return var->flags & CVAR_SECRET ? SECRET_MASK : var->value;
}

bool CVarSystem::IsSecretName(const char* name)
{
    static const char* const SECRET_NAMES[] = {"sv_password"};
    for (const char* secret : SECRET_NAMES)
        if (name && std::strcmp(name, secret) == 0)
            return true;
    return false;
}

void CVarSystem::RegisterSystemCommands()
{
    if (g_CmdSystem)
    {
        g_CmdSystem->AddCommand("varlist", CMD_VARLIST, this);
        g_CmdSystem->AddCommand("set", CMD_SET, this);
    }
    OutputPrintf(OUT_BOTH, "VarSystem initialized\n");
}

void CVarSystem::RemoveAll()
{
    index.clear();
    while (CNode* n = vars.RemHead())
        FreeVar(static_cast<CVar*>(n));
}

void CVarSystem::ListVars()
{
    int count = 0;
    for (CNode* n = vars.head; n->next; n = n->next, ++count)
    {
        CVar* var = static_cast<CVar*>(n);
        char flags[4] = {
            var->flags & CVAR_ARCHIVE ? 'a' : '-',
            var->flags & CVAR_READONLY ? 'n' : (var->flags & CVAR_LATCHED ? 'l' : '-'),
            var->flags & CVAR_USER ? 'u' : '-',
            0,
        };
        ConsolePrintf("%s %s \"%s\"\n", flags, var->name, ShownValue(var));
    }
    ConsolePrintf("%i vars\n", count);
}

void CVarSystem::ExecCommand(int id, Params* params)
{
    if (id == CMD_VARLIST)
    {
        ListVars();
        return;
    }
    if (id != CMD_SET)
        return;
    if (params->GetCount() < 3)
    {
        ConsolePrintf("usage: set <variable> <value>\n");
        return;
    }
    // The value is the rest of the line after the name and one blank, blanks included.
    const char* line = params->GetLine();
    const char* name = params->GetParam(1);
    const char* p = line + std::strspn(line, " ");
    p += std::strlen(params->GetParam(0));
    p += std::strspn(p, " ");
    p += std::strlen(name);
    // Skips just one blank, so further ones belong to the value. For "set name Big Joe", p stands
    // on the blank after the name here, and the value becomes "Big Joe".
    if (*p)
        ++p;
    SetVar(name, p);
}
