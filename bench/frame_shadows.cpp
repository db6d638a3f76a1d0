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

#ifndef TNH_BENCH_DATA_DIR
#define TNH_BENCH_DATA_DIR "data"
#endif

namespace
{
constexpr int EXTRA_MESHES = 200;

class RoomHandler : public CMapHandler
{
public:
    CWorld* CreateWorld() override { return new (std::nothrow) CWorldRenderable; }
};

struct Scene
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CEngineTimer timer;
    CFileManager files;
    CResourceManager resources;
    CScriptSubsystem script;
    CRenderDevice device;
    CViewport viewport;
    CCamera camera{"bench"};
    CWorldFrameRenderer renderer;
    RoomHandler handler;
    CWorldRenderable* world = nullptr;
    // Every mesh once, and per light the meshes it reaches.
    std::vector<CMesh*> meshes;
    std::vector<std::vector<CMesh*>> reached;
    std::vector<CLight*> shadowLights;
    CShader* volumeShader = nullptr;
    bool ok = false;

    Scene()
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        g_EngineTimer = &timer;
        g_FileManager = &files;
        g_ResourceManager = &resources;
        std::string program = std::string(TNH_BENCH_DATA_DIR) + "/bin/tnh";
        for (char& c : program)
            if (c == '/')
                c = '\\';
        if (!files.Init(program.c_str()))
            return;
        varSystem.CreateVar("engine", "game", 0, nullptr);
        for (auto [name, value] :
             {std::pair{"vid_fullscreen", "0"}, std::pair{"vid_res", "640x480"},
              std::pair{"gl_vb_use_vbo", "1"}, std::pair{"gl_ib_use_vbo", "1"},
              std::pair{"r_worldshadows", "1"}, std::pair{"r_charactershadows", "1"},
              std::pair{"r_noncharactershadows", "1"}, std::pair{"r_lighting", "0"}})
        {
            varSystem.CreateVar(name, value, 0, nullptr);
            varSystem.SetVar(name, value);
        }
        resources.Init();
        InstallModelResourceFactories(&resources);
        InstallObjectResourceFactory(&resources);
        g_RenderDevice = &device;
        if (!device.Init())
        {
            std::fprintf(stderr, "the render device did not start (no display?)\n");
            return;
        }
        InstallFrameRenderer(&device, &renderer);
        // The project's shader scripts and the device's post-initialisation.
        ScriptPackageOpen openers[SCRIPT_PACKAGE_COUNT] = {};
        openers[SCRIPT_PACKAGE_CORE] = OpenCorePackage;
        openers[SCRIPT_PACKAGE_GFX] = OpenGFXPackage;
        CScriptSubsystem::SetPackageOpeners(openers);
        CScriptSubsystem::debugAttachWaitMs = 0;
        g_ScriptSubsystem = &script;
        if (!script.Init() || !script.InitVM("game") ||
            !script.ExecScript(files.sysdir->value, "tnh.glm") || !device.PostInit() ||
            !device.GetShadowVolumeShader())
        {
            std::fprintf(stderr, "the shader scripts did not run\n");
            return;
        }
        handler.Init();
        if (!handler.LoadMap(nullptr, "room", false))
        {
            std::fprintf(stderr, "the room did not load from %s\n", TNH_BENCH_DATA_DIR);
            return;
        }
        world = static_cast<CWorldRenderable*>(handler.GetWorld());
        viewport.UpdatePixelRect(device.GetWidth(), device.GetHeight());
        device.SetViewport(&viewport);
        camera.SetPosition(vector3(0, 350, 350));
        camera.SetDirection(vector3(0, -350, -350));
        camera.aspect = float(device.GetWidth()) / float(device.GetHeight());
        camera.UpdateProjection();
        world->activeCamera = &camera;

        // 200 boxes of 8 units in a grid of 20 x 10, with the box's material.
        CStaticMesh* box = world->FindStaticMesh("box");
        if (!box || box->GetMeshCount() != 1)
            return;
        for (int i = 0; i < EXTRA_MESHES; ++i)
            if (!AddBox(box, i))
                return;
        const vector3 at[3] = {{150, 90, -120}, {-150, 90, 120}, {150, 90, 120}};
        for (int i = 0; i < 3; ++i)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "lamp%d", i);
            CLight* light = world->CreateLight(name, LIGHT_POINT, true);
            if (!light)
                return;
            light->SetPosition(at[i]);
            light->SetRange(220.0f, false);
            light->SetDiffuseColor(color4(0.5f, 0.45f, 0.4f, 1), false);
            world->LinkRenderableObject(light);
        }
        for (CNode* n = world->staticMeshes.GetHead(); n; n = n->GetNext())
            meshes.push_back(static_cast<CStaticMesh*>(n)->GetMesh(0));
        // Every box casts a static stencil volume; the floor only receives.
        for (CMesh* mesh : meshes)
        {
            CBBox b;
            mesh->GetWorldBBox(b);
            if (b.max.y - b.min.y < 1.0f)
                continue;
            mesh->shadowMode = SHADOW_NONE;
            mesh->SetShadowMode(SHADOW_VOLUME);
        }
        for (CNode* n = world->lights.GetHead(); n; n = n->GetNext())
        {
            auto* light = static_cast<CLight*>(n);
            std::vector<CMesh*> list;
            for (int l = 0; l < light->GetLitListCount(); ++l)
                for (int m = 0; m < light->GetLitList(l)->meshes.GetCount(); ++m)
                    list.push_back(light->GetLitList(l)->meshes[m]);
            reached.push_back(list);
            light->castShadows = 1;
            light->precacheShadowMap = 0;
            shadowLights.push_back(light);
        }
        volumeShader = device.GetShadowVolumeShader();
        ok = true;
    }

    // A copy of the room's box at a place of the grid, a fifth of its size.
    bool AddBox(CStaticMesh* model, int i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "crate%d", i);
        CStaticMesh* object = world->CreateStaticMesh(name, true);
        if (!object)
            return false;
        CMesh* from = model->GetMesh(0);
        CMesh* mesh = object->CreateMesh();
        CVertexBuffer* src = from->activeVertexBuffer;
        CVertexBuffer* vb =
            device.CreateVertexBuffer(VP_STATIC, src->GetFormat(), src->GetVertexCount());
        CIndexBuffer* ib =
            device.CreateIndexBuffer(IK_TRIANGLES, from->activeIndexBuffer->GetIndexCount());
        if (!mesh || !vb || !ib || !src->Lock(LOCK_READ))
            return false;
        std::vector<vector3> positions, normals;
        std::vector<vector2> uv;
        for (int v = 0; v < src->GetVertexCount(); ++v)
        {
            positions.push_back((src->GetPosition(v) - vector3(0, 20, 0)) * 0.2f);
            normals.push_back(src->GetNormal(v));
            uv.push_back(src->GetTexCoord(v, 0));
        }
        src->Unlock();
        if (!vb->Lock(LOCK_WRITE))
            return false;
        for (int v = 0; v < vb->GetVertexCount(); ++v)
        {
            vb->SetPosition(v, positions[size_t(v)]);
            vb->SetNormal(v, normals[size_t(v)]);
            vb->SetTexCoord(v, 0, uv[size_t(v)]);
        }
        vb->Unlock();
        std::vector<uint16_t> indices(size_t(ib->GetIndexCount()));
        if (!from->activeIndexBuffer->Lock(LOCK_READ))
            return false;
        for (size_t k = 0; k < indices.size(); ++k)
            indices[k] = from->activeIndexBuffer->GetIndex(int(k));
        from->activeIndexBuffer->Unlock();
        if (!ib->Lock(LOCK_WRITE))
            return false;
        ib->SetData(indices.data());
        ib->Unlock();
        mesh->SetBuffers(vb, ib);
        mesh->boundsMin = vector3(-4, -4, -4);
        mesh->boundsMax = vector3(4, 4, 4);
        object->boundsMin = mesh->boundsMin;
        object->boundsMax = mesh->boundsMax;
        CSubMesh* sub = mesh->CreateSubMesh();
        if (!sub || !sub->SetIndices(indices.data(), int(indices.size())) ||
            !from->GetSubMesh(0)->material.CopyTo(&sub->material))
            return false;
        sub->material.LoadTextures();
        object->SetPosition(
            vector3(-190.0f + 20.0f * float(i % 20), 4.0f, -150.0f + 30.0f * float(i / 20)));
        object->SetSectorName("GlobalWorldSector");
        return world->LinkRenderableObject(object);
    }
};

Scene& TheScene()
{
    static Scene scene;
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
