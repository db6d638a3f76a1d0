// Maps for the server world's tests: lump-6 records written field by field (so that a
// test can also write bad ones), a box room, a floor, a fluid and path blockers, and a
// map handler that loads them into a server world with a physics system of its own.
#pragma once

#include "CoreSystems.h"
#include "MapWriter.h"
#include "TempDir.h"

#include "physics/OdeSystem.h"
#include "server/SVEntity.h"
#include "server/SVWorld.h"
#include "world/MapHandler.h"

#include <memory>
#include <string>
#include <vector>

struct MeshShape
{
    std::string name = "mesh";
    int32_t id = 0;
    bool fluid = false;
    std::string sector = "GlobalWorldSector";
    uint8_t camera = 0;
    uint8_t blocking = 1;
    std::vector<float> vertices;  // 3 per vertex
    std::vector<int32_t> indices; // 3 per triangle
    std::vector<uint8_t> materials;
    std::string description = "Water";
    // Written as the counts when set, in place of the arrays' sizes.
    int32_t vertexCountOverride = -2;
    int32_t indexCountOverride = -2;
};

// One record as the mesh reads it (common record with the vertices' box as bounds).
std::vector<uint8_t> MeshRecord(const MeshShape& mesh);
// The lump: count, then name, type (2 or 21) and record of each; `count` overrides the
// count written when not -1.
MapLump ServerObjectsLump(const std::vector<MeshShape>& meshes, int32_t count = -1);

// A room from (-s, 0, -s) to (s, 2s, s): 12 triangles facing inward, material i.
MeshShape BoxRoom(const std::string& name, float s);
// A floor at height y over (-s, -s)..(s, s) in x and z, facing up: 2 triangles.
MeshShape Floor(const std::string& name, float s, float y);
// A vertical wall across x = at, from z -s to s and y 0 to h, facing -x: 2 triangles;
// with bothSides 2 more facing +x.
MeshShape WallX(const std::string& name, float at, float s, float h, bool bothSides = false);

struct BlockerShape
{
    std::string name = "blocker";
    float at = 0.0f; // a wall across x = at
    float s = 100.0f;
    float h = 100.0f;
    uint8_t blockPath = 1;
    uint8_t blockLOS = 1;
    uint8_t flyThrough = 0;
};
MapLump PathBlockersLump(const std::vector<BlockerShape>& blockers);

// A server map handler as the map tool has it.
class ServerMapHandler : public CMapHandler
{
public:
    ServerMapHandler();
    ~ServerMapHandler() override;
    CWorld* CreateWorld() override { return new CSVWorld(&physics); }
    CSVWorld* World() const { return static_cast<CSVWorld*>(world); }

    OdeSystem physics;
};

// Writes the map into a temporary folder and loads it.
struct ServerWorldFixture
{
    CoreSystems core;
    TempDir dir;
    std::unique_ptr<ServerMapHandler> handler;

    ServerWorldFixture();
    ~ServerWorldFixture();
    bool Load(const std::vector<MapLump>& lumps);
    CSVWorld* World() const { return handler->World(); }
    // A linked entity with a free index; with collides a sphere colliding with entities.
    CSVEntity* AddEntity(const std::string& name, const vector3& at, float radius = 5.0f,
                         float height = 10.0f, bool collides = true, bool marker = false);
    CSVEntity* AddMarker(const std::string& name, const vector3& at);
};
