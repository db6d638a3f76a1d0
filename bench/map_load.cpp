// links: tnh_world
// Map loads on a live window (run under Xvfb): maps of 300, 3,000 and 30,000 closed boxes
// (24 vertices, 36 indices each, one material, no texture) in one sector, lit by one
// static point light per four boxes, made once with the engine's own writers. Loading
// each through the map handler (world, meshes, their buffers, the lights' links and the
// final balance of the tree) beside a plain peer that reads the file's bytes and puts the
// same boxes' vertices and indices into buffer objects directly. The load should grow as
// its peer does: linearly in the boxes.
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

struct Vertex
{
    vector3 position, normal;
    vector2 uv;
};

// The 24 vertices and 36 indices of a box about c.
void BoxGeometry(const vector3& c, std::vector<Vertex>& v, std::vector<uint16_t>& idx)
{
    const float h = HALF_EDGE;
    const vector3 axes[3] = {vector3(1, 0, 0), vector3(0, 1, 0), vector3(0, 0, 1)};
    for (int a = 0; a < 3; ++a)
        for (float sign : {1.0f, -1.0f})
        {
            const vector3 n = axes[a] * sign;
            const vector3 u = axes[(a + 1) % 3] * h, w = axes[(a + 2) % 3] * (h * sign);
            const vector3 centre = c + n * h;
            const uint16_t base = uint16_t(v.size());
            v.push_back({centre - u - w, n, vector2(0, 0)});
            v.push_back({centre + u - w, n, vector2(1, 0)});
            v.push_back({centre + u + w, n, vector2(1, 1)});
            v.push_back({centre - u + w, n, vector2(0, 1)});
            for (int k : {0, 2, 1, 0, 3, 2})
                idx.push_back(uint16_t(base + k));
        }
}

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
        CMesh* mesh = object ? object->CreateMesh() : nullptr;
        std::vector<Vertex> v;
        std::vector<uint16_t> idx;
        BoxGeometry(BoxCentre(i, side), v, idx);
        const uint32_t format =
            StreamBit(VS_POSITION) | StreamBit(VS_NORMAL) | StreamBit(VS_TEXCOORD0);
        CVertexBuffer* vb = device.CreateVertexBuffer(VP_STATIC, format, int(v.size()));
        CIndexBuffer* ib = device.CreateIndexBuffer(IK_TRIANGLES, int(idx.size()));
        if (!mesh || !vb || !ib || !vb->Lock(LOCK_WRITE))
            return false;
        for (size_t k = 0; k < v.size(); ++k)
        {
            vb->SetPosition(int(k), v[k].position);
            vb->SetNormal(int(k), v[k].normal);
            vb->SetTexCoord(int(k), 0, v[k].uv);
        }
        vb->Unlock();
        if (!ib->Lock(LOCK_WRITE))
            return false;
        ib->SetData(idx.data());
        ib->Unlock();
        mesh->SetBuffers(vb, ib);
        const vector3 c = BoxCentre(i, side), h(HALF_EDGE, HALF_EDGE, HALF_EDGE);
        mesh->boundsMin = c - h;
        mesh->boundsMax = c + h;
        object->boundsMin = c - h;
        object->boundsMax = c + h;
        CSubMesh* sub = mesh->CreateSubMesh();
        if (!sub || !sub->SetIndices(idx.data(), int(idx.size())))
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
        std::vector<Vertex> v;
        std::vector<uint16_t> idx;
        for (int i = 0; i < boxes; ++i)
        {
            v.clear();
            idx.clear();
            BoxGeometry(BoxCentre(i, side), v, idx);
            g_GL.BindBufferARB(GL_ARRAY_BUFFER_ARB, objects[2 * i]);
            g_GL.BufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(v.size() * sizeof(Vertex)),
                               v.data(), GL_STATIC_DRAW_ARB);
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
