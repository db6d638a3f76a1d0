// The Server package in the game kind's VM against a live server: the callbacks a script
// registers, the map's name and play times, the script's own messages and the message
// and state record the server hands the script, each with the values a script gets
// without a server, a context value or a client.
#include "CoreFixture.h"
#include "MapWriter.h"

#include "bindings/ObjectTypes.h"
#include "common/ObjectStates.h"
#include "network/NetworkSubsystem.h"
#include "physics/OdeCollideReport.h"
#include "server/SVCameraObject.h"
#include "server/SVClient.h"
#include "server/SVEntity.h"
#include "world/World.h"
#include "server/Server.h"
#include "server/ServerScriptContext.h"

#include <SDL_endian.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Fixture around one CServer and the CNetworkSubsystem it runs on, with g_Server as the pointer
// the script functions under test go through. Test bodies drive Lua source through Run and then
// read the C++ objects directly, which still works after a test sets g_Server to null, because the
// server object itself lives as long as the fixture.
class ServerPackage : public CoreTest
{
protected:
    // The network comes up before the server, and g_Server is published last, when Init has
    // already returned. The maps directory and the mapsdir variable are in place before that, so
    // LoadMap can find the files the tests write.
    ServerPackage()
    {
        engine.kind = 1;
        dir.MakeDir("maps");
        SetVar("mapsdir", (dir.EngineJoin("maps") + "\\").c_str());
        EXPECT_TRUE(network.Init());
        // Fatal assertions return from the enclosing function, which a constructor does not
        // permit, so the result is checked with EXPECT and kept in started. The destructor needs
        // it to decide whether there is a running server to shut down.
        started = server.Init();
        EXPECT_TRUE(started);
        g_Server = &server;
    }
    // Undoes the constructor in reverse: script context, client slots, the global pointer, the
    // server, then the network. Test body locals are already gone when this runs, so nothing here
    // may follow a pointer to one of them.
    ~ServerPackage() override
    {
        // The script context holds raw pointers to messages, a state record and a collide pair. It
        // is reset while the slots still exist, because one of those messages can be the scriptOut
        // of a slot.
        ResetServerScriptContext();
        server.FreeClientSlots();
        g_Server = nullptr;
        // PreShutdown and Shutdown run only after a successful Init. The slots and the variables
        // are released either way.
        if (started)
        {
            server.PreShutdown();
            server.Shutdown();
        }
        // The variable system outlives the two members, so the variables owned by each are
        // released here, before the objects whose addresses serve as owner keys are destroyed. The
        // network's follow once its Shutdown is done.
        core.varSystem.ReleaseOwner(&server);
        network.Shutdown();
        core.varSystem.ReleaseOwner(&network);
    }

    // Works whether or not the variable is registered yet, so the same call can set mapsdir ahead
    // of server.Init and change sv_maxclients later in a test. Changing a variable has no effect
    // on slots that already exist; MakeSlots rebuilds those.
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
        // The count travels through the variable: CreateClientSlots takes no argument, and the
        // last check here confirms that it made the number asked for.
        SetVar("sv_maxclients", std::to_string(count).c_str());
        // Existing slots are freed first, so a CSVClient reference obtained from Connect is dead
        // after another MakeSlots. Choose the slot count before connecting anyone.
        server.FreeClientSlots();
        // A fatal assertion in a helper leaves the helper only. The calling test carries on, with
        // the failure recorded.
        ASSERT_TRUE(server.CreateClientSlots());
        ASSERT_EQ(server.GetClientCount(), count);
    }

    // A connected slot with client id i + 1.
    CSVClient& Connect(int i)
    {
        // Four slots are made on demand, so a test that needs another count calls MakeSlots first.
        // Because sv_maxclients also decides where free entity indices start, the count shows up
        // in the indices the tests expect.
        if (server.GetClientCount() == 0)
            MakeSlots(4);
        CSVClient& slot = *server.GetClient(i);
        // Sets the slot up with no real peer: a loopback address in network byte order and a port
        // of 4000 + i, which keeps the slots distinct.
        EXPECT_TRUE(
            slot.Init(nullptr, nullptr, SDL_SwapBE32(0x7F000001), uint16_t(4000 + i), false));
        // The state is assigned directly instead of being reached through a handshake. Tests that
        // need a client further along, such as the game message test, raise it themselves.
        slot.state = CSVClient::STATE_CONNECTED;
        // Slots are indexed from 0 but scripts name clients from 1, leaving id 0 free to mean
        // every connected client in lSV_NetBeginMessage. Connect(1) therefore gives the client
        // that scripts call 2.
        slot.clientId = i + 1;
        return slot;
    }

    // An empty map "room" loaded into the server world.
    void LoadRoom()
    {
        // The file has to be on disk before LoadMap, which is given the bare name without
        // directory or extension. Tests that use client slots make them before calling this.
        ASSERT_TRUE(WriteBytes(dir.Join("maps/room.map"), MapFile(0, EmptyMapLumps())));
        ASSERT_TRUE(server.LoadMap(nullptr, "room", false));
    }

    // Gives a printable word for an empty slot, so string comparisons never receive a null
    // pointer. The result otherwise points into the callback record and should be used before that
    // slot is registered again or cleared.
    const char* CallbackName(CServer::Callback kind)
    {
        CScriptCall* call = server.GetCallback(kind);
        return call ? call->name : "(none)";
    }

    // Declared ahead of the server so that it is destroyed after it, matching the shutdown order
    // in the destructor.
    CNetworkSubsystem network;
    CServer server;
    // Stays false if Init fails, which keeps the destructor from shutting down a server that never
    // started.
    bool started = false;
};

// Runs the same sequence over each callback slot: register, replace, try to register nothing,
// overflow the name, unregister. Each round leaves its slot empty, which the check on the other
// slots in the next round relies on.
TEST_F(ServerPackage, EachCallbackKeepsTheLastNameUntilForgotten)
{
    // One row per callback. The slot text is the common tail of the script function names, so
    // lSV_Register and lSV_UnRegister put in front of it give the two calls to test.
    struct Case
    {
        const char* slot;
        CServer::Callback kind;
        int args;
    };
    // The last column is the argument count stored with the name. The collide callbacks take two,
    // except the camera against the world, which takes one; the two message callbacks also take
    // one.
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
        // A second name replaces the first, while nil and a missing argument are ignored, so the
        // slot must still read Second after three further calls.
        ASSERT_EQ(Run(reg + "('Second') " + reg + "(nil) " + reg + "()"), "");
        EXPECT_STREQ(CallbackName(c.kind), "Second");
        EXPECT_EQ(server.GetCallback(c.kind)->argCount, c.args);
        // Each register reaches its own slot only.
        for (const Case& other : cases)
            if (other.kind != c.kind)
                EXPECT_STREQ(CallbackName(other.kind), "(none)") << other.slot;
        // A name longer than the record holds is cut at 63 characters.
        ASSERT_EQ(Run(reg + "(string.rep('n', 70))"), "");
        // 70 characters go in and 63 come out, so an overlong name is shortened and still
        // registered rather than refused.
        EXPECT_EQ(std::string(CallbackName(c.kind)), std::string(63, 'n'));
        ASSERT_EQ(Run(unreg + "()"), "");
        // Unregistering leaves a null callback, not a record with an empty name, so code that
        // fetches a callback has to test the pointer.
        EXPECT_EQ(server.GetCallback(c.kind), nullptr);
    }
    // Without a server every call is a no-op that answers its failure value.
    g_Server = nullptr;
    EXPECT_EQ(Run("lSV_RegisterParseScriptMsgFunc('P') lSV_UnRegisterCameraWorldCollideFunc() "
                  "assert(lSV_CreateMultiplayerServer() == false) "
                  "assert(lSV_GetMapName() == '' and lSV_GetDifficulty2PlayTime() == -1)"),
              "");
    // Asks the server object directly, since g_Server is null at this point. The registration made
    // without a server must not have reached it.
    EXPECT_EQ(server.GetCallback(CServer::CALLBACK_PARSE_SCRIPT_MSG), nullptr);
}

// Patches known play times into a map header, loads the map from a subdirectory and reads the
// values back from Lua, with the name checked before loading and after closing.
TEST_F(ServerPackage, MapNameAndPlayTimesComeFromTheLoadedMap)
{
    EXPECT_EQ(Run("assert(lSV_GetMapName() == '')"), "");
    dir.MakeDir("maps/sub");
    std::vector<uint8_t> file = MapFile(0, EmptyMapLumps());
    // Bytes 20 to 35 of the header: the four play times, -1 meaning no limit.
    const int32_t times[4] = {30, 600, -1, 7200};
    // Writes each value in little-endian order whatever the host. For i = 1 the value 600 is
    // 0x258, so bytes 24 to 27 become 58 02 00 00. The cast to unsigned makes -1 four FF bytes
    // without shifting a negative number.
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            file[20 + 4 * i + b] = uint8_t(uint32_t(times[i]) >> (8 * b));
    ASSERT_TRUE(WriteBytes(dir.Join("maps/sub/hall.map"), file));
    ASSERT_TRUE(server.LoadMap(nullptr, "sub\\hall", false));
    // The script sees the file's own name without the sub directory. Passing the name again as the
    // second assert argument puts the actual value into the error text.
    EXPECT_EQ(Run("assert(lSV_GetMapName() == 'hall', lSV_GetMapName()) "
                  "assert(lSV_GetDifficulty0PlayTime() == 30) "
                  "assert(lSV_GetDifficulty1PlayTime() == 600) "
                  "assert(lSV_GetDifficulty2PlayTime() == -1) "
                  "assert(lSV_GetDifficulty3PlayTime() == 7200)"),
              "");
    // Closing the map must take the name away again rather than leave the last one visible to
    // scripts.
    server.CloseMap();
    EXPECT_EQ(Run("assert(lSV_GetMapName() == '')"), "");
}

// Follows the begin, write, end cycle of a script message, first with free slots only and then
// with two connected clients. What was delivered is measured by the pending length of each
// channel.
TEST_F(ServerPackage, ScriptMessageBeginEndAndItsTargets)
{
    // No message begun, none pending twice, no target outside one.
    MakeSlots(4);
    // The four slots are free, so the message finds no receiver and its end returns false. That
    // failed end still discards the message: the next block can begin a new one, although begin is
    // refused while one is pending.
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
    // The target is looked up at the end, not at the begin, so beginning for client 9 succeeds and
    // only ending fails. Writing a nil string reports false but neither adds bytes nor spoils the
    // message, which is then sent normally. An empty String object adds its terminator.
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
    // Pending length counts reliable and unreliable data together: the 16 bytes from before plus
    // this 4-byte long make 20.
    EXPECT_EQ(two.channel.GetPendingLength(), 20);
}

// What the server does around the write callback: the slot's outgoing message is the
// target; a message the script begins there takes the target away until its end, and
// one left open is sent when the server switches the target back.
TEST_F(ServerPackage, AMessageBegunInTheWriteCallbackIsSentWhenTheCallbackEnds)
{
    CSVClient& one = Connect(0);
    CSVClient& two = Connect(1);
    // A length of 0 or more is taken to mean that the slot already has its buffer, so Alloc runs
    // only when there is none.
    ASSERT_TRUE(one.scriptOut.GetLength() >= 0 || one.scriptOut.Alloc(NET_PACKET_SIZE));
    // Emptied so that the exact length checked after the callback comes from the script alone.
    one.scriptOut.Clear();
    // The function stays defined in the VM and is called by a later Run, once the write target is
    // set. It writes to the slot's message, sends one complete message of its own, finds no target
    // left after that, and returns with a second message still open.
    ASSERT_EQ(Run(R"(
        function WriteFor(id)
            assert(lSV_NetWriteByte(id))
            assert(lSV_NetBeginMessage(2, true))
            assert(lSV_NetWriteLong(9))
            assert(lSV_NetEndMessage())
            assert(lSV_NetWriteByte(1) == false, 'no target after the end')
            assert(lSV_NetBeginMessage(0, false))
            assert(lSV_NetWriteShort(5))
        end
    )"),
              "");
    // Hands the context a raw pointer to the slot's outgoing message, which must stay alive until
    // the target is switched back to null.
    SetServerScriptWriteMessage(&one.scriptOut);
    ASSERT_EQ(Run("WriteFor(1)"), "");
    EXPECT_TRUE(g_ServerScriptContext.messagePending);
    // This call is what sends the message left open. Without it the two bytes would stay pending,
    // and the next begin would be refused.
    SetServerScriptWriteMessage(nullptr);
    EXPECT_FALSE(g_ServerScriptContext.messagePending);
    EXPECT_EQ(g_ServerScriptContext.writeMessage, nullptr);
    // The slot's own message holds the byte written before the begin only.
    ASSERT_EQ(one.scriptOut.GetLength(), 1);
    // The byte is the id passed to WriteFor. The long and the short went to the script's own
    // messages and must not appear here.
    EXPECT_EQ(one.scriptOut.GetData()[0], 1);
    // Client 2: the long, reliable; then the short left open, to every client.
    EXPECT_EQ(one.channel.GetPendingLength(), 2);
    // The completed long gives 4 bytes and the open short 2. Client 1 was addressed only by the
    // short, hence its 2 bytes above.
    EXPECT_EQ(two.channel.GetPendingLength(), 4 + 2);
}

// Fills one client's reliable queue so that it refuses the next message, then broadcasts. The
// refusing client is in the earlier slot, so a loop that stopped at the first failure would leave
// the second client with nothing.
TEST_F(ServerPackage, SendingToEveryClientGoesOnPastOneThatRefuses)
{
    CSVClient& full = Connect(0);
    CSVClient& open = Connect(1);
    NetworkMessage filler;
    ASSERT_TRUE(filler.Alloc(NET_PACKET_SIZE));
    std::vector<uint8_t> bytes(4000, 7);
    // 4000 bytes are still accepted as one reliable message but leave too little space for the 201
    // that follow.
    ASSERT_TRUE(filler.WriteData(bytes.data(), int(bytes.size())));
    ASSERT_TRUE(full.channel.AddReliable(&filler));
    // Recorded after the filler is queued, so the later comparison shows that the refused message
    // was not added in part.
    const int before = full.channel.GetPendingLength();
    // The text takes 200 characters and a terminator, 201 bytes. One refusal makes the end return
    // false even though the other client was served, so false does not mean that nobody received
    // the message.
    ASSERT_EQ(Run("assert(lSV_NetBeginMessage(0, true)) "
                  "assert(lSV_NetWriteString(string.rep('z', 200))) "
                  "assert(lSV_NetEndMessage() == false, 'one client refused')"),
              "");
    EXPECT_EQ(full.channel.GetPendingLength(), before);
    // The later client still got the message.
    EXPECT_EQ(open.channel.GetPendingLength(), 201);
}

// Reads a hand-built message back through the script readers. Readings depend on a shared position
// in the message, so the script must read in exactly the order in which the values were written.
TEST_F(ServerPackage, ReadersFollowTheMessageTheServerHandsOver)
{
    // With no message set, the numeric readers give -1. The string reader gives nil when called
    // without arguments and false when it is to fill a String. Since -1 is also a legal value, a
    // script cannot tell the two apart from the number alone.
    EXPECT_EQ(Run("assert(lSV_NetReadByte() == -1 and lSV_NetReadChar() == -1) "
                  "assert(lSV_NetReadShort() == -1 and lSV_NetReadLong() == -1) "
                  "assert(lSV_NetReadFloat() == -1 and lSV_NetReadString() == nil) "
                  "local s = String:new() assert(lSV_NetReadString(s) == false) s:delete()"),
              "");
    NetworkMessage message;
    ASSERT_TRUE(message.Alloc(NET_PACKET_SIZE));
    // The same byte is written twice so that one copy is read unsigned and the other signed: 200
    // as a byte, and 200 - 256 = -56 as a char.
    message.WriteByte(200);
    message.WriteByte(200);
    message.WriteShort(-300);
    message.WriteLong(-70000);
    message.WriteFloat(2.25f);
    message.WriteString("first");
    message.WriteString("second");
    const std::string longText(1500, 'q');
    message.WriteString(longText.c_str());
    // Puts the read position at the start after the writes. It belongs before the message is
    // handed to the script.
    message.BeginReading();
    SetServerScriptReadMessage(&message);
    // A nil target consumes nothing, as the long text is still there for the next read. The long
    // read does consume the whole text: after 1023 of 1500 characters the next byte reads as -1,
    // not as another q.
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
    // The message is a local of this test, so the context must let go of it before the test
    // returns. The read that follows confirms that the script is back to the no-message value.
    SetServerScriptReadMessage(nullptr);
    EXPECT_EQ(Run("assert(lSV_NetReadLong() == -1)"), "");
}

// Fills a state record from the script and reads it back in C++, then frees the record to see what
// happens to the object a script kept. Each slot is a sequence, so values come back in the order
// they were written.
TEST_F(ServerPackage, StateWritersFillTheRecordBeingBuilt)
{
    EXPECT_EQ(Run("assert(lSV_StateUse(1) == false and lSV_StateWriteFloat(1, 1) == false) "
                  "assert(lSV_StateGetObject() == nil)"),
              "");
    // Held by a smart pointer so that the test can free the record early, while the script still
    // has its box.
    auto states = std::make_unique<CObjectStates>();
    SetServerScriptStateBuffer(states.get());
    // Writable slots run from 1 to 255; 0, 256 and -1 are refused. lSV_StateUse(0) still answers
    // true, since its result reports a record being present, yet slot 0 is not marked as used. The
    // text for slot 255 is copied, because its String is deleted before the record is read.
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
    // 258 was written as a byte, so only the low 8 bits remain: 258 - 256 = 2.
    EXPECT_EQ(states->ReadByte(3), 2);
    // The char -1 is read back here as an unsigned byte, which gives 255.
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
    // The context is detached before the record is freed, so lSV_StateGetObject cannot hand out a
    // dead pointer. The box in held is still reachable from Lua, and a method call on it must
    // return nil without touching the freed memory.
    states.reset();
    EXPECT_EQ(Run("assert(lSV_StateGetObject() == nil) "
                  "assert(held:WriteByte(1, 1) == nil, 'a freed record calls nothing')"),
              "");
}

// Checks that a new contact starts at zero and that its fields can be written from Lua. Assigning
// a vector copies it, since v is deleted before contact.z is read, while setting normal.y writes
// through into the contact itself.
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

// Covers how entity indices are given out, the fixed-index variant for clients, and the size
// values a new entity starts with.
TEST_F(ServerPackage, CreatedEntitiesTakeTheFirstFreeIndexAndTheirClass)
{
    // Without a loaded map there is no world to put an entity into, and 0 is the failure index.
    EXPECT_EQ(Run("assert(lSV_EntCreate('monster') == 0, 'no world yet')"), "");
    MakeSlots(1);
    LoadRoom();
    CWorld& world = *server.GetWorld();
    // Taken before the script runs, so the later difference counts exactly what was added whatever
    // the map itself contributes.
    const int before = world.GetEntityCount();
    // With one client slot, index 1 is reserved and the search starts at 2. lSV_EntCreateClient
    // takes the index from the caller and refuses one that is occupied, not positive, or 8001.
    // Missing class names create nothing.
    ASSERT_EQ(Run("first = lSV_EntCreate(string.rep('c', 60)) "
                  "second = lSV_EntCreate('monster') "
                  "assert(first == 2, 'index 1 is the player: ' .. first) "
                  "assert(second == 3) "
                  "assert(lSV_EntCreate(nil) == 0 and lSV_EntCreate() == 0) "
                  "assert(lSV_EntGetObjectId(first) ~= 0) "
                  "assert(lSV_EntGetObjectId(first) ~= lSV_EntGetObjectId(second)) "
                  "assert(lSV_EntCreateClient(1, 'player') == true) "
                  "assert(lSV_EntCreateClient(1, 'again') == false, 'index taken') "
                  "for _, id in ipairs({0, -1, 8001}) do "
                  "  assert(lSV_EntCreateClient(id, 'x') == false, id) "
                  "end "
                  "assert(lSV_EntCreateClient(4, nil) == false)"),
              "");
    // Two ordinary entities and the player. The refused calls must leave no entity behind in the
    // world.
    EXPECT_EQ(world.GetEntityCount(), before + 3);
    CSVEntity* first = server.GetSVEntity(2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->entityIndex, 2);
    // The class name is cut to 47 characters from the 60 passed in, and the entity is still
    // created.
    EXPECT_EQ(std::string(first->GetClassName()), std::string(47, 'c'));
    // The starting box is not computed from the starting radius of 5 and height of 10. It stays at
    // 10 units each way until a size setter rebuilds it, as the next step shows.
    EXPECT_EQ(first->boundsMin, vector3(-10, -10, -10));
    EXPECT_EQ(first->boundsMax, vector3(10, 10, 10));
    EXPECT_STREQ(server.GetSVEntity(1)->GetClassName(), "player");

    // A new entity's size, and the box its radius and height give.
    ASSERT_EQ(Run("assert(lSV_EntGetRadius(first) == 5 and lSV_EntGetHeight(first) == 10) "
                  "assert(lSV_EntGetViewHeight(first) == 3) "
                  "assert(lSV_EntGetPassOverHeight(first) == 3) "
                  "assert(lSV_EntSetRadius(first, 2) == true)"),
              "");
    // The radius gives x and z, and half the height gives y: radius 2 and the untouched height of
    // 10 make a box from (-2, -5, -2) to (2, 5, 2).
    EXPECT_EQ(first->boundsMin, vector3(-2, -5, -2));
    EXPECT_EQ(first->boundsMax, vector3(2, 5, 2));

    // No free index: the entity made goes again.
    SetVar("sv_maxclients", "6000");
    // Counted again here because the entities made above are still in the world. The equal count
    // afterwards shows that the failed create cleaned up after itself.
    const int full = world.GetEntityCount();
    EXPECT_EQ(Run("assert(lSV_EntCreate('late') == 0)"), "");
    EXPECT_EQ(world.GetEntityCount(), full);
}

// Destroys one shared and one server-only entity and looks at what is queued for a connected
// client. Two client slots put the first free index at 3, hence entities 3 and 4.
TEST_F(ServerPackage, DestroyTellsTheClientsUnlessServerOnlyAndRecycleMarks)
{
    MakeSlots(2);
    LoadRoom();
    // Connected before anything is destroyed, so that this slot can collect the removals in
    // destroyedPending.
    CSVClient& slot = Connect(0);
    ASSERT_EQ(Run("shared = lSV_EntCreate('a') own = lSV_EntCreate('b') "
                  "lSV_EntSetServerOnly(own) "
                  "assert(lSV_EntRecycle(shared) == true and lSV_EntRecycle(999) == false)"),
              "");
    // Recycling sets a flag and leaves the entity in place; it is destroyed only by the explicit
    // call that follows.
    EXPECT_TRUE(server.GetSVEntity(3)->recycled);
    // The shared entity is destroyed twice on purpose. The second call finds nothing under that
    // index, so it must not queue a second removal. Getters on a destroyed index return -1.
    ASSERT_EQ(Run("lSV_EntDestroy(shared) lSV_EntDestroy(own) lSV_EntDestroy(shared) "
                  "assert(lSV_EntGetRadius(shared) == -1 and lSV_EntGetRadius(own) == -1)"),
              "");
    // Only the shared entity, once.
    EXPECT_EQ(slot.destroyedPending, std::vector<int>{3});
    EXPECT_EQ(server.GetSVEntity(3), nullptr);
    EXPECT_EQ(server.GetSVEntity(4), nullptr);
}

// Goes through the setters in both argument forms with odd values and with index 999, which names
// no entity, and then compares the entity's own fields.
TEST_F(ServerPackage, EntitySettersAndTheirEdgeValues)
{
    MakeSlots(1);
    LoadRoom();
    ASSERT_EQ(Run("e = lSV_EntCreate('mover')"), "");
    // The entity keeps its address throughout the test, so one reference serves to check the
    // effect of each later script block.
    CSVEntity& e = *server.GetSVEntity(2);
    // Vector arguments are copied in and results are written into a vector the caller supplies, so
    // v and out can be reused and deleted here. Angles are read back in 0 to 360: -90 + 360 = 270.
    EXPECT_EQ(Run(R"(
        -- Placement: a vector3, or four numbers.
        local v = vector3:new(1, 2, 3)
        assert(lSV_EntSetPos(e, v) == true)
        local out = vector3:new()
        assert(lSV_EntGetPos(e, out) and out.x == 1 and out.y == 2 and out.z == 3)
        assert(lSV_EntSetPos(e, 4, 5, 6) == true)
        assert(lSV_EntGetPos(e, out) and out.x == 4 and out.z == 6)
        assert(lSV_EntSetPos(e, nil) == false and lSV_EntGetPos(e, nil) == false)
        assert(lSV_EntSetPos(999, v) == false and lSV_EntGetPos(999, out) == false)
        -- A yaw of -90 reads back as 270.
        assert(lSV_EntSetRot(e, 0, -90, 0) == true)
        assert(lSV_EntGetRot(e, out))
        assert(math.abs(out.y - 270) < 1e-3 and math.abs(out.x) < 1e-3, out.y)
        v:set(0, 45, 0)
        assert(lSV_EntSetRot(e, v) and lSV_EntGetRot(e, out) and math.abs(out.y - 45) < 1e-3)
        v:delete() out:delete()
        -- Ranges are clamped to 0..360.
        assert(lSV_EntSetYawRange(e, -20, 400) == true)
        assert(lSV_EntSetPitchRange(e, 10, 20) and lSV_EntSetRollRange(e, 350, 10))
        assert(lSV_EntSetYawRange(999, 0, 1) == false)
        assert(lSV_EntSetViewHeight(e, -4) and lSV_EntGetViewHeight(e) == -4)
        assert(lSV_EntSetPassOverHeight(e, 7) and lSV_EntGetPassOverHeight(e) == 7)
        assert(lSV_EntSetMoverClassFlag(e, true) and lSV_EntSetMoverClassFlag(999, true) == false)
        lSV_EntSetDelayRemoveFromClientFrame(e, 2.5)
        lSV_EntSetScriptEntityIndex(e, 42)
        lSV_EntSetJumpHeight(e, -3)
    )"),
              "");
    // The position set by the four-number form. The nil vector and the calls on index 999 that
    // came afterwards changed nothing.
    EXPECT_EQ(e.position, vector3(4, 5, 6));
    // The yaw limits -20 and 400 are pulled to the nearest ends, 0 and 360.
    EXPECT_EQ(e.yawMin, 0.0f);
    EXPECT_EQ(e.yawMax, 360.0f);
    EXPECT_EQ(e.pitchMin, 10.0f);
    // A minimum of 350 with a maximum of 10 is stored as given; the two are not swapped.
    EXPECT_EQ(e.rollMin, 350.0f);
    EXPECT_TRUE(e.moverClass);
    EXPECT_EQ(e.delayRemoveTime, 2.5f);
    EXPECT_EQ(e.scriptEntityIndex, 42);
    // Jump height has no lower limit at 0, unlike the run multiplier, which ignores values that
    // are not positive.
    EXPECT_EQ(e.jumpHeight, -3.0f);

    // Running: multiplier 0 is ignored; 2 without turn scaling scales the move only.
    EXPECT_EQ(Run(R"(
        lSV_EntSetRunMultiplier(e, 3) lSV_EntSetRunMultiplier(e, 0)
        lSV_EntSetRunMultiplier(e, -1)
        lSV_EntRun(e, true)
    )"),
              "");
    // The multipliers 0 and -1 were ignored, so 3 remained and lSV_EntRun applied it to both
    // scales.
    EXPECT_EQ(e.moveSpeedScale, 3.0f);
    EXPECT_EQ(e.turnSpeedScale, 3.0f);
    EXPECT_EQ(Run("lSV_EntSetRunMultiplier(e, 2) lSV_EntSetRunAffectsTurnSpeed(e, false) "
                  "lSV_EntRun(e, true) assert(lSV_EntGetRun(e))"),
              "");
    EXPECT_EQ(e.moveSpeedScale, 2.0f);
    // Running again with turn scaling switched off puts the turn scale back to 1. The 3 from the
    // previous run does not linger.
    EXPECT_EQ(e.turnSpeedScale, 1.0f);
    // A move scale of 0 is ignored like a multiplier of 0, so the 2 from running stays. The turn
    // scale can be set directly even though running no longer affects it.
    EXPECT_EQ(Run("lSV_EntSetMoveSpeedScale(e, 0) lSV_EntSetTurnSpeedScale(e, 4)"), "");
    EXPECT_EQ(e.moveSpeedScale, 2.0f);
    EXPECT_EQ(e.turnSpeedScale, 4.0f);
    EXPECT_EQ(Run("lSV_EntRun(e, false) assert(lSV_EntGetRun(e) == false)"), "");
    // Stopping the run restores both scales to 1, including the 4 that was set by hand.
    EXPECT_EQ(e.moveSpeedScale, 1.0f);
    EXPECT_EQ(e.turnSpeedScale, 1.0f);

    // A second jump keeps the first one's start.
    EXPECT_EQ(Run("lSV_EntSetPos(e, 0, 10, 0) lSV_EntJump(e, true) "
                  "lSV_EntSetPos(e, 0, 50, 0) lSV_EntJump(e, true) "
                  "assert(lSV_EntIsJumping(e))"),
              "");
    // The second jump was requested at height 50 while the first was still in progress, so the
    // start must remain at 10.
    EXPECT_EQ(e.jumpStart, vector3(0, 10, 0));
}

// Checks each movement and turn command separately through a table and then the two calls that set
// six at once.
TEST_F(ServerPackage, MoveAndTurnCommandsOneByOneAndTogether)
{
    MakeSlots(1);
    LoadRoom();
    ASSERT_EQ(Run("e = lSV_EntCreate('mover')"), "");
    // Each row holds a setter, its getter and the general moving or turning query. A row switches
    // its command off at the end, because the next row expects the general query to start out
    // false. In the six-value calls exactly one command of each opposing pair is true, so swapped
    // arguments within a pair would be noticed.
    EXPECT_EQ(Run(R"(
        local pairs_ = {
            {lSV_EntMoveForward, lSV_EntGetMoveForward, lSV_EntIsMoving},
            {lSV_EntMoveBackward, lSV_EntGetMoveBackward, lSV_EntIsMoving},
            {lSV_EntMoveUp, lSV_EntGetMoveUp, lSV_EntIsMoving},
            {lSV_EntMoveDown, lSV_EntGetMoveDown, lSV_EntIsMoving},
            {lSV_EntMoveLeft, lSV_EntGetMoveLeft, lSV_EntIsMoving},
            {lSV_EntMoveRight, lSV_EntGetMoveRight, lSV_EntIsMoving},
            {lSV_EntYawLeft, lSV_EntGetYawLeft, lSV_EntIsTurning},
            {lSV_EntYawRight, lSV_EntGetYawRight, lSV_EntIsTurning},
            {lSV_EntPitchUp, lSV_EntGetPitchUp, lSV_EntIsTurning},
            {lSV_EntPitchDown, lSV_EntGetPitchDown, lSV_EntIsTurning},
            {lSV_EntRollLeft, lSV_EntGetRollLeft, lSV_EntIsTurning},
            {lSV_EntRollRight, lSV_EntGetRollRight, lSV_EntIsTurning},
        }
        for i, p in ipairs(pairs_) do
            assert(p[2](e) == false and p[3](e) == false, i)
            p[1](e, true)
            assert(p[2](e) == true and p[3](e) == true, i)
            p[1](999, true)
            assert(p[2](999) == false and p[3](999) == false, i)
            p[1](e, false)
            assert(p[2](e) == false and p[3](e) == false, i)
        end
        -- The six at once, in their argument orders.
        lSV_EntMove(e, true, false, true, false, false, true)
        assert(lSV_EntGetMoveForward(e) and lSV_EntGetMoveLeft(e) and lSV_EntGetMoveDown(e))
        assert(not lSV_EntGetMoveBackward(e) and not lSV_EntGetMoveRight(e))
        assert(not lSV_EntGetMoveUp(e))
        lSV_EntTurn(e, false, true, false, true, true, false)
        assert(lSV_EntGetYawRight(e) and lSV_EntGetPitchDown(e) and lSV_EntGetRollLeft(e))
        assert(not lSV_EntGetYawLeft(e) and not lSV_EntGetPitchUp(e))
        assert(not lSV_EntGetRollRight(e))
        lSV_EntExecMove(e, true) lSV_EntExecTurn(e, true)
        lSV_EntEnable(e, false) assert(lSV_EntIsEnabled(e) == false)
        lSV_EntEnable(e, true) assert(lSV_EntIsEnabled(e) == true)
        assert(lSV_EntIsEnabled(999) == false)
        assert(lSV_EntSetPathMarker(e, true) and lSV_EntSetPathMarker(999, true) == false)
    )"),
              "");
    CSVEntity& e = *server.GetSVEntity(2);
    // One call to lSV_EntSetPathMarker sets both pathMarker and pathNode.
    EXPECT_TRUE(e.execMovement && e.execTurning && e.pathMarker && e.pathNode);
}

// Schedules events on one entity, cancels one, and records from the Lua handler what fires on two
// successive updates.
TEST_F(ServerPackage, EventsFireAtTheEntityUpdateAndCancelReachesTheNewer)
{
    MakeSlots(1);
    LoadRoom();
    // No server loop runs in this test, so the frame sequence is started by hand before events are
    // scheduled and entities updated.
    server.ResetFrames();
    server.NewFrame();
    // Seen from the newest, the events are 9, 8, 7, 7. Cancelling 7 takes out the first match from
    // that end and leaves the older one. With 9 not due for a long time, 8 and then 7 remain to
    // fire, each noted as index:id, with entity index 2.
    ASSERT_EQ(Run(R"(
        fired = {}
        function GameServer_HandleEntityEvent(index, id) fired[#fired + 1] = index .. ":" .. id end
        function GameServer_GetEntityState(index) end
        e = lSV_EntCreate('timer')
        assert(lSV_EntScheduleEvent(e, 7, 0) and lSV_EntScheduleEvent(e, 7, 0))
        assert(lSV_EntScheduleEvent(e, 8, 0))
        assert(lSV_EntScheduleEvent(e, 9, 100))
        lSV_EntCancelEvent(e, 7)
        lSV_EntCancelEvent(999, 7)
        assert(lSV_EntScheduleEvent(999, 1, 0) == false)
    )"),
              "");
    server.UpdateEntities(false);
    // The later 7 was cancelled; the earlier one and 8 fire, the one scheduled last first.
    EXPECT_EQ(Run("assert(table.concat(fired, ' ') == '2:8 2:7', table.concat(fired, ' '))"), "");
    // Fired events must be gone from the entity, so a second update at once adds nothing to the
    // list.
    server.UpdateEntities(false);
    EXPECT_EQ(Run("assert(#fired == 2, 'each fires once; 9 is not due')"), "");
}

// Inserting an entity makes the server ask the script for its state. The test follows the values
// from the Lua callback into the server's baseline and checks that the record is exposed during
// the call alone.
TEST_F(ServerPackage, InsertIntoWorldFillsTheBaselineStateThroughTheScript)
{
    MakeSlots(1);
    LoadRoom();
    // The state callback writes its index as a float into slot 1, giving the C++ side a value to
    // recognise. For b the callback receives the script index 77, not the entity index 3. Once
    // that function is removed, the insertion reports failure.
    ASSERT_EQ(Run(R"(
        calls = {}
        function GameServer_GetEntityState(index)
            calls[#calls + 1] = "state " .. index
            assert(lSV_StateUse(1) and lSV_StateWriteFloat(1, index))
        end
        function GameServer_GetEntityStateByIndex(index)
            calls[#calls + 1] = "byindex " .. index
        end
        a = lSV_EntCreate('a') b = lSV_EntCreate('b')
        lSV_EntSetScriptEntityIndex(b, 77)
        assert(lSV_EntInsertIntoWorld(a, false) == true)
        assert(lSV_EntInsertIntoWorld(b, true) == true)
        assert(lSV_EntInsertIntoWorld(999, true) == false)
        assert(lSV_StateGetObject() == nil, 'the record is set for the call only')
        assert(table.concat(calls, "; ") == "state 2; byindex 77", table.concat(calls, "; "))
        GameServer_GetEntityStateByIndex = nil
        assert(lSV_EntInsertIntoWorld(b, true) == false, 'the call fails')
    )"),
              "");
    // The second argument of lSV_EntInsertIntoWorld ends up as the entity's globalSpace flag:
    // false for a, true for b.
    EXPECT_FALSE(server.GetSVEntity(2)->globalSpace);
    EXPECT_TRUE(server.GetSVEntity(3)->globalSpace);
    EXPECT_TRUE(server.GetSVEntity(2)->linked);
    // Baseline records are found by entity index, so entity a is looked up under 2.
    CObjectStates* states = server.GetBaseline().FindStates(2);
    ASSERT_NE(states, nullptr);
    EXPECT_TRUE(states->IsUsed(1));
    // The float is the index the callback was called with, so this record was filled by the call
    // made for this entity.
    EXPECT_EQ(states->ReadFloat(1), 2.0f);
    EXPECT_EQ(g_ServerScriptContext.stateObject, nullptr);
}
// V(x, y, z) makes a vector3 that FreeVectors() deletes again.
const char* const kVectors = "made = {} "
                             "function V(x, y, z) local v = vector3:new(x, y, z) "
                             "made[#made + 1] = v return v end "
                             "function FreeVectors() for _, v in ipairs(made) do v:delete() end "
                             "made = {} end";

// The bytes of the slot's next packet after its 8-byte header: what its unreliable part
// holds.
std::vector<uint8_t> Unreliable(CSVClient& slot)
{
    // Sending builds the packet and uses up the pending unreliable data, so successive calls
    // return successive messages. Everything after the header is copied, so the helper suits
    // channels with no reliable data queued.
    slot.channel.SendPacket(0.0f);
    NetworkMessage& packet = slot.channel.GetPacketMessage();
    // A packet no longer than its header carried nothing, which is reported as an empty vector.
    if (packet.GetLength() <= 8)
        return {};
    return std::vector<uint8_t>(packet.GetData() + 8, packet.GetData() + packet.GetLength());
}

// Works through the client setters and the per-client camera: settings, creation, placement,
// rotation, destruction, and finally the same calls with no server.
TEST_F(ServerPackage, ClientSettingsAndCamerasByClientId)
{
    ASSERT_EQ(Run(kVectors), "");
    // Makes the four slots and connects client 1, which never gets a camera and so serves as the
    // counterexample in the camera calls.
    Connect(0);
    CSVClient& slot = Connect(1); // client id 2
    LoadRoom();
    // The ids in the loop cover zero, a negative, a slot that exists but is not connected, and one
    // beyond the slots. Each must give the failure values and change no connected client. The nil
    // name leaves hero in place.
    ASSERT_EQ(Run("lSV_ClientSetName(2, 'hero') lSV_ClientSetClass(2, 'knight') "
                  "lSV_ClientSetModel(2, 'k.cmdl') lSV_ClientSetLookUpDownAutoCenter(2, 5) "
                  "assert(lSV_ClientGetClass(2) == 'knight') "
                  "assert(lSV_ClientGetLookUpDownAutoCenter(2) == true) "
                  "lSV_ClientSetName(2, nil) "
                  "lSV_ClientSetLookUpDownAutoCenter(1, 0) "
                  "assert(lSV_ClientGetLookUpDownAutoCenter(1) == false) "
                  "for _, id in ipairs({0, -1, 3, 99}) do "
                  "  lSV_ClientSetName(id, 'other') lSV_ClientSetLookUpDownAutoCenter(id, 1) "
                  "  assert(lSV_ClientGetClass(id) == '', id) "
                  "  assert(lSV_ClientGetLookUpDownAutoCenter(id) == false, id) "
                  "  assert(lSV_ClientGetScriptMsgInLen(id) == -1, id) "
                  "  assert(lSV_ClientGetScriptMsgOutLen(id) == -1, id) "
                  "  assert(lSV_CLCamCreate(id) == false, id) "
                  "  lSV_CLCamDestroy(id) "
                  "end"),
              "");
    EXPECT_STREQ(slot.name, "hero");
    EXPECT_STREQ(slot.modelName, "k.cmdl");

    CWorld& world = *server.GetWorld();
    // Cameras are counted relative to this value, so the test does not depend on what the world
    // holds after loading.
    const int objects = world.GetCameraObjectCount();
    ASSERT_EQ(Run("assert(lSV_CLCamCreate(2) == true) assert(lSV_CLCamCreate(2) == true)"), "");
    EXPECT_EQ(world.GetCameraObjectCount(), objects + 1) << "the second call keeps the camera";
    ASSERT_NE(server.GetClientCamera(2), nullptr);
    EXPECT_EQ(server.GetClientCamera(2)->clientId, 2);
    // Valid until lSV_CLCamDestroy below; the forward helper captures this reference and must not
    // be used after that either.
    CSVCameraObject& camera = *server.GetClientCamera(2);
    // Neither the nil vector nor the call for client 1, which has no camera, may move this camera.
    ASSERT_EQ(
        Run("lSV_CLCamSetPos(2, V(1, 2, 3)) lSV_CLCamSetPos(2, nil) lSV_CLCamSetPos(1, 9, 9, 9)"),
        "");
    EXPECT_EQ(camera.GetPosition(), vector3(1, 2, 3));
    ASSERT_EQ(Run("lSV_CLCamSetPos(2, 4, 5, 6)"), "");
    EXPECT_EQ(camera.GetPosition(), vector3(4, 5, 6));
    // Rotations in degrees, and a direction that the forward axis (0, 0, 1) is turned to.
    auto forward = [&camera] { return camera.rotation.RotateVector(vector3(0, 0, 1)); };
    // Compares component by component with a small tolerance, since rotations in single precision
    // do not land on exact values.
    auto near = [](const vector3& a, const vector3& b)
    {
        return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f &&
               std::fabs(a.z - b.z) < 1e-4f;
    };
    // Half a turn about y takes the forward axis (0, 0, 1) to (0, 0, -1).
    ASSERT_EQ(Run("lSV_CLCamSetRot(2, 0, 180, 0)"), "");
    EXPECT_TRUE(near(forward(), vector3(0, 0, -1))) << forward().x << " " << forward().z;
    ASSERT_EQ(Run("lSV_CLCamSetRot(2, V(0, 0, 0)) lSV_CLCamSetRot(2, nil)"), "");
    EXPECT_TRUE(near(forward(), vector3(0, 0, 1)));
    // The directions have no y part, and none is of unit length except the second. The last points
    // straight against the forward axis, where the two vectors alone do not determine an axis to
    // turn about.
    for (const vector3& direction : {vector3(3, 0, 4), vector3(-1, 0, 0), vector3(0, 0, -2)})
    {
        const std::string call = "lSV_CLCamSetDir(2, V(" + std::to_string(direction.x) + ", " +
                                 std::to_string(direction.y) + ", " + std::to_string(direction.z) +
                                 "))";
        ASSERT_EQ(Run(call), "");
        // The camera direction is expected at unit length: (3, 0, 4) has length 5 and becomes
        // (0.6, 0, 0.8). Leaving y out of the root is valid because it is 0 in each case.
        const float length = std::sqrt(direction.x * direction.x + direction.z * direction.z);
        EXPECT_TRUE(near(forward(), vector3(direction.x / length, 0, direction.z / length)))
            << call << ": " << forward().x << " " << forward().y << " " << forward().z;
    }
    ASSERT_EQ(Run("lSV_CLCamSetDir(2, nil) "
                  "assert(lSV_CLCamGetCollideWorldAll(2) == false, 'off when made') "
                  "lSV_CLCamSetCollideWorldAll(2, true) lSV_CLCamSetCollideWorldAll(1, true) "
                  "assert(lSV_CLCamGetCollideWorldAll(2) == true) "
                  "assert(lSV_CLCamGetCollideWorldAll(1) == false, 'client 1 has no camera')"),
              "");
    EXPECT_TRUE(camera.collideWithWholeWorld);
    // Destroying twice must be harmless, and the object count afterwards shows that exactly one
    // camera was removed.
    ASSERT_EQ(Run("lSV_CLCamDestroy(2) lSV_CLCamDestroy(2)"), "");
    EXPECT_EQ(server.GetClientCamera(2), nullptr);
    EXPECT_EQ(world.GetCameraObjectCount(), objects);

    // Without a server: the failure values, and the slots are left alone.
    g_Server = nullptr;
    // The calls use client 2, whose slot still exists, so the failure values come from the missing
    // server and not from an unknown id.
    EXPECT_EQ(Run("lSV_ClientSetName(2, 'late') lSV_CLCamDestroy(2) "
                  "assert(lSV_ClientGetClass(2) == '') "
                  "assert(lSV_ClientGetLookUpDownAutoCenter(2) == false) "
                  "assert(lSV_ClientGetScriptMsgInLen(2) == -1) "
                  "assert(lSV_ClientGetScriptMsgOutLen(2) == -1) "
                  "assert(lSV_CLCamCreate(2) == false) "
                  "lSV_CLCamSetPos(2, 0, 0, 0) lSV_CLCamSetRot(2, 0, 0, 0) "
                  "lSV_CLCamSetDir(2, V(1, 0, 0)) lSV_CLCamSetCollideWorldAll(2, true) "
                  "assert(lSV_CLCamGetCollideWorldAll(2) == false) "
                  "lSV_PrintGameMsgString(0, 'x', 1) lSV_SpawnEffect(1, V(0, 0, 0), 1, 2, 3) "
                  "lSV_SpawnEffect(1, 0, 0, 0, 1, 2, 3)"),
              "");
    g_Server = &server;
    // Read from the slot itself: the rename attempted without a server did not arrive.
    EXPECT_STREQ(slot.name, "hero");
    EXPECT_EQ(server.GetClientCamera(2), nullptr);
    EXPECT_EQ(Run("FreeVectors()"), "");
}

// Compares the exact bytes that game messages and effects put into a client's packet. One client
// stays merely connected and one is set to spawned, and only the latter may receive them.
TEST_F(ServerPackage, GameMessagesAndEffectsInBothForms)
{
    ASSERT_EQ(Run(kVectors), "");
    CSVClient& waiting = Connect(0);
    CSVClient& spawned = Connect(1);
    spawned.state = CSVClient::STATE_SPAWNED;
    // The second call has nil text and addresses id 0; it must send nothing, or the expected
    // packet below would be longer.
    ASSERT_EQ(Run("lSV_PrintGameMsgString(2, 'hi', 300) lSV_PrintGameMsgString(0, nil, 1)"), "");
    // The text follows the leading byte with its terminator, then the last argument as one byte:
    // 300 - 256 = 44.
    EXPECT_EQ(Unreliable(spawned), std::vector<uint8_t>({18, 'h', 'i', 0, 44}));
    EXPECT_EQ(Unreliable(waiting), std::vector<uint8_t>{});

    // Builds the expected effect packet: two single bytes, four floats, the long and a final
    // float, 2 + 6 * 4 = 26 bytes.
    auto effect = [](std::vector<float> floats, int32_t value)
    {
        // kind 7, x, y, z, a, the long, c
        std::vector<uint8_t> bytes = {19, 7};
        auto add = [&bytes](const void* p)
        {
            // Takes the four bytes of either a float or an integer as raw bits and orders them
            // little-endian, so the expectation is the same on any host.
            uint32_t v;
            std::memcpy(&v, p, 4);
            v = SDL_SwapLE32(v);
            const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
            bytes.insert(bytes.end(), b, b + 4);
        };
        // Position and the first extra value come first. The integer goes between them and the
        // last float, which is why floats[4] is added separately.
        for (int i = 0; i < 4; ++i)
            add(&floats[i]);
        add(&value);
        add(&floats[4]);
        return bytes;
    };
    ASSERT_EQ(Run("lSV_SpawnEffect(7, V(1, 2, 3), 4.5, -2, 0.25)"), "");
    EXPECT_EQ(Unreliable(spawned), effect({1, 2, 3, 4.5f, 0.25f}, -2));
    // The number form with a kind of 263 must come out as 7, since 263 - 256 = 7. The call with a
    // nil vector sends nothing, so the packet holds a single effect.
    ASSERT_EQ(Run("lSV_SpawnEffect(263, -1, 0, 8, 0, 9, 1) lSV_SpawnEffect(7, nil, 1, 1, 1)"), "");
    EXPECT_EQ(Unreliable(spawned), effect({-1, 0, 8, 0, 1}, 9)) << "the kind's low 8 bits";
    EXPECT_EQ(Unreliable(waiting), std::vector<uint8_t>{});
    EXPECT_EQ(Run("FreeVectors()"), "");
}

// Checks visibility and reach between two entities in an empty room, then the cone search, with
// invalid indices and without a server.
TEST_F(ServerPackage, SightReachAndConesByEntityIndex)
{
    ASSERT_EQ(Run(kVectors), "");
    MakeSlots(1);
    LoadRoom();
    // The two entities get indices 2 and 3, stand 50 apart at the same height, and are placed
    // through one form of lSV_EntSetPos each. Their indices stay in Lua globals for the later
    // blocks.
    ASSERT_EQ(Run(R"(
        a = lSV_EntCreate('viewer') b = lSV_EntCreate('target')
        lSV_EntSetPos(a, 0, 5, 0) lSV_EntSetPos(b, V(50, 5, 0))
    )"),
              "");
    CWorld& world = *server.GetWorld();
    // The entities were created and placed but not inserted by the script, so they are linked
    // here, after their positions are set and before the sector and sight queries.
    world.LinkObject(server.GetSVEntity(2), false);
    world.LinkObject(server.GetSVEntity(3), false);
    // The cone call normalises the caller's vector in place: (3, 0, 4) divided by 5 gives (0.6, 0,
    // 0.8). With n = 0 collected, index n is already past the end, and both it and -1 answer 0.
    ASSERT_EQ(Run(R"(
        assert(lSV_EntEntitiesInSameSector(a, b) == true)
        assert(lSV_EntLineOfSightTo(a, b) == true)
        assert(lSV_EntLineOfSightTo(a, b, true) == true)
        assert(lSV_EntPointReachableSimple(a, V(40, 5, 0), false) == true)
        assert(lSV_EntPointReachableSimple(a, 40, 5, 0, false) == true)
        assert(lSV_EntPointReachableSimple(a, nil, false) == false)
        assert(lSV_EntPointReachable(a, nil, true) == false)
        assert(lSV_EntPointReachableOnlyEnts(a, nil) == false)
        for _, other in ipairs({0, -1, 999}) do
            assert(lSV_EntEntitiesInSameSector(a, other) == false, other)
            assert(lSV_EntLineOfSightTo(a, other) == false, other)
            assert(lSV_EntLineOfSightTo(other, b, true) == false, other)
            assert(lSV_EntCanSee(a, other, 0.5, true) == false, other)
            assert(lSV_EntEntityReachable(other, b, true) == false, other)
            assert(lSV_EntPointReachable(other, V(1, 5, 0), true) == false, other)
            assert(lSV_EntPointReachable(other, 1, 5, 0, true) == false, other)
            assert(lSV_EntPointReachableOnlyEnts(other, 1, 5, 0) == false, other)
            assert(lSV_EntPointReachableSimple(other, 1, 5, 0, true) == false, other)
        end
        -- Entities without collision geometry are not collected; the direction comes back
        -- normalised.
        dir = V(3, 0, 4)
        n = lSV_ConeCollectEntities(a, dir, 100, 30)
        assert(n == 0, n)
        assert(math.abs(dir.x - 0.6) < 1e-5 and math.abs(dir.z - 0.8) < 1e-5)
        assert(lSV_ConeCollectEntities(a, nil, 100, 30) == 0)
        assert(lSV_ConeCollectEntities(999, V(1, 0, 0), 100, 30) == 0)
        assert(lSV_ConeCollectGetEntityAt(-1) == 0 and lSV_ConeCollectGetEntityAt(n) == 0)
    )"),
              "");
    // The limit is a cosine: -1 takes in every direction, above 1 none.
    EXPECT_EQ(Run("assert(lSV_EntCanSee(a, b, -1, false) == true) "
                  "assert(lSV_EntCanSee(a, b, 1.5, false) == false) "
                  "assert(lSV_EntCanSee(a, b, 1.5, true) == false)"),
              "");
    // The indices in a and b still name live entities, so each failure value here is due to the
    // missing server.
    g_Server = nullptr;
    EXPECT_EQ(Run("assert(lSV_EntEntitiesInSameSector(a, b) == false) "
                  "assert(lSV_EntLineOfSightTo(a, b) == false) "
                  "assert(lSV_EntLineOfSightTo(a, b, true) == false) "
                  "assert(lSV_EntCanSee(a, b, 0.5, true) == false) "
                  "assert(lSV_EntEntityReachable(a, b, true) == false) "
                  "assert(lSV_EntPointReachable(a, 1, 5, 0, true) == false) "
                  "assert(lSV_EntPointReachableOnlyEnts(a, V(1, 5, 0)) == false) "
                  "assert(lSV_EntPointReachableSimple(a, 1, 5, 0, true) == false) "
                  "assert(lSV_ConeCollectEntities(a, V(1, 0, 0), 100, 30) == 0) "
                  "assert(lSV_ConeCollectGetEntityAt(0) == 0)"),
              "");
    EXPECT_EQ(Run("FreeVectors()"), "");
}
// Three markers in a row 700 apart (the ends beyond linking range of each other) and one
// marker off on its own, in a map with the global sector the path finder searches.
TEST_F(ServerPackage, PathMarkersByEntityIndexInBothForms)
{
    ASSERT_EQ(Run(kVectors), "");
    MakeSlots(1);
    std::vector<MapLump> lumps = EmptyMapLumps();
    // The sector spans -3000 to 3000 on each axis, which takes in the markers, while the far point
    // used below at x = 5000 lies outside.
    MapSector global;
    global.name = "GlobalWorldSector";
    for (int k = 0; k < 3; ++k)
    {
        global.min[k] = -3000;
        global.max[k] = 3000;
    }
    // Exchanges the sector lump of the empty map for one holding this sector before the file is
    // written.
    ReplaceLump(lumps, SectorsLump({global}));
    ASSERT_TRUE(WriteBytes(dir.Join("maps/paths.map"), MapFile(0, lumps)));
    ASSERT_TRUE(server.LoadMap(nullptr, "paths", false));
    // Marker returns the entity index. With one client slot the indices are m1 = 2, m2 = 3, m3 =
    // 4, lone = 5 and plain = 6, which is the range the linking loop below walks through.
    ASSERT_EQ(Run(R"(
        function Marker(x, z)
            local m = lSV_EntCreate('marker')
            lSV_EntSetPos(m, x, 5, z)
            assert(lSV_EntSetPathMarker(m, true))
            return m
        end
        m1 = Marker(0, 0) m2 = Marker(700, 0) m3 = Marker(1400, 0) lone = Marker(0, 1500)
        plain = lSV_EntCreate('plain') lSV_EntSetPos(plain, 10, 5, 10)
    )"),
              "");
    CWorld& world = *server.GetWorld();
    // Linked after placement and before the first path query, since these entities were never
    // inserted by the script.
    for (int index = 2; index <= 6; ++index)
        world.LinkObject(server.GetSVEntity(index), false);
    // Costs run between the markers nearest to each end, not between the points: 700 + 700 = 1400,
    // although the points are 1380 apart. When both ends share a marker the path exists at cost 0
    // but its distance is -1, so a distance of -1 alone does not prove there is no path. Each
    // function is tried with and without a leading entity index.
    ASSERT_EQ(Run(R"(
        local near1, near3, far = V(10, 5, 0), V(1390, 5, 0), V(5000, 5, 0)
        local out = V(0, 0, 0)
        for _, first in ipairs({
                function(a, b, o) return lSV_FindFirstPathMarker(plain, a, b, o) end,
                function(a, b, o) return lSV_FindFirstPathMarker(a, b, o) end}) do
            out.x = 0
            assert(first(near1, near3, out) == m1)
            assert(out.x == 0 and out.y == 5 and out.z == 0, out.x)
            -- No marker near the end: 0 and the start.
            assert(first(near1, far, out) == 0)
            assert(out.x == 10 and out.y == 5)
        end

        -- The next marker on the way from m1 to the marker nearest the target.
        out.x = 0
        assert(lSV_FindNextPathMarker(plain, m1, V(-1, -2, -3), near3, out) == m2)
        assert(out.x == 700 and out.z == 0, out.x)
        assert(lSV_FindNextPathMarker(m2, V(-1, -2, -3), near3, out) == m3)
        assert(out.x == 1400, out.x)
        -- Already at the nearest marker, no way there, or not a marker: the fallback.
        for _, current in ipairs({m3, lone, plain}) do
            out.x = 0
            assert(lSV_FindNextPathMarker(current, V(-1, -2, -3), near3, out) == 0, current)
            assert(out.x == -1 and out.y == -2 and out.z == -3, current)
        end
        -- A current index naming no entity leaves the position as it is.
        out.x = 7
        assert(lSV_FindNextPathMarker(999, V(-1, -2, -3), near3, out) == 0)
        assert(lSV_FindNextPathMarker(plain, 999, V(-1, -2, -3), near3, out) == 0)
        assert(out.x == 7)

        local function near(a, b) return math.abs(a - b) < 1e-3 end
        local lonely = V(0, 5, 1490)
        local cases = {
            -- start, end, exists, cost, dist
            {near1, near3, true, 1400, 1400},
            {near1, V(5, 5, 5), true, 0, -1},  -- the same nearest marker
            {near1, lonely, false, -1, -1},    -- no way between
            {near1, far, false, -1, -1},       -- no marker near the end
        }
        for i, c in ipairs(cases) do
            assert(lSV_PathExists(c[1], c[2]) == c[3], i)
            assert(lSV_PathExists(plain, c[1], c[2]) == c[3], i)
            assert(near(lSV_GetPathCost(c[1], c[2]), c[4]), i)
            assert(near(lSV_GetPathCost(plain, c[1], c[2]), c[4]), i)
            assert(near(lSV_GetPathDist(c[1], c[2]), c[5]), i)
            assert(near(lSV_GetPathDist(plain, c[1], c[2]), c[5]), i)
        end

        -- Nil vectors answer the failure values and fill nothing.
        out.x = 7
        assert(lSV_FindFirstPathMarker(nil, near3, out) == 0)
        assert(lSV_FindFirstPathMarker(near1, nil, out) == 0)
        assert(lSV_FindFirstPathMarker(near1, near3, nil) == 0)
        assert(lSV_FindNextPathMarker(m1, nil, near3, out) == 0)
        assert(lSV_FindNextPathMarker(m1, V(-1, -2, -3), nil, out) == 0)
        assert(lSV_FindNextPathMarker(m1, V(-1, -2, -3), near3, nil) == 0)
        assert(out.x == 7)
        assert(lSV_PathExists(nil, near3) == false and lSV_PathExists(near1, nil) == false)
        assert(lSV_GetPathCost(nil, near3) == -1 and lSV_GetPathCost(plain, near1, nil) == -1)
        assert(lSV_GetPathDist(near1, nil) == -1 and lSV_GetPathDist(plain, nil, near3) == -1)
    )"),
              "");
    // The markers are still in place, so the answers below depend on the missing server alone. The
    // output vector must keep its 7, as with nil arguments.
    g_Server = nullptr;
    EXPECT_EQ(Run(R"(
        local out = V(7, 0, 0)
        assert(lSV_FindFirstPathMarker(V(10, 5, 0), V(1390, 5, 0), out) == 0)
        assert(lSV_FindFirstPathMarker(plain, V(10, 5, 0), V(1390, 5, 0), out) == 0)
        assert(lSV_FindNextPathMarker(m1, V(-1, -2, -3), V(1390, 5, 0), out) == 0)
        assert(lSV_FindNextPathMarker(plain, m1, V(-1, -2, -3), V(1390, 5, 0), out) == 0)
        assert(out.x == 7)
        assert(lSV_PathExists(V(10, 5, 0), V(1390, 5, 0)) == false)
        assert(lSV_PathExists(plain, V(10, 5, 0), V(1390, 5, 0)) == false)
        assert(lSV_GetPathCost(V(10, 5, 0), V(1390, 5, 0)) == -1)
        assert(lSV_GetPathDist(plain, V(10, 5, 0), V(1390, 5, 0)) == -1)
    )"),
              "");
    EXPECT_EQ(Run("FreeVectors()"), "");
}

// Without a current pair or for a contact the pair does not hold, the material is -1.
TEST_F(ServerPackage, MaterialTypeNeedsAContactOfTheCurrentPair)
{
    EXPECT_EQ(Run("assert(lSV_PhysicsGetMatType(0) == -1)"), "");
    // Both the report and the pair belong to this test; the pair and the context refer to them by
    // raw pointer.
    auto report = std::make_unique<OdeCollideSubReport>();
    OdeCollidePair pair;
    pair.firstContact = 0;
    pair.lastContact = 0;
    SetServerScriptCollideReport(&pair); // a pair not yet handed out has no sub-report
    EXPECT_EQ(Run("assert(lSV_PhysicsGetMatType(0) == -1)"), "");
    pair.report = report.get();
    pair.firstContact = 0;
    pair.lastContact = 1; // more than the empty report holds
    SetServerScriptCollideReport(&pair);
    // The indices lie before, inside and beyond the range 0 to 1 set on the pair. Those inside
    // fail as well, because the report itself has no contacts.
    EXPECT_EQ(Run("for _, k in ipairs({-1, 0, 1, 2}) do "
                  "  assert(lSV_PhysicsGetMatType(k) == -1, k) "
                  "end"),
              "");
    // The context still points at the local pair, so it is cleared before the pair and its report
    // go out of scope.
    ResetServerScriptContext();
}
} // namespace
