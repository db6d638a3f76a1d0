// links: tnh_common
// The resource manager's lookup by name among 10,000 loaded textures, beside a
// std::unordered_map from the folded names to the same resources, queried with the same
// names in another spelling (other case, "/" for "\"), which both must fold first: the
// "per_lookup" counters give the ratio. And the time to load N names into an empty
// manager (each load first looks the name up): "per_name" stays flat as N grows when
// loading is linear.
#include "common/ResourceManager.h"
#include "common/VarSystem.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kResources = 10000;

class BenchResource : public CResource
{
public:
    bool Load() override
    {
        loaded = 1;
        return true;
    }
    void Unload() override { loaded = 0; }
};

class BenchFactory : public CResourceFactory
{
public:
    CResource* Create(const ResourceRequest&) override { return new BenchResource; }
    void Describe(const CResource*, ResourceInfo* info) const override
    {
        info->textureKind = TK_Texture2D;
    }
};

// Names as a level's textures are spelt: a folder per set, a few digits that differ.
std::string LoadedName(int i)
{
    char name[64];
    std::snprintf(name, sizeof(name), "Textures\\Level%02d\\Rock_%05d.tga", i % 40, i);
    return name;
}

std::string AskedName(int i)
{
    char name[64];
    std::snprintf(name, sizeof(name), "textures/level%02d/ROCK_%05d.TGA", i % 40, i);
    return name;
}

std::string Folded(const std::string& name)
{
    std::string key = name;
    for (char& c : key)
        c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// A manager over its own variable system, with the textures' loaders installed.
struct Manager
{
    CVarSystem varSystem;
    BenchFactory factory;
    CResourceManager manager;

    Manager()
    {
        g_VarSystem = &varSystem;
        varSystem.CreateVar("texdir", "base\\", CVAR_READONLY, nullptr);
        manager.SetFactory(RES_TEXTURES, &factory);
    }
    ~Manager()
    {
        manager.DeleteAll();
        g_VarSystem = nullptr;
    }
    void Load(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            manager.LoadTexture2D(nullptr, name.c_str(), false);
    }
};

std::vector<std::string> Names(int count, std::string (*spell)(int))
{
    std::vector<std::string> names;
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names.push_back(spell(i));
    return names;
}

// The asked names in a scattered order, so consecutive lookups do not share buckets.
std::vector<std::string> Queries()
{
    std::vector<std::string> asked;
    for (int i = 0; i < kResources; ++i)
        asked.push_back(AskedName(static_cast<int>((i * 7919L) % kResources)));
    return asked;
}

void PerLookup(benchmark::State& state)
{
    state.counters["per_lookup"] = benchmark::Counter(
        1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ManagerFindByName(benchmark::State& state)
{
    Manager m;
    m.Load(Names(kResources, LoadedName));
    std::vector<std::string> asked = Queries();
    size_t i = 0, found = 0;
    for (auto _ : state)
    {
        found += m.manager.FindByName(RES_TEXTURES, asked[i].c_str(), true) != nullptr;
        i = i + 1 < asked.size() ? i + 1 : 0;
    }
    if (found != static_cast<size_t>(state.iterations()))
        state.SkipWithError("a loaded name was not found");
    PerLookup(state);
}

void BM_UnorderedMapFind(benchmark::State& state)
{
    Manager m;
    m.Load(Names(kResources, LoadedName));
    std::unordered_map<std::string, CResource*> map;
    for (CNode* n = m.manager.GetList(RES_TEXTURES).GetHead(); n; n = n->GetNext())
    {
        CResource* resource = static_cast<CResource*>(n);
        map.emplace(Folded(resource->GetName()), resource);
    }
    std::vector<std::string> asked = Queries();
    size_t i = 0, found = 0;
    for (auto _ : state)
    {
        found += map.find(Folded(asked[i])) != map.end();
        i = i + 1 < asked.size() ? i + 1 : 0;
    }
    if (found != static_cast<size_t>(state.iterations()))
        state.SkipWithError("a loaded name was not found");
    PerLookup(state);
}

// Loading N new names into an empty manager, and deleting them again outside the timing.
void BM_LoadNames(benchmark::State& state)
{
    std::vector<std::string> names = Names(static_cast<int>(state.range(0)), LoadedName);
    for (auto _ : state)
    {
        Manager m;
        m.Load(names);
        state.PauseTiming();
        if (m.manager.GetCount(RES_TEXTURES) != state.range(0))
            state.SkipWithError("a name was not listed");
        m.manager.DeleteAll();
        state.ResumeTiming();
    }
    state.counters["per_name"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_ManagerFindByName);
BENCHMARK(BM_UnorderedMapFind);
BENCHMARK(BM_LoadNames)->Arg(1000)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
