// A script run by the running program's execscript command reaches the engine through
// the Core, Input and Math packages (the game kind opens all three).
#include "RunTree.h"

#include <gtest/gtest.h>

#include <string>

TEST(ScriptsRunTest, ExecscriptUsesCoreInputAndMath)
{
    RunTree tree;
    tree.Write("scripts/probe.lua",
               "local a, b = vector3:new(1, 2, 3), vector3:new(4, 5, 6)\n"
               "tolua.takeownership(a)\n"
               "tolua.takeownership(b)\n"
               "lCore_Log(string.format('dot=%g', lMath_Vec3DotProduct(a, b)))\n"
               "lCore_Log(string.format('game=%s', tostring(lCore_IsGameEngine())))\n"
               "lCore_Log(string.format('space=%d', IN_KEY_SPACE))\n"
               "lCore_Log('cursor=' .. tostring(lCore_SetCursorTexture('font_game.tga')))\n"
               "lCore_Log('nocursor=' .. tostring(lCore_SetCursorTexture('nosuch.tga')))\n"
               "lCore_SetVariableString('probe_var', 'from script')\n");
    RunResult r = tree.Run({"-execscript", "probe.lua", "-wait", "exit"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = tree.Read("bin/tnh.log");
    for (const char* line : {"Script: dot=32\n", "Script: game=true\n", "Script: space=32\n",
                             "Script: cursor=true\n", "Script: nocursor=false\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}
