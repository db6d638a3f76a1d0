// platform system services: what the start-up report, the memory statistics and the
// timers ask of the operating system. Values are in bytes unless named otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform
{

// "sysname release version" of the running kernel; empty when it cannot be read.
std::string OsDescription();

struct MemoryStatus
{
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;
    uint64_t totalPageFile = 0; // swap
    uint64_t availablePageFile = 0;
    uint64_t totalVirtual = 0; // physical plus swap: what can be committed
    uint64_t availableVirtual = 0;
};
bool QueryMemoryStatus(MemoryStatus* status);

struct ProcessMemory
{
    uint64_t workingSet = 0;        // VmRSS
    uint64_t peakWorkingSet = 0;    // VmHWM
    uint64_t pagefileUsage = 0;     // VmSize
    uint64_t peakPagefileUsage = 0; // VmPeak
    uint64_t pageFaultCount = 0;    // minor and major faults
};
bool QueryProcessMemory(ProcessMemory* memory);

// There is no dialog here: the caption and text go to standard error.
void MessageBox(const char* caption, const char* text);

// Milliseconds of a monotonic clock with an arbitrary origin.
uint64_t MonotonicMilliseconds();

// Processor time the whole process (every thread) has used, in seconds.
double ProcessCpuSeconds();

// Gives the rest of the current millisecond to other processes.
void SleepBriefly();

// Process set-up at the program's start: a write to a closed pipe fails instead of
// ending the program, SIGINT and SIGTERM only raise the stop request below, and
// standard output is line-buffered so that script prints and console lines keep
// their order in a pipe.
void InstallProcessHandlers();
// True once SIGINT or SIGTERM arrived.
bool StopRequested();

// Runs `body` in a child process of this one, which ends with its result as exit code
// (0-255), so that a library that aborts, overflows or hangs on its input costs only the
// child. True with `*exitCode` once the child exited; false when no child could be
// made, the child ended by a signal or it ran past `timeoutSeconds` (then it is killed
// and `*timedOut` set). The child shares nothing back but its exit code.
bool RunInChildProcess(const std::function<int()>& body, int timeoutSeconds, int* exitCode,
                       bool* timedOut);

} // namespace platform
