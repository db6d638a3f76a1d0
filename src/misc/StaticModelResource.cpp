#include "misc/StaticModelResource.h"

#include "common/Archive.h"
#include "common/FileManager.h"
#include "common/Messages.h"
#include "common/StoreBuffer.h"
#include "common/VarSystem.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Material.h"
#include "gfx/ShadowVolume.h"
#include "gfx/VertexBuffer.h"
#include "misc/CollisionMesh.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"

#include <lib3ds/file.h>

#include <cstring>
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
    std::string resolved = platform::ResolvePath(file.c_str());
    Lib3dsFile* scene = lib3ds_file_load(resolved.c_str());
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
