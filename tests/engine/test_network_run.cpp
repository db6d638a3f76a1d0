// The dedicated kind starts the network subsystem and answers its three variables on the
// console.
#include "RunTree.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(NetworkRunTest, DedicatedKindStartsTheNetworkAndShowsItsVariables)
{
    RunTree tree;
    RunResult r = tree.Run({"-set", "engine", "dedicated"},
                           "net_showdrop\nnet_showpackets\nnet_hack\nwait exit\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = tree.Read("bin/tnh.log");
    EXPECT_NE(r.out.find("Initializing network subsystem"), std::string::npos) << r.out;
    EXPECT_NE(log.find("Initializing network subsystem"), std::string::npos);
    for (const char* line : {"\"net_showdrop\" is \"1\"", "\"net_showpackets\" is \"0\"",
                             "\"net_hack\" is \"1\""})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}
} // namespace
