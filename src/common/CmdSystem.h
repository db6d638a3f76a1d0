// CCmdSystem: the table of console commands (name, id, handler; newest at the head)
// and the wait list of lines delayed to the next engine tick. Command names compare
// case-sensitively. Offers cmdlist, exec, wait and clearwaitlist. Main thread only.
#pragma once

#include "common/CmdHandler.h"
#include "common/List.h"

#include <string_view>
#include <unordered_map>

struct CmdRecord : CNode
{
    char* name = nullptr;
    int id = 0;
    CCmdHandler* handler = nullptr;
};

class CCmdSystem : public CCmdHandler
{
public:
    // Longest joined wait line and exec path.
    static constexpr int MAX_WAIT_LINE = 255;
    static constexpr int MAX_PATH_LENGTH = 255;
    // Longest line exec reads; the rest of a longer line is dropped, never run.
    static constexpr int MAX_FILE_LINE = 1023;

    CCmdSystem() = default;
    ~CCmdSystem() override;

    void AddCommand(const char* name, int id, CCmdHandler* handler);
    void RemoveCommand(const char* name);
    CmdRecord* FindCommand(const char* name) const;

    void RegisterSystemCommands();
    void ExecCommand(int id, Params* params) override;
    void FlushWaitList();
    void RemoveAll();

    // exec: queues every line of the file (relative to basedir).
    void ExecFile(Params* params);
    const CList& GetCommands() const { return commands; }
    const CStrList& GetWaitList() const { return waitList; }

private:
    void ListCommands();
    void Wait(Params* params);
    void ClearWaitList();

    CList commands;
    CStrList waitList;
    // Every line looks its word 0 up here first: an index by name over the list.
    std::unordered_map<std::string_view, CmdRecord*> index;
};

extern CCmdSystem* g_CmdSystem;
