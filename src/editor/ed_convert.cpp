// The editor's operations that turn, join and sort the selected geometry: conversions
// of a static mesh into advanced water or a sky mesh, the edited light's exclusion list,
// attaching, and the property sheets of the selection.
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/VertexBuffer.h"
#include "shared/color4.h"
#include "world/Fluid.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/ObjectProperties.h"
#include "world/SkyObject.h"

namespace
{
// Rows flagged ARCHIVE are the ones ObjSetProperties reads back; rows flagged NOSET are counts
// worked out from the buffers, which it never reads.
constexpr int ARCHIVE = 1; // PROPERTY_ARCHIVE
constexpr int NOSET = 2;   // PROPERTY_NOSET

// The position in this table is the value kept in a sub-mesh's physicsType: "Default" is 0,
// "Stone" 2, "PawnKill" 12. Reordering or inserting names would change the meaning of values
// already stored.
const char* const PHYSICS_TYPES[] = {"Default", "Wood", "Stone",   "Gravel", "Metal",
                                     "Grass",   "Sand", "Snow",    "Dirt",   "Mud",
                                     "Water",   "Lava", "PawnKill"};
// Indexed by a mesh's shadowMode. ObjSetProperties limits the value by SHADOW_MODE_COUNT and not
// by this table's length, so the two have to stay in step.
const char* const SHADOW_MODES[] = {"None", "ShadowVolume", "ShadowMap"};

// N is deduced from the table, so a name added to a table shows up in the sheet without a count to
// update. The entry is added first because SetValEnumI then finds it by category and name.
template <size_t N>
void AddEnumOf(CObjectProperties* list, const char* category, const char* name,
               const char* const (&names)[N], int index)
{
    CPropertyEnum entries;
    for (const char* entry : names)
        entries.Add(entry);
    list->AddEnum(category, name, &entries, ARCHIVE);
    list->SetValEnum(category, name, index);
}

// Three indices make one triangle, so 36 indices give 12. A mesh without an index buffer counts as
// 0.
int TriangleCount(const CIndexBuffer* indices)
{
    return indices ? indices->GetIndexCount() / 3 : 0;
}
} // namespace

// Null unless the selected object is a static mesh, so the operations below test the selection and
// its type with one null check.
CStaticMesh* CEditor::SelectedStaticMesh() const
{
    return IsSelectedObjType(WorldObj_StaticMesh) ? static_cast<CStaticMesh*>(GetSelectedObject())
                                                  : nullptr;
}

// Builds a fluid in the active world from the buffers of the selected mesh's first mesh, and
// removes the static mesh only once that has worked. Every false return leaves the source in
// place. The flag picks the kind number handed to CreateFluid, 1 or 0.
bool CEditor::ObjConvertToAdvancedWater(bool secondKind)
{
    CWorldEditor* w = GetActiveWorld();
    CStaticMesh* source = SelectedStaticMesh();
    // The count is tested because GetMesh(0) is used without a check further down.
    if (!w || !source || source->GetMeshCount() < 1)
        return false;
    char name[CWorldObject::NAME_SIZE];
    w->MakeFluidName(name);
    auto* fluid = static_cast<CFluidEffect*>(w->CreateFluid(name, secondKind ? 1 : 0, true));
    if (!fluid)
        return false;
    // Set before CreateFromMesh, since this fluid's geometry comes from the source mesh's buffers.
    fluid->SetGenerateMesh(false);
    fluid->vertexPoolKind = 0;
    fluid->SetPosition(source->GetRootPosition());
    CMesh* mesh = source->GetMesh(0);
    if (!fluid->CreateFromMesh(mesh->activeVertexBuffer, mesh->activeIndexBuffer))
    {
        // The fluid has not been linked yet, so destroying it undoes everything done so far.
        w->DestroyObject(fluid);
        return false;
    }
    // The order matters: the fluid is linked once it has its geometry, the source goes when its
    // buffers are no longer read, and the selection then passes from the destroyed mesh to the
    // fluid.
    w->LinkRenderableObject(fluid);
    w->DestroyStaticMesh(source);
    SelectObject(fluid);
    return true;
}

// Works on the map world, whichever world is active. A sky that is already a sky mesh is kept and
// given the new geometry; any other kind is replaced. The selected mesh is destroyed last, so it
// survives every false return.
bool CEditor::ObjConvertToSkyMesh()
{
    CWorldEditor* map = GetMapWorld();
    CStaticMesh* source = SelectedStaticMesh();
    if (!map || !source || source->GetMeshCount() < 1)
        return false;
    CWorldObject* sky = FindSky();
    // The cast to CSkyMesh below holds only for a sky of kind SKY_MESH, so a sky of another kind
    // has to go first.
    if (sky && static_cast<CSkyObject*>(sky)->GetKind() != SKY_MESH)
    {
        map->DestroyObject(sky);
        sky = nullptr;
    }
    if (!sky)
        sky = map->CreateSky("Sky", SKY_MESH, true);
    if (!sky)
        return false;
    if (!static_cast<CSkyMesh*>(sky)->CreateFromMesh(source->GetMesh(0)))
    {
        map->DestroyObject(sky);
        return false;
    }
    // A reused sky may be linked already; only one that is not gets linked here.
    if (!sky->linked)
        map->LinkObject(sky, false);
    map->DestroyStaticMesh(source);
    // The selection still named the mesh just destroyed. Unlike the water conversion, nothing is
    // selected in its place.
    selection = nullptr;
    return true;
}

// The light keeps its excluded objects by id, and IsMeshLinked tells whether the id is among them.
// With a static mesh selected and a light being edited, exactly one of this and
// ObjCanIncludeForLight is true; otherwise both are false.
bool CEditor::ObjCanExcludeForLight() const
{
    const CStaticMesh* mesh = SelectedStaticMesh();
    return mesh && editedLight && !editedLight->IsMeshLinked(mesh->id);
}

bool CEditor::ObjCanIncludeForLight() const
{
    const CStaticMesh* mesh = SelectedStaticMesh();
    return mesh && editedLight && editedLight->IsMeshLinked(mesh->id);
}

void CEditor::ObjExcludeForLight()
{
    if (!ObjCanExcludeForLight())
        return;
    CStaticMesh* mesh = SelectedStaticMesh();
    // A negative result means the id was not added, so the light's lit meshes are left alone.
    if (editedLight->AddExcludedObject(mesh->id) < 0)
        return;
    // The exclusion list holds the object's id while the lit list holds meshes, so the mesh has to
    // be taken out separately.
    if (mesh->GetMeshCount() > 0)
        editedLight->RemoveLitMesh(mesh->GetMesh(0));
}

void CEditor::ObjIncludeForLight()
{
    if (!ObjCanIncludeForLight())
        return;
    // Nothing is put back into the lit meshes directly; with the id gone, the light is relinked in
    // the map instead. The true argument is what the drag code passes for lights too.
    editedLight->UnlinkMesh(SelectedStaticMesh()->id);
    if (CWorldEditor* map = GetMapWorld())
        map->RelinkObject(editedLight, true);
}

bool CEditor::ObjBeginAttach()
{
    CStaticMesh* mesh = SelectedStaticMesh();
    if (!mesh)
        return false;
    attachSource = mesh;
    return true;
}

bool CEditor::ObjEndAttach()
{
    // No join of two meshes exists: refusing keeps the selected mesh, which the
    // operation would otherwise only destroy.
    return false;
}

// Fills the sheet according to what the selected handle stands for: a sub-mesh gives its own rows
// only, a mesh gives its rows followed by the object's, and any other handle the object's alone.
// ObjSetProperties follows the same split, and both find a row by the same category and name
// strings.
void CEditor::ObjGetProperties(CObjectProperties* list)
{
    CWorldObject* object = GetSelectedObject();
    if (!object || !list)
        return;
    // For an entity, rows already in the list are kept; for the other types the sheet starts
    // empty.
    if (object->GetType() != WorldObj_Entity)
        list->RemoveAll();
    if (selection->kind == SELHANDLE_SUBMESH)
    {
        // The handle's kind says what its owner points to, so this cast is valid only inside this
        // branch.
        const auto* sub = static_cast<CSubMesh*>(selection->owner);
        list->AddI("SubMesh", "Polygons", TriangleCount(sub->activeIndexBuffer), NOSET);
        list->AddB("SubMesh", "bUnlit", sub->unlit != 0, ARCHIVE);
        list->AddB("SubMesh", "bFullBright", sub->fullBright != 0, ARCHIVE);
        AddEnumOf(list, "SubMesh", "PhysicsType", PHYSICS_TYPES, sub->physicsType);
        return;
    }
    if (selection->kind == SELHANDLE_MESH)
    {
        const auto* mesh = static_cast<CMesh*>(selection->owner);
        const CVertexBuffer* vertices = mesh->activeVertexBuffer;
        list->AddI("Mesh", "Vertices", vertices ? vertices->GetVertexCount() : 0, NOSET);
        list->AddI("Mesh", "Polygons", TriangleCount(mesh->activeIndexBuffer), NOSET);
        AddEnumOf(list, "Mesh", "Shadow", SHADOW_MODES, mesh->shadowMode);
        list->AddB("Mesh", "bTransparent", mesh->transparent != 0, ARCHIVE);
        list->AddF("Mesh", "Transparency", mesh->transparency, ARCHIVE);
        list->AddB("Mesh", "bAlphaTest", mesh->alphaTest != 0, ARCHIVE);
        list->AddB("Mesh", "bReflections", mesh->reflections != 0, ARCHIVE);
        // The spelling of this name is the key ObjSetProperties looks up, so it can only be
        // changed in both places at once.
        list->AddB("Mesh", "bRelfAtFinalStage", mesh->reflectAtFinalStage != 0, ARCHIVE);
        const float* c = mesh->reflBaseColor;
        list->AddColor("Mesh", "ReflBaseColor", color4(c[0], c[1], c[2], c[3]), ARCHIVE);
    }
    object->GetProperties(list);
}

// Writes back only the rows marked as modified, so an untouched property keeps its value even if
// the object changed after the sheet was filled.
void CEditor::ObjSetProperties(CObjectProperties* list)
{
    CWorldObject* object = GetSelectedObject();
    if (!object || !list)
        return;
    if (selection->kind == SELHANDLE_SUBMESH)
    {
        auto* sub = static_cast<CSubMesh*>(selection->owner);
        if (list->IsModified("SubMesh", "bUnlit"))
            sub->unlit = list->GetValB("SubMesh", "bUnlit") ? 1 : 0;
        if (list->IsModified("SubMesh", "bFullBright"))
            sub->fullBright = list->GetValB("SubMesh", "bFullBright") ? 1 : 0;
        if (list->IsModified("SubMesh", "PhysicsType"))
        {
            // The value becomes an index into PHYSICS_TYPES when the sheet is next filled, so only
            // 0 to 12 is taken; anything else leaves the old type.
            const int type = list->GetValEnumI("SubMesh", "PhysicsType");
            if (type >= 0 &&
                type < static_cast<int>(sizeof(PHYSICS_TYPES) / sizeof(*PHYSICS_TYPES)))
                sub->physicsType = type;
        }
        // The object's own rows were not listed for a sub-mesh, so there is nothing to hand on to
        // it.
        return;
    }
    if (selection->kind == SELHANDLE_MESH)
    {
        auto* mesh = static_cast<CMesh*>(selection->owner);
        if (list->IsModified("Mesh", "Shadow"))
        {
            const int mode = list->GetValEnumI("Mesh", "Shadow");
            if (mode >= 0 && mode < SHADOW_MODE_COUNT)
                mesh->SetShadowMode(mode);
        }
        if (list->IsModified("Mesh", "bTransparent"))
            mesh->transparent = list->GetValB("Mesh", "bTransparent") ? 1 : 0;
        if (list->IsModified("Mesh", "Transparency"))
            mesh->SetTransparency(list->GetValF("Mesh", "Transparency"));
        if (list->IsModified("Mesh", "bAlphaTest"))
            mesh->SetAlphaTest(list->GetValB("Mesh", "bAlphaTest"));
        if (list->IsModified("Mesh", "bReflections"))
            mesh->SetReflection(list->GetValB("Mesh", "bReflections"));
        if (list->IsModified("Mesh", "bRelfAtFinalStage"))
            mesh->reflectAtFinalStage = list->GetValB("Mesh", "bRelfAtFinalStage") ? 1 : 0;
        if (list->IsModified("Mesh", "ReflBaseColor"))
        {
            const color4 c = list->GetValColor("Mesh", "ReflBaseColor");
            mesh->SetReflBaseColor(c.r, c.g, c.b, c.a);
        }
    }
    // Reached for a mesh handle as well, because its sheet carries the object's rows after the
    // mesh's.
    object->SetProperties(list, false);
}
