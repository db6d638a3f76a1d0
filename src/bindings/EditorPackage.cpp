// The Editor package: the editor's script functions (file lists for the pick lists, the
// editor camera, the edit mode, the map and its sheets) and the editor's constants. The
// script host opens it in the editor kind only. The table keeps the package's whole
// order; the editor's other function families take their places in it as they come.
#include "bindings/EditorFXPackage.h"
#include "bindings/EditorMaterialPackage.h"
#include "bindings/ObjectTypes.h"
#include "bindings/Packages.h"
#include "bindings/PropertyListWnd.h"
#include "bindings/ScriptObjectFile.h"

#include "common/Camera.h"
#include "common/Archive.h"
#include "common/CmdBuffer.h"
#include "common/FileManager.h"
#include "common/Ipol.h"
#include "common/List.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "editor/Editor.h"
#include "editor/MapBuild.h"
#include "editor/WorldEditor.h"
#include "misc/ModelResource.h"
#include "world/Model.h"
#include "world/ObjectFile.h"
#include "world/ObjectProperties.h"
#include "world/Path.h"
#include "world/WorldObject.h"
#include "shared/color4.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

using namespace binding;

namespace
{
// Empties the list, then appends the names of the archive files matching each pattern
// in turn, the folder variable's value before it. False when a node cannot be made (the
// names so far stay).
template <size_t N>
bool FillFileList(CStrList* list, const char* folderVar, const char* const (&patterns)[N])
{
    // A missing list is a failure, but a missing file manager is not: the list then comes back
    // empty with true.
    if (!list)
        return false;
    list->FreeAll();
    if (!g_FileManager)
        return true;
    // Without the variable system or the variable the folder is an empty text, and the search runs
    // on the bare pattern, such as "*.ptx".
    const char* folder = g_VarSystem ? g_VarSystem->GetString(folderVar) : nullptr;
    for (const char* pattern : patterns)
    {
        char path[256];
        std::snprintf(path, sizeof(path), pattern, folder ? folder : "");
        // The file manager keeps the state of the search between these calls, so one search must
        // be closed before the next pattern opens another.
        for (const char* name = g_FileManager->FindFirst(path, FA_ARCHIVE, 0); name;
             name = g_FileManager->FindNext(FA_ARCHIVE, 0))
        {
            // The non-throwing new gives null when memory runs out, which lets the open search be
            // closed before leaving.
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

// The order of the patterns is the order of the list: all .ptx names first, then .dds and so on,
// with no sorting across them. An image present in two formats appears twice, once with each
// extension.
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
// The three mesh formats in one list, for lEd_Get3DFilesList; each also has a list of its own
// above.
const char* const FILES_3D[] = {"%s*.vxm", "%s*.3ds", "%s*.ase"};
const char* const SOUNDS[] = {"%s*.wav"};
const char* const MUSIC[] = {"%s*.ogg"};
const char* const MODELS[] = {"%s*.cmdl", "%s*.kmdl", "%s*.smdl"};

// Null when there is no editor or it has no default camera; the two camera functions below then
// answer with fixed values.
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
    // Particle systems, FX systems, paths and curves share this one folder and are told apart by
    // their extensions.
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
    // A vector cannot be nil for the script, so the origin stands for no camera.
    return camera ? camera->GetEyePoint() : vector3(0.0f, 0.0f, 0.0f);
}
vector3 lEd_GetCameraDirection()
{
    CCamera* camera = MapCamera();
    // Without a camera the answer is still a unit vector, down the negative z axis, so a script
    // may compute with it.
    return camera ? camera->GetDirection() : vector3(0.0f, 0.0f, -1.0f);
}
int lEd_GetEditMode()
{
    return g_Editor ? g_Editor->GetEditMode() : 0;
}
bool lEd_SetEditMode(int mode)
{
    // The answer is true whether or not the editor took the mode. lEd_ModelEditorBegin is the
    // function that passes the editor's own result on.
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
        // The map is made by the console command "new", run at once, so the command has been
        // carried out when the script goes on. True is returned even without a command buffer.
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
    // The same test as in the getter: with no map open the sheet's edits are dropped without a
    // message.
    if (g_Editor && g_Editor->IsMapOpen())
        g_Editor->MapSetProperties(list);
}
void lEd_SectorGetProperties(CObjectProperties* list)
{
    // Unlike the map sheet, the sector and global object sheets are passed on without asking
    // whether a map is open; the editor's own methods decide.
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
void lEd_ObjGetProperties(CObjectProperties* list)
{
    if (g_Editor)
        g_Editor->ObjGetProperties(list);
}
void lEd_ObjSetProperties(CObjectProperties* list)
{
    if (g_Editor)
        g_Editor->ObjSetProperties(list);
}
bool lEd_ObjCanDelete()
{
    const SelHandle* selection = g_Editor ? g_Editor->GetSelection() : nullptr;
    // The short-circuit matters: a null selection also stands for no editor, so g_Editor is not
    // touched until the selection is known to be there.
    if (!selection || !g_Editor->GetSelectedObject())
        return false;
    // A selection of kind 0 may be deleted whatever the object's type. A mesh handle allows it
    // just for a static mesh, and other kinds of handle refuse.
    return selection->kind == 0 ||
           (selection->kind == SELHANDLE_MESH && g_Editor->IsSelectedObjType(WorldObj_StaticMesh));
}
void lEd_ObjDelete()
{
    if (g_Editor)
        g_Editor->ObjDelete();
}
bool lEd_ObjCanSave()
{
    // An object can be saved when its type has a file extension; the type of the selected object
    // decides, not its state.
    return g_Editor && g_Editor->GetSelectedObject() &&
           CEditor::ObjectFileExtension(g_Editor->ObjGetType()) != nullptr;
}
bool lEd_ObjSave(const char* name)
{
    return g_Editor && g_Editor->ObjSave(name);
}
bool lEd_ObjCanConvert()
{
    // This one test, a selected static mesh, guards the conversions and is registered a second
    // time as lEd_ObjCanBeAttached, so a change here alters both.
    return g_Editor && g_Editor->IsSelectedObjType(WorldObj_StaticMesh);
}
bool lEd_ObjConvertToAdvancedWater()
{
    // The two water conversions differ in this flag alone: false here, true in
    // lEd_ObjConvertToAdvancedWater2.
    return g_Editor && g_Editor->ObjConvertToAdvancedWater(false);
}
bool lEd_ObjConvertToAdvancedWater2()
{
    return g_Editor && g_Editor->ObjConvertToAdvancedWater(true);
}
bool lEd_ObjConvertToSkyMesh()
{
    return g_Editor && g_Editor->ObjConvertToSkyMesh();
}
bool lEd_ObjBeginAttach()
{
    return g_Editor && g_Editor->ObjBeginAttach();
}
bool lEd_ObjEndAttach()
{
    return g_Editor && g_Editor->ObjEndAttach();
}
void lEd_ObjExcludeForLight()
{
    if (g_Editor)
        g_Editor->ObjExcludeForLight();
}
void lEd_ObjIncludeForLight()
{
    if (g_Editor)
        g_Editor->ObjIncludeForLight();
}
bool lEd_ObjCanExcludeForLight()
{
    return g_Editor && g_Editor->ObjCanExcludeForLight();
}
bool lEd_ObjCanIncludeForLight()
{
    return g_Editor && g_Editor->ObjCanIncludeForLight();
}
bool lEd_ObjEditPosIpol()
{
    return g_Editor && g_Editor->ObjEditPosIpol();
}
bool lEd_ObjEditRotIpol()
{
    return g_Editor && g_Editor->ObjEditRotIpol();
}
bool lEd_ObjEditPath()
{
    return g_Editor && g_Editor->ObjEditPath();
}
bool lEd_ObjEditFXSys()
{
    return g_Editor && g_Editor->ObjEditFXSys();
}

namespace
{
// Appends the names of the map world's objects of each type in turn; true.
template <size_t N> bool ListObjects(CStrList* list, const int (&types)[N])
{
    // The map world is read, whatever world the editor shows. The list is not emptied first,
    // unlike in the file lists, so a script that reuses a list gets the new names after the old
    // ones.
    CWorldEditor* map = g_Editor ? g_Editor->GetMapWorld() : nullptr;
    if (list && map)
        for (int type : types)
            map->GetObjNamesOfType(*list, type);
    return true;
}
} // namespace

bool lEd_ObjGetWorldGeometryList(CStrList* list)
{
    // The braces bind to the array parameter, so the number of types is deduced and one function
    // serves a single type as well as several.
    return ListObjects(list, {WorldObj_StaticMesh});
}
bool lEd_ObjGetLightsList(CStrList* list)
{
    return ListObjects(list, {WorldObj_Light});
}
bool lEd_ObjGetParticleSystemsList(CStrList* list)
{
    return ListObjects(list, {WorldObj_ParticleSystem});
}
bool lEd_ObjGetFXSystemsList(CStrList* list)
{
    return ListObjects(list, {WorldObj_FXSystem});
}
bool lEd_ObjGetFluidEffectsList(CStrList* list)
{
    return ListObjects(list, {WorldObj_FluidEffect});
}
bool lEd_ObjGetVolumetricFogsList(CStrList* list)
{
    return ListObjects(list, {WorldObj_VolumetricFog});
}
bool lEd_ObjGetPathsList(CStrList* list)
{
    return ListObjects(list, {WorldObj_Path});
}
bool lEd_ObjGetPathBlockersList(CStrList* list)
{
    return ListObjects(list, {WorldObj_PathBlocker});
}
bool lEd_ObjGetBillboardsList(CStrList* list)
{
    return ListObjects(list, {WorldObj_Billboard});
}
bool lEd_ObjGetEntitiesList(CStrList* list)
{
    return ListObjects(list, {WorldObj_Entity});
}
bool lEd_ObjGetAllWorldObjectsList(CStrList* list)
{
    // Billboards are not among them.
    return ListObjects(list, {WorldObj_StaticMesh, WorldObj_Light, WorldObj_ParticleSystem,
                              WorldObj_FXSystem, WorldObj_FluidEffect, WorldObj_VolumetricFog,
                              WorldObj_Path, WorldObj_PathBlocker, WorldObj_Entity});
}
bool lEd_ObjSelectByName(const char* name, int type)
{
    return g_Editor && g_Editor->ObjSelectByName(name, type);
}
bool lEd_ObjHideByName(const char* name, int type)
{
    // Hiding and unhiding by name are one editor method; the last argument is the new hidden
    // state.
    return g_Editor && g_Editor->ObjSetHiddenByName(name, type, true);
}
bool lEd_ObjHideUnselected(int type)
{
    if (g_Editor)
        g_Editor->ObjHideUnselected(type);
    // The answer does not say whether anything was hidden; it is true without an editor too.
    return true;
}
bool lEd_ObjUnhideByName(const char* name, int type)
{
    return g_Editor && g_Editor->ObjSetHiddenByName(name, type, false);
}
bool lEd_ObjUnhideAll(int type)
{
    if (g_Editor)
        g_Editor->ObjUnhideAll(type);
    return true;
}
void lEd_ObjGoto(const char* name, int type)
{
    // A null name is dropped here and does not reach the editor.
    if (g_Editor && name)
        g_Editor->ObjGoto(name, type);
}
bool lEd_AddPointLight()
{
    return g_Editor && g_Editor->AddPointLight();
}
bool lEd_AddVolumetricFog(int kind)
{
    return g_Editor && g_Editor->AddVolumetricFog(kind);
}
bool lEd_AddFluidEffect(int kind)
{
    return g_Editor && g_Editor->AddFluidEffect(kind);
}
bool lEd_AddBillboard()
{
    return g_Editor && g_Editor->AddBillboard();
}
int lEd_EntCreate(const char* className)
{
    // 0 stands for no entity. A script should test for it before it passes the id to the other
    // entity functions.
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
    // Without an editor the vector is left as the caller had it, so it should hold a sensible
    // value beforehand.
    if (g_Editor)
        g_Editor->EntGetPos(id, out);
}
void lEd_EntSetRot(int id, const vector3* degrees)
{
    // Angles are in degrees here, as they are in the way point sheets.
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
    // The build is a free function, so no editor is asked for at this point.
    return EdMapBuild(sceneName);
}

// ---- The model editor

namespace
{
// Both steps may come up empty: no model open, or a model without a resource. A resource in hand
// also proves that the editor exists, which lEd_ModelUpdateMaterials relies on.
CModelResource* OpenResource()
{
    CModel* model = g_Editor ? g_Editor->GetOpenModel() : nullptr;
    return model ? model->GetModelResource() : nullptr;
}
} // namespace

bool lEd_ModelEditorBegin()
{
    // 2 is the value scripts know as EdMode_Model in the table below. The editor's answer is
    // passed on, so a script can tell whether the model editor opened.
    return g_Editor && g_Editor->SetEditMode(2);
}
void lEd_ModelEditorEnd()
{
    if (!g_Editor)
        return;
    // The model is released while its mode is still set; the switch to 1, EdMode_World, follows.
    g_Editor->ModelRelease();
    g_Editor->SetEditMode(1);
}
int lEd_ModelGetType()
{
    return g_Editor ? g_Editor->ModelGetType() : 0;
}
bool lEd_ModelCreate(const char* name)
{
    return g_Editor && g_Editor->ModelCreate(name);
}
void lEd_ModelUpdateMaterials()
{
    if (CModelResource* resource = OpenResource())
        g_Editor->ModelUpdateMaterials(resource);
}
bool lEd_ModelLoad(const char* name)
{
    return g_Editor && g_Editor->ModelLoad(name);
}
bool lEd_ModelSave()
{
    // A null name is how the editor is told that the caller gave none. Scripts reach this with
    // lEd_ModelSave() and the form below with lEd_ModelSave(name).
    return g_Editor && g_Editor->ModelSave(nullptr);
}
bool lEd_ModelSaveAs(const char* name)
{
    // Registered as a second form of lEd_ModelSave. A null name is refused here, as it would
    // otherwise turn into the save without a name.
    return g_Editor && name && g_Editor->ModelSave(name);
}
const char* lEd_ModelGetFileName()
{
    // The next call overwrites it.
    static char s_fileName[256];
    CModelResource* resource = OpenResource();
    if (!resource)
        return nullptr;
    char stripped[256];
    // The copy is cut to 255 characters because StripExtension is not given a buffer size. Taking
    // an extension off cannot lengthen the text, so the result fits the static buffer of the same
    // size.
    std::snprintf(stripped, sizeof(stripped), "%s", resource->GetName());
    CFileManager::StripExtension(stripped, s_fileName);
    return s_fileName;
}
int lEd_ModelGetNumMaterials()
{
    CModelResource* resource = OpenResource();
    // -1 means no model is open, which differs from 0, a model without materials. The animation
    // count makes the same distinction.
    return resource ? resource->GetNumMaterials() : -1;
}
int lEd_ModelGetNumAnimations()
{
    CModelResource* resource = OpenResource();
    return resource ? resource->animationNames.GetCount() : -1;
}
const char* lEd_ModelGetMaterialName(int index)
{
    CModelResource* resource = OpenResource();
    return resource ? resource->GetMaterialName(index) : nullptr;
}
const char* lEd_ModelGetAnimationName(int index)
{
    CModelResource* resource = OpenResource();
    return resource ? resource->GetAnimationName(index) : nullptr;
}
double lEd_ModelGetAnimationDuration(int index)
{
    CModelResource* resource = OpenResource();
    // A duration below zero cannot belong to an animation, so -1 marks the case of no model.
    return resource ? resource->GetAnimationDuration(index) : -1.0;
}
void lEd_ModelEditMaterial(int index)
{
    if (g_Editor)
        g_Editor->ModelEditMaterial(index);
}
bool lEd_ModelPlayAnim(int index)
{
    return g_Editor && g_Editor->ModelPlayAnim(index);
}
bool lEd_ModelStopAnim(int index)
{
    return g_Editor && g_Editor->ModelStopAnim(index);
}

// ---- Light maps

int lEd_GenLightMaps(float density)
{
    // The editor starts the work, while progress, completion and cancelling are asked of its light
    // mapper, which a script can poll with the functions below.
    return g_Editor ? g_Editor->GenLightMaps(density) : -1;
}
void lEd_CancelGenLightMaps()
{
    if (g_Editor)
        g_Editor->GetLightMapper().Cancel();
}
int lEd_GetLightmappingProgress()
{
    // A count of finished meshes, not a percentage; a script needs the total from elsewhere to
    // show a share.
    return g_Editor ? g_Editor->GetLightMapper().GetMeshesDone() : 0;
}
bool lEd_IsGenLightmapsDone()
{
    return g_Editor && g_Editor->GetLightMapper().IsDone();
}

// ---- Paths and interpolation curves

namespace
{
// The selected path, else the path the edited object follows.
CPath* CurrentPath()
{
    if (!g_Editor)
        return nullptr;
    // The selected object wins over the edited path. The type is tested before the cast, which is
    // unchecked and would misread any other object.
    if (g_Editor->IsSelectedObjType(WorldObj_Path))
        return static_cast<CPath*>(g_Editor->GetSelectedObject());
    return g_Editor->GetEditedPath();
}

CIpol* EditedIpol()
{
    return g_Editor ? g_Editor->GetEditedIpol() : nullptr;
}

// The curve file's path for a script's name (no length limit of its own).
bool ScriptObjectFile(const char* name, const char* extension, std::string& path)
{
    // npos as the limit means the path is not refused for its length; std::string grows as needed,
    // unlike the fixed buffers in the path functions.
    return ScriptObjectFilePath(name, extension, path, std::string::npos);
}
} // namespace

bool lEd_PathAdd()
{
    return g_Editor && g_Editor->PathAdd();
}
void lEd_PathNew()
{
    // The current path is emptied in place and stays the same object; lEd_PathAdd is the call that
    // adds one.
    if (CPath* path = CurrentPath())
        path->Clear();
}
bool lEd_PathLoad(const char* name)
{
    CPath* path = CurrentPath();
    if (!path || !name)
        return false;
    char stripped[CFileManager::PATH_SIZE];
    // The name must pass the object file check and also leave room for its closing zero, since
    // StripExtension writes into the buffer without knowing its size.
    if (!CheckObjectFileName(name) || std::strlen(name) >= sizeof(stripped))
        return false;
    CFileManager::StripExtension(name, stripped);
    if (path->LoadFile(stripped))
        return true;
    // A file that fails part way leaves no half-read way points.
    path->Clear();
    // The way points the path had before the call are gone as well, so after a false the script
    // has an empty path and not the old one.
    return false;
}
bool lEd_PathSave(const char* name)
{
    CPath* path = CurrentPath();
    if (!path || !name)
        return false;
    char stripped[CFileManager::PATH_SIZE];
    // The same check as for loading, so a name accepted here is accepted there too.
    if (!CheckObjectFileName(name) || std::strlen(name) >= sizeof(stripped))
        return false;
    CFileManager::StripExtension(name, stripped);
    return path->SaveFile(stripped);
}
void lEd_PathTest()
{
    // The test run needs a selected path. The edited path, which the other path functions fall
    // back on, is not enough.
    if (g_Editor && g_Editor->IsSelectedObjType(WorldObj_Path))
        g_Editor->PathTest();
}
void lEd_PathSetRepType(int type)
{
    if (CPath* path = CurrentPath())
        path->SetRepType(type);
}
int lEd_PathGetRepType()
{
    CPath* path = CurrentPath();
    // Read from the position curve, which speaks for the path. -1 means there is no path.
    return path ? path->posIpol.GetRepType() : -1;
}
void lEd_PathSetPosIpolType(int type)
{
    if (CPath* path = CurrentPath())
        path->posIpol.SetIpolType(type);
}
int lEd_PathGetPosIpolType()
{
    CPath* path = CurrentPath();
    return path ? path->posIpol.GetIpolType() : -1;
}
void lEd_PathSetRotIpolType(int type)
{
    if (CPath* path = CurrentPath())
        path->rotIpol.SetIpolType(type);
}
int lEd_PathGetRotIpolType()
{
    CPath* path = CurrentPath();
    return path ? path->rotIpol.GetIpolType() : -1;
}
void lEd_PathSetTimeScale(float scale)
{
    if (CPath* path = CurrentPath())
        path->SetTimeScale(scale);
}
float lEd_PathGetTimeScale()
{
    CPath* path = CurrentPath();
    // 0 stands for no path, where the type functions use -1.
    return path ? path->posIpol.GetTimeScale() : 0.0f;
}
int lEd_PathGetNumPathPoints()
{
    CPath* path = CurrentPath();
    return path ? path->GetPointCount() : 0;
}
bool lEd_PathAddPoint()
{
    CPath* path = CurrentPath();
    if (!path)
        return false;
    // The first point is put at time 0 in the origin, and these values are replaced when there is
    // a last point to continue from.
    float time = 0.0f;
    vector3 position(0.0f, 0.0f, 0.0f);
    quaternion rotation;
    int count = path->GetPointCount();
    if (count > 0)
    {
        path->GetPoint(count - 1, time, position, rotation);
        // The new point lies 2 units ahead of the last one along its facing, the rotated z axis,
        // one time unit later, and takes over its rotation. From time 3 at (1, 0, 0) without a
        // turn, that gives time 4 at (1, 0, 2).
        vector3 step = rotation.RotateVector(vector3(0.0f, 0.0f, 1.0f));
        step.set_length(2.0f);
        position = position + step;
        time += 1.0f;
    }
    path->AddPoint(time, position, rotation);
    return true;
}
void lEd_PathDeletePoint(int index)
{
    if (CPath* path = CurrentPath())
        path->DeletePoint(index);
}
bool lEd_PathGetPointProperties(int index, CObjectProperties* props)
{
    CPath* path = CurrentPath();
    // An index past the way points is refused before it would fill the sheet from none.
    if (!props || !path || index < 0 || index >= path->GetPointCount())
        return false;
    // Emptied after the checks, so a refused call leaves the sheet as it was.
    props->RemoveAll();
    float time = 0.0f;
    vector3 position;
    quaternion rotation;
    path->GetPoint(index, time, position, rotation);
    float angles[3];
    rotation.ToYawPitchRoll(angles[0], angles[1], angles[2], true, false);
    // One turn is added or taken off at most: 400 becomes 40 and -380 becomes -20, while exactly
    // 360 stays. The range reached is -360 to 360, not 0 to 360.
    for (float& angle : angles)
    {
        if (angle < -360.0f)
            angle += 360.0f;
        else if (angle > 360.0f)
            angle -= 360.0f;
    }
    props->AddF("Path Point", "Time", time, PROPERTY_ARCHIVE);
    props->AddVec3("Path Point", "RelPosition", position, PROPERTY_ARCHIVE);
    // The angles arrive as yaw, pitch, roll but the sheet holds them by axis, so the first two
    // change places: pitch is x, yaw is y, roll is z. The setter reads them back by axis.
    props->AddRot("Path Point", "RelRotation", vector3(angles[1], angles[0], angles[2]),
                  PROPERTY_ARCHIVE);
    return true;
}
bool lEd_PathSetPointProperties(int index, CObjectProperties* props)
{
    CPath* path = CurrentPath();
    if (!props || !path || index < 0 || index >= path->GetPointCount())
        return false;
    // Pi divided by 180: the sheet's 90 degrees become about 1.5708 radians.
    constexpr float DEG2RAD = 0.017453292f;
    vector3 degrees = props->GetValRot("Path Point", "RelRotation");
    quaternion rotation;
    rotation.SetRotateXYZ(degrees.x * DEG2RAD, degrees.y * DEG2RAD, degrees.z * DEG2RAD);
    // Time, position and rotation are written together without looking at the modified marks, so
    // the sheet has to be one filled by lEd_PathGetPointProperties and not a partial one.
    path->SetPoint(index, props->GetValF("Path Point", "Time"),
                   props->GetValVec3("Path Point", "RelPosition"), rotation);
    return true;
}
int lEd_PathGetSelectedPathPoint()
{
    CPath* path = CurrentPath();
    return path ? path->selectedPoint : -1;
}
void lEd_PathSelectPathPoint(int index)
{
    if (CPath* path = CurrentPath())
        path->SelectPoint(index);
}

bool lEd_IpolLoad(const char* name)
{
    CIpol* ipol = EditedIpol();
    std::string file;
    if (!ipol || !ScriptObjectFile(name, ".ipol", file))
        return false;
    // The file is read whole into memory before the curve sees it, so a file that cannot be opened
    // or read leaves the edited curve untouched.
    CStoreBuffer buffer;
    Archive archive;
    bool ok = archive.Open(file.c_str(), true, true) && archive.SerializeBuffer(&buffer);
    // Closed on every path, not only after a good read.
    archive.Close();
    // The curve is loaded just after a good read; a false can therefore also mean that the file
    // was read but its contents did not form a curve.
    return ok && ipol->Load(&buffer);
}
bool lEd_IpolSave(const char* name)
{
    CIpol* ipol = EditedIpol();
    std::string file;
    if (!ipol || !ScriptObjectFile(name, ".ipol", file))
        return false;
    CStoreBuffer buffer;
    // The curve is written to memory first and the file is replaced after that has worked, so a
    // curve that cannot be saved does not cost the old file.
    return ipol->Save(&buffer) && ReplaceObjectFile(file, buffer);
}
void lEd_IpolReset()
{
    if (CIpol* ipol = EditedIpol())
        ipol->Clear();
}
void lEd_IpolSetRepType(int type)
{
    if (CIpol* ipol = EditedIpol())
        ipol->SetRepType(type);
}
int lEd_IpolGetRepType()
{
    CIpol* ipol = EditedIpol();
    return ipol ? ipol->GetRepType() : -1;
}
void lEd_IpolSetIpolType(int type)
{
    if (CIpol* ipol = EditedIpol())
        ipol->SetIpolType(type);
}
int lEd_IpolGetIpolType()
{
    CIpol* ipol = EditedIpol();
    return ipol ? ipol->GetIpolType() : -1;
}
void lEd_IpolSetIpolTimeScale(float scale)
{
    CIpol* ipol = EditedIpol();
    // A scale of zero is ignored and the old one stays. The getter uses 0 for having no curve, a
    // value that cannot be set through here.
    if (ipol && scale != 0.0f)
        ipol->SetTimeScale(scale);
}
float lEd_IpolGetIpolTimeScale()
{
    CIpol* ipol = EditedIpol();
    return ipol ? ipol->GetTimeScale() : 0.0f;
}
int lEd_IpolGetNumKeys()
{
    CIpol* ipol = EditedIpol();
    return ipol ? ipol->numKeys : -1;
}
bool lEd_IpolAddKey()
{
    CIpol* ipol = EditedIpol();
    if (!ipol)
        return false;
    // A new key goes one time unit after the last: with the last key at 2.5 it lands at 3.5. In an
    // empty curve it goes to 0, and the test on the count keeps the index from becoming -1.
    float time = ipol->numKeys > 0 ? ipol->keys[ipol->numKeys - 1].time + 1.0f : 0.0f;
    // The number of components picks the matching call, and the new key starts with all its values
    // at zero. For a count outside 1 to 4 no key is added, though the answer is still true.
    switch (ipol->numComponents)
    {
    case 1:
        ipol->AddKey1f(time, 0.0f);
        break;
    case 2:
        ipol->AddKey2f(time, 0.0f, 0.0f);
        break;
    case 3:
        ipol->AddKey3f(time, 0.0f, 0.0f, 0.0f);
        break;
    case 4:
        ipol->AddKey4f(time, 0.0f, 0.0f, 0.0f, 0.0f);
        break;
    default:
        break;
    }
    return true;
}
void lEd_IpolDeleteKey(int index)
{
    if (CIpol* ipol = EditedIpol())
        ipol->DeleteKey(index);
}

bool lEd_IpolGetKeyProperties(int index, CObjectProperties* props)
{
    CIpol* ipol = EditedIpol();
    // An index past the keys is refused before it would fill the sheet from none.
    if (!ipol || !props || index < 0 || index >= ipol->numKeys)
        return false;
    props->RemoveAll();
    // The reference points into the curve's own key array, so it is good as long as no key is
    // added or deleted; here it is just read.
    const IpolKey& key = ipol->keys[index];
    const float* v = key.value;
    props->AddF("Key", "Time", key.time, PROPERTY_ARCHIVE);
    // The entry is called "Value" whatever the component count, but its type changes from a float
    // to a vector of 2, 3 or 4. The setter must switch on the same count to read the type that was
    // stored.
    switch (ipol->numComponents)
    {
    case 1:
        props->AddF("Key", "Value", v[0], PROPERTY_ARCHIVE);
        break;
    case 2:
        props->AddVec2("Key", "Value", vector2(v[0], v[1]), PROPERTY_ARCHIVE);
        break;
    case 3:
        props->AddVec3("Key", "Value", vector3(v[0], v[1], v[2]), PROPERTY_ARCHIVE);
        break;
    case 4:
        props->AddVec4("Key", "Value", vector4(v[0], v[1], v[2], v[3]), PROPERTY_ARCHIVE);
        break;
    default:
        break;
    }
    return true;
}
bool lEd_IpolSetKeyProperties(int index, CObjectProperties* props)
{
    CIpol* ipol = EditedIpol();
    if (!ipol || !props || index < 0 || index >= ipol->numKeys)
        return false;
    // Time and value are both taken without looking at the modified marks, so the sheet must be a
    // full one from lEd_IpolGetKeyProperties for the same curve.
    float time = props->GetValF("Key", "Time");
    switch (ipol->numComponents)
    {
    case 1:
        ipol->SetKey1f(index, time, props->GetValF("Key", "Value"));
        break;
    case 2:
    {
        // Each case declares its own v, so the braces are needed to keep one case's variable out
        // of the next.
        vector2 v = props->GetValVec2("Key", "Value");
        ipol->SetKey2f(index, time, v.x, v.y);
        break;
    }
    case 3:
    {
        vector3 v = props->GetValVec3("Key", "Value");
        ipol->SetKey3f(index, time, v.x, v.y, v.z);
        break;
    }
    case 4:
    {
        vector4 v = props->GetValVec4("Key", "Value");
        ipol->SetKey4f(index, time, v.x, v.y, v.z, v.w);
        break;
    }
    default:
        break;
    }
    return true;
}

// The light and billboard curves chosen as the edited curve.
bool lEd_LightEditRangeIpol()
{
    // Once a chooser has succeeded, the lEd_Ipol functions work on the chosen curve. False covers
    // having no editor as well as the editor refusing.
    return g_Editor && g_Editor->EditObjectIpol(CEditor::EDIPOL_LIGHT_RANGE);
}
bool lEd_LightEditDiffColorIpol()
{
    return g_Editor && g_Editor->EditObjectIpol(CEditor::EDIPOL_LIGHT_DIFFUSE);
}
bool lEd_LightEditSpecColorIpol()
{
    return g_Editor && g_Editor->EditObjectIpol(CEditor::EDIPOL_LIGHT_SPECULAR);
}
bool lEd_BillboardEditTexPannerIpol()
{
    return g_Editor && g_Editor->EditObjectIpol(CEditor::EDIPOL_BILLBOARD_PANNER);
}
bool lEd_BillboardEditTexRotatorIpol()
{
    return g_Editor && g_Editor->EditObjectIpol(CEditor::EDIPOL_BILLBOARD_ROTATOR);
}

namespace
{
// Type names are given as text, so a change to a type's script name has to be repeated here. The
// package takes the length from the array itself.
const char* const s_editorTypes[] = {"CObjectProperties", "color4",   "CPropertyList",
                                     "CDrawWindow",       "CStrList", "vector3"};

// Makes the script name from the C++ name, so renaming a function renames it for scripts too. Rows
// whose script name differs, such as the property-list ones, are written out with Function.
#define ED(NAME) Function(#NAME, Wrap<NAME>)

// In the package's order: the constants, then the functions by family. The FX system
// family, still to come, goes where it stands in that order.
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

    // The current material: its sheets, texture layers, shader, curves, draw window.
    ED(lEd_GetMatProperties),
    ED(lEd_GetMatTexProperties),
    ED(lEd_GetMatTexList),
    ED(lEd_GetMatShaderName),
    ED(lEd_GetMatShaderTechniqueList),
    ED(lEd_GetMatShaderProperties),
    ED(lEd_GetMatTechniqueProperties),
    ED(lEd_GetMatShaderDefaultTechniqueName),
    ED(lEd_SetMatProperties),
    ED(lEd_SetMatShader),
    ED(lEd_SetMatTexture2d),
    ED(lEd_SetMatTexProperties),
    ED(lEd_SetMatShaderProperties),
    ED(lEd_MatReloadTexture),
    ED(lEd_MatReloadShader),
    ED(lEd_MatEditTexTranslateIpol),
    ED(lEd_MatEditTexRotateIpol),
    ED(lEd_MatEditTexScaleIpol),
    ED(lEd_MatEditTransparencyIpol),
    ED(lEd_MatEditShaderIpolConst),
    ED(lEd_IsSomePropertyChangeable),
    ED(lEd_IsSomePropertyModified),
    ED(lEd_IsMatTexChangeable),
    ED(lEd_SetMatForDrawWnd),
    ED(lEd_SetMatTexForDrawWnd),

    // The selected object.
    ED(lEd_ObjGetType),
    ED(lEd_ObjGetProperties),
    ED(lEd_ObjSetProperties),
    // The Core package's property-list operations under the editor's names.
    Function("lEd_FillPropertyListWnd", Wrap<lCore_FillPropertyListWnd>),
    Function("lEd_UpdatePropertyListWnd", Wrap<lCore_UpdatePropertyListWnd>),
    Function("lEd_UpdateObjProperties", Wrap<lCore_UpdateObjProperties>),
    ED(lEd_ObjHasMaterial),
    ED(lEd_ObjCanDelete),
    ED(lEd_ObjCanSave),
    ED(lEd_ObjDelete),
    ED(lEd_ObjSave),
    Function("lEd_ObjCanConvert", Wrap<lEd_ObjCanConvert>),
    ED(lEd_ObjConvertToAdvancedWater),
    ED(lEd_ObjConvertToAdvancedWater2),
    ED(lEd_ObjConvertToSkyMesh),
    // The same test as the conversions'.
    Function("lEd_ObjCanBeAttached", Wrap<lEd_ObjCanConvert>),
    ED(lEd_ObjBeginAttach),
    ED(lEd_ObjEndAttach),
    ED(lEd_ObjEntityGetId),
    ED(lEd_ObjExcludeForLight),
    ED(lEd_ObjIncludeForLight),
    ED(lEd_ObjCanExcludeForLight),
    ED(lEd_ObjCanIncludeForLight),
    ED(lEd_ObjEditPosIpol),
    ED(lEd_ObjEditRotIpol),
    ED(lEd_ObjEditPath),
    ED(lEd_ObjEditFXSys),

    // World objects: lists, finding and hiding by name, placing, the sheet of the sky
    // and the layered fog.
    ED(lEd_ObjGetWorldGeometryList),
    ED(lEd_ObjGetLightsList),
    ED(lEd_ObjGetParticleSystemsList),
    ED(lEd_ObjGetFXSystemsList),
    ED(lEd_ObjGetFluidEffectsList),
    ED(lEd_ObjGetVolumetricFogsList),
    ED(lEd_ObjGetPathsList),
    ED(lEd_ObjGetPathBlockersList),
    ED(lEd_ObjGetBillboardsList),
    ED(lEd_ObjGetEntitiesList),
    ED(lEd_ObjGetAllWorldObjectsList),
    ED(lEd_ObjSelectByName),
    ED(lEd_ObjHideByName),
    ED(lEd_ObjHideUnselected),
    ED(lEd_ObjUnhideByName),
    ED(lEd_ObjUnhideAll),
    ED(lEd_ObjGoto),
    ED(lEd_AddPointLight),
    ED(lEd_AddVolumetricFog),
    ED(lEd_AddFluidEffect),
    ED(lEd_AddBillboard),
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
    ED(lEd_EditSkyMat),
    ED(lEd_EditLayeredFogMat),

    // Light maps.
    ED(lEd_GenLightMaps),
    ED(lEd_CancelGenLightMaps),
    ED(lEd_GetLightmappingProgress),
    ED(lEd_IsGenLightmapsDone),

    // The model editor.
    ED(lEd_ModelEditorBegin),
    ED(lEd_ModelEditorEnd),
    ED(lEd_ModelGetType),
    ED(lEd_ModelCreate),
    ED(lEd_ModelLoad),
    ED(lEd_ModelSave),
    OverFunction<lEd_ModelSaveAs>("lEd_ModelSave"),
    ED(lEd_ModelGetFileName),
    ED(lEd_ModelGetNumMaterials),
    ED(lEd_ModelGetNumAnimations),
    ED(lEd_ModelGetMaterialName),
    ED(lEd_ModelGetAnimationName),
    ED(lEd_ModelGetAnimationDuration),
    ED(lEd_ModelPlayAnim),
    ED(lEd_ModelStopAnim),
    ED(lEd_ModelEditMaterial),
    ED(lEd_ModelUpdateMaterials),

    // Paths and interpolation curves.
    ED(lEd_PathAdd),
    ED(lEd_PathNew),
    ED(lEd_PathLoad),
    ED(lEd_PathSave),
    ED(lEd_PathTest),
    ED(lEd_PathSetRepType),
    ED(lEd_PathGetRepType),
    ED(lEd_PathSetPosIpolType),
    ED(lEd_PathGetPosIpolType),
    ED(lEd_PathSetRotIpolType),
    ED(lEd_PathGetRotIpolType),
    ED(lEd_PathSetTimeScale),
    ED(lEd_PathGetTimeScale),
    ED(lEd_PathGetNumPathPoints),
    ED(lEd_PathAddPoint),
    ED(lEd_PathDeletePoint),
    ED(lEd_PathGetPointProperties),
    ED(lEd_PathSetPointProperties),
    ED(lEd_PathGetSelectedPathPoint),
    ED(lEd_PathSelectPathPoint),
    ED(lEd_IpolLoad),
    ED(lEd_IpolSave),
    ED(lEd_IpolReset),
    ED(lEd_IpolSetRepType),
    ED(lEd_IpolGetRepType),
    ED(lEd_IpolSetIpolType),
    ED(lEd_IpolGetIpolType),
    ED(lEd_IpolSetIpolTimeScale),
    ED(lEd_IpolGetIpolTimeScale),
    ED(lEd_IpolGetNumKeys),
    ED(lEd_IpolAddKey),
    ED(lEd_IpolDeleteKey),
    ED(lEd_IpolGetKeyProperties),
    ED(lEd_IpolSetKeyProperties),

    // FX systems.
    ED(lEd_FXSysAdd),
    ED(lEd_FXSysNew),
    ED(lEd_FXSysLoad),
    ED(lEd_FXSysSave),
    ED(lEd_FXSysRecalcBBox),
    ED(lEd_FXSysPlay),
    ED(lEd_FXSysPlayStage),
    ED(lEd_FXSysStop),
    ED(lEd_FXSysIsPlaying),
    ED(lEd_FXSysAddStage),
    ED(lEd_FXSysDeleteStage),
    ED(lEd_FXSysGetStageProperties),
    ED(lEd_FXSysSetStageProperties),
    ED(lEd_FXSysGetStagesCount),
    ED(lEd_FXSysGetActiveStage),
    ED(lEd_FXSysSetActiveStage),
    ED(lEd_FXSysStageAddLight),
    ED(lEd_FXSysStageAddParticleSystem),
    ED(lEd_FXSysStageAddBillboard),
    ED(lEd_FXSysStageAddModel),
    ED(lEd_FXSysStageSelectObject),
    ED(lEd_FXSysStageResetObject),
    ED(lEd_FXSysStageDeleteObject),
    ED(lEd_FXSysStageGetObjectsCount),
    ED(lEd_FXSysStageGetObjectProperties),
    ED(lEd_FXSysStageSetObjectProperties),
    ED(lEd_FXSysStageGetObjectName),
    ED(lEd_FXSysStageAddAffector),
    ED(lEd_FXSysStageRemoveAffector),
    ED(lEd_FXSysStageGetAffectorName),
    ED(lEd_FXSysStageGetNumAffectors),
    ED(lEd_FXSysStageGetAffectorProperties),
    ED(lEd_FXSysStageSetAffectorProperties),

    // The light and billboard curve choosers, after the FX system family's place.
    ED(lEd_LightEditRangeIpol),
    ED(lEd_LightEditDiffColorIpol),
    ED(lEd_LightEditSpecColorIpol),
    ED(lEd_BillboardEditTexPannerIpol),
    ED(lEd_BillboardEditTexRotatorIpol),
};

#undef ED
} // namespace

// Both lengths are computed from the arrays, so a new type or row needs no number changed here.
const Package g_EditorPackage = {"Editor",     s_editorTypes,         CountOf(s_editorTypes),
                                 s_editorRows, CountOf(s_editorRows), false};

int OpenEditorPackage(lua_State* L)
{
    // All the work is done from the table: a function left out of the rows above compiles but does
    // not exist for scripts.
    return OpenPackage(L, g_EditorPackage);
}
