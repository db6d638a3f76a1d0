// links: tnh_bindings
// The Server package's physics queries from Lua. Line tests: 100,000 lSV_LineCollide
// calls from a Lua loop, one ray through a row of ten of 100 entity spheres in the
// server's collision space; beside it, in the same run, the same ray collided from C++
// with dSpaceCollide2 on the same space (the callback opens spaces and runs dCollide on
// the spheres, as the report's does). The figure to watch is the ratio of the pair
// (target: within 1.5 times); us_per_call is microseconds per line test. Path queries:
// 10,000 lSV_GetPathCost calls from Lua between points near random markers of a
// 40 x 25 grid of 1,000 markers 500 apart, in microseconds per query.
#include "bindings/Packages.h"
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/VarSystem.h"
#include "physics/OdeCollideObject.h"
#include "physics/OdeSystem.h"
#include "server/PathFinding.h"
#include "server/SVEntity.h"
#include "server/SVWorld.h"
#include "server/Server.h"
#include "world/Sector.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <ode/ode.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace
{
constexpr int LINE_CALLS = 100000;
constexpr int PATH_QUERIES = 10000;
constexpr int ROW_HITS = 10;

struct Rig
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CServer server;
    CSVWorld* world = nullptr;
    lua_State* L = nullptr;
    dGeomID ray = nullptr;

    Rig()
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        varSystem.CreateVar("sv_maxclients", "1", 4, nullptr);
        if (!server.Init())
            std::abort();
        g_Server = &server;
        OdeSystem& physics = *server.GetPhysics();
        // Ten rows of ten spheres of radius 5, 20 apart, in the root space.
        for (int z = 0; z < 10; ++z)
            for (int x = 0; x < 10; ++x)
            {
                auto* sphere = static_cast<COdeCollideSphere*>(
                    physics.CreateCollideObject(ODE_COLLIDE_SPHERE));
                sphere->SetRadius(5.0f);
                sphere->SetCategoryBits(ODE_CATEGORY_ENTITY);
                sphere->SetPosition(vector3(20.0f * x, 0.0f, 20.0f * z));
                physics.GetRootSpace()->Add(sphere);
            }
        ray = dCreateRay(nullptr, 1);

        world = static_cast<CSVWorld*>(server.CreateWorld());
        if (!world || !world->Init())
            std::abort();
        CSector* sector = world->CreateSector("GlobalWorldSector");
        CBBox box(vector3(-1000, -1000, -1000), vector3(21000, 1000, 21000));
        sector->Init(world, box, 1, 50);
        for (int z = 0; z < 25; ++z)
            for (int x = 0; x < 40; ++x)
            {
                auto* e = static_cast<CSVEntity*>(world->CreateEntity("m", false));
                e->SetPosition(vector3(500.0f * x, 0, 500.0f * z));
                e->SetPathMarker(true);
                world->LinkObject(e, false);
            }
        if (world->GetPathMarkerCount() != 1000)
            std::abort();

        L = luaL_newstate();
        luaL_openlibs(L);
        OpenMathPackage(L);
        OpenServerPackage(L);
        std::mt19937 random(11);
        std::uniform_int_distribution<int> column(0, 39), row(0, 24);
        std::string points = "points = {";
        for (int i = 0; i < PATH_QUERIES; ++i)
            points += "{" + std::to_string(500 * column(random) + 7) + ", " +
                      std::to_string(500 * row(random) + 9) + ", " +
                      std::to_string(500 * column(random) + 7) + ", " +
                      std::to_string(500 * row(random) + 9) + "},";
        points += "}";
        if (luaL_dostring(L, points.c_str()) != 0 || luaL_dostring(L, R"(
            from, to = vector3:new(-10, 0, 40), vector3:new(210, 0, 40)
            function Lines(n)
                local hits, a, b = 0, from, to
                for i = 1, n do hits = lSV_LineCollide(a, b, false) end
                return hits
            end
            local a, b = vector3:new(0, 0, 0), vector3:new(0, 0, 0)
            function Paths()
                local found = 0
                for i = 1, #points do
                    local p = points[i]
                    a.x, a.z, b.x, b.z = p[1], p[2], p[3], p[4]
                    if lSV_GetPathCost(a, b) >= 0 then found = found + 1 end
                end
                return found
            end
        )") != 0)
        {
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            std::abort();
        }
        if (Lines(1) != ROW_HITS || RayOnce() != ROW_HITS)
        {
            std::fprintf(stderr, "the ray does not cross one row\n");
            std::abort();
        }
    }

    int Lines(int n)
    {
        lua_getglobal(L, "Lines");
        lua_pushnumber(L, n);
        lua_call(L, 1, 1);
        const int hits = int(lua_tonumber(L, -1));
        lua_pop(L, 1);
        return hits;
    }
    int Paths()
    {
        lua_getglobal(L, "Paths");
        lua_call(L, 0, 1);
        const int found = int(lua_tonumber(L, -1));
        lua_pop(L, 1);
        return found;
    }

    struct RayHits
    {
        dGeomID ray;
        int count;
        dContactGeom contacts[12];
    };
    static void RayCallback(void* data, dGeomID a, dGeomID b)
    {
        auto* hits = static_cast<RayHits*>(data);
        dGeomID other = dGeomGetClass(a) == dRayClass ? b : a;
        if (dGeomIsSpace(other))
            dSpaceCollide2(hits->ray, other, data, &RayCallback);
        else if (dGeomGetCategoryBits(other) & 0x21)
            hits->count += dCollide(hits->ray, other, 12, hits->contacts, sizeof(dContactGeom));
    }
    // The same ray as the Lua loop's, collided with the same space.
    int RayOnce()
    {
        RayHits hits{ray, 0, {}};
        dGeomRaySet(ray, -10, 0, 40, 220, 0, 0);
        dGeomRaySetLength(ray, 220);
        dSpaceCollide2(ray,
                       reinterpret_cast<dGeomID>(server.GetPhysics()->GetRootSpace()->GetSpace()),
                       &hits, &RayCallback);
        return hits.count;
    }
};

Rig& TheRig()
{
    static Rig* rig = new Rig;
    return *rig;
}

void BM_LineCollideFromLua(benchmark::State& state)
{
    Rig& rig = TheRig();
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.Lines(LINE_CALLS));
    state.counters["us_per_call"] =
        benchmark::Counter(double(LINE_CALLS) / 1e6, benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_LineCollideFromLua)->Unit(benchmark::kMillisecond);

void BM_SameRayInCpp(benchmark::State& state)
{
    Rig& rig = TheRig();
    for (auto _ : state)
    {
        int hits = 0;
        for (int i = 0; i < LINE_CALLS; ++i)
            hits += rig.RayOnce();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["us_per_call"] =
        benchmark::Counter(double(LINE_CALLS) / 1e6, benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_SameRayInCpp)->Unit(benchmark::kMillisecond);

void BM_GetPathCostFromLua(benchmark::State& state)
{
    Rig& rig = TheRig();
    int found = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = rig.Paths());
    state.counters["us_per_query"] = benchmark::Counter(
        double(PATH_QUERIES) / 1e6,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["paths_found"] = found;
}
BENCHMARK(BM_GetPathCostFromLua)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
