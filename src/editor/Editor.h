// CEditor: the world editor of the editor kind. A map handler whose world is a
// CWorldEditor: it makes new maps, loads, saves and merges map files of mapsdir and
// keeps the map's header and edit mode.
#pragma once

#include "common/Input.h"
#include "editor/LightMapper.h"
#include "shared/quaternion.h"
#include "shared/vector.h"
#include "world/MapHandler.h"
#include "world/WorldServices.h"

#include <SDL/SDL_events.h>

#include <cstdint>
#include <vector>

class CCamera;
class color4;
struct FrameCounters;
class CEntity;
class CIpol;
class CLight;
class CMaterial;
class CModel;
class CModelResource;
class CViewport;
class CObjectProperties;
class CParticleSystem;
class CPath;
class CSector;
class CStaticMesh;
class CWorldEditor;
class CWorldObject;
class Params;

// Where Pick's hit records come from: the render device's selection-mode passes.
// Each pass returns the number of hits and leaves the records readable through Records
// until the next pass. Tests put their own records in its place.
class CEditorPickSource
{
public:
    virtual ~CEditorPickSource() = default;
    virtual int PickWorld(CWorld* world, int x, int y) = 0;
    virtual int PickPathPoints(CPath* path, int x, int y) = 0;
    virtual int PickPSysGizmos(CParticleSystem* system, int x, int y) = 0;
    virtual const uint32_t* Records() const = 0;
};

// A GL selection hit record of the pick buffer: name count, minimum depth, maximum
// depth, the one name every picking draw loads (four uint32 words).
constexpr int PICK_RECORD_WORDS = 4;

// The record with the smallest minimum depth; among equal depths the last one. 0 for
// no records.
int PickNearestHit(const uint32_t* records, int count);
// The nearest record behind record `current`: the smallest minimum depth that is still
// greater than current's; record 0 when none is.
int PickNextHitBehind(const uint32_t* records, int count, int current);

class CEditor : public CMapHandler, public CInputTarget
{
public:
    // Header offsets of the fields after the play times.
    static constexpr int TAG_OFFSET = 0;
    static constexpr int VERSION_OFFSET = 4;
    static constexpr int WORLD_SIZE_OFFSET = 8;
    static constexpr int TITLE_OFFSET = 36;
    static constexpr int AUTHOR_OFFSET = 100;
    static constexpr int SPARE_OFFSET = 164;
    static constexpr int HEADER_TEXT_SIZE = 64;
    static constexpr int MAP_VERSION = 100;
    // Longest path a map file may have; a longer one fails, never cut.
    static constexpr int MAX_PATH_LENGTH = 255;

    // Held-movement flags, in command order.
    enum
    {
        MOVE_FORWARD = 0,
        MOVE_BACKWARD,
        MOVE_TURNLEFT,
        MOVE_TURNRIGHT,
        MOVE_LOOKUP,
        MOVE_LOOKDOWN,
        MOVE_STRAFELEFT,
        MOVE_STRAFERIGHT,
        MOVE_UP,
        MOVE_DOWN,
        MOVE_FREELOOK,
        MOVE_COUNT,
    };

    CEditor();
    ~CEditor() override;

    // The variables, the pools and the model editor's world with its sector, camera and
    // light; false, with a message, when a step fails.
    bool Init() override;
    void Shutdown() override;
    // The frame time kept, then one editor frame with the world ticking.
    void Tick(float seconds) override;
    // One frame: the camera from the held keys, the world's tick (with tickWorld), its
    // render, the script's "TickEditor", the UI and the fps line. While the console is
    // open only the console ticks.
    void RunFrame(float dt, bool tickWorld);
    // The engine tells whether its console is open; without it the console is closed.
    static void SetConsoleOpenQuery(bool (*query)());
    void RegisterCommands() override;
    void UnregisterCommands() override;
    void ExecCommand(int id, Params* params) override;
    // A CWorldEditor given the editor's pools.
    CWorld* CreateWorld() override;

    // "new", "load", "save" and "merge" with their command words.
    void CmdNew(Params* params);
    void CmdLoad(Params* params);
    void CmdSave(Params* params);
    void CmdMerge(Params* params);
    // Light mode with the selected light, or back to world mode from it.
    void CmdToggleLightEdit();
    CLight* GetEditedLight() const { return editedLight; }
    // "genlightmaps [texel density]": 16 world units a texel unless a density above
    // 0.001 is given.
    void CmdGenLightMaps(Params* params);
    // The open map's light maps from scratch (CLightMapper::Start's result); -1 without
    // an open map.
    int GenLightMaps(float density);
    CLightMapper& GetLightMapper() { return lightMapper; }

    // A new map: a global sector of the ed_worldsize sizes, the default camera, a fresh
    // header; false, no map, when a step fails.
    bool NewMap();
    // The folder (null: mapsdir) and the file name; the map gets the default camera.
    bool LoadMap(const char* folder, const char* name, bool keepWorld) override;
    // Through a temporary file: a failed save keeps the old file.
    bool SaveMap(const char* folder, const char* name);
    void CloseMap() override;
    // The script's forms: false for a null name.
    bool MapSave(const char* name);
    bool MapLoad(const char* name);

    // The map build (MapBuild.cpp): the scene 3dfilesdir\<name>.vxm into the open map,
    // then the sectors balanced, the shadow maps updated and, with r_lightmapping on, the
    // light maps. False for a null name, without an open map, for a name that leaves the
    // folder or a path over 255 characters, and when the build fails.
    bool MapBuild(const char* sceneName);

    // The map sheet: header fields, world settings and statistics. Needs an open map.
    void MapGetProperties(CObjectProperties* list);
    // Applies the modified properties only.
    void MapSetProperties(CObjectProperties* list);
    // The sheet of the sector holding the default camera's eye point; empty without one.
    void SectorGetProperties(CObjectProperties* list);
    void SectorSetProperties(CObjectProperties* list);
    // The sheet of the global world objects: "Sky"/"bEnabled" and the sky's own
    // properties, then "Layered Fog"/"bEnabled" and the layered fog's. Setting enables
    // (makes one of the listed kind), changes or removes each.
    void GetGlobalWorldObjsProperties(CObjectProperties* list);
    void SetGlobalWorldObjsProperties(CObjectProperties* list);
    // The map world's first sky and first layered fog; null for none.
    CWorldObject* FindSky() const;
    CWorldObject* FindLayeredFog() const;

    CWorldEditor* GetMapWorld() const;
    bool IsMapOpen() const { return mapOpen; }
    int GetEditMode() const { return editMode; }
    // Mode 1 without an open map becomes mode 0; the selection is cleared.
    bool SetEditMode(int mode);
    // The map world and its camera in modes 1 and 3, the model editor's in mode 2, null
    // in mode 0.
    CWorldEditor* GetActiveWorld() const;
    CCamera* GetActiveCamera() const;
    CWorldEditor* GetModelWorld() const { return modelWorld; }
    CCamera* GetModelCamera() const { return modelCamera; }
    bool IsMoveHeld(int flag) const { return moveFlags[flag] != 0; }

    // Selection handles: ids count up from 1 and are never reused. Freeing the selected
    // handle clears the selection.
    SelHandle* CreateSelHandle(int kind, void* owner);
    void FreeSelHandle(SelHandle* handle);
    // Null clears the selection; an object without a handle leaves it.
    void SelectObject(CWorldObject* object);
    // The world object behind the selection: a mesh's owner, a sub-mesh's mesh's owner.
    CWorldObject* GetSelectedObject() const;
    bool IsSelectedObjType(int type) const;
    // The selected object's world-object type, 0 without a selection.
    int ObjGetType() const;
    // The selected entity's id, 0 when the selected object is no entity.
    int ObjEntityGetId() const;
    SelHandle* GetSelection() const { return selection; }
    // The picked handle becomes the selection (null clears it).
    void SelectHandle(SelHandle* handle) { selection = handle; }
    uint32_t GetSelHandleCounter() const { return selHandleCounter; }

    // Input, from the editor's slot of CInput (Init installs it, Shutdown removes it).
    void OnKeyEvent(const SDL_Event& event) override { HandleKeyEvent(event.key); }
    void OnMouseButtonEvent(const SDL_Event& event) override
    {
        HandleMouseButtonEvent(event.button);
    }
    void OnMouseMotionEvent(const SDL_Event& event) override
    {
        HandleMouseMotionEvent(event.motion);
    }
    // Key capture first, then the UI, the key bindings and the script callbacks.
    void HandleKeyEvent(const SDL_KeyboardEvent& event);
    void HandleMouseButtonEvent(const SDL_MouseButtonEvent& event);
    void HandleMouseMotionEvent(const SDL_MouseMotionEvent& event);
    // Key capture: while on, keys and mouse presses go to the script's bind-key
    // callbacks and the pointer is hidden.
    void SetKeyBinding(bool on);
    bool IsKeyBinding() const { return keyCapture; }
    // The engine shows and hides the system pointer; without a hook nothing happens.
    static void SetMousePointerHook(void (*show)(bool));
    bool IsLeftCtrlHeld() const { return leftCtrl; }
    bool IsLeftDragging() const { return leftDrag; }
    bool IsRightDragging() const { return rightDrag; }

    // Selects what lies under the window point (pixels, y from the top).
    void Pick(int x, int y);
    // Null goes back to the render device's passes.
    void SetPickSource(CEditorPickSource* source);
    // A map open, or the model editor with a light, particle system, FX system,
    // billboard, path or static model selected.
    bool CanDragSelection() const;
    // Drags by the mouse's move in pixels since the last event.
    void DragMove(int dx, int dy);
    void DragLift(int dx, int dy);
    void DragRotateXY(int dx, int dy);
    void DragRotateYZ(int dx, int dy);
    void DragPathPointHorizontal(int dx, int dy);
    void DragPathPointVertical(int dx, int dy);

    // Placement: a new object of the active world's next default name and a new id, in
    // front of the active camera (10 units, 30 for particle and FX systems), linked and
    // selected; false when the world refuses to make it.
    bool AddPointLight();
    bool AddVolumetricFog(int kind);
    bool AddFluidEffect(int kind);
    bool AddBillboard();
    bool AddParticleSystem();
    bool FXSysAdd();
    bool PathAdd();
    // Destroys the selected object by its type (a selected mesh: its static mesh); a
    // sub-mesh selection and an object of an FX system's stage are left alone.
    void ObjDelete();
    // The object-file extension of a type (".psys", ".path", ".fx", ".bbrd"); null for
    // a type that is not saved on its own.
    static const char* ObjectFileExtension(int type);
    // The selected object as objectsdir + name + its extension: its name, then its
    // record. False for another type, a name that leaves the folder, a path over 255
    // characters or a failed write (the old file is kept).
    bool ObjSave(const char* name);
    // The active camera above and behind the named object, looking down at 45 degrees.
    void ObjGoto(const char* name, int type);
    // The named object of the map world selected (a static mesh by its first mesh).
    bool ObjSelectByName(const char* name, int type);
    void SelectObjectForFXStage(CWorldObject* object);
    bool ObjSetHiddenByName(const char* name, int type, bool hidden);
    // Every object of the type hidden but the selected one, which keeps its flag.
    void ObjHideUnselected(int type);
    void ObjUnhideAll(int type);

    // The selected static mesh's first mesh as a fluid (kind 1 with secondKind, else 0)
    // in its place, selected; false, nothing changed, when the build fails.
    bool ObjConvertToAdvancedWater(bool secondKind);
    // The selected static mesh's first mesh as the map's sky mesh (a sky of another
    // kind gives way); the selection is cleared. False, nothing changed, on failure.
    bool ObjConvertToSkyMesh();
    // The edited light's exclusion list and the selected static mesh.
    bool ObjCanExcludeForLight() const;
    bool ObjCanIncludeForLight() const;
    void ObjExcludeForLight();
    void ObjIncludeForLight();
    // A selected static mesh becomes the attach source. Joining is refused: false, the
    // selected mesh kept.
    bool ObjBeginAttach();
    bool ObjEndAttach();
    CStaticMesh* GetAttachSource() const { return attachSource; }
    // The sheet of the selection: a sub-mesh's own, a mesh's followed by its object's,
    // an object's; an entity's are added to what the list holds.
    void ObjGetProperties(CObjectProperties* list);
    // The modified values only.
    void ObjSetProperties(CObjectProperties* list);

    // The model editor's one model: its object type (6, 7 or 8), 0 without one.
    int ModelGetType() const;
    CModel* GetOpenModel() const { return openModel; }
    // The open model destroyed first; by the extension (.cmdl, .smdl, .kmdl, any case) a
    // model of the file in the model editor's world. False for another extension, a name
    // that leaves its folder, or a model that cannot be made or linked.
    bool ModelLoad(const char* fileName);
    // The open model destroyed first; a static model of the resource imported from the
    // name, linked into the model editor's world. False, none open, when it fails.
    bool ModelCreate(const char* resourceName);
    // Every model of the model editor's world, then of the map world, that uses the
    // resource takes up its changed materials.
    void ModelUpdateMaterials(CModelResource* resource);
    // The model's settings into its resource, which saves itself (null: under its own
    // path) or as modelsdir + name + the type's extension. False without a model or a
    // resource, for a name that leaves the folder or a path over 255 characters.
    bool ModelSave(const char* name);
    void ModelRelease();
    // The edited material becomes none; with a model, the resource's material of that
    // index, its textures loaded.
    void ModelEditMaterial(int index);
    // The material the material sheets edit while nothing is selected; null for none. A
    // model's goes with the model.
    CMaterial* GetEditedMaterial() const { return editedMaterial; }
    void SetEditedMaterial(CMaterial* material, bool ofModel);
    // The edited material becomes the map's sky's or layered fog's (none without one)
    // and is forgotten when that object goes.
    CMaterial* EditSkyMat();
    CMaterial* EditLayeredFogMat();
    // The material the material sheets work on, found anew each call: with a selection
    // the selected sub-mesh's, particle system's, fog's, fluid's or billboard's (none for
    // a whole static mesh and every other type), else the edited material.
    CMaterial* GetCurrentMaterial() const;
    // The material behind a selection handle by the same rule.
    static CMaterial* MaterialOfHandle(const SelHandle* handle);
    // A skeletal model's animation cycle started or cleared (weight 1, 0.1 s blend);
    // false for another model.
    bool ModelPlayAnim(int index);
    bool ModelStopAnim(int index);
    // "gencm": the open static model's collision mesh as modelsdir + its resource name +
    // ".cm".
    void CmdGenCM();

    // What the curve, path and FX editors work on, chosen from the selection. Each
    // clears its target first and answers whether the selected object had one: a curve
    // transform controller's position or rotation curve, a path controller's path, the
    // FX system itself. The targets go when their object goes, and with the map.
    bool ObjEditPosIpol();
    bool ObjEditRotIpol();
    bool ObjEditPath();
    bool ObjEditFXSys();
    // A selected light's range, diffuse or specular curve, a selected billboard's
    // texture panner or rotator: false, the edited curve kept, for another selection.
    enum EditedIpolKind
    {
        EDIPOL_POSITION,
        EDIPOL_ROTATION,
        EDIPOL_LIGHT_RANGE,
        EDIPOL_LIGHT_DIFFUSE,
        EDIPOL_LIGHT_SPECULAR,
        EDIPOL_BILLBOARD_PANNER,
        EDIPOL_BILLBOARD_ROTATOR,
        EDIPOL_MAT_TRANSLATE,
        EDIPOL_MAT_ROTATE,
        EDIPOL_MAT_SCALE,
        EDIPOL_MAT_TRANSPARENCY,
        EDIPOL_MAT_SHADER_CONST,
    };
    bool EditObjectIpol(int kind);
    // A curve of the current material as the edited curve: a layer's translation,
    // rotation or scale curve (the name is the layer's description, among enabled
    // layers), the transparency curve, or a shader constant's curve (the name is the
    // constant's). The edited curve becomes none first; false when there is no such
    // curve. The curve is found anew on every use, so a replaced or removed one is never
    // reached.
    bool EditMaterialIpol(int kind, const char* name);
    // Looked up anew from the chosen object on every call: null once it or its
    // controller is gone.
    CIpol* GetEditedIpol() const;
    CPath* GetEditedPath() const;
    CWorldObject* GetEditedFXSys() const;

    // The path test: a camera "PathTest" in the active world follows the selected path.
    void PathTest();
    void StopPathTest();
    bool IsPathTestRunning() const { return pathTestRunning; }
    // One frame of the path test: its time grows by dt and its camera goes to the
    // selected path's point of that time, looking along its rotation. The camera, or null
    // when no test runs in the map's modes.
    CCamera* StepPathTest(float dt);

    // Entities of the map world by entity id (the 1-based slot); an id without an
    // entity does nothing.
    // A new editor entity of the class in the first free slot, inserted and (with a
    // map open) selected; 0, nothing made, without a map world, a class name or a
    // free slot.
    int EntCreate(const char* className);
    void EntDestroy(int id);
    bool EntInsertIntoWorld(int id);
    void EntSetClientServerType(int id, int type);
    void EntSetPos(int id, const vector3* position);
    // False, out unchanged, for an unknown id or a null vector.
    bool EntGetPos(int id, vector3* out) const;
    void EntSetRot(int id, const vector3* degrees);
    bool EntGetRot(int id, vector3* out) const;
    // How the entity is drawn in the editor; a null colour or name changes nothing.
    void EntSetEdDrawType(int id, int drawType);
    void EntSetEdDrawColor(int id, const color4* color);
    void EntSetEdDrawSize(int id, float size);
    void EntSetEdDrawResourceName(int id, const char* name);
    // The labels (at most 47 characters each).
    void EntSetTagName(int id, const char* name);
    void EntSetEventName(int id, const char* name);

    // The engine's notifications of changed render settings.
    void VidResChanged(int width, int height);
    void ShadowMapSizeChanged();
    void ShadowsFlagChanged();
    void LightingDetailChanged();
    void LightMappingChanged();
    // "genlods <NumLODs> <ReductionValue>".
    void GenLODs(Params* params);
    void ReleaseLODs();
    CCamera* GetDefaultCamera() const { return defaultCamera; }

    // The lines "show_stats" draws at x 10: their y, format and value.
    struct StatLine
    {
        float y;
        const char* format;
        int value;
    };
    std::vector<StatLine> StatLines(const FrameCounters& counters) const;
    // Milliseconds the last frame spent in the world's tick, its render and "TickEditor".
    int worldUpdateMs = 0;
    int worldRenderMs = 0;
    int scriptUpdateMs = 0;

    vector3 GetHeaderWorldSize() const;
    void SetHeaderWorldSize(const vector3& size);
    const char* GetHeaderText(int offset) const
    {
        return reinterpret_cast<const char*>(header + offset);
    }
    void SetHeaderText(int offset, const char* text);

private:
    bool MakeDefaultCamera(const vector3& at);
    CSector* CameraSector() const;
    // The path of a map file of the folder; false when the name would leave the folder
    // or the path is too long.
    bool MapPath(const char* folder, const char* name, char* out, size_t size) const;

    bool InitModelWorld();
    // The pools Init readies while w_usepool reads non-zero.
    void ForEachEditorPool(bool init);

    // Places, links and selects a new object; false for null.
    bool PlaceNewObject(CWorldObject* object, float distance);
    void SelectObjectOrFirstMesh(CWorldObject* object);
    CStaticMesh* SelectedStaticMesh() const;
    bool ChooseIpol(bool rotation);
    CIpol* EditedMaterialIpol() const;

    // The entity of the map world with that id, or null.
    CEntity* MapEntity(int id) const;
    void ButtonPressedOrReleased(const SDL_MouseButtonEvent& event);
    // The drags' shared steps: the sideways term, the move of the selected object, the
    // rotation of a way point or object, the script calls.
    void MoveSelection(const vector3& move);
    void RotateSelection(const quaternion& first, const quaternion& second);
    bool DragsWayPoint() const;
    bool DragsSelection() const;
    vector3 ViewDirection() const;
    void PickWayPoint(CPath* path, int x, int y);
    // "PathEditor_..." or "GameEditor_..." by name, with an entity id when above 0.
    static void CallEditorScript(const char* name, int entityId = 0);

    void MoveCamera(CCamera* camera, float dt) const;
    void DrawOverlay(float dt);

    // Installs the handles for world objects and meshes, or removes them.
    void InstallHandleHooks(bool install);

    class HandleProvider : public CSelHandleProvider
    {
    public:
        explicit HandleProvider(CEditor& owner) : editor(owner) {}
        SelHandle* CreateSelHandle(int kind, void* owner) override
        {
            return editor.CreateSelHandle(kind, owner);
        }
        void FreeSelHandle(SelHandle* handle) override { editor.FreeSelHandle(handle); }

    private:
        CEditor& editor;
    };

    HandleProvider handleProvider{*this};
    uint32_t selHandleCounter = 0;
    SelHandle* selection = nullptr;
    CLight* editedLight = nullptr;
    // The edited light's handle: freeing it tells that the light is going.
    SelHandle* editedLightHandle = nullptr;
    // Forgotten when one of its meshes goes.
    CStaticMesh* attachSource = nullptr;
    CModel* openModel = nullptr;
    CMaterial* editedMaterial = nullptr;
    bool editedMaterialOfModel = false;
    // The handle of the object that holds the edited material: freeing it tells that
    // the material is going.
    SelHandle* editedMaterialHandle = nullptr;
    // The editing targets' objects, by the handle they were selected through.
    SelHandle* ipolHandle = nullptr;
    int ipolKind = EDIPOL_POSITION;
    // A material curve's material, and whether it was the edited material (else it is
    // the material of the object behind ipolHandle), with the layer's description or the
    // constant's name.
    CMaterial* ipolMaterial = nullptr;
    bool ipolOfEditedMaterial = false;
    char ipolName[64] = {};
    SelHandle* pathHandle = nullptr;
    SelHandle* fxSysHandle = nullptr;
    uint8_t moveFlags[MOVE_COUNT] = {};
    float fpsCountdown = 0.1f;
    float shownFps = 0.0f;
    int32_t selectionId = 0;
    CViewport* viewport = nullptr;
    CLightMapper lightMapper;
    bool mapOpen = false;
    int editMode = 0;
    CCamera* defaultCamera = nullptr;
    CWorldEditor* modelWorld = nullptr;
    CCamera* modelCamera = nullptr;
    CEditorPickSource* pickSource = nullptr;
    int pressX = 0, pressY = 0;
    int lastX = 0, lastY = 0;
    bool leftDrag = false;
    bool rightDrag = false;
    bool leftCtrl = false;
    bool keyCapture = false;
    bool pathTestRunning = false;
    float pathTestTime = 0.0f;
    CCamera* pathTestCamera = nullptr;
    CWorldEditor* pathTestWorld = nullptr;
};

extern CEditor* g_Editor;

// Whether a key may be bound while the editor runs: every key code but the mouse
// buttons 1 to 5, Escape (27) and the console key (96).
bool CanBindKey(int code);
