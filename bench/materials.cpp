// links: tnh_gfx tnh_test_support
// Materials and render passes, each beside the plain work they stand for, in one run.
//   BindPass / BindRaw (a window: run under a virtual X server): a pass with four
//       texture units, an ARB fragment program and two constant bindings bound 100,000
//       times, alternating two materials that differ in their four textures, through
//       CShader::PreparePass and BindPass; beside the GL calls that actually differ
//       between the two (four texture binds on their units, the program bound, its two
//       constants) issued raw. Target: within 1.3 times.
//   TickMaterials / TickCurves: 1,000 materials with two animated layers (a translation
//       and a rotation curve each) and two curve constants ticked per frame, beside
//       evaluating the same 6,000 curves directly. Target: within 1.5 times.
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/Ipol.h"
#include "common/ResourceManager.h"
#include "gfx/GLDispatch.h"
#include "gfx/GPUProgram.h"
#include "gfx/GPUProgramFactory.h"
#include "gfx/Material.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/TextureFactory.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kBinds = 100000;
constexpr int kMaterials = 1000;
constexpr int kUnits = 4;

CIpol* Curve(float end)
{
    CIpol* ipol = new CIpol;
    ipol->AddKey3f(0.0f, 0.0f, 0.0f, 0.0f);
    ipol->AddKey3f(1.0f, end, end, end);
    ipol->AddKey3f(2.0f, 0.0f, 0.0f, 0.0f);
    return ipol;
}

// A shader made in code for the material: one technique, one pass of `units` stages,
// optionally with a fragment program fed from two constants.
CShader* MakeShader(CMaterial* material, int units, bool program, bool curveConstants)
{
    CShader* shader = new CShader;
    shader->material = material;
    shader->SetName("bench");
    shader->BeginDefinition();
    for (int i = 0; i < units; ++i)
    {
        std::string description = "Layer " + std::to_string(i);
        shader->SetTextureLayer(i, TK_Texture2D, "", description.c_str(), 0, 0, 0);
        shader->UseTextureLayer(i);
    }
    if (curveConstants)
    {
        shader->AddIpolConstant("A", Curve(1.0f), false);
        shader->AddIpolConstant("B", Curve(2.0f), false);
    }
    else
    {
        shader->AddConstant("A", 1, 0, 0, 1);
        shader->AddConstant("B", 0, 1, 0, 1);
    }
    CShaderTechnique* t = shader->BeginNewTechnique("draw", 1);
    t->BeginRenderPass(0);
    t->SetNumStages(units);
    if (program)
    {
        t->SetFragmentProgram("bench.fpr", FPRType_ARB);
        t->UseFragmentProgShaderConst("A", 0);
        t->UseFragmentProgShaderConst("B", 1);
    }
    t->EndRenderPass();
    shader->EndTechnique();
    shader->SetActiveTechnique("draw");
    shader->EndDefinition();
    material->shader = shader;
    return shader;
}

struct Rig
{
    CoreSystems core;
    TempDir dir;
    CFileManager files;
    CEngineTimer timer;
    CRenderDevice device;
    CResourceManager manager;
    bool ok = false;

    Rig()
    {
        dir.MakeDir("bin");
        dir.MakeDir("system");
        dir.WriteFile("gfxprogs/bench.fpr",
                      "!!ARBfp1.0\nPARAM a = program.local[0];\nPARAM b = program.local[1];\n"
                      "ADD result.color, a, b;\nEND\n");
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
        RegisterTextureResources(&manager);
        RegisterProgramResources(&manager);
        ok = device.GetTextureUnitCount() >= kUnits;
    }
    ~Rig()
    {
        manager.DeleteAll();
        UnregisterProgramResources(&manager);
        UnregisterTextureResources(&manager);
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

// Two materials with the same shader layout and four textures of their own.
struct TwoMaterials
{
    CMaterial m[2];
    CTexture* textures[2][kUnits] = {};

    explicit TwoMaterials(Rig& rig)
    {
        for (int k = 0; k < 2; ++k)
        {
            MakeShader(&m[k], kUnits, true, false);
            for (int i = 0; i < kUnits; ++i)
            {
                std::string name = "t" + std::to_string(k) + std::to_string(i);
                textures[k][i] =
                    static_cast<CTexture*>(rig.manager.CreateTexture2D(name.c_str(), 16, 16, 0));
                m[k].layers[i].texture = textures[k][i];
            }
        }
    }
    ~TwoMaterials()
    {
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < kUnits; ++i)
                m[k].layers[i].texture = nullptr;
    }
};

void BindPass(benchmark::State& state)
{
    Rig& rig = TheRig();
    if (!rig.ok)
    {
        state.SkipWithError("no render device with four texture units");
        return;
    }
    TwoMaterials two(rig);
    CShader* shaders[2] = {two.m[0].GetShader(), two.m[1].GetShader()};
    for (auto _ : state)
    {
        for (int i = 0; i < kBinds; ++i)
        {
            CShader* s = shaders[i & 1];
            s->Begin();
            s->PreparePass(0);
            s->BindPass(0);
            s->UnbindPass(0);
            s->End();
        }
        g_GL.Finish();
    }
    rig.device.BindShader(nullptr);
    rig.device.DisableAllTextureUnits();
}

void BindRaw(benchmark::State& state)
{
    Rig& rig = TheRig();
    if (!rig.ok)
    {
        state.SkipWithError("no render device with four texture units");
        return;
    }
    TwoMaterials two(rig);
    GLuint names[2][kUnits];
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < kUnits; ++i)
            names[k][i] = two.textures[k][i]->GetGLName();
    CGPUProgramObject* object =
        two.m[0].GetShader()->GetCurrentTechnique()->GetPass(0)->programObject;
    GLuint program = object->fragmentProgram->handle;
    const float a[4] = {1, 0, 0, 1}, b[4] = {0, 1, 0, 1};
    g_GL.Enable(GL_FRAGMENT_PROGRAM_ARB);
    for (auto _ : state)
    {
        for (int i = 0; i < kBinds; ++i)
        {
            int k = i & 1;
            for (int u = 0; u < kUnits; ++u)
            {
                g_GL.ActiveTextureARB(GL_TEXTURE0_ARB + GLenum(u));
                g_GL.BindTexture(GL_TEXTURE_2D, names[k][u]);
            }
            g_GL.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, program);
            g_GL.ProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, 0, a);
            g_GL.ProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, 1, b);
        }
        g_GL.Finish();
    }
    g_GL.Disable(GL_FRAGMENT_PROGRAM_ARB);
    rig.device.ResetStateCache();
}

// Materials without a device: shaders are made in code, layers have no textures.
struct ManyMaterials
{
    std::vector<std::unique_ptr<CMaterial>> materials;
    std::vector<CIpol*> curves; // the same curves, for the direct side

    ManyMaterials()
    {
        for (int n = 0; n < kMaterials; ++n)
        {
            auto m = std::make_unique<CMaterial>();
            CShader* shader = MakeShader(m.get(), 2, false, true);
            for (int i = 0; i < 2; ++i)
            {
                m->SetLayerTranslateIpol(i, Curve(0.5f), false);
                m->SetLayerRotateIpol(i, Curve(90.0f), false);
                curves.push_back(m->layers[i].translateIpol);
                curves.push_back(m->layers[i].rotateIpol);
            }
            m->layersInUse = 2;
            for (int c = 0; c < 2; ++c)
                curves.push_back(
                    static_cast<CShaderIpolConstant*>(shader->GetConstantByIndex(c))->ipol);
            materials.push_back(std::move(m));
        }
    }
    ~ManyMaterials()
    {
        // No device: the materials delete their own shaders.
        for (auto& m : materials)
        {
            delete m->shader;
            m->shader = nullptr;
        }
    }
};

void TickMaterials(benchmark::State& state)
{
    ManyMaterials many;
    for (auto _ : state)
        for (auto& m : many.materials)
            m->Tick(0.016f);
    state.counters["ns_per_material"] =
        benchmark::Counter(double(kMaterials), benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}

void TickCurves(benchmark::State& state)
{
    ManyMaterials many;
    float clock = 0.0f;
    for (auto _ : state)
    {
        clock += 0.016f;
        for (CIpol* c : many.curves)
            c->Evaluate(clock);
    }
    state.counters["ns_per_material"] =
        benchmark::Counter(double(kMaterials), benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BindPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BindRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(TickMaterials)->Unit(benchmark::kMicrosecond);
BENCHMARK(TickCurves)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
