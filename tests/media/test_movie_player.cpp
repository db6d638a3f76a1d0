// The movie player over a real window (Xvfb and Mesa in the test run) and the audio
// device on OpenAL's null output, on clips made by the recorder's AVI writer (a colour
// per frame, a PCM track) and by the tests' own writer: the states through every call,
// the frame shown at each time of a clock the test drives, read back from the window,
// the end of a clip with and without repeat, the sound fed to the source, the window
// calls and each failure path with its message.
#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "MediaTestKit.h"
#include "RawAviWriter.h"
#include "TempDir.h"

#include "audio/AudioDevice.h"
#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "gfx/GLExtensions.h"
#include "gfx/RenderDevice.h"
#include "media/AVIWriter.h"
#include "media/MoviePlayer.h"
#include "media/MoviePlayerGraph.h"
#include "platform/System.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace
{
uint32_t s_now = 1000;
uint32_t FakeClock()
{
    return s_now;
}

const Rgb kColours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// Counts the runs of a console command.
struct CommandCounter : CCmdHandler
{
    int runs = 0;
    void ExecCommand(int, Params*) override { ++runs; }
};

// What the player asked of the game window, in order.
std::vector<std::string> s_windowCalls;
int s_clientWidth = 640, s_clientHeight = 480;

class CDirectShowPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_now = 1000;
        s_windowCalls.clear();
        s_clientWidth = 640;
        s_clientHeight = 480;
        CMovieGraph::SetClock(FakeClock);
        MovieWindowHooks hooks;
        hooks.clientSize = [](int* w, int* h)
        {
            *w = s_clientWidth;
            *h = s_clientHeight;
            return true;
        };
        hooks.show = [] { s_windowCalls.push_back("show"); };
        hooks.raise = [] { s_windowCalls.push_back("raise"); };
        hooks.focus = [] { s_windowCalls.push_back("focus"); };
        CDirectShowDevice::SetWindowHooks(hooks);

        dir.MakeDir("bin");
        dir.MakeDir("movies");
        g_FileManager = &files;
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        g_EngineTimer = &timer;
        core.varSystem.CreateVar("engine", "game", 0, nullptr);
        core.varSystem.CreateVar("firstrun", "1", CVAR_ARCHIVE, nullptr);
        SetVar("vid_fullscreen", "0");
        SetVar("vid_res", "640x480");
        ResetCapabilities();
        ASSERT_TRUE(device.Init()) << console.text;
        deviceStarted = true;
        g_RenderDevice = &device;
        ASSERT_TRUE(audio.Init());
        g_AudioDevice = &audio;
        ASSERT_TRUE(player.Init());
        g_MoviePlayer = &player;
        core.cmdSystem.AddCommand("on_endmovie", 0, &endMovie);
    }

    void TearDown() override
    {
        player.Shutdown();
        g_MoviePlayer = nullptr;
        audio.Shutdown();
        g_AudioDevice = nullptr;
        if (deviceStarted)
            device.Shutdown();
        g_RenderDevice = nullptr;
        g_EngineTimer = nullptr;
        g_FileManager = nullptr;
        CMovieGraph::SetClock(nullptr);
        CMovieGraph::SetMissingRoles(0);
        CMovieGraph::SetRefuseGraph(false);
        CDirectShowDevice::SetWindowHooks(MovieWindowHooks());
    }

    void SetVar(const char* name, const char* value)
    {
        core.varSystem.CreateVar(name, value, 0, nullptr);
        core.varSystem.SetVar(name, value);
    }

    // A clip of the recorder's writer: a frame a colour, `compression` as the recorder
    // asks for it, and `soundSeconds` of 8 kHz mono sound.
    void WriteClip(const char* name, int rate, const std::vector<Rgb>& colours,
                   uint32_t handler = AVI_HANDLER_MJPG, int soundSeconds = 1, int w = 64,
                   int h = 48)
    {
        AVIWaveFormat wave{1, 1, 8000, 16000, 2, 16, 0};
        AVIWriter* writer = AVIWriterOpen(dir.Join("movies/" + std::string(name)).c_str(), rate,
                                          soundSeconds ? &wave : nullptr);
        ASSERT_NE(writer, nullptr);
        const AVIBitmapInfo format = FrameFormat(w, h);
        writer->videoFormat = &format;
        AVICompressOptions options;
        options.handler = handler;
        ASSERT_EQ(AVIWriterSetCompression(writer, &options, false), AVIERR_OK);
        for (const Rgb& c : colours)
        {
            auto bits = MakeFrame(w, h, [&](int, int) { return c; });
            ASSERT_EQ(AVIWriterAddFrame(writer, bits.data()), AVIERR_OK);
        }
        if (soundSeconds)
        {
            std::string wav = CaptureWav(8000, 1, 16, CountingSamples(8000u * soundSeconds / 2));
            ASSERT_EQ(AVIWriterAddWave(writer, wav.data(), SND_MEMORY, wav.size()), AVIERR_OK);
        }
        ASSERT_EQ(AVIWriterClose(writer), AVIERR_OK);
    }

    // One engine tick while only the player runs, at the clock's time.
    void TickAt(uint32_t ms)
    {
        s_now = 1000 + ms;
        player.Tick(0.02f);
    }

    // The window's pixel (y from the top) after the player's last draw.
    Rgb Pixel(int x, int y)
    {
        std::vector<uint8_t> bgr(size_t(AVIBitmapInfo::RowBytes(640)) * 480);
        EXPECT_TRUE(device.ReadWindowPixels(bgr.data(), 640, 480));
        const uint8_t* p = &bgr[size_t(479 - y) * AVIBitmapInfo::RowBytes(640) + size_t(x) * 3];
        return {p[2], p[1], p[0]};
    }

    bool ShowsColour(Rgb c, int x = 320, int y = 240)
    {
        Rgb p = Pixel(x, y);
        uint8_t rgb[3] = {p.r, p.g, p.b};
        return Near(rgb, c, 12);
    }

    bool LogHas(const std::string& text) const { return LogCount(text) > 0; }
    long LogCount(const std::string& text) const
    {
        return std::count_if(log.lines.begin(), log.lines.end(),
                             [&](const std::string& l)
                             { return l.find(text) != std::string::npos; });
    }

    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    TempDir dir;
    CFileManager files;
    CEngineTimer timer;
    CRenderDevice device;
    CAudioDevice audio;
    CDirectShowPlayer player;
    CommandCounter endMovie;
    bool deviceStarted = false;
};
} // namespace

TEST_F(CDirectShowPlayerTest, StatesFollowOpenPlayPausePauseStopClose)
{
    WriteClip("clip.avi", 25, {kColours, kColours + 4});
    EXPECT_FALSE(player.Stop()) << "no clip";
    EXPECT_FALSE(player.Play());
    EXPECT_FALSE(player.Pause());
    EXPECT_EQ(player.GetState(), MOVIE_STATE_NONE);

    ASSERT_TRUE(player.Open(nullptr, "clip.avi")) << console.text;
    EXPECT_EQ(player.GetState(), MOVIE_STATE_LOADED);
    EXPECT_TRUE(player.Stop()) << "never played: nothing to do";
    EXPECT_EQ(player.GetState(), MOVIE_STATE_LOADED);

    const struct
    {
        bool (CDirectShowPlayer::*call)();
        int state;
    } steps[] = {{&CDirectShowPlayer::Play, MOVIE_STATE_PLAYING},
                 {&CDirectShowPlayer::Pause, MOVIE_STATE_PAUSED},
                 {&CDirectShowPlayer::Pause, MOVIE_STATE_PLAYING},
                 {&CDirectShowPlayer::Play, MOVIE_STATE_PLAYING},
                 {&CDirectShowPlayer::Stop, MOVIE_STATE_STOPPED},
                 {&CDirectShowPlayer::Stop, MOVIE_STATE_STOPPED}};
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        bool (CDirectShowPlayer::*call)() = steps[i].call;
        EXPECT_TRUE((player.*call)()) << "step " << i;
        EXPECT_EQ(player.GetState(), steps[i].state) << "step " << i;
    }
    player.Close();
    EXPECT_EQ(player.GetState(), MOVIE_STATE_NONE);
    EXPECT_FALSE(player.HasGraph());
    EXPECT_FALSE(player.Stop());
}

TEST_F(CDirectShowPlayerTest, ShowsTheFrameDueAtEachTimeAndHoldsItWhilePaused)
{
    // 25 frames a second: frame i is due from 40 i ms of play.
    WriteClip("clip.avi", 25, {kColours, kColours + 4});
    ASSERT_TRUE(player.Open(nullptr, "clip.avi"));
    s_now = 1000;
    ASSERT_TRUE(player.Play());
    const struct
    {
        uint32_t ms;
        int frame;
    } times[] = {{0, 0}, {39, 0}, {40, 1}, {85, 2}, {120, 3}, {159, 3}};
    for (const auto& t : times)
    {
        TickAt(t.ms);
        EXPECT_EQ(player.GetGraph()->ShownFrame(), t.frame) << t.ms << " ms";
        EXPECT_TRUE(ShowsColour(kColours[t.frame])) << t.ms << " ms";
        // The picture reaches the window's edges in its own colour.
        EXPECT_TRUE(ShowsColour(kColours[t.frame], 0, 0)) << t.ms << " ms";
        EXPECT_TRUE(ShowsColour(kColours[t.frame], 639, 479)) << t.ms << " ms";
    }

    // Paused at 100 ms of play (frame 2); a second passes; resumed, it goes on from 100.
    player.Close();
    ASSERT_TRUE(player.Open(nullptr, "clip.avi"));
    TickAt(0);
    ASSERT_TRUE(player.Play());
    TickAt(100);
    ASSERT_TRUE(player.Pause());
    TickAt(1100);
    EXPECT_TRUE(ShowsColour(kColours[2])) << "paused: the frame stays";
    EXPECT_NEAR(player.GetGraph()->PlaySeconds(), 0.1, 1e-9);
    ASSERT_TRUE(player.Pause());
    TickAt(1125);
    EXPECT_TRUE(ShowsColour(kColours[3])) << "125 ms of play";
    EXPECT_EQ(player.GetState(), MOVIE_STATE_PLAYING);
}

TEST_F(CDirectShowPlayerTest, PauseOnAStoppedClipPlaysFromTheStart)
{
    WriteClip("clip.avi", 25, {kColours, kColours + 4});
    ASSERT_TRUE(player.Open(nullptr, "clip.avi"));
    TickAt(0);
    ASSERT_TRUE(player.Play());
    TickAt(90);
    ASSERT_TRUE(player.Stop());
    TickAt(500);
    EXPECT_TRUE(ShowsColour(kColours[2])) << "stopped: the last frame shown is held";
    ASSERT_TRUE(player.Pause());
    EXPECT_EQ(player.GetState(), MOVIE_STATE_PLAYING);
    TickAt(510);
    EXPECT_EQ(player.GetGraph()->ShownFrame(), 0);
    EXPECT_TRUE(ShowsColour(kColours[0]));
}

TEST_F(CDirectShowPlayerTest, EndWithoutRepeatStopsAndQueuesOnEndMovieOnce)
{
    WriteClip("clip.avi", 25, {kColours, kColours + 4}, AVI_HANDLER_MJPG, 0);
    ASSERT_TRUE(player.Open(nullptr, "clip.avi"));
    SDL_Event drained;
    while (SDL_PollEvent(&drained))
    {
    }
    TickAt(0);
    ASSERT_TRUE(player.Play());
    TickAt(150);
    SDL_Event event;
    SDL_PumpEvents();
    EXPECT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_EVENTMASK(SDL_USEREVENT)), 0)
        << "not at the end yet";
    TickAt(160);
    TickAt(200);
    SDL_PumpEvents();
    ASSERT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_EVENTMASK(SDL_USEREVENT)), 1);
    EXPECT_EQ(event.user.code, MOVIE_NOTIFY_CODE);
    EXPECT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_EVENTMASK(SDL_USEREVENT)), 0)
        << "one notice for one end";

    player.OnGraphEvent();
    EXPECT_EQ(player.GetState(), MOVIE_STATE_STOPPED);
    player.OnGraphEvent();
    TickAt(400);
    player.OnGraphEvent();
    core.cmdBuffer.Execute();
    EXPECT_EQ(endMovie.runs, 1);
    EXPECT_TRUE(ShowsColour(kColours[3])) << "the last frame stays on the window";
}

TEST_F(CDirectShowPlayerTest, RepeatRestartsAtTheEndAndQueuesNothing)
{
    WriteClip("clip.avi", 25, {kColours, kColours + 4}, AVI_HANDLER_MJPG, 0);
    ASSERT_TRUE(player.Open(nullptr, "clip.avi"));
    player.SetRepeat(true);
    TickAt(0);
    ASSERT_TRUE(player.Play());
    TickAt(170);
    player.OnGraphEvent();
    EXPECT_EQ(player.GetState(), MOVIE_STATE_PLAYING);
    TickAt(170);
    EXPECT_EQ(player.GetGraph()->ShownFrame(), 0) << "rewound";
    EXPECT_TRUE(ShowsColour(kColours[0]));
    TickAt(215);
    EXPECT_EQ(player.GetGraph()->ShownFrame(), 1);
    core.cmdBuffer.Execute();
    EXPECT_EQ(endMovie.runs, 0);
}

TEST_F(CDirectShowPlayerTest, AFailedOpenSaysSoAndLeavesTheLoadedGraph)
{
    WriteClip("clip.avi", 25, {kColours, kColours + 2});
    dir.WriteFile("movies/text.avi", "this is no movie");
    dir.WriteFile("outside.avi", dir.ReadFile("movies/clip.avi"));
    for (const char* name : {"missing.avi", "text.avi", "..\\outside.avi", "../outside.avi",
                             "\\tmp\\clip.avi", "c:clip.avi"})
    {
        SCOPED_TRACE(name);
        log.lines.clear();
        EXPECT_FALSE(player.Open(nullptr, name));
        // The message system keeps this category's console lines in the log; the line
        // is there once all the same.
        EXPECT_EQ(LogCount("DShowDevice: Failed to open media clip"), 1);
        EXPECT_EQ(player.GetState(), MOVIE_STATE_LOADED);
        EXPECT_TRUE(player.HasGraph());
        EXPECT_FALSE(player.Play()) << "no clip to run";
        EXPECT_TRUE(player.Stop());
    }
    EXPECT_FALSE(player.Open(nullptr, "")) << "no name: nothing happens";
    EXPECT_FALSE(player.Open(nullptr, nullptr));
    EXPECT_TRUE(player.Open(nullptr, "clip.avi")) << "the next Open releases the old graph";
    player.Close();
    EXPECT_EQ(player.GetState(), MOVIE_STATE_NONE);
}

TEST_F(CDirectShowPlayerTest, EachMissingGraphPartFailsWithItsMessage)
{
    WriteClip("clip.avi", 25, {kColours, kColours + 2});
    const struct
    {
        int missing;
        const char* message;
    } cases[] = {{-1, "IID_IGraphBuilder CoCreateInstance failed"},
                 {MOVIE_ROLE_CONTROL, "IID_IMediaControl QueryInterface failed"},
                 {MOVIE_ROLE_EVENTS, "IID_IMediaEventEx QueryInterface failed"},
                 {MOVIE_ROLE_NOTIFY, "IID_IMediaControl SetNotifyWindow failed"},
                 {MOVIE_ROLE_SEEKING, "IID_IMediaSeeking QueryInterface failed"},
                 {MOVIE_ROLE_POSITION, "IID_IMediaPosition QueryInterface failed"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        log.lines.clear();
        CMovieGraph::SetRefuseGraph(c.missing < 0);
        CMovieGraph::SetMissingRoles(c.missing < 0 ? 0 : c.missing);
        EXPECT_FALSE(player.Open(nullptr, "clip.avi"));
        EXPECT_TRUE(LogHas(std::string("DShowDevice: ") + c.message));
        EXPECT_NE(player.GetState(), MOVIE_STATE_PLAYING);
        EXPECT_FALSE(player.Play());
        player.Close();
        EXPECT_EQ(player.GetState(), MOVIE_STATE_NONE);
    }
    CMovieGraph::SetRefuseGraph(false);
    CMovieGraph::SetMissingRoles(0);

    // Without the mixing renderer there is no window of the graph's own to play in.
    CDirectShowPlayer plain;
    CMovieGraph::SetRendererMissing(true);
    ASSERT_TRUE(plain.Init());
    CMovieGraph::SetRendererMissing(false);
    EXPECT_FALSE(plain.UsesMixingRenderer());
    EXPECT_TRUE(LogHas("DShowDevice: Error: Video Mixing Renderer (VMR) is not present."));
    EXPECT_FALSE(plain.Open(nullptr, "clip.avi"));
    EXPECT_TRUE(LogHas("DShowDevice: IID_IVideoWindow QueryInterface failed"));
    plain.Shutdown();
}

TEST_F(CDirectShowPlayerTest, RepeatFallsBackToStopAndRunWhenRewindFails)
{
    WriteClip("clip.avi", 25, {kColours, kColours + 2}, AVI_HANDLER_MJPG, 0);
    ASSERT_TRUE(player.Open(nullptr, "clip.avi"));
    player.SetRepeat(true);
    TickAt(0);
    ASSERT_TRUE(player.Play());
    TickAt(100);
    CMovieGraph::SetMissingRoles(MOVIE_ROLE_REWIND | MOVIE_ROLE_RUN);
    player.OnGraphEvent();
    EXPECT_TRUE(LogHas("DShowDevice: Failed to reset media clip"));
    core.cmdBuffer.Execute();
    EXPECT_EQ(endMovie.runs, 0);
}

TEST_F(CDirectShowPlayerTest, AResizeRefitsTheQuadToTheClientArea)
{
    WriteClip("clip.avi", 25, {kColours, kColours + 1});
    ASSERT_TRUE(player.Open(nullptr, "clip.avi"));
    const MovieRect& at = player.GetGraph()->GetVideoPosition();
    EXPECT_EQ(at.right, 640);
    EXPECT_EQ(at.bottom, 480);
    TickAt(0);
    ASSERT_TRUE(player.Play());
    TickAt(10);
    EXPECT_TRUE(ShowsColour(kColours[0], 600, 400));

    s_clientWidth = 320;
    s_clientHeight = 240;
    player.UpdateVideoPosition();
    EXPECT_EQ(at.left, 0);
    EXPECT_EQ(at.top, 0);
    EXPECT_EQ(at.right, 320);
    EXPECT_EQ(at.bottom, 240);
    // Drawn into the whole window again, the quad keeps the rectangle of the last fit.
    s_clientWidth = 640;
    s_clientHeight = 480;
    TickAt(20);
    EXPECT_TRUE(ShowsColour(kColours[0], 100, 100));
    EXPECT_TRUE(ShowsColour({0, 0, 0}, 600, 100)) << "beside the quad: the black border";
}

TEST_F(CDirectShowPlayerTest, SoundIsFedToTheSourceInOrder)
{
    // Eight seconds of sound in one-second chunks; the source holds six at a time.
    WriteClip("clip.avi", 25, {kColours, kColours + 2}, AVI_HANDLER_MJPG, 8);
    ASSERT_TRUE(player.Open(nullptr, "clip.avi"));
    ASSERT_TRUE(player.GetGraph()->HasSoundSource());
    const MovieClipInfo* clip = player.GetGraph()->Clip();
    ASSERT_EQ(clip->sound.size(), 8u);
    EXPECT_NEAR(clip->Seconds(), 8.0, 1e-9);
    EXPECT_TRUE(player.GetGraph()->SoundFed().empty()) << "nothing before Play";
    ASSERT_TRUE(player.Play());
    std::vector<MovieSoundFeed> fed = player.GetGraph()->SoundFed();
    ASSERT_EQ(fed.size(), size_t(CMovieGraph::QUEUED_SOUND_BUFFERS));
    for (size_t i = 0; i < fed.size(); ++i)
    {
        EXPECT_EQ(fed[i].chunk, i);
        EXPECT_EQ(fed[i].bytes, 16000u);
    }
    // A rewind feeds from the first chunk again.
    ASSERT_TRUE(player.Stop());
    ASSERT_TRUE(player.Play());
    fed = player.GetGraph()->SoundFed();
    ASSERT_EQ(fed.size(), 2u * CMovieGraph::QUEUED_SOUND_BUFFERS);
    EXPECT_EQ(fed[CMovieGraph::QUEUED_SOUND_BUFFERS].chunk, 0u);
}

TEST_F(CDirectShowPlayerTest, TheWindowIsShownRaisedAndFocusedWhereThePlayerSays)
{
    WriteClip("clip.avi", 25, {kColours, kColours + 1});
    ASSERT_TRUE(player.Open(nullptr, "clip.avi"));
    // Open closes first (releasing even no graph shows the window), then builds one.
    // Close: ReleaseGraph's three, then its own raise and focus; CreateGraph's three.
    const std::vector<std::string> all = {"show", "raise", "focus"};
    std::vector<std::string> open = {"show",  "raise", "focus", "raise",
                                     "focus", "show",  "raise", "focus"};
    EXPECT_EQ(s_windowCalls, open);
    s_windowCalls.clear();
    ASSERT_TRUE(player.Play());
    EXPECT_EQ(s_windowCalls, all);
    s_windowCalls.clear();
    ASSERT_TRUE(player.Pause());
    EXPECT_TRUE(s_windowCalls.empty());
    player.Close();
    EXPECT_EQ(s_windowCalls,
              (std::vector<std::string>{"show", "raise", "focus", "raise", "focus"}));
}

TEST_F(CDirectShowPlayerTest, UncompressedClipsOfAnotherWriterPlayTheRightWayUp)
{
    // Red over blue, rows stored bottom-up, and the same stored top-down; a frame stored
    // with its rows the other way round would show blue over red.
    for (bool topDown : {false, true})
    {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        RawAviClip c;
        c.width = 30; // rows of 90 bytes padded to 92
        c.height = 20;
        c.topDown = topDown;
        std::vector<uint8_t> dib(92 * 20, 0);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
            {
                const bool top = y < 10;
                const int row = topDown ? y : 19 - y;
                uint8_t* p = &dib[size_t(row) * 92 + size_t(x) * 3];
                p[0] = top ? 0 : 255;
                p[2] = top ? 255 : 0;
            }
        c.frames = {dib, dib};
        c.sound = {std::string(4000, '\0'), std::string(4000, '\0')};
        dir.WriteFile("movies/raw.avi", WriteRawAvi(c));
        ASSERT_TRUE(player.Open(nullptr, "raw.avi")) << console.text;
        EXPECT_EQ(player.GetGraph()->Clip()->videoKind, MOVIE_VIDEO_RGB24);
        EXPECT_TRUE(player.GetGraph()->Clip()->hasSound);
        TickAt(0);
        ASSERT_TRUE(player.Play());
        TickAt(5);
        EXPECT_TRUE(ShowsColour({255, 0, 0}, 320, 60));
        EXPECT_TRUE(ShowsColour({0, 0, 255}, 320, 420));
        player.Close();
    }
}

TEST_F(CDirectShowPlayerTest, ACorruptFrameLeavesTheLastGoodOneWithAMessage)
{
    WriteClip("clip.avi", 25, {kColours, kColours + 3}, AVI_HANDLER_MJPG, 0);
    // Spoil the second frame's JPEG data behind its header, keeping every size.
    std::string bytes = dir.ReadFile("movies/clip.avi");
    size_t first = bytes.find("00dc");
    size_t second = bytes.find("00dc", first + 8);
    ASSERT_NE(second, std::string::npos);
    for (size_t i = second + 8 + 200; i < second + 8 + 400; ++i)
        bytes[i] = char(0xFF);
    dir.WriteFile("movies/clip.avi", bytes);

    ASSERT_TRUE(player.Open(nullptr, "clip.avi"));
    TickAt(0);
    ASSERT_TRUE(player.Play());
    TickAt(10);
    EXPECT_TRUE(ShowsColour(kColours[0]));
    TickAt(50);
    EXPECT_TRUE(ShowsColour(kColours[0])) << "frame 1 is broken: frame 0 stays";
    EXPECT_TRUE(LogHas("DShowDevice: Frame 1 of the media clip cannot be decoded"));
    TickAt(90);
    EXPECT_TRUE(ShowsColour(kColours[2]));
}

TEST_F(CDirectShowPlayerTest, SoundThatCannotPlayIsLoggedAndThePicturesPlayOn)
{
    RawAviClip playable;
    playable.frames = {SolidDib(32, 24, 255, 0, 0), SolidDib(32, 24, 255, 0, 0)};
    playable.sound = {std::string(4000, '\0'), std::string(4000, '\0')};
    RawAviClip sixChannels = playable;
    sixChannels.channels = 6;
    dir.WriteFile("movies/playable.avi", WriteRawAvi(playable));
    dir.WriteFile("movies/six.avi", WriteRawAvi(sixChannels));
    const struct
    {
        const char* file;
        bool audioDevice;
        const char* reason; // null: the sound plays
    } cases[] = {
        {"playable.avi", true, nullptr},
        {"six.avi", true, "it is not PCM of 1 or 2 channels of 8 or 16 bits"},
        {"playable.avi", false, "there is no audio device"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + (c.audioDevice ? "" : " without an audio device"));
        if (!c.audioDevice)
        {
            audio.Shutdown();
            g_AudioDevice = nullptr;
        }
        log.lines.clear();
        ASSERT_TRUE(player.Open(nullptr, c.file)) << console.text;
        EXPECT_EQ(player.GetGraph()->HasSoundSource(), c.reason == nullptr);
        EXPECT_EQ(LogCount("DShowDevice: The media clip plays without its sound"),
                  c.reason ? 1 : 0);
        if (c.reason)
            EXPECT_TRUE(LogHas(std::string("without its sound: ") + c.reason));
        TickAt(0);
        ASSERT_TRUE(player.Play());
        TickAt(5);
        EXPECT_TRUE(ShowsColour({255, 0, 0})) << "the pictures play";
        player.Close();
    }
}

// While the movie stands still the player's ticks wait rather than redraw at once: the
// process uses a small part of the wall time it spends ticking (generous bound; the
// engine ticks the player as fast as its loop runs).
TEST_F(CDirectShowPlayerTest, APausedOrFinishedMovieWaitsInsteadOfSpinning)
{
    WriteClip("clip.avi", 25, {kColours, kColours + 4}, AVI_HANDLER_MJPG, 0);
    for (bool finished : {false, true})
    {
        SCOPED_TRACE(finished ? "finished" : "paused");
        ASSERT_TRUE(player.Open(nullptr, "clip.avi"));
        TickAt(0);
        ASSERT_TRUE(player.Play());
        TickAt(50);
        if (finished)
        {
            TickAt(400);
            player.OnGraphEvent();
            ASSERT_EQ(player.GetState(), MOVIE_STATE_STOPPED);
        }
        else
        {
            ASSERT_TRUE(player.Pause());
            ASSERT_EQ(player.GetState(), MOVIE_STATE_PAUSED);
        }
        const uint64_t wallStart = platform::MonotonicMilliseconds();
        const double cpuStart = platform::ProcessCpuSeconds();
        int ticks = 0;
        while (platform::MonotonicMilliseconds() - wallStart < 400)
        {
            TickAt(finished ? 400 : 50);
            ++ticks;
        }
        const double cpu = platform::ProcessCpuSeconds() - cpuStart;
        const double wall = double(platform::MonotonicMilliseconds() - wallStart) / 1000.0;
        EXPECT_LT(cpu, 0.5 * wall) << ticks << " ticks";
        EXPECT_TRUE(ShowsColour(finished ? kColours[3] : kColours[1])) << "still drawn";
        player.Close();
    }
}
