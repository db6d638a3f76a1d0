// Each package's registrations name by name: the expected rows (scope, kind, name and,
// for constants, value) are kept as data in tests/bindings/rows, one file per package,
// in the order the package registers them. The test compares them with the package's
// table row by row and with a bare state the package was opened in, so a misspelt,
// missing, extra or moved row fails. A later package adds one line to the case table.
#include "LuaFixture.h"

#include "bindings/Packages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using binding::Package;
using binding::Registration;

// One registration in the form shared by the data files and the package tables, so that both can
// be compared directly. The scope is "-" for globals and the class name for members.
struct Row
{
    std::string scope, kind, name;
    double value = 0;
    // Set only for rows read from a file, to point a failure at its source; rows built from a
    // table keep 0.
    int line = 0;
    std::string Text() const
    {
        std::ostringstream out;
        out << scope << ' ' << kind << ' ' << name;
        if (kind == "constant")
            out << ' ' << value;
        return out.str();
    }
    bool operator==(const Row& o) const
    {
        // The line is left out on purpose, since it differs between a file row and a table row
        // that are otherwise equal. Values are compared exactly.
        return scope == o.scope && kind == o.kind && name == o.name && value == o.value;
    }
};

std::vector<Row> ReadRows(const std::string& file)
{
    std::vector<Row> rows;
    std::ifstream in(std::string(TNH_SOURCE_DIR) + "/tests/bindings/rows/" + file);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one. A file that cannot be opened yields an empty list.
    EXPECT_TRUE(in) << file;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line)
    {
        // Skipped lines still advance the counter in the loop header, so reported numbers match
        // the file.
        if (text.empty() || text[0] == '#')
            continue;
        std::istringstream words(text);
        Row row;
        row.line = line;
        // Fields are separated by white space: "- constant IN_PRESSED 1" gives scope "-", kind
        // "constant", name "IN_PRESSED" and, through the next step, value 1.
        words >> row.scope >> row.kind >> row.name;
        if (row.kind == "constant")
            words >> row.value;
        // A missing field, or a constant without a readable number, leaves the stream in a failed
        // state and is reported here; the row is kept all the same.
        EXPECT_TRUE(words && !row.name.empty()) << file << ":" << line << ": " << text;
        rows.push_back(row);
    }
    return rows;
}

// The package's table as rows of the same form.
std::vector<Row> TableRows(const Package& package)
{
    // Indexed by the registration's kind, so the order must follow that enumeration. "function"
    // appears twice because plain functions and overloads share one word in the data files.
    static const char* const kinds[] = {"function", "constant", "variable",
                                        "class",    "end",      "function"};
    std::vector<Row> rows;
    std::string scope = "-";
    for (int i = 0; i < package.rowCount; ++i)
    {
        const Registration& r = package.rows[i];
        Row row;
        row.kind = kinds[r.kind];
        // A variable without a setter gets its own kind, so losing or gaining a setter shows as a
        // changed row.
        if (r.kind == binding::REG_VARIABLE && !r.setter)
            row.kind = "readonly";
        // Class and end rows themselves belong to the global scope; only the rows between them
        // carry the class name.
        row.scope = r.kind == binding::REG_CLASS || r.kind == binding::REG_END_CLASS ? "-" : scope;
        // An end row is given the name of the class it closes, taken from the running scope.
        row.name = r.kind == binding::REG_END_CLASS ? scope : r.name;
        if (r.kind == binding::REG_CONSTANT)
            row.value = r.value;
        // The scope changes only after the row is filled in, because an end row still needs the
        // old one. For vector2 this gives "- class vector2", then members under "vector2", then "-
        // end vector2".
        if (r.kind == binding::REG_CLASS)
            scope = r.name;
        else if (r.kind == binding::REG_END_CLASS)
            scope = "-";
        rows.push_back(row);
    }
    return rows;
}

std::set<std::string> GlobalNames(lua_State* L)
{
    std::set<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX))
    {
        // Testing the type first keeps lua_tostring from converting a numeric key in place and
        // upsetting the traversal.
        if (lua_type(L, -2) == LUA_TSTRING)
            names.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    return names;
}

// Pushes the table a scope's members live in: the global table or the class table.
void PushScope(lua_State* L, const std::string& scope)
{
    if (scope == "-")
        lua_pushvalue(L, LUA_GLOBALSINDEX);
    else
        lua_getfield(L, LUA_GLOBALSINDEX, scope.c_str());
}

// Pushes scope's accessor table (".get" or ".set") of its variables, or nil. Both class
// and global variables keep them in the scope's own table.
void PushAccessors(lua_State* L, const std::string& scope, const char* which)
{
    // Exactly one value is left on the stack in either case: the accessor field, or the scope's
    // own non-table value if the class does not exist.
    PushScope(L, scope);
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, which);
        lua_remove(L, -2);
    }
}

bool HasFunction(lua_State* L, const std::string& scope, const std::string& name)
{
    PushScope(L, scope);
    bool found = false;
    if (lua_istable(L, -1))
    {
        lua_pushstring(L, name.c_str());
        // A raw read, so a function that is merely reachable through a metatable does not count as
        // registered in this scope.
        lua_rawget(L, -2);
        found = lua_iscfunction(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return found;
}

bool HasAccessor(lua_State* L, const Row& row, const char* which)
{
    // The number of values pushed below varies, so the old top is remembered and restored instead
    // of counting pops.
    int top = lua_gettop(L);
    PushAccessors(L, row.scope, which);
    bool found = false;
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, row.name.c_str());
        found = lua_isfunction(L, -1);
    }
    lua_settop(L, top);
    return found;
}

// Whether the opened state holds what the row names; "" when it does.
std::string CheckInState(lua_State* L, const Row& row)
{
    if (row.kind == "function")
        return HasFunction(L, row.scope, row.name) ? "" : "no function";
    if (row.kind == "variable" || row.kind == "readonly")
    {
        if (!HasAccessor(L, row, ".get"))
            return "no getter";
        // The setter must be present for "variable" and absent for "readonly"; either mismatch is
        // a problem, and the row's kind decides which message applies.
        if (HasAccessor(L, row, ".set") != (row.kind == "variable"))
            return row.kind == "variable" ? "no setter" : "a setter";
        return "";
    }
    // The remaining kinds are looked up as globals. An end row matches none of the branches and
    // passes, while a deferred row must still be nil, so it fails as soon as the name gets
    // registered.
    lua_getfield(L, LUA_GLOBALSINDEX, row.name.c_str());
    std::string problem;
    if (row.kind == "constant")
    {
        if (!lua_isnumber(L, -1))
            problem = "no constant";
        else if (lua_tonumber(L, -1) != row.value)
            problem = "value " + std::to_string(lua_tonumber(L, -1));
    }
    else if (row.kind == "class")
    {
        luaL_getmetatable(L, row.name.c_str());
        // The table test is needed because two nils are raw-equal: without it, a class missing
        // from both the globals and the registry would pass.
        if (!lua_istable(L, -2) || !lua_rawequal(L, -1, -2))
            problem = "no class table";
        lua_pop(L, 1);
    }
    else if (row.kind == "deferred")
        problem = lua_isnil(L, -1) ? "" : "registered, but listed as deferred";
    lua_pop(L, 1);
    return problem;
}

// One package, the function that opens it, and its data file under the rows folder.
struct Case
{
    const Package* package;
    int (*open)(lua_State*);
    const char* rows;
};

const Case kCases[] = {
    {&g_CorePackage, OpenCorePackage, "core.rows"},
    {&g_MathPackage, OpenMathPackage, "math.rows"},
    {&g_InputPackage, OpenInputPackage, "input.rows"},
    {&g_WorldObjectPackage, OpenWorldObjectPackage, "worldobject.rows"},
    {&g_MiscPackage, OpenMiscPackage, "misc.rows"},
    {&g_AudioPackage, OpenAudioPackage, "audio.rows"},
    {&g_MoviePlayerPackage, OpenMoviePlayerPackage, "movieplayer.rows"},
    {&g_UIPackage, OpenUIPackage, "ui.rows"},
    {&g_GFXPackage, OpenGFXPackage, "gfx.rows"},
    {&g_GamePackage, OpenGamePackage, "game.rows"},
    {&g_EditorPackage, OpenEditorPackage, "editor.rows"},
    {&g_ServerPackage, OpenServerPackage, "server.rows"},
    {&g_ClientPackage, OpenClientPackage, "client.rows"},
};

TEST(PackageRows, EachTableHoldsTheExpectedRowsInOrder)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.package->name);
        std::vector<Row> expected;
        // Deferred rows have no counterpart in the table, so they are dropped before positions are
        // compared.
        for (const Row& row : ReadRows(c.rows))
            if (row.kind != "deferred")
                expected.push_back(row);
        std::vector<Row> actual = TableRows(*c.package);
        // Comparing only up to the shorter length keeps the indexes valid; surplus rows on either
        // side are caught by the size check at the end.
        size_t n = std::min(expected.size(), actual.size());
        for (size_t i = 0; i < n; ++i)
            if (!(expected[i] == actual[i]))
            {
                ADD_FAILURE() << c.rows << ":" << expected[i].line << ": expected '"
                              << expected[i].Text() << "', table row " << i << " is '"
                              << actual[i].Text() << "'";
                // One missing or extra row shifts all that follow, so only the first difference is
                // reported.
                break;
            }
        EXPECT_EQ(actual.size(), expected.size());
    }
}

TEST(PackageRows, EachOpenedStateHoldsTheExpectedNamesAndNothingElse)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.package->name);
        std::vector<Row> expected = ReadRows(c.rows);
        LuaState lua;
        lua_State* L = lua.L;
        binding::OpenRuntime(L);
        std::set<std::string> before = GlobalNames(L);
        // Without a successful open there is nothing to compare, so this ends the whole test,
        // including the packages still to come.
        ASSERT_EQ(c.open(L), 1);

        std::set<std::string> named; // "scope name" of every expected function and global
        for (const Row& row : expected)
        {
            std::string problem = CheckInState(L, row);
            EXPECT_EQ(problem, "") << c.rows << ":" << row.line << ": " << row.Text();
            // Deferred names are left out so that one which does get registered also fails the
            // search for unexpected names. An end row only repeats its class.
            if (row.kind != "end" && row.kind != "deferred")
                named.insert(row.scope + " " + row.name);
        }
        // From here the check runs the other way, from what the state holds to what the rows name,
        // which catches extra registrations.
        for (const std::string& name : GlobalNames(L))
        {
            // The accessor tables of global variables were checked row by row.
            if (!before.count(name) && name[0] != '.')
            {
                EXPECT_TRUE(named.count("- " + name)) << "not in " << c.rows << ": " << name;
            }
        }
        // Members of each class table: functions and variables the rows name.
        for (const Row& row : expected)
        {
            if (row.kind != "class")
                continue;
            lua_getfield(L, LUA_GLOBALSINDEX, row.name.c_str());
            lua_pushnil(L);
            while (lua_next(L, -2))
            {
                std::string member = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "";
                // Only plain functions are looked up; metamethods, accessor tables and
                // non-function fields such as "tag" have no rows of their own.
                if (lua_iscfunction(L, -1) && !member.empty() && member[0] != '_' &&
                    member[0] != '.')
                {
                    EXPECT_TRUE(named.count(row.name + " " + member))
                        << "not in " << c.rows << ": " << row.name << "." << member;
                }
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
            for (const char* which : {".get", ".set"})
            {
                // Both accessor tables are walked, so a setter without any matching row is found
                // as well as a getter. A class without variables may give nil here, which is
                // skipped and popped.
                PushAccessors(L, row.name, which);
                if (lua_istable(L, -1))
                {
                    lua_pushnil(L);
                    while (lua_next(L, -2))
                    {
                        EXPECT_TRUE(named.count(row.name + " " + lua_tostring(L, -2)))
                            << "not in " << c.rows << ": " << row.name << "." << which;
                        lua_pop(L, 1);
                    }
                }
                lua_pop(L, 1);
            }
        }
    }
}
} // namespace
