// links: tnh_bindings
// A script placing an attachment 100,000 times: lCL_EntSetAttObjPos (entity index,
// attachment name, three numbers) from a Lua loop, against a client entity of a client
// world holding one camera object under the name. Beside it, in the same state and run,
// the same loop calling a plain lua_CFunction that does the same lookup (entity by index,
// attachment by name) and the same store. The figure to watch is the ratio of the pair
// (target: within 1.5 times); ns_per_call is nanoseconds per call.
#include "bindings/ClientLookups.h"
#include "bindings/Packages.h"
#include "client/CLWorld.h"
#include "client/Client.h"
#include "world/CameraObject.h"
#include "world/Entity.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

namespace
{
constexpr int kCalls = 100000;

int PlainSetAttObjPos(lua_State* L)
{
    CWorldObject* object =
        GetClientScriptAttachedObject(int(lua_tonumber(L, 1)), lua_tostring(L, 2), -1);
    if (object)
        object->SetLocalOffset(vector3(float(lua_tonumber(L, 3)), float(lua_tonumber(L, 4)),
                                       float(lua_tonumber(L, 5))));
    return 0;
}

struct Scene
{
    CClient client;
    lua_State* L = luaL_newstate();
    CWorldObject* camera = nullptr;
    bool ready = false;
    Scene()
    {
        client.world = client.CreateWorld();
        g_Client = &client;
        const int index = client.lEntCreate(0, "holder");
        CEntity* entity = client.GetEntity(index);
        CEntityObject* record = entity ? entity->CreateObject("eye") : nullptr;
        camera = client.world->CreateCameraObject("eye", true);
        if (!record || !camera || !entity->AttachObject(record))
            return;
        record->AttachObject(camera);
        luaL_openlibs(L);
        OpenMathPackage(L);
        OpenClientPackage(L);
        lua_register(L, "PlainSetAttObjPos", PlainSetAttObjPos);
        ready = luaL_dostring(L, R"(
            function Place(n)
                for i = 1, n do lCL_EntSetAttObjPos(6001, "eye", i, 2, 3) end
            end
            function PlacePlain(n)
                for i = 1, n do PlainSetAttObjPos(6001, "eye", i, 2, 3) end
            end
        )") == 0;
    }
    ~Scene()
    {
        lua_close(L);
        client.CloseMap();
        g_Client = nullptr;
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

void Run(benchmark::State& bench, const char* function)
{
    Scene& s = Shared();
    if (!s.ready)
    {
        bench.SkipWithError("no scene");
        return;
    }
    for (auto _ : bench)
    {
        lua_getglobal(s.L, function);
        lua_pushnumber(s.L, kCalls);
        if (lua_pcall(s.L, 1, 0, 0) != 0)
        {
            bench.SkipWithError(lua_tostring(s.L, -1));
            lua_pop(s.L, 1);
            return;
        }
        benchmark::DoNotOptimize(s.camera->localOffset.x);
    }
    if (s.camera->localOffset.x != float(kCalls))
        bench.SkipWithError("the offset was not stored");
    bench.counters["ns_per_call"] =
        benchmark::Counter(double(bench.iterations()) * kCalls * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void EntSetAttObjPos(benchmark::State& bench)
{
    Run(bench, "Place");
}
void EntSetAttObjPos_Plain(benchmark::State& bench)
{
    Run(bench, "PlacePlain");
}
} // namespace

BENCHMARK(EntSetAttObjPos);
BENCHMARK(EntSetAttObjPos_Plain);
BENCHMARK_MAIN();
