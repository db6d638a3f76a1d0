// The hook on the host's state: run modes, breakpoints, stepping and the break itself.
//
// The hook runs on the script thread for every call, return and line event. A line of a
// script file (chunk name "@file") may break: at a breakpoint the debugger is asked
// first (message 3, answer 8); otherwise the run mode decides. A break sends the stack
// and the location and holds the script thread until the debugger resumes it. While
// held, the worker may inspect the state. The script thread is never held when the
// worker does not run or the link is closed: no message could end the wait then.
#include "debugclient/DebugClient.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

char ToLower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string Lowered(const char* text)
{
    std::string result = text ? text : "";
    for (char& c : result)
        c = ToLower(c);
    return result;
}

// Same file name: letter case and the kind of separator do not matter.
bool SamePath(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (IsSeparator(a[i]) && IsSeparator(b[i]))
            continue;
        if (ToLower(a[i]) != ToLower(b[i]))
            return false;
    }
    return true;
}
} // namespace

// An absolute name (drive letter or leading separator) stays as it is; a relative one
// goes below the directory with one separator between; "." and ".." are resolved. The
// separator kept is the one the names already use (backslash when there is none).
std::string JoinPath(const std::string& directory, const std::string& name)
{
    bool hasDrive =
        name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
    bool absolute = hasDrive || (!name.empty() && IsSeparator(name[0]));
    std::string combined = name;
    if (!absolute && !directory.empty())
    {
        combined = directory;
        if (!IsSeparator(combined.back()))
            combined += '\\';
        combined += name;
    }
    char separator = '\\';
    if (combined.find('\\') == std::string::npos && combined.find('/') != std::string::npos)
        separator = '/';

    std::string prefix;
    size_t position = 0;
    if (combined.size() >= 2 && std::isalpha(static_cast<unsigned char>(combined[0])) &&
        combined[1] == ':')
    {
        prefix = combined.substr(0, 2);
        position = 2;
    }
    if (position < combined.size() && IsSeparator(combined[position]))
        prefix += separator;
    std::vector<std::string> segments;
    while (position < combined.size())
    {
        size_t end = position;
        while (end < combined.size() && !IsSeparator(combined[end]))
            ++end;
        std::string segment = combined.substr(position, end - position);
        if (segment == "..")
        {
            if (!segments.empty() && segments.back() != "..")
                segments.pop_back();
            else if (prefix.empty())
                segments.push_back(segment);
        }
        else if (!segment.empty() && segment != ".")
        {
            segments.push_back(segment);
        }
        position = end + 1;
    }
    std::string result = prefix;
    for (size_t i = 0; i < segments.size(); ++i)
    {
        if (i > 0)
            result += separator;
        result += segments[i];
    }
    return result;
}

std::string CDebugClient::JoinWithBase(const char* file)
{
    std::string directory;
    {
        CLibraryLockGuard guard(g_lock);
        directory = baseDirectory;
    }
    return JoinPath(directory, file ? file : "");
}

void CDebugClient::OnHook(lua_State* state, lua_Debug* ar)
{
    lua_getinfo(state, "lnuS", ar);
    currentActivation = ar;
    switch (ar->event)
    {
    case LUA_HOOKCALL:
        CallReturn(state, true);
        break;
    case LUA_HOOKRET:
    case LUA_HOOKTAILRET:
        CallReturn(state, false);
        break;
    case LUA_HOOKLINE:
        if (ar->source && ar->source[0] == '@')
            LineEvent(state, ar->source + 1, ar->currentline);
        break;
    default:
        break;
    }
}

void CDebugClient::EnterStopped()
{
    stopped = 1;
    if (hostCallbacks.OnStop)
        hostCallbacks.OnStop();
}

void CDebugClient::CallReturn(lua_State* state, bool isCall)
{
    if (stopped)
        return;
    if (runMode == kModeStop)
    {
        EnterStopped();
        return;
    }
    callDepth += isCall ? 1 : -1;
    if (hostCallbacks.OnHookEvent)
        hostCallbacks.OnHookEvent(state, currentActivation);
}

bool CDebugClient::CanHold()
{
    return g_debugThread.IsRunning() && g_debugThread.IsLinkOpen();
}

void CDebugClient::LineEvent(lua_State* state, const char* file, int line)
{
    if (stopped)
        return;
    if (runMode == kModeStop)
    {
        EnterStopped();
        return;
    }
    std::string joined = JoinWithBase(file);
    if (HasBreakpoint(joined, line))
    {
        if (CanHold())
        {
            CopyText(g_debugThread.transfer.currentFile, sizeof(g_debugThread.transfer.currentFile),
                     joined.c_str());
            g_debugThread.transfer.currentLine = line;
            g_resumeEvent.Reset();
            PostMessage(CDebugThread::kCmdBreakpointReached);
            PostMessage(CDebugThread::kCmdFlush);
            if (WaitForResume(false) && breakpointAnswer != 0)
                Break(state, joined, line, false);
        }
    }
    else
    {
        bool breakHere = false;
        switch (runMode.load())
        {
        case kModeBreakNextLine:
        case kModeStepInto:
            breakHere = true;
            break;
        case kModeStepOver:
            breakHere = callDepth <= 0;
            break;
        case kModeStepOut:
            breakHere = callDepth < 0;
            break;
        case kModeRunTo:
        {
            CLibraryLockGuard guard(g_lock);
            breakHere = line == runToLine && SamePath(runToFile, joined);
            break;
        }
        default:
            break;
        }
        if (breakHere)
            Break(state, joined, line, true);
    }
    if (hostCallbacks.OnHookEvent)
        hostCallbacks.OnHookEvent(state, currentActivation);
}

void CDebugClient::Break(lua_State* state, const std::string& joined, int line, bool clearMode)
{
    if (clearMode)
        runMode = kModeRun;
    // With no worker or no link nothing could resume the script: do not hold it.
    if (!CanHold())
        return;
    if (hostCallbacks.OnBreakEnter)
        hostCallbacks.OnBreakEnter();
    // The references live in the registry of the host's state, also for a coroutine.
    RunProtected(L, [](lua_State*) { g_inspector.ReleaseKeptRefs(); });
    SendStack(state);

    CDebugThread::Transfer& transfer = g_debugThread.transfer;
    CopyText(transfer.currentFile, sizeof(transfer.currentFile), joined.c_str());
    transfer.currentLine = line;
    {
        std::lock_guard<std::mutex> guard(inspectMutex);
        breakState = state;
        held = true;
    }
    g_resumeEvent.Reset();
    PostMessage(CDebugThread::kCmdBreakLocation);
    PostMessage(CDebugThread::kCmdFlush);
    WaitForResume(true);

    if (hostCallbacks.OnBreakLeave)
        hostCallbacks.OnBreakLeave();
    if (runMode == kModeStop)
        EnterStopped();
}

bool CDebugClient::WaitForResume(bool hold)
{
    bool resumed = false;
    for (;;)
    {
        if (g_resumeEvent.Wait(kWaitSliceMs))
        {
            resumed = true;
            break;
        }
        if (!CanHold())
            break;
    }
    if (hold)
    {
        // Waits for an inspection in progress to finish before the script runs on.
        std::lock_guard<std::mutex> guard(inspectMutex);
        held = false;
        breakState = nullptr;
    }
    return resumed;
}

void CDebugClient::WaitForSent()
{
    while (!g_sentEvent.Wait(kWaitSliceMs))
    {
        if (!g_debugThread.IsRunning())
            return;
    }
}

void CDebugClient::PostMessage(int command)
{
    try
    {
        g_debugThread.Post(command);
    }
    catch (const std::exception&)
    {
    }
}

void CDebugClient::Resume()
{
    {
        std::lock_guard<std::mutex> guard(inspectMutex);
        held = false;
    }
    g_resumeEvent.Set();
}

void CDebugClient::OnStopRequest()
{
    runMode = kModeStop;
    Resume();
}

void CDebugClient::SetBaseDirectory(const char* directory)
{
    char cut[kPathSize];
    CopyText(cut, sizeof(cut), directory);
    CLibraryLockGuard guard(g_lock);
    baseDirectory = cut;
}

void CDebugClient::AddBreakpoint(const char* file, int line)
{
    std::string name = JoinWithBase(Lowered(file).c_str());
    CLibraryLockGuard guard(g_lock);
    for (CBreakpointFile* entry : breakpointFiles)
    {
        if (SamePath(entry->name, name))
        {
            entry->lines.push_back(line);
            return;
        }
    }
    CBreakpointFile* entry = new CBreakpointFile;
    entry->name = name;
    entry->lines.push_back(line);
    breakpointFiles.push_back(entry);
}

void CDebugClient::RemoveBreakpoint(const char* file, int line)
{
    // Joined as on addition, so that a breakpoint added under a relative name can go.
    std::string name = JoinWithBase(Lowered(file).c_str());
    CLibraryLockGuard guard(g_lock);
    for (CBreakpointFile* entry : breakpointFiles)
    {
        if (!SamePath(entry->name, name))
            continue;
        auto found = std::find(entry->lines.begin(), entry->lines.end(), line);
        if (found != entry->lines.end())
        {
            *found = entry->lines.back();
            entry->lines.pop_back();
        }
        return;
    }
}

void CDebugClient::ClearBreakpoints()
{
    CLibraryLockGuard guard(g_lock);
    for (CBreakpointFile* entry : breakpointFiles)
        entry->lines.clear();
}

bool CDebugClient::HasBreakpoint(const std::string& joined, int line)
{
    CLibraryLockGuard guard(g_lock);
    for (CBreakpointFile* entry : breakpointFiles)
    {
        if (SamePath(entry->name, joined))
            return std::find(entry->lines.begin(), entry->lines.end(), line) != entry->lines.end();
    }
    return false;
}

void CDebugClient::RunControl(int action, int level, const char* file, int line)
{
    switch (action)
    {
    case kActionLocals:
        Locals(level);
        break;
    case kActionContinue:
        Resume();
        break;
    case kActionStop:
        runMode = kModeStop;
        Resume();
        break;
    case kActionBreak:
        runMode = kModeBreakNextLine;
        break;
    case kActionStepInto:
        runMode = kModeStepInto;
        Resume();
        break;
    case kActionStepOver:
    case kActionStepOut:
        callDepth = 0;
        runMode = action == kActionStepOver ? kModeStepOver : kModeStepOut;
        Resume();
        break;
    case kActionRunTo:
    {
        char cut[kPathSize];
        CopyText(cut, sizeof(cut), file);
        {
            CLibraryLockGuard guard(g_lock);
            runToFile = cut;
            runToLine = line;
        }
        runMode = kModeRunTo;
        Resume();
        break;
    }
    default:
        break;
    }
}

void CDebugClient::BreakpointAnswer(int answer)
{
    breakpointAnswer = answer;
    Resume();
}

void CDebugClient::Teardown()
{
    // No request is answered from here on: the worker inspects only while `held`, and
    // this waits for one in progress.
    std::lock_guard<std::mutex> inspectGuard(inspectMutex);
    held = false;
    breakState = nullptr;
    {
        CLibraryLockGuard guard(g_lock);
        for (CBreakpointFile* entry : breakpointFiles)
            delete entry;
        breakpointFiles.clear();
        breakpointFiles.shrink_to_fit();
    }
    delete watchNode;
    watchNode = nullptr;
    lua_sethook(L, nullptr, 0, 0);
    // The inspector frees the "TableMembers" tree, releases the kept references and
    // removes the references table from the registry. Should that raise, the nodes it
    // still holds go with the inspector at unload.
    RunProtected(L, [](lua_State*) { g_inspector.Release(); });
    DeleteLocals();
    DeleteGlobals();
    std::memset(&hostCallbacks, 0, sizeof(hostCallbacks));
}
