/*
 * Carries out what a drawn object does with its list of meshes. Meshes enter the list through
 * CreateMesh and AdoptMesh, both when made directly and while a record is loaded, and leave it
 * together in DeleteMeshes. Ray tests move each triangle into world space and keep the smallest
 * segment parameter, while the material setters all run through ForEachMaterial. The static mesh
 * adds a sector name and three flags, which it stores after the base record and offers as
 * properties.
 */
#include "world/MeshObject.h"

#include "common/StoreBuffer.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"
#include "gfx/VertexBuffer.h"
#include "world/ObjectProperties.h"

#include <new>

namespace
{
const char* const DISPLAY = "Display";
const char* const COLLISION = "Collision";

// The smallest mesh record: everything up to the sub-mesh count with no vertices and
// no indices (4 + 1 + 4 + 1 + 1 + 1 + 16 + 24 + 4 + 12 + 8 + 4 + 4 bytes).
constexpr int MIN_MESH_RECORD = 84;

// Any non-zero byte becomes 1, so a stored 7 reads as 1. The flag keeps its value when the read
// fails.
bool ReadFlag(CStoreBuffer* buffer, uint8_t& flag)
{
    uint8_t value = 0;
    if (!buffer->ReadByte(value))
        return false;
    flag = value ? 1 : 0;
    return true;
}

// Calls f on every material of every sub-mesh of the meshes.
template <typename F> void ForEachMaterial(const dynarray<CMesh*>& meshes, F f)
{
    for (int i = 0; i < meshes.GetCount(); ++i)
    {
        CMesh* mesh = meshes[i];
        for (int j = 0; j < mesh->GetSubMeshCount(); ++j)
            f(mesh->GetSubMesh(j)->material);
    }
}

// Treats the point as a column with a fourth component of 1, so the translation sits in the last
// column: with m[0][3] = 5 and an otherwise identity matrix, x = 2 becomes 7. The result is
// divided by w, or left undivided when w is 0.
vector3 Transform(const matrix4& m, const vector3& p)
{
    const float x = m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3];
    const float y = m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3];
    const float z = m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3];
    const float w = m.m[3][0] * p.x + m.m[3][1] * p.y + m.m[3][2] * p.z + m.m[3][3];
    const float s = w != 0.0f ? 1.0f / w : 1.0f;
    return vector3(x * s, y * s, z * s);
}
} // namespace

// Works on a list that is already filled, so callers run it after the base class has added its
// properties.
void RemoveDisplayProperties(CObjectProperties* list)
{
    for (const char* name :
         {"bCastShadows", "bUnlit", "bFullBright", "bTransparent", "Transparency"})
        list->Remove(DISPLAY, name);
}

// ---- CMeshObject

CMeshObject::~CMeshObject()
{
    DeleteMeshes();
}

// Takes ownership in every case: when the array cannot grow the mesh is deleted, so the caller
// must go on with the returned pointer and not its own. Null passes straight through, which lets
// CreateMesh hand over a failed allocation unchecked.
CMesh* CMeshObject::AdoptMesh(CMesh* mesh)
{
    if (!mesh)
        return nullptr;
    if (!meshes.Push(mesh))
    {
        delete mesh;
        return nullptr;
    }
    mesh->owner = this;
    mesh->CreateEditorHandle();
    return mesh;
}

CMesh* CMeshObject::CreateMesh()
{
    CMesh* mesh = AdoptMesh(new (std::nothrow) CMesh);
    if (!mesh)
        return nullptr;
    if (g_RenderDevice)
        mesh->occlusionQuery = g_RenderDevice->CreateOcclusionQuery();
    // The flag is copied once, before LoadMeshes calls the mesh's Load. Changing cpuShadowVolume
    // later does not reach meshes already made.
    mesh->moving = cpuShadowVolume;
    return mesh;
}

void CMeshObject::DeleteMeshes()
{
    for (int i = 0; i < meshes.GetCount(); ++i)
    {
        meshes[i]->Clear();
        delete meshes[i];
    }
    // Emptying the array drops the deleted pointers, so a later call, such as the destructor's
    // after Reset, finds nothing to delete.
    meshes.Free();
}

bool CMeshObject::LoadMeshes(CStoreBuffer* buffer)
{
    int32_t count = 0;
    if (!buffer->ReadLong(count))
        return false;
    // Bounds the count by what the buffer could hold before anything is allocated: with 840 bytes
    // left at most 10 meshes are accepted. Dividing the remainder avoids the overflow that
    // multiplying the count could cause.
    if (count < 0 || count > buffer->GetRemaining() / MIN_MESH_RECORD)
        return false;
    for (int i = 0; i < count; ++i)
    {
        // The mesh joins the list before it is read, so after a failed read the object still owns
        // it and those before it, and DeleteMeshes releases them. Meshes present before the call
        // stay in the list.
        CMesh* mesh = CreateMesh();
        if (!mesh || !mesh->Load(buffer))
            return false;
    }
    return true;
}

bool CMeshObject::SaveMeshes(CStoreBuffer* buffer)
{
    if (!buffer->WriteLong(meshes.GetCount()))
        return false;
    for (int i = 0; i < meshes.GetCount(); ++i)
    {
        if (!meshes[i]->Save(buffer))
            return false;
    }
    return true;
}

bool CMeshObject::Load(CStoreBuffer* buffer)
{
    // The base record comes first in the buffer, and a failure there stops the meshes from being
    // read. Save keeps the same order.
    return CRenderableObject::Load(buffer) && LoadMeshes(buffer);
}

bool CMeshObject::Save(CStoreBuffer* buffer)
{
    return CRenderableObject::Save(buffer) && SaveMeshes(buffer);
}

void CMeshObject::Reset()
{
    CRenderableObject::Reset();
    DeleteMeshes();
    // Reset also turns the flag off, so it has to be set again before new meshes are created.
    cpuShadowVolume = 0;
}

void CMeshObject::ResetTime(bool forgetNodes)
{
    CRenderableObject::ResetTime(forgetNodes);
    for (int i = 0; i < meshes.GetCount(); ++i)
        meshes[i]->ResetTime(forgetNodes ? 1.0f : 0.0f);
}

// Tests the buffers currently active on the mesh, reading them on the processor under a read lock.
// Missing buffers, a missing position stream and a failed lock all give -1, the same answer as no
// hit.
float CMeshObject::IntersectMesh(CMesh* mesh, const matrix4& world, const CSegment& segment)
{
    CVertexBuffer* vb = mesh->activeVertexBuffer;
    CIndexBuffer* ib = mesh->activeIndexBuffer;
    if (!vb || !ib || !vb->HasStream(VS_POSITION))
        return -1.0f;
    if (!vb->Lock(LOCK_READ))
        return -1.0f;
    if (!ib->Lock(LOCK_READ))
    {
        // The vertex buffer is already locked here and must be released before leaving.
        vb->Unlock();
        return -1.0f;
    }
    float best = -1.0f;
    const int vertices = vb->GetVertexCount();
    // Rounds down to whole triangles: 11 indices give 9, so the loop never reads past the last
    // complete one.
    const int n = ib->GetIndexCount() / 3 * 3;
    for (int i = 0; i < n; i += 3)
    {
        const int a = ib->GetIndex(i), b = ib->GetIndex(i + 1), c = ib->GetIndex(i + 2);
        // A triangle that points past the vertex buffer is skipped, and the rest are still tested.
        if (a >= vertices || b >= vertices || c >= vertices)
            continue;
        const vector3 p0 = Transform(world, vb->GetPosition(a));
        const vector3 p1 = Transform(world, vb->GetPosition(b));
        const vector3 p2 = Transform(world, vb->GetPosition(c));
        float t = 0.0f;
        // The triangle is passed as a corner and two edges. A negative best means no hit yet, so
        // the first hit is taken whatever its value: hits at 0.7, 0.3 and 0.5 leave 0.3.
        if (IntersectSegmentTriangle(CTriangle(p0, p1 - p0, p2 - p0), segment, t) &&
            (best < 0.0f || t < best))
            best = t;
    }
    ib->Unlock();
    vb->Unlock();
    return best;
}

float CMeshObject::IntersectRay(const CSegment& segment)
{
    if (meshes.GetCount() == 0)
        return -1.0f;
    // The transform the meshes are drawn with, parents included.
    const matrix4 world = GetWorldMatrix();
    float best = -1.0f;
    for (int i = 0; i < meshes.GetCount(); ++i)
    {
        const float t = IntersectMesh(meshes[i], world, segment);
        // Every mesh is tested against the same world-space segment, so the parameters can be
        // compared directly between meshes.
        if (t >= 0.0f && (best < 0.0f || t < best))
            best = t;
    }
    return best;
}

// Materials without a shader are passed over, and the result is true even when there was nothing
// to set.
bool CMeshObject::SetMatFinalRenderTechnique(const char* technique)
{
    ForEachMaterial(meshes,
                    [technique](CMaterial& m)
                    {
                        if (CShader* shader = m.GetShader())
                            shader->SetFinalRenderTechnique(technique);
                    });
    return true;
}

void CMeshObject::SetMatTransIpolTime(float t)
{
    ForEachMaterial(meshes, [t](CMaterial& m) { m.SetTransIpolTime(t); });
}

void CMeshObject::SetMatTransIpolPaused(bool paused)
{
    ForEachMaterial(meshes, [paused](CMaterial& m) { m.transparencyPaused = paused ? 1 : 0; });
}

void CMeshObject::SetMatTransIpolValue(float v)
{
    ForEachMaterial(meshes, [v](CMaterial& m) { m.SetTransIpolValue(v); });
}

void CMeshObject::SetMatTransIpolEnabled(bool enabled)
{
    ForEachMaterial(meshes, [enabled](CMaterial& m) { m.transparency = enabled ? 1 : 0; });
}

void CMeshObject::SetMatFinalRenderOnly(bool only)
{
    ForEachMaterial(meshes, [only](CMaterial& m) { m.finalRenderOnly = only ? 1 : 0; });
}

void CMeshObject::SetMatShaderConstIpolTime(const char* name, float t)
{
    if (!name)
        return;
    ForEachMaterial(meshes,
                    [name, t](CMaterial& m)
                    {
                        CShader* shader = m.GetShader();
                        CShaderConstant* constant = shader ? shader->FindConstant(name) : nullptr;
                        // The kind must be checked before the cast, because static_cast does no
                        // check of its own and only this kind is treated as having a time.
                        // Materials lacking the shader or the named constant are left alone.
                        if (constant && constant->kind == CShaderConstant::KIND_IPOL)
                            static_cast<CShaderIpolConstant*>(constant)->time = t;
                    });
}

void CMeshObject::LightingDetailChanged()
{
    for (int i = 0; i < meshes.GetCount(); ++i)
        meshes[i]->ReloadShaders();
}

void CMeshObject::LightmappingChanged()
{
    for (int i = 0; i < meshes.GetCount(); ++i)
        meshes[i]->UpdateLightmapping();
}

void CMeshObject::GenerateLODs(int levels, float reduction, bool keep)
{
    for (int i = 0; i < meshes.GetCount(); ++i)
        meshes[i]->GenerateLODs(levels, reduction, keep);
}

void CMeshObject::ReleaseLODs()
{
    for (int i = 0; i < meshes.GetCount(); ++i)
        meshes[i]->ReleaseLODs();
}

// Counts from indexBuffer, not from the activeIndexBuffer that the ray test reads.
int CMeshObject::CountPolys() const
{
    int n = 0;
    for (int i = 0; i < meshes.GetCount(); ++i)
    {
        if (const CIndexBuffer* ib = meshes[i]->indexBuffer)
            n += ib->GetPrimitiveCount();
    }
    return n;
}

// The renderer reads these through const mesh owners; the world transform is rebuilt on
// demand, which is why the object itself is asked.
vector3 CMeshObject::GetWorldPosition() const
{
    return const_cast<CMeshObject*>(this)->CWorldObject::GetWorldPosition();
}

void CMeshObject::GetWorldMatrix(matrix4& out) const
{
    out = const_cast<CMeshObject*>(this)->CWorldObject::GetWorldMatrix();
}

quaternion CMeshObject::GetWorldRotation() const
{
    return rotation;
}

// ---- CStaticMesh

CStaticMesh::CStaticMesh()
{
    type = WorldObj_StaticMesh;
    isStatic = 1;
    edRotateX = edRotateY = edRotateZ = 0;
}

// Longer text is cut to 47 characters and the terminator is always written, so an empty string
// clears the name.
void CStaticMesh::SetSectorName(const char* text)
{
    if (!text)
        return;
    size_t i = 0;
    for (; i < SECTOR_NAME_SIZE - 1 && text[i]; ++i)
        sectorName[i] = text[i];
    sectorName[i] = '\0';
}

bool CStaticMesh::Load(CStoreBuffer* buffer)
{
    // The name is read into a local buffer first, so a failed read leaves sectorName unchanged.
    // The three flags must follow in the order Save writes them.
    char stored[SECTOR_NAME_SIZE] = {};
    if (!CMeshObject::Load(buffer) || !buffer->ReadString(stored, SECTOR_NAME_SIZE - 1))
        return false;
    SetSectorName(stored);
    return ReadFlag(buffer, collideWithCamera) && ReadFlag(buffer, collideWithEntities) &&
           ReadFlag(buffer, render);
}

bool CStaticMesh::Save(CStoreBuffer* buffer)
{
    return CMeshObject::Save(buffer) && buffer->WriteString(sectorName) &&
           buffer->WriteByte(collideWithCamera ? 1 : 0) &&
           buffer->WriteByte(collideWithEntities ? 1 : 0) && buffer->WriteByte(render ? 1 : 0);
}

void CStaticMesh::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CMeshObject::GetProperties(list);
    list->AddB(COLLISION, "CollideWithCamera", collideWithCamera != 0, PROPERTY_ARCHIVE);
    list->AddB(COLLISION, "CollideWithEntities", collideWithEntities != 0, PROPERTY_ARCHIVE);
    list->AddB(DISPLAY, "Render", render != 0, PROPERTY_ARCHIVE);
    // Runs last so that it also removes what the base class added; "Render" is not among the
    // removed names and stays.
    RemoveDisplayProperties(list);
}

void CStaticMesh::SetProperties(CObjectProperties* list, bool all)
{
    if (!list)
        return;
    CMeshObject::SetProperties(list, all);
    auto take = [list, all](const char* group, const char* name, uint8_t& flag)
    {
        // A property missing from the list never changes its flag. One that is present is taken
        // when all is set, or otherwise only if it was modified.
        if (list->IsValid(group, name) && (all || list->IsModified(group, name)))
            flag = list->GetValB(group, name) ? 1 : 0;
    };
    take(COLLISION, "CollideWithCamera", collideWithCamera);
    take(COLLISION, "CollideWithEntities", collideWithEntities);
    take(DISPLAY, "Render", render);
}
