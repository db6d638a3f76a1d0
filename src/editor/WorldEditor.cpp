/*
 * Holds the world the editor works on: it creates entities and static models, keeps entities
 * linked into sectors, finds, lists and hides objects by type, and writes the path and
 * server-object lumps of a map. Type queries share one mapping from type to linked list, with
 * paths handled apart because they sit in an indexed array. Saving collects records in a store
 * buffer and hands it to the archive after the last one, so a failed record leaves the lump
 * unwritten. Server objects exist just for the length of one record and borrow their geometry from
 * local arrays.
 */
#include "editor/WorldEditor.h"

#include "common/Messages.h"
#include "common/ResourceManager.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "editor/EditorEntity.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/VertexBuffer.h"
#include "server/SVFluid.h"
#include "server/SVWorldMesh.h"
#include "world/Fluid.h"
#include "misc/ModelResource.h"
#include "world/MeshObject.h"
#include "world/Model.h"
#include "world/Path.h"
#include "world/Sector.h"
#include "world/TransController.h"
#include "world/WorldLumps.h"
#include "world/WorldObjectsPoolMgr.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{
const char* const SOURCE = "..\\editor\\WorldEditor";

// The triangles of a server world object: positions in world space, indices widened.
struct Geometry
{
    std::vector<float> vertices;
    std::vector<int> indices;
};

// Appends to the output, so callers pass an empty Geometry. A buffer that is null or can't be
// locked adds nothing, and the object is then described with a count of zero for that part.
void Gather(CWorldObject* object, CVertexBuffer* vb, CIndexBuffer* ib, Geometry& out)
{
    // The world matrix holds the root position already.
    const matrix4 m = object->GetWorldMatrix();
    if (vb && vb->Lock(LOCK_READ))
    {
        out.vertices.reserve(size_t(vb->GetVertexCount()) * 3);
        for (int i = 0; i < vb->GetVertexCount(); ++i)
        {
            const vector3 p = m.TransformPoint(vb->GetPosition(i));
            out.vertices.insert(out.vertices.end(), {p.x, p.y, p.z});
        }
        vb->Unlock();
    }
    if (ib && ib->Lock(LOCK_READ))
    {
        out.indices.reserve(size_t(ib->GetIndexCount()));
        for (int i = 0; i < ib->GetIndexCount(); ++i)
            out.indices.push_back(ib->GetIndex(i));
        ib->Unlock();
    }
}

// The common fields of a server world object made from an object of the world; its
// triangles point into the geometry, which outlives it.
void Describe(CSVWorldMesh& target, CWorldObject* source, const Geometry& g)
{
    target.boundsMin = source->boundsMin;
    target.boundsMax = source->boundsMax;
    target.SetPosition(source->GetRootPosition());
    target.SetName(source->GetName());
    target.id = source->id;
    // Three floats make one vertex, so 12 floats count as 4 vertices; the index count is of single
    // indices, not triangles.
    target.vertexCount = static_cast<int32_t>(g.vertices.size() / 3);
    target.indexCount = static_cast<int32_t>(g.indices.size());
    // These pointers are borrowed from the vectors: growing the geometry after this point could
    // move the arrays and leave the target pointing at freed memory.
    target.vertices = g.vertices.data();
    target.indices = g.indices.data();
}

// Name, type and record of one server world object; false with the step's message.
bool WriteServerObject(CStoreBuffer& buffer, CSVWorldMesh& object, int type, const char* kind)
{
    char format[80];
    // The text is formatted in two stages: the kind goes in now, while the doubled percent sign
    // comes out as a plain %s for the object's name. For "server fluid" this gives "Failed to save
    // server fluid name '%s'".
    std::snprintf(format, sizeof(format), "Failed to save %s name '%%s'\n", kind);
    if (!buffer.WriteString(object.GetName()))
    {
        worldlumps::ReportName(format, object.GetName());
        return false;
    }
    std::snprintf(format, sizeof(format), "Failed to save %s type '%%s'\n", kind);
    if (!buffer.WriteLong(type))
    {
        worldlumps::ReportName(format, object.GetName());
        return false;
    }
    std::snprintf(format, sizeof(format), "Failed to save %s '%%s'\n", kind);
    if (!object.Save(&buffer))
    {
        worldlumps::ReportName(format, object.GetName());
        return false;
    }
    return true;
}
} // namespace

// Gives a bare entity with no world, name or list set, unlike CreateEntity, and null when memory
// runs out.
CWorldObject* MakeEditorEntity()
{
    return new (std::nothrow) CEditorEntity;
}

void CWorldEditor::Tick(float dt)
{
    // The variable is looked up on the first tick and the result kept, even when it is null, so
    // one registered later goes unnoticed. Its value is read afresh each tick, so pausing and
    // resuming take effect at once.
    if (!pauseLooked)
    {
        pauseLooked = true;
        if (g_VarSystem)
            pauseVar = g_VarSystem->FindVar("ed_pauseworld");
    }
    // A paused tick drops its dt instead of saving it up, so the world doesn't jump ahead on
    // resuming.
    if (pauseVar && pauseVar->floatValue != 0.0f)
        return;
    CWorldRenderable::Tick(dt);
}

void CWorldEditor::Clear()
{
    CWorld::Clear();
    ReleaseLightmaps(true);
}

// Returns null both for a name already taken and for lack of memory, but only the latter raises
// the fatal error. With newId false the caller is left to give the entity its id.
CEntity* CWorldEditor::CreateEntity(const char* name, bool newId)
{
    if (FindEntity(name))
        return nullptr;
    CEditorEntity* entity = nullptr;
    // The unchecked cast relies on this pool holding nothing but editor entities. A null from the
    // pool ends in the same out-of-memory branch as a failed allocation.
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

// The object must be an entity, since the cast is unchecked. Nothing is removed from sectors on
// the second route; RelinkEntity does that for an entity that is already linked.
void CWorldEditor::UpdateObjectPlacement(CWorldObject* object)
{
    auto* entity = static_cast<CEntity*>(object);
    if (entity->edDrawType == EdEntDraw_ClientModel)
    {
        CWorldRenderable::UpdateObjectPlacement(object);
        return;
    }
    // The collector is shared by the world's members, so it is emptied before the insertion to
    // drop earlier results and again afterwards to leave none behind.
    collector.Reset();
    InsertIntoSectors(object, nullptr);
    collector.Reset();
}

void CWorldEditor::RelinkEntity(CWorldObject* object)
{
    collector.Reset();
    // Removal comes first, or an entity that has moved would stay listed in the sectors it left.
    RemoveFromSectors(object);
    InsertIntoSectors(object, nullptr);
    collector.Reset();
    auto* entity = static_cast<CEntity*>(object);
    if (entity->edDrawType == EdEntDraw_ClientModel)
        entity->UpdateAttachedObjects();
}

// Besides returning the size, this applies it to the global sector. Without such a sector it
// changes nothing and returns -1 on each axis.
vector3 CWorldEditor::GetGlobalSectorSize(float minX, float minY, float minZ)
{
    CSector* global = FindSector(GLOBAL_SECTOR);
    if (!global)
        return vector3(-1.0f, -1.0f, -1.0f);
    // The box starts inside out, so the first point added sets both its corners. This holds for
    // coordinates within a million units of the origin.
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
        // Each axis takes the larger of the minimum and the measured extent: objects reaching from
        // x = -10 to 30 give 40, which replaces a minimum of 25 but not one of 100. Without any
        // objects the minimums stand alone.
        const vector3 extent = box.max - box.min;
        size =
            vector3(std::max(minX, extent.x), std::max(minY, extent.y), std::max(minZ, extent.z));
    }
    global->SetSize(size.x, size.y, size.z);
    return size;
}

// Null means the type has no linked list here, and callers read that differently:
// GetObjNamesOfType adds nothing, while SetHiddenByType and FindObjectByName widen to many types.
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
    // Billboards are picked here because ListOfType doesn't return their list.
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
    // Reached for a type that is neither a path nor known to ListOfType: the flag then goes to all
    // these lists and to the paths. Billboards aren't among them.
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

// The search order decides when objects of different types share a name: with an entity and a
// static mesh both called "door", the entity is returned.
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
    // Paths that follow their parent aren't saved. The count precedes the records, so this test
    // must match the one in the writing loop: of 5 paths with 2 following, it writes 3 and then
    // exactly three records.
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

bool CWorldEditor::SaveOtherLump(Archive* archive, int type)
{
    if (type == LUMP_SVWORLDOBJECTS)
        return WriteServerWorldObjectsLump(archive);
    return CWorldRenderable::SaveOtherLump(archive, type);
}

bool CWorldEditor::WriteServerWorldObjectsLump(Archive* archive)
{
    worldlumps::Report("saving server world objects...\n");
    CStoreBuffer buffer;
    // The count is written before any object, so none may be skipped later: an object that can't
    // be written makes the whole lump fail.
    buffer.WriteLong(staticMeshes.GetCount() + fluids.GetCount());
    for (CNode* n = staticMeshes.GetHead(); n; n = n->GetNext())
    {
        auto* source = static_cast<CStaticMesh*>(n);
        std::unique_ptr<CSVWorldMesh> mesh(new (std::nothrow) CSVWorldMesh);
        Geometry g;
        // Only the first mesh supplies geometry. A source without one is still written, with no
        // vertices or triangles, which keeps the count right.
        CMesh* first = source->meshes.GetCount() > 0 ? source->meshes[0] : nullptr;
        if (mesh && first)
            Gather(source, first->vertexBuffer, first->indexBuffer, g);
        const int triangles = static_cast<int>(g.indices.size() / 3);
        // The array is zeroed, so triangles that no sub-mesh covers keep type 0. The extra byte
        // keeps its size above zero: 36 indices make 12 triangles and 13 bytes.
        uint8_t* types = mesh ? new (std::nothrow) uint8_t[size_t(triangles) + 1]() : nullptr;
        if (!mesh || !types)
        {
            worldlumps::ReportName("Failed to create server world mesh from '%s'\n",
                                   source->GetName());
            return false;
        }
        // One byte per triangle: the physics type of the sub-mesh it belongs to.
        int t = 0;
        // Sub-meshes are taken in order, which relies on their triangles lying in that order in
        // the mesh's index buffer: sub-meshes of 8 and 4 triangles fill entries 0 to 7 and 8 to
        // 11. The bound on t stops the writing at the array's end if their counts add up to more.
        for (int s = 0; first && s < first->GetSubMeshCount() && t < triangles; ++s)
        {
            const CSubMesh* sub = first->GetSubMesh(s);
            const int count = sub->indexBuffer ? sub->indexBuffer->GetPrimitiveCount() : 0;
            for (int k = 0; k < count && t < triangles; ++k)
                types[t++] = static_cast<uint8_t>(sub->physicsType);
        }
        Describe(*mesh, source, g);
        mesh->materials = types;
        mesh->SetSectorName(source->GetSectorName());
        mesh->cameraCollision = source->collideWithCamera;
        mesh->blocking = source->collideWithEntities;
        const bool ok = WriteServerObject(buffer, *mesh, WorldObj_SVWorldMesh, "server world mesh");
        // The geometry is declared after the mesh and so destroyed before it; resetting here
        // happens while the borrowed arrays still exist. It comes before the result is tested so
        // that the failure path gets it too.
        mesh->Reset();
        if (!ok)
            return false;
    }
    for (CNode* n = fluids.GetHead(); n; n = n->GetNext())
    {
        auto* source = static_cast<CFluidEffect*>(n);
        std::unique_ptr<CSVFluid> fluid(new (std::nothrow) CSVFluid);
        if (!fluid)
        {
            worldlumps::ReportName("Failed to create server fluid from '%s'\n", source->GetName());
            return false;
        }
        Geometry g;
        Gather(source, source->vertexBuffer, source->indexBuffer, g);
        Describe(*fluid, source, g);
        // Fluids are put in the global sector whatever their source says, while meshes keep the
        // sector of their source.
        fluid->SetSectorName(GLOBAL_SECTOR);
        fluid->SetDescription(source->description);
        const bool ok = WriteServerObject(buffer, *fluid, WorldObj_SVFluid, "server fluid");
        fluid->Reset();
        if (!ok)
            return false;
    }
    return WriteLump(archive, &buffer, LUMP_SVWORLDOBJECTS);
}

// Moves the path an object is attached to from another world into this one, then does the same for
// the path which that path follows. An object without a path controller is left alone.
void CWorldEditor::TakeAttachedPath(CWorldEditor& from, CWorldObject* object)
{
    CTransController* controller = object ? object->GetTransController(TRANSCTRL_PATH) : nullptr;
    if (!controller || controller->kind != TRANSCTRL_KIND_PATH)
        return;
    CPath* path = static_cast<CPathTransController*>(controller)->GetPath();
    // A path already moved belongs to this world and stops here, which also ends the recursion
    // when two paths follow each other.
    if (!path || path->world != &from)
        return;
    for (int i = 0; i < from.paths.GetLength(); ++i)
    {
        if (from.paths.Get(i) != path)
            continue;
        // The path enters the new array before it leaves the old one, so if there is no room it
        // stays whole in its former world.
        if (!paths.Put(paths.GetLength(), path))
            return;
        from.UnlinkObject(path);
        // The removal may reorder the old array, so the index is not used again; the function
        // returns from within the loop.
        RemoveUnordered(from.paths, i);
        char name[NAME_SIZE];
        MakePathName(name);
        path->SetName(name);
        path->id = NewID();
        // The world must be set before the recursive call, as the test at the top depends on it to
        // recognise moved paths.
        path->world = this;
        LinkObject(path, false);
        // A path may follow a path of its own.
        TakeAttachedPath(from, path);
        return;
    }
}

CWorldObject* CWorldEditor::CreateStaticModel(const char* resourceName, bool newId)
{
    if (!resourceName || !g_ResourceManager)
        return nullptr;
    auto* model = new (std::nothrow) CStaticModel;
    if (!model)
    {
        FatalError(FATAL_OUT_OF_MEMORY, SOURCE, __LINE__);
        return nullptr;
    }
    CResource* found = g_ResourceManager->ImportStaticModel(nullptr, resourceName);
    // The cast gives null both for a failed import and for a resource of another kind. In the
    // latter case the model never receives the resource, so the reference from the import is
    // released here.
    auto* resource = dynamic_cast<CModelResource*>(found);
    if (!resource || !model->CreateFromResource(resource))
    {
        // The model holds the reference only once it took the resource.
        if (found && model->modelResource != found)
            g_ResourceManager->Release(found);
        model->Reset();
        delete model;
        return nullptr;
    }
    model->resetFlag = 0;
    Adopt(model, resourceName, staticModels, newId, false);
    return model;
}

// Models are matched by resource pointer, so every model in these three lists that shares the
// resource is refreshed, not just one.
void CWorldEditor::UpdateModelMaterials(CModelResource* resource)
{
    if (!resource)
        return;
    for (const CList* list : {&skeletalModels, &keyframeModels, &staticModels})
        for (CNode* n = list->GetHead(); n; n = n->GetNext())
        {
            auto* model = static_cast<CModel*>(n);
            if (model->GetModelResource() == resource)
                model->UpdateMaterials();
        }
}
