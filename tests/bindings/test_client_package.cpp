// The Client package in the game kind's VM against a client object: the callbacks a
// script registers, the messages and state records the client hands the script around
// its calls, where a script's net writes go (the write message, an open player block,
// the outgoing message), the player blocks themselves, and the values every function
// answers without a client or a context value.
#include "CoreFixture.h"
#include "LuaFixture.h"

#include "bindings/Packages.h"
#include "client/Client.h"
#include "client/ClientScriptContext.h"
#include "common/ObjectStates.h"
#include "common/String.h"
#include "network/NetworkMessage.h"
#include "script/ScriptCall.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Each test gets a client of its own, installed as g_Client, and drives it with script text
// through Run, which gives "" when the chunk raised no error. Script values a test wants to check
// later are left in Lua globals, since the callbacks run inside the client and hand nothing back.
// The client object stays reachable as a member even while g_Client is null, which is how tests
// prove that a call without a client left it untouched.
class ClientPackage : public CoreTest
{
protected:
    ClientPackage()
    {
        // EXPECT and not ASSERT, because the fatal form returns from the function and so can't be
        // used in a constructor.
        EXPECT_TRUE(client.InitScriptSide());
        g_Client = &client;
    }
    ~ClientPackage() override
    {
        // The body of a destructor runs before the members go, so these globals are cleared while
        // the client's messages they may point at still exist. A test that stops early at an
        // ASSERT leaves its pointers set, and this is what keeps them out of the next test.
        SetClientScriptReadMessage(nullptr);
        SetClientScriptWriteMessage(nullptr);
        SetClientScriptStateBuffer(nullptr);
        g_Client = nullptr;
    }

    // An empty slot gives "(none)" and not null, so a string comparison can state that nothing is
    // registered. The pointer otherwise belongs to the client's record, so compare or copy it
    // before the slot changes.
    const char* CallbackName(CClient::Callback kind)
    {
        CScriptCall* call = client.GetCallback(kind);
        return call ? call->name : "(none)";
    }

    // Copies the bytes out, so the result keeps its value when the message is cleared, and two
    // vectors compare by length and content in one EXPECT_EQ.
    static std::vector<uint8_t> Bytes(const NetworkMessage& m)
    {
        return std::vector<uint8_t>(m.GetData(), m.GetData() + m.GetLength());
    }
    static std::vector<uint8_t> Bytes(const CStoreBuffer& b)
    {
        return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetLength());
    }

    // What the client does with a server's script message: the bytes into the incoming
    // script message, which the parse callback reads, then no read message again.
    void HandScriptMessage(const std::vector<uint8_t>& bytes)
    {
        // Without the clear, bytes of an earlier message would still stand before the new ones and
        // the callback would read those first.
        client.scriptMessageIn.Clear();
        // A failed ASSERT in a helper returns from the helper alone; the calling test goes on and
        // shows it through its own checks of what the callback stored.
        ASSERT_TRUE(client.scriptMessageIn.WriteData(bytes.data(), int(bytes.size())));
        client.scriptMessageIn.BeginReading();
        // The read functions take their bytes from this pointer, so it has to be set before the
        // callback runs. Clearing it afterwards makes later reads answer -1, while the bytes and
        // the length in scriptMessageIn remain.
        SetClientScriptReadMessage(&client.scriptMessageIn);
        client.RunCallback(CClient::CALLBACK_PARSE_SCRIPT_MSG);
        SetClientScriptReadMessage(nullptr);
    }

    CClient client;
};

// Every pass leaves its slot empty again. The check that the other five slots hold "(none)"
// depends on that: a pass that left a name behind would make the next one fail.
TEST_F(ClientPackage, EachCallbackKeepsTheLastNameUntilForgotten)
{
    struct Case
    {
        // The common tail of two script function names: "ParseScriptMsgFunc" becomes
        // lCL_RegisterParseScriptMsgFunc and lCL_UnRegisterParseScriptMsgFunc.
        const char* slot;
        CClient::Callback kind;
        // The argument count the client's record must carry once a name is registered: 2 for the
        // print callback, 0 for the other five.
        int args;
    };
    const Case cases[] = {
        {"BuildPlayerCmdsFunc", CClient::CALLBACK_BUILD_PLAYER_CMDS, 0},
        {"WritePlayerInfoFunc", CClient::CALLBACK_WRITE_PLAYER_INFO, 0},
        {"WriteConnectInfoFunc", CClient::CALLBACK_WRITE_CONNECT_INFO, 0},
        {"ParseScriptMsgFunc", CClient::CALLBACK_PARSE_SCRIPT_MSG, 0},
        {"WriteScriptMsgFunc", CClient::CALLBACK_WRITE_SCRIPT_MSG, 0},
        {"PrintGameMsgStringFunc", CClient::CALLBACK_PRINT_GAME_MSG_STRING, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.slot);
        const std::string reg = std::string("lCL_Register") + c.slot;
        const std::string unreg = std::string("lCL_UnRegister") + c.slot;
        ASSERT_EQ(Run(reg + "('First')"), "");
        // Three calls in one chunk: a new name replaces 'First', then nil and a missing argument
        // are ignored without an error. Had either cleared the slot, the name below would be
        // "(none)" and not "Second".
        ASSERT_EQ(Run(reg + "('Second') " + reg + "(nil) " + reg + "()"), "");
        EXPECT_STREQ(CallbackName(c.kind), "Second");
        EXPECT_EQ(client.GetCallback(c.kind)->argCount, c.args);
        EXPECT_EQ(client.GetCallback(c.kind)->expectedType, SCRIPTARG_NONE);
        // Each register reaches its own slot only.
        for (const Case& other : cases)
            if (other.kind != c.kind)
                EXPECT_STREQ(CallbackName(other.kind), "(none)") << other.slot;
        // A name longer than the record holds is cut at 63 characters.
        ASSERT_EQ(Run(reg + "(string.rep('n', 70))"), "");
        EXPECT_EQ(std::string(CallbackName(c.kind)), std::string(63, 'n'));
        // The second call meets an empty slot and must still raise no error.
        ASSERT_EQ(Run(unreg + "() " + unreg + "()"), "");
        EXPECT_EQ(client.GetCallback(c.kind), nullptr);
    }
    // Without a client nothing is registered or forgotten.
    ASSERT_EQ(Run("lCL_RegisterParseScriptMsgFunc('Kept')"), "");
    g_Client = nullptr;
    // The functions look the client up through g_Client at each call, so with null there they
    // return quietly. The object itself still exists, and its slots show that 'Kept' was neither
    // replaced nor forgotten and that 'Build' was not stored.
    EXPECT_EQ(Run("lCL_RegisterParseScriptMsgFunc('Other') lCL_UnRegisterParseScriptMsgFunc() "
                  "lCL_RegisterBuildPlayerCmdsFunc('Build')"),
              "");
    EXPECT_STREQ(CallbackName(CClient::CALLBACK_PARSE_SCRIPT_MSG), "Kept");
    EXPECT_EQ(client.GetCallback(CClient::CALLBACK_BUILD_PLAYER_CMDS), nullptr);
}

// The write callback fills the outgoing script message; the same bytes, handed back as
// a server's script message, read back in the parse callback, and reads past the end
// answer -1 there.
TEST_F(ClientPackage, ScriptMessagesWrittenAndReadBackInsideTheCallbacks)
{
    // The pairs are chosen to show width and sign. The two -1 chars are read back as a char and as
    // a byte, giving -1 and 255; 300 is 0x12C, so the byte and the char both keep only the low
    // 0x2C, which is 44. Lengths and values go into globals because the asserts on them run after
    // the callbacks have returned.
    ASSERT_EQ(Run(R"(
        function Write()
            assert(lCL_NetWriteChar(-1) and lCL_NetWriteChar(-1))
            assert(lCL_NetWriteByte(300) and lCL_NetWriteChar(300))
            assert(lCL_NetWriteShort(-2) and lCL_NetWriteLong(-70000))
            assert(lCL_NetWriteFloat(1.5) and lCL_NetWriteString('ab'))
            assert(lCL_NetWriteString(nil), 'a lone 0')
            outLen = lCL_GetScriptMsgOutLen()
        end
        function Parse()
            inLen = lCL_GetScriptMsgInLen()
            got = {lCL_NetReadChar(), lCL_NetReadByte(), lCL_NetReadByte(), lCL_NetReadChar(),
                   lCL_NetReadShort(), lCL_NetReadLong(), lCL_NetReadFloat()}
            local s = String:new()
            assert(lCL_NetReadString(s)) got[8] = s:Get()
            assert(lCL_NetReadString(s)) got[9] = s:Get()
            s:delete()
            past = {lCL_NetReadByte(), lCL_NetReadByte(), lCL_NetReadChar(), lCL_NetReadShort(),
                    lCL_NetReadLong(), lCL_NetReadFloat(), lCL_NetReadFloat()}
        end
        lCL_RegisterWriteScriptMsgFunc('Write')
        lCL_RegisterParseScriptMsgFunc('Parse')
    )"),
              "");
    client.scriptMessageOut.Clear();
    // Set just around the callback, as for reading. While it is set, the net writes land in
    // scriptMessageOut and not in the client's outMessage.
    SetClientScriptWriteMessage(&client.scriptMessageOut);
    EXPECT_TRUE(client.RunCallback(CClient::CALLBACK_WRITE_SCRIPT_MSG));
    SetClientScriptWriteMessage(nullptr);
    // Little-endian throughout: -2 as a short is FE FF, -70000 is 0xFFFEEE90 and so 90 EE FE FF,
    // and 1.5 is 0x3FC00000 and so 00 00 C0 3F. The text takes its closing 0, and the null text
    // adds the last 0 alone.
    const std::vector<uint8_t> expected = {0xFF, 0xFF, 44, 44,   0xFE, 0xFF, 0x90, 0xEE, 0xFE,
                                           0xFF, 0,    0,  0xC0, 0x3F, 'a',  'b',  0,    0};
    EXPECT_EQ(Bytes(client.scriptMessageOut), expected);
    // The sum of the writes: two chars, a byte and a char make 4, the short 2, the long 4, the
    // float 4, 'ab' with its 0 makes 3 and the null text 1, together 18.
    EXPECT_EQ(Run("assert(outLen == 18, outLen)"), "");
    // Nothing went anywhere else.
    EXPECT_EQ(client.outMessage.GetLength(), 0);

    HandScriptMessage(expected);
    // got[1] is a real -1 read from the byte 0xFF, so for signed values -1 alone does not tell the
    // end of the message from data. A byte read can't be confused that way, as its values run from
    // 0 to 255.
    EXPECT_EQ(Run(R"(
        assert(inLen == 18, inLen)
        local want = {-1, 255, 44, 44, -2, -70000, 1.5, 'ab', ''}
        for i = 1, 9 do assert(got[i] == want[i], i .. ': ' .. tostring(got[i])) end
        for i = 1, 7 do assert(past[i] == -1, i .. ': ' .. tostring(past[i])) end
        -- The message stays; outside the callback there is nothing to read.
        assert(lCL_GetScriptMsgInLen() == 18)
        assert(lCL_NetReadByte() == -1 and lCL_NetReadFloat() == -1)
        local s = String:new() s:Set('kept')
        assert(lCL_NetReadString(s) == false and s:Get() == 'kept') s:delete()
    )"),
              "");
}

// The five texts each end for a different reason or at a different place: 0xFF closes 'ab', 0
// closes 'cd', the length limit cuts the long one, its 0 closes the remainder, and the end of the
// message closes 'ef'.
TEST_F(ClientPackage, TextsEndAtZero255OrTheEndAndStopAt2047Characters)
{
    std::vector<uint8_t> bytes = {'a', 'b', 0xFF, 'c', 'd', 0};
    // 2100 characters against a limit of 2047 leave 53. The cut text must not swallow the rest or
    // skip to its 0, so those 53 come back as the next text.
    bytes.insert(bytes.end(), 2100, 'q');
    bytes.push_back(0);
    bytes.insert(bytes.end(), {'e', 'f'});
    // An assert that fails in here ends Parse early, and HandScriptMessage does not look at the
    // callback's result. The failure still shows, because texts[5] or noString is then missing in
    // the checks that follow.
    ASSERT_EQ(Run(R"(
        function Parse()
            local s = String:new()
            texts = {}
            for i = 1, 5 do
                assert(lCL_NetReadString(s), i)
                texts[i] = s:Get()
            end
            noString = lCL_NetReadString(nil)
            s:delete()
        end
        lCL_RegisterParseScriptMsgFunc('Parse')
    )"),
              "");
    HandScriptMessage(bytes);
    EXPECT_EQ(Run(R"(
        assert(texts[1] == 'ab' and texts[2] == 'cd', texts[1] .. texts[2])
        assert(texts[3] == string.rep('q', 2047), #texts[3])
        -- The rest of the long text, then the one the end of the message closes.
        assert(texts[4] == string.rep('q', 53), #texts[4])
        assert(texts[5] == 'ef', texts[5])
        assert(noString == false)
    )"),
              "");
}

// Where a net write goes: the write message while one is set, else with a client the
// newest player-command buffer while a block is open, else the outgoing message; without
// either, nowhere (false).
TEST_F(ClientPackage, NetWritesGoToTheWriteMessageAnOpenBlockOrTheOutgoingMessage)
{
    // The place where a row expects its bytes. NOWHERE also means that the script functions must
    // answer false.
    enum Target
    {
        WRITE_MESSAGE,
        BLOCK,
        OUTGOING,
        NOWHERE
    };
    // The two rows without a client have no open block, since a block is state of the client and
    // can't be reached without one. Rows with several places available prove the order of choice:
    // the write message wins over an open block, and the block over the outgoing message.
    const struct
    {
        bool writeMessage, haveClient, blockOpen;
        Target target;
    } cases[] = {
        {true, true, true, WRITE_MESSAGE},   {true, true, false, WRITE_MESSAGE},
        {true, false, false, WRITE_MESSAGE}, {false, true, true, BLOCK},
        {false, true, false, OUTGOING},      {false, false, false, NOWHERE},
    };
    NetworkMessage writeMessage;
    ASSERT_TRUE(writeMessage.Alloc(NET_PACKET_SIZE));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "write message " << c.writeMessage << ", client "
                                        << c.haveClient << ", block " << c.blockOpen);
        // The three destinations are emptied for each row, the block buffer by rotating to a fresh
        // newest one, so whatever is found later was written by this row.
        writeMessage.Clear();
        client.outMessage.Clear();
        client.RotatePlayerCmdBuffers();
        if (c.blockOpen)
            ASSERT_TRUE(client.BeginPlayerBlock(CClient::BLOCK_PLAYER_CMD));
        // Measured after the block was opened, so its header byte lies before this position and is
        // left out of the comparison. With no block open it is simply the buffer's present length.
        const int blockStart = client.GetNewestPlayerCmdBuffer().GetLength();
        // Both globals change only now, after the block was opened through the client object.
        SetClientScriptWriteMessage(c.writeMessage ? &writeMessage : nullptr);
        g_Client = c.haveClient ? &client : nullptr;
        const bool written = c.target != NOWHERE;
        // The expected answer is put into the chunk as the local w, and each of the six write
        // functions has to return exactly that boolean.
        ASSERT_EQ(Run("local w = " + std::string(written ? "true" : "false") +
                      "\n"
                      "assert(lCL_NetWriteByte(7) == w and lCL_NetWriteChar(8) == w)\n"
                      "assert(lCL_NetWriteShort(9) == w and lCL_NetWriteLong(10) == w)\n"
                      "assert(lCL_NetWriteFloat(0.25) == w and lCL_NetWriteString('s') == w)\n"),
                  "");
        // Put back before the checks, so that a row which ran without a client or with a write
        // message does not affect the next.
        g_Client = &client;
        SetClientScriptWriteMessage(nullptr);
        // The six values in order: 7, then 8, then 9 as two bytes, 10 as four, 0.25 as the float
        // 0x3E800000, which is 00 00 80 3E, and 's' with its 0. That makes 14 bytes, the same in
        // whichever destination they land.
        const std::vector<uint8_t> values = {7, 8, 9, 0, 10, 0, 0, 0, 0, 0, 0x80, 0x3E, 's', 0};
        const CStoreBuffer& block = client.GetNewestPlayerCmdBuffer();
        const std::vector<uint8_t> inBlock(block.GetData() + blockStart,
                                           block.GetData() + block.GetLength());
        // Each destination is compared in each row, the unused ones with an empty vector, so a
        // write that went to two places fails as well.
        EXPECT_EQ(Bytes(writeMessage), c.target == WRITE_MESSAGE ? values : std::vector<uint8_t>());
        EXPECT_EQ(inBlock, c.target == BLOCK ? values : std::vector<uint8_t>());
        EXPECT_EQ(Bytes(client.outMessage), c.target == OUTGOING ? values : std::vector<uint8_t>());
        // Needed because a rotation does not close a block: one left open would still be open in
        // the next row. Rows that opened none make the call too.
        client.EndPlayerBlock(CClient::BLOCK_PLAYER_CMD);
    }

    // A null text: a lone 0 into a message, nothing into a block.
    client.outMessage.Clear();
    ASSERT_EQ(Run("assert(lCL_NetWriteString(nil))"), "");
    EXPECT_EQ(Bytes(client.outMessage), std::vector<uint8_t>{0});
    ASSERT_TRUE(client.BeginPlayerBlock(CClient::BLOCK_PLAYER_INFO));
    // Taken behind the block's header, so the comparison after the call sees just what the null
    // text added.
    const int before = client.GetNewestPlayerCmdBuffer().GetLength();
    ASSERT_EQ(Run("assert(lCL_NetWriteString(nil) == false)"), "");
    EXPECT_EQ(client.GetNewestPlayerCmdBuffer().GetLength(), before);
    client.EndPlayerBlock(CClient::BLOCK_PLAYER_INFO);

    // A value that does not fit into the rest of the message is refused and leaves it.
    writeMessage.Clear();
    // Two bytes remain. The long and the float need four and 'ab' with its 0 needs three, so these
    // are refused; the short fits exactly, and then not even one byte does. That the short still
    // fits proves the refused values left no partial bytes behind.
    const std::vector<uint8_t> filler(NET_PACKET_SIZE - 2, 1);
    ASSERT_TRUE(writeMessage.WriteData(filler.data(), int(filler.size())));
    SetClientScriptWriteMessage(&writeMessage);
    ASSERT_EQ(Run("assert(lCL_NetWriteLong(1) == false and lCL_NetWriteFloat(1) == false)\n"
                  "assert(lCL_NetWriteString('ab') == false)\n"
                  "assert(lCL_NetWriteShort(-1) and lCL_NetWriteByte(1) == false)"),
              "");
    EXPECT_EQ(writeMessage.GetLength(), NET_PACKET_SIZE);
    // The high byte of the short -1, in the very last place of the message.
    EXPECT_EQ(writeMessage.GetData()[NET_PACKET_SIZE - 1], 0xFF);
}

TEST_F(ClientPackage, PlayerBlocksOpenOneAtATimeWithTheirHeaders)
{
    // These two values show up in the header of a move block, so they differ from zero to be
    // recognisable in the bytes.
    client.lastParsedFrame = 77;
    client.frameTime = 0.5f;
    client.RotatePlayerCmdBuffers();
    ASSERT_EQ(Run(R"(
        assert(lCL_NetBeginPlayerMove())
        -- Another block while the move block is open: refused, and its end changes nothing.
        assert(lCL_NetBeginPlayerCmd() == false and lCL_NetBeginPlayerInfo() == false)
        assert(lCL_NetBeginPlayerMove() == false)
        lCL_NetEndPlayerCmd()
        lCL_NetEndPlayerInfo()
        assert(lCL_NetBeginPlayerCmd() == false, 'still open')
        assert(lCL_NetWriteShort(5))
        lCL_NetEndPlayerMove()
        assert(lCL_NetBeginPlayerCmd())
        assert(lCL_NetWriteByte(1))
        lCL_NetEndPlayerCmd()
        assert(lCL_NetBeginPlayerInfo())
        assert(lCL_NetWriteString('n'))
        lCL_NetEndPlayerInfo()
        -- Closed: writes go to the outgoing message.
        assert(lCL_NetWriteByte(3))
        -- A block left open stays open for the next frame.
        assert(lCL_NetBeginPlayerCmd())
    )"),
              "");
    // A move block opens with 9, the parsed frame 77 as four bytes and the frame time 0.5 as the
    // float 00 00 00 3F; then comes its short 5. A command block opens with 10 alone and an info
    // block with 11 alone. Closing adds no byte, and neither do the refused calls. The final 10 is
    // the block left open.
    const std::vector<uint8_t> expected = {9, 77, 0,  0, 0,  0,   0, 0, 0x3F,
                                           5, 0,  10, 1, 11, 'n', 0, 10};
    EXPECT_EQ(Bytes(client.GetNewestPlayerCmdBuffer()), expected);
    EXPECT_EQ(Bytes(client.outMessage), std::vector<uint8_t>{3});

    // The rotation gives an empty newest buffer but keeps the open state. So the byte 4 comes
    // first in it with no header before it, and the 9 of the next move block follows directly.
    client.RotatePlayerCmdBuffers();
    EXPECT_TRUE(client.IsPlayerBlockOpen());
    ASSERT_EQ(Run("assert(lCL_NetBeginPlayerMove() == false) assert(lCL_NetWriteByte(4)) "
                  "lCL_NetEndPlayerCmd() assert(lCL_NetBeginPlayerMove())"),
              "");
    EXPECT_EQ(client.GetNewestPlayerCmdBuffer().GetData()[0], 4);
    EXPECT_EQ(client.GetNewestPlayerCmdBuffer().GetData()[1], 9);
}

TEST_F(ClientPackage, StateFunctionsWorkOnTheRecordTheClientHandsOver)
{
    // Run twice, before a record is set and after it is taken away, so both must give the same
    // failure values: false for uses and writes, -1 for number reads, and an untouched String for
    // a text read.
    const char* outside = R"(
        assert(lCL_StateUse(1) == false and lCL_StateWriteByte(1, 1) == false)
        assert(lCL_StateWriteChar(1, 1) == false and lCL_StateWriteShort(1, 1) == false)
        assert(lCL_StateWriteLong(1, 1) == false and lCL_StateWriteFloat(1, 1) == false)
        assert(lCL_StateWriteString(1, 'x') == false)
        for _, f in ipairs({lCL_StateReadByte, lCL_StateReadChar, lCL_StateReadShort,
                            lCL_StateReadLong, lCL_StateReadFloat}) do
            assert(f(1) == -1)
        end
        local s = String:new() s:Set('kept')
        assert(lCL_StateWriteString(1, s) == false)
        assert(lCL_StateReadString(1, s) == false and s:Get() == 'kept') s:delete()
    )";
    ASSERT_EQ(Run(outside), "");

    CObjectStates states;
    // From here until the pointer is cleared, the state functions work on this local record.
    SetClientScriptStateBuffer(&states);
    // Slots run from 1 to 255, so 0, 256 and -1 are refused. In slot 3, 258 keeps its low byte 2
    // and the first -1 char is later read as the byte 255. A text may come as a Lua string or as a
    // String object; nil is refused.
    ASSERT_EQ(Run(R"(
        for _, slot in ipairs({0, 256, -1}) do
            assert(lCL_StateWriteByte(slot, 1) == false, slot)
            assert(lCL_StateWriteChar(slot, 1) == false, slot)
            assert(lCL_StateWriteFloat(slot, 1) == false, slot)
            assert(lCL_StateWriteString(slot, 'x') == false, slot)
            assert(lCL_StateReadByte(slot) == -1 and lCL_StateReadFloat(slot) == -1, slot)
        end
        assert(lCL_StateUse(3) and lCL_StateUse(255))
        assert(lCL_StateWriteByte(3, 258) and lCL_StateWriteChar(3, -1))
        assert(lCL_StateWriteChar(3, -1) and lCL_StateWriteShort(3, -2))
        assert(lCL_StateWriteLong(3, 70000) and lCL_StateWriteFloat(3, 0.5))
        assert(lCL_StateWriteString(3, 'hi'))
        local s = String:new() s:Set('yo')
        assert(lCL_StateWriteString(255, s)) s:delete()
        assert(lCL_StateWriteString(255, nil) == false)
    )"),
              "");
    EXPECT_TRUE(states.IsUsed(3) && states.IsUsed(255) && !states.IsUsed(1));
    // The client reads the same record back around its call of an entity's state update.
    ASSERT_EQ(Run(R"(
        function GameClient_UpdateEntityState()
            local ok, err = pcall(function()
                assert(lCL_StateReadByte(3) == 2 and lCL_StateReadByte(3) == 255)
                assert(lCL_StateReadChar(3) == -1 and lCL_StateReadShort(3) == -2)
                assert(lCL_StateReadLong(3) == 70000 and lCL_StateReadFloat(3) == 0.5)
                local s = String:new()
                assert(lCL_StateReadString(3, s) and s:Get() == 'hi')
                assert(lCL_StateReadString(255, s) and s:Get() == 'yo')
                assert(lCL_StateReadString(3, nil) == false)
                s:delete()
                -- The slot is exhausted.
                assert(lCL_StateReadByte(3) == -1 and lCL_StateReadFloat(3) == -1)
            end)
            readError = ok and 'none' or err
        end
    )"),
              "");
    CScriptCall update("GameClient_UpdateEntityState", SCRIPTARG_NONE);
    EXPECT_TRUE(script.CallFunction(update));
    // The reads run under pcall, so a failed assert in them ends up as text in readError and is
    // printed here; CallFunction succeeding would not show it.
    EXPECT_EQ(Run("assert(readError == 'none', readError)"), "");
    // The pointer has to go before the local record does, and the second run of the same chunk
    // needs it cleared.
    SetClientScriptStateBuffer(nullptr);
    ASSERT_EQ(Run(outside), "");
}

TEST_F(ClientPackage, SwitchesAndMouseMovementReachTheClient)
{
    // Both numbers are exact in binary, so comparing them with == in the script holds after the
    // trip through float.
    client.mouseMoveX = 1.25f;
    client.mouseMoveY = -2.5f;
    ASSERT_EQ(Run("assert(lCL_GetMouseMoveX() == 1.25 and lCL_GetMouseMoveY() == -2.5) "
                  "assert(lCL_GetKeyBinding() == false) lCL_SetKeyBinding(true) "
                  "assert(lCL_GetKeyBinding() == true) "
                  "assert(lCL_GetCaptureMouseDeltaMove() == false) "
                  "lCL_CaptureMouseDeltaMove(true) "
                  "assert(lCL_GetCaptureMouseDeltaMove() == true) "
                  "lCL_SendPlayerCmds(true)"),
              "");
    EXPECT_TRUE(client.keyBinding);
    EXPECT_TRUE(client.captureMouseDeltaMove);
    EXPECT_TRUE(client.sendPlayerCmds);
    ASSERT_EQ(Run("lCL_SetKeyBinding(false) lCL_CaptureMouseDeltaMove(false) "
                  "lCL_SendPlayerCmds(false)"),
              "");
    EXPECT_FALSE(client.keyBinding || client.captureMouseDeltaMove || client.sendPlayerCmds);

    // An immediate frame through the engine's redraw handler, with or without a client.
    const int redraws = engine.redraws;
    ASSERT_EQ(Run("lCL_UpdateScreen()"), "");
    g_Client = nullptr;
    ASSERT_EQ(Run("lCL_UpdateScreen()"), "");
    // One redraw for each of the two calls, so the call without a client also reached the engine.
    EXPECT_EQ(engine.redraws, redraws + 2);
}

TEST_F(ClientPackage, WithoutAClientEveryFunctionAnswersItsFailureValue)
{
    // Values unlike the failure answers: a function that still read this object would give true or
    // 3 where false or 0 is expected.
    client.keyBinding = client.captureMouseDeltaMove = true;
    client.mouseMoveX = 3;
    client.outMessage.Clear();
    g_Client = nullptr;
    // Each row holds a function name, the expected answer and, for the writes, an argument.
    // select('#') counts the results, which a plain comparison can't do, since a function that
    // returns nothing looks like one that returns nil. The End and UnRegister functions must
    // return no value at all.
    ASSERT_EQ(Run(R"(
        local cases = {
            {'lCL_GetKeyBinding', false}, {'lCL_GetCaptureMouseDeltaMove', false},
            {'lCL_GetMouseMoveX', 0}, {'lCL_GetMouseMoveY', 0},
            {'lCL_GetScriptMsgInLen', -1}, {'lCL_GetScriptMsgOutLen', -1},
            {'lCL_NetBeginPlayerMove', false}, {'lCL_NetBeginPlayerCmd', false},
            {'lCL_NetBeginPlayerInfo', false},
            {'lCL_NetWriteByte', false, 1}, {'lCL_NetWriteChar', false, 1},
            {'lCL_NetWriteShort', false, 1}, {'lCL_NetWriteLong', false, 1},
            {'lCL_NetWriteFloat', false, 1}, {'lCL_NetWriteString', false, 'x'},
            {'lCL_NetReadByte', -1}, {'lCL_NetReadChar', -1}, {'lCL_NetReadShort', -1},
            {'lCL_NetReadLong', -1}, {'lCL_NetReadFloat', -1},
        }
        for _, c in ipairs(cases) do
            local n = select('#', _G[c[1]](c[3]))
            local got = _G[c[1]](c[3])
            assert(n == 1 and got == c[2], c[1] .. ' gave ' .. tostring(got))
        end
        for _, name in ipairs({'lCL_NetEndPlayerMove', 'lCL_NetEndPlayerCmd',
                               'lCL_NetEndPlayerInfo', 'lCL_UnRegisterWriteScriptMsgFunc'}) do
            assert(select('#', _G[name]()) == 0, name)
        end
        lCL_SetKeyBinding(false) lCL_CaptureMouseDeltaMove(false) lCL_SendPlayerCmds(true)
    )"),
              "");
    // The setters at the end of the chunk had no client to act on, so the flags keep what the test
    // gave them.
    EXPECT_TRUE(client.keyBinding && client.captureMouseDeltaMove);
    EXPECT_FALSE(client.sendPlayerCmds);
    EXPECT_EQ(client.outMessage.GetLength(), 0);
}

TEST_F(ClientPackage, PropertyListFunctionsFillRefreshAndWriteBack)
{
    CUIManager ui;
    g_UIManager = &ui;
    // The rect is handed to Lua's collector, while the list and the properties are deleted
    // explicitly at the end of the chunk. The three functions each go one way: fill creates the
    // items, update copies object values into items that exist, and the last copies the list's
    // edit back. Null arguments are accepted without an error.
    EXPECT_EQ(Run(R"(
        local area = rect:new(0, 0, 300, 210)
        tolua.takeownership(area)
        local list = CPropertyList:new()
        list:Create(nil, area, "props", 0)
        local p = CObjectProperties:new()
        p:AddI("A", "Count", 7, 0)
        p:AddB("B", "Shown", true, PROPERTY_NOSET)
        lCL_FillPropertyListWnd(list, p)
        assert(list:GetSubItem("A", "Count"):GetValueNumber() == 7)
        assert(list:GetSubItem("B", "Shown"):GetValueString() == "True")
        -- A refresh shows the object's new value and adds nothing.
        p:SetValI("A", "Count", 11)
        p:AddI("A", "New", 5, 0)
        lCL_UpdatePropertyListWnd(list, p)
        assert(list:GetSubItem("A", "Count"):GetValueNumber() == 11)
        assert(list:GetSubItem("A", "New") == nil)
        -- The list's edit goes back into the object.
        list:GetSubItem("A", "Count"):SetValueNumber(3)
        lCL_UpdateObjProperties(list, p)
        assert(p:GetValI("A", "Count") == 3)
        lCL_FillPropertyListWnd(nil, p) lCL_UpdateObjProperties(list, nil)
        list:delete() p:delete()
    )"),
              "");
    // The manager is a local of this test, so the global is cleared before it goes out of scope.
    g_UIManager = nullptr;
}

// Opened alone, the package still converts its objects: it registers every type it names.
TEST(ClientPackageTypes, TheSevenTypesAndTheirConstFormsExist)
{
    // A bare Lua state and not the fixture's, so no other package can have registered the types
    // first.
    LuaState lua;
    ASSERT_EQ(OpenClientPackage(lua.L), 1);
    for (const char* type : {"String", "color4", "CPropertyList", "CIpol", "quaternion",
                             "CObjectProperties", "vector3"})
        for (const std::string& name : {std::string(type), std::string("const ") + type})
        {
            // Pushes nil when no metatable of that name is registered, so the table check tells
            // the two cases apart. tolua keeps a type and its const form under separate names,
            // hence 14 lookups for seven types.
            luaL_getmetatable(lua.L, name.c_str());
            EXPECT_TRUE(lua_istable(lua.L, -1)) << name;
            lua_pop(lua.L, 1);
        }
}

TEST_F(ClientPackage, AudioPrioritiesAreGlobalNumbers)
{
    // They are ordinary globals, not protected constants: the script can assign 7 to one and reads
    // 7 back.
    EXPECT_EQ(Run("assert(AudioPlayPriority_Low == 0 and AudioPlayPriority_Normal == 1) "
                  "assert(AudioPlayPriority_High == 2 and AudioPlayPriority_Highest == 3) "
                  "AudioPlayPriority_High = 7 assert(AudioPlayPriority_High == 7)"),
              "");
}
} // namespace
