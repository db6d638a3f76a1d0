/*
 * Checks the file manager against real folders in a temporary directory and against plain path
 * strings. Init derives the base folder from the program path and publishes it and its subfolders
 * as read-only variables. Searches run as FindFirst, repeated FindNext and a final FindClose, and
 * the manager holds the state of one search at a time. Paths given to the manager use backslashes
 * and match names without regard to case, while the helper that prepares the files takes forward
 * slashes. Tests that change the process's current directory restore it through a guard.
 */
#include "common/FileManager.h"
#include "common/VarSystem.h"

#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
// Restores the process's current directory when a test changed it.
struct CurrentDirGuard
{
    // Taken when the guard is built, so the guard must exist before ChangeDir is called. The tests
    // declare it after their TempDir; it is therefore destroyed first, and the process has left
    // the folder before the TempDir goes.
    std::filesystem::path saved = std::filesystem::current_path();
    ~CurrentDirGuard() { std::filesystem::current_path(saved); }
};

// Collects a whole search in the order the manager delivers it. The filter is passed again to
// FindNext, which takes its own arguments, and FindClose is called even when nothing was found
// because a failed search also leaves a handle value behind.
std::vector<std::string> Search(CFileManager& fm, const std::string& pattern, int required,
                                int excluded)
{
    std::vector<std::string> names;
    for (const char* name = fm.FindFirst(pattern.c_str(), required, excluded); name;
         name = fm.FindNext(required, excluded))
        names.push_back(name);
    fm.FindClose();
    return names;
}
} // namespace

TEST(FileManager, InitCreatesTheDirectoryVariables)
{
    // The variable system has to exist before Init, which creates its variables there. The console
    // capture follows it, so the text compared below starts after the systems are up.
    CoreSystems core;
    CaptureConsole console;
    CFileManager fm;
    ASSERT_TRUE(fm.Init("\\work\\main\\build\\run\\bin\\tnh"));
    EXPECT_EQ("File Manager initialized\n", console.text);

    // Init drops the program name and then the folder that holds it: "tnh" and "bin\" go, and the
    // rest is the base.
    const std::string base = "\\work\\main\\build\\run\\";
    struct Expected
    {
        const char* name;
        std::string value;
        // The pointer Init stored in the manager. The table copies these pointers, so it has to be
        // filled after Init.
        CVar* member;
    } expected[] = {
        {"basedir", base, fm.basedir},
        {"sysdir", base + "system\\", fm.sysdir},
        {"texdir", base + "textures\\", fm.texdir},
        {"scriptsdir", base + "scripts\\", fm.scriptsdir},
        {"lngpacksdir", base + "languages\\", fm.lngpacksdir},
        {"mapsdir", base + "maps\\", fm.mapsdir},
        {"modelsdir", base + "models\\", fm.modelsdir},
        {"soundsdir", base + "sounds\\", fm.soundsdir},
        {"musicdir", base + "music\\", fm.musicdir},
        {"shadersdir", base + "shaders\\", fm.shadersdir},
        {"gfxprogsdir", base + "gfxprogs\\", fm.gfxprogsdir},
        {"demosdir", base + "demos\\", fm.demosdir},
        {"savesdir", base + "saves\\", fm.savesdir},
        {"screenshotsdir", base + "screenshots\\", fm.screenshotsdir},
        {"objectsdir", base + "objects\\", fm.objectsdir},
        {"profilesdir", base + "profiles\\", fm.profilesdir},
        {"moviesdir", base + "movies\\", fm.moviesdir},
        {"3dfilesdir", base + "3dfiles\\", fm.dir3dfiles},
    };
    for (const Expected& e : expected)
    {
        CVar* var = core.varSystem.FindVar(e.name);
        ASSERT_NE(nullptr, var) << e.name;
        // Same object, not just the same value: the member and the lookup by name must lead to one
        // variable.
        EXPECT_EQ(var, e.member) << e.name;
        EXPECT_EQ(e.value, var->value) << e.name;
        EXPECT_EQ(CVAR_READONLY, var->flags & CVAR_READONLY) << e.name;
        EXPECT_EQ(nullptr, var->owner) << e.name;
    }

    // Created in the order of the table: the list holds the newest at the head.
    std::vector<std::string> order;
    // Walking from the newest and inserting each name at the front turns the list back into
    // creation order.
    for (CNode* n = core.varSystem.GetList().GetHead(); n; n = n->GetNext())
        order.insert(order.begin(), static_cast<CVar*>(n)->name);
    // An exact count, so a directory variable added to Init needs its row in the table above, at
    // the place where it is created.
    ASSERT_EQ(18u, order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(expected[i].name, order[i]);

    // Read-only: "set" cannot move a data folder.
    core.Run("set mapsdir \\elsewhere\\");
    // Compared with the old value because "set" must leave a read-only variable as it was.
    EXPECT_EQ(base + "maps\\", core.varSystem.GetString("mapsdir"));
}

TEST(FileManager, BaseDirectoryFromOtherProgramPaths)
{
    struct Case
    {
        const char* program;
        // The base ends at the backslash before the program's folder. "\bin\tnh" still has one at
        // the start, which gives "\", while "bin\tnh" has none there and gives an empty base, so
        // that "maps\" becomes a relative path.
        const char* basedir;
    } cases[] = {{"C:\\Game\\Bin\\prog.exe", "C:\\Game\\"},
                 {"\\bin\\tnh", "\\"},
                 {"tnh", ""},
                 {"bin\\tnh", ""}};
    for (const Case& c : cases)
    {
        // New systems for each case, so no variable from the previous program path is left when
        // Init runs.
        CoreSystems core;
        CFileManager fm;
        ASSERT_TRUE(fm.Init(c.program));
        EXPECT_STREQ(c.basedir, core.varSystem.GetString("basedir")) << c.program;
        EXPECT_EQ(std::string(c.basedir) + "maps\\", core.varSystem.GetString("mapsdir"));
    }
}

TEST(FileManager, PathHelpers)
{
    char out[CFileManager::PATH_SIZE];
    struct Split
    {
        const char* path;
        const char* stripped;
        const char* extension;
        const char* fileName;
        const char* directory;
    } splits[] = {
        {"a.tar.gz", "a.tar", "gz", "a.tar.gz", "a.tar.gz"},
        {"maps\\a.map", "maps\\a", "map", "a.map", "maps\\"},
        {"file.txt", "file", "txt", "file.txt", "file.txt"},
        {"noext", "noext", "", "noext", "noext"},
        {"a.b\\file", "a", "b\\file", "file", "a.b\\"},
        {"dir\\", "dir\\", "", "", "dir\\"},
    };
    // Extensions split at the last dot wherever it stands: "a.tar.gz" gives "gz", and "a.b\file"
    // gives "b\file" because the folder's dot is the last one. File names start after the last
    // backslash, so "dir\" has an empty one. A path without a backslash comes back whole from
    // GetDirectory.
    for (const Split& s : splits)
    {
        CFileManager::StripExtension(s.path, out);
        EXPECT_STREQ(s.stripped, out) << s.path;
        CFileManager::GetExtension(s.path, out);
        EXPECT_STREQ(s.extension, out) << s.path;
        CFileManager::GetFileName(s.path, out);
        EXPECT_STREQ(s.fileName, out) << s.path;
        CFileManager::GetDirectory(s.path, out);
        EXPECT_STREQ(s.directory, out) << s.path;
    }

    // Extensions compare without case and are given without the dot.
    EXPECT_TRUE(CFileManager::HasExtension("model.SMDL", "smdl"));
    EXPECT_FALSE(CFileManager::HasExtension("model", "smdl"));
    EXPECT_TRUE(CFileManager::HasExtension("a.b\\file", "b\\file"));
    // The complete extension has to match; a common beginning is not enough.
    EXPECT_FALSE(CFileManager::HasExtension("model.smdl2", "smdl"));
    EXPECT_TRUE(CFileManager::HasAnyExtension("a.b"));
    EXPECT_FALSE(CFileManager::HasAnyExtension("ab"));

    // Outputs stay within their 256 bytes.
    std::string longPath(400, 'x');
    // 400 characters go in and 255 come out, which leaves the last byte for the terminator.
    CFileManager::GetFileName(longPath.c_str(), out);
    EXPECT_EQ(255u, std::string(out).size());
}

TEST(FileManager, FilterRules)
{
    struct Case
    {
        uint32_t attributes;
        int required;
        int excluded;
        bool passes;
    } cases[] = {
        {FA_ARCHIVE, 0, 0, true},
        {FA_ARCHIVE, FA_ARCHIVE, 0, true},
        {FA_DIRECTORY, FA_ARCHIVE, 0, false},
        {FA_DIRECTORY, FA_DIRECTORY, 0, true},
        {FA_DIRECTORY | FA_HIDDEN, FA_DIRECTORY, FA_HIDDEN, false},
        {FA_ARCHIVE | FA_READONLY, 0, FA_READONLY, false},
        {FA_ARCHIVE, FA_READONLY, 0, false},
        {FA_ARCHIVE, FA_SYSTEM, 0, false},
        {FA_ARCHIVE | FA_HIDDEN, FA_ARCHIVE | FA_HIDDEN, FA_DIRECTORY, true},
    };
    // Required bits must be present, an excluded bit rejects the entry even when the requirement
    // is met, and 0 asks for nothing. A hidden folder, for instance, meets FA_DIRECTORY but fails
    // once FA_HIDDEN is excluded.
    for (const Case& c : cases)
        EXPECT_EQ(c.passes, CFileManager::PassesFilter(c.attributes, c.required, c.excluded))
            << c.attributes << " " << c.required << " " << c.excluded;
}

TEST(FileManager, SearchWithFilters)
{
    TempDir dir;
    dir.MakeDir("profiles/default");
    dir.MakeDir("profiles/Bob");
    dir.MakeDir("profiles/alice");
    dir.MakeDir("profiles/.cache");
    dir.WriteFile("profiles/readme.txt", "x");
    dir.WriteFile("profiles/.hidden", "x");

    CFileManager fm;
    // "*.*" also has to match names without a dot, such as alice and default.
    std::string pattern = dir.EngineJoin("profiles\\*.*");
    // Names come sorted without regard to case, so Bob stands between alice and default; a plain
    // byte order would put it before alice.
    EXPECT_EQ((std::vector<std::string>{".", "..", ".cache", "alice", "Bob", "default"}),
              Search(fm, pattern, FA_DIRECTORY, 0));
    // A leading dot makes an entry hidden, which removes .cache, but "." and ".." are not treated
    // as hidden and stay.
    EXPECT_EQ((std::vector<std::string>{".", "..", "alice", "Bob", "default"}),
              Search(fm, pattern, FA_DIRECTORY, FA_HIDDEN));
    EXPECT_EQ((std::vector<std::string>{".hidden", "readme.txt"}),
              Search(fm, pattern, FA_ARCHIVE, 0));
    EXPECT_EQ((std::vector<std::string>{"readme.txt"}),
              Search(fm, dir.EngineJoin("PROFILES\\*.TXT"), 0, 0));
    EXPECT_EQ(0, fm.findHandle);

    // Nothing found: null and the failed handle, until closed.
    EXPECT_EQ(nullptr, fm.FindFirst(dir.EngineJoin("profiles\\*.lng").c_str(), 0, 0));
    // Two different idle states: INVALID_FIND after a search that matched nothing, 0 after
    // FindClose. FindNext answers null in both.
    EXPECT_EQ(platform::INVALID_FIND, fm.findHandle);
    EXPECT_EQ(nullptr, fm.FindNext(0, 0));
    fm.FindClose();
    EXPECT_EQ(0, fm.findHandle);
    EXPECT_EQ(nullptr, fm.FindNext(0, 0));

    // Matches exist but none passes the filter.
    EXPECT_EQ(nullptr, fm.FindFirst(pattern.c_str(), FA_SYSTEM, 0));
    fm.FindClose();
}

TEST(FileManager, FindFirstWithoutCloseReplacesTheSearch)
{
    TempDir dir;
    dir.WriteFile("a/one.txt", "1");
    dir.WriteFile("b/two.txt", "2");
    CaptureConsole console;
    CFileManager fm;
    // Left open on purpose, so that the next FindFirst meets a running search.
    ASSERT_STREQ("one.txt", fm.FindFirst(dir.EngineJoin("a\\*.txt").c_str(), 0, 0));
    EXPECT_EQ("", console.text);
    // The old search is closed (the leak check would see it otherwise), the new one runs.
    ASSERT_STREQ("two.txt", fm.FindFirst(dir.EngineJoin("b\\*.txt").c_str(), 0, 0));
    EXPECT_EQ("FindFirst without close\n", console.text);
    // The folder b holds one file, so null here shows that nothing of the first search is
    // continued.
    EXPECT_EQ(nullptr, fm.FindNext(0, 0));
    EXPECT_STREQ(dir.EngineJoin("b\\*.txt").c_str(), fm.searchPattern);
    fm.FindClose();
}

TEST(FileManager, DirectoriesAndExistence)
{
    TempDir dir;
    CurrentDirGuard guard;
    CFileManager fm;
    std::string made = dir.EngineJoin("made");
    EXPECT_TRUE(fm.MakeDir(made.c_str()));
    // Creating a folder that is already there counts as failure, and so does a missing parent,
    // which is not created on the way.
    EXPECT_FALSE(fm.MakeDir(made.c_str()));
    EXPECT_FALSE(fm.MakeDir(dir.EngineJoin("missing\\deeper").c_str()));
    EXPECT_TRUE(dir.Exists("made"));

    dir.WriteFile("made/file.cfg", "x");
    EXPECT_TRUE(fm.FileExists(dir.EngineJoin("made\\file.cfg").c_str()));
    EXPECT_TRUE(fm.FileExists(dir.EngineJoin("MADE\\File.CFG").c_str()));
    EXPECT_FALSE(fm.FileExists(made.c_str())); // a folder is not a file
    EXPECT_FALSE(fm.FileExists(dir.EngineJoin("made\\none.cfg").c_str()));
    // The folder is passed with its trailing backslash, ready for the name to follow it.
    EXPECT_TRUE(fm.FileExistsIn((made + "\\").c_str(), "file.cfg"));
    EXPECT_FALSE(fm.FileExistsIn((made + "\\").c_str(), "none.cfg"));

    EXPECT_TRUE(fm.ChangeDir(made.c_str()));
    EXPECT_EQ(std::filesystem::path(dir.Join("made")), std::filesystem::current_path());
    // A bare name is looked up in the current directory, which the ChangeDir above has moved to
    // "made".
    EXPECT_TRUE(fm.FileExists("file.cfg"));
    EXPECT_FALSE(fm.ChangeDir("nowhere"));
}

TEST(FileManager, DeleteDirectoryIsNotRecursive)
{
    TempDir dir;
    CurrentDirGuard guard;
    CFileManager fm;
    // The folders below are named relative to the current directory, so this has to succeed before
    // anything is deleted.
    ASSERT_TRUE(fm.ChangeDir(dir.EnginePath().c_str()));

    dir.WriteFile("flat/a.cfg", "a");
    dir.WriteFile("flat/b.cfg", "b");
    dir.WriteFile("flat/.hidden", "h");
    // The files go first, hidden ones included, and then the emptied folder.
    EXPECT_TRUE(fm.DeleteDirectory("flat"));
    EXPECT_FALSE(dir.Exists("flat"));

    // A subfolder stays, so the folder stays too; its own files are gone.
    dir.WriteFile("nested/top.cfg", "t");
    dir.WriteFile("nested/sub/inner.cfg", "i");
    // False does not mean untouched: the folder's own files are already deleted when removing the
    // folder fails.
    EXPECT_FALSE(fm.DeleteDirectory("nested"));
    EXPECT_FALSE(dir.Exists("nested/top.cfg"));
    EXPECT_TRUE(dir.Exists("nested/sub/inner.cfg"));

    // An entry without the archive attribute (not a regular file) stays.
    dir.MakeDir("special");
    // A named pipe is made as an entry that is neither a regular file nor a folder. It survives,
    // and the folder that holds it does too.
    ASSERT_EQ(0, mkfifo(dir.Join("special/pipe").c_str(), 0644));
    EXPECT_FALSE(fm.DeleteDirectory("special"));
    EXPECT_TRUE(dir.Exists("special/pipe"));

    EXPECT_FALSE(fm.DeleteDirectory("absent"));
}
