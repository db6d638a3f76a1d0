// The recorder over a real window (Xvfb and Mesa in the test run) and an audio device
// whose capture device is a fake that yields known samples: frames drawn in distinct
// colours come back from the file, the captured sound becomes the sound track, and the
// commands' arguments and file names are checked as the console gives them.
#include "AviReader.h"
#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "MediaTestKit.h"
#include "TempDir.h"

#include "audio/AudioDevice.h"
#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "gfx/GLDispatch.h"
#include "gfx/GLExtensions.h"
#include "gfx/RenderDevice.h"
#include "media/AVIRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>

// Reaches the device's window size, as a window of another size would give it.
class RenderDeviceTest
{
public:
    static void SetSize(CRenderDevice& device, int width, int height)
    {
        device.width = width;
        device.height = height;
    }
};

namespace
{
// A capture device holding `pending` frames of counting samples.
struct FakeCapture
{
    static int pending;
    static int opened;
    static bool refuseOpen;
    static uint32_t counter;

    static const ALCchar* List() { return "Fake Capture\0"; }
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
    static ALCboolean Close(ALCdevice*) { return ALC_TRUE; }
};
int FakeCapture::pending = 0;
int FakeCapture::opened = 0;
bool FakeCapture::refuseOpen = false;
uint32_t FakeCapture::counter = 0;

const AudioCaptureBackend FAKE = {
    FakeCapture::List, FakeCapture::Default,   FakeCapture::Open,    FakeCapture::Start,
    FakeCapture::Stop, FakeCapture::Available, FakeCapture::Samples, FakeCapture::Close};

const Rgb kColours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

class CAVIRecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeCapture::pending = FakeCapture::opened = 0;
        FakeCapture::refuseOpen = true;
        FakeCapture::counter = 0;
        CAudioDevice::SetCaptureBackend(&FAKE);
        dir.MakeDir("bin");
        dir.MakeDir("system");
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        g_EngineTimer = &timer;
        core.varSystem.CreateVar("engine", "editor", 0, nullptr);
        core.varSystem.CreateVar("firstrun", "1", CVAR_ARCHIVE, nullptr);
        SetVar("vid_fullscreen", "0");
        SetVar("vid_res", "640x480");
        ResetCapabilities();
        ASSERT_TRUE(device.Init()) << console.text;
        deviceStarted = true;
        g_RenderDevice = &device;
        ASSERT_TRUE(audio.Init());
        g_AudioDevice = &audio;
        ASSERT_TRUE(recorder.Init());
        recorderStarted = true;
        g_AVIRecorder = &recorder;
    }

    void TearDown() override
    {
        if (recorderStarted)
            recorder.Shutdown();
        g_AVIRecorder = nullptr;
        audio.Shutdown();
        g_AudioDevice = nullptr;
        if (deviceStarted)
        {
            RenderDeviceTest::SetSize(device, 640, 480);
            device.Shutdown();
        }
        g_RenderDevice = nullptr;
        g_EngineTimer = nullptr;
        g_FileManager = nullptr;
        CAudioDevice::SetCaptureBackend(nullptr);
    }

    void SetVar(const char* name, const char* value)
    {
        core.varSystem.CreateVar(name, value, 0, nullptr);
        core.varSystem.SetVar(name, value);
    }

    // One engine tick of the editor kind: the frame is drawn and shown (the recorder
    // reads it just before the swap), then the devices tick.
    void Tick(Rgb colour = {0, 0, 0})
    {
        Clear(colour);
        device.EndFrame();
        audio.Tick(0.04f);
        recorder.Tick(0.04f);
    }

    static void Clear(Rgb colour)
    {
        g_GL.ClearColor(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, 1.0f);
        g_GL.Clear(GL_COLOR_BUFFER_BIT);
    }

    // The colour at the middle of each recorded frame of the file.
    std::vector<Rgb> FrameColours(const std::string& relative)
    {
        std::vector<Rgb> out;
        for (const std::string& frame : Read(relative).Chunks("00dc"))
        {
            int w = 0, h = 0;
            std::vector<uint8_t> rgb;
            EXPECT_TRUE(DecodeJpeg(frame, w, h, rgb));
            if (rgb.size() < size_t(w) * size_t(h) * 3 || w <= 0 || h <= 0)
                return out;
            const uint8_t* p = &rgb[(size_t(h / 2) * size_t(w) + size_t(w / 2)) * 3];
            out.push_back({p[0], p[1], p[2]});
        }
        return out;
    }

    AviFile Read(const std::string& relative)
    {
        AviFile avi;
        EXPECT_EQ(ReadAvi(dir.ReadFile(relative), avi), "") << relative;
        return avi;
    }

    // Every file under the movies folder.
    std::vector<std::string> MovieFiles() const
    {
        std::vector<std::string> out;
        if (!std::filesystem::exists(dir.Join("movies")))
            return out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Join("movies")))
            if (entry.is_regular_file())
                out.push_back(entry.path().lexically_relative(dir.Join("movies")).string());
        return out;
    }

    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    TempDir dir;
    CFileManager files;
    CEngineTimer timer;
    CRenderDevice device;
    CAudioDevice audio;
    CAVIRecorder recorder;
    bool deviceStarted = false;
    bool recorderStarted = false;
};
} // namespace

TEST_F(CAVIRecorderTest, RecordsOneFramePerTickFromTheWindow)
{
    core.Run("aviStartRec rec.avi 25");
    ASSERT_TRUE(recorder.IsRecording()) << console.text;
    for (const Rgb& c : kColours)
        Tick(c);
    core.Run("aviStopRec");
    EXPECT_FALSE(recorder.IsRecording());

    AviFile avi = Read("movies/rec.avi");
    EXPECT_EQ(avi.width, 640u);
    EXPECT_EQ(avi.height, 480u);
    EXPECT_EQ(avi.totalFrames, 4u);
    ASSERT_EQ(avi.strl.size(), 1u) << "no capture device: no sound track";
    EXPECT_EQ(avi.strl[0].rate, 25u);
    EXPECT_EQ(avi.strl[0].length, 4u);
    EXPECT_EQ(avi.strl[0].handler, "MJPG");
    EXPECT_EQ(U32(avi.strl[0].format, 20), 1920u * 480u);
    const std::vector<std::string> frames = avi.Chunks("00dc");
    ASSERT_EQ(frames.size(), 4u);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(DecodeJpeg(frames[i], w, h, rgb));
        ASSERT_EQ(w, 640);
        ASSERT_EQ(h, 480);
        for (size_t at : {size_t(0), size_t(240 * 640 + 320), size_t(640 * 480 - 1)})
            EXPECT_TRUE(Near(&rgb[at * 3], kColours[i], 8)) << "frame " << i << " pixel " << at;
    }
    EXPECT_EQ(MovieFiles(), std::vector<std::string>{"rec.avi"}) << "no WAV without capture";
}

// GL leaves the back buffer undefined once it is swapped: here the next frame's clear
// stands for whatever it then holds. Each recorded frame is the one drawn and shown, and
// a tick with no swap records nothing.
TEST_F(CAVIRecorderTest, EachFrameIsReadBeforeItsSwap)
{
    recorder.StartRecording(nullptr, "swap.avi", 25, 640, 480, false); // no sound: false
    ASSERT_TRUE(recorder.IsRecording());
    const Rgb after = {255, 0, 255};
    for (const Rgb& c : kColours)
    {
        Clear(c);
        device.EndFrame();
        Clear(after);
        recorder.Tick(0.04f);
    }
    recorder.Tick(0.04f); // nothing drawn or shown in this tick
    recorder.StopRecording();
    const std::vector<Rgb> colours = FrameColours("movies/swap.avi");
    EXPECT_EQ(colours.size(), 4u);
    for (size_t i = 0; i < colours.size() && i < 4; ++i)
    {
        const uint8_t rgb[3] = {colours[i].r, colours[i].g, colours[i].b};
        EXPECT_TRUE(Near(rgb, kColours[i], 8)) << "frame " << i;
    }
}

TEST_F(CAVIRecorderTest, CapturedSoundBecomesTheSoundTrackAndTheWavStays)
{
    FakeCapture::refuseOpen = false;
    EXPECT_TRUE(recorder.StartRecording(nullptr, "talk.avi", 30, 640, 480, false));
    EXPECT_TRUE(audio.IsCapturing());
    // One recording at a time: a second start fails and the first goes on.
    EXPECT_FALSE(recorder.StartRecording(nullptr, "other.avi", 30, 640, 480, false));
    EXPECT_TRUE(recorder.IsRecording());
    for (int i = 0; i < 3; ++i)
    {
        FakeCapture::pending += 1500;
        Tick();
    }
    FakeCapture::pending += 700; // drained at the stop
    recorder.StopRecording();
    EXPECT_FALSE(audio.IsCapturing());

    const uint32_t frames = 3 * 1500 + 700;
    const std::string wav = dir.ReadFile("movies/talk.wav");
    ASSERT_EQ(wav.size(), 46u + frames * 4);
    AviFile avi = Read("movies/talk.avi");
    ASSERT_EQ(avi.strl.size(), 2u);
    EXPECT_EQ(avi.strl[1].type, "auds");
    EXPECT_EQ(avi.strl[1].length, frames);
    EXPECT_EQ(avi.strl[1].rate, 44100u * 4);
    std::string sound;
    for (const std::string& chunk : avi.Chunks("01wb"))
        sound += chunk;
    EXPECT_EQ(sound, wav.substr(46));
    EXPECT_EQ(avi.Chunks("00dc").size(), 3u);
    EXPECT_FALSE(dir.Exists("movies/other.avi"));
}

TEST_F(CAVIRecorderTest, CommandArgumentsPickTheRate)
{
    core.Run("aviStartRec");
    EXPECT_NE(console.text.find("usage: aviStartRec <filename> [fps] [showoptions]\n"),
              std::string::npos);
    EXPECT_FALSE(recorder.IsRecording());
    core.Run("aviStopRec"); // nothing to stop
    EXPECT_TRUE(MovieFiles().empty());

    struct Case
    {
        const char* line;
        const char* file;
        uint32_t rate;
    };
    const Case cases[] = {
        {"aviStartRec test", "test", 30},        {"aviStartRec b.avi 25", "b.avi", 25},
        {"aviStartRec c.avi 0", "c.avi", 30},    {"aviStartRec d.avi -4", "d.avi", 30},
        {"aviStartRec e.avi 12 1", "e.avi", 12}, {"aviStartRec f.avi 12 0 more", "f.avi", 30},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        core.Run(c.line);
        EXPECT_TRUE(recorder.IsRecording());
        Tick();
        core.Run("aviStopRec");
        AviFile avi = Read(std::string("movies/") + c.file);
        ASSERT_EQ(avi.strl.size(), 1u);
        EXPECT_EQ(avi.strl[0].rate, c.rate);
        EXPECT_EQ(avi.strl[0].handler, "MJPG");
        EXPECT_EQ(avi.totalFrames, 1u);
    }
    // The options list the codecs and keep the default.
    bool listed = false;
    for (const std::string& line : log.lines)
        listed = listed || line.find("video codecs offered") != std::string::npos;
    EXPECT_TRUE(listed);

    // A new start closes the running recording whole.
    core.Run("aviStartRec first.avi");
    Tick();
    core.Run("aviStartRec second.avi");
    Tick();
    Tick();
    core.Run("aviStopRec");
    EXPECT_EQ(Read("movies/first.avi").totalFrames, 1u);
    EXPECT_EQ(Read("movies/second.avi").totalFrames, 2u);
}

TEST_F(CAVIRecorderTest, NamesOutsideTheMoviesFolderRecordNothing)
{
    FakeCapture::refuseOpen = false;
    dir.MakeDir("movies/sub");
    for (const char* name :
         {"..\\out.avi", "sub\\..\\..\\out.avi", "..", "\\tmp\\out.avi", "/tmp/out.avi",
          "C:out.avi", "c:\\out.avi", "sub\\", "sub\\\\x.avi", "sub/../../out.avi"})
    {
        SCOPED_TRACE(name);
        console.text.clear();
        EXPECT_FALSE(recorder.StartRecording(nullptr, name, 30, 640, 480, false));
        EXPECT_FALSE(recorder.IsRecording());
        EXPECT_NE(console.text.find(name), std::string::npos) << console.text;
        Tick();
    }
    EXPECT_EQ(FakeCapture::opened, 0) << "no capture either";
    EXPECT_TRUE(MovieFiles().empty());
    EXPECT_FALSE(dir.Exists("out.avi"));

    // A sub-folder of the movies folder is fine; the WAV goes beside the AVI.
    EXPECT_TRUE(recorder.StartRecording(nullptr, "sub\\in.avi", 30, 640, 480, false));
    Tick();
    recorder.StopRecording();
    EXPECT_EQ(Read("movies/sub/in.avi").totalFrames, 1u);
    EXPECT_TRUE(dir.Exists("movies/sub/in.wav"));
}

TEST_F(CAVIRecorderTest, FileThatCannotBeCreatedFailsTheStart)
{
    FakeCapture::refuseOpen = false;
    core.Run("aviStartRec nosuchfolder\\x.avi");
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_NE(console.text.find("cannot create the AVI file"), std::string::npos);
    EXPECT_NE(console.text.find("nosuchfolder\\x.avi"), std::string::npos);
    EXPECT_EQ(FakeCapture::opened, 0);
    EXPECT_FALSE(audio.IsCapturing());
    Tick();
    EXPECT_TRUE(MovieFiles().empty());
}

TEST_F(CAVIRecorderTest, ShutdownClosesARunningRecording)
{
    core.Run("aviStartRec last.avi");
    Tick();
    Tick();
    recorder.Shutdown();
    recorderStarted = false;
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_EQ(Read("movies/last.avi").totalFrames, 2u);
    core.Run("aviStartRec again.avi"); // the commands went with the shutdown
    EXPECT_FALSE(recorder.IsRecording());
}

TEST_F(CAVIRecorderTest, RowsOfAWideWindowArePaddedToFourBytes)
{
    // 1022 pixels: rows of 3066 bytes padded to 3068; the frame buffer holds them all.
    RenderDeviceTest::SetSize(device, 1022, 16);
    core.Run("aviStartRec wide.avi");
    Tick(kColours[1]);
    core.Run("aviStopRec");
    AviFile avi = Read("movies/wide.avi");
    EXPECT_EQ(avi.width, 1022u);
    EXPECT_EQ(avi.height, 16u);
    EXPECT_EQ(U32(avi.strl[0].format, 20), 3068u * 16);
    ASSERT_EQ(avi.Chunks("00dc").size(), 1u);
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(DecodeJpeg(avi.Chunks("00dc")[0], w, h, rgb));
    EXPECT_EQ(w, 1022);
    EXPECT_EQ(h, 16);
    // The window is 640 wide here: its part of the row carries the drawn colour.
    EXPECT_TRUE(Near(&rgb[(8 * 1022 + 300) * 3], kColours[1], 8));
}
