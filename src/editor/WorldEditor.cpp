#include "editor/WorldEditor.h"

#include "common/Messages.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "editor/EditorEntity.h"
#include "world/Path.h"
#include "world/Sector.h"
#include "world/WorldLumps.h"
#include "world/WorldObjectsPoolMgr.h"

#include <algorithm>
#include <new>

namespace
{
const char* const SOURCE = "..\\editor\\WorldEditor";
}

CWorldObject* MakeEditorEntity()
{
    return new (std::nothrow) CEditorEntity;
}

void CWorldEditor::Tick(float dt)
{
    if (!pauseLooked)
    {
        pauseLooked = true;
        if (g_VarSystem)
            pauseVar = g_VarSystem->FindVar("ed_pauseworld");
    }
    if (pauseVar && pauseVar->floatValue != 0.0f)
        return;
    CWorldRenderable::Tick(dt);
}

void CWorldEditor::Clear()
{
    CWorld::Clear();
    ReleaseLightmaps(true);
}

CEntity* CWorldEditor::CreateEntity(const char* name, bool newId)
{
    if (FindEntity(name))
        return nullptr;
    CEditorEntity* entity = nullptr;
    if (UsePools() && poolManager)
        entity = static_cast<CEditorEntity*>(poolManager->Take(POOL_EDITORENTITIES));
    else
        entity = new (std::nothrow) CEditorEntity;
    if (!entity)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    entity->world = this;
    entity->SetName(name);
    entities.AddTail(entity);
    entity->CreatePickHandle();
    if (newId)
        entity->id = NewID();
    return entity;
}

void CWorldEditor::UpdateObjectPlacement(CWorldObject* object)
{
    auto* entity = static_cast<CEntity*>(object);
    if (entity->edDrawType == EdEntDraw_ClientModel)
    {
        CWorldRenderable::UpdateObjectPlacement(object);
        return;
    }
    collector.Reset();
    InsertIntoSectors(object, nullptr);
    collector.Reset();
}

void CWorldEditor::RelinkEntity(CWorldObject* object)
{
    collector.Reset();
    RemoveFromSectors(object);
    InsertIntoSectors(object, nullptr);
    collector.Reset();
    auto* entity = static_cast<CEntity*>(object);
    if (entity->edDrawType == EdEntDraw_ClientModel)
        entity->UpdateAttachedObjects();
}

vector3 CWorldEditor::GetGlobalSectorSize(float minX, float minY, float minZ)
{
    CSector* global = FindSector(GLOBAL_SECTOR);
    if (!global)
        return vector3(-1.0f, -1.0f, -1.0f);
    CBBox box(vector3(1e6f, 1e6f, 1e6f), vector3(-1e6f, -1e6f, -1e6f));
    bool any = false;
    for (const CList* list : {&staticMeshes, &particleSystems, &volumetricFogs, &fluids})
        for (CNode* n = list->GetHead(); n; n = n->GetNext())
        {
            CBBox b = static_cast<CWorldObject*>(n)->GetWorldBBox();
            box.AddPoint(b.min);
            box.AddPoint(b.max);
            any = true;
        }
    vector3 size(minX, minY, minZ);
    if (any)
    {
        const vector3 extent = box.max - box.min;
        size =
            vector3(std::max(minX, extent.x), std::max(minY, extent.y), std::max(minZ, extent.z));
    }
    global->SetSize(size.x, size.y, size.z);
    return size;
}

const CList* CWorldEditor::ListOfType(int type) const
{
    switch (type)
    {
    case WorldObj_StaticMesh:
        return &staticMeshes;
    case WorldObj_Light:
        return &lights;
    case WorldObj_ParticleSystem:
        return &particleSystems;
    case WorldObj_Entity:
        return &entities;
    case WorldObj_PathBlocker:
        return &pathBlockers;
    case WorldObj_VolumetricFog:
        return &volumetricFogs;
    case WorldObj_FluidEffect:
        return &fluids;
    case WorldObj_FXSystem:
        return &fxSystems;
    default:
        return nullptr;
    }
}

void CWorldEditor::GetObjNamesOfType(CStrList& names, int type) const
{
    if (type == WorldObj_Path)
    {
        for (int i = 0; i < paths.GetLength(); ++i)
            names.AddNameTail(static_cast<CWorldObject*>(paths.Get(i))->GetName());
        return;
    }
    const CList* list = type == WorldObj_Billboard ? &billboards : ListOfType(type);
    if (!list)
        return;
    for (CNode* n = list->GetHead(); n; n = n->GetNext())
        names.AddNameTail(static_cast<CWorldObject*>(n)->GetName());
}

void CWorldEditor::SetHiddenByType(bool hidden, int type)
{
    const uint8_t value = hidden ? 1 : 0;
    auto hideList = [value](const CList& list)
    {
        for (CNode* n = list.GetHead(); n; n = n->GetNext())
            static_cast<CWorldObject*>(n)->hiddenInEditor = value;
    };
    auto hidePaths = [this, value]
    {
        for (int i = 0; i < paths.GetLength(); ++i)
            static_cast<CWorldObject*>(paths.Get(i))->hiddenInEditor = value;
    };
    if (type == WorldObj_Path)
    {
        hidePaths();
        return;
    }
    if (const CList* list = ListOfType(type))
    {
        hideList(*list);
        return;
    }
    for (const CList* list : {&staticMeshes, &lights, &particleSystems, &fxSystems, &fluids,
                              &volumetricFogs, &pathBlockers, &entities})
        hideList(*list);
    hidePaths();
}

CWorldObject* CWorldEditor::FindObjectByName(const char* name, int type) const
{
    if (type == WorldObj_Path)
        return NamedIn(paths, name);
    if (const CList* list = ListOfType(type))
        return NamedIn(*list, name);
    return FindObjectByNameAnyType(name);
}

CWorldObject* CWorldEditor::FindObjectByNameAnyType(const char* name) const
{
    for (const CList* list :
         {&entities, &lights, &particleSystems, &fxSystems, &fluids, &volumetricFogs})
        if (CWorldObject* o = NamedIn(*list, name))
            return o;
    if (CWorldObject* o = NamedIn(paths, name))
        return o;
    if (CWorldObject* o = NamedIn(pathBlockers, name))
        return o;
    return NamedIn(staticMeshes, name);
}

bool CWorldEditor::SavePathsLump(Archive* archive)
{
    worldlumps::Report("saving paths...\n");
    CStoreBuffer buffer;
    int32_t count = 0;
    for (int i = 0; i < paths.GetLength(); ++i)
        if (!static_cast<CPath*>(paths.Get(i))->followsParent)
            ++count;
    buffer.WriteLong(count);
    for (int i = 0; i < paths.GetLength(); ++i)
    {
        auto* path = static_cast<CPath*>(paths.Get(i));
        if (path->followsParent)
            continue;
        if (!buffer.WriteString(path->GetName()))
        {
            worldlumps::ReportName("Failed to save path name '%s'\n", path->GetName());
            return false;
        }
        if (!path->Save(&buffer))
        {
            worldlumps::ReportName("Failed to save path '%s'\n", path->GetName());
            return false;
        }
    }
    return WriteLump(archive, &buffer, LUMP_PATHS);
}
