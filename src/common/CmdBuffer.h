// CCmdBuffer: the queue of command lines. A line is queued with AddText and runs when
// the buffer is executed: once per engine tick, and whenever code needs the result at
// once. Execute may be re-entered from a handler; a nested call drains the same queue,
// and every call deletes only the lines it took itself.
//
// Lines queued by a command file carry the chain of files that queued them (the file,
// the file that executed it, and so on), so that a file executing itself anywhere up
// its own chain is refused, and any chain stops at MAX_EXEC_DEPTH. The depth alone
// would not do: a file with three exec lines of itself fans out to 3^16 reads.
#pragma once

#include "common/List.h"
#include "common/Params.h"

#include <memory>
#include <string>

// One link of a chain of command files: the file (its path as exec resolved it) and
// the chain of the line that executed it. Shared by every line the file queued.
struct ExecChain
{
    std::string path;
    std::shared_ptr<const ExecChain> parent;
    int depth = 1;
};

class CCmdBuffer
{
public:
    static constexpr int MAX_EXEC_DEPTH = 16;

    // Script-registered commands live in the script host above this library; it installs
    // a handler that runs the line when word 0 names one of them and says so.
    using ScriptCommandHandler = bool (*)(Params* params);

    CCmdBuffer() = default;
    ~CCmdBuffer() { Clear(); }

    void AddText(const char* text);
    void Execute();
    void Clear();
    bool IsEmpty() const { return lines.IsEmpty(); }

    // The chain of the line being executed (null outside a command file).
    const std::shared_ptr<const ExecChain>& GetRunningChain() const { return runningChain; }
    int GetRunningDepth() const { return runningChain ? runningChain->depth : 0; }
    // Chain given to lines queued from now on; the command system sets it around exec.
    void SetQueueChain(std::shared_ptr<const ExecChain> chain) { queueChain = std::move(chain); }
    const std::shared_ptr<const ExecChain>& GetQueueChain() const { return queueChain; }

    static void SetScriptCommandHandler(ScriptCommandHandler handler);

private:
    struct Line : CNode
    {
        Params params;
        std::shared_ptr<const ExecChain> chain;
    };
    void Run(Line* line);

    CList lines;
    std::shared_ptr<const ExecChain> runningChain;
    std::shared_ptr<const ExecChain> queueChain;
};

extern CCmdBuffer* g_CmdBuffer;
