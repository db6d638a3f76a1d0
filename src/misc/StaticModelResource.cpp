#include "misc/StaticModelResource.h"

#include "common/Archive.h"
#include "common/FileManager.h"
#include "common/Messages.h"
#include "common/ResourceFactory.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Material.h"
#include "gfx/ShadowVolume.h"
#include "gfx/VertexBuffer.h"
#include "misc/CollisionMesh.h"
#include "misc/ThreeDSFileCheck.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"
#include "vxmfile/VXMFile.h"
#include "vxmfile/VXMRules.h"

#include <lib3ds/file.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <new>
#include <string>
#include <vector>

namespace
{
const uint8_t MAGIC[4] = {'S', 'M', 'D', 'L'};

int MeshMemory(CMDLMesh* mesh)
{
    int bytes = 0;
    if (mesh->vertexBuffer)
        bytes += mesh->vertexBuffer->GetVertexCount() * mesh->vertexBuffer->GetByteStride();
    if (mesh->indexBuffer)
        bytes += mesh->indexBuffer->GetIndexCount() * 2;
    if (mesh->shadowVolume)
        bytes += mesh->shadowVolume->GetMemorySize();
    return bytes;
}

void DeleteMeshes(dynarray<CMDLMesh*>& meshes)
{
    for (int i = 0; i < meshes.GetCount(); ++i)
    {
        meshes[i]->Clear();
        delete meshes[i];
    }
    meshes.Free();
}
} // namespace

// ---- Static models

CStaticModelResource::~CStaticModelResource()
{
    CStaticModelResource::Unload();
    // Meshes given to a model that was never loaded are still its own.
    ClearMeshes();
}

void CStaticModelResource::ClearMeshes()
{
    DeleteMeshes(meshes);
}

void CStaticModelResource::Unload()
{
    if (!loaded)
        return;
    ClearMeshes();
    CModelResource::Unload();
}

bool CStaticModelResource::ReadFrom(CStoreBuffer* buffer)
{
    uint8_t magic[4] = {};
    int32_t version = 0;
    if (!buffer->ReadData(magic, 4) || !buffer->ReadLong(version) ||
        std::memcmp(magic, MAGIC, 4) != 0 || version != 1)
    {
        OutputPrintf(OUT_BOTH, "Invalid SMDL file format: '%s'\n", path);
        return false;
    }
    int32_t count = 0;
    if (!buffer->ReadLong(count) || count < 0)
    {
        OutputPrintf(OUT_BOTH, "Invalid SMDL file format: '%s'\n", path);
        return false;
    }
    // A record cut short by the end of the data is dropped; one that fails a check
    // fails the load, since the position of the records after it is lost.
    for (int i = 0; i < count && buffer->GetRemaining() > 0; ++i)
    {
        CSMDLMesh* mesh = new (std::nothrow) CSMDLMesh;
        if (!mesh)
            FatalError(FATAL_OUT_OF_MEMORY, __FILE__, __LINE__);
        mesh->moving = movingOption;
        ModelRecordResult r = mesh->Read(buffer);
        if (r == RECORD_OK && meshes.Push(mesh))
            continue;
        delete mesh;
        // A record the data ends inside leaves nothing after it to read.
        if (r == RECORD_SHORT)
            buffer->SetReadPos(buffer->GetLength());
        if (r == RECORD_BAD)
        {
            OutputPrintf(OUT_BOTH, "Bad mesh record in '%s'\n", path);
            return false;
        }
    }
    int32_t materialCount = 0;
    if (!buffer->ReadLong(materialCount) || materialCount < 0)
    {
        OutputPrintf(OUT_BOTH, "Invalid SMDL file format: '%s'\n", path);
        return false;
    }
    for (int i = 0; i < materialCount && buffer->GetRemaining() > 0; ++i)
    {
        CMaterial* material = new (std::nothrow) CMaterial;
        if (!material)
            FatalError(FATAL_OUT_OF_MEMORY, __FILE__, __LINE__);
        if (material->Load(buffer) && materials.Push(material))
            continue;
        material->Release();
        delete material;
        break;
    }
    // Every sub-mesh names a material of this file, or none.
    for (int m = 0; m < meshes.GetCount(); ++m)
        for (int s = 0; s < meshes[m]->GetSubMeshCount(); ++s)
            if (meshes[m]->GetSubMesh(s)->materialIndex >= materials.GetCount())
            {
                OutputPrintf(OUT_BOTH, "Bad material index in '%s'\n", path);
                return false;
            }
    return true;
}

bool CStaticModelResource::Load()
{
    if (!CModelResource::Load())
        return false;
    // The meshes and materials read so far go with the unload of a failed load.
    loaded = 1;
    if (!ReadFile() || !CreateBuffers())
    {
        Unload();
        return false;
    }
    return true;
}

bool CStaticModelResource::ReadFile()
{
    CStoreBuffer buffer;
    {
        Archive archive;
        if (!archive.Open(path, true, true))
        {
            OutputPrintf(OUT_BOTH, "Couldn't open file '%s' for reading\n", path);
            return false;
        }
        // One read into a buffer of the file's size.
        const int size = archive.GetSize();
        if (size > 0)
        {
            if (!buffer.Grow(size) || !archive.SerializeBytes(buffer.data, size))
            {
                OutputPrintf(OUT_BOTH, "Couldn't open file '%s' for reading\n", path);
                return false;
            }
            buffer.length = size;
        }
        archive.Close();
    }
    buffer.SetReadPos(0);
    return ReadFrom(&buffer);
}

bool CStaticModelResource::Save(const char* fileName)
{
    const char* target = fileName ? fileName : path;
    CStoreBuffer buffer;
    bool ok =
        buffer.WriteData(MAGIC, 4) && buffer.WriteLong(1) && buffer.WriteLong(meshes.GetCount());
    for (int i = 0; ok && i < meshes.GetCount(); ++i)
        ok = meshes[i]->Save(&buffer);
    ok = ok && buffer.WriteLong(materials.GetCount());
    for (int i = 0; ok && i < materials.GetCount(); ++i)
        ok = materials[i]->Save(&buffer);
    if (!ok)
        return false;
    std::string temporary = std::string(target) + ".tmp";
    bool written = false;
    {
        Archive archive;
        if (!archive.Open(temporary.c_str(), false, true))
        {
            OutputPrintf(OUT_BOTH, "Couldn't open file '%s' for writing\n", target);
            return false;
        }
        written =
            buffer.GetLength() == 0 ||
            archive.SerializeBytes(const_cast<uint8_t*>(buffer.GetData()), buffer.GetLength());
        written = archive.Close() && written;
    }
    if (!written || !platform::ReplaceFile(temporary.c_str(), target))
    {
        OutputPrintf(OUT_BOTH, "Failed to serialize StoreBuffer\n");
        return false;
    }
    return true;
}

bool CStaticModelResource::CreateBuffers()
{
    for (int i = 0; i < meshes.GetCount(); ++i)
        if (!meshes[i]->CreateBuffers())
            return false;
    return true;
}

int CStaticModelResource::GetMemorySize()
{
    int bytes = 0;
    for (int i = 0; i < meshes.GetCount(); ++i)
        bytes += MeshMemory(meshes[i]);
    return bytes;
}

// ---- Import from VXM scenes

namespace
{
// The position of the material with that id in the scene's list, or -1.
int MaterialPosition(const CList* materials, int32_t id)
{
    int position = 0;
    for (auto* m = VXMFirst<CVXMMaterial>(*materials); m; m = VXMNext(m), ++position)
        if (m->id == id)
            return position;
    return -1;
}

bool ImportWorldSpace()
{
    return g_VarSystem && g_VarSystem->FindVar("ed_modelimportworldspace") &&
           g_VarSystem->GetFloat("ed_modelimportworldspace") != 0.0f;
}
} // namespace

bool CSMDLMesh::ImportVXMMesh(const CVXMMesh* object, const CList* materials, const CList* textures)
{
    const char* meshName = object->name.Get();
    const CVXMConsolidatedMesh* block = object->consolidated.get();
    if (!block)
    {
        OutputPrintf(OUT_BOTH, "Not a consolidated vxm mesh: '%s'. Ignoring...\n", meshName);
        return false;
    }
    if (!block->hasTexCoords)
    {
        OutputPrintf(OUT_BOTH, "vxm mesh '%s' doesn't has texture coords. Ignoring...\n", meshName);
        return false;
    }

    // Everything indexed is checked before anything is built: the file's counts and
    // indices are the exporter's word only.
    const size_t corners = block->cornerCount;
    const size_t stride = VXMTexCoordStride(*block);
    const size_t triangleCount = block->triangles.size() / 3;
    if (!VXMIndicesInRange(*block))
    {
        OutputPrintf(OUT_BOTH, "vxm mesh '%s' has an index out of range. Ignoring...\n", meshName);
        return false;
    }
    if (corners > 65535)
    {
        OutputPrintf(OUT_BOTH, "vxm mesh '%s' has too many vertices. Ignoring...\n", meshName);
        return false;
    }

    matrix3 rotation;
    object->rotation.Inverse().ToRotationMatrix(rotation);
    vector3 translation(0.0f, 0.0f, 0.0f);
    if (ImportWorldSpace())
        translation = object->position;
    else
    {
        placement[0] = object->position.x;
        placement[1] = object->position.z;
        placement[2] = -object->position.y;
    }

    vertexCount = int32_t(corners);
    indexCount = int32_t(triangleCount * 3);
    positions = new (std::nothrow) float[corners * 3 + 1];
    texCoords = new (std::nothrow) float[corners * 2 + 1];
    indices = new (std::nothrow) uint16_t[triangleCount * 3 + 1];
    if (!positions || !texCoords || !indices)
        FatalError(FATAL_OUT_OF_MEMORY, __FILE__, __LINE__);
    for (int c = 0; c < 3; ++c)
    {
        boundsMin[c] = 1000000.0f;
        boundsMax[c] = -1000000.0f;
    }
    // Every corner gets its position; corners beyond the groups keep their plain
    // coordinates.
    for (size_t i = 0; i < corners; ++i)
    {
        const vector3 p =
            rotation.Transform(block->positions[block->positionIndices[i]]) + translation;
        const vector3 axes = VXMToEngineAxes(p);
        const float turned[3] = {axes.x, axes.y, axes.z};
        for (int c = 0; c < 3; ++c)
        {
            positions[i * 3 + c] = turned[c];
            boundsMin[c] = std::min(boundsMin[c], turned[c]);
            boundsMax[c] = std::max(boundsMax[c], turned[c]);
        }
        const float* st = &block->texCoords[block->texCoordIndices[i] * stride];
        texCoords[i * 2] = st[0];
        texCoords[i * 2 + 1] = st[1];
    }
    for (size_t i = 0; i < triangleCount * 3; ++i)
        indices[i] = uint16_t(block->triangles[i]);

    size_t firstCorner = 0, firstIndex = 0;
    for (const auto& group : block->materialGroups)
    {
        CMDLSubMesh* sub = CreateSubMesh();
        if (!sub)
            FatalError(FATAL_OUT_OF_MEMORY, __FILE__, __LINE__);
        // The model's materials are the scene's, in list order.
        sub->materialIndex = MaterialPosition(materials, group.materialId);
        const auto* material =
            static_cast<const CVXMMaterial*>(FindVXMItemById(materials, group.materialId));
        const VXMTexCoordRule rule(material);
        for (size_t i = firstCorner; i < firstCorner + group.cornerCount; ++i)
        {
            const float* st = &block->texCoords[block->texCoordIndices[i] * stride];
            rule.Apply(st[0], st[1], texCoords[i * 2], texCoords[i * 2 + 1]);
        }
        firstCorner += group.cornerCount;
        sub->indexCount = int32_t(group.triangleCount * 3);
        sub->indices = new (std::nothrow) uint16_t[size_t(sub->indexCount) + 1];
        if (!sub->indices)
            FatalError(FATAL_OUT_OF_MEMORY, __FILE__, __LINE__);
        for (int i = 0; i < sub->indexCount; ++i)
            sub->indices[i] = indices[firstIndex + size_t(i)];
        firstIndex += size_t(sub->indexCount);
    }
    return true;
}

namespace
{
void ImportMaterial(CMaterial* material, const CVXMMaterial* source, const CList* textures)
{
    char name[64];
    std::snprintf(name, sizeof(name), "%s", source->name.Get());
    material->SetName(name);
    const char* shaderName = source->shaderName.Get();
    bool hasShader = false;
    if (*shaderName && strcasecmp(shaderName, "(No shader selected)") != 0)
    {
        char shader[CResource::PATH_SIZE];
        std::snprintf(shader, sizeof(shader), "%s", VXMFilePart(shaderName));
        CFileManager::StripExtension(shader, shader);
        hasShader = material->SetShader(shader);
        if (!hasShader)
            OutputPrintf(OUT_BOTH, "Failed to set shader '%s' for mesh '%s'\n", shaderName, name);
    }
    const char* base = VXMTextureFile(textures, source->baseTextureId);
    if (!base)
        return;
    const char* normal = VXMTextureFile(textures, source->normalMapTextureId);
    if (hasShader)
    {
        const int baseLayer = material->GetTextureLayerIndexByDesc("Base Texture");
        if (baseLayer >= 0)
            material->SetLayerTexture(baseLayer, base);
        else
            OutputPrintf(OUT_BOTH,
                         "Base Texture not required by shader for mesh '%s'. Ignoring...\n", name);
        if (normal)
        {
            const int normalLayer = material->GetTextureLayerIndexByDesc("Normal Map");
            if (normalLayer >= 0)
                material->SetLayerTexture(normalLayer, normal);
            else
                OutputPrintf(OUT_BOTH,
                             "Normal Map not required by shader for mesh '%s'. Ignoring...\n",
                             name);
        }
        return;
    }
    material->SetTextureLayer(0, TK_Texture2D, base, "Base Texture", 0, 0, 0);
    material->EnableTextureLayer(0, true);
    if (normal)
        material->SetTextureLayer(1, TK_Texture2D, normal, "Normal Map", 0, 0, 0);
}
} // namespace

bool CStaticModelResource::ImportVXM()
{
    if (!CModelResource::Load())
        return false;
    char stem[CResource::PATH_SIZE];
    CFileManager::StripExtension(name, stem);
    std::string file;
    if (g_FileManager && g_FileManager->dir3dfiles && g_FileManager->dir3dfiles->value)
        file = g_FileManager->dir3dfiles->value;
    file += stem;
    file += ".vxm";
    CVXMFile scene;
    if (!scene.Load(file.c_str()))
    {
        OutputPrintf(OUT_BOTH, "Failed to import '%s'.\n", stem);
        return false;
    }
    // What is built so far goes with the unload of a failed import.
    loaded = 1;
    for (auto* object = VXMFirst<CVXMMesh>(scene.meshes); object; object = VXMNext(object))
    {
        CSMDLMesh* mesh = new (std::nothrow) CSMDLMesh;
        if (!mesh)
            FatalError(FATAL_OUT_OF_MEMORY, __FILE__, __LINE__);
        mesh->moving = movingOption;
        if (mesh->ImportVXMMesh(object, &scene.materials, &scene.textures) && meshes.Push(mesh))
            continue;
        mesh->Clear();
        delete mesh;
    }
    for (auto* source = VXMFirst<CVXMMaterial>(scene.materials); source; source = VXMNext(source))
    {
        CMaterial* material = new (std::nothrow) CMaterial;
        if (!material || !materials.Push(material))
            FatalError(FATAL_OUT_OF_MEMORY, __FILE__, __LINE__);
        ImportMaterial(material, source, &scene.textures);
    }
    scene.Clear();
    if (!CreateBuffers())
    {
        Unload();
        return false;
    }
    return true;
}

// ---- Keyframe models

CKeyframeModelResource::~CKeyframeModelResource()
{
    CKeyframeModelResource::Unload();
    DeleteMeshes(meshes);
}

void CKeyframeModelResource::Unload()
{
    if (!loaded)
        return;
    DeleteMeshes(meshes);
    CModelResource::Unload();
}

bool CKeyframeModelResource::Load()
{
    if (!CModelResource::Load())
        return false;
    loaded = 1;
    return true;
}

bool CKeyframeModelResource::Import3DS()
{
    if (!CModelResource::Load())
        return false;
    char stem[CResource::PATH_SIZE];
    CFileManager::StripExtension(name, stem);
    std::string file;
    if (g_FileManager && g_FileManager->dir3dfiles && g_FileManager->dir3dfiles->value)
        file = g_FileManager->dir3dfiles->value;
    file += stem;
    file += ".3ds";
    // lib3ds reads the bytes only after they are checked.
    CStoreBuffer bytes;
    Lib3dsFile* scene = nullptr;
    {
        Archive archive;
        if (archive.Open(file.c_str(), true, true) && archive.SerializeBuffer(&bytes) &&
            bytes.GetLength() > 0)
        {
            std::string why;
            scene = threedscheck::Read(bytes.GetData(), size_t(bytes.GetLength()), &why);
            if (!scene)
                OutputPrintf(OUT_BOTH, "'%s.3ds' is damaged: %s.\n", stem, why.c_str());
        }
    }
    if (!scene)
    {
        OutputPrintf(OUT_BOTH, "Failed to import '%s'.\n", stem);
        return false;
    }
    lib3ds_file_free(scene);
    loaded = 1;
    return true;
}

// ---- Collision mesh file

bool WriteCollisionMeshFile(const char* path, CStaticModelResource* model)
{
    if (!path || !model)
        return false;
    std::vector<CollisionMeshSource> sources(size_t(model->GetMeshCount()));
    for (int i = 0; i < model->GetMeshCount(); ++i)
    {
        const CMDLMesh* mesh = model->GetMesh(i);
        sources[i].positions = mesh->positions;
        sources[i].vertexCount = mesh->vertexCount;
        sources[i].indices = mesh->indices;
        sources[i].indexCount = mesh->indexCount;
    }
    return WriteCollisionMeshFile(path, sources.data(), int(sources.size()));
}
