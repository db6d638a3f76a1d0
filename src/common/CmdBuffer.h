// CCmdBuffer: the queue of command lines. A line is queued with AddText and runs when
// the buffer is executed: once per engine tick, and whenever code needs the result at
// once. Execute may be re-entered from a handler; a nested call drains the same queue,
// and every call deletes only the lines it took itself.
//
// Lines queued by a command file carry the file's nesting depth, so a file that
// executes itself (directly or through others) is stopped at MAX_EXEC_DEPTH.
#pragma once

#include "common/List.h"
#include "common/Params.h"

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

    // The nesting depth of the line being executed (0 outside a command file).
    int GetRunningDepth() const { return runningDepth; }
    // Depth given to lines queued from now on; the command system sets it around exec.
    void SetQueueDepth(int depth) { queueDepth = depth; }
    int GetQueueDepth() const { return queueDepth; }

    static void SetScriptCommandHandler(ScriptCommandHandler handler);

private:
    struct Line : CNode
    {
        Params params;
        int depth = 0;
    };
    void Run(Line* line);

    CList lines;
    int runningDepth = 0;
    int queueDepth = 0;
};

extern CCmdBuffer* g_CmdBuffer;
