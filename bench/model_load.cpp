// links: tnh_misc
// Model loads on a live window (run under Xvfb). Skeletal: a model of a two-bone
// skeleton, a 4,000-quad mesh, an animation and a material through its .cmdl beside the
// same Cal3D files through Cal3D's loaders directly, and the hardware build (shared
// buffers) apart. Static: a 100,000-vertex .smdl (two meshes of 50,000) read through
// the model's reader beside a plain read of the file's bytes, and with the buffer
// creation apart.
#include "WindowDevice.h"

#include "../tests/misc/Cal3DFiles.cpp"

#include "common/StoreBuffer.h"
#include "gfx/RenderDevice.h"
#include "misc/SkeletalModelResource.h"
#include "misc/StaticModelResource.h"

#include <benchmark/benchmark.h>

#include <cal3d/cal3d.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
struct Fixture : benchwindow::WindowDevice
{
    std::string folder;

    Fixture()
    {
        char pattern[] = "/tmp/tnh-bench-models-XXXXXX";
        folder = std::string(mkdtemp(pattern)) + "/";
        ok = ok && cal3dfiles::WriteSkeleton(folder + "body.csf") &&
             cal3dfiles::WriteMesh(folder + "body.cmf", 4000, 1) &&
             cal3dfiles::WriteAnimation(folder + "walk.caf", 2.0f) &&
             cal3dfiles::WriteMaterial(folder + "skin.crf", "skin.png");
        Write("soft.cmdl", "skeleton = body.csf\nmesh = body.cmf\nanimation = walk.caf\n"
                           "material = skin.crf\n");
        Write("hard.cmdl", "skeleton = body.csf\nmesh = body.cmf\nanimation = walk.caf\n"
                           "material = skin.crf\nhardware = 1\n");
        ok = ok && WriteSmdl();
    }
    void Write(const char* name, const std::string& text)
    {
        FILE* f = std::fopen((folder + name).c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // The engine's form of a file of the folder.
    std::string EnginePath(const char* name) const
    {
        std::string path = folder + name;
        for (char& c : path)
            if (c == '/')
                c = '\\';
        return path;
    }
    bool WriteSmdl()
    {
        CStaticModelResource model;
        for (int m = 0; m < 2; ++m)
        {
            auto* mesh = new CSMDLMesh;
            const int quads = 12500;
            mesh->vertexCount = 4 * quads;
            mesh->indexCount = 6 * quads;
            mesh->positions = new float[size_t(mesh->vertexCount) * 3];
            mesh->texCoords = new float[size_t(mesh->vertexCount) * 2];
            mesh->indices = new uint16_t[size_t(mesh->indexCount)];
            for (int v = 0; v < mesh->vertexCount; ++v)
            {
                mesh->positions[3 * v] = float(v / 4) + float((v % 4) == 1 || (v % 4) == 2);
                mesh->positions[3 * v + 1] = float((v % 4) >= 2);
                mesh->positions[3 * v + 2] = float(m);
                mesh->texCoords[2 * v] = mesh->positions[3 * v];
                mesh->texCoords[2 * v + 1] = mesh->positions[3 * v + 1];
            }
            const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
            for (int i = 0; i < mesh->indexCount; ++i)
                mesh->indices[i] = uint16_t(4 * (i / 6) + quad[i % 6]);
            CMDLSubMesh* sub = mesh->CreateSubMesh();
            sub->indexCount = mesh->indexCount;
            sub->indices = new uint16_t[size_t(sub->indexCount)];
            std::copy(mesh->indices, mesh->indices + mesh->indexCount, sub->indices);
            mesh->shadowMode = 0;
            model.meshes.Push(mesh);
        }
        return model.Save(EnginePath("big.smdl").c_str());
    }
};

Fixture& The()
{
    static Fixture fixture;
    return fixture;
}

void LoadSkeletal(benchmark::State& state, const char* name)
{
    Fixture& f = The();
    if (!f.ok)
        return state.SkipWithError("no fixture");
    const std::string path = f.EnginePath(name);
    for (auto _ : state)
    {
        CSkeletalModelResource model;
        model.SetName(name);
        model.SetPath(path.c_str());
        if (!model.Load())
            return state.SkipWithError("load failed");
        benchmark::DoNotOptimize(model.GetCoreModel());
    }
}

void BM_SkeletalThroughCmdl(benchmark::State& state)
{
    LoadSkeletal(state, "soft.cmdl");
}
BENCHMARK(BM_SkeletalThroughCmdl)->Unit(benchmark::kMillisecond);

void BM_SkeletalCal3DDirect(benchmark::State& state)
{
    Fixture& f = The();
    if (!f.ok)
        return state.SkipWithError("no fixture");
    for (auto _ : state)
    {
        auto* core = new CalCoreModel("soft.cmdl");
        bool ok = core->loadCoreSkeleton(f.folder + "body.csf") &&
                  core->loadCoreMesh(f.folder + "body.cmf") != -1 &&
                  core->loadCoreAnimation(f.folder + "walk.caf") != -1 &&
                  core->loadCoreMaterial(f.folder + "skin.crf") != -1;
        if (!ok)
            return state.SkipWithError("Cal3D load failed");
        core->scale(1.0f);
        // Freed as the engine frees a model (with its animations' tracks).
        CalCoreAnimation* animation = core->getCoreAnimation(0);
        for (CalCoreTrack* track : animation->getListCoreTrack())
        {
            track->destroy();
            delete track;
        }
        animation->getListCoreTrack().clear();
        delete core;
    }
}
BENCHMARK(BM_SkeletalCal3DDirect)->Unit(benchmark::kMillisecond);

void BM_SkeletalWithHardwareBuild(benchmark::State& state)
{
    LoadSkeletal(state, "hard.cmdl");
}
BENCHMARK(BM_SkeletalWithHardwareBuild)->Unit(benchmark::kMillisecond);

void BM_Smdl100kRead(benchmark::State& state)
{
    Fixture& f = The();
    if (!f.ok)
        return state.SkipWithError("no fixture");
    const std::string path = f.EnginePath("big.smdl");
    for (auto _ : state)
    {
        CStaticModelResource model;
        model.SetPath(path.c_str());
        model.loaded = 1;
        if (!model.ReadFile() || model.GetMeshCount() != 2)
            return state.SkipWithError("read failed");
        model.Unload();
    }
}
BENCHMARK(BM_Smdl100kRead)->Unit(benchmark::kMillisecond);

void BM_Smdl100kPlainFileRead(benchmark::State& state)
{
    Fixture& f = The();
    if (!f.ok)
        return state.SkipWithError("no fixture");
    const std::string path = f.folder + "big.smdl";
    for (auto _ : state)
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        const long size = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        std::string bytes(size_t(size), '\0');
        benchmark::DoNotOptimize(std::fread(&bytes[0], 1, bytes.size(), file));
        std::fclose(file);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_Smdl100kPlainFileRead)->Unit(benchmark::kMillisecond);

void BM_Smdl100kLoadWithBuffers(benchmark::State& state)
{
    Fixture& f = The();
    if (!f.ok)
        return state.SkipWithError("no fixture");
    const std::string path = f.EnginePath("big.smdl");
    for (auto _ : state)
    {
        CStaticModelResource model;
        model.SetPath(path.c_str());
        if (!model.Load())
            return state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_Smdl100kLoadWithBuffers)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
