// links: tnh_bindings
// 50 skeletal models (the two-bone Cal3D model of the world tests: "walk" 1 s, "wave"
// 0.5 s), driven for 600 frames of 1/60 s: each frame every model blends both cycles
// to half weight and starts a "wave" action whenever none runs, then its mixer steps
// and its skeleton is posed. Once through the script functions from Lua (each call
// finds the entity, the attachment and the animation by name), once through the same
// CSkeletalModel calls from C++ by id, in the same run. The models have no meshes (no
// render device), so what is measured is the animation and the calls that drive it.
// The figure to watch is the ratio of the Lua run to the C++ one; the target is within
// 1.2 times.
#include "../tests/world/SkeletalFixture.h"

#include "bindings/Packages.h"
#include "client/Client.h"
#include "common/CmdSystem.h"
#include "common/ResourceManager.h"
#include "common/VarSystem.h"
#include "misc/ModelResource.h"
#include "platform/FileSystem.h"
#include "world/Entity.h"
#include "world/SkeletalMixer.h"
#include "world/SkeletalModel.h"
#include "world/World.h"

#include <benchmark/benchmark.h>
#include <cal3d/model.h>
#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kModels = 50;
constexpr int kFrames = 600;
constexpr int kFirstEntity = 6001;
constexpr float kStep = 1.0f / 60.0f;

struct Engine
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CResourceManager resources;
    CClient client;
    std::vector<std::unique_ptr<CSkeletalModel>> models;
    lua_State* L = luaL_newstate();
    std::string folder;

    Engine()
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_ResourceManager = &resources;
        char pattern[] = "/tmp/client_anim_XXXXXX";
        if (!mkdtemp(pattern))
            Fail("no temporary folder");
        folder = std::string(pattern) + "/";
        if (!skeletalfixture::WriteAll(folder, 2))
            Fail("the Cal3D files could not be written");
        std::FILE* cmdl = std::fopen((folder + "body.cmdl").c_str(), "wb");
        const std::string text = skeletalfixture::CmdlText(false);
        if (!cmdl || std::fwrite(text.data(), 1, text.size(), cmdl) != text.size())
            Fail("no .cmdl");
        std::fclose(cmdl);
        varSystem.CreateVar("modelsdir", platform::ToEnginePath(folder).c_str(), 0, nullptr);
        varSystem.CreateVar("r_lightmapping", "0", 0, nullptr);
        resources.Init();
        InstallModelResourceFactories(&resources);
        client.InitScriptSide();
        g_Client = &client;
        client.world = client.CreateWorld();
        if (!client.world || !client.world->Init())
            Fail("no client world");
        for (int i = 0; i < kModels; ++i)
        {
            if (client.lEntCreate(kFirstEntity + i, "bench") == 0)
                Fail("no client entity");
            CEntity* entity = client.GetEntity(kFirstEntity + i);
            auto* resource =
                static_cast<CModelResource*>(resources.LoadSkeletalModel(nullptr, "body"));
            if (!resource)
                Fail("the model did not load");
            models.emplace_back(new CSkeletalModel);
            // Without a render device the meshes fail; the instance and mixer are made.
            models.back()->CreateFromResource(resource);
            if (!models.back()->GetMixer())
                Fail("no mixer");
            CEntityObject* attachment = entity->CreateObject("body");
            if (!attachment || !entity->AttachObject(attachment))
                Fail("no attachment");
            attachment->cleanup = false;
            attachment->AttachObject(models.back().get());
        }
        luaL_openlibs(L);
        OpenClientPackage(L);
        if (luaL_dostring(L, "function Frame(first, count) for e = first, first + count - 1 do "
                             "lCL_EntModelAnimBlendCycle(e, 'body', 'walk', 0.5, 0.1) "
                             "lCL_EntModelAnimBlendCycle(e, 'body', 'wave', 0.5, 0.1) "
                             "if not lCL_EntModelAnimActionIsPlaying(e, 'body', 'wave') then "
                             "lCL_EntModelAnimAction(e, 'body', 'wave', 1, 0.1, 0.1, false) "
                             "end end end") != 0)
            Fail(lua_tostring(L, -1));
    }
    ~Engine()
    {
        lua_close(L);
        for (int i = 0; i < kModels; ++i)
            if (CEntity* entity = client.GetEntity(kFirstEntity + i))
                entity->DetachObject("body");
        models.clear();
        client.DestroyWorld();
        g_Client = nullptr;
        resources.DeleteAll();
        RemoveModelResourceFactories(&resources);
        resources.Shutdown();
        g_ResourceManager = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    static void Fail(const char* why)
    {
        std::fprintf(stderr, "client_anim: %s\n", why);
        std::exit(1);
    }
    void Step()
    {
        for (auto& model : models)
        {
            model->GetMixer()->updateAnimation(kStep);
            model->GetMixer()->updateSkeleton();
        }
    }
    // Every model starts from nothing playing.
    void Restart()
    {
        for (auto& model : models)
            model->GetMixer()->restart();
    }
};

Engine& TheEngine()
{
    static Engine engine;
    return engine;
}

void BM_Animation_Lua(benchmark::State& bench)
{
    Engine& engine = TheEngine();
    for (auto _ : bench)
    {
        engine.Restart();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            lua_getglobal(engine.L, "Frame");
            lua_pushnumber(engine.L, kFirstEntity);
            lua_pushnumber(engine.L, kModels);
            lua_call(engine.L, 2, 0);
            engine.Step();
        }
    }
    if (!engine.models[0]->AnimCycleIsPlaying(0))
        Engine::Fail("the script drove nothing");
    bench.SetItemsProcessed(bench.iterations() * kFrames * kModels);
}

void BM_Animation_Cpp(benchmark::State& bench)
{
    Engine& engine = TheEngine();
    CModelResource* resource = engine.models[0]->GetModelResource();
    const int walk = resource->GetAnimationId("walk");
    const int wave = resource->GetAnimationId("wave");
    for (auto _ : bench)
    {
        engine.Restart();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            for (auto& model : engine.models)
            {
                model->AnimBlendCycle(walk, 0.5f, 0.1f);
                model->AnimBlendCycle(wave, 0.5f, 0.1f);
                if (!model->AnimActionIsPlaying(wave))
                    model->ExecuteAction(wave, 1.0f, 0.1f, 0.1f, false);
            }
            engine.Step();
        }
    }
    bench.SetItemsProcessed(bench.iterations() * kFrames * kModels);
}
} // namespace

BENCHMARK(BM_Animation_Lua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Animation_Cpp)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
