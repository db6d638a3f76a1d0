// links: tnh_gfx
// Geometry draws on a live window (run under Xvfb): a 100,000-triangle vertex block drawn
// through CVertexPool::Draw beside a raw glDrawElements on the same buffer objects, and
// SetLight plus Render of a 20,000-triangle closed CPU shadow volume beside a raw upload
// and draw of the same vertices. Every iteration ends with glFinish, so the time is the
// GL's work as well as ours. Extension entry points are called through the resolved table
// on both sides.
#include "WindowDevice.h"

#include "gfx/GLDispatch.h"
#include "gfx/IndexBuffer.h"
#include "gfx/RenderDevice.h"
#include "gfx/ShadowVolume.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
struct Light : CShadowLight
{
    float GetRadius() const override { return 20.0f; }
};

// One device over the common systems for the whole run.
benchwindow::WindowDevice& TheDevice()
{
    static benchwindow::WindowDevice device({{"gl_vb_use_vbo", "1"}, {"gl_ib_use_vbo", "1"}});
    return device;
}

// A grid of small triangles over the window, 100,000 of them.
struct Grid
{
    static constexpr int COLUMNS = 256, ROWS = 200, TRIANGLES = 100000;
    CVertexBuffer* vb = nullptr;
    CIndexBuffer* ib = nullptr;

    Grid()
    {
        CRenderDevice& device = TheDevice().device;
        vb = device.CreateVertexBuffer(VP_STATIC, VF_POSITION, COLUMNS * ROWS);
        ib = device.CreateIndexBuffer(IK_TRIANGLES, 3 * TRIANGLES);
        if (!vb || !ib || !vb->Lock(LOCK_WRITE))
            std::abort();
        for (int r = 0; r < ROWS; ++r)
            for (int c = 0; c < COLUMNS; ++c)
                vb->SetPosition(r * COLUMNS + c, vector3(-1.0f + 2.0f * c / (COLUMNS - 1),
                                                         -1.0f + 2.0f * r / (ROWS - 1), 0.0f));
        vb->Unlock();
        std::vector<uint16_t> indices;
        for (int r = 0; r + 1 < ROWS && int(indices.size()) < 3 * TRIANGLES; ++r)
            for (int c = 0; c + 1 < COLUMNS && int(indices.size()) < 3 * TRIANGLES; ++c)
            {
                uint16_t a = uint16_t(r * COLUMNS + c), b = uint16_t(a + 1),
                         d = uint16_t(a + COLUMNS), e = uint16_t(d + 1);
                indices.insert(indices.end(), {a, b, e, a, e, d});
            }
        indices.resize(3 * TRIANGLES);
        if (!ib->Lock(LOCK_WRITE))
            std::abort();
        ib->SetData(indices.data());
        ib->Unlock();
    }
};

Grid& TheGrid()
{
    static Grid grid;
    return grid;
}

void BM_PoolDraw(benchmark::State& state)
{
    if (!TheDevice().ok)
        return state.SkipWithError("no device");
    Grid& grid = TheGrid();
    CVertexBubble* bubble = grid.vb->GetBubble();
    for (auto _ : state)
    {
        bubble->pool->Draw(bubble, grid.ib, nullptr, 0, -1);
        g_GL.Finish();
    }
    state.counters["triangles"] = Grid::TRIANGLES;
}

void BM_RawDrawElements(benchmark::State& state)
{
    if (!TheDevice().ok)
        return state.SkipWithError("no device");
    Grid& grid = TheGrid();
    CVertexBubble* bubble = grid.vb->GetBubble();
    GLuint vertices = bubble->pool->GetBufferObject(), indices = grid.ib->GetBufferObject();
    size_t offset = size_t(bubble->first) * 12;
    for (auto _ : state)
    {
        g_GL.BindBufferARB(GL_ARRAY_BUFFER_ARB, vertices);
        glVertexPointer(3, GL_FLOAT, 12, reinterpret_cast<const void*>(offset));
        glEnableClientState(GL_VERTEX_ARRAY);
        g_GL.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indices);
        glDrawElements(GL_TRIANGLES, 3 * Grid::TRIANGLES, GL_UNSIGNED_SHORT, nullptr);
        glDisableClientState(GL_VERTEX_ARRAY);
        glFinish();
    }
    state.counters["triangles"] = Grid::TRIANGLES;
}

// A closed torus of 100 x 100 quads: 20,000 triangles over 10,000 shared vertices.
struct Volume
{
    static constexpr int RINGS = 100, SIDES = 100;
    CVertexBuffer* vb = nullptr;
    CIndexBuffer* ib = nullptr;
    CShadowVolumeCPU volume;
    Light light;
    std::vector<float> drawn; // what one Render writes: side walls, then caps

    Volume()
    {
        CRenderDevice& device = TheDevice().device;
        vb = device.CreateVertexBuffer(VP_STATIC, VF_POSITION_NORMAL, RINGS * SIDES);
        ib = device.CreateIndexBuffer(IK_TRIANGLES, 6 * RINGS * SIDES);
        if (!vb || !ib || !vb->Lock(LOCK_WRITE))
            std::abort();
        for (int i = 0; i < RINGS; ++i)
            for (int j = 0; j < SIDES; ++j)
            {
                float u = 6.2831853f * i / RINGS, v = 6.2831853f * j / SIDES;
                float r = 0.6f + 0.25f * std::cos(v);
                vb->SetPosition(i * SIDES + j,
                                vector3(r * std::cos(u), r * std::sin(u), 0.25f * std::sin(v)));
            }
        vb->Unlock();
        if (!ib->Lock(LOCK_WRITE))
            std::abort();
        uint16_t* out = ib->GetData();
        auto at = [](int i, int j) { return uint16_t((i % RINGS) * SIDES + j % SIDES); };
        for (int i = 0; i < RINGS; ++i)
            for (int j = 0; j < SIDES; ++j)
                for (uint16_t index : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j),
                                       at(i + 1, j + 1), at(i, j + 1)})
                    *out++ = index;
        ib->Unlock();
        if (!volume.Build(vb, ib, nullptr))
            std::abort();
        device.SetEngineConstant(EC_LIGHT_POS_OBJ_SPACE, vector4(0.3f, 0.2f, 2.0f, 1.0f));
        volume.SetLight(&light);
        volume.Render(nullptr);
        for (CVertexBuffer* b : {volume.GetSilhouetteVertexBuffer(), volume.GetCapVertexBuffer()})
        {
            int count = b == volume.GetCapVertexBuffer() ? b->GetVertexCount()
                                                         : 4 * volume.GetSilhouetteCount();
            if (!b->Lock(LOCK_READ))
                std::abort();
            drawn.insert(drawn.end(), b->GetData(), b->GetData() + 3 * count);
            b->Unlock();
        }
    }
};

Volume& TheVolume()
{
    static Volume volume;
    return volume;
}

void BM_VolumeSetLightRender(benchmark::State& state)
{
    if (!TheDevice().ok)
        return state.SkipWithError("no device");
    Volume& v = TheVolume();
    for (auto _ : state)
    {
        v.volume.SetLight(&v.light);
        benchmark::DoNotOptimize(v.volume.Render(nullptr));
        g_GL.Finish();
    }
    state.counters["silhouette"] = v.volume.GetSilhouetteCount();
    state.counters["bytes_per_triangle"] =
        double(v.volume.GetMemorySize()) / (2 * Volume::RINGS * Volume::SIDES);
}

// The same vertices written into a stream buffer object and drawn as they stand.
void BM_RawUploadAndDraw(benchmark::State& state)
{
    if (!TheDevice().ok)
        return state.SkipWithError("no device");
    Volume& v = TheVolume();
    GLuint buffer = 0;
    g_GL.GenBuffersARB(1, &buffer);
    g_GL.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    GLsizei vertices = GLsizei(v.drawn.size() / 3);
    for (auto _ : state)
    {
        g_GL.BindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
        g_GL.BufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(v.drawn.size() * 4), v.drawn.data(),
                           GL_STREAM_DRAW_ARB);
        glVertexPointer(3, GL_FLOAT, 12, nullptr);
        glEnableClientState(GL_VERTEX_ARRAY);
        GLsizei walls = 4 * v.volume.GetSilhouetteCount();
        glDrawArrays(GL_QUADS, 0, walls);
        glDrawArrays(GL_TRIANGLES, walls, vertices - walls);
        glDisableClientState(GL_VERTEX_ARRAY);
        glFinish();
    }
    g_GL.DeleteBuffersARB(1, &buffer);
    state.counters["vertices"] = vertices;
}
} // namespace

BENCHMARK(BM_PoolDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawDrawElements)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VolumeSetLightRender)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawUploadAndDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
