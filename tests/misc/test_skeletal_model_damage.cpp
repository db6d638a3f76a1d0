// Damaged Cal3D files: each one fails the model's load with a message naming the file,
// before Cal3D reads it; the files Cal3D's saver writes load as Cal3D's own reader
// loads them.
#include "Cal3DFiles.h"
#include "SkeletalModelFixture.h"

#include <cal3d/cal3d.h>
#include <cal3d/coretrack.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace
{
void Put(std::string& bytes, size_t at, int32_t value)
{
    ASSERT_LE(at + 4, bytes.size());
    std::memcpy(&bytes[at], &value, 4);
}

void PutFloat(std::string& bytes, size_t at, float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, 4);
    Put(bytes, at, bits);
}

// Offsets in the fixture files (see Cal3DFiles.h), after the 8-byte magic and version.
// Skeleton: bone count; bone 0 "root": name length, name, pose, parent, child count,
// child; bone 1 "arm" follows.
constexpr size_t CSF_BONES = 8, CSF_ROOT_NAME = 12, CSF_ROOT_PARENT = 77, CSF_ROOT_CHILDREN = 81,
                 CSF_ROOT_CHILD = 85;
// Mesh: sub-mesh count; sub-mesh 0's counts, then vertex 0.
constexpr size_t CMF_SUBMESHES = 8, CMF_VERTICES = 16, CMF_LODS = 24, CMF_MAPS = 32,
                 CMF_COLLAPSE = 60, CMF_INFLUENCE_BONE = 80;
// Animation: duration, track count, track 0's bone and keyframe count.
constexpr size_t CAF_DURATION = 8, CAF_TRACK_BONE = 16, CAF_KEYFRAMES = 20;
// Material: colours, shininess and map count, then map 0's name length.
constexpr size_t CRF_MAP_NAME = 28;

using DamagedSkeletalFiles = SkeletalModelFixture;
} // namespace

TEST_F(DamagedSkeletalFiles, EachFailsTheLoadNamingTheFile)
{
    using Edit = std::function<void(std::string&)>;
    struct Case
    {
        const char* file; // the fixture file the damaged copy is made from
        Edit edit;
        const char* reason;
    } cases[] = {
        {"body.csf", [](std::string& b) { b.resize(150); }, "the file ends inside a bone"},
        {"body.csf", [](std::string& b) { b[0] = 'X'; }, "not a binary Cal3D skeleton file"},
        {"body.csf", [](std::string& b) { b = "<SKELETON MAGIC=\"XSF\" VERSION=\"1100\"/>"; },
         "not a binary Cal3D skeleton file"},
        {"body.csf", [](std::string& b) { Put(b, 4, 5000); },
         "file version 5000 is not one this Cal3D reads"},
        {"body.csf", [](std::string& b) { Put(b, CSF_BONES, 0x7fffffff); },
         "bone count 2147483647 is over 4096"},
        {"body.csf", [](std::string& b) { Put(b, CSF_BONES, 200); },
         "bone count 200 is more than the bytes left hold"},
        {"body.csf", [](std::string& b) { Put(b, CSF_ROOT_NAME, 1 << 30); },
         "bone name 1073741824 is over 4096"},
        {"body.csf", [](std::string& b) { Put(b, CSF_ROOT_NAME, -3); }, "negative bone name"},
        {"body.csf", [](std::string& b) { Put(b, CSF_ROOT_PARENT, 2); },
         "parent bone 2 is not below 2"},
        {"body.csf", [](std::string& b) { Put(b, CSF_ROOT_CHILD, 9); },
         "child bone 9 is not below 2"},
        {"body.csf", [](std::string& b) { Put(b, CSF_ROOT_CHILD, 0); },
         "bone 0 lists bone 0 of another parent as its child"},
        // Root and arm each other's parent: no bone starts a tree.
        {"body.csf", [](std::string& b) { Put(b, CSF_ROOT_PARENT, 1); },
         "bone 0 is its own ancestor"},
        {"body.csf", [](std::string& b) { Put(b, CSF_ROOT_CHILDREN, 1000); },
         "child count 1000 is over 2"},
        {"body.cmf", [](std::string& b) { b.resize(b.size() - 5); }, "the file ends inside a face"},
        {"body.cmf", [](std::string& b) { Put(b, CMF_SUBMESHES, -1); }, "negative sub-mesh count"},
        {"body.cmf", [](std::string& b) { Put(b, CMF_VERTICES, 400000000); },
         "vertex count 400000000 is more than the bytes left hold"},
        {"body.cmf", [](std::string& b) { Put(b, CMF_MAPS, 1 << 28); },
         "map count 268435456 is not within 32"},
        {"body.cmf", [](std::string& b) { Put(b, CMF_LODS, 9); },
         "level-of-detail count 9 is not within 4 vertices"},
        {"body.cmf", [](std::string& b) { Put(b, CMF_COLLAPSE, 50); },
         "collapse vertex 50 is not below 4"},
        {"body.cmf", [](std::string& b) { Put(b, CMF_INFLUENCE_BONE, 7); },
         "influence bone 7 is not below 2"},
        // The last index of the last face.
        {"body.cmf", [](std::string& b) { Put(b, b.size() - 4, 99); },
         "face vertex 99 is not below 4"},
        {"walk.caf", [](std::string& b) { Put(b, CAF_TRACK_BONE, 5); },
         "track bone 5 is not below 2"},
        {"walk.caf", [](std::string& b) { Put(b, CAF_KEYFRAMES, 0); }, "a track has no keyframes"},
        {"walk.caf", [](std::string& b) { Put(b, CAF_KEYFRAMES, 0x40000000); },
         "keyframe count 1073741824 is more than the bytes left hold"},
        {"walk.caf",
         [](std::string& b) { PutFloat(b, CAF_DURATION, std::numeric_limits<float>::quiet_NaN()); },
         "the duration is not a time"},
        {"skin.crf", [](std::string& b) { Put(b, CRF_MAP_NAME, 1000000); },
         "map name 1000000 is over 4096"},
        {"skin.crf", [](std::string& b) { b.resize(b.size() - 3); },
         "map name 14 is more than the bytes left hold"},
        {"skin.crf", [](std::string& b) { b.resize(6); }, "not a binary Cal3D material file"},
    };
    const std::string keys[] = {"skeleton", "mesh", "animation", "material"};
    const std::string files[] = {"body.csf", "body.cmf", "walk.caf", "skin.crf"};
    int n = 0;
    for (const Case& c : cases)
    {
        std::string bytes = dir.ReadFile(std::string("models/") + c.file);
        c.edit(bytes);
        const std::string bad = "bad" + std::to_string(n) + (c.file + 4);
        dir.WriteFile("models/" + bad, bytes);
        // The model's other files are sound; the damaged one takes its kind's place.
        std::string text, kind;
        for (int k = 0; k < 4; ++k)
        {
            const bool damaged = files[k] == c.file;
            text += keys[k] + " = " + (damaged ? bad : files[k]) + "\n";
            if (damaged)
                kind = keys[k];
        }
        CSkeletalModelResource* model = Load("bad" + std::to_string(n++) + ".cmdl", text);
        EXPECT_EQ(model, nullptr) << c.reason;
        const std::string expected =
            "SkeletalModelResource: '" + bad + "' is damaged: " + c.reason +
            ".\nSkeletalModelResource: Failed to load " + kind + " '" + bad + "'.\n";
        EXPECT_NE(console.text.find(expected), std::string::npos) << expected << console.text;
    }
}

TEST_F(DamagedSkeletalFiles, BonesMustExistInTheSkeletonTheModelEndsWith)
{
    // A later skeleton line replaces the first: one bone, which the mesh's and the
    // animation's bone 1 is not.
    std::string one = dir.ReadFile("models/body.csf");
    Put(one, CSF_BONES, 1);
    Put(one, CSF_ROOT_CHILDREN, 0);
    one.resize(CSF_ROOT_CHILD);
    dir.WriteFile("models/one.csf", one);
    EXPECT_NE(Load("alone.cmdl", "skeleton = one.csf\n"), nullptr) << console.text;
    EXPECT_EQ(Load("late.cmdl", "skeleton = body.csf\nmesh = body.cmf\nskeleton = one.csf\n"),
              nullptr);
    EXPECT_NE(console.text.find("late.cmdl' names bone 1 of a skeleton of 1.\n"), std::string::npos)
        << console.text;
    // Checked against the skeleton loaded so far, the mesh fails with its own name.
    EXPECT_EQ(Load("early.cmdl", "skeleton = one.csf\nmesh = body.cmf\n"), nullptr);
    EXPECT_NE(console.text.find("'body.cmf' is damaged: influence bone 1 is not below 1.\n"),
              std::string::npos)
        << console.text;
}

TEST_F(DamagedSkeletalFiles, SoundFilesLoadAsCal3DReadsThemItself)
{
    CSkeletalModelResource* model =
        Load("sound.cmdl", "skeleton = body.csf\nmesh = body.cmf\n"
                           "animation = walk.caf\nmaterial = skin.crf\n");
    ASSERT_NE(model, nullptr) << console.text;
    CalCoreModel* core = model->GetCoreModel();
    CalCoreSkeletonPtr skeleton = CalLoader::loadCoreSkeleton(dir.Join("models/body.csf"));
    CalCoreMeshPtr mesh = CalLoader::loadCoreMesh(dir.Join("models/body.cmf"));
    CalCoreAnimationPtr animation =
        CalLoader::loadCoreAnimation(dir.Join("models/walk.caf"), skeleton.get());
    CalCoreMaterialPtr material = CalLoader::loadCoreMaterial(dir.Join("models/skin.crf"));
    ASSERT_TRUE(skeleton && mesh && animation && material);

    const auto& bones = core->getCoreSkeleton()->getVectorCoreBone();
    ASSERT_EQ(bones.size(), skeleton->getVectorCoreBone().size());
    for (size_t b = 0; b < bones.size(); ++b)
    {
        CalCoreBone* theirs = skeleton->getVectorCoreBone()[b];
        EXPECT_EQ(bones[b]->getName(), theirs->getName());
        EXPECT_EQ(bones[b]->getParentId(), theirs->getParentId());
        EXPECT_EQ(bones[b]->getListChildId(), theirs->getListChildId());
    }
    EXPECT_EQ(core->getCoreSkeleton()->getVectorRootCoreBoneId(),
              skeleton->getVectorRootCoreBoneId());
    EXPECT_EQ(model->GetBoneId("arm"), skeleton->getCoreBoneId("arm"));

    ASSERT_EQ(core->getCoreMeshCount(), 1);
    CalCoreMesh* ours = core->getCoreMesh(0);
    ASSERT_EQ(ours->getCoreSubmeshCount(), mesh->getCoreSubmeshCount());
    for (int s = 0; s < ours->getCoreSubmeshCount(); ++s)
    {
        CalCoreSubmesh* a = ours->getCoreSubmesh(s);
        CalCoreSubmesh* b = mesh->getCoreSubmesh(s);
        ASSERT_EQ(a->getVertexCount(), b->getVertexCount());
        ASSERT_EQ(a->getFaceCount(), b->getFaceCount());
        EXPECT_EQ(a->getLodCount(), b->getLodCount());
        for (int v = 0; v < a->getVertexCount(); ++v)
        {
            const CalCoreSubmesh::Vertex& x = a->getVectorVertex()[size_t(v)];
            const CalCoreSubmesh::Vertex& y = b->getVectorVertex()[size_t(v)];
            EXPECT_EQ(x.position.x, y.position.x);
            EXPECT_EQ(x.position.y, y.position.y);
            EXPECT_EQ(x.position.z, y.position.z);
            ASSERT_EQ(x.vectorInfluence.size(), y.vectorInfluence.size());
            for (size_t i = 0; i < x.vectorInfluence.size(); ++i)
            {
                EXPECT_EQ(x.vectorInfluence[i].boneId, y.vectorInfluence[i].boneId);
                EXPECT_EQ(x.vectorInfluence[i].weight, y.vectorInfluence[i].weight);
            }
            EXPECT_EQ(a->getVectorVectorTextureCoordinate()[0][size_t(v)].v,
                      b->getVectorVectorTextureCoordinate()[0][size_t(v)].v);
        }
        for (int f = 0; f < a->getFaceCount(); ++f)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(a->getVectorFace()[size_t(f)].vertexId[k],
                          b->getVectorFace()[size_t(f)].vertexId[k]);
    }

    ASSERT_EQ(core->getCoreAnimationCount(), 1);
    CalCoreAnimation* walk = core->getCoreAnimation(0);
    EXPECT_EQ(walk->getDuration(), animation->getDuration());
    ASSERT_EQ(walk->getListCoreTrack().size(), animation->getListCoreTrack().size());
    EXPECT_EQ(walk->getListCoreTrack().front()->getCoreBoneId(),
              animation->getListCoreTrack().front()->getCoreBoneId());
    EXPECT_EQ(walk->getListCoreTrack().front()->getCoreKeyframeCount(),
              animation->getListCoreTrack().front()->getCoreKeyframeCount());
    // Cal3D's own reader leaves the tracks to its caller.
    for (CalCoreTrack* track : animation->getListCoreTrack())
    {
        track->destroy();
        delete track;
    }
    animation->getListCoreTrack().clear();

    ASSERT_EQ(core->getCoreMaterialCount(), 1);
    ASSERT_EQ(core->getCoreMaterial(0)->getMapCount(), material->getMapCount());
    EXPECT_EQ(core->getCoreMaterial(0)->getMapFilename(0), material->getMapFilename(0));
}
