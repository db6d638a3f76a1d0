// Model resources: the shared, loaded form of a model file that every world object
// showing the model draws from. Three kinds derive from CModelResource: skeletal models
// (a .cmdl file over Cal3D data), static models (.smdl files) and keyframe models. The
// base keeps the animation names, the materials and, for skeletal models, one property
// record per mesh (the .cmp side files).
//
// .cmp record (little-endian, packed):
//   0   i32    shadow mode (0 none, 1 stencil shadow volume, 2 shadow map)
//   4   u8     transparent
//   5   f32    transparency
//   9   u8     alpha test
//   10  i32    sub-mesh count n
//   14  2n     n × (unlit u8, full-bright u8)
//
// Model mesh record (the meshes of a .smdl file):
//   i32 vertex count v; v × (x, y, z) f32; v × (u, v) f32; i32 index count i;
//   i × u16 indices (triangles, each below v); i32 sub-mesh count k; k sub-mesh records;
//   i32 shadow mode; u8 transparent; f32 transparency; u8 alpha test; 6 f32 bounds
//   (min x, y, z, max x, y, z).
// Sub-mesh record: i32 material index (-1 for none); i32 index count c; c × u16
//   indices; u8 unlit; u8 full-bright.
#pragma once

#include "common/List.h"
#include "common/Resource.h"
#include "shared/dynarray.h"

#include <cstdint>

class CIndexBuffer;
class CMaterial;
class CShadowVolume;
class CStoreBuffer;
class CVertexBuffer;

class CModelSubMeshProperties
{
public:
    virtual ~CModelSubMeshProperties() = default;

    uint8_t unlit = 0;
    uint8_t fullBright = 0;
};

class CModelMeshProperties
{
public:
    static constexpr int FILE_NAME_SIZE = 64;

    CModelMeshProperties() = default;
    virtual ~CModelMeshProperties();
    CModelMeshProperties(const CModelMeshProperties&) = delete;
    CModelMeshProperties& operator=(const CModelMeshProperties&) = delete;

    // Replaces the sub-mesh records by n default ones; false when they cannot be made.
    bool InitSubMeshes(int n);
    void ClearSubMeshes();
    // Reading stops at the first field the buffer lacks and keeps the values read so
    // far (false); a sub-mesh count beyond the bytes left is refused before anything
    // is allocated.
    bool Read(CStoreBuffer* buffer);
    bool Write(CStoreBuffer* buffer) const;
    bool SetFileName(const char* text);

    int GetSubMeshCount() const { return subMeshes.GetCount(); }
    CModelSubMeshProperties* GetSubMesh(int i) const
    {
        return i >= 0 && i < subMeshes.GetCount() ? subMeshes[i] : nullptr;
    }

    int32_t shadowMode = 1;
    uint8_t transparent = 0;
    float transparency = 1.0f;
    uint8_t alphaTest = 0;
    char fileName[FILE_NAME_SIZE] = {};
    dynarray<CModelSubMeshProperties*> subMeshes{1.0f};
};

// The outcome of reading one record: whole, cut short by the end of the data, or
// holding a value that fails a check (the reading position is then lost).
enum ModelRecordResult
{
    RECORD_OK = 0,
    RECORD_SHORT,
    RECORD_BAD,
};

class CMDLSubMesh
{
public:
    CMDLSubMesh() = default;
    virtual ~CMDLSubMesh();
    CMDLSubMesh(const CMDLSubMesh&) = delete;
    CMDLSubMesh& operator=(const CMDLSubMesh&) = delete;

    virtual bool Load(CStoreBuffer* buffer);
    virtual bool Save(CStoreBuffer* buffer);
    virtual void Clear();

    // Every index is checked below vertexCount.
    ModelRecordResult Read(CStoreBuffer* buffer, int vertexCount);
    bool CreateIndexBuffer();

    int32_t materialIndex = -1;
    int32_t indexCount = 0;
    uint16_t* indices = nullptr;
    CIndexBuffer* indexBuffer = nullptr;
    uint8_t unlit = 0;
    uint8_t fullBright = 0;
};

class CMDLMesh
{
public:
    CMDLMesh() = default;
    virtual ~CMDLMesh();
    CMDLMesh(const CMDLMesh&) = delete;
    CMDLMesh& operator=(const CMDLMesh&) = delete;

    virtual bool Load(CStoreBuffer* buffer);
    virtual bool Save(CStoreBuffer* buffer);
    virtual void Clear();
    virtual bool CreateShadowVolume();
    virtual void ReleaseShadowVolume();
    virtual CMDLSubMesh* CreateSubMesh();

    // Load with the reason of a failure; a failed record leaves the mesh cleared.
    ModelRecordResult Read(CStoreBuffer* buffer);
    CMDLSubMesh* GetSubMesh(int i) const
    {
        return i >= 0 && i < subMeshes.GetCount() ? subMeshes[i] : nullptr;
    }
    int GetSubMeshCount() const { return subMeshes.GetCount(); }
    void SetTransparency(float value);
    bool CreateBuffers();

    dynarray<CMDLSubMesh*> subMeshes{1.0f};
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    float* positions = nullptr;
    float* texCoords = nullptr;
    uint16_t* indices = nullptr;
    CVertexBuffer* vertexBuffer = nullptr;
    CIndexBuffer* indexBuffer = nullptr;
    CShadowVolume* shadowVolume = nullptr;
    uint8_t moving = 0;
    float boundsMin[3] = {};
    float boundsMax[3] = {};
    float placement[3] = {};
    int32_t shadowMode = 1;
    uint8_t transparent = 0;
    float transparency = 1.0f;
    uint8_t alphaTest = 0;

private:
    ModelRecordResult ReadRecord(CStoreBuffer* buffer);
};

class CVXMMesh;

// The kind static models create.
class CSMDLMesh : public CMDLMesh
{
public:
    // Builds the mesh from a scene mesh's consolidated block: one vertex per corner, a
    // sub-mesh per material group. The materials and textures are the scene's lists
    // (CVXMMaterial, CVXMTexture). False, with a message, for a mesh that cannot be
    // imported; the caller then clears it.
    bool ImportVXMMesh(const CVXMMesh* object, const CList* materials, const CList* textures);
};

class CModelResource : public CResource
{
public:
    CModelResource() = default;
    ~CModelResource() override;

    // False on an empty path; otherwise unloads and is true.
    bool Load() override;
    void Unload() override;

    virtual bool Save(const char* fileName) = 0;
    virtual double GetAnimationDuration(int id) const;
    virtual const char* GetMaterialName(int index) const;
    virtual int GetNumMaterials() const { return materials.GetCount(); }
    virtual CMaterial* EditMaterial(int index);
    virtual CModelMeshProperties* GetMeshProperties(int index);
    virtual int GetMemorySize() = 0;

    const char* GetAnimationName(int index) const;
    int GetAnimationId(const char* name) const;
    virtual int GetBoneId(const char* name) const;
    virtual int GetMeshCount() const { return 0; }
    virtual CMDLMesh* GetMesh(int index) const { return nullptr; }
    int GetMeshPropertyCount() const { return meshProperties.GetCount(); }

    CList animationNames;
    dynarray<CMaterial*> materials{1.0f};
    dynarray<CModelMeshProperties*> meshProperties{1.0f};
    uint8_t movingOption = 0;
};

// The factories of the three model lists; the engine installs them when the game and
// editor kinds start their resource manager and removes them at shutdown.
class CResourceManager;
void InstallModelResourceFactories(CResourceManager* manager);
void RemoveModelResourceFactories(CResourceManager* manager);
