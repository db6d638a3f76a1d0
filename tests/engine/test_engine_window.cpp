// The main window as the engine finds and keeps it (an SDL window under Xvfb), what it
// hands the movie player through the window hooks, and the movie events the event loop
// passes on: the graph's notice and a window resize.
#include "CaptureConsole.h"

#include "engine/Engine.h"
#include "media/MoviePlayer.h"
#include "media/MoviePlayerGraph.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would rename gtest's own names.
#include <X11/Xlib.h>

namespace
{
// Counts what the event loop hands the player.
class RecordingPlayer : public CDirectShowPlayer
{
public:
    int graphEvents = 0;
    int resizes = 0;
    void OnGraphEvent() override { ++graphEvents; }
    void UpdateVideoPosition() override { ++resizes; }
};

class CEngineWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(200, 150, 0, 0), nullptr) << SDL_GetError();
        g_Engine = &engine;
        g_MoviePlayer = &player;
    }
    void TearDown() override
    {
        engine.ClearMainWindow();
        g_MoviePlayer = nullptr;
        g_Engine = nullptr;
        SDL_Quit();
    }

    void Push(Uint8 type, int code = 0)
    {
        SDL_Event event{};
        event.type = type;
        if (type == SDL_USEREVENT)
            event.user.code = code;
        if (type == SDL_VIDEORESIZE)
        {
            event.resize.w = 320;
            event.resize.h = 240;
        }
        ASSERT_EQ(SDL_PushEvent(&event), 0);
    }

    CEngine engine;
    CaptureLog log;
    CaptureConsole console;
    RecordingPlayer player;
};
} // namespace

TEST_F(CEngineWindowTest, TheWindowWithTheGamesCaptionIsFoundAndHandedToThePlayer)
{
    SDL_WM_SetCaption("another program", nullptr);
    EXPECT_FALSE(engine.FindMainWindow());
    EXPECT_FALSE(engine.HasMainWindow());
    EXPECT_EQ(CDirectShowDevice::GetWindowHooks().raise, nullptr);

    SDL_WM_SetCaption(CEngine::WINDOW_CAPTION, nullptr);
    ASSERT_TRUE(engine.FindMainWindow());
    const platform::NativeWindow& w = engine.GetMainWindow();
    EXPECT_NE(w.display, nullptr);
    EXPECT_NE(w.window, 0u);
    const MovieWindowHooks& hooks = CDirectShowDevice::GetWindowHooks();
    ASSERT_NE(hooks.clientSize, nullptr);
    int width = 0, height = 0;
    ASSERT_TRUE(hooks.clientSize(&width, &height));
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 150);

    // Shown, raised and focused: the X server's focus is then the game's window.
    hooks.show();
    hooks.raise();
    XSync(static_cast<Display*>(w.display), False);
    hooks.focus();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(static_cast<Display*>(w.display), &focus, &revert);
    EXPECT_EQ(focus, Window(w.window));

    engine.ClearMainWindow();
    EXPECT_FALSE(engine.HasMainWindow());
    EXPECT_EQ(CDirectShowDevice::GetWindowHooks().clientSize, nullptr);
}

TEST_F(CEngineWindowTest, TheEventLoopHandsTheMovieNoticeAndResizesToThePlayer)
{
    Push(SDL_USEREVENT, MOVIE_NOTIFY_CODE);
    Push(SDL_USEREVENT, 7); // another program's user event
    Push(SDL_VIDEORESIZE);
    EXPECT_TRUE(engine.PollEvents());
    EXPECT_EQ(player.graphEvents, 1);
    EXPECT_EQ(player.resizes, 0) << "no main window found yet";

    SDL_WM_SetCaption(CEngine::WINDOW_CAPTION, nullptr);
    ASSERT_TRUE(engine.FindMainWindow());
    Push(SDL_VIDEORESIZE);
    EXPECT_TRUE(engine.PollEvents());
    EXPECT_EQ(player.resizes, 1);

    g_MoviePlayer = nullptr;
    Push(SDL_USEREVENT, MOVIE_NOTIFY_CODE);
    EXPECT_TRUE(engine.PollEvents()) << "no player: nothing to hand it to";
    EXPECT_EQ(player.graphEvents, 1);
}
