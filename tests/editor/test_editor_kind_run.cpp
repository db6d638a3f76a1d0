// The editor kind as the program runs it: its commands reach the editor from the command
// line, and a new map is saved into the run tree's maps folder.
#include "RunTree.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(EditorKindRunTest, GenLodsAloneLogsItsUsage)
{
    RunTree tree;
    RunResult r = tree.Run({"-set", "engine", "editor", "-genlods", "-wait", "exit"});
    const std::string log = tree.Read("bin/tnh.log");
    EXPECT_EQ(r.status, 0) << r.err << log;
    EXPECT_TRUE(Contains(log, "usage: genlods <NumLODs> <ReductionValue>")) << log;
}

TEST(EditorKindRunTest, ANewMapIsSavedIntoTheMapsFolder)
{
    RunTree tree;
    RunResult r =
        tree.Run({"-set", "engine", "editor", "-new", "-save", "mine.txt", "-wait", "exit"});
    const std::string log = tree.Read("bin/tnh.log");
    EXPECT_EQ(r.status, 0) << r.err << log;
    for (const char* line : {"Editor: Creating a new map...", "Editor: Saving map 'mine.map'...",
                             "saving paths...", "saving server world objects..."})
        EXPECT_TRUE(Contains(log, line)) << line << "\n" << log;
    ASSERT_TRUE(tree.Exists("maps/mine.map")) << log;
    EXPECT_EQ(tree.Read("maps/mine.map").substr(0, 3), "MAP");
}
} // namespace
