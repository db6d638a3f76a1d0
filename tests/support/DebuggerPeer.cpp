#include "DebuggerPeer.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Defined by the debug client library when the test program links it.
extern "C" __attribute__((weak)) void LumoDebugClientTest_SetPorts(int debuggerPort,
                                                                   int clientPort);

namespace
{
constexpr int kDefaultDebuggerPort = 7550;

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Reads the client's fields the way the client writes them.
class Reader
{
public:
    Reader(const uint8_t* data, size_t length) : data(data), length(length) {}
    bool AtEnd() const { return position >= length; }
    int Int()
    {
        if (position + 4 > length)
        {
            position = length;
            return -1;
        }
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<uint32_t>(data[position + i]) << (8 * i);
        position += 4;
        return static_cast<int>(bits);
    }
    int Byte() { return position < length ? data[position++] : -1; }
    std::string Str()
    {
        std::string text;
        while (position < length && data[position] != 0)
            text.push_back(static_cast<char>(data[position++]));
        ++position;
        return text;
    }

private:
    const uint8_t* data;
    size_t length;
    size_t position = 0;
};
} // namespace

Datagram& Datagram::Int(int32_t value)
{
    uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    return *this;
}

Datagram& Datagram::Byte(uint8_t value)
{
    bytes.push_back(value);
    return *this;
}

Datagram& Datagram::Str(const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return *this;
}

Datagram& Datagram::Raw(const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
}

int DebuggerPeer::DebuggerPort()
{
    const char* text = std::getenv("TNH_TEST_DEBUGGER_PORT");
    if (!text || !*text)
        return kDefaultDebuggerPort;
    char* end = nullptr;
    long port = std::strtol(text, &end, 10);
    // The client's port follows it, so the highest port cannot be the debugger's.
    if (*end != 0 || port < 1 || port > 65534)
        return kDefaultDebuggerPort;
    return static_cast<int>(port);
}

int DebuggerPeer::ClientPort()
{
    return DebuggerPort() + 1;
}

void DebuggerPeer::PointClientAtPorts()
{
    if (LumoDebugClientTest_SetPorts)
        LumoDebugClientTest_SetPorts(DebuggerPort(), ClientPort());
}

void DebuggerPeer::AnswerHello(int pendingCount, bool accept, const Datagram& preamble)
{
    std::lock_guard<std::mutex> guard(mutex);
    pendingAnswers = pendingCount;
    acceptHello = accept;
    answerPreamble = preamble;
}

bool DebuggerPeer::Open()
{
    PointClientAtPorts();
    handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return false;
    sockaddr_in address = Loopback(DebuggerPort());
    if (bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        ::close(handle);
        handle = -1;
        return false;
    }
    running = true;
    receiver = std::thread(&DebuggerPeer::ReceiveLoop, this);
    return true;
}

void DebuggerPeer::Close()
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        running = false;
    }
    if (receiver.joinable())
        receiver.join();
    if (handle >= 0)
        ::close(handle);
    handle = -1;
}

bool DebuggerPeer::Send(const Datagram& datagram)
{
    sockaddr_in to = Loopback(ClientPort());
    return sendto(handle, datagram.Bytes().data(), datagram.Bytes().size(), 0,
                  reinterpret_cast<sockaddr*>(&to),
                  sizeof(to)) == static_cast<ssize_t>(datagram.Bytes().size());
}

bool DebuggerPeer::SendFromPort(int port, const Datagram& datagram)
{
    int other = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (other < 0)
        return false;
    sockaddr_in from = Loopback(port);
    sockaddr_in to = Loopback(ClientPort());
    bool ok = bind(other, reinterpret_cast<sockaddr*>(&from), sizeof(from)) == 0 &&
              sendto(other, datagram.Bytes().data(), datagram.Bytes().size(), 0,
                     reinterpret_cast<sockaddr*>(&to),
                     sizeof(to)) == static_cast<ssize_t>(datagram.Bytes().size());
    ::close(other);
    return ok;
}

void DebuggerPeer::ReceiveLoop()
{
    std::vector<uint8_t> buffer(65536);
    for (;;)
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (!running)
                return;
        }
        pollfd wait{handle, POLLIN, 0};
        if (poll(&wait, 1, 10) <= 0)
            continue;
        ssize_t got = recv(handle, buffer.data(), buffer.size(), 0);
        if (got > 0)
            Parse(buffer.data(), static_cast<size_t>(got));
    }
}

void DebuggerPeer::Parse(const uint8_t* data, size_t length)
{
    Reader in(data, length);
    std::vector<PeerMessage> parsed;
    while (!in.AtEnd())
    {
        PeerMessage m;
        m.code = in.Int();
        switch (m.code)
        {
        case 0: // hello
        case 1: // goodbye
            break;
        case 2: // break location
        case 3: // breakpoint reached
            m.texts.push_back(in.Str());
            m.ints.push_back(in.Int());
            break;
        case 4:
            m.part = in.Int();
            if (m.part == 1)
            {
                m.texts.push_back(in.Str()); // file
                m.ints.push_back(in.Int());  // line
                m.texts.push_back(in.Str()); // function name
                m.texts.push_back(in.Str()); // name kind
                m.texts.push_back(in.Str()); // frame kind
            }
            else if (m.part == 3 || m.part == 6 || m.part == 9)
            {
                m.texts.push_back(in.Str()); // name
                m.texts.push_back(in.Str()); // value text
                m.typeCode = in.Byte();
                m.ints.push_back(in.Int()); // reference id
                m.ints.push_back(in.Int()); // parent id
            }
            else if (m.part == 8)
            {
                m.ints.push_back(in.Int());
            }
            break;
        case 5:
        case 8:
            m.texts.push_back(in.Str());
            break;
        case 6:
            m.texts.push_back(in.Str()); // name
            m.texts.push_back(in.Str()); // value text
            m.texts.push_back(in.Str()); // type name
            m.ints.push_back(in.Int());
            m.ints.push_back(in.Int());
            break;
        case 7:
            m.texts.push_back(in.Str());
            m.texts.push_back(in.Str());
            break;
        default:
            parsed.push_back(m);
            goto done;
        }
        parsed.push_back(m);
    }
done:
    for (const PeerMessage& m : parsed)
    {
        if (m.code != 0)
            continue;
        int pending;
        bool accept;
        Datagram answer;
        {
            std::lock_guard<std::mutex> guard(mutex);
            ++hellos;
            pending = pendingAnswers;
            accept = acceptHello;
            answer = answerPreamble;
        }
        for (int i = 0; i < pending; ++i)
        {
            Send(Datagram().Int(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        if (accept)
            Send(answer.Int(2));
    }
    std::lock_guard<std::mutex> guard(mutex);
    messages.insert(messages.end(), parsed.begin(), parsed.end());
    arrived.notify_all();
}

bool DebuggerPeer::Next(PeerMessage* message, int timeoutMs)
{
    std::unique_lock<std::mutex> guard(mutex);
    if (!arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                          [this] { return !messages.empty(); }))
        return false;
    *message = messages.front();
    messages.pop_front();
    return true;
}

bool DebuggerPeer::WaitFor(int code, int part, PeerMessage* message, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    PeerMessage m;
    for (;;)
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !Next(&m, static_cast<int>(left.count())))
            return false;
        if (m.code == code && (code != 4 || part < 0 || m.part == part))
        {
            if (message)
                *message = m;
            return true;
        }
    }
}

bool DebuggerPeer::Silent(int timeoutMs)
{
    PeerMessage m;
    return !Next(&m, timeoutMs);
}

int DebuggerPeer::HelloCount()
{
    std::lock_guard<std::mutex> guard(mutex);
    return hellos;
}
