// A test debugger: the far end of the debug client's UDP link. It owns 127.0.0.1 at the
// debugger's port (7550), sends to the client at the next port (7551), answers the
// client's hello by itself (with a number of "pending" answers before "accepted", or not
// at all), and queues every message the client sends, parsed by the client's message
// layouts.
//
// The environment variable TNH_TEST_DEBUGGER_PORT moves both ports (the client's is the
// one after it), so that test runs beside each other on one machine keep apart. Opening
// the peer points a debug client library in the same program at those ports.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One message from the client, its fields in order.
struct PeerMessage
{
    int code = -1;
    int part = -1; // of message 4
    std::vector<std::string> texts;
    std::vector<int> ints;
    int typeCode = -1; // of a node
};

// A datagram to the client, built field by field.
class Datagram
{
public:
    Datagram& Int(int32_t value);
    Datagram& Byte(uint8_t value);
    Datagram& Str(const std::string& text); // with its 0 byte
    Datagram& Raw(const std::string& bytes);
    const std::vector<uint8_t>& Bytes() const { return bytes; }

private:
    std::vector<uint8_t> bytes;
};

class DebuggerPeer
{
public:
    // The ports of this test run: 7550 and 7551 unless TNH_TEST_DEBUGGER_PORT moves them.
    static int DebuggerPort();
    static int ClientPort();
    // Points a debug client library linked into the test program at those ports; does
    // nothing in a program without it.
    static void PointClientAtPorts();

    DebuggerPeer() = default;
    ~DebuggerPeer() { Close(); }
    DebuggerPeer(const DebuggerPeer&) = delete;
    DebuggerPeer& operator=(const DebuggerPeer&) = delete;

    // How the hello is answered: pendingCount "pending" messages, then one datagram of
    // the preamble's messages followed by "accepted", unless accept is false. The client
    // has handled the preamble once its connect returns. Set before the client connects.
    void AnswerHello(int pendingCount, bool accept, const Datagram& preamble = Datagram());

    bool Open();
    void Close();
    bool Send(const Datagram& datagram);
    // Sends from another local port (0: any free one), as someone who is not the debugger.
    static bool SendFromPort(int port, const Datagram& datagram);

    // The next message, waiting up to timeoutMs.
    bool Next(PeerMessage* message, int timeoutMs);
    // Skips messages until one with that code (and part, for message 4) arrives.
    bool WaitFor(int code, int part, PeerMessage* message, int timeoutMs);
    // True when no message arrives within the time.
    bool Silent(int timeoutMs);
    int HelloCount();

private:
    void ReceiveLoop();
    void Parse(const uint8_t* data, size_t length);

    int handle = -1;
    std::thread receiver;
    bool running = false;
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<PeerMessage> messages;
    int pendingAnswers = 0;
    Datagram answerPreamble;
    bool acceptHello = true;
    int hellos = 0;
};
