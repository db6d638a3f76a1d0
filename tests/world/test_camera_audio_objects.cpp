/*
 * Runs camera objects and audio objects inside a small test world. The first test checks generated
 * names, lets the world's tick carry a camera along a path, and then destroys the camera object
 * while its camera is the active one. The second plays a looping sound through OpenAL, moves the
 * listener out of range and back, and goes on to pausing, stopping and attaching. Both rely on
 * global state, the frame count source or the audio and resource pointers, which is set before use
 * and cleared afterwards.
 */
#include "RecordBytes.h"

#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "SectorWorld.h"
#include "TempDir.h"
#include "audio/AudioDevice.h"
#include "audio/AudioSource.h"
#include "common/Camera.h"
#include "common/ResourceManager.h"
#include "common/Subsystem.h"
#include "world/CameraObject.h"
#include "world/Path.h"

#include <gtest/gtest.h>

#include <string>

TEST(CCameraObject, NamesActiveCameraAndPaths)
{
    CaptureConsole console;
    SectorWorld world;
    char name[CWorld::NAME_SIZE];
    // Object and entity names take their number from this counter without advancing it: all three
    // read 5, and the first object created gets id 6.
    world.idCounter = 5;
    world.MakeCameraObjectName(name);
    EXPECT_STREQ(name, "camobj5");
    world.MakeAudioObjectName(name);
    EXPECT_STREQ(name, "audobj5");
    world.MakeEntityName(name);
    EXPECT_STREQ(name, "entity5");
    world.MakeCameraName(name);
    // Camera names do not use the counter. The number moves on to 1 once camera0 exists.
    EXPECT_STREQ(name, "camera0");
    CCamera* first = world.CreateCamera(name);
    ASSERT_NE(first, nullptr);
    // Names are compared without regard to case, so this counts as a duplicate and is refused.
    EXPECT_EQ(world.CreateCamera("CAMERA0"), nullptr);
    world.MakeCameraName(name);
    EXPECT_STREQ(name, "camera1");

    CCamera fallback("default");
    world.defaultCamera = &fallback;
    CCameraObject* object = world.CreateCameraObject("cam", true);
    EXPECT_EQ(object->id, 6);
    EXPECT_EQ(world.GetObjectById(6), object);
    object->camera = first;
    world.activeCamera = first;

    // Flying along a path: the camera stands at the path's position and looks along its
    // rotation of (0, 0, -1).
    CPath* path = world.CreatePath("route", true);
    path->SetPosition(vector3(100, 0, 0));
    path->AddPoint(0.0f, vector3(0, 0, 0), quaternion());
    path->AddPoint(1.0f, vector3(0, 10, 0), quaternion());
    // With no path set, the request is ignored and following stays off.
    object->FollowPath(true);
    EXPECT_FALSE(object->following);
    object->path = path;
    object->FollowPath(true);
    // Objects update once per engine frame.
    SetFrameCountSource([] { return 1; });
    // Half a second into a one-second path is its midpoint (0, 5, 0), and the path's own position
    // moves that to (100, 5, 0).
    world.Tick(0.5f);
    SetFrameCountSource(nullptr);
    EXPECT_NEAR(first->GetPosition().x, 100.0f, 1e-4f);
    EXPECT_NEAR(first->GetPosition().y, 5.0f, 1e-3f);
    EXPECT_NEAR(first->GetDirection().z, -1.0f, 1e-5f);

    world.PrintStats();
    EXPECT_NE(console.text.find("CameraObjects : 1 (1 enabled)\n"), std::string::npos);
    // Destroying the object takes its camera along: the default camera becomes active and camera0
    // can no longer be found, so first is not used from here on.
    world.DestroyCameraObject(object);
    EXPECT_EQ(world.activeCamera, &fallback);
    EXPECT_EQ(world.FindCamera("camera0"), nullptr);
    world.Clear();
}

namespace
{
std::string SilentWav()
{
    // One second of mono 16-bit silence: 44100 sample bytes behind a 44-byte header.
    const int rate = 22050;
    std::string samples(size_t(rate) * 2, '\0');
    Bytes b;
    b.Raw("RIFF").Int(int32_t(36 + samples.size())).Raw("WAVEfmt ").Int(16);
    b.Byte(1).Byte(0).Byte(1).Byte(0).Int(rate).Int(rate * 2).Byte(2).Byte(0).Byte(16).Byte(0);
    b.Raw("data").Int(int32_t(samples.size())).Raw(samples);
    return b.data;
}
} // namespace

TEST(CAudioObject, LoopingSoundFollowsTheListenersDistance)
{
    CoreSystems core;
    CaptureConsole console;
    CaptureLog log;
    TempDir dir;
    dir.WriteFile("hum.wav", SilentWav());
    CResourceManager resources;
    CAudioDevice device;
    g_ResourceManager = &resources;
    g_AudioDevice = &device;
    resources.Init();
    ASSERT_TRUE(device.Init());
    if (!device.GetALDevice())
        GTEST_SKIP() << "no OpenAL output";
    {
        // The inner scope ends the world and its objects before the device and the resources are
        // shut down.
        SectorWorld world;
        CAudioObject* object = world.CreateAudioObject("hum", true);
        object->source = device.CreateSource((dir.EnginePath() + "\\").c_str(), "hum.wav");
        ASSERT_NE(object->source, nullptr);
        object->source->SetLooping(true);
        object->source->SetRadius(100.0f);
        // Full volume up to 20, then a straight fall to nothing at 100. At distance 60 that is
        // (100 - 60) / (100 - 20) = 0.5, and at 40 it is 60 / 80 = 0.75.
        object->source->SetNoAttRadius(20.0f);
        device.SetListenerPosition(vector3(0, 0, 0));
        object->SetPosition(vector3(60, 0, 0));
        // Play works out the attenuation itself; no update has run yet.
        object->Play(1);
        EXPECT_EQ(object->state, AUDIOOBJ_PLAYING);
        EXPECT_TRUE(device.IsSourcePlaying(object->source));
        EXPECT_NEAR(object->source->attenuation, 0.5f, 1e-5f);

        // Out of range: stopped, but the object still counts as playing.
        device.SetListenerPosition(vector3(200, 0, 60));
        // The number rises with each update, because objects update once per frame.
        int frame = 1;
        object->Update(frame++, 0.1f);
        EXPECT_FALSE(device.IsSourcePlaying(object->source));
        EXPECT_EQ(object->state, AUDIOOBJ_PLAYING);
        // Back in range: it plays again.
        device.SetListenerPosition(vector3(60, 0, 40));
        object->Update(frame++, 0.1f);
        EXPECT_TRUE(device.IsSourcePlaying(object->source));
        EXPECT_NEAR(object->source->attenuation, 0.75f, 1e-5f);

        object->Pause(true);
        EXPECT_EQ(object->state, AUDIOOBJ_PAUSED);
        // Pausing sets a state and does not toggle it, so a second call changes nothing.
        object->Pause(true);
        EXPECT_EQ(object->state, AUDIOOBJ_PAUSED);
        object->Pause(false);
        EXPECT_EQ(object->state, AUDIOOBJ_PLAYING);
        object->Stop();
        EXPECT_EQ(object->state, AUDIOOBJ_STOPPED);
        EXPECT_FALSE(device.IsSourcePlaying(object->source));

        // The attachment holding it is cleared when it is detached.
        CEntity* entity = world.CreateEntity("e", true);
        CEntityObject* att = entity->CreateObject("sound");
        // With cleanup off, detaching leaves the audio object in the world: the count stays 1
        // until the world is cleared.
        att->cleanup = false;
        att->AttachObject(object);
        ASSERT_TRUE(entity->AttachObject(att));
        EXPECT_EQ(object->attachment, att);
        entity->DetachObject("sound");
        EXPECT_EQ(object->attachment, nullptr);
        EXPECT_EQ(world.GetAudioObjectCount(), 1);
        world.Clear();
        EXPECT_EQ(world.GetAudioObjectCount(), 0);
    }
    device.Shutdown();
    resources.Shutdown();
    g_AudioDevice = nullptr;
    g_ResourceManager = nullptr;
}
