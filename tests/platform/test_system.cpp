#include "platform/System.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include <sys/utsname.h>
#include <thread>
#include <vector>

TEST(System, OsDescriptionComesFromUname)
{
    struct utsname name;
    ASSERT_EQ(0, uname(&name));
    std::string description = platform::OsDescription();
    EXPECT_EQ(std::string(name.sysname) + " " + name.release + " " + name.version, description);
}

TEST(System, MemoryStatusIsConsistent)
{
    platform::MemoryStatus status;
    ASSERT_TRUE(platform::QueryMemoryStatus(&status));
    EXPECT_GT(status.totalPhysical, 1024u * 1024u);
    EXPECT_LE(status.availablePhysical, status.totalPhysical);
    EXPECT_LE(status.availablePageFile, status.totalPageFile);
    EXPECT_EQ(status.totalPhysical + status.totalPageFile, status.totalVirtual);
    EXPECT_FALSE(platform::QueryMemoryStatus(nullptr));
}

TEST(System, ProcessMemoryCounters)
{
    platform::ProcessMemory before;
    ASSERT_TRUE(platform::QueryProcessMemory(&before));
    EXPECT_GT(before.workingSet, 0u);
    EXPECT_GE(before.peakWorkingSet, before.workingSet);
    EXPECT_GE(before.peakPagefileUsage, before.pagefileUsage);
    EXPECT_GT(before.pageFaultCount, 0u);

    // Touching fresh memory raises the working set's peak and the fault count.
    std::vector<char> block(64 * 1024 * 1024, 1);
    platform::ProcessMemory after;
    ASSERT_TRUE(platform::QueryProcessMemory(&after));
    EXPECT_GE(after.peakWorkingSet, before.peakWorkingSet + 32u * 1024 * 1024);
    EXPECT_GT(after.pageFaultCount, before.pageFaultCount);
    EXPECT_EQ(1, block[block.size() - 1]);
}

TEST(System, MessageBoxWritesToStandardError)
{
    testing::internal::CaptureStderr();
    platform::MessageBox("No audio device", "No audio device found.");
    EXPECT_EQ("No audio device: No audio device found.\n", testing::internal::GetCapturedStderr());
}

TEST(System, MonotonicClockAdvances)
{
    uint64_t start = platform::MonotonicMilliseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    uint64_t end = platform::MonotonicMilliseconds();
    EXPECT_GE(end - start, 29u);
    EXPECT_LT(end - start, 5000u);
}

// A child's exit code comes back; one that aborts, or runs past its time and is killed,
// reports no result and leaves this process untouched.
TEST(System, AChildProcessGivesItsExitCodeOrNothing)
{
    int shared = 1;
    const struct
    {
        std::function<int()> body;
        int timeout;
        bool exited;
        int code;
        bool timedOut;
    } cases[] = {
        {[&] { return shared = 42; }, 10, true, 42, false},
        {[] { return 0; }, 10, true, 0, false},
        {[]() -> int { abort(); }, 10, false, -1, false},
        {[]() -> int
         {
             for (;;)
                 std::this_thread::sleep_for(std::chrono::seconds(1));
         },
         1, false, -1, true},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    {
        int code = -1;
        bool timedOut = true;
        EXPECT_EQ(cases[i].exited,
                  platform::RunInChildProcess(cases[i].body, cases[i].timeout, &code, &timedOut))
            << i;
        EXPECT_EQ(cases[i].code, code) << i;
        EXPECT_EQ(cases[i].timedOut, timedOut) << i;
    }
    // The child's writes stay in the child.
    EXPECT_EQ(1, shared);
}
