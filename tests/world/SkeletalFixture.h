// A small skeletal model built in memory with Cal3D's classes and saved with Cal3D's own
// saver, for the skeletal model tests: two bones ("root", and "arm" one unit up), two
// animations ("walk", 1 s, moving the root along x and turning the arm a quarter about
// z; "wave", 0.5 s, moving the root only), a mesh of `quads` quads in one sub-mesh
// (corners on the root, on both bones 0.4 / 0.6, and on the arm) and one material.
#pragma once

#include <cal3d/cal3d.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>

#include <cmath>
#include <string>

namespace skeletalfixture
{
inline bool WriteSkeleton(const std::string& path)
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

inline bool WriteMesh(const std::string& path, int quads)
{
    CalCoreMeshPtr mesh = new CalCoreMesh;
    auto* sub = new CalCoreSubmesh;
    const int vertices = 4 * quads;
    sub->reserve(vertices, 1, 2 * quads, 0);
    sub->setLodCount(1);
    sub->setCoreMaterialThreadId(0);
    for (int q = 0; q < quads; ++q)
    {
        const float x = float(q % 50) * 2.0f;
        const float z = float(q / 50) * 0.1f;
        const float px[4] = {x, x + 1, x + 1, x};
        const float py[4] = {0, 0, 2, 2};
        for (int k = 0; k < 4; ++k)
        {
            CalCoreSubmesh::Vertex v;
            v.position = CalVector(px[k], py[k], z);
            v.normal = CalVector(0, 0, 1);
            v.collapseId = -1;
            v.faceCollapseCount = 0;
            CalCoreSubmesh::Influence influence;
            influence.boneId = k < 2 ? 0 : 1;
            influence.weight = 1.0f;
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
        CalCoreSubmesh::Face a{{CalIndex(4 * q), CalIndex(4 * q + 1), CalIndex(4 * q + 2)}};
        CalCoreSubmesh::Face b{{CalIndex(4 * q), CalIndex(4 * q + 2), CalIndex(4 * q + 3)}};
        sub->setFace(2 * q, a);
        sub->setFace(2 * q + 1, b);
    }
    mesh->addCoreSubmesh(sub);
    return CalSaver::saveCoreMesh(path, mesh.get());
}

inline bool WriteMaterial(const std::string& path)
{
    CalCoreMaterialPtr material = new CalCoreMaterial;
    material->reserve(1);
    CalCoreMaterial::Map m;
    m.strFilename = "skin.png";
    m.userData = nullptr;
    material->setMap(0, m);
    return CalSaver::saveCoreMaterial(path, material.get());
}

inline CalCoreTrack* Track(int bone, const CalVector& t0, const CalQuaternion& r0,
                           const CalVector& t1, const CalQuaternion& r1, float duration)
{
    auto* track = new CalCoreTrack;
    track->create();
    track->setCoreBoneId(bone);
    for (int k = 0; k < 2; ++k)
    {
        auto* key = new CalCoreKeyframe;
        key->create();
        key->setTime(k == 0 ? 0.0f : duration);
        key->setTranslation(k == 0 ? t0 : t1);
        key->setRotation(k == 0 ? r0 : r1);
        track->addCoreKeyframe(key);
    }
    return track;
}

// withArm: the animation also turns the arm.
inline bool WriteAnimation(const std::string& path, float duration, bool withArm)
{
    CalCoreAnimationPtr animation = new CalCoreAnimation;
    animation->setDuration(duration);
    const CalQuaternion still(0, 0, 0, 1);
    const float h = std::sqrt(0.5f);
    CalCoreTrack* tracks[2] = {
        Track(0, CalVector(0, 0, 0), still, CalVector(1, 0, 0), still, duration),
        withArm ? Track(1, CalVector(0, 1, 0), still, CalVector(0, 1, 0), CalQuaternion(0, 0, h, h),
                        duration)
                : nullptr};
    for (CalCoreTrack* track : tracks)
        if (track)
            animation->addCoreTrack(track);
    const bool saved = CalSaver::saveCoreAnimation(path, animation.get());
    // This Cal3D leaves the tracks of an animation made in code to their maker.
    animation->getListCoreTrack().clear();
    for (CalCoreTrack* track : tracks)
        if (track)
        {
            track->destroy();
            delete track;
        }
    return saved;
}

// The .cmdl text naming the files WriteAll makes.
inline std::string CmdlText(bool hardware)
{
    return std::string("skeleton = body.csf\nmesh = body.cmf\nmaterial = skin.crf\n"
                       "animation = walk.caf\nanimation = wave.caf\n") +
           (hardware ? "hardware = 1\n" : "");
}

// Writes every file into folder (ending with a separator).
inline bool WriteAll(const std::string& folder, int quads)
{
    return WriteSkeleton(folder + "body.csf") && WriteMesh(folder + "body.cmf", quads) &&
           WriteMaterial(folder + "skin.crf") && WriteAnimation(folder + "walk.caf", 1.0f, true) &&
           WriteAnimation(folder + "wave.caf", 0.5f, false);
}
} // namespace skeletalfixture
