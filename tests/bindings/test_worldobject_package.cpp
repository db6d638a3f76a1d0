// The WorldObject package in a bare state, and the profile property files through the
// Core package in a script host with every built package.
#include "CoreFixture.h"
#include "LuaFixture.h"

#include "bindings/Packages.h"
#include "bindings/ProfileProperties.h"
#include "common/StoreBuffer.h"
#include "world/ObjectProperties.h"

#include <gtest/gtest.h>

TEST(WorldObjectPackage, ConstantsAndPropertyClasses)
{
    LuaState lua;
    OpenMathPackage(lua.L);
    OpenWorldObjectPackage(lua.L);
    EXPECT_EQ(lua.RunFile("worldobject_package.lua"), "");
    // A full collection runs before the count is read, so garbage that Lua has not yet collected
    // is not taken for an object left behind.
    lua_gc(lua.L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(lua.CollectorCount(), 0);
}

namespace
{
// Adds nothing to CoreTest. GoogleTest takes the suite's name from the fixture class, so this
// gives the property tests a suite of their own.
class ProfileProperties : public CoreTest
{
};
} // namespace

TEST_F(ProfileProperties, SaveWritesTheExactBlockAndLoadReadsItBack)
{
    // Three properties go in and two come back, because the one marked PROPERTY_NOSET is not
    // written. Loading has three answers: 1 for a file read, -1 for a file that does not exist,
    // and 0 for a name or block that is refused.
    ASSERT_EQ(Run(R"(
        local p = CObjectProperties:new()
        p:AddS("Game", "Level", "caves")
        p:AddI("Game", "Secret", 7, PROPERTY_NOSET)
        p:AddB("Game", "Hard", true)
        assert(lCore_SaveProfileProperties("default", "game.prp", p))
        local q = CObjectProperties:new()
        assert(lCore_LoadProfileProperties("default", "game.prp", q) == 1)
        assert(q:GetPropertiesNum() == 2 and q:GetValS("Game", "Level") == "caves")
        assert(lCore_ProfileLoadGameProperties("default", "game.prp", q) == 1)
        assert(lCore_LoadProfileProperties("default", "missing.prp", q) == -1)
        assert(lCore_LoadProfileProperties("default", "sub\\game.prp", q) == 0)
        assert(not lCore_ProfileSaveGameProperties("default", "../up.prp", p))
        assert(not lCore_SaveProfileProperties("nobody", "game.prp", p))
        p:delete() q:delete()
    )"),
              "");
    // Builds the two properties that should have been saved and compares the bytes with the file.
    // The match also shows that properties added without a flag are saved like those with
    // PROPERTY_ARCHIVE.
    CObjectProperties expected;
    expected.AddS("Game", "Level", "caves", PROPERTY_ARCHIVE);
    expected.AddB("Game", "Hard", true, PROPERTY_ARCHIVE);
    CStoreBuffer block;
    ASSERT_TRUE(expected.Save(&block));
    EXPECT_EQ(dir.ReadFile("profiles/default/game.prp"),
              std::string(reinterpret_cast<const char*>(block.GetData()), block.GetLength()));
    // No temporary file may remain beside the finished one.
    EXPECT_FALSE(dir.Exists("profiles/default/game.prp.tmp"));
    EXPECT_NE(console.text.find("Invalid property file name"), std::string::npos);
    // This is where '../up.prp' would have landed, one folder above the profile.
    EXPECT_FALSE(dir.Exists("profiles/up.prp"));

    // A bad block reads as 0; null arguments change nothing.
    dir.WriteFile("profiles/default/bad.prp", std::string("\x05\0\0\0", 4));
    CObjectProperties list;
    EXPECT_EQ(lCore_LoadProfileProperties("default", "bad.prp", &list), 0);
    EXPECT_EQ(lCore_LoadProfileProperties(nullptr, "bad.prp", &list), 0);
    EXPECT_FALSE(lCore_SaveProfileProperties("default", "x.prp", nullptr));
}

TEST(MiscPackage, FunctionsAndUtilityClasses)
{
    LuaState lua;
    OpenMathPackage(lua.L);
    OpenWorldObjectPackage(lua.L);
    OpenMiscPackage(lua.L);
    EXPECT_EQ(lua.RunFile("misc_package.lua"), "");
    // With color4's constructors the WorldObject script checks its colours too.
    EXPECT_EQ(lua.RunFile("worldobject_package.lua"), "");
    lua_gc(lua.L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(lua.CollectorCount(), 0);
}

TEST_F(ProfileProperties, ACutFileAndNamesOutsideTheProfileAreRefused)
{
    CObjectProperties props;
    props.AddS("Game", "Level", "caves", PROPERTY_ARCHIVE);
    props.AddI("Game", "Score", 12, PROPERTY_ARCHIVE);
    ASSERT_TRUE(lCore_SaveProfileProperties("default", "game.prp", &props));
    const std::string whole = dir.ReadFile("profiles/default/game.prp");
    // Three bytes are missing at the end. The load must answer 0 and not accept the part that is
    // still whole.
    dir.WriteFile("profiles/default/cut.prp", whole.substr(0, whole.size() - 3));
    CObjectProperties read;
    EXPECT_EQ(lCore_LoadProfileProperties("default", "cut.prp", &read), 0);
    // Each name is tried as the file and as the profile. Loading answers 0 and not -1, so the name
    // itself is refused and not merely looked up and missed.
    for (const char* name : {"..", ".", "a/b", "a\\b", "c:x", ""})
    {
        EXPECT_FALSE(lCore_SaveProfileProperties("default", name, &props)) << name;
        EXPECT_EQ(lCore_LoadProfileProperties("default", name, &read), 0) << name;
        EXPECT_FALSE(lCore_SaveProfileProperties(name, "game.prp", &props)) << name;
        EXPECT_EQ(lCore_LoadProfileProperties(name, "game.prp", &read), 0) << name;
    }
    // A path beyond 255 characters is refused, never cut to another file's name.
    core.varSystem.ForceSetVar("profilesdir", (std::string(240, 'p') + "\\").c_str());
    // The folder takes 241 characters with its separator, and "default", a separator and
    // "game.prp" add 16, which makes 257 and passes the limit.
    EXPECT_FALSE(lCore_SaveProfileProperties("default", "game.prp", &props));
    EXPECT_EQ(lCore_LoadProfileProperties("default", "game.prp", &read), 0);
    EXPECT_NE(console.text.find("Property file path too long"), std::string::npos);
}
