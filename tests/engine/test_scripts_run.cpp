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

// Which keys a script may bind follows the kind's own rule: the editor refuses the mouse
// buttons, the game client only Escape and the console key, the dedicated kind has
// neither object and refuses everything.
TEST(ScriptsRunTest, CanBindKeyFollowsTheRuleOfTheRunningKind)
{
    const struct
    {
        const char* kind;
        const char* expected;
    } kinds[] = {{"game", "keys=true,false,false,true\n"},
                 {"editor", "keys=false,false,false,true\n"},
                 {"dedicated", "keys=false,false,false,false\n"}};
    for (const auto& k : kinds)
    {
        SCOPED_TRACE(k.kind);
        RunTree tree;
        tree.Write("scripts/keys.lua", "local r = {}\n"
                                       "for _, code in ipairs({1, 27, 96, 97}) do\n"
                                       "  r[#r + 1] = tostring(lCore_CanBindKey(code))\n"
                                       "end\n"
                                       "lCore_Log('keys=' .. table.concat(r, ','))\n");
        RunResult r =
            tree.Run({"-set", "engine", k.kind, "-execscript", "keys.lua", "-wait", "exit"});
        EXPECT_EQ(r.status, 0) << r.err;
        std::string log = tree.Read("bin/tnh.log");
        EXPECT_NE(log.find(std::string("Script: ") + k.expected), std::string::npos) << log;
    }
}
