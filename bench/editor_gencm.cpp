// links: tnh_editor
// The model editor's collision mesh export on a live window (run under Xvfb): a static
// model of 200,000 triangles (four meshes of 50,000 triangles over 25,250 vertices each,
// a grid of 100 x 250 cells) loaded into the model editor, its .cm written by "gencm",
// beside a plain write of the same arrays (counts, positions, indices widened to 32 bits
// with each mesh's offset) in the same run, in MB/s of the file. Target: "gencm" within
// 1.5 times of the plain write. Rates are of wall-clock time; "gencm" syncs its file
// before the rename, so a synced plain write stands beside them. The generated folder
// goes at exit.
#include "WindowDevice.h"

#include "common/FileManager.h"
#include "common/ResourceManager.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "misc/ModelResource.h"
#include "misc/StaticModelResource.h"
#include "world/Model.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int MESHES = 4;
constexpr int CELLS_X = 100, CELLS_Z = 250; // 25,000 cells, 50,000 triangles a mesh

CSMDLMesh* GridMesh(float offset)
{
    auto* mesh = new CSMDLMesh;
    const int columns = CELLS_X + 1, rows = CELLS_Z + 1;
    mesh->vertexCount = columns * rows;
    mesh->indexCount = 6 * CELLS_X * CELLS_Z;
    mesh->positions = new float[size_t(mesh->vertexCount) * 3];
    mesh->texCoords = new float[size_t(mesh->vertexCount) * 2];
    mesh->indices = new uint16_t[size_t(mesh->indexCount)];
    for (int z = 0; z < rows; ++z)
        for (int x = 0; x < columns; ++x)
        {
            const int i = z * columns + x;
            mesh->positions[3 * i] = float(x) + offset;
            mesh->positions[3 * i + 1] = 0.0f;
            mesh->positions[3 * i + 2] = float(z);
            mesh->texCoords[2 * i] = float(x) / CELLS_X;
            mesh->texCoords[2 * i + 1] = float(z) / CELLS_Z;
        }
    int k = 0;
    for (int z = 0; z < CELLS_Z; ++z)
        for (int x = 0; x < CELLS_X; ++x)
        {
            const uint16_t a = uint16_t(z * columns + x), b = uint16_t(a + 1),
                           c = uint16_t(a + columns), d = uint16_t(c + 1);
            for (uint16_t v : {a, c, b, b, c, d})
                mesh->indices[k++] = v;
        }
    CMDLSubMesh* sub = mesh->CreateSubMesh();
    sub->materialIndex = -1;
    sub->indexCount = mesh->indexCount;
    sub->indices = new uint16_t[size_t(sub->indexCount)];
    std::copy(mesh->indices, mesh->indices + mesh->indexCount, sub->indices);
    mesh->boundsMin[0] = offset;
    mesh->boundsMax[0] = offset + CELLS_X;
    mesh->boundsMax[2] = CELLS_Z;
    return mesh;
}

std::string EngineForm(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

struct Fixture : benchwindow::WindowDevice
{
    CFileManager files;
    CResourceManager manager;
    CEditor editor;
    std::string base;
    CStaticModelResource* resource = nullptr;
    size_t fileSize = 0;
    bool ready = false;

    Fixture()
    {
        if (!ok)
            return;
        char pattern[] = "/tmp/tnh-bench-gencm-XXXXXX";
        base = mkdtemp(pattern);
        mkdir((base + "/bin").c_str(), 0700);
        mkdir((base + "/maps").c_str(), 0700);
        mkdir((base + "/models").c_str(), 0700);
        g_FileManager = &files;
        g_ResourceManager = &manager;
        InstallModelResourceFactories(&manager);
        {
            CStaticModelResource model;
            for (int m = 0; m < MESHES; ++m)
                model.meshes.Push(GridMesh(float(m) * (CELLS_X + 10)));
            ready = files.Init(EngineForm(base + "/bin/tnh").c_str()) && editor.Init() &&
                    model.Save(EngineForm(base + "/models/big.smdl").c_str());
        }
        ready =
            ready && editor.SetEditMode(2) && editor.ModelLoad("big.smdl") && editor.GetOpenModel();
        if (ready)
        {
            resource =
                static_cast<CStaticModelResource*>(editor.GetOpenModel()->GetModelResource());
            editor.CmdGenCM();
            struct stat info = {};
            ready = stat((base + "/models/big.cm").c_str(), &info) == 0 && info.st_size > 0;
            fileSize = size_t(info.st_size);
        }
        if (!ready)
            std::fprintf(stderr, "the generated model could not be made\n");
    }
};

Fixture& The()
{
    static Fixture* fixture = new Fixture;
    static const bool cleanup = std::atexit(
                                    []
                                    {
                                        std::error_code ignored;
                                        std::filesystem::remove_all(The().base, ignored);
                                    }) == 0;
    (void)cleanup;
    return *fixture;
}

void BM_GenCM(benchmark::State& state)
{
    Fixture& f = The();
    if (!f.ready)
        return state.SkipWithError("no model");
    for (auto _ : state)
        f.editor.CmdGenCM();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.fileSize));
}
BENCHMARK(BM_GenCM)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same arrays gathered and written with stdio, flushed and closed.
void BM_PlainWrite(benchmark::State& state)
{
    Fixture& f = The();
    if (!f.ready)
        return state.SkipWithError("no model");
    const std::string path = f.base + "/models/plain.cm";
    for (auto _ : state)
    {
        uint32_t counts[2] = {0, 0};
        for (int m = 0; m < f.resource->meshes.GetCount(); ++m)
        {
            counts[0] += uint32_t(f.resource->meshes[m]->vertexCount);
            counts[1] += uint32_t(f.resource->meshes[m]->indexCount);
        }
        FILE* file = std::fopen(path.c_str(), "wb");
        bool ok = file && std::fwrite(counts, 4, 2, file) == 2;
        for (int m = 0; ok && m < f.resource->meshes.GetCount(); ++m)
        {
            const CMDLMesh* mesh = f.resource->meshes[m];
            ok = std::fwrite(mesh->positions, 12, size_t(mesh->vertexCount), file) ==
                 size_t(mesh->vertexCount);
        }
        std::vector<uint32_t> wide;
        uint32_t offset = 0;
        for (int m = 0; ok && m < f.resource->meshes.GetCount(); ++m)
        {
            const CMDLMesh* mesh = f.resource->meshes[m];
            wide.resize(size_t(mesh->indexCount));
            for (int i = 0; i < mesh->indexCount; ++i)
                wide[size_t(i)] = mesh->indices[i] + offset;
            offset += uint32_t(mesh->vertexCount);
            ok = std::fwrite(wide.data(), 4, wide.size(), file) == wide.size();
        }
        if (!file || !ok || std::fflush(file) != 0 || std::fclose(file) != 0)
            return state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.fileSize));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain write with the file synced before it is closed, as "gencm" does before it
// renames its temporary file over the old one: where the wall-clock time goes.
void BM_PlainWriteSynced(benchmark::State& state)
{
    Fixture& f = The();
    if (!f.ready)
        return state.SkipWithError("no model");
    const std::string path = f.base + "/models/synced.cm";
    std::string bytes;
    {
        FILE* file = std::fopen((f.base + "/models/big.cm").c_str(), "rb");
        bytes.resize(f.fileSize);
        if (!file || std::fread(&bytes[0], 1, bytes.size(), file) != bytes.size())
            return state.SkipWithError("read failed");
        std::fclose(file);
    }
    for (auto _ : state)
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            std::fflush(file) != 0 || fsync(fileno(file)) != 0 || std::fclose(file) != 0)
            return state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.fileSize));
}
BENCHMARK(BM_PlainWriteSynced)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
