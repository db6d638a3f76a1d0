#include "Cal3DFiles.h"

#include <cal3d/cal3d.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>

namespace cal3dfiles
{
bool WriteSkeleton(const std::string& path)
{
    CalCoreSkeletonPtr skeleton = new CalCoreSkeleton;
    auto* root = new CalCoreBone("root");
    root->setParentId(-1);
    root->setTranslation(CalVector(0, 0, 0));
    root->setRotation(CalQuaternion(0, 0, 0, 1));
    root->setTranslationBoneSpace(CalVector(0, 0, 0));
    root->setRotationBoneSpace(CalQuaternion(0, 0, 0, 1));
    root->setCoreSkeleton(skeleton.get());
    const int rootId = skeleton->addCoreBone(root);
    skeleton->mapCoreBoneName(rootId, "root");
    auto* arm = new CalCoreBone("arm");
    arm->setParentId(rootId);
    arm->setTranslation(CalVector(0, 1, 0));
    arm->setRotation(CalQuaternion(0, 0, 0, 1));
    arm->setTranslationBoneSpace(CalVector(0, -1, 0));
    arm->setRotationBoneSpace(CalQuaternion(0, 0, 0, 1));
    arm->setCoreSkeleton(skeleton.get());
    const int armId = skeleton->addCoreBone(arm);
    skeleton->mapCoreBoneName(armId, "arm");
    root->addChildId(armId);
    skeleton->calculateState();
    return CalSaver::saveCoreSkeleton(path, skeleton.get());
}

bool WriteMesh(const std::string& path, int quads, int subMeshes)
{
    CalCoreMeshPtr mesh = new CalCoreMesh;
    for (int s = 0; s < subMeshes; ++s)
    {
        auto* sub = new CalCoreSubmesh;
        const int vertices = 4 * quads;
        sub->reserve(vertices, 1, 2 * quads, 0);
        sub->setLodCount(1);
        sub->setCoreMaterialThreadId(0);
        for (int q = 0; q < quads; ++q)
        {
            const float x = float(q) * 2.0f;
            const float px[4] = {x, x + 1, x + 1, x};
            const float py[4] = {0, 0, 2, 2};
            for (int k = 0; k < 4; ++k)
            {
                CalCoreSubmesh::Vertex v;
                v.position = CalVector(px[k], py[k], 0.5f * float(s));
                v.normal = CalVector(0, 0, 1);
                v.collapseId = -1;
                v.faceCollapseCount = 0;
                CalCoreSubmesh::Influence influence;
                influence.boneId = k < 2 ? 0 : 1;
                influence.weight = 1.0f;
                // Corner 1 blends both bones.
                if (k == 1)
                {
                    influence.weight = 0.4f;
                    v.vectorInfluence.push_back(influence);
                    influence.boneId = 1;
                    influence.weight = 0.6f;
                }
                v.vectorInfluence.push_back(influence);
                sub->setVertex(4 * q + k, v);
                CalCoreSubmesh::TextureCoordinate t{px[k] - x, py[k] / 2};
                sub->setTextureCoordinate(4 * q + k, 0, t);
            }
            CalCoreSubmesh::Face a{{4 * q, 4 * q + 1, 4 * q + 2}};
            CalCoreSubmesh::Face b{{4 * q, 4 * q + 2, 4 * q + 3}};
            sub->setFace(2 * q, a);
            sub->setFace(2 * q + 1, b);
        }
        mesh->addCoreSubmesh(sub);
    }
    return CalSaver::saveCoreMesh(path, mesh.get());
}

bool WriteMaterial(const std::string& path, const char* map)
{
    CalCoreMaterialPtr material = new CalCoreMaterial;
    material->reserve(map ? 1 : 0);
    if (map)
    {
        CalCoreMaterial::Map m;
        m.strFilename = map;
        m.userData = nullptr;
        material->setMap(0, m);
    }
    return CalSaver::saveCoreMaterial(path, material.get());
}

bool WriteAnimation(const std::string& path, float duration)
{
    CalCoreAnimationPtr animation = new CalCoreAnimation;
    animation->setDuration(duration);
    auto* track = new CalCoreTrack;
    track->create();
    track->setCoreBoneId(0);
    auto* key = new CalCoreKeyframe;
    key->create();
    key->setTime(0.0f);
    key->setTranslation(CalVector(0, 0, 0));
    key->setRotation(CalQuaternion(0, 0, 0, 1));
    track->addCoreKeyframe(key);
    animation->addCoreTrack(track);
    const bool saved = CalSaver::saveCoreAnimation(path, animation.get());
    // This Cal3D leaves the tracks of an animation made in code to their maker.
    animation->getListCoreTrack().clear();
    track->destroy();
    delete track;
    return saved;
}
} // namespace cal3dfiles
