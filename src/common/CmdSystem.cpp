#include "common/CmdSystem.h"

#include "common/Archive.h"
#include "common/CmdBuffer.h"
#include "common/Messages.h"
#include "common/Params.h"
#include "common/VarSystem.h"
#include "platform/FileSystem.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

CCmdSystem* g_CmdSystem = nullptr;

enum
{
    CMD_CMDLIST = 0,
    CMD_EXEC = 1,
    CMD_WAIT = 2,
    CMD_CLEARWAITLIST = 3,
};

CCmdSystem::~CCmdSystem()
{
    RemoveAll();
}

CmdRecord* CCmdSystem::FindCommand(const char* name) const
{
    if (!name)
        return nullptr;
    auto found = index.find(std::string_view(name));
    return found == index.end() ? nullptr : found->second;
}

void CCmdSystem::AddCommand(const char* name, int id, CCmdHandler* handler)
{
    if (!name)
        return;
    if (FindCommand(name))
    {
        ConsolePrintf("AddCommand: %s already defined.\n", name);
        return;
    }
    if (g_VarSystem && g_VarSystem->FindVar(name))
    {
        ConsolePrintf("AddCommand: %s already defined as a var.\n", name);
        return;
    }
    CmdRecord* cmd = new (std::nothrow) CmdRecord;
    size_t length = std::strlen(name);
    char* copy = cmd ? new (std::nothrow) char[length + 1] : nullptr;
    if (!copy)
    {
        delete cmd;
        FatalError(FATAL_OUT_OF_MEMORY, "..\\common\\CmdSystem", 247);
        return;
    }
    std::memcpy(copy, name, length + 1);
    cmd->name = copy;
    cmd->id = id;
    cmd->handler = handler;
    commands.AddHead(cmd);
    index.emplace(std::string_view(cmd->name), cmd);
}

void CCmdSystem::RemoveCommand(const char* name)
{
    CmdRecord* cmd = FindCommand(name);
    if (!cmd)
    {
        ConsolePrintf("RemoveCommand: %s command not found.\n", name ? name : "");
        return;
    }
    index.erase(std::string_view(cmd->name));
    cmd->Remove();
    delete[] cmd->name;
    delete cmd;
}

void CCmdSystem::RegisterSystemCommands()
{
    AddCommand("cmdlist", CMD_CMDLIST, this);
    AddCommand("exec", CMD_EXEC, this);
    AddCommand("wait", CMD_WAIT, this);
    AddCommand("clearwaitlist", CMD_CLEARWAITLIST, this);
    OutputPrintf(OUT_BOTH, "CmdSystem initialized\n");
}

void CCmdSystem::ExecCommand(int id, Params* params)
{
    switch (id)
    {
    case CMD_CMDLIST:
        ListCommands();
        break;
    case CMD_EXEC:
        ExecFile(params);
        break;
    case CMD_WAIT:
        Wait(params);
        break;
    case CMD_CLEARWAITLIST:
        ClearWaitList();
        break;
    }
}

void CCmdSystem::ListCommands()
{
    int count = 0;
    for (CNode* n = commands.head; n->next; n = n->next, ++count)
        ConsolePrintf("%s\n", static_cast<CmdRecord*>(n)->name);
    ConsolePrintf("%i commands\n", count);
}

// Splits a command file into lines. A line ends at a line feed or a zero byte; the
// carriage return of a CR LF end is dropped; a line longer than MAX_FILE_LINE keeps its
// first MAX_FILE_LINE characters and the rest is dropped, so a long saved value can
// never turn into a command of its own.
// `bytes` holds n bytes and one to spare, so every line can be cut in place.
static void QueueFileLines(char* bytes, size_t n)
{
    size_t i = 0;
    while (i < n)
    {
        size_t start = i;
        while (i < n && bytes[i] != '\n' && bytes[i] != 0)
            ++i;
        size_t end = i;
        if (end > start && bytes[end - 1] == '\r')
            --end;
        size_t length = end - start;
        if (length > size_t(CCmdSystem::MAX_FILE_LINE))
            length = CCmdSystem::MAX_FILE_LINE;
        bytes[start + length] = 0;
        g_CmdBuffer->AddText(bytes + start);
        if (i < n)
            ++i; // the line end
    }
}

void CCmdSystem::ExecFile(Params* params)
{
    if (params->GetCount() < 2)
    {
        ConsolePrintf("usage: exec <filename>\n");
        return;
    }
    // The name is the rest of the line after "exec" and one blank, so it may hold blanks.
    const char* line = params->GetLine();
    const char* word = std::strstr(line, params->GetParam(0));
    const char* name = word + std::strlen(params->GetParam(0));
    if (*name)
        ++name;

    std::string path = g_VarSystem ? g_VarSystem->GetString("basedir") : "";
    path += name;
    if (path.size() > size_t(MAX_PATH_LENGTH))
    {
        ConsolePrintf("Couldn't open file: \"%s\"\n", name);
        return;
    }
    if (!g_CmdBuffer)
        return;
    const std::shared_ptr<const ExecChain>& running = g_CmdBuffer->GetRunningChain();
    int depth = g_CmdBuffer->GetRunningDepth();
    if (depth >= CCmdBuffer::MAX_EXEC_DEPTH)
    {
        ConsolePrintf("exec: \"%s\" nests command files more than %i deep, not run\n", name,
                      CCmdBuffer::MAX_EXEC_DEPTH);
        return;
    }
    // Names compare as the file system resolves them, letter case and all.
    std::string resolved = platform::ResolvePath(path.c_str());
    for (const ExecChain* link = running.get(); link; link = link->parent.get())
    {
        if (link->path == resolved)
        {
            ConsolePrintf("exec: \"%s\" is already being executed, not run again\n", name);
            return;
        }
    }

    // Read raw: the line splitter drops the carriage returns of CR LF ends itself.
    Archive archive;
    if (!archive.Open(path.c_str(), true, true))
    {
        ConsolePrintf("Couldn't open file: \"%s\"\n", name);
        return;
    }
    std::vector<char> bytes;
    int size = archive.GetSize();
    if (size > 0)
    {
        bytes.resize(size_t(size) + 1);
        if (!archive.SerializeBytes(bytes.data(), size))
            bytes.clear();
    }
    archive.Close();

    auto chain = std::make_shared<ExecChain>();
    chain->path = resolved;
    chain->parent = running;
    chain->depth = depth + 1;
    std::shared_ptr<const ExecChain> outerChain = g_CmdBuffer->GetQueueChain();
    g_CmdBuffer->SetQueueChain(std::move(chain));
    if (!bytes.empty())
        QueueFileLines(bytes.data(), bytes.size() - 1);
    g_CmdBuffer->SetQueueChain(outerChain);
}

void CCmdSystem::Wait(Params* params)
{
    int count = params->GetCount();
    if (count < 2)
    {
        ConsolePrintf("usage: wait <cmds>\n");
        return;
    }
    std::string joined;
    for (int i = 1; i < count; ++i)
    {
        if (i > 1)
            joined += ' ';
        joined += params->GetParam(i);
    }
    if (joined.size() > size_t(MAX_WAIT_LINE))
        joined.resize(MAX_WAIT_LINE);
    CStrNode* node = new (std::nothrow) CStrNode(joined.c_str());
    if (!node)
    {
        FatalError(FATAL_OUT_OF_MEMORY, "..\\common\\CmdSystem", 193);
        return;
    }
    waitList.AddTail(node);
}

void CCmdSystem::FlushWaitList()
{
    if (!g_CmdBuffer)
        return;
    while (CNode* n = waitList.RemHead())
    {
        CStrNode* node = static_cast<CStrNode*>(n);
        g_CmdBuffer->AddText(node->name);
        delete node;
    }
}

void CCmdSystem::ClearWaitList()
{
    waitList.FreeAll();
}

void CCmdSystem::RemoveAll()
{
    index.clear();
    while (CNode* n = commands.RemHead())
    {
        CmdRecord* cmd = static_cast<CmdRecord*>(n);
        delete[] cmd->name;
        delete cmd;
    }
    ClearWaitList();
}
