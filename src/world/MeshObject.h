// CMeshObject: the drawn world objects made of GPU meshes. The object owns its meshes
// (made by CreateMesh, deleted on Reset and destruction), is each mesh's owner (the
// renderer asks it for the mesh's world position, matrix and rotation) and passes the
// material operations to every material of every sub-mesh.
//
// CStaticMesh: the level geometry the editor builds and the static meshes lump stores.
// Its record after the display record: int32 mesh count, the mesh records, the sector
// name (zero-terminated, at most 47 characters), then CollideWithCamera,
// CollideWithEntities and Render (one byte each). Models written with CMeshObject::Save
// carry the mesh count and the mesh records only.
#pragma once

#include "gfx/MeshHooks.h"
#include "shared/dynarray.h"
#include "world/RenderableObject.h"

class CMesh;

class CMeshObject : public CRenderableObject, public CMeshOwner
{
public:
    CMeshObject() = default;
    ~CMeshObject() override;

    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void Reset() override;
    void ResetTime(bool forgetNodes) override;
    // The segment parameter of the nearest front-side hit on any mesh's triangles.
    float IntersectRay(const CSegment& segment) override;

    bool SetMatFinalRenderTechnique(const char* technique) override;
    void SetMatTransIpolTime(float t) override;
    void SetMatTransIpolPaused(bool paused) override;
    void SetMatTransIpolValue(float v) override;
    void SetMatTransIpolEnabled(bool enabled) override;
    void SetMatFinalRenderOnly(bool only) override;
    void SetMatShaderConstIpolTime(const char* name, float t) override;

    virtual void LightingDetailChanged();
    virtual void LightmappingChanged();
    virtual void GenerateLODs(int levels, float reduction, bool keep);
    virtual void ReleaseLODs();
    // A new mesh appended to the object's meshes; null when it cannot be made.
    virtual CMesh* CreateMesh();

    // The triangles of the meshes that have an index buffer.
    int CountPolys() const;
    int GetMeshCount() const { return meshes.GetCount(); }
    CMesh* GetMesh(int i) const { return meshes[i]; }

    // CMeshOwner: the world transform as the renderer draws the meshes with it.
    using CWorldObject::GetWorldMatrix;
    using CWorldObject::GetWorldPosition;
    vector3 GetWorldPosition() const override;
    void GetWorldMatrix(matrix4& out) const override;
    quaternion GetWorldRotation() const override;

    dynarray<CMesh*> meshes{1.0f};
    // Copied into every mesh the object makes: the mesh builds a shadow volume the
    // processor recomputes instead of a static one.
    uint8_t cpuShadowVolume = 0;

protected:
    // Appends a made mesh with the object as its owner (deleted when it cannot be held).
    CMesh* AdoptMesh(CMesh* mesh);
    // Resets and deletes every mesh and frees the array.
    void DeleteMeshes();
    // The mesh count and the mesh records; the count is checked against the bytes left.
    bool LoadMeshes(CStoreBuffer* buffer);
    bool SaveMeshes(CStoreBuffer* buffer);
    // The nearest hit on one mesh's triangles, or -1 (the world matrix is given).
    virtual float IntersectMesh(CMesh* mesh, const matrix4& world, const CSegment& segment);
};

class CStaticMesh : public CMeshObject
{
public:
    static constexpr int SECTOR_NAME_SIZE = 48;

    CStaticMesh();

    bool Load(CStoreBuffer* buffer) override;
    bool Save(CStoreBuffer* buffer) override;
    void GetProperties(CObjectProperties* list) override;
    void SetProperties(CObjectProperties* list, bool all) override;

    // At most 47 characters; null is ignored.
    void SetSectorName(const char* text);
    const char* GetSectorName() const { return sectorName; }

    char sectorName[SECTOR_NAME_SIZE] = {};
    uint8_t collideWithCamera = 0;
    uint8_t collideWithEntities = 1;
    // The render queue, the lit passes and the shadow maps skip the mesh while off.
    uint8_t render = 1;
};

// Removes the five display properties the mesh kinds do not offer.
void RemoveDisplayProperties(CObjectProperties* list);
