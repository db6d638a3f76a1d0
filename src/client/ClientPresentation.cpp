/*
 * Runs the client's frame through a host object: the begin step, then either the console alone or
 * a world, the user interface and the text lines, then the end step. The host's default steps
 * forward to global services and do nothing when a service is missing. Two clocks drive the game
 * part: the game time, which also times the camera shake, and an accumulator that holds frame time
 * until the next game update. Scoped timers write the length of the steps into the shared frame
 * statistics, which the statistics lines print later. The notifications for changed options pass
 * the change on to the worlds that exist.
 */
#include "client/ClientPresentation.h"

#include "common/EngineTimer.h"
#include "common/FrameStats.h"
#include "common/Input.h"
#include "common/Messages.h"
#include "common/OutputDevice.h"
#include "common/Params.h"
#include "common/Profiler.h"
#include "common/UIServices.h"
#include "common/VarSystem.h"
#include "gfx/RenderDevice.h"
#include "script/ScriptSubsystem.h"
#include "world/MapHandler.h"
#include "world/WorldRenderable.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

CClientPresentation* g_ClientPresentation = nullptr;

namespace
{
// Milliseconds of a scope into a statistics field.
class Timed
{
public:
    explicit Timed(int32_t& field) : target(field), start(CEngineTimer::GetTicks()) {}
    // Assigns instead of adding, so the field holds the latest run alone, and a step that is
    // skipped leaves its field untouched.
    ~Timed() { target = CEngineTimer::GetTicks() - start; }

private:
    int32_t& target;
    int start;
};

// A missing variable system or an unknown name reads as 0, so the flags read through this count as
// off.
float VarNumber(const char* name)
{
    const CVar* var = g_VarSystem ? g_VarSystem->FindVar(name) : nullptr;
    return var ? var->floatValue : 0.0f;
}

std::string Format(const char* format, ...)
{
    // Text beyond 127 characters is cut off; vsnprintf still ends it with a null.
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// All hooks are null until SetClientCursorHooks is called, and DrawCursor then draws nothing.
ClientCursorHooks s_cursor;

// Both worlds' shadow maps made again for the current size and flag.
void RebuildShadowMaps(CWorldRenderable* world)
{
    // Handles one world per call and skips a null one, so the caller can pass the game world and
    // the menu world without testing them.
    if (!world)
        return;
    world->CreateShadowMaps();
    world->UpdateShadowMaps();
}

void ApplyShadowsFlag(CWorldRenderable* world)
{
    if (!world)
        return;
    // Turning the flag on makes the maps again from the start, and turning it off releases them.
    if (VarNumber("r_worldshadows") != 0.0f)
        RebuildShadowMaps(world);
    else
        world->ReleaseShadowMaps();
}
} // namespace

void SetClientCursorHooks(const ClientCursorHooks& hooks)
{
    s_cursor = hooks;
}

// ---- The host's defaults

void CClientPresentationHost::DrawCursor()
{
    CTexture* texture = s_cursor.texture ? s_cursor.texture() : nullptr;
    if (!g_RenderDevice || !texture || !s_cursor.drawn || !s_cursor.drawn())
        return;
    // The size used when no size hook is installed.
    int width = 32, height = 32;
    if (s_cursor.size)
        s_cursor.size(width, height);
    float sx = 1.0f, sy = 1.0f;
    if (const CUIServices* ui = GetUIServices())
    {
        sx = ui->GetScaleX();
        sy = ui->GetScaleY();
    }
    int x = 0, y = 0;
    CClientInput::ReadPointer(x, y);
    // The scale changes the size but not the position: 32 pixels at a scale of 1.5 are drawn 48
    // wide, still starting at the pointer.
    g_RenderDevice->DrawTexturedQuad(texture, float(x), float(y), float(width) * sx,
                                     float(height) * sy);
}

bool CClientPresentationHost::IsPaused() const
{
    return VarNumber("paused") != 0.0f;
}

void CClientPresentationHost::TickConsole(float dt)
{
    if (g_Console)
        g_Console->Tick(dt);
}

void CClientPresentationHost::BeginFrame(CViewport* viewport)
{
    if (!g_RenderDevice)
        return;
    g_RenderDevice->SetViewport(viewport);
    g_RenderDevice->BeginFrame(0);
}

void CClientPresentationHost::TickWorld(CWorldRenderable* world, float dt)
{
    if (world)
        world->Tick(dt);
}

void CClientPresentationHost::RenderWorld(CWorldRenderable* world)
{
    if (g_RenderDevice && world)
        g_RenderDevice->RenderWorld(world);
}

void CClientPresentationHost::QueryOcclusionResults()
{
    if (g_RenderDevice)
        g_RenderDevice->QueryOcclusionTestResults();
}

bool CClientPresentationHost::IsFrameWindowVisible() const
{
    const CUIServices* ui = GetUIServices();
    return ui && ui->IsFrameWindowVisible();
}

bool CClientPresentationHost::IsAnyWindowVisible() const
{
    const CUIServices* ui = GetUIServices();
    return ui && ui->IsAnyWindowVisible();
}

void CClientPresentationHost::Begin2D()
{
    if (g_RenderDevice)
        g_RenderDevice->Begin2D();
}

void CClientPresentationHost::TickUI(float dt)
{
    if (CUIServices* ui = GetUIServices())
        ui->Tick(dt);
}

void CClientPresentationHost::CallClientTick(float dt)
{
    if (g_ScriptSubsystem)
        g_ScriptSubsystem->CallFunctionWithNumber("ClientTick", dt);
}

void CClientPresentationHost::DrawText(float x, float y, float sx, float sy, const char* text)
{
    if (!g_RenderDevice)
        return;
    g_RenderDevice->SetTextColor(1.0f, 1.0f, 1.0f, 1.0f);
    g_RenderDevice->DrawStringScaled(nullptr, x, y, sx, sy, text);
}

float CClientPresentationHost::GetEngineFps() const
{
    return g_EngineTimer ? g_EngineTimer->fps : 0.0f;
}

bool CClientPresentationHost::ShowFps() const
{
    return VarNumber("show_fps") != 0.0f;
}

bool CClientPresentationHost::ShowStats() const
{
    return VarNumber("show_stats") != 0.0f;
}

void CClientPresentationHost::GetStatsLines(std::vector<StatsLine>& lines) const
{
    // Without a device the list stays as the caller passed it; RenderWorld passes an empty one, so
    // no line is drawn.
    if (!g_RenderDevice)
        return;
    lines = BuildStatsLines(g_RenderDevice->GetCounters(), g_FrameStats,
                            g_RenderDevice->GetOcclusionResultsRead(),
                            int(g_RenderDevice->GetOcclusionQueryCount()));
}

void CClientPresentationHost::EndFrame()
{
    if (g_RenderDevice)
        g_RenderDevice->EndFrame();
}

bool CClientPresentationHost::QueryOcclusionAtEnd() const
{
    return VarNumber("r_occlusionqueryatend") != 0.0f;
}

// ---- Statistics

std::vector<StatsLine> BuildStatsLines(const FrameCounters& c, const FrameStats& s,
                                       int occlusionResultsRead, int occlusionQueries)
{
    // The parts that share a y start with spaces because both are drawn from x 10; the spaces push
    // the second text to the right of the first.
    return {
        {40, Format("TotalPolys: %i", c.GetTotalPolys())},
        {60, Format("AmbPolys: %i", c.Get(FC_AMB_POLYS))},
        {80, Format("AmbForOcclPolys: %i", c.Get(FC_AMB_FOR_OCCL_POLYS))},
        {100, Format("LitPolys: %i", c.Get(FC_LIT_POLYS))},
        {120, Format("FullFogPolys: %i", c.Get(FC_FULL_FOG_POLYS))},
        {140, Format("FogOfWarPolys: %i", c.Get(FC_FOG_OF_WAR_POLYS))},
        {160, Format("ShadowPolys: %i", c.Get(FC_SHADOW_POLYS))},
        {180, Format("ParticlesRend: %i", c.Get(FC_PARTICLES_REND))},
        {220, Format("Render: %i ms", s.render)},
        {240, Format("Server: %i ms", s.serverTick)},
        {260, Format("Client: %i ms", s.clientTick)},
        {290, Format("SVScript: %i ms", s.scriptTick)},
        {310, Format("SVPhysic: %i ms", s.physicsUpdate)},
        {310, Format("                  (%i/%i/%i/%i)", s.execMovements, s.updateCollisions,
                     s.handleCollisions, s.updatePhysics)},
        {330, Format("SVEState: %i ms", s.entityUpdate)},
        {370, Format("CLWorldT: %i ms", s.worldTick)},
        {370, Format("                  (SkM:%i StM:%i L:%i P:%i FX:%i)", s.skeletalModels,
                     s.staticModels, s.lights, s.particleSystems, s.fxSystems)},
        {390, Format("CLGameUp: %i ms", s.gameUpdate)},
        {410, Format("CLBeginF: %i ms", s.beginFrame)},
        {430, Format("CLEndFrm: %i ms", s.endFrame)},
        {450, Format("CLQueryO: %i ms (%i of %i)", s.occlusionQueries, occlusionResultsRead,
                     occlusionQueries)},
    };
}

void CFpsCounter::Step(float dt, float engineFps)
{
    // At 0.016 s a frame, six steps leave 0.004 and the seventh gives -0.012, which refreshes the
    // rate. The overshoot is dropped, since the countdown restarts at the full period.
    countdown -= dt;
    if (countdown < 0.0f)
    {
        countdown = PERIOD;
        shown = engineFps;
    }
}

// ---- The frame

CClientPresentation::CClientPresentation(CMapHandler* handler) : owner(handler), menuWorld(handler)
{
    // The whole window, in pixels once the device has a size.
    viewport.Set(0.0f, 0.0f, 1.0f, 1.0f);
    // Without a device the pixel rectangle waits for VidResChanged.
    if (g_RenderDevice)
        viewport.UpdatePixelRect(g_RenderDevice->GetWidth(), g_RenderDevice->GetHeight());
}

CClientPresentation::~CClientPresentation()
{
    // Clears the global only if it still points here, so another instance published since then
    // stays in place.
    if (g_ClientPresentation == this)
        g_ClientPresentation = nullptr;
    // Neither the device nor the engine's input keeps a pointer into this object.
    if (g_RenderDevice && g_RenderDevice->GetViewport() == &viewport)
        g_RenderDevice->SetViewport(nullptr);
    if (g_Input && g_Input->GetTarget(INPUT_TARGET_CLIENT) == &input)
        g_Input->SetTarget(INPUT_TARGET_CLIENT, nullptr);
}

CWorldRenderable* CClientPresentation::GetGameWorld() const
{
    // The cast gives null for a world that is not a drawn one, so callers must test the result.
    return owner ? dynamic_cast<CWorldRenderable*>(owner->GetWorld()) : nullptr;
}

void CClientPresentation::ShakeCamera(float duration, float interval, float magnitude)
{
    // RenderWorld applies the shake with the same game time, so a pause holds the shake as well.
    shake.Start(gameTime, duration, interval, magnitude);
}

void CClientPresentation::RenderWorld(CClientPresentationHost& host, float dt, bool tickWorld,
                                      bool updateGame)
{
    {
        Timed timed(g_FrameStats.beginFrame);
        host.BeginFrame(&viewport);
    }
    // With the console open no world, interface or cursor step runs and game time stands still,
    // but the frame is still begun and ended.
    if (host.IsConsoleOpen())
        host.TickConsole(dt);
    else
    {
        // The menu world comes before the game: while it is shown the game gets no update. It is
        // ticked whatever tickWorld and the pause say.
        if (menuWorld.IsShown())
        {
            host.TickWorld(menuWorld.world, dt);
            host.RenderWorld(menuWorld.world);
        }
        else if (host.IsPlayingActive())
        {
            CWorldRenderable* world = host.GetGameWorld();
            // Stands before the pause test, so the free camera can move while the game is paused.
            freeMove.Move(dt, host.GetFreeMoveCamera(), CFreeMove::ReadSpeeds());
            const bool paused = host.IsPaused();
            if (updateGame && !paused)
            {
                gameTime += dt;
                updateAccumulator += dt;
                // Very short frames are collected instead of lost. At 0.0004 s a frame the sum
                // goes 0.0004, 0.0008, 0.0012, and the third frame updates the game with 0.0012.
                if (updateAccumulator > 0.001f)
                {
                    Timed timed(g_FrameStats.gameUpdate);
                    host.UpdateGame(updateAccumulator);
                    updateAccumulator = 0.0f;
                }
            }
            if (tickWorld && !paused)
            {
                {
                    Timed timed(g_FrameStats.worldTick);
                    host.TickWorld(world, dt);
                }
                // Follows the world tick, so the camera shaken is the one active after it. Like
                // the tick, it is skipped during a pause.
                shake.Apply(gameTime, world ? world->activeCamera : nullptr);
            }
            CProfileSection section("Client_RenderWorld");
            // A visible frame window skips the drawing of the world and the early query read,
            // though the updates above have already run.
            if (!host.IsFrameWindowVisible())
            {
                if (!host.QueryOcclusionAtEnd())
                {
                    // Has its own scope, so the time spent on queries is not counted in the render
                    // time below.
                    Timed timed(g_FrameStats.occlusionQueries);
                    host.QueryOcclusionResults();
                }
                Timed timed(g_FrameStats.render);
                host.RenderWorld(world);
            }
        }
        // The cursor comes after the interface and the script's tick, so it is drawn over what
        // they draw.
        host.Begin2D();
        host.TickUI(dt);
        host.CallClientTick(dt);
        host.DrawCursor();
        if (!host.IsAnyWindowVisible())
        {
            // Steps even when the rate is hidden, so the value is current as soon as show_fps is
            // turned on. A visible window stops the countdown too.
            fps.Step(dt, host.GetEngineFps());
            if (host.ShowFps())
                host.DrawText(10.0f, 30.0f, 0.9f, 0.8f, Format("%.0ffps", fps.shown).c_str());
            if (host.ShowStats())
            {
                std::vector<StatsLine> lines;
                host.GetStatsLines(lines);
                for (const StatsLine& line : lines)
                    host.DrawText(10.0f, float(line.y), 0.8f, 0.8f, line.text.c_str());
            }
        }
    }
    {
        Timed timed(g_FrameStats.endFrame);
        host.EndFrame();
    }
    // The late alternative to the read before drawing. It stands outside the branches above, so it
    // also runs with the console open or the menu world shown.
    if (host.QueryOcclusionAtEnd())
    {
        Timed timed(g_FrameStats.occlusionQueries);
        host.QueryOcclusionResults();
    }
}

// ---- Render options

void CClientPresentation::VidResChanged(int width, int height)
{
    // The new size reaches the viewport first. The shadow maps are only updated here, while
    // OnShadowMapSizeChanged creates them again as well.
    viewport.UpdatePixelRect(width, height);
    if (CWorldRenderable* world = GetGameWorld())
        world->UpdateShadowMaps();
    if (menuWorld.world)
        menuWorld.world->UpdateShadowMaps();
}

void CClientPresentation::OnShadowMapSizeChanged()
{
    RebuildShadowMaps(GetGameWorld());
    RebuildShadowMaps(menuWorld.world);
}

void CClientPresentation::OnShadowsFlagChanged()
{
    ApplyShadowsFlag(GetGameWorld());
    ApplyShadowsFlag(menuWorld.world);
}

void CClientPresentation::OnLightingDetailChanged()
{
    // Goes to the game world alone; the menu world is not told, unlike with the shadow options.
    if (CWorldRenderable* world = GetGameWorld())
        world->LightingDetailChanged();
}

void CClientPresentation::OnLightMappingChanged()
{
    if (CWorldRenderable* world = GetGameWorld())
        world->LightmappingChanged();
}

bool CClientPresentation::ReadGenLODsArguments(Params* params, int& count, float& reduction)
{
    // The count includes the command word at index 0, so two arguments make three words.
    if (!params || params->GetCount() < 3)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_CLIENT, "usage: genlods <NumLODs> <ReductionValue>");
        return false;
    }
    // atoi and atof give 0 for text that is not a number, which the range test then rejects.
    // "genlods 3 0.5" passes with 3 and 0.5, while "genlods x 0.5" fails without printing the
    // usage line.
    count = std::atoi(params->GetParam(1));
    reduction = static_cast<float>(std::atof(params->GetParam(2)));
    // Both outputs have been written by now even if this returns false, so they count only after
    // true.
    return count > 0 && reduction > 0.0001f && reduction < 0.9999f;
}

void CClientPresentation::GenLODs(Params* params)
{
    int count = 0;
    float reduction = 0.0f;
    // Words that fail the check end the command before any world is touched.
    if (!ReadGenLODsArguments(params, count, reduction))
        return;
    if (CWorldRenderable* world = GetGameWorld())
        world->GenLods(count, reduction);
}

void CClientPresentation::ReleaseLODs()
{
    if (CWorldRenderable* world = GetGameWorld())
        world->ReleaseLods();
}
