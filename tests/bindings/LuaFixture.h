// A bare Lua 5.1 state with the standard libraries for one test, the packages under test
// opened into it by the test, and helpers to run Lua text or a script of tests/bindings/lua.
// Scripts get `lightud()` (a light user data) and `expect_error(f, text)`.
#pragma once

#include <lua.hpp>

#include <string>

class LuaState
{
public:
    LuaState();
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    lua_State* L = nullptr;

    // Runs the text; "" when it ran, else the error message.
    std::string Run(const std::string& source);
    // Runs tests/bindings/lua/<name>; "" when it ran, else the error message.
    std::string RunFile(const std::string& name);
    // The number of addresses the collector owns now.
    int CollectorCount();
};
