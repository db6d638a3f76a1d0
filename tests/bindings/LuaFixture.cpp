/*
 * Wraps a plain Lua state for tests: the constructor opens the standard libraries and loads Lua
 * helpers, after which tests run text or files and compare the returned error with an empty
 * string. Both run methods restore the stack height, so calls can follow one another on the same
 * state.
 */
#include "LuaFixture.h"

static int LightUserData(lua_State* L)
{
    // Being static, the target gives every call the same valid address.
    static int target;
    lua_pushlightuserdata(L, &target);
    return 1;
}

// The helpers look up tolua only when called, so they can load before a test opens its packages.
static const char* const kHelpers = R"(
function expect_error(f, text)
    local ok, err = pcall(f)
    assert(not ok, "expected the error: " .. text)
    assert(string.find(tostring(err), text, 1, true), "unexpected error: " .. tostring(err))
end
-- Hands objects made by new to the collector, so a test leaves nothing behind.
function owned(...)
    for i = 1, select("#", ...) do
        local object = select(i, ...)
        if type(object) == "userdata" and tolua then
            tolua.takeownership(object)
        end
    end
    return ...
end
function near(a, b, tolerance)
    return type(a) == "number" and math.abs(a - b) <= (tolerance or 1e-4)
end
)";

LuaState::LuaState()
{
    L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "lightud", LightUserData);
    Run(kHelpers);
}

LuaState::~LuaState()
{
    // Closing runs the pending finalizers, which frees the objects the collector owns.
    lua_close(L);
}

std::string LuaState::Run(const std::string& source)
{
    int top = lua_gettop(L);
    std::string error;
    if (luaL_loadbuffer(L, source.data(), source.size(), "=test") != 0 ||
        lua_pcall(L, 0, 0, 0) != 0)
        error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "error without text";
    lua_settop(L, top);
    return error;
}

std::string LuaState::RunFile(const std::string& name)
{
    int top = lua_gettop(L);
    std::string path = std::string(TNH_SOURCE_DIR) + "/tests/bindings/lua/" + name;
    std::string error;
    if (luaL_loadfile(L, path.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0)
        error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "error without text";
    lua_settop(L, top);
    return error;
}

int LuaState::CollectorCount()
{
    // Without such a table in the registry the count stays 0.
    lua_getfield(L, LUA_REGISTRYINDEX, "tolua_gc");
    int count = 0;
    if (lua_istable(L, -1))
    {
        lua_pushnil(L);
        while (lua_next(L, -2))
        {
            ++count;
            // Drops the value but keeps the key, which lua_next needs to find the next entry.
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return count;
}
