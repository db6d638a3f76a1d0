// The world owners' commands in the running program: the dedicated kind's server fills
// its path-blocker pool, prints it and frees it; without a map no world statistics.
#include "RunTree.h"

#include <gtest/gtest.h>

#include <string>

TEST(WorldOwnersRunTest, DedicatedPoolStatsAndDestroy)
{
    RunTree tree;
    RunResult r =
        tree.Run({"-set", "engine", "dedicated"},
                 "worldstats\nobjspoolstats\nobjspooldestroy\nobjspoolstats\nwait exit\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = tree.Read("bin/tnh.log");
    const std::string dashes = "---------------------------------\n";
    const std::string title = "--- Server Objects Pool Stats ---\n";
    const std::string expected = title + "PathBlockers : 32 (32 free)\n" + dashes + title + dashes;
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    EXPECT_EQ(log.find("World Stats"), std::string::npos) << log;
    EXPECT_EQ(log.find("Editor Objects Pool Stats"), std::string::npos);
    EXPECT_EQ(log.find("Client Objects Pool Stats"), std::string::npos);
}
