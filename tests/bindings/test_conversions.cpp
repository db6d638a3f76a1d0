// The conversions the built packages do not use yet, on a package of test classes: light
// user data arguments, results and overloads, member variables of every kind (a value-type
// member boxed at its own address), global variables, and the collector kinds.
#include "LuaFixture.h"

#include "bindings/BoundTypes.h"
#include "bindings/Packages.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
// No row registers id, so a script that reads link.id gets nil. The scripts use this type for
// object identity alone.
struct TestLink
{
    int id = 7;
};

// One member for each conversion: a boxed value, a float, a bool, an int, an object pointer and a
// raw pointer. The two pointers are borrowed; freeing a holder does not free what they point to.
struct TestHolder
{
    vector3 pos; // first, so it shares the holder's address
    float weight = 0.0f;
    bool flag = false;
    int count = 0;
    TestLink* link = nullptr;
    void* handle = nullptr;
};

// Counts what the collectors did.
int s_destroyed = 0;
int s_deleted = 0;

// The release must be Destroy first and the destructor second, which is what ReleaseAfter is
// registered to do in this type's rows.
struct TestResource
{
    bool destroyed = false;
    void Destroy()
    {
        destroyed = true;
        ++s_destroyed;
    }
    // Adds 1 after Destroy and 100 without it, so the total shows the order as well as the count:
    // two proper releases give 2, while one that skipped Destroy would push the total past 100.
    ~TestResource() { s_deleted += destroyed ? 1 : 100; }
};

struct TestWindow
{
    virtual ~TestWindow() { ++s_deleted; }
};
// The derived destructor counts in s_destroyed and the base one in s_deleted. Deleting one button
// through a TestWindow pointer must therefore give 1 and 1; running the base part alone would
// leave s_destroyed at 0.
struct TestButton : TestWindow
{
    ~TestButton() override { ++s_destroyed; }
};
} // namespace

// The strings here are repeated in s_testTypes and in the Class rows, and scripts see them through
// tolua.type, so a rename has to be made in each place.
TNH_BIND_TYPE(TestLink, "TestLink");
TNH_BIND_TYPE(TestHolder, "TestHolder");
TNH_BIND_TYPE(TestResource, "TestResource");
TNH_BIND_TYPE(TestWindow, "TestWindow");
TNH_BIND_TYPE(TestButton, "TestButton");

namespace
{
using namespace binding;

void* PassPointer(void* p)
{
    return p;
}
// The three Which functions ignore their argument and return a fixed number, so the result tells a
// script which overload was chosen.
int WhichPointer(void*)
{
    return 1;
}
int WhichObject(TestLink*)
{
    return 2;
}
int WhichNumber(float)
{
    return 3;
}

// These outlive a single test, so a test that depends on their values has to set them first.
float s_level = 1.5f;
int s_fixed = 42;
vector3 s_spot(1, 2, 3);

TestLink s_link;
// Hands out the address of a static, which must not be deleted; the scripts therefore take the
// result without owned().
TestLink* TheLink()
{
    return &s_link;
}

// vector3 is listed because members and globals here use it, though its class has no row below: it
// comes from the math package.
const char* const s_testTypes[] = {"vector3",      "TestLink",   "TestHolder",
                                   "TestResource", "TestWindow", "TestButton"};
// Row order carries meaning. Rows between Class and EndClass belong to that class, the others are
// globals. An OverFunction row adds to the earlier registration of the same name, and later ones
// are tried first: Which(nil) fits both the object and the pointer overload and gives 2. A null
// setter makes g_fixed read-only. TestButton has no delete row, so its delete is found in the base
// class TestWindow.
const Registration s_testRows[] = {
    Function("PassPointer", Wrap<PassPointer>),
    Function("Which", Wrap<WhichPointer>),
    OverFunction<WhichObject>("Which"),
    OverFunction<WhichNumber>("Which"),
    Function("TheLink", Wrap<TheLink>),
    Variable("g_level", GetGlobal<&s_level>, SetGlobal<&s_level>),
    Variable("g_fixed", GetGlobal<&s_fixed>, nullptr),
    Variable("g_spot", GetGlobal<&s_spot>, SetGlobal<&s_spot>),
    Class("TestLink", "", Collect<ReleaseDelete<TestLink>>),
    EndClass(),
    Class("TestHolder", "", Collect<ReleaseDelete<TestHolder>>),
    Variable("pos", GetMember<&TestHolder::pos>, SetMember<&TestHolder::pos>),
    Variable("weight", GetMember<&TestHolder::weight>, SetMember<&TestHolder::weight>),
    Variable("flag", GetMember<&TestHolder::flag>, SetMember<&TestHolder::flag>),
    Variable("count", GetMember<&TestHolder::count>, SetMember<&TestHolder::count>),
    Variable("link", GetMember<&TestHolder::link>, SetMember<&TestHolder::link>),
    Variable("handle", GetMember<&TestHolder::handle>, SetMember<&TestHolder::handle>),
    Function("new", Static<New<TestHolder>>),
    Function("delete", Delete<TestHolder, ReleaseDelete<TestHolder>>),
    EndClass(),
    Class("TestResource", "", Collect<ReleaseAfter<&TestResource::Destroy>>),
    Function("new", Static<New<TestResource>>),
    Function("delete", Delete<TestResource, ReleaseAfter<&TestResource::Destroy>>),
    EndClass(),
    Class("TestWindow", "", Collect<ReleaseVirtual<TestWindow>>),
    Function("new", Static<New<TestWindow>>),
    Function("delete", Delete<TestWindow, ReleaseVirtual<TestWindow>>),
    EndClass(),
    Class("TestButton", "TestWindow", Collect<ReleaseVirtual<TestWindow>>),
    Function("new", Static<New<TestButton>>),
    EndClass(),
};
const Package s_testPackage = {"Test",     s_testTypes,         CountOf(s_testTypes),
                               s_testRows, CountOf(s_testRows), true};

class Conversions : public ::testing::Test
{
protected:
    Conversions()
    {
        // The math package is opened first because the test package uses vector3 without
        // registering it.
        OpenMathPackage(lua.L);
        OpenPackage(lua.L, s_testPackage);
        // The counters are shared by the whole file, so they are cleared for each test, whatever
        // ran before it.
        s_destroyed = s_deleted = 0;
    }
    LuaState lua;
};

TEST_F(Conversions, LightUserDataPassesAsTheRawPointer)
{
    // Run returns the error text, so an empty string means that the script finished and its
    // asserts held.
    EXPECT_EQ(lua.Run(R"(
        local p = lightud()
        assert(PassPointer(p) == p, "the same pointer back")
        assert(PassPointer(nil) == nil and PassPointer(3) == nil and PassPointer() == nil)
        local link = TheLink()
        -- A full user data gives its block, which comes back as light user data.
        assert(type(PassPointer(link)) == "userdata" and PassPointer(link) ~= link)
        -- The overload check of a pointer takes nil or any user data; of an object only
        -- the object (or nil); so the chain ends at the first registration for the rest.
        assert(Which(link) == 2 and Which(nil) == 2, "object")
        assert(Which(5) == 3, "number")
        assert(Which(p) == 1 and Which(io.stdout) == 1 and Which("x") == 1, "pointer")
        assert(Which(link, 1) == 1, "a value after the last argument")
    )"),
              "");
}

// The two kinds of object member treat a wrong class differently: pos, a value, keeps its
// contents, while link, a pointer, becomes null. Numbers are fitted to the field: 1e300 in count
// is held at 2147483647, the string "12" becomes 12, and flag turns 1 into true and nil into
// false. The box of pos has the same address as its holder, so the last assert checks that the two
// are still told apart by type.
TEST_F(Conversions, MemberVariablesOfEveryKind)
{
    EXPECT_EQ(lua.Run(R"(
        local h = owned(TestHolder:new())
        -- A value-type member is the owner's own storage, not a copy.
        local pos = h.pos
        assert(tolua.type(pos) == "vector3" and tolua.type(h) == "TestHolder")
        pos.x = 5
        assert(h.pos.x == 5, "written through the member's box")
        h.pos = owned(vector3:new(1, 2, 3))
        assert(pos.y == 2 and h.pos.z == 3, "the setter copies the given object")
        h.pos = nil
        h.pos = owned(vector2:new(9, 9))
        assert(h.pos.x == 1, "no object, or another class, changes nothing")
        h.weight = 2.5
        h.flag = 1
        h.count = 1e300
        assert(h.weight == 2.5 and h.flag == true and h.count == 2147483647)
        h.count = "12"
        h.flag = nil
        assert(h.count == 12 and h.flag == false)
        local link = TheLink()
        h.link = link
        assert(h.link == link and h.link.id == nil, "an object member is the same object")
        h.link = pos
        assert(h.link == nil, "an object of another class gives null")
        local p = lightud()
        h.handle = p
        assert(h.handle == p)
        h.handle = nil
        assert(h.handle == nil)
        -- The owner reads as what it is after all of this.
        assert(tolua.type(h) == "TestHolder" and h.weight == 2.5)
    )"),
              "");
}

TEST_F(Conversions, GlobalVariablesReadAndWriteTheEngineValue)
{
    // The script below overwrites two of these, so the test starts from values it sets itself.
    s_level = 1.5f;
    s_fixed = 42;
    s_spot = vector3(1, 2, 3);
    EXPECT_EQ(lua.Run(R"(
        assert(g_level == 1.5 and g_fixed == 42)
        g_level = 4
        assert(g_level == 4)
        local spot = g_spot
        spot.y = 20
        g_spot = owned(vector3:new(7, 8, 9))
        assert(spot.x == 7 and g_spot.z == 9, "boxed at the variable's own address")
    )"),
              "");
    // Read on the C++ side, so the value must have reached the variable itself and not a Lua
    // global of the same name.
    EXPECT_EQ(s_level, 4.0f);
    EXPECT_EQ(s_spot, vector3(7, 8, 9));
    // A read-only variable: the assignment stores a plain global that hides it.
    EXPECT_EQ(lua.Run("g_fixed = 'mine' assert(g_fixed == 'mine')"), "");
    EXPECT_EQ(s_fixed, 42);
    // g_level has no raw entry in _G because its assignment went through the setter; g_fixed has
    // one because there was no setter to take the value.
    EXPECT_EQ(lua.Run("assert(rawget(_G, 'g_level') == nil and rawget(_G, 'g_fixed') == 'mine')"),
              "");
}

TEST_F(Conversions, CollectorKindsFreeEachObjectOnce)
{
    // Destroy, then delete: by the collector and by an explicit delete.
    ASSERT_EQ(lua.Run("owned(TestResource:new()) collectgarbage('collect')"), "");
    // Nothing refers to the new object once the statement ends, so the full collection in the same
    // script has to release it.
    EXPECT_EQ(s_destroyed, 1);
    EXPECT_EQ(s_deleted, 1);
    ASSERT_EQ(lua.Run("local r = owned(TestResource:new()) r:delete() collectgarbage('collect')"),
              "");
    // The totals run on from 1. The explicit delete brings them to 2, and the collection after it
    // must add nothing; a second release would show as 3.
    EXPECT_EQ(s_destroyed, 2);
    EXPECT_EQ(s_deleted, 2);
    // The virtual destructor through the family's root runs the derived class's own.
    s_destroyed = s_deleted = 0;
    ASSERT_EQ(lua.Run("owned(TestButton:new()) collectgarbage('collect')"), "");
    EXPECT_EQ(s_destroyed, 1);
    EXPECT_EQ(s_deleted, 1);
    ASSERT_EQ(lua.Run("local b = owned(TestButton:new()) b:delete() collectgarbage('collect')"),
              "");
    // The delete found through TestWindow must still run the button's destructor, and the later
    // collection must not repeat it.
    EXPECT_EQ(s_destroyed, 2);
    EXPECT_EQ(s_deleted, 2);
}
} // namespace
