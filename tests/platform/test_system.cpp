#include "platform/System.h"

#include <gtest/gtest.h>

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
