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
    const std::string expected = title + "ServerMeshes : 512 (512 free)\n" +
                                 "ServerEntities : 512 (512 free)\n" +
                                 "PathBlockers : 32 (32 free)\n" + dashes + title + dashes;
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    EXPECT_EQ(log.find("World Stats"), std::string::npos) << log;
    EXPECT_EQ(log.find("Editor Objects Pool Stats"), std::string::npos);
    EXPECT_EQ(log.find("Client Objects Pool Stats"), std::string::npos);
}

TEST(WorldOwnersRunTest, DedicatedGamePackage)
{
    RunTree tree;
    tree.Write("scripts/game.lua",
               "lCore_Log('single=' .. tostring(lGame_IsSinglePlayer()))\n"
               "lCore_Log('multi=' .. tostring(lGame_IsMultiplayer()))\n"
               "lCore_Log('map=[' .. lGame_GetMapName() .. ']')\n"
               "lCore_Log('times=' .. lGame_GetMapPlayTimeLimit0() .. lGame_GetMapPlayTimeLimit1()"
               " .. lGame_GetMapPlayTimeLimit2() .. lGame_GetMapPlayTimeLimit3())\n"
               "lCore_Log('mode=' .. tostring(lGame_GetGameMode()))\n"
               "lGame_SetEntityPropertiesObject(5, nil, false)\n"
               "lGame_PlayMap('town', false)\n"
               "lGame_StopPlayingMap()\n");
    RunResult r = tree.Run({"-set", "engine", "dedicated"}, "execscript game.lua\nwait exit\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = tree.Read("bin/tnh.log");
    for (const char* line : {"Script: single=false\n", "Script: multi=false\n", "Script: map=[]\n",
                             "Script: times=-1-1-1-1\n", "CMD_ENGINE_STOP_PLAYMAP\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // The queued map line runs a frame later and reaches the server's gamemap command.
    EXPECT_NE(r.out.find("Server: Map 'town' doesn't exists\n"), std::string::npos) << r.out;
}
