/*
 * Creates, loads, saves, merges and closes the map the editor works on. The console commands check
 * their arguments and hand over to NewMap, LoadMap or SaveMap, while MapSave and MapLoad are
 * direct ways into the latter two. Creating or loading a map first runs CloseMap, unless the
 * caller keeps the world, so that no pointer into the old one survives; mapOpen and editMode are
 * set last. These methods share the world and the header, a raw byte block whose numbers pass
 * through the little-endian helpers below.
 */
#include "common/Archive.h"
#include "common/Camera.h"
#include "common/FileManager.h"
#include "common/Messages.h"
#include "common/Params.h"
#include "common/VarSystem.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"
#include "script/ScriptCall.h"
#include "script/ScriptSubsystem.h"
#include "world/Entity.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/Sector.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{
const char* const SOURCE = "..\\editor\\ed_map";

// A map name may name a sub-folder but never leave the maps folder.
bool StaysInside(const char* name)
{
    // The name gets appended to a folder, so an empty one or one that starts at a root is refused.
    if (!name || !name[0] || name[0] == '\\' || name[0] == '/')
        return false;
    // "c:town" has no leading separator but still names a drive, so a letter followed by a colon
    // is refused too. The cast is needed because isalpha is undefined for negative char values.
    if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return false;
    // Each round checks one component, from p up to the next separator or the terminator. In
    // "a/../b" the second component is exactly ".." and the name is refused; "a..b" is a single
    // component of four characters and passes.
    for (const char* p = name; *p;)
    {
        const char* end = p;
        while (*end && *end != '\\' && *end != '/')
            ++end;
        if (end - p == 2 && p[0] == '.' && p[1] == '.')
            return false;
        // Steps over the separator; after the last component p rests on the terminator, which ends
        // the loop.
        p = *end ? end + 1 : end;
    }
    return true;
}

// Gives "" instead of null when the file manager, the variable or its value is missing, so the
// result can go straight to a "%s". MapPath adds no separator, so the folder text has to end with
// its own.
const char* MapsDir()
{
    return g_FileManager && g_FileManager->mapsdir && g_FileManager->mapsdir->value
               ? g_FileManager->mapsdir->value
               : "";
}

void PutU32(uint8_t* at, uint32_t v)
{
    // The lowest byte goes first on every host: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* at)
{
    // The top byte is widened to unsigned before the shift; as a plain int, a value of 0x80 or
    // more would be shifted into the sign bit.
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

void PutFloat(uint8_t* at, float f)
{
    // The float's bits are copied, not converted: 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
    // Going through memcpy keeps to the aliasing rules.
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(at, v);
}

float GetFloat(const uint8_t* at)
{
    const uint32_t v = GetU32(at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
} // namespace

// Worlds made here use the editor's own objectPools, so the one NewMap makes and the one CmdMerge
// fills have the same pool manager. Callers must still test for null.
CWorld* CEditor::CreateWorld()
{
    auto* created = new (std::nothrow) CWorldEditor;
    if (!created)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    created->poolManager = &objectPools;
    return created;
}

// The cast is unchecked and relies on the world being a CWorldEditor, as CreateWorld makes it.
// With no world the result is null, which ModelUpdateMaterials depends on.
CWorldEditor* CEditor::GetMapWorld() const
{
    return static_cast<CWorldEditor*>(world);
}

vector3 CEditor::GetHeaderWorldSize() const
{
    const uint8_t* at = header + WORLD_SIZE_OFFSET;
    return vector3(GetFloat(at), GetFloat(at + 4), GetFloat(at + 8));
}

void CEditor::SetHeaderWorldSize(const vector3& size)
{
    uint8_t* at = header + WORLD_SIZE_OFFSET;
    PutFloat(at, size.x);
    PutFloat(at + 4, size.y);
    PutFloat(at + 8, size.z);
}

void CEditor::SetHeaderText(int offset, const char* text)
{
    // Longer text is cut to HEADER_TEXT_SIZE - 1 characters, so the terminator stays within the
    // field; null is written as an empty text.
    std::snprintf(reinterpret_cast<char*>(header + offset), HEADER_TEXT_SIZE, "%s",
                  text ? text : "");
}

// Builds folder + name + ".map", with any extension in the name replaced; a null folder stands for
// the maps folder. Returns false for a name that leaves the folder or a path that is too long, and
// out must not be used then.
bool CEditor::MapPath(const char* folder, const char* name, char* out, size_t size) const
{
    // The length is checked before StripExtension, which is given no size for the buffer it fills.
    // A null name is already stopped by StaysInside.
    if (!StaysInside(name) || std::strlen(name) >= MAP_NAME_SIZE * 4)
        return false;
    char stripped[MAP_NAME_SIZE * 4];
    CFileManager::StripExtension(name, stripped);
    const int n = std::snprintf(out, size, "%s%s.map", folder ? folder : MapsDir(), stripped);
    // snprintf returns the length it wanted, so a result of size or more means the path was cut;
    // such a path could name another file and is refused.
    return n > 0 && n <= MAX_PATH_LENGTH && static_cast<size_t>(n) < size;
}

// Needs a world. The camera is held in three places, the editor's defaultCamera and the world's
// active and default ones, and CloseMap relies on the first to destroy it.
bool CEditor::MakeDefaultCamera(const vector3& at)
{
    defaultCamera = world->CreateCamera("default");
    if (!defaultCamera)
    {
        LogPrintfCategory(MSG_EDITOR, "Couldn't create default camera.\n");
        ConsolePrintfCategory(MSG_EDITOR, "Couldn't create default camera.\n");
        return false;
    }
    defaultCamera->SetPosition(at);
    world->activeCamera = defaultCamera;
    world->defaultCamera = defaultCamera;
    return true;
}

// The do/while makes the two calls one statement, so the macro works under an if without braces.
// The arguments are evaluated twice, so they must have no side effects.
#define EDITOR_REPORT(...)                                                                         \
    do                                                                                             \
    {                                                                                              \
        LogPrintfCategory(MSG_EDITOR, __VA_ARGS__);                                                \
        ConsolePrintfCategory(MSG_EDITOR, __VA_ARGS__);                                            \
    } while (0)

void CEditor::CmdNew(Params*)
{
    EDITOR_REPORT("Creating a new map...\n");
    NewMap();
    std::snprintf(mapName, sizeof(mapName), "%s", "untitled");
}

bool CEditor::NewMap()
{
    CloseMap();
    world = CreateWorld();
    if (!world)
    {
        EDITOR_REPORT("Failed to create world\n");
        return false;
    }
    if (!world->Init())
    {
        EDITOR_REPORT("Failed to initialize the world\n");
        // CloseMap also copes with a world that is only partly set up, which makes it the way to
        // back out here.
        CloseMap();
        return false;
    }
    // The extent comes from three variables and is centred on the origin: a size of 200 on one
    // axis gives bounds from -100 to 100.
    const vector3 size(VarFloat("ed_worldsizex"), VarFloat("ed_worldsizey"),
                       VarFloat("ed_worldsizez"));
    CSector* global = world->CreateSector(CWorldEditor::GLOBAL_SECTOR);
    if (!global)
    {
        EDITOR_REPORT("Failed to create the global world sector\n");
        return false;
    }
    // Through the sector's own box, as a loaded sector is initialised: the tree makes
    // it a cube either way, so a new map saved and loaded saves the same bytes.
    global->bounds = CBBox(size * -0.5f, size * 0.5f);
    if (!global->Init(world, global->bounds, 2, 10))
    {
        EDITOR_REPORT("Failed to initialize the global world sector\n");
        CloseMap();
        return false;
    }
    if (!MakeDefaultCamera(vector3(0.0f, 35.0f, 0.0f)))
        return false;
    for (int i = 0; i < 3; ++i)
        SetPlayTime(i, -1);
    std::memcpy(header + TAG_OFFSET, "MAP", 3);
    header[TAG_OFFSET + 3] = 0;
    // The header is filled in memory only; SaveMap writes it out as it stands, so the tag, version
    // and size must be right from here on.
    PutU32(header + VERSION_OFFSET, MAP_VERSION);
    SetHeaderWorldSize(size);
    SetHeaderText(AUTHOR_OFFSET, "Unknown");
    SetHeaderText(TITLE_OFFSET, "Untitled");
    SetHeaderText(SPARE_OFFSET, "");
    mapOpen = true;
    editMode = 1;
    return true;
}

void CEditor::CmdLoad(Params* params)
{
    if (!params || params->GetCount() < 2)
    {
        ConsolePrintf("usage: load <mapname>\n");
        return;
    }
    char name[MAP_NAME_SIZE * 4];
    std::snprintf(name, sizeof(name), "%s", params->GetParam(1));
    if (!StaysInside(name))
    {
        ConsolePrintf("map '%s' doesn't exists\n", name);
        return;
    }
    char stripped[MAP_NAME_SIZE * 4];
    CFileManager::StripExtension(name, stripped);
    char path[MAX_PATH_LENGTH * 2];
    // The file is opened once as a test before LoadMap closes the current map, so a mistyped name
    // costs the user nothing.
    Archive probe;
    if (!MapPath(nullptr, stripped, path, sizeof(path)) || !probe.Open(path, true, true))
    {
        ConsolePrintf("map '%s' doesn't exists\n", stripped);
        return;
    }
    probe.Close();
    char file[MAP_NAME_SIZE * 4 + 8];
    std::snprintf(file, sizeof(file), "%s.map", stripped);
    if (!LoadMap(MapsDir(), file, false))
        ConsolePrintf("Couldn't load map '%s'.\n", file);
}

bool CEditor::LoadMap(const char* folder, const char* name, bool keepWorld)
{
    EDITOR_REPORT("Loading map '%s'...\n", name ? name : "");
    if (!keepWorld)
        CloseMap();
    if (!CMapHandler::LoadMap(folder, name, keepWorld))
        return false;
    // The header's texts always end inside their fields.
    for (int offset : {TITLE_OFFSET, AUTHOR_OFFSET, SPARE_OFFSET})
        header[offset + HEADER_TEXT_SIZE - 1] = 0;
    if (!MakeDefaultCamera(vector3(0.0f, 10.0f, 0.0f)))
    {
        // The world is already loaded at this point, so it is closed again rather than left
        // without a default camera.
        CloseMap();
        return false;
    }
    // The shadow maps, and the LODs and lightmapping if their variables are not zero, are handled
    // only once the lumps are loaded and the camera exists.
    CWorldEditor* map = GetMapWorld();
    map->UpdateShadowMaps();
    if (VarFloat("r_lods") != 0.0f)
        map->GenLods(1, 0.8f);
    if (VarFloat("r_lightmapping") != 0.0f)
        map->LightmappingChanged();
    mapOpen = true;
    editMode = 1;
    const int kb = g_ScriptSubsystem ? g_ScriptSubsystem->GetMemoryUsedKB() : 0;
    EDITOR_REPORT("%i KB memory used by scripts\n", kb);
    return true;
}

void CEditor::CmdSave(Params* params)
{
    if (!world)
    {
        ConsolePrintf("No map loaded.\n");
        return;
    }
    // Without an argument the map is saved under its current name, which CmdNew sets to "untitled"
    // and SaveMap updates after each success.
    const char* given = params && params->GetCount() > 1 ? params->GetParam(1) : mapName;
    char stripped[MAP_NAME_SIZE * 4];
    char name[MAP_NAME_SIZE * 4];
    std::snprintf(name, sizeof(name), "%s", given);
    CFileManager::StripExtension(name, stripped);
    std::snprintf(name, sizeof(name), "%s.map", stripped);
    SaveMap(MapsDir(), name);
}

// Writes to a temporary file next to the target and replaces the target only when everything
// succeeded, so a failed save leaves the previous map file in place.
bool CEditor::SaveMap(const char* folder, const char* name)
{
    EDITOR_REPORT("Saving map '%s'...\n", name ? name : "");
    char path[MAX_PATH_LENGTH * 2];
    const bool pathOk = world && MapPath(folder, name, path, sizeof(path));
    if (!pathOk)
    {
        EDITOR_REPORT("Failed to open file for writing '%s'\n", name ? name : "");
        return false;
    }
    char temp[MAX_PATH_LENGTH * 2 + 8];
    std::snprintf(temp, sizeof(temp), "%s.tmp", path);
    Archive archive;
    if (!archive.Open(temp, false, true))
    {
        EDITOR_REPORT("Failed to open file for writing '%s'\n", path);
        return false;
    }
    // Holds the first failure; later steps test it, so the message names the step that went wrong
    // first.
    const char* failure = nullptr;
    // The header must come first, because CmdMerge reads HEADER_SIZE bytes before it loads the
    // lumps.
    if (!archive.SerializeBytes(header, HEADER_SIZE))
        failure = "Failed to write map header\n";
    else if (!world->SaveLumps(&archive))
        failure = "Failed to write world data\n";
    // What the file system did not take shows at the close.
    if (!archive.Close() && !failure)
        failure = "Failed to write world data\n";
    // Comes after the close, when the temporary file is complete, and is skipped after an earlier
    // failure.
    if (!failure && !platform::ReplaceFile(temp, path))
        failure = "Failed to write world data\n";
    if (failure)
    {
        platform::DeleteFile(temp);
        EDITOR_REPORT("%s", failure);
        return false;
    }
    char stripped[MAP_NAME_SIZE * 4];
    CFileManager::StripExtension(name, stripped);
    const char* base = stripped;
    for (const char* p = stripped; *p; ++p)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    std::snprintf(mapName, sizeof(mapName), "%s", base);
    return true;
}

// May be called with no map open, as NewMap does at startup. The order matters: scripts destroy
// their entities and the camera goes while the world still exists, then the pointers into the map
// are cleared, and the base class closes the map last.
void CEditor::CloseMap()
{
    if (g_ScriptSubsystem)
    {
        CScriptCall call("GameEditor_DestroyEntities", SCRIPTARG_NONE);
        g_ScriptSubsystem->CallFunction(call);
    }
    StopPathTest();
    if (world && defaultCamera)
    {
        // The world's own pointer is cleared before the camera is destroyed, so that it never
        // refers to a dead one.
        if (world->defaultCamera == defaultCamera)
            world->defaultCamera = nullptr;
        world->DestroyCamera(defaultCamera);
    }
    defaultCamera = nullptr;
    mapName[0] = 0;
    selection = nullptr;
    editedLight = nullptr;
    editedLightHandle = nullptr;
    attachSource = nullptr;
    ipolHandle = pathHandle = fxSysHandle = nullptr;
    // The map's materials go with it; a model's stays with the model editor.
    if (!editedMaterialOfModel)
        SetEditedMaterial(nullptr, false);
    mapOpen = false;
    editMode = 0;
    CMapHandler::CloseMap();
    if (g_ScriptSubsystem)
        g_ScriptSubsystem->CollectGarbage();
}

bool CEditor::MapSave(const char* name)
{
    return name && SaveMap(nullptr, name);
}

bool CEditor::MapLoad(const char* name)
{
    return name && LoadMap(nullptr, name, false);
}

void CEditor::CmdMerge(Params* params)
{
    if (!world)
    {
        ConsolePrintf("No map loaded.\n");
        return;
    }
    if (!params || params->GetCount() != 2)
    {
        ConsolePrintf("usage: merge [mapname]\n");
        return;
    }
    auto* other = static_cast<CWorldEditor*>(CreateWorld());
    if (!other)
    {
        ConsolePrintf("Couldn't create world");
        return;
    }
    // Owns the second world from here on, so each early return below frees it.
    std::unique_ptr<CWorldEditor> owned(other);
    char path[MAX_PATH_LENGTH * 2];
    Archive archive;
    if (!MapPath(nullptr, params->GetParam(1), path, sizeof(path)) ||
        !archive.Open(path, true, true))
    {
        ConsolePrintf("map '%s' doesn't exists\n", params->GetParam(1));
        return;
    }
    // Reading the header moves the archive on to the lumps; it goes to a scratch buffer so that
    // the open map's own header is not overwritten.
    uint8_t scratch[HEADER_SIZE];
    if (!archive.SerializeBytes(scratch, HEADER_SIZE))
    {
        ConsolePrintf("Failed to load map header\n");
        return;
    }
    if (!other->Init())
    {
        ConsolePrintf("Failed to initialize the world\n");
        return;
    }
    other->merging = 1;
    if (!other->LoadLumps(&archive, false))
    {
        ConsolePrintf("Failed to load world data\n");
        other->Clear();
        return;
    }
    archive.Close();
    CWorldEditor* map = GetMapWorld();
    // Done for each light before the first mesh moves, so no light carries its old lit meshes over
    // into the map.
    for (CNode* n = other->lights.GetHead(); n; n = n->GetNext())
        static_cast<CLight*>(n)->ClearLitMeshes();

    int moved = 0;
    // The pointers are copied first because the loop below changes the list, and a refused mesh
    // goes back on its tail; taking the head until the list is empty would then never end.
    std::vector<CStaticMesh*> meshes;
    for (CNode* n = other->staticMeshes.GetHead(); n; n = n->GetNext())
        meshes.push_back(static_cast<CStaticMesh*>(n));
    for (CStaticMesh* mesh : meshes)
    {
        // The mesh leaves the old world's structures and list before it gets its new world and is
        // registered there.
        other->UnlinkObject(mesh);
        mesh->Remove();
        mesh->world = map;
        if (!map->RegisterStaticMesh(mesh))
        {
            // Refused: it goes with the merged map.
            mesh->world = other;
            other->staticMeshes.AddTail(mesh);
        }
        else
        {
            map->TakeAttachedPath(*other, mesh);
            ++moved;
        }
    }
    // Takes the head until the list is empty, so each pass has to remove its light from the old
    // list or the loop would not end.
    while (CNode* n = other->lights.GetHead())
    {
        auto* light = static_cast<CLight*>(n);
        other->UnlinkObject(light);
        other->UnlinkLight(light);
        map->AddLight(light);
        map->TakeAttachedPath(*other, light);
        ++moved;
    }
    while (CNode* n = other->particleSystems.GetHead())
    {
        auto* system = static_cast<CWorldObject*>(n);
        other->UnlinkObject(system);
        other->UnlinkPSys(system);
        map->AddPSys(system);
        map->TakeAttachedPath(*other, system);
        ++moved;
    }
    while (CNode* n = other->entities.GetHead())
    {
        // The entity leaves the merged world's trees and list itself; without a free
        // index it stays there and goes with it.
        auto* entity = static_cast<CEntity*>(n);
        if (!map->AddEntity(entity))
            break;
        map->TakeAttachedPath(*other, entity);
        ++moved;
    }
    // Clears what stayed behind, such as refused meshes and entities without an index, before the
    // world itself is deleted.
    other->Clear();
    owned.reset();
    // The merged objects may lie beyond the old extent; the header keeps the result. A
    // merge that moved nothing leaves the map as it was.
    if (moved == 0)
        return;
    const vector3 size = map->GetGlobalSectorSize(GetHeaderWorldSize().x, GetHeaderWorldSize().y,
                                                  GetHeaderWorldSize().z);
    // A negative x in the result leaves the header's size unchanged.
    if (size.x >= 0.0f)
        SetHeaderWorldSize(size);
    map->BalanceSectors(GetMaxNodeObjects());
}
