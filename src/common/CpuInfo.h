// Processor identification for the start-up report: the vendor and brand texts and the
// feature flags of the x86 CPUID instruction, and a clock estimate that compares the
// time-stamp counter with the monotonic clock. Nothing else in the engine depends on
// these values. On a processor without these instructions everything reads empty or 0.
#pragma once

#include <cstdint>

// Executes CPUID for the leaf and sub-leaf; all four registers 0 where it does not exist.
void CpuId(uint32_t leaf, uint32_t subLeaf, uint32_t* eax, uint32_t* ebx, uint32_t* ecx,
           uint32_t* edx);
using CpuIdFunction = void (*)(uint32_t leaf, uint32_t subLeaf, uint32_t* eax, uint32_t* ebx,
                               uint32_t* ecx, uint32_t* edx);

struct CProcessorInfo
{
    static constexpr int VENDOR_SIZE = 13;
    static constexpr int BRAND_SIZE = 49;

    int family = 0; // bits 8..11 of the signature (leaf 1 EAX)
    char vendor[VENDOR_SIZE] = {};
    char brand[BRAND_SIZE] = {};
    bool hasCMov = false;
    bool has3DNow = false;
    bool has3DNowExt = false;
    bool hasMMX = false;
    bool hasMMXExt = false;
    bool hasSSE = false;
    bool hasSSE2 = false;

    // Fills every field from the instruction (a stand-in in tests).
    void Identify(CpuIdFunction cpuid = CpuId);
};

// The 64-bit time-stamp counter; 0 where there is none.
uint64_t ReadTimeStampCounter();

// The clock the time-stamp counter is measured against: a reading and its ticks per
// second. The engine's is the platform's monotonic milliseconds.
struct CpuSpeedClock
{
    uint64_t (*read)() = nullptr;
    uint64_t frequency = 0;
    uint64_t (*timeStamp)() = ReadTimeStampCounter;
};
CpuSpeedClock MonotonicCpuSpeedClock();

// The estimated clock in Hz: time-stamp ticks across an empty loop of a million
// iterations, scaled by the clock's frequency over its interval; 0 when the clock saw
// no interval.
uint64_t MeasureCpuSpeed(const CpuSpeedClock& clock = MonotonicCpuSpeedClock());
