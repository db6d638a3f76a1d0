// Skeletal models over a Cal3D model the fixture builds in memory and saves with Cal3D's
// saver: the animation operations and speed scales, the mixer's own action calls,
// processor skinning (against Cal3D's renderer, and only when time passed), mesh
// settings, light mapping forcing processor skinning, hardware-skinned meshes over the
// resource's shared buffers, and the bone controller, with what hangs on a model's bones
// when the model goes, is rebuilt, or the hanger goes first.
#include "../misc/ModelFixture.h"
#include "SkeletalFixture.h"

#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/VertexBuffer.h"
#include "misc/SkeletalModelResource.h"
#include "world/SkeletalMixer.h"
#include "world/SkeletalModel.h"
#include "world/SkeletalSkinning.h"
#include "world/TransController.h"

#include <cal3d/cal3d.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
class SkeletalModels : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(skeletalfixture::WriteAll(dir.Join("models/"), 2));
        dir.WriteFile("models/body.cmdl", skeletalfixture::CmdlText(false));
        dir.WriteFile("models/bodyhw.cmdl", skeletalfixture::CmdlText(true));
        SetVar("r_lightmapping", "0");
    }
    void TearDown() override
    {
        models.clear();
        ModelFixture::TearDown();
    }
    CSkeletalModelResource* Resource(bool hardware)
    {
        return static_cast<CSkeletalModelResource*>(
            manager.LoadSkeletalModel(nullptr, hardware ? "bodyhw" : "body"));
    }
    // A model over a new reference of the resource, as the world makes one.
    CSkeletalModel* Make(bool hardware)
    {
        CSkeletalModelResource* resource = Resource(hardware);
        EXPECT_NE(resource, nullptr) << console.text;
        if (!resource)
            return nullptr;
        models.emplace_back(new CSkeletalModel);
        CSkeletalModel* model = models.back().get();
        EXPECT_TRUE(model->CreateFromResource(resource)) << console.text;
        return model;
    }
    // The processor meshes' vertices, 11 floats each.
    static std::vector<float> Vertices(CMesh* mesh)
    {
        CVertexBuffer* vb = mesh->vertexBuffer;
        std::vector<float> out;
        if (!vb || !vb->Lock(LOCK_READ))
            return out;
        out.assign(vb->GetData(), vb->GetData() + vb->GetVertexCount() * vb->GetFloatStride());
        vb->Unlock();
        return out;
    }

    std::vector<std::unique_ptr<CSkeletalModel>> models;
};

// Suites by the class they test.
using CSkeletalModelTest = SkeletalModels;
using CSkeletalMixerTest = SkeletalModels;
using CBoneTransControllerTest = SkeletalModels;

constexpr int WALK = 0;
constexpr int WAVE = 1;
} // namespace

TEST_F(CSkeletalModelTest, NewObjectAndProcessorMeshes)
{
    CSkeletalModel* model = Make(false);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetType(), WorldObj_SkeletalModel);
    EXPECT_EQ(model->cullInFogOfWar, 1);
    EXPECT_NEAR(model->spareRotation.x, -std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(model->spareRotation.w, std::sqrt(0.5f), 1e-6);
    EXPECT_EQ(model->hardwareModel, nullptr);
    EXPECT_EQ(model->GetSkinningSource(), nullptr);
    EXPECT_NE(model->GetSkeleton(), nullptr);
    ASSERT_EQ(model->GetMeshCount(), 1);
    CMesh* mesh = model->GetMesh(0);
    EXPECT_EQ(mesh->owner, static_cast<CMeshOwner*>(model));
    ASSERT_NE(mesh->vertexBuffer, nullptr);
    EXPECT_EQ(mesh->vertexBuffer->GetFormat(), uint32_t(VF_TANGENT_SPACE));
    EXPECT_EQ(mesh->vertexBuffer->GetVertexCount(), 8);
    EXPECT_EQ(mesh->indexBuffer->GetIndexCount(), 12);
    ASSERT_EQ(mesh->GetSubMeshCount(), 1);
    CSubMesh* sub = mesh->GetSubMesh(0);
    EXPECT_EQ(sub->indexBuffer->GetIndexCount(), 12);
    // The sub-mesh takes the resource's material of its Cal3D material.
    ASSERT_NE(model->GetSkeletalResource()->EditMaterial(0), nullptr);
    EXPECT_STREQ(sub->material.name, model->GetSkeletalResource()->EditMaterial(0)->name);
    EXPECT_STRNE(sub->material.name, "");
    // After the editor changed the resource's material the model copies it again.
    model->GetSkeletalResource()->EditMaterial(0)->SetName("changed");
    model->UpdateMaterials();
    EXPECT_STREQ(sub->material.name, "changed");
    // Bounds in engine axes (x, z, -y): quads at x 0..1 and 2..3, Cal3D y 0..2.
    EXPECT_NEAR(mesh->boundsMin.x, 0, 1e-5);
    EXPECT_NEAR(mesh->boundsMax.x, 3, 1e-5);
    EXPECT_NEAR(mesh->boundsMin.z, -2, 1e-5);
    EXPECT_NEAR(mesh->boundsMax.z, 0, 1e-5);
    EXPECT_EQ(model->boundsMin, mesh->boundsMin);
    // Picking turns the Cal3D-frame vertices as drawing does: the first quad stands in
    // the engine's x-z plane, its front facing +y.
    EXPECT_NEAR(model->IntersectRay(CSegment(vector3(0.5f, 5, -1), vector3(0.5f, -5, -1))), 0.5f,
                1e-5);
    EXPECT_EQ(model->IntersectRay(CSegment(vector3(0.5f, -5, -1), vector3(0.5f, 5, -1))), -1.0f);
    // Reset gives everything back, the resource reference included.
    CModelResource* resource = Resource(false); // a reference of the test's own
    ASSERT_EQ(resource, model->GetModelResource());
    const int references = resource->refCount;
    model->Reset();
    EXPECT_EQ(resource->refCount, references - 1);
    manager.Release(resource);
    EXPECT_EQ(model->GetInstance(), nullptr);
    EXPECT_EQ(model->GetMeshCount(), 0);
}

TEST_F(CSkeletalModelTest, AModelWithoutASkeletonIsRefused)
{
    dir.WriteFile("models/bare.cmdl", "# no skeleton\nscale = 2\n");
    auto* resource =
        static_cast<CSkeletalModelResource*>(manager.LoadSkeletalModel(nullptr, "bare"));
    ASSERT_NE(resource, nullptr) << console.text;
    console.text.clear();
    CSkeletalModel model;
    EXPECT_FALSE(model.CreateFromResource(resource));
    EXPECT_NE(console.text.find("SkeletalModel: 'bare.cmdl' has no skeleton.\n"), std::string::npos)
        << console.text;
}

TEST_F(CSkeletalModelTest, NoAnimationIsRefusedEverywhere)
{
    CSkeletalModel* model = Make(false);
    ASSERT_NE(model, nullptr);
    console.text.clear();
    EXPECT_FALSE(model->AnimNewCycle(-1, 1, 0));
    EXPECT_FALSE(model->AnimBlendCycle(-1, 1, 0));
    EXPECT_FALSE(model->ExecuteAction(-1, 1, 0, 0, false));
    EXPECT_FALSE(model->AnimAction(-1, 1, 0, 0, false, -1, quaternion()));
    EXPECT_NE(console.text.find("CSkeletalModel::AnimAction: id == -1\n"), std::string::npos);
    EXPECT_FALSE(model->AnimAction(7, 1, 0, 0, false, -1, quaternion()));
    EXPECT_NE(console.text.find("CSkeletalModel::AnimAction: executeAction failed\n"),
              std::string::npos);
    EXPECT_FALSE(model->AnimActionClear(-1, 0));
    EXPECT_FALSE(model->AnimActionRemove(-1));
    EXPECT_FALSE(model->AnimActionRestart(-1, 0));
    EXPECT_FALSE(model->AnimActionIsPlaying(-1));
    EXPECT_FALSE(model->AnimCycleIsPlaying(-1));
    EXPECT_EQ(model->AnimGetDuration(-1), -1.0f);
    EXPECT_EQ(model->AnimGetDuration(9), -1.0f);
    EXPECT_FLOAT_EQ(model->AnimGetDuration(WALK), 1.0f);
    EXPECT_FLOAT_EQ(model->AnimGetDuration(WAVE), 0.5f);
    model->AnimScaleSpeed(-1, 3.0f);
    EXPECT_EQ(model->speedScales.GetCount(), 0);
    EXPECT_TRUE(model->GetMixer()->GetActions().empty());
    EXPECT_TRUE(model->GetMixer()->GetCycles().empty());
}

TEST_F(CSkeletalModelTest, CyclesCurrentCycleAndClearing)
{
    CSkeletalModel* model = Make(false);
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->AnimNewCycle(WALK, 1.0f, 0.0f));
    EXPECT_EQ(model->GetCurrentCycle(), WALK);
    CalAnimationCycle* walk = model->FindCycle(WALK);
    ASSERT_NE(walk, nullptr);
    // The current cycle again: true, the mixer left alone.
    EXPECT_TRUE(model->AnimNewCycle(WALK, 0.2f, 0.5f));
    EXPECT_EQ(model->FindCycle(WALK), walk);
    EXPECT_EQ(model->GetMixer()->GetCycles().size(), 1u);
    // As in Cal3D, the common time starts to run once a cycle has set the duration.
    model->Update(1, 0.25f);
    EXPECT_FLOAT_EQ(model->AnimGetCurDuration(), 1.0f);
    EXPECT_EQ(model->AnimGetCurTime(), 0.0f);
    model->Update(2, 0.25f);
    EXPECT_NEAR(model->AnimGetCurTime(), 0.25f, 1e-6);

    // A new cycle clears the current one over the delay and becomes current.
    ASSERT_TRUE(model->AnimNewCycle(WAVE, 1.0f, 0.5f));
    EXPECT_EQ(model->GetCurrentCycle(), WAVE);
    EXPECT_TRUE(model->AnimCycleIsPlaying(WALK)) << "fading out";
    model->Update(3, 0.6f);
    EXPECT_FALSE(model->AnimCycleIsPlaying(WALK));
    EXPECT_TRUE(model->AnimCycleIsPlaying(WAVE));

    // Clearing any id, even one that is not current, drops the current cycle.
    EXPECT_TRUE(model->AnimClearCycle(WALK, 0.0f));
    EXPECT_EQ(model->GetCurrentCycle(), -1);
    ASSERT_TRUE(model->AnimNewCycle(WALK, 1.0f, 0.0f));
    model->AnimClearCycle(-1, 0.0f);
    EXPECT_EQ(model->GetCurrentCycle(), -1);

    // Rewinding the object stops every animation.
    ASSERT_TRUE(model->ExecuteAction(WAVE, 1, 0, 0, true));
    model->ResetTime(false);
    EXPECT_TRUE(model->GetMixer()->GetCycles().empty());
    EXPECT_TRUE(model->GetMixer()->GetActions().empty());
    EXPECT_EQ(model->GetCurrentCycle(), -1);
    EXPECT_EQ(model->AnimGetCurTime(), 0.0f);
    EXPECT_TRUE(model->AnimNewCycle(WALK, 1.0f, 0.0f)) << "the mixer's table is clear too";
}

TEST_F(CSkeletalModelTest, SpeedScalesTakeEffectAtTheNextStart)
{
    CSkeletalModel* model = Make(false);
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->ExecuteAction(WALK, 1.0f, 0.0f, 0.0f, true));
    model->AnimScaleSpeed(WALK, 2.0f);
    ASSERT_NE(model->FindSpeedScale(WALK), nullptr);
    EXPECT_FLOAT_EQ(model->FindAction(WALK)->getTimeFactor(), 1.0f) << "a running action keeps it";
    model->Update(1, 0.1f);
    EXPECT_NEAR(model->FindAction(WALK)->getTime(), 0.1f, 1e-6);

    ASSERT_TRUE(model->AnimActionRemove(WALK));
    EXPECT_FALSE(model->AnimActionIsPlaying(WALK));
    ASSERT_TRUE(model->ExecuteAction(WALK, 1.0f, 0.0f, 0.0f, true));
    EXPECT_FLOAT_EQ(model->FindAction(WALK)->getTimeFactor(), 2.0f);
    model->Update(2, 0.1f);
    EXPECT_NEAR(model->FindAction(WALK)->getTime(), 0.2f, 1e-6);

    // A second scale of the same id replaces the entry; cycles take it when blended.
    model->AnimScaleSpeed(WALK, 0.5f);
    EXPECT_EQ(model->speedScales.GetCount(), 1);
    ASSERT_TRUE(model->AnimBlendCycle(WALK, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(model->FindCycle(WALK)->getTimeFactor(), 0.5f);
    EXPECT_EQ(model->FindCycle(WAVE), nullptr);
    EXPECT_FLOAT_EQ(model->FindSpeedScale(WALK)->factor, 0.5f);
    EXPECT_EQ(model->FindSpeedScale(WAVE), nullptr);
}

TEST_F(CSkeletalMixerTest, ActionsClearRestartAndEnd)
{
    CSkeletalModel* model = Make(false);
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->AnimActionClear(WALK, 0.1f)) << "nothing runs";
    EXPECT_FALSE(model->AnimActionRestart(WALK, 0.1f));

    // Fading in over 0.2 s to weight 0.8, out over the last 0.2 s of 1 s.
    ASSERT_TRUE(model->ExecuteAction(WALK, 0.8f, 0.2f, 0.2f, false));
    model->Update(1, 0.1f);
    CalAnimationAction* action = model->FindAction(WALK);
    ASSERT_NE(action, nullptr);
    EXPECT_NEAR(action->getWeight(), 0.4f, 1e-5);
    model->Update(2, 0.2f);
    EXPECT_NEAR(action->getWeight(), 0.8f, 1e-5);

    // Started again: back to time 0, fading in anew.
    ASSERT_TRUE(model->AnimActionRestart(WALK, 0.4f));
    model->Update(3, 0.1f);
    EXPECT_NEAR(action->getTime(), 0.1f, 1e-5);
    EXPECT_NEAR(action->getWeight(), 0.2f, 1e-5);

    // Cleared over 0.2 s from its weight of the moment, then gone.
    ASSERT_TRUE(model->AnimActionClear(WALK, 0.2f));
    model->Update(4, 0.1f);
    EXPECT_NEAR(action->getWeight(), 0.1f, 1e-5);
    model->Update(5, 0.15f);
    EXPECT_FALSE(model->AnimActionIsPlaying(WALK));

    // Without auto-lock an action ends by itself at its end.
    ASSERT_TRUE(model->ExecuteAction(WAVE, 1.0f, 0.0f, 0.1f, false));
    model->Update(6, 0.3f);
    EXPECT_TRUE(model->AnimActionIsPlaying(WAVE));
    model->Update(7, 0.3f);
    EXPECT_FALSE(model->AnimActionIsPlaying(WAVE));
    // With it, the action stays on its last key.
    ASSERT_TRUE(model->ExecuteAction(WAVE, 1.0f, 0.0f, 0.1f, true));
    model->Update(8, 0.7f);
    ASSERT_TRUE(model->AnimActionIsPlaying(WAVE));
    EXPECT_FLOAT_EQ(model->FindAction(WAVE)->getTime(), 0.5f);
}

TEST_F(CSkeletalMixerTest, ActionWithABoneTurnsThatBone)
{
    CSkeletalModel* model = Make(false);
    ASSERT_NE(model, nullptr);
    const int arm = model->GetSkeletalResource()->GetBoneId("arm");
    ASSERT_EQ(arm, 1);
    CalBone* bone = model->FindBone("arm");
    ASSERT_NE(bone, nullptr);
    // A quarter turn about x, (x, y, z, w).
    const float h = std::sqrt(0.5f);
    quaternion turn;
    turn.x = h, turn.y = 0, turn.z = 0, turn.w = h;
    // "wave" has no arm track: the arm would otherwise rest in its core pose.
    ASSERT_TRUE(model->AnimAction(WAVE, 1.0f, 0.0f, 0.0f, true, arm, turn));
    model->Update(1, 0.1f);
    const CalQuaternion& r = bone->getRotation();
    EXPECT_NEAR(r.x, h, 1e-5);
    EXPECT_NEAR(r.w, h, 1e-5);
    // The arm's tip (one unit up the bone) now points along Cal3D's z.
    CalVector tip(0, 1, 0);
    tip *= bone->getRotationAbsolute();
    EXPECT_NEAR(std::fabs(tip.z), 1.0f, 1e-5);

    // Without a bone (or with one the skeleton lacks) the pose is the animation's alone.
    ASSERT_TRUE(model->AnimActionRemove(WAVE));
    ASSERT_TRUE(model->AnimAction(WAVE, 1.0f, 0.0f, 0.0f, true, 17, turn));
    model->Update(2, 0.1f);
    EXPECT_NEAR(bone->getRotation().w, 1.0f, 1e-5);
}

TEST_F(CSkeletalModelTest, UpdateMeshesSkinsOnceForEachTimeAndMatchesCal3D)
{
    CSkeletalModel* model = Make(false);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetSkinCount(), 1) << "the build skins the first pose";
    model->UpdateMeshes();
    EXPECT_EQ(model->GetSkinCount(), 1) << "no time has passed";
    ASSERT_TRUE(model->AnimNewCycle(WALK, 1.0f, 0.0f));
    model->Update(1, 0.25f);
    model->UpdateMeshes();
    model->UpdateMeshes();
    EXPECT_EQ(model->GetSkinCount(), 2);
    // The same frame number again does not move time.
    model->Update(1, 0.5f);
    model->UpdateMeshes();
    EXPECT_EQ(model->GetSkinCount(), 2);
    // The walk's time runs from the second update on: 0.5 s.
    model->Update(2, 0.5f);
    model->UpdateMeshes();
    EXPECT_EQ(model->GetSkinCount(), 3);

    // What Cal3D's renderer gives for the same instance in the same pose.
    CalRenderer* renderer = model->GetInstance()->getRenderer();
    ASSERT_TRUE(renderer->beginRendering());
    ASSERT_TRUE(renderer->selectMeshSubmesh(0, 0));
    const int count = renderer->getVertexCount();
    ASSERT_EQ(count, 8);
    std::vector<float> main(size_t(count) * 8), tangents(size_t(count) * 4);
    ASSERT_EQ(renderer->getVerticesNormalsAndTexCoords(main.data(), 1), count);
    ASSERT_EQ(renderer->getTangentSpaces(0, tangents.data()), count);
    renderer->endRendering();
    const std::vector<float> ours = Vertices(model->GetMesh(0));
    ASSERT_EQ(ours.size(), size_t(count) * 11);
    for (int v = 0; v < count; ++v)
    {
        const float* o = &ours[size_t(v) * 11];
        const float* m = &main[size_t(v) * 8];
        const float* t = &tangents[size_t(v) * 4];
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(o[k], m[k], 1e-5) << v << " " << k;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(o[6 + k], t[k], 1e-5) << v << " tangent " << k;
        EXPECT_NEAR(o[9], m[6], 1e-6) << v;
        EXPECT_NEAR(o[10], m[7], 1e-6) << v;
    }
    // The walk moved the root along x by half a unit: vertex 0 sits at x 0.5.
    EXPECT_NEAR(ours[0], 0.5f, 1e-5);
    // Vertex 2 hangs on the arm, turned about an eighth: no longer straight above x 1.5.
    EXPECT_GT(std::fabs(ours[2 * 11] - 1.5f), 0.1f);
}

TEST_F(CSkeletalModelTest, TheWriterMatchesCal3DForMorphFreeSubMeshesOfAnyPose)
{
    CSkeletalModel* model = Make(false);
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->ExecuteAction(WALK, 0.7f, 0.0f, 0.0f, true));
    ASSERT_TRUE(model->AnimBlendCycle(WAVE, 0.5f, 0.0f));
    model->Update(1, 0.3f);
    CalSubmesh* sub = model->GetInstance()->getMesh(0)->getSubmesh(0);
    std::vector<float> ours(size_t(sub->getVertexCount()) * SKINNED_VERTEX_FLOATS);
    ASSERT_EQ(WriteSkinnedVertices(model->GetInstance(), sub, ours.data()), 8);
    std::vector<float> positions(size_t(8) * 3);
    ASSERT_EQ(model->GetInstance()->getPhysique()->calculateVertices(sub, positions.data()), 8);
    for (int v = 0; v < 8; ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(ours[size_t(v) * 11 + k], positions[size_t(v) * 3 + k], 1e-5);
}

TEST_F(CSkeletalModelTest, MeshSettingsComeFromAndGoBackToTheResource)
{
    CSkeletalModelResource* resource = Resource(false);
    ASSERT_NE(resource, nullptr);
    CModelMeshProperties* settings = resource->GetMeshProperties(0);
    ASSERT_NE(settings, nullptr);
    settings->shadowMode = SHADOW_NONE;
    settings->alphaTest = 1;
    settings->transparent = 1;
    settings->transparency = 0.25f;
    ASSERT_EQ(settings->GetSubMeshCount(), 1);
    settings->GetSubMesh(0)->fullBright = 1;
    CSkeletalModel* model = Make(false);
    ASSERT_NE(model, nullptr);
    CMesh* mesh = model->GetMesh(0);
    EXPECT_EQ(mesh->shadowMode, SHADOW_NONE);
    EXPECT_EQ(mesh->alphaTest, 1);
    EXPECT_EQ(mesh->transparent, 1);
    EXPECT_FLOAT_EQ(mesh->transparency, 0.25f);
    EXPECT_EQ(mesh->GetSubMesh(0)->fullBright, 1);
    EXPECT_EQ(mesh->GetSubMesh(0)->unlit, 0);

    mesh->alphaTest = 0;
    mesh->transparency = 0.5f;
    mesh->GetSubMesh(0)->unlit = 1;
    model->StoreMeshSettings();
    EXPECT_EQ(settings->alphaTest, 0);
    EXPECT_FLOAT_EQ(settings->transparency, 0.5f);
    EXPECT_EQ(settings->GetSubMesh(0)->unlit, 1);
    manager.Release(resource);
}

TEST_F(CSkeletalModelTest, HardwareMeshesUseTheResourcesSharedBuffers)
{
    CSkeletalModel* model = Make(true);
    ASSERT_NE(model, nullptr);
    CSkeletalModelResource* resource = Resource(true); // a reference of the test's own
    ASSERT_EQ(resource, model->GetSkeletalResource());
    ASSERT_NE(resource->GetHardwareModel(), nullptr);
    EXPECT_EQ(model->hardwareModel, resource->GetHardwareModel());
    EXPECT_EQ(model->GetSkinningSource(), resource->GetSkinningSource());
    ASSERT_EQ(model->GetMeshCount(), 1);
    auto* mesh = dynamic_cast<CHWSkinnedMesh*>(model->GetMesh(0));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->activeVertexBuffer, resource->vertexBuffer);
    EXPECT_EQ(mesh->activeIndexBuffer, resource->indexBuffer);
    EXPECT_EQ(mesh->firstIndex, 0);
    EXPECT_EQ(mesh->firstVertex, 0);
    ASSERT_EQ(mesh->GetSubMeshCount(), 1);
    auto* sub = static_cast<CHWSkinnedSubMesh*>(mesh->GetSubMesh(0));
    const int pieces = resource->GetHardwareModel()->getHardwareMeshCount();
    ASSERT_EQ(sub->hardwareMeshes.GetCount(), pieces);
    for (int i = 0; i < pieces; ++i)
        EXPECT_EQ(sub->hardwareMeshes[i], i);
    EXPECT_STREQ(sub->material.name, resource->EditMaterial(0)->name);
    EXPECT_EQ(model->boundsMin, resource->bounds.min);
    EXPECT_EQ(mesh->boundsMax, resource->bounds.max);
    // The resource made the skinned shadow volume over its buffers for the mesh.
    ASSERT_EQ(resource->shadowVolumes.GetCount(), 1);
    EXPECT_EQ(mesh->shadowVolume, resource->shadowVolumes[0]);
    // Time passing does not skin on the processor.
    ASSERT_TRUE(model->AnimNewCycle(WALK, 1.0f, 0.0f));
    model->Update(1, 0.2f);
    model->UpdateMeshes();
    EXPECT_EQ(model->GetSkinCount(), 0);
    // The bind pose is picked: the quad at Cal3D x 0..1, y 0..2 stands in the engine's
    // x-z plane at y 0 after the quarter turn; its front (Cal3D +z) faces engine +y.
    const float t = model->IntersectRay(CSegment(vector3(0.5f, 5, -1), vector3(0.5f, -5, -1)));
    EXPECT_NEAR(t, 0.5f, 1e-5);

    // Reset leaves the shared buffers and volumes to the resource.
    model->Reset();
    EXPECT_NE(resource->vertexBuffer, nullptr);
    EXPECT_EQ(resource->shadowVolumes.GetCount(), 1);
    manager.Release(resource);
}

TEST_F(CSkeletalModelTest, LightMappingForcesProcessorSkinning)
{
    SetVar("r_lightmapping", "1");
    CSkeletalModel* model = Make(true);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->hardwareModel, nullptr);
    ASSERT_EQ(model->GetMeshCount(), 1);
    EXPECT_EQ(model->GetMesh(0)->skinned, 0);
    EXPECT_NE(model->GetMesh(0)->vertexBuffer, model->GetSkeletalResource()->vertexBuffer);
    EXPECT_EQ(model->GetSkinCount(), 1);

    // Switched off and on again, the model is rebuilt each time by the flag.
    SetVar("r_lightmapping", "0");
    model->LightmappingChanged();
    EXPECT_NE(model->hardwareModel, nullptr);
    ASSERT_EQ(model->GetMeshCount(), 1);
    EXPECT_EQ(model->GetMesh(0)->skinned, 1);
    SetVar("r_lightmapping", "1");
    model->LightmappingChanged();
    EXPECT_EQ(model->hardwareModel, nullptr);
    ASSERT_EQ(model->GetMeshCount(), 1);
    EXPECT_EQ(model->GetMesh(0)->skinned, 0);
    EXPECT_NE(model->GetInstance(), nullptr);
}

TEST_F(CBoneTransControllerTest, FollowsItsBone)
{
    CSkeletalModel* model = Make(false);
    ASSERT_NE(model, nullptr);
    CBoneTransController controller;
    EXPECT_FALSE(controller.SetBone(model, "nothere"));
    EXPECT_FALSE(controller.SetBone(nullptr, "arm"));
    EXPECT_FALSE(controller.SetBone(model, nullptr));
    EXPECT_EQ(controller.model, nullptr);
    EXPECT_STREQ(controller.boneName, "");
    ASSERT_TRUE(controller.SetBone(model, "arm"));
    EXPECT_EQ(controller.model, model);
    EXPECT_STREQ(controller.boneName, "arm");
    ASSERT_TRUE(model->AnimNewCycle(WALK, 1.0f, 0.0f));

    CalBone* bone = model->FindBone("arm");
    for (int frame = 1; frame <= 3; ++frame)
    {
        // The controller brings its model up to date first.
        controller.Update(frame, 0.3f);
        EXPECT_EQ(model->lastUpdateFrame, frame);
        const CalVector& t = bone->getTranslationAbsolute();
        EXPECT_NEAR(controller.translation.x, t.x, 1e-6);
        EXPECT_NEAR(controller.translation.y, t.y, 1e-6);
        // The matrix carries the bone's origin through the model's quarter turn.
        const vector3 p = controller.matrix.TransformPoint(vector3(0, 0, 0));
        EXPECT_NEAR(p.x, t.x, 1e-5) << frame;
        EXPECT_NEAR(p.y, t.z, 1e-5) << frame;
        EXPECT_NEAR(p.z, -t.y, 1e-5) << frame;
        // The walk moves the root 0.3 along x each frame after the first.
        EXPECT_NEAR(t.x, 0.3f * float(frame - 1), 1e-5) << frame;
        // The bone's own up axis, through the matrix, points where Cal3D turns it.
        CalVector up(0, 1, 0);
        up *= bone->getRotationAbsolute();
        const vector3 along = controller.matrix.TransformPoint(vector3(0, 0, -1)) - p;
        EXPECT_NEAR(along.x, up.x, 1e-5) << frame;
        EXPECT_NEAR(along.y, up.z, 1e-5) << frame;
        EXPECT_NEAR(along.z, -up.y, 1e-5) << frame;
    }
    controller.Detach();
    EXPECT_EQ(controller.model, nullptr);
}

// What hangs on a model's bones: objects parented to the model with a bone controller in
// their bone slot, as the script call that attaches to a bone leaves them.
class HangingOnBones : public SkeletalModels
{
protected:
    CWorldObject* Hang(CSkeletalModel* model, const char* bone)
    {
        hangers.emplace_back(new CWorldObject);
        CWorldObject* object = hangers.back().get();
        auto* controller = new CBoneTransController;
        EXPECT_TRUE(controller->SetBone(model, bone));
        object->SetTransController(controller, TRANSCTRL_BONE);
        object->SetParent(model);
        return object;
    }
    static CBoneTransController* BoneOf(CWorldObject* object)
    {
        return static_cast<CBoneTransController*>(object->GetTransController(TRANSCTRL_BONE));
    }
    static void ExpectSameMatrix(const matrix4& a, const matrix4& b, const char* what)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-4) << what << " [" << r << "][" << c << "]";
    }
    void TearDown() override
    {
        hangers.clear();
        SkeletalModels::TearDown();
    }

    std::vector<std::unique_ptr<CWorldObject>> hangers;
};

TEST_F(HangingOnBones, AModelThatGoesLetsItsHangersStandWhereTheyWere)
{
    CSkeletalModel* model = Make(false);
    ASSERT_NE(model, nullptr);
    model->SetPosition(vector3(3, 0, -2));
    model->SetRotationDegrees(vector3(0, 30, 0));
    ASSERT_TRUE(model->AnimNewCycle(WALK, 1.0f, 0.0f));
    // One plain hanger, one with an offset, its own turn and a curve controller that
    // moves and turns it as well, so that the place must be solved through the curve.
    CWorldObject* hand = Hang(model, "arm");
    CWorldObject* hip = Hang(model, "root");
    hip->SetLocalOffset(vector3(0.5f, 0.25f, 0));
    hip->SetRotationDegrees(vector3(10, 0, 20));
    auto* curve = new CIpolTransController;
    curve->AddPosKey(0, 1, 2, 3);
    curve->AddPosKey(1, 1, 2, 3);
    curve->AddRotKey(0, 0, 45, 0);
    curve->AddRotKey(1, 0, 45, 0);
    hip->SetTransController(curve, TRANSCTRL_IPOL);
    EXPECT_EQ(model->GetBoneControllerCount(), 2);
    for (int frame = 1; frame <= 3; ++frame)
    {
        hand->Update(frame, 0.2f);
        hip->Update(frame, 0.2f);
    }
    const matrix4 handPlace = hand->GetWorldMatrix();
    const matrix4 hipPlace = hip->GetWorldMatrix();

    models.clear();
    for (CWorldObject* object : {hand, hip})
    {
        ASSERT_NE(BoneOf(object), nullptr) << "the controller stays in its slot";
        EXPECT_EQ(BoneOf(object)->model, nullptr);
        EXPECT_EQ(BoneOf(object)->bone, nullptr);
        EXPECT_EQ(object->GetParent(), nullptr);
    }
    ExpectSameMatrix(hand->GetWorldMatrix(), handPlace, "hand");
    ExpectSameMatrix(hip->GetWorldMatrix(), hipPlace, "hip");
    // Updating goes on without the model and keeps the place.
    for (int frame = 4; frame <= 5; ++frame)
    {
        hand->Update(frame, 0.2f);
        hip->Update(frame, 0.2f);
    }
    ExpectSameMatrix(hand->GetWorldMatrix(), handPlace, "hand after updates");
    ExpectSameMatrix(hip->GetWorldMatrix(), hipPlace, "hip after updates");
}

TEST_F(HangingOnBones, HangersThatGoFirstAreForgottenByTheModel)
{
    CSkeletalModel* model = Make(false);
    ASSERT_NE(model, nullptr);
    Hang(model, "arm");
    CWorldObject* hip = Hang(model, "root");
    CWorldObject* kept = Hang(model, "arm");
    EXPECT_EQ(model->GetBoneControllerCount(), 3);
    // Deleted with its object, taken out of the slot, and rebound to another model.
    hangers.erase(hangers.begin());
    hip->SetTransController(nullptr, TRANSCTRL_BONE);
    CSkeletalModel* other = Make(false);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(BoneOf(kept)->SetBone(other, "root"));
    EXPECT_EQ(model->GetBoneControllerCount(), 0);
    EXPECT_EQ(other->GetBoneControllerCount(), 1);

    // The first model goes and touches none of them; the second still holds its hanger.
    models.erase(models.begin());
    EXPECT_EQ(BoneOf(kept)->model, other);
    kept->Update(1, 0.1f);
    other->Reset();
    EXPECT_EQ(BoneOf(kept)->model, nullptr);
    EXPECT_EQ(other->GetBoneControllerCount(), 0);
}

TEST_F(HangingOnBones, ARebuiltModelGivesItsHangersItsNewBones)
{
    CSkeletalModel* model = Make(false);
    ASSERT_NE(model, nullptr);
    CWorldObject* hand = Hang(model, "arm");
    ASSERT_TRUE(model->AnimNewCycle(WALK, 1.0f, 0.0f));
    hand->Update(1, 0.1f);
    model->LightmappingChanged();
    EXPECT_EQ(BoneOf(hand)->model, model);
    EXPECT_EQ(BoneOf(hand)->bone, model->FindBone("arm"));
    hand->Update(2, 0.1f);
    EXPECT_EQ(model->lastUpdateFrame, 2);
}
