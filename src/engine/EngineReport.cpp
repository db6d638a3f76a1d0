// The system report written at start-up and the memory statistics of `memstats`, from
// what this system offers, in the engine's report formats.
#include "engine/Engine.h"

#include "common/CpuInfo.h"
#include "common/Messages.h"
#include "common/VarSystem.h"
#include "platform/System.h"

#include <cstring>
#include <string>

// Each part reports for itself: if the system's description or its memory status is unavailable,
// the parts after it are still written.
void CEngine::WriteSystemReport(int argc, char** argv)
{
    std::string os = platform::OsDescription();
    if (os.empty())
        OutputPrintf(OUT_BOTH, "Couldn't get OS info\n");
    else
        OutputPrintf(OUT_BOTH, "OS detected: %s\n", os.c_str());

    CProcessorInfo cpu;
    cpu.Identify();
    OutputPrintf(OUT_BOTH, "CPU Brand:  %s\n", cpu.brand);
    OutputPrintf(OUT_BOTH, "CPU Vendor: %s\n", cpu.vendor);
    // The measured speed is in hertz: 2400000000 prints as 2400.0000 MHz.
    OutputPrintf(OUT_BOTH, "CPU Speed:  %.4f MHz\n", double(MeasureCpuSpeed()) / 1000000.0);
    const struct
    {
        bool present;
        // The leading space is the separator, so the names can be appended directly: "CPU
        // Features: MMX SSE".
        const char* name;
    } features[] = {{cpu.hasCMov, " CMov"},         {cpu.hasMMX, " MMX"},
                    {cpu.hasMMXExt, " MMXExt"},     {cpu.has3DNow, " 3DNow"},
                    {cpu.has3DNowExt, " 3DNowExt"}, {cpu.hasSSE, " SSE"},
                    {cpu.hasSSE2, " SSE2"}};
    std::string featureLine = "CPU Features:";
    for (const auto& feature : features)
        if (feature.present)
            featureLine += feature.name;
    OutputPrintf(OUT_BOTH, "%s\n", featureLine.c_str());

    platform::MemoryStatus memory;
    if (platform::QueryMemoryStatus(&memory))
    {
        // Divided before narrowing: 16 GB is 17179869184 bytes, too many for an int, but only
        // 16777216 Kb.
        OutputPrintf(OUT_BOTH, "Physical Memory: %iKb\n", int(memory.totalPhysical / 1024));
        OutputPrintf(OUT_BOTH, "Virtual Memory:  %iKb\n", int(memory.totalVirtual / 1024));
        OutputPrintf(OUT_BOTH, "Page File:       %iKb\n", int(memory.totalPageFile / 1024));
        OutputPrintf(OUT_BOTH, "Available Physical Memory: %iKb\n",
                     int(memory.availablePhysical / 1024));
    }

    // A secret's value is masked: "-set <secret> <value>", and "-<secret> <value> ..." (a
    // console line that sets it, up to the next dash).
    std::string line;
    // Carries over from one argument to the next: true while the last argument that began with a
    // dash named a secret.
    bool masking = false;
    for (int i = 1; i < argc; ++i)
    {
        if (i > 1)
            line += ' ';
        // Uses masking as the earlier arguments left it. The second test covers "-set", where the
        // secret's name stands one place back and has no dash; i must be at least 3 so that argv[i
        // - 2] is not the program's own name.
        const bool masked =
            (masking && argv[i][0] != '-') || (i >= 3 && std::strcmp(argv[i - 2], "-set") == 0 &&
                                               CVarSystem::IsSecretName(argv[i - 1]));
        // Only an argument with a dash decides anew. After "-<secret> a b -x c", with x no secret,
        // a and b are masked and c is shown.
        if (argv[i][0] == '-')
            masking = CVarSystem::IsSecretName(argv[i] + 1);
        line += masked ? SECRET_MASK : argv[i];
    }
    OutputPrintf(OUT_BOTH, "Command line: %s\n", line.c_str());
}

// Returns the page file usage in bytes, or 0 when the query fails, in which case nothing is
// printed either. With print false it only reads the value.
int64_t CEngine::ReportMemoryStats(bool print)
{
    platform::ProcessMemory memory;
    if (!platform::QueryProcessMemory(&memory))
        return 0;
    if (print)
        PrintMemoryStats(memory);
    return int64_t(memory.pagefileUsage);
}

// In 64 bits throughout: a process of more than 2 GB is normal here.
void CEngine::PrintMemoryStats(const platform::ProcessMemory& memory)
{
    // Rounds down, so 1536 bytes print as 1 KB. The cast gives the type that %lli expects,
    // whatever type uint64_t is on the platform.
    auto kb = [](uint64_t bytes) { return static_cast<long long>(bytes / 1024); };
    // The paged and non-paged pool quotas have no counterpart here.
    OutputPrintf(OUT_BOTH, "=====  Memory Statistics  =====\n");
    OutputPrintf(OUT_BOTH, "  WorkingSetSize: %lli KB\n", kb(memory.workingSet));
    OutputPrintf(OUT_BOTH, "  PeakWorkingSetSize: %lli KB\n", kb(memory.peakWorkingSet));
    OutputPrintf(OUT_BOTH, "  QuotaPagedPoolUsage: %i KB\n", 0);
    OutputPrintf(OUT_BOTH, "  QuotaPeakPagedPoolUsage: %i KB\n", 0);
    OutputPrintf(OUT_BOTH, "  QuotaNonPagedPoolUsage: %i KB\n", 0);
    OutputPrintf(OUT_BOTH, "  QuotaPeakNonPagedPoolUsage: %i KB\n", 0);
    OutputPrintf(OUT_BOTH, "  PagefileUsage: %lli KB\n", kb(memory.pagefileUsage));
    OutputPrintf(OUT_BOTH, "  PeakPagefileUsage: %lli KB\n", kb(memory.peakPagefileUsage));
    OutputPrintf(OUT_BOTH, "  PageFaultCount: %lli\n",
                 static_cast<long long>(memory.pageFaultCount));
    OutputPrintf(OUT_BOTH, "===============================\n");
}
