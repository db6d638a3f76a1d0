#include "misc/ModelResource.h"

#include "common/Messages.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Material.h"
#include "gfx/RenderDevice.h"
#include "gfx/ShadowVolume.h"
#include "gfx/StaticShadowVolume.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace
{
bool Fits(const CStoreBuffer* buffer, int64_t count, int64_t size)
{
    return count >= 0 && count * size <= buffer->GetRemaining();
}

ModelRecordResult Bad(const char* what)
{
    OutputPrintf(OUT_BOTH, "Bad model mesh record: %s\n", what);
    return RECORD_BAD;
}

// Reads count u16 indices into a new array, each below vertexCount.
ModelRecordResult ReadIndices(CStoreBuffer* buffer, int32_t count, int vertexCount, uint16_t** out)
{
    *out = nullptr;
    if (count < 0)
        return Bad("negative index count");
    if (!Fits(buffer, count, 2))
        return RECORD_SHORT;
    if (count == 0)
        return RECORD_OK;
    uint16_t* indices = new (std::nothrow) uint16_t[size_t(count)];
    if (!indices)
        return Bad("no memory for the indices");
    buffer->ReadData(indices, count * 2);
    for (int i = 0; i < count; ++i)
        if (indices[i] >= vertexCount)
        {
            delete[] indices;
            return Bad("index beyond the vertices");
        }
    *out = indices;
    return RECORD_OK;
}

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
} // namespace

// ---- Mesh properties

CModelMeshProperties::~CModelMeshProperties()
{
    ClearSubMeshes();
}

void CModelMeshProperties::ClearSubMeshes()
{
    for (int i = 0; i < subMeshes.GetCount(); ++i)
        delete subMeshes[i];
    subMeshes.Free();
}

bool CModelMeshProperties::InitSubMeshes(int n)
{
    ClearSubMeshes();
    for (int i = 0; i < n; ++i)
    {
        auto* sub = new (std::nothrow) CModelSubMeshProperties;
        if (!sub || !subMeshes.Push(sub))
        {
            delete sub;
            return false;
        }
    }
    return true;
}

bool CModelMeshProperties::SetFileName(const char* text)
{
    if (!text || std::strlen(text) >= sizeof(fileName))
        return false;
    std::strcpy(fileName, text);
    return true;
}

bool CModelMeshProperties::Read(CStoreBuffer* buffer)
{
    int32_t count = 0;
    if (!buffer->ReadLong(shadowMode) || !buffer->ReadByte(transparent) ||
        !buffer->ReadFloat(transparency) || !buffer->ReadByte(alphaTest) ||
        !buffer->ReadLong(count))
        return false;
    if (!Fits(buffer, count, 0) || count > buffer->GetRemaining() / 2 + 1)
        return false;
    if (!InitSubMeshes(count))
        return false;
    for (int i = 0; i < count; ++i)
        if (!buffer->ReadByte(subMeshes[i]->unlit) || !buffer->ReadByte(subMeshes[i]->fullBright))
            return false;
    return true;
}

bool CModelMeshProperties::Write(CStoreBuffer* buffer) const
{
    bool ok = buffer->WriteLong(shadowMode) && buffer->WriteByte(transparent) &&
              buffer->WriteFloat(transparency) && buffer->WriteByte(alphaTest) &&
              buffer->WriteLong(subMeshes.GetCount());
    for (int i = 0; ok && i < subMeshes.GetCount(); ++i)
        ok = buffer->WriteByte(subMeshes[i]->unlit) && buffer->WriteByte(subMeshes[i]->fullBright);
    return ok;
}

// ---- Sub-meshes

CMDLSubMesh::~CMDLSubMesh()
{
    Clear();
}

void CMDLSubMesh::Clear()
{
    delete[] indices;
    indices = nullptr;
    indexCount = 0;
    ReleaseIndexBuffer(indexBuffer);
    materialIndex = -1;
}

ModelRecordResult CMDLSubMesh::Read(CStoreBuffer* buffer, int vertexCount)
{
    Clear();
    int32_t material = 0, count = 0;
    if (!buffer->ReadLong(material) || !buffer->ReadLong(count))
        return RECORD_SHORT;
    if (material < -1)
        return Bad("material index out of range");
    ModelRecordResult r = ReadIndices(buffer, count, vertexCount, &indices);
    if (r != RECORD_OK)
        return r;
    materialIndex = material;
    indexCount = count;
    if (!buffer->ReadByte(unlit) || !buffer->ReadByte(fullBright))
        return RECORD_SHORT;
    return RECORD_OK;
}

bool CMDLSubMesh::Load(CStoreBuffer* buffer)
{
    return Read(buffer, 65536) == RECORD_OK;
}

bool CMDLSubMesh::Save(CStoreBuffer* buffer)
{
    return buffer->WriteLong(materialIndex) && buffer->WriteLong(indexCount) &&
           (indexCount == 0 || buffer->WriteData(indices, indexCount * 2)) &&
           buffer->WriteByte(unlit) && buffer->WriteByte(fullBright);
}

bool CMDLSubMesh::CreateIndexBuffer()
{
    if (indexBuffer)
        return true;
    if (!g_RenderDevice || indexCount <= 0)
        return false;
    indexBuffer = g_RenderDevice->CreateIndexBuffer(IK_TRIANGLES, indexCount);
    if (!indexBuffer)
        return false;
    if (!indexBuffer->Lock(LOCK_WRITE))
    {
        ReleaseIndexBuffer(indexBuffer);
        return false;
    }
    std::memcpy(indexBuffer->GetData(), indices, size_t(indexCount) * 2);
    indexBuffer->Unlock();
    return true;
}

// ---- Meshes

CMDLMesh::~CMDLMesh()
{
    Clear();
}

void CMDLMesh::Clear()
{
    for (int i = 0; i < subMeshes.GetCount(); ++i)
    {
        subMeshes[i]->Clear();
        delete subMeshes[i];
    }
    subMeshes.Free();
    ReleaseIndexBuffer(indexBuffer);
    ReleaseVertexBuffer(vertexBuffer);
    ReleaseShadowVolume();
    delete[] positions;
    delete[] texCoords;
    delete[] indices;
    positions = texCoords = nullptr;
    indices = nullptr;
    vertexCount = indexCount = 0;
}

CMDLSubMesh* CMDLMesh::CreateSubMesh()
{
    auto* sub = new (std::nothrow) CMDLSubMesh;
    if (sub && !subMeshes.Push(sub))
    {
        delete sub;
        sub = nullptr;
    }
    return sub;
}

void CMDLMesh::SetTransparency(float value)
{
    // NaN reads as 0, like anything below the range.
    transparency = value >= 1.0f ? 1.0f : value > 0.0f ? value : 0.0f;
}

ModelRecordResult CMDLMesh::Read(CStoreBuffer* buffer)
{
    Clear();
    ModelRecordResult r = ReadRecord(buffer);
    if (r != RECORD_OK)
        Clear();
    return r;
}

bool CMDLMesh::Load(CStoreBuffer* buffer)
{
    return Read(buffer) == RECORD_OK;
}

ModelRecordResult CMDLMesh::ReadRecord(CStoreBuffer* buffer)
{
    int32_t v = 0;
    if (!buffer->ReadLong(v))
        return RECORD_SHORT;
    if (v < 0 || v > 65536)
        return Bad("vertex count out of range");
    if (!Fits(buffer, v, 20))
        return RECORD_SHORT;
    if (v > 0)
    {
        positions = new (std::nothrow) float[size_t(v) * 3];
        texCoords = new (std::nothrow) float[size_t(v) * 2];
        if (!positions || !texCoords)
            return Bad("no memory for the vertices");
        buffer->ReadData(positions, v * 12);
        buffer->ReadData(texCoords, v * 8);
    }
    vertexCount = v;
    int32_t i = 0;
    if (!buffer->ReadLong(i))
        return RECORD_SHORT;
    ModelRecordResult r = ReadIndices(buffer, i, v, &indices);
    if (r != RECORD_OK)
        return r;
    indexCount = i;
    int32_t k = 0;
    if (!buffer->ReadLong(k))
        return RECORD_SHORT;
    if (k < 0)
        return Bad("negative sub-mesh count");
    // A sub-mesh record holds at least ten bytes.
    if (!Fits(buffer, k, 10))
        return RECORD_SHORT;
    for (int s = 0; s < k; ++s)
    {
        CMDLSubMesh* sub = CreateSubMesh();
        if (!sub)
            FatalError(FATAL_OUT_OF_MEMORY, __FILE__, __LINE__);
        r = sub->Read(buffer, v);
        if (r != RECORD_OK)
            return r;
    }
    int32_t mode = 0;
    float t = 0.0f;
    if (!buffer->ReadLong(mode) || !buffer->ReadByte(transparent) || !buffer->ReadFloat(t) ||
        !buffer->ReadByte(alphaTest))
        return RECORD_SHORT;
    if (mode < 0 || mode > 2)
        return Bad("unknown shadow mode");
    shadowMode = mode;
    SetTransparency(t);
    for (int c = 0; c < 3; ++c)
        if (!buffer->ReadFloat(boundsMin[c]))
            return RECORD_SHORT;
    for (int c = 0; c < 3; ++c)
        if (!buffer->ReadFloat(boundsMax[c]))
            return RECORD_SHORT;
    return RECORD_OK;
}

bool CMDLMesh::Save(CStoreBuffer* buffer)
{
    bool ok = buffer->WriteLong(vertexCount) &&
              (vertexCount == 0 || (buffer->WriteData(positions, vertexCount * 12) &&
                                    buffer->WriteData(texCoords, vertexCount * 8))) &&
              buffer->WriteLong(indexCount) &&
              (indexCount == 0 || buffer->WriteData(indices, indexCount * 2)) &&
              buffer->WriteLong(subMeshes.GetCount());
    for (int s = 0; ok && s < subMeshes.GetCount(); ++s)
        ok = subMeshes[s]->Save(buffer);
    ok = ok && buffer->WriteLong(shadowMode) && buffer->WriteByte(transparent) &&
         buffer->WriteFloat(transparency) && buffer->WriteByte(alphaTest);
    for (int c = 0; ok && c < 3; ++c)
        ok = buffer->WriteFloat(boundsMin[c]);
    for (int c = 0; ok && c < 3; ++c)
        ok = buffer->WriteFloat(boundsMax[c]);
    return ok;
}

void CMDLMesh::ReleaseShadowVolume()
{
    if (!shadowVolume)
        return;
    shadowVolume->Release();
    delete shadowVolume;
    shadowVolume = nullptr;
}

bool CMDLMesh::CreateShadowVolume()
{
    if (shadowMode != 1)
        return false;
    if (!shadowVolume)
    {
        if (moving)
            shadowVolume = new (std::nothrow) CShadowVolumeCPU;
        else
            shadowVolume = new (std::nothrow) CStaticShadowVolume;
        if (!shadowVolume)
            return false;
        shadowVolume->IsValid();
    }
    if (shadowVolume->Build(vertexBuffer, indexBuffer, nullptr))
        return true;
    ConsolePrintf("Failed to create shadow volume for mesh\n");
    ReleaseShadowVolume();
    return false;
}

namespace
{
// One pass over the triangles of every sub-mesh: a pass per sub-mesh sets every vertex
// the others use to the default normal, and a vertex on a material seam must average the
// faces of both materials. Whole triangles of each sub-mesh only, so that a count short
// of a multiple of three does not shift the next sub-mesh's triangles.
void ComputeSubMeshNormals(CVertexBuffer* vertexBuffer, const dynarray<CMDLSubMesh*>& subMeshes)
{
    CIndexBuffer* single = nullptr;
    int buffers = 0, count = 0;
    for (int s = 0; s < subMeshes.GetCount(); ++s)
        if (CIndexBuffer* buffer = subMeshes[s]->indexBuffer)
        {
            single = buffer;
            ++buffers;
            count += subMeshes[s]->indexCount / 3 * 3;
        }
    if (buffers <= 1 || count == 0)
    {
        vertexBuffer->ComputeNormals(single);
        return;
    }
    CIndexBuffer* all = g_RenderDevice->CreateIndexBuffer(IK_TRIANGLES, count);
    if (!all || !all->Lock(LOCK_WRITE))
    {
        ReleaseIndexBuffer(all);
        return;
    }
    uint16_t* out = all->GetData();
    for (int s = 0; s < subMeshes.GetCount(); ++s)
        if (subMeshes[s]->indexBuffer)
        {
            const int n = subMeshes[s]->indexCount / 3 * 3;
            std::memcpy(out, subMeshes[s]->indices, size_t(n) * 2);
            out += n;
        }
    all->Unlock();
    vertexBuffer->ComputeNormals(all);
    ReleaseIndexBuffer(all);
}
} // namespace

bool CMDLMesh::CreateBuffers()
{
    if (vertexBuffer && indexBuffer)
        return true;
    if (!g_RenderDevice || vertexCount <= 0 || indexCount <= 0)
        return false;
    if (!vertexBuffer)
        vertexBuffer =
            g_RenderDevice->CreateVertexBuffer(VP_STATIC, VF_TANGENT_BINORMAL, vertexCount);
    if (!indexBuffer)
        indexBuffer = g_RenderDevice->CreateIndexBuffer(IK_TRIANGLES, indexCount);
    if (!vertexBuffer || !indexBuffer)
        return false;
    if (!vertexBuffer->Lock(LOCK_WRITE))
        return false;
    for (int v = 0; v < vertexCount; ++v)
    {
        vertexBuffer->SetPosition(v, vector3(positions + 3 * v));
        vertexBuffer->SetTexCoord(v, 0, vector2(texCoords[2 * v], texCoords[2 * v + 1]));
    }
    vertexBuffer->Unlock();
    if (!indexBuffer->Lock(LOCK_WRITE))
        return false;
    std::memcpy(indexBuffer->GetData(), indices, size_t(indexCount) * 2);
    indexBuffer->Unlock();
    for (int s = 0; s < subMeshes.GetCount(); ++s)
        if (subMeshes[s]->indexCount > 0 && !subMeshes[s]->CreateIndexBuffer())
            return false;
    ComputeSubMeshNormals(vertexBuffer, subMeshes);
    for (int s = 0; s < subMeshes.GetCount(); ++s)
        if (subMeshes[s]->indexBuffer)
            vertexBuffer->ComputeTangents(subMeshes[s]->indexBuffer);
    CVar* lightmapping = g_RenderDevice->GetVar(RV_R_LIGHTMAPPING);
    if (shadowMode == 1 && (!lightmapping || int(lightmapping->floatValue) == 0))
        CreateShadowVolume();
    return true;
}

// ---- Model resources

CModelResource::~CModelResource()
{
    CModelResource::Unload();
}

bool CModelResource::Load()
{
    if (!HasPath())
        return false;
    Unload();
    return true;
}

void CModelResource::Unload()
{
    if (!loaded)
        return;
    while (CNode* node = animationNames.RemHead())
        delete static_cast<CStrNode*>(node);
    for (int i = 0; i < materials.GetCount(); ++i)
    {
        materials[i]->Release();
        delete materials[i];
    }
    materials.Free();
    for (int i = 0; i < meshProperties.GetCount(); ++i)
        delete meshProperties[i];
    meshProperties.Free();
    loaded = 0;
}

double CModelResource::GetAnimationDuration(int) const
{
    return 0.0;
}

const char* CModelResource::GetMaterialName(int index) const
{
    return index >= 0 && index < materials.GetCount() ? materials[index]->GetName() : nullptr;
}

CMaterial* CModelResource::EditMaterial(int index)
{
    return index >= 0 && index < materials.GetCount() ? materials[index] : nullptr;
}

CModelMeshProperties* CModelResource::GetMeshProperties(int index)
{
    return index >= 0 && index < meshProperties.GetCount() ? meshProperties[index] : nullptr;
}

const char* CModelResource::GetAnimationName(int index) const
{
    int i = 0;
    for (CNode* node = animationNames.GetHead(); node; node = node->GetNext(), ++i)
        if (i == index)
            return static_cast<CStrNode*>(node)->GetName();
    return nullptr;
}

int CModelResource::GetAnimationId(const char* name) const
{
    if (!name)
        return -1;
    int i = 0;
    for (CNode* node = animationNames.GetHead(); node; node = node->GetNext(), ++i)
    {
        const char* text = static_cast<CStrNode*>(node)->GetName();
        if (text && strcasecmp(text, name) == 0)
            return i;
    }
    return -1;
}

int CModelResource::GetBoneId(const char*) const
{
    return -1;
}
