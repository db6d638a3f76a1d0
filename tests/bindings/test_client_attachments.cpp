// The Client package's attachments against a client with a map loaded and no render or
// audio device: lights and cameras attach with their ids, a taken name answers 0 without
// a word, loads that fail log their message and leave the clock, the resource manager's
// flags and the entity as they were, an existing object is attached once only, and the
// functions on any attachment reach its record and its object.
#include "ClientWorldFixture.h"

#include "bindings/ClientAttachPackage.h"
#include "common/Camera.h"
#include "shared/mathdefs.h"
#include "shared/quaternion.h"
#include "world/CameraObject.h"
#include "world/Entity.h"
#include "world/Light.h"
#include "world/Path.h"
#include "world/WorldRenderable.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class ClientAttachments : public ClientWorldTest
{
protected:
    ClientAttachments()
    {
        EXPECT_EQ(Number("lCL_EntCreate(0, 'host')"), 6001);
        EXPECT_EQ(Number("lCL_EntCreate(0, 'other')"), 6002);
    }
    ~ClientAttachments() override
    {
        g_ForceCPUShadowVolumeFlag = 0;
        g_PlayerResourcesFlag = 0;
    }
    CWorldRenderable* World() { return static_cast<CWorldRenderable*>(client.GetWorld()); }
};

TEST_F(ClientAttachments, LightsAndCamerasAttachWithTheirIdsAndATakenNameIsRefused)
{
    const int light = int(Number("lCL_EntAttachLight(6001, 'lamp')"));
    ASSERT_NE(light, 0);
    CEntityObject* record = Entity(6001)->FindObject("lamp");
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->object, nullptr);
    EXPECT_EQ(record->object->GetType(), WorldObj_Light);
    EXPECT_EQ(record->object->GetID(), light);
    EXPECT_EQ(record->object->GetParent(), Entity(6001));
    EXPECT_EQ(Number("lCL_EntGetAttObjectId(6001, 'lamp')"), light);

    const int cameras = World()->GetCameraObjectCount();
    const int camera = int(Number("lCL_EntAttachCamera(6001, 'eye')"));
    ASSERT_NE(camera, 0);
    EXPECT_NE(camera, light);
    CCameraObject* eye = GetClientScriptCameraObject(6001, "eye");
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->GetID(), camera);
    ASSERT_NE(eye->camera, nullptr);
    EXPECT_STREQ(eye->camera->GetName(), "camera0");

    // A second attach under a taken name: 0, nothing printed, the first untouched, and
    // no object left behind in the world.
    const int lights = World()->lights.GetCount();
    console.text.clear();
    EXPECT_EQ(Number("lCL_EntAttachLight(6001, 'eye')"), 0);
    EXPECT_EQ(Number("lCL_EntAttachCamera(6001, 'lamp')"), 0);
    EXPECT_EQ(Number("lCL_EntAttachSkeletalModel(6001, 'body', 'lamp')"), 0);
    EXPECT_EQ(Number("lCL_EntAttachAudioObject(6001, 'a.wav', 'eye')"), 0);
    EXPECT_EQ(console.text, "");
    EXPECT_EQ(World()->lights.GetCount(), lights);
    EXPECT_EQ(World()->GetCameraObjectCount(), cameras + 1);
    EXPECT_EQ(GetClientScriptCameraObject(6001, "eye"), eye);
    EXPECT_EQ(timer.pauseDepth, 0);

    // The second camera of the series takes the next free name.
    ASSERT_NE(Number("lCL_EntAttachCamera(6002, 'eye')"), 0);
    EXPECT_STREQ(GetClientScriptCameraObject(6002, "eye")->camera->GetName(), "camera1");

    // Without an entity, or without a name, nothing is made.
    for (const char* call : {"lCL_EntAttachLight(6003, 'x')", "lCL_EntAttachLight(6001, nil)",
                             "lCL_EntAttachCamera(0, 'x')", "lCL_EntAttachCamera(8001, 'x')"})
        EXPECT_EQ(Number(call), 0) << call;
    EXPECT_EQ(World()->lights.GetCount(), lights);
}

// Every failing load: the message, 0, no attachment of the name, the clock's pause depth
// and the resource manager's flags where they were, whatever the entity's own flags.
TEST_F(ClientAttachments, FailedLoadsLogTheirMessageAndPutTheClockAndFlagsBack)
{
    ASSERT_EQ(Run("lCL_EntSetAutoUnloadResources(6001, false) "
                  "lCL_EntSetForceAutoUnloadResSet(6001, true)"),
              "");
    struct Case
    {
        const char* call;
        const char* message;
    };
    const Case cases[] = {
        {"lCL_EntAttachSkeletalModel(6001, 'nosuch', 'm')", "Couldn't load model: 'nosuch'\n"},
        {"lCL_EntAttachStaticModel(6001, 'nosuch', 'm')", "Couldn't load model: 'nosuch'\n"},
        {"lCL_EntAttachSkeletalModel(6001, '..\\\\up', 'm')", "Couldn't load model: '..\\up'\n"},
        {"lCL_EntAttachStaticModel(6001, '/abs', 'm')", "Couldn't load model: '/abs'\n"},
        {"lCL_EntAttachSkeletalModel(6001, 'c:x', 'm')", "Couldn't load model: 'c:x'\n"},
        {"lCL_EntAttachAudioObject(6001, 'nosuch.wav', 'm')", "Couldn't load 'nosuch.wav'\n"},
        {"lCL_EntAttachAudioObject(6001, 'a/../../b.wav', 'm')", "Couldn't load 'a/../../b.wav'\n"},
        {"lCL_EntAttachSound(6001, 'nosuch.wav', 'm')", "Couldn't load 'nosuch.wav'\n"},
        {"lCL_EntAttachBillboard(6001, 'nosuch', 'm')", ""},
        {"lCL_EntAttachBillboard(6001, '..\\\\nosuch', 'm')", ""},
    };
    const int audioObjects = World()->GetAudioObjectCount();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        console.text.clear();
        timer.BeginPause();
        EXPECT_EQ(Number(c.call), 0);
        EXPECT_EQ(timer.pauseDepth, 1);
        timer.EndPause();
        EXPECT_EQ(console.text, c.message);
        EXPECT_EQ(resources.unloadDefault, 1);
        EXPECT_EQ(resources.overrideUnload, 0);
        EXPECT_EQ(Number("lCL_EntIsAttached(6001, 'm')"), 0);
        EXPECT_EQ(World()->GetAudioObjectCount(), audioObjects);
    }
    // The clock runs on: an event can still fall due.
    EXPECT_EQ(timer.pauseDepth, 0);
    EXPECT_EQ(Number("lCL_EntScheduleEvent(6001, 3, 0)"), 1);

    // A missing entity, file or name fails before any pause and prints nothing.
    console.text.clear();
    for (const char* call :
         {"lCL_EntAttachSkeletalModel(6003, 'nosuch', 'm')",
          "lCL_EntAttachStaticModel(6001, nil, 'm')", "lCL_EntAttachSound(6001, 'a.wav', nil)",
          "lCL_EntAttachSound(0, 'a.wav', 's')", "lCL_EntAttachBillboard(6001, nil, 'm')",
          "lCL_EntAttachAudioObject(-1, 'a.wav', 'm')"})
        EXPECT_EQ(Number(call), 0) << call;
    EXPECT_EQ(console.text, "");
}

// Only a static model attach consumes the force flag; a skeletal one in between leaves it.
TEST_F(ClientAttachments, TheForceCpuShadowVolumeFlagIsConsumedByAStaticModelOnly)
{
    ASSERT_EQ(Run("lCL_SetForceCPUShadowVolumeFlag()"), "");
    EXPECT_EQ(g_ForceCPUShadowVolumeFlag, 1);
    Number("lCL_EntAttachSkeletalModel(6001, 'nosuch', 'a')");
    EXPECT_EQ(g_ForceCPUShadowVolumeFlag, 1);
    Number("lCL_EntAttachStaticModel(6001, 'nosuch', 'b')");
    EXPECT_EQ(g_ForceCPUShadowVolumeFlag, 0);
    EXPECT_EQ(World()->forceCpuShadowVolume, 0) << "the world handed it on and cleared it";
    ASSERT_EQ(Run("lCL_EntSetPlayerResourcesFlag(true)"), "");
    EXPECT_EQ(g_PlayerResourcesFlag, 1);
    ASSERT_EQ(Run("lCL_EntSetPlayerResourcesFlag(false)"), "");
    EXPECT_EQ(g_PlayerResourcesFlag, 0);
}

// An object another attachment holds is refused; once that one was detached with its
// cleanup off the object is free again. Detaching with cleanup destroys the object.
TEST_F(ClientAttachments, AnExistingObjectIsHeldByOneAttachmentAtATime)
{
    const int light = int(Number("lCL_EntAttachLight(6001, 'lamp')"));
    ASSERT_NE(light, 0);
    const std::string id = std::to_string(light);
    EXPECT_EQ(Number("lCL_EntAttachObject(6002, " + id + ", 'borrowed')"), 0);
    EXPECT_EQ(Number("lCL_EntIsAttached(6002, 'borrowed')"), 0);
    EXPECT_EQ(Number("lCL_EntAttachObject(6002, 999999, 'x')"), 0) << "no such object";
    EXPECT_EQ(
        Number("lCL_EntAttachObject(6002, " + std::to_string(Entity(6002)->GetID()) + ", 'self')"),
        0)
        << "an entity is not its own attachment";

    ASSERT_EQ(Run("lCL_EntSetAttObjCleanup(6001, 'lamp', false) lCL_EntDetachObject(6001, 'lamp')"),
              "");
    EXPECT_EQ(Number("lCL_EntIsAttached(6001, 'lamp')"), 0);
    CWorldObject* object = client.GetWorld()->GetObjectById(light);
    ASSERT_NE(object, nullptr) << "kept: the cleanup flag was off";
    EXPECT_EQ(object->GetParent(), nullptr);
    EXPECT_EQ(Number("lCL_EntAttachObject(6002, " + id + ", 'borrowed')"), 1);
    EXPECT_EQ(Number("lCL_EntAttachObject(6002, " + id + ", 'twice')"), 0);
    EXPECT_EQ(object->GetParent(), Entity(6002));
    EXPECT_EQ(Number("lCL_EntGetAttObjectId(6002, 'borrowed')"), light);

    // With cleanup on (the default) the detach destroys the object.
    const int lights = World()->lights.GetCount();
    ASSERT_EQ(Run("lCL_EntDetachObject(6002, 'borrowed')"), "");
    EXPECT_EQ(World()->lights.GetCount(), lights - 1);
    EXPECT_EQ(Number("lCL_EntIsAttached(6002, 'borrowed')"), 0);
}

TEST_F(ClientAttachments, RecordFlagsCullingAndTransforms)
{
    ASSERT_NE(Number("lCL_EntAttachCamera(6001, 'eye')"), 0);
    CEntityObject* record = Entity(6001)->FindObject("eye");
    CWorldObject* object = record->object;

    ASSERT_EQ(Run("lCL_EntAttObjDisable(6001, 'eye')"), "");
    EXPECT_FALSE(record->enabled);
    EXPECT_FALSE(object->IsEnabled());
    EXPECT_EQ(Number("lCL_EntAttObjIsEnabled(6001, 'eye')"), 0);
    ASSERT_EQ(Run("lCL_EntAttObjEnable(6001, 'eye')"), "");
    EXPECT_EQ(Number("lCL_EntAttObjIsEnabled(6001, 'eye')"), 1);
    EXPECT_TRUE(object->IsEnabled());
    ASSERT_EQ(Run("lCL_EntAttObjPause(6001, 'eye', true)"), "");
    EXPECT_TRUE(object->paused);
    ASSERT_EQ(Run("lCL_EntSetAttObjTrackEnable(6001, 'eye', true) "
                  "lCL_EntSetAttObjTrackDisable(6001, 'eye', false) "
                  "lCL_EntSetAttObjCleanup(6001, 'eye', false)"),
              "");
    EXPECT_TRUE(record->trackEnable);
    EXPECT_FALSE(record->trackDisable);
    EXPECT_FALSE(record->cleanup);
    record->cleanup = true;

    EXPECT_EQ(Number("lCL_EntAttObjSetCullByDistance(6001, 'eye', false)"), 1);
    EXPECT_EQ(object->cullByDistance, 0);
    EXPECT_EQ(Number("lCL_EntAttObjSetCullDistance(6001, 'eye', 20)"), 1);
    EXPECT_FLOAT_EQ(object->cullDistanceSq, 400.0f);
    EXPECT_EQ(Number("lCL_EntAttObjSetCullInFogOfWar(6001, 'eye', true)"), 1);
    EXPECT_EQ(object->cullInFogOfWar, 1);
    EXPECT_EQ(Number("lCL_EntAttObjSetCullDistance(6001, 'none', 20)"), 0);
    EXPECT_EQ(Number("lCL_EntAttObjSetMatFinalRenderTechnique(6001, 'eye', 't')"), 0)
        << "a camera has no materials";

    object->transformDirty = 0;
    ASSERT_EQ(Run("lCL_EntSetAttObjPos(6001, 'eye', 1, 2, 3)"), "");
    EXPECT_TRUE(object->localOffset.Equals(vector3(1, 2, 3)));
    EXPECT_EQ(object->transformDirty, 1);
    ASSERT_EQ(Run("lCL_EntSetAttObjRelPos(6001, 'eye', V(4, 5, 6))"), "");
    EXPECT_TRUE(object->attachOffset.Equals(vector3(4, 5, 6)));
    EXPECT_EQ(Number("lCL_EntGetAttObjPos(6001, 'eye', V(0, 0, 0))"), 1);
    ASSERT_EQ(Run("p = V(0, 0, 0) lCL_EntGetAttObjRelPos(6001, 'eye', p)"), "");
    EXPECT_EQ(Number("p.x + p.y * 10 + p.z * 100"), 654);
    EXPECT_EQ(Number("lCL_EntGetAttObjPos(6001, 'eye', nil)"), 0);

    // Angles in, the same angles out through the rotated forward direction.
    ASSERT_EQ(Run("lCL_EntSetAttObjRot(6001, 'eye', 0, 90, 0) r = V(0, 0, 0) "
                  "ok = lCL_EntGetAttObjRotVec(6001, 'eye', r)"),
              "");
    EXPECT_EQ(Number("ok"), 1);
    EXPECT_NEAR(Number("r.y"), 90, 1e-3);
    EXPECT_NEAR(Number("r.x"), 0, 1e-3);
    ASSERT_EQ(Run("lCL_EntSetAttObjRelRotVec(6001, 'eye', V(0, 270, 0)) r = V(0, 0, 0) "
                  "lCL_EntGetAttObjRelRotVec(6001, 'eye', r)"),
              "");
    EXPECT_NEAR(Number("r.y"), 270, 1e-3);
    quaternion expected;
    expected.SetRotateXYZ(0, 270 * MATH_DEG2RAD, 0);
    EXPECT_TRUE(object->attachRotation == expected);
    ASSERT_EQ(Run("q = owned(quaternion:new()) lCL_EntGetAttObjRotQuat(6001, 'eye', q) "
                  "lCL_EntSetAttObjRelRotQuat(6001, 'eye', q)"),
              "");
    EXPECT_TRUE(object->attachRotation == object->rotation);

    // Calls on a name without a record change nothing and answer false.
    ASSERT_EQ(Run("lCL_EntSetAttObjPos(6001, 'none', 9, 9, 9) lCL_EntAttObjDisable(6001, 'none')"),
              "");
    EXPECT_EQ(Number("lCL_EntAttObjIsEnabled(6001, 'none')"), 0);
    EXPECT_EQ(Number("lCL_EntGetAttObjRotVec(6001, 'none', V(0, 0, 0))"), 0);
}

TEST_F(ClientAttachments, CameraAttachmentsActivateAndFollowAPath)
{
    ASSERT_NE(Number("lCL_EntAttachCamera(6001, 'eye')"), 0);
    ASSERT_NE(Number("lCL_EntAttachLight(6001, 'lamp')"), 0);
    CCameraObject* eye = GetClientScriptCameraObject(6001, "eye");
    EXPECT_EQ(Number("lCL_EntAttCameraActivate(6001, 'eye')"), 1);
    EXPECT_EQ(client.GetWorld()->activeCamera, eye->camera);
    EXPECT_EQ(Number("lCL_EntAttCameraActivate(6001, 'lamp')"), 0) << "not a camera";
    ASSERT_EQ(Run("lCL_CamRestoreToDefault()"), "");
    EXPECT_EQ(client.GetWorld()->activeCamera, client.GetWorld()->defaultCamera);

    EXPECT_EQ(Number("lCL_EntAttCameraSetPathToFollow(6001, 'eye', 'nosuch')"), 0);
    EXPECT_EQ(Number("lCL_EntAttCameraSetPathToFollow(6001, 'eye', 424242)"), 0);
    // Without a path, starting does nothing but answers for the camera object.
    EXPECT_EQ(Number("lCL_EntAttCameraStartToFollowPath(6001, 'eye')"), 1);
    EXPECT_EQ(Number("lCL_EntAttCameraIsFollowingPath(6001, 'eye')"), 0);
    EXPECT_EQ(Number("lCL_EntAttCameraStartToFollowPath(6001, 'lamp')"), 0);
    ASSERT_EQ(Run("lCL_EntAttCameraSetFollowPathTimeScale(6001, 'eye', 2) "
                  "lCL_EntAttCameraStopToFollowPath(6001, 'eye')"),
              "");

    // The client's camera functions need the client; the path getters do not.
    g_Client = nullptr;
    EXPECT_EQ(Number("lCL_EntAttCameraActivate(6001, 'eye')"), 0);
    EXPECT_EQ(Number("lCL_EntAttCameraStartToFollowPath(6001, 'eye')"), 0);
}
// A path of the client world found by name (ignoring case) or by id; starting restarts
// its time, the time scale reaches the path (0 ignored), stopping clears the flag.
TEST_F(ClientAttachments, ACameraFollowsAPathFoundByNameOrId)
{
    ASSERT_NE(Number("lCL_EntAttachCamera(6001, 'eye')"), 0);
    CCameraObject* eye = GetClientScriptCameraObject(6001, "eye");
    CPath* flight = client.GetWorld()->CreatePath("Flight", true);
    CPath* other = client.GetWorld()->CreatePath("other", true);
    ASSERT_TRUE(flight && other);

    EXPECT_EQ(Number("lCL_EntAttCameraSetPathToFollow(6001, 'eye', 'flight')"), 1);
    EXPECT_EQ(eye->path, flight);
    EXPECT_EQ(Number("lCL_EntAttCameraSetPathToFollow(6001, 'eye', " +
                     std::to_string(other->GetID()) + ")"),
              1);
    EXPECT_EQ(eye->path, other);
    EXPECT_EQ(Number("lCL_EntAttCameraSetPathToFollow(6001, 'eye', 'nosuch')"), 0);
    EXPECT_EQ(eye->path, other) << "a missing path changes nothing";

    eye->pathTime = 5.0f;
    EXPECT_EQ(Number("lCL_EntAttCameraStartToFollowPath(6001, 'eye')"), 1);
    EXPECT_EQ(Number("lCL_EntAttCameraIsFollowingPath(6001, 'eye')"), 1);
    EXPECT_EQ(eye->pathTime, 0.0f);
    ASSERT_EQ(Run("lCL_EntAttCameraSetFollowPathTimeScale(6001, 'eye', 2)"), "");
    EXPECT_EQ(other->posIpol.timeScale, 2.0f);
    ASSERT_EQ(Run("lCL_EntAttCameraSetFollowPathTimeScale(6001, 'eye', 0)"), "");
    EXPECT_EQ(other->posIpol.timeScale, 2.0f);
    ASSERT_EQ(Run("lCL_EntAttCameraStopToFollowPath(6001, 'eye')"), "");
    EXPECT_EQ(Number("lCL_EntAttCameraIsFollowingPath(6001, 'eye')"), 0);
}
} // namespace
