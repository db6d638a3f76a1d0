// links: tnh_gfx
// Mesh records on a live window (run under Xvfb): loading a 50,000-vertex mesh record
// (position, normal and texture set 0; one sub-mesh over all its ~300,000 indices)
// through CMesh::Load beside a raw glBufferData of the same vertex and index bytes into
// buffer objects, each iteration ending with glFinish and giving everything back; and
// packing 10,000 light-map cells of mixed sizes into 1024 x 1024.
#include "WindowDevice.h"

#include "common/StoreBuffer.h"
#include "gfx/GLDispatch.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/TexturePacker.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
benchwindow::WindowDevice& TheDevice()
{
    static benchwindow::WindowDevice device({{"gl_vb_use_vbo", "1"}, {"gl_ib_use_vbo", "1"}});
    return device;
}

// A 250 x 200 grid: 50,000 vertices, 99,102 triangles.
struct Record
{
    static constexpr int COLUMNS = 250, ROWS = 200, VERTICES = COLUMNS * ROWS;
    static constexpr uint32_t FORMAT = VF_POSITION_NORMAL | StreamBit(VS_TEXCOORD0);
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    CStoreBuffer bytes;

    Record()
    {
        for (int y = 0; y < ROWS; ++y)
            for (int x = 0; x < COLUMNS; ++x)
                vertices.insert(vertices.end(), {float(x), float(y), 0, 0, 0, 1, x / float(COLUMNS),
                                                 y / float(ROWS)});
        for (int y = 0; y + 1 < ROWS; ++y)
            for (int x = 0; x + 1 < COLUMNS; ++x)
            {
                const uint16_t a = uint16_t(y * COLUMNS + x), b = uint16_t(a + COLUMNS);
                indices.insert(indices.end(),
                               {a, uint16_t(a + 1), uint16_t(b + 1), a, uint16_t(b + 1), b});
            }
        CRenderDevice& device = TheDevice().device;
        CMesh mesh;
        CVertexBuffer* vb = device.CreateVertexBuffer(VP_STATIC, FORMAT, VERTICES);
        CIndexBuffer* ib = device.CreateIndexBuffer(IK_TRIANGLES, int(indices.size()));
        if (!vb || !ib || !vb->Lock(LOCK_WRITE))
            std::abort();
        vb->SetData(vertices.data());
        vb->Unlock();
        if (!ib->Lock(LOCK_WRITE))
            std::abort();
        ib->SetData(indices.data());
        ib->Unlock();
        mesh.SetBuffers(vb, ib);
        CSubMesh* sub = mesh.CreateSubMesh();
        if (!sub || !sub->SetIndices(indices.data(), int(indices.size())) || !mesh.Save(&bytes))
            std::abort();
    }
};

Record& TheRecord()
{
    static Record record;
    return record;
}

void BM_MeshLoad(benchmark::State& state)
{
    if (!TheDevice().ok)
        return state.SkipWithError("no device");
    Record& record = TheRecord();
    for (auto _ : state)
    {
        CMesh mesh;
        record.bytes.SetReadPos(0);
        if (!mesh.Load(&record.bytes))
            return state.SkipWithError("the record did not load");
        glFinish();
        mesh.Clear();
    }
    state.counters["bytes_per_vertex"] =
        double(record.bytes.GetLength()) / double(Record::VERTICES);
    state.counters["stride"] = FormatByteStride(Record::FORMAT);
    state.SetBytesProcessed(int64_t(state.iterations()) * record.bytes.GetLength());
}

void BM_RawBufferData(benchmark::State& state)
{
    if (!TheDevice().ok)
        return state.SkipWithError("no device");
    Record& record = TheRecord();
    const GLsizeiptrARB vertexBytes = GLsizeiptrARB(record.vertices.size() * 4);
    const GLsizeiptrARB indexBytes = GLsizeiptrARB(record.indices.size() * 2);
    for (auto _ : state)
    {
        GLuint buffers[3] = {};
        g_GL.GenBuffersARB(3, buffers);
        g_GL.BindBufferARB(GL_ARRAY_BUFFER_ARB, buffers[0]);
        g_GL.BufferDataARB(GL_ARRAY_BUFFER_ARB, vertexBytes, record.vertices.data(),
                           GL_STATIC_DRAW_ARB);
        // The mesh's own indices and the sub-mesh's, as the record holds both.
        for (int i = 1; i < 3; ++i)
        {
            g_GL.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, buffers[i]);
            g_GL.BufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBytes, record.indices.data(),
                               GL_STATIC_DRAW_ARB);
        }
        g_GL.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        g_GL.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        glFinish();
        g_GL.DeleteBuffersARB(3, buffers);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (vertexBytes + 2 * indexBytes));
}

void BM_PackCells(benchmark::State& state)
{
    for (auto _ : state)
    {
        CTexturePacker packer;
        for (int i = 0; i < 10000; ++i)
        {
            const uint32_t edge = 2 + uint32_t((i * 7919) % 9);
            packer.AddRect(edge, edge);
        }
        uint32_t w = 1024, h = 1024;
        if (!packer.Pack(w, h))
            return state.SkipWithError("the cells did not fit");
        benchmark::DoNotOptimize(w);
    }
    state.counters["cells"] = 10000;
}
} // namespace

BENCHMARK(BM_MeshLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawBufferData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackCells)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
