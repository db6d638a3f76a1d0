// roomgen <base dir>: makes the small lit room of the default content with the engine's
// own writers: <base dir>/maps/room.map and its two textures in <base dir>/textures. The
// room is the sector "GlobalWorldSector" 1024 units wide, a textured floor 400 units
// square at y = 0 around the origin, a closed textured box of 40 units standing on it at
// the origin (shadow mode 1) and a static point light that casts shadows, placed so that
// from (0, 350, 350) towards the origin the floor, the box and its shadow are in view.
// The materials have no shaders. Needs a display (the meshes' buffers live on the render
// device); exits 0, or 1 after a message. A test checks that the committed files are
// still what this program makes.
#include "common/CmdBuffer.h"
#include "common/CmdSystem.h"
#include "common/ResourceFactory.h"
#include "common/VarSystem.h"
#include "gfx/Image.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/RenderDevice.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "platform/FileSystem.h"
#include "world/Light.h"
#include "world/MapHandler.h"
#include "world/MeshObject.h"
#include "world/Sector.h"
#include "world/WorldRenderable.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace
{
class RoomMapHandler : public CMapHandler
{
public:
    CWorld* CreateWorld() override { return new (std::nothrow) CWorldRenderable; }
};

struct Vertex
{
    vector3 position, normal;
    vector2 uv;
};

// One mesh of one textured sub-mesh from a triangle list.
bool AddMesh(CRenderDevice& device, CStaticMesh* object, const std::vector<Vertex>& vertices,
             const std::vector<uint16_t>& indices, const char* texture)
{
    CMesh* mesh = object->CreateMesh();
    const uint32_t format = StreamBit(VS_POSITION) | StreamBit(VS_NORMAL) | StreamBit(VS_TEXCOORD0);
    CVertexBuffer* vb = device.CreateVertexBuffer(VP_STATIC, format, int(vertices.size()));
    CIndexBuffer* ib = device.CreateIndexBuffer(IK_TRIANGLES, int(indices.size()));
    if (!mesh || !vb || !ib || !vb->Lock(LOCK_WRITE))
        return false;
    vector3 low(1e6f, 1e6f, 1e6f), high(-1e6f, -1e6f, -1e6f);
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const Vertex& v = vertices[i];
        vb->SetPosition(int(i), v.position);
        vb->SetNormal(int(i), v.normal);
        vb->SetTexCoord(int(i), 0, v.uv);
        low = vector3(std::min(low.x, v.position.x), std::min(low.y, v.position.y),
                      std::min(low.z, v.position.z));
        high = vector3(std::max(high.x, v.position.x), std::max(high.y, v.position.y),
                       std::max(high.z, v.position.z));
    }
    vb->Unlock();
    if (!ib->Lock(LOCK_WRITE))
        return false;
    ib->SetData(indices.data());
    ib->Unlock();
    mesh->SetBuffers(vb, ib);
    mesh->boundsMin = low;
    mesh->boundsMax = high;
    object->boundsMin = low;
    object->boundsMax = high;
    CSubMesh* sub = mesh->CreateSubMesh();
    return sub && sub->SetIndices(indices.data(), int(indices.size())) &&
           sub->material.SetTextureLayer(0, TK_Texture2D, texture, "Base", 0, 0, 0);
}

// Four vertices of one face: centre c, half edges u and w, normal n = w x u (the front
// face is counter-clockwise).
void AddFace(std::vector<Vertex>& v, std::vector<uint16_t>& i, const vector3& c, const vector3& u,
             const vector3& w, const vector3& n, float repeat)
{
    const uint16_t base = uint16_t(v.size());
    v.push_back({c - u - w, n, vector2(0, 0)});
    v.push_back({c + u - w, n, vector2(repeat, 0)});
    v.push_back({c + u + w, n, vector2(repeat, repeat)});
    v.push_back({c - u + w, n, vector2(0, repeat)});
    for (int k : {0, 2, 1, 0, 3, 2})
        i.push_back(uint16_t(base + k));
}

// A checker of two colours, 64 x 64 in 8-texel squares.
bool WriteChecker(const std::string& path, const uint8_t a[3], const uint8_t b[3])
{
    constexpr int SIZE = 64;
    auto* pixels = new (std::nothrow) uint8_t[SIZE * SIZE * 3];
    if (!pixels)
        return false;
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x)
        {
            const uint8_t* c = ((x / 8 + y / 8) & 1) ? b : a;
            for (int k = 0; k < 3; ++k)
                pixels[(y * SIZE + x) * 3 + k] = c[k];
        }
    CImage image;
    image.SetData(pixels, SIZE, SIZE, PIXEL_RGB);
    const bool saved = image.SetPath(path.c_str()) && image.Save();
    image.Unload();
    return saved;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: roomgen <base dir>\n");
        return 1;
    }
    const std::string base = argv[1];
    platform::MakeDir((base + "/maps").c_str());
    platform::MakeDir((base + "/textures").c_str());
    const uint8_t stone[3] = {150, 140, 125}, slate[3] = {110, 105, 100};
    const uint8_t wood[3] = {170, 120, 70}, dark[3] = {120, 80, 45};
    if (!WriteChecker(base + "/textures/room_floor.tga", stone, slate) ||
        !WriteChecker(base + "/textures/room_box.tga", wood, dark))
    {
        std::fprintf(stderr, "roomgen: could not write the textures\n");
        return 1;
    }

    CCmdSystem cmdSystem;
    CVarSystem varSystem;
    CCmdBuffer cmdBuffer;
    g_CmdSystem = &cmdSystem;
    g_VarSystem = &varSystem;
    g_CmdBuffer = &cmdBuffer;
    varSystem.CreateVar("engine", "game", 0, nullptr);
    for (auto [name, value] : {std::pair{"vid_fullscreen", "0"}, std::pair{"vid_res", "640x480"}})
    {
        varSystem.CreateVar(name, value, 0, nullptr);
        varSystem.SetVar(name, value);
    }
    int status = 1;
    {
        CRenderDevice device;
        g_RenderDevice = &device;
        if (!device.Init())
            std::fprintf(stderr, "roomgen: the render device did not start (no display?)\n");
        else
        {
            RoomMapHandler handler;
            handler.world = handler.CreateWorld();
            auto* world = static_cast<CWorldRenderable*>(handler.world);
            CSector* sector = world ? world->CreateSector("GlobalWorldSector") : nullptr;
            CBBox bounds(vector3(-512, -512, -512), vector3(512, 512, 512));
            CStaticMesh* floor = world ? world->CreateStaticMesh("floor", true) : nullptr;
            CStaticMesh* box = world ? world->CreateStaticMesh("box", true) : nullptr;
            CLight* lamp = world ? world->CreateLight("lamp", LIGHT_POINT, true) : nullptr;
            bool ok = sector && sector->Init(world, bounds, 1, 10) && floor && box && lamp;
            if (ok)
            {
                sector->SetAmbientColor(color4(0.3f, 0.3f, 0.32f, 1.0f));
                std::vector<Vertex> v;
                std::vector<uint16_t> i;
                AddFace(v, i, vector3(0, 0, 0), vector3(200, 0, 0), vector3(0, 0, 200),
                        vector3(0, 1, 0), 8.0f);
                ok = AddMesh(device, floor, v, i, "room_floor.tga");
                v.clear();
                i.clear();
                const vector3 c(0, 20, 0);
                const float h = 20.0f;
                AddFace(v, i, c + vector3(0, h, 0), vector3(h, 0, 0), vector3(0, 0, h),
                        vector3(0, 1, 0), 1.0f);
                AddFace(v, i, c - vector3(0, h, 0), vector3(0, 0, h), vector3(h, 0, 0),
                        vector3(0, -1, 0), 1.0f);
                AddFace(v, i, c + vector3(h, 0, 0), vector3(0, 0, h), vector3(0, h, 0),
                        vector3(1, 0, 0), 1.0f);
                AddFace(v, i, c - vector3(h, 0, 0), vector3(0, h, 0), vector3(0, 0, h),
                        vector3(-1, 0, 0), 1.0f);
                AddFace(v, i, c + vector3(0, 0, h), vector3(0, h, 0), vector3(h, 0, 0),
                        vector3(0, 0, 1), 1.0f);
                AddFace(v, i, c - vector3(0, 0, h), vector3(h, 0, 0), vector3(0, h, 0),
                        vector3(0, 0, -1), 1.0f);
                ok = ok && AddMesh(device, box, v, i, "room_box.tga");
            }
            if (ok)
            {
                box->GetMesh(0)->shadowMode = SHADOW_VOLUME;
                floor->SetSectorName("GlobalWorldSector");
                box->SetSectorName("GlobalWorldSector");
                lamp->SetPosition(vector3(-120, 180, -90));
                // With its curve: a load sets the curve from the range, so a range
                // without it would not survive a load and save.
                lamp->SetRange(600.0f, true);
                lamp->SetDiffuseColor(color4(1.0f, 0.92f, 0.8f, 1.0f), false);
                lamp->castShadows = 1;
                ok = world->LinkRenderableObject(floor) && world->LinkRenderableObject(box) &&
                     world->LinkRenderableObject(lamp);
            }
            const std::string map = base + "/maps/room.map";
            if (ok && handler.SaveMap(map.c_str()))
                status = 0;
            else
                std::fprintf(stderr, "roomgen: could not make %s\n", map.c_str());
            handler.DestroyWorld();
            device.Shutdown();
        }
        g_RenderDevice = nullptr;
    }
    g_CmdSystem = nullptr;
    g_VarSystem = nullptr;
    g_CmdBuffer = nullptr;
    return status;
}
