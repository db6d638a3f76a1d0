// CDebugThread: the debug client's worker. It owns the UDP link to the debugger and
// the two datagram buffers, runs the commands the script thread posts, and polls the
// link every millisecond when idle, handing each message from the debugger to the
// client (DebugClient.h). It touches the Lua state only through the client's
// inspection handlers, which run only while the script thread is held at a break.
#pragma once

#include "debugclient/DebugMessages.h"
#include "debugclient/NetBuffer.h"
#include "debugclient/UdpSocket.h"
#include "debugclient/WorkerThread.h"

#include <atomic>

class CLuaValueNode;

// Debugger port and the client's own, both on the local machine.
constexpr int kDebuggerPort = 7550;
constexpr int kClientPort = 7551;

// Message codes, client to debugger.
enum ClientMessage
{
    kMsgHello = 0,
    kMsgGoodbye = 1,
    kMsgBreakLocation = 2,
    kMsgBreakpointReached = 3,
    kMsgListItem = 4,
    kMsgLookupResult = 5,
    kMsgWatchNode = 6,
    kMsgEvaluation = 7,
    kMsgOutput = 8,
};

// Parts of message 4.
enum ListPart
{
    kPartStackBegin = 0,
    kPartStackFrame = 1,
    kPartLocalsBegin = 2,
    kPartLocal = 3,
    kPartLocalsEnd = 4,
    kPartGlobalsBegin = 5,
    kPartGlobal = 6,
    kPartGlobalsEnd = 7,
    kPartMemberCount = 8,
    kPartMember = 9,
};

class CDebugThread : public CWorkerThread
{
public:
    enum Command
    {
        kCmdConnect = 10,
        kCmdDisconnect = 11,
        kCmdFlush = 12,
        kCmdBreakLocation = 13,
        kCmdStackBegin = 14,
        kCmdStackFrame = 15,
        kCmdBreakpointReached = 20,
        kCmdGlobalsList = 21,
        kCmdMemberCount = 22,
        kCmdOutput = 24,
    };

    // Filled by the script thread before it posts the command that sends them.
    struct Transfer
    {
        char currentFile[256];
        int currentLine;
        char functionName[256];
        char nameKind[256];
        char frameKind[32];
        char outputText[8192];
    };

    explicit CDebugThread(CLibraryLock& lock);
    ~CDebugThread() override;

    bool IsLinkOpen() const { return link.IsOpen(); }

    // Worker side: one message into the send buffer, then out as a datagram of its own.
    void SendNode(int part, const CLuaValueNode& node, int parentId);
    void SendListMark(int part); // a part without fields: begin or end of a list
    void SendMemberCount(int count);
    void SendLookupResult(const char* text);
    void SendWatchNode(const CLuaValueNode& node);
    void SendEvaluation(const char* valueText, const char* typeText);
    void SendOutputNow(const char* text);
    void SendGlobalsList();

    // The ports of the next connect; only tests move them.
    void SetPorts(int debugger, int client);
    // Datagrams dropped since the worker started: from someone who is not the debugger,
    // longer than a datagram may be, and cut off at a code the client does not know.
    int DroppedForeign() const { return link.droppedForeign; }
    int DroppedOversize() const { return link.droppedOversize; }
    int UnknownCodes() const { return unknownCodes; }

    Transfer transfer = {};

protected:
    int Run() override;
    void OnKilled() override;

private:
    void Connect();
    void Disconnect();
    void Flush(bool signalSent);
    void Poll();
    void HandleDatagram();
    void Dispatch(const DebugMessage& message);

    CUdpSocket link;
    CNetBuffer receiveBuffer;
    CNetBuffer sendBuffer;
    std::atomic<int> unknownCodes{0};
    std::atomic<int> debuggerPort{kDebuggerPort};
    std::atomic<int> clientPort{kClientPort};
};

// Copies text into a fixed buffer, cut to fit and always terminated.
void CopyText(char* destination, size_t size, const char* text);
