// links: tnh_world tnh_bindings
// The shadow passes at 640 x 480 on a live window (run under Xvfb): the default content's
// room (data/maps/room.map) with 200 more boxes on its floor and three more lights, four
// shadow-casting lights in all, each box casting a stencil volume. The ambient pass lays
// the depth once; each iteration then clears the stencil and draws every light's shadow
// volumes (RenderLightShadows: caster tests, the static volumes extruded by the
// "shadowvolume" vertex program, the counting passes of the project's "ShadowVolume"
// shader script), and ends with glFinish.
// Beside it a raw GL loop fills the same number of stencil fragments with full-window
// quads. Both report fragments per second; the target is at least half the raw rate.
// The shader scripts run through the start-up script of the staged run tree, as worldshot
// runs them.
#include "RoomBenchScene.h"

#include "bindings/Packages.h"
#include "common/Camera.h"
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/EngineTimer.h"
#include "common/FileManager.h"
#include "common/ResourceFactory.h"
#include "common/ResourceManager.h"
#include "common/VarSystem.h"
#include "gfx/GLDispatch.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/RenderPass.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "gfx/Viewport.h"
#include "misc/ModelResource.h"
#include "misc/ObjectResource.h"
#include "script/ScriptSubsystem.h"
#include "world/FrameRenderer.h"
#include "world/Light.h"
#include "world/MapHandler.h"
#include "world/MeshObject.h"
#include "world/Sector.h"
#include "world/WorldRenderable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace
{
using Scene = roombench::RoomScene;

Scene& TheScene()
{
    static Scene scene(true);
    return scene;
}

// The depth of the room once, as the ambient pass leaves it for the lit pass.
void LayDepth(Scene& s)
{
    s.device.BeginFrame(0);
    s.device.RenderWorld(s.world);
    g_GL.Finish();
}

void AllShadows(Scene& s)
{
    CWorldFrameRenderer& r = s.renderer;
    for (CLight* light : s.shadowLights)
    {
        s.device.SetStencilMask(0xFFFFFFFFu);
        glClear(GL_STENCIL_BUFFER_BIT);
        CSector* sector = light->GetLitListCount() > 0 ? light->GetLitList(0)->sector : nullptr;
        r.RenderLightShadows(light, sector, s.camera.GetFrustum(), CBBox(), false);
    }
}

// Every fragment the volumes rasterise in one frame, whatever the depth test says.
long long CountFragments(Scene& s)
{
    std::vector<CRenderPass*> passes;
    for (const char* name : {"ShadowVolume"})
        if (CShaderTechnique* t = s.volumeShader->FindTechnique(name))
            for (int p = 0; p < t->GetNumPasses(); ++p)
                if (CRenderPass* pass = t->GetPass(p))
                    passes.push_back(pass);
    for (CRenderPass* pass : passes)
        pass->depthFunction = GL_ALWAYS;
    GLuint query = 0;
    g_GL.GenQueriesARB(1, &query);
    g_GL.BeginQueryARB(GL_SAMPLES_PASSED_ARB, query);
    AllShadows(s);
    g_GL.EndQueryARB(GL_SAMPLES_PASSED_ARB);
    GLuint samples = 0;
    g_GL.GetQueryObjectuivARB(query, GL_QUERY_RESULT_ARB, &samples);
    g_GL.DeleteQueriesARB(1, &query);
    for (CRenderPass* pass : passes)
        pass->depthFunction = GL_LESS;
    return samples;
}

long long Fragments(Scene& s)
{
    static long long n = -1;
    if (n < 0)
    {
        LayDepth(s);
        n = CountFragments(s);
    }
    return n;
}

void BM_ShadowPasses(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok)
        return state.SkipWithError("no device or no room");
    const long long fragments = Fragments(s);
    LayDepth(s);
    const int before = s.device.GetCounters().Get(FC_SHADOW_POLYS);
    for (auto _ : state)
    {
        AllShadows(s);
        g_GL.Finish();
    }
    const int drawn = s.device.GetCounters().Get(FC_SHADOW_POLYS) - before;
    state.SetItemsProcessed(int64_t(state.iterations()) * fragments);
    state.counters["fragments"] = double(fragments);
    state.counters["ShadowPolysPerFrame"] = double(drawn) / double(state.iterations());
}

// The same number of stencil fragments as full-window quads, incrementing the stencil.
void BM_RawGLStencilFill(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok)
        return state.SkipWithError("no device or no room");
    const long long fragments = Fragments(s);
    const long long window = (long long)s.device.GetWidth() * s.device.GetHeight();
    const long long quads = fragments / window;
    const float rest = float(fragments - quads * window) / float(window);
    s.device.ResetStateCache();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glStencilMask(0xFFFFFFFFu);
    glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    for (auto _ : state)
    {
        glClear(GL_STENCIL_BUFFER_BIT);
        glBegin(GL_QUADS);
        for (long long q = 0; q < quads; ++q)
        {
            glVertex2f(-1, -1);
            glVertex2f(1, -1);
            glVertex2f(1, 1);
            glVertex2f(-1, 1);
        }
        const float top = -1.0f + 2.0f * rest;
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(1, top);
        glVertex2f(-1, top);
        glEnd();
        glFinish();
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    s.device.ResetStateCache();
    state.SetItemsProcessed(int64_t(state.iterations()) * fragments);
    state.counters["fragments"] = double(fragments);
}
} // namespace

BENCHMARK(BM_ShadowPasses)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawGLStencilFill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
