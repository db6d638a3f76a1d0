// Processor identification from a table of CPUID answers, and the clock estimate
// against fake clocks.
#include "common/CpuInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace
{
struct Registers
{
    uint32_t a, b, c, d;
};

// The answers of the processor being pretended; unknown leaves read as zeros.
std::map<uint32_t, Registers> s_leaves;

void FakeCpuId(uint32_t leaf, uint32_t, uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d)
{
    auto it = s_leaves.find(leaf);
    Registers r = it == s_leaves.end() ? Registers{0, 0, 0, 0} : it->second;
    *a = r.a;
    *b = r.b;
    *c = r.c;
    *d = r.d;
}

uint32_t Text(const char* four)
{
    uint32_t value = 0;
    std::memcpy(&value, four, 4); // the test machine is little-endian, as CPUID is
    return value;
}

void SetBrandPart(uint32_t leaf, const char* sixteen)
{
    s_leaves[leaf] = {Text(sixteen), Text(sixteen + 4), Text(sixteen + 8), Text(sixteen + 12)};
}

const uint32_t kLeaf1Edx = (1u << 15) | (1u << 23) | (1u << 25) | (1u << 26);
} // namespace

TEST(CpuInfoTest, VendorBrandFamilyAndFeatures)
{
    s_leaves.clear();
    s_leaves[0] = {1, Text("Genu"), Text("ntel"), Text("ineI")};
    s_leaves[1] = {0x00000F29, 0, 0, kLeaf1Edx};
    s_leaves[0x80000000] = {0x80000004, 0, 0, 0};
    s_leaves[0x80000001] = {0, 0, 0, (1u << 31) | (1u << 30) | (1u << 22)};
    SetBrandPart(0x80000002, "Pretend Processo");
    SetBrandPart(0x80000003, "r 9000 at 3.00GH");
    SetBrandPart(0x80000004, std::string("z\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16).c_str());

    CProcessorInfo info;
    info.Identify(FakeCpuId);
    EXPECT_STREQ(info.vendor, "GenuineIntel");
    EXPECT_STREQ(info.brand, "Pretend Processor 9000 at 3.00GHz");
    EXPECT_EQ(info.family, 0xF);
    EXPECT_TRUE(info.hasCMov && info.hasMMX && info.hasSSE && info.hasSSE2);
    EXPECT_TRUE(info.has3DNow && info.has3DNowExt && info.hasMMXExt);

    // Each flag comes from its own bit.
    s_leaves[1] = {0, 0, 0, 1u << 26};
    s_leaves[0x80000001] = {0, 0, 0, 1u << 22};
    info.Identify(FakeCpuId);
    EXPECT_TRUE(info.hasSSE2 && info.hasMMXExt);
    EXPECT_FALSE(info.hasCMov || info.hasMMX || info.hasSSE || info.has3DNow || info.has3DNowExt);
}

TEST(CpuInfoTest, MissingLeavesLeaveTheirFieldsEmpty)
{
    // The highest extended leaf is 0x80000000: no brand, no extended flags.
    s_leaves.clear();
    s_leaves[0] = {1, Text("Auth"), Text("cAMD"), Text("enti")};
    s_leaves[1] = {0x00000600, 0, 0, kLeaf1Edx};
    s_leaves[0x80000000] = {0x80000000, 0, 0, 0};
    s_leaves[0x80000001] = {0, 0, 0, 0xFFFFFFFF};
    SetBrandPart(0x80000002, "should not be re");
    CProcessorInfo info;
    info.Identify(FakeCpuId);
    EXPECT_STREQ(info.vendor, "AuthenticAMD");
    EXPECT_STREQ(info.brand, "");
    EXPECT_EQ(info.family, 6);
    EXPECT_FALSE(info.has3DNow || info.has3DNowExt || info.hasMMXExt);

    // Only the first brand leaf: the text ends after its 16 characters.
    s_leaves[0x80000000] = {0x80000002, 0, 0, 0};
    SetBrandPart(0x80000002, "Sixteen chars ok");
    SetBrandPart(0x80000003, "never read here!");
    info.Identify(FakeCpuId);
    EXPECT_STREQ(info.brand, "Sixteen chars ok");

    // A highest standard leaf of 0: the vendor only.
    s_leaves[0] = {0, Text("Genu"), Text("ntel"), Text("ineI")};
    info.Identify(FakeCpuId);
    EXPECT_STREQ(info.vendor, "GenuineIntel");
    EXPECT_EQ(info.family, 0);
    EXPECT_FALSE(info.hasSSE);
    EXPECT_STREQ(info.brand, "");
}

namespace
{
uint64_t s_counter = 0;
uint64_t s_stamp = 0;
// Each reading advances the clock by one tick, in which the time stamp counts 3000.
uint64_t SteppingCounter()
{
    s_stamp += 3000;
    return ++s_counter;
}
uint64_t SteppingStamp()
{
    return s_stamp;
}
uint64_t FrozenCounter()
{
    return 42;
}
} // namespace

TEST(CpuInfoTest, SpeedScalesTimeStampsByTheClock)
{
    CpuSpeedClock clock;
    clock.read = SteppingCounter;
    clock.timeStamp = SteppingStamp;
    clock.frequency = 1000;
    uint64_t hz = MeasureCpuSpeed(clock);
    // Every tick of the stepping clock costs 3000 time-stamp ticks, at 1000 ticks/s.
    EXPECT_EQ(hz, 3000u * 1000u);

    // A clock that never moves gives no interval: 0, not a division by zero.
    clock.read = FrozenCounter;
    EXPECT_EQ(MeasureCpuSpeed(clock), 0u);
    clock.read = nullptr;
    EXPECT_EQ(MeasureCpuSpeed(clock), 0u);
}

TEST(CpuInfoTest, ThisProcessorIdentifiesAndMeasures)
{
    CProcessorInfo info;
    info.Identify();
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(std::strlen(info.vendor), 12u);
    // Every x86-64 processor has these.
    EXPECT_TRUE(info.hasCMov && info.hasMMX && info.hasSSE && info.hasSSE2);
    uint64_t hz = MeasureCpuSpeed();
    EXPECT_GT(hz, 100000000u);
    EXPECT_LT(hz, 20000000000u);
#else
    EXPECT_STREQ(info.vendor, "");
#endif
}
