/*
 * Loads, saves and closes the world a handler owns. LoadMap closes the current map unless it
 * merges, reads the raw header, makes or reuses the world, lets it read its lumps, then records
 * the map's name and rebalances the sectors. SaveMap writes the same header followed by the
 * world's lumps. The play times live only as bytes inside the header, so they travel with the file
 * and CloseMap has to unset them. The loading screen calls work without a world.
 */
#include "world/MapHandler.h"

#include "common/Archive.h"
#include "common/FileManager.h"
#include "common/Messages.h"
#include "common/VarSystem.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"
#include "script/ScriptCall.h"
#include "script/ScriptSubsystem.h"
#include "world/World.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
void Report(const char* text)
{
    LogPrintf("%s", text);
    ConsolePrintf("%s", text);
}

void Redraw()
{
    CScriptSubsystem::RedrawScreen();
}

// A map name may name a sub-folder but never leave the maps folder.
bool StaysInsideFolder(const char* name)
{
    // Empty names, names starting at a root and drive prefixes such as "c:" are refused before the
    // parts are looked at.
    if (!name || !name[0] || name[0] == '\\' || name[0] == '/')
        return false;
    if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return false;
    const char* p = name;
    while (*p)
    {
        const char* end = p;
        while (*end && *end != '\\' && *end != '/')
            ++end;
        // Only a part that is exactly ".." is refused: "a/../b" fails at its second part, while
        // "a..b" is one part of four characters and passes.
        if (end - p == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p = *end ? end + 1 : end;
    }
    return true;
}

// Stores the lowest byte first whatever the machine's own byte order, so 300 becomes 2C 01 00 00
// and -1 becomes four FF bytes. ReadInt reverses it.
void WriteInt(uint8_t* at, int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t ReadInt(const uint8_t* at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(at[i]) << (8 * i);
    return static_cast<int32_t>(v);
}
} // namespace

CMapHandler::CMapHandler()
{
    // All four play times start unset, the fourth as well.
    for (int i = 0; i < 4; ++i)
        SetPlayTime(i, -1);
}

// The world goes in the destructor's body, before the member objectPools it points to is
// destroyed.
CMapHandler::~CMapHandler()
{
    if (world)
    {
        world->Clear();
        delete world;
    }
}

int32_t CMapHandler::GetPlayTime(int index) const
{
    return index >= 0 && index < 4 ? ReadInt(header + PLAY_TIME_OFFSETS[index]) : -1;
}

void CMapHandler::SetPlayTime(int index, int32_t value)
{
    if (index >= 0 && index < 4)
        WriteInt(header + PLAY_TIME_OFFSETS[index], value);
}

// Falls back to 50 while the variable does not exist, which is the case until Init has run with a
// variable system.
int CMapHandler::GetMaxNodeObjects() const
{
    return maxNodeObjsVar && maxNodeObjsVar->value ? std::atoi(maxNodeObjsVar->value) : 50;
}

bool CMapHandler::UsePools()
{
    CVar* var = g_VarSystem ? g_VarSystem->FindVar("w_usepool") : nullptr;
    return var && var->value && std::atoi(var->value) != 0;
}

bool CMapHandler::Init()
{
    if (!CSubsystem::Init())
        return false;
    if (g_VarSystem)
        maxNodeObjsVar = g_VarSystem->CreateVar("map_maxnodeobjs", "50", 1, this);
    return true;
}

void CMapHandler::Shutdown()
{
    CloseMap();
    // CloseMap and DestroyWorld are virtual, so an override may leave the world in place; what is
    // left is deleted here.
    if (world)
    {
        delete world;
        world = nullptr;
    }
    CSubsystem::Shutdown();
}

bool CMapHandler::OnVarChanged(CVar* var, const char* newValue)
{
    if (!var || !newValue)
        return false;
    if (var->value && strcasecmp(var->value, newValue) == 0)
        return false;
    if (var != maxNodeObjsVar)
        return true;
    // Text that is not a number gives 0 and is refused like any limit below 1. The accepted number
    // is passed on directly, since var->value was just compared as the old text.
    int value = std::atoi(newValue);
    if (value < 1)
        return false;
    if (world)
        world->BalanceSectors(value);
    return true;
}

bool CMapHandler::LoadMap(const char* folder, const char* name, bool merge)
{
    if (!merge)
        CloseMap();
    char stripped[MAP_NAME_SIZE] = {};
    // A refused name leaves stripped empty, which the check before opening turns into a failed
    // load.
    if (StaysInsideFolder(name))
    {
        char full[MAP_NAME_SIZE];
        std::snprintf(full, sizeof(full), "%s", name);
        CFileManager::StripExtension(full, stripped);
    }
    Archive archive;
    char path[1200];
    const char* dir =
        folder ? folder
               : (g_FileManager && g_FileManager->mapsdir ? g_FileManager->mapsdir->value : "");
    // No separator is added, so the folder must end with its own: "maps/" and "arena" give
    // "maps/arena.map".
    std::snprintf(path, sizeof(path), "%s%s.map", dir ? dir : "", stripped);
    if (!stripped[0] || !archive.Open(path, true, true))
    {
        Report("Couldn't open map for reading\n");
        return false;
    }
    // The file's header replaces the current one even when merging, play times included.
    if (!archive.SerializeBytes(header, HEADER_SIZE))
    {
        Report("Failed to load map header\n");
        return false;
    }
    if (merge && world)
        world->ResetTime();
    else
    {
        // A merge without a world becomes a plain load, and LoadLumps must be told so.
        merge = false;
        if (world)
            DestroyWorld();
        world = CreateWorld();
        if (!world)
        {
            Report("Failed to create world\n");
            return false;
        }
        // Set before Init and LoadLumps, so the world has its pools by the time either runs.
        world->poolManager = &objectPools;
        if (!world->Init())
        {
            Report("Failed to initialize the world\n");
            return false;
        }
    }
    // After a failure the handler still owns the world until the map is closed, and mapName is not
    // updated.
    if (!world->LoadLumps(&archive, merge))
    {
        Report("Failed to load world data\n");
        return false;
    }
    archive.Close();
    // The name without folder or extension.
    const char* base = stripped;
    for (const char* p = stripped; *p; ++p)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    std::snprintf(mapName, sizeof(mapName), "%s", base);
    world->BalanceSectors(GetMaxNodeObjects());
    return true;
}

bool CMapHandler::SaveMap(const char* path)
{
    if (!world || !path)
        return false;
    char temp[1200];
    // The temporary file sits beside the target, so a failed write leaves the existing map as it
    // was.
    std::snprintf(temp, sizeof(temp), "%s.tmp", path);
    Archive archive;
    if (!archive.Open(temp, false, true))
    {
        Report("Couldn't open map for writing\n");
        return false;
    }
    bool ok = archive.SerializeBytes(header, HEADER_SIZE) && world->SaveLumps(&archive);
    // Close comes first in the expression so that it runs even after a failed write; the file must
    // be closed before it replaces the target.
    ok = archive.Close() && ok;
    if (!ok || !platform::ReplaceFile(temp, path))
    {
        platform::DeleteFile(temp);
        Report("Failed to save map\n");
        return false;
    }
    return true;
}

CEntity* CMapHandler::GetEntity(int index) const
{
    return world ? world->GetEntityByIndex(index) : nullptr;
}

void CMapHandler::CloseMap()
{
    DestroyWorld();
    for (int i = 0; i < 4; ++i)
        SetPlayTime(i, -1);
    mapName[0] = 0;
}

void CMapHandler::DestroyWorld()
{
    if (!world)
        return;
    world->Clear();
    delete world;
    world = nullptr;
}

void CMapHandler::CallBeginLoadingScreen(bool flag, const char* name)
{
    if (g_ScriptSubsystem)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%s", name ? name : "");
        CScriptCall call("BeginLoadingScreen", SCRIPTARG_NONE);
        call.AddArg(CScriptArg(flag));
        call.AddArg(CScriptArg(static_cast<const char*>(text)));
        g_ScriptSubsystem->CallFunction(call);
    }
    Redraw();
}

void CMapHandler::CallEndLoadingScreen()
{
    if (g_ScriptSubsystem)
    {
        CScriptCall call("EndLoadingScreen", SCRIPTARG_NONE);
        g_ScriptSubsystem->CallFunction(call);
    }
    Redraw();
}
