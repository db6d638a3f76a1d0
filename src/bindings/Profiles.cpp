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

// The profile's configuration file: the game's where a game client exists.
static const char* ConfigName()
{
    return g_Client ? "config.cfg" : "editor.cfg";
}

// The user variables back to their defaults, `user` to the profile, and, where a game
// client exists, `player_name` as given.
static void EnterProfile(const char* user, const char* playerName)
{
    g_VarSystem->ResetUserVars();
    g_VarSystem->ForceSetVar("user", user);
    if (g_Client)
        g_VarSystem->SetVar("player_name", playerName);
}

// Calls the action with each directory entry of the profiles folder until it returns
// true; the search is closed before returning.
template <class Action> static void ForEachFolder(Action action)
{
    if (!g_FileManager)
        return;
    std::string pattern = ProfilesDir() + "*.*";
    for (const char* name = g_FileManager->FindFirst(pattern.c_str(), FA_DIRECTORY, 0); name;
         name = g_FileManager->FindNext(FA_DIRECTORY, 0))
        if (action(name))
            break;
    g_FileManager->FindClose();
}

static bool IsProfileFolder(const char* name)
{
    return strcasecmp(name, "default") != 0 && strcasecmp(name, "multiplayer") != 0 &&
           std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

int lCore_GetProfilesCount()
{
    int count = 0;
    ForEachFolder(
        [&](const char* name)
        {
            if (IsProfileFolder(name))
                ++count;
            return false;
        });
    return count;
}

const char* lCore_GetProfileName(int index)
{
    static char found[CFileManager::PATH_SIZE];
    bool have = false;
    int position = 0;
    ForEachFolder(
        [&](const char* name)
        {
            if (!IsProfileFolder(name))
                return false;
            if (position++ != index)
                return false;
            std::strncpy(found, name, sizeof(found) - 1);
            found[sizeof(found) - 1] = 0;
            have = true;
            return true;
        });
    return have ? found : nullptr;
}

bool lCore_ProfileExists(const char* name)
{
    if (!name)
        return false;
    bool exists = false;
    ForEachFolder(
        [&](const char* entry)
        {
            exists = strcasecmp(entry, name) == 0;
            return exists;
        });
    return exists;
}

bool lCore_CreateProfile(const char* name)
{
    if (!CheckName(name) || !g_FileManager || !g_VarSystem)
        return false;
    // Also false when the folder exists: creating never takes over another's profile.
    if (!g_FileManager->MakeDir((ProfilesDir() + name).c_str()))
        return false;
    EnterProfile(name, name);
    RunNow("unbindallkeys");
    return true;
}

bool lCore_SaveCurrentProfile()
{
    if (!g_VarSystem)
        return false;
    const char* user = g_VarSystem->GetString("user");
    if (!*user)
        return true;
    // `user` can be set from the console; only a real profile folder is written.
    if (!IsValidProfileName(user))
    {
        LogPrintf("Invalid profile name: \"%s\"\n", user);
        return false;
    }
    std::string path = ProfilesDir() + user + "\\" + ConfigName();
    bool opened = false;
    if (!WriteConfigFile(path.c_str(), true, true, &opened))
    {
        // A failed write has said so already, naming the file.
        if (!opened)
            LogPrintf("Failed to open '%s' for writing\n", path.c_str());
        return false;
    }
    return true;
}

bool lCore_LoadProfile(const char* name)
{
    if (!CheckName(name) || !g_VarSystem)
        return false;
    if (strcasecmp(g_VarSystem->GetString("user"), name) == 0)
        return true;
    // A profile that cannot be saved is reported in the log; the new one loads anyway.
    lCore_SaveCurrentProfile();
    EnterProfile(name, "unnamed");
    std::string line = std::string("exec profiles\\") + name + "\\" + ConfigName();
    RunNow(line.c_str());
    g_VarSystem->ApplyLatchedVars();
    return true;
}

bool lCore_DeleteProfile(const char* name)
{
    if (!CheckName(name) || !g_FileManager || !g_VarSystem)
        return false;
    // The folder is removed relative to the profiles folder; the working directory
    // is given back afterwards, since nothing else expects it to move.
    std::string previous = platform::GetCurrentDir();
    if (!g_FileManager->ChangeDir(ProfilesDir().c_str()))
        return false;
    bool removed = g_FileManager->DeleteDirectory(name);
    g_FileManager->ChangeDir(previous.c_str());
    if (!removed)
        return false;
    // Whichever profile went, none is current any more.
    EnterProfile("", "unnamed");
    RunNow("unbindallkeys");
    return true;
}

bool lCore_DeleteSaveGame(const char* name)
{
    if (!CheckName(name))
        return false;
    std::string path = ProfilesDir() + name + "\\game.sav";
    platform::DeleteFile(path.c_str());
    return true;
}
