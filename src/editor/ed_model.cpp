// The model editor: one model in the model editor's world, loaded, saved and released,
// and the collision mesh of a static model ("gencm").
#include "common/FileManager.h"
#include "common/Messages.h"
#include "common/VarSystem.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "gfx/Material.h"
#include "misc/ModelResource.h"
#include "misc/StaticModelResource.h"
#include "world/Model.h"
#include "world/ObjectFile.h"
#include "world/SkeletalModel.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace
{
// The name's last extension without the dot; "" for none.
const char* ExtensionOf(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    const char* slash = std::strpbrk(name, "\\/");
    return dot && (!slash || dot > slash) ? dot + 1 : "";
}

void Report(const char* text)
{
    // The text goes through "%s", so a percent sign in it is not read as a format.
    LogPrintfCategory(MSG_EDITOR, "%s", text);
    ConsolePrintfCategory(MSG_EDITOR, "%s", text);
}

// "modelsdir" + the name without its extension + the extension; false for a name that
// leaves the folder or a path over 255 characters.
bool ModelPath(const char* name, const char* extension, std::string& out)
{
    // The name is checked before anything is built, so a refused one leaves out untouched.
    if (!CheckObjectFileName(name))
        return false;
    char stem[CEditor::MAX_PATH_LENGTH + 1];
    // The stem buffer has room for MAX_PATH_LENGTH characters and the terminator, so the length is
    // checked before the copy.
    if (std::strlen(name) > CEditor::MAX_PATH_LENGTH)
        return false;
    CFileManager::StripExtension(name, stem);
    const char* dir = g_VarSystem ? g_VarSystem->GetString("modelsdir") : "";
    // No separator is added, so modelsdir has to end with one. With ".cm", "crate.smdl" becomes
    // modelsdir + "crate.cm".
    out = std::string(dir ? dir : "") + stem + extension;
    return out.size() <= CEditor::MAX_PATH_LENGTH;
}
} // namespace

// Returns 0 when no model is open.
int CEditor::ModelGetType() const
{
    return openModel ? openModel->GetType() : 0;
}

// The flag tells who must let go of the material: ModelRelease drops a model's, CloseMap drops the
// others. It stays false for a null material, whatever ofModel says.
void CEditor::SetEditedMaterial(CMaterial* material, bool ofModel)
{
    editedMaterial = material;
    editedMaterialOfModel = material && ofModel;
    // A holder's handle is given by EditSkyMat and EditLayeredFogMat after this.
    editedMaterialHandle = nullptr;
}

void CEditor::ModelEditMaterial(int index)
{
    // The old choice is dropped first, so a missing model or an index without a material leaves
    // nothing edited.
    SetEditedMaterial(nullptr, false);
    CModelResource* resource = openModel ? openModel->GetModelResource() : nullptr;
    CMaterial* material = resource ? resource->EditMaterial(index) : nullptr;
    if (!material)
        return;
    SetEditedMaterial(material, true);
    material->LoadTextures();
}

// The edited material is cleared before the model is destroyed, since afterwards the pointer would
// dangle. Calling this with no model open does nothing harmful.
void CEditor::ModelRelease()
{
    // The model's materials go with its resource.
    if (editedMaterialOfModel)
        SetEditedMaterial(nullptr, false);
    if (openModel && modelWorld)
        modelWorld->DestroyModel(openModel);
    openModel = nullptr;
}

bool CEditor::ModelLoad(const char* fileName)
{
    // The open model is released before the name is even checked, so after a failed load no model
    // is open.
    ModelRelease();
    if (!fileName || !modelWorld || !CheckObjectFileName(fileName))
        return false;
    const char* extension = ExtensionOf(fileName);
    CModel* model = nullptr;
    // The extension alone chooses the kind of model, in upper or lower case; anything else is
    // refused.
    if (strcasecmp(extension, "cmdl") == 0)
        model = modelWorld->CreateSkeletalModel(fileName, true);
    else if (strcasecmp(extension, "smdl") == 0)
        model = modelWorld->CWorldRenderable::CreateStaticModel(fileName, true);
    else if (strcasecmp(extension, "kmdl") == 0)
        model = modelWorld->CreateKeyframeModel(fileName, true);
    else
        return false;
    if (!model)
        return false;
    if (!modelWorld->LinkRenderableObject(model))
    {
        // openModel does not hold the model yet, so ModelRelease could not free it later; it has
        // to be destroyed here.
        modelWorld->DestroyModel(model);
        return false;
    }
    openModel = model;
    return true;
}

bool CEditor::ModelCreate(const char* resourceName)
{
    // A null name returns before the release, so here, unlike in ModelLoad, the open model is
    // kept.
    if (!resourceName)
        return false;
    ModelRelease();
    if (!modelWorld)
        return false;
    auto* model = static_cast<CModel*>(modelWorld->CreateStaticModel(resourceName, true));
    if (!model)
        return false;
    if (!modelWorld->LinkRenderableObject(model))
    {
        modelWorld->DestroyModel(model);
        return false;
    }
    openModel = model;
    return true;
}

// The same resource may be used in the model editor's world and in the open map, so both are
// updated, each only if it exists.
void CEditor::ModelUpdateMaterials(CModelResource* resource)
{
    if (modelWorld)
        modelWorld->UpdateModelMaterials(resource);
    if (CWorldEditor* map = GetMapWorld())
        map->UpdateModelMaterials(resource);
}

bool CEditor::ModelSave(const char* name)
{
    CModelResource* resource = openModel ? openModel->GetModelResource() : nullptr;
    if (!resource)
        return false;
    // The settings are stored in both cases below, before the resource is saved; with no name,
    // Save gets null instead of a path.
    openModel->StoreMeshSettings();
    if (!name)
        return resource->Save(nullptr);
    std::string path;
    // The model's type decides the extension, not the name given: a static model saved as
    // "crate.kmdl" goes to "crate.smdl". Other types cannot be saved under a new name.
    switch (openModel->GetType())
    {
    case WorldObj_SkeletalModel:
        if (!ModelPath(name, ".cmdl", path))
            return false;
        break;
    case WorldObj_StaticModel:
        if (!ModelPath(name, ".smdl", path))
            return false;
        break;
    case WorldObj_KeyframeModel:
        if (!ModelPath(name, ".kmdl", path))
            return false;
        break;
    default:
        return false;
    }
    return resource->Save(path.c_str());
}

void CEditor::CmdGenCM()
{
    // Mode 2 is the model editor; opening a map sets the mode to 1 and closing one sets it to 0.
    if (editMode != 2)
    {
        Report("ModelEditor not active\n");
        return;
    }
    if (!openModel)
    {
        Report("No model loaded\n");
        return;
    }
    if (openModel->GetType() != WorldObj_StaticModel || !openModel->GetModelResource())
    {
        Report("No static model loaded\n");
        return;
    }
    // The cast is unchecked and relies on the type test just above.
    auto* resource = static_cast<CStaticModelResource*>(openModel->GetModelResource());
    std::string path;
    // The file is written only if the path is valid. When the name itself is refused, path is
    // still empty and the message shows ''.
    if (!ModelPath(resource->GetName(), ".cm", path) ||
        !WriteCollisionMeshFile(path.c_str(), resource))
    {
        LogPrintfCategory(MSG_EDITOR, "Failed to write collision mesh '%s'\n", path.c_str());
        ConsolePrintfCategory(MSG_EDITOR, "Failed to write collision mesh '%s'\n", path.c_str());
    }
}

bool CEditor::ModelPlayAnim(int index)
{
    // The type is tested before the downcast, because only a skeletal model has the cycles used
    // here; ModelStopAnim does the same.
    if (!openModel || openModel->GetType() != WorldObj_SkeletalModel)
        return false;
    return static_cast<CSkeletalModel*>(openModel)->AnimNewCycle(index, 1.0f, 0.1f);
}

bool CEditor::ModelStopAnim(int index)
{
    if (!openModel || openModel->GetType() != WorldObj_SkeletalModel)
        return false;
    return static_cast<CSkeletalModel*>(openModel)->AnimClearCycle(index, 0.1f);
}
