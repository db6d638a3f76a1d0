// CShadowVolumeSkinnedCPU: the shadow volume of a GPU-skinned model mesh. Its vertex
// records come from the skeletal library's hardware model (through CSkinningSource,
// which the model code implements; gfx names no skeletal library type), and the
// processor skins their positions once for each new frame, or again within a frame
// when the volume is marked dirty, with the bones of the skeleton the shadow pass sets.
#pragma once

#include "gfx/ShadowVolume.h"

class CalSkeleton;

// What the volume reads of a hardware model: its hardware meshes (vertices from a base
// vertex, faces from a start index, both in the model's shared buffers) and, for the
// selected hardware mesh, the bone-space transform of one of its bones.
class CSkinningSource
{
public:
    virtual int GetHardwareMeshCount() = 0;
    virtual bool SelectHardwareMesh(int i) = 0;
    virtual int GetBaseVertexIndex() = 0;
    virtual int GetVertexCount() = 0;
    virtual int GetStartIndex() = 0;
    virtual int GetFaceCount() = 0;
    // Bones of the selected hardware mesh.
    virtual int GetBoneCount() = 0;
    // rotation: row-major 3x3 (out.x = r[0]·x + r[1]·y + r[2]·z); bone is the selected
    // hardware mesh's own bone number, as the vertices' matrix indices give it.
    virtual void GetBoneTransform(int bone, CalSkeleton* skeleton, float rotation[9],
                                  float translation[3]) = 0;

protected:
    ~CSkinningSource() = default;
};

class CShadowVolumeSkinnedCPU : public CShadowVolumeCPU
{
public:
    // Influences lighter than this are skipped (the sum is not renormalised).
    static constexpr float MIN_WEIGHT = 0.01f;

    CShadowVolumeSkinnedCPU() = default;
    ~CShadowVolumeSkinnedCPU() override;

    // False unless the mesh is skinned and its owner has a hardware model.
    bool Build(CVertexBuffer* vertices, CIndexBuffer* indices, CMesh* mesh) override;
    void Update(int32_t frame, float frameTime) override;
    // Skins every vertex record, recomputes the face normals, clears the skeleton.
    void UpdateGeometry() override;

    void SetSkeleton(CalSkeleton* s) { skeleton = s; }
    CalSkeleton* GetSkeleton() const { return skeleton; }
    void SetDirty() { dirty = 1; }
    bool IsDirty() const { return dirty != 0; }
    const vector3& GetVertexPosition(int i) const { return vertices[i].position; }
    int GetVertexCount() const { return vertices.GetCount(); }

private:
    CSkinningSource* source = nullptr;
    CalSkeleton* skeleton = nullptr;
    uint8_t dirty = 1;
};
