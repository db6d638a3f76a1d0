// The server's operations behind the game script's client, message and sight calls: the
// client slots' settings, game messages and spawned effects (spawned clients only, past
// a refusing channel), and the reachability and sight answers with and without entities.
#include "ServerGameFixture.h"
#include "ServerMaps.h"

#include "network/NetProtocol.h"
#include "physics/CollideContact.h"
#include "physics/OdeCollideReport.h"
#include "server/SVFluid.h"
#include "server/SVWorldMesh.h"
#include "server/SVCameraObject.h"
#include "server/SVClient.h"
#include "server/SVEntity.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> Unreliable(CSVClient& slot)
{
    // The unreliable bytes go out in the next packet; its message part follows the
    // 8-byte header.
    slot.channel.SendPacket(0.0f);
    NetworkMessage& packet = slot.channel.GetPacketMessage();
    if (packet.GetLength() <= 8)
        return {};
    return std::vector<uint8_t>(packet.GetData() + 8, packet.GetData() + packet.GetLength());
}
} // namespace

TEST_F(ServerGame, ClientSlotSettingsReachTheSlotOfTheirId)
{
    Set("sv_maxclients", "4");
    Run("map room");
    CSVClient& slot = Connect(1); // client id 2
    server.ClientSetName(2, "hero");
    server.ClientSetClass(2, std::string(70, 'k').c_str());
    server.ClientSetModel(2, "knight.cmdl");
    server.ClientSetLookUpDownAutoCenter(2, true);
    EXPECT_STREQ(slot.name, "hero");
    EXPECT_EQ(std::string(server.ClientGetClass(2)), std::string(63, 'k'));
    EXPECT_STREQ(slot.modelName, "knight.cmdl");
    EXPECT_TRUE(server.ClientGetLookUpDownAutoCenter(2));
    // A null text changes nothing.
    server.ClientSetName(2, nullptr);
    EXPECT_STREQ(slot.name, "hero");
    // Ids no slot has: nothing set, the failure values read.
    for (int id : {0, 1, 3, -1, 99})
    {
        SCOPED_TRACE(id);
        server.ClientSetName(id, "other");
        server.ClientSetLookUpDownAutoCenter(id, true);
        EXPECT_STREQ(server.ClientGetClass(id), "");
        EXPECT_FALSE(server.ClientGetLookUpDownAutoCenter(id));
        EXPECT_EQ(server.ClientGetScriptMsgInLen(id), -1);
        EXPECT_EQ(server.ClientGetScriptMsgOutLen(id), -1);
    }
    EXPECT_STREQ(slot.name, "hero");
}

TEST_F(ServerGame, AClientsCameraObjectIsMadeOnceAndDestroyedWithItsCamera)
{
    Set("sv_maxclients", "4");
    Run("map room");
    Connect(0);
    Connect(1);
    CWorld& world = *server.GetWorld();
    const int objects = world.GetCameraObjectCount();
    EXPECT_EQ(server.CLCamCreate(7), nullptr);
    EXPECT_EQ(server.GetClientCamera(1), nullptr);
    CSVCameraObject* camera = server.CLCamCreate(2);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(server.CLCamCreate(2), camera);
    EXPECT_EQ(server.GetClientCamera(2), camera);
    EXPECT_EQ(camera->clientId, 2);
    ASSERT_NE(camera->camera, nullptr);
    EXPECT_EQ(std::string(camera->GetName()).rfind("camobj", 0), 0u) << camera->GetName();
    EXPECT_EQ(world.FindCamera(camera->GetName()), camera->camera);
    CSVCameraObject* other = server.CLCamCreate(1);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, camera);
    EXPECT_EQ(world.GetCameraObjectCount(), objects + 2);

    const std::string name = camera->GetName();
    server.CLCamDestroy(2);
    EXPECT_EQ(server.GetClientCamera(2), nullptr);
    EXPECT_EQ(world.GetCameraObjectCount(), objects + 1);
    EXPECT_EQ(world.FindCamera(name.c_str()), nullptr);
    server.CLCamDestroy(2);
    server.CLCamDestroy(9);
    EXPECT_EQ(server.GetClientCamera(1), other);
}

TEST_F(ServerGame, GameMessagesAndEffectsReachSpawnedClientsOnly)
{
    Set("sv_maxclients", "4");
    Run("map room");
    CSVClient& waiting = Connect(0);
    CSVClient& spawned = Connect(1);
    CSVClient& other = Connect(2);
    spawned.state = CSVClient::STATE_SPAWNED;
    other.state = CSVClient::STATE_SPAWNED;
    EXPECT_FALSE(server.PrintGameMsgString(0, nullptr, 1));
    EXPECT_TRUE(server.PrintGameMsgString(2, "hi", 300));
    EXPECT_FALSE(server.PrintGameMsgString(1, "not begun", 0));
    EXPECT_EQ(Unreliable(waiting), std::vector<uint8_t>{});
    EXPECT_EQ(Unreliable(other), std::vector<uint8_t>{});
    EXPECT_EQ(Unreliable(spawned), Bytes({SVC_GAMEMESSAGE, 'h', 'i', 0, 300 & 0xFF}));

    server.SpawnEffect(7, 1.0f, 2.0f, 3.0f, 4.5f, -2, 0.25f);
    const std::vector<uint8_t> effect = Bytes({SVC_SPAWNEFFECT, 7}) + Float(1.0f) + Float(2.0f) +
                                        Float(3.0f) + Float(4.5f) + Long(-2) + Float(0.25f);
    EXPECT_EQ(Unreliable(spawned), effect);
    EXPECT_EQ(Unreliable(other), effect);
    EXPECT_EQ(Unreliable(waiting), std::vector<uint8_t>{});
}

TEST_F(ServerGame, AGameMessageToAllGoesOnPastAFullChannel)
{
    Set("sv_maxclients", "4");
    Run("map room");
    CSVClient& full = Connect(0);
    CSVClient& open = Connect(1);
    full.state = CSVClient::STATE_SPAWNED;
    open.state = CSVClient::STATE_SPAWNED;
    NetworkMessage filler;
    ASSERT_TRUE(filler.Alloc(NET_PACKET_SIZE));
    const std::vector<uint8_t> bytes(4080, 1);
    ASSERT_TRUE(filler.WriteData(bytes.data(), int(bytes.size())));
    ASSERT_TRUE(full.channel.AddUnreliable(&filler));
    EXPECT_FALSE(server.PrintGameMsgString(0, "to all", 0));
    EXPECT_EQ(Unreliable(open), Bytes({SVC_GAMEMESSAGE, 't', 'o', ' ', 'a', 'l', 'l', 0, 0}));
    EXPECT_TRUE(server.PrintGameMsgString(0, "again", 0)) << "the full channel has sent";
}

TEST_F(ServerGame, SightAndReachBetweenScriptEntities)
{
    Set("sv_maxclients", "4");
    Run("map room");
    const vector3 point(0, 5, 0);
    vector3 direction(1, 0, 0);
    EXPECT_FALSE(server.EntPointReachable(500, point, true, true));
    EXPECT_FALSE(server.EntPointReachableSimple(500, point, true, true));
    EXPECT_FALSE(server.EntEntitiesInSameSector(500, 501));
    EXPECT_FALSE(server.EntEntityReachable(500, 501, true, true));
    EXPECT_FALSE(server.EntLineOfSightTo(500, 501, true));
    EXPECT_FALSE(server.EntCanSee(500, 501, 0.5f, true));
    EXPECT_EQ(server.ConeCollectEntities(500, direction, 100.0f, 45.0f), 0);

    const int a = server.EntCreate("viewer");
    const int b = server.EntCreate("target");
    ASSERT_TRUE(a && b);
    server.GetSVEntity(a)->SetPosition(vector3(0, 5, 0));
    server.GetSVEntity(b)->SetPosition(vector3(50, 5, 0));
    server.GetWorld()->LinkObject(server.GetSVEntity(a), false);
    server.GetWorld()->LinkObject(server.GetSVEntity(b), false);
    EXPECT_TRUE(server.EntEntitiesInSameSector(a, b));
    EXPECT_FALSE(server.EntEntitiesInSameSector(a, 999));
    EXPECT_TRUE(server.EntLineOfSightTo(a, b, false));
    EXPECT_TRUE(server.EntPointReachableSimple(a, vector3(40, 5, 0), false, true));
    // Entities without collision geometry are not collected; the answers outside the
    // count are 0.
    const int count = server.ConeCollectEntities(a, direction, 100.0f, 30.0f);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(server.ConeCollectGetEntityAt(-1), 0);
    EXPECT_EQ(server.ConeCollectGetEntityAt(count), 0);
}

TEST(ServerContactMaterial, TheTriangleUnderTheContactGivesItsMaterialByte)
{
    ServerWorldFixture fixture;
    MeshShape floor = Floor("floor", 10, 0);
    floor.materials = {5, 9};
    MeshShape water = Floor("pool", 10, -50);
    water.fluid = true;
    std::vector<MapLump> lumps = EmptyMapLumps();
    ReplaceLump(lumps, GlobalSectorLump(1000));
    ReplaceLump(lumps, ServerObjectsLump({floor, water}));
    ASSERT_TRUE(fixture.Load(lumps));
    CSVWorld& world = *fixture.World();
    ASSERT_EQ(world.GetWorldMeshCount(), 1);
    ASSERT_EQ(world.GetFluidCount(), 1);
    CSVWorldMesh* mesh = world.GetWorldMesh(0);
    CSVWorldMesh* fluid = world.GetFluid(0);
    CSVEntity* entity = fixture.AddEntity("ball", vector3(0, 5, 0));
    ASSERT_TRUE(entity && entity->collideObject && mesh->collideObject && fluid->collideObject);

    OdeCollidePair withFloor;
    withFloor.object1 = entity->collideObject;
    withFloor.object2 = mesh->collideObject;
    OdeCollidePair floorFirst;
    floorFirst.object1 = mesh->collideObject;
    floorFirst.object2 = entity->collideObject;
    OdeCollidePair withFluid;
    withFluid.object1 = entity->collideObject;
    withFluid.object2 = fluid->collideObject;
    OdeCollidePair twoEntities;
    twoEntities.object1 = entity->collideObject;
    twoEntities.object2 = entity->collideObject;

    struct Case
    {
        const char* what;
        const OdeCollidePair* pair;
        vector3 at, normal;
        int material;
    };
    const Case cases[] = {
        {"first triangle", &withFloor, {-8, 0, 8}, {0, 1, 0}, 5},
        {"second triangle", &withFloor, {8, 0, -8}, {0, 1, 0}, 9},
        {"the mesh as first object", &floorFirst, {8, 0, -8}, {0, 1, 0}, 9},
        {"a normal pointing down: two-sided", &withFloor, {-8, 0.5f, 8}, {0, -1, 0}, 5},
        {"past the segment's reach", &withFloor, {-8, 4, 8}, {0, 1, 0}, -1},
        {"outside the mesh", &withFloor, {30, 0, 0}, {0, 1, 0}, -1},
        {"a fluid has no materials", &withFluid, {0, -50, 0}, {0, 1, 0}, -1},
        {"no world object", &twoEntities, {-8, 0, 8}, {0, 1, 0}, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CCollideContact contact;
        contact.contact = c.at;
        contact.normal = c.normal;
        EXPECT_EQ(CServer::GetContactMaterialType(*c.pair, contact), c.material);
    }
}
