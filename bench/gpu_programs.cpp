// links: tnh_gfx tnh_test_support
// GPU programs on a real window (run it under a virtual X server), each beside the raw GL
// calls of the same work in the same run; the figures to compare are the pairs' times.
//   LoadManager / LoadRaw: 200 ARB fragment programs loaded through the resource manager
//       (file read, program factory, the device's binding protocol) beside
//       glGenProgramsARB, glBindProgramARB and glProgramStringARB of the same texts held
//       in memory. Target: within 1.2 times.
//   BindObjects / BindRaw: two program objects made current alternately through
//       CRenderDevice::BindShader, 100,000 times, beside glBindProgramARB of their two
//       programs. Target: within 1.3 times.
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/ResourceManager.h"
#include "gfx/GLDispatch.h"
#include "gfx/GPUProgram.h"
#include "gfx/GPUProgramFactory.h"
#include "gfx/RenderDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kPrograms = 200;
constexpr int kBinds = 100000;

std::string ProgramText(int i)
{
    char text[160];
    std::snprintf(text, sizeof(text),
                  "!!ARBfp1.0\nPARAM c = {%d.0, 0.5, 0.25, 1.0};\nMUL result.color, "
                  "fragment.color, c;\nEND\n",
                  i);
    return text;
}

// The engine's common systems, a data tree with the programs, and a started device.
struct Rig
{
    CoreSystems core;
    TempDir dir;
    CFileManager files;
    CEngineTimer timer;
    CRenderDevice device;
    CResourceManager manager;
    std::vector<std::string> texts;
    bool ok = false;

    Rig()
    {
        dir.MakeDir("bin");
        dir.MakeDir("system");
        g_FileManager = &files;
        if (!files.Init(dir.EngineJoin("bin\\tnh").c_str()))
            return;
        g_EngineTimer = &timer;
        core.varSystem.CreateVar("engine", "game", 0, nullptr);
        core.varSystem.CreateVar("firstrun", "1", 0, nullptr);
        core.varSystem.CreateVar("vid_fullscreen", "0", 0, nullptr);
        core.varSystem.CreateVar("vid_res", "640x480", 0, nullptr);
        if (!device.Init())
            return;
        g_RenderDevice = &device;
        g_ResourceManager = &manager;
        RegisterProgramResources(&manager);
        for (int i = 0; i < kPrograms; ++i)
        {
            texts.push_back(ProgramText(i));
            dir.WriteFile("gfxprogs/p" + std::to_string(i) + ".fpr", texts.back());
        }
        ok = true;
    }
    ~Rig()
    {
        manager.DeleteAll();
        UnregisterProgramResources(&manager);
        if (ok)
            device.Shutdown();
        g_ResourceManager = nullptr;
        g_RenderDevice = nullptr;
        g_FileManager = nullptr;
        g_EngineTimer = nullptr;
    }
};

Rig& TheRig()
{
    static Rig rig;
    return rig;
}

void LoadManager(benchmark::State& state)
{
    Rig& rig = TheRig();
    if (!rig.ok)
    {
        state.SkipWithError("no render device");
        return;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kPrograms; ++i)
        {
            std::string name = "p" + std::to_string(i) + ".fpr";
            benchmark::DoNotOptimize(
                rig.manager.LoadFragmentProgram(nullptr, name.c_str(), FPRType_ARB));
        }
        g_GL.Finish();
        state.PauseTiming();
        rig.manager.DeleteAll();
        state.ResumeTiming();
    }
    state.counters["us_per_program"] = benchmark::Counter(
        double(kPrograms),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}

void LoadRaw(benchmark::State& state)
{
    Rig& rig = TheRig();
    if (!rig.ok)
    {
        state.SkipWithError("no render device");
        return;
    }
    std::vector<GLuint> names(kPrograms);
    for (auto _ : state)
    {
        g_GL.Enable(GL_FRAGMENT_PROGRAM_ARB);
        for (int i = 0; i < kPrograms; ++i)
        {
            g_GL.GenProgramsARB(1, &names[size_t(i)]);
            g_GL.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, names[size_t(i)]);
            const std::string& text = rig.texts[size_t(i)];
            g_GL.ProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                                  GLsizei(text.size()), text.data());
        }
        g_GL.Disable(GL_FRAGMENT_PROGRAM_ARB);
        g_GL.Finish();
        state.PauseTiming();
        g_GL.DeleteProgramsARB(kPrograms, names.data());
        state.ResumeTiming();
    }
    state.counters["us_per_program"] = benchmark::Counter(
        double(kPrograms),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}

void BindObjects(benchmark::State& state)
{
    Rig& rig = TheRig();
    if (!rig.ok)
    {
        state.SkipWithError("no render device");
        return;
    }
    CGPUProgramObjectStandardGL a, b;
    a.fragmentProgram = static_cast<CFragmentProgram*>(
        rig.manager.LoadFragmentProgram(nullptr, "p1.fpr", FPRType_ARB));
    b.fragmentProgram = static_cast<CFragmentProgram*>(
        rig.manager.LoadFragmentProgram(nullptr, "p2.fpr", FPRType_ARB));
    for (auto _ : state)
    {
        for (int i = 0; i < kBinds / 2; ++i)
        {
            rig.device.BindShader(&a);
            rig.device.BindShader(&b);
        }
        g_GL.Finish();
    }
    rig.device.BindShader(nullptr);
}

void BindRaw(benchmark::State& state)
{
    Rig& rig = TheRig();
    if (!rig.ok)
    {
        state.SkipWithError("no render device");
        return;
    }
    auto* a = static_cast<CFragmentProgram*>(
        rig.manager.LoadFragmentProgram(nullptr, "p1.fpr", FPRType_ARB));
    auto* b = static_cast<CFragmentProgram*>(
        rig.manager.LoadFragmentProgram(nullptr, "p2.fpr", FPRType_ARB));
    g_GL.Enable(GL_FRAGMENT_PROGRAM_ARB);
    for (auto _ : state)
    {
        for (int i = 0; i < kBinds / 2; ++i)
        {
            g_GL.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, a->handle);
            g_GL.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, b->handle);
        }
        g_GL.Finish();
    }
    g_GL.Disable(GL_FRAGMENT_PROGRAM_ARB);
    rig.manager.ReleaseFragmentProgram(a);
    rig.manager.ReleaseFragmentProgram(b);
}
} // namespace

BENCHMARK(LoadManager)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BindObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BindRaw)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
