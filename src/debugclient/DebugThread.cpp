#include "debugclient/DebugThread.h"

#include "debugclient/DebugClient.h"

#include <cstring>

namespace
{
constexpr int kIdleWaitMs = 1;

CSocketAddress MakeAddress(const char* port)
{
    // The debugger always runs on this machine: both ends are the loopback address.
    CSocketAddress address;
    address.SetHostName("localhost");
    address.SetPort(port);
    return address;
}
} // namespace

void CopyText(char* destination, size_t size, const char* text)
{
    if (size == 0)
        return;
    if (!text)
        text = "";
    size_t length = std::strlen(text);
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
            // Sockets need no start-up here; fresh buffers for every run.
            receiveBuffer.Allocate(CNetBuffer::kDatagramSize);
            sendBuffer.Allocate(CNetBuffer::kDatagramSize);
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
            SendMemberCount(static_cast<int>(g_inspector.GetTableMembers()
                                                 ? g_inspector.GetTableMembers()->children.size()
                                                 : 0));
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
    link.SetBlocking(false);
    if (!link.Open(MakeAddress(kDebuggerPort), MakeAddress(kClientPort)))
    {
        g_client.connectionState = kConnectFailed;
        return;
    }
    sendBuffer.WriteInt(kMsgHello);
    Flush(true);
}

void CDebugThread::Disconnect()
{
    if (!link.IsOpen())
        return;
    sendBuffer.WriteInt(kMsgGoodbye);
    Flush(true);
    link.Close();
}

void CDebugThread::Flush(bool signalSent)
{
    if (link.IsOpen() && sendBuffer.length > 0 && link.Send(sendBuffer))
        sendBuffer.Clear();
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

// One datagram holds messages one after the other; the first code not known (or the -1
// that reading past the end gives) ends it.
void CDebugThread::HandleDatagram()
{
    CNetBuffer& in = receiveBuffer;
    in.readPosition = 0;
    for (;;)
    {
        int code = in.ReadInt();
        switch (code)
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
            g_client.SetBaseDirectory(in.ReadString());
            break;
        case kInAddBreakpoint:
        case kInRemoveBreakpoint:
        {
            std::string file = in.ReadString();
            int line = in.ReadInt();
            if (code == kInAddBreakpoint)
                g_client.AddBreakpoint(file.c_str(), line);
            else
                g_client.RemoveBreakpoint(file.c_str(), line);
            break;
        }
        case kInClearBreakpoints:
            g_client.ClearBreakpoints();
            break;
        case kInRunControl:
        {
            int action = in.ReadInt();
            int level = -1;
            std::string file;
            int line = -1;
            if (action == kActionLocals)
            {
                level = in.ReadInt();
            }
            else if (action == kActionRunTo)
            {
                file = in.ReadString();
                line = in.ReadInt();
            }
            g_client.RunControl(action, level, file.c_str(), line);
            break;
        }
        case kInBreakpointAnswer:
            g_client.BreakpointAnswer(in.ReadInt());
            break;
        case kInLookUp:
        case kInWatch:
        {
            std::string text = in.ReadString();
            int level = in.ReadInt();
            if (code == kInLookUp)
                g_client.LookUp(text.c_str(), level);
            else
                g_client.Watch(text.c_str(), level);
            break;
        }
        case kInEvaluate:
        {
            std::string text = in.ReadString();
            g_client.Evaluate(text.c_str());
            break;
        }
        case kInGlobals:
            g_client.Globals();
            break;
        case kInSelectTable:
            g_client.SelectTable(in.ReadInt());
            break;
        case kInTableMember:
            g_client.TableMember(in.ReadInt());
            break;
        default:
            // The end of the data reads as -1 too; only a real unknown code is counted.
            if (in.readPosition <= in.length)
                ++unknownCodes;
            return;
        }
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

void CDebugThread::SendOutputNow(const char* text)
{
    sendBuffer.WriteInt(kMsgOutput);
    sendBuffer.WriteString(text);
    Flush(false);
}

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
