// Opening a document hands the name to the desktop's handler as one argument, in the
// folder given: a stand-in handler on PATH records what it received.
#include "TempDir.h"

#include "platform/ShellOpen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace
{
class ShellOpenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The stand-in writes its argument count, its arguments and its folder.
        std::string script = "#!/bin/sh\n"
                             "{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; pwd; } > " +
                             dir.Join("record.tmp") + "\nmv " + dir.Join("record.tmp") + " " +
                             dir.Join("record") + "\n";
        dir.WriteFile("bin/xdg-open", script);
        chmod(dir.Join("bin/xdg-open").c_str(), 0755);
        dir.MakeDir("work");
        const char* path = std::getenv("PATH");
        savedPath = path ? path : "";
        setenv("PATH", (dir.Join("bin") + ":" + savedPath).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }

    // What the handler recorded, waiting a bounded time for it.
    std::string Record()
    {
        for (int i = 0; i < 200 && !dir.Exists("record"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return dir.ReadFile("record");
    }

    TempDir dir;
    std::string savedPath;
};
} // namespace

TEST_F(ShellOpenTest, NameReachesTheHandlerAsOneArgument)
{
    const char* name = "http://example.invalid/a b;echo $(id)`x`";
    ASSERT_TRUE(platform::OpenDocument(name, dir.EngineJoin("work").c_str()));
    std::string expected = std::string("1\n[") + name + "]\n" + dir.Join("work") + "\n";
    EXPECT_EQ(Record(), expected);
}

TEST_F(ShellOpenTest, EnginePathsBecomeSystemPaths)
{
    dir.WriteFile("work/Read Me.txt", "x");
    ASSERT_TRUE(platform::OpenDocument(dir.EngineJoin("work\\read me.TXT").c_str(), nullptr));
    EXPECT_NE(Record().find("[" + dir.Join("work/Read Me.txt") + "]\n"), std::string::npos);
}

TEST_F(ShellOpenTest, NothingToOpen)
{
    EXPECT_FALSE(platform::OpenDocument(nullptr, nullptr));
    EXPECT_FALSE(platform::OpenDocument("", nullptr));
}
