// links: tnh_world
// Arbitrary bytes as a .map file, loaded through a map handler whose world holds
// sectors, portals, path blockers and entities, and then through one whose world is the
// renderable world (lights and their portal lighting, billboards, static meshes, light
// maps made by a resource manager without GL). The header's first byte chooses a
// merging world (entities made without scripts). A load must fail cleanly or succeed;
// a map that loads saves, and the saved map loads again and saves the same layout.
#include "common/Messages.h"
#include "common/ResourceManager.h"
#include "gfx/LightMap.h"
#include "world/Entity.h"
#include "world/MapHandler.h"
#include "world/Sector.h"
#include "world/World.h"
#include "world/WorldRenderable.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
class FuzzWorld : public CWorld
{
public:
    ~FuzzWorld() override { Clear(); }
    CSector* CreateSector(const char* name) override
    {
        auto* sector = new (std::nothrow) CSector;
        if (!sector)
            return nullptr;
        sector->SetName(name);
        sectors.Put(sectors.GetLength(), sector);
        return sector;
    }
    CEntity* CreateEntity(const char* name, bool newId) override
    {
        auto* entity = new (std::nothrow) CEntity;
        if (!entity)
            return nullptr;
        entity->world = this;
        entity->SetName(name);
        entities.AddTail(entity);
        if (newId)
            entity->id = NewID();
        return entity;
    }
};

class FuzzRenderableWorld : public CWorldRenderable
{
public:
    ~FuzzRenderableWorld() override { Clear(); }
    CEntity* CreateEntity(const char* name, bool newId) override
    {
        auto* entity = new (std::nothrow) CEntity;
        if (!entity)
            return nullptr;
        entity->world = this;
        entity->SetName(name);
        entities.AddTail(entity);
        if (newId)
            entity->id = NewID();
        return entity;
    }
};

template <typename World> class FuzzHandler : public CMapHandler
{
public:
    CWorld* CreateWorld() override
    {
        auto* world = new World;
        world->merging = header[0] & 1;
        world->kind = WORLD_EDITOR;
        return world;
    }
};

const std::string& Folder()
{
    static std::string folder = []
    {
        char pattern[] = "/tmp/tnh-fuzz-map-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made)
            abort();
        return std::string(made);
    }();
    return folder;
}

std::string EngineForm(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    uint8_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    std::fclose(f);
    return out;
}

// Light maps keep their pixels in memory; without GL they are never uploaded.
void InstallLightMaps()
{
    static CResourceManager manager;
    if (g_ResourceManager)
        return;
    manager.SetFactory(RES_LIGHTMAPS, LightMapFactory());
    g_ResourceManager = &manager;
}

template <typename World> void LoadSaveLoad(const std::string& folder, uint8_t header0)
{
    const std::string out = Folder() + "/out.map";
    const std::string again = Folder() + "/again.map";
    FuzzHandler<World> handler;
    if (handler.LoadMap(folder.c_str(), "in", false))
    {
        if (!handler.SaveMap(EngineForm(out).c_str()))
            abort();
        FuzzHandler<World> second;
        if (!second.LoadMap(folder.c_str(), "out", false))
            abort();
        if (!second.SaveMap(EngineForm(again).c_str()))
            abort();
        // The second save has the first one's layout. Its bytes may differ: portals take
        // new ids as they load (the id counter grows), a merging world names its entities
        // from the counter, and a sector's box becomes a cube again on each load, which
        // float rounding can move by a few units in the last place.
        if (ReadAll(out).size() != ReadAll(again).size() && !(header0 & 1))
            abort();
        second.CloseMap();
    }
    handler.CloseMap();
    std::remove(out.c_str());
    std::remove(again.c_str());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in = Folder() + "/in.map";
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f)
        abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        abort();
    std::fclose(f);
    const std::string folder = EngineForm(Folder()) + "\\";
    const uint8_t header0 = size > 0 ? data[0] : 0;
    InstallLightMaps();
    LoadSaveLoad<FuzzWorld>(folder, header0);
    LoadSaveLoad<FuzzRenderableWorld>(folder, header0);
    std::remove(in.c_str());
    return 0;
}
