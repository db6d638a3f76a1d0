// links: tnh_editor
// The editor's map file on a live window (run under Xvfb): a generated map of 5,000
// objects (4,000 closed boxes of 24 vertices and 36 indices, 1,000 point lights) in the
// global sector, saved by the editor (header, every lump, its server world objects with
// world-space vertices, through a temporary file) and loaded by it (world, meshes and
// their buffers, lights, the default camera), in MB/s of the map file. Beside them, in
// the same run, a plain write and a plain read of the same bytes. Target: the editor's
// save and load within 3 times of their plain peers. Rates are of wall-clock time (the
// plain write waits on the kernel too). The generated folder goes at exit.
#include "BoxMesh.h"
#include "PlainFile.h"
#include "WindowDevice.h"

#include "common/FileManager.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "world/Light.h"
#include "world/MeshObject.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int BOXES = 4000;
constexpr int LIGHTS = 1000;
constexpr float SPACING = 100.0f;
constexpr float HALF_EDGE = 20.0f;

vector3 Place(int i, int side)
{
    const float offset = -0.5f * SPACING * float(side - 1);
    return vector3(offset + SPACING * float(i % side), HALF_EDGE,
                   offset + SPACING * float(i / side));
}

struct Fixture : benchwindow::WindowDevice
{
    CFileManager files;
    CEditor editor;
    std::string base;
    std::string mapPath;
    std::string bytes; // the saved map file
    bool ready = false;

    Fixture()
    {
        if (!ok)
            return;
        char pattern[] = "/tmp/tnh-bench-editormap-XXXXXX";
        base = mkdtemp(pattern);
        mkdir((base + "/bin").c_str(), 0700);
        mkdir((base + "/maps").c_str(), 0700);
        mapPath = base + "/maps/generated.map";
        g_FileManager = &files;
        ready = files.Init(benchfile::EngineForm(base + "/bin/tnh").c_str()) && editor.Init() &&
                editor.NewMap() && Populate() && editor.SaveMap(nullptr, "generated") &&
                benchfile::ReadFile(mapPath, bytes);
        if (!ready)
            std::fprintf(stderr, "the generated map could not be made\n");
    }

    bool AddBox(CWorldEditor* world, int i, int side)
    {
        const std::string name = "box" + std::to_string(i);
        CStaticMesh* object = world->CreateStaticMesh(name.c_str(), true);
        if (!benchbox::FillBoxMesh(device, object, Place(i, side), HALF_EDGE))
            return false;
        object->SetSectorName(CWorldEditor::GLOBAL_SECTOR);
        return world->LinkRenderableObject(object);
    }

    bool Populate()
    {
        CWorldEditor* world = editor.GetMapWorld();
        const int side = int(std::ceil(std::sqrt(double(BOXES))));
        // The global sector first takes in every box.
        const float extent = SPACING * float(side + 2);
        if (world->GetGlobalSectorSize(extent, 1000.0f, extent).x < 0.0f)
            return false;
        for (int i = 0; i < BOXES; ++i)
            if (!AddBox(world, i, side))
                return false;
        for (int i = 0; i < LIGHTS; ++i)
        {
            const std::string name = "lamp" + std::to_string(i);
            CLight* lamp = world->CreateLight(name.c_str(), LIGHT_POINT, true);
            if (!lamp)
                return false;
            lamp->SetPosition(Place(i * (BOXES / LIGHTS), side) + vector3(50, 80, 50));
            lamp->SetRange(150.0f, true);
            if (!world->LinkRenderableObject(lamp))
                return false;
        }
        return true;
    }
};

// Never torn down (the device stays up); only its folder goes at exit.
Fixture& The()
{
    return benchfile::KeptFixture<Fixture>();
}

void BM_EditorMapSave(benchmark::State& state)
{
    Fixture& f = The();
    if (!f.ready)
        return state.SkipWithError("no map");
    for (auto _ : state)
        if (!f.editor.SaveMap(nullptr, "saved"))
            return state.SkipWithError("save failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_EditorMapSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EditorMapLoad(benchmark::State& state)
{
    Fixture& f = The();
    if (!f.ready)
        return state.SkipWithError("no map");
    for (auto _ : state)
    {
        if (!f.editor.LoadMap(nullptr, "generated.map", false))
            return state.SkipWithError("load failed");
        state.PauseTiming();
        f.editor.CloseMap();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
    // The saves after this one work on a loaded map again.
    f.editor.LoadMap(nullptr, "generated.map", false);
}
BENCHMARK(BM_EditorMapLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes written to a file of their own, flushed and closed; the map file read
// whole.
const bool plainPeers =
    benchfile::RegisterPlainPeers(The, "no map", "/maps/plain.map", &Fixture::mapPath);
} // namespace

BENCHMARK_MAIN();
