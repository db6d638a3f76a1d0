// The server world's map: the server-world-objects lump and its bad records, sector
// spaces, placement into them, creation and removal of its objects, and the map tool's
// -server world over the same maps.
#include "CaptureConsole.h"
#include "ServerMaps.h"

#include "physics/OdeCollideObject.h"
#include "server/SVCameraObject.h"
#include "server/SVGeometry.h"
#include "server/SVFluid.h"
#include "server/SVSector.h"
#include "server/SVWorldMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sys/wait.h>

namespace
{
std::vector<MapLump> RoomLumps(const std::vector<MeshShape>& meshes)
{
    std::vector<MapLump> lumps = EmptyMapLumps();
    ReplaceLump(lumps, GlobalSectorLump(1000));
    ReplaceLump(lumps, ServerObjectsLump(meshes));
    return lumps;
}

MeshShape Pond()
{
    MeshShape pond = Floor("pond", 30, 10);
    pond.fluid = true;
    pond.name = "pond";
    return pond;
}

struct ToolRun
{
    int status = -1;
    std::string output;
};

ToolRun MapTool(const std::string& arguments)
{
    ToolRun run;
    const std::string command = std::string(TNH_TEST_BIN_DIR) + "/maptool " + arguments + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return run;
    char line[512];
    while (std::fgets(line, sizeof(line), p))
        run.output += line;
    run.status = WEXITSTATUS(pclose(p));
    return run;
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Lump 6 records that each fail the load with their own message.
struct BadRecord
{
    const char* what;
    int32_t vertices;
    int32_t indices;
    int cutBytes;
    int32_t badIndex;
};
const BadRecord BAD_RECORDS[] = {
    {"negative vertex count", -1, -2, 0, -1},
    {"negative index count", -2, -6, 0, -1},
    {"index count of 5", -2, 5, 0, -1},
    {"oversized vertex count", 0x7FFFFFFF, -2, 0, -1},
    {"oversized index count", -2, 0x7FFFFFF9, 0, -1},
    {"index at the vertex count", -2, -2, 0, 4},
    {"cut short", -2, -2, 7, -1},
};

std::vector<MapLump> BadRecordLumps(const BadRecord& bad)
{
    MeshShape floor = Floor("broken", 10, 0);
    floor.vertexCountOverride = bad.vertices;
    floor.indexCountOverride = bad.indices;
    if (bad.badIndex != -1)
        floor.indices[5] = bad.badIndex;
    std::vector<MapLump> lumps = RoomLumps({floor});
    for (MapLump& lump : lumps)
        if (lump.type == LUMP_SVWORLDOBJECTS)
            lump.payload.resize(lump.payload.size() - size_t(bad.cutBytes));
    return lumps;
}
} // namespace

TEST(SVWorldLumps, FloorAndFluidLoadIntoTheirSectorSpaces)
{
    ServerWorldFixture fixture;
    CaptureConsole console;
    ASSERT_TRUE(fixture.Load(RoomLumps({Floor("floor", 100, 0), Pond()}))) << console.text;
    CSVWorld* world = fixture.World();
    EXPECT_EQ(world->GetKind(), WORLD_SERVER);
    ASSERT_EQ(world->GetWorldMeshCount(), 1);
    ASSERT_EQ(world->GetFluidCount(), 1);
    auto* sector = static_cast<CSVSector*>(world->FindSector("GlobalWorldSector"));
    ASSERT_NE(sector, nullptr);
    ASSERT_NE(sector->space, nullptr);
    EXPECT_EQ(sector->space->GetCategoryBits(), 0x10u);
    EXPECT_EQ(sector->space->GetKind(), ODE_SPACE_HASH);
    CSVWorldMesh* floor = world->GetWorldMesh(0);
    CSVFluid* pond = world->GetFluid(0);
    for (CSVWorldMesh* mesh : {floor, static_cast<CSVWorldMesh*>(pond)})
    {
        ASSERT_NE(mesh->collideObject, nullptr);
        EXPECT_EQ(mesh->collideObject->GetSpace(), sector->space);
        EXPECT_EQ(mesh->collideObject->GetOwner(), static_cast<OdeOwner*>(mesh));
        EXPECT_TRUE(mesh->linked);
        EXPECT_GT(mesh->GetWorldNodeCount(), 0) << "in the sector's tree";
    }
    EXPECT_TRUE(floor->CollidesWithEntities());
    floor->blocking = 0;
    EXPECT_FALSE(floor->CollidesWithEntities());
    EXPECT_STREQ(pond->GetDescription(), "Water");

    // The gravity of the map reaches the physics world.
    dVector3 g;
    dWorldGetGravity(fixture.handler->physics.GetWorld()->GetWorld(), g);
    EXPECT_EQ(g[1], -300.0);

    console.Clear();
    world->PrintStats();
    EXPECT_TRUE(Has(console.text, "SVWorldMeshes : 1\nSVFluids : 1\nPathMarkers : 0\n"))
        << console.text;
}

TEST(SVWorldLumps, ObjectsAreFoundByIdAndRemovedOutOfTheirSpaces)
{
    ServerWorldFixture fixture;
    ASSERT_TRUE(fixture.Load(RoomLumps({Floor("floor", 100, 0), Pond()})));
    CSVWorld* world = fixture.World();
    CSVWorldMesh* made = world->CreateWorldMesh("extra", true);
    CSVFluid* fluid = world->GetFluid(0);
    fluid->id = 77;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(world->GetObjectById(made->id), made);
    EXPECT_EQ(world->GetObjectById(77), fluid);
    auto* sector = static_cast<CSVSector*>(world->FindSector("GlobalWorldSector"));
    const int before = dSpaceGetNumGeoms(sector->space->GetSpace());
    EXPECT_TRUE(world->RemoveObject(world->GetWorldMesh(0)));
    EXPECT_TRUE(world->RemoveObject(fluid));
    EXPECT_EQ(dSpaceGetNumGeoms(sector->space->GetSpace()), before - 2);
    EXPECT_EQ(world->GetWorldMeshCount(), 1);
    EXPECT_EQ(world->GetFluidCount(), 0);
    EXPECT_EQ(world->GetObjectById(77), nullptr);

    // Sectors are unique by name; camera objects too.
    EXPECT_EQ(world->CreateSector("GlobalWorldSector"), nullptr);
    CSVCameraObject* camera = world->CreateSVCameraObject("eye", true);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(world->CreateSVCameraObject("eye", false), nullptr);
    EXPECT_EQ(camera->clientId, 0);
    EXPECT_EQ(camera->GetType(), WorldObj_Camera);
}

TEST(SVWorldLumps, ClientEntitiesArePassedOverAndServerEntitiesMade)
{
    ServerWorldFixture fixture;
    std::vector<MapLump> lumps = RoomLumps({});
    // A client entity lump that the server must not read: a count and nothing else.
    MapLump client;
    client.type = LUMP_CLENTITIES;
    PutInt(client.payload, 5);
    ReplaceLump(lumps, client);
    CaptureConsole console;
    ASSERT_TRUE(fixture.Load(lumps)) << console.text;
    EXPECT_TRUE(Has(console.text, "loading client entities...\n"));
    EXPECT_EQ(fixture.World()->GetEntityCount(), 0);
    CEntity* entity = fixture.World()->CreateEntity("e", false);
    ASSERT_NE(dynamic_cast<CSVEntity*>(entity), nullptr);
}

TEST(SVWorldLumps, BadRecordsFailTheLoadWithTheRecordsMessage)
{
    for (const BadRecord& bad : BAD_RECORDS)
    {
        SCOPED_TRACE(bad.what);
        ServerWorldFixture fixture;
        CaptureConsole console;
        EXPECT_FALSE(fixture.Load(BadRecordLumps(bad)));
        EXPECT_TRUE(Has(console.text, "Failed to load server world object 'broken'\n"))
            << console.text;
    }
}

TEST(SVWorldLumps, BadCountsAndSizesFailTheLoad)
{
    struct Case
    {
        const char* what;
        int32_t count;
        int32_t sizeDelta;
        const char* message;
    } cases[] = {
        {"count of 2^31-1", 0x7FFFFFFF, 0, "Failed to load server world objects count\n"},
        {"negative count", -5, 0, "Failed to load server world objects count\n"},
        {"count beyond the entries", 2, 0, "Failed to load server world object lump\n"},
        {"size beyond the file", 1, 100000, "Failed to load server world object lump\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<MapLump> lumps = EmptyMapLumps();
        ReplaceLump(lumps, GlobalSectorLump(1000));
        ReplaceLump(lumps, ServerObjectsLump({Floor("floor", 10, 0)}, c.count));
        std::vector<uint8_t> file = MapFile(0, lumps);
        if (c.sizeDelta)
        {
            // The lump's size word, found by its type word: it now reaches past the file.
            for (size_t at = 232; at + 8 <= file.size();)
            {
                int32_t type = int32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 |
                                       uint32_t(file[at + 3]) << 24);
                int32_t size = int32_t(file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 |
                                       uint32_t(file[at + 7]) << 24);
                if (type == LUMP_SVWORLDOBJECTS)
                {
                    const int32_t grown = size + c.sizeDelta;
                    for (int k = 0; k < 4; ++k)
                        file[at + 4 + size_t(k)] = uint8_t(uint32_t(grown) >> (8 * k));
                    break;
                }
                at += 8 + size_t(size);
            }
        }
        ServerWorldFixture fixture;
        ASSERT_TRUE(WriteBytes(fixture.dir.Join("test.map"), file));
        CaptureConsole console;
        EXPECT_FALSE(
            fixture.handler->LoadMap((fixture.dir.EnginePath() + "\\").c_str(), "test", false));
        EXPECT_TRUE(Has(console.text, c.message)) << console.text;
    }
}

TEST(SVWorldLumps, MapToolLoadsTheServerWorldAndReportsIt)
{
    TempDir dir;
    ASSERT_TRUE(
        WriteBytes(dir.Join("room.map"), MapFile(0, RoomLumps({Floor("floor", 100, 0), Pond()}))));
    ASSERT_TRUE(WriteBytes(dir.Join("empty.map"), MapFile(0, RoomLumps({}))));
    MeshShape tile = Floor("tile", 10, 0);
    tile.indices.resize(3);
    tile.materials.resize(1);
    ASSERT_TRUE(WriteBytes(dir.Join("tile.map"), MapFile(0, RoomLumps({tile}))));
    const std::string base = std::string(TNH_RUN_DIR) + " ";

    ToolRun room = MapTool("-server " + base + dir.Join("room.map"));
    EXPECT_EQ(room.status, 0) << room.output;
    EXPECT_TRUE(Has(room.output, "loading server world objects...\n")) << room.output;
    EXPECT_TRUE(Has(room.output, "SVWorldMeshes : 1\nSVFluids : 1\nPathMarkers : 0\n"))
        << room.output;

    ToolRun empty = MapTool("-server " + base + dir.Join("empty.map"));
    EXPECT_EQ(empty.status, 0) << empty.output;
    EXPECT_TRUE(Has(empty.output, "SVWorldMeshes : 0\nSVFluids : 0\nPathMarkers : 0\n"))
        << empty.output;

    ToolRun one = MapTool("-server " + base + dir.Join("tile.map"));
    EXPECT_EQ(one.status, 0) << one.output;
    EXPECT_TRUE(Has(one.output, "WARNING: WorldMesh 'tile' has only one polygon. Disabling "
                                "collision for mesh...\n"))
        << one.output;
    EXPECT_TRUE(Has(one.output, "SVWorldMeshes : 1\n")) << one.output;

    // Without -server the sectors-only world passes the lump over.
    for (const char* name : {"room.map", "tile.map"})
    {
        ToolRun plain = MapTool(dir.Join(name));
        EXPECT_EQ(plain.status, 0) << plain.output;
        EXPECT_TRUE(Has(plain.output, "loading server world objects...\n"));
        EXPECT_FALSE(Has(plain.output, "SVWorldMeshes")) << plain.output;
    }

    for (const BadRecord& bad : BAD_RECORDS)
    {
        SCOPED_TRACE(bad.what);
        ASSERT_TRUE(WriteBytes(dir.Join("bad.map"), MapFile(0, BadRecordLumps(bad))));
        ToolRun run = MapTool("-server " + base + dir.Join("bad.map"));
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(Has(run.output, "Failed to load server world object 'broken'\n")) << run.output;
        EXPECT_EQ(MapTool(dir.Join("bad.map")).status, 0) << "the plain world skips the lump";
    }
}

TEST(SVWorldLumps, ClosingTheMapGivesEveryGeomAndSpaceBack)
{
    ServerWorldFixture fixture;
    MapSector east;
    east.name = "East";
    east.max[0] = east.max[1] = east.max[2] = 10;
    std::vector<MapLump> lumps = RoomLumps({Floor("floor", 100, 0), Pond()});
    ReplaceLump(lumps, GlobalSectorLump(1000, {east}));
    ASSERT_TRUE(fixture.Load(lumps));
    OdeSystem& physics = fixture.handler->physics;
    CSVEntity* e = fixture.AddEntity("e", {0, 5, 0});
    CSVCameraObject* camera = fixture.World()->CreateSVCameraObject("eye", false);
    camera->body = physics.GetWorld()->CreateBody();
    camera->collideObject = physics.CreateCollideObject(ODE_COLLIDE_SPHERE);
    const dSpaceID root = physics.GetRootSpace()->GetSpace();
    // Two sector spaces and the entity's sphere below the root.
    EXPECT_EQ(dSpaceGetNumGeoms(root), 3);
    EXPECT_EQ(e->collideObject->GetSpace(), physics.GetRootSpace());
    fixture.handler->CloseMap();
    EXPECT_EQ(dSpaceGetNumGeoms(root), 0);
    EXPECT_EQ(physics.GetWorld()->GetActiveBodies().GetCount(), 0);
}

TEST(SVWorldLumps, SetBodyRotationTurnsTheBody)
{
    OdeSystem physics;
    ASSERT_TRUE(physics.Init());
    OdeBody* body = physics.GetWorld()->CreateBody();
    const float h = std::sqrt(0.5f);
    SetBodyRotation(body, h, 0, h, 0);
    const dReal* q = dBodyGetQuaternion(body->body);
    EXPECT_NEAR(q[0], h, 1e-6);
    EXPECT_NEAR(q[2], h, 1e-6);
    SetBodyRotation(nullptr, 1, 0, 0, 0); // nothing without a body
    physics.GetWorld()->DestroyBody(body);
}
