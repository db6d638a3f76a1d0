/*
 * Brings the map editor up and down, carries out its console commands and passes changed graphics
 * settings on to its worlds. Two worlds live side by side: the map's, present while a map is
 * loaded, and a model world that InitModelWorld creates and Shutdown deletes. The edit mode picks
 * which world and camera count as active: 1 and 3 take the map's, 2 the model world's, other
 * values none. Commands are registered under numeric ids, and ExecCommand turns an id back into a
 * handler call or a movement flag. Init creates the console variables before the model world,
 * which reads its size from them.
 */
#include "editor/Editor.h"

#include "common/Camera.h"
#include "common/CmdSystem.h"
#include "common/Messages.h"
#include "common/Params.h"
#include "common/VarSystem.h"
#include "editor/WorldEditor.h"
#include "gfx/RenderDevice.h"
#include "gfx/Viewport.h"
#include "world/Light.h"
#include "world/Sector.h"

#include <cstdlib>
#include <new>

CEditor* g_Editor = nullptr;

namespace
{
const char* const SOURCE = "..\\editor\\Editor";

// The ids tie the name tables to ExecCommand's switch. Single commands must stay below
// CMD_FIRST_MOVE, since everything from there up is decoded by arithmetic.
enum
{
    CMD_NEW = 0,
    CMD_LOAD = 1,
    CMD_SAVE = 2,
    CMD_TOGGLELIGHTEDIT = 3,
    CMD_GENLIGHTMAPS = 4,
    CMD_GENCM = 5,
    CMD_MERGE = 6,
    // "+name" and "-name" of each held-movement flag from here on, two ids per flag.
    CMD_FIRST_MOVE = 10,
};

struct CommandName
{
    const char* name;
    int id;
};

// The commands this class carries out so far.
const CommandName s_commands[] = {{"new", CMD_NEW},
                                  {"load", CMD_LOAD},
                                  {"save", CMD_SAVE},
                                  {"togglelightedit", CMD_TOGGLELIGHTEDIT},
                                  {"genlightmaps", CMD_GENLIGHTMAPS},
                                  {"merge", CMD_MERGE},
                                  {"gencm", CMD_GENCM}};

// The position in this table is the index into moveFlags and also fixes the command ids, so
// reordering a name changes which flag its commands set.
const char* const s_moveCommands[CEditor::MOVE_COUNT] = {
    "forward",    "backward",    "turnleft", "turnright", "lookup",  "lookdown",
    "strafeleft", "straferight", "moveup",   "movedown",  "freelook"};

struct VarRow
{
    const char* name;
    const char* value;
    int flags;
};

// Default values are given as text, numbers included. InitModelWorld looks up the three
// ed_worldsize names, so a renamed row must be changed there and in the removal list too.
const VarRow s_vars[] = {
    {"mouse_sensitivity", "5", 9},
    {"forwardspeed", "200", 9},
    {"sidespeed", "200", 9},
    {"yawspeed", "140", 9},
    {"pitchspeed", "150", 9},
    {"ed_worldsizex", "20000", 1},
    {"ed_worldsizey", "1000", 1},
    {"ed_worldsizez", "20000", 1},
    {"ed_mapbuild_defshader", "DiffLighting", 1},
    {"ed_mapbuild_meshes", "1", 1},
    {"ed_mapbuild_lights", "1", 1},
    {"ed_mapbuild_pathblockers", "1", 1},
    {"ed_mapbuild_replacemesh", "1", 1},
    {"ed_mapbuild_meshkeepprop", "1", 1},
    {"ed_mapbuild_meshkeepmat", "1", 1},
    {"ed_mapbuild_replacelight", "1", 1},
    {"ed_mapbuild_lightkeepprop", "1", 1},
    {"ed_mapbuild_replacepathblocker", "1", 1},
    {"ed_mapbuild_pathblockerkeepprop", "1", 1},
    {"ed_edlight_linkedonly", "1", 1},
    {"ed_updatetransctrls", "1", 1},
    {"ed_pauseworld", "0", 1},
    {"ed_modelimportworldspace", "1", 1},
    {"show_stats", "0", 1},
    {"show_fps", "1", 1},
    {"fogofwar", "1", 1},
    {"ed_renderpaths", "1", 1},
    {"ed_renderentities", "1", 1},
    {"ed_showgrid", "1", 9},
};

// Removed at shutdown; the other nine stay registered.
const char* const s_removedVars[] = {"mouse_sensitivity",
                                     "forwardspeed",
                                     "sidespeed",
                                     "yawspeed",
                                     "pitchspeed",
                                     "ed_worldsizex",
                                     "ed_worldsizey",
                                     "ed_worldsizez",
                                     "ed_mapbuild_meshes",
                                     "ed_mapbuild_lights",
                                     "ed_mapbuild_pathblockers",
                                     "ed_mapbuild_replacemesh",
                                     "ed_mapbuild_meshkeepprop",
                                     "ed_mapbuild_meshkeepmat",
                                     "ed_mapbuild_replacelight",
                                     "ed_mapbuild_lightkeepprop",
                                     "ed_mapbuild_replacepathblocker",
                                     "ed_mapbuild_pathblockerkeepprop",
                                     "ed_edlight_linkedonly",
                                     "ed_updatetransctrls"};

// One list serves both set-up and release, so a pool added here is freed at shutdown as well.
const int s_editorPools[] = {POOL_STATICMESHES, POOL_EDITORENTITIES, POOL_SKELETALMODELS,
                             POOL_STATICMODELS, POOL_PSYS,           POOL_FXSYS,
                             POOL_POINTLIGHTS,  POOL_PATHBLOCKERS};

void EditorReport(const char* text)
{
    // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
    // stands.
    LogPrintfCategory(MSG_EDITOR, "%s", text);
    ConsolePrintfCategory(MSG_EDITOR, "%s", text);
}
} // namespace

// Refuses codes 1 to 5, 27 and 96 and accepts every other value without a range check: 0 and 6
// both pass.
bool CanBindKey(int code)
{
    return !(code >= 1 && code <= 5) && code != 27 && code != 96;
}

CEditor::CEditor() = default;

// Covers an editor destroyed without a Shutdown. After a Shutdown both pointers are null and the
// deletes do nothing.
CEditor::~CEditor()
{
    // The slot is emptied only while it holds this editor, so a target that has since taken its
    // place is left alone.
    if (g_Input && g_Input->GetTarget(INPUT_TARGET_EDITOR) == this)
        g_Input->SetTarget(INPUT_TARGET_EDITOR, nullptr);
    InstallHandleHooks(false);
    delete modelWorld;
    delete viewport;
}

void CEditor::RegisterCommands()
{
    if (!g_CmdSystem)
        return;
    for (const CommandName& c : s_commands)
        g_CmdSystem->AddCommand(c.name, c.id, this);
    // Room for the sign, the longest name and the terminator: "+straferight" needs 13 bytes.
    char name[32];
    for (int i = 0; i < MOVE_COUNT; ++i)
    {
        std::snprintf(name, sizeof(name), "+%s", s_moveCommands[i]);
        // The even offset is the press, the odd one the release. "turnleft" is entry 2, so
        // "+turnleft" gets 10 + 4 = 14 and "-turnleft" gets 15.
        g_CmdSystem->AddCommand(name, CMD_FIRST_MOVE + 2 * i, this);
        std::snprintf(name, sizeof(name), "-%s", s_moveCommands[i]);
        g_CmdSystem->AddCommand(name, CMD_FIRST_MOVE + 2 * i + 1, this);
    }
}

// Each name is looked up before it is removed, so commands that were never registered or are
// already gone are skipped.
void CEditor::UnregisterCommands()
{
    if (!g_CmdSystem)
        return;
    for (const CommandName& c : s_commands)
        if (g_CmdSystem->FindCommand(c.name))
            g_CmdSystem->RemoveCommand(c.name);
    char name[32];
    for (int i = 0; i < MOVE_COUNT; ++i)
        for (const char* sign : {"+", "-"})
        {
            std::snprintf(name, sizeof(name), "%s%s", sign, s_moveCommands[i]);
            if (g_CmdSystem->FindCommand(name))
                g_CmdSystem->RemoveCommand(name);
        }
}

void CEditor::ExecCommand(int id, Params* params)
{
    switch (id)
    {
    case CMD_NEW:
        CmdNew(params);
        return;
    case CMD_LOAD:
        CmdLoad(params);
        return;
    case CMD_SAVE:
        CmdSave(params);
        return;
    case CMD_MERGE:
        CmdMerge(params);
        return;
    case CMD_TOGGLELIGHTEDIT:
        CmdToggleLightEdit();
        return;
    case CMD_GENCM:
        CmdGenCM();
        return;
    case CMD_GENLIGHTMAPS:
        CmdGenLightMaps(params);
        return;
    default:
        break;
    }
    // Undoes the numbering of RegisterCommands: id 15 gives 5, which is flag 5 / 2 = 2 with an odd
    // remainder, so that flag is cleared. The unused ids 7 to 9 come out negative and are ignored,
    // as are ids past the last flag.
    const int move = id - CMD_FIRST_MOVE;
    if (move >= 0 && move < 2 * MOVE_COUNT)
        moveFlags[move / 2] = move % 2 == 0 ? 1 : 0;
}

// A false return undoes none of the steps already taken: the viewport, the hooks and the input
// slot stay as they are at that point.
bool CEditor::Init()
{
    objectPools.SetFactory(POOL_EDITORENTITIES, MakeEditorEntity);
    if (!CMapHandler::Init())
        return false;
    // Lets Init run again without leaking the viewport of an earlier run.
    delete viewport;
    viewport = new (std::nothrow) CViewport;
    if (!viewport)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return false;
    }
    viewport->Set(0.0f, 0.0f, 1.0f, 1.0f);
    InstallHandleHooks(true);
    // Taking the slot first leaves the engine's stand-in no room in the editor kind.
    if (g_Input)
        g_Input->SetTarget(INPUT_TARGET_EDITOR, this);
    if (g_RenderDevice)
        viewport->UpdatePixelRect(g_RenderDevice->GetWidth(), g_RenderDevice->GetHeight());
    for (uint8_t& flag : moveFlags)
        flag = 0;
    // Must come before InitModelWorld, which reads the world size from these variables.
    if (g_VarSystem)
        for (const VarRow& row : s_vars)
            g_VarSystem->CreateVar(row.name, row.value, row.flags, this);
    if (UsePools())
        ForEachEditorPool(true);
    if (!InitModelWorld())
        return false;
    lightMapper.Init();
    EditorReport("Initialized\n");
    return true;
}

void CEditor::ForEachEditorPool(bool init)
{
    for (int pool : s_editorPools)
        if (init)
            objectPools.Init(pool, -1);
        else
            objectPools.Free(pool);
}

// Builds the model world with one global sector, a camera and a shadow-casting point light. On
// failure the partly built world stays in modelWorld, where Shutdown or the destructor deletes it.
bool CEditor::InitModelWorld()
{
    // The cast is unchecked, so CreateWorld has to return a CWorldEditor here.
    modelWorld = static_cast<CWorldEditor*>(CreateWorld());
    if (!modelWorld)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return false;
    }
    if (!modelWorld->Init())
    {
        OutputPrintf(OUT_BOTH, "Failed to initialize the world\n");
        return false;
    }
    CSector* global = modelWorld->CreateSector(CWorldEditor::GLOBAL_SECTOR);
    if (!global)
    {
        EditorReport("Failed to create the global world sector\n");
        return false;
    }
    // The size is read once, so changing the variables later does not resize this sector.
    const vector3 size(VarFloat("ed_worldsizex"), VarFloat("ed_worldsizey"),
                       VarFloat("ed_worldsizez"));
    // Centres the box on the origin: the default 20000 by 1000 by 20000 runs from -10000 to 10000
    // in x and z and from -500 to 500 in y.
    global->bounds = CBBox(size * -0.5f, size * 0.5f);
    if (!global->Init(modelWorld, global->bounds, 2, 10))
    {
        EditorReport("Failed to initialize the global world sector\n");
        return false;
    }
    global->SetAmbientColor(color4(0.2f, 0.2f, 0.2f, 1.0f));
    modelCamera = modelWorld->CreateCamera("default");
    if (!modelCamera)
    {
        EditorReport("Couldn't create default camera.\n");
        return false;
    }
    modelCamera->SetPosition(vector3(0.0f, 10.0f, 10.0f));
    modelWorld->activeCamera = modelCamera;
    modelWorld->defaultCamera = modelCamera;
    CLight* light = modelWorld->CreateLight("light2", LIGHT_POINT, true);
    if (!light)
        return false;
    light->SetPosition(vector3(20.0f, 50.0f, 20.0f));
    light->SetRange(100.0f, true);
    light->castShadows = 1;
    modelWorld->LinkObject(light, false);
    return true;
}

// Pointers are nulled as their objects go, so a later Init or the destructor finds nothing stale
// to delete.
void CEditor::Shutdown()
{
    if (g_Input && g_Input->GetTarget(INPUT_TARGET_EDITOR) == this)
        g_Input->SetTarget(INPUT_TARGET_EDITOR, nullptr);
    keyCapture = leftDrag = rightDrag = leftCtrl = false;
    StopPathTest();
    CMapHandler::Shutdown();
    if (g_VarSystem)
        for (const char* name : s_removedVars)
            g_VarSystem->RemoveVar(name);
    delete viewport;
    viewport = nullptr;
    ModelRelease();
    lightMapper.Shutdown();
    if (modelWorld)
    {
        modelWorld->Clear();
        delete modelWorld;
        modelWorld = nullptr;
    }
    // The camera was created by the model world and is not deleted here; only the pointer is
    // dropped once that world is gone.
    modelCamera = nullptr;
    // The pools go after the map handler's shutdown and the model world's deletion, so neither
    // world is torn down with its pools already freed.
    if (UsePools())
        ForEachEditorPool(false);
    selection = nullptr;
    InstallHandleHooks(false);
}

// Asking for mode 1 without an open map gives mode 0, yet the result is true all the same, so a
// caller must read editMode to learn what it got. Other modes are taken unchecked, and the
// selection is dropped even when the mode stays the same.
bool CEditor::SetEditMode(int mode)
{
    editMode = mode == 1 && !mapOpen ? 0 : mode;
    selection = nullptr;
    return true;
}

void CEditor::CmdGenLightMaps(Params* params)
{
    if (!world)
    {
        ConsolePrintf("No map loaded.\n");
        return;
    }
    // The count includes the command's own name: "genlightmaps 0.5" has two words and the density
    // is word 1.
    const int words = params ? params->GetCount() : 0;
    if (words > 2)
    {
        ConsolePrintf("usage: genlightmaps [texel density]\n");
        return;
    }
    float density = CLightMapper::DEFAULT_DENSITY;
    if (words == 2)
    {
        // Text that is no number reads as 0, fails the test below and leaves the default density
        // in force.
        const float given = static_cast<float>(std::atof(params->GetParam(1)));
        if (given > 0.001f)
            density = given;
    }
    // -1 is a failure too, not only a map without static meshes.
    if (GenLightMaps(density) <= 0)
        EditorReport("Failed to generate lightmaps\n");
}

// Returns -1 without a map, otherwise whatever the light mapper's Start returns; the command
// treats zero and below as failure.
int CEditor::GenLightMaps(float density)
{
    CWorldEditor* map = GetMapWorld();
    if (!map)
        return -1;
    // Written as a negated comparison so that a NaN also falls back to the default, which "density
    // <= 0.001f" would let through.
    if (!(density > 0.001f))
        density = CLightMapper::DEFAULT_DENSITY;
    // Clearing comes before the new run, and nothing here restores the old lightmaps if Start
    // fails.
    map->ClearStaticMeshLightmaps();
    return lightMapper.Start(map, density);
}

// Entering needs a selected light, otherwise the command does nothing. Leaving asks for mode 1,
// which SetEditMode turns into 0 if no map is open.
void CEditor::CmdToggleLightEdit()
{
    if (editMode == 3)
    {
        editedLight = nullptr;
        SetEditMode(1);
        return;
    }
    if (IsSelectedObjType(WorldObj_Light))
    {
        // The light and its handle must be stored before SetEditMode, which clears the selection
        // they are taken from.
        editedLight = static_cast<CLight*>(GetSelectedObject());
        editedLightHandle = editedLight->pickHandle;
        SetEditMode(3);
    }
}

// Null in mode 0 and in any unknown mode, so callers have to check. GetActiveCamera groups the
// modes the same way, and a new mode needs a case in both.
CWorldEditor* CEditor::GetActiveWorld() const
{
    switch (editMode)
    {
    case 1:
    case 3:
        return GetMapWorld();
    case 2:
        return modelWorld;
    default:
        return nullptr;
    }
}

CCamera* CEditor::GetActiveCamera() const
{
    switch (editMode)
    {
    case 1:
    case 3:
        return defaultCamera;
    case 2:
        return modelCamera;
    default:
        return nullptr;
    }
}

// The viewport may be null, as it is after Shutdown. Only the map's world has its shadow maps
// updated, not the model world.
void CEditor::VidResChanged(int width, int height)
{
    if (viewport)
        viewport->UpdatePixelRect(width, height);
    if (world)
        GetMapWorld()->UpdateShadowMaps();
}

void CEditor::ShadowMapSizeChanged()
{
    if (!world)
        return;
    GetMapWorld()->CreateShadowMaps();
    GetMapWorld()->UpdateShadowMaps();
}

// A nonzero setting takes the same path as a changed map size, creating and updating the maps;
// zero releases the shadow map of each light in the map.
void CEditor::ShadowsFlagChanged()
{
    if (!world)
        return;
    if (VarFloat("r_worldshadows") != 0.0f)
    {
        ShadowMapSizeChanged();
        return;
    }
    // The cast requires that this list holds nothing but CLight nodes.
    for (CNode* n = GetMapWorld()->lights.GetHead(); n; n = n->GetNext())
        static_cast<CLight*>(n)->ReleaseShadowMap();
}

// Both worlds are told, whichever mode is active, so the one not shown does not keep the old
// setting.
void CEditor::LightingDetailChanged()
{
    if (world)
        GetMapWorld()->LightingDetailChanged();
    if (modelWorld)
        modelWorld->LightingDetailChanged();
}

void CEditor::LightMappingChanged()
{
    if (world)
        GetMapWorld()->LightmappingChanged();
    if (modelWorld)
        modelWorld->LightmappingChanged();
}

void CEditor::GenLODs(Params* params)
{
    // Three words are the command name and its two arguments, as in "genlods 3 0.5"; further words
    // are ignored.
    if (!params || params->GetCount() < 3)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_SERVER, "usage: genlods <NumLODs> <ReductionValue>");
        return;
    }
    const int count = std::atoi(params->GetParam(1));
    const float reduction = static_cast<float>(std::atof(params->GetParam(2)));
    // Bad values end the command without a message. The reduction must lie strictly between 0.0001
    // and 0.9999, and words that are not numbers read as 0 and are refused here too.
    if (count < 1 || reduction <= 0.0001f || reduction >= 0.9999f || !world)
        return;
    GetMapWorld()->GenLods(count, reduction);
}

void CEditor::ReleaseLODs()
{
    // Applies to the map alone; the model world is not touched.
    if (world)
        GetMapWorld()->ReleaseLods();
}
