// links: tnh_world
// A lit frame at 640 x 480 on a live window (run under Xvfb): the room (a 400-unit floor
// and a 40-unit box) with 200 more boxes on the floor and four static lights, each linked
// to every mesh it reaches, drawn by the frame renderer's ambient and lit passes, beside a
// raw GL loop drawing the same triangles with the same number of passes (one ambient draw
// per mesh, one additive draw per light and mesh it reaches) through the same buffer
// objects. Materials have no shaders, so both sides use the fixed function. Every frame
// ends with glFinish, so the time is the GL's work as well as ours.
#include "common/Camera.h"
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/VarSystem.h"
#include "gfx/GLDispatch.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/Texture.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "gfx/Viewport.h"
#include "world/FrameRenderer.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/Sector.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
GLenum HookTarget(const CTexture* texture)
{
    return texture->target;
}
GLuint HookName(const CTexture* texture)
{
    return texture->glName;
}

constexpr int EXTRA_MESHES = 200;
constexpr int LIGHTS = 4;

struct Scene
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CRenderDevice device;
    CViewport viewport;
    CCamera camera{"bench"};
    CSector sector;
    CWorldFrameRenderer renderer;
    CTexture2d texture;
    std::vector<std::unique_ptr<CStaticMesh>> meshes;
    std::vector<std::unique_ptr<CPointLight>> lights;
    // Per light, the meshes its range reaches.
    std::vector<std::vector<CMesh*>> reached;
    int triangles = 0;
    bool ok = false;

    Scene()
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        varSystem.CreateVar("engine", "game", 0, nullptr);
        for (auto [name, value] :
             {std::pair{"vid_fullscreen", "0"}, std::pair{"vid_res", "640x480"},
              std::pair{"gl_vb_use_vbo", "1"}, std::pair{"gl_ib_use_vbo", "1"},
              std::pair{"r_worldshadows", "0"}, std::pair{"r_charactershadows", "0"},
              std::pair{"r_noncharactershadows", "0"}})
        {
            varSystem.CreateVar(name, value, 0, nullptr);
            varSystem.SetVar(name, value);
        }
        ok = device.Init();
        g_RenderDevice = &device;
        if (!ok)
        {
            std::fprintf(stderr, "the render device did not start (no display?)\n");
            return;
        }
        TextureBindingHooks hooks;
        hooks.target = HookTarget;
        hooks.name = HookName;
        CRenderDevice::SetTextureBindingHooks(hooks);
        const unsigned char texels[16] = {200, 180, 160, 255, 120, 110, 100, 255,
                                          120, 110, 100, 255, 200, 180, 160, 255};
        glGenTextures(1, &texture.glName);
        glBindTexture(GL_TEXTURE_2D, texture.glName);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        texture.target = GL_TEXTURE_2D;

        viewport.UpdatePixelRect(device.GetWidth(), device.GetHeight());
        device.SetViewport(&viewport);
        camera.SetPosition(vector3(0, 350, 350));
        camera.SetDirection(vector3(0, -350, -350));
        camera.aspect = float(device.GetWidth()) / float(device.GetHeight());
        camera.UpdateProjection();
        sector.SetAmbientColor(color4(0.3f, 0.3f, 0.3f, 1.0f));
        device.SetFrameRenderer(&renderer);

        // The floor, the room's box, then a grid of 20 x 10 boxes of 8 units.
        AddBox(vector3(0, -1, 0), vector3(200, 1, 200));
        AddBox(vector3(0, 20, 0), vector3(20, 20, 20));
        for (int i = 0; i < EXTRA_MESHES; ++i)
            AddBox(vector3(-190.0f + 20.0f * float(i % 20), 4.0f, -150.0f + 30.0f * float(i / 20)),
                   vector3(4, 4, 4));
        const vector3 at[LIGHTS] = {
            {-100, 80, -100}, {100, 80, -100}, {-100, 80, 100}, {100, 80, 100}};
        for (const vector3& p : at)
        {
            auto light = std::make_unique<CPointLight>();
            light->SetPosition(p);
            light->SetRange(180.0f, false);
            light->SetDiffuseColor(color4(0.5f, 0.45f, 0.4f, 1), false);
            light->SelectLitList(&sector);
            light->SetLitListSector(&sector);
            std::vector<CMesh*> list;
            const CBBox reach = light->GetWorldBBox();
            for (auto& m : meshes)
            {
                CBBox box;
                m->GetMesh(0)->GetWorldBBox(box);
                if (reach.Classify(box) != BBOX_DISJOINT)
                {
                    light->AddLitMesh(m->GetMesh(0));
                    list.push_back(m->GetMesh(0));
                }
            }
            light->DeselectLitList();
            reached.push_back(list);
            lights.push_back(std::move(light));
        }
    }

    // A closed box of the given centre and half extents: 24 vertices, 12 triangles.
    void AddBox(const vector3& centre, const vector3& half)
    {
        auto object = std::make_unique<CStaticMesh>();
        object->SetPosition(centre);
        CMesh* mesh = object->CreateMesh();
        const uint32_t format =
            StreamBit(VS_POSITION) | StreamBit(VS_NORMAL) | StreamBit(VS_TEXCOORD0);
        CVertexBuffer* vb = device.CreateVertexBuffer(VP_STATIC, format, 24);
        CIndexBuffer* ib = device.CreateIndexBuffer(IK_TRIANGLES, 36);
        if (!mesh || !vb || !ib || !vb->Lock(LOCK_WRITE))
            std::abort();
        std::vector<uint16_t> indices;
        int v = 0;
        for (int axis = 0; axis < 3; ++axis)
            for (int sign = -1; sign <= 1; sign += 2)
            {
                vector3 n(0, 0, 0), u(0, 0, 0), w(0, 0, 0);
                (&n.x)[axis] = float(sign);
                (&u.x)[(axis + 1) % 3] = 1.0f;
                (&w.x)[(axis + 2) % 3] = 1.0f;
                if (sign < 0)
                    std::swap(u, w);
                const vector3 c(n.x * half.x, n.y * half.y, n.z * half.z);
                const vector3 du(u.x * half.x, u.y * half.y, u.z * half.z);
                const vector3 dw(w.x * half.x, w.y * half.y, w.z * half.z);
                const vector3 corners[4] = {c - du - dw, c + du - dw, c + du + dw, c - du + dw};
                const vector2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                for (int k = 0; k < 4; ++k)
                {
                    vb->SetPosition(v + k, corners[k]);
                    vb->SetNormal(v + k, n);
                    vb->SetTexCoord(v + k, 0, uv[k]);
                }
                for (int k : {0, 1, 2, 0, 2, 3})
                    indices.push_back(uint16_t(v + k));
                v += 4;
            }
        vb->Unlock();
        if (!ib->Lock(LOCK_WRITE))
            std::abort();
        ib->SetData(indices.data());
        ib->Unlock();
        mesh->SetBuffers(vb, ib);
        mesh->boundsMin = -half;
        mesh->boundsMax = half;
        CSubMesh* sub = mesh->CreateSubMesh();
        if (!sub || !sub->SetIndices(indices.data(), 36))
            std::abort();
        sub->material.layers[0].texture = &texture;
        triangles += 12;
        meshes.push_back(std::move(object));
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_FrameRendererLit(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok)
        return state.SkipWithError("no device");
    CRenderQueue& queue = s.renderer.GetMainQueue();
    for (auto _ : state)
    {
        s.device.BeginFrame(0);
        s.device.SetCamera(&s.camera);
        s.device.SetCameraMatrices(&s.camera);
        FrameSettings& f = s.device.GetFrameSettings();
        f.queue = &queue;
        f.lightingMode = LIGHTING_LIGHTS;
        f.finalStage = false;
        queue.Reset();
        queue.eyePosition = s.camera.GetEyePoint();
        queue.BeginGroup(&s.sector);
        for (auto& m : s.meshes)
            queue.Collect(m.get(), false);
        for (auto& l : s.lights)
            queue.Collect(l.get(), false);
        queue.SortMeshesByDistance(s.camera.GetEyePoint(), queue.currentGroupIndex);
        s.renderer.RenderAmbientPass(&s.sector);
        s.renderer.RenderLitPass(&s.sector, s.camera.GetFrustum(), false);
        g_GL.Finish();
    }
    state.counters["AmbPolys"] = s.device.GetCounters().Get(FC_AMB_POLYS);
    state.counters["LitPolys"] = s.device.GetCounters().Get(FC_LIT_POLYS);
}

// The same draws straight to GL: per mesh its matrix, texture, arrays and elements.
void DrawRaw(CMesh* mesh)
{
    matrix4 world, t;
    mesh->GetWorldMatrix(world);
    world.GetTranspose(t);
    glPushMatrix();
    glMultMatrixf(t.Data());
    CVertexBubble* bubble = mesh->activeVertexBuffer->GetBubble();
    CVertexPool* pool = bubble->pool;
    const int stride = pool->GetByteStride();
    const char* base = reinterpret_cast<const char*>(size_t(bubble->first) * stride);
    g_GL.BindBufferARB(GL_ARRAY_BUFFER_ARB, pool->GetBufferObject());
    glVertexPointer(3, GL_FLOAT, stride, base + 4 * pool->GetOffset(VS_POSITION));
    glEnableClientState(GL_VERTEX_ARRAY);
    g_GL.ClientActiveTextureARB(GL_TEXTURE0_ARB);
    glTexCoordPointer(2, GL_FLOAT, stride, base + 4 * pool->GetOffset(VS_TEXCOORD0));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    CIndexBuffer* ib = mesh->GetSubMesh(0)->activeIndexBuffer;
    g_GL.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, ib->GetBufferObject());
    glDrawElements(GL_TRIANGLES, ib->GetIndexCount(), GL_UNSIGNED_SHORT, nullptr);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
}

void BM_RawGLLit(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok)
        return state.SkipWithError("no device");
    s.device.ResetStateCache();
    for (auto _ : state)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        s.device.SetCameraMatrices(&s.camera);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, s.texture.glName);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glColor4f(0.3f, 0.3f, 0.3f, 1.0f);
        for (auto& m : s.meshes)
            DrawRaw(m->GetMesh(0));
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glColor4f(1, 1, 1, 1);
        for (const auto& list : s.reached)
            for (CMesh* mesh : list)
                DrawRaw(mesh);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glFinish();
    }
    s.device.ResetStateCache();
    int draws = int(s.meshes.size());
    for (const auto& list : s.reached)
        draws += int(list.size());
    state.counters["draws"] = draws;
}
} // namespace

BENCHMARK(BM_FrameRendererLit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGLLit)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
