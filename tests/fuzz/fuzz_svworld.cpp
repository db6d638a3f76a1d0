// links: tnh_server
// Arbitrary bytes as the payload of the server-world-objects lump of a map whose one
// sector is "GlobalWorldSector", loaded through a map handler whose world is the server
// world with a physics system of its own. A load must fail cleanly or succeed; a world
// that loads holds meshes whose indices lie inside their vertices, answers a line and a
// sweep through the sector, and saves each mesh to a record that reads back the same.
#include "common/StoreBuffer.h"
#include "physics/OdeSystem.h"
#include "server/SVFluid.h"
#include "server/SVWorld.h"
#include "server/SVWorldMesh.h"
#include "world/MapHandler.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
class FuzzHandler : public CMapHandler
{
public:
    explicit FuzzHandler(OdeSystem* physicsSystem) : physics(physicsSystem) {}
    ~FuzzHandler() override { CloseMap(); }
    CWorld* CreateWorld() override { return new (std::nothrow) CSVWorld(physics); }

private:
    OdeSystem* physics;
};

OdeSystem& Physics()
{
    static OdeSystem* physics = []
    {
        auto* system = new OdeSystem;
        if (!system->Init())
            abort();
        return system;
    }();
    return *physics;
}

const std::string& Folder()
{
    static std::string folder = []
    {
        char pattern[] = "/tmp/tnh-fuzz-svworld-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made)
            abort();
        return std::string(made);
    }();
    return folder;
}

void PutInt(std::vector<uint8_t>& out, int32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(uint8_t(uint32_t(v) >> (8 * k)));
}

void PutFloat(std::vector<uint8_t>& out, float f)
{
    int32_t v;
    std::memcpy(&v, &f, 4);
    PutInt(out, v);
}

void PutLump(std::vector<uint8_t>& out, int type, const std::vector<uint8_t>& payload)
{
    PutInt(out, type);
    PutInt(out, int32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
}

// Header, id counter, gravity, one sector of 2000 units, the payload as lump 6 and
// every other lump empty.
std::vector<uint8_t> MapAround(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file(CMapHandler::HEADER_SIZE, 0);
    PutInt(file, 0);
    std::vector<uint8_t> gravity;
    PutFloat(gravity, 0);
    PutFloat(gravity, -300);
    PutFloat(gravity, 0);
    std::vector<uint8_t> sectors;
    PutInt(sectors, 1);
    const char* name = "GlobalWorldSector";
    sectors.insert(sectors.end(), name, name + std::strlen(name) + 1);
    PutInt(sectors, 1);
    PutInt(sectors, 10);
    for (float v : {-1000.f, -1000.f, -1000.f, 1000.f, 1000.f, 1000.f, 0.2f, 0.2f, 0.2f, 1.f, 1.4f})
        PutFloat(sectors, v);
    std::vector<uint8_t> zero;
    PutInt(zero, 0);
    const int order[17] = {0, 16, 1, 2, 5, 6, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int type : order)
    {
        if (type == 0)
            PutLump(file, type, gravity);
        else if (type == 1)
            PutLump(file, type, sectors);
        else if (type == 6)
            PutLump(file, type, std::vector<uint8_t>(data, data + size));
        else
            PutLump(file, type, zero);
    }
    return file;
}

void CheckMesh(CSVWorldMesh* mesh)
{
    if (mesh->indexCount % 3 != 0)
        abort();
    for (int i = 0; i < mesh->indexCount; ++i)
        if (mesh->indices[i] < 0 || mesh->indices[i] >= mesh->vertexCount)
            abort();
    CStoreBuffer out;
    if (!mesh->Save(&out))
        abort();
    std::unique_ptr<CSVWorldMesh> copy(mesh->type == WorldObj_SVFluid ? new CSVFluid
                                                                      : new CSVWorldMesh);
    if (!copy->Load(&out) || copy->indexCount != mesh->indexCount ||
        copy->vertexCount != mesh->vertexCount)
        abort();
    copy->Reset();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = Folder() + "/in.map";
    const std::vector<uint8_t> file = MapAround(data, size);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size())
        abort();
    std::fclose(f);
    std::string folder = Folder() + "/";
    for (char& c : folder)
        if (c == '/')
            c = '\\';
    FuzzHandler handler(&Physics());
    if (handler.LoadMap(folder.c_str(), "in", false))
    {
        auto* world = static_cast<CSVWorld*>(handler.GetWorld());
        for (int i = 0; i < world->GetWorldMeshCount(); ++i)
            CheckMesh(world->GetWorldMesh(i));
        for (int i = 0; i < world->GetFluidCount(); ++i)
            CheckMesh(world->GetFluid(i));
        vector3 hit;
        world->LineIntersectWorld(vector3(-500, 10, 3), vector3(500, -10, -3), hit, true);
        world->SweepClear(vector3(-500, 10, 3), vector3(500, 10, -3), 4, 10, 3, true, true,
                          nullptr);
        world->LineIntersectTestForCamera(vector3(0, 500, 0), vector3(1, -500, 2), 3);
    }
    handler.CloseMap();
    return 0;
}
