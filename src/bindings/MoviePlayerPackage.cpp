// The MoviePlayer package: scripts play the intro and cut-scene movies through the
// engine's movie player. A clip opens from `moviesdir`; its end runs the script
// command "on_endmovie" unless it repeats. Without a player every call does nothing
// and answers false. Opened by the game and editor kinds.
#include "bindings/Packages.h"

#include "media/MoviePlayer.h"

using namespace binding;

bool lMoviePlayer_Open(const char* fileName)
{
    return g_MoviePlayer && g_MoviePlayer->Open(nullptr, fileName);
}

void lMoviePlayer_Close()
{
    if (g_MoviePlayer)
        g_MoviePlayer->Close();
}

void lMoviePlayer_SetRepeat(bool repeat)
{
    if (g_MoviePlayer)
        g_MoviePlayer->SetRepeat(repeat);
}

bool lMoviePlayer_Play()
{
    return g_MoviePlayer && g_MoviePlayer->Play();
}

bool lMoviePlayer_Stop()
{
    return g_MoviePlayer && g_MoviePlayer->Stop();
}

bool lMoviePlayer_Pause()
{
    return g_MoviePlayer && g_MoviePlayer->Pause();
}

static bool InState(int state)
{
    return g_MoviePlayer && g_MoviePlayer->GetState() == state;
}

bool lMoviePlayer_IsPlaying()
{
    return InState(MOVIE_STATE_PLAYING);
}

bool lMoviePlayer_IsPaused()
{
    return InState(MOVIE_STATE_PAUSED);
}

bool lMoviePlayer_IsStopped()
{
    return InState(MOVIE_STATE_STOPPED);
}

static const Registration s_moviePlayerRows[] = {
    Function("lMoviePlayer_Open", Wrap<lMoviePlayer_Open>),
    Function("lMoviePlayer_Close", Wrap<lMoviePlayer_Close>),
    Function("lMoviePlayer_SetRepeat", Wrap<lMoviePlayer_SetRepeat>),
    Function("lMoviePlayer_Play", Wrap<lMoviePlayer_Play>),
    Function("lMoviePlayer_Stop", Wrap<lMoviePlayer_Stop>),
    Function("lMoviePlayer_Pause", Wrap<lMoviePlayer_Pause>),
    // UnPause is Play: a stopped clip starts from its beginning.
    Function("lMoviePlayer_UnPause", Wrap<lMoviePlayer_Play>),
    Function("lMoviePlayer_IsPlaying", Wrap<lMoviePlayer_IsPlaying>),
    Function("lMoviePlayer_IsPaused", Wrap<lMoviePlayer_IsPaused>),
    Function("lMoviePlayer_IsStopped", Wrap<lMoviePlayer_IsStopped>),
};

const Package g_MoviePlayerPackage = {
    "MoviePlayer", nullptr, 0, s_moviePlayerRows, CountOf(s_moviePlayerRows), false};

int OpenMoviePlayerPackage(lua_State* L)
{
    return OpenPackage(L, g_MoviePlayerPackage);
}
