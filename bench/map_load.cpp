// links: tnh_world
// Map loads on a live window (run under Xvfb): maps of 300, 3,000 and 30,000 closed boxes
// (24 vertices, 36 indices each, one material, no texture) in one sector, lit by one
// static point light per four boxes, made once with the engine's own writers. Loading
// each through the map handler (world, meshes, their buffers, the lights' links and the
// final balance of the tree) beside a plain peer that reads the file's bytes and puts the
// same boxes' vertices and indices into buffer objects directly. The load should grow as
// its peer does: linearly in the boxes.
#include "BoxMesh.h"
#include "WindowDevice.h"

#include "gfx/GLDispatch.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "world/Light.h"
#include "world/MapHandler.h"
#include "world/MeshObject.h"
#include "world/Sector.h"
#include "world/WorldNodeTree.h"
#include "world/WorldRenderable.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr float SPACING = 100.0f;
constexpr float HALF_EDGE = 20.0f;
constexpr int BOXES_PER_LIGHT = 4;

class BenchMapHandler : public CMapHandler
{
public:
    CWorld* CreateWorld() override { return new (std::nothrow) CWorldRenderable; }
};

int Side(int boxes)
{
    return int(std::ceil(std::sqrt(double(boxes))));
}

vector3 BoxCentre(int i, int side)
{
    const float offset = -0.5f * SPACING * float(side - 1);
    return vector3(offset + SPACING * float(i % side), HALF_EDGE,
                   offset + SPACING * float(i / side));
}

struct Fixture : benchwindow::WindowDevice
{
    std::string folder;
    std::map<int, std::string> maps;

    Fixture()
    {
        char pattern[] = "/tmp/tnh-bench-maps-XXXXXX";
        folder = std::string(mkdtemp(pattern)) + "/";
    }

    // The map of that many boxes, made on first use; empty when it could not be made.
    const std::string& MapOf(int boxes)
    {
        auto found = maps.find(boxes);
        if (found != maps.end())
            return found->second;
        std::string name = "boxes" + std::to_string(boxes);
        if (!WriteMap(boxes, folder + name + ".map"))
            name.clear();
        return maps[boxes] = name;
    }

    bool AddBox(CWorldRenderable* world, int i, int side)
    {
        const std::string meshName = "box" + std::to_string(i);
        CStaticMesh* object = world->CreateStaticMesh(meshName.c_str(), true);
        if (!benchbox::FillBoxMesh(device, object, BoxCentre(i, side), HALF_EDGE))
            return false;
        object->SetSectorName("GlobalWorldSector");
        return world->LinkRenderableObject(object);
    }

    bool WriteMap(int boxes, const std::string& path)
    {
        BenchMapHandler handler;
        handler.world = handler.CreateWorld();
        auto* world = static_cast<CWorldRenderable*>(handler.world);
        const int side = Side(boxes);
        const float extent = SPACING * float(side);
        CBBox bounds(vector3(-extent, -extent, -extent), vector3(extent, extent, extent));
        CSector* sector = world ? world->CreateSector("GlobalWorldSector") : nullptr;
        bool made = sector && sector->Init(world, bounds, TREE_OCTREE, 10);
        {
            // Each box asks whether its name is taken, as the map's reader does.
            CWorld::CNameScope names(world->staticMeshes);
            for (int i = 0; made && i < boxes; ++i)
                made = AddBox(world, i, side);
        }
        // The lights move no mesh: the tree may keep what it learns of their boxes.
        if (made)
            sector->GetTree()->FreezeBoxes(true);
        for (int i = 0; made && i < boxes / BOXES_PER_LIGHT; ++i)
        {
            const std::string lightName = "lamp" + std::to_string(i);
            CLight* lamp = world->CreateLight(lightName.c_str(), LIGHT_POINT, true);
            made = lamp != nullptr;
            if (!made)
                break;
            lamp->SetPosition(BoxCentre(i * BOXES_PER_LIGHT, side) + vector3(50, 80, 50));
            lamp->SetRange(150.0f, false);
            lamp->SetDiffuseColor(color4(1.0f, 0.9f, 0.8f, 1.0f), false);
            made = world->LinkRenderableObject(lamp);
        }
        if (sector && sector->GetTree())
            sector->GetTree()->FreezeBoxes(false);
        made = made && handler.SaveMap(path.c_str());
        handler.DestroyWorld();
        return made;
    }
};

Fixture& The()
{
    static Fixture fixture;
    return fixture;
}

void BM_MapLoad(benchmark::State& state)
{
    Fixture& f = The();
    const int boxes = int(state.range(0));
    const std::string name = f.ok ? f.MapOf(boxes) : std::string();
    if (name.empty())
        return state.SkipWithError("no map");
    BenchMapHandler handler;
    handler.Init();
    for (auto _ : state)
    {
        if (!handler.LoadMap(f.folder.c_str(), name.c_str(), false))
            return state.SkipWithError("load failed");
        state.PauseTiming();
        handler.CloseMap();
        state.ResumeTiming();
    }
    handler.Shutdown();
    state.SetItemsProcessed(state.iterations() * boxes);
}
BENCHMARK(BM_MapLoad)->Arg(300)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

// The same boxes from the same file's bytes straight into one buffer object each.
void BM_PlainBoxUpload(benchmark::State& state)
{
    Fixture& f = The();
    const int boxes = int(state.range(0));
    const std::string name = f.ok ? f.MapOf(boxes) : std::string();
    if (name.empty() || !g_GL.GenBuffersARB)
        return state.SkipWithError("no map or no buffer objects");
    const int side = Side(boxes);
    std::vector<GLuint> objects(size_t(boxes) * 2);
    for (auto _ : state)
    {
        FILE* file = std::fopen((f.folder + name + ".map").c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        std::string bytes(size_t(std::ftell(file)), '\0');
        std::fseek(file, 0, SEEK_SET);
        benchmark::DoNotOptimize(std::fread(&bytes[0], 1, bytes.size(), file));
        std::fclose(file);
        g_GL.GenBuffersARB(GLsizei(objects.size()), objects.data());
        std::vector<benchbox::Vertex> v;
        std::vector<uint16_t> idx;
        for (int i = 0; i < boxes; ++i)
        {
            v.clear();
            idx.clear();
            benchbox::BoxGeometry(BoxCentre(i, side), HALF_EDGE, v, idx);
            g_GL.BindBufferARB(GL_ARRAY_BUFFER_ARB, objects[2 * i]);
            g_GL.BufferDataARB(GL_ARRAY_BUFFER_ARB,
                               GLsizeiptrARB(v.size() * sizeof(benchbox::Vertex)), v.data(),
                               GL_STATIC_DRAW_ARB);
            g_GL.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, objects[2 * i + 1]);
            g_GL.BufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GLsizeiptrARB(idx.size() * 2),
                               idx.data(), GL_STATIC_DRAW_ARB);
        }
        g_GL.BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        g_GL.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        state.PauseTiming();
        g_GL.DeleteBuffersARB(GLsizei(objects.size()), objects.data());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * boxes);
}
BENCHMARK(BM_PlainBoxUpload)->Arg(300)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
