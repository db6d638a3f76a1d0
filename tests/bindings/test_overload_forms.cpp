// How a call picks among the forms of an overloaded name: which form takes which values
// (numeric text counts as a number), that only the chosen form reads its values, and
// what the chain hands on when no form matches and the name's first value is not one of
// the frame's own functions.
#include "LuaFixture.h"

#include "bindings/Binding.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
using namespace binding;

char s_text[64];

const char* KindOther()
{
    return "other";
}
const char* KindText(const char* s)
{
    std::snprintf(s_text, sizeof(s_text), "text:%s", s ? s : "(null)");
    return s_text;
}
const char* KindNumber(double d)
{
    std::snprintf(s_text, sizeof(s_text), "number:%g", d);
    return s_text;
}

double MixNumbers(double a, double)
{
    return a;
}
const char* MixText(const char* s, bool)
{
    return s;
}

const char* Matched(int)
{
    return "matched";
}

const Registration s_rows[] = {
    Function("Kind", Wrap<KindOther>),
    OverFunction<KindText>("Kind"),
    OverFunction<KindNumber>("Kind"),
    Function("Mix", Wrap<MixNumbers>),
    OverFunction<MixText>("Mix"),
    // Names whose value before the package is the script's (or none).
    OverFunction<Matched>("LuaFirst"),
    OverFunction<Matched>("ClosureFirst"),
    OverFunction<Matched>("Lonely"),
};
const Package s_package = {"Forms", nullptr, 0, s_rows, CountOf(s_rows), false};

int UpvalueOne(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}

class OverloadForms : public ::testing::Test
{
protected:
    OverloadForms()
    {
        lua.Run("LuaFirst = function(...) return 'lua', select('#', ...) end");
        lua_pushstring(lua.L, "closure");
        lua_pushcclosure(lua.L, UpvalueOne, 1);
        lua_setglobal(lua.L, "ClosureFirst");
        OpenPackage(lua.L, s_package);
    }
    LuaState lua;
};

TEST_F(OverloadForms, EachValueGoesToTheFormThatTakesIt)
{
    // The latest form is tried first; a number parameter takes what lua_isnumber takes.
    EXPECT_EQ(lua.Run(R"lua(
        local cases = {
            {5, "number:5"}, {0, "number:0"}, {"5", "number:5"}, {"0", "number:0"},
            {" 0x10 ", "number:16"}, {"-2.5", "number:-2.5"}, {"1e2", "number:100"},
            {"inf", "number:inf"}, {"Infinity", "number:inf"}, {"nan", "number:nan"},
            {"walk", "text:walk"}, {"Inf1", "text:Inf1"}, {"n", "text:n"}, {"", "text:"},
            {"5x", "text:5x"}, {"x5", "text:x5"}, {" ", "text: "},
            {true, "other"}, {{}, "other"},
        }
        for i, c in ipairs(cases) do
            local got = Kind(c[1])
            assert(got == c[2] or (c[2] == "number:nan" and got:find("nan")),
                   i .. ": " .. tostring(c[1]) .. " gave " .. tostring(got))
        end
        assert(Kind(nil) == "text:(null)", "nil is a null string")
        assert(Kind() == "other" and Kind(1, 2) == "other", "a count no form has")
    )lua"),
              "");
}

TEST_F(OverloadForms, ANumberParameterChecksAsLuaIsNumber)
{
    const char* const texts[] = {"5",   " -0.5e1 ", "0x1f", "0",  "inf", "-Infinity",
                                 "nan", "NaN",      "walk", "i",  "n",   "",
                                 "5x",  "x5",       " ",    "in", "nap", "\t7"};
    for (const char* text : texts)
    {
        lua_settop(lua.L, 0);
        lua_pushstring(lua.L, text);
        const bool number = lua_isnumber(lua.L, 1);
        EXPECT_EQ(CheckFree<KindNumber>(lua.L), number) << '"' << text << '"';
        EXPECT_EQ(lua_type(lua.L, 1), LUA_TSTRING) << "the check leaves the value as it is";
    }
    lua_settop(lua.L, 0);
}

TEST_F(OverloadForms, OnlyTheChosenFormReadsItsValues)
{
    // The text form refuses 3 for its boolean; had it read the number as text (which
    // turns the value into its text in place), the number form would get 0.3.
    EXPECT_EQ(lua.Run(R"lua(
        local v = 0.1 + 0.2
        assert(Mix(v, 3) == v and type(Mix(v, 3)) == "number", "the number untouched")
        assert(Mix(1.5, true) == "1.5" and Mix("a", false) == "a", "the text form")
    )lua"),
              "");
}

TEST_F(OverloadForms, UnmatchedCallsGoToTheNamesFirstValue)
{
    EXPECT_EQ(lua.Run(R"lua(
        assert(LuaFirst(1) == "matched" and ClosureFirst(1) == "matched")
        local what, count = LuaFirst("x", 2, nil)
        assert(what == "lua" and count == 3, "the script's function with every value")
        assert(ClosureFirst("x") == "closure", "a C function with its own upvalues")
        assert(Lonely(7) == "matched" and select("#", Lonely("x")) == 0, "nothing before")
    )lua"),
              "");
}
} // namespace
