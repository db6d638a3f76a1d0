#include "CaptureConsole.h"
#include "TempDir.h"

#include "../world/SystemMemoryDevice.h"

#include "common/Archive.h"
#include "common/StoreBuffer.h"
#include "editor/WorldEditor.h"
#include "gfx/IndexBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexPool.h"
#include "server/SVFluid.h"
#include "server/SVWorldMesh.h"
#include "world/Fluid.h"
#include "world/MeshObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
class CWorldEditorLumpTest : public ::testing::Test
{
protected:
    ~CWorldEditorLumpTest() override { world.Clear(); }

    // The lump as written: type, size and payload.
    std::vector<uint8_t> WriteLump()
    {
        {
            Archive archive;
            EXPECT_TRUE(archive.Open(dir.EngineJoin("lump.bin").c_str(), false, true));
            EXPECT_TRUE(world.WriteServerWorldObjectsLump(&archive));
            EXPECT_TRUE(archive.Close());
        }
        std::ifstream in(dir.Join("lump.bin"), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // A static mesh of four vertices and three sub-meshes of 2, 1 and 4 triangles with
    // physics types 1, 2 and 3.
    CStaticMesh* AddMesh(const char* name, const vector3& at)
    {
        auto* object = new CStaticMesh;
        object->world = &world;
        object->SetName(name);
        object->id = world.NewID();
        object->SetPosition(at);
        object->SetSectorName("room");
        object->collideWithCamera = 1;
        object->collideWithEntities = 0;
        world.staticMeshes.AddTail(object);
        CMesh* mesh = object->CreateMesh();
        CVertexBuffer* vb = g_RenderDevice->CreateVertexBuffer(VP_STATIC, VF_POSITION_TEX, 4);
        const uint16_t indices[21] = {0, 1, 2, 0, 2, 3, 1, 2, 3, 0, 1,
                                      3, 0, 2, 3, 1, 2, 3, 0, 1, 2};
        CIndexBuffer* ib = g_RenderDevice->CreateIndexBuffer(IK_TRIANGLES, 21);
        EXPECT_TRUE(vb && ib && vb->Lock(LOCK_WRITE));
        const vector3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        for (int i = 0; i < 4; ++i)
            vb->SetPosition(i, corners[i]);
        vb->Unlock();
        EXPECT_TRUE(ib->Lock(LOCK_WRITE));
        ib->SetData(indices);
        ib->Unlock();
        mesh->SetBuffers(vb, ib);
        const int counts[3] = {2, 1, 4};
        int first = 0;
        for (int s = 0; s < 3; ++s)
        {
            CSubMesh* sub = mesh->CreateSubMesh();
            EXPECT_TRUE(sub && sub->SetIndices(indices + first, counts[s] * 3));
            sub->physicsType = s + 1;
            first += counts[s] * 3;
        }
        return object;
    }

    SystemMemoryDevice device;
    CaptureConsole console;
    TempDir dir;
    CWorldEditor world;
};

int32_t IntAt(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST_F(CWorldEditorLumpTest, AMapWithoutMeshesOrFluidsGivesACountOfZero)
{
    const std::vector<uint8_t> lump = WriteLump();
    ASSERT_EQ(lump.size(), 12u);
    EXPECT_EQ(IntAt(lump, 0), LUMP_SVWORLDOBJECTS);
    EXPECT_EQ(IntAt(lump, 4), 4);
    EXPECT_EQ(IntAt(lump, 8), 0);
    EXPECT_NE(console.text.find("saving server world objects...\n"), std::string::npos);
}

TEST_F(CWorldEditorLumpTest, StaticMeshesBecomeWorldSpaceServerMeshes)
{
    CStaticMesh* source = AddMesh("floor", vector3(100, 0, 0));
    const std::vector<uint8_t> lump = WriteLump();
    ASSERT_GT(lump.size(), 12u);
    EXPECT_EQ(IntAt(lump, 4), static_cast<int32_t>(lump.size() - 8));
    EXPECT_EQ(IntAt(lump, 8), 1);

    CStoreBuffer buffer;
    buffer.WriteData(lump.data() + 12, static_cast<int>(lump.size() - 12));
    char name[48] = {};
    ASSERT_TRUE(buffer.ReadString(name, 47));
    EXPECT_STREQ(name, "floor");
    int32_t type = 0;
    ASSERT_TRUE(buffer.ReadLong(type));
    EXPECT_EQ(type, WorldObj_SVWorldMesh);
    CSVWorldMesh read;
    ASSERT_TRUE(read.Load(&buffer));
    EXPECT_EQ(buffer.GetRemaining(), 0);
    EXPECT_EQ(read.id, source->id);
    EXPECT_STREQ(read.GetSectorName(), "room");
    EXPECT_EQ(read.cameraCollision, 1);
    EXPECT_EQ(read.blocking, 0);
    EXPECT_EQ(read.GetPosition(), vector3(100, 0, 0));
    ASSERT_EQ(read.vertexCount, 4);
    ASSERT_EQ(read.indexCount, 21);
    // The position is counted once: the world matrix holds it.
    EXPECT_EQ(vector3(read.vertices[3], read.vertices[4], read.vertices[5]), vector3(101, 0, 0));
    EXPECT_EQ(read.GetCorner(6, 2), vector3(101, 1, 0));
    const std::vector<uint8_t> types(read.materials, read.materials + 7);
    EXPECT_EQ(types, (std::vector<uint8_t>{1, 1, 2, 3, 3, 3, 3}));
    read.Reset();
}

TEST_F(CWorldEditorLumpTest, FluidsFollowTheMeshesWithoutSurfaceBytes)
{
    AddMesh("floor", vector3(0, 0, 0));
    auto* fluid = new CFluidAnimated;
    fluid->world = &world;
    fluid->SetName("pool");
    fluid->id = world.NewID();
    fluid->SetPosition(vector3(0, 0, 50));
    std::snprintf(fluid->description, sizeof(fluid->description), "%s", "Lava");
    world.fluids.AddTail(fluid);
    ASSERT_TRUE(fluid->SetTileCount(1, 1));
    fluid->SetSurfaceSize(10, 10);
    ASSERT_TRUE(fluid->CreateMesh());
    const int vertices = fluid->vertexBuffer->GetVertexCount();
    ASSERT_TRUE(fluid->vertexBuffer->Lock(LOCK_READ));
    const vector3 first = fluid->vertexBuffer->GetPosition(0);
    fluid->vertexBuffer->Unlock();

    const std::vector<uint8_t> lump = WriteLump();
    EXPECT_EQ(IntAt(lump, 8), 2);
    CStoreBuffer buffer;
    buffer.WriteData(lump.data() + 12, static_cast<int>(lump.size() - 12));
    char name[48] = {};
    int32_t type = 0;
    CSVWorldMesh mesh;
    ASSERT_TRUE(buffer.ReadString(name, 47) && buffer.ReadLong(type) && mesh.Load(&buffer));
    EXPECT_EQ(type, WorldObj_SVWorldMesh);
    mesh.Reset();
    ASSERT_TRUE(buffer.ReadString(name, 47) && buffer.ReadLong(type));
    EXPECT_STREQ(name, "pool");
    EXPECT_EQ(type, WorldObj_SVFluid);
    CSVFluid read;
    ASSERT_TRUE(read.Load(&buffer));
    EXPECT_EQ(buffer.GetRemaining(), 0);
    EXPECT_EQ(read.id, fluid->id);
    EXPECT_STREQ(read.GetSectorName(), "GlobalWorldSector");
    EXPECT_STREQ(read.GetDescription(), "Lava");
    ASSERT_EQ(read.vertexCount, vertices);
    EXPECT_EQ(vector3(read.vertices[0], read.vertices[1], read.vertices[2]),
              first + vector3(0, 0, 50));
    read.Reset();
}
} // namespace
