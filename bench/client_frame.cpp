// links: tnh_editor
// The client's frame of an empty client world with the frame rate and the statistics on
// (21 text lines: the rate and 20 statistics texts), beside the render device's own frame
// drawing the same lines directly (begin, clear, the texts, end), on a real window (run it
// under Xvfb like the tests: xvfb-run -a -s "-screen 0 1024x768x24 -noreset"). Both sides
// end every frame with glFinish, so the time is a frame's work.
#include "UIBenchRig.h"

#include "client/ClientPresentation.h"
#include "common/Camera.h"
#include "common/FrameStats.h"
#include "world/World.h"
#include "world/WorldRenderable.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
uibench::Rig& TheSetup()
{
    static uibench::Rig setup(uibench::RigOptions{640, 480, false, true});
    return setup;
}

// The client of a game in play on an empty world: no console, no game script.
class PlayingHost : public CClientPresentationHost
{
public:
    explicit PlayingHost(CWorldRenderable* w) : world(w) {}
    bool IsConsoleOpen() const override { return false; }
    bool IsPlayingActive() const override { return true; }
    CWorldRenderable* GetGameWorld() const override { return world; }
    void UpdateGame(float) override {}
    bool IsPaused() const override { return false; }
    bool ShowFps() const override { return true; }
    bool ShowStats() const override { return true; }
    bool QueryOcclusionAtEnd() const override { return false; }

private:
    CWorldRenderable* world;
};

struct ClientSide
{
    CWorldRenderable world;
    PlayingHost host{&world};
    CClientPresentation presentation;
    ClientSide()
    {
        world.kind = WORLD_CLIENT;
        world.activeCamera = world.defaultCamera = world.CreateCamera("player");
        presentation.VidResChanged(640, 480);
    }
};

void BM_ClientFrameWithStatistics(benchmark::State& state)
{
    uibench::Rig& s = TheSetup();
    if (!s.ready)
        return state.SkipWithError("no render device or UI (run under Xvfb)");
    static ClientSide client;
    for (auto _ : state)
    {
        client.presentation.RenderWorld(client.host, 0.016f, true, true);
        glFinish();
    }
}
BENCHMARK(BM_ClientFrameWithStatistics)->Unit(benchmark::kMicrosecond);

void BM_DeviceFrameWithTheSameLines(benchmark::State& state)
{
    uibench::Rig& s = TheSetup();
    if (!s.ready)
        return state.SkipWithError("no render device or UI (run under Xvfb)");
    static CViewport viewport;
    viewport.Set(0.0f, 0.0f, 1.0f, 1.0f);
    viewport.UpdatePixelRect(640, 480);
    const std::vector<StatsLine> lines =
        BuildStatsLines(s.device.GetCounters(), g_FrameStats, 0, 0);
    for (auto _ : state)
    {
        s.device.SetViewport(&viewport);
        s.device.BeginFrame(0);
        s.device.Begin2D();
        s.device.SetTextColor(1.0f, 1.0f, 1.0f, 1.0f);
        s.device.DrawStringScaled(nullptr, 10.0f, 30.0f, 0.9f, 0.8f, "60fps");
        for (const StatsLine& line : lines)
            s.device.DrawStringScaled(nullptr, 10.0f, float(line.y), 0.8f, 0.8f, line.text.c_str());
        s.device.EndFrame();
        glFinish();
    }
}
BENCHMARK(BM_DeviceFrameWithTheSameLines)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
