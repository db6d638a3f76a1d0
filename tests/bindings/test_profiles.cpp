// Player profiles in a temporary base folder: listing, creating, saving, loading and
// deleting profiles and saved games, and the one-component rule for profile names.
#include "CoreFixture.h"

#include "bindings/Profiles.h"
#include "common/VarSystem.h"

namespace
{
// Each test gets two variables and a profiles folder under the temporary base folder. The variable
// user names the current profile, and sensitivity stands for a setting that belongs to a profile:
// it carries CVAR_USER and its default is 1, so a test can tell a reset from a kept value.
class Profiles : public CoreTest
{
protected:
    Profiles()
    {
        core.varSystem.CreateVar("user", "", CVAR_ARCHIVE, nullptr);
        core.varSystem.CreateVar("sensitivity", "1", CVAR_ARCHIVE | CVAR_USER, nullptr);
        // This folder is there in every test, so a listing that counted it would be one too high.
        dir.MakeDir("profiles/multiplayer");
    }
    std::string User() { return core.varSystem.GetString("user"); }
    bool LogHas(const std::string& text) const
    {
        for (const std::string& line : log.lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// The profiles folder holds multiplayer, bob, Alice and a text file, and only two of these count.
// Alice comes first although bob was made before her, so the order is not that of creation.
TEST_F(Profiles, ListingSkipsTheFoldersThatAreNoProfiles)
{
    dir.MakeDir("profiles/bob");
    dir.MakeDir("profiles/Alice");
    dir.WriteFile("profiles/notes.txt", "a file is no profile");
    EXPECT_EQ(lCore_GetProfilesCount(), 2);
    EXPECT_STREQ(lCore_GetProfileName(0), "Alice");
    EXPECT_STREQ(lCore_GetProfileName(1), "bob");
    // Valid indices run from 0 to the count less one. Outside them the name is null, which a
    // script receives as nil.
    EXPECT_EQ(lCore_GetProfileName(2), nullptr);
    EXPECT_EQ(lCore_GetProfileName(-1), nullptr);
    EXPECT_TRUE(lCore_ProfileExists("default")) << "exists, though never listed";
    EXPECT_TRUE(lCore_ProfileExists("ALICE"));
    EXPECT_FALSE(lCore_ProfileExists("notes.txt"));
    EXPECT_FALSE(lCore_ProfileExists("carol"));
    EXPECT_FALSE(lCore_ProfileExists(nullptr));
    EXPECT_EQ(Run("assert(lCore_GetProfilesCount() == 2 and lCore_GetProfileName(1) == 'bob')"
                  "assert(lCore_GetProfileName(2) == nil)"),
              "");
}

TEST_F(Profiles, CreateMakesTheFolderAndStartsFromTheDefaults)
{
    // Both settings are moved off their defaults first, so that the reset done by creating a
    // profile can be seen.
    core.varSystem.SetVar("sensitivity", "7");
    core.Run("bindkey a +forward");
    EXPECT_TRUE(lCore_CreateProfile("carol"));
    EXPECT_TRUE(dir.Exists("profiles/carol"));
    EXPECT_EQ(User(), "carol");
    EXPECT_STREQ(core.varSystem.GetString("sensitivity"), "1");
    EXPECT_EQ(input.GetBinding('a'), nullptr);
    EXPECT_FALSE(dir.Exists("profiles/carol/editor.cfg")) << "nothing is written yet";

    // Another name is put in user so that a refused create that still switched profiles would
    // show.
    core.varSystem.ForceSetVar("user", "other");
    EXPECT_FALSE(lCore_CreateProfile("carol")) << "an existing folder";
    EXPECT_EQ(User(), "other");
    EXPECT_FALSE(lCore_CreateProfile(nullptr));
}

TEST_F(Profiles, SaveWritesBindingsAndUserVariables)
{
    EXPECT_TRUE(lCore_SaveCurrentProfile()) << "no profile: nothing to write";
    ASSERT_TRUE(lCore_CreateProfile("carol"));
    core.Run("bindkey a +forward");
    core.varSystem.SetVar("sensitivity", "5");
    EXPECT_TRUE(lCore_SaveCurrentProfile());
    std::string saved = dir.ReadFile("profiles/carol/editor.cfg");
    EXPECT_NE(saved.find("unbindallkeys"), std::string::npos) << saved;
    EXPECT_NE(saved.find("bindkey a +forward"), std::string::npos) << saved;
    EXPECT_NE(saved.find("set sensitivity 5"), std::string::npos) << saved;
    // The file is run as commands from top to bottom, so a later unbindallkeys would clear the
    // keys just bound. If the second text were missing, find would give npos, the largest value,
    // and this check would pass, which is why the text is also looked for on its own.
    EXPECT_LT(saved.find("unbindallkeys"), saved.find("bindkey a"));

    // A profile whose folder went away cannot be written: reported, and not a success.
    core.varSystem.ForceSetVar("user", "gone");
    EXPECT_FALSE(lCore_SaveCurrentProfile());
    EXPECT_TRUE(LogHas("Failed to open '"));
}

// Order matters inside the load: carol's 9 has to be written before bob's file sets 3, or carol's
// value would be lost.
TEST_F(Profiles, LoadSavesTheProfileItLeavesAndRunsTheNewOnesFile)
{
    dir.WriteFile("profiles/bob/editor.cfg", "unbindallkeys\nbindkey b jump\nset sensitivity 3\n");
    ASSERT_TRUE(lCore_CreateProfile("carol"));
    core.varSystem.SetVar("sensitivity", "9");
    EXPECT_TRUE(lCore_LoadProfile("bob"));
    EXPECT_EQ(User(), "bob");
    EXPECT_STREQ(core.varSystem.GetString("sensitivity"), "3");
    EXPECT_STREQ(input.GetBinding('b'), "jump");
    // Creating carol wrote no file, so this text can only come from the save made while loading
    // bob.
    EXPECT_NE(dir.ReadFile("profiles/carol/editor.cfg").find("set sensitivity 9"),
              std::string::npos);

    // The current profile in other letter case: nothing saved, nothing loaded.
    core.varSystem.SetVar("sensitivity", "4");
    EXPECT_TRUE(lCore_LoadProfile("BOB"));
    EXPECT_STREQ(core.varSystem.GetString("sensitivity"), "4");
    EXPECT_EQ(dir.ReadFile("profiles/bob/editor.cfg").find("set sensitivity 4"), std::string::npos);

    // A profile without its file loads all the same, from the defaults.
    dir.MakeDir("profiles/empty");
    // The 4 left over from bob becomes 1, so the defaults are restored even when there is no file
    // to run.
    EXPECT_TRUE(lCore_LoadProfile("empty"));
    EXPECT_EQ(User(), "empty");
    EXPECT_STREQ(core.varSystem.GetString("sensitivity"), "1");
    EXPECT_FALSE(lCore_LoadProfile(nullptr));
}

TEST_F(Profiles, DeleteRemovesTheFolderAndLeavesTheCurrentProfile)
{
    dir.WriteFile("profiles/alice/editor.cfg", "set sensitivity 2\n");
    dir.WriteFile("profiles/alice/game.sav", "saved");
    ASSERT_TRUE(lCore_CreateProfile("bob"));
    core.Run("bindkey a +forward");
    EXPECT_TRUE(lCore_DeleteProfile("alice"));
    EXPECT_FALSE(dir.Exists("profiles/alice"));
    EXPECT_EQ(User(), "") << "whichever profile was deleted";
    // The key was bound under bob while alice was deleted, so the bindings are reset whichever
    // folder goes.
    EXPECT_EQ(input.GetBinding('a'), nullptr);

    dir.WriteFile("profiles/nested/sub/file.txt", "x");
    EXPECT_FALSE(lCore_DeleteProfile("nested")) << "a folder with a sub-folder stays";
    EXPECT_TRUE(dir.Exists("profiles/nested/sub/file.txt"));
    EXPECT_FALSE(lCore_DeleteProfile(nullptr));
}

TEST_F(Profiles, NamesThatAreNotOneFolderAreRefused)
{
    dir.WriteFile("keep.txt", "base folder file");
    dir.WriteFile("profiles/keep.txt", "profiles folder file");
    dir.WriteFile("profiles/bob/game.sav", "saved");
    // With bob current, a refused call that still changed the profile would show in the check of
    // user below.
    core.varSystem.ForceSetVar("user", "bob");
    // The list covers the parent and the folder itself, both kinds of slash, a drive colon and a
    // control character.
    const char* const names[] = {"..", ".", "", "a/b", "a\\b", "..\\bob", "c:x", "x\ty"};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        // Followed literally, ".." would mean the base folder and "." the profiles folder. Each
        // holds a keep.txt whose survival is checked after the loop.
        EXPECT_FALSE(lCore_DeleteProfile(name));
        EXPECT_FALSE(lCore_CreateProfile(name));
        EXPECT_FALSE(lCore_LoadProfile(name));
        EXPECT_FALSE(lCore_DeleteSaveGame(name));
    }
    EXPECT_TRUE(dir.Exists("keep.txt"));
    EXPECT_TRUE(dir.Exists("profiles/keep.txt"));
    EXPECT_TRUE(dir.Exists("profiles/bob/game.sav"));
    EXPECT_EQ(User(), "bob");
    EXPECT_NE(console.text.find("Invalid profile name: \"..\""), std::string::npos);
}

// The profile is given by name and is never made current here, so deleting a saved game does not
// depend on user.
TEST_F(Profiles, DeleteSaveGameRemovesOnlyTheSavedGame)
{
    dir.WriteFile("profiles/bob/game.sav", "saved");
    dir.WriteFile("profiles/bob/editor.cfg", "set sensitivity 2\n");
    EXPECT_TRUE(lCore_DeleteSaveGame("bob"));
    EXPECT_FALSE(dir.Exists("profiles/bob/game.sav"));
    EXPECT_TRUE(dir.Exists("profiles/bob/editor.cfg"));
    EXPECT_TRUE(lCore_DeleteSaveGame("bob")) << "no saved game is no failure";
    EXPECT_FALSE(lCore_DeleteSaveGame(nullptr));
}
} // namespace
