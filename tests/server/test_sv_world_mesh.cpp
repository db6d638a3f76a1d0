// The server's world mesh and fluid on their own: records read and written back, the
// segment tests over their triangles, and the one-triangle and empty meshes.
#include "CaptureConsole.h"
#include "ServerMaps.h"

#include "common/StoreBuffer.h"
#include "physics/OdeCollideObject.h"
#include "physics/OdeSystem.h"
#include "server/SVFluid.h"
#include "server/SVGeometry.h"
#include "server/SVWorldMesh.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A buffer holding the bytes, read from the start.
struct RecordBuffer : CStoreBuffer
{
    explicit RecordBuffer(const std::vector<uint8_t>& bytes)
    {
        WriteData(bytes.data(), int(bytes.size()));
    }
};

// Two squares facing -z at z = 2 and z = 7, listed in the given order; a segment from
// z = 0 to z = 10 meets them at t 0.2 and 0.7.
MeshShape TwoPanels(bool nearFirst)
{
    MeshShape mesh;
    const float zs[2] = {nearFirst ? 2.0f : 7.0f, nearFirst ? 7.0f : 2.0f};
    for (float z : zs)
    {
        const int32_t base = int32_t(mesh.vertices.size() / 3);
        const float v[12] = {-1, -1, z, -1, 1, z, 1, 1, z, 1, -1, z};
        mesh.vertices.insert(mesh.vertices.end(), v, v + 12);
        for (int32_t i : {0, 1, 2, 0, 2, 3})
            mesh.indices.push_back(base + i);
        mesh.materials.push_back(1);
        mesh.materials.push_back(2);
    }
    return mesh;
}
} // namespace

TEST(SVWorldMesh, RecordsReadBackAndWriteTheSameBytes)
{
    MeshShape mesh = BoxRoom("room", 50);
    mesh.camera = 1;
    mesh.blocking = 0;
    mesh.sector = "Hall";
    MeshShape fluid = Floor("pond", 20, 5);
    fluid.fluid = true;
    fluid.description = "Lava";
    for (const MeshShape* shape : {&mesh, &fluid})
    {
        SCOPED_TRACE(shape->name);
        const std::vector<uint8_t> bytes = MeshRecord(*shape);
        RecordBuffer in(bytes);
        std::unique_ptr<CSVWorldMesh> object(shape->fluid ? new CSVFluid : new CSVWorldMesh);
        ASSERT_TRUE(object->Load(&in));
        EXPECT_EQ(in.GetRemaining(), 0);
        EXPECT_EQ(object->vertexCount, int(shape->vertices.size() / 3));
        EXPECT_EQ(object->GetTriangleCount(), int(shape->indices.size() / 3));
        EXPECT_STREQ(object->GetSectorName(), shape->sector.c_str());
        CStoreBuffer out;
        ASSERT_TRUE(object->Save(&out));
        ASSERT_EQ(out.GetLength(), int(bytes.size()));
        EXPECT_EQ(std::memcmp(out.GetData(), bytes.data(), bytes.size()), 0);
    }
}

TEST(SVWorldMesh, FluidRecordHasNoMaterialBytesAndItsDescriptionFollowsTheIndices)
{
    MeshShape shape = Floor("pond", 20, 5);
    shape.fluid = true;
    shape.description = "Lava";
    const std::vector<uint8_t> bytes = MeshRecord(shape);
    // The record ends with the index data, then "Lava" and its zero.
    ASSERT_GT(bytes.size(), 5u);
    EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 5, "Lava", 5), 0);
    CSVFluid fluid;
    EXPECT_EQ(fluid.type, WorldObj_SVFluid);
    EXPECT_EQ(fluid.cameraCollision, 1);
    EXPECT_EQ(fluid.hasMaterials, 0);
    EXPECT_STREQ(fluid.GetDescription(), "Water");
    RecordBuffer in(bytes);
    ASSERT_TRUE(fluid.Load(&in));
    EXPECT_STREQ(fluid.GetDescription(), "Lava");
    EXPECT_EQ(fluid.materials[0], 0) << "no material byte was read into the fluid";

    // The same bytes read as a world mesh take two bytes of the description as materials.
    CSVWorldMesh mesh;
    RecordBuffer again(bytes);
    ASSERT_TRUE(mesh.Load(&again));
    EXPECT_EQ(mesh.materials[0], 'L');
    EXPECT_EQ(mesh.materials[1], 'a');
}

TEST(SVWorldMesh, NearestHitIsTheSmallestTWhateverTheTriangleOrder)
{
    for (bool nearFirst : {true, false})
    {
        SCOPED_TRACE(nearFirst ? "near panel first" : "far panel first");
        CSVWorldMesh mesh;
        RecordBuffer in(MeshRecord(TwoPanels(nearFirst)));
        ASSERT_TRUE(mesh.Load(&in));
        const CSegment seg(vector3(0, 0, 0), vector3(0, 0, 10));
        EXPECT_FLOAT_EQ(mesh.IntersectSegmentNearest(seg, false), 0.2f);
        EXPECT_FLOAT_EQ(mesh.IntersectRay(seg), 0.2f);
        // The first triangle in index order that is hit, not the nearest.
        float t = 0;
        const int first = mesh.IntersectSegment(seg, t, false);
        EXPECT_EQ(first, 0);
        EXPECT_FLOAT_EQ(t, nearFirst ? 0.2f : 0.7f);
        // From behind only the two-sided test hits.
        const CSegment back(vector3(0, 0, 10), vector3(0, 0, 0));
        EXPECT_EQ(mesh.IntersectSegmentNearest(back, false), -1.0f);
        EXPECT_FLOAT_EQ(mesh.IntersectSegmentNearest(back, true), 0.3f);
    }
}

TEST(SVWorldMesh, AngleLimitedTestScalesTheCosineAndSkipsBackFaces)
{
    // The floor faces up; the angle value of a hit is cos x 57.29578 + 90.
    CSVWorldMesh mesh;
    RecordBuffer in(MeshRecord(Floor("floor", 10, 0)));
    ASSERT_TRUE(mesh.Load(&in));
    struct Case
    {
        vector3 from, to;
        float limit;
        bool hit;
    } cases[] = {
        {{0, 5, 0}, {0, -5, 0}, 80.0f, true},   // straight down: 32.7
        {{-9, 1, 0}, {9, -1, 0}, 80.0f, false}, // grazing: about 83.7
        {{-9, 1, 0}, {9, -1, 0}, 85.0f, true},
        {{0, -5, 0}, {0, 5, 0}, 80.0f, false}, // from below
    };
    for (const Case& c : cases)
    {
        float t = -1;
        EXPECT_EQ(mesh.IntersectSegmentAngleLimited(CSegment(c.from, c.to), t, c.limit) >= 0, c.hit)
            << c.from.x << " limit " << c.limit;
        if (c.hit)
            EXPECT_FLOAT_EQ(t, 0.5f);
    }
    float t = 0, cosine = 0;
    const CTriangle tri(vector3(0, 0, 0), vector3(0, 0, 4), vector3(4, 0, 0));
    ASSERT_TRUE(IntersectSegmentTriangleFacing(tri, CSegment(vector3(1, 2, 1), vector3(1, -2, 1)),
                                               t, cosine));
    EXPECT_FLOAT_EQ(t, 0.5f);
    EXPECT_FLOAT_EQ(cosine, -1.0f);
}

TEST(SVWorldMesh, EmptyMeshHitsNothing)
{
    MeshShape shape;
    CSVWorldMesh mesh;
    RecordBuffer in(MeshRecord(shape));
    ASSERT_TRUE(mesh.Load(&in));
    const CSegment seg(vector3(0, -5, 0), vector3(0, 5, 0));
    float t = 0;
    EXPECT_EQ(mesh.IntersectSegmentNearest(seg, true), -1.0f);
    EXPECT_EQ(mesh.IntersectSegment(seg, t, true), -1);
    EXPECT_EQ(mesh.IntersectSegmentAngleLimited(seg, t, 90), -1);
}

TEST(SVWorldMesh, OneTriangleLosesItsCollisionObjectButKeepsItsTriangle)
{
    OdeSystem physics;
    ASSERT_TRUE(physics.Init());
    CaptureConsole console;
    MeshShape one = Floor("tile", 10, 0);
    one.indices.resize(3);
    one.materials.resize(1);
    for (const MeshShape* shape :
         {static_cast<const MeshShape*>(&one), static_cast<const MeshShape*>(nullptr)})
    {
        const MeshShape two = Floor("floor", 10, 0);
        const MeshShape& s = shape ? *shape : two;
        CSVWorldMesh mesh;
        mesh.SetName(s.name.c_str());
        mesh.physics = &physics;
        mesh.collideObject =
            static_cast<COdeCollideMesh*>(physics.CreateCollideObject(ODE_COLLIDE_MESH));
        console.Clear();
        RecordBuffer in(MeshRecord(s));
        ASSERT_TRUE(mesh.Load(&in));
        const bool warned =
            console.text.find("WARNING: WorldMesh 'tile' has only one polygon. Disabling "
                              "collision for mesh...\n") != std::string::npos;
        EXPECT_EQ(warned, shape != nullptr) << console.text;
        EXPECT_EQ(mesh.collideObject == nullptr, shape != nullptr);
        if (mesh.collideObject)
        {
            EXPECT_EQ(mesh.collideObject->GetCategoryBits(), 0x2u);
            EXPECT_EQ(mesh.collideObject->GetCollideBits(), 0u);
            EXPECT_EQ(mesh.vertices, mesh.collideObject->GetTriMesh()->GetVertices());
        }
        EXPECT_EQ(mesh.GetTriangleCount(), shape ? 1 : 2);
        EXPECT_FLOAT_EQ(
            mesh.IntersectSegmentNearest(CSegment(vector3(1, 5, 1), vector3(1, -5, 1)), false),
            0.5f);
        mesh.Reset();
        EXPECT_EQ(mesh.collideObject, nullptr);
        EXPECT_EQ(mesh.vertices, nullptr);
        EXPECT_EQ(mesh.GetTriangleCount(), 0);
    }
}

TEST(SVWorldMesh, BadRecordsFailBeforeAnythingIsMade)
{
    struct Case
    {
        const char* what;
        int32_t vertices;
        int32_t indices;
        int cutBytes;
        int32_t badIndex;
    } cases[] = {
        {"negative vertex count", -1, -2, 0, -1},
        {"negative index count", -2, -3, 0, -1},
        {"index count of 5", -2, 5, 0, -1},
        {"vertex count beyond the bytes", 1000000, -2, 0, -1},
        {"index count beyond the bytes", -2, 0x7FFFFFF8, 0, -1},
        {"an index at the vertex count", -2, -2, 0, 4},
        {"a negative index", -2, -2, 0, -7},
        {"cut short", -2, -2, 3, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MeshShape shape = Floor("floor", 10, 0);
        shape.vertexCountOverride = c.vertices;
        shape.indexCountOverride = c.indices;
        if (c.badIndex != -1)
            shape.indices[4] = c.badIndex;
        std::vector<uint8_t> bytes = MeshRecord(shape);
        bytes.resize(bytes.size() - size_t(c.cutBytes));
        CSVWorldMesh mesh;
        RecordBuffer in(bytes);
        EXPECT_FALSE(mesh.Load(&in));
        EXPECT_EQ(mesh.materials, nullptr);
        EXPECT_EQ(mesh.vertices, nullptr);
        EXPECT_EQ(mesh.GetTriangleCount(), 0);
    }
}
