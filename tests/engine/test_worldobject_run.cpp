// The WorldObject and Misc packages in the running program: the dedicated kind builds a
// property list, saves it into the default profile as its exact property block and
// loads it back; the editor kind answers the Misc package's functions and classes.
#include "RunTree.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

TEST(WorldObjectRunTest, DedicatedScriptSavesAndLoadsProfileProperties)
{
    RunTree tree;
    tree.Write(
        "scripts/props.lua",
        "local names = CPropertyEnum:new()\n"
        "names:Add('Local') names:Add('World')\n"
        "local p = CObjectProperties:new()\n"
        "p:AddS('Game', 'Level', 'caves')\n"
        "p:AddI('Game', 'Id', 3, PROPERTY_NOSET)\n"
        "p:AddEnum('Game', 'Time', names)\n"
        "p:SetValEnum('Game', 'Time', 1)\n"
        "lCore_Log('saved=' .. tostring(lCore_SaveProfileProperties('default', 'p.prp', p)))\n"
        "local q = CObjectProperties:new()\n"
        "lCore_Log('loaded=' .. lCore_LoadProfileProperties('default', 'p.prp', q))\n"
        "lCore_Log('time=' .. tostring(q:GetValEnum('Game', 'Time')))\n"
        "lCore_Log('count=' .. q:GetPropertiesNum())\n"
        "lCore_Log('missing=' .. lCore_LoadProfileProperties('default', 'none.prp', q))\n"
        "lCore_Log('sep=' .. tostring(lCore_SaveProfileProperties('default', 'a\\\\b', p)))\n"
        "lCore_Log('kind=' .. WorldObj_PathBlocker)\n"
        "lCore_Log('misc=' .. tostring(lMisc_FloatToInt))\n"
        "p:delete() q:delete() names:delete()\n");
    RunResult r = tree.Run({"-set", "engine", "dedicated"}, "execscript props.lua\nwait exit\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = tree.Read("bin/tnh.log");
    for (const char* line :
         {"Script: saved=true\n", "Script: loaded=1\n", "Script: time=World\n", "Script: count=2\n",
          "Script: missing=-1\n", "Script: sep=false\n", "Script: kind=15\n", "Script: misc=nil\n"})
        EXPECT_TRUE(Contains(log, line)) << line << "\n" << log;
    // Count; then type, name, category, flags, changed, value; the unarchived Id is left out.
    auto Int = [](int v) { return std::string{char(v), 0, 0, 0}; };
    auto Text = [](const char* t) { return std::string(t) + '\0'; };
    std::string expected = Int(2) + Int(0) + Text("Level") + Text("Game") + Int(1) + '\0' +
                           Text("caves") + Int(9) + Text("Time") + Text("Game") + Int(1) + '\x01' +
                           Int(1) + Int(2) + Text("Local") + Text("World");
    EXPECT_EQ(tree.Read("profiles/default/p.prp"), expected);
}

TEST(WorldObjectRunTest, EditorAnswersTheMiscPackage)
{
    RunTree tree;
    tree.Write(
        "scripts/misc.lua",
        "local c = color4:new(1, 0.5, 0)\n"
        "lCore_Log(string.format('color=%g,%g,%g,%g gi=%d', c.r, c.g, c.b, c.a, c:getGi()))\n"
        "lCore_Log('and=' .. lMisc_BitwiseAND(6.9, 3) .. ' int=' .. lMisc_FloatToInt(-2.7))\n"
        "local l = CList:new() local n = CNode:new()\n"
        "lCore_Log('empty=' .. tostring(l:RemHead()))\n"
        "l:AddTail(n) lCore_Log('count=' .. l:GetCount())\n"
        "local s = String:new('abc')\n"
        "lCore_Log('upper=' .. tostring(rawequal(s:ToUpper(), s)) .. s:Get())\n"
        "local ipol = CIpol:new() ipol:AddKey1f(0, 0) ipol:AddKey1f(1, 10)\n"
        "local t, v = ipol:GetKey1f(1, 0, 0)\n"
        "lCore_Log(string.format('key=%g,%g', t, v))\n"
        "n:delete() l:delete() s:delete() ipol:delete() c:delete()\n");
    RunResult r =
        tree.Run({"-set", "engine", "editor", "-execscript", "misc.lua", "-wait", "exit"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = tree.Read("bin/tnh.log");
    for (const char* line :
         {"Script: color=1,0.5,0,1 gi=127\n", "Script: and=2 int=-2\n", "Script: empty=nil\n",
          "Script: count=1\n", "Script: upper=trueABC\n", "Script: key=1,10\n"})
        EXPECT_TRUE(Contains(log, line)) << line << "\n" << log;
}
