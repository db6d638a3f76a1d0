// The editor kind's render device tries the Cg runtime at start-up; there is no Cg
// compiler here, so the context fails, Cg programs never load, and the device goes on
// without it, also across a change of video mode.
#include "RunTree.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
size_t Find(const std::string& text, const std::string& part, size_t from = 0)
{
    return text.find(part, from);
}

TEST(CgContextRunTest, EditorStartsWithoutCgAndSurvivesAVideoRestart)
{
    RunTree tree;
    RunResult r = tree.Run({"-set", "vid_fullscreen", "0", "-set", "engine", "editor", "-wait",
                            "set", "vid_res", "800x600", "-wait", "wait", "vid_restart", "-wait",
                            "wait", "wait", "exit"});
    std::string log = tree.Read("bin/tnh.log");
    EXPECT_EQ(r.status, 0) << r.err << log;
    size_t creating = Find(log, "Creating Cg context...");
    ASSERT_NE(creating, std::string::npos) << log;
    size_t failed = Find(log, "FAILED", creating);
    ASSERT_NE(failed, std::string::npos) << log;
    // The failure is the very next line.
    EXPECT_EQ(log.find('\n', creating), log.rfind('\n', failed)) << log;
    EXPECT_EQ(Find(log, "Cg initialized"), std::string::npos);
    EXPECT_EQ(Find(log, "Shutting down Cg"), std::string::npos);
    // The restart made a second window.
    size_t first = Find(log, "video mode set to");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(Find(log, "video mode set to", first + 1), std::string::npos) << log;
}
} // namespace
