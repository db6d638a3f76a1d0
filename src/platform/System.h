// platform system services: what the start-up report, the memory statistics and the
// timers ask of the operating system. Values are in bytes unless named otherwise.
#pragma once

#include <cstdint>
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

} // namespace platform
