// The Editor package: the editor's script functions (file lists for the pick lists, the
// editor camera, the edit mode, the map and its sheets) and the editor's constants. The
// script host opens it in the editor kind only. The table keeps the package's whole
// order; the editor's other function families take their places in it as they come.
#include "bindings/ObjectTypes.h"
#include "bindings/Packages.h"

#include "common/Camera.h"
#include "common/CmdBuffer.h"
#include "common/FileManager.h"
#include "common/List.h"
#include "common/VarSystem.h"
#include "editor/Editor.h"
#include "editor/MapBuild.h"
#include "shared/color4.h"

#include <cstdio>
#include <new>

using namespace binding;

namespace
{
// Empties the list, then appends the names of the archive files matching each pattern
// in turn, the folder variable's value before it. False when a node cannot be made (the
// names so far stay).
template <size_t N>
bool FillFileList(CStrList* list, const char* folderVar, const char* const (&patterns)[N])
{
    if (!list)
        return false;
    list->FreeAll();
    if (!g_FileManager)
        return true;
    const char* folder = g_VarSystem ? g_VarSystem->GetString(folderVar) : nullptr;
    for (const char* pattern : patterns)
    {
        char path[256];
        std::snprintf(path, sizeof(path), pattern, folder ? folder : "");
        for (const char* name = g_FileManager->FindFirst(path, FA_ARCHIVE, 0); name;
             name = g_FileManager->FindNext(FA_ARCHIVE, 0))
        {
            auto* node = new (std::nothrow) CStrNode(name);
            if (!node)
            {
                g_FileManager->FindClose();
                return false;
            }
            list->AddTail(node);
        }
        g_FileManager->FindClose();
    }
    return true;
}

const char* const TEXTURES[] = {"%s*.ptx", "%s*.dds", "%s*.jpg", "%s*.png", "%s*.tga", "%s*.bmp"};
const char* const SHADERS[] = {"%s*.sha"};
const char* const MAPS[] = {"%s*.map"};
const char* const PSYS[] = {"%s*.psys"};
const char* const FXSYS[] = {"%s*.fx"};
const char* const PATHS[] = {"%s*.path"};
const char* const IPOLS[] = {"%s*.ipol"};
const char* const VXM[] = {"%s*.vxm"};
const char* const FILES_3DS[] = {"%s*.3ds"};
const char* const ASE[] = {"%s*.ase"};
const char* const FILES_3D[] = {"%s*.vxm", "%s*.3ds", "%s*.ase"};
const char* const SOUNDS[] = {"%s*.wav"};
const char* const MUSIC[] = {"%s*.ogg"};
const char* const MODELS[] = {"%s*.cmdl", "%s*.kmdl", "%s*.smdl"};

CCamera* MapCamera()
{
    return g_Editor ? g_Editor->GetDefaultCamera() : nullptr;
}
} // namespace

bool lEd_GetTextureList(CStrList* list)
{
    return FillFileList(list, "texdir", TEXTURES);
}
bool lEd_GetShaderList(CStrList* list)
{
    return FillFileList(list, "shadersdir", SHADERS);
}
bool lEd_GetMapList(CStrList* list)
{
    return FillFileList(list, "mapsdir", MAPS);
}
bool lEd_GetPSysList(CStrList* list)
{
    return FillFileList(list, "objectsdir", PSYS);
}
bool lEd_GetFXSysList(CStrList* list)
{
    return FillFileList(list, "objectsdir", FXSYS);
}
bool lEd_GetPathList(CStrList* list)
{
    return FillFileList(list, "objectsdir", PATHS);
}
bool lEd_GetIpolList(CStrList* list)
{
    return FillFileList(list, "objectsdir", IPOLS);
}
bool lEd_GetVXMList(CStrList* list)
{
    return FillFileList(list, "3dfilesdir", VXM);
}
bool lEd_Get3DSList(CStrList* list)
{
    return FillFileList(list, "3dfilesdir", FILES_3DS);
}
bool lEd_GetASEList(CStrList* list)
{
    return FillFileList(list, "3dfilesdir", ASE);
}
bool lEd_Get3DFilesList(CStrList* list)
{
    return FillFileList(list, "3dfilesdir", FILES_3D);
}
bool lEd_GetSoundList(CStrList* list)
{
    return FillFileList(list, "soundsdir", SOUNDS);
}
bool lEd_GetMusicList(CStrList* list)
{
    return FillFileList(list, "musicdir", MUSIC);
}
bool lEd_GetModelList(CStrList* list)
{
    return FillFileList(list, "modelsdir", MODELS);
}

// The map's default camera in every edit mode.
vector3 lEd_GetCameraPosition()
{
    CCamera* camera = MapCamera();
    return camera ? camera->GetEyePoint() : vector3(0.0f, 0.0f, 0.0f);
}
vector3 lEd_GetCameraDirection()
{
    CCamera* camera = MapCamera();
    return camera ? camera->GetDirection() : vector3(0.0f, 0.0f, -1.0f);
}
int lEd_GetEditMode()
{
    return g_Editor ? g_Editor->GetEditMode() : 0;
}
bool lEd_SetEditMode(int mode)
{
    if (g_Editor)
        g_Editor->SetEditMode(mode);
    return true;
}

bool lEd_MapIsOpen()
{
    return g_Editor && g_Editor->IsMapOpen();
}
const char* lEd_MapGetName()
{
    return g_Editor ? g_Editor->GetMapName() : "";
}
bool lEd_MapNew()
{
    if (g_CmdBuffer)
    {
        g_CmdBuffer->AddText("new");
        g_CmdBuffer->Execute();
    }
    return true;
}
bool lEd_MapSave(const char* name)
{
    return g_Editor && g_Editor->MapSave(name);
}
bool lEd_MapLoad(const char* name)
{
    return g_Editor && g_Editor->MapLoad(name);
}
void lEd_MapGetProperties(CObjectProperties* list)
{
    // The map sheet reads the map world.
    if (g_Editor && g_Editor->IsMapOpen())
        g_Editor->MapGetProperties(list);
}
void lEd_MapSetProperties(CObjectProperties* list)
{
    if (g_Editor && g_Editor->IsMapOpen())
        g_Editor->MapSetProperties(list);
}
void lEd_SectorGetProperties(CObjectProperties* list)
{
    if (g_Editor)
        g_Editor->SectorGetProperties(list);
}
void lEd_SectorSetProperties(CObjectProperties* list)
{
    if (g_Editor)
        g_Editor->SectorSetProperties(list);
}
void lEd_SetGlobalWorldObjsProperties(CObjectProperties* list)
{
    if (g_Editor)
        g_Editor->SetGlobalWorldObjsProperties(list);
}
void lEd_GetGlobalWorldObjsProperties(CObjectProperties* list)
{
    if (g_Editor)
        g_Editor->GetGlobalWorldObjsProperties(list);
}

// ---- The selected object, entities by id, key capture, the map build

int lEd_ObjGetType()
{
    return g_Editor ? g_Editor->ObjGetType() : 0;
}
int lEd_ObjEntityGetId()
{
    return g_Editor ? g_Editor->ObjEntityGetId() : 0;
}
int lEd_EntCreate(const char* className)
{
    return g_Editor && className ? g_Editor->EntCreate(className) : 0;
}
void lEd_EntDestroy(int id)
{
    if (g_Editor)
        g_Editor->EntDestroy(id);
}
bool lEd_EntInsertIntoWorld(int id)
{
    return g_Editor && g_Editor->EntInsertIntoWorld(id);
}
void lEd_EntSetClientServerType(int id, int type)
{
    if (g_Editor)
        g_Editor->EntSetClientServerType(id, type);
}
void lEd_EntSetPos(int id, const vector3* position)
{
    if (g_Editor)
        g_Editor->EntSetPos(id, position);
}
void lEd_EntGetPos(int id, vector3* out)
{
    if (g_Editor)
        g_Editor->EntGetPos(id, out);
}
void lEd_EntSetRot(int id, const vector3* degrees)
{
    if (g_Editor)
        g_Editor->EntSetRot(id, degrees);
}
void lEd_EntGetRot(int id, vector3* out)
{
    if (g_Editor)
        g_Editor->EntGetRot(id, out);
}
void lEd_EntSetEdDrawType(int id, int drawType)
{
    if (g_Editor)
        g_Editor->EntSetEdDrawType(id, drawType);
}
void lEd_EntSetEdDrawColor(int id, const color4* color)
{
    if (g_Editor)
        g_Editor->EntSetEdDrawColor(id, color);
}
void lEd_EntSetEdDrawSize(int id, float size)
{
    if (g_Editor)
        g_Editor->EntSetEdDrawSize(id, size);
}
void lEd_EntSetEdDrawResourceName(int id, const char* name)
{
    if (g_Editor)
        g_Editor->EntSetEdDrawResourceName(id, name);
}
void lEd_EntSetTagName(int id, const char* name)
{
    if (g_Editor)
        g_Editor->EntSetTagName(id, name);
}
void lEd_EntSetEventName(int id, const char* name)
{
    if (g_Editor)
        g_Editor->EntSetEventName(id, name);
}
void lEd_SetKeyBinding(bool on)
{
    if (g_Editor)
        g_Editor->SetKeyBinding(on);
}
bool lEd_GetKeyBinding()
{
    return g_Editor && g_Editor->IsKeyBinding();
}
bool lEd_MapBuild(const char* sceneName)
{
    return EdMapBuild(sceneName);
}

// ---- Light maps

int lEd_GenLightMaps(float density)
{
    return g_Editor ? g_Editor->GenLightMaps(density) : -1;
}
void lEd_CancelGenLightMaps()
{
    if (g_Editor)
        g_Editor->GetLightMapper().Cancel();
}
int lEd_GetLightmappingProgress()
{
    return g_Editor ? g_Editor->GetLightMapper().GetMeshesDone() : 0;
}
bool lEd_IsGenLightmapsDone()
{
    return g_Editor && g_Editor->GetLightMapper().IsDone();
}

namespace
{
const char* const s_editorTypes[] = {"CObjectProperties", "color4",   "CPropertyList",
                                     "CDrawWindow",       "CStrList", "vector3"};

#define ED(NAME) Function(#NAME, Wrap<NAME>)

// In the package's order: the constants, then the functions by family. The families
// still to come (materials, the other object operations, the model editor,
// paths and curves, FX systems) go where they stand in that order.
const Registration s_editorRows[] = {
    Constant("EntCLSV_Both", 0),
    Constant("EntCLSV_ServerOnly", 1),
    Constant("EntCLSV_ClientOnly", 2),
    Constant("EdMode_None", 0),
    Constant("EdMode_World", 1),
    Constant("EdMode_Model", 2),
    Constant("EdMode_Light", 3),
    Constant("EdEntDraw_Box", 0),
    Constant("EdEntDraw_Sphere", 1),
    Constant("EdEntDraw_SphereAndDir", 2),
    Constant("EdEntDraw_Sprite", 3),
    Constant("EdEntDraw_ClientModel", 4),

    // File lists.
    ED(lEd_GetTextureList),
    ED(lEd_GetShaderList),
    ED(lEd_GetMapList),
    ED(lEd_GetPSysList),
    ED(lEd_GetFXSysList),
    ED(lEd_GetPathList),
    ED(lEd_GetIpolList),
    ED(lEd_GetVXMList),
    ED(lEd_Get3DSList),
    ED(lEd_GetASEList),
    ED(lEd_Get3DFilesList),
    ED(lEd_GetSoundList),
    ED(lEd_GetMusicList),
    ED(lEd_GetModelList),

    // The selected object.
    ED(lEd_ObjGetType),
    ED(lEd_ObjEntityGetId),

    // World objects: the sheet of the sky and the layered fog.
    ED(lEd_SetGlobalWorldObjsProperties),
    ED(lEd_GetGlobalWorldObjsProperties),

    // Entities by id.
    ED(lEd_EntCreate),
    ED(lEd_EntDestroy),
    ED(lEd_EntInsertIntoWorld),
    ED(lEd_EntSetClientServerType),
    ED(lEd_EntSetPos),
    ED(lEd_EntGetPos),
    ED(lEd_EntSetRot),
    ED(lEd_EntGetRot),
    ED(lEd_EntSetEdDrawType),
    ED(lEd_EntSetEdDrawColor),
    ED(lEd_EntSetEdDrawSize),
    ED(lEd_EntSetEdDrawResourceName),
    ED(lEd_EntSetTagName),
    ED(lEd_EntSetEventName),

    // Camera and edit mode.
    ED(lEd_GetCameraPosition),
    ED(lEd_GetCameraDirection),
    ED(lEd_GetEditMode),
    ED(lEd_SetEditMode),

    // Key capture.
    ED(lEd_SetKeyBinding),
    ED(lEd_GetKeyBinding),

    // The map and its sheets.
    ED(lEd_MapIsOpen),
    ED(lEd_MapGetName),
    ED(lEd_MapNew),
    ED(lEd_MapSave),
    ED(lEd_MapLoad),
    ED(lEd_MapBuild),
    ED(lEd_MapGetProperties),
    ED(lEd_MapSetProperties),
    ED(lEd_SectorGetProperties),
    ED(lEd_SectorSetProperties),

    // Light maps.
    ED(lEd_GenLightMaps),
    ED(lEd_CancelGenLightMaps),
    ED(lEd_GetLightmappingProgress),
    ED(lEd_IsGenLightmapsDone),
};

#undef ED
} // namespace

const Package g_EditorPackage = {"Editor",     s_editorTypes,         CountOf(s_editorTypes),
                                 s_editorRows, CountOf(s_editorRows), false};

int OpenEditorPackage(lua_State* L)
{
    return OpenPackage(L, g_EditorPackage);
}
