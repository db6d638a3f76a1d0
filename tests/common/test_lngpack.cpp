// Language packs: the file grammar (groups, quotes, repeated keys, CR LF, broken files)
// and the manager (finding packs, the default pack, choosing a language, lookups that
// fall back to the default).
#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/FileManager.h"
#include "common/LngPackManager.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// ONLYDEFAULT is absent from the German pack and EMPTYELSEWHERE is empty there, which gives the
// two ways a lookup falls back to this pack.
const char* const kDefaultPack = "LANGUAGE \"English\"\n"
                                 "\n"
                                 "BEGIN_GROUP \"Menu\"\n"
                                 "TITLE \"Main menu\"\n"
                                 "QUIT \"Quit\"\n"
                                 "ONLYDEFAULT \"from the default\"\n"
                                 "EMPTYELSEWHERE \"default text\"\n"
                                 "END_GROUP\n"
                                 "END_LANGUAGE\n";

const char* const kGermanPack = "LANGUAGE \"Deutsch\"\n"
                                "BEGIN_GROUP \"Menu\"\n"
                                "TITLE \"Hauptmenue\"\n"
                                "EMPTYELSEWHERE \"\"\n"
                                "END_GROUP\n"
                                "END_LANGUAGE\n";

// Works on a single pack without the manager: a test fills in the folder and file name, then calls
// ReadHeader or Load itself.
class LngPackTest : public ::testing::Test
{
protected:
    // The members are built before this body runs, so anything printed during their construction
    // is dropped.
    LngPackTest() { console.text.clear(); }

    // A pack of the test folder, named `file`.lng, with the given bytes.
    void MakePack(CLngPack& pack, const std::string& file, const std::string& bytes)
    {
        dir.WriteFile(file + ".lng", bytes);
        // The folder keeps a trailing backslash and the file name has no extension, although the
        // file on disk ends in .lng.
        SafeFormat(pack.folder, sizeof(pack.folder), "%s\\", dir.EnginePath().c_str());
        SafeFormat(pack.fileName, sizeof(pack.fileName), "%s", file.c_str());
    }

    CaptureConsole console;
    CaptureLog log;
    TempDir dir;
};

// Runs the manager against a temporary engine folder and a real variable system, so that "set
// language" commands take the same path as in the program. A test writes its packs first and then
// calls Init, which searches for them; a changed language takes effect in Tick.
class LngManagerTest : public ::testing::Test
{
protected:
    LngManagerTest()
    {
        // The path given lies in bin under the temporary folder, and Write puts the packs in
        // languages beside bin.
        fileManager.Init(dir.EngineJoin("bin\\tnh").c_str());
        g_FileManager = &fileManager;
        CLngPackManager::SetLanguageChangedHandler(OnChanged);
        // The counter is static and outlives the fixture, which is built anew for each test, so it
        // has to start from zero here.
        s_changes = 0;
    }
    ~LngManagerTest() override
    {
        manager.Shutdown();
        // The variable system outlives the manager, so the manager gives up its variables before
        // it is destroyed.
        core.varSystem.ReleaseOwner(&manager);
        CLngPackManager::SetLanguageChangedHandler(nullptr);
        g_FileManager = nullptr;
    }

    void Write(const std::string& file, const std::string& bytes)
    {
        dir.WriteFile("languages/" + file, bytes);
    }

    // A static function, since the handler is set without an object; it can therefore count only
    // in a static member.
    static void OnChanged() { ++s_changes; }
    static int s_changes;

    // Members are destroyed in reverse order: the manager goes first, while the file manager, the
    // variable system and the captures still exist.
    CaptureConsole console;
    CaptureLog log;
    CoreSystems core;
    TempDir dir;
    CFileManager fileManager;
    CLngPackManager manager;
};
int LngManagerTest::s_changes = 0;
} // namespace

TEST_F(LngPackTest, GroupsEntriesAndQuotes)
{
    CLngPack pack;
    // The header's first word is LNG here and LANGUAGE or L in other tests; the display name comes
    // from the quoted part. Every line ends in CR LF, and the CR must not count as the line's last
    // character, or the closing quotes would stay in the texts.
    MakePack(pack, "english",
             "LNG \"English\"\r\n"
             "\r\n"
             "BEGIN_GROUP \"Menu\"\r\n"
             "TITLE \"Main menu\"\r\n"
             "QUOTE \"He said \"go\" twice\"\r\n"
             "EMPTY \"\"\r\n"
             "REPEAT \"first\"\r\n"
             "REPEAT \"second\"\r\n"
             "REPEAT \"\"\r\n"
             " \"a key of nothing is skipped\"\r\n"
             "\r\n"
             "END_GROUP\r\n"
             "  BEGIN_GROUP \"Other\"\r\n"
             "TITLE \"Other title\"\r\n"
             "two words \"spaced key\"\r\n"
             "END_GROUP\r\n"
             "END_LANGUAGE\r\n"
             "anything after the end is not read\r\n");
    // ReadHeader fills in the display name; the texts come with Load, which starts the file again
    // from its first line.
    ASSERT_TRUE(pack.ReadHeader());
    EXPECT_STREQ(pack.displayName, "English");
    ASSERT_TRUE(pack.Load()) << console.text;

    EXPECT_STREQ(pack.Lookup("Menu", "TITLE"), "Main menu");
    // The text runs from the first quote to the one that ends the line, so the inner quotes need
    // no escaping.
    EXPECT_STREQ(pack.Lookup("Menu", "QUOTE"), "He said \"go\" twice");
    // Null means the key exists with an empty text, while an unknown key gives "". Callers must be
    // ready for both.
    EXPECT_EQ(pack.Lookup("Menu", "EMPTY"), nullptr);
    // A later text replaces an earlier one, but an empty repeat does not: "first" becomes "second"
    // and stays so.
    EXPECT_STREQ(pack.Lookup("Menu", "REPEAT"), "second");
    EXPECT_STREQ(pack.Lookup("Other", "TITLE"), "Other title");
    // The key is everything before the quote except the blank next to it, so it may hold blanks of
    // its own.
    EXPECT_STREQ(pack.Lookup("Other", "two words"), "spaced key");
    // Names match exactly.
    EXPECT_STREQ(pack.Lookup("menu", "TITLE"), "");
    EXPECT_STREQ(pack.Lookup("Menu", "title"), "");
    EXPECT_STREQ(pack.Lookup("Menu", ""), "");
    EXPECT_STREQ(pack.Lookup("Nosuch", "TITLE"), "");
    EXPECT_STREQ(pack.Lookup(nullptr, "TITLE"), "");
    EXPECT_STREQ(pack.Lookup("Menu", nullptr), "");
    EXPECT_EQ(pack.groups.GetCount(), 2);
    // Seven entry lines give four entries: TITLE, QUOTE, EMPTY and REPEAT. The three REPEAT lines
    // share one entry, and the line without a key makes none.
    EXPECT_EQ(pack.FindGroup("Menu")->entries.GetCount(), 4);

    // Unloading drops the texts but keeps the display name, so an unloaded pack can still be
    // listed and chosen.
    pack.Unload();
    EXPECT_STREQ(pack.Lookup("Menu", "TITLE"), "");
    EXPECT_STREQ(pack.displayName, "English");
    // Loaded again, it holds everything once more.
    ASSERT_TRUE(pack.Load());
    EXPECT_STREQ(pack.Lookup("Menu", "TITLE"), "Main menu");
}

TEST_F(LngPackTest, BrokenFilesFailWithAMessage)
{
    const std::string header = "LANGUAGE \"Broken\"\n";
    const struct
    {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"no end marker", header + "BEGIN_GROUP \"G\"\nA \"a\"\nEND_GROUP\n",
         "the file ends without END_LANGUAGE"},
        {"ends in a group", header + "BEGIN_GROUP \"G\"\nA \"a\"\n",
         "the file ends inside a group"},
        {"empty file", "", "the file is empty"},
        {"stray line", header + "A \"a\"\nEND_LANGUAGE\n", "line 2: a line outside a group"},
        {"empty group name", header + "BEGIN_GROUP \"\"\nEND_GROUP\nEND_LANGUAGE\n",
         "an empty group name"},
        {"repeated group",
         header + "BEGIN_GROUP \"G\"\nEND_GROUP\nBEGIN_GROUP \"G\"\nEND_GROUP\nEND_LANGUAGE\n",
         "line 4: a repeated group name"},
        {"group name cut", header + "BEGIN_GROUP \"G\nEND_GROUP\nEND_LANGUAGE\n",
         "line 2: an empty group name"},
        {"group without quote", header + "BEGIN_GROUP\nEND_GROUP\nEND_LANGUAGE\n",
         "an empty group name"},
        {"line too long",
         header + "BEGIN_GROUP \"G\"\nA \"" + std::string(70000, 't') +
             "\"\nEND_GROUP\nEND_LANGUAGE\n",
         "line 3: the line is too long"},
    };
    for (const auto& c : cases)
    {
        CLngPack pack;
        MakePack(pack, "broken", c.bytes);
        // Without this, a message left by the previous case could satisfy the check.
        console.text.clear();
        EXPECT_FALSE(pack.Load()) << c.name;
        EXPECT_TRUE(Contains(console.text, c.message)) << c.name << ": " << console.text;
        EXPECT_TRUE(Contains(console.text, "broken.lng")) << c.name;
    }

    // What was read before the failure stays.
    CLngPack pack;
    // Load returns false but does not roll back, so a caller that wants no half-read texts has to
    // drop them itself.
    MakePack(pack, "partial", header + "BEGIN_GROUP \"G\"\nA \"a\"\n");
    EXPECT_FALSE(pack.Load());
    EXPECT_STREQ(pack.Lookup("G", "A"), "a");

    // A 63-character name still fits.
    MakePack(pack, "long", "L \"" + std::string(63, 'n') + "\"\nEND_LANGUAGE\n");
    EXPECT_TRUE(pack.Load());
    EXPECT_EQ(std::string(pack.displayName), std::string(63, 'n'));

    CLngPack missing;
    // This call sets a folder that exists; the next line then names a file that is not in it, so
    // only the file is missing.
    MakePack(missing, "present", header + "END_LANGUAGE\n");
    SafeFormat(missing.fileName, sizeof(missing.fileName), "absent");
    EXPECT_FALSE(missing.ReadHeader());
    EXPECT_FALSE(missing.Load());
}

TEST_F(LngPackTest, OddLinesAreReadAsTheFormatDefinesThemWithAWarning)
{
    const std::string header = "LANGUAGE \"Odd\"\n";
    // Unlike the broken files above, bytes holds only the start of a group; the loop adds the
    // header and both end markers.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* key;
        const char* text; // null: stored empty
        const char* warning;
    } cases[] = {
        // The text is what follows the quote, without the line's last character.
        {"blank after the quote", "BEGIN_GROUP \"G\"\nA \"text\" \n", "A", "text\"",
         "line 3: warning: the line does not end in a closing quote"},
        {"entry cut", "BEGIN_GROUP \"G\"\nA \"text\n", "A", "tex",
         "line 3: warning: the line does not end in a closing quote"},
        {"quote last", "BEGIN_GROUP \"G\"\nA \"\nB \"b\"\n", "A", nullptr,
         "line 3: warning: the line does not end in a closing quote"},
        // A line of blanks is not empty: an entry line without a quoted text.
        {"blank line", "BEGIN_GROUP \"G\"\n   \nB \"b\"\n", "B", "b",
         "line 3: warning: the entry has no quoted text; skipped"},
        {"no quote", "BEGIN_GROUP \"G\"\nA text\nB \"b\"\n", "B", "b",
         "line 3: warning: the entry has no quoted text; skipped"},
        {"group name with a blank after", "BEGIN_GROUP \"G\" \nA \"a\"\n", "A", "a",
         "line 2: warning: the line does not end in a closing quote"},
    };
    // After the quote, `text" ` loses its blank and leaves `text"`, and `text` loses its t and
    // leaves `tex`. With nothing after the quote the entry is stored empty. The cases that look up
    // B show that reading goes on after a skipped line.
    for (const auto& c : cases)
    {
        CLngPack pack;
        std::string bytes = header + c.bytes + "END_GROUP\nEND_LANGUAGE\n";
        // The group name of the last case is read as `G"`.
        const char* group = std::string(c.name).find("group name") == 0 ? "G\"" : "G";
        MakePack(pack, "odd", bytes);
        console.text.clear();
        // Odd lines only warn, so the load must succeed.
        ASSERT_TRUE(pack.Load()) << c.name << ": " << console.text;
        if (c.text)
            EXPECT_STREQ(pack.Lookup(group, c.key), c.text) << c.name;
        else
            EXPECT_EQ(pack.Lookup(group, c.key), nullptr) << c.name;
        // The searched text joins the end of the quoted path to the line number, so it also proves
        // which file is named.
        EXPECT_TRUE(Contains(console.text, "odd.lng', " + std::string(c.warning)))
            << c.name << ": " << console.text;
    }

    // A header with a blank after its quote, or none at all, still names the pack.
    CLngPack pack;
    // As with entries, only the last character goes: the blank is dropped and the quote stays in
    // the name.
    MakePack(pack, "header", "LANGUAGE \"English\" \nEND_LANGUAGE\n");
    ASSERT_TRUE(pack.Load());
    EXPECT_STREQ(pack.displayName, "English\"");
    // The same pack is loaded again, so the empty name also shows that the previous one was
    // cleared.
    MakePack(pack, "header", "LANGUAGE English\nEND_LANGUAGE\n");
    ASSERT_TRUE(pack.Load());
    EXPECT_STREQ(pack.displayName, "");
    // A name of 70 characters is cut to 63, and the load still succeeds.
    MakePack(pack, "header", "L \"" + std::string(70, 'n') + "\"\nEND_LANGUAGE\n");
    ASSERT_TRUE(pack.Load());
    EXPECT_EQ(std::string(pack.displayName), std::string(63, 'n'));
}

TEST_F(LngManagerTest, FindsPacksAndLoadsTheDefault)
{
    // The file name default.lng makes this the default pack; its display name is "English".
    Write("default.lng", kDefaultPack);
    Write("german.lng", kGermanPack);
    Write("notes.txt", "not a pack");
    ASSERT_TRUE(manager.Init());
    EXPECT_TRUE(Contains(console.text, "Loading language packs...\n2 language packs found.\n"))
        << console.text;
    EXPECT_FALSE(Contains(console.text, "WARNING"));
    ASSERT_NE(manager.GetDefaultPack(), nullptr);
    EXPECT_STREQ(manager.GetDefaultPack()->displayName, "English");
    // Found in the search's order, names ignoring case.
    EXPECT_STREQ(manager.GetNameAt(0), "English");
    EXPECT_STREQ(manager.GetNameAt(1), "Deutsch");
    // An index past either end gives null, so names can be listed by counting up until null.
    EXPECT_EQ(manager.GetNameAt(2), nullptr);
    EXPECT_EQ(manager.GetNameAt(-1), nullptr);
    // Only the default's texts are loaded at start.
    const CLngPack* german = static_cast<const CLngPack*>(manager.GetPacks().GetTail());
    // The German display name is known from its header, while its groups stay empty until it is
    // chosen.
    EXPECT_EQ(german->groups.GetCount(), 0);

    // Before the first tick there is no current pack; the default serves.
    EXPECT_EQ(manager.GetCurLngName(), nullptr);
    EXPECT_STREQ(manager.GetString("Menu", "TITLE"), "Main menu");
    // The first tick selects a pack and calls the handler, even though the choice is the default.
    manager.Tick(0.0f);
    EXPECT_EQ(s_changes, 1);
    EXPECT_STREQ(manager.GetCurLngName(), "English");
    // With the variable unchanged, a tick does not call the handler again.
    manager.Tick(0.0f);
    EXPECT_EQ(s_changes, 1);
}

TEST_F(LngManagerTest, ChoosingALanguageFallsBackToTheDefault)
{
    Write("default.lng", kDefaultPack);
    Write("german.lng", kGermanPack);
    ASSERT_TRUE(manager.Init());
    manager.Tick(0.0f);

    // Display name or file name, in any case; an unknown name is refused.
    core.Run("set language klingon");
    // A refused value leaves the variable as it was.
    EXPECT_STREQ(core.varSystem.GetString("language"), "English");
    // Matches the file name german; the next command matches the display name Deutsch. The
    // variable keeps the spelling typed, not the pack's own.
    core.Run("set language GERMAN");
    EXPECT_STREQ(core.varSystem.GetString("language"), "GERMAN");
    core.Run("set language deutsch");
    EXPECT_STREQ(core.varSystem.GetString("language"), "deutsch");
    console.text.clear();
    // Two accepted values since the last tick make one switch, because only the value found at the
    // tick counts: s_changes goes from 1 to 2.
    manager.Tick(0.0f);
    EXPECT_EQ(s_changes, 2);
    EXPECT_TRUE(Contains(console.text, "Loading language 'Deutsch'...\n"));
    EXPECT_STREQ(manager.GetCurLngName(), "Deutsch");

    EXPECT_STREQ(manager.GetString("Menu", "TITLE"), "Hauptmenue");
    // The German pack gives "" for this missing key and null for the empty one below; both lead to
    // the default's text.
    EXPECT_STREQ(manager.GetString("Menu", "ONLYDEFAULT"), "from the default");
    EXPECT_STREQ(manager.GetString("Menu", "EMPTYELSEWHERE"), "default text");
    // When neither pack has the entry the result is "", not null.
    EXPECT_STREQ(manager.GetString("Menu", "NOSUCH"), "");
    EXPECT_STREQ(manager.GetString("Nosuch", "TITLE"), "");
    EXPECT_STREQ(manager.GetString(nullptr, "TITLE"), "");
    EXPECT_STREQ(manager.GetString("Menu", nullptr), "");

    // Back to the default unloads the other pack; choosing it again loads it again.
    core.Run("set language english");
    manager.Tick(0.0f);
    EXPECT_STREQ(manager.GetCurLngName(), "English");
    const CLngPack* german = static_cast<const CLngPack*>(manager.GetPacks().GetTail());
    // The tail is the German pack, as the search finds default.lng before german.lng. It stays in
    // the list and only its groups are emptied.
    EXPECT_EQ(german->groups.GetCount(), 0);
    EXPECT_STREQ(manager.GetString("Menu", "TITLE"), "Main menu");
    core.Run("set language german");
    manager.Tick(0.0f);
    EXPECT_STREQ(manager.GetString("Menu", "TITLE"), "Hauptmenue");
    // One change for the first tick, then one each for deutsch, english and german.
    EXPECT_EQ(s_changes, 4);
}

TEST_F(LngManagerTest, ABrokenChosenPackLeavesTheDefaultTexts)
{
    Write("default.lng", kDefaultPack);
    // The header is whole, so the pack is found and can be chosen; the failure comes only when its
    // texts are loaded.
    Write("broken.lng", "LANGUAGE \"Broken\"\nBEGIN_GROUP \"Menu\"\nTITLE \"half\"\n");
    ASSERT_TRUE(manager.Init());
    manager.Tick(0.0f);
    console.text.clear();
    core.Run("set language broken");
    manager.Tick(0.0f);
    EXPECT_TRUE(Contains(console.text, "Faild to load Broken language pack.\n")) << console.text;
    // A failed load leaves "half" in the pack, so the manager must not serve texts from it.
    EXPECT_STREQ(manager.GetString("Menu", "TITLE"), "Main menu");
}

TEST_F(LngManagerTest, AnUnknownConfiguredLanguageSwitchesToTheDefault)
{
    Write("default.lng", kDefaultPack);
    // Set before the manager owns the variable, as a configuration file could.
    core.Run("set language klingon");
    // An unknown language in the variable does not make Init fail; it is dealt with at the first
    // tick.
    ASSERT_TRUE(manager.Init());
    manager.Tick(0.0f);
    EXPECT_TRUE(Contains(console.text, "Language 'klingon' not found. Using the default.\n"))
        << console.text;
    EXPECT_STREQ(core.varSystem.GetString("language"), "English");
    EXPECT_STREQ(manager.GetCurLngName(), "English");
    // The corrected value is selected, and the scripts told, on the next tick.
    manager.Tick(0.0f);
    // The first tick falls back and writes "English" into the variable; the second sees that new
    // value and makes the second change. The third finds nothing new, so the correction does not
    // repeat itself.
    EXPECT_EQ(s_changes, 2);
    manager.Tick(0.0f);
    EXPECT_EQ(s_changes, 2);
}

TEST_F(LngManagerTest, MissingOrBrokenDefaultPack)
{
    // No folder at all: warnings only.
    ASSERT_TRUE(manager.Init());
    EXPECT_TRUE(Contains(console.text, "0 language packs found.\n"
                                       "WARNING: no language pack found.\n"
                                       "WARNING: no default language pack found.\n"))
        << console.text;
    // Without a default pack any value is accepted, and lookups find nothing.
    core.Run("set language klingon");
    EXPECT_STREQ(core.varSystem.GetString("language"), "klingon");
    // A tick has to cope with having no pack at all to select.
    manager.Tick(0.0f);
    EXPECT_STREQ(manager.GetString("Menu", "TITLE"), "");
    manager.Shutdown();
    // Frees the language variable for the second manager below. The fixture's destructor makes
    // both calls again, so they must bear being repeated.
    core.varSystem.ReleaseOwner(&manager);

    Write("default.lng", "LANGUAGE \"English\"\nBEGIN_GROUP \"Menu\"\n");
    CLngPackManager broken;
    console.text.clear();
    // A default pack that is present but broken fails Init, whereas a missing one only warns.
    EXPECT_FALSE(broken.Init());
    EXPECT_TRUE(Contains(console.text, "Faild to load the default language pack.\n"))
        << console.text;
    EXPECT_EQ(broken.GetDefaultPack(), nullptr);
    // Shutdown is called after a failed Init as well, and still reports the unloading.
    broken.Shutdown();
    // This manager is a local destroyed at the end of the test, before the fixture's variable
    // system, so it must give up its variables here.
    core.varSystem.ReleaseOwner(&broken);
    EXPECT_TRUE(Contains(console.text, "Unloading language packs...\n"));
}
