/*
 * Turns what a client slot's channel sends into text lines that a test can compare. Sent makes the
 * channel send once at the rig's clock, hands the bytes behind the header to DecodeMessages, and
 * then plays the client by feeding an acknowledgement back into the same channel. The decoders
 * share one read pointer that every read moves forward, so the order of the reads must match the
 * order of the bytes. A slot's client sequence and toggle live on in the rig between calls.
 */
#include "ServerFrameRig.h"

#include "network/NetworkMessage.h"

#include <cstring>

namespace
{

// Copied with memcpy because a value can follow a single byte and so sit at an address not aligned
// for an int32_t.
int32_t Long(const uint8_t*& p)
{
    int32_t v = 0;
    std::memcpy(&v, p, 4);
    p += 4;
    return v;
}

int Short(const uint8_t*& p)
{
    int16_t v = 0;
    std::memcpy(&v, p, 2);
    p += 2;
    return v;
}

} // namespace

// A field number of 0 ends the state: the bytes 1, 7 0 0 0, 0 give "[1=7]", and a lone 0 gives
// "[]". Data that ends before the 0 is marked with "<cut>".
std::string DecodeStates(const uint8_t*& p, const uint8_t* end)
{
    std::string text = "[";
    while (p < end)
    {
        const int f = *p++;
        if (f == 0)
            return text + "]";
        if (text.size() > 1)
            text += " ";
        text += std::to_string(f) + "=" + std::to_string(Long(p));
    }
    return text + " <cut>";
}

std::vector<std::string> DecodeMessages(const uint8_t* data, int length)
{
    std::vector<std::string> lines;
    const uint8_t* p = data;
    const uint8_t* end = data + length;
    while (p < end)
    {
        const int op = *p++;
        std::string line = std::to_string(op);
        switch (op)
        {
        case 9:
            line += " " + std::to_string(Long(p));
            line += " " + std::string(reinterpret_cast<const char*>(p));
            p += std::strlen(reinterpret_cast<const char*>(p)) + 1;
            line += " " + DecodeStates(p, end);
            break;
        case 10:
        {
            const int count = Short(p);
            for (int i = 0; i < count; ++i)
                line += " " + std::to_string(Long(p));
            break;
        }
        case 11:
            line += " " + std::to_string(Long(p));
            line += " " + DecodeStates(p, end);
            break;
        case 12:
            // Two statements fix which value is read first; the operands of a single + may be
            // evaluated in either order.
            line += " " + std::to_string(Long(p));
            line += " " + std::to_string(Long(p));
            break;
        case 13:
        case 14:
            line += " " + DecodeStates(p, end);
            break;
        case 15:
            line += " " + std::to_string(Short(p));
            line += " " + DecodeStates(p, end);
            break;
        case 16:
            break;
        case 17:
        {
            const int n = Short(p);
            line += " " + std::string(reinterpret_cast<const char*>(p), size_t(n));
            p += n;
            break;
        }
        default:
            // The length of an unknown message can't be known, so the next one can't be found:
            // decoding stops and keeps the lines so far.
            lines.push_back("unknown " + line);
            return lines;
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> ServerRig::Sent(int i)
{
    CSVClient& slot = *server.GetClient(i);
    clock += 0.05f;
    if (!slot.channel.SendPacket(clock))
        return {"not sent"};
    NetworkMessage& packet = slot.channel.GetPacketMessage();
    if (packet.GetLength() < NET_HEADER_SIZE)
        return {};
    // Decoded into strings now, because the packet is cleared before the return.
    std::vector<std::string> lines =
        DecodeMessages(packet.GetData() + NET_HEADER_SIZE, packet.GetLength() - NET_HEADER_SIZE);
    uint32_t sequence = 0;
    std::memcpy(&sequence, packet.GetData(), 4);
    // The client's side of the acknowledgement: its toggle flips with every block.
    if (sequence & 0x80000000u)
        toggles[i] ^= 1;
    NetworkMessage ack;
    ack.Alloc(NET_PACKET_SIZE);
    // A slot's first use finds 0 in the map, so its first acknowledgement carries sequence 1.
    ack.WriteLong(static_cast<int>(++clientSequence[i]));
    // The low 31 bits echo the packet's sequence and the top bit carries the toggle. With the
    // toggle at 0, sequence 0x80000005 flips it to 1 and is answered with 0x80000005; a following
    // 0x80000006 flips it back and is answered with 0x00000006.
    ack.WriteLong(static_cast<int>((sequence & 0x7FFFFFFFu) | (toggles[i] ? 0x80000000u : 0u)));
    slot.channel.Process(ack, clock);
    packet.Clear();
    return lines;
}
