// The editor file benchmarks' plain peers: a file read whole, and the loops that write
// the same bytes to a file of their own and read a file whole, rated in bytes of it; a
// path in the engine's form for the file manager, and the fixture kept for the run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace benchfile
{
inline std::string EngineForm(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

inline bool ReadFile(const std::string& path, std::string& out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::fseek(file, 0, SEEK_END);
    out.resize(size_t(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    const bool read = std::fread(&out[0], 1, out.size(), file) == out.size();
    std::fclose(file);
    return read;
}

// The bytes written to `path`, flushed and closed, each iteration.
inline void PlainWrite(benchmark::State& state, const std::string& path, const std::string& bytes)
{
    for (auto _ : state)
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            std::fflush(file) != 0 || std::fclose(file) != 0)
            return state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The file at `path` (of `size` bytes) read whole, each iteration.
inline void PlainRead(benchmark::State& state, const std::string& path, size_t size)
{
    std::string bytes;
    for (auto _ : state)
    {
        if (!ReadFile(path, bytes))
            return state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// The program's fixture, made at first use and never torn down; only its folder (base)
// goes at exit.
template <class F> F& KeptFixture()
{
    static F* fixture = new F;
    static const bool cleanup = std::atexit(
                                    []
                                    {
                                        std::error_code ignored;
                                        std::filesystem::remove_all(KeptFixture<F>().base, ignored);
                                    }) == 0;
    (void)cleanup;
    return *fixture;
}

// Registers BM_PlainWrite (the fixture's bytes written to base + writePath) and
// BM_PlainRead (its file at readPath read whole), skipped with `missing` while the
// fixture is not ready. Called from a static initialiser where the two stand, so they
// keep that place among the program's benchmarks.
template <class F>
bool RegisterPlainPeers(F& (*the)(), const char* missing, const char* writePath,
                        std::string F::*readPath)
{
    benchmark::RegisterBenchmark("BM_PlainWrite",
                                 [=](benchmark::State& state)
                                 {
                                     F& f = the();
                                     if (!f.ready)
                                         return state.SkipWithError(missing);
                                     PlainWrite(state, f.base + writePath, f.bytes);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_PlainRead",
                                 [=](benchmark::State& state)
                                 {
                                     F& f = the();
                                     if (!f.ready)
                                         return state.SkipWithError(missing);
                                     PlainRead(state, f.*readPath, f.bytes.size());
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}
} // namespace benchfile
