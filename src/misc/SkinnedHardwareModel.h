// The skinned shadow volume's view of a Cal3D hardware model: its hardware meshes and
// the bone-space transforms of the current skeleton.
#pragma once

#include "gfx/SkinnedShadowVolume.h"

class CalHardwareModel;

class CSkinnedHardwareModel : public CSkinningSource
{
public:
    explicit CSkinnedHardwareModel(CalHardwareModel* model) : model(model) {}
    virtual ~CSkinnedHardwareModel() = default;

    int GetHardwareMeshCount() override;
    bool SelectHardwareMesh(int i) override;
    int GetBaseVertexIndex() override;
    int GetVertexCount() override;
    int GetStartIndex() override;
    int GetFaceCount() override;
    int GetBoneCount() override;
    // Without a skeleton the bind pose: no rotation, no translation.
    void GetBoneTransform(int bone, CalSkeleton* skeleton, float rotation[9],
                          float translation[3]) override;

private:
    CalHardwareModel* model;
};
