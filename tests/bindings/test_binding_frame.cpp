// The binding rules (conversions, overloads, out arguments, ownership, operators, the
// tolua table, tags) and the Math package's registrations, run as Lua scripts in a bare
// state.
#include "LuaFixture.h"

#include "bindings/Packages.h"

#include <gtest/gtest.h>

namespace
{
int CollectorCountFn(lua_State* L);

class BindingFrame : public ::testing::Test
{
protected:
    BindingFrame()
    {
        OpenCorePackage(lua.L);
        OpenMathPackage(lua.L);
        lua_pushlightuserdata(lua.L, &lua);
        lua_pushcclosure(lua.L, CollectorCountFn, 1);
        lua_setglobal(lua.L, "collectorcount");
    }
    LuaState lua;
};

int CollectorCountFn(lua_State* L)
{
    auto* state = static_cast<LuaState*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_pushnumber(L, state->CollectorCount());
    return 1;
}

TEST_F(BindingFrame, SharedRulesHoldForEveryKindOfValue)
{
    EXPECT_EQ(lua.RunFile("frame_rules.lua"), "");
}

TEST_F(BindingFrame, MathRegistrationsOnTheirMainPathsAndErrors)
{
    EXPECT_EQ(lua.RunFile("math_package.lua"), "");
}

TEST_F(BindingFrame, OpeningTwiceKeepsOneClassAndItsObjects)
{
    ASSERT_EQ(lua.Run("before = vector3:new(1, 2, 3) tag = getmetatable(before).tag"), "");
    OpenMathPackage(lua.L);
    EXPECT_EQ(lua.Run("assert(getmetatable(before).tag == tag)"
                      "assert(before:len() > 3.7 and owned(vector3:new(2)).x == 2)"
                      "before:delete()"),
              "");
}

TEST_F(BindingFrame, ClosingTheStateFreesWhatTheCollectorOwns)
{
    // Run under the leak checker: struct results alive at close are freed with the state.
    EXPECT_EQ(lua.Run("local a = owned(vector3:new(1, 2, 3)) keep = a:midPoint(a)"
                      "tolua.takeownership(vector3:new())"),
              "");
}
} // namespace
