// The binding rules (conversions, overloads, out arguments, ownership, operators, the
// tolua table, tags) and the Math package's registrations, run as Lua scripts in a bare
// state.
#include "LuaFixture.h"

#include "bindings/Packages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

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

namespace
{
// A small package of a base class and a class derived from it, for the rules that need
// a class chain.
struct TestBase
{
    float a = 1.0f;
};
struct TestDerived : TestBase
{
    float b = 2.0f;
};
} // namespace
TNH_BIND_TYPE(TestBase, "TestBase");
TNH_BIND_TYPE(TestDerived, "TestDerived");

namespace
{
struct TestFirst
{
    double value = 1;
};
struct TestSecond
{
    char text[3] = "ab";
};
} // namespace
TNH_BIND_TYPE(TestFirst, "TestFirst");
TNH_BIND_TYPE(TestSecond, "TestSecnd");

namespace
{
using namespace binding;

const char* const s_chainTypes[] = {"TestBase", "TestDerived"};
const Registration s_chainRows[] = {
    Class("TestBase", "", Collect<ReleaseDelete<TestBase>>),
    Function("new", Static<New<TestBase>>),
    EndClass(),
    Class("TestDerived", "TestBase", Collect<ReleaseDelete<TestDerived>>),
    Function("new", Static<New<TestDerived>>),
    EndClass(),
};
const Package s_chainPackage = {"Chain",     s_chainTypes,         CountOf(s_chainTypes),
                                s_chainRows, CountOf(s_chainRows), false};

TEST_F(BindingFrame, CastGoesOnlyToTheObjectsClassOrItsBases)
{
    OpenPackage(lua.L, s_chainPackage);
    EXPECT_EQ(lua.Run(R"(
        local v2, v3 = owned(vector2:new(1, 2)), owned(vector3:new(3, 4, 0))
        local base, derived = owned(TestBase:new()), owned(TestDerived:new())
        -- Refused: an unknown type, a class the object is not, a derived class of a base
        -- object, light and foreign user data, missing arguments.
        assert(tolua.cast(v3, "nosuchtype") == nil, "unknown type")
        assert(tolua.cast(v2, "vector4") == nil, "a larger class")
        assert(tolua.cast(v3, "quaternion") == nil, "another class")
        assert(tolua.cast(base, "TestDerived") == nil, "down the chain")
        assert(tolua.cast(io.stdout, "vector3") == nil, "foreign user data")
        assert(tolua.cast(lightud(), "vector3") == nil, "light user data")
        assert(tolua.cast(v3, "FILE*") == nil, "a metatable that is not a class")
        assert(tolua.cast(v3) == nil and tolua.cast(nil, "vector3") == nil, "missing")
        assert(tolua.cast({}, "vector3") == nil and tolua.cast(3, "vector3") == nil)
        -- Allowed: its own class, its const form, a base.
        assert(tolua.cast(v3, "vector3") == v3, "own class")
        assert(tolua.cast(v3, "const vector3"):len() == 5, "const form")
        local up = tolua.cast(derived, "TestBase")
        assert(up ~= nil and tolua.type(up) ~= nil, "to a base")
        local deleted = vector3:new()
        deleted:delete()
        assert(tolua.cast(deleted, "vector3") == nil, "a deleted object")
    )"),
              "");
}

// A script that gives the registry a metatable cannot make a wrapper raise: the frame's
// lookups are raw.
TEST_F(BindingFrame, AHostileRegistryMetatableRaisesNothingInAWrapper)
{
    EXPECT_EQ(lua.Run(R"(
        local a, b = owned(vector3:new(1, 2, 3)), owned(vector3:new(4, 5, 6))
        local q = owned(quaternion:new())
        debug.setmetatable(debug.getregistry(), {
            __index = function(t, k) error("looked up " .. tostring(k)) end,
            __newindex = function(t, k) error("stored " .. tostring(k)) end })
        assert(lMath_Vec3DotProduct(a, b) == 32 and lMath_Vec3DotProduct(a, q) == 0)
        assert(tolua.cast(a, "nosuchtype") == nil and tolua.cast(a, "vector3") == a)
        local c = owned(vector3:new(a))
        assert(c.y == 2 and q.w == 1)
        debug.setmetatable(debug.getregistry(), nil)
    )"),
              "");
}

// An allocator that serves every state from the start of one arena and never reuses a
// block, so two states that make the same allocations get the same addresses.
struct Arena
{
    alignas(16) static inline unsigned char bytes[8 << 20];
    static inline size_t used = 0;
    static void* Alloc(void*, void* ptr, size_t oldSize, size_t newSize)
    {
        if (newSize == 0)
            return nullptr;
        size_t size = (newSize + 15) & ~size_t(15);
        if (used + size > sizeof(bytes))
            return nullptr;
        void* block = bytes + used;
        used += size;
        if (ptr)
            std::memcpy(block, ptr, oldSize < newSize ? oldSize : newSize);
        return block;
    }
};

bool TakesFirst(TestFirst* first)
{
    return first != nullptr;
}

const char* const s_firstTypes[] = {"TestFirst"};
const Registration s_firstRows[] = {
    Class("TestFirst", "", Collect<ReleaseDelete<TestFirst>>),
    Function("new", Static<New<TestFirst>>),
    EndClass(),
    Function("TakesFirst", Wrap<TakesFirst>),
};
// The same shape with a class of another name of the same length, and the same wrapper.
const char* const s_secondTypes[] = {"TestSecnd"};
const Registration s_secondRows[] = {
    Class("TestSecnd", "", Collect<ReleaseDelete<TestSecond>>),
    Function("new", Static<New<TestSecond>>),
    EndClass(),
    Function("TakesFirst", Wrap<TakesFirst>),
};

// A closed state forgets its cached metatables: a later state at the same address whose
// other class's metatable lies where the first state's TestFirst metatable lay does not
// get its objects taken for TestFirst objects.
TEST(BindingFrameOpen, TheMetatableCacheNeverOutlivesItsState)
{
    const void* firstMetatable = nullptr;
    const void* firstState = nullptr;
    for (int round = 0; round < 2; ++round)
    {
        Arena::used = 0;
        lua_State* L = lua_newstate(Arena::Alloc, nullptr);
        ASSERT_NE(L, nullptr);
        const Package package =
            round == 0
                ? Package{"First", s_firstTypes, 1, s_firstRows, CountOf(s_firstRows), false}
                : Package{"Second", s_secondTypes, 1, s_secondRows, CountOf(s_secondRows), false};
        OpenPackage(L, package);
        luaL_getmetatable(L, round == 0 ? "TestFirst" : "TestSecnd");
        const void* metatable = lua_topointer(L, -1);
        lua_pop(L, 1);
        luaopen_base(L);
        lua_settop(L, 0);
        const char* probe =
            round == 0 ? "local o = TestFirst:new() tolua.takeownership(o) return TakesFirst(o)"
                       : "local o = TestSecnd:new() tolua.takeownership(o) return TakesFirst(o)";
        ASSERT_EQ(luaL_dostring(L, probe), 0) << lua_tostring(L, -1);
        bool accepted = lua_toboolean(L, -1);
        if (round == 0)
        {
            EXPECT_TRUE(accepted);
            firstMetatable = metatable;
            firstState = L;
        }
        else
        {
            // The case only shows when the addresses repeat, which this allocator makes so.
            ASSERT_EQ(static_cast<const void*>(L), firstState);
            ASSERT_EQ(metatable, firstMetatable);
            EXPECT_FALSE(accepted) << "an object of another class passed as TestFirst";
        }
        lua_close(L);
    }
}

int Marker(lua_State*)
{
    return 0;
}

// A table whose class blocks do not close one by one registers nothing.
TEST(BindingFrameOpen, ClassBlocksAreCheckedBeforeAnythingRegisters)
{
    const Registration nested[] = {Function("marker", Marker), Class("TestBase", "", nullptr),
                                   Class("TestDerived", "TestBase", nullptr), EndClass(),
                                   EndClass()};
    const Registration stray[] = {Function("marker", Marker), EndClass()};
    const Registration unclosed[] = {Function("marker", Marker), Class("TestBase", "", nullptr),
                                     Function("new", Static<New<TestBase>>)};
    const Registration closed[] = {Function("marker", Marker), Class("TestBase", "", nullptr),
                                   EndClass()};
    const struct
    {
        const Registration* rows;
        int count;
        bool opens;
    } cases[] = {{nested, CountOf(nested), false},
                 {stray, CountOf(stray), false},
                 {unclosed, CountOf(unclosed), false},
                 {closed, CountOf(closed), true}};
    for (const auto& c : cases)
    {
        const Package package = {"Blocks", s_chainTypes, 1, c.rows, c.count, false};
        char problem[160] = "";
        EXPECT_EQ(CheckPackage(package, problem, sizeof(problem)), c.opens) << problem;
        LuaState lua;
        EXPECT_EQ(OpenPackage(lua.L, package), 1);
        lua_getglobal(lua.L, "marker");
        EXPECT_EQ(lua_isfunction(lua.L, -1), c.opens) << problem;
    }
}

// An allocator that refuses once the state holds more than `limit` bytes.
struct CappedMemory
{
    size_t used = 0;
    size_t limit = static_cast<size_t>(-1);
    static void* Alloc(void* ud, void* ptr, size_t oldSize, size_t newSize)
    {
        auto* self = static_cast<CappedMemory*>(ud);
        if (newSize == 0)
        {
            std::free(ptr);
            self->used -= oldSize;
            return nullptr;
        }
        if (newSize > oldSize && self->used - oldSize + newSize > self->limit)
            return nullptr;
        void* block = std::realloc(ptr, newSize);
        if (block)
            self->used = self->used - oldSize + newSize;
        return block;
    }
};

// Out of memory at any point of an open reports the failure and leaves a state that runs
// and closes; without the protection Lua ends the process with a panic.
TEST(BindingFrameOpen, RunningOutOfMemoryWhileOpeningNeverPanics)
{
    int (*const opens[])(lua_State*) = {OpenCorePackage, OpenMathPackage, OpenInputPackage};
    for (auto open : opens)
    {
        bool completed = false;
        for (size_t extra = 0; extra < 400000 && !completed; extra += 512)
        {
            CappedMemory memory;
            lua_State* L = lua_newstate(CappedMemory::Alloc, &memory);
            ASSERT_NE(L, nullptr);
            luaL_openlibs(L);
            memory.limit = memory.used + extra;
            EXPECT_EQ(open(L), 1);
            memory.limit = static_cast<size_t>(-1);
            EXPECT_EQ(luaL_dostring(L, "x = 1 + 1"), 0);
            lua_getglobal(L, "tolua");
            completed = lua_istable(L, -1) && extra > 200000;
            lua_close(L);
        }
        EXPECT_TRUE(completed);
    }
}
} // namespace
