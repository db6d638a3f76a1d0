// The Server package's bodies and collision objects in the game kind's VM against a live
// server with a map of a floor and a fluid: which object an entity gets and what its
// shape setters reach, collide bits, velocities and their resets, limits, masses, mesh
// files and the fluid test, each with the failure values of a missing entity, body or
// object; and a ball that falls onto the floor and comes to rest on it.
#include "CoreFixture.h"
#include "MapWriter.h"

#include "common/StoreBuffer.h"
#include "misc/CollisionMesh.h"
#include "network/NetworkSubsystem.h"
#include "physics/OdeCollideObject.h"
#include "physics/OdeCollideReport.h"
#include "physics/OdePhysicsWorld.h"
#include "physics/OdeSystem.h"
#include "server/SVEntity.h"
#include "server/Server.h"
#include "server/ServerScriptContext.h"
#include "world/World.h"
#include "world/WorldObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// The pool's id in the floor map and the id the fluid tests ask for. It has to differ from 40 and
// 42, the ids of the floor and the step, because one fluid case asks for 40 and expects false. The
// call list of the last test writes 41 out as text, so a new value here does not reach it.
constexpr int FLUID_ID = 41;

// A server world object record: the common record (id, vertices' box), sector, camera
// and blocking bytes, counts, vertices, indices, then materials or the fluid's text.
void PutMesh(MapLump& lump, const char* name, int32_t id, bool fluid,
             const std::vector<float>& vertices, const std::vector<int32_t>& indices)
{
    CWorldObject common;
    common.id = id;
    // The box starts inside out, so the first vertex replaces both corners. For the floor's four
    // vertices it ends as (-100, 0, -100) to (100, 0, 100), flat in y. With no vertices it would
    // stay inverted.
    vector3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    // Walks whole x, y, z triples. The list has to hold a multiple of three floats: the vertex
    // count below is size / 3 rounded down, while the loop that writes the floats writes them all.
    for (size_t i = 0; i + 2 < vertices.size(); i += 3)
    {
        lo = vector3(std::min(lo.x, vertices[i]), std::min(lo.y, vertices[i + 1]),
                     std::min(lo.z, vertices[i + 2]));
        hi = vector3(std::max(hi.x, vertices[i]), std::max(hi.y, vertices[i + 1]),
                     std::max(hi.z, vertices[i + 2]));
    }
    common.boundsMin = lo;
    common.boundsMax = hi;
    CStoreBuffer buffer;
    // A failed ASSERT returns from this helper alone, so the caller goes on and its lump lacks
    // this record although the count in front of the records includes it.
    ASSERT_TRUE(common.Save(&buffer));
    buffer.WriteString("GlobalWorldSector");
    buffer.WriteByte(fluid ? 1 : 0);
    buffer.WriteByte(1);
    // Both counts stand in front of the arrays and count vertices and indices, not floats or
    // triangles: a quad's 12 floats give 4, its index list gives 6.
    buffer.WriteLong(int32_t(vertices.size() / 3));
    buffer.WriteLong(int32_t(indices.size()));
    for (float f : vertices)
        buffer.WriteFloat(f);
    for (int32_t i : indices)
        buffer.WriteLong(i);
    // The tail differs by kind: a fluid ends with one string, a solid mesh with one byte per
    // triangle, so the 6 indices of a quad give 2 bytes. The byte written earlier from the same
    // flag has to agree with this choice.
    if (fluid)
        buffer.WriteString("Water");
    else
        for (size_t k = 0; k < indices.size() / 3; ++k)
            buffer.WriteByte(0);
    // The name and the type go straight into the lump, ahead of the buffered record. The record's
    // length is not written, so one field too many or too few would shift where the next record
    // begins.
    PutName(lump.payload, name);
    PutInt(lump.payload, fluid ? WorldObj_SVFluid : WorldObj_SVWorldMesh);
    lump.payload.insert(lump.payload.end(), buffer.GetData(),
                        buffer.GetData() + buffer.GetLength());
}

// Two triangles at height y over x0..x1 and z -s..s, facing up.
std::vector<float> Quad(float x0, float x1, float s, float y)
{
    // The corner order decides which way the quad faces. For corners 0, 1, 2 the edges are (0, 0,
    // 2s) and (x1 - x0, 0, 2s), and their cross product is (0, 2s(x1 - x0), 0), which points up as
    // long as x1 > x0 and s > 0.
    return {x0, y, -s, x0, y, s, x1, y, s, x1, y, -s};
}
// Both triangles share the diagonal from corner 0 to corner 2 and run in the same direction, so
// they face the same way.
const std::vector<int32_t> kQuadIndices = {0, 1, 2, 0, 2, 3};

// Brings a server up as far as its client slots, without a map, so that a test can look at that
// state first; a test that needs the world calls LoadFloorMap. The constructor defines the Lua
// helpers V and Near in the VM, and the destructor undoes the set-up, largely in reverse order.
class ServerPhysics : public CoreTest
{
protected:
    ServerPhysics()
    {
        // The directory variables are in place before the server starts, and each value ends in a
        // backslash because a file name is joined straight onto it. The path length test relies on
        // that same prefix.
        engine.kind = 1;
        dir.MakeDir("maps");
        dir.MakeDir("models");
        SetVar("mapsdir", (dir.EngineJoin("maps") + "\\").c_str());
        SetVar("modelsdir", (dir.EngineJoin("models") + "\\").c_str());
        EXPECT_TRUE(network.Init());
        // Kept so that the destructor shuts down only a server that came up. The checks here are
        // EXPECT because an ASSERT returns from its function with a value-less return, which a
        // constructor does not allow.
        started = server.Init();
        EXPECT_TRUE(started);
        // The script functions find the server through this global, not through the fixture. The
        // last test sets it to null for a moment to see what they answer then.
        g_Server = &server;
        // One client slot takes index 1, which is why the first entity a script creates gets index
        // 2. Many tests read Entity(2) on the strength of this, so a larger count would move their
        // indices. It has to be set before the slots are made.
        SetVar("sv_maxclients", "1");
        EXPECT_TRUE(server.CreateClientSlots());
        // V notes each vector it makes in the global table made, since the destructor has to
        // delete them by hand; a vector made with vector3:new directly would not be in that list.
        // Near allows less than 1e-4 of difference on each axis. An assert that fails in a chunk
        // shows up as a result other than the empty string.
        EXPECT_EQ(Run("made = {} "
                      "function V(x, y, z) local v = vector3:new(x, y, z) "
                      "made[#made + 1] = v return v end "
                      "function Near(v, x, y, z) return math.abs(v.x - x) < 1e-4 and "
                      "math.abs(v.y - y) < 1e-4 and math.abs(v.z - z) < 1e-4 end "
                      // Placing an entity asks the game for its state.
                      "function GameServer_GetEntityState(index) end"),
                  "");
    }
    ~ServerPhysics() override
    {
        // Has to run while the VM and its table of vectors still exist, so it comes before the
        // rest of the teardown.
        Run("for _, v in ipairs(made) do v:delete() end");
        ResetServerScriptContext();
        server.FreeClientSlots();
        g_Server = nullptr;
        if (started)
        {
            server.PreShutdown();
            server.Shutdown();
        }
        // The variable system outlives both members, so what it holds for the server is released
        // while the server object still exists. The network's share follows once the network has
        // shut down.
        core.varSystem.ReleaseOwner(&server);
        network.Shutdown();
        core.varSystem.ReleaseOwner(&network);
    }

    void SetVar(const char* name, const char* value)
    {
        // Works both before and after the code that registers a variable: an unknown name is
        // created, a known one is overwritten. The constructor uses it on both sides of
        // server.Init.
        if (!core.varSystem.FindVar(name))
            core.varSystem.CreateVar(name, value, 0, nullptr);
        else
            core.varSystem.ForceSetVar(name, value);
    }

    // A floor at height 0 over -100..100, a step beside it over x 100..200 at the same
    // height, and a fluid surface at height 50 over x 200..300, in a global sector around
    // them; gravity (0, -300, 0).
    void LoadFloorMap()
    {
        // Starts from a complete set of empty lumps and swaps in just the sector and the object
        // lumps, so the file keeps the lumps the loader looks for. The ASSERTs end this function
        // alone; a test whose map failed to load carries on and fails in its own checks.
        std::vector<MapLump> lumps = EmptyMapLumps();
        MapSector global;
        // The same text that PutMesh writes into each record as its sector. The two have to stay
        // equal for the objects to land in this sector, whose box of -1000..1000 holds all three
        // meshes.
        global.name = "GlobalWorldSector";
        for (int k = 0; k < 3; ++k)
        {
            global.min[k] = -1000;
            global.max[k] = 1000;
        }
        ReplaceLump(lumps, SectorsLump({global}));
        MapLump objects;
        objects.type = LUMP_SVWORLDOBJECTS;
        // The number of records that follow; it has to be changed together with the PutMesh calls
        // below.
        PutInt(objects.payload, 3);
        PutMesh(objects, "floor", 40, false, Quad(-100, 100, 100, 0), kQuadIndices);
        // Shares the edge x = 100 with the floor. A sphere of radius 4 at (100, 3, 0) spans x
        // 96..104 and reaches down to y = -1, so it meets both meshes at once, which the test of a
        // replaced object needs.
        PutMesh(objects, "step", 42, false, Quad(100, 200, 100, 0), kQuadIndices);
        PutMesh(objects, "pool", FLUID_ID, true, Quad(200, 300, 100, 50), kQuadIndices);
        ReplaceLump(lumps, objects);
        ASSERT_TRUE(WriteBytes(dir.Join("maps/floor.map"), MapFile(100, lumps)));
        ASSERT_TRUE(server.LoadMap(nullptr, "floor", false));
    }

    CSVEntity* Entity(int index) { return server.GetSVEntity(index); }

    // Declared before the server, so it is built first and destroyed last.
    CNetworkSubsystem network;
    CServer server;
    bool started = false;
};

// Each row starts with a fresh entity, makes one enabling call and then tries all five shape
// setters on the result. A setter that answers true for the wrong kind is caught just as one that
// refuses the right kind, since the joined names have to equal the row's text.
TEST_F(ServerPhysics, CollideObjectKindsAndTheShapeEachSetterReaches)
{
    LoadFloorMap();
    ASSERT_EQ(Run("e = lSV_EntCreate('thing')"), "");
    // The C++ side's copy of the Lua global e. The loop asserts e == 2 after each new creation, so
    // the freed index has to be handed out again.
    const int e = 2;
    struct Case
    {
        const char* call; // lSV_EntEnableCollision's arguments after the index
        bool made;
        // Rows that make nothing carry 0 here, which is not compared: the loop moves on before it
        // reads the kinds.
        int outerKind;
        int innerKind;        // inside the transform, or -1
        const char* accepted; // the one shape setter that answers true
    };
    // The model name matters to a mesh alone. There nil is refused while the empty string gives a
    // mesh without data; the box takes nil and the capsule ignores its text. A plane is accepted
    // by itself but not inside a transform.
    const Case cases[] = {
        {"CollObjType_Unknown, false, ''", false, 0, -1, ""},
        {"CollObjType_Composite, false, ''", false, 0, -1, ""},
        {"CollObjType_Composite, true, ''", false, 0, -1, ""},
        {"8, false, ''", false, 0, -1, ""},
        {"-1, false, ''", false, 0, -1, ""},
        {"CollObjType_Mesh, false, nil", false, 0, -1, ""},
        {"CollObjType_Plane, true, ''", false, 0, -1, ""},
        {"CollObjType_Sphere, false, ''", true, ODE_COLLIDE_SPHERE, -1, "Sphere"},
        {"CollObjType_Sphere, true, ''", true, ODE_COLLIDE_TRANSFORM, ODE_COLLIDE_SPHERE, "Sphere"},
        {"CollObjType_Box, true, nil", true, ODE_COLLIDE_TRANSFORM, ODE_COLLIDE_BOX, "Box"},
        {"CollObjType_Capsule, false, 'ignored'", true, ODE_COLLIDE_CAPSULE, -1, "Capsule"},
        {"CollObjType_Plane, false, ''", true, ODE_COLLIDE_PLANE, -1, "Plane"},
        {"CollObjType_Mesh, false, ''", true, ODE_COLLIDE_MESH, -1, "Model"},
        // Only a made geometry goes inside a transform.
        {"CollObjType_Mesh, true, ''", false, 0, -1, ""},
        {"CollObjType_Mesh, true, 'crate'", true, ODE_COLLIDE_TRANSFORM, ODE_COLLIDE_MESH, "Model"},
    };
    // The names are joined in a fixed order, so two setters answering true would give "Sphere Box"
    // and match no row. The calls also change the object: after this the sphere has radius 3 and a
    // mesh holds the crate's triangles, and the checks further down read exactly that.
    const std::string setters = R"(
        function Setters(e)
            local t = {}
            if lSV_EntCollSphereSetParams(e, 3) then t[#t + 1] = "Sphere" end
            if lSV_EntCollBoxSetParams(e, 1, 2, 3) then t[#t + 1] = "Box" end
            if lSV_EntCollCapsuleSetParams(e, 1, 4) then t[#t + 1] = "Capsule" end
            if lSV_EntCollPlaneSetParams(e, 0, 1, 0, 2) then t[#t + 1] = "Plane" end
            -- A model name that reaches the mesh but no file: false all the same, so
            -- the mesh is told apart by an existing file.
            if lSV_EntCollSetCollisionModel(e, "crate") then t[#t + 1] = "Model" end
            return table.concat(t, " ")
        end
    )";
    ASSERT_EQ(Run(setters), "");
    // One square of four corners cut into two triangles. The source struct only points at these
    // arrays, so they have to live until the file is written.
    const float positions[12] = {0, 0, 0, 10, 0, 0, 10, 0, 10, 0, 0, 10};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    CollisionMeshSource source;
    source.positions = positions;
    source.vertexCount = 4;
    source.indices = indices;
    source.indexCount = 6;
    // The file has to exist before the loop: the last row names it when the object is made, and
    // Setters loads it into the meshes.
    ASSERT_TRUE(WriteCollisionMeshFile(dir.Join("models/crate.cm").c_str(), &source, 1));

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        // Each case starts from an entity without an object.
        ASSERT_EQ(Run("lSV_EntDestroy(e) e = lSV_EntCreate('thing') assert(e == 2)"), "");
        // Puts together a line such as assert(lSV_EntEnableCollision(e, CollObjType_Box, true,
        // nil) == true). Comparing with a boolean demands true or false itself; nil would not pass
        // for false.
        ASSERT_EQ(Run(std::string("assert(lSV_EntEnableCollision(e, ") + c.call +
                      ") == " + (c.made ? "true" : "false") + ")"),
                  "");
        COdeCollideObject* object = Entity(e)->collideObject;
        if (!c.made)
        {
            // After a refusal the entity has no object at all, so each setter, query and switch
            // tried here answers false. The checks below would read through a null pointer, hence
            // the continue.
            EXPECT_EQ(object, nullptr);
            EXPECT_EQ(Run("assert(Setters(e) == '') assert(lSV_EntCollIsEnabled(e) == false) "
                          "assert(lSV_EntCollideEntityEnabled(e) == false) "
                          "assert(lSV_EntCollideWorld(e, true) == false)"),
                      "");
            continue;
        }
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetKind(), c.outerKind);
        EXPECT_EQ(object->GetOwner(), static_cast<OdeOwner*>(Entity(e)));
        COdeCollideObject* inner = nullptr;
        if (c.innerKind >= 0)
        {
            inner = static_cast<COdeCollideGeomTransform*>(object)->GetGeom();
            ASSERT_NE(inner, nullptr);
            EXPECT_EQ(inner->GetKind(), c.innerKind);
            EXPECT_EQ(inner->GetOwner(), static_cast<OdeOwner*>(Entity(e)));
            // The transform keeps the category; its own collide bits stay 0 as made.
            EXPECT_EQ(object->GetCategoryBits(), 1u);
            EXPECT_EQ(object->GetCollideBits(), 0u);
        }
        else if (c.outerKind != ODE_COLLIDE_MESH)
        {
            EXPECT_EQ(object->GetCategoryBits(), 1u);
            // 3 is both switches on: 1 for entities and 2 for the world. The test of the collide
            // bits turns them off one by one and ends with 2.
            EXPECT_EQ(object->GetCollideBits(), 3u);
        }
        std::string got;
        ASSERT_EQ(Run("got = Setters(e)"), "");
        lua_getglobal(script.GetState(), "got");
        // Lua owns the returned text and may free it once the value leaves the stack, so it is
        // copied into the string before the pop.
        got = lua_tostring(script.GetState(), -1);
        lua_pop(script.GetState(), 1);
        EXPECT_EQ(got, c.accepted);
        // From here on the checks look at the shape itself, whether or not a transform wraps it;
        // this shows that a setter called on the entity reaches through the transform.
        COdeCollideObject* shape = inner ? inner : object;
        if (c.innerKind == ODE_COLLIDE_SPHERE || c.outerKind == ODE_COLLIDE_SPHERE)
            EXPECT_EQ(dGeomSphereGetRadius(shape->GetGeom()), 3.0);
        if (std::string(c.accepted) == "Model")
        {
            // The file's two triangles, in the transform when there is one, with the
            // entity's bits.
            auto* mesh = static_cast<COdeCollideMesh*>(shape);
            EXPECT_EQ(mesh->GetTriMesh()->GetTriangleCount(), 2);
            ASSERT_NE(mesh->GetGeom(), nullptr);
            EXPECT_EQ(mesh->GetCategoryBits(), 1u);
            EXPECT_EQ(mesh->GetCollideBits(), 3u);
            if (inner)
                EXPECT_EQ(static_cast<COdeCollideGeomTransform*>(object)->GetGeom(), mesh);
        }
    }
}

// Covers the refusals first: no object at all, a box that is not in a transform, and nil in place
// of a vector. Then it reads the wrapped sphere to see that both forms of the setter, a vector or
// three numbers, move and turn it.
TEST_F(ServerPhysics, GeomTransformPlacesTheObjectItWraps)
{
    LoadFloorMap();
    ASSERT_EQ(Run("e = lSV_EntCreate('thing') plain = lSV_EntCreate('plain') "
                  "assert(lSV_EntCollGeomTransformSetRelPos(e, V(1, 2, 3)) == false) "
                  "assert(lSV_EntEnableCollision(plain, CollObjType_Box, false, '')) "
                  "assert(lSV_EntCollGeomTransformSetRelPos(plain, 1, 2, 3) == false) "
                  "assert(lSV_EntCollGeomTransformSetRelRot(plain, V(0, 90, 0)) == false) "
                  "assert(lSV_EntEnableCollision(e, CollObjType_Sphere, true, '')) "
                  "assert(lSV_EntCollGeomTransformSetRelPos(e, V(1, 2, 3))) "
                  "assert(lSV_EntCollGeomTransformSetRelPos(e, nil) == false) "
                  "assert(lSV_EntCollGeomTransformSetRelRot(e, nil) == false)"),
              "");
    // This cast is right only because e was enabled with the transform flag set. Entity 2 is e and
    // entity 3 is the plain box.
    auto* transform = static_cast<COdeCollideGeomTransform*>(Entity(2)->collideObject);
    COdeCollideObject* sphere = transform->GetGeom();
    vector3 p;
    sphere->GetPosition(p);
    EXPECT_EQ(p, vector3(1, 2, 3));
    ASSERT_EQ(Run("assert(lSV_EntCollGeomTransformSetRelPos(e, -4, 5, 6))"), "");
    sphere->GetPosition(p);
    EXPECT_EQ(p, vector3(-4, 5, 6));
    // Angles in degrees, wrapped into [0, 360): -270 about y is 90, turning +z to +x.
    auto turnedZ = [sphere]
    {
        matrix3 m;
        sphere->GetRotation(m);
        // The third column of a rotation matrix is where +z ends up. A turn by a about y gives
        // (sin a, 0, cos a), so 90 degrees gives (1, 0, 0).
        return vector3(m.m[0][2], m.m[1][2], m.m[2][2]);
    };
    // Both calls come down to 90 degrees: -270 + 360 = 90 and 450 - 360 = 90.
    for (const char* call : {"lSV_EntCollGeomTransformSetRelRot(e, 0, -270, 0)",
                             "lSV_EntCollGeomTransformSetRelRot(e, V(0, 450, 0))"})
    {
        // Turns the sphere back first, so the second call cannot pass on the rotation the first
        // one left behind.
        ASSERT_EQ(Run("assert(lSV_EntCollGeomTransformSetRelRot(e, 0, 0, 0))"), "");
        ASSERT_EQ(Run(std::string("assert(") + call + ")"), "");
        const vector3 z = turnedZ();
        EXPECT_NEAR(z.x, 1.0f, 1e-5f) << call;
        EXPECT_NEAR(z.y, 0.0f, 1e-5f) << call;
        EXPECT_NEAR(z.z, 0.0f, 1e-5f) << call;
    }
}

TEST_F(ServerPhysics, EnablingCollisionAgainDestroysTheOldObjectAndItsPlace)
{
    LoadFloorMap();
    // The entity has its body, its shape and its place in the main space before the shape is
    // replaced, so the replacement has to take over the space and the body without another
    // insertion.
    ASSERT_EQ(Run("e = lSV_EntCreate('thing') "
                  "assert(lSV_EntEnablePhysics(e)) "
                  "assert(lSV_EntEnableCollision(e, CollObjType_Sphere, false, '')) "
                  "assert(lSV_EntInsertIntoWorld(e, true))"),
              "");
    CSVEntity* entity = Entity(2);
    COdeCollideObject* first = entity->collideObject;
    ASSERT_NE(first, nullptr);
    dSpaceID root = server.GetPhysics()->GetRootSpace()->GetSpace();
    ASSERT_EQ(dGeomGetSpace(first->GetGeom()), root);
    const int before = dSpaceGetNumGeoms(root);
    ASSERT_EQ(Run("assert(lSV_EntEnableCollision(e, CollObjType_Box, true, ''))"), "");
    COdeCollideObject* second = entity->collideObject;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetKind(), ODE_COLLIDE_TRANSFORM);
    // The old sphere left the space and the new object took its place.
    EXPECT_EQ(dSpaceGetNumGeoms(root), before);
    EXPECT_EQ(dGeomGetSpace(second->GetGeom()), root);
    // Here first serves as an address to compare with and must not be read through, since the
    // object it named has been replaced.
    for (int i = 0; i < dSpaceGetNumGeoms(root); ++i)
        EXPECT_NE(COdeCollideObject::FromGeom(dSpaceGetGeom(root, i)), first);
    EXPECT_EQ(dGeomGetBody(second->GetGeom()), entity->body->body);
    // A failed attempt keeps what the entity has.
    ASSERT_EQ(Run("assert(lSV_EntEnableCollision(e, CollObjType_Composite, false, '') == false) "
                  "assert(lSV_EntEnableCollision(e, CollObjType_Mesh, false, 'missing') == false)"),
              "");
    EXPECT_EQ(entity->collideObject, second);
    EXPECT_EQ(dGeomGetSpace(second->GetGeom()), root);
}

// A ball across the floor and the step meets both in one pass; the first callback
// gives it a new object, and the second pair, which names the old one, is still read.
TEST_F(ServerPhysics, AnObjectReplacedInACollisionCallbackOutlivesThePass)
{
    LoadFloorMap();
    // The ball at (100, 3, 0) with radius 4 dips 1 below both meshes, which gives two pairs. Only
    // the first callback replaces the object; calls keeps the second from doing it again. Both
    // callbacks ask for a material, so the second one still reads data of the pair found with the
    // old object.
    ASSERT_EQ(Run(R"(
        calls, materials = 0, {}
        function OnEntityWorld(index, fluid)
            calls = calls + 1
            if calls == 1 then
                assert(lSV_EntEnableCollision(index, CollObjType_Sphere, false, ''))
                assert(lSV_EntCollSphereSetParams(index, 4))
            end
            materials[#materials + 1] = lSV_PhysicsGetMatType(0)
        end
        lSV_RegisterEntityWorldCollideFunc('OnEntityWorld')
        ball = lSV_EntCreate('ball')
        lSV_EntSetPos(ball, 100, 3, 0)
        assert(lSV_EntEnablePhysics(ball))
        assert(lSV_EntEnableCollision(ball, CollObjType_Sphere, false, ''))
        assert(lSV_EntCollSphereSetParams(ball, 4))
        lSV_EntInsertIntoWorld(ball, true)
    )"),
              "");
    CSVEntity* ball = Entity(2);
    COdeCollideObject* first = ball->collideObject;
    server.UpdatePhysics(0.01f);
    EXPECT_EQ(Run("assert(calls == 2, calls) assert(#materials == 2)"), "");
    ASSERT_NE(ball->collideObject, first);
    // The object that was replaced during the pass waits in this list. Because the entity still
    // holds it, first can be read in the next checks, where it has left its space and is switched
    // off.
    ASSERT_EQ(ball->retiredCollideObjects.size(), 1u);
    EXPECT_EQ(ball->retiredCollideObjects[0], first);
    EXPECT_EQ(first->GetSpace(), nullptr);
    EXPECT_FALSE(first->IsEnabled());
    dSpaceID root = server.GetPhysics()->GetRootSpace()->GetSpace();
    EXPECT_EQ(dGeomGetSpace(ball->collideObject->GetGeom()), root);
    // Outside a collision the next replacement lets the old ones go.
    ASSERT_EQ(Run("assert(lSV_EntEnableCollision(ball, CollObjType_Box, false, ''))"), "");
    EXPECT_TRUE(ball->retiredCollideObjects.empty());
    EXPECT_EQ(dGeomGetSpace(ball->collideObject->GetGeom()), root);
}

// Starts with a shape and no body, the reverse of the order used when a shape is replaced: here it
// is the new body that has to pick up the object already there.
TEST_F(ServerPhysics, BodiesAreMadeOnceAndTakeTheCollideObject)
{
    LoadFloorMap();
    // The position is set before the body exists, so the body has to be made where the entity
    // stands. The check below expects exactly (5, 60, -7) from ODE.
    ASSERT_EQ(Run("e = lSV_EntCreate('thing') lSV_EntSetPos(e, 5, 60, -7) "
                  "assert(lSV_EntEnableCollision(e, CollObjType_Capsule, false, '')) "
                  "assert(lSV_EntEnablePhysics(e) == true)"),
              "");
    CSVEntity* entity = Entity(2);
    ASSERT_NE(entity->body, nullptr);
    OdeBody* body = entity->body;
    EXPECT_EQ(body->owner, static_cast<OdeOwner*>(entity));
    EXPECT_EQ(dGeomGetBody(entity->collideObject->GetGeom()), body->body);
    const dReal* p = dBodyGetPosition(body->body);
    EXPECT_EQ(vector3(float(p[0]), float(p[1]), float(p[2])), vector3(5, 60, -7));
    // Counted after the first call, so that the second one shows it added nothing: the same body
    // pointer and the same number of active bodies.
    const int active = server.GetPhysics()->GetWorld()->GetActiveBodies().GetCount();
    ASSERT_EQ(Run("assert(lSV_EntEnablePhysics(e) == true)"), "");
    EXPECT_EQ(entity->body, body);
    EXPECT_EQ(server.GetPhysics()->GetWorld()->GetActiveBodies().GetCount(), active);
    // A plane never follows a body (ODE aborts on it), but is still the entity's object.
    ASSERT_EQ(Run("assert(lSV_EntEnableCollision(e, CollObjType_Plane, false, ''))"), "");
    EXPECT_EQ(entity->collideObject->GetKind(), ODE_COLLIDE_PLANE);
    EXPECT_EQ(dGeomGetBody(entity->collideObject->GetGeom()), nullptr);
    EXPECT_EQ(Run("assert(lSV_EntEnablePhysics(999) == false) "
                  "assert(lSV_EntEnablePhysics(-1) == false)"),
              "");
}

TEST_F(ServerPhysics, CollideBitsModeAndBodySwitches)
{
    LoadFloorMap();
    // The bits go from 3 to 2 when entities are switched off, to 0 when the world is too, and back
    // to 2 when the world is switched on again. The object's switches answer false until a shape
    // exists and the body's until a body exists, so each group is tried before and after its part
    // is made.
    ASSERT_EQ(Run(R"(
        e = lSV_EntCreate('thing')
        assert(lSV_EntGetPhysics(e) == Physics_Moving)
        assert(lSV_EntSetPhysics(e, 77) and lSV_EntGetPhysics(e) == 77, 'no range check')
        assert(lSV_EntGetPhysics(999) == -1 and lSV_EntSetPhysics(999, 1) == false)
        for _, f in ipairs({lSV_EntCollideEntity, lSV_EntCollideWorld, lSV_EntCollEnable}) do
            assert(f(e, true) == false, 'no object yet')
        end
        assert(lSV_EntEnableCollision(e, CollObjType_Sphere, false, ''))
        assert(lSV_EntCollideEntityEnabled(e) and lSV_EntCollideWorldEnabled(e))
        assert(lSV_EntCollideEntity(e, false))
        assert(not lSV_EntCollideEntityEnabled(e) and lSV_EntCollideWorldEnabled(e))
        assert(lSV_EntCollideWorld(e, false))
        assert(not lSV_EntCollideWorldEnabled(e))
        assert(lSV_EntCollideWorld(e, true))
        assert(lSV_EntCollideWorldEnabled(e) and not lSV_EntCollideEntityEnabled(e))
        assert(lSV_EntCollIsEnabled(e))
        assert(lSV_EntCollEnable(e, false) and lSV_EntCollIsEnabled(e) == false)
        assert(lSV_EntCollEnable(e, true) and lSV_EntCollIsEnabled(e))

        for _, f in ipairs({lSV_EntPhysEnable, lSV_EntPhysEnableGravity,
                            lSV_EntPhysAutoResetLinearVel, lSV_EntPhysAutoResetAngularVel}) do
            assert(f(e, true) == false, 'no body yet')
        end
        assert(lSV_EntPhysIsEnabled(e) == false)
        assert(lSV_EntEnablePhysics(e))
        assert(lSV_EntPhysIsEnabled(e))
        assert(lSV_EntPhysEnable(e, false) and lSV_EntPhysIsEnabled(e) == false)
        assert(lSV_EntPhysEnable(e, true) and lSV_EntPhysIsEnabled(e))
        assert(lSV_EntPhysEnableGravity(e, false))
        assert(lSV_EntPhysAutoResetLinearVel(e, true))
        assert(lSV_EntPhysAutoResetAngularVel(e, true))
    )"),
              "");
    CSVEntity* entity = Entity(2);
    // The state the script left behind: the world's bit alone. Gravity mode 0 and the two reset
    // flags below come from its last three calls.
    EXPECT_EQ(entity->collideObject->GetCollideBits(), 2u);
    EXPECT_EQ(dBodyGetGravityMode(entity->body->body), 0);
    EXPECT_TRUE(entity->body->autoResetLinearVel);
    EXPECT_TRUE(entity->body->autoResetAngularVel);
}

TEST_F(ServerPhysics, VelocitiesAndTheirResetsAlongGravity)
{
    LoadFloorMap();
    // Gravity of length 1 straight down makes the script's sums easy to follow. The two gravities
    // set later change first the length and axis, then take it away altogether.
    server.GetWorld()->SetGravity(vector3(0, -1, 0));
    // With d as gravity's direction, the linear reset gives |v.d| d and the gravity reset gives v
    // - |v.d| d. For d = (0, -1, 0) and v = (3, 5, 0), v.d is -5, so the second gives (3, 5, 0) -
    // (0, -5, 0) = (3, 10, 0). The functions Linear and LinearIs and the entity e are globals
    // because the later chunks use them too.
    ASSERT_EQ(Run(R"(
        e = lSV_EntCreate('thing')
        local out = V(7, 7, 7)
        assert(lSV_EntPhysGetLinearVel(e, out) == false and Near(out, 0, 0, 0),
               'without a body the vector is zeroed')
        out.x = 7
        assert(lSV_EntPhysGetAngularVel(e, out) == false and Near(out, 0, 0, 0))
        assert(lSV_EntPhysGetLinearVel(999, nil) == false)
        for _, f in ipairs({lSV_EntPhysResetLinearVel, lSV_EntPhysResetGravity,
                            lSV_EntPhysResetAngularVel}) do
            assert(f(e) == false)
        end
        assert(lSV_EntPhysSetLinearVel(e, 1, 2, 3) == false)
        assert(lSV_EntEnablePhysics(e))
        assert(lSV_EntPhysSetLinearVel(e, nil) == false)
        assert(lSV_EntPhysGetLinearVel(e, nil) == false)

        function Linear(x, y, z)
            assert(lSV_EntPhysSetLinearVel(e, V(x, y, z)))
        end
        function LinearIs(x, y, z)
            local v = V(9, 9, 9)
            assert(lSV_EntPhysGetLinearVel(e, v))
            assert(Near(v, x, y, z), v.x .. " " .. v.y .. " " .. v.z)
        end
        -- Both forms of the setter.
        assert(lSV_EntPhysSetLinearVel(e, 1, 2, 3)) LinearIs(1, 2, 3)
        Linear(-4, 5, 6) LinearIs(-4, 5, 6)
        assert(lSV_EntPhysSetAngularVel(e, 0.5, 0, -1))
        local w = V(0, 0, 0) assert(lSV_EntPhysGetAngularVel(e, w) and Near(w, 0.5, 0, -1))
        assert(lSV_EntPhysSetAngularVel(e, V(0, 2, 0)))
        assert(lSV_EntPhysGetAngularVel(e, w) and Near(w, 0, 2, 0))
        assert(lSV_EntPhysResetAngularVel(e))
        assert(lSV_EntPhysGetAngularVel(e, w) and Near(w, 0, 0, 0))

        -- The part along gravity is kept or taken away by its absolute size.
        Linear(0, 5, 0) assert(lSV_EntPhysResetLinearVel(e)) LinearIs(0, -5, 0)
        Linear(3, -5, 2) assert(lSV_EntPhysResetLinearVel(e)) LinearIs(0, -5, 0)
        Linear(3, -5, 0) assert(lSV_EntPhysResetGravity(e)) LinearIs(3, 0, 0)
        Linear(3, 5, 0) assert(lSV_EntPhysResetGravity(e)) LinearIs(3, 10, 0)
    )"),
              "");
    // The direction is gravity's unit vector, whatever its length.
    server.GetWorld()->SetGravity(vector3(0, 0, 300));
    // Here d is (0, 0, 1). The linear reset turns (1, 2, -3) into 3 d = (0, 0, 3); had the length
    // 300 been left in, the result would be far larger.
    EXPECT_EQ(Run("Linear(1, 2, -3) assert(lSV_EntPhysResetLinearVel(e)) LinearIs(0, 0, 3) "
                  "Linear(1, 2, 3) assert(lSV_EntPhysResetGravity(e)) LinearIs(1, 2, 0)"),
              "");
    // Without gravity nothing lies along it.
    server.GetWorld()->SetGravity(vector3(0, 0, 0));
    // A zero gravity has no direction, and dividing by its length must not put a NaN into the
    // velocity. The gravity reset takes nothing away, and the linear reset keeps nothing, so the
    // body stops.
    EXPECT_EQ(Run("Linear(1, 2, 3) assert(lSV_EntPhysResetGravity(e)) LinearIs(1, 2, 3) "
                  "assert(lSV_EntPhysResetLinearVel(e)) LinearIs(0, 0, 0)"),
              "");
}

// Zero is the smallest value accepted. Each setter is tried with a negative value, a missing
// entity, 0 and an ordinary value, and the field is read after each of the calls on the entity.
TEST_F(ServerPhysics, SpeedLimitsAndAccelerationsRefuseNegativeValues)
{
    LoadFloorMap();
    ASSERT_EQ(Run("e = lSV_EntCreate('thing')"), "");
    CSVEntity* entity = Entity(2);
    struct Case
    {
        const char* setter;
        // A pointer to the member the setter has to write, so a setter that stores into a
        // neighbouring field fails its own row.
        float SVEntityFields::*field;
        // What a new entity holds before any call. A changed default has to be changed here, and
        // the strafe speed also in the last test, which checks for 45.
        float start;
    };
    const Case cases[] = {
        {"lSV_EntPhysSetMaxStrafeSpeed", &SVEntityFields::maxStrafeSpeed, 45},
        {"lSV_EntPhysSetMaxFallingSpeed", &SVEntityFields::maxFallSpeed, 50},
        {"lSV_EntPhysSetMaxJumpSpeed", &SVEntityFields::maxJumpSpeed, 50},
        {"lSV_EntPhysSetMaxTurnSpeed", &SVEntityFields::maxTurnSpeed, 3},
        {"lSV_EntPhysSetAngularAccel", &SVEntityFields::angularAcceleration, 1500},
        {"lSV_EntPhysSetLinearDecel", &SVEntityFields::linearDeceleration, 100},
        {"lSV_EntPhysSetAngularDecel", &SVEntityFields::angularDeceleration, 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setter);
        EXPECT_EQ(entity->*c.field, c.start);
        const std::string f = c.setter;
        ASSERT_EQ(Run("assert(" + f + "(e, -0.5) == false) assert(" + f + "(999, 1) == false)"),
                  "");
        EXPECT_EQ(entity->*c.field, c.start);
        ASSERT_EQ(Run("assert(" + f + "(e, 0) == true)"), "");
        EXPECT_EQ(entity->*c.field, 0.0f);
        ASSERT_EQ(Run("assert(" + f + "(e, 12.5) == true)"), "");
        EXPECT_EQ(entity->*c.field, 12.5f);
    }

    // One value sets both move speeds, two set them in order; nothing is stored unless
    // every value passes.
    ASSERT_EQ(Run("assert(lSV_EntPhysSetMaxMoveSpeed(e, 20))"), "");
    EXPECT_EQ(entity->maxMoveSpeed, 20.0f);
    EXPECT_EQ(entity->maxVerticalSpeed, 20.0f);
    ASSERT_EQ(Run("assert(lSV_EntPhysSetMaxMoveSpeed(e, 30, 10))"), "");
    EXPECT_EQ(entity->maxMoveSpeed, 30.0f);
    EXPECT_EQ(entity->maxVerticalSpeed, 10.0f);
    // In the first call 40 would pass by itself, but -1 fails, so neither is stored and the pair
    // stays 30 and 10. The second call has the bad value in front, the third uses the form with
    // one value.
    ASSERT_EQ(Run("assert(lSV_EntPhysSetMaxMoveSpeed(e, 40, -1) == false) "
                  "assert(lSV_EntPhysSetMaxMoveSpeed(e, -1, 40) == false) "
                  "assert(lSV_EntPhysSetMaxMoveSpeed(e, -1) == false)"),
              "");
    EXPECT_EQ(entity->maxMoveSpeed, 30.0f);
    EXPECT_EQ(entity->maxVerticalSpeed, 10.0f);

    // One value goes into all three accelerations; three values go to forward, vertical and strafe
    // in that order.
    ASSERT_EQ(Run("assert(lSV_EntPhysSetLinearAccel(e, 7))"), "");
    EXPECT_EQ(entity->forwardAcceleration, 7.0f);
    EXPECT_EQ(entity->verticalAcceleration, 7.0f);
    EXPECT_EQ(entity->strafeAcceleration, 7.0f);
    ASSERT_EQ(Run("assert(lSV_EntPhysSetLinearAccel(e, 1, 2, 3))"), "");
    // The negative value takes each of the three places once, and the last entry tries the form
    // with one value.
    for (const char* bad : {"-1, 2, 3", "1, -2, 3", "1, 2, -3", "-4"})
        ASSERT_EQ(Run(std::string("assert(lSV_EntPhysSetLinearAccel(e, ") + bad + ") == false)"),
                  "")
            << bad;
    EXPECT_EQ(entity->forwardAcceleration, 1.0f);
    EXPECT_EQ(entity->verticalAcceleration, 2.0f);
    EXPECT_EQ(entity->strafeAcceleration, 3.0f);
    EXPECT_EQ(Run("assert(lSV_EntPhysSetMaxMoveSpeed(999, 1) == false) "
                  "assert(lSV_EntPhysSetLinearAccel(999, 1, 2, 3) == false)"),
              "");
}

TEST_F(ServerPhysics, MassesReachTheBodyAndOnesOdeRefusesAreFalse)
{
    LoadFloorMap();
    ASSERT_EQ(Run("e = lSV_EntCreate('thing') "
                  "assert(lSV_EntMassSetSphere(e, 1, 1) == false, 'no body') "
                  "assert(lSV_EntEnablePhysics(e))"),
              "");
    // Kept for the whole test: the mass setters change this body and do not replace it.
    dBodyID body = Entity(2)->body->body;
    // Copies the mass out of ODE on each call, so each check sees what the body holds at that
    // moment.
    auto mass = [body]
    {
        dMass m;
        dBodyGetMass(body, &m);
        return m;
    };
    const double pi = 3.14159265358979;
    struct Case
    {
        const char* call;
        double mass;
    };
    // The plain forms take a density first, the Total forms the mass itself. A box of density 2
    // with sides 1, 2, 3 weighs 2 * 6 = 12. A cylinder takes density, radius, length and an axis:
    // pi * 1 * 1 * 2. The capsule adds a sphere of radius 1 for its two ends. The rows run in
    // order, and the last one expects the 10 set by the row before it.
    const Case good[] = {
        {"lSV_EntMassSetSphere(e, 2, 1)", 2 * 4.0 / 3.0 * pi},
        {"lSV_EntMassSetSphereTotal(e, 8, 3)", 8},
        {"lSV_EntMassSetBox(e, 2, 1, 2, 3)", 12},
        {"lSV_EntMassSetBoxTotal(e, 5, 1, 2, 3)", 5},
        {"lSV_EntMassSetCylinder(e, 1, 1, 2, 3)", pi * 2},
        {"lSV_EntMassSetCylinderTotal(e, 6, 1, 2, 1)", 6},
        {"lSV_EntMassSetCapsule(e, 1, 1, 2, 2)", pi * 2 + 4.0 / 3.0 * pi},
        {"lSV_EntMassSetCapsuleTotal(e, 9, 1, 2, 3)", 9},
        {"lSV_EntMassReset(e)", 1},
        {"lSV_EntMassSetSphereTotal(e, 4, 1) and lSV_EntMassAdjustTo(e, 10)", 10},
        {"lSV_EntMassSetCenterOfGravity(e, 0, 0, 0)", 10},
    };
    for (const Case& c : good)
    {
        ASSERT_EQ(Run(std::string("assert(") + c.call + ")"), "") << c.call;
        EXPECT_NEAR(mass().mass, c.mass, 1e-4) << c.call;
    }
    // The inertia of the sphere formula: 2/5 m r^2 on the diagonal.
    ASSERT_EQ(Run("assert(lSV_EntMassSetSphereTotal(e, 5, 2))"), "");
    // ODE stores the 3x3 matrix in rows of four, so the diagonal lies at 0, 5 and 10. For mass 5
    // and radius 2 the value is 0.4 * 5 * 4 = 8. This sphere is also the state that the refused
    // calls have to leave alone.
    EXPECT_NEAR(mass().I[0], 0.4 * 5 * 4, 1e-4);
    EXPECT_NEAR(mass().I[10], 0.4 * 5 * 4, 1e-4);
    // What ODE would abort on leaves the mass as it was.
    const char* const refused[] = {
        "lSV_EntMassSetSphere(e, 1, 0)",
        "lSV_EntMassSetSphere(e, -1, 1)",
        "lSV_EntMassSetSphere(e, 1, -1)",
        "lSV_EntMassSetSphere(e, 0/0, 1)",
        "lSV_EntMassSetSphereTotal(e, 3, 0)",
        "lSV_EntMassSetSphereTotal(e, 1e300, 1)",
        "lSV_EntMassSetBox(e, 1, 0, 1, 1)",
        "lSV_EntMassSetBoxTotal(e, -2, 1, 1, 1)",
        "lSV_EntMassSetCapsule(e, 1, 1, 2, 0)",
        "lSV_EntMassSetCapsuleTotal(e, 1, 1, 2, 4)",
        "lSV_EntMassSetCylinder(e, 1, 1, 2, -1)",
        "lSV_EntMassSetCylinderTotal(e, 1, 0, 2, 1)",
        "lSV_EntMassAdjustTo(e, 0)",
        "lSV_EntMassAdjustTo(e, -3)",
        "lSV_EntMassSetCenterOfGravity(e, 1, 0, 0)",
        "lSV_EntMassSetCenterOfGravity(e, 0, 0, 1e-3)",
        "lSV_EntMassReset(999)",
        "lSV_EntMassSetBox(999, 1, 1, 1, 1)",
    };
    // The refused values cover zero and negative sizes, a NaN, a mass too large for a float, an
    // axis outside 1..3, a centre of gravity off the origin, and a missing entity. After each one
    // the mass is still 5 and the inertia 8, so a setter must not store half of its result.
    for (const char* call : refused)
    {
        ASSERT_EQ(Run(std::string("assert(") + call + " == false)"), "") << call;
        EXPECT_NEAR(mass().mass, 5, 1e-6) << call;
        EXPECT_NEAR(mass().I[0], 8, 1e-6) << call;
    }
}

// Values ODE aborts on or carries into every later step: refused, nothing changed, and
// the world still steps.
TEST_F(ServerPhysics, SizesAndMotionsOdeCannotTakeAreRefused)
{
    LoadFloorMap();
    // The name inf stands for 1e300, which a Lua number holds but which lies beyond a float's
    // range of about 3.4e38. Make runs four times, so the sphere, box, capsule and plane are
    // entities 2 to 5. A radius of 0 is accepted, and the 2 set after it is the value the checks
    // below look for.
    ASSERT_EQ(Run(R"(
        nan, inf = 0/0, 1e300
        function Make(kind, transform)
            local e = lSV_EntCreate('thing')
            assert(lSV_EntEnablePhysics(e))
            assert(lSV_EntEnableCollision(e, kind, transform, ''))
            lSV_EntInsertIntoWorld(e, true)
            return e
        end
        sphere = Make(CollObjType_Sphere, true)
        box = Make(CollObjType_Box, false)
        capsule = Make(CollObjType_Capsule, false)
        plane = Make(CollObjType_Plane, false)
        assert(lSV_EntCollSphereSetParams(sphere, 0), 'a size of 0 is taken')
        assert(lSV_EntCollSphereSetParams(sphere, 2))
    )"),
              "");
    const char* const refused[] = {
        "lSV_EntCollSphereSetParams(sphere, -1)",
        "lSV_EntCollSphereSetParams(sphere, nan)",
        "lSV_EntCollSphereSetParams(sphere, inf)",
        "lSV_EntCollBoxSetParams(box, 1, -1, 1)",
        "lSV_EntCollBoxSetParams(box, 1, 1, nan)",
        "lSV_EntCollCapsuleSetParams(capsule, -1, 1)",
        "lSV_EntCollCapsuleSetParams(capsule, 1, -0.5)",
        "lSV_EntCollPlaneSetParams(plane, 0, nan, 0, 1)",
        "lSV_EntCollPlaneSetParams(plane, 0, 1, 0, inf)",
        "lSV_EntPhysSetLinearVel(sphere, nan, 0, 0)",
        "lSV_EntPhysSetLinearVel(sphere, V(0, inf, 0))",
        "lSV_EntPhysSetAngularVel(box, nan, 0, 0)",
        "lSV_EntPhysSetAngularVel(box, V(0, 0, -inf))",
        "lSV_EntCollGeomTransformSetRelPos(sphere, nan, 0, 0)",
        "lSV_EntCollGeomTransformSetRelRot(sphere, V(0, inf, 0))",
    };
    for (const char* call : refused)
        EXPECT_EQ(Run(std::string("assert(") + call + " == false)"), "") << call;
    // The sphere sits inside a transform, so its radius is read one level down. It is still 2
    // after the three refused sizes.
    auto* transform = static_cast<COdeCollideGeomTransform*>(Entity(2)->collideObject);
    EXPECT_EQ(dGeomSphereGetRadius(transform->GetGeom()->GetGeom()), 2.0);
    dVector3 lengths;
    dGeomBoxGetLengths(Entity(3)->collideObject->GetGeom(), lengths);
    // The refused row with -1 in the second place left the box's length of 1 as it was.
    EXPECT_EQ(lengths[1], 1.0);
    EXPECT_EQ(Run("local v = V(1, 1, 1) assert(lSV_EntPhysGetAngularVel(box, v)) "
                  "assert(Near(v, 0, 0, 0))"),
              "");
    server.UpdatePhysics(0.5f);
    // A NaN is unequal to itself, so v.y == v.y fails if one got into the velocity. The second
    // half shows that the step really ran and gravity pulled the sphere down.
    EXPECT_EQ(Run("local v = V(0, 0, 0) assert(lSV_EntPhysGetLinearVel(sphere, v)) "
                  "assert(v.y == v.y and v.y < 0, 'falling: ' .. v.y)"),
              "");
}

TEST_F(ServerPhysics, CollisionModelNamesAndTheirFiles)
{
    LoadFloorMap();
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    const uint16_t one[3] = {0, 1, 2};
    // The same three corners twice, in opposite directions. The files have the same shape but 2
    // triangles against 1, so the triangle count tells which file was loaded.
    const uint16_t two[6] = {0, 1, 2, 0, 2, 1};
    CollisionMeshSource source;
    source.positions = positions;
    source.vertexCount = 3;
    source.indices = two;
    source.indexCount = 6;
    ASSERT_TRUE(WriteCollisionMeshFile(dir.Join("models/crate.cm").c_str(), &source, 1));
    // The struct is used again with the shorter list. What was written to crate.cm before this
    // does not change.
    source.indices = one;
    source.indexCount = 3;
    // The same name with an extension of its own, and a name whose '.' is in a folder.
    ASSERT_TRUE(WriteCollisionMeshFile(dir.Join("models/crate.col").c_str(), &source, 1));
    dir.MakeDir("models/v1.0");
    ASSERT_TRUE(WriteCollisionMeshFile(dir.Join("models/v1.0/rock").c_str(), &source, 1));
    // Three bytes are too few even for the first of the two counts.
    ASSERT_TRUE(WriteBytes(dir.Join("models/broken.cm"), {1, 2, 3}));
    // Counts that fit the file, but a corner past the vertices: found only after the
    // reader has begun to fill the triangle data.
    std::vector<uint8_t> badIndex;
    // Three vertices and three indices, as the counts say, but the last index is 7 where 0..2 are
    // valid.
    PutInt(badIndex, 3);
    PutInt(badIndex, 3);
    for (float f : positions)
        PutFloat(badIndex, f);
    for (int32_t i : {0, 1, 7})
        PutInt(badIndex, i);
    ASSERT_TRUE(WriteBytes(dir.Join("models/badindex.cm"), badIndex));

    // A placed entity with a body: each new geometry keeps both.
    ASSERT_EQ(Run("e = lSV_EntCreate('thing') "
                  "assert(lSV_EntEnableCollision(e, CollObjType_Mesh, false, 'crate')) "
                  "assert(lSV_EntEnablePhysics(e)) lSV_EntInsertIntoWorld(e, true)"),
              "");
    dSpaceID root = server.GetPhysics()->GetRootSpace()->GetSpace();
    auto triangles = [this]
    {
        // Looks the object up anew on each call, as a mesh made by a later enabling call is a
        // different object. The cast holds as long as entity 2 has a bare mesh that is not in a
        // transform.
        auto* mesh = static_cast<COdeCollideMesh*>(Entity(2)->collideObject);
        return mesh->GetTriMesh()->GetTriangleCount();
    };
    EXPECT_EQ(triangles(), 2) << "crate.cm";
    struct Case
    {
        const char* name;
        bool loads;
        int triangles; // after the call
    };
    // The order matters: the failing rows expect the single triangle that the rock's file left
    // loaded. The four backslashes become two in the Lua source and one in the name.
    const Case cases[] = {
        {"crate.col", true, 1},        // used as given
        {"crate", true, 2},            // ".cm" appended
        {"v1.0\\\\rock", true, 1},     // a '.' anywhere: nothing appended
        {"v1.0\\\\missing", false, 1}, // failures keep the mesh loaded before
        {"broken", false, 1},
        {"badindex", false, 1},
        {"", false, 1},
        {"nothere", false, 1},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(Run(std::string("assert(lSV_EntCollSetCollisionModel(e, '") + c.name +
                      "') == " + (c.loads ? "true" : "false") + ")"),
                  "")
            << c.name;
        EXPECT_EQ(triangles(), c.triangles) << c.name;
        // The geometry left is whole: a sphere on the triangle still touches it.
        dGeomID mesh = Entity(2)->collideObject->GetGeom();
        // After a success and after a failure alike, the entity has a geometry in the same space,
        // on the same body and with the same bits, so a reload must not drop any of them.
        ASSERT_NE(mesh, nullptr) << c.name;
        EXPECT_EQ(dGeomGetSpace(mesh), root) << c.name;
        EXPECT_EQ(dGeomGetBody(mesh), Entity(2)->body->body) << c.name;
        EXPECT_EQ(dGeomGetCategoryBits(mesh), 1u) << c.name;
        EXPECT_EQ(dGeomGetCollideBits(mesh), 3u) << c.name;
        // Belongs to no space, so the count in the root stays as it is and the probe has to be
        // destroyed by hand. With its centre 0.1 under the triangle and a radius of 0.5 it
        // overlaps it. This relies on the mesh still lying at the origin, as nothing has moved the
        // entity or stepped the world.
        dGeomID probe = dCreateSphere(nullptr, 0.5);
        dGeomSetPosition(probe, 0.2, -0.1, 0.2); // the triangle faces down
        dContactGeom contacts[4];
        EXPECT_GT(dCollide(probe, mesh, 4, contacts, sizeof(dContactGeom)), 0) << c.name;
        dGeomDestroy(probe);
    }
    // The last call puts a newly made mesh in place of the old one, with the name used as given,
    // which leaves one triangle.
    EXPECT_EQ(Run("assert(lSV_EntCollSetCollisionModel(e, nil) == false) "
                  "assert(lSV_EntCollSetCollisionModel(999, 'crate') == false) "
                  "assert(lSV_EntEnableCollision(e, CollObjType_Mesh, false, 'nothere') == false)"
                  "assert(lSV_EntEnableCollision(e, CollObjType_Mesh, false, 'crate.col'))"),
              "");
    EXPECT_EQ(triangles(), 1);

    // A joined path of 255 characters is read; one more is refused, though the file is
    // there.
    const std::string models = dir.EngineJoin("models") + "\\";
    const std::string folder(100, 'd');
    dir.MakeDir("models/" + folder);
    // Room for the file's name: 255 less the directory, the folder, one separator and the three
    // characters of ".cm". With a directory of 60 characters that is 255 - 60 - 100 - 1 - 3 = 91.
    const size_t room = 255 - models.size() - folder.size() - 1 - 3; // without ".cm"
    ASSERT_GT(room, 10u);
    const std::string fits(room, 'n');
    // The bytes of a file that loaded above, so both long names hold good data and differ in
    // length alone.
    const std::vector<uint8_t> crate = ReadBytes(dir.Join("models/crate.col"));
    for (const std::string& name : {fits, fits + "n"})
        ASSERT_TRUE(WriteBytes(dir.Join("models/" + folder + "/" + name + ".cm"), crate));
    EXPECT_EQ(Run("assert(lSV_EntCollSetCollisionModel(e, '" + folder + "\\\\" + fits + "'))"), "");
    EXPECT_EQ(
        Run("assert(lSV_EntCollSetCollisionModel(e, '" + folder + "\\\\" + fits + "n') == false)"),
        "")
        << "256 characters";
}

TEST_F(ServerPhysics, FluidTestCrossesTheFluidsSurface)
{
    LoadFloorMap();
    // A height of 10 puts the tested segment 5 below and 5 above the entity's position. The
    // fluid's surface lies at y = 50 over x 200..300.
    ASSERT_EQ(Run("e = lSV_EntCreate('swimmer') lSV_EntSetHeight(e, 10)"), "");
    struct Case
    {
        const char* at;
        int id;
        bool colliding;
    };
    // Worked out: at 46 the segment runs from 41 to 51 and crosses 50, at 54 it runs from 49 to 59
    // and crosses too. At 56 it starts at 51 and at 40 it ends at 45, so both miss.
    const Case cases[] = {
        {"250, 50, 0", FLUID_ID, true},  // surface through the middle
        {"250, 46, 0", FLUID_ID, true},  // within half the height below
        {"250, 54, 0", FLUID_ID, true},  // and above
        {"250, 56, 0", FLUID_ID, false}, // the segment ends below... above the surface
        {"250, 40, 0", FLUID_ID, false}, {"0, 50, 0", FLUID_ID, false}, // beside the fluid
        {"250, 50, 0", 40, false},                                      // the floor is no fluid
        {"250, 50, 0", 999, false},                                     // no such object
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(std::string("lSV_EntSetPos(e, ") + c.at +
                      ") assert(lSV_EntIsCollidingWithFluid(e, " + std::to_string(c.id) +
                      ") == " + (c.colliding ? "true" : "false") + ")"),
                  "")
            << c.at << " id " << c.id;
    EXPECT_EQ(
        Run("assert(lSV_EntIsCollidingWithFluid(999, " + std::to_string(FLUID_ID) + ") == false)"),
        "");
}

// Makes the contact joints of the pair being handled between the entity's body and the
// world, hard and without friction: what a game's collide callback does.
int MakeContacts(lua_State*)
{
    // The pair and the entity come from the script context, which describes the collision being
    // handled. If either is missing, or the entity has no body, no joint is made.
    const OdeCollidePair* pair = g_ServerScriptContext.collisionReport;
    CSVEntity* entity = g_ServerScriptContext.collideEntity1;
    if (!pair || !pair->report || !entity || !entity->body)
        return 0;
    OdeSurfaceSet surface;
    // The body goes on the side where its object stands in the pair and null, the unmoving world,
    // on the other. A contact's normal depends on that order, so swapping the sides would push the
    // ball into the floor.
    const bool entityFirst = pair->object1 && pair->object1->GetOwner() == entity;
    OdePhysicsWorld* world = g_Server->GetPhysics()->GetWorld();
    // The range includes lastContact. A negative firstContact ends the loop before it starts.
    for (int k = pair->firstContact; k >= 0 && k <= pair->lastContact; ++k)
        world->CreateContact(entityFirst ? entity->body : nullptr,
                             entityFirst ? nullptr : entity->body, pair->report->GetContact(k),
                             &surface, vector3());
    return 0;
}

// Runs the same drop four times, plain and in a transform, in the main space and in the sector's.
// The contacts come from the callback alone: without MakeContacts the ball would meet the floor
// but nothing would hold it up.
TEST_F(ServerPhysics, ABallDroppedOnTheFloorComesToRestAtItsRadius)
{
    LoadFloorMap();
    // Steps short enough that the ball never passes the floor's plane within one.
    SetVar("sv_physics_fps", "100");
    // Has to be registered before the first step, as OnEntityWorld looks the function up by name
    // when the ball first touches something.
    lua_register(script.GetState(), "MakeContacts", MakeContacts);
    // Drop sets touches back to 0, so each run has to prove its own contact. The shape, its size
    // and the mass are all set before the insertion, so the first step already sees the finished
    // ball.
    ASSERT_EQ(Run(R"(
        function OnEntityWorld(index, fluid)
            touches = touches + 1
            MakeContacts()
        end
        lSV_RegisterEntityWorldCollideFunc('OnEntityWorld')
        function Drop(transform, global)
            touches = 0
            ball = lSV_EntCreate('ball')
            lSV_EntSetPos(ball, 10, 40, -20)
            assert(lSV_EntEnablePhysics(ball))
            assert(lSV_EntEnableCollision(ball, CollObjType_Sphere, transform, ''))
            -- A transform collides with what its own bits say, 0 as made.
            if transform then assert(lSV_EntCollideWorld(ball, true)) end
            assert(lSV_EntCollSphereSetParams(ball, 4))
            assert(lSV_EntMassSetSphereTotal(ball, 2, 4))
            assert(lSV_EntSetPhysics(ball, Physics_Simulated))
            lSV_EntInsertIntoWorld(ball, global)
        end
    )"),
              "");
    // In the main space the ball meets the sector's space as a whole; in the sector's
    // space it meets the floor beside it there.
    for (bool global : {true, false})
        for (bool transform : {false, true})
        {
            SCOPED_TRACE(std::string(transform ? "in a transform" : "plain") +
                         (global ? ", main space" : ", sector space"));
            ASSERT_EQ(Run(std::string("Drop(") + (transform ? "true" : "false") + ", " +
                          (global ? "true" : "false") + ")"),
                      "");
            // The index is read from the script and not assumed, since each run creates its ball
            // anew after the one before was destroyed.
            lua_getglobal(script.GetState(), "ball");
            const int ball = int(lua_tointeger(script.GetState(), -1));
            lua_pop(script.GetState(), 1);
            float lowest = 1e9f;
            // 150 frames of 1/30 second make 5 seconds. Free fall from 40 to the resting height of
            // 4 at an acceleration of 300 takes about 0.49 seconds, so most of the time is left
            // for settling.
            for (int frame = 0; frame < 150; ++frame)
            {
                server.UpdatePhysics(1.0f / 30.0f);
                server.UpdateEntities(false);
                lowest = std::min(lowest, Entity(ball)->GetRootPosition().y);
            }
            // The centre of the resting ball is at its radius, 4, so this allows less than 1 of
            // sinking at any frame. The final position alone would not show a ball that had gone
            // under and come back.
            EXPECT_GT(lowest, 3.0f) << "it never fell through";
            // A height within 0.1 of the radius, hardly any drift sideways and little speed left
            // together mean rest. Destroying the ball leaves the floor empty for the next run.
            EXPECT_EQ(Run("assert(touches > 0) "
                          "local p = V(0, 0, 0) assert(lSV_EntGetPos(ball, p)) "
                          "assert(math.abs(p.y - 4) < 0.1, 'at ' .. p.y) "
                          "assert(math.abs(p.x - 10) < 0.01 and math.abs(p.z + 20) < 0.01) "
                          "local v = V(1, 1, 1) assert(lSV_EntPhysGetLinearVel(ball, v)) "
                          "assert(v:len() < 0.5, 'still moving ' .. v:len()) "
                          "lSV_EntDestroy(ball)"),
                      "");
        }
}

// Two spheres side by side in the sector's space meet each other; the sector's own
// meshes, which touch along an edge there, make no pair with each other.
TEST_F(ServerPhysics, EntitiesInTheSectorsSpaceMeetEachOther)
{
    LoadFloorMap();
    // The spheres stand 30 above the floor, so they make no pair with it. The centres of a and b
    // are 1.5 apart and their default shapes overlap; far, at x = 100, should meet nothing.
    // Without bodies they stay where they are.
    ASSERT_EQ(Run(R"(
        met = {}
        function OnEntityEntity(a, b) met[#met + 1] = {a, b} end
        lSV_RegisterEntityEntityCollideFunc('OnEntityEntity')
        function Still(x)
            local e = lSV_EntCreate('still')
            lSV_EntSetPos(e, x, 30, 0)
            assert(lSV_EntEnableCollision(e, CollObjType_Sphere, false, ''))
            assert(lSV_EntInsertIntoWorld(e, false))
            return e
        end
        a, b = Still(0), Still(1.5)
        far = Still(100)
    )"),
              "");
    dSpaceID root = server.GetPhysics()->GetRootSpace()->GetSpace();
    // Inserting with false put the sphere into a space other than the root. Without this check the
    // test could pass with both spheres in the main space.
    ASSERT_NE(dGeomGetSpace(Entity(2)->collideObject->GetGeom()), root);
    server.UpdatePhysics(1.0f / 30.0f);
    // Exactly one meeting is expected, and which of the two is named first is left open.
    EXPECT_EQ(Run("assert(#met == 1, #met .. ' pairs') "
                  "local m = met[1] "
                  "assert((m[1] == a and m[2] == b) or (m[1] == b and m[2] == a))"),
              "");
    OdeCollidePair** pairs = nullptr;
    // Reads the pairs directly, because a pair of two world meshes might not show up in any script
    // callback. Joining both categories and testing the entity bit finds a pair such as floor and
    // step, where neither side has it.
    const int count = server.GetPhysics()->GetReport()->CollideAll(&pairs);
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(((pairs[i]->object1->GetCategoryBits() | pairs[i]->object2->GetCategoryBits()) &
                     ODE_CATEGORY_ENTITY) != 0)
            << "pair " << i << " has no entity in it";
}

// Without a body the entity places its collide object: where it stands when the object
// is made, where the world puts it on insertion, and when a mesh gets its geometry. A
// shape at the pool's surface, away from the floor under the origin, touches the fluid
// only.
TEST_F(ServerPhysics, ABodilessEntitysObjectStandsWhereTheEntityDoes)
{
    LoadFloorMap();
    // Counts touches by the fluid flag. A shape left behind at the origin would touch the floor
    // there and raise dry.
    ASSERT_EQ(Run(R"(
        function OnEntityWorld(index, fluid)
            if fluid then wet = wet + 1 else dry = dry + 1 end
        end
        lSV_RegisterEntityWorldCollideFunc('OnEntityWorld')
    )"),
              "");
    struct Case
    {
        const char* name;
        const char* shape;
        bool movedAfterShaping; // moved by other means than the script's placing
    };
    // The second row also switches on collision with the world, because a transform's own bits
    // start at 0 and it would touch nothing. The third row shapes the entity first and moves it
    // afterwards.
    const Case cases[] = {
        {"shaped where it stands",
         "assert(lSV_EntEnableCollision(e, CollObjType_Sphere, false, ''))", false},
        {"in a transform",
         "assert(lSV_EntEnableCollision(e, CollObjType_Box, true, '')) "
         "assert(lSV_EntCollideWorld(e, true))",
         false},
        {"moved before insertion",
         "assert(lSV_EntEnableCollision(e, CollObjType_Sphere, false, ''))", true},
    };
    const vector3 at(250, 50, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Run("wet, dry = 0, 0 e = lSV_EntCreate('still') lSV_EntSetRot(e, 0, 90, 0)"), "");
        lua_getglobal(script.GetState(), "e");
        CSVEntity* entity = Entity(int(lua_tointeger(script.GetState(), -1)));
        lua_pop(script.GetState(), 1);
        ASSERT_NE(entity, nullptr);
        if (!c.movedAfterShaping)
        {
            ASSERT_EQ(Run("lSV_EntSetPos(e, 250, 50, 0)"), "");
        }
        ASSERT_EQ(Run(c.shape), "");
        // Moves the entity from C++ after its shape was made, so it falls to the insertion to
        // bring the object to the new place.
        if (c.movedAfterShaping)
            entity->SetPosition(at);
        ASSERT_EQ(Run("assert(lSV_EntInsertIntoWorld(e, true))"), "");
        vector3 p;
        entity->collideObject->GetPosition(p);
        EXPECT_EQ(p, at);
        quaternion q;
        entity->collideObject->GetQuaternion(q);
        const quaternion& r = entity->rotation;
        // Two unit quaternions stand for the same rotation when their dot product is 1 or -1, as q
        // and -q turn alike; hence the absolute value.
        EXPECT_NEAR(std::fabs(q.w * r.w + q.x * r.x + q.y * r.y + q.z * r.z), 1.0f, 1e-5f);
        server.UpdatePhysics(1.0f / 30.0f);
        EXPECT_EQ(Run("assert(wet > 0 and dry == 0, wet .. ' wet, ' .. dry .. ' dry') "
                      "lSV_EntDestroy(e)"),
                  "");
    }

    // A mesh made empty and filled once the entity stands elsewhere.
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    const uint16_t indices[3] = {0, 1, 2};
    CollisionMeshSource source;
    source.positions = positions;
    source.vertexCount = 3;
    source.indices = indices;
    source.indexCount = 3;
    ASSERT_TRUE(WriteCollisionMeshFile(dir.Join("models/plate.cm").c_str(), &source, 1));
    // While the mesh is empty there is no geometry to move along with the entity, so the one made
    // by the last call has to take its place from where the entity stands then.
    ASSERT_EQ(Run("e = lSV_EntCreate('plate') "
                  "assert(lSV_EntEnableCollision(e, CollObjType_Mesh, false, '')) "
                  "lSV_EntSetPos(e, 250, 50, 0) "
                  "assert(lSV_EntCollSetCollisionModel(e, 'plate'))"),
              "");
    lua_getglobal(script.GetState(), "e");
    CSVEntity* plate = Entity(int(lua_tointeger(script.GetState(), -1)));
    lua_pop(script.GetState(), 1);
    ASSERT_NE(plate, nullptr);
    vector3 p;
    plate->collideObject->GetPosition(p);
    EXPECT_EQ(p, at);
    // Made anew on other data, the geometry keeps its place.
    ASSERT_EQ(Run("lSV_EntSetPos(e, -30, 2, 5) assert(lSV_EntCollSetCollisionModel(e, 'plate'))"),
              "");
    plate->collideObject->GetPosition(p);
    EXPECT_EQ(p, vector3(-30, 2, 5));

    // Moved and turned by the movement step, the object comes along.
    ASSERT_EQ(Run("lSV_EntSetRot(e, 0, 0, 0) lSV_EntExecMove(e, true) lSV_EntExecTurn(e, true) "
                  "lSV_EntMoveForward(e, true) lSV_EntYawLeft(e, true)"),
              "");
    // Half a second of moving forward and turning left. The distance check that follows makes sure
    // that the entity really moved; otherwise the object would agree with it without having
    // followed.
    server.UpdatePhysics(0.5f);
    const vector3 moved = plate->GetWorldPosition();
    ASSERT_GT((moved - vector3(-30, 2, 5)).len(), 1.0f);
    plate->collideObject->GetPosition(p);
    EXPECT_LT((p - moved).len(), 1e-4f);
    quaternion q;
    plate->collideObject->GetQuaternion(q);
    const quaternion& r = plate->rotation;
    // The rotation was set to zero before the step, so a y part that differs from 0 shows a real
    // turn. Without it the comparison below would hold for two unturned rotations.
    EXPECT_GT(std::fabs(r.y), 1e-3f) << "it turned";
    EXPECT_NEAR(std::fabs(q.w * r.w + q.x * r.x + q.y * r.y + q.z * r.z), 1.0f, 1e-5f);
}

// Every function of the family against indices that name no entity, without a server, and
// against a server with no map: the failure value each gives.
TEST_F(ServerPhysics, IndicesThatNameNoEntityGiveTheFailureValues)
{
    // Sweep puts an index in place of %s, compiles the text and asserts the result, with the text
    // itself as the message. The inner assert reports text that does not compile. Filled keeps its
    // vector in a global so the same expression can check that it was zeroed. The string needs its
    // own delimiter because some of the calls end in a bracket and a quote, which would close a
    // plain one.
    ASSERT_EQ(Run(R"lua(
        calls = {
            "lSV_EntEnablePhysics(%s) == false",
            "lSV_EntEnableCollision(%s, CollObjType_Sphere, false, '') == false",
            "lSV_EntCollideEntity(%s, true) == false",
            "lSV_EntCollideWorld(%s, false) == false",
            "lSV_EntCollideEntityEnabled(%s) == false",
            "lSV_EntCollideWorldEnabled(%s) == false",
            "lSV_EntSetPhysics(%s, 1) == false",
            "lSV_EntGetPhysics(%s) == -1",
            "lSV_EntPhysEnable(%s, true) == false",
            "lSV_EntPhysIsEnabled(%s) == false",
            "lSV_EntPhysEnableGravity(%s, true) == false",
            "lSV_EntPhysSetLinearVel(%s, 1, 2, 3) == false",
            "lSV_EntPhysSetLinearVel(%s, V(1, 2, 3)) == false",
            "lSV_EntPhysSetAngularVel(%s, 1, 2, 3) == false",
            "lSV_EntPhysSetAngularVel(%s, V(1, 2, 3)) == false",
            "lSV_EntPhysGetLinearVel(%s, Filled()) == false and Near(filled, 0, 0, 0)",
            "lSV_EntPhysGetAngularVel(%s, Filled()) == false and Near(filled, 0, 0, 0)",
            "lSV_EntPhysAutoResetLinearVel(%s, true) == false",
            "lSV_EntPhysAutoResetAngularVel(%s, true) == false",
            "lSV_EntPhysResetLinearVel(%s) == false",
            "lSV_EntPhysResetGravity(%s) == false",
            "lSV_EntPhysResetAngularVel(%s) == false",
            "lSV_EntPhysSetMaxMoveSpeed(%s, 1) == false",
            "lSV_EntPhysSetMaxMoveSpeed(%s, 1, 2) == false",
            "lSV_EntPhysSetMaxStrafeSpeed(%s, 1) == false",
            "lSV_EntPhysSetMaxFallingSpeed(%s, 1) == false",
            "lSV_EntPhysSetMaxJumpSpeed(%s, 1) == false",
            "lSV_EntPhysSetMaxTurnSpeed(%s, 1) == false",
            "lSV_EntPhysSetLinearAccel(%s, 1) == false",
            "lSV_EntPhysSetLinearAccel(%s, 1, 2, 3) == false",
            "lSV_EntPhysSetAngularAccel(%s, 1) == false",
            "lSV_EntPhysSetLinearDecel(%s, 1) == false",
            "lSV_EntPhysSetAngularDecel(%s, 1) == false",
            "lSV_EntMassReset(%s) == false",
            "lSV_EntMassSetCenterOfGravity(%s, 0, 0, 0) == false",
            "lSV_EntMassSetSphere(%s, 1, 1) == false",
            "lSV_EntMassSetSphereTotal(%s, 1, 1) == false",
            "lSV_EntMassSetCapsule(%s, 1, 1, 1, 1) == false",
            "lSV_EntMassSetCapsuleTotal(%s, 1, 1, 1, 1) == false",
            "lSV_EntMassSetCylinder(%s, 1, 1, 1, 1) == false",
            "lSV_EntMassSetCylinderTotal(%s, 1, 1, 1, 1) == false",
            "lSV_EntMassSetBox(%s, 1, 1, 1, 1) == false",
            "lSV_EntMassSetBoxTotal(%s, 1, 1, 1, 1) == false",
            "lSV_EntMassAdjustTo(%s, 1) == false",
            "lSV_EntCollEnable(%s, true) == false",
            "lSV_EntCollIsEnabled(%s) == false",
            "lSV_EntCollBoxSetParams(%s, 1, 1, 1) == false",
            "lSV_EntCollSphereSetParams(%s, 1) == false",
            "lSV_EntCollCapsuleSetParams(%s, 1, 1) == false",
            "lSV_EntCollPlaneSetParams(%s, 0, 1, 0, 0) == false",
            "lSV_EntCollSetCollisionModel(%s, 'crate') == false",
            "lSV_EntIsCollidingWithFluid(%s, 41) == false",
            "lSV_EntCollGeomTransformSetRelPos(%s, V(1, 2, 3)) == false",
            "lSV_EntCollGeomTransformSetRelPos(%s, 1, 2, 3) == false",
            "lSV_EntCollGeomTransformSetRelRot(%s, V(1, 2, 3)) == false",
            "lSV_EntCollGeomTransformSetRelRot(%s, 1, 2, 3) == false",
        }
        function Filled() filled = V(5, 5, 5) return filled end
        function Sweep(indices)
            for _, index in ipairs(indices) do
                for _, call in ipairs(calls) do
                    local text = "return " .. string.format(call, index)
                    assert(assert(loadstring(text))(), text)
                end
            end
        end
    )lua"),
              "");
    // Run before the map is loaded, so index 2 names nothing yet; the same calls have to cope with
    // a server that has no world.
    EXPECT_EQ(Run("Sweep({2, 1})"), "") << "a server without a map";
    LoadFloorMap();
    // The player's slot (1) holds no entity until a client has one; 8000 is the last slot.
    EXPECT_EQ(Run("e = lSV_EntCreate('thing') assert(e == 2) "
                  "Sweep({-1, 0, 1, 3, 8000, 8001, -2147483648, 'nil', '1/0'})"),
              "");
    // Entity 2 exists by now, so the failure values in this sweep come from the missing server.
    // The pointer is set back so that the rest of the test runs as the fixture arranged it.
    g_Server = nullptr;
    EXPECT_EQ(Run("Sweep({2})"), "") << "without a server";
    g_Server = &server;
    // The entity itself was never touched.
    CSVEntity* entity = Entity(2);
    ASSERT_NE(entity, nullptr);
    // The sweeps tried to give bodies, shapes and speeds to neighbouring indices. A body, an
    // object or another speed found here would mean that one of those calls had reached this
    // entity.
    EXPECT_EQ(entity->body, nullptr);
    EXPECT_EQ(entity->collideObject, nullptr);
    EXPECT_EQ(entity->maxStrafeSpeed, 45.0f);
}
} // namespace
