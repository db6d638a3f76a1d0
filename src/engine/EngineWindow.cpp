// The main window: looked up through SDL's window-manager information once the kind
// has started (the window SDL made carries the game's caption), kept by the engine and
// handed to the two that need it, the movie player (its client area, showing, raising
// and focusing it) and the script debugger's break-leave callback (raising it); and the
// movie player's events from the event loop.
#include "engine/Engine.h"

#include "media/MoviePlayer.h"
#include "media/MoviePlayerGraph.h"
#include "script/ScriptSubsystem.h"

#include <SDL/SDL.h>
#include <SDL/SDL_syswm.h>
#include <cstring>

namespace
{
const platform::NativeWindow* MainWindow()
{
    return g_Engine && g_Engine->HasMainWindow() ? &g_Engine->GetMainWindow() : nullptr;
}

bool MainClientSize(int* width, int* height)
{
    const platform::NativeWindow* w = MainWindow();
    return w && platform::GetNativeWindowSize(*w, width, height);
}

void ShowMain()
{
    if (const platform::NativeWindow* w = MainWindow())
        platform::ShowNativeWindow(*w);
}

void RaiseMain()
{
    if (const platform::NativeWindow* w = MainWindow())
        platform::RaiseNativeWindow(*w);
}

void FocusMain()
{
    if (const platform::NativeWindow* w = MainWindow())
        platform::FocusNativeWindow(*w);
}
} // namespace

bool CEngine::FindMainWindow()
{
    ClearMainWindow();
    char* caption = nullptr;
    SDL_WM_GetCaption(&caption, nullptr);
    if (!SDL_GetVideoSurface() || !caption || std::strcmp(caption, WINDOW_CAPTION) != 0)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11)
        return false;
    mainWindow.display = info.info.x11.display;
    mainWindow.window = info.info.x11.window;
    mainWindow.frame = info.info.x11.wmwindow;
    mainWindow.lock = info.info.x11.lock_func;
    mainWindow.unlock = info.info.x11.unlock_func;
    mainWindowFound = mainWindow.display && mainWindow.window;
    if (!mainWindowFound)
    {
        mainWindow = platform::NativeWindow();
        return false;
    }
    MovieWindowHooks hooks;
    hooks.clientSize = MainClientSize;
    hooks.show = ShowMain;
    hooks.raise = RaiseMain;
    hooks.focus = FocusMain;
    CDirectShowDevice::SetWindowHooks(hooks);
    CScriptSubsystem::SetMainWindowRaiser(RaiseMain);
    return true;
}

void CEngine::ClearMainWindow()
{
    if (mainWindowFound)
    {
        CDirectShowDevice::SetWindowHooks(MovieWindowHooks());
        CScriptSubsystem::SetMainWindowRaiser(nullptr);
    }
    mainWindow = platform::NativeWindow();
    mainWindowFound = false;
}

void CEngine::HandleMovieEvent(const SDL_Event& event)
{
    if (!g_MoviePlayer)
        return;
    if (event.type == SDL_USEREVENT && event.user.code == MOVIE_NOTIFY_CODE)
        g_MoviePlayer->OnGraphEvent();
    else if (event.type == SDL_VIDEORESIZE && mainWindowFound)
        g_MoviePlayer->UpdateVideoPosition();
}
