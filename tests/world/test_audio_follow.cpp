// A sound attached to a world object follows it, heard on OpenAL's null output.
#include "RecordBytes.h"

#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"
#include "audio/AudioChannel.h"
#include "audio/AudioDevice.h"
#include "audio/AudioSource.h"
#include "common/ResourceManager.h"
#include "world/WorldObject.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <string>

namespace
{
// A mono 16-bit WAV of one second of silence.
std::string SilentWav()
{
    const int rate = 22050;
    // Two bytes per sample, so one second takes 22050 * 2 = 44100 bytes.
    std::string samples(size_t(rate) * 2, '\0');
    Bytes b;
    // The RIFF size leaves out its own first eight bytes: 36 more header bytes and 44100 of
    // samples make 44136.
    b.Raw("RIFF").Int(int32_t(36 + samples.size())).Raw("WAVEfmt ").Int(16);
    b.Byte(1).Byte(0).Byte(1).Byte(0).Int(rate).Int(rate * 2).Byte(2).Byte(0).Byte(16).Byte(0);
    b.Raw("data").Int(int32_t(samples.size())).Raw(samples);
    return b.data;
}
} // namespace

TEST(CWorldObject, AttachedSoundFollowsItsObject)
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
    // This callback is set on the class, not on the device object, so it is cleared again at the
    // end of the test.
    CAudioDevice::SetWorldPositionSource(WorldObjectPosition);
    ASSERT_TRUE(device.Init());
    if (!device.GetALDevice())
        GTEST_SKIP() << "no OpenAL output";

    CWorldObject carrier;
    CWorldObject rider;
    carrier.SetPosition(vector3(10, 0, 0));
    rider.SetParent(&carrier);
    // The rider's own position is never set: the y of 2 expected below can come only from this
    // offset on its parent.
    rider.attachOffset.set(0, 2, 0);
    CAudioSource* source = device.CreateSource((dir.EnginePath() + "\\").c_str(), "hum.wav");
    ASSERT_NE(source, nullptr);
    source->SetLooping(true);
    source->worldObject = &rider;
    ASSERT_TRUE(device.PlaySource(source, 1, 0.0f));
    ASSERT_NE(source->channel, nullptr);

    // Only the carrier is moved. At step 2 it stands at (20, 0, 5), so after the tick the sound
    // must be at (20, 2, 5).
    for (int step = 1; step <= 3; ++step)
    {
        carrier.SetPosition(vector3(10.0f * step, 0, 5));
        device.Tick(0.05f);
        EXPECT_EQ(source->position, vector3(10.0f * step, 2, 5));
        ALfloat heard[3] = {};
        // Read back from OpenAL itself, so a position that stops at the source's field fails here.
        alGetSourcefv(source->channel->alSource, AL_POSITION, heard);
        EXPECT_EQ(vector3(heard), vector3(10.0f * step, 2, 5));
    }

    device.DestroySource(source);
    device.Shutdown();
    resources.Shutdown();
    CAudioDevice::SetWorldPositionSource(nullptr);
    g_AudioDevice = nullptr;
    g_ResourceManager = nullptr;
}
