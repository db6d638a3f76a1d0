// links: tnh_editor tnh_test_support
// The map build's costs. The tangent-space generator on a generated terrain of 20,000
// triangles, beside a plain loop that accumulates the same area-weighted face normals and
// tangents per vertex without grouping or splitting, in the same run (the generator's
// target: within three times the plain loop). And CWorldEditor::BuildWorld of a scene of
// 100,000 triangles in ten meshes of 10,000, beside CVXMFile::Load of the same file: the
// build reads the file too, so the difference is what the build adds to the read. There
// is no GL context: vertex and index buffers live in system memory.
#include "VxmWriter.h"
#include "common/CmdSystem.h"
#include "common/VarSystem.h"
#include "editor/MapBuildTangents.h"
#include "editor/WorldEditor.h"
#include "gfx/RenderDevice.h"
#include "vxmfile/VXMFile.h"
#include "world/Sector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The device's pool managers come with its Init, which needs a window; this reaches them.
class RenderDeviceTest
{
public:
    static bool MakePools(CRenderDevice& device) { return device.CreateVertexPoolManagers(); }
};

namespace
{
// A rolling terrain of w x h quads, two triangles each, over shared corners.
void Terrain(int w, int h, std::vector<float>& points, std::vector<float>& uv,
             std::vector<uint32_t>& triangles)
{
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x)
        {
            const float height = 3.0f * std::sin(float(x) * 0.37f) * std::cos(float(y) * 0.23f);
            points.insert(points.end(), {float(x), float(y), height});
            uv.insert(uv.end(), {float(x) * 0.125f, float(y) * 0.125f});
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const uint32_t a = uint32_t(y * (w + 1) + x), b = a + 1, c = a + uint32_t(w) + 1,
                           d = c + 1;
            triangles.insert(triangles.end(), {a, b, d, a, d, c});
        }
}

struct TerrainMesh
{
    std::vector<TangentVertex> vertices;
    std::vector<uint32_t> indices;

    TerrainMesh()
    {
        std::vector<float> points, uv;
        Terrain(100, 100, points, uv, indices);
        for (size_t i = 0; i < points.size() / 3; ++i)
        {
            TangentVertex v;
            v.position = vector3(&points[i * 3]);
            v.u = uv[i * 2];
            v.v = uv[i * 2 + 1];
            vertices.push_back(v);
        }
    }
};

const TerrainMesh& Mesh20k()
{
    static TerrainMesh mesh;
    return mesh;
}

void BM_MendTangentSpace(benchmark::State& state)
{
    const TerrainMesh& source = Mesh20k();
    size_t vertices = 0;
    for (auto _ : state)
    {
        std::vector<TangentVertex> v = source.vertices;
        std::vector<uint32_t> i = source.indices;
        MendTangentSpace(v, i);
        vertices = v.size();
        benchmark::DoNotOptimize(v.data());
    }
    state.counters["triangles"] = double(source.indices.size() / 3);
    state.counters["vertices_out"] = double(vertices);
}
BENCHMARK(BM_MendTangentSpace)->Unit(benchmark::kMillisecond);

// The same sums per vertex, with no grouping and no split, then normalised.
void BM_PlainAccumulate(benchmark::State& state)
{
    const TerrainMesh& source = Mesh20k();
    for (auto _ : state)
    {
        std::vector<TangentVertex> v = source.vertices;
        std::vector<uint32_t> i = source.indices;
        for (size_t t = 0; t < i.size(); t += 3)
        {
            TangentVertex &a = v[i[t]], &b = v[i[t + 1]], &c = v[i[t + 2]];
            const vector3 e1 = b.position - a.position, e2 = c.position - a.position;
            const vector3 n = CrossProduct(e1, e2);
            const float area = n.len();
            const float du1 = b.u - a.u, dv1 = b.v - a.v, du2 = c.u - a.u, dv2 = c.v - a.v;
            const float r = du1 * dv2 - du2 * dv1;
            vector3 tangent = (e1 * dv2 - e2 * dv1) * (1.0f / r);
            vector3 binormal = (e2 * du1 - e1 * du2) * (1.0f / r);
            tangent.normalize();
            binormal.normalize();
            for (TangentVertex* x : {&a, &b, &c})
            {
                x->normal += n;
                x->tangent += tangent * area;
                x->binormal += binormal * area;
            }
        }
        for (TangentVertex& x : v)
        {
            x.normal.normalize();
            x.tangent.normalize();
            x.binormal.normalize();
        }
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_PlainAccumulate)->Unit(benchmark::kMillisecond);

// Ten meshes of 50 x 100 quads: 100,000 triangles.
struct SceneFile
{
    std::string folder, path;
    size_t size = 0;

    SceneFile()
    {
        char pattern[] = "/tmp/tnh-bench-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/scene.vxm";
        vxmw::Scene scene;
        for (int m = 0; m < 10; ++m)
        {
            vxmw::Mesh mesh;
            mesh.h.name = "terrain" + std::to_string(m);
            mesh.h.id = uint32_t(m + 1);
            mesh.h.position[0] = float(m) * 60.0f;
            mesh.b[0] = 1;
            mesh.native.flags = vxmw::F_CONSOLIDATED | vxmw::F_TEXCOORDS | vxmw::F_TEXCOORDS_2D;
            vxmw::Consolidated& c = mesh.native.consolidated;
            std::vector<uint32_t> triangles;
            Terrain(50, 100, c.positions, c.texCoords, triangles);
            c.groups = {{1, 2, 3, 4, 5}};
            c.groupTriangles = {triangles};
            c.corners = uint32_t(c.positions.size() / 3);
            for (uint32_t i = 0; i < c.corners; ++i)
            {
                c.positionIndex.push_back(i);
                c.texIndex.push_back(i);
            }
            c.materials = {{-1, uint32_t(triangles.size() / 3), c.corners, 0}};
            scene.meshes.push_back(mesh);
        }
        const std::string bytes = vxmw::Write(scene);
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        size = bytes.size();
    }
    ~SceneFile() { std::filesystem::remove_all(folder); }
};

const SceneFile& Scene()
{
    static SceneFile file;
    return file;
}

struct Host
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CRenderDevice device;

    Host()
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        for (const char* name : {"ed_mapbuild_meshes", "ed_mapbuild_lights",
                                 "ed_mapbuild_pathblockers", "ed_mapbuild_replacemesh"})
            varSystem.CreateVar(name, "1", 0, nullptr);
        g_RenderDevice = &device;
        if (!RenderDeviceTest::MakePools(device))
            std::abort();
    }
};

void BM_VXMLoad(benchmark::State& state)
{
    const SceneFile& file = Scene();
    for (auto _ : state)
    {
        CVXMFile scene;
        if (!scene.Load(file.path.c_str()))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(scene.meshes.head);
    }
    state.counters["file_MB"] = double(file.size) / double(1 << 20);
}
BENCHMARK(BM_VXMLoad)->Unit(benchmark::kMillisecond);

void BM_BuildWorld(benchmark::State& state)
{
    static Host host;
    const SceneFile& file = Scene();
    int meshes = 0;
    for (auto _ : state)
    {
        CWorldEditor world;
        world.Init();
        CSector* global = world.CreateSector(CWorldEditor::GLOBAL_SECTOR);
        CBBox box(vector3(-10000, -10000, -10000), vector3(10000, 10000, 10000));
        if (!global || !global->Init(&world, box, 1, 50) || !world.BuildWorld(file.path.c_str()))
            state.SkipWithError("build failed");
        meshes = world.staticMeshes.GetCount();
        state.PauseTiming();
        world.Clear();
        state.ResumeTiming();
    }
    state.counters["meshes"] = meshes;
    state.counters["triangles"] = 100000;
}
BENCHMARK(BM_BuildWorld)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
