// links: tnh_bindings
// 10,000 plays of a short sound (the run tree's sounds\click.wav, 40 ms) on the audio
// device's 32 channels: from Lua through lCL_EntSndPlay on a client entity 100 units
// from the listener (the entity and its sound found by index and name, the attenuation
// worked out, the source moved, then played), beside the same CAudioDevice::PlaySource
// calls from C++ on the same source, in the same run. Every 31 plays (the channels but
// the first, which is music's) the device stops all sources, the same way in both, so
// each play takes a free channel. OpenAL runs on its loopback device, which mixes
// nothing unless asked, so no sound card is needed and no mixer thread competes; a play
// therefore never ends by itself, and each play before the batch's stop also moves and
// attenuates the channel the sound played on last (three more locked OpenAL calls),
// the most a play can cost. The figure to watch is the ratio of the Lua calls to the
// C++ ones; the target is within 1.3 times.
#include "LoopbackAudio.h"

#include "audio/AudioDevice.h"
#include "audio/AudioSource.h"
#include "bindings/ClientSound.h"
#include "bindings/Packages.h"
#include "client/CLEntity.h"
#include "client/Client.h"
#include "common/CmdSystem.h"
#include "common/ResourceManager.h"
#include "common/VarSystem.h"
#include "platform/FileSystem.h"
#include "world/World.h"

#include <AL/alext.h>
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int kPlays = 10000;
constexpr int kBatch = 31;
constexpr int kEntity = 6001;

struct Engine
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CResourceManager resources;
    CAudioDevice device;
    CClient client;
    CAudioSource* click = nullptr;
    lua_State* L = luaL_newstate();

    Engine()
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_ResourceManager = &resources;
        g_AudioDevice = &device;
        varSystem.CreateVar(
            "soundsdir",
            platform::ToEnginePath(std::string(TNH_BENCH_DATA_DIR) + "/sounds/").c_str(), 0,
            nullptr);
        resources.Init();
        CAudioDevice::SetOutputOpener(benchaudio::OpenLoopback);
        if (!device.Init() || !device.IsInitialised() || device.GetChannelCount() != kBatch + 1)
            Fail("no loopback audio device with 32 channels");
        client.InitScriptSide();
        g_Client = &client;
        client.world = client.CreateWorld();
        if (!client.world || !client.world->Init() || client.lEntCreate(kEntity, "bench") == 0)
            Fail("no client entity");
        auto* entity = static_cast<CCLEntity*>(client.GetEntity(kEntity));
        entity->SetPosition(vector3(0, 0, -100));
        if (entity->AttachSound("click.wav", "click") == 0)
            Fail("no click.wav in the run tree");
        click = entity->FindSound("click")->source;
        click->SetPosition(vector3(0, 0, -100));
        luaL_openlibs(L);
        OpenClientPackage(L);
        luaL_dostring(L, "function Plays(n) local played = 0 for i = 1, n do "
                         "if lCL_EntSndPlay(6001, 'click') then played = played + 1 end "
                         "end return played end "
                         "function PlaysFull(n) local played = 0 for i = 1, n do "
                         "if lCL_EntSndPlay(6001, 'click', 1, 0) then played = played + 1 end "
                         "end return played end");
    }
    ~Engine()
    {
        lua_close(L);
        client.DestroyWorld();
        g_Client = nullptr;
        device.Shutdown();
        resources.Shutdown();
        g_AudioDevice = nullptr;
        g_ResourceManager = nullptr;
        CAudioDevice::SetOutputOpener(nullptr);
    }
    static void Fail(const char* why)
    {
        std::fprintf(stderr, "client_sound: %s\n", why);
        std::exit(1);
    }

    // Every play must have found a channel.
    template <class Batch> void Run(Batch batch)
    {
        int played = 0;
        for (int done = 0; done < kPlays; done += kBatch)
        {
            played += batch(done + kBatch <= kPlays ? kBatch : kPlays - done);
            device.StopAllSources();
        }
        if (played != kPlays)
            Fail("a play found no channel");
    }
};

Engine& TheEngine()
{
    static Engine engine;
    return engine;
}

void MeasureLua(benchmark::State& bench, const char* loop)
{
    Engine& engine = TheEngine();
    for (auto _ : bench)
        engine.Run(
            [&](int n)
            {
                lua_getglobal(engine.L, loop);
                lua_pushnumber(engine.L, n);
                lua_call(engine.L, 1, 1);
                const int played = int(lua_tonumber(engine.L, -1));
                lua_pop(engine.L, 1);
                return played;
            });
    bench.SetItemsProcessed(bench.iterations() * kPlays);
}

// The two-argument form, the first of the name's four registrations: a call is matched
// against the last form first, so it passes three signature checks on its way.
void BM_EntSndPlay_Lua(benchmark::State& bench)
{
    MeasureLua(bench, "Plays");
}
// For reference: the four-argument form, which the first check takes.
void BM_EntSndPlayFull_Lua(benchmark::State& bench)
{
    MeasureLua(bench, "PlaysFull");
}

void BM_PlaySource_Cpp(benchmark::State& bench)
{
    Engine& engine = TheEngine();
    for (auto _ : bench)
        engine.Run(
            [&](int n)
            {
                int played = 0;
                for (int i = 0; i < n; ++i)
                    played += engine.device.PlaySource(engine.click, 1, 0.0f) ? 1 : 0;
                return played;
            });
    bench.SetItemsProcessed(bench.iterations() * kPlays);
}
// For reference (no target): the engine function itself called from C++, which shows
// how much of the difference is the call from Lua and how much the function's own
// lookup, attenuation and moving of the source.
void BM_EntSndPlay_Cpp(benchmark::State& bench)
{
    Engine& engine = TheEngine();
    for (auto _ : bench)
        engine.Run(
            [&](int n)
            {
                int played = 0;
                for (int i = 0; i < n; ++i)
                    played += lCL_EntSndPlay(kEntity, "click") ? 1 : 0;
                return played;
            });
    bench.SetItemsProcessed(bench.iterations() * kPlays);
}
} // namespace

BENCHMARK(BM_EntSndPlay_Lua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntSndPlayFull_Lua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaySource_Cpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntSndPlay_Cpp)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
