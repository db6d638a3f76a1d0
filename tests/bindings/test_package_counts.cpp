// Each built package, opened in a bare state, registers what its table says, and the
// table holds the package's counts less the registrations still waiting for their engine
// subsystems.
#include "LuaFixture.h"

#include "bindings/Packages.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace
{
using binding::Package;
using binding::Registration;

// functions counts every registration, names only the distinct ones within a scope, so a name with
// three forms adds 3 to the first and 1 to the second.
struct Counts
{
    int functions = 0, names = 0, constants = 0, variables = 0, classes = 0;
    bool operator==(const Counts& o) const
    {
        return functions == o.functions && names == o.names && constants == o.constants &&
               variables == o.variables && classes == o.classes;
    }
};

// Lets a failed comparison print readable totals; it has to live in the same namespace as Counts
// for the test library to find it.
std::ostream& operator<<(std::ostream& out, const Counts& c)
{
    return out << c.functions << " functions (" << c.names << " names), " << c.constants
               << " constants, " << c.variables << " variables, " << c.classes << " classes";
}

// Distinct function names per scope ("" is the global table), from the table.
std::map<std::string, std::set<std::string>> FunctionNames(const Package& package)
{
    // Rows carry no scope of their own: a class row opens one and the next end row closes it, so
    // the table must be walked in order. The sets fold the forms of an overloaded name into one
    // entry.
    std::map<std::string, std::set<std::string>> scopes;
    std::string scope;
    for (int i = 0; i < package.rowCount; ++i)
    {
        const Registration& row = package.rows[i];
        if (row.kind == binding::REG_CLASS)
            scope = row.name;
        else if (row.kind == binding::REG_END_CLASS)
            scope.clear();
        else if (row.kind == binding::REG_FUNCTION || row.kind == binding::REG_OVERLOAD)
            scopes[scope].insert(row.name);
    }
    return scopes;
}

Counts TableCounts(const Package& package)
{
    Counts counts;
    for (int i = 0; i < package.rowCount; ++i)
    {
        switch (package.rows[i].kind)
        {
        case binding::REG_FUNCTION:
        case binding::REG_OVERLOAD:
            // Each further form of a name is a row of its own and counts again here.
            ++counts.functions;
            break;
        case binding::REG_CONSTANT:
            ++counts.constants;
            break;
        case binding::REG_VARIABLE:
            ++counts.variables;
            break;
        case binding::REG_CLASS:
            ++counts.classes;
            break;
        case binding::REG_END_CLASS:
            break;
        }
    }
    // Names are summed scope by scope, so a method name used by two classes counts twice.
    for (const auto& scope : FunctionNames(package))
        counts.names += int(scope.second.size());
    return counts;
}

// What the state holds after the open: functions of each scope, constants, member
// variables and classes that the package added to a state that had only the runtime.
Counts StateCounts(const Package& package, int (*open)(lua_State*))
{
    LuaState lua;
    lua_State* L = lua.L;
    // The runtime is opened first so that its own globals land in the set of earlier names and are
    // not credited to the package.
    binding::OpenRuntime(L);
    std::set<std::string> before;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX))
    {
        // The type is tested first because lua_tostring turns a numeric key into a string in
        // place, which would confuse the following lua_next.
        if (lua_type(L, -2) == LUA_TSTRING)
            before.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    // Whatever the open leaves on the stack does no harm, since the indexes below are relative to
    // the top or name the global table.
    EXPECT_EQ(open(L), 1);
    Counts counts;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX))
    {
        // A key that is not a string becomes "" and is skipped by the next test.
        std::string key = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "";
        // The accessor tables of global variables (".get", ".set") are counted below.
        if (!key.empty() && key[0] != '.' && !before.count(key))
        {
            if (lua_iscfunction(L, -1))
                ++counts.names;
            else if (lua_isnumber(L, -1))
                ++counts.constants;
            else if (lua_istable(L, -1))
            {
                // A class table is the type's metatable.
                luaL_getmetatable(L, key.c_str());
                // The registry entry under the class's name and the global of that name must be
                // the very same table, not just two tables with equal contents.
                EXPECT_TRUE(lua_rawequal(L, -1, -2)) << key;
                lua_pop(L, 1);
                ++counts.classes;
                lua_pushnil(L);
                while (lua_next(L, -2))
                {
                    std::string member = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "";
                    // Members starting with '_' or '.' are metamethods and accessor tables rather
                    // than script functions, so they stay out of the count.
                    if (lua_iscfunction(L, -1) && !member.empty() && member[0] != '_' &&
                        member[0] != '.')
                        ++counts.names;
                    lua_pop(L, 1);
                }
                // Variables are counted by their getters alone: a read-only one has no setter, and
                // counting both tables would count a writable one twice.
                lua_getfield(L, -1, ".get");
                if (lua_istable(L, -1))
                {
                    lua_pushnil(L);
                    while (lua_next(L, -2))
                    {
                        ++counts.variables;
                        lua_pop(L, 1);
                    }
                }
                // Removes the looked-up value, table or nil, so that the class table is back on
                // top for the outer loop's pop.
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    // Global variables: the runtime keeps their getters in the global table's ".get".
    lua_getfield(L, LUA_GLOBALSINDEX, ".get");
    // The field is nil when there are no global variables. These getters are not compared with the
    // state before the open, so the count relies on the bare runtime bringing none.
    if (lua_istable(L, -1))
    {
        lua_pushnil(L);
        while (lua_next(L, -2))
        {
            ++counts.variables;
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    // The state shows one function per name however many forms stand behind it, so this number is
    // taken from the table. The check of the state therefore rests on the other four.
    counts.functions = TableCounts(package).functions;
    return counts;
}

// One package with the function that opens it; the same expected totals serve for both its table
// and its opened state.
struct Case
{
    const Package* package;
    int (*open)(lua_State*);
    Counts expected;
};

TEST(PackageCounts, EachBuiltPackageRegistersItsTable)
{
    // The numbers follow the order of the fields in Counts. For Math, 96 registrations under 80
    // names mean that 16 of them are further forms of a name already registered.
    const Case cases[] = {
        {&g_CorePackage, OpenCorePackage, {79, 79, 0, 0, 0}},
        {&g_MathPackage, OpenMathPackage, {96, 80, 0, 13, 4}},
        {&g_InputPackage, OpenInputPackage, {0, 0, 240, 0, 0}},
        {&g_WorldObjectPackage, OpenWorldObjectPackage, {57, 55, 35, 0, 3}},
        {&g_MiscPackage, OpenMiscPackage, {118, 105, 8, 4, 8}},
        {&g_AudioPackage, OpenAudioPackage, {2, 2, 0, 0, 0}},
        {&g_MoviePlayerPackage, OpenMoviePlayerPackage, {10, 10, 0, 0, 0}},
        // The whole UI package: 317 + 55 + 4 + 23 = 399 registrations.
        {&g_UIPackage, OpenUIPackage, {317, 303, 55, 4, 23}},
        {&g_GFXPackage, OpenGFXPackage, {120, 117, 176, 62, 0}},
        {&g_PSysPackage, OpenPSysPackage, {17, 17, 35, 0, 0}},
        // The whole Editor package.
        {&g_EditorPackage, OpenEditorPackage, {214, 213, 12, 0, 0}},
        // The whole Server package: 224 names in 252 registrations, and the class's new
        // and delete.
        {&g_ServerPackage, OpenServerPackage, {254, 226, 15, 3, 1}},
        // The whole Client package: 260 names in 297 registrations.
        {&g_ClientPackage, OpenClientPackage, {297, 260, 4, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.package->name);
        // If this fails, the table itself has gained or lost rows; if only the next check fails,
        // the table is as expected but opening it did not produce those names.
        EXPECT_EQ(TableCounts(*c.package), c.expected);
        EXPECT_EQ(StateCounts(*c.package, c.open), c.expected);
    }
}

TEST(PackageCounts, CoreAndMathNameTheirTypes)
{
    LuaState lua;
    // Both packages share one state, because the list below mixes type names from the two.
    OpenCorePackage(lua.L);
    OpenMathPackage(lua.L);
    for (const char* type : {"CObjectProperties", "CPropertyList", "vector2", "vector3", "vector4",
                             "quaternion", "const vector3"})
    {
        // Types are looked up in the registry by name, so "const vector3" is an entry separate
        // from "vector3" and needs its own numeric tag.
        luaL_getmetatable(lua.L, type);
        EXPECT_TRUE(lua_istable(lua.L, -1)) << type;
        lua_getfield(lua.L, -1, "tag");
        EXPECT_TRUE(lua_isnumber(lua.L, -1)) << type;
        lua_pop(lua.L, 2);
    }
}

TEST(PackageCounts, InputConstantsAreSdlKeySymbols)
{
    LuaState lua;
    OpenInputPackage(lua.L);
    // Several runs are pinned at both ends, so a shifted run shows up: WORLD_0 to WORLD_95 gives
    // 160 + 95 = 255, and F1 to F15 gives 282 + 14 = 296. A constant that is absent reads as nil
    // and fails with its name in the message.
    EXPECT_EQ(lua.Run(R"(
        local expected = {
            IN_PRESSED = 1, IN_RELEASED = 0, IN_BUTTON_LEFT = 1, IN_BUTTON_WHEELDOWN = 5,
            IN_KEY_UNKNOWN = 0, IN_KEY_FIRST = 0, IN_KEY_a = 97, IN_KEY_z = 122,
            IN_KEY_ESCAPE = 27, IN_KEY_0 = 48, IN_KEY_BACKQUOTE = 96, IN_KEY_DELETE = 127,
            IN_KEY_WORLD_0 = 160, IN_KEY_WORLD_95 = 255, IN_KEY_KP0 = 256,
            IN_KEY_KP_EQUALS = 272, IN_KEY_PAGEDOWN = 281, IN_KEY_F1 = 282, IN_KEY_F15 = 296,
            IN_KEY_NUMLOCK = 300, IN_KEY_UNDO = 322,
        }
        for name, value in pairs(expected) do
            assert(_G[name] == value, name .. " is " .. tostring(_G[name]))
        end
        assert(IN_KEY_A == nil, "letters are lower case only")
    )"),
              "");
}
} // namespace
