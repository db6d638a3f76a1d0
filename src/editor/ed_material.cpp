// The material the editor's material sheets work on: the selection's, else the edited
// material a script chose (the sky's, the layered fog's or a model's).
#include "editor/Editor.h"
#include "gfx/Mesh.h"
#include "world/Billboard.h"
#include "world/MeshObject.h"
#include "world/RenderableObject.h"
#include "world/WorldObject.h"
#include "gfx/Material.h"
#include "gfx/Shader.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

CMaterial* CEditor::MaterialOfHandle(const SelHandle* handle)
{
    if (!handle || !handle->owner)
        return nullptr;
    if (handle->kind == SELHANDLE_SUBMESH)
    {
        // Only one sub-mesh of a static mesh has a material; the mesh as a whole has none.
        auto* sub = static_cast<CSubMesh*>(handle->owner);
        auto* object = sub->parent ? dynamic_cast<CWorldObject*>(sub->parent->owner) : nullptr;
        return object && object->GetType() == WorldObj_StaticMesh ? &sub->material : nullptr;
    }
    if (handle->kind != 0)
        return nullptr;
    auto* object = static_cast<CWorldObject*>(handle->owner);
    switch (object->GetType())
    {
    case WorldObj_ParticleSystem:
    case WorldObj_VolumetricFog:
    case WorldObj_FluidEffect:
    {
        auto* visual = dynamic_cast<CVisualFXObject*>(object);
        return visual ? visual->GetMaterial() : nullptr;
    }
    case WorldObj_Billboard:
    {
        auto* board = dynamic_cast<CBillboard*>(object);
        return board ? board->GetMaterial() : nullptr;
    }
    default:
        return nullptr;
    }
}

CMaterial* CEditor::GetCurrentMaterial() const
{
    return selection ? MaterialOfHandle(selection) : editedMaterial;
}

namespace
{
// The object's material as the edited one, remembered by the object's handle (a sky
// gets one here: it has none for picking). None when there is no object, no material or
// no handle to learn of the object's end by.
CMaterial* EditObjectMaterial(CWorldObject* object, SelHandle*& holderHandle)
{
    auto* visual = dynamic_cast<CVisualFXObject*>(object);
    CMaterial* material = visual ? visual->GetMaterial() : nullptr;
    if (!material)
        return nullptr;
    object->CreatePickHandle();
    if (!object->pickHandle)
        return nullptr;
    holderHandle = object->pickHandle;
    return material;
}
} // namespace

CMaterial* CEditor::EditSkyMat()
{
    SetEditedMaterial(nullptr, false);
    SelHandle* holder = nullptr;
    CMaterial* material = EditObjectMaterial(FindSky(), holder);
    SetEditedMaterial(material, false);
    editedMaterialHandle = material ? holder : nullptr;
    return material;
}

CMaterial* CEditor::EditLayeredFogMat()
{
    SetEditedMaterial(nullptr, false);
    SelHandle* holder = nullptr;
    CMaterial* material = EditObjectMaterial(FindLayeredFog(), holder);
    SetEditedMaterial(material, false);
    editedMaterialHandle = material ? holder : nullptr;
    return material;
}

namespace
{
int EnabledLayer(const CMaterial* material, const char* description)
{
    return material ? material->FindEnabledLayer(description) : -1;
}

CIpol* CurveOfMaterial(CMaterial* material, int kind, const char* name)
{
    if (!material)
        return nullptr;
    if (kind == CEditor::EDIPOL_MAT_TRANSPARENCY)
        return &material->transparencyIpol;
    if (kind == CEditor::EDIPOL_MAT_SHADER_CONST)
    {
        CShaderConstant* constant =
            material->shader && name ? material->shader->FindConstant(name) : nullptr;
        if (!constant || constant->kind != CShaderConstant::KIND_IPOL)
            return nullptr;
        return static_cast<CShaderIpolConstant*>(constant)->ipol;
    }
    int layer = EnabledLayer(material, name);
    if (layer < 0)
        return nullptr;
    const CTextureLayer& l = material->layers[layer];
    switch (kind)
    {
    case CEditor::EDIPOL_MAT_TRANSLATE:
        return l.translateIpol;
    case CEditor::EDIPOL_MAT_ROTATE:
        return l.rotateIpol;
    case CEditor::EDIPOL_MAT_SCALE:
        return l.scaleIpol;
    default:
        return nullptr;
    }
}
} // namespace

bool CEditor::EditMaterialIpol(int kind, const char* name)
{
    ipolHandle = nullptr;
    ipolMaterial = nullptr;
    ipolOfEditedMaterial = false;
    ipolName[0] = 0;
    CMaterial* material = GetCurrentMaterial();
    if (!CurveOfMaterial(material, kind, name))
        return false;
    if (name && std::strlen(name) >= sizeof(ipolName))
        return false;
    std::snprintf(ipolName, sizeof(ipolName), "%s", name ? name : "");
    ipolKind = kind;
    ipolMaterial = material;
    ipolOfEditedMaterial = selection == nullptr;
    ipolHandle = selection;
    return true;
}

CIpol* CEditor::EditedMaterialIpol() const
{
    if (!ipolMaterial)
        return nullptr;
    // The material must still be where it was found: the edited material, or the
    // material of the object still behind the handle.
    CMaterial* material = ipolOfEditedMaterial ? editedMaterial : MaterialOfHandle(ipolHandle);
    if (material != ipolMaterial)
        return nullptr;
    return CurveOfMaterial(material, ipolKind, ipolName);
}
