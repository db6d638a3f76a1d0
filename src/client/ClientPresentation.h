// CClientPresentation: the presentation side of the game client, what it does in its frame
// after the network work: the viewport, the game time and its accumulator, the menu
// background world, the free-move camera, the camera shake, the input routing and mouse
// look, the frame-rate and statistics lines, and the notifications of changed render
// options. The client owns one and publishes it as g_ClientPresentation while it exists (the
// script functions and the engine's notification commands reach it there).
//
// RenderWorld runs the frame in a fixed order over a CClientPresentationHost: the client
// answers what only it knows (the console, the connection, the game update), and the
// host's drawing steps default to the render device, the user interface services and
// the script host, so the order is the frame's own and a test can watch it.
#pragma once

#include "client/CameraShake.h"
#include "client/ClientInput.h"
#include "client/FreeMove.h"
#include "client/MenuBackWorld.h"
#include "gfx/Viewport.h"

#include <string>
#include <vector>

class CCamera;
class CMapHandler;
class CTexture;
class CWorldRenderable;
class Params;
struct FrameCounters;
struct FrameStats;

class CClientPresentationHost
{
public:
    virtual ~CClientPresentationHost() = default;

    // ---- What the client answers
    virtual bool IsConsoleOpen() const = 0;
    // Playing a map and in the active connection state.
    virtual bool IsPlayingActive() const = 0;
    virtual CWorldRenderable* GetGameWorld() const = 0;
    virtual CCamera* GetFreeMoveCamera() const { return nullptr; }
    // The game scripts' tick and the entity events, with the time accumulated since the
    // last update.
    virtual void UpdateGame(float accumulated) = 0;

    // ---- Steps with a default
    // `paused` read as a number.
    virtual bool IsPaused() const;
    virtual void TickConsole(float dt);
    // The viewport made current, then the render device's frame begun.
    virtual void BeginFrame(CViewport* viewport);
    virtual void TickWorld(CWorldRenderable* world, float dt);
    virtual void RenderWorld(CWorldRenderable* world);
    virtual void QueryOcclusionResults();
    virtual bool IsFrameWindowVisible() const;
    virtual bool IsAnyWindowVisible() const;
    virtual void Begin2D();
    virtual void TickUI(float dt);
    // The script function "ClientTick" with the frame time.
    virtual void CallClientTick(float dt);
    // The engine's own cursor (ClientCursorHooks) at the pointer, when it has a texture
    // and draws it itself: the engine's cursor size times the UI's scale factors.
    virtual void DrawCursor();
    // White text at the scale, in the screen space of Begin2D.
    virtual void DrawText(float x, float y, float sx, float sy, const char* text);
    // The engine timer's current frame rate.
    virtual float GetEngineFps() const;
    virtual bool ShowFps() const;
    virtual bool ShowStats() const;
    // The lines of the statistics for this frame (the default reads the device's
    // counters and g_FrameStats).
    virtual void GetStatsLines(std::vector<struct StatsLine>& lines) const;
    virtual void EndFrame();
    virtual bool QueryOcclusionAtEnd() const;
};

// The engine's cursor, which lives above the client: the engine installs these.
struct ClientCursorHooks
{
    CTexture* (*texture)() = nullptr;
    bool (*drawn)() = nullptr;
    void (*size)(int& width, int& height) = nullptr;
};
void SetClientCursorHooks(const ClientCursorHooks& hooks);

// One text of the statistics: its y position (x is 10) and its text.
struct StatsLine
{
    int y;
    std::string text;
};

// The statistics lines of a frame, in drawing order; a line with a second part (the four
// physics phases, the world tick's kinds) has that part as a second entry at the same y.
std::vector<StatsLine> BuildStatsLines(const FrameCounters& counters, const FrameStats& stats,
                                       int occlusionResultsRead, int occlusionQueries);

// The frame rate shown: counted down by the frame time while no window is up; each
// time the countdown falls below 0 it starts again at 0.1 s and the engine's current
// rate becomes the shown value (0 until the first 0.1 s have passed).
class CFpsCounter
{
public:
    static constexpr float PERIOD = 0.1f;
    void Step(float dt, float engineFps);
    float countdown = PERIOD;
    float shown = 0.0f;
};

class CClientPresentation
{
public:
    explicit CClientPresentation(CMapHandler* owner = nullptr);
    ~CClientPresentation();
    CClientPresentation(const CClientPresentation&) = delete;
    CClientPresentation& operator=(const CClientPresentation&) = delete;

    // One client frame: Tick's with both flags true; the engine's immediate screen
    // update with dt 0 and both false.
    void RenderWorld(CClientPresentationHost& host, float dt, bool tickWorld, bool updateGame);

    // A camera shake now, on the client's clock (the game time).
    void ShakeCamera(float duration, float interval, float magnitude);

    // ---- Render-option notifications, each on the worlds that exist
    void VidResChanged(int width, int height);
    void OnShadowMapSizeChanged();
    void OnShadowsFlagChanged();
    void OnLightingDetailChanged();
    void OnLightMappingChanged();
    // The command's words: "genlods", the level count (above 0), the reduction (strictly
    // between 0.0001 and 0.9999); fewer than three words print the usage line.
    void GenLODs(Params* params);
    // Whether the words are a level count and a reduction the world takes; the usage line
    // for fewer than three words.
    static bool ReadGenLODsArguments(Params* params, int& count, float& reduction);
    void ReleaseLODs();

    // The game world: the owner's world when it is a drawn one.
    CWorldRenderable* GetGameWorld() const;

    CMapHandler* owner;
    CViewport viewport;
    CMenuBackWorld menuWorld;
    CCameraShake shake;
    CFreeMove freeMove;
    CClientInput input;
    CFpsCounter fps;
    // Seconds of unpaused play, and the time since the last game update.
    float gameTime = 0.0f;
    float updateAccumulator = 0.0f;
};

extern CClientPresentation* g_ClientPresentation;
