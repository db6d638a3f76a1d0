/*
 * Runs the worker loop through which traffic passes both ways between the debugger and g_client.
 * Incoming datagrams go from Poll through HandleDatagram and Dispatch to g_client's handlers,
 * which answer through the Send methods here. Outgoing data from the script thread arrives in
 * transfer: a command writes it into sendBuffer, and a later kCmdFlush sends it and sets
 * g_sentEvent. Both paths write to the one sendBuffer, which has no lock of its own, so the
 * writing methods belong on the worker. kCmdStart must come first, since it allocates the buffers.
 */
#include "debugclient/DebugThread.h"

#include "debugclient/DebugClient.h"

#include <cstring>
#include <string>

namespace
{
constexpr int kIdleWaitMs = 1;

CSocketAddress MakeAddress(int port)
{
    // The debugger always runs on this machine: both ends are the loopback address.
    CSocketAddress address;
    address.SetHostName("localhost");
    address.SetPort(std::to_string(port).c_str());
    return address;
}
} // namespace

// A size of 0 leaves the destination untouched, as there is no room even for the terminator. Null
// text counts as empty: Lua leaves ar.name null for a function it finds no name for, and SendStack
// passes that straight in.
void CopyText(char* destination, size_t size, const char* text)
{
    if (size == 0)
        return;
    if (!text)
        text = "";
    size_t length = std::strlen(text);
    // One byte is kept for the terminator: with size 5, "abcdef" has length 6, is cut to 4 and is
    // stored as "abcd" plus the zero.
    if (length >= size)
        length = size - 1;
    std::memcpy(destination, text, length);
    destination[length] = 0;
}

CDebugThread::CDebugThread(CLibraryLock& lock) : CWorkerThread(lock)
{
    useQueueEvent = 1;
}

CDebugThread::~CDebugThread()
{
    // The worker has to end here and not in the base destructor: by then the link and buffers that
    // Run uses would be destroyed, and a virtual call would no longer reach this class's OnKilled.
    Kill();
}

void CDebugThread::OnKilled()
{
    link.Close();
    receiveBuffer.Free();
    sendBuffer.Free();
}

int CDebugThread::Run()
{
    for (;;)
    {
        int command = WaitCommand(kIdleWaitMs);
        switch (command)
        {
        case kCmdPoll:
            Poll();
            break;
        case kCmdStart:
            // Sockets need no start-up here; fresh buffers and counts for every run.
            receiveBuffer.Allocate(CNetBuffer::kDatagramSize);
            sendBuffer.Allocate(CNetBuffer::kDatagramSize);
            link.droppedForeign = 0;
            link.droppedOversize = 0;
            unknownCodes = 0;
            // Posted last, so that the buffers and counts are ready before the running state is
            // taken.
            PostFromThread(kCmdRunning);
            break;
        case kCmdRunning:
            break; // the state was set as the command was taken
        case kCmdExit:
            link.Close();
            return 0;
        case kCmdConnect:
            Connect();
            break;
        case kCmdDisconnect:
            Disconnect();
            break;
        case kCmdFlush:
            Flush(true);
            break;
        case kCmdBreakLocation:
            sendBuffer.WriteInt(kMsgBreakLocation);
            sendBuffer.WriteString(transfer.currentFile);
            sendBuffer.WriteInt(transfer.currentLine);
            break;
        case kCmdStackBegin:
            sendBuffer.WriteInt(kMsgListItem);
            sendBuffer.WriteInt(kPartStackBegin);
            break;
        case kCmdStackFrame:
            // This only fills the buffer. SendStack posts kCmdFlush behind it and waits for
            // g_sentEvent before it writes the next frame into transfer, so the fields must not be
            // read after that flush.
            sendBuffer.WriteInt(kMsgListItem);
            sendBuffer.WriteInt(kPartStackFrame);
            sendBuffer.WriteString(transfer.currentFile);
            sendBuffer.WriteInt(transfer.currentLine);
            sendBuffer.WriteString(transfer.functionName);
            sendBuffer.WriteString(transfer.nameKind);
            sendBuffer.WriteString(transfer.frameKind);
            break;
        case kCmdBreakpointReached:
            sendBuffer.WriteInt(kMsgBreakpointReached);
            sendBuffer.WriteString(transfer.currentFile);
            sendBuffer.WriteInt(transfer.currentLine);
            break;
        case kCmdGlobalsList:
            SendGlobalsList();
            break;
        case kCmdMemberCount:
            // The client takes inspectMutex, counts the selected table's members and calls back
            // into SendMemberCount below, so the mutex must not be held on this thread here.
            g_client.SendMemberCount();
            break;
        case kCmdOutput:
            sendBuffer.WriteInt(kMsgOutput);
            sendBuffer.WriteString(transfer.outputText);
            break;
        default:
            break;
        }
    }
}

void CDebugThread::Connect()
{
    // Poll reads until nothing is waiting; on a blocking socket that last read would stall the
    // worker and every command queued behind it.
    link.SetBlocking(false);
    bool wasOpen = link.IsOpen();
    if (!link.Open(MakeAddress(debuggerPort), MakeAddress(clientPort)))
    {
        g_client.connectionState = kConnectFailed;
        return;
    }
    // Output made while no debugger was linked is dropped here: left in the buffer it
    // would go out ahead of the hello, and enough of it leaves no room for the hello.
    if (!wasOpen)
        sendBuffer.Clear();
    // Success leaves connectionState alone: it changes only when the debugger answers with
    // kInPending or kInAccepted.
    sendBuffer.WriteInt(kMsgHello);
    Flush(true);
}

void CDebugThread::SetPorts(int debugger, int client)
{
    debuggerPort = debugger;
    clientPort = client;
}

void CDebugThread::Disconnect()
{
    if (!link.IsOpen())
        return;
    // The goodbye has to go before the close, because Flush sends nothing over a closed link.
    sendBuffer.WriteInt(kMsgGoodbye);
    Flush(true);
    link.Close();
}

void CDebugThread::Flush(bool signalSent)
{
    // The buffer is cleared only after a successful send; otherwise its messages stay and go out
    // ahead of whatever is written next.
    if (link.IsOpen() && sendBuffer.length > 0 && link.Send(sendBuffer))
        sendBuffer.Clear();
    // Set even if nothing was sent, so that a script thread waiting for it goes on without a
    // debugger. The worker's own replies pass false, since they could otherwise end such a wait
    // before the script thread's data had been handled.
    if (signalSent)
        g_sentEvent.Set();
}

void CDebugThread::Poll()
{
    if (!link.IsOpen())
        return;
    while (link.Receive(receiveBuffer) == CUdpSocket::kReceived)
        HandleDatagram();
}

// One datagram holds messages one after the other; the first code not known (or the end
// of the data) ends it.
void CDebugThread::HandleDatagram()
{
    receiveBuffer.readPosition = 0;
    // One object serves the whole datagram: ReadDebugMessage resets it on each call, so no field
    // carries over from the message before.
    DebugMessage m;
    MessageRead read;
    while ((read = ReadDebugMessage(receiveBuffer, &m)) == MessageRead::kMessage)
        Dispatch(m);
    // With the codes 1, 99, 2, the first message is dispatched, 99 adds one to the count, and 2 is
    // never read.
    if (read == MessageRead::kUnknownCode)
        ++unknownCodes;
}

void CDebugThread::Dispatch(const DebugMessage& m)
{
    switch (m.code)
    {
    case kInStop:
        g_client.OnStopRequest();
        break;
    case kInPending:
        g_client.connectionState = kConnectPending;
        break;
    case kInAccepted:
        g_client.connectionState = kConnectAccepted;
        break;
    case kInBaseDirectory:
        g_client.SetBaseDirectory(m.text.c_str());
        break;
    case kInAddBreakpoint:
        g_client.AddBreakpoint(m.text.c_str(), m.number);
        break;
    case kInRemoveBreakpoint:
        g_client.RemoveBreakpoint(m.text.c_str(), m.number);
        break;
    case kInClearBreakpoints:
        g_client.ClearBreakpoints();
        break;
    case kInRunControl:
        g_client.RunControl(m.action, m.action == kActionLocals ? m.number : -1, m.text.c_str(),
                            m.action == kActionRunTo ? m.number : -1);
        break;
    case kInBreakpointAnswer:
        g_client.BreakpointAnswer(m.number);
        break;
    case kInLookUp:
        g_client.LookUp(m.text.c_str(), m.number);
        break;
    case kInWatch:
        g_client.Watch(m.text.c_str(), m.number);
        break;
    case kInEvaluate:
        g_client.Evaluate(m.text.c_str());
        break;
    case kInGlobals:
        g_client.Globals();
        break;
    case kInSelectTable:
        g_client.SelectTable(m.number);
        break;
    case kInTableMember:
        g_client.TableMember(m.number);
        break;
    default:
        break;
    }
}

void CDebugThread::SendNode(int part, const CLuaValueNode& node, int parentId)
{
    sendBuffer.WriteInt(kMsgListItem);
    sendBuffer.WriteInt(part);
    sendBuffer.WriteString(node.name.c_str());
    sendBuffer.WriteString(node.valueText.c_str());
    sendBuffer.WriteByte(static_cast<uint8_t>(node.type));
    sendBuffer.WriteInt(node.reference);
    sendBuffer.WriteInt(parentId);
    Flush(false);
}

void CDebugThread::SendListMark(int part)
{
    sendBuffer.WriteInt(kMsgListItem);
    sendBuffer.WriteInt(part);
    Flush(false);
}

void CDebugThread::SendMemberCount(int count)
{
    sendBuffer.WriteInt(kMsgListItem);
    sendBuffer.WriteInt(kPartMemberCount);
    sendBuffer.WriteInt(count);
    Flush(false);
}

void CDebugThread::SendLookupResult(const char* text)
{
    sendBuffer.WriteInt(kMsgLookupResult);
    sendBuffer.WriteString(text);
    Flush(false);
}

// Unlike SendNode, this sends the type as its name and not as a byte, and there is no list part
// after the code.
void CDebugThread::SendWatchNode(const CLuaValueNode& node)
{
    sendBuffer.WriteInt(kMsgWatchNode);
    sendBuffer.WriteString(node.name.c_str());
    sendBuffer.WriteString(node.valueText.c_str());
    sendBuffer.WriteString(node.typeName.c_str());
    sendBuffer.WriteInt(node.reference);
    sendBuffer.WriteInt(CLuaEnv::kNoReference);
    Flush(false);
}

void CDebugThread::SendEvaluation(const char* valueText, const char* typeText)
{
    sendBuffer.WriteInt(kMsgEvaluation);
    sendBuffer.WriteString(valueText);
    sendBuffer.WriteString(typeText);
    Flush(false);
}

// Reached when an expression evaluated on the worker prints, so this output leaves before the
// result of that evaluation.
void CDebugThread::SendOutputNow(const char* text)
{
    sendBuffer.WriteInt(kMsgOutput);
    sendBuffer.WriteString(text);
    Flush(false);
}

// Called from the kCmdGlobalsList command and directly by the client's Globals, which holds
// inspectMutex so that the nodes stay alive during the walk. With no nodes, the begin and end
// marks still go out.
void CDebugThread::SendGlobalsList()
{
    SendListMark(kPartGlobalsBegin);
    for (const CLuaValueNode* node : g_globalNodes)
    {
        sendBuffer.WriteInt(kMsgListItem);
        sendBuffer.WriteInt(kPartGlobal);
        sendBuffer.WriteString(node->name.c_str());
        sendBuffer.WriteString("");
        sendBuffer.WriteByte(static_cast<uint8_t>(node->type));
        sendBuffer.WriteInt(node->reference);
        sendBuffer.WriteInt(CLuaEnv::kNoReference);
        Flush(false);
    }
    SendListMark(kPartGlobalsEnd);
}
