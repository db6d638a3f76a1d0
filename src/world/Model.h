// CModel: a mesh object built from a model resource, which it holds one reference of.
// Static models (.smdl) share the resource's buffers and shadow volumes and copy its
// materials into their sub-meshes; keyframe models make no meshes; skeletal models
// (world/SkeletalModel.h) skin their own. The render queue asks every model it collects
// to bring its meshes up to date (UpdateMeshes) before they are drawn.
#pragma once

#include "world/MeshObject.h"

class CModelResource;

class CModel : public CMeshObject
{
public:
    CModel() = default;
    ~CModel() override = default;

    void Reset() override;
    void Update(int frame, float dt) override;
    // The base properties only: models offer none of the display properties.
    void GetProperties(CObjectProperties* list) override;
    // A model mesh, with owner and editor handle, without an occlusion-query record.
    CMesh* CreateMesh() override;

    virtual bool CreateFromResource(CModelResource* resource) = 0;
    virtual void UpdateMeshes() {}
    virtual void UpdateMaterials() {}
    virtual void StoreMeshSettings() {}

    CModelResource* GetModelResource() const { return modelResource; }

    CModelResource* modelResource = nullptr;
    float lastMeshUpdateTime = 0.0f;
    // The renderer leaves a model out of dynamic shadows while this is off.
    uint8_t shadowsEnabled = 1;
    // Set when the model was made while the scripts load player resources.
    uint8_t playerResource = 0;

protected:
    // Gives the resource reference back (through the resource manager).
    void ReleaseResource();
};

class CStaticModel : public CModel
{
public:
    CStaticModel() { type = WorldObj_StaticModel; }

    // The resource must be a static model resource; false (the creator deletes the
    // model) when a mesh, a sub-mesh or a material copy cannot be made.
    bool CreateFromResource(CModelResource* resource) override;
    void UpdateMaterials() override;
    void StoreMeshSettings() override;
};

class CKeyframeModel : public CModel
{
public:
    CKeyframeModel() { type = WorldObj_KeyframeModel; }

    // Keyframe models are drawn from nothing yet: success without meshes.
    bool CreateFromResource(CModelResource* resource) override;
};
