// The editor's operations on world objects: placing new objects in front of the camera,
// deleting and saving the selection, going to and selecting objects by name.
#include "common/Camera.h"
#include "common/StoreBuffer.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "gfx/Mesh.h"
#include "world/Billboard.h"
#include "world/ConnectorObject.h"
#include "world/Entity.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/ObjectFile.h"
#include "world/Path.h"
#include "world/PathBlocker.h"

#include <string>

namespace
{
// Distance along the camera's view direction at which lights, fogs, fluids and billboards start.
constexpr float NEAR_DISTANCE = 10.0f;
// Particle systems, FX systems and paths start further out than the rest.
constexpr float FAR_DISTANCE = 30.0f;

// An object of an FX system's stage belongs to the system, not to the map.
bool InFXSystem(const CWorldObject* object)
{
    // Both conditions count: an object whose parent is an FX system but which does not follow it
    // is still treated as the map's own. The parent is tested for null before its type is read.
    return object->followsParent && object->GetParent() &&
           object->GetParent()->GetType() == WorldObj_FXSystem;
}
} // namespace

// Shared last step of the Add functions. A null object gives false, so callers can pass the result
// of a Create call straight in. Without a camera the object keeps the position it was created
// with. With the eye at (0, 5, 0), direction (0, 0, -1) and distance 10, the object lands at (0,
// 5, -10).
bool CEditor::PlaceNewObject(CWorldObject* object, float distance)
{
    CWorldEditor* w = GetActiveWorld();
    CCamera* camera = GetActiveCamera();
    if (!object || !w)
        return false;
    if (camera)
        object->SetPosition(camera->GetEyePoint() + camera->GetDirection() * distance);
    // The position is set before linking, so the object enters the world already at its final
    // place.
    w->LinkRenderableObject(object);
    // SelectObject changes nothing for an object without a pick handle, so a true result means
    // placed, not necessarily selected.
    SelectObject(object);
    return true;
}

// The world is checked first because both the name and the light come from it, and the name is
// made before the light because creation takes it. The fog, fluid, billboard, particle and FX
// system versions below keep the same order.
bool CEditor::AddPointLight()
{
    CWorldEditor* w = GetActiveWorld();
    if (!w)
        return false;
    char name[CWorldObject::NAME_SIZE];
    w->MakeLightName(name);
    return PlaceNewObject(w->CreateLight(name, LIGHT_POINT, true), NEAR_DISTANCE);
}

bool CEditor::AddVolumetricFog(int kind)
{
    CWorldEditor* w = GetActiveWorld();
    if (!w)
        return false;
    char name[CWorldObject::NAME_SIZE];
    w->MakeVolFogName(name);
    return PlaceNewObject(w->CreateVolFog(name, kind, true), NEAR_DISTANCE);
}

bool CEditor::AddFluidEffect(int kind)
{
    CWorldEditor* w = GetActiveWorld();
    if (!w)
        return false;
    char name[CWorldObject::NAME_SIZE];
    w->MakeFluidName(name);
    return PlaceNewObject(w->CreateFluid(name, kind, true), NEAR_DISTANCE);
}

bool CEditor::AddBillboard()
{
    CWorldEditor* w = GetActiveWorld();
    if (!w)
        return false;
    char name[CWorldObject::NAME_SIZE];
    w->MakeBillboardName(name);
    return PlaceNewObject(w->CreateBillboard(name, true), NEAR_DISTANCE);
}

bool CEditor::AddParticleSystem()
{
    CWorldEditor* w = GetActiveWorld();
    if (!w)
        return false;
    char name[CWorldObject::NAME_SIZE];
    w->MakePSysName(name);
    return PlaceNewObject(w->CreatePSys(name, 100, true, false), FAR_DISTANCE);
}

bool CEditor::FXSysAdd()
{
    CWorldEditor* w = GetActiveWorld();
    if (!w)
        return false;
    char name[CWorldObject::NAME_SIZE];
    w->MakeFXSysName(name);
    return PlaceNewObject(w->CreateFXSys(name, true), FAR_DISTANCE);
}

bool CEditor::PathAdd()
{
    CWorldEditor* w = GetActiveWorld();
    if (!w)
        return false;
    return PlaceNewObject(w->CreateNewPath(), FAR_DISTANCE);
}

// Deletes the selected object through the world's destroy function for its type. A selected
// sub-mesh cannot be deleted on its own, and a member of an FX system's stage stays both in place
// and selected.
void CEditor::ObjDelete()
{
    CWorldEditor* w = GetActiveWorld();
    CWorldObject* object = GetSelectedObject();
    // A non-null object implies a non-null selection, so the order of these tests is what makes
    // reading the kind valid.
    if (!w || !object || selection->kind == SELHANDLE_SUBMESH)
        return;
    if (selection->kind == SELHANDLE_MESH)
    {
        // A model's mesh is no map geometry to delete.
        if (object->GetType() == WorldObj_StaticMesh)
            w->DestroyStaticMesh(static_cast<CStaticMesh*>(object));
        // Cleared even when nothing was destroyed, so a model's mesh merely loses the selection.
        selection = nullptr;
        return;
    }
    if (InFXSystem(object))
        return;
    switch (object->GetType())
    {
    case WorldObj_StaticMesh:
        w->DestroyStaticMesh(static_cast<CStaticMesh*>(object));
        break;
    case WorldObj_Light:
        w->DestroyLight(static_cast<CLight*>(object));
        break;
    case WorldObj_ParticleSystem:
        w->DestroyPSys(object);
        break;
    case WorldObj_Entity:
        w->DestroyEntity(static_cast<CEntity*>(object));
        break;
    case WorldObj_Path:
        w->DestroyPath(static_cast<CPath*>(object));
        break;
    case WorldObj_Portal:
        w->DestroyPortal(static_cast<CPortal*>(object));
        break;
    case WorldObj_VolumetricFog:
    case WorldObj_FluidEffect:
    case WorldObj_Billboard:
        w->DestroyObject(object);
        break;
    case WorldObj_PathBlocker:
        w->DestroyPathBlocker(static_cast<CPathBlocker*>(object));
        break;
    case WorldObj_FXSystem:
        w->DestroyFXSys(object);
        break;
    default:
        break;
    }
    // Types without a case above are not destroyed but are still deselected.
    selection = nullptr;
}

// Doubles as the list of savable types: null tells ObjSave to refuse the object.
const char* CEditor::ObjectFileExtension(int type)
{
    switch (type)
    {
    case WorldObj_ParticleSystem:
        return ".psys";
    case WorldObj_Path:
        return ".path";
    case WorldObj_FXSystem:
        return ".fx";
    case WorldObj_Billboard:
        return ".bbrd";
    default:
        return nullptr;
    }
}

bool CEditor::ObjSave(const char* name)
{
    CWorldObject* object = GetSelectedObject();
    const char* extension = object ? ObjectFileExtension(object->GetType()) : nullptr;
    std::string path;
    // The path is filled in by ObjectFilePath, so its length can only be tested after that call
    // has succeeded.
    if (!extension || !name || !ObjectFilePath(name, extension, path) ||
        path.size() > MAX_PATH_LENGTH)
        return false;
    // The whole object is written to memory first, its name ahead of its own data. If either write
    // fails, the function returns before ReplaceObjectFile is reached and a file saved earlier is
    // left alone.
    CStoreBuffer buffer;
    if (!buffer.WriteString(object->GetName()) || !object->Save(&buffer))
        return false;
    return ReplaceObjectFile(path, buffer);
}

// Moves the active camera above and in front of the named object, looking down at it at 45
// degrees. The object is searched for in the active world, and nothing moves if it or the camera
// is absent.
void CEditor::ObjGoto(const char* name, int type)
{
    CWorldEditor* w = GetActiveWorld();
    CCamera* camera = GetActiveCamera();
    CWorldObject* object = w && name ? w->FindObjectByName(name, type) : nullptr;
    if (!object || !camera)
        return;
    CBBox box = object->GetWorldBBox();
    const vector3 half = (box.max - box.min) * 0.5f;
    const vector3 centre = box.min + half;
    // The larger half extent of y and z sets the distance. Half extents of 10 and 30 give d = 30
    // and back = (30 + 40) * 0.5 = 35.
    float d = half.y > half.z ? half.y : half.z;
    // A light's box is not used for the distance: d = 1 gives back = 20.5 for any light.
    if (type == WorldObj_Light)
        d = 1.0f;
    const float back = (d + 40.0f) * 0.5f;
    // Equal offsets in y and z match the equal parts of the direction below, so the view line
    // passes through the centre of the box.
    camera->SetPosition(vector3(centre.x, centre.y + back, centre.z + back));
    camera->SetDirection(vector3(0.0f, -0.5f, -0.5f));
}

// Prefers the handle of a static mesh's first mesh, the kind of handle a click on mesh geometry
// yields. A static mesh with no meshes or no handle falls back to its own pick handle.
void CEditor::SelectObjectOrFirstMesh(CWorldObject* object)
{
    if (object && object->GetType() == WorldObj_StaticMesh)
    {
        auto* mesh = static_cast<CStaticMesh*>(object);
        if (mesh->GetMeshCount() > 0 && mesh->GetMesh(0)->selHandle)
        {
            selection = mesh->GetMesh(0)->selHandle;
            return;
        }
    }
    SelectObject(object);
}

bool CEditor::ObjSelectByName(const char* name, int type)
{
    CWorldEditor* map = GetMapWorld();
    CWorldObject* object = map && name ? map->FindObjectByName(name, type) : nullptr;
    if (!object)
        return false;
    SelectObjectOrFirstMesh(object);
    return true;
}

void CEditor::SelectObjectForFXStage(CWorldObject* object)
{
    SelectObjectOrFirstMesh(object);
}

// Changes only the editor's hidden flag, and returns false if the map has no such object.
bool CEditor::ObjSetHiddenByName(const char* name, int type, bool hidden)
{
    CWorldEditor* map = GetMapWorld();
    CWorldObject* object = map && name ? map->FindObjectByName(name, type) : nullptr;
    if (!object)
        return false;
    object->hiddenInEditor = hidden ? 1 : 0;
    return true;
}

void CEditor::ObjHideUnselected(int type)
{
    CWorldEditor* map = GetMapWorld();
    if (!map)
        return;
    CWorldObject* selected = GetSelectedObject();
    // The flag is saved because SetHiddenByType may also reach the selected object. Restoring the
    // old value, rather than writing 0, keeps an object hidden that was hidden before.
    const uint8_t kept = selected ? selected->hiddenInEditor : 0;
    map->SetHiddenByType(true, type);
    if (selected)
        selected->hiddenInEditor = kept;
}

void CEditor::ObjUnhideAll(int type)
{
    if (CWorldEditor* map = GetMapWorld())
        map->SetHiddenByType(false, type);
}
