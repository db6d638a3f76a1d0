// links: tnh_bindings
// The editor's .path object file through the script functions: a path of 10,000 way
// points selected in a new map, saved by lEd_PathSave (its name, its record, through a
// temporary file renamed over the old one) and loaded by lEd_PathLoad (the file read
// whole, the way points rebuilt, the path relinked in place), in MB/s of the file.
// Beside them, in the same run, a plain write and a plain read of the same bytes.
// Target: the script functions' save and load within 3 times of their plain peers.
// Rates are of wall-clock time. No window is needed; the generated folder goes at exit.
#include "PlainFile.h"

#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/FileManager.h"
#include "common/VarSystem.h"
#include "editor/Editor.h"
#include "world/Path.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

bool lEd_PathAdd();
bool lEd_PathLoad(const char* name);
bool lEd_PathSave(const char* name);

namespace
{
using benchfile::EngineForm;
using benchfile::ReadFile;

constexpr int WAY_POINTS = 10000;

struct Fixture
{
    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    CFileManager files;
    CEditor editor;
    std::string base;
    std::string pathFile;
    std::string bytes; // the saved .path file
    CPath* path = nullptr;
    bool ready = false;

    Fixture()
    {
        g_CmdSystem = &cmdSystem;
        g_VarSystem = &varSystem;
        g_CmdBuffer = &cmdBuffer;
        char pattern[] = "/tmp/tnh-bench-editorpaths-XXXXXX";
        base = mkdtemp(pattern);
        for (const char* folder : {"/bin", "/maps", "/objects"})
            mkdir((base + folder).c_str(), 0700);
        pathFile = base + "/objects/generated.path";
        g_FileManager = &files;
        ready =
            files.Init(EngineForm(base + "/bin/tnh").c_str()) && editor.Init() && editor.NewMap();
        g_Editor = &editor;
        ready = ready && lEd_PathAdd() && Populate() && lEd_PathSave("generated") &&
                ReadFile(pathFile, bytes);
        if (!ready)
            std::fprintf(stderr, "the generated path could not be made\n");
    }

    bool Populate()
    {
        path = static_cast<CPath*>(editor.GetSelectedObject());
        if (!path)
            return false;
        // A winding climb, each point turned a little further about Y.
        for (int i = 0; i < WAY_POINTS; ++i)
        {
            quaternion turn;
            turn.SetRotateXYZ(0.0f, 0.01f * float(i), 0.0f);
            path->AddPoint(float(i), vector3(float(i % 100), 0.5f * float(i), float(i / 100)),
                           turn);
        }
        return path->GetPointCount() == WAY_POINTS;
    }
};

// Never torn down; only its folder goes at exit.
Fixture& The()
{
    return benchfile::KeptFixture<Fixture>();
}

void BM_PathSave(benchmark::State& state)
{
    Fixture& f = The();
    if (!f.ready)
        return state.SkipWithError("no path");
    for (auto _ : state)
        if (!lEd_PathSave("saved"))
            return state.SkipWithError("save failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_PathSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PathLoad(benchmark::State& state)
{
    Fixture& f = The();
    if (!f.ready)
        return state.SkipWithError("no path");
    for (auto _ : state)
        if (!lEd_PathLoad("generated") || f.path->GetPointCount() != WAY_POINTS)
            return state.SkipWithError("load failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_PathLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes written to a file of their own, flushed and closed; the path file read
// whole.
const bool plainPeers =
    benchfile::RegisterPlainPeers(The, "no path", "/objects/plain.path", &Fixture::pathFile);
} // namespace

BENCHMARK_MAIN();
