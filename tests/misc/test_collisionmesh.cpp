#include "misc/CollisionMesh.h"

#include "../physics/PhysicsScene.h"
#include "CaptureConsole.h"
#include "TempDir.h"
#include "physics/OdeTriMesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Little-endian file bytes built field by field.
class Bytes
{
public:
    Bytes& Int(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(char((uint32_t(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& Float(float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return Int(int32_t(u));
    }
    Bytes& Vertex(float x, float y, float z) { return Float(x).Float(y).Float(z); }
    std::string data;
};

int32_t IntAt(const std::string& bytes, size_t offset)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(bytes[offset + i])) << (8 * i);
    return int32_t(v);
}

float FloatAt(const std::string& bytes, size_t offset)
{
    const uint32_t u = uint32_t(IntAt(bytes, offset));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

class CollisionMeshTest : public ::testing::Test
{
protected:
    std::string Write(const std::string& bytes)
    {
        dir.WriteFile("mesh.cm", bytes);
        return path;
    }

    TempDir dir;
    std::string path = dir.EngineJoin("mesh.cm");
    CaptureConsole console;
    CaptureLog log;
};
} // namespace

TEST_F(CollisionMeshTest, WritesOneMeshFieldByField)
{
    const float positions[] = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    CollisionMeshSource mesh;
    mesh.positions = positions;
    mesh.vertexCount = 4;
    mesh.indices = indices;
    mesh.indexCount = 6;
    ASSERT_TRUE(WriteCollisionMeshFile(path.c_str(), &mesh, 1));
    const std::string bytes = dir.ReadFile("mesh.cm");
    ASSERT_EQ(bytes.size(), 80u);
    EXPECT_EQ(IntAt(bytes, 0), 4);
    EXPECT_EQ(IntAt(bytes, 4), 6);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(FloatAt(bytes, 8 + 4 * i), positions[i]) << i;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(IntAt(bytes, 56 + 4 * i), indices[i]) << i;
    EXPECT_FALSE(dir.Exists("mesh.cm.tmp"));
}

TEST_F(CollisionMeshTest, MeshesJoinIntoOneVertexListAndReadBack)
{
    // Vertices with a normal after the position: the writer takes the stride.
    const float first[] = {0, 0, 0, 9, 9, 9, 1, 0, 0, 9, 9, 9, 0, 0, 1, 9, 9, 9};
    const float second[] = {5, 0, 0, 8, 8, 8, 6, 0, 0, 8, 8, 8, 5, 0, 1, 8, 8, 8};
    const uint16_t triangle[] = {0, 1, 2};
    CollisionMeshSource meshes[2];
    for (int m = 0; m < 2; ++m)
    {
        meshes[m].positions = m == 0 ? first : second;
        meshes[m].stride = 6 * sizeof(float);
        meshes[m].vertexCount = 3;
        meshes[m].indices = triangle;
        meshes[m].indexCount = 3;
    }
    ASSERT_TRUE(WriteCollisionMeshFile(path.c_str(), meshes, 2));

    OdeTriMesh tri;
    ASSERT_TRUE(ReadCollisionMeshFile(path.c_str(), &tri));
    EXPECT_NE(tri.GetData(), nullptr);
    ASSERT_EQ(tri.GetVertexCount(), 6);
    ASSERT_EQ(tri.GetTriangleCount(), 2);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(tri.GetTriangles()[i], i);
    EXPECT_EQ(tri.GetVertices()[9], 5.0f);
    EXPECT_EQ(tri.GetVertices()[17], 1.0f);
    EXPECT_TRUE(console.text.empty());
}

TEST_F(CollisionMeshTest, IndicesBeyondAMultipleOfThreeAreIgnored)
{
    Bytes b;
    b.Int(3).Int(7).Vertex(0, 0, 0).Vertex(1, 0, 0).Vertex(0, 0, 1);
    for (int index : {0, 1, 2, 2, 1, 0})
        b.Int(index);
    // The seventh index is absent: it is never read. Trailing bytes are ignored.
    OdeTriMesh tri;
    ASSERT_TRUE(ReadCollisionMeshFile(Write(b.data).c_str(), &tri));
    EXPECT_EQ(tri.GetTriangleCount(), 2);
    EXPECT_EQ(tri.GetTriangles()[3], 2);
    ASSERT_TRUE(ReadCollisionMeshFile(Write(b.data + "trailing").c_str(), &tri));
    EXPECT_EQ(tri.GetTriangleCount(), 2);
}

TEST_F(CollisionMeshTest, BadFilesFailWithAMessageAndBuildNothing)
{
    auto triangle = [](Bytes b, int a, int c, int d) { return b.Int(a).Int(c).Int(d).data; };
    Bytes three;
    three.Int(3).Int(3).Vertex(0, 0, 0).Vertex(1, 0, 0).Vertex(0, 0, 1);
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"short header", Bytes().Int(3).data},
        {"negative vertex count", Bytes().Int(-1).Int(3).data},
        {"negative index count", Bytes().Int(3).Int(-3).data},
        {"oversized vertex count", Bytes().Int(0x7FFFFFFF).Int(3).Vertex(0, 0, 0).data},
        {"oversized index count",
         triangle(Bytes().Int(3).Int(0x7FFFFFFF).Vertex(0, 0, 0).Vertex(1, 0, 0).Vertex(0, 0, 1), 0,
                  1, 2)},
        {"index equal to the vertex count", triangle(three, 0, 1, 3)},
        {"negative index", triangle(three, 0, -1, 2)},
        {"cut inside the vertex list", three.data.substr(0, 8 + 12 + 5)},
        {"cut inside the index list", triangle(three, 0, 1, 2).substr(0, 8 + 36 + 10)},
        {"no triangles",
         Bytes().Int(3).Int(2).Vertex(0, 0, 0).Vertex(1, 0, 0).Vertex(0, 0, 1).data},
    };
    for (const Case& c : cases)
    {
        console.text.clear();
        OdeTriMesh tri;
        EXPECT_FALSE(ReadCollisionMeshFile(Write(c.bytes).c_str(), &tri)) << c.name;
        EXPECT_EQ(tri.GetData(), nullptr) << c.name;
        EXPECT_NE(console.text.find("Bad collision mesh file"), std::string::npos) << c.name;
    }
    // A file that is not there fails quietly; so do null arguments.
    console.text.clear();
    OdeTriMesh tri;
    EXPECT_FALSE(ReadCollisionMeshFile(dir.EngineJoin("missing.cm").c_str(), &tri));
    EXPECT_FALSE(ReadCollisionMeshFile(nullptr, &tri));
    EXPECT_FALSE(ReadCollisionMeshFile(path.c_str(), nullptr));
    EXPECT_TRUE(console.text.empty());
}

TEST_F(CollisionMeshTest, FailedWriteKeepsTheOldFile)
{
    dir.WriteFile("mesh.cm", "old");
    CollisionMeshSource bad;
    bad.vertexCount = -1;
    EXPECT_FALSE(WriteCollisionMeshFile(path.c_str(), &bad, 1));
    EXPECT_EQ(dir.ReadFile("mesh.cm"), "old");
    EXPECT_FALSE(dir.Exists("mesh.cm.tmp"));
    EXPECT_FALSE(WriteCollisionMeshFile(dir.EngineJoin("no\\such\\folder.cm").c_str(), nullptr, 0));
}

TEST_F(CollisionMeshTest, SphereComesToRestOnAMeshReadFromItsFile)
{
    // A 20 × 20 floor at height 1, its two triangles facing up.
    const float floor[] = {-10, 1, -10, -10, 1, 10, 10, 1, 10, 10, 1, -10};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    CollisionMeshSource source;
    source.positions = floor;
    source.vertexCount = 4;
    source.indices = indices;
    source.indexCount = 6;
    ASSERT_TRUE(WriteCollisionMeshFile(path.c_str(), &source, 1));

    PhysicsScene scene;
    dWorldSetGravity(scene.world->GetWorld(), 0, -9.81, 0);
    auto* mesh = static_cast<COdeCollideMesh*>(scene.Add(ODE_COLLIDE_MESH));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetGeom(), nullptr);
    ASSERT_TRUE(ReadCollisionMeshFile(path.c_str(), mesh->GetTriMesh()));
    ASSERT_TRUE(mesh->CreateTriMeshGeom());
    EXPECT_EQ(mesh->GetCategoryBits(), 0u);
    scene.Place(mesh, 0x2, 0x0);

    const float radius = 0.5f;
    OdeBody* ball = scene.AddBall(vector3(0.3f, 4.0f, -0.2f), radius);
    for (int i = 0; i < 300; ++i)
        scene.Step(1.0f / 60.0f);
    const dReal* p = dBodyGetPosition(ball->body);
    const dReal* v = dBodyGetLinearVel(ball->body);
    EXPECT_NEAR(p[1], 1.0 + radius, 0.02);
    EXPECT_NEAR(p[0], 0.3, 0.01);
    EXPECT_LT(std::fabs(v[1]), 0.05);
}
