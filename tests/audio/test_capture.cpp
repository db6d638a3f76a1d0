// Capture into a WAV file through a backend that feeds a known number of sample frames:
// every full block is written each frame, the stop drains the rest, and the header's two
// sizes are patched.
#include "AudioTestKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace
{
// A capture device that holds `pending` frames of counting samples.
struct FakeCapture
{
    static int pending;
    static int opened;
    static int closed;
    static bool refuseOpen;
    static uint32_t counter;

    static const ALCchar* List() { return "Fake Capture\0Second Fake\0"; }
    static const ALCchar* Default() { return "Fake Capture"; }
    static ALCdevice* Open(const ALCchar*, ALCuint, ALCenum, ALCsizei)
    {
        if (refuseOpen)
            return nullptr;
        ++opened;
        return reinterpret_cast<ALCdevice*>(&pending);
    }
    static void Start(ALCdevice*) {}
    static void Stop(ALCdevice*) {}
    static ALCint Available(ALCdevice*) { return pending; }
    static void Samples(ALCdevice*, ALCvoid* buffer, ALCsizei frames)
    {
        auto* out = static_cast<uint32_t*>(buffer);
        for (ALCsizei i = 0; i < frames; ++i)
            out[i] = counter++;
        pending -= frames;
    }
    static ALCboolean Close(ALCdevice*)
    {
        ++closed;
        return ALC_TRUE;
    }
};
int FakeCapture::pending = 0;
int FakeCapture::opened = 0;
int FakeCapture::closed = 0;
bool FakeCapture::refuseOpen = false;
uint32_t FakeCapture::counter = 0;

const AudioCaptureBackend FAKE = {
    FakeCapture::List, FakeCapture::Default,   FakeCapture::Open,    FakeCapture::Start,
    FakeCapture::Stop, FakeCapture::Available, FakeCapture::Samples, FakeCapture::Close};

struct CaptureTest : ::testing::Test
{
    CaptureTest()
    {
        FakeCapture::pending = 0;
        FakeCapture::opened = FakeCapture::closed = 0;
        FakeCapture::refuseOpen = false;
        FakeCapture::counter = 0;
        CAudioDevice::SetCaptureBackend(&FAKE);
    }
    ~CaptureTest() override { CAudioDevice::SetCaptureBackend(nullptr); }
};
} // namespace

TEST_F(CaptureTest, KeepsEverySampleWhateverTheFrameRate)
{
    AudioWorld world;
    const std::string file = world.Dir() + "rec.wav";
    ASSERT_TRUE(world.device.StartCapture(file.c_str()));
    EXPECT_TRUE(world.console.text.find("Available Audio Capture Devices:\n...Fake Capture\n"
                                        "...Second Fake\n") != std::string::npos);
    EXPECT_TRUE(world.console.text.find("... using default capture device 'Fake Capture'") !=
                std::string::npos);
    // Recorded beside its name until the stop puts it in place.
    std::string header = world.dir.ReadFile("rec.wav.tmp");
    ASSERT_EQ(header.size(), 46u);
    EXPECT_FALSE(world.dir.Exists("rec.wav"));

    // A slow frame: 3500 frames waiting; all three full blocks go, 500 stay.
    FakeCapture::pending = 3500;
    world.device.Tick(0.1f);
    EXPECT_EQ(FakeCapture::pending, 500);
    // Exactly one block waiting is not more than one: it stays for the next frame.
    FakeCapture::pending += 500;
    world.device.Tick(0.1f);
    EXPECT_EQ(FakeCapture::pending, 1000);
    // The stop drains 1000, 1000 and 500 frames.
    FakeCapture::pending += 1500;
    world.device.StopCapture();
    EXPECT_EQ(FakeCapture::pending, 0);
    EXPECT_FALSE(world.device.IsCapturing());
    EXPECT_EQ(FakeCapture::closed, 1);

    EXPECT_FALSE(world.dir.Exists("rec.wav.tmp"));
    const std::string wav = world.dir.ReadFile("rec.wav");
    const uint32_t dataBytes = (3000 + 2500) * 4;
    ASSERT_EQ(wav.size(), 46u + dataBytes);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(ReadU32(wav, 4), dataBytes + 38);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(ReadU32(wav, 16), 18u);
    EXPECT_EQ(ReadU16(wav, 20), 1);
    EXPECT_EQ(ReadU16(wav, 22), 2);
    EXPECT_EQ(ReadU32(wav, 24), 44100u);
    EXPECT_EQ(ReadU32(wav, 28), 44100u * 4);
    EXPECT_EQ(ReadU16(wav, 32), 4);
    EXPECT_EQ(ReadU16(wav, 34), 16);
    EXPECT_EQ(ReadU16(wav, 36), 0);
    EXPECT_EQ(wav.substr(38, 4), "data");
    EXPECT_EQ(ReadU32(wav, 42), dataBytes);
    // Every frame in order, none lost or doubled.
    for (uint32_t i = 0; i < dataBytes / 4; ++i)
        ASSERT_EQ(ReadU32(wav, 46 + i * 4), i) << "frame " << i;
}

TEST_F(CaptureTest, FailsCleanlyWithoutADeviceOrAFile)
{
    AudioWorld world;
    FakeCapture::refuseOpen = true;
    EXPECT_FALSE(world.device.StartCapture((world.Dir() + "none.wav").c_str()));
    EXPECT_FALSE(world.dir.Exists("none.wav"));
    EXPECT_FALSE(world.device.IsCapturing());

    // The file cannot be created: no capture, and the device is closed again.
    FakeCapture::refuseOpen = false;
    EXPECT_FALSE(world.device.StartCapture((world.Dir() + "missing\\dir\\rec.wav").c_str()));
    EXPECT_FALSE(world.device.IsCapturing());
    EXPECT_EQ(FakeCapture::opened, 1);
    EXPECT_EQ(FakeCapture::closed, 1);
    world.device.StopCapture();
    EXPECT_EQ(FakeCapture::closed, 1);
}

TEST_F(CaptureTest, CaptureThatCannotBeWrittenKeepsTheOldFile)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    AudioWorld world;
    world.dir.WriteFile("rec.wav", "an older recording");
    // The recording's writes land on a device that is always full.
    std::filesystem::create_symlink("/dev/full", world.dir.Join("rec.wav.tmp"));
    EXPECT_FALSE(world.device.StartCapture((world.Dir() + "rec.wav").c_str()));
    EXPECT_FALSE(world.device.IsCapturing());
    EXPECT_FALSE(std::filesystem::is_symlink(world.dir.Join("rec.wav")));
    EXPECT_EQ(world.dir.ReadFile("rec.wav"), "an older recording");
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::symlink_status(world.dir.Join("rec.wav.tmp"))));
}

TEST(CaptureOpenALTest, NoCaptureDeviceHereTakesTheFailurePath)
{
    AudioWorld world;
    EXPECT_FALSE(world.device.StartCapture((world.Dir() + "rec.wav").c_str()));
    EXPECT_FALSE(world.dir.Exists("rec.wav"));
}
