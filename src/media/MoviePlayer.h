// The movie player: intro and cut-scene movies from `moviesdir`, played over the game
// window. CDirectShowDevice owns the filter graph (MoviePlayerGraph.h) with its control
// and event roles and the windowless mixing renderer that draws into the game window;
// CDirectShowPlayer adds opening, playing, pausing, stopping, repeating and the
// end-of-movie notice, which queues "on_endmovie" in the command buffer.
//
// The engine creates one player for the game and editor kinds (g_MoviePlayer), hands it
// the graph's notification (an SDL user event) and window resizes from its event loop,
// and while the player's state is 2 to 4 ticks nothing else: so the player's tick draws
// the current frame (the held one while paused or stopped) and swaps the buffers. While
// paused or stopped, nothing moves: the tick then waits (timed, so the engine still polls
// its input) until a state change or the wait's end instead of redrawing at once.
// The game window is reached through hooks the engine installs once it has found the
// main window; without them the render device's size stands for the client area and
// showing or raising the window does nothing. Main thread only.
#pragma once

#include "common/Subsystem.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

class CMovieGraph;

// Player states.
enum
{
    MOVIE_STATE_NONE = 0,   // no graph
    MOVIE_STATE_LOADED = 1, // graph built, not started
    MOVIE_STATE_PLAYING = 2,
    MOVIE_STATE_PAUSED = 3,
    MOVIE_STATE_STOPPED = 4, // rewound to the start
};

// The game window as the player uses it.
struct MovieWindowHooks
{
    bool (*clientSize)(int* width, int* height) = nullptr;
    void (*show)() = nullptr;  // show it normally and update it
    void (*raise)() = nullptr; // bring it to the foreground
    void (*focus)() = nullptr; // give it the keyboard focus
};

class CDirectShowDevice : public CSubsystem
{
public:
    CDirectShowDevice() = default;
    CDirectShowDevice(const CDirectShowDevice&) = delete;
    CDirectShowDevice& operator=(const CDirectShowDevice&) = delete;
    ~CDirectShowDevice() override;

    bool Init() override;
    void Shutdown() override;

    virtual void OnGraphEvent() = 0;
    virtual void UpdateVideoPosition() = 0;
    virtual bool CreateGraph();
    virtual void ReleaseGraph();

    bool UsesMixingRenderer() const { return useVMR; }
    bool HasGraph() const { return graphBuilder != nullptr; }
    CMovieGraph* GetGraph() const { return graphBuilder; }

    static void SetWindowHooks(const MovieWindowHooks& hooks);
    static const MovieWindowHooks& GetWindowHooks();

protected:
    bool CheckVideoMixingRenderer();
    bool AddVideoMixingRenderer();
    // The game window's client rectangle; false when there is no window to ask.
    static bool ClientSize(int* width, int* height);
    static void ShowGameWindow();
    static void RaiseGameWindow();
    static void FocusGameWindow();

    bool useVMR = true;
    CMovieGraph* graphBuilder = nullptr; // owns the graph
    CMovieGraph* mediaControl = nullptr; // roles of the same graph
    CMovieGraph* mediaEvent = nullptr;
    CMovieGraph* windowlessControl = nullptr;
};

class CDirectShowPlayer : public CDirectShowDevice
{
public:
    CDirectShowPlayer() = default;
    ~CDirectShowPlayer() override;

    void Shutdown() override;
    void Tick(float seconds) override;
    void OnGraphEvent() override;
    void UpdateVideoPosition() override;
    bool CreateGraph() override;
    void ReleaseGraph() override;

    // Directory null: `moviesdir`. The name must stay inside its folder.
    virtual bool Open(const char* directory, const char* fileName);
    virtual void Close();
    virtual bool Play();
    virtual bool Pause();
    virtual bool Stop();

    int GetState() const { return state; }
    bool GetRepeat() const { return repeat; }
    void SetRepeat(bool value) { repeat = value; }

    // How long a tick waits while the movie is paused or stopped, when nothing changes.
    static constexpr int IDLE_WAIT_MS = 20;
    // Ends a tick's idle wait early: every change of the state calls it; so may any thread.
    void Wake();

private:
    void SetState(int32_t value);
    void WaitWhileIdle();

    CMovieGraph* videoWindow = nullptr; // never: the windowless renderer draws
    CMovieGraph* mediaSeeking = nullptr;
    CMovieGraph* mediaPosition = nullptr;
    int32_t state = MOVIE_STATE_NONE;
    bool repeat = false;
    std::mutex wakeMutex;
    std::condition_variable wakeSignal;
    uint32_t wakes = 0; // counts the calls of Wake
};

extern CDirectShowPlayer* g_MoviePlayer;
