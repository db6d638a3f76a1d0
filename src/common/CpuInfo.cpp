#include "common/CpuInfo.h"

#include "platform/System.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define TNH_HAS_CPUID 1
#else
#define TNH_HAS_CPUID 0
#endif

void CpuId(uint32_t leaf, uint32_t subLeaf, uint32_t* eax, uint32_t* ebx, uint32_t* ecx,
           uint32_t* edx)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
#if TNH_HAS_CPUID
    // Leaves beyond the highest of their range return another leaf's data: refuse them.
    unsigned highest = __get_cpuid_max(leaf & 0x80000000u, nullptr);
    if (highest != 0 && leaf <= highest)
        __cpuid_count(leaf, subLeaf, a, b, c, d);
#endif
    *eax = a;
    *ebx = b;
    *ecx = c;
    *edx = d;
}

namespace
{
bool Bit(uint32_t value, int bit)
{
    return (value >> bit) & 1u;
}

void StoreRegister(char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char((value >> (8 * i)) & 0xFF);
}
} // namespace

void CProcessorInfo::Identify(CpuIdFunction cpuid)
{
    family = 0;
    hasCMov = has3DNow = has3DNowExt = hasMMX = hasMMXExt = hasSSE = hasSSE2 = false;
    vendor[0] = 0;
    brand[0] = 0;

    uint32_t a, b, c, d;
    cpuid(0, 0, &a, &b, &c, &d);
    uint32_t highest = a;
    StoreRegister(vendor + 0, b);
    StoreRegister(vendor + 4, d);
    StoreRegister(vendor + 8, c);
    vendor[12] = 0;
    if (highest == 0)
        return;

    cpuid(1, 0, &a, &b, &c, &d);
    family = int((a >> 8) & 0xF);
    hasCMov = Bit(d, 15);
    hasMMX = Bit(d, 23);
    hasSSE = Bit(d, 25);
    hasSSE2 = Bit(d, 26);

    cpuid(0x80000000u, 0, &a, &b, &c, &d);
    uint32_t highestExtended = a;
    if (highestExtended < 0x80000001u)
        return;
    cpuid(0x80000001u, 0, &a, &b, &c, &d);
    has3DNow = Bit(d, 31);
    has3DNowExt = Bit(d, 30);
    hasMMXExt = Bit(d, 22);
    if (highestExtended < 0x80000002u)
        return;

    // Each part of 16 characters is followed by a zero, so a missing part ends the text.
    for (uint32_t part = 0; part < 3; ++part)
    {
        uint32_t leaf = 0x80000002u + part;
        if (highestExtended < leaf)
            break;
        cpuid(leaf, 0, &a, &b, &c, &d);
        char* at = brand + 16 * part;
        StoreRegister(at + 0, a);
        StoreRegister(at + 4, b);
        StoreRegister(at + 8, c);
        StoreRegister(at + 12, d);
        at[16] = 0;
    }
}

uint64_t ReadTimeStampCounter()
{
#if TNH_HAS_CPUID
    return __rdtsc();
#else
    return 0;
#endif
}

static uint64_t MonotonicReading()
{
    return platform::MonotonicMilliseconds();
}

CpuSpeedClock MonotonicCpuSpeedClock()
{
    CpuSpeedClock clock;
    clock.read = MonotonicReading;
    clock.frequency = 1000;
    return clock;
}

namespace
{
// The clock advances in whole ticks, and a million iterations last about a tick:
// both readings are taken as the clock steps, so the interval is exact. A clock that
// never steps ends the wait after a bounded number of readings.
constexpr int MAX_EDGE_READINGS = 1 << 20;

uint64_t WaitForEdge(const CpuSpeedClock& clock, uint64_t* timeStamp)
{
    uint64_t start = clock.read();
    uint64_t now = start;
    for (int i = 0; i < MAX_EDGE_READINGS && now == start; ++i)
        now = clock.read();
    *timeStamp = clock.timeStamp();
    return now;
}
} // namespace

uint64_t MeasureCpuSpeed(const CpuSpeedClock& clock)
{
    if (!clock.read || !clock.timeStamp || clock.frequency == 0)
        return 0;
    uint64_t stampStart = 0;
    uint64_t counterStart = WaitForEdge(clock, &stampStart);
    for (volatile int i = 0; i < 1000000; i = i + 1)
    {
    }
    uint64_t stampEnd = 0;
    uint64_t counterEnd = WaitForEdge(clock, &stampEnd);
    if (counterEnd <= counterStart || stampEnd < stampStart)
        return 0;
    return (stampEnd - stampStart) * clock.frequency / (counterEnd - counterStart);
}
