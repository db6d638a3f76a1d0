// Static models (props, buildings: anything drawn without animation) in the engine's
// .smdl files, and the resource kind of keyframe models, which reads no data of its own.
//
// .smdl file (little-endian):
//   0   'S' 'M' 'D' 'L'
//   4   u32   version, 1
//   8   i32   mesh count n, then n model mesh records (misc/ModelResource.h)
//       i32   material count m, then m material records (gfx/Material.h)
// Sub-mesh material indices are positions in the file's own material list.
#pragma once

#include "misc/ModelResource.h"

class CStoreBuffer;

class CStaticModelResource : public CModelResource
{
public:
    CStaticModelResource() = default;
    ~CStaticModelResource() override;

    bool Load() override;
    void Unload() override;
    // Writes to fileName, or to the resource's own path when null.
    bool Save(const char* fileName) override;
    int GetMemorySize() override;
    int GetMeshCount() const override { return meshes.GetCount(); }
    CMDLMesh* GetMesh(int index) const override
    {
        return index >= 0 && index < meshes.GetCount() ? meshes[index] : nullptr;
    }
    bool CreateBuffers();
    // Builds the model from the scene `3dfilesdir` + name without extension + ".vxm".
    bool ImportVXM();

    // The load without the buffers: the file at the path, or bytes already read.
    bool ReadFile();
    bool ReadFrom(CStoreBuffer* buffer);

    dynarray<CMDLMesh*> meshes{1.0f};

private:
    void ClearMeshes();
};

class CKeyframeModelResource : public CModelResource
{
public:
    CKeyframeModelResource() = default;
    ~CKeyframeModelResource() override;

    // Reads no file: loads from any non-empty path.
    bool Load() override;
    void Unload() override;
    bool Save(const char*) override { return true; }
    int GetMemorySize() override { return 0; }
    int GetMeshCount() const override { return meshes.GetCount(); }
    CMDLMesh* GetMesh(int index) const override
    {
        return index >= 0 && index < meshes.GetCount() ? meshes[index] : nullptr;
    }
    // Opens the .3ds file of the same name in `3dfilesdir`.
    bool Import3DS();

    dynarray<CMDLMesh*> meshes{1.0f};
};

// The collision mesh file of a static model: every mesh's positions and its indices
// moved past the vertices of the meshes before it.
bool WriteCollisionMeshFile(const char* path, CStaticModelResource* model);
