#include "platform/System.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform
{

std::string OsDescription()
{
    struct utsname name;
    if (uname(&name) != 0)
        return std::string();
    return std::string(name.sysname) + " " + name.release + " " + name.version;
}

bool QueryMemoryStatus(MemoryStatus* status)
{
    struct sysinfo info;
    if (!status || sysinfo(&info) != 0)
        return false;
    uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    status->totalPhysical = info.totalram * unit;
    status->availablePhysical = (info.freeram + info.bufferram) * unit;
    status->totalPageFile = info.totalswap * unit;
    status->availablePageFile = info.freeswap * unit;
    status->totalVirtual = status->totalPhysical + status->totalPageFile;
    status->availableVirtual = status->availablePhysical + status->availablePageFile;
    return true;
}

bool QueryProcessMemory(ProcessMemory* memory)
{
    if (!memory)
        return false;
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    struct
    {
        const char* key;
        uint64_t* value;
    } fields[] = {{"VmRSS:", &memory->workingSet},
                  {"VmHWM:", &memory->peakWorkingSet},
                  {"VmSize:", &memory->pagefileUsage},
                  {"VmPeak:", &memory->peakPagefileUsage}};
    int found = 0;
    char line[256];
    while (std::fgets(line, sizeof(line), status))
    {
        for (auto& field : fields)
        {
            size_t keyLength = std::strlen(field.key);
            unsigned long long kb = 0;
            if (std::strncmp(line, field.key, keyLength) == 0 &&
                std::sscanf(line + keyLength, "%llu", &kb) == 1)
            {
                *field.value = static_cast<uint64_t>(kb) * 1024;
                ++found;
            }
        }
    }
    std::fclose(status);

    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        memory->pageFaultCount = static_cast<uint64_t>(usage.ru_minflt + usage.ru_majflt);
    return found > 0;
}

void MessageBox(const char* caption, const char* text)
{
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
}

uint64_t MonotonicMilliseconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

double ProcessCpuSeconds()
{
    struct timespec used;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0)
        return 0.0;
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

void SleepBriefly()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Up to the next whole millisecond, at least a tenth of one.
    long rest = 1000000 - now.tv_nsec % 1000000;
    struct timespec pause = {0, rest < 100000 ? 100000 : rest};
    nanosleep(&pause, nullptr);
}

static volatile sig_atomic_t s_stopRequested = 0;

static void OnStopSignal(int)
{
    s_stopRequested = 1;
}

void InstallProcessHandlers()
{
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

bool StopRequested()
{
    return s_stopRequested != 0;
}

bool RunInChildProcess(const std::function<int()>& body, int timeoutSeconds, int* exitCode,
                       bool* timedOut)
{
    *timedOut = false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
        _exit(body() & 0xFF);
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(timeoutSeconds))
        {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            *timedOut = true;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!WIFEXITED(status))
        return false;
    *exitCode = WEXITSTATUS(status);
    return true;
}

} // namespace platform
