// links: tnh_common
// exec of a generated 100,000-line command file ("set" lines over 64 variables, as a
// configuration file holds them), queued and run through the command buffer, against a
// plain splitter that cuts the same bytes into lines and words with the standard
// library. Reported per line: the "per_line" counter is the time one line takes.
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/VarSystem.h"
#include "platform/FileSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kLines = 100000;

struct CommandFile
{
    std::string folder, bytes;
    CommandFile()
    {
        char pattern[] = "/tmp/tnh-bench-XXXXXX";
        folder = mkdtemp(pattern);
        std::ostringstream out;
        for (int i = 0; i < kLines; ++i)
            out << "set bench_var_" << (i % 64) << " value_" << i << "\n";
        bytes = out.str();
        std::ofstream(folder + "/bench.cfg", std::ios::binary) << bytes;
    }
    ~CommandFile()
    {
        std::remove((folder + "/bench.cfg").c_str());
        rmdir(folder.c_str());
    }
};

const CommandFile& File()
{
    static CommandFile file;
    return file;
}

void BM_Exec(benchmark::State& state)
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    g_CmdSystem = &cmdSystem;
    g_VarSystem = &varSystem;
    g_CmdBuffer = &cmdBuffer;
    cmdSystem.RegisterSystemCommands();
    varSystem.RegisterSystemCommands();
    std::string base = platform::ToEnginePath(File().folder) + "\\";
    varSystem.CreateVar("basedir", base.c_str(), CVAR_READONLY, nullptr);
    for (auto _ : state)
    {
        cmdBuffer.AddText("exec bench.cfg");
        cmdBuffer.Execute();
    }
    benchmark::DoNotOptimize(varSystem.GetString("bench_var_1"));
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["per_line"] = benchmark::Counter(
        kLines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    g_CmdSystem = nullptr;
    g_VarSystem = nullptr;
    g_CmdBuffer = nullptr;
}

void BM_PlainSplitter(benchmark::State& state)
{
    const std::string& bytes = File().bytes;
    for (auto _ : state)
    {
        size_t words = 0;
        std::istringstream in(bytes);
        std::string line;
        while (std::getline(in, line))
        {
            std::vector<std::string> split;
            std::istringstream ws(line);
            std::string w;
            while (ws >> w)
                split.push_back(w);
            words += split.size();
        }
        benchmark::DoNotOptimize(words);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["per_line"] = benchmark::Counter(
        kLines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_Exec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSplitter)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
