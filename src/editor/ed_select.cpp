#include "editor/Editor.h"
#include "gfx/Mesh.h"
#include "world/MeshObject.h"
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
    if (s_handleEditor != this)
        return;
    s_handleEditor = nullptr;
    if (GetSelHandleProvider() == &handleProvider)
        SetSelHandleProvider(nullptr);
    CMesh::SetEditorHooks(MeshEditorHooks());
}

SelHandle* CEditor::CreateSelHandle(int kind, void* owner)
{
    auto* handle = new (std::nothrow) SelHandle;
    if (!handle)
        return nullptr;
    handle->id = static_cast<int32_t>(++selHandleCounter);
    handle->owner = owner;
    handle->kind = kind;
    return handle;
}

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
    if (attachSource && handle->kind == SELHANDLE_MESH && handle->owner &&
        static_cast<CMesh*>(handle->owner)->owner == static_cast<CMeshOwner*>(attachSource))
        attachSource = nullptr;
    handle->id = 0;
    handle->owner = nullptr;
    delete handle;
}

void CEditor::SelectObject(CWorldObject* object)
{
    if (!object)
        selection = nullptr;
    else if (object->pickHandle)
        selection = object->pickHandle;
}

CWorldObject* CEditor::GetSelectedObject() const
{
    if (!selection || !selection->owner)
        return nullptr;
    switch (selection->kind)
    {
    case 0:
        return static_cast<CWorldObject*>(selection->owner);
    case SELHANDLE_MESH:
        return dynamic_cast<CWorldObject*>(static_cast<CMesh*>(selection->owner)->owner);
    case SELHANDLE_SUBMESH:
    {
        CMesh* mesh = static_cast<CSubMesh*>(selection->owner)->parent;
        return mesh ? dynamic_cast<CWorldObject*>(mesh->owner) : nullptr;
    }
    default:
        return nullptr;
    }
}

bool CEditor::IsSelectedObjType(int type) const
{
    const CWorldObject* object = GetSelectedObject();
    return object && object->GetType() == type;
}
