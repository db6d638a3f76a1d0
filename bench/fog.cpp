// links: tnh_bindings tnh_test_support
// The layered fog over 2,000 queued meshes on a real window (run it under a virtual X
// server), its material made from the project's "LayeredFog" shader script:
//   LayeredFog: CLayeredFog::Render over a scene view listing the meshes (each a quad of
//               its own vertex and index buffer below the fog's high range).
//   RawGL:      the same buffers drawn once each through the same technique's program,
//               bound once, each mesh's matrices loaded as the fog loads them.
// The figure to compare is the pair's times; the target is within 1.3 times.
#include "CoreSystems.h"
#include "TempDir.h"

#include "bindings/Packages.h"
#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/ResourceManager.h"
#include "gfx/GPUProgramFactory.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/Shader.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "script/ScriptSubsystem.h"
#include "world/FXDraw.h"
#include "world/FXSceneView.h"
#include "world/SceneFog.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int kMeshes = 2000;

// Reads a project file whole, in binary so that no line end is changed. A file that cannot be
// opened yields an empty string rather than an error.
std::string ReadSource(const std::string& relative)
{
    std::ifstream in(std::string(TNH_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Stands in for the scene's render queue: every mesh belongs to one current group that starts at
// 0, and the eye is fixed. It owns the meshes and hands out bare pointers, so the list must not
// shrink while a frame is being drawn.
class ListView : public CFXSceneView
{
public:
    bool GetEyePoint(vector3& eye) const override
    {
        eye = vector3(0, 5, 0);
        return true;
    }
    void SetEyePositionFromModelView() override {}
    int GetQueuedMeshCount() const override { return int(meshes.size()); }
    FXQueuedMesh GetQueuedMesh(int i) const override { return {meshes[size_t(i)].get(), nullptr}; }
    void GetCurrentGroupRange(int& first, int& count) const override
    {
        first = 0;
        count = int(meshes.size());
    }
    bool OcclusionCullsSkyAndFog() const override { return false; }
    std::vector<std::unique_ptr<CMesh>> meshes;
};

// Builds a small engine in a temporary folder: files, variables, device, scripts, then meshes and
// fog. The order matters, since each stage uses the globals set by those before it. Any failure
// returns early with ok still false.
struct Rig
{
    CoreSystems core;
    TempDir dir;
    CFileManager files;
    CEngineTimer timer;
    CRenderDevice device;
    CResourceManager manager;
    CScriptSubsystem script;
    ListView view;
    std::unique_ptr<CLayeredFog> fog;
    bool ok = false;

    Rig()
    {
        // The folders come first, because the file manager is started on a path inside bin and the
        // shader files are written into the others below.
        for (const char* d : {"bin", "system", "shaders", "gfxprogs"})
            dir.MakeDir(d);
        g_FileManager = &files;
        if (!files.Init(dir.EngineJoin("bin\\tnh").c_str()))
            return;
        g_EngineTimer = &timer;
        // These variables are created ahead of device.Init so that they exist when the window is
        // opened.
        core.varSystem.CreateVar("engine", "editor", 0, nullptr);
        core.varSystem.CreateVar("firstrun", "1", 0, nullptr);
        core.varSystem.CreateVar("vid_fullscreen", "0", 0, nullptr);
        core.varSystem.CreateVar("vid_res", "640x480", 0, nullptr);
        if (!device.Init())
            return;
        g_RenderDevice = &device;
        g_ResourceManager = &manager;
        RegisterProgramResources(&manager);
        // The shader script, its vertex program and the start-up script are copied in before the
        // script runs, so it can find them under the temporary folder.
        dir.WriteFile("shaders/LayeredFog.sha", ReadSource("data/shaders/LayeredFog.sha"));
        dir.WriteFile("gfxprogs/layeredfog.vpr", ReadSource("data/gfxprogs/layeredfog.vpr"));
        dir.WriteFile("system/tnh.glm", ReadSource("data/system/tnh.glm"));
        g_ScriptSubsystem = &script;
        // Only the core and gfx packages get an opener; the other slots stay null. The table is
        // installed before the virtual machine is started.
        ScriptPackageOpen openers[SCRIPT_PACKAGE_COUNT] = {};
        openers[SCRIPT_PACKAGE_CORE] = OpenCorePackage;
        openers[SCRIPT_PACKAGE_GFX] = OpenGFXPackage;
        CScriptSubsystem::SetPackageOpeners(openers);
        CScriptSubsystem::debugAttachWaitMs = 0;
        script.Init();
        if (!script.InitVM("editor") || !script.ExecScript(files.sysdir->value, "tnh.glm"))
            return;
        // Lays the quads out 50 to a row in 40 rows. Mesh 0 is at (-5, -2) and mesh 1999 at (4.8,
        // 1.9). The integer division i / 50 picks the row.
        for (int i = 0; i < kMeshes; ++i)
            if (!AddMesh(float(i % 50) * 0.2f - 5.0f, float(i / 50) * 0.1f - 2.0f))
                return;
        SetFXSceneView(&view);
        // The fog is made last, as its material needs the device, the resource manager and the
        // scripts to be running.
        fog = std::make_unique<CLayeredFog>();
        ok = fog->LoadMaterial();
    }
    // Also runs when the constructor returned early, so it has to cope with a half-built rig. The
    // fog and the meshes go while the device and the managers still exist, and the global pointers
    // are cleared last.
    ~Rig()
    {
        SetFXSceneView(nullptr);
        fog.reset();
        view.meshes.clear();
        script.Shutdown();
        g_ScriptSubsystem = nullptr;
        ScriptPackageOpen none[SCRIPT_PACKAGE_COUNT] = {};
        CScriptSubsystem::SetPackageOpeners(none);
        manager.DeleteAll();
        UnregisterProgramResources(&manager);
        // The constructor may have returned before device.Init was reached, so the shutdown is
        // conditional.
        if (device.GetVar(RV_GL_MAXFSAA))
            device.Shutdown();
        g_RenderDevice = nullptr;
        g_ResourceManager = nullptr;
        g_EngineTimer = nullptr;
        g_FileManager = nullptr;
    }

    // A small quad at (x, y) facing the eye, below the fog's high range.
    bool AddMesh(float x, float y)
    {
        auto mesh = std::make_unique<CMesh>();
        CVertexBuffer* vb = device.CreateVertexBuffer(0, StreamBit(VS_POSITION), 4);
        CIndexBuffer* ib = device.CreateIndexBuffer(IK_TRIANGLES, 6);
        if (!vb || !ib || !vb->Lock(LOCK_WRITE))
            return false;
        // A side of 0.08 is less than the steps of 0.2 and 0.1 between quads, so neighbours do not
        // overlap.
        const float s = 0.08f;
        vb->SetPosition(0, vector3(x, y, -10));
        vb->SetPosition(1, vector3(x + s, y, -10));
        vb->SetPosition(2, vector3(x, y + s, -10));
        vb->SetPosition(3, vector3(x + s, y + s, -10));
        vb->Unlock();
        // Two triangles share the edge between vertices 1 and 2, and both wind counter-clockwise
        // as seen from the origin.
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        if (!ib->Lock(LOCK_WRITE))
            return false;
        ib->SetData(indices);
        ib->Unlock();
        mesh->SetBuffers(vb, ib);
        // The bounds are filled in by hand to match the four corners; they are flat in z because
        // the quad is.
        mesh->boundsMin = vector3(x, y, -10);
        mesh->boundsMax = vector3(x + s, y + s, -10);
        // The list takes ownership here, and the local pointer is null afterwards, so this has to
        // come last.
        view.meshes.push_back(std::move(mesh));
        return true;
    }

    // Gives both benchmarks the same starting state, matrices and cleared buffers. The frustum
    // reaches 10 units to each side at z = -10, so all the quads are in view. It leaves the
    // modelview matrix selected, which RawGL relies on for its first glPushMatrix.
    void Frame()
    {
        device.SetDefaultRenderState();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-1, 1, -1, 1, 1, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

// One rig serves both benchmarks, so they draw the very same buffers through the same shader.
Rig& TheRig()
{
    static Rig rig;
    return rig;
}

void LayeredFog(benchmark::State& state)
{
    Rig& rig = TheRig();
    if (!rig.ok)
    {
        state.SkipWithError("no window, shader or meshes");
        return;
    }
    int polygons = 0;
    for (auto _ : state)
    {
        rig.Frame();
        rig.fog->Render();
        polygons = rig.fog->drawnPolygons;
        // Waits for GL to finish, so the time covers the drawing and not just the queueing of
        // commands.
        glFinish();
    }
    state.counters["polygons"] = polygons;
}

// Sets up the fog's technique once per frame and then draws each mesh with the least work per
// draw: a matrix, a colour and one pool draw.
void RawGL(benchmark::State& state)
{
    Rig& rig = TheRig();
    if (!rig.ok)
    {
        state.SkipWithError("no window, shader or meshes");
        return;
    }
    CShader* shader = rig.fog->material.GetShader();
    int polygons = 0;
    for (auto _ : state)
    {
        rig.Frame();
        // The constants are refreshed every frame, so that this cost is on both sides of the
        // comparison.
        rig.fog->UpdateShaderConstants();
        shader->SetActiveTechnique("fog");
        shader->Begin();
        shader->PreparePass(0);
        shader->BindPass(0);
        // Taken once after the pass is bound and reused for all the meshes, which share the one
        // technique and pass.
        const StreamBinding binding = fxdraw::PassBinding(shader, 0);
        polygons = 0;
        for (const auto& mesh : rig.view.meshes)
        {
            float m[16];
            // The same matrix serves twice: multiplied onto the modelview matrix to place the
            // mesh, and loaded as the texture matrix.
            fxdraw::MeshMatrix({mesh.get(), nullptr}, m);
            glPushMatrix();
            glMultMatrixf(m);
            glMatrixMode(GL_TEXTURE);
            glLoadMatrixf(m);
            // The modelview stack must be selected again before glPopMatrix below, which would
            // otherwise pop the texture stack.
            glMatrixMode(GL_MODELVIEW);
            glColor4f(1, 1, 1, mesh->transparency);
            CVertexBubble* bubble = mesh->activeVertexBuffer->GetBubble();
            bubble->pool->Draw(bubble, mesh->activeIndexBuffer, &binding, 0, -1);
            polygons += mesh->activeIndexBuffer->GetPrimitiveCount();
            glPopMatrix();
        }
        // Each mesh overwrote the texture matrix without a push, so it is put back to identity
        // once after the loop.
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        shader->UnbindPass(0);
        shader->End();
        glFinish();
    }
    // Reported by both benchmarks, so that equal work can be checked before the times are
    // compared.
    state.counters["polygons"] = polygons;
}
} // namespace

BENCHMARK(LayeredFog)->Unit(benchmark::kMillisecond);
BENCHMARK(RawGL)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
