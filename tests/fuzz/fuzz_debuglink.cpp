// links: tnh_debuglink
// Arbitrary bytes as one datagram from the debugger: the reader must stay within the
// bytes, end, and read every message it knows. The messages read are written back with
// the buffer's own writes and read again: the same messages must come back, and the
// copy must end at its end, not at an unknown code.
#include "debugclient/DebugMessages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::vector<DebugMessage> ReadAll(CNetBuffer& in, MessageRead* end)
{
    std::vector<DebugMessage> messages;
    DebugMessage m;
    while ((*end = ReadDebugMessage(in, &m)) == MessageRead::kMessage)
    {
        // A string field never holds its terminators, nor more than a string may.
        Check(m.text.size() <= static_cast<size_t>(CNetBuffer::kMaxStringChars));
        Check(m.text.find('\0') == std::string::npos);
        Check(m.text.find('\xFF') == std::string::npos);
        Check(m.code >= kInStop && m.code <= kInTableMember);
        messages.push_back(m);
    }
    return messages;
}

void Write(CNetBuffer& out, const DebugMessage& m)
{
    Check(out.WriteInt(m.code));
    switch (m.code)
    {
    case kInBaseDirectory:
    case kInEvaluate:
        Check(out.WriteString(m.text.c_str()));
        break;
    case kInAddBreakpoint:
    case kInRemoveBreakpoint:
    case kInLookUp:
    case kInWatch:
        Check(out.WriteString(m.text.c_str()));
        Check(out.WriteInt(m.number));
        break;
    case kInRunControl:
        Check(out.WriteInt(m.action));
        if (m.action == kActionLocals)
        {
            Check(out.WriteInt(m.number));
        }
        else if (m.action == kActionRunTo)
        {
            Check(out.WriteString(m.text.c_str()));
            Check(out.WriteInt(m.number));
        }
        break;
    case kInBreakpointAnswer:
    case kInSelectTable:
    case kInTableMember:
        Check(out.WriteInt(m.number));
        break;
    default:
        break;
    }
}

bool Same(const DebugMessage& a, const DebugMessage& b)
{
    return a.code == b.code && a.action == b.action && a.text == b.text && a.number == b.number;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The socket never hands over more than one datagram's worth.
    if (size > static_cast<size_t>(CNetBuffer::kDatagramSize))
        return 0;
    // A buffer of exactly the input's size, so a read past it is seen.
    CNetBuffer in;
    if (size > 0)
    {
        Check(in.Allocate(static_cast<int>(size)));
        std::memcpy(in.data.get(), data, size);
        in.length = static_cast<int>(size);
    }
    MessageRead end;
    std::vector<DebugMessage> messages = ReadAll(in, &end);

    // A message cut short reads back with its missing fields written out, so the copy
    // may be a few bytes longer than the input.
    CNetBuffer out;
    Check(out.Allocate(CNetBuffer::kDatagramSize + 16));
    for (const DebugMessage& m : messages)
        Write(out, m);
    MessageRead copyEnd;
    std::vector<DebugMessage> again = ReadAll(out, &copyEnd);
    Check(copyEnd == MessageRead::kEndOfData);
    Check(again.size() == messages.size());
    for (size_t i = 0; i < messages.size(); ++i)
        Check(Same(messages[i], again[i]));
    return 0;
}
