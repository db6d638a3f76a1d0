// links: tnh_world tnh_bindings
// A lit frame at 640 x 480 on a live window (run under Xvfb): the default content's room
// (data/maps/room.map: a 400-unit floor, a 40-unit box and its lamp) with 200 more boxes
// on the floor and three more static lights, four in all, each linked by the world to the
// meshes it reaches, drawn by RenderWorld (collection, sort, ambient and lit passes),
// beside a raw GL loop drawing the same triangles with the same number of passes (one
// ambient draw per mesh, one additive draw per light and mesh it reaches) through the same
// buffer objects. Materials have no shaders, so both sides use the fixed function, and
// shadows are off. Every frame ends with glFinish, so the time is the GL's work as well as
// ours.
#include "RoomBenchScene.h"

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

namespace
{
using Scene = roombench::RoomScene;

Scene& TheScene()
{
    static Scene scene(false);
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
