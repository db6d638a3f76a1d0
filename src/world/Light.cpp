/*
 * Keeps a light's range, colours, excluded object ids, mesh lists and optional precached shadow
 * cube map. Range and colours live twice, as plain fields and as curves: the setters can write
 * both, and Update copies the evaluated curves back into the fields. Lit lists are kept per sector
 * and also register the light with their meshes, so they are selected, filled and deselected in
 * that order. The per-frame lists instead use records that are recycled through free lists. A
 * dirty flag decides when the shadow map is drawn again.
 */
#include "world/Light.h"

#include "common/ResourceManager.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/Texture.h"
#include "world/ObjectProperties.h"
#include "world/World.h"

#include <new>

namespace
{
const char* const LIGHT = "Light";
// The position of a name is the linkage value that is saved and shown, so reordering changes what
// stored lights mean. LINKAGE_COUNT must match the length.
const char* const LINKAGES[] = {"Static", "PseudoDynamic", "Dynamic"};
constexpr int LINKAGE_COUNT = 3;

// The lists are circular around a sentinel, so an empty one points at itself and linking needs no
// null checks.
void InitSentinel(MeshLightRecord& s)
{
    s.next = &s;
    s.prev = &s;
}

// Leaves the record pointing at itself, so unlinking it a second time changes nothing.
void Unlink(MeshLightRecord* r)
{
    r->prev->next = r->next;
    r->next->prev = r->prev;
    r->next = r->prev = r;
}

void Append(MeshLightRecord& list, MeshLightRecord* r)
{
    r->prev = list.prev;
    r->next = &list;
    list.prev->next = r;
    list.prev = r;
}

// Takes from the head and appends at the tail, so the order is kept. The mesh pointers are cleared
// so that idle records refer to nothing.
void MoveAll(MeshLightRecord& from, MeshLightRecord& to)
{
    while (from.next != &from)
    {
        MeshLightRecord* r = from.next;
        Unlink(r);
        r->mesh = nullptr;
        Append(to, r);
    }
}

void DeleteAll(MeshLightRecord& list)
{
    while (list.next != &list)
    {
        MeshLightRecord* r = list.next;
        Unlink(r);
        delete r;
    }
}

// Any nonzero byte becomes 1, so 7 reads as 1. On a failed read the flag keeps its old value.
bool ReadFlag(CStoreBuffer* buffer, uint8_t& flag)
{
    uint8_t value = 0;
    if (!buffer->ReadByte(value))
        return false;
    flag = value ? 1 : 0;
    return true;
}

// Stops at the first failed read, which can leave the colour partly filled; Load passes a local
// for this reason.
bool ReadColor(CStoreBuffer* buffer, color4& c)
{
    return buffer->ReadFloat(c.r) && buffer->ReadFloat(c.g) && buffer->ReadFloat(c.b) &&
           buffer->ReadFloat(c.a);
}

bool WriteColor(CStoreBuffer* buffer, const color4& c)
{
    return buffer->WriteFloat(c.r) && buffer->WriteFloat(c.g) && buffer->WriteFloat(c.b) &&
           buffer->WriteFloat(c.a);
}

// Changes the first key but keeps its time. The current value is written as well, so CurveColor
// gives the new colour before the next Evaluate.
void SetColorKey(CIpol& ipol, const color4& c)
{
    float time = 0.0f, r, g, b, a;
    ipol.GetKey4f(0, time, r, g, b, a);
    ipol.SetKey4f(0, time, c.r, c.g, c.b, c.a);
    ipol.value[0] = c.r;
    ipol.value[1] = c.g;
    ipol.value[2] = c.b;
    ipol.value[3] = c.a;
}

color4 CurveColor(const CIpol& ipol)
{
    return color4(ipol.value[0], ipol.value[1], ipol.value[2], ipol.value[3]);
}

// With all set, a valid property is taken even if unmodified; otherwise it must be marked as
// modified too.
bool Take(const CObjectProperties* list, const char* name, bool all)
{
    return list->IsValid(LIGHT, name) && (all || list->IsModified(LIGHT, name));
}
} // namespace

// The sentinels must be linked before any list is used. Each curve gets its first key before the
// setters run, because they overwrite key 0 and do not add one.
CLight::CLight(int lightKind) : kind(lightKind)
{
    type = WorldObj_Light;
    offersControllerProperties = 1;
    InitSentinel(shadowMeshes);
    InitSentinel(litMeshes);
    InitSentinel(freeShadowRecords);
    InitSentinel(freeLitRecords);
    rangeIpol.numComponents = 1;
    rangeIpol.SetIpolType(1);
    rangeIpol.AddKey1f(0.0f, DEFAULT_RANGE);
    diffuseIpol.numComponents = 4;
    diffuseIpol.SetIpolType(4);
    diffuseIpol.AddKey4f(0.0f, diffuse.r, diffuse.g, diffuse.b, diffuse.a);
    specularIpol.numComponents = 4;
    specularIpol.SetIpolType(4);
    specularIpol.AddKey4f(0.0f, specular.r, specular.g, specular.b, specular.a);
    SetDiffuseColor(diffuse, true);
    SetSpecularColor(specular, true);
    SetRange(DEFAULT_RANGE, true);
}

// The lit lists are cleared through their meshes first, so that no listed mesh keeps a pointer to
// this light. The frame records belong to the light, and both the used and the idle ones are
// deleted.
CLight::~CLight()
{
    ReleaseShadowMap();
    ClearLitMeshes();
    litLists.Free();
    excluded.Free();
    DeleteAll(shadowMeshes);
    DeleteAll(litMeshes);
    DeleteAll(freeShadowRecords);
    DeleteAll(freeLitRecords);
}

void CLight::Relink(bool force)
{
    if (linked && world)
        world->RelinkObject(this, force);
}

void CLight::SetDiffuseColor(const color4& color, bool withCurve)
{
    diffuse = color;
    if (withCurve)
        SetColorKey(diffuseIpol, color);
}

void CLight::SetSpecularColor(const color4& color, bool withCurve)
{
    specular = color;
    if (withCurve)
        SetColorKey(specularIpol, color);
}

// Derives the values that depend on the range: for r = 8, invRange is 0.125, attenuation is 16 /
// 64 = 0.25 and invAttenuation is 4. A range of zero or less sets all four factors to 0, which
// avoids dividing by zero.
void CLight::SetRange(float r, bool withCurve)
{
    range = r;
    if (r > 0.0f)
    {
        invRange = 1.0f / r;
        invRangeSq = 1.0f / (r * r);
        attenuation = 16.0f / (r * r);
        invAttenuation = (r * r) / 16.0f;
    }
    else
    {
        invRange = invRangeSq = attenuation = invAttenuation = 0.0f;
    }
    boundsMin = vector3(-r, -r, -r);
    boundsMax = vector3(r, r, r);
    // The box must be set by now, since relinking is how the world learns of the new extent.
    Relink(false);
    if (withCurve)
    {
        float time = 0.0f, v = 0.0f;
        rangeIpol.GetKey1f(0, time, v);
        rangeIpol.SetKey1f(0, time, r);
        rangeIpol.value[0] = r;
    }
    lightChanged = 1;
}

// Finds the largest of the current range and the curve's keys. With a range of 10 and keys 5 and
// 20, maxRange is 20 and invMaxRange is 0.05.
void CLight::UpdateMaxRange()
{
    maxRange = range;
    for (int i = 0; i < rangeIpol.numKeys; ++i)
    {
        float time = 0.0f, v = 0.0f;
        if (rangeIpol.GetKey1f(i, time, v) && v > maxRange)
            maxRange = v;
    }
    invMaxRange = maxRange > 0.0f ? 1.0f / maxRange : 0.0f;
    invMaxRangeSq = invMaxRange * invMaxRange;
}

// Returns the index of the id, or -1 if the list cannot grow. An id already present gives its old
// index, so the list holds no duplicates.
int CLight::AddExcludedObject(int objectId)
{
    for (int i = 0; i < excluded.GetCount(); ++i)
        if (excluded[i] == objectId)
            return i;
    return excluded.Push(objectId) ? excluded.GetCount() - 1 : -1;
}

bool CLight::IsExcluded(int objectId) const
{
    for (int i = 0; i < excluded.GetCount(); ++i)
        if (excluded[i] == objectId)
            return true;
    return false;
}

// Takes an id out of the excluded list. The last entry fills the gap, so indices from
// AddExcludedObject may no longer hold; one removal is enough because ids are unique.
void CLight::UnlinkMesh(int objectId)
{
    for (int i = 0; i < excluded.GetCount(); ++i)
        if (excluded[i] == objectId)
        {
            excluded[i] = excluded[excluded.GetCount() - 1];
            excluded.count--;
            return;
        }
}

// ---- Lit lists

void CLight::SelectLitList(CSector* sector)
{
    currentLitList = nullptr;
    if (sector)
        for (int i = 0; i < litLists.GetCount() && !currentLitList; ++i)
            if (litLists[i]->sector == sector)
                currentLitList = litLists[i];
    // A null sector matches no list and so gets a new one. The new entry is not given the sector
    // here: SetLitListSector has to do that before a later search can find it.
    if (!currentLitList)
    {
        auto* entry = new (std::nothrow) LightLitList;
        if (entry && !litLists.Push(entry))
        {
            delete entry;
            entry = nullptr;
        }
        currentLitList = entry;
    }
    litListSelected = currentLitList ? 1 : 0;
}

void CLight::SetLitListSector(CSector* sector)
{
    if (currentLitList)
        currentLitList->sector = sector;
}

// Records the link on both sides, in the mesh and in the selected list. Without a selected list
// nothing happens.
void CLight::AddLitMesh(CMesh* mesh)
{
    if (!mesh || !currentLitList)
        return;
    bool known = false;
    for (int i = 0; i < mesh->staticLights.GetCount(); ++i)
        known = known || mesh->staticLights[i] == static_cast<CMeshLight*>(this);
    if (!known && !mesh->AddStaticLight(this))
        return;
    // If the list cannot grow, the mesh's link is undone, but only when this call made it; an
    // earlier link may belong to another list.
    if (!currentLitList->meshes.Push(mesh) && !known)
        mesh->RemoveLight(this);
}

void CLight::DeselectLitList()
{
    litListSelected = 0;
    currentLitList = nullptr;
}

void CLight::RemoveLitMesh(CMesh* mesh)
{
    for (int i = 0; i < litLists.GetCount(); ++i)
    {
        dynarray<CMesh*>& meshes = litLists[i]->meshes;
        for (int j = 0; j < meshes.GetCount(); ++j)
        {
            if (meshes[j] != mesh)
                continue;
            mesh->RemoveLight(this);
            // Shifts the later entries down by one, so the remaining meshes keep their order.
            for (int k = j + 1; k < meshes.GetCount(); ++k)
                meshes[k - 1] = meshes[k];
            meshes.count--;
            return;
        }
    }
}

void CLight::RemoveLitList(int index)
{
    if (index < 0 || index >= litLists.GetCount())
        return;
    LightLitList* entry = litLists[index];
    for (int j = 0; j < entry->meshes.GetCount(); ++j)
        entry->meshes[j]->RemoveLight(this);
    // Must come before the delete, or currentLitList would point at freed memory.
    if (currentLitList == entry)
        DeselectLitList();
    delete entry;
    // The last list moves into the gap, so list indices are not stable across a removal.
    litLists[index] = litLists[litLists.GetCount() - 1];
    litLists.count--;
}

void CLight::ClearLitMeshes()
{
    // Each removal shortens the table by one and refills slot 0, so the loop ends when the table
    // is empty.
    while (litLists.GetCount() > 0)
        RemoveLitList(0);
}

// ---- Per-frame lists

namespace
{
// Allocates only when the free list is empty, so repeated frames reuse their records. Returns null
// when memory runs out, with the list unchanged.
MeshLightRecord* Link(MeshLightRecord& list, MeshLightRecord& freeList, CMesh* mesh)
{
    MeshLightRecord* r = nullptr;
    if (freeList.next != &freeList)
    {
        r = freeList.next;
        Unlink(r);
    }
    else
    {
        r = new (std::nothrow) MeshLightRecord;
        if (!r)
            return nullptr;
    }
    r->mesh = mesh;
    Append(list, r);
    return r;
}
} // namespace

MeshLightRecord* CLight::LinkLitMesh(CMesh* mesh)
{
    return Link(litMeshes, freeLitRecords, mesh);
}

MeshLightRecord* CLight::LinkShadowMesh(CMesh* mesh)
{
    return Link(shadowMeshes, freeShadowRecords, mesh);
}

void CLight::FreeShadowRecord(MeshLightRecord* record)
{
    if (!record)
        return;
    Unlink(record);
    record->mesh = nullptr;
    Append(freeShadowRecords, record);
}

void CLight::FreeLightRecord(MeshLightRecord* record)
{
    if (!record)
        return;
    Unlink(record);
    record->mesh = nullptr;
    Append(freeLitRecords, record);
}

// Empties both lists without freeing memory; the records wait in their free lists for the next
// Link.
void CLight::ClearFrameLists()
{
    MoveAll(shadowMeshes, freeShadowRecords);
    MoveAll(litMeshes, freeLitRecords);
}

// ---- Object operations

void CLight::Reset()
{
    CWorldObject::Reset();
    // The world has cleared the lit lists before; only the table goes.
    for (int i = 0; i < litLists.GetCount(); ++i)
        delete litLists[i];
    litLists.Free();
    DeselectLitList();
    excluded.Free();
    ClearFrameLists();
    ReleaseShadowMap();
    shadowMapDirty = 0;
    lightChanged = 1;
}

// ---- Precached shadow map

void CLight::SetPrecacheShadowMap(bool precache)
{
    if (precache)
    {
        // Still under the old flag: a light switched on here gets its map at the next
        // update.
        shadowMapDirty = 1;
        UpdateShadowMap();
    }
    else
        ReleaseShadowMap();
    precacheShadowMap = precache ? 1 : 0;
}

// Also returns true when no map is wanted, leaving shadowMap null, so success alone does not mean
// a map exists. UpdateShadowMap tests the same flags first and can rely on the pointer.
bool CLight::CreateShadowMap()
{
    if (!castShadows || !precacheShadowMap)
        return true;
    // A new map has no shadows drawn in it yet, so it has to count as dirty.
    shadowMapDirty = 1;
    ReleaseShadowMap();
    if (!g_ResourceManager)
        return false;
    const int size = g_VarSystem ? int(g_VarSystem->GetFloat("r_staticshadowmapsize")) : 0;
    // Every light draws into a map of its own, never one found by size.
    g_ResourceManager->SetCacheMode(false, true);
    CResource* made = g_ResourceManager->CreateCubeMap("shadowmap", size, 4);
    if (!made)
    {
        // The manager turns the lookup back on only after a success.
        g_ResourceManager->SetCacheMode(true, true);
        return false;
    }
    CTexture* texture = static_cast<CTexture*>(made);
    texture->minFilter = GL_LINEAR;
    texture->magFilter = GL_LINEAR;
    texture->ApplyTexParameters(true);
    texture->fixedFilters = 1;
    shadowMap = texture;
    return true;
}

// The dirty flag is cleared only after drawing. If the map cannot be made or there is no render
// device, it stays set and a later call tries again.
void CLight::UpdateShadowMap()
{
    if (!castShadows || !precacheShadowMap || !shadowMapDirty)
        return;
    if (!shadowMap && !CreateShadowMap())
        return;
    if (!g_RenderDevice)
        return;
    g_RenderDevice->RenderShadowCubeMap(this);
    shadowMapDirty = 0;
}

void CLight::ReleaseShadowMap()
{
    if (!shadowMap)
        return;
    if (g_ResourceManager)
        g_ResourceManager->ReleaseTexture(shadowMap);
    shadowMap = nullptr;
}

void CLight::Update(int frame, float dt)
{
    // Several calls may come in one frame; the curves are evaluated just once for it.
    if (frame == lastUpdateFrame)
        return;
    CWorldObject::Update(frame, dt);
    rangeIpol.Evaluate(accumulatedTime);
    diffuseIpol.Evaluate(accumulatedTime);
    specularIpol.Evaluate(accumulatedTime);
    // SetRange relinks the light, so it runs only on a change. The curve is left alone, as writing
    // the evaluated value into key 0 would alter the animation itself.
    if (rangeIpol.value[0] != range)
        SetRange(rangeIpol.value[0], false);
    diffuse = CurveColor(diffuseIpol);
    specular = CurveColor(specularIpol);
}

// The order of the fields is the stored format: Load reads them in the same sequence, so a change
// here needs the same change there.
bool CLight::Save(CStoreBuffer* buffer)
{
    if (!CWorldObject::Save(buffer) || !buffer->WriteLong(linkage) ||
        !WriteColor(buffer, diffuse) || !WriteColor(buffer, specular) ||
        !buffer->WriteFloat(range) || !buffer->WriteByte(castShadows ? 1 : 0) ||
        !buffer->WriteByte(localLight ? 1 : 0) || !buffer->WriteByte(hasCorona ? 1 : 0) ||
        !buffer->WriteByte(precacheShadowMap ? 1 : 0) || !buffer->WriteLong(excluded.GetCount()))
        return false;
    for (int i = 0; i < excluded.GetCount(); ++i)
        if (!buffer->WriteLong(excluded[i]))
            return false;
    return rangeIpol.Save(buffer) && diffuseIpol.Save(buffer) && specularIpol.Save(buffer);
}

bool CLight::Load(CStoreBuffer* buffer)
{
    color4 c;
    if (!CWorldObject::Load(buffer) || !buffer->ReadLong(linkage) || !ReadColor(buffer, c))
        return false;
    SetDiffuseColor(c, true);
    if (!ReadColor(buffer, c))
        return false;
    SetSpecularColor(c, true);
    int32_t count = 0;
    if (!buffer->ReadFloat(range) || !ReadFlag(buffer, castShadows) ||
        !ReadFlag(buffer, localLight) || !ReadFlag(buffer, hasCorona) ||
        !ReadFlag(buffer, precacheShadowMap) || !buffer->ReadLong(count))
        return false;
    // The ids must fit in what is left.
    if (count < 0 || count > buffer->GetRemaining() / 4)
        return false;
    for (int i = 0; i < count; ++i)
    {
        int32_t objectId = 0;
        if (!buffer->ReadLong(objectId) || AddExcludedObject(objectId) < 0)
            return false;
    }
    // Replaces the curves whose first keys the colour setters wrote above.
    if (!rangeIpol.Load(buffer) || !diffuseIpol.Load(buffer) || !specularIpol.Load(buffer))
        return false;
    // The range was read straight into its field, so this call fills in the inverse factors and
    // the box, and relinks the light.
    SetRange(range, true);
    return true;
}

void CLight::GetProperties(CObjectProperties* list)
{
    if (!list)
        return;
    CWorldObject::GetProperties(list);
    CPropertyEnum names;
    for (const char* entry : LINKAGES)
        names.Add(entry);
    list->AddEnum(LIGHT, "Linkage", &names, PROPERTY_ARCHIVE);
    // The entry is added with its names alone; the current choice is set on it afterwards.
    if (CObjectProperty* p = list->Find(LIGHT, "Linkage"))
        p->intValue = linkage;
    // Colours and range are reported from the curves' current values, which the setters keep up to
    // date when they write the curve.
    list->AddColor(LIGHT, "DiffuseColor", CurveColor(diffuseIpol), PROPERTY_ARCHIVE);
    list->AddColor(LIGHT, "SpecularColor", CurveColor(specularIpol), PROPERTY_ARCHIVE);
    list->AddF(LIGHT, "LightRange", rangeIpol.value[0], PROPERTY_ARCHIVE);
    list->AddB(LIGHT, "bCastShadows", castShadows != 0, PROPERTY_ARCHIVE);
    list->AddB(LIGHT, "bPrecacheShadowMap", precacheShadowMap != 0, PROPERTY_ARCHIVE);
    list->AddB(LIGHT, "bLocalLight", localLight != 0, PROPERTY_ARCHIVE);
    list->AddB(LIGHT, "bHasCorona", hasCorona != 0, PROPERTY_ARCHIVE);
    list->AddAbstract(LIGHT, "RangeIpol", 0);
    list->AddAbstract(LIGHT, "DiffColorIpol", 0);
    list->AddAbstract(LIGHT, "SpecColorIpol", 0);
}

void CLight::SetProperties(CObjectProperties* list, bool all)
{
    if (!list)
        return;
    CWorldObject::SetProperties(list, all);
    if (Take(list, "Linkage", all))
    {
        int value = list->GetValEnumI(LIGHT, "Linkage");
        // Values outside the table are ignored, and an unchanged one does not cause a forced
        // relink.
        if (value >= 0 && value < LINKAGE_COUNT && value != linkage)
        {
            linkage = value;
            Relink(true);
        }
    }
    if (Take(list, "DiffuseColor", all))
        SetDiffuseColor(list->GetValColor(LIGHT, "DiffuseColor"), true);
    if (Take(list, "SpecularColor", all))
        SetSpecularColor(list->GetValColor(LIGHT, "SpecularColor"), true);
    if (Take(list, "LightRange", all))
        SetRange(list->GetValF(LIGHT, "LightRange"), true);
    // Comes before the precache property, because UpdateShadowMap checks castShadows when that one
    // is applied.
    if (Take(list, "bCastShadows", all))
        castShadows = list->GetValB(LIGHT, "bCastShadows") ? 1 : 0;
    if (Take(list, "bPrecacheShadowMap", all))
        SetPrecacheShadowMap(list->GetValB(LIGHT, "bPrecacheShadowMap"));
    if (Take(list, "bLocalLight", all))
        localLight = list->GetValB(LIGHT, "bLocalLight") ? 1 : 0;
    if (Take(list, "bHasCorona", all))
        hasCorona = list->GetValB(LIGHT, "bHasCorona") ? 1 : 0;
}
