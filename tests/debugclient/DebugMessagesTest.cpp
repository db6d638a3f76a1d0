// The reader of the debugger's datagrams: several messages in one datagram, messages cut
// short, string ends, and where a datagram ends.
#include "DebuggerPeer.h"
#include "debugclient/DebugMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// What one message should be read as. -1 in action or number, and an empty text, stand for a field
// that the message does not have or that was cut off.
struct Expected
{
    int code;
    int action;
    std::string text;
    int number;
};

// A datagram, the messages read from it in order, and the reason why reading stopped.
struct ReadCase
{
    const char* what;
    Datagram datagram;
    std::vector<Expected> messages;
    MessageRead end;
};

// Puts the datagram into a receive buffer and reads until the result is something other than a
// message. That last result is left in *end, so a caller sees both the messages and why they
// ended.
std::vector<DebugMessage> ReadAll(const Datagram& datagram, MessageRead* end)
{
    CNetBuffer in;
    const std::vector<uint8_t>& bytes = datagram.Bytes();
    EXPECT_TRUE(in.Allocate(CNetBuffer::kDatagramSize));
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (!bytes.empty())
        std::memcpy(in.data.get(), bytes.data(), bytes.size());
    // The reader has to stop at this length and not at the allocated size; the cases that are cut
    // short depend on it.
    in.length = static_cast<int>(bytes.size());
    std::vector<DebugMessage> messages;
    DebugMessage m;
    while ((*end = ReadDebugMessage(in, &m)) == MessageRead::kMessage)
        messages.push_back(m);
    return messages;
}
} // namespace

TEST(DebugMessages, ReadsEachDatagramUpToItsEnd)
{
    // The cases keep two endings apart. Data that runs out gives kEndOfData, and missing numbers
    // read -1. A code outside the known ones gives kUnknownCode and drops the rest, since the
    // length of an unknown message cannot be told. A code of -1 that is really in the data
    // therefore must not pass for the end.
    const std::vector<ReadCase> cases = {
        {"two breakpoints in one datagram",
         Datagram().Int(4).Str("a.lua").Int(3).Int(4).Str("b.lua").Int(9),
         {{4, -1, "a.lua", 3}, {4, -1, "b.lua", 9}},
         MessageRead::kEndOfData},
        {"an unknown code ends the datagram: the breakpoint after it is not read",
         Datagram().Int(5).Str("a.lua").Int(3).Int(1234).Int(4).Str("a.lua").Int(4),
         {{5, -1, "a.lua", 3}},
         MessageRead::kUnknownCode},
        {"a code of -1 that is there is unknown too",
         Datagram().Int(6).Int(-1).Int(6),
         {{6, -1, "", -1}},
         MessageRead::kUnknownCode},
        {"the code after the last known one",
         Datagram().Int(15).Int(0),
         {},
         MessageRead::kUnknownCode},
        {"bytes too few for a code are the end, not a code",
         Datagram().Int(12).Byte(2).Byte(0),
         {{12, -1, "", -1}},
         MessageRead::kEndOfData},
        {"an empty datagram", Datagram(), {}, MessageRead::kEndOfData},
        {"a breakpoint answer cut short reads -1",
         Datagram().Int(8),
         {{8, -1, "", -1}},
         MessageRead::kEndOfData},
        {"locals without their level read level -1",
         Datagram().Int(7).Int(0),
         {{7, 0, "", -1}},
         MessageRead::kEndOfData},
        {"run to reads a file and a line; other actions nothing",
         Datagram().Int(7).Int(7).Str("c.lua").Int(11).Int(7).Int(5).Int(13).Int(2),
         {{7, 7, "c.lua", 11}, {7, 5, "", -1}, {13, -1, "", 2}},
         MessageRead::kEndOfData},
        {"a string ends at a byte 0xFF and the line follows it",
         Datagram().Int(4).Raw("main.lua\xFF").Int(11).Int(14).Int(0),
         {{4, -1, "main.lua", 11}, {14, -1, "", 0}},
         MessageRead::kEndOfData},
        {"a string the data ends in",
         Datagram().Int(11).Raw("x * 2"),
         {{11, -1, "x * 2", -1}},
         MessageRead::kEndOfData},
        {"a look-up and a watch with their levels",
         Datagram().Int(9).Str("x").Int(1).Int(10).Str("t.n").Int(0).Int(3).Str("C:\\Game"),
         {{9, -1, "x", 1}, {10, -1, "t.n", 0}, {3, -1, "C:\\Game", -1}},
         MessageRead::kEndOfData},
    };
    for (const ReadCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        MessageRead end;
        std::vector<DebugMessage> read = ReadAll(c.datagram, &end);
        EXPECT_EQ(end, c.end);
        // An ASSERT, because the loop below indexes both vectors by the size of one.
        ASSERT_EQ(read.size(), c.messages.size());
        for (size_t i = 0; i < read.size(); ++i)
        {
            EXPECT_EQ(read[i].code, c.messages[i].code) << i;
            EXPECT_EQ(read[i].action, c.messages[i].action) << i;
            EXPECT_EQ(read[i].text, c.messages[i].text) << i;
            EXPECT_EQ(read[i].number, c.messages[i].number) << i;
        }
    }
}
