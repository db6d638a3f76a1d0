// The Audio and MoviePlayer packages from a script: without the devices every call does
// nothing and answers false, 0 or nil; with a player the calls drive its states as the
// player's own operations do (Pause toggles, UnPause is Play), on a clip in `moviesdir`.
#include "CoreSystems.h"
#include "LuaFixture.h"
#include "RawAviWriter.h"
#include "TempDir.h"

#include "bindings/Packages.h"
#include "media/MoviePlayer.h"

#include <gtest/gtest.h>

TEST(MediaPackages, WithoutDevicesEveryCallAnswersNothing)
{
    // The player pointer is a global that other tests in the process may set, so this stops the
    // test before the script could run against a player left behind.
    ASSERT_EQ(g_MoviePlayer, nullptr);
    LuaState lua;
    OpenAudioPackage(lua.L);
    OpenMoviePlayerPackage(lua.L);
    // Run hands back the script's error text, so an empty string means that no assert inside the
    // script fired.
    EXPECT_EQ(lua.Run(R"(
        assert(lAudio_GetDeviceNum() == 0)
        assert(lAudio_GetDeviceName(0) == nil)
        assert(lMoviePlayer_Open("clip.avi") == false)
        for _, f in ipairs({lMoviePlayer_Play, lMoviePlayer_UnPause, lMoviePlayer_Pause,
                            lMoviePlayer_Stop, lMoviePlayer_IsPlaying, lMoviePlayer_IsPaused,
                            lMoviePlayer_IsStopped}) do
            assert(f() == false)
        end
        lMoviePlayer_Close()
        lMoviePlayer_SetRepeat(true)
    )"),
              "");
}

TEST(MediaPackages, MovieCallsDriveThePlayer)
{
    CoreSystems core;
    TempDir dir;
    RawAviClip clip;
    clip.frames = {SolidDib(clip.width, clip.height, 255, 0, 0)};
    dir.WriteFile("movies/clip.avi", WriteRawAvi(clip));
    // The script names bare files such as "clip.avi", so the folder has to come from this
    // variable, and it must exist before the first Open.
    core.varSystem.CreateVar("moviesdir", dir.EngineJoin("movies\\").c_str(), 0, nullptr);
    CDirectShowPlayer player;
    ASSERT_TRUE(player.Init());
    // The bindings reach the player through this global. It points at a local object, so it must
    // be cleared before the test returns.
    g_MoviePlayer = &player;
    LuaState lua;
    OpenMoviePlayerPackage(lua.L);
    EXPECT_EQ(lua.Run(R"(
        assert(lMoviePlayer_Stop() == false, "no clip opened")
        assert(lMoviePlayer_Open("missing.avi") == false)
        assert(lMoviePlayer_Open("clip.avi") == true)
        assert(not lMoviePlayer_IsPlaying() and not lMoviePlayer_IsPaused())
        assert(lMoviePlayer_Play() and lMoviePlayer_IsPlaying())
        assert(lMoviePlayer_Pause() and lMoviePlayer_IsPaused())
        assert(lMoviePlayer_Pause() and lMoviePlayer_IsPlaying(), "Pause toggles")
        assert(lMoviePlayer_Stop() and lMoviePlayer_IsStopped())
        assert(lMoviePlayer_Stop() and lMoviePlayer_IsStopped(), "stopped already: true")
        assert(lMoviePlayer_UnPause() and lMoviePlayer_IsPlaying(), "UnPause plays")
        lMoviePlayer_SetRepeat(true)
        lMoviePlayer_Close()
        assert(not lMoviePlayer_IsPlaying() and not lMoviePlayer_IsStopped())
    )"),
              "");
    // Read after the script's Close: the repeat flag outlives the clip, while the state falls back
    // to none, which is neither playing nor stopped.
    EXPECT_TRUE(player.GetRepeat());
    EXPECT_EQ(player.GetState(), MOVIE_STATE_NONE);
    player.Shutdown();
    // Leaves the global null again, as the test without devices requires.
    g_MoviePlayer = nullptr;
}
