// links: tnh_editor
// One million segment queries through the light mapper's collision set over 20,004
// triangles (1,667 boxes of 12 outward-facing triangles, scattered over a 400-unit square,
// as a map's architecture would be), beside ODE's ray against the same triangles as one
// trimesh, in the same run. Segments run from points near the ground to points near
// lights above, as shadow rays do. Both answer "is anything in the way"; the ray takes
// the first contact and culls back faces, the set tests front faces only. "hits"
// counts the blocked segments, so the two answers can be compared; "per_query" gives
// the ratio.
#include "editor/CollisionSet.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr int kBoxes = 1667;
constexpr int kQueries = 1000000;

struct Rng
{
    uint32_t state = 12345;
    float Next() // 0 .. 1
    {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    }
};

struct Scene
{
    std::vector<float> vertices;   // x, y, z
    std::vector<uint32_t> indices; // three a triangle
    std::vector<vector3> starts, ends;
};

// Outward-facing (counter-clockwise seen from outside) box faces.
void AddBox(Scene& s, const vector3& lo, const vector3& hi)
{
    const uint32_t base = uint32_t(s.vertices.size() / 3);
    for (int i = 0; i < 8; ++i)
    {
        s.vertices.push_back(i & 1 ? hi.x : lo.x);
        s.vertices.push_back(i & 2 ? hi.y : lo.y);
        s.vertices.push_back(i & 4 ? hi.z : lo.z);
    }
    const uint32_t faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                  {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& f : faces)
        for (uint32_t k : {f[0], f[1], f[2], f[0], f[2], f[3]})
            s.indices.push_back(base + k);
}

const Scene& TheScene()
{
    static Scene scene = []
    {
        Scene s;
        Rng rng;
        for (int i = 0; i < kBoxes; ++i)
        {
            const vector3 lo(rng.Next() * 400 - 200, rng.Next() * 20, rng.Next() * 400 - 200);
            const vector3 size(2 + rng.Next() * 10, 2 + rng.Next() * 10, 2 + rng.Next() * 10);
            AddBox(s, lo, lo + size);
        }
        for (int i = 0; i < kQueries; ++i)
        {
            const vector3 start(rng.Next() * 400 - 200, rng.Next() * 5, rng.Next() * 400 - 200);
            const vector3 to(rng.Next() * 80 - 40, 20 + rng.Next() * 30, rng.Next() * 80 - 40);
            s.starts.push_back(start);
            s.ends.push_back(start + to);
        }
        return s;
    }();
    return scene;
}

vector3 Corner(const Scene& s, uint32_t i)
{
    return vector3(&s.vertices[size_t(i) * 3]);
}

void BM_CollisionSet(benchmark::State& state)
{
    const Scene& s = TheScene();
    CCollisionSet set;
    for (size_t t = 0; t < s.indices.size(); t += 3)
        set.AddTriangle(Corner(s, s.indices[t]), Corner(s, s.indices[t + 1]),
                        Corner(s, s.indices[t + 2]), 0);
    set.Build();
    int64_t hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (int q = 0; q < kQueries; ++q)
            hits += set.IntersectSegment(s.starts[q], s.ends[q], nullptr, true, nullptr);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
    state.counters["triangles"] = double(s.indices.size() / 3);
    state.counters["per_query"] =
        benchmark::Counter(double(kQueries), benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
}

void BM_OdeRay(benchmark::State& state)
{
    const Scene& s = TheScene();
    dInitODE();
    std::vector<float> vertices(s.vertices);
    std::vector<dTriIndex> indices(s.indices.begin(), s.indices.end());
    dTriMeshDataID data = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(data, vertices.data(), 3 * sizeof(float), int(vertices.size() / 3),
                                indices.data(), int(indices.size()), 3 * sizeof(dTriIndex));
    dGeomID mesh = dCreateTriMesh(nullptr, data, nullptr, nullptr, nullptr);
    dGeomID ray = dCreateRay(nullptr, 1);
    dGeomRaySetParams(ray, 1, 1); // first contact, back faces culled
    int64_t hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (int q = 0; q < kQueries; ++q)
        {
            const vector3 d = s.ends[q] - s.starts[q];
            const float length = d.len();
            dGeomRaySetLength(ray, length);
            dGeomRaySet(ray, s.starts[q].x, s.starts[q].y, s.starts[q].z, d.x / length,
                        d.y / length, d.z / length);
            dContactGeom contact;
            hits += dCollide(ray, mesh, 1, &contact, sizeof(contact)) > 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
    state.counters["per_query"] =
        benchmark::Counter(double(kQueries), benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
    dGeomDestroy(ray);
    dGeomDestroy(mesh);
    dGeomTriMeshDataDestroy(data);
    dCloseODE();
}

BENCHMARK(BM_CollisionSet)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OdeRay)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

BENCHMARK_MAIN();
