#include "media/MoviePlayer.h"

#include "common/CmdBuffer.h"
#include "common/File.h"
#include "common/Messages.h"
#include "common/VarSystem.h"
#include "gfx/RenderDevice.h"
#include "media/AVIRecorder.h"
#include "media/MoviePlayerGraph.h"

#include <SDL/SDL.h>
#include <chrono>
#include <cstdio>

CDirectShowPlayer* g_MoviePlayer = nullptr;

static MovieWindowHooks s_window;

void CDirectShowDevice::SetWindowHooks(const MovieWindowHooks& hooks)
{
    s_window = hooks;
}

const MovieWindowHooks& CDirectShowDevice::GetWindowHooks()
{
    return s_window;
}

bool CDirectShowDevice::ClientSize(int* width, int* height)
{
    if (s_window.clientSize && s_window.clientSize(width, height))
        return true;
    if (!g_RenderDevice)
        return false;
    *width = g_RenderDevice->GetWidth();
    *height = g_RenderDevice->GetHeight();
    return true;
}

void CDirectShowDevice::ShowGameWindow()
{
    if (s_window.show)
        s_window.show();
}

void CDirectShowDevice::RaiseGameWindow()
{
    if (s_window.raise)
        s_window.raise();
}

void CDirectShowDevice::FocusGameWindow()
{
    if (s_window.focus)
        s_window.focus();
}

CDirectShowDevice::~CDirectShowDevice()
{
    delete graphBuilder;
}

bool CDirectShowDevice::Init()
{
    if (!CSubsystem::Init())
        return false;
    if (!CheckVideoMixingRenderer())
        useVMR = false;
    return true;
}

void CDirectShowDevice::Shutdown()
{
    ReleaseGraph();
    CSubsystem::Shutdown();
}

bool CDirectShowDevice::CheckVideoMixingRenderer()
{
    if (CMovieGraph::RendererPresent())
        return true;
    OutputPrintfCategory(OUT_BOTH, MSG_DSHOWDEVICE,
                         "Error: Video Mixing Renderer (VMR) is not present.\n");
    return false;
}

bool CDirectShowDevice::AddVideoMixingRenderer()
{
    if (!CMovieGraph::RendererPresent())
        return false;
    // The renderer is the graph's own; windowless, clipped to the game window, black border.
    windowlessControl = graphBuilder;
    windowlessControl->SetBorderColor(0);
    return true;
}

bool CDirectShowDevice::CreateGraph()
{
    graphBuilder = CMovieGraph::Create();
    if (!graphBuilder)
    {
        LogPrintfCategory(MSG_DSHOWDEVICE, "IID_IGraphBuilder CoCreateInstance failed\n");
        return false;
    }
    if (useVMR && !AddVideoMixingRenderer())
        return false;
    mediaControl = graphBuilder->Query(MOVIE_ROLE_CONTROL);
    if (!mediaControl)
    {
        LogPrintfCategory(MSG_DSHOWDEVICE, "IID_IMediaControl QueryInterface failed\n");
        return false;
    }
    mediaEvent = graphBuilder->Query(MOVIE_ROLE_EVENTS);
    if (!mediaEvent)
    {
        LogPrintfCategory(MSG_DSHOWDEVICE, "IID_IMediaEventEx QueryInterface failed\n");
        return false;
    }
    if (!mediaEvent->SetNotifyWindow(true))
    {
        LogPrintfCategory(MSG_DSHOWDEVICE, "IID_IMediaControl SetNotifyWindow failed\n");
        return false;
    }
    return true;
}

void CDirectShowDevice::ReleaseGraph()
{
    if (mediaEvent)
        mediaEvent->SetNotifyWindow(false);
    mediaEvent = nullptr;
    mediaControl = nullptr;
    windowlessControl = nullptr;
    delete graphBuilder;
    graphBuilder = nullptr;
}

// ---- The player ----------------------------------------------------------------------

CDirectShowPlayer::~CDirectShowPlayer() = default;

void CDirectShowPlayer::Shutdown()
{
    Close();
    CDirectShowDevice::Shutdown();
}

bool CDirectShowPlayer::CreateGraph()
{
    if (!CDirectShowDevice::CreateGraph())
        return false;
    if (!useVMR)
    {
        videoWindow = graphBuilder->Query(MOVIE_ROLE_VIDEO_WINDOW);
        if (!videoWindow)
        {
            LogPrintfCategory(MSG_DSHOWDEVICE, "IID_IVideoWindow QueryInterface failed\n");
            return false;
        }
    }
    mediaSeeking = graphBuilder->Query(MOVIE_ROLE_SEEKING);
    if (!mediaSeeking)
    {
        LogPrintfCategory(MSG_DSHOWDEVICE, "IID_IMediaSeeking QueryInterface failed\n");
        return false;
    }
    if (useVMR)
    {
        mediaPosition = graphBuilder->Query(MOVIE_ROLE_POSITION);
        if (!mediaPosition)
        {
            LogPrintfCategory(MSG_DSHOWDEVICE, "IID_IMediaPosition QueryInterface failed\n");
            return false;
        }
    }
    SetState(MOVIE_STATE_LOADED);
    ShowGameWindow();
    RaiseGameWindow();
    FocusGameWindow();
    return true;
}

void CDirectShowPlayer::ReleaseGraph()
{
    videoWindow = nullptr;
    mediaSeeking = nullptr;
    mediaPosition = nullptr;
    CDirectShowDevice::ReleaseGraph();
    SetState(MOVIE_STATE_NONE);
    ShowGameWindow();
    RaiseGameWindow();
    FocusGameWindow();
}

bool CDirectShowPlayer::Open(const char* directory, const char* fileName)
{
    if (!fileName || !*fileName)
        return false;
    if (!directory)
        directory = g_VarSystem ? g_VarSystem->GetString("moviesdir") : "";
    char path[File::PATH_SIZE];
    // A name from a script stays inside the movies folder; a name the path cannot hold
    // fails whole rather than opening a shortened one.
    const bool inside = CAVIRecorder::IsNameInsideFolder(fileName);
    const bool fits =
        std::snprintf(path, sizeof(path), "%s%s", directory, fileName) < int(sizeof(path));
    Close();
    if (!CreateGraph())
        return false;
    if (!inside || !fits || !graphBuilder->RenderFile(path))
    {
        LogPrintfCategory(MSG_DSHOWDEVICE, "%s: %s\n", fileName,
                          !inside ? "the name leaves the movies folder"
                          : !fits ? "the path is too long"
                                  : graphBuilder->LastError().c_str());
        // This category's console lines go to the log as well: the log alone, once.
        LogPrintfCategory(MSG_DSHOWDEVICE, "Failed to open media clip\n");
        return false;
    }
    UpdateVideoPosition();
    return true;
}

void CDirectShowPlayer::UpdateVideoPosition()
{
    if (!useVMR && !videoWindow)
        return;
    int width = 0, height = 0;
    if (!windowlessControl || !ClientSize(&width, &height))
        return;
    MovieRect rect;
    rect.right = width;
    rect.bottom = height;
    windowlessControl->SetVideoPosition(rect);
}

bool CDirectShowPlayer::Play()
{
    if (!graphBuilder || !mediaControl)
        return false;
    if (state != MOVIE_STATE_PLAYING && !mediaControl->Run())
        return false;
    ShowGameWindow();
    RaiseGameWindow();
    FocusGameWindow();
    SetState(MOVIE_STATE_PLAYING);
    return true;
}

bool CDirectShowPlayer::Pause()
{
    if (!graphBuilder || !mediaControl)
        return false;
    if (state == MOVIE_STATE_PAUSED || state == MOVIE_STATE_STOPPED)
    {
        if (!mediaControl->Run())
            return false;
        SetState(MOVIE_STATE_PLAYING);
        return true;
    }
    if (!mediaControl->Pause())
        return false;
    SetState(MOVIE_STATE_PAUSED);
    return true;
}

bool CDirectShowPlayer::Stop()
{
    if (!graphBuilder || !mediaSeeking || !mediaControl)
        return false;
    if (state != MOVIE_STATE_PLAYING && state != MOVIE_STATE_PAUSED)
        return true;
    if (!mediaControl->Stop() || !mediaSeeking->SetPositions(0.0))
        return false;
    SetState(MOVIE_STATE_STOPPED);
    return true;
}

void CDirectShowPlayer::Close()
{
    Stop();
    ReleaseGraph();
    RaiseGameWindow();
    FocusGameWindow();
}

void CDirectShowPlayer::OnGraphEvent()
{
    long code = 0;
    while (mediaEvent && mediaEvent->GetEvent(&code))
    {
        if (code != MOVIE_EC_COMPLETE)
            continue;
        if (!repeat)
        {
            Stop();
            if (g_CmdBuffer)
                g_CmdBuffer->AddText("on_endmovie");
            return;
        }
        if (mediaSeeking && mediaSeeking->SetPositions(0.0))
            continue;
        if (!mediaControl || !mediaControl->Stop())
        {
            LogPrintfCategory(MSG_DSHOWDEVICE, "Failed to stop media clip\n");
            return;
        }
        if (!mediaControl->Run())
        {
            LogPrintfCategory(MSG_DSHOWDEVICE, "Failed to reset media clip\n");
            return;
        }
    }
}

void CDirectShowPlayer::SetState(int32_t value)
{
    state = value;
    Wake();
}

void CDirectShowPlayer::Wake()
{
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        ++wakes;
    }
    wakeSignal.notify_all();
}

void CDirectShowPlayer::WaitWhileIdle()
{
    std::unique_lock<std::mutex> lock(wakeMutex);
    const uint32_t seen = wakes;
    wakeSignal.wait_for(lock, std::chrono::milliseconds(IDLE_WAIT_MS),
                        [&] { return wakes != seen; });
}

void CDirectShowPlayer::Tick(float seconds)
{
    CSubsystem::Tick(seconds);
    if (!graphBuilder)
        return;
    graphBuilder->Advance();
    // In these states nothing else of the engine ticks, so nothing else draws.
    if (state < MOVIE_STATE_PLAYING || !windowlessControl)
        return;
    int width = 0, height = 0;
    if (SDL_GetVideoSurface() && ClientSize(&width, &height))
    {
        windowlessControl->Draw(width, height);
        SDL_GL_SwapBuffers();
    }
    if (state == MOVIE_STATE_PAUSED || state == MOVIE_STATE_STOPPED)
        WaitWhileIdle();
}
