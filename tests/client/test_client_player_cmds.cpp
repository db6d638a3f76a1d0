// What the client sends of its own: the player-command blocks the build callback fills
// each active tick, the script message, the begin message with the player info; and the
// client's own entities by id, with their named sounds.
#include "ClientFixture.h"

#include <algorithm>

#include "MapWriter.h"
#include "audio/AudioDevice.h"
#include "audio/AudioSource.h"
#include "common/ResourceManager.h"

#include "client/CLEntity.h"
#include "client/CLWorld.h"
#include "network/NetProtocol.h"
#include "world/WorldObjectsPoolMgr.h"

namespace
{

std::vector<uint8_t> SentPayload(CClient& client)
{
    NetworkMessage& packet = client.GetChannel().GetPacketMessage();
    if (packet.GetLength() <= 8)
        return {};
    return std::vector<uint8_t>(packet.GetData() + 8, packet.GetData() + packet.GetLength());
}

const std::vector<uint8_t> FIRST_FRAME =
    Bytes({SVC_FRAME}) + Long(9) + Long(-1) +
    Bytes({SVC_GAMESTATE, 0, SVC_PLAYERSTATE, 0, SVC_ENTITIESEND});

} // namespace

// Each active tick the build callback fills the newest buffer; its blocks go unreliable,
// with the frame acknowledged and the frame time. Writes outside a block are not sent;
// a begin while a block is open fails and writes nothing.
TEST_F(ClientGame, PlayerCommandBlocksGoOutEachActiveTick)
{
    Playing();
    ASSERT_TRUE(client.Parse(FIRST_FRAME));
    Lua(R"(
function Build()
    TestWriteByte(1)
    TestNote("begin " .. tostring(TestBeginMove()) .. " " .. tostring(TestBeginMove()))
    TestWriteByte(2)
    TestEndMove()
    TestWriteByte(3)
end)");
    client.RegisterCallback(CClient::CALLBACK_BUILD_PLAYER_CMDS, "Build");
    // The begin play's message 8 leaves first.
    client.SendPackets();
    client.GetChannel().GetPacketMessage().Clear();
    TakeCalls();

    client.frameTime = 0.25f;
    client.SendPlayerCmds();
    client.SendPackets();
    EXPECT_EQ("begin true false", TakeCalls());
    EXPECT_EQ(Bytes({CLC_MOVE}) + Long(9) + Float(0.25f) + Bytes({2}), SentPayload(client));

    // Switched off, or without a callback, nothing is built.
    client.sendPlayerCmds = false;
    client.SendPlayerCmds();
    EXPECT_EQ("", TakeCalls());
    client.sendPlayerCmds = true;
    client.UnRegisterCallback(CClient::CALLBACK_BUILD_PLAYER_CMDS);
    client.SendPlayerCmds();
    EXPECT_EQ("", TakeCalls());
}

// Registration: a null name keeps the old one; ending a block that is not the one open
// changes nothing.
TEST_F(ClientGame, RegistrationsAndBlockEnds)
{
    client.RegisterCallback(CClient::CALLBACK_BUILD_PLAYER_CMDS, "First");
    client.RegisterCallback(CClient::CALLBACK_BUILD_PLAYER_CMDS, nullptr);
    ASSERT_NE(nullptr, client.GetCallback(CClient::CALLBACK_BUILD_PLAYER_CMDS));
    EXPECT_STREQ("First", client.GetCallback(CClient::CALLBACK_BUILD_PLAYER_CMDS)->name);
    client.RegisterCallback(CClient::CALLBACK_BUILD_PLAYER_CMDS, "Second");
    EXPECT_STREQ("Second", client.GetCallback(CClient::CALLBACK_BUILD_PLAYER_CMDS)->name);

    ASSERT_TRUE(client.BeginPlayerBlock(CClient::BLOCK_PLAYER_CMD));
    client.EndPlayerBlock(CClient::BLOCK_PLAYER_MOVE);
    EXPECT_TRUE(client.IsPlayerBlockOpen());
    EXPECT_FALSE(client.BeginPlayerBlock(CClient::BLOCK_PLAYER_INFO));
    client.EndPlayerBlock(CClient::BLOCK_PLAYER_CMD);
    EXPECT_FALSE(client.IsPlayerBlockOpen());
    EXPECT_TRUE(client.BeginPlayerBlock(CClient::BLOCK_PLAYER_INFO));
}

// The script message goes as message 12 early in the next active tick and is emptied;
// the begin message carries what the player-info callback writes.
TEST_F(ClientGame, ScriptMessageAndPlayerInfo)
{
    Lua("function Info() TestWriteByte(55) TestWriteByte(56) end");
    client.RegisterCallback(CClient::CALLBACK_WRITE_PLAYER_INFO, "Info");
    Playing();
    // Precache requests in flight bring more begin plays: only the first counts.
    ASSERT_TRUE(client.Parse(Bytes({SVC_BEGINPLAY, SVC_BEGINPLAY})));
    EXPECT_EQ("", TakeCalls());
    client.SendPackets();
    std::vector<uint8_t> sent = SentPayload(client);
    EXPECT_EQ(1, std::count(sent.begin(), sent.end(), uint8_t(CLC_BEGIN)));
    const std::vector<uint8_t> begin = Bytes({CLC_BEGIN}) + Long(7) + Bytes({55, 56});
    ASSERT_GE(sent.size(), begin.size());
    EXPECT_EQ(begin, std::vector<uint8_t>(sent.end() - long(begin.size()), sent.end()));

    Lua("function WriteScript() TestWriteByte(4) TestWriteByte(5) end");
    client.RegisterCallback(CClient::CALLBACK_WRITE_SCRIPT_MSG, "WriteScript");
    client.scriptMessageOut.WriteByte(99);
    client.WriteScriptMessage();
    client.SendScriptMessage();
    EXPECT_EQ(2, client.scriptMessageOut.GetLength()) << "only while active";
    ASSERT_TRUE(client.Parse(FIRST_FRAME));
    client.GetChannel().GetPacketMessage().Clear();
    client.SendScriptMessage();
    EXPECT_EQ(0, client.scriptMessageOut.GetLength());
    client.SendPackets();
    sent = SentPayload(client);
    const std::vector<uint8_t> script = Bytes({CLC_SCRIPTDATA}) + Short(2) + Bytes({4, 5});
    ASSERT_GE(sent.size(), script.size());
    EXPECT_EQ(script, std::vector<uint8_t>(sent.end() - long(script.size()), sent.end()));
}

// Client entities by id: the first free id from 6001, reused after a destroy; a taken id
// is the communication error; ids outside the table answer 0 or false; with every id of
// the client's range taken the new entity goes again.
TEST_F(ClientGame, ClientEntityIds)
{
    EXPECT_EQ(0, client.lEntCreate(0, "x")) << "no world";
    Playing();
    CWorld* world = client.GetWorld();
    ASSERT_NE(nullptr, world);
    EXPECT_EQ(CClient::FIRST_CLIENT_ENTITY_ID, client.lEntCreate(0, "spark"));
    EXPECT_EQ(6002, client.lEntCreate(0, "spark"));
    CEntity* first = world->GetEntityByIndex(6001);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("spark", first->GetClassName());
    EXPECT_EQ(ENTITY_POOL_CLIENT, first->poolKind);
    EXPECT_EQ(WORLD_CLIENT, world->GetKind());
    client.EntDestroy(6001);
    EXPECT_EQ(nullptr, world->GetEntityByIndex(6001));
    EXPECT_EQ(6001, client.lEntCreate(0, "spark"));
    EXPECT_EQ(12, client.lEntCreate(12, "server"));
    EXPECT_TRUE(client.EntInsertIntoWorld(12));

    struct Case
    {
        int id;
        int created;
        bool inserted;
    };
    const Case outside[] = {{-1, 0, false}, {8001, 0, false}, {0x7FFFFFFF, 0, false}};
    const int before = world->GetEntityCount();
    for (const Case& c : outside)
    {
        EXPECT_EQ(c.created, client.lEntCreate(c.id, "x")) << c.id;
        EXPECT_EQ(c.inserted, client.EntInsertIntoWorld(c.id)) << c.id;
        client.EntDestroy(c.id);
    }
    EXPECT_EQ(before, world->GetEntityCount());
    EXPECT_FALSE(client.EntInsertIntoWorld(0));
    EXPECT_FALSE(client.EntInsertIntoWorld(77));

    // The client's range filled to the last id: the next automatic one fails cleanly.
    for (int id = 6003; id <= CClient::MAX_ENTITY_ID; ++id)
        ASSERT_EQ(id, client.lEntCreate(id, "fill"));
    const int full = world->GetEntityCount();
    EXPECT_EQ(0, client.lEntCreate(0, "one more"));
    EXPECT_EQ(full, world->GetEntityCount());

    // A taken id: the communication error ends the connection.
    TakeConsole();
    EXPECT_EQ(0, client.lEntCreate(12, "again"));
    EXPECT_NE(
        std::string::npos,
        TakeConsole().find("lEntCreate(): entity 'again' with the same ID already exists: 12"));
    EXPECT_EQ(CClient::STATE_DISCONNECTED, client.GetState());
}

// With w_usepool on, client entities come from the client's pool and go back to it.
TEST_F(ClientGame, ClientEntitiesComeFromThePool)
{
    Set("w_usepool", "1");
    Set("w_entity_pooldefsize", "2");
    ASSERT_TRUE(client.PostInit());
    CWorldObjectsPoolMgr& pools = client.GetObjectPools();
    ASSERT_EQ(2, pools.GetFreeCount(POOL_CLIENTENTITIES));
    Playing();
    EXPECT_EQ(6001, client.lEntCreate(0, "a"));
    EXPECT_EQ(6002, client.lEntCreate(0, "b"));
    EXPECT_EQ(0, pools.GetFreeCount(POOL_CLIENTENTITIES));
    EXPECT_EQ(6003, client.lEntCreate(0, "c"));
    EXPECT_EQ(3, pools.GetObjectCount(POOL_CLIENTENTITIES));
    client.EntDestroy(6001);
    EXPECT_EQ(1, pools.GetFreeCount(POOL_CLIENTENTITIES));
    client.CloseMap();
    EXPECT_EQ(3, pools.GetFreeCount(POOL_CLIENTENTITIES));
    Set("w_usepool", "0");
}

// Sounds by name, on a real audio device (OpenAL's null output): a name whose source has
// a sound loaded is taken; one whose source has none (music) is not, and the newer node
// answers the name. A reset gives every source back; the velocities stay.
TEST(ClientEntity, SoundsByNameAndReset)
{
    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    TempDir dir;
    CResourceManager resources;
    CAudioDevice audio;
    g_ResourceManager = &resources;
    g_AudioDevice = &audio;
    resources.Init();
    ASSERT_TRUE(audio.Init()) << console.text;
    ASSERT_TRUE(WriteBytes(dir.Join("chime.wav"),
                           ReadBytes(std::string(TNH_SOURCE_DIR) + "/data/sounds/chime.wav")));
    ASSERT_TRUE(WriteBytes(dir.Join("theme.ogg"),
                           ReadBytes(std::string(TNH_SOURCE_DIR) + "/data/music/theme.ogg")));
    core.varSystem.CreateVar("soundsdir", (dir.EnginePath() + "\\").c_str(), 0, nullptr);
    core.varSystem.CreateVar("musicdir", (dir.EnginePath() + "\\").c_str(), 0, nullptr);
    {
        CCLEntity entity;
        EXPECT_EQ(ENTITY_POOL_CLIENT, entity.poolKind);
        const int bell = entity.AttachSound("chime.wav", "bell");
        ASSERT_NE(0, bell);
        EXPECT_EQ(&entity, audio.FindSource(bell)->worldObject);
        EXPECT_EQ(0, entity.AttachSound("chime.wav", "bell"));
        EXPECT_EQ(0, entity.AttachSound("missing.wav", "hum"));
        EXPECT_EQ(1, entity.GetSoundCount());

        const int song = entity.AttachSound("theme.ogg", "song");
        ASSERT_NE(0, song);
        const int second = entity.AttachSound("chime.wav", "song");
        ASSERT_NE(0, second);
        EXPECT_EQ(3, entity.GetSoundCount());
        ASSERT_NE(nullptr, entity.FindSound("song"));
        EXPECT_EQ(second, entity.FindSound("song")->source->id);

        entity.linearVelocity = vector3(1.0f, 2.0f, 3.0f);
        entity.Reset();
        EXPECT_EQ(0, entity.GetSoundCount());
        EXPECT_EQ(nullptr, entity.FindSound("bell"));
        for (int id : {bell, song, second})
            EXPECT_EQ(nullptr, audio.FindSource(id)) << id;
        EXPECT_FLOAT_EQ(2.0f, entity.linearVelocity.y);
        // Taken again after the reset.
        EXPECT_NE(0, entity.AttachSound("chime.wav", "bell"));
    }
    audio.Shutdown();
    resources.Shutdown();
    g_AudioDevice = nullptr;
    g_ResourceManager = nullptr;
}

// The mouse measurement: sensitivity times the pixels from the centre times 0.022, the
// pitch inverted by mouse_invert; nothing at the centre.
TEST_F(ClientGame, MouseDeltaFromTheCentre)
{
    struct Case
    {
        int x, y;
        const char* invert;
        float moveX, moveY;
    };
    const Case cases[] = {
        {502, 384, "0", 1.1f, 0.0f},  {512, 384, "0", 0.0f, 0.0f}, {522, 374, "0", -1.1f, 1.1f},
        {512, 394, "0", 0.0f, -1.1f}, {512, 394, "1", 0.0f, 1.1f},
    };
    for (const Case& c : cases)
    {
        Set("mouse_invert", c.invert);
        client.ComputeMouseDelta(512, 384, c.x, c.y);
        EXPECT_NEAR(c.moveX, client.mouseMoveX, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(c.moveY, client.mouseMoveY, 1e-5f) << c.x << "," << c.y;
    }
    Set("mouse_sensitivity_x", "10");
    client.ComputeMouseDelta(512, 384, 502, 384);
    EXPECT_NEAR(2.2f, client.mouseMoveX, 1e-5f);
}
