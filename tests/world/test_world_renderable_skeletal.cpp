// Skeletal models taken from their pool by the renderable world: given back with their
// resource and reused by name, and letting go of what hangs on their bones when they
// leave the world, over the Cal3D model the skeletal fixture writes.
#include "../misc/ModelFixture.h"
#include "SkeletalFixture.h"

#include "world/SkeletalModel.h"
#include "world/TransController.h"
#include "world/WorldObjectsPoolMgr.h"
#include "world/WorldRenderable.h"

namespace
{
class CWorldRenderableSkeletal : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(skeletalfixture::WriteAll(dir.Join("models/"), 2));
        dir.WriteFile("models/body.cmdl", skeletalfixture::CmdlText(false));
        dir.WriteFile("models/other.cmdl", skeletalfixture::CmdlText(false));
        SetVar("r_lightmapping", "0");
        SetVar("w_usepool", "1");
        world.poolManager = &pools;
        world.Init();
    }
    void TearDown() override
    {
        world.Clear();
        pools.FreeAll();
        ModelFixture::TearDown();
    }
    CWorldObjectsPoolMgr pools;
    CWorldRenderable world;
};
} // namespace

TEST_F(CWorldRenderableSkeletal, GivenBackModelsKeepTheirResourceForTheirName)
{
    ASSERT_TRUE(pools.InitSkeletalModels(2));
    CSkeletalModel* body = world.CreateSkeletalModel("body", true);
    ASSERT_NE(body, nullptr) << console.text;
    CModelResource* resource = body->GetModelResource();
    ASSERT_NE(resource, nullptr);
    EXPECT_GT(body->GetMeshCount(), 0);
    world.DestroySkeletalModel(body);
    EXPECT_TRUE(body->freeInPool);
    EXPECT_EQ(body->GetModelResource(), resource);
    EXPECT_EQ(resource->refCount, 1);
    // Another model never takes the body; the body's name brings it back unloaded.
    CSkeletalModel* other = world.CreateSkeletalModel("other", true);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, body);
    EXPECT_EQ(world.CreateSkeletalModel("Body", true), body);
    EXPECT_EQ(resource->refCount, 1);
    EXPECT_EQ(world.skeletalModels.GetCount(), 2);
    // With both taken, a third one joins the pool.
    CSkeletalModel* third = world.CreateSkeletalModel("body", true);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->poolIndex, 2);
    EXPECT_EQ(resource->refCount, 2);
    EXPECT_EQ(world.CreateSkeletalModel("missing", true), nullptr);
}

TEST_F(CWorldRenderableSkeletal, AModelThatLeavesTheWorldLetsGoOfWhatHangsOnIt)
{
    ASSERT_TRUE(pools.InitSkeletalModels(1));
    CSkeletalModel* body = world.CreateSkeletalModel("body", true);
    ASSERT_NE(body, nullptr) << console.text;
    CWorldObject hand;
    CWorldObject eye;
    auto hang = [&](CWorldObject& object)
    {
        auto* controller = new CBoneTransController;
        EXPECT_TRUE(controller->SetBone(body, "arm"));
        object.SetTransController(controller, TRANSCTRL_BONE);
        object.SetParent(body);
        return controller;
    };
    CBoneTransController* handBone = hang(hand);

    // Given back to its pool without a reset, the model must not keep its hanger: the
    // next user of the model would carry it along.
    world.DestroySkeletalModel(body);
    EXPECT_TRUE(body->freeInPool);
    EXPECT_EQ(handBone->model, nullptr);
    EXPECT_EQ(hand.GetParent(), nullptr);
    EXPECT_EQ(body->GetBoneControllerCount(), 0);

    // Taken again, and the world closes with something hanging on it.
    ASSERT_EQ(world.CreateSkeletalModel("body", true), body);
    CBoneTransController* eyeBone = hang(eye);
    world.Clear();
    pools.FreeAll();
    EXPECT_EQ(eyeBone->model, nullptr);
    EXPECT_EQ(eye.GetParent(), nullptr);
    eye.Update(1, 0.1f);
    hand.Update(1, 0.1f);
}
