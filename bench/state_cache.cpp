// links: tnh_gfx
// One frame of 10,000 state changes through the render device's state cache, beside the
// same sequence issued straight to GL, on a real window (run it under Xvfb like the
// tests: xvfb-run -a -s "-screen 0 1024x768x24 -noreset"). The sequence draws each change
// from eight kinds of state (blend, alpha test and depth test enables, blend function,
// alpha function, depth mask and function, colour mask) with a fixed seed, and 90% of the
// changes set the value the state already has. "gl_calls" is what one frame hands to GL
// (counted in a pass of its own, in front of the GL table), the time is a frame's.
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/VarSystem.h"
#include "gfx/GLDispatch.h"
#include "gfx/GLExtensions.h"
#include "gfx/RenderDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int kChanges = 10000;
constexpr int kKinds = 8;

struct Change
{
    int kind;
    int value;
};

// The values each kind takes (an index into the tables below).
constexpr int kValues[kKinds] = {2, 2, 2, 3, 3, 2, 3, 2};
const GLenum kBlendSources[3] = {GL_ONE, GL_SRC_ALPHA, GL_DST_COLOR};
const GLenum kBlendDestinations[3] = {GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, GL_ONE};
const GLenum kAlphaFunctions[3] = {GL_ALWAYS, GL_GREATER, GL_GEQUAL};
const GLenum kDepthFunctions[3] = {GL_LESS, GL_LEQUAL, GL_EQUAL};

std::vector<Change> MakeFrame()
{
    std::mt19937 random(1234);
    int current[kKinds] = {};
    std::vector<Change> frame;
    frame.reserve(kChanges);
    for (int i = 0; i < kChanges; ++i)
    {
        int kind = static_cast<int>(random() % kKinds);
        // One change in ten moves the state to another value.
        if (random() % 10 == 0)
            current[kind] = (current[kind] + 1 + static_cast<int>(random() % (kValues[kind] - 1))) %
                            kValues[kind];
        frame.push_back({kind, current[kind]});
    }
    return frame;
}

void ThroughDevice(CRenderDevice& device, const Change& c)
{
    switch (c.kind)
    {
    case 0:
        device.SetBlendEnable(c.value != 0);
        break;
    case 1:
        device.SetAlphaTestEnable(c.value != 0);
        break;
    case 2:
        device.SetDepthTestEnable(c.value == 0);
        break;
    case 3:
        device.SetBlendFunc(kBlendSources[c.value], kBlendDestinations[c.value], GL_FUNC_ADD);
        break;
    case 4:
        device.SetAlphaFunc(kAlphaFunctions[c.value], 0.5f);
        break;
    case 5:
        device.SetDepthMask(c.value == 0);
        break;
    case 6:
        device.SetDepthFunc(kDepthFunctions[c.value]);
        break;
    default:
        device.SetColorMask(true, true, true, c.value == 0);
        break;
    }
}

// The GL calls the device's setters make for a change, made every time.
void StraightToGL(const Change& c)
{
    static const GLenum enables[3] = {GL_BLEND, GL_ALPHA_TEST, GL_DEPTH_TEST};
    switch (c.kind)
    {
    case 0:
    case 1:
    case 2:
        if ((c.kind == 2) == (c.value == 0))
            g_GL.Enable(enables[c.kind]);
        else
            g_GL.Disable(enables[c.kind]);
        break;
    case 3:
        g_GL.BlendFunc(kBlendSources[c.value], kBlendDestinations[c.value]);
        break;
    case 4:
        g_GL.AlphaFunc(kAlphaFunctions[c.value], 0.5f);
        break;
    case 5:
        g_GL.DepthMask(c.value == 0 ? GL_TRUE : GL_FALSE);
        break;
    case 6:
        g_GL.DepthFunc(kDepthFunctions[c.value]);
        break;
    default:
        g_GL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, c.value == 0 ? GL_TRUE : GL_FALSE);
        break;
    }
}

// Counts every call made through the GL table while it lives; the calls still reach GL.
struct GLCallCounter
{
    static inline GLDispatch saved;
    static inline long calls = 0;

    GLCallCounter()
    {
        saved = g_GL;
        calls = 0;
#define TNH_COUNT_CORE(name, function)                                                             \
    g_GL.name = [](auto... a)                                                                      \
    {                                                                                              \
        ++calls;                                                                                   \
        return saved.name(a...);                                                                   \
    };
#define TNH_COUNT_EXT(type, name)                                                                  \
    if (saved.name)                                                                                \
        g_GL.name = [](auto... a)                                                                  \
        {                                                                                          \
            ++calls;                                                                               \
            return saved.name(a...);                                                               \
        };
        TNH_GL_CORE(TNH_COUNT_CORE)
        TNH_GL_EXTENSIONS(TNH_COUNT_EXT)
#undef TNH_COUNT_CORE
#undef TNH_COUNT_EXT
    }
    ~GLCallCounter()
    {
        g_GL = saved;
    }
};

// A render device on a small window over the common systems, with a data tree of its
// own in a temporary folder.
struct Device
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CFileManager files;
    CEngineTimer timer;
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
        ready = device.Init();
    }
    ~Device()
    {
        if (ready)
            device.Shutdown();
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

template <class Issue> void RunFrames(benchmark::State& state, Issue issue)
{
    if (!TheDevice().ready)
        return state.SkipWithError("no render device (run under Xvfb)");
    const std::vector<Change> frame = MakeFrame();
    TheDevice().device.ResetStateCache();
    long calls;
    {
        GLCallCounter counter;
        for (const Change& c : frame)
            issue(c);
        calls = GLCallCounter::calls;
    }
    for (auto _ : state)
    {
        for (const Change& c : frame)
            issue(c);
        benchmark::ClobberMemory();
    }
    state.counters["gl_calls"] = static_cast<double>(calls);
    state.counters["changes"] = kChanges;
}

void BM_FrameThroughStateCache(benchmark::State& state)
{
    CRenderDevice& device = TheDevice().device;
    RunFrames(state, [&](const Change& c) { ThroughDevice(device, c); });
}

void BM_FrameStraightToGL(benchmark::State& state)
{
    RunFrames(state, [](const Change& c) { StraightToGL(c); });
}
} // namespace

BENCHMARK(BM_FrameThroughStateCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameStraightToGL)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
