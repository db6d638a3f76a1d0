// The value inspector on its own: references, value texts, member lists and trees,
// node counts, and the cap that keeps self-referencing tables from exploding.
#include "script/LuaEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Checks CLuaEnv against a real Lua state. Each test starts with a fresh state and an env bound to
// it, puts values there by chunk or by the C API, and compares what the env reports. References
// are ids into a table the env keeps in the Lua registry. Member lists and the global tree are
// built on top of them as CLuaValueNode objects. Several tests also compare the stack top before
// and after, since an inspector must leave the stack as it found it.
class LuaEnvTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No libraries are opened here, so the global table starts empty. CountsGlobalNodes
        // depends on that for its count of 1.
        L = luaL_newstate();
        ASSERT_TRUE(env.Bind(L));
    }
    void TearDown() override
    {
        // Release works on the registry of the state, so it has to come before lua_close.
        env.Release();
        lua_close(L);
    }

    // A failed assertion leaves only Run, not the calling test. The message is the error text Lua
    // left on top of the stack.
    void Run(const char* code) { ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1); }

    // Value text of the result of an expression.
    std::string Text(const char* expression)
    {
        // The added "return" leaves the expression's value on the stack, where ValueText reads it
        // at -1.
        std::string code = std::string("return ") + expression;
        EXPECT_EQ(luaL_dostring(L, code.c_str()), 0);
        std::string text = CLuaEnv::ValueText(L, -1);
        lua_pop(L, 1);
        return text;
    }

    const CLuaValueNode* Child(const CLuaValueNode* node, const std::string& name)
    {
        // The first child with the name wins. A missing name gives null, so callers assert on the
        // result before they follow it.
        for (const CLuaValueNode* child : node->children)
        {
            if (child->name == name)
                return child;
        }
        return nullptr;
    }

    CLuaEnv env{"VethricReferences"};
    lua_State* L = nullptr;
};
} // namespace

TEST_F(LuaEnvTest, ReferencesStoreFetchAndRelease)
{
    int top = lua_gettop(L);
    lua_pushnil(L);
    EXPECT_EQ(env.AddRef(L), CLuaEnv::kNilReference);
    lua_pushstring(L, "first");
    // The nil before it used up no id: the first real value still gets 1.
    EXPECT_EQ(env.AddRef(L), 1);
    lua_newtable(L);
    EXPECT_EQ(env.AddRef(L), 2);
    // Three values were pushed and the top is unchanged, so AddRef pops its value, nil included.
    EXPECT_EQ(lua_gettop(L), top);

    ASSERT_TRUE(env.GetRef(L, 1));
    EXPECT_STREQ(lua_tostring(L, -1), "first");
    lua_pop(L, 1);
    EXPECT_TRUE(env.GetRef(L, CLuaEnv::kNilReference));
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    // An id never given returns false but still pushes a nil, so the caller has to pop in both
    // cases.
    EXPECT_FALSE(env.GetRef(L, 3));
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);

    EXPECT_TRUE(env.ReleaseRef(L, 1));
    EXPECT_TRUE(env.ReleaseRef(L, 1)) << "releasing twice is fine";
    EXPECT_TRUE(env.ReleaseRef(L, CLuaEnv::kNilReference));
    EXPECT_FALSE(env.ReleaseRef(L, 3));
    EXPECT_TRUE(env.GetRef(L, 1)) << "a released id pushes nil";
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    lua_pushstring(L, "next");
    EXPECT_EQ(env.AddRef(L), 3) << "ids are not reused";
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(LuaEnvTest, DescribesValuesByTheInspectorsRules)
{
    luaL_openlibs(L);
    EXPECT_EQ(Text("3"), "3");
    EXPECT_EQ(Text("-3"), "-3");
    EXPECT_EQ(Text("2.5"), "2.5");
    EXPECT_EQ(Text("-7"), "-7");
    EXPECT_EQ(Text("2147483647"), "2147483647");
    // Both ends of the signed 32-bit range print in full, while 2^40 (1099511627776) comes out
    // with six significant digits.
    EXPECT_EQ(Text("-2147483648"), "-2147483648");
    EXPECT_EQ(Text("2^40"), "1.09951e+12");
    EXPECT_EQ(Text("true"), "True");
    EXPECT_EQ(Text("false"), "False");
    EXPECT_EQ(Text("nil"), "nil");
    EXPECT_EQ(Text("'text'"), "text");

    std::string five = Text("{1, 2, 3, 4, 5}");
    // Only the tail of the text is compared; what stands before it is left open.
    EXPECT_EQ(five.substr(five.size() - std::strlen(" approx 5 items)")), " approx 5 items)");
    EXPECT_EQ(Text("{}").find("approx"), std::string::npos);
    // The table has a single entry, yet the text says 4: the count is taken from the field n.
    EXPECT_NE(Text("{n = 4}").find(" approx 4 items)"), std::string::npos);

    // Full user data carries the number under "tag" of its metatable.
    lua_newuserdata(L, 4);
    // The user data is now at -2 and its metatable on top. With key and value pushed the table is
    // at -3 for lua_rawset, and lua_setmetatable then pops it, leaving the user data on top.
    lua_newtable(L);
    lua_pushstring(L, "tag");
    lua_pushnumber(L, 17);
    lua_rawset(L, -3);
    lua_setmetatable(L, -2);
    EXPECT_EQ(CLuaEnv::GetUserDataTag(L, -1), 17);
    std::string text = CLuaEnv::ValueText(L, -1);
    EXPECT_EQ(text.substr(text.size() - 5), " (17)");
    EXPECT_STREQ(CLuaEnv::TypeText(L, -1), "User Data");
    lua_pop(L, 1);
    lua_newuserdata(L, 4);
    // Without a metatable there is no tag to read, and the result is 0.
    EXPECT_EQ(CLuaEnv::GetUserDataTag(L, -1), 0);
    lua_pop(L, 1);

    lua_getglobal(L, "print");
    EXPECT_STREQ(CLuaEnv::TypeText(L, -1), "C Function");
    lua_pop(L, 1);
    Run("function f() end");
    lua_getglobal(L, "f");
    EXPECT_STREQ(CLuaEnv::TypeText(L, -1), "Lua Function");
    lua_pop(L, 1);
}

TEST_F(LuaEnvTest, MembersSkipFunctionsAndReferenceTables)
{
    // Five entries, of which the function f is dropped, leave the four children expected below.
    // The keys 3 and true turn into the names "3" and "True".
    Run("t = {a = 1, f = function() end, sub = {1, 2}, [3] = 'three', [true] = 0}");
    lua_getglobal(L, "t");
    int reference = env.AddRef(L);
    CLuaValueNode root("t", "Table", LUA_TTABLE, "", reference, 0, nullptr);
    int top = lua_gettop(L);
    env.BuildMembers(reference, 0, &root);
    EXPECT_EQ(lua_gettop(L), top);
    ASSERT_EQ(root.children.size(), 4u);
    EXPECT_EQ(Child(&root, "f"), nullptr);
    const CLuaValueNode* sub = Child(&root, "sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->type, LUA_TTABLE);
    EXPECT_EQ(sub->typeName, "Table");
    EXPECT_GE(sub->reference, 1);
    EXPECT_EQ(sub->parent, &root);
    ASSERT_NE(Child(&root, "3"), nullptr);
    EXPECT_EQ(Child(&root, "3")->valueText, "three");
    EXPECT_EQ(Child(&root, "3")->reference, CLuaEnv::kNoReference);
    ASSERT_NE(Child(&root, "True"), nullptr);
    // Only sub is a table among the members, so one reference is kept. The one for t was taken by
    // the test itself and is not counted.
    EXPECT_EQ(env.GetKeptRefs().size(), 1u);

    // An id the table does not hold (released, or never given) adds nothing.
    CLuaValueNode empty("x", "Table", LUA_TTABLE, "", 99, 0, nullptr);
    env.BuildMembers(99, 0, &empty);
    EXPECT_TRUE(empty.children.empty());
    // This drops the reference behind sub. Its node still stands under root, so the old id can be
    // tried once more and must add nothing.
    env.ReleaseKeptRefs();
    CLuaValueNode gone("sub", "Table", LUA_TTABLE, "", sub->reference, 0, nullptr);
    env.BuildMembers(sub->reference, 0, &gone);
    EXPECT_TRUE(gone.children.empty());
}

TEST_F(LuaEnvTest, CountsGlobalNodes)
{
    env.BuildGlobals();
    EXPECT_EQ(env.CountNodes(), 1) << "an empty global table: the root alone";
    lua_pushcfunction(L, [](lua_State*) { return 0; });
    lua_setglobal(L, "onlyFunction");
    env.BuildGlobals();
    EXPECT_EQ(env.CountNodes(), 1) << "functions get no node";

    // A table under two names is expanded under each; _G under _G stops at once.
    Run("shared = {1, 2} other = shared number = 4");
    // With no base library opened there is no _G yet, so the test sets it by hand.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_setglobal(L, "_G");
    // onlyFunction is still a global here and still gets no node, so the sum below comes to 17.
    env.BuildGlobals();
    // Globals, shared(+2), other(+2), number, _G (its members: shared, other, number, _G
    // with their children; its own _G stops because the name is on the path).
    EXPECT_EQ(env.CountNodes(), 1 + 3 + 3 + 1 + (1 + 3 + 3 + 1 + 1));
    ASSERT_EQ(env.GetRoots().size(), 1u);
    EXPECT_EQ(env.GetRoots()[0]->name, "Globals");
}

TEST_F(LuaEnvTest, SelfReferencesUnderManyNamesStopAtTheNodeCap)
{
    // Ten names for one table: uncapped, about ten factorial nodes.
    Run("t = {} for i = 1, 10 do t['k' .. i] = t end");
    env.BuildGlobals();
    EXPECT_EQ(env.CountNodes(), CLuaEnv::kMaxTreeNodes);
    lua_checkstack(L, 1);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaEnvTest, DeepChainsStopAtTheDepthCap)
{
    // Each level has a name of its own, so the rule about names already on the path never applies
    // and depth alone ends the chain. The expected count is Globals, root and one node per level
    // allowed.
    Run("local t = {} root = t for i = 1, 1000 do t['n' .. i] = {} t = t['n' .. i] end");
    env.BuildGlobals();
    EXPECT_EQ(env.CountNodes(), 1 + 1 + CLuaEnv::kMaxTreeDepth);
}

TEST_F(LuaEnvTest, ReleaseRemovesTheRegistryTable)
{
    lua_pushstring(L, "VethricReferences");
    lua_rawget(L, LUA_REGISTRYINDEX);
    EXPECT_TRUE(lua_istable(L, -1));
    lua_pop(L, 1);
    // Builds a tree first, so that the checks after Release show the nodes are gone along with the
    // registry table.
    env.BuildGlobals();
    env.Release();
    lua_pushstring(L, "VethricReferences");
    lua_rawget(L, LUA_REGISTRYINDEX);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(env.GetTableMembers(), nullptr);
    EXPECT_EQ(env.CountNodes(), 0);
    ASSERT_TRUE(env.Bind(L)); // for TearDown
}
