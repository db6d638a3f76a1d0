// links: tnh_common
// exec of a generated 100,000-line command file ("set" lines over 64 variables, as a
// configuration file holds them), queued and run through the command buffer, against two
// plain splitters over the same bytes: one that finds each line end with memchr and
// counts its words (the floor of any line reader), and one that cuts lines and words
// with std::istringstream. Reported per line: the "per_line" counter is the time one
// line takes in each, so the ratio to either peer reads off the same run.
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/VarSystem.h"
#include "platform/FileSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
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

// Lines cut at each '\n' found by memchr, words counted at each space-to-non-space step.
void BM_MemchrSplitter(benchmark::State& state)
{
    const std::string& bytes = File().bytes;
    for (auto _ : state)
    {
        size_t lines = 0, words = 0;
        const char* p = bytes.data();
        const char* end = p + bytes.size();
        while (p < end)
        {
            const char* eol = static_cast<const char*>(std::memchr(p, '\n', end - p));
            if (!eol)
                eol = end;
            bool inWord = false;
            for (const char* c = p; c < eol; ++c)
            {
                bool space = *c == ' ' || *c == '\t' || *c == '\r';
                words += !space && !inWord;
                inWord = !space;
            }
            ++lines;
            p = eol + 1;
        }
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(words);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["per_line"] = benchmark::Counter(
        kLines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_StreamSplitter(benchmark::State& state)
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
BENCHMARK(BM_MemchrSplitter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamSplitter)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
