/*
 * Builds map lumps from plain shape descriptions, writes them as a map file and loads that into a
 * server world with its own physics. The shape functions fill a MeshShape, ServerObjectsLump turns
 * each into a record through MeshRecord, and ServerWorldFixture::Load puts the lumps on disk and
 * has the handler read them. Entities and markers are added to the loaded world, so Load comes
 * before AddEntity. The world holds a pointer to the handler's physics, which sets the order of
 * the handler's teardown.
 */
#include "ServerMaps.h"

#include "common/StoreBuffer.h"
#include "physics/OdeCollideObject.h"
#include "server/ServerPools.h"
#include "world/PathBlocker.h"
#include "world/WorldObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

// The order of the writes is the record's format: common part, sector, camera, blocking, both
// counts, vertices, indices, then materials or a description.
std::vector<uint8_t> MeshRecord(const MeshShape& mesh)
{
    CWorldObject common;
    common.id = mesh.id;
    // The box starts inside out, so the first vertex sets both corners.
    vector3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    // Testing i + 2 skips a vertex with missing coordinates: 7 floats give two vertices. It also
    // avoids size() - 2, which would wrap round for an empty array.
    for (size_t i = 0; i + 2 < mesh.vertices.size(); i += 3)
    {
        vector3 v(mesh.vertices[i], mesh.vertices[i + 1], mesh.vertices[i + 2]);
        lo = vector3(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
        hi = vector3(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
    }
    // Without vertices the inside-out start values would otherwise be saved as bounds.
    if (mesh.vertices.empty())
        lo = hi = vector3();
    common.boundsMin = lo;
    common.boundsMax = hi;
    CStoreBuffer buffer;
    EXPECT_TRUE(common.Save(&buffer));
    buffer.WriteString(mesh.sector.c_str());
    buffer.WriteByte(mesh.camera);
    buffer.WriteByte(mesh.blocking);
    // The marker for "not set" is -2, so that a test can write -1 or 0 as a bad count. The arrays
    // are still written whole: an override of 5 on 4 vertices writes 5, then 12 floats.
    const int32_t v = mesh.vertexCountOverride != -2 ? mesh.vertexCountOverride
                                                     : int32_t(mesh.vertices.size() / 3);
    const int32_t n =
        mesh.indexCountOverride != -2 ? mesh.indexCountOverride : int32_t(mesh.indices.size());
    buffer.WriteLong(v);
    buffer.WriteLong(n);
    for (float f : mesh.vertices)
        buffer.WriteFloat(f);
    for (int32_t i : mesh.indices)
        buffer.WriteLong(i);
    // A fluid has its description where a world mesh has one material byte per triangle.
    if (!mesh.fluid)
        for (uint8_t m : mesh.materials)
            buffer.WriteByte(m);
    else
        buffer.WriteString(mesh.description.c_str());
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

// Records follow each other with no length before them, so a reader finds the next one just by
// consuming the last one exactly.
MapLump ServerObjectsLump(const std::vector<MeshShape>& meshes, int32_t count)
{
    MapLump lump;
    lump.type = LUMP_SVWORLDOBJECTS;
    PutInt(lump.payload, count == -1 ? int32_t(meshes.size()) : count);
    for (const MeshShape& mesh : meshes)
    {
        PutName(lump.payload, mesh.name);
        PutInt(lump.payload, mesh.fluid ? WorldObj_SVFluid : WorldObj_SVWorldMesh);
        std::vector<uint8_t> record = MeshRecord(mesh);
        lump.payload.insert(lump.payload.end(), record.begin(), record.end());
    }
    return lump;
}

namespace
{
// Two triangles of a quad a b c d, wound so that they face along a x b's direction.
void AddQuad(MeshShape& mesh, const vector3& a, const vector3& b, const vector3& c,
             const vector3& d)
{
    // Counted before the corners are added, as indices are relative to the whole mesh: a second
    // quad has base 4 and gets 4 5 6 and 4 6 7.
    const int32_t base = int32_t(mesh.vertices.size() / 3);
    for (const vector3& p : {a, b, c, d})
    {
        mesh.vertices.push_back(p.x);
        mesh.vertices.push_back(p.y);
        mesh.vertices.push_back(p.z);
    }
    for (int32_t i : {0, 1, 2, 0, 2, 3})
        mesh.indices.push_back(base + i);
    // The size grows between the two calls, so each triangle's material is its own number: 0 and 1
    // for the first quad, 2 and 3 for the second.
    mesh.materials.push_back(uint8_t(mesh.materials.size()));
    mesh.materials.push_back(uint8_t(mesh.materials.size()));
}
} // namespace

MeshShape BoxRoom(const std::string& name, float s)
{
    MeshShape mesh;
    mesh.name = name;
    // s is half a side, so the room is a cube: s = 50 spans -50 to 50 in x and z, and 0 to 100 in
    // y.
    const float h = 2 * s;
    // Each quad is wound so that its normal (e1 x e2) points into the room.
    AddQuad(mesh, {-s, 0, -s}, {-s, 0, s}, {s, 0, s}, {s, 0, -s});   // floor, up
    AddQuad(mesh, {-s, h, -s}, {s, h, -s}, {s, h, s}, {-s, h, s});   // ceiling, down
    AddQuad(mesh, {-s, 0, -s}, {s, 0, -s}, {s, h, -s}, {-s, h, -s}); // z = -s, +z
    AddQuad(mesh, {-s, 0, s}, {-s, h, s}, {s, h, s}, {s, 0, s});     // z = s, -z
    AddQuad(mesh, {-s, 0, -s}, {-s, h, -s}, {-s, h, s}, {-s, 0, s}); // x = -s, +x
    AddQuad(mesh, {s, 0, -s}, {s, 0, s}, {s, h, s}, {s, h, -s});     // x = s, -x
    return mesh;
}

MeshShape Floor(const std::string& name, float s, float y)
{
    MeshShape mesh;
    mesh.name = name;
    // With s = 10, b - a is (0, 0, 20) and c - a is (20, 0, 20); their cross product is (0, 400,
    // 0), which points up.
    AddQuad(mesh, {-s, y, -s}, {-s, y, s}, {s, y, s}, {s, y, -s});
    return mesh;
}

MeshShape WallX(const std::string& name, float at, float s, float h, bool bothSides)
{
    MeshShape mesh;
    mesh.name = name;
    AddQuad(mesh, {at, 0, -s}, {at, 0, s}, {at, h, s}, {at, h, -s});
    // The same corners with the second and fourth swapped, which reverses the winding.
    if (bothSides)
        AddQuad(mesh, {at, 0, -s}, {at, h, -s}, {at, h, s}, {at, 0, s});
    return mesh;
}

MapLump PathBlockersLump(const std::vector<BlockerShape>& blockers)
{
    MapLump lump;
    lump.type = LUMP_PATHBLOCKERS;
    PutInt(lump.payload, int32_t(blockers.size()));
    for (const BlockerShape& shape : blockers)
    {
        CPathBlocker blocker;
        // The corners run round the wall, so the two triangles share the edge from corner 0 to
        // corner 2. The bounds below are flat in x.
        const float v[12] = {shape.at, 0,       -shape.s, shape.at, shape.h, -shape.s,
                             shape.at, shape.h, shape.s,  shape.at, 0,       shape.s};
        const int32_t idx[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(blocker.SetGeometry(v, 4, idx, 6));
        blocker.boundsMin = vector3(shape.at, 0, -shape.s);
        blocker.boundsMax = vector3(shape.at, shape.h, shape.s);
        blocker.blockPath = shape.blockPath;
        blocker.blockLOS = shape.blockLOS;
        blocker.flyThrough = shape.flyThrough;
        CStoreBuffer buffer;
        EXPECT_TRUE(blocker.Save(&buffer));
        // The name stands before the record, with no type number as the mesh lump has.
        PutName(lump.payload, shape.name);
        lump.payload.insert(lump.payload.end(), buffer.GetData(),
                            buffer.GetData() + buffer.GetLength());
    }
    return lump;
}

ServerMapHandler::ServerMapHandler()
{
    InstallServerPoolFactories(objectPools);
    physics.Init();
}

ServerMapHandler::~ServerMapHandler()
{
    // The map is closed while the physics still runs, because its world uses it. The base
    // destructor would be too late: the physics member is gone by then.
    CloseMap();
    objectPools.FreeAll();
    physics.Shutdown();
}

ServerWorldFixture::ServerWorldFixture() : handler(std::make_unique<ServerMapHandler>()) {}

ServerWorldFixture::~ServerWorldFixture()
{
    handler.reset();
}

bool ServerWorldFixture::Load(const std::vector<MapLump>& lumps)
{
    const std::vector<uint8_t> file = MapFile(0, lumps);
    WriteBytes(dir.Join("test.map"), file);
    // The folder goes in with a trailing backslash and the name without its extension.
    return handler->LoadMap((dir.EnginePath() + "\\").c_str(), "test", false);
}

CSVEntity* ServerWorldFixture::AddEntity(const std::string& name, const vector3& at, float radius,
                                         float height, bool collides, bool marker)
{
    CSVWorld* world = World();
    auto* entity = static_cast<CSVEntity*>(world->CreateEntity(name.c_str(), true));
    if (!entity)
        return nullptr;
    const int index = world->FindFreeEntityId();
    // Entity indices start at 1 and world slots at 0, hence index - 1.
    entity->entityIndex = index;
    world->SetEntitySlot(index - 1, entity);
    entity->SetRadius(radius);
    entity->SetHeight(height);
    // The position is set before the marker flag and the link, since a marker's neighbours depend
    // on where it stands.
    entity->SetPosition(at);
    if (collides)
    {
        COdeCollideObject* sphere = handler->physics.CreateCollideObject(ODE_COLLIDE_SPHERE);
        entity->SetupCollideObject(sphere);
        entity->SetCollideObject(sphere);
    }
    entity->SetPathMarker(marker);
    world->LinkObject(entity, false);
    return entity;
}

// A marker gets no collide object here.
CSVEntity* ServerWorldFixture::AddMarker(const std::string& name, const vector3& at)
{
    return AddEntity(name, at, 5.0f, 10.0f, false, true);
}
