// links: tnh_gfx
// 1,000 round trips into a 512 x 512 render texture and back to the window, each drawing
// one quad into the texture: through the device (SetRenderTexture into the texture, back
// to the window and RestoreRenderTarget to the remembered window) beside the same work
// with raw framebuffer binds (bind, viewport, clear, quad, unbind, viewport), in the same
// run. Run it under Xvfb like the tests: xvfb-run -a -s "-screen 0 1024x768x24 -noreset".
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/ResourceManager.h"
#include "common/VarSystem.h"
#include "gfx/GLDispatch.h"
#include "gfx/GLExtensions.h"
#include "gfx/RenderDevice.h"
#include "gfx/RenderTarget.h"
#include "gfx/TextureFactory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
constexpr int kRoundTrips = 1000;
constexpr int kSize = 512;

// A render device on a small window over the common systems, with a data tree of its
// own in a temporary folder.
struct Device
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CFileManager files;
    CEngineTimer timer;
    CResourceManager manager;
    CRenderDevice device;
    std::string folder;
    bool ready = false;

    Device()
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        cmdSystem.RegisterSystemCommands();
        varSystem.RegisterSystemCommands();
        char pattern[] = "/tmp/tnh-bench-XXXXXX";
        folder = mkdtemp(pattern);
        std::filesystem::create_directories(folder + "/bin");
        std::filesystem::create_directories(folder + "/system");
        g_FileManager = &files;
        std::string program = folder + "/bin/tnh";
        for (char& c : program)
            if (c == '/')
                c = '\\';
        if (!files.Init(program.c_str()))
            return;
        g_EngineTimer = &timer;
        varSystem.CreateVar("engine", "game", 0, nullptr);
        for (const char* var : {"vid_fullscreen", "vid_res"})
            varSystem.CreateVar(var, "", 0, nullptr);
        varSystem.SetVar("vid_fullscreen", "0");
        varSystem.SetVar("vid_res", "640x480");
        ResetCapabilities();
        // Without a manager at Init the device loads no default font.
        ready = device.Init();
        g_ResourceManager = &manager;
        g_RenderDevice = &device;
        RegisterTextureResources(&manager);
    }
    ~Device()
    {
        manager.DeleteAll();
        if (ready)
            device.Shutdown();
        g_RenderDevice = nullptr;
        g_ResourceManager = nullptr;
        g_FileManager = nullptr;
        g_EngineTimer = nullptr;
        cmdBuffer.Clear();
        cmdSystem.RemoveAll();
        varSystem.RemoveAll();
        g_CmdSystem = nullptr;
        g_VarSystem = nullptr;
        g_CmdBuffer = nullptr;
        std::filesystem::remove_all(folder);
    }
};

Device& TheDevice()
{
    static Device device;
    return device;
}

void Quad()
{
    g_GL.Begin(GL_QUADS);
    g_GL.Vertex2f(-0.5f, -0.5f);
    g_GL.Vertex2f(0.5f, -0.5f);
    g_GL.Vertex2f(0.5f, 0.5f);
    g_GL.Vertex2f(-0.5f, 0.5f);
    g_GL.End();
}

CRenderTexture* Texture()
{
    static CRenderTexture* texture = static_cast<CRenderTexture*>(
        TheDevice().manager.LoadRenderTexture2D("bench_rt", kSize, kSize, 0, 0, -1));
    return texture;
}

void BM_RoundTripsThroughTheDevice(benchmark::State& state)
{
    CRenderDevice& device = TheDevice().device;
    CRenderTexture* texture = TheDevice().ready ? Texture() : nullptr;
    if (!texture)
        return state.SkipWithError("no render device or render texture (run under Xvfb)");
    for (auto _ : state)
    {
        for (int i = 0; i < kRoundTrips; ++i)
        {
            device.SetRenderTexture(texture);
            Quad();
            device.SetRenderTexture(nullptr);
            device.RestoreRenderTarget();
        }
        g_GL.Finish();
    }
    state.counters["round_trips"] = kRoundTrips;
}

void BM_RoundTripsWithRawBinds(benchmark::State& state)
{
    CRenderTexture* texture = TheDevice().ready ? Texture() : nullptr;
    if (!texture)
        return state.SkipWithError("no render device or render texture (run under Xvfb)");
    CFramebufferObject* fbo = static_cast<CFramebufferObject*>(texture->GetRenderTarget());
    const int w = TheDevice().device.GetWidth(), h = TheDevice().device.GetHeight();
    for (auto _ : state)
    {
        for (int i = 0; i < kRoundTrips; ++i)
        {
            g_GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo->framebuffer);
            g_GL.Viewport(0, 0, kSize, kSize);
            g_GL.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            Quad();
            g_GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            g_GL.Viewport(0, 0, w, h);
        }
        g_GL.Finish();
    }
    state.counters["round_trips"] = kRoundTrips;
}
} // namespace

BENCHMARK(BM_RoundTripsThroughTheDevice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTripsWithRawBinds)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
