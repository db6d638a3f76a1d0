#include "misc/SkeletalModelResource.h"

#include "common/Archive.h"
#include "common/FileManager.h"
#include "common/Messages.h"
#include "common/StoreBuffer.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/SkinnedShadowVolume.h"
#include "gfx/Material.h"
#include "gfx/RenderDevice.h"
#include "gfx/ShadowVolume.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "misc/Cal3DFileCheck.h"
#include "misc/SkinnedHardwareModel.h"
#include "platform/FileReplace.h"

#include <cal3d/cal3d.h>
#include <cal3d/coretrack.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <strings.h>

namespace
{
constexpr int MAX_LINE = 65536;

// The file-name part of an engine path (after the last '\' or '/').
std::string FilePart(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPart(const std::string& path)
{
    size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string WithExtension(const std::string& path, const char* ext)
{
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of("\\/");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ext;
    return path.substr(0, dot) + ext;
}

// A value names a file in the model's folder or below it.
bool StaysInside(const char* value)
{
    if (value[0] == '\\' || value[0] == '/' || std::strchr(value, ':'))
        return false;
    const char* p = value;
    while (*p)
    {
        const char* end = p + std::strcspn(p, "\\/");
        if (end - p == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p = *end ? end + 1 : end;
    }
    return true;
}

// A whole file read into the buffer; false when it does not open or is empty.
bool ReadWhole(const std::string& path, CStoreBuffer* buffer)
{
    Archive archive;
    if (!archive.Open(path.c_str(), true, true))
        return false;
    bool ok = archive.SerializeBuffer(buffer);
    archive.Close();
    buffer->SetReadPos(0);
    return ok && buffer->GetLength() > 0;
}

bool WriteWhole(const std::string& path, const CStoreBuffer& buffer)
{
    std::string temporary = path + ".tmp";
    bool written = false;
    {
        Archive archive;
        if (!archive.Open(temporary.c_str(), false, true))
            return false;
        written =
            archive.SerializeBytes(const_cast<uint8_t*>(buffer.GetData()), buffer.GetLength());
        written = archive.Close() && written;
    }
    return written && platform::ReplaceFile(temporary.c_str(), path.c_str());
}
// This Cal3D's animations leave their tracks behind when they go: free them first.
void DeleteCoreModel(CalCoreModel*& model)
{
    if (!model)
        return;
    for (int id = 0; id < model->getCoreAnimationCount(); ++id)
    {
        CalCoreAnimation* animation = model->getCoreAnimation(id);
        if (!animation)
            continue;
        for (CalCoreTrack* track : animation->getListCoreTrack())
        {
            track->destroy();
            delete track;
        }
        animation->getListCoreTrack().clear();
    }
    delete model;
    model = nullptr;
}

int BoneCount(CalCoreModel* model)
{
    CalCoreSkeleton* skeleton = model->getCoreSkeleton();
    return skeleton ? int(skeleton->getVectorCoreBone().size()) : 0;
}

// Every bone a mesh's influences or an animation's tracks name is one of the skeleton's:
// a later skeleton line may replace the one the files were checked against.
bool BonesExist(CalCoreModel* model, const char* path)
{
    const int bones = BoneCount(model);
    int named = -1;
    for (int m = 0; m < model->getCoreMeshCount() && named < 0; ++m)
        for (CalCoreSubmesh* sub : model->getCoreMesh(m)->getVectorCoreSubmesh())
            for (const CalCoreSubmesh::Vertex& vertex : sub->getVectorVertex())
                for (const CalCoreSubmesh::Influence& influence : vertex.vectorInfluence)
                    if (influence.boneId < 0 || influence.boneId >= bones)
                        named = influence.boneId;
    for (int a = 0; a < model->getCoreAnimationCount() && named < 0; ++a)
        for (CalCoreTrack* track : model->getCoreAnimation(a)->getListCoreTrack())
            if (track->getCoreBoneId() < 0 || track->getCoreBoneId() >= bones)
                named = track->getCoreBoneId();
    if (named < 0)
        return true;
    OutputPrintf(OUT_BOTH, "SkeletalModelResource: '%s' names bone %d of a skeleton of %d.\n", path,
                 named, bones);
    return false;
}
} // namespace

CSkeletalModelResource::~CSkeletalModelResource()
{
    CSkeletalModelResource::Unload();
    // A failed load leaves a core model behind without the loaded flag.
    DeleteCoreModel(coreModel);
}

std::string CSkeletalModelResource::FullName(const char* value) const
{
    return folder + value;
}

void CSkeletalModelResource::Unload()
{
    delete skinning;
    skinning = nullptr;
    delete hardwareModel;
    hardwareModel = nullptr;
    if (g_RenderDevice)
    {
        if (vertexBuffer)
            g_RenderDevice->ReleaseVertexBuffer(vertexBuffer);
        if (indexBuffer)
            g_RenderDevice->ReleaseIndexBuffer(indexBuffer);
    }
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    for (int i = 0; i < shadowVolumes.GetCount(); ++i)
    {
        shadowVolumes[i]->Release();
        delete shadowVolumes[i];
    }
    shadowVolumes.Free();
    if (!loaded)
        return;
    DeleteCoreModel(coreModel);
    materialFiles.clear();
    propertyFiles.clear();
    CModelResource::Unload();
}

bool CSkeletalModelResource::Load()
{
    if (!CModelResource::Load())
        return false;
    DeleteCoreModel(coreModel);
    coreModel = new (std::nothrow) CalCoreModel(name);
    if (!coreModel)
        return false;
    hardware = 0;
    defaultShader[0] = '\0';
    scale = 1.0f;
    frontFaceCCW = 1;
    folder = FolderPart(path);

    CStoreBuffer text;
    if (!ReadWhole(path, &text))
    {
        OutputPrintf(OUT_BOTH, "SkeletalModelResource: Failed to open '%s' for reading.\n", path);
        return false;
    }
    // From here the lists fill; the unload of a failed load frees them.
    loaded = 1;
    bool ok = ParseText(reinterpret_cast<const char*>(text.GetData()), text.GetLength()) &&
              BonesExist(coreModel, path);
    if (ok)
    {
        // Cal3D scales through the skeleton and stops the program without one.
        if (coreModel->getCoreSkeleton())
            coreModel->scale(scale);
        if (hardware)
            ok = CreateHardwareModel();
    }
    if (!ok)
        Unload();
    return ok;
}

bool CSkeletalModelResource::ParseText(const char* text, int length)
{
    std::string line;
    int pos = 0;
    while (pos < length)
    {
        int end = pos;
        while (end < length && text[end] != '\n' && text[end] != '\0')
            ++end;
        if (end - pos >= MAX_LINE)
        {
            OutputPrintf(OUT_BOTH, "SkeletalModelResource: Failed to read string line from '%s'.\n",
                         path);
            return false;
        }
        line.assign(text + pos, size_t(end - pos));
        pos = end + 1;
        if (!ExecuteLine(line.c_str()))
            return false;
    }
    return true;
}

bool CSkeletalModelResource::ExecuteLine(const char* line)
{
    const char* p = line;
    while (*p == ' ')
        ++p;
    if (*p == '\0' || *p == '#' || *p == '\r')
        return true;
    const char* keyEnd = p;
    while (*keyEnd && *keyEnd != ' ' && *keyEnd != '=')
        ++keyEnd;
    const char* equals = *keyEnd ? std::strchr(keyEnd, '=') : nullptr;
    const char* value = equals ? equals + 1 : nullptr;
    while (value && *value == ' ')
        ++value;
    size_t valueLength = value ? std::strcspn(value, " \r") : 0;
    if (!equals || valueLength == 0)
    {
        OutputPrintf(OUT_BOTH, "SkeletalModelResource: Invalid syntax '%s'.\n", line);
        return false;
    }
    std::string key(p, size_t(keyEnd - p));
    std::string v(value, valueLength);

    auto Is = [&](const char* name) { return strcasecmp(key.c_str(), name) == 0; };
    const bool isFile = Is("skeleton") || Is("animation") || Is("mesh") || Is("material");
    if (isFile && !StaysInside(v.c_str()))
    {
        OutputPrintf(OUT_BOTH, "SkeletalModelResource: '%s' is outside the model's folder.\n",
                     v.c_str());
        return false;
    }
    const std::string full = isFile ? FullName(v.c_str()) : std::string();
    if (Is("skeleton"))
    {
        if (LoadCal3D(cal3dcheck::Kind::Skeleton, full, v) == -1)
        {
            OutputPrintf(OUT_BOTH, "SkeletalModelResource: Failed to load skeleton '%s'.\n",
                         v.c_str());
            return false;
        }
    }
    else if (Is("animation"))
    {
        if (LoadCal3D(cal3dcheck::Kind::Animation, full, v) == -1)
        {
            OutputPrintf(OUT_BOTH, "SkeletalModelResource: Failed to load animation '%s'.\n",
                         v.c_str());
            return false;
        }
        auto* node = new (std::nothrow) CStrNode(WithExtension(v, "").c_str());
        if (!node)
            return false;
        animationNames.AddTail(node);
    }
    else if (Is("mesh"))
    {
        int id = LoadCal3D(cal3dcheck::Kind::Mesh, full, v);
        if (id == -1)
        {
            OutputPrintf(OUT_BOTH, "SkeletalModelResource: Failed to load mesh '%s'.\n", v.c_str());
            return false;
        }
        if (!LoadMeshProperties(full, id))
            return false;
    }
    else if (Is("material"))
    {
        if (!LoadMaterial(full, v))
        {
            OutputPrintf(OUT_BOTH, "SkeletalModelResource: Failed to load material '%s'.\n",
                         v.c_str());
            return false;
        }
    }
    else if (Is("frontface_ccw"))
    {
        if (v == "0")
            frontFaceCCW = 0;
    }
    else if (Is("hardware"))
    {
        if (v == "1")
            hardware = 1;
    }
    else if (Is("defshader"))
    {
        std::snprintf(defaultShader, sizeof(defaultShader), "%s", v.c_str());
    }
    else if (Is("scale"))
    {
        scale = float(std::atof(v.c_str()));
    }
    else
    {
        OutputPrintf(OUT_BOTH, "SkeletalModelResource: Invalid syntax '%s'.\n", v.c_str());
    }
    return true;
}

int CSkeletalModelResource::LoadCal3D(cal3dcheck::Kind kind, const std::string& fullName,
                                      const std::string& shown)
{
    // As Cal3D's own loads: the skeleton comes first.
    CalCoreSkeleton* skeleton = coreModel->getCoreSkeleton();
    if (kind != cal3dcheck::Kind::Skeleton && !skeleton)
        return -1;
    CStoreBuffer bytes;
    if (!ReadWhole(fullName, &bytes))
        return -1;
    const std::string damage =
        cal3dcheck::Check(kind, bytes.GetData(), size_t(bytes.GetLength()), BoneCount(coreModel));
    if (!damage.empty())
    {
        OutputPrintf(OUT_BOTH, "SkeletalModelResource: '%s' is damaged: %s.\n", shown.c_str(),
                     damage.c_str());
        return -1;
    }
    cal3dcheck::Cal3DBufferSource source(bytes.GetData(), size_t(bytes.GetLength()));
    try
    {
        switch (kind)
        {
        case cal3dcheck::Kind::Skeleton:
        {
            CalCoreSkeletonPtr loaded = CalLoader::loadCoreSkeleton(source);
            if (!loaded)
                return -1;
            coreModel->setCoreSkeleton(loaded.get());
            return 0;
        }
        case cal3dcheck::Kind::Animation:
        {
            CalCoreAnimationPtr loaded = CalLoader::loadCoreAnimation(source, skeleton);
            return loaded ? coreModel->addCoreAnimation(loaded.get()) : -1;
        }
        case cal3dcheck::Kind::Mesh:
        {
            CalCoreMeshPtr loaded = CalLoader::loadCoreMesh(source);
            return loaded ? coreModel->addCoreMesh(loaded.get()) : -1;
        }
        case cal3dcheck::Kind::Material:
        {
            CalCoreMaterialPtr loaded = CalLoader::loadCoreMaterial(source);
            return loaded ? coreModel->addCoreMaterial(loaded.get()) : -1;
        }
        }
    }
    catch (const std::exception& e)
    {
        OutputPrintf(OUT_BOTH, "SkeletalModelResource: '%s' is damaged: %s.\n", shown.c_str(),
                     e.what());
    }
    return -1;
}

bool CSkeletalModelResource::LoadMeshProperties(const std::string& fullName, int meshId)
{
    auto* properties = new (std::nothrow) CModelMeshProperties;
    if (!properties)
        return false;
    CalCoreMesh* mesh = coreModel->getCoreMesh(meshId);
    std::string cmp = FilePart(WithExtension(fullName, ".cmp"));
    if (!mesh || !properties->InitSubMeshes(mesh->getCoreSubmeshCount()) ||
        !properties->SetFileName(cmp.c_str()) || !meshProperties.Push(properties))
    {
        delete properties;
        OutputPrintf(OUT_BOTH, "SkeletalModelResource: Failed to load mesh '%s'.\n",
                     FilePart(fullName).c_str());
        return false;
    }
    std::string file = FolderPart(fullName) + cmp;
    propertyFiles.push_back(file);
    // A missing or short .cmp keeps the defaults, silently.
    CStoreBuffer buffer;
    if (ReadWhole(file, &buffer))
        properties->Read(&buffer);
    return true;
}

bool CSkeletalModelResource::LoadMaterial(const std::string& fullName, const std::string& shown)
{
    int id = LoadCal3D(cal3dcheck::Kind::Material, fullName, shown);
    if (id == -1)
        return false;
    coreModel->createCoreMaterialThread(id);
    coreModel->setCoreMaterialId(id, 0, id);
    CMaterial* material = new (std::nothrow) CMaterial;
    if (!material)
        return false;
    const std::string matFile = WithExtension(fullName, ".mat");
    if (!material->LoadFile(matFile.c_str()))
    {
        std::string stem = WithExtension(FilePart(fullName), "");
        if (stem.size() >= sizeof(material->name))
            stem.resize(sizeof(material->name) - 1);
        material->Release();
        material->SetName(stem.c_str());
        const bool shader = defaultShader[0] && material->SetShader(defaultShader);
        CalCoreMaterial* core = coreModel->getCoreMaterial(id);
        if (core && core->getMapCount() > 0)
        {
            std::string map = FilePart(core->getMapFilename(0));
            if (shader)
                material->SetLayerTextureByDesc(map.c_str(), "Base Texture");
            else
                material->SetTextureLayer(0, TK_Texture2D, map.c_str(), "Base Texture", 0, 0, 0);
        }
        else
            material->SetTextureLayer(0, TK_Texture2D, "", "Base Texture", 0, 0, 0);
        if (!shader)
            material->EnableTextureLayer(0, true);
    }
    if (!materials.Push(material))
    {
        material->Release();
        delete material;
        return false;
    }
    materialFiles.push_back(matFile);
    return true;
}

bool CSkeletalModelResource::CreateHardwareModel()
{
    if (!coreModel->getCoreSkeleton())
    {
        OutputPrintf(OUT_BOTH,
                     "SkeletalModelResource: '%s' has no skeleton for its hardware model.\n", path);
        return false;
    }
    int64_t faces = 0, vertices = 0;
    for (int m = 0; m < coreModel->getCoreMeshCount(); ++m)
    {
        CalCoreMesh* mesh = coreModel->getCoreMesh(m);
        for (int s = 0; s < mesh->getCoreSubmeshCount(); ++s)
        {
            CalCoreSubmesh* sub = mesh->getCoreSubmesh(s);
            if (!sub->enableTangents(0, true))
                return false;
            faces += sub->getFaceCount();
            vertices += sub->getVertexCount();
            // Cal3D's hardware build marks the vertices of a sub-mesh in a table of its
            // own of this size and writes past it for larger sub-meshes.
            if (sub->getVertexCount() > MAX_SUBMESH_VERTICES)
            {
                OutputPrintf(OUT_BOTH,
                             "SkeletalModelResource: '%s' has a sub-mesh of %d vertices; the "
                             "hardware model takes %d.\n",
                             path, sub->getVertexCount(), MAX_SUBMESH_VERTICES);
                return false;
            }
        }
    }
    // The hardware model holds every vertex at least once.
    if (vertices > MAX_HARDWARE_VERTICES)
    {
        OutputPrintf(OUT_BOTH,
                     "SkeletalModelResource: '%s' needs %lld vertices; 16-bit indices reach %d.\n",
                     path, static_cast<long long>(vertices), MAX_HARDWARE_VERTICES);
        return false;
    }
    // The hardware model gives each hardware mesh its own copy of a vertex, so a model
    // needs at most three vertices a face.
    const int64_t capacity = int64_t(faces) * 3;
    if (capacity > int64_t(MAX_HARDWARE_VERTICES) * 3 || faces == 0)
    {
        OutputPrintf(OUT_BOTH, "SkeletalModelResource: '%s' has %s faces for its hardware model.\n",
                     path, faces == 0 ? "no" : "too many");
        return false;
    }
    hardwareModel = new (std::nothrow) CalHardwareModel(coreModel);
    if (!hardwareModel)
        return false;
    std::vector<float> positions(size_t(capacity) * 3), normals(size_t(capacity) * 3),
        weights(size_t(capacity) * 4), matrices(size_t(capacity) * 4), coords(size_t(capacity) * 2),
        tangents(size_t(capacity) * 4);
    std::vector<CalIndex> indices(static_cast<size_t>(capacity));
    hardwareModel->setVertexBuffer(reinterpret_cast<char*>(positions.data()), 12);
    hardwareModel->setNormalBuffer(reinterpret_cast<char*>(normals.data()), 12);
    hardwareModel->setWeightBuffer(reinterpret_cast<char*>(weights.data()), 16);
    hardwareModel->setMatrixIndexBuffer(reinterpret_cast<char*>(matrices.data()), 16);
    hardwareModel->setTextureCoordNum(1);
    hardwareModel->setTextureCoordBuffer(0, reinterpret_cast<char*>(coords.data()), 8);
    // Room for the tangent's cross factor, which Cal3D writes behind it.
    hardwareModel->setTangentSpaceBuffer(0, reinterpret_cast<char*>(tangents.data()), 16);
    hardwareModel->setIndexBuffer(indices.data());
    if (!hardwareModel->load(0, 0, MAX_BONES_PER_MESH))
        return false;
    const int vertexCount = hardwareModel->getTotalVertexCount();
    const int indexCount = hardwareModel->getTotalFaceCount() * 3;
    if (vertexCount > MAX_HARDWARE_VERTICES)
    {
        OutputPrintf(OUT_BOTH,
                     "SkeletalModelResource: '%s' needs %d vertices; 16-bit indices reach %d.\n",
                     path, vertexCount, MAX_HARDWARE_VERTICES);
        return false;
    }
    if (vertexCount <= 0 || indexCount <= 0 || vertexCount > capacity || indexCount > capacity ||
        !g_RenderDevice)
        return false;
    vertexBuffer = g_RenderDevice->CreateVertexBuffer(VP_STATIC, VF_GPU_SKINNED, vertexCount);
    indexBuffer = g_RenderDevice->CreateIndexBuffer(IK_TRIANGLES, indexCount);
    if (!vertexBuffer || !indexBuffer)
        return false;
    if (!vertexBuffer->Lock(LOCK_WRITE))
        return false;
    bounds.min = vector3(CBBox::RESET_EXTENT, CBBox::RESET_EXTENT, CBBox::RESET_EXTENT);
    bounds.max = vector3(-CBBox::RESET_EXTENT, -CBBox::RESET_EXTENT, -CBBox::RESET_EXTENT);
    for (int v = 0; v < vertexCount; ++v)
    {
        const float* p = &positions[size_t(v) * 3];
        vertexBuffer->SetPosition(v, vector3(p[0], p[1], p[2]));
        vertexBuffer->SetWeights(v, vector4(&weights[size_t(v) * 4]));
        vertexBuffer->SetNormal(v, vector3(&normals[size_t(v) * 3]));
        vertexBuffer->SetTangent(v, vector3(&tangents[size_t(v) * 4]));
        vertexBuffer->SetTexCoord(v, 0,
                                  vector2(coords[size_t(v) * 2], 1.0f - coords[size_t(v) * 2 + 1]));
        vertexBuffer->SetMatrixIndices(v, vector4(&matrices[size_t(v) * 4]));
        // Engine space: turned by -pi/2 about X.
        const vector3 e(p[0], p[2], -p[1]);
        bounds.min = vector3(std::min(bounds.min.x, e.x), std::min(bounds.min.y, e.y),
                             std::min(bounds.min.z, e.z));
        bounds.max = vector3(std::max(bounds.max.x, e.x), std::max(bounds.max.y, e.y),
                             std::max(bounds.max.z, e.z));
    }
    vertexBuffer->Unlock();
    for (int h = 0; h < hardwareModel->getHardwareMeshCount(); ++h)
    {
        hardwareModel->selectHardwareMesh(size_t(h));
        const int start = hardwareModel->getStartIndex();
        const int base = hardwareModel->getBaseVertexIndex();
        const int count = hardwareModel->getFaceCount() * 3;
        for (int i = start; i < start + count && i < indexCount; ++i)
            indices[size_t(i)] += base;
    }
    if (!indexBuffer->Lock(LOCK_WRITE))
        return false;
    uint16_t* out = indexBuffer->GetData();
    for (int i = 0; i < indexCount; ++i)
    {
        if (indices[size_t(i)] < 0 || indices[size_t(i)] >= vertexCount)
        {
            indexBuffer->Unlock();
            return false;
        }
        out[i] = uint16_t(indices[size_t(i)]);
    }
    indexBuffer->Unlock();
    skinning = new (std::nothrow) CSkinnedHardwareModel(hardwareModel);
    return skinning != nullptr;
}

CSkinningSource* CSkeletalModelResource::GetSkinningSource() const
{
    return skinning;
}

bool CSkeletalModelResource::CreateShadowVolumes(CMesh* const* meshes, int count)
{
    if (!meshes || count <= 0)
        return false;
    if (shadowVolumes.GetCount() == 0)
    {
        for (int i = 0; i < count; ++i)
        {
            auto* volume = new (std::nothrow) CShadowVolumeSkinnedCPU;
            if (!volume)
                return false;
            volume->IsValid();
            if (!volume->Build(vertexBuffer, indexBuffer, meshes[i]) || !shadowVolumes.Push(volume))
            {
                ConsolePrintf("Failed to create shadow volume for mesh\n");
                volume->Release();
                delete volume;
                return false;
            }
        }
    }
    for (int i = 0; i < count && i < shadowVolumes.GetCount(); ++i)
        meshes[i]->shadowVolume = shadowVolumes[i];
    return true;
}

bool CSkeletalModelResource::Save(const char*)
{
    for (int i = 0; i < materials.GetCount(); ++i)
        if (!materials[i]->SaveFile(materialFiles[size_t(i)].c_str()))
            return false;
    for (int i = 0; i < meshProperties.GetCount(); ++i)
    {
        CStoreBuffer buffer;
        if (!meshProperties[i]->Write(&buffer) || !WriteWhole(propertyFiles[size_t(i)], buffer))
        {
            OutputPrintf(OUT_BOTH, "Couldn't write mesh properties: %s\n",
                         propertyFiles[size_t(i)].c_str());
            return false;
        }
    }
    return true;
}

double CSkeletalModelResource::GetAnimationDuration(int id) const
{
    if (!coreModel || id < 0 || id >= coreModel->getCoreAnimationCount())
        return 0.0;
    CalCoreAnimation* animation = coreModel->getCoreAnimation(id);
    return animation ? double(animation->getDuration()) : 0.0;
}

int CSkeletalModelResource::GetBoneId(const char* boneName) const
{
    if (!coreModel || !boneName || !coreModel->getCoreSkeleton())
        return -1;
    return coreModel->getCoreSkeleton()->getCoreBoneId(boneName);
}

int CSkeletalModelResource::GetMemorySize()
{
    int bytes = 0;
    if (vertexBuffer)
        bytes += vertexBuffer->GetVertexCount() * vertexBuffer->GetByteStride();
    if (indexBuffer)
        bytes += indexBuffer->GetIndexCount() * 2;
    for (int i = 0; i < shadowVolumes.GetCount(); ++i)
        bytes += shadowVolumes[i]->GetMemorySize();
    return bytes;
}
