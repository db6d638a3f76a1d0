// Console variables: creation, flags, latching, owners, listing and saving.
#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/Archive.h"
#include "common/ConfigFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
// Answers each request with allow and logs it in asked, so tests can see both whether and with
// what value the owner was consulted.
struct Owner : CCmdHandler
{
    bool allow = true;
    std::string asked;
    bool OnVarChanged(CVar* var, const char* value) override
    {
        asked += std::string(var->name) + "=" + value + ";";
        return allow;
    }
};

class VarTest : public ::testing::Test
{
protected:
    // Drops what creating the core systems printed, so tests can compare the whole console text.
    VarTest() { console.text.clear(); }

    // Declared before core, so it is in place when the core systems are created.
    CaptureConsole console;
    CoreSystems core;
    CVarSystem& vars = core.varSystem;
};
} // namespace

TEST_F(VarTest, FloatReadingFollowsTheText)
{
    // The number at the start of the text is read and the rest ignored; text without one gives 0.
    // The text itself is kept unchanged.
    struct
    {
        const char* text;
        float value;
    } cases[] = {{"1.5", 1.5f}, {"1.5abc", 1.5f}, {"abc", 0.0f}, {"", 0.0f}, {"-3", -3.0f}};
    for (const auto& c : cases)
    {
        vars.SetVar("v", c.text);
        EXPECT_FLOAT_EQ(vars.GetFloat("v"), c.value) << c.text;
        EXPECT_STREQ(vars.GetString("v"), c.text);
    }
    EXPECT_STREQ(vars.GetString("missing"), "");
    EXPECT_EQ(vars.GetFloat("missing"), 0.0f);
    EXPECT_FALSE(vars.IsModified("missing"));
}

TEST_F(VarTest, SetOfAnUnknownNameCreatesAnUnsavedVariable)
{
    // Everything after the name is the value, including the double blank. This first value also
    // becomes the default.
    core.Run("set newvar some value  with blanks");
    CVar* var = vars.FindVar("newvar");
    ASSERT_NE(var, nullptr);
    EXPECT_STREQ(var->value, "some value  with blanks");
    EXPECT_STREQ(var->defaultValue, "some value  with blanks");
    // Without the archive flag WriteVars leaves the variable out.
    EXPECT_EQ(var->flags, 0);
    EXPECT_TRUE(var->modified);
    core.Run("set onlyname");
    EXPECT_EQ(console.text, "usage: set <variable> <value>\n");
}

TEST_F(VarTest, ReadOnlyRefusesUsersButNotForcedSets)
{
    vars.CreateVar("ro", "a", CVAR_READONLY, nullptr);
    core.Run("set ro b");
    EXPECT_STREQ(vars.GetString("ro"), "a");
    EXPECT_EQ(console.text, "ro is write protected.\n");
    // ForceSetVar passes over the flag that stopped the console command, so code can still change
    // the variable.
    vars.ForceSetVar("ro", "c");
    EXPECT_STREQ(vars.GetString("ro"), "c");
}

TEST_F(VarTest, LatchedValuesWaitForApply)
{
    Owner owner;
    CVar* var = vars.CreateVar("lat", "1", CVAR_LATCHED, &owner);
    // The new value is parked in latched. Both value and floatValue keep the old one until
    // ApplyLatchedVars runs.
    vars.SetVar("lat", "2");
    EXPECT_STREQ(var->value, "1");
    EXPECT_FLOAT_EQ(var->floatValue, 1.0f);
    ASSERT_NE(var->latched, nullptr);
    EXPECT_STREQ(var->latched, "2");
    EXPECT_EQ(owner.asked, ""); // the owner is asked only when it takes effect

    vars.ApplyLatchedVars();
    EXPECT_STREQ(var->value, "2");
    EXPECT_EQ(var->latched, nullptr);
    EXPECT_EQ(owner.asked, "lat=2;");

    // Setting it back to its current value with nothing pending does nothing.
    vars.SetVar("lat", "2");
    EXPECT_EQ(var->latched, nullptr);
}

TEST_F(VarTest, ForcedSetOfLatchedReadOnlyDropsThePendingValue)
{
    CVar* var = vars.CreateVar("both", "1", CVAR_LATCHED, nullptr);
    vars.SetVar("both", "2");
    // Added after the latched set, which a read-only variable would have refused.
    var->flags |= CVAR_READONLY;
    vars.ForceSetVar("both", "3");
    EXPECT_STREQ(var->value, "3");
    // A pending "2" left behind would replace the forced "3" at the next ApplyLatchedVars.
    EXPECT_EQ(var->latched, nullptr);
}

TEST_F(VarTest, OwnerMayRefuseAndReleasedOwnerIsNotAsked)
{
    Owner owner;
    owner.allow = false;
    CVar* var = vars.CreateVar("owned", "x", 0, &owner);
    // Cleared by hand, so the check below shows whether the refused set touched it.
    var->modified = false;
    vars.SetVar("owned", "y");
    EXPECT_STREQ(var->value, "x");
    EXPECT_FALSE(var->modified);
    EXPECT_EQ(owner.asked, "owned=y;");

    // The variable holds a plain pointer to its owner. An owner that goes away first must be
    // released if the variable may still be set.
    vars.ReleaseOwner(&owner);
    vars.SetVar("owned", "z");
    EXPECT_STREQ(var->value, "z");
    EXPECT_EQ(owner.asked, "owned=y;");
}

TEST_F(VarTest, CreateKeepsAnEarlierValueAndAddsFlagsAndOwner)
{
    Owner owner;
    // Stands for a configuration that runs before the code creates its variables. CreateVar must
    // then keep the user's value and add just the flags and the owner.
    core.Run("set early fromconfig");
    CVar* var = vars.CreateVar("early", "default", CVAR_ARCHIVE, &owner);
    EXPECT_STREQ(var->value, "fromconfig");
    EXPECT_EQ(var->flags, CVAR_ARCHIVE);
    EXPECT_EQ(var->owner, &owner);
    // Registering again reports and returns the record unchanged.
    EXPECT_EQ(vars.RegisterVar("early", "other", 0, nullptr), var);
    EXPECT_EQ(console.text, "early already registered.\n");
    // A missing name or value gives null instead of a variable.
    EXPECT_EQ(vars.CreateVar(nullptr, "x", 0, nullptr), nullptr);
    EXPECT_EQ(vars.ChangeVar("early", nullptr, false), nullptr);
}

TEST_F(VarTest, ResetUserVarsRestoresDefaults)
{
    vars.CreateVar("u1", "d1", CVAR_USER, nullptr);
    vars.CreateVar("s1", "d2", 0, nullptr);
    vars.SetVar("u1", "changed");
    vars.SetVar("s1", "changed");
    // Goes by CVAR_USER, so "s1" keeps its changed value although it has a default too.
    vars.ResetUserVars();
    EXPECT_STREQ(vars.GetString("u1"), "d1");
    EXPECT_STREQ(vars.GetString("s1"), "changed");
}

TEST_F(VarTest, VarlistShowsFlagLettersNewestFirst)
{
    // The core systems have variables of their own, which would otherwise appear in the listing.
    vars.RemoveAll();
    vars.CreateVar("plain", "1", 0, nullptr);
    vars.CreateVar("arch", "2", CVAR_ARCHIVE | CVAR_USER, nullptr);
    vars.CreateVar("rolat", "3", CVAR_READONLY | CVAR_LATCHED, nullptr);
    vars.CreateVar("lat", "4", CVAR_LATCHED, nullptr);
    core.Run("varlist");
    // The first column is "a" for archived, the second "n" for read-only or "l" for latched, the
    // third "u" for user. One letter has to do for the second: "rolat" has both flags and shows
    // "n".
    EXPECT_EQ(console.text, "-l- lat \"4\"\n"
                            "-n- rolat \"3\"\n"
                            "a-u arch \"2\"\n"
                            "--- plain \"1\"\n"
                            "4 vars\n");
}

TEST_F(VarTest, WriteVarsWritesArchivedVariablesInCreationOrder)
{
    TempDir dir;
    vars.CreateVar("first", "a b", CVAR_ARCHIVE, nullptr);
    vars.CreateVar("temp", "x", 0, nullptr);
    vars.CreateVar("name", "player", CVAR_ARCHIVE | CVAR_USER, nullptr);
    vars.CreateVar("second", "2", CVAR_ARCHIVE, nullptr);
    CVar* lat = vars.CreateVar("latched", "old", CVAR_ARCHIVE | CVAR_LATCHED, nullptr);
    // The pending value is not saved: the file below gets "old", the value in effect.
    vars.SetVar("latched", "pending");
    ASSERT_NE(lat->latched, nullptr);

    // The flag selects which archived variables are written: false those without CVAR_USER, true
    // those with it. "temp" is not archived and appears in neither file.
    for (bool user : {false, true})
    {
        // Lives for one round, so the file is closed before it is read below.
        Archive archive;
        ASSERT_TRUE(archive.Open(dir.EngineJoin(user ? "u.cfg" : "s.cfg").c_str(), false, false));
        vars.WriteVars(archive, user);
    }
    EXPECT_EQ(dir.ReadFile("s.cfg"), "set first a b\nset second 2\nset latched old\n");
    EXPECT_EQ(dir.ReadFile("u.cfg"), "set name player\n");

    // A closed archive writes nothing.
    Archive closed;
    vars.WriteVars(closed, false);
}

TEST_F(VarTest, SavedLinesReadBackWhole)
{
    // Values up to the longest saved line come back unchanged through exec.
    TempDir dir;
    // 1000 characters with a blank at index 10, so both a cut at the length and a cut at the first
    // blank would show.
    std::string value(1000, 'q');
    value[10] = ' ';
    vars.CreateVar("longvalue", value.c_str(), CVAR_ARCHIVE, nullptr);
    {
        Archive archive;
        ASSERT_TRUE(archive.Open(dir.EngineJoin("cfg.cfg").c_str(), false, false));
        vars.WriteVars(archive, false);
    }
    // Removed so that the value found later can come from the file alone.
    vars.RemoveVar("longvalue");
    EXPECT_EQ(vars.FindVar("longvalue"), nullptr);
    // Lets exec find the file in the temporary directory. The trailing backslash is part of the
    // value, since a file name is put after it.
    vars.ForceSetVar("basedir", (dir.EnginePath() + "\\").c_str());
    core.Run("exec cfg.cfg");
    EXPECT_EQ(std::string(vars.GetString("longvalue")), value);
}

TEST_F(VarTest, FailedConfigurationSaveKeepsTheOldFile)
{
    TempDir dir;
    vars.CreateVar("kept", "new value", CVAR_ARCHIVE, nullptr);
    std::string path = dir.EngineJoin("config.cfg");

    // The text goes to "config.cfg.tmp" first, and after a good save no such file remains.
    ASSERT_TRUE(WriteConfigFile(path.c_str(), false, false));
    EXPECT_EQ(dir.ReadFile("config.cfg"), "set kept new value\n");
    EXPECT_FALSE(dir.Exists("config.cfg.tmp"));

    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // The temporary file is a device that is always full, as a full disk is.
    dir.WriteFile("config.cfg", "set kept old value\n");
    // Writes to the temporary name now follow the link to the device and fail for lack of space.
    std::filesystem::create_symlink("/dev/full", dir.Join("config.cfg.tmp"));
    console.text.clear();
    EXPECT_FALSE(WriteConfigFile(path.c_str(), false, false));
    // This has to stop the test. Had the link been moved over the configuration, reading it would
    // deliver zero bytes without end.
    ASSERT_FALSE(std::filesystem::is_symlink(dir.Join("config.cfg")));
    EXPECT_EQ(dir.ReadFile("config.cfg"), "set kept old value\n");
    // symlink_status examines the link itself instead of the device behind it, so a link left
    // behind would be noticed.
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::symlink_status(dir.Join("config.cfg.tmp"))));
    EXPECT_EQ(console.text, "Couldn't write '" + path + "'; the old file is kept\n");
}

// A secret's value shows nowhere: varlist, the query and the configuration writer, even
// when something adds the archive flag; a name known to be secret is so from its first
// setting, before its owner creates it.
TEST_F(VarTest, ASecretIsMaskedInListingsAndQueriesAndNeverSaved)
{
    TempDir dir;
    vars.RemoveAll();
    // No flags are given here; the name alone makes the variable secret.
    core.Run("set sv_password hunter2");
    CVar* password = vars.FindVar("sv_password");
    ASSERT_NE(nullptr, password);
    EXPECT_NE(0, password->flags & CVAR_SECRET);
    // The earlier value survives the empty default, and the archive flag is added, which would
    // normally get the variable saved.
    vars.CreateVar("sv_password", "", CVAR_ARCHIVE, nullptr);
    vars.CreateVar("token", "abc", CVAR_ARCHIVE | CVAR_SECRET, nullptr);
    vars.CreateVar("plain", "1", CVAR_ARCHIVE, nullptr);
    console.text.clear();
    core.Run("varlist");
    core.Run("sv_password");
    core.Run("token");
    // The mask has a fixed eight characters for "abc" as for "hunter2", so it does not give away
    // the length. The "a" still shows, though the value is not saved.
    EXPECT_EQ(console.text, "a-- plain \"1\"\n"
                            "a-- token \"********\"\n"
                            "a-- sv_password \"********\"\n"
                            "3 vars\n"
                            "\"sv_password\" is \"********\"\n"
                            "\"token\" is \"********\"\n");
    // Code that asks for the value still gets the real one; the mask is for output.
    EXPECT_STREQ("hunter2", vars.GetString("sv_password"));
    {
        Archive archive;
        ASSERT_TRUE(archive.Open(dir.EngineJoin("s.cfg").c_str(), false, false));
        vars.WriteVars(archive, false);
    }
    // All three variables are archived, but the two secret ones are left out.
    EXPECT_EQ(dir.ReadFile("s.cfg"), "set plain 1\n");
}
