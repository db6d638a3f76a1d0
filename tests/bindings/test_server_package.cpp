// The Server package in the game kind's VM against a live server: the callbacks a script
// registers, the map's name and play times, the script's own messages and the message
// and state record the server hands the script, each with the values a script gets
// without a server, a context value or a client.
#include "CoreFixture.h"
#include "MapWriter.h"

#include "bindings/ObjectTypes.h"
#include "common/ObjectStates.h"
#include "network/NetworkSubsystem.h"
#include "server/SVClient.h"
#include "server/Server.h"
#include "server/ServerScriptContext.h"

#include <SDL_endian.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
class ServerPackage : public CoreTest
{
protected:
    ServerPackage()
    {
        engine.kind = 1;
        dir.MakeDir("maps");
        SetVar("mapsdir", (dir.EngineJoin("maps") + "\\").c_str());
        EXPECT_TRUE(network.Init());
        started = server.Init();
        EXPECT_TRUE(started);
        g_Server = &server;
    }
    ~ServerPackage() override
    {
        ResetServerScriptContext();
        server.FreeClientSlots();
        g_Server = nullptr;
        if (started)
        {
            server.PreShutdown();
            server.Shutdown();
        }
        core.varSystem.ReleaseOwner(&server);
        network.Shutdown();
        core.varSystem.ReleaseOwner(&network);
    }

    void SetVar(const char* name, const char* value)
    {
        if (!core.varSystem.FindVar(name))
            core.varSystem.CreateVar(name, value, 0, nullptr);
        else
            core.varSystem.ForceSetVar(name, value);
    }

    // `count` free client slots (sv_maxclients).
    void MakeSlots(int count)
    {
        SetVar("sv_maxclients", std::to_string(count).c_str());
        server.FreeClientSlots();
        ASSERT_TRUE(server.CreateClientSlots());
        ASSERT_EQ(server.GetClientCount(), count);
    }

    // A connected slot with client id i + 1.
    CSVClient& Connect(int i)
    {
        if (server.GetClientCount() == 0)
            MakeSlots(4);
        CSVClient& slot = *server.GetClient(i);
        EXPECT_TRUE(
            slot.Init(nullptr, nullptr, SDL_SwapBE32(0x7F000001), uint16_t(4000 + i), false));
        slot.state = CSVClient::STATE_CONNECTED;
        slot.clientId = i + 1;
        return slot;
    }

    const char* CallbackName(CServer::Callback kind)
    {
        CScriptCall* call = server.GetCallback(kind);
        return call ? call->name : "(none)";
    }

    CNetworkSubsystem network;
    CServer server;
    bool started = false;
};

TEST_F(ServerPackage, EachCallbackKeepsTheLastNameUntilForgotten)
{
    struct Case
    {
        const char* slot;
        CServer::Callback kind;
        int args;
    };
    const Case cases[] = {
        {"EntityEntityCollideFunc", CServer::CALLBACK_ENTITY_ENTITY_COLLIDE, 2},
        {"EntityWorldCollideFunc", CServer::CALLBACK_ENTITY_WORLD_COLLIDE, 2},
        {"CameraEntityCollideFunc", CServer::CALLBACK_CAMERA_ENTITY_COLLIDE, 2},
        {"CameraWorldCollideFunc", CServer::CALLBACK_CAMERA_WORLD_COLLIDE, 1},
        {"ParseScriptMsgFunc", CServer::CALLBACK_PARSE_SCRIPT_MSG, 1},
        {"WriteScriptMsgFunc", CServer::CALLBACK_WRITE_SCRIPT_MSG, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.slot);
        const std::string reg = std::string("lSV_Register") + c.slot;
        const std::string unreg = std::string("lSV_UnRegister") + c.slot;
        ASSERT_EQ(Run(reg + "('First')"), "");
        ASSERT_EQ(Run(reg + "('Second') " + reg + "(nil) " + reg + "()"), "");
        EXPECT_STREQ(CallbackName(c.kind), "Second");
        EXPECT_EQ(server.GetCallback(c.kind)->argCount, c.args);
        // Each register reaches its own slot only.
        for (const Case& other : cases)
            if (other.kind != c.kind)
                EXPECT_STREQ(CallbackName(other.kind), "(none)") << other.slot;
        // A name longer than the record holds is cut at 63 characters.
        ASSERT_EQ(Run(reg + "(string.rep('n', 70))"), "");
        EXPECT_EQ(std::string(CallbackName(c.kind)), std::string(63, 'n'));
        ASSERT_EQ(Run(unreg + "()"), "");
        EXPECT_EQ(server.GetCallback(c.kind), nullptr);
    }
    // Without a server every call is a no-op that answers its failure value.
    g_Server = nullptr;
    EXPECT_EQ(Run("lSV_RegisterParseScriptMsgFunc('P') lSV_UnRegisterCameraWorldCollideFunc() "
                  "assert(lSV_CreateMultiplayerServer() == false) "
                  "assert(lSV_GetMapName() == '' and lSV_GetDifficulty2PlayTime() == -1)"),
              "");
    EXPECT_EQ(server.GetCallback(CServer::CALLBACK_PARSE_SCRIPT_MSG), nullptr);
}

TEST_F(ServerPackage, MapNameAndPlayTimesComeFromTheLoadedMap)
{
    EXPECT_EQ(Run("assert(lSV_GetMapName() == '')"), "");
    dir.MakeDir("maps/sub");
    std::vector<uint8_t> file = MapFile(0, EmptyMapLumps());
    // Bytes 20 to 35 of the header: the four play times, -1 meaning no limit.
    const int32_t times[4] = {30, 600, -1, 7200};
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            file[20 + 4 * i + b] = uint8_t(uint32_t(times[i]) >> (8 * b));
    ASSERT_TRUE(WriteBytes(dir.Join("maps/sub/hall.map"), file));
    ASSERT_TRUE(server.LoadMap(nullptr, "sub\\hall", false));
    EXPECT_EQ(Run("assert(lSV_GetMapName() == 'hall', lSV_GetMapName()) "
                  "assert(lSV_GetDifficulty0PlayTime() == 30) "
                  "assert(lSV_GetDifficulty1PlayTime() == 600) "
                  "assert(lSV_GetDifficulty2PlayTime() == -1) "
                  "assert(lSV_GetDifficulty3PlayTime() == 7200)"),
              "");
    server.CloseMap();
    EXPECT_EQ(Run("assert(lSV_GetMapName() == '')"), "");
}

TEST_F(ServerPackage, ScriptMessageBeginEndAndItsTargets)
{
    // No message begun, none pending twice, no target outside one.
    MakeSlots(4);
    EXPECT_EQ(Run("assert(lSV_NetEndMessage() == false) "
                  "assert(lSV_NetWriteLong(5) == false and lSV_NetWriteString('x') == false) "
                  "assert(lSV_NetBeginMessage(0, true) == true) "
                  "assert(lSV_NetBeginMessage(0, true) == false) "
                  "assert(lSV_NetWriteLong(5) == true)"
                  // No client is past connecting: nobody takes it.
                  "assert(lSV_NetEndMessage() == false) "
                  "assert(lSV_NetEndMessage() == false)"),
              "");

    CSVClient& one = Connect(0);
    CSVClient& two = Connect(1);
    ASSERT_EQ(Run("assert(lSV_NetBeginMessage(2, false)) "
                  "assert(lSV_NetWriteByte(300) and lSV_NetWriteChar(-1)) "
                  "assert(lSV_NetWriteShort(-2) and lSV_NetWriteLong(70000)) "
                  "assert(lSV_NetWriteFloat(1.5) and lSV_NetWriteString('ab')) "
                  "local s = String:new() assert(lSV_NetWriteString(s)) s:delete() "
                  "assert(lSV_NetWriteString(nil) == false) "
                  "assert(lSV_NetEndMessage() == true) "
                  "assert(lSV_NetBeginMessage(9, true)) "
                  "assert(lSV_NetEndMessage() == false, 'no client 9')"),
              "");
    // Client 2 alone got the bytes, unreliable: 1 + 1 + 2 + 4 + 4 + 3 + 1.
    EXPECT_EQ(one.channel.GetPendingLength(), 0);
    EXPECT_EQ(two.channel.GetPendingLength(), 16);
    // Client 0: every connected client, reliable.
    ASSERT_EQ(Run("assert(lSV_NetBeginMessage(0, true) and lSV_NetWriteLong(1)) "
                  "assert(lSV_NetEndMessage() == true)"),
              "");
    EXPECT_EQ(one.channel.GetPendingLength(), 4);
    EXPECT_EQ(two.channel.GetPendingLength(), 20);
}

TEST_F(ServerPackage, SendingToEveryClientGoesOnPastOneThatRefuses)
{
    CSVClient& full = Connect(0);
    CSVClient& open = Connect(1);
    NetworkMessage filler;
    ASSERT_TRUE(filler.Alloc(NET_PACKET_SIZE));
    std::vector<uint8_t> bytes(4000, 7);
    ASSERT_TRUE(filler.WriteData(bytes.data(), int(bytes.size())));
    ASSERT_TRUE(full.channel.AddReliable(&filler));
    const int before = full.channel.GetPendingLength();
    ASSERT_EQ(Run("assert(lSV_NetBeginMessage(0, true)) "
                  "assert(lSV_NetWriteString(string.rep('z', 200))) "
                  "assert(lSV_NetEndMessage() == false, 'one client refused')"),
              "");
    EXPECT_EQ(full.channel.GetPendingLength(), before);
    // The later client still got the message.
    EXPECT_EQ(open.channel.GetPendingLength(), 201);
}

TEST_F(ServerPackage, ReadersFollowTheMessageTheServerHandsOver)
{
    EXPECT_EQ(Run("assert(lSV_NetReadByte() == -1 and lSV_NetReadChar() == -1) "
                  "assert(lSV_NetReadShort() == -1 and lSV_NetReadLong() == -1) "
                  "assert(lSV_NetReadFloat() == -1 and lSV_NetReadString() == nil) "
                  "local s = String:new() assert(lSV_NetReadString(s) == false) s:delete()"),
              "");
    NetworkMessage message;
    ASSERT_TRUE(message.Alloc(NET_PACKET_SIZE));
    message.WriteByte(200);
    message.WriteByte(200);
    message.WriteShort(-300);
    message.WriteLong(-70000);
    message.WriteFloat(2.25f);
    message.WriteString("first");
    message.WriteString("second");
    const std::string longText(1500, 'q');
    message.WriteString(longText.c_str());
    message.BeginReading();
    SetServerScriptReadMessage(&message);
    EXPECT_EQ(Run("assert(lSV_NetReadByte() == 200 and lSV_NetReadChar() == -56) "
                  "assert(lSV_NetReadShort() == -300 and lSV_NetReadLong() == -70000) "
                  "assert(lSV_NetReadFloat() == 2.25) "
                  "assert(lSV_NetReadString() == 'first') "
                  "local s = String:new() "
                  "assert(lSV_NetReadString(s) == true and s:Get() == 'second') s:delete() "
                  "assert(lSV_NetReadString(nil) == false)"
                  // A text past the buffer is cut at 1023 characters.
                  "local long = lSV_NetReadString() "
                  "assert(#long == 1023 and long == string.rep('q', 1023), #long) "
                  "assert(lSV_NetReadByte() == -1, 'past the end')"),
              "");
    SetServerScriptReadMessage(nullptr);
    EXPECT_EQ(Run("assert(lSV_NetReadLong() == -1)"), "");
}

TEST_F(ServerPackage, StateWritersFillTheRecordBeingBuilt)
{
    EXPECT_EQ(Run("assert(lSV_StateUse(1) == false and lSV_StateWriteFloat(1, 1) == false) "
                  "assert(lSV_StateGetObject() == nil)"),
              "");
    auto states = std::make_unique<CObjectStates>();
    SetServerScriptStateBuffer(states.get());
    EXPECT_EQ(Run("assert(lSV_StateUse(0) == true, 'true while a record is set') "
                  "for _, slot in ipairs({0, 256, -1}) do "
                  "  assert(lSV_StateWriteByte(slot, 1) == false, slot) "
                  "  assert(lSV_StateWriteChar(slot, 1) == false, slot) "
                  "  assert(lSV_StateWriteString(slot, 'x') == false, slot) "
                  "end "
                  "assert(lSV_StateUse(3) and lSV_StateUse(255)) "
                  "assert(lSV_StateWriteByte(3, 258) and lSV_StateWriteChar(3, -1)) "
                  "assert(lSV_StateWriteShort(3, -2) and lSV_StateWriteLong(3, 9)) "
                  "assert(lSV_StateWriteFloat(3, 0.5) and lSV_StateWriteString(3, 'hi')) "
                  "local s = String:new() s:Set('yo') "
                  "assert(lSV_StateWriteString(255, s)) s:delete() "
                  "assert(lSV_StateWriteString(255, nil) == false) "
                  "held = lSV_StateGetObject() assert(held ~= nil)"),
              "");
    EXPECT_TRUE(states->IsUsed(3) && states->IsUsed(255) && !states->IsUsed(0));
    EXPECT_EQ(states->ReadByte(3), 2);
    EXPECT_EQ(states->ReadByte(3), 255);
    EXPECT_EQ(states->ReadShort(3), -2);
    EXPECT_EQ(states->ReadLong(3), 9);
    EXPECT_EQ(states->ReadFloat(3), 0.5f);
    String text;
    ASSERT_TRUE(states->ReadString(3, text));
    EXPECT_STREQ(text.Get(), "hi");
    ASSERT_TRUE(states->ReadString(255, text));
    EXPECT_STREQ(text.Get(), "yo");
    // The box the script kept reads as null once the server frees the record.
    SetServerScriptStateBuffer(nullptr);
    states.reset();
    EXPECT_EQ(Run("assert(lSV_StateGetObject() == nil) "
                  "assert(held:WriteByte(1, 1) == nil, 'a freed record calls nothing')"),
              "");
}

TEST_F(ServerPackage, CollideContactRecords)
{
    EXPECT_EQ(
        Run("local c = CCollideContact:new() "
            "assert(c.depth == 0 and c.contact.x == 0 and c.normal.z == 0) "
            "local v = vector3:new(1, 2, 3) c.contact = v v:delete() c.normal.y = 1 c.depth = 0.25 "
            "assert(c.contact.z == 3 and c.normal.y == 1 and c.depth == 0.25) "
            "c:delete()"),
        "");
}
} // namespace
