// Meshes: the drawable geometry of one world object or one piece of a model. A CMesh
// holds a vertex buffer and an index buffer shared by its sub-meshes; each CSubMesh
// carries one material and its own index buffer into the mesh's vertices (the mesh's
// index buffer is the sub-meshes' buffers one after another). Around that geometry the
// mesh keeps what the frame renderer needs: its shadow mode and stencil shadow volume,
// an unwelded light-mapped copy of its buffers, a planar-reflection texture, two small
// per-frame light lists, occlusion records and the editor's selection handles.
//
// Ownership: the owner (a world object or a model) creates, fills (Load, a model
// resource, the editor), clears and deletes its meshes. A mesh owns its sub-meshes, its
// buffers (not when it shares buffers, as a GPU-skinned mesh does with its model's),
// its volume, its coordinates and its reflection texture reference; sub-meshes own
// their index buffers unless they share them. Buffers, records and the volume's
// buffers come from the render device (g_RenderDevice), which must exist while a mesh
// holds any. Main thread only.
//
// Mesh record, little-endian (integers and floats 4 bytes, flags 1 byte):
//   int32   shadow mode (0 none, 1 stencil volume, 2 shadow map)
//   byte    transparent;  float transparency;  byte alpha test
//   byte    reflections;  byte reflect at final stage;  4 floats reflection colour
//   6 floats bounds: min x, y, z, max x, y, z
//   int32   light-mapped flag
//   int32   vertex usage kind (0 to 2), vertex format (stream bits 1 to 18), count
//   bytes   count x byte stride of interleaved vertices
//   int32   index kind (0 to 6), index count;  index count x uint16 (each < count)
//   int32   light-map coordinate count n (0 or the index count);  2n floats u, v
//   int32   sub-mesh count, then each sub-mesh record:
//             byte unlit, byte full-bright, int32 physics type, the material record,
//             int32 index kind, int32 index count, index count x uint16
// Every count is checked against the bytes left and every index against the vertex
// count before use; a bad record fails Load with a message and leaves the mesh empty.
#pragma once

#include "gfx/Material.h"
#include "gfx/MeshHooks.h"
#include "gfx/TexturePacker.h"
#include "shared/bbox.h"
#include "shared/dynarray.h"

#include <cstdint>

class CIndexBuffer;
class CMesh;
class CShadowVolume;
class CStoreBuffer;
class CTexture;
class CVertexBuffer;
struct OcclusionQuery;

enum MeshShadowMode
{
    SHADOW_NONE = 0,
    SHADOW_VOLUME = 1,
    SHADOW_MAP = 2,
    SHADOW_MODE_COUNT
};
extern const char* const g_ShadowModeNames[SHADOW_MODE_COUNT];

constexpr int PHYSICS_TYPE_COUNT = 13;
extern const char* const g_PhysicsTypeNames[PHYSICS_TYPE_COUNT];

// One entry of a per-frame light list: the light, its record of this mesh, and how
// strongly it reaches the mesh (1.0 or more counts as full).
struct MeshLightEntry
{
    CMeshLight* light = nullptr;
    MeshLightRecord* record = nullptr;
    float influence = 0.0f;
};

struct MeshLightList
{
    static constexpr int MAX_ENTRIES = 8;
    MeshLightEntry entries[MAX_ENTRIES];
    uint16_t count = 0;
    int32_t frame = 0;

    // False when the list is full.
    bool Add(CMeshLight* light, float influence, MeshLightRecord* record);
    // The entry of least influence below 1.0 (the first on ties), -1 when none is.
    int FindWeakest() const;
    void Clear()
    {
        count = 0;
        frame = 0;
    }
};

class CSubMesh
{
public:
    CSubMesh();
    virtual ~CSubMesh();
    CSubMesh(const CSubMesh&) = delete;
    CSubMesh& operator=(const CSubMesh&) = delete;

    virtual bool Load(CStoreBuffer* buffer);
    virtual bool Save(CStoreBuffer* buffer);
    virtual void Release();
    virtual void ResetTime(float time);
    virtual bool ReloadShader();
    virtual void UpdateLightmapping();
    virtual void GenerateLODs(int levels, float reduction);
    virtual void ReleaseLODs();
    virtual bool CreateLightmapIndexBuffer(int first);
    virtual void ReleaseLightmapIndexBuffer();
    virtual void UseLightmapIndexBuffer();
    virtual void SetLightMapTexture(CTexture* texture);
    virtual void ClearLightMapTexture();
    virtual CIndexBuffer* GetLODIndexBuffer(int level);
    // The parent mesh's active vertex buffer.
    virtual CVertexBuffer* GetVertexBuffer();

    void CreateEditorHandle();
    int GetEditorId() const;
    // Makes a filled triangle list the own and active index buffer (the old one goes).
    bool SetIndices(const uint16_t* indices, int count);

    CMesh* parent = nullptr;
    CMaterial material;
    CIndexBuffer* activeIndexBuffer = nullptr;
    CIndexBuffer* indexBuffer = nullptr;
    CIndexBuffer* lightmapIndexBuffer = nullptr;
    dynarray<CIndexBuffer*> lodIndexBuffers{1.0f};
    int32_t physicsType = 0;
    uint8_t unlit = 0;
    uint8_t fullBright = 0;
    uint8_t sharesBuffers = 0;
    SelHandle* selHandle = nullptr;
    OcclusionQuery* occlusionQuery = nullptr;
};

class CModelSubMesh : public CSubMesh
{
public:
    ~CModelSubMesh() override;
    void Release() override;

    // Set by its owner; released with the sub-mesh.
    CVertexBuffer* vertexBuffer = nullptr;
};

class CHWSkinnedSubMesh : public CSubMesh
{
public:
    ~CHWSkinnedSubMesh() override;
    // Always the parent mesh's active index buffer.
    CIndexBuffer* GetLODIndexBuffer(int level) override;

    // The pieces of the skeletal library's hardware model this sub-mesh draws.
    dynarray<int32_t> hardwareMeshes{1.0f};
};

class CMesh
{
public:
    CMesh();
    virtual ~CMesh();
    CMesh(const CMesh&) = delete;
    CMesh& operator=(const CMesh&) = delete;

    virtual bool Load(CStoreBuffer* buffer);
    virtual bool Save(CStoreBuffer* buffer);
    virtual void Clear();
    virtual void ResetTime(float time);
    virtual bool CreateLightmapBuffers();
    virtual void ReleaseLightmapBuffers();
    virtual void UpdateLightmapCoords();
    virtual void UseLightmapBuffers();
    virtual void ReloadShaders();
    virtual void UpdateLightmapping();
    virtual void SetLightMapTexture(CTexture* texture);
    virtual void ClearLightMapTexture();
    virtual void GenerateLODs(int levels, float reduction, bool keep);
    virtual void ReleaseLODs();
    virtual CSubMesh* CreateSubMesh();

    // The editor's handle calls; until they are set no mesh gets a handle.
    static void SetEditorHooks(const MeshEditorHooks& hooks);
    static const MeshEditorHooks& GetEditorHooks();

    void SetShadowMode(int mode);
    bool CreateShadowVolume();
    void SetTransparency(float value);
    void SetAlphaTest(bool flag) { alphaTest = flag ? 1 : 0; }
    void SetReflection(bool flag);
    bool CreateReflectionTexture();
    void SetReflBaseColor(float r, float g, float b, float a);
    const float* GetReflectionBaseColor() const { return reflBaseColor; }

    vector3 GetWorldPosition() const;
    void GetWorldMatrix(matrix4& out) const;
    quaternion GetWorldRotation() const;
    // The bounds moved by the owner's world position.
    void GetWorldBBox(CBBox& out) const;

    void CreateEditorHandle();
    int GetEditorId() const;

    CIndexBuffer* GetLODIndexBuffer(int level);

    // Per-frame light lists (at most eight entries each).
    bool AddLight(CMeshLight* light, float influence, MeshLightRecord* record);
    bool AddShadowLight(CMeshLight* light, float influence, MeshLightRecord* record);
    int FindWeakestLight() const { return lightList.FindWeakest(); }
    int FindWeakestShadowLight() const { return shadowLightList.FindWeakest(); }
    void ReplaceLight(int i, CMeshLight* light, float influence, MeshLightRecord* record);
    void ReplaceShadowLight(int i, CMeshLight* light, float influence, MeshLightRecord* record);

    // The lights that light the mesh statically; the lights add and remove themselves.
    bool AddStaticLight(CMeshLight* light) { return staticLights.Push(light); }
    void RemoveLight(CMeshLight* light);

    // Building through the API: the own buffers become the active ones (a mesh that
    // shares buffers only points at them), and coordinates, one pair per own index,
    // replace the old ones (null drops them).
    void SetBuffers(CVertexBuffer* vertices, CIndexBuffer* indices);
    bool SetLightmapCoords(const float* uv, int count);

    int GetSubMeshCount() const { return subMeshes.GetCount(); }
    CSubMesh* GetSubMesh(int i) const { return subMeshes[i]; }

    CMeshOwner* owner = nullptr;
    dynarray<CSubMesh*> subMeshes{1.0f};
    CVertexBuffer* activeVertexBuffer = nullptr;
    CIndexBuffer* activeIndexBuffer = nullptr;
    CVertexBuffer* vertexBuffer = nullptr;
    CIndexBuffer* indexBuffer = nullptr;
    CVertexBuffer* lightmapVertexBuffer = nullptr;
    CIndexBuffer* lightmapIndexBuffer = nullptr;
    dynarray<CMeshLight*> staticLights{1.0f};
    CShadowVolume* shadowVolume = nullptr;
    SelHandle* selHandle = nullptr;
    OcclusionQuery* occlusionQuery = nullptr;
    dynarray<CIndexBuffer*> lodIndexBuffers{1.0f};
    // One (u, v) pair per index of the own index buffer, or null.
    float* lightmapCoords = nullptr;
    int32_t lightmapCoordCount = 0;
    CTexturePacker texturePacker;
    // The id of the mesh's CLightMap in its world (0: none). Saved with the record, so a
    // loaded map binds each mesh to its light map again.
    int32_t lightmapped = 0;
    int32_t shadowMode = SHADOW_MAP;
    int32_t moving = 0;
    vector3 boundsMin;
    vector3 boundsMax;
    uint8_t worldMesh = 1;
    uint8_t skinned = 0;
    uint8_t alphaTest = 0;
    uint8_t transparent = 0;
    float transparency = 1.0f;
    uint8_t reflections = 0;
    uint8_t reflectAtFinalStage = 1;
    float reflBaseColor[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    CTexture* reflectionTexture = nullptr;
    int32_t reflectionFrame = 0;
    uint8_t sharesBuffers = 0;
    int32_t lodLevels = 0;
    float lodReduction = 0.0f;
    int32_t lodKeep = 0;
    MeshLightList shadowLightList;
    MeshLightList lightList;
    int32_t fogOfWarFrame = 0;

protected:
    // Adds a sub-mesh of the mesh's kind made by CreateSubMesh.
    CSubMesh* AttachSubMesh(CSubMesh* sub);
    bool LoadRecord(CStoreBuffer* buffer);
    void ReleaseOwnBuffers();
};

class CModelMesh : public CMesh
{
public:
    CModelMesh();
    ~CModelMesh() override;
    CSubMesh* CreateSubMesh() override;
};

class CHWSkinnedMesh : public CMesh
{
public:
    CHWSkinnedMesh();
    ~CHWSkinnedMesh() override;
    CSubMesh* CreateSubMesh() override;
    void GenerateLODs(int, float, bool) override {}

    // The mesh's range in the model's shared buffers.
    int32_t firstIndex = 0;
    int32_t firstVertex = 0;
};
