// links: tnh_bindings tnh_test_support
// A particle system of 7 emitters (one of each kind) and 29 affectors (one of each kind)
// saved as a .psys object file and loaded back 1,000 times through the object-file save
// and load of the editor's scripts (its name and record into a temporary file renamed
// over the old one; the file read whole, the members cleared and made again from the
// record), beside a plain write and read of the same bytes to and from a file in the
// same folder. Both are given in seconds per save and load. Target: within 3 times.
// A third run writes the plain bytes the way every save is made safe (a temporary file
// synced to the disk and renamed over the old one) to show what the disk alone costs, and
// a fourth saves and loads the record in memory only, to show what the record costs.
#include "../tests/fuzz/HeadlessDevice.h"
#include "TempDir.h"

#include "bindings/ScriptObjectFile.h"
#include "common/StoreBuffer.h"
#include "fx/ParticleSystem.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int ROUNDS = 1000;

struct Rig
{
    headless::Device device;
    TempDir dir;
    CParticleSystem system;

    Rig()
    {
        system.SetName("smoke");
        system.SetSize(vector3(25.0f, 25.0f, 25.0f));
        if (!system.SetMaxParticles(100, true))
            std::abort();
        for (int kind = 0; kind < 7; ++kind)
            if (!system.CreateEmitter(kind))
                std::abort();
        for (int kind = 0; kind < 29; ++kind)
            if (!system.CreateAffector(kind))
                std::abort();
    }
    ~Rig() { system.Reset(); }

    // The bytes of the object file, as the save writes them.
    std::string Bytes()
    {
        CStoreBuffer buffer;
        if (!buffer.WriteString(system.GetName()) || !system.Save(&buffer))
            std::abort();
        return std::string(reinterpret_cast<const char*>(buffer.GetData()),
                           size_t(buffer.GetLength()));
    }
};

void PerRound(benchmark::State& state, size_t bytes)
{
    state.counters["per_save_load"] = benchmark::Counter(
        1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes"] = double(bytes);
}

void BM_ObjectFileSaveLoad(benchmark::State& state)
{
    Rig rig;
    const std::string path = rig.dir.Join("smoke.psys");
    for (auto _ : state)
    {
        if (!SaveObjectFile(&rig.system, path))
            std::abort();
        rig.system.ClearEmitters();
        rig.system.ClearAffectors();
        if (!LoadObjectFile(&rig.system, path))
            std::abort();
    }
    if (rig.system.GetEmitterCount() != 7 || rig.system.GetAffectorCount() != 29)
        std::abort();
    PerRound(state, rig.Bytes().size());
}

void BM_RecordInMemory(benchmark::State& state)
{
    Rig rig;
    CStoreBuffer buffer;
    for (auto _ : state)
    {
        buffer.Clear();
        if (!buffer.WriteString(rig.system.GetName()) || !rig.system.Save(&buffer))
            std::abort();
        rig.system.ClearEmitters();
        rig.system.ClearAffectors();
        if (!LoadObjectRecord(&rig.system, buffer))
            std::abort();
    }
    if (rig.system.GetEmitterCount() != 7 || rig.system.GetAffectorCount() != 29)
        std::abort();
    PerRound(state, size_t(buffer.GetLength()));
}

void BM_PlainWriteRead(benchmark::State& state)
{
    Rig rig;
    const std::string bytes = rig.Bytes();
    const std::string path = rig.dir.Join("plain.psys");
    std::vector<char> back(bytes.size());
    for (auto _ : state)
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
            std::fclose(out) != 0)
            std::abort();
        FILE* in = std::fopen(path.c_str(), "rb");
        if (!in || std::fread(back.data(), 1, back.size(), in) != back.size())
            std::abort();
        std::fclose(in);
        benchmark::DoNotOptimize(back.data());
    }
    PerRound(state, bytes.size());
}

void BM_PlainSafeWriteRead(benchmark::State& state)
{
    Rig rig;
    const std::string bytes = rig.Bytes();
    const std::string path = rig.dir.Join("safe.psys");
    const std::string temporary = path + ".tmp";
    std::vector<char> back(bytes.size());
    for (auto _ : state)
    {
        FILE* out = std::fopen(temporary.c_str(), "wb");
        if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
            std::fflush(out) != 0 || fsync(fileno(out)) != 0 || std::fclose(out) != 0 ||
            std::rename(temporary.c_str(), path.c_str()) != 0)
            std::abort();
        FILE* in = std::fopen(path.c_str(), "rb");
        if (!in || std::fread(back.data(), 1, back.size(), in) != back.size())
            std::abort();
        std::fclose(in);
        benchmark::DoNotOptimize(back.data());
    }
    PerRound(state, bytes.size());
}

BENCHMARK(BM_ObjectFileSaveLoad)->Iterations(ROUNDS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordInMemory)->Iterations(ROUNDS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWriteRead)->Iterations(ROUNDS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSafeWriteRead)->Iterations(ROUNDS)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
