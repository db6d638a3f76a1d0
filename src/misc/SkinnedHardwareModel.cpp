#include "misc/SkinnedHardwareModel.h"

#include <cal3d/cal3d.h>

int CSkinnedHardwareModel::GetHardwareMeshCount()
{
    return model->getHardwareMeshCount();
}

bool CSkinnedHardwareModel::SelectHardwareMesh(int i)
{
    return i >= 0 && i < model->getHardwareMeshCount() && model->selectHardwareMesh(size_t(i));
}

int CSkinnedHardwareModel::GetBaseVertexIndex()
{
    return model->getBaseVertexIndex();
}

int CSkinnedHardwareModel::GetVertexCount()
{
    return model->getVertexCount();
}

int CSkinnedHardwareModel::GetStartIndex()
{
    return model->getStartIndex();
}

int CSkinnedHardwareModel::GetFaceCount()
{
    return model->getFaceCount();
}

int CSkinnedHardwareModel::GetBoneCount()
{
    return model->getBoneCount();
}

void CSkinnedHardwareModel::GetBoneTransform(int bone, CalSkeleton* skeleton, float r[9],
                                             float t[3])
{
    if (!skeleton || bone < 0 || bone >= model->getBoneCount())
    {
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int i = 0; i < 9; ++i)
            r[i] = identity[i];
        t[0] = t[1] = t[2] = 0.0f;
        return;
    }
    const CalMatrix m(model->getRotationBoneSpace(bone, skeleton));
    const CalVector& v = model->getTranslationBoneSpace(bone, skeleton);
    const float rows[9] = {m.dxdx, m.dxdy, m.dxdz, m.dydx, m.dydy, m.dydz, m.dzdx, m.dzdy, m.dzdz};
    for (int i = 0; i < 9; ++i)
        r[i] = rows[i];
    t[0] = v.x, t[1] = v.y, t[2] = v.z;
}
