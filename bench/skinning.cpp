// links: tnh_world
// Processor skinning of a 5,000-vertex skeletal model (two bones, one walk cycle) on a
// live window (run under Xvfb): a skeletal model's Update and UpdateMeshes, which pose
// the skeleton and write position, normal, tangent and texture coordinates into the
// mesh's dynamic vertex buffer, beside a second Cal3D model instance of the same core
// model posed the same way whose CalRenderer writes the same vertices (vertices,
// normals and coordinates, then tangents) into plain arrays.
#include "WindowDevice.h"

#include "../tests/world/SkeletalFixture.h"

#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/VertexBuffer.h"
#include "misc/SkeletalModelResource.h"
#include "world/SkeletalModel.h"

#include <benchmark/benchmark.h>

#include <cal3d/cal3d.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int QUADS = 1250; // 5,000 vertices
constexpr float STEP = 1.0f / 60.0f;

struct Fixture : benchwindow::WindowDevice
{
    std::string folder;
    CSkeletalModelResource resource;

    Fixture() : WindowDevice({{"r_lightmapping", "0"}})
    {
        char pattern[] = "/tmp/tnh-bench-skinning-XXXXXX";
        folder = std::string(mkdtemp(pattern)) + "/";
        ok = ok && skeletalfixture::WriteAll(folder, QUADS);
        FILE* f = std::fopen((folder + "body.cmdl").c_str(), "wb");
        const std::string text = skeletalfixture::CmdlText(false);
        ok = ok && f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
        if (f)
            std::fclose(f);
        std::string path = folder + "body.cmdl";
        for (char& c : path)
            if (c == '/')
                c = '\\';
        resource.SetName("body.cmdl");
        resource.SetPath(path.c_str());
        ok = ok && resource.Load();
        // The models hold references of their own; the fixture keeps the resource.
        resource.refCount = 1000;
        resource.unloadWhenUnreferenced = 0;
    }
};

Fixture& The()
{
    static Fixture fixture;
    return fixture;
}

void BM_SkinThroughUpdateMeshes(benchmark::State& state)
{
    Fixture& f = The();
    if (!f.ok)
        return state.SkipWithError("no fixture");
    CSkeletalModel model;
    if (!model.CreateFromResource(&f.resource) || model.GetMeshCount() != 1 ||
        model.GetMesh(0)->vertexBuffer->GetVertexCount() != 4 * QUADS || model.hardwareModel)
        return state.SkipWithError("model not built for processor skinning");
    model.AnimNewCycle(0, 1.0f, 0.0f);
    int frame = 0;
    const int before = model.GetSkinCount();
    for (auto _ : state)
    {
        model.Update(++frame, STEP);
        model.UpdateMeshes();
    }
    state.counters["vertices"] = 4 * QUADS;
    // One skinning a frame: every iteration moved the model's time.
    state.counters["skins"] = double(model.GetSkinCount() - before) / double(state.iterations());
    model.Reset();
}
BENCHMARK(BM_SkinThroughUpdateMeshes)->Unit(benchmark::kMicrosecond);

void BM_SkinThroughCal3DRenderer(benchmark::State& state)
{
    Fixture& f = The();
    if (!f.ok)
        return state.SkipWithError("no fixture");
    CalModel instance(f.resource.GetCoreModel());
    if (!instance.attachMesh(0))
        return state.SkipWithError("attach failed");
    // Posed and skinned as the skeletal model does: no internal data, tangents of map 0.
    instance.disableInternalData();
    for (CalMesh* mesh : instance.getVectorMesh())
        for (CalSubmesh* sub : mesh->getVectorSubmesh())
            sub->enableTangents(0, true);
    instance.setMaterialSet(0);
    instance.getMixer()->blendCycle(0, 1.0f, 0.0f);
    CalRenderer* renderer = instance.getRenderer();
    std::vector<float> main(size_t(4 * QUADS) * 8), tangents(size_t(4 * QUADS) * 4);
    for (auto _ : state)
    {
        instance.update(STEP);
        if (!renderer->beginRendering())
            return state.SkipWithError("no meshes");
        for (int m = 0; m < renderer->getMeshCount(); ++m)
            for (int s = 0; s < renderer->getSubmeshCount(m); ++s)
            {
                renderer->selectMeshSubmesh(m, s);
                renderer->getVerticesNormalsAndTexCoords(main.data(), 1);
                renderer->getTangentSpaces(0, tangents.data());
            }
        renderer->endRendering();
        benchmark::DoNotOptimize(main.data());
        benchmark::DoNotOptimize(tangents.data());
    }
    state.counters["vertices"] = 4 * QUADS;
}
BENCHMARK(BM_SkinThroughCal3DRenderer)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
