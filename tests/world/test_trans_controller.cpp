#include "RecordBytes.h"

#include "shared/mathdefs.h"
#include "world/Path.h"
#include "world/SkeletalModel.h"
#include "world/TransController.h"
#include "world/World.h"
#include "world/WorldObject.h"
#include "world/WorldServices.h"

#include <gtest/gtest.h>

namespace
{
void ExpectNear(const vector3& a, const vector3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

bool IsIdentity(const matrix4& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m.m[r][c] != (r == c ? 1.0f : 0.0f))
                return false;
    return true;
}
} // namespace

TEST(CIpolTransController, RotationKeyTurnsAboutX)
{
    // A curve evaluates from two keys on; both hold the key (0, 90, 0, 0)'s angles.
    CIpolTransController c;
    c.AddPosKey(0, 0, 0, 0);
    c.AddPosKey(1, 0, 0, 0);
    c.AddRotKey(0, 90, 0, 0);
    c.AddRotKey(1, 90, 0, 0);
    c.Apply();
    ExpectNear(c.matrix.TransformPoint(vector3(0, 1, 0)), vector3(0, 0, 1));
    EXPECT_NEAR(c.rotation.x, std::sqrt(0.5f), 1e-5f);

    // The pre-translation is turned by the rotation before the translation is added.
    CIpolTransController moved;
    moved.AddPosKey(0, 5, 0, 0);
    moved.AddPosKey(1, 5, 0, 0);
    moved.AddRotKey(0, 90, 0, 0);
    moved.AddRotKey(1, 90, 0, 0);
    moved.preTranslation.set(0, 1, 0);
    moved.Apply();
    ExpectNear(moved.translation, vector3(5, 0, 1));
}

TEST(CIpolTransController, RotationKeysByCurveType)
{
    struct Row
    {
        int curveType;
        bool asQuaternion;
        int components;
        float first;
    } const rows[] = {
        {IPOL_LINEAR, false, 3, 45.0f},
        {IPOL_QUATERNION, false, 4, std::sin(22.5f * MATH_DEG2RAD)},
        {IPOL_LINEAR, true, 3, 45.0f},
        {IPOL_QUATERNION, true, 4, std::sin(22.5f * MATH_DEG2RAD)},
    };
    for (const Row& r : rows)
    {
        CIpolTransController c;
        c.rotIpol.ipolType = r.curveType;
        if (r.asQuaternion)
            c.AddRotKeyQuat(0, std::sin(22.5f * MATH_DEG2RAD), 0, 0,
                            std::cos(22.5f * MATH_DEG2RAD));
        else
            c.AddRotKey(0, 45, 0, 0);
        ASSERT_EQ(c.rotIpol.numKeys, 1);
        EXPECT_EQ(c.rotIpol.keys[0].components, r.components);
        EXPECT_NEAR(c.rotIpol.keys[0].value[0], r.first, 1e-3f);
    }
}

TEST(CIpolTransController, TimeScalesIgnoreZero)
{
    CIpolTransController c;
    c.SetPosTimeScale(2.0f);
    c.SetPosTimeScale(0.0f);
    c.SetRotTimeScale(0.0f);
    EXPECT_EQ(c.posIpol.timeScale, 2.0f);
    EXPECT_EQ(c.rotIpol.timeScale, 1.0f);
}

TEST(CTransController, UpdatesOncePerFrameFromItsTimeSource)
{
    CWorld world;
    world.time = 7.0f;
    CWorldObject owner;
    owner.world = &world;
    owner.accumulatedTime = 3.0f;
    WorldEngineHooks hooks;
    hooks.engineTime = [] { return 11.0f; };
    SetWorldEngineHooks(hooks);
    struct Row
    {
        int source;
        float expected;
    } const rows[] = {{TIMESOURCE_LOCAL, 0.5f},
                      {TIMESOURCE_OBJECT, 3.0f},
                      {TIMESOURCE_WORLD, 7.0f},
                      {TIMESOURCE_GLOBAL, 11.0f},
                      {9, 0.0f}};
    for (const Row& r : rows)
    {
        CIpolTransController c;
        c.owner = &owner;
        c.timeSource = r.source;
        c.Update(4, 0.5f);
        c.Update(4, 0.5f);
        EXPECT_EQ(c.ownTime, 0.5f);
        EXPECT_EQ(c.currentTime, r.expected) << r.source;
    }
    SetWorldEngineHooks(WorldEngineHooks());

    // Rewinding starts the own time again.
    CWorldObject object;
    object.EnableTransController(TRANSCTRL_IPOL, true);
    CTransController* c = object.GetTransController(TRANSCTRL_IPOL);
    c->timeSource = TIMESOURCE_LOCAL;
    object.Update(1, 2.0f);
    object.RewindTransControllers();
    object.Update(2, 0.25f);
    EXPECT_EQ(c->currentTime, 0.25f);
}

TEST(CPathTransController, FollowsItsPathOrKeepsTheIdentity)
{
    CPathTransController none;
    none.Update(1, 1.0f);
    EXPECT_TRUE(IsIdentity(none.matrix));
    none.SetTimeOffset(1.7f);
    EXPECT_EQ(none.timeOffset, 1.0f);
    none.SetTimeOffset(-2.0f);
    EXPECT_EQ(none.timeOffset, 0.0f);

    CPath path;
    path.AddPoint(0, vector3(0, 0, 0), quaternion());
    path.AddPoint(2, vector3(0, 0, 20), quaternion());
    CPathTransController c;
    c.SetTimeScale(2.0f);
    c.SetPath(&path);
    EXPECT_EQ(path.posIpol.timeScale, 2.0f);
    c.SetPathPosition(vector3(1, 0, 0));
    EXPECT_EQ(path.attachOffset, vector3(1, 0, 0));
    c.currentTime = 1.0f; // a quarter of the scaled key range
    c.Apply();
    ExpectNear(c.translation, vector3(1, 0, 5));
    // The path rotation turns the path's own positions.
    quaternion quarter;
    quarter.SetRotateY(MATH_HALF_PI);
    c.SetPathRotation(quarter);
    c.Apply();
    ExpectNear(c.translation, vector3(6, 0, 0));
    c.SetPath(nullptr);
}

TEST(CBoneTransController, WithoutABoneIsTheIdentity)
{
    CSkeletalModel model;
    CBoneTransController c;
    c.model = &model;
    c.Update(3, 0.5f);
    EXPECT_EQ(model.lastUpdateFrame, 3); // the model is brought up to date first
    EXPECT_TRUE(IsIdentity(c.matrix));
    c.Detach();
    EXPECT_EQ(c.model, nullptr);
}
