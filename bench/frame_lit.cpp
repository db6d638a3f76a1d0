// links: tnh_world
// A lit frame at 640 x 480 on a live window (run under Xvfb): the default content's room
// (data/maps/room.map: a 400-unit floor, a 40-unit box and its lamp) with 200 more boxes
// on the floor and three more static lights, four in all, each linked by the world to the
// meshes it reaches, drawn by RenderWorld (collection, sort, ambient and lit passes),
// beside a raw GL loop drawing the same triangles with the same number of passes (one
// ambient draw per mesh, one additive draw per light and mesh it reaches) through the same
// buffer objects. Materials have no shaders, so both sides use the fixed function, and
// shadows are off. Every frame ends with glFinish, so the time is the GL's work as well as
// ours.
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
#include "gfx/Texture.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "gfx/Viewport.h"
#include "misc/ModelResource.h"
#include "misc/ObjectResource.h"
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
    CRenderDevice device;
    CViewport viewport;
    CCamera camera{"bench"};
    CWorldFrameRenderer renderer;
    RoomHandler handler;
    CWorldRenderable* world = nullptr;
    // Every mesh once, and per light the meshes it reaches.
    std::vector<CMesh*> meshes;
    std::vector<std::vector<CMesh*>> reached;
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
              std::pair{"r_worldshadows", "0"}, std::pair{"r_charactershadows", "0"},
              std::pair{"r_noncharactershadows", "0"}})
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
        for (CNode* n = world->lights.GetHead(); n; n = n->GetNext())
        {
            auto* light = static_cast<CLight*>(n);
            std::vector<CMesh*> list;
            for (int l = 0; l < light->GetLitListCount(); ++l)
                for (int m = 0; m < light->GetLitList(l)->meshes.GetCount(); ++m)
                    list.push_back(light->GetLitList(l)->meshes[m]);
            reached.push_back(list);
        }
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

void BM_FrameRendererLit(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok)
        return state.SkipWithError("no device or no room");
    for (auto _ : state)
    {
        s.device.BeginFrame(0);
        s.device.RenderWorld(s.world);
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
    const CTextureLayer* layer = mesh->GetSubMesh(0)->material.GetTextureLayer(0);
    glBindTexture(GL_TEXTURE_2D, layer && layer->texture ? layer->texture->glName : 0);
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
        return state.SkipWithError("no device or no room");
    s.device.ResetStateCache();
    for (auto _ : state)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        s.device.SetCameraMatrices(&s.camera);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glColor4f(0.3f, 0.3f, 0.3f, 1.0f);
        for (CMesh* mesh : s.meshes)
            DrawRaw(mesh);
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
