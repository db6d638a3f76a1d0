/*
 * Runs one editor frame: it steps the path test, opens the render frame, then either ticks the
 * console alone or moves the camera, ticks and draws the world, calls the editor script and draws
 * the UI with the overlay on top. The render frame is opened and closed on both routes. Times
 * measured on the way are kept in members, which the overlay prints later in the same frame.
 * Without a usable render device the drawing is skipped while the world, script and UI still
 * advance.
 */
#include "common/Camera.h"
#include "common/EngineTimer.h"
#include "common/Messages.h"
#include "common/OutputDevice.h"
#include "common/Profiler.h"
#include "common/VarSystem.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "gfx/MeshHooks.h"
#include "gfx/RenderDevice.h"
#include "gfx/Viewport.h"
#include "script/ScriptSubsystem.h"
#include "ui/UIManager.h"

#include <cstdio>

namespace
{
// While no query is installed the console counts as closed.
bool (*s_consoleOpen)() = nullptr;

// Begin and End have to be called in pairs with the same name. Without a profiler both do nothing.
void Section(const char* name, bool begin)
{
    if (!g_Profiler)
        return;
    if (begin)
        g_Profiler->Begin(name);
    else
        g_Profiler->End(name);
}
} // namespace

void CEditor::SetConsoleOpenQuery(bool (*query)())
{
    s_consoleOpen = query;
}

void CEditor::Tick(float seconds)
{
    CSubsystem::Tick(seconds);
    RunFrame(seconds, true);
}

// Speeds are per second and scaled by dt, so travel does not depend on the frame rate: a yawspeed
// of 90 at dt = 0.02 turns by 1.8. The flags are tested one by one, so several can act in one
// frame, and opposite moves cancel out. Up and down use forwardspeed too.
void CEditor::MoveCamera(CCamera* camera, float dt) const
{
    const float yaw = VarFloat("yawspeed") * dt;
    const float pitch = VarFloat("pitchspeed") * dt;
    const float forward = VarFloat("forwardspeed") * dt;
    if (moveFlags[MOVE_TURNLEFT])
        camera->Yaw(yaw);
    if (moveFlags[MOVE_TURNRIGHT])
        camera->Yaw(-yaw);
    if (moveFlags[MOVE_LOOKUP])
        camera->Pitch(pitch);
    if (moveFlags[MOVE_LOOKDOWN])
        camera->Pitch(-pitch);
    if (moveFlags[MOVE_FORWARD])
        camera->MoveForwardLevel(forward);
    if (moveFlags[MOVE_BACKWARD])
        camera->MoveForwardLevel(-forward);
    if (moveFlags[MOVE_UP])
        camera->Translate(vector3(0.0f, forward, 0.0f));
    if (moveFlags[MOVE_DOWN])
        camera->Translate(vector3(0.0f, -forward, 0.0f));
}

// With tickWorld false the world is drawn without being advanced, while the camera, script and UI
// still receive dt.
void CEditor::RunFrame(float dt, bool tickWorld)
{
    CWorldEditor* w = GetActiveWorld();
    CCamera* camera = GetActiveCamera();
    if (CCamera* test = StepPathTest(dt))
        camera = test;
    // A device that is still initialising is treated as absent, so each later null test covers
    // both cases.
    CRenderDevice* device =
        g_RenderDevice && !g_RenderDevice->IsInitializing() ? g_RenderDevice : nullptr;

    Section("BeginFrame", true);
    if (device)
    {
        device->SetViewport(viewport);
        // The renderer draws the selected object highlighted by its handle's id.
        selectionId = selection ? selection->id : 0;
        device->BeginFrame(selectionId);
    }
    Section("BeginFrame", false);

    // While the console is open the world, script, UI and overlay all stand still; only the
    // console gets the time.
    if (s_consoleOpen && s_consoleOpen())
    {
        if (g_Console)
            g_Console->Tick(dt);
    }
    else
    {
        if (w)
        {
            // A focused window keeps the movement flags from also moving the camera. During a path
            // test the path alone steers it.
            const bool focused = g_UIManager && g_UIManager->GetFocusedWindow();
            if (camera && !focused && !pathTestRunning)
                MoveCamera(camera, dt);
            if (tickWorld)
            {
                Section("WorldTick", true);
                const int start = CEngineTimer::GetTicks();
                w->Tick(dt);
                worldUpdateMs = CEngineTimer::GetTicks() - start;
                Section("WorldTick", false);
            }
            Section("RenderWorld", true);
            // Drawn after the tick, so the picture shows the positions of this frame.
            const int start = CEngineTimer::GetTicks();
            if (device)
                device->RenderWorld(w);
            worldRenderMs = CEngineTimer::GetTicks() - start;
            Section("RenderWorld", false);
        }
        // Called even when no world is active, so the script can go on working without one.
        const int start = CEngineTimer::GetTicks();
        if (g_ScriptSubsystem)
            g_ScriptSubsystem->CallFunctionWithNumber("TickEditor", dt);
        scriptUpdateMs = CEngineTimer::GetTicks() - start;
        Section("UIUpdateAndRender", true);
        // Comes before the UI and DrawOverlay, which both draw on the screen after the world is
        // finished.
        if (device)
            device->Begin2D();
        if (g_UIManager)
            g_UIManager->Tick(dt);
        Section("UIUpdateAndRender", false);
        DrawOverlay(dt);
    }

    Section("EndFrame", true);
    if (device)
        device->EndFrame();
    Section("EndFrame", false);
}

// Any visible window hides the overlay and also halts the countdown for the frame rate.
void CEditor::DrawOverlay(float dt)
{
    if (g_UIManager && g_UIManager->IsAnyWindowVisible())
        return;
    fpsCountdown -= dt;
    // The shown rate is renewed about every 0.1 seconds. At dt = 0.016 six frames leave 0.004 on
    // the countdown, and the seventh takes it below zero and refreshes the number.
    if (fpsCountdown < 0.0f)
    {
        fpsCountdown = 0.1f;
        shownFps = g_EngineTimer ? g_EngineTimer->fps : 0.0f;
    }
    CRenderDevice* device = g_RenderDevice;
    if (!device || device->IsInitializing())
        return;
    device->SetTextColor(1.0f, 1.0f, 1.0f, 1.0f);
    if (VarFloat("show_fps") != 0.0f)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%.0ffps", shownFps);
        device->DrawStringScaled(device->GetDefaultFont(), 10.0f, 20.0f, 0.8f, 0.8f, text);
    }
    if (VarFloat("show_stats") != 0.0f)
        for (const StatLine& line : StatLines(device->GetCounters()))
        {
            char text[64];
            // The format comes from StatLines, so each entry there must hold exactly one %i to
            // match the int passed here.
            std::snprintf(text, sizeof(text), line.format, line.value);
            device->DrawStringScaled(device->GetDefaultFont(), 10.0f, line.y, 0.8f, 0.8f, text);
        }
}

// Pairs each figure with its height on the screen and its format. The three times are those
// RunFrame measured last; a step that was skipped keeps its earlier value.
std::vector<CEditor::StatLine> CEditor::StatLines(const FrameCounters& c) const
{
    // The shadow-map passes are the one further category the renderer counts (rendered
    // and visible); they count into the sums.
    const int meshRend = c.Get(FC_MESH_POLYS_REND), meshVis = c.Get(FC_MESH_POLYS_VIS),
              meshOcc = c.Get(FC_MESH_POLYS_OCC);
    const int particlesRend = c.Get(FC_PARTICLES_REND), particlesOcc = c.Get(FC_PARTICLES_OCC);
    const int shadowVis = c.Get(FC_SHADOW_POLYS_VIS), shadowOcc = c.Get(FC_SHADOW_POLYS_OCC);
    const int mapRend = c.Get(FC_SHADOW_MAP_POLYS_REND), mapVis = c.Get(FC_SHADOW_MAP_POLYS_VIS);
    // With 1000 mesh, 50 particle and 200 shadow-map polygons rendered, the first line shows 1250.
    // Particles have no visible count of their own here, so their rendered count goes into the
    // visible total.
    return {
        {40.0f, "TotalPolysRend: %i", meshRend + particlesRend + mapRend},
        {60.0f, "TotalPolysVis: %i", meshVis + mapVis + shadowVis + particlesRend},
        {80.0f, "TotalPolysOcc: %i", meshOcc + particlesOcc + shadowOcc},
        {100.0f, "MeshPolysRend: %i", meshRend},
        {120.0f, "MeshPolysVis: %i", meshVis},
        {140.0f, "MeshPolysOcc: %i", meshOcc},
        {160.0f, "ParticlesRend: %i", particlesRend},
        {180.0f, "ParticlesOcc: %i", particlesOcc},
        {220.0f, "ShadowPolysVis: %i", shadowVis},
        {240.0f, "ShadowPolysOcc: %i", shadowOcc},
        {400.0f, "WorldUpdate: %i ms", worldUpdateMs},
        {420.0f, "WorldRender: %i ms", worldRenderMs},
        {440.0f, "ScriptUpdate: %i ms", scriptUpdateMs},
    };
}
