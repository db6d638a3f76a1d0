/*
 * Creates and frees the selection handles that tie pickable things to the editor, and resolves a
 * handle back to its world object. Edit targets such as the curve, path and FX system are
 * remembered as handles and looked up again on each use, so the selection can move on while an
 * edit continues. Freeing a handle clears the editor's references to it first, which is what keeps
 * those remembered handles valid. The mesh hooks must be installed for meshes to get handles from
 * an editor.
 */
#include "editor/Editor.h"
#include "gfx/Mesh.h"
#include "world/Billboard.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/TransController.h"
#include "world/WorldObject.h"

#include <new>

namespace
{
// The editor whose handles the meshes' hooks make.
CEditor* s_handleEditor = nullptr;

SelHandle* CreateMeshHandle(int kind, void* owner)
{
    return s_handleEditor ? s_handleEditor->CreateSelHandle(kind, owner) : nullptr;
}

void FreeMeshHandle(SelHandle* handle)
{
    if (s_handleEditor)
        s_handleEditor->FreeSelHandle(handle);
}
} // namespace

// Makes this editor the one that serves object and mesh handles, or withdraws it. Installing
// replaces an editor installed earlier.
void CEditor::InstallHandleHooks(bool install)
{
    if (install)
    {
        s_handleEditor = this;
        SetSelHandleProvider(&handleProvider);
        MeshEditorHooks hooks;
        hooks.createSelHandle = CreateMeshHandle;
        hooks.freeSelHandle = FreeMeshHandle;
        CMesh::SetEditorHooks(hooks);
        return;
    }
    // An editor that has since been replaced must not tear down its successor's hooks.
    if (s_handleEditor != this)
        return;
    s_handleEditor = nullptr;
    // The provider is checked separately, since it may have been changed without going through
    // this function.
    if (GetSelHandleProvider() == &handleProvider)
        SetSelHandleProvider(nullptr);
    CMesh::SetEditorHooks(MeshEditorHooks());
}

// Returns null when memory runs out, so owners must cope with having no handle. The owner is kept
// as an untyped pointer, and the kind decides what ObjectOfHandle casts it back to.
SelHandle* CEditor::CreateSelHandle(int kind, void* owner)
{
    auto* handle = new (std::nothrow) SelHandle;
    if (!handle)
        return nullptr;
    // Incremented before use, so a counter starting at 0 gives the first handle id 1 and leaves 0
    // for no handle.
    handle->id = static_cast<int32_t>(++selHandleCounter);
    handle->owner = owner;
    handle->kind = kind;
    return handle;
}

// Every editor reference to the handle is dropped before the delete; a new member that remembers a
// handle needs clearing here too.
void CEditor::FreeSelHandle(SelHandle* handle)
{
    if (!handle)
        return;
    if (selection == handle)
        selection = nullptr;
    // The edited light and the attach source are plain pointers: they go with their
    // object, and light mode with the edited light.
    if (editedLight && handle == editedLightHandle)
    {
        editedLight = nullptr;
        editedLightHandle = nullptr;
        if (editMode == 3)
            editMode = 1;
    }
    // One handle may be several targets at once, so all three are compared.
    for (SelHandle** target : {&ipolHandle, &pathHandle, &fxSysHandle})
        if (*target == handle)
            *target = nullptr;
    // A material curve chosen from the selection goes with its object (the edited
    // material's curves are checked against the edited material on each use).
    if (ipolMaterial && !ipolOfEditedMaterial && ipolHandle == nullptr)
        ipolMaterial = nullptr;
    if (editedMaterialHandle == handle)
    {
        editedMaterialHandle = nullptr;
        SetEditedMaterial(nullptr, false);
    }
    // The attach source has no handle of its own here, so it is recognised as the owner of the
    // freed mesh. The cast to CMeshOwner makes both sides the same base pointer before they are
    // compared.
    if (attachSource && handle->kind == SELHANDLE_MESH && handle->owner &&
        static_cast<CMesh*>(handle->owner)->owner == static_cast<CMeshOwner*>(attachSource))
        attachSource = nullptr;
    handle->id = 0;
    handle->owner = nullptr;
    delete handle;
}

// Null clears the selection, while an object without a pick handle leaves it as it was.
void CEditor::SelectObject(CWorldObject* object)
{
    if (!object)
        selection = nullptr;
    else if (object->pickHandle)
        selection = object->pickHandle;
}

namespace
{
// The world object behind a handle: a mesh's owner, a sub-mesh's mesh's owner.
CWorldObject* ObjectOfHandle(const SelHandle* handle)
{
    if (!handle || !handle->owner)
        return nullptr;
    switch (handle->kind)
    {
    case 0:
        return static_cast<CWorldObject*>(handle->owner);
    case SELHANDLE_MESH:
        // A mesh owner need not be a world object, so the cast is checked and gives null for other
        // owners.
        return dynamic_cast<CWorldObject*>(static_cast<CMesh*>(handle->owner)->owner);
    case SELHANDLE_SUBMESH:
    {
        // A sub-mesh reaches its object in two steps, through its parent mesh and that mesh's
        // owner.
        CMesh* mesh = static_cast<CSubMesh*>(handle->owner)->parent;
        return mesh ? dynamic_cast<CWorldObject*>(mesh->owner) : nullptr;
    }
    default:
        return nullptr;
    }
}
} // namespace

CWorldObject* CEditor::GetSelectedObject() const
{
    return ObjectOfHandle(selection);
}

// Chooses the position or rotation curve of the selected object. The old choice is dropped first,
// so on failure no curve is being edited.
bool CEditor::ChooseIpol(bool rotation)
{
    ipolHandle = nullptr;
    ipolMaterial = nullptr;
    CWorldObject* object = GetSelectedObject();
    if (!object || !dynamic_cast<CIpolTransController*>(object->GetTransController(TRANSCTRL_IPOL)))
        return false;
    ipolHandle = selection;
    ipolKind = rotation ? EDIPOL_ROTATION : EDIPOL_POSITION;
    return true;
}

bool CEditor::ObjEditPosIpol()
{
    return ChooseIpol(false);
}

bool CEditor::ObjEditRotIpol()
{
    return ChooseIpol(true);
}

// Remembers the object that follows the path, not the path itself; GetEditedPath asks its
// controller for the path each time.
bool CEditor::ObjEditPath()
{
    pathHandle = nullptr;
    CWorldObject* object = GetSelectedObject();
    auto* controller =
        object ? dynamic_cast<CPathTransController*>(object->GetTransController(TRANSCTRL_PATH))
               : nullptr;
    if (!controller || !controller->GetPath())
        return false;
    pathHandle = selection;
    return true;
}

bool CEditor::ObjEditFXSys()
{
    fxSysHandle = IsSelectedObjType(WorldObj_FXSystem) ? selection : nullptr;
    return fxSysHandle != nullptr;
}

// Accepts a light curve only with a light selected and a billboard curve only with a billboard.
// Unlike ChooseIpol, a refusal keeps the previous choice.
bool CEditor::EditObjectIpol(int kind)
{
    bool light =
        kind == EDIPOL_LIGHT_RANGE || kind == EDIPOL_LIGHT_DIFFUSE || kind == EDIPOL_LIGHT_SPECULAR;
    bool billboard = kind == EDIPOL_BILLBOARD_PANNER || kind == EDIPOL_BILLBOARD_ROTATOR;
    if (!(light && IsSelectedObjType(WorldObj_Light)) &&
        !(billboard && IsSelectedObjType(WorldObj_Billboard)))
        return false;
    ipolHandle = selection;
    ipolKind = kind;
    // GetEditedIpol looks at the material first, so a leftover one would hide the curve just
    // chosen.
    ipolMaterial = nullptr;
    return true;
}

// The result points into the object or its controller, so it should be fetched anew for each use
// rather than kept.
CIpol* CEditor::GetEditedIpol() const
{
    if (ipolMaterial)
        return EditedMaterialIpol();
    CWorldObject* object = ObjectOfHandle(ipolHandle);
    if (!object)
        return nullptr;
    switch (ipolKind)
    {
    case EDIPOL_LIGHT_RANGE:
    case EDIPOL_LIGHT_DIFFUSE:
    case EDIPOL_LIGHT_SPECULAR:
    {
        // The type is checked again here because the kind and the handle are stored separately.
        auto* light = object->GetType() == WorldObj_Light ? static_cast<CLight*>(object) : nullptr;
        if (!light)
            return nullptr;
        if (ipolKind == EDIPOL_LIGHT_RANGE)
            return &light->rangeIpol;
        return ipolKind == EDIPOL_LIGHT_DIFFUSE ? &light->diffuseIpol : &light->specularIpol;
    }
    case EDIPOL_BILLBOARD_PANNER:
    case EDIPOL_BILLBOARD_ROTATOR:
    {
        auto* board = dynamic_cast<CBillboard*>(object);
        if (!board)
            return nullptr;
        return ipolKind == EDIPOL_BILLBOARD_PANNER ? &board->texPanner : &board->texRotator;
    }
    default:
        break;
    }
    // Position and rotation curves live in the object's controller, which may have gone since the
    // choice was made; the result is then null.
    auto* controller =
        object ? dynamic_cast<CIpolTransController*>(object->GetTransController(TRANSCTRL_IPOL))
               : nullptr;
    if (!controller)
        return nullptr;
    return ipolKind == EDIPOL_ROTATION ? &controller->rotIpol : &controller->posIpol;
}

CPath* CEditor::GetEditedPath() const
{
    CWorldObject* object = ObjectOfHandle(pathHandle);
    auto* controller =
        object ? dynamic_cast<CPathTransController*>(object->GetTransController(TRANSCTRL_PATH))
               : nullptr;
    return controller ? controller->GetPath() : nullptr;
}

CWorldObject* CEditor::GetEditedFXSys() const
{
    return ObjectOfHandle(fxSysHandle);
}

bool CEditor::IsSelectedObjType(int type) const
{
    const CWorldObject* object = GetSelectedObject();
    return object && object->GetType() == type;
}
