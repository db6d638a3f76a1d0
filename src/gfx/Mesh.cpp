/*
 * Manages the life of drawable geometry: meshes and sub-meshes gain, switch and give back their
 * index and vertex buffers, shadow volumes, reflection textures, queries and editor handles. Each
 * mesh class picks its sub-mesh type in CreateSubMesh and passes it to AttachSubMesh, which links
 * it to the mesh; Clear takes everything down again. Drawing uses the "active" buffer pointers,
 * which alias either the own or the light-mapped buffers and so must be redirected before their
 * target is released. The sharesBuffers flag decides whether buffers are released or merely
 * forgotten. Buffers go back through g_RenderDevice, so meshes should be cleared while it still
 * exists.
 */
#include "gfx/Mesh.h"

#include "common/Messages.h"
#include "common/ResourceManager.h"
#include "common/VarSystem.h"
#include "gfx/IndexBuffer.h"
#include "gfx/RenderDevice.h"
#include "gfx/ShadowVolume.h"
#include "gfx/SkinnedShadowVolume.h"
#include "gfx/StaticShadowVolume.h"
#include "gfx/Texture.h"
#include "gfx/VertexBuffer.h"

#include <new>

const char* const g_ShadowModeNames[SHADOW_MODE_COUNT] = {"None", "ShadowVolume", "ShadowMap"};
const char* const g_PhysicsTypeNames[PHYSICS_TYPE_COUNT] = {
    "Default", "Wood", "Stone", "Gravel", "Metal", "Grass",   "Sand",
    "Snow",    "Dirt", "Mud",   "Water",  "Lava",  "PawnKill"};

namespace
{
// One set of hooks serves all meshes and sub-meshes.
MeshEditorHooks s_editorHooks;

// Takes the pointer by reference so that the holder's copy is nulled too, which makes a second
// release harmless. Without a device the pointer is only dropped.
void ReleaseIndexBuffer(CIndexBuffer*& buffer)
{
    if (buffer && g_RenderDevice)
        g_RenderDevice->ReleaseIndexBuffer(buffer);
    buffer = nullptr;
}

void ReleaseVertexBuffer(CVertexBuffer*& buffer)
{
    if (buffer && g_RenderDevice)
        g_RenderDevice->ReleaseVertexBuffer(buffer);
    buffer = nullptr;
}

void ReleaseLevels(dynarray<CIndexBuffer*>& levels)
{
    for (int i = 0; i < levels.GetCount(); ++i)
        ReleaseIndexBuffer(levels[i]);
    levels.Clear();
}

void ReleaseQuery(OcclusionQuery*& query)
{
    if (query && g_RenderDevice)
        g_RenderDevice->ReleaseOcclusionQuery(query);
    query = nullptr;
}

void FreeHandle(SelHandle*& handle)
{
    if (handle && s_editorHooks.freeSelHandle)
        s_editorHooks.freeSelHandle(handle);
    handle = nullptr;
}

// Level k from 1 to n is the k-th buffer, a negative level the last; all else the
// active buffer.
CIndexBuffer* LevelOf(const dynarray<CIndexBuffer*>& levels, int level, CIndexBuffer* active)
{
    // With three levels, level 2 gives levels[1], -1 gives levels[2], and 0 or 4 give the active
    // buffer. With no levels, -1 gives the active buffer as well.
    const int n = levels.GetCount();
    if (level < 0 && n != 0)
        return levels[n - 1];
    if (level >= 1 && level <= n)
        return levels[level - 1];
    return active;
}

bool LightmappingOn()
{
    // A missing variable system counts as light-mapping off.
    return g_VarSystem && g_VarSystem->GetFloat("r_lightmapping") != 0.0f;
}
} // namespace

// ---- Light lists

bool MeshLightList::Add(CMeshLight* light, float influence, MeshLightRecord* record)
{
    // A full list is left as it is; making room is up to the caller, through FindWeakest and the
    // Replace calls.
    if (count >= MAX_ENTRIES)
        return false;
    entries[count++] = {light, record, influence};
    return true;
}

int MeshLightList::FindWeakest() const
{
    // Influences 0.5, 1.0, 0.3, 0.3 give index 2: the 1.0 is no candidate, and the strict
    // comparison keeps the first 0.3.
    int weakest = -1;
    for (int i = 0; i < count; ++i)
        if (entries[i].influence < 1.0f &&
            (weakest < 0 || entries[i].influence < entries[weakest].influence))
            weakest = i;
    return weakest;
}

// ---- Sub-meshes

CSubMesh::CSubMesh() = default;

CSubMesh::~CSubMesh()
{
    CSubMesh::Release();
}

// May run twice, since CMesh::Clear calls it and then deletes the sub-mesh, whose destructor calls
// it again. Every pointer is therefore nulled after its release.
void CSubMesh::Release()
{
    if (!sharesBuffers)
    {
        ReleaseIndexBuffer(indexBuffer);
        ReleaseIndexBuffer(lightmapIndexBuffer);
    }
    indexBuffer = lightmapIndexBuffer = activeIndexBuffer = nullptr;
    ReleaseQuery(occlusionQuery);
    ReleaseLevels(lodIndexBuffers);
    FreeHandle(selHandle);
    material.Release();
}

void CSubMesh::ResetTime(float)
{
    material.ResetTime();
}

bool CSubMesh::ReloadShader()
{
    return material.ReloadShader();
}

void CSubMesh::UpdateLightmapping()
{
    ReloadShader();
    // The light-mapped list is used only when the setting is on and the list has been built;
    // otherwise the own buffer becomes active again.
    activeIndexBuffer = LightmappingOn() && lightmapIndexBuffer ? lightmapIndexBuffer : indexBuffer;
}

void CSubMesh::GenerateLODs(int, float)
{
    // Reduced levels are never generated here; a request drops old ones.
    if (activeIndexBuffer && activeIndexBuffer->GetPrimitiveCount() > 1 &&
        lodIndexBuffers.GetCount() > 0)
        ReleaseLODs();
}

void CSubMesh::ReleaseLODs()
{
    ReleaseLevels(lodIndexBuffers);
}

// Fills a list of consecutive indices, because the light-mapped vertex copy is unwelded and has
// one vertex per index. With first 300 and six indices the list is 300 to 305. The old list goes
// first, so after a failure there is none and the own buffer is active.
bool CSubMesh::CreateLightmapIndexBuffer(int first)
{
    ReleaseLightmapIndexBuffer();
    if (!indexBuffer || !g_RenderDevice)
        return false;
    const int n = indexBuffer->GetIndexCount();
    // Indices are 16 bits wide, so the last one, first + n - 1, may be at most 65535. First 65530
    // with six indices just fits; with seven it fails.
    if (first < 0 || first + n > 65536)
        return false;
    lightmapIndexBuffer = g_RenderDevice->CreateIndexBuffer(IK_TRIANGLES, n);
    if (!lightmapIndexBuffer)
        return false;
    if (!lightmapIndexBuffer->Lock(LOCK_WRITE))
    {
        ReleaseIndexBuffer(lightmapIndexBuffer);
        return false;
    }
    uint16_t* out = lightmapIndexBuffer->GetData();
    for (int i = 0; i < n; ++i)
        out[i] = uint16_t(first + i);
    lightmapIndexBuffer->Unlock();
    return true;
}

void CSubMesh::ReleaseLightmapIndexBuffer()
{
    // The active pointer has to leave the light-mapped list before that list is released, or it
    // would dangle.
    if (activeIndexBuffer == lightmapIndexBuffer)
        activeIndexBuffer = indexBuffer;
    if (!sharesBuffers)
        ReleaseIndexBuffer(lightmapIndexBuffer);
    lightmapIndexBuffer = nullptr;
}

void CSubMesh::UseLightmapIndexBuffer()
{
    if (lightmapIndexBuffer)
        activeIndexBuffer = lightmapIndexBuffer;
}

void CSubMesh::SetLightMapTexture(CTexture* texture)
{
    material.SetLayerTextureByKind(TK_LightMap, texture);
}

void CSubMesh::ClearLightMapTexture()
{
    material.SetLayerTextureByKind(TK_LightMap, nullptr);
}

CIndexBuffer* CSubMesh::GetLODIndexBuffer(int level)
{
    return LevelOf(lodIndexBuffers, level, activeIndexBuffer);
}

CVertexBuffer* CSubMesh::GetVertexBuffer()
{
    return parent ? parent->activeVertexBuffer : nullptr;
}

void CSubMesh::CreateEditorHandle()
{
    if (!selHandle && s_editorHooks.createSelHandle)
        selHandle = s_editorHooks.createSelHandle(SELHANDLE_SUBMESH, this);
}

int CSubMesh::GetEditorId() const
{
    return selHandle ? selHandle->id : 0;
}

bool CSubMesh::SetIndices(const uint16_t* indices, int count)
{
    if (!g_RenderDevice || !indices || count <= 0)
        return false;
    // The new buffer is created and filled before the old one is touched, so a failure leaves the
    // sub-mesh as it was.
    CIndexBuffer* buffer = g_RenderDevice->CreateIndexBuffer(IK_TRIANGLES, count);
    if (!buffer)
        return false;
    if (!buffer->Lock(LOCK_WRITE))
    {
        ReleaseIndexBuffer(buffer);
        return false;
    }
    buffer->SetData(indices);
    buffer->Unlock();
    if (!sharesBuffers)
    {
        // The light-mapped list was sized for the old indices, so it goes with them. This may
        // point the active buffer at the old list for a moment; the assignment below corrects
        // that.
        ReleaseLightmapIndexBuffer();
        ReleaseIndexBuffer(indexBuffer);
    }
    indexBuffer = activeIndexBuffer = buffer;
    sharesBuffers = 0;
    return true;
}

CModelSubMesh::~CModelSubMesh()
{
    CModelSubMesh::Release();
}

// Releases the sub-mesh's own vertex buffer before the base part. Being virtual, it is also what
// CMesh::Clear reaches through a CSubMesh pointer.
void CModelSubMesh::Release()
{
    ReleaseVertexBuffer(vertexBuffer);
    CSubMesh::Release();
}

CHWSkinnedSubMesh::~CHWSkinnedSubMesh() = default;

CIndexBuffer* CHWSkinnedSubMesh::GetLODIndexBuffer(int)
{
    return parent ? parent->activeIndexBuffer : nullptr;
}

// ---- Meshes

CMesh::CMesh() = default;

CMesh::~CMesh()
{
    CMesh::Clear();
}

// The mode is set directly, so no volume is built here. A later SetShadowMode(SHADOW_VOLUME)
// returns early because the mode already matches; the volume has to come from CreateShadowVolume.
CModelMesh::CModelMesh()
{
    worldMesh = 0;
    shadowMode = SHADOW_VOLUME;
}

CModelMesh::~CModelMesh() = default;

CSubMesh* CModelMesh::CreateSubMesh()
{
    return AttachSubMesh(new (std::nothrow) CModelSubMesh);
}

// The buffers belong to the model, so sharesBuffers is set from the start and clearing the mesh
// only forgets them.
CHWSkinnedMesh::CHWSkinnedMesh()
{
    worldMesh = 0;
    skinned = 1;
    sharesBuffers = 1;
    shadowMode = SHADOW_VOLUME;
}

CHWSkinnedMesh::~CHWSkinnedMesh() = default;

CSubMesh* CHWSkinnedMesh::CreateSubMesh()
{
    return AttachSubMesh(new (std::nothrow) CHWSkinnedSubMesh);
}

// Handles that already exist are later freed through the hooks in force at that time, not those
// that made them.
void CMesh::SetEditorHooks(const MeshEditorHooks& hooks)
{
    s_editorHooks = hooks;
}

const MeshEditorHooks& CMesh::GetEditorHooks()
{
    return s_editorHooks;
}

CSubMesh* CMesh::CreateSubMesh()
{
    return AttachSubMesh(new (std::nothrow) CSubMesh);
}

// Takes ownership at once: the sub-mesh is deleted if the list can't grow. Null is accepted, so
// the CreateSubMesh methods can pass on a failed allocation unchecked.
CSubMesh* CMesh::AttachSubMesh(CSubMesh* sub)
{
    if (!sub)
        return nullptr;
    if (!subMeshes.Push(sub))
    {
        delete sub;
        return nullptr;
    }
    // The parent is set before the editor hook runs, so the hook sees a sub-mesh already linked to
    // its mesh.
    sub->parent = this;
    if (g_RenderDevice)
        sub->occlusionQuery = g_RenderDevice->CreateOcclusionQuery();
    sub->CreateEditorHandle();
    return sub;
}

void CMesh::ReleaseOwnBuffers()
{
    // Active pointers that alias one of the buffers about to go are cleared first; one that points
    // elsewhere is left alone.
    if (activeVertexBuffer == vertexBuffer || activeVertexBuffer == lightmapVertexBuffer)
        activeVertexBuffer = nullptr;
    if (activeIndexBuffer == indexBuffer || activeIndexBuffer == lightmapIndexBuffer)
        activeIndexBuffer = nullptr;
    // Shared or skinned buffers are only forgotten here, because releasing them would take them
    // from their real owner.
    if (sharesBuffers || skinned)
    {
        vertexBuffer = lightmapVertexBuffer = nullptr;
        indexBuffer = lightmapIndexBuffer = nullptr;
        lodIndexBuffers.Clear();
        return;
    }
    ReleaseVertexBuffer(vertexBuffer);
    ReleaseIndexBuffer(indexBuffer);
    ReleaseVertexBuffer(lightmapVertexBuffer);
    ReleaseIndexBuffer(lightmapIndexBuffer);
    ReleaseLevels(lodIndexBuffers);
}

// Returns the mesh to an empty state in which it can be filled again. Settings such as the shadow
// mode, transparency and bounds are kept.
void CMesh::Clear()
{
    staticLights.Clear();
    for (int i = 0; i < subMeshes.GetCount(); ++i)
    {
        subMeshes[i]->Release();
        delete subMeshes[i];
    }
    subMeshes.Clear();
    if (!sharesBuffers && shadowVolume)
    {
        shadowVolume->Release();
        delete shadowVolume;
    }
    shadowVolume = nullptr;
    ReleaseQuery(occlusionQuery);
    ReleaseOwnBuffers();
    // ReleaseOwnBuffers keeps active pointers to foreign buffers, so both are nulled here as well.
    activeVertexBuffer = nullptr;
    activeIndexBuffer = nullptr;
    FreeHandle(selHandle);
    delete[] lightmapCoords;
    lightmapCoords = nullptr;
    lightmapCoordCount = 0;
    texturePacker.Clear();
    if (reflectionTexture && g_ResourceManager)
        g_ResourceManager->ReleaseTexture(reflectionTexture);
    reflectionTexture = nullptr;
    reflections = 0;
    shadowLightList.Clear();
    lightList.Clear();
}

void CMesh::ResetTime(float time)
{
    for (int i = 0; i < subMeshes.GetCount(); ++i)
        subMeshes[i]->ResetTime(time);
    shadowLightList.Clear();
    lightList.Clear();
}

void CMesh::ReloadShaders()
{
    for (int i = 0; i < subMeshes.GetCount(); ++i)
        subMeshes[i]->ReloadShader();
}

void CMesh::SetLightMapTexture(CTexture* texture)
{
    for (int i = 0; i < subMeshes.GetCount(); ++i)
        subMeshes[i]->SetLightMapTexture(texture);
}

void CMesh::ClearLightMapTexture()
{
    for (int i = 0; i < subMeshes.GetCount(); ++i)
        subMeshes[i]->ClearLightMapTexture();
}

// The settings are stored, but no levels are built. The keep flag protects only the mesh's own
// levels; the sub-meshes are asked to drop theirs either way.
void CMesh::GenerateLODs(int levels, float reduction, bool keep)
{
    lodLevels = levels;
    lodReduction = reduction;
    lodKeep = keep ? 1 : 0;
    for (int i = 0; i < subMeshes.GetCount(); ++i)
        subMeshes[i]->GenerateLODs(levels, reduction);
    if (!keep && activeIndexBuffer && activeIndexBuffer->GetPrimitiveCount() > 1 &&
        lodIndexBuffers.GetCount() > 0)
        ReleaseLODs();
}

void CMesh::ReleaseLODs()
{
    if (!sharesBuffers)
        ReleaseLevels(lodIndexBuffers);
    // For shared levels this is the only step: the list is emptied and the buffers stay with their
    // owner.
    lodIndexBuffers.Clear();
    for (int i = 0; i < subMeshes.GetCount(); ++i)
        subMeshes[i]->ReleaseLODs();
}

CIndexBuffer* CMesh::GetLODIndexBuffer(int level)
{
    return LevelOf(lodIndexBuffers, level, activeIndexBuffer);
}

// ---- Shadows

void CMesh::SetShadowMode(int mode)
{
    // Setting the current mode again does nothing, so it can't be used to rebuild a volume.
    if (mode == shadowMode)
        return;
    if (shadowMode == SHADOW_VOLUME && !sharesBuffers && shadowVolume)
    {
        shadowVolume->Release();
        delete shadowVolume;
        shadowVolume = nullptr;
    }
    // The new mode must be stored before the call below, since CreateShadowVolume refuses any
    // other mode. If the build fails, the mode stays SHADOW_VOLUME with no volume.
    shadowMode = mode;
    if (mode == SHADOW_VOLUME && !sharesBuffers)
        CreateShadowVolume();
}

// Rebuilds an existing volume in place or makes a new one from the active buffers. Afterwards the
// pointer is either a built volume or null, because a failed build deletes it.
bool CMesh::CreateShadowVolume()
{
    if (shadowMode != SHADOW_VOLUME)
        return false;
    if (!shadowVolume)
    {
        // Skinned takes precedence over moving. The class is chosen only when no volume exists, so
        // changing either flag later has no effect until the old volume is gone.
        if (skinned)
            shadowVolume = new (std::nothrow) CShadowVolumeSkinnedCPU;
        else if (moving)
            shadowVolume = new (std::nothrow) CShadowVolumeCPU;
        else
            shadowVolume = new (std::nothrow) CStaticShadowVolume;
        if (!shadowVolume)
            return false;
        shadowVolume->IsValid();
    }
    if (shadowVolume->Build(activeVertexBuffer, activeIndexBuffer, this))
        return true;
    ConsolePrintf("Failed to create shadow volume for mesh\n");
    shadowVolume->Release();
    delete shadowVolume;
    shadowVolume = nullptr;
    return false;
}

// ---- Look

void CMesh::SetTransparency(float value)
{
    // NaN reads as 0, like anything below the range.
    transparency = value >= 1.0f ? 1.0f : value > 0.0f ? value : 0.0f;
}

void CMesh::SetReflection(bool flag)
{
    if ((reflections != 0) == flag)
        return;
    // The flag is set even if creating the texture then fails, so users of the reflection need to
    // check reflectionTexture as well.
    reflections = flag ? 1 : 0;
    if (flag)
    {
        CreateReflectionTexture();
        return;
    }
    if (reflectionTexture && g_ResourceManager)
        g_ResourceManager->ReleaseTexture(reflectionTexture);
    reflectionTexture = nullptr;
}

bool CMesh::CreateReflectionTexture()
{
    if (!g_ResourceManager)
        return false;
    // Without a variable system the requested size is 0.
    const int size = g_VarSystem ? int(g_VarSystem->GetFloat("r_reflections_rtsize")) : 0;
    // Every reflecting mesh has a texture of its own, never one found by the name.
    g_ResourceManager->SetCacheMode(false, true);
    CResource* made = g_ResourceManager->CreateTexture2D("reflectionstex", size, size, 3);
    if (!made)
    {
        // The manager turns the lookup back on only after a success.
        g_ResourceManager->SetCacheMode(true, true);
        return false;
    }
    CTexture* texture = static_cast<CTexture*>(made);
    texture->minFilter = GL_LINEAR;
    texture->magFilter = GL_LINEAR;
    texture->fixedFilters = 1;
    texture->ApplyTexParameters(true);
    reflectionTexture = texture;
    return true;
}

void CMesh::SetReflBaseColor(float r, float g, float b, float a)
{
    reflBaseColor[0] = r;
    reflBaseColor[1] = g;
    reflBaseColor[2] = b;
    reflBaseColor[3] = a;
}

// ---- Owner

vector3 CMesh::GetWorldPosition() const
{
    // A mesh without an owner sits at the origin; the matrix and rotation getters likewise fall
    // back to identity.
    return owner ? owner->GetWorldPosition() : vector3(0, 0, 0);
}

void CMesh::GetWorldMatrix(matrix4& out) const
{
    if (owner)
        owner->GetWorldMatrix(out);
    else
        out.SetIdentity();
}

quaternion CMesh::GetWorldRotation() const
{
    return owner ? owner->GetWorldRotation() : g_IdentityQuaternion;
}

void CMesh::GetWorldBBox(CBBox& out) const
{
    // Only the position is applied, not the owner's rotation. Bounds starting at (-1, 0, -1) with
    // the owner at (10, 0, 5) start at (9, 0, 4).
    const vector3 p = GetWorldPosition();
    out = CBBox(boundsMin + p, boundsMax + p);
}

void CMesh::CreateEditorHandle()
{
    if (!selHandle && s_editorHooks.createSelHandle)
        selHandle = s_editorHooks.createSelHandle(SELHANDLE_MESH, this);
}

int CMesh::GetEditorId() const
{
    return selHandle ? selHandle->id : 0;
}

// ---- Lights

bool CMesh::AddLight(CMeshLight* light, float influence, MeshLightRecord* record)
{
    return lightList.Add(light, influence, record);
}

bool CMesh::AddShadowLight(CMeshLight* light, float influence, MeshLightRecord* record)
{
    return shadowLightList.Add(light, influence, record);
}

void CMesh::ReplaceLight(int i, CMeshLight* light, float influence, MeshLightRecord* record)
{
    // The -1 that FindWeakestLight returns when no entry qualifies ends here and changes nothing.
    if (i < 0 || i >= lightList.count)
        return;
    MeshLightEntry& e = lightList.entries[i];
    // The displaced light gets its record back before the entry is overwritten, as the entry's
    // pointer to it is then lost.
    if (e.light && e.record)
        e.light->FreeLightRecord(e.record);
    e = {light, record, influence};
}

void CMesh::ReplaceShadowLight(int i, CMeshLight* light, float influence, MeshLightRecord* record)
{
    if (i < 0 || i >= shadowLightList.count)
        return;
    MeshLightEntry& e = shadowLightList.entries[i];
    // Shadow records go back through their own call, so the two Replace methods can't share one
    // release path.
    if (e.light && e.record)
        e.light->FreeShadowRecord(e.record);
    e = {light, record, influence};
}

// Removes the first match and closes the gap, keeping the order of the rest. A light added twice
// stays in once. The per-frame lists are not searched.
void CMesh::RemoveLight(CMeshLight* light)
{
    for (int i = 0; i < staticLights.GetCount(); ++i)
        if (staticLights[i] == light)
        {
            for (int j = i + 1; j < staticLights.GetCount(); ++j)
                staticLights[j - 1] = staticLights[j];
            staticLights.count--;
            return;
        }
}

// ---- Building

void CMesh::SetBuffers(CVertexBuffer* vertices, CIndexBuffer* indices)
{
    // Own buffers that are being replaced are released, but one passed in again is kept; without
    // the comparisons the mesh would be left holding a released buffer.
    if (!sharesBuffers)
    {
        if (vertexBuffer != vertices)
            ReleaseVertexBuffer(vertexBuffer);
        if (indexBuffer != indices)
            ReleaseIndexBuffer(indexBuffer);
    }
    vertexBuffer = vertices;
    indexBuffer = indices;
    activeVertexBuffer = vertices;
    activeIndexBuffer = indices;
}

// The old coordinates go first, so a failure leaves the mesh with none, while a null or empty
// input counts as success.
bool CMesh::SetLightmapCoords(const float* uv, int count)
{
    delete[] lightmapCoords;
    lightmapCoords = nullptr;
    lightmapCoordCount = 0;
    if (!uv || count <= 0)
        return true;
    // Coordinates are per index, not per vertex, so the index buffer must be set beforehand. Six
    // indices need a count of 6, which is 12 floats.
    if (!indexBuffer || count != indexBuffer->GetIndexCount())
        return false;
    lightmapCoords = new (std::nothrow) float[size_t(count) * 2];
    if (!lightmapCoords)
        return false;
    for (int i = 0; i < count * 2; ++i)
        lightmapCoords[i] = uv[i];
    lightmapCoordCount = count;
    return true;
}
