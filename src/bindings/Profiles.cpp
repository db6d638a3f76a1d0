#include "bindings/Profiles.h"

#include "client/Client.h"
#include "common/CmdBuffer.h"
#include "common/ConfigFile.h"
#include "common/FileManager.h"
#include "common/Messages.h"
#include "common/VarSystem.h"
#include "platform/FileSystem.h"

#include <cstring>
#include <string>
#include <strings.h>

// Longest profile folder name accepted.
static constexpr size_t MAX_PROFILE_NAME = 63;

bool IsValidProfileName(const char* name)
{
    if (!name || !*name)
        return false;
    size_t length = std::strlen(name);
    if (length > MAX_PROFILE_NAME)
        return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (const char* p = name; *p; ++p)
    {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || c == 127 || c == '\\' || c == '/' || c == ':')
            return false;
    }
    return true;
}

// Null names fail quietly, as callers expect; a name that is not one folder name is
// refused with a message and nothing happens.
static bool CheckName(const char* name)
{
    if (!name)
        return false;
    if (!IsValidProfileName(name))
    {
        OutputPrintfCategory(OUT_BOTH, MSG_ENGINE, "Invalid profile name: \"%s\"\n", name);
        return false;
    }
    return true;
}

static void RunNow(const char* line)
{
    if (!g_CmdBuffer)
        return;
    g_CmdBuffer->AddText(line);
    g_CmdBuffer->Execute();
}

static std::string ProfilesDir()
{
    return g_VarSystem ? g_VarSystem->GetString("profilesdir") : "";
}

bool lCore_CreateProfile(const char* name)
{
    if (!CheckName(name) || !g_FileManager || !g_VarSystem)
        return false;
    if (!g_FileManager->MakeDir((ProfilesDir() + name).c_str()))
        return false;
    g_VarSystem->ResetUserVars();
    g_VarSystem->ForceSetVar("user", name);
    if (g_Client)
        g_VarSystem->SetVar("player_name", name);
    RunNow("unbindallkeys");
    return true;
}

bool lCore_DeleteProfile(const char* name)
{
    if (!CheckName(name) || !g_FileManager || !g_VarSystem)
        return false;
    // The folder is removed relative to the profiles folder; the working directory
    // is given back afterwards.
    std::string previous = platform::GetCurrentDir();
    if (!g_FileManager->ChangeDir(ProfilesDir().c_str()))
        return false;
    bool removed = g_FileManager->DeleteDirectory(name);
    g_FileManager->ChangeDir(previous.c_str());
    if (!removed)
        return false;
    g_VarSystem->ResetUserVars();
    g_VarSystem->ForceSetVar("user", "");
    if (g_Client)
        g_VarSystem->SetVar("player_name", "unnamed");
    RunNow("unbindallkeys");
    return true;
}

bool lCore_LoadProfile(const char* name)
{
    if (!CheckName(name) || !g_VarSystem)
        return false;
    const char* user = g_VarSystem->GetString("user");
    if (strcasecmp(user, name) == 0)
        return true;
    if (*user)
    {
        std::string path = ProfilesDir() + user + (g_Client ? "\\config.cfg" : "\\editor.cfg");
        if (!WriteConfigFile(path.c_str(), true, true))
            return false;
    }
    g_VarSystem->ResetUserVars();
    g_VarSystem->ForceSetVar("user", name);
    if (g_Client)
        g_VarSystem->SetVar("player_name", "unnamed");
    std::string line =
        std::string("exec profiles\\") + name + (g_Client ? "\\config.cfg" : "\\editor.cfg");
    RunNow(line.c_str());
    g_VarSystem->ApplyLatchedVars();
    return true;
}
