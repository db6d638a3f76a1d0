// bin/tnh of a run tree running in its root, output in stdout.txt and stderr.txt, while
// the test talks to it. A program still running at destruction is killed, and it dies
// with the test process.
#pragma once

#include "RunTree.h"

#include <sys/types.h>

#include <string>
#include <vector>

class RunningProgram
{
public:
    RunningProgram(const RunTree& tree, const std::vector<std::string>& args);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return pid > 0; }
    // The exit status once it ends by itself within `seconds`; -1 otherwise.
    int Wait(int seconds);
    // The exit status after SIGTERM (the engine's ordered shutdown); -1 when it had not
    // exited within `seconds`.
    int Stop(int seconds);

private:
    pid_t pid = -1;
};
