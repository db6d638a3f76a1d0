/*
 * Tests the platform layer that lets backslash paths and names in any case work on a
 * case-sensitive file system. Most tests fill a TempDir through plain system paths and then reach
 * the same files through engine paths, so a pass shows that the two forms meet. List and ReadAll
 * drain a search or a stream so that a whole result can be compared at once. Streams from OpenFile
 * belong to the caller, who deletes them.
 */
#include "platform/FileSystem.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace platform;

namespace
{
struct Entry
{
    std::string name;
    uint32_t attributes;
    bool operator==(const Entry& o) const { return name == o.name && attributes == o.attributes; }
};

// gtest prints a mismatch through this and finds it by argument-dependent lookup, so it must stay
// in Entry's namespace.
std::ostream& operator<<(std::ostream& out, const Entry& e)
{
    return out << e.name << ":" << e.attributes;
}

// An invalid handle means nothing was found and gives an empty list. FindFirst already fills in
// the first entry, hence the loop that stores before it asks for the next.
std::vector<Entry> List(const std::string& pattern)
{
    std::vector<Entry> entries;
    FindData data;
    FindHandle h = FindFirst(pattern.c_str(), &data);
    if (h == INVALID_FIND)
        return entries;
    do
        entries.push_back({data.name, data.attributes});
    while (FindNext(h, &data));
    FindClose(h);
    return entries;
}

std::vector<std::string> Names(const std::string& pattern)
{
    std::vector<std::string> names;
    for (const Entry& e : List(pattern))
        names.push_back(e.name);
    return names;
}

std::string ReadAll(FileStream* stream)
{
    std::string text;
    // An int, so that the negative end mark stays apart from the byte values 0 to 255.
    for (int c; (c = stream->GetByte()) >= 0;)
        text += static_cast<char>(c);
    return text;
}
} // namespace

// Matching ignores case. A final .* also accepts a name without a dot, so *.* takes Makefile and
// save.* takes save, while *.lng still needs its dot and rejects lng. A ? takes exactly one
// character.
TEST(Wildcard, ClassicRules)
{
    struct Case
    {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "readme.txt", true},
        {"*.*", "Makefile", true},
        {"*.*", ".", true},
        {"*.*", "..", true},
        {"*", "anything", true},
        {"*.lng", "english.LNG", true},
        {"*.lng", "english.lng.bak", false},
        {"*.lng", "lng", false},
        {"?at", "Cat", true},
        {"?at", "at", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"save.*", "save", true},
        {"save.*", "SAVE.01", true},
        {"exact.cfg", "EXACT.CFG", true},
        {"exact.cfg", "exact.cf", false},
        {"*x", "", false},
        {"", "a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.matches, MatchWildcard(c.pattern, c.name)) << c.pattern << " / " << c.name;
}

TEST(FileSystem, SearchOrderAndAttributes)
{
    TempDir dir;
    dir.WriteFile("tree/beta.txt", "b");
    dir.WriteFile("tree/Alpha.TXT", "a");
    dir.WriteFile("tree/gamma", "g");
    dir.WriteFile("tree/.secret", "s");
    dir.WriteFile("tree/locked.txt", "l");
    dir.MakeDir("tree/Sub");
    dir.MakeDir("tree/.git");
    chmod(dir.Join("tree/locked.txt").c_str(), 0444);

    // The order is part of the check: sorted ignoring case, so Sub comes last, where byte order
    // would put it before beta.txt. A leading dot means hidden, except for . and .. themselves.
    std::vector<Entry> expected = {
        {".", ATTR_DIRECTORY},
        {"..", ATTR_DIRECTORY},
        {".git", ATTR_DIRECTORY | ATTR_HIDDEN},
        {".secret", ATTR_ARCHIVE | ATTR_HIDDEN},
        {"Alpha.TXT", ATTR_ARCHIVE},
        {"beta.txt", ATTR_ARCHIVE},
        {"gamma", ATTR_ARCHIVE},
        {"locked.txt", ATTR_ARCHIVE | ATTR_READONLY},
        {"Sub", ATTR_DIRECTORY},
    };
    EXPECT_EQ(expected, List(dir.EngineJoin("tree\\*.*")));
    EXPECT_EQ(expected, List(dir.Join("tree/*")));
    EXPECT_EQ((std::vector<std::string>{"Alpha.TXT", "beta.txt", "locked.txt"}),
              Names(dir.EngineJoin("tree\\*.txt")));
    // A pattern without wildcards works as a lookup and reports the stored spelling.
    EXPECT_EQ((std::vector<std::string>{"gamma"}), Names(dir.EngineJoin("TREE\\GAMMA")));

    FindData data;
    EXPECT_EQ(INVALID_FIND, FindFirst(dir.EngineJoin("tree\\*.none").c_str(), &data));
    EXPECT_EQ(INVALID_FIND, FindFirst(dir.EngineJoin("nowhere\\*.*").c_str(), &data));
    // No name follows the separator, so there is nothing to match.
    EXPECT_EQ(INVALID_FIND, FindFirst(dir.EngineJoin("tree\\").c_str(), &data));
    EXPECT_FALSE(FindNext(INVALID_FIND, &data));
    FindClose(INVALID_FIND);
}

TEST(FileSystem, SearchInTheCurrentDirectory)
{
    TempDir dir;
    dir.WriteFile("x.lng", "");
    // The working directory belongs to the whole process; unless it is put back, later tests would
    // start in this test's folder.
    std::filesystem::path saved = std::filesystem::current_path();
    ASSERT_TRUE(ChangeDir(dir.EnginePath().c_str()));
    EXPECT_EQ((std::vector<std::string>{"x.lng"}), Names("*.lng"));
    EXPECT_EQ(dir.EnginePath(), GetCurrentDir());
    std::filesystem::current_path(saved);
}

TEST(FileSystem, ResolvesCaseIgnoringEachComponent)
{
    TempDir dir;
    dir.WriteFile("Data/Maps/Town.MAP", "town");
    FileStream* stream = OpenFile(dir.EngineJoin("data\\maps\\town.map").c_str(), "rb");
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ("town", ReadAll(stream));
    delete stream;

    EXPECT_EQ(dir.Join("Data/Maps/Town.MAP"),
              ResolvePath(dir.EngineJoin("DATA\\maps\\TOWN.map").c_str()));
    // What does not exist stays as written from that component on.
    EXPECT_EQ(dir.Join("Data/Maps/new/Deep.map"),
              ResolvePath(dir.EngineJoin("data\\maps\\new\\Deep.map").c_str()));
    // As written when it exists, even beside a differently cased twin.
    dir.WriteFile("Data/Maps/town.map", "twin");
    EXPECT_EQ(dir.Join("Data/Maps/town.map"),
              ResolvePath(dir.EngineJoin("Data\\Maps\\town.map").c_str()));

    // Writing through a differently cased name replaces the existing file.
    dir.WriteFile("cfg/Config.cfg", "old");
    // Without the case-ignoring lookup this open would fail, as opening for writing makes no
    // folders.
    stream = OpenFile(dir.EngineJoin("CFG\\config.CFG").c_str(), "wt");
    ASSERT_NE(nullptr, stream);
    stream->Write("new\n", 4);
    delete stream;
    EXPECT_EQ("new\n", dir.ReadFile("cfg/Config.cfg"));
    EXPECT_FALSE(dir.Exists("CFG"));

    StatInfo info;
    // Two files now match ignoring case and neither exactly; both have the same attributes, so the
    // check does not depend on which one is taken.
    ASSERT_TRUE(Stat(dir.EngineJoin("data\\MAPS\\town.MAP").c_str(), &info));
    EXPECT_EQ(ATTR_ARCHIVE, info.attributes);
    ASSERT_TRUE(Stat(dir.EngineJoin("DATA").c_str(), &info));
    EXPECT_EQ(ATTR_DIRECTORY, info.attributes);
    EXPECT_FALSE(Stat(dir.EngineJoin("data\\none").c_str(), &info));
}

TEST(FileSystem, NamesResolveWithoutTrailingBlanksAndDots)
{
    TempDir dir;
    dir.WriteFile("Sub/my.cfg", "cfg");
    dir.WriteFile("dots./x", "as written");
    // A name that exists as written is kept, as in dots./x. Otherwise trailing blanks and dots are
    // ignored in any mix, so "MY.CFG . " finds my.cfg. "none. " exists in neither form and stays
    // as written, and so do . and a lone blank, of which stripping would leave nothing.
    const struct
    {
        const char* engineName;
        const char* resolved; // relative to the folder
    } cases[] = {
        {"Sub\\my.cfg ", "Sub/my.cfg"},    {"Sub\\my.cfg.", "Sub/my.cfg"},
        {"sub \\MY.CFG . ", "Sub/my.cfg"}, {"Sub.\\my.cfg", "Sub/my.cfg"},
        {"dots.\\x", "dots./x"},           {"Sub\\.", "Sub/."},
        {"Sub\\none. ", "Sub/none. "},     {"Sub\\ ", "Sub/ "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dir.Join(c.resolved), ResolvePath(dir.EngineJoin(c.engineName).c_str()))
            << c.engineName;
    FileStream* stream = OpenFile(dir.EngineJoin("sub\\my.cfg  ").c_str(), "rb");
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ("cfg", ReadAll(stream));
    delete stream;
}

TEST(FileSystem, CloseReportsWritesThatFailed)
{
    TempDir dir;
    FileStream* good = OpenFile(dir.EngineJoin("good.bin").c_str(), "wb");
    ASSERT_NE(nullptr, good);
    good->Write("data", 4);
    EXPECT_TRUE(good->Close());
    EXPECT_TRUE(good->Close()); // the answer stays
    delete good;
    EXPECT_EQ("data", dir.ReadFile("good.bin"));

    // A device that is always full, as a full disk answers the buffered writes.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    FileStream* full = OpenFile("\\dev\\full", "wb");
    ASSERT_NE(nullptr, full);
    std::string block(100, 'x');
    // So short a write fits the stream's buffer and the device refuses it only at the flush, which
    // is why the answer of Close is checked here.
    full->Write(block.data(), block.size());
    EXPECT_FALSE(full->Close());
    EXPECT_FALSE(full->Close());
    delete full;
}

TEST(FileSystem, TextModeDropsTheCrOfCrLf)
{
    TempDir dir;
    dir.WriteFile("crlf.txt", std::string("one\r\ntwo\r\n\r\nlone\rcr\r\r\nend\r", 26));
    FileStream* text = OpenFile(dir.EngineJoin("crlf.txt").c_str(), "rt");
    ASSERT_NE(nullptr, text);
    // Only a CR directly before an LF goes: of CR CR LF the first CR stays, as does the one at the
    // end of the file, where no LF can follow.
    EXPECT_EQ("one\ntwo\n\nlone\rcr\r\nend\r", ReadAll(text));
    EXPECT_TRUE(text->AtEnd());
    delete text;

    // Block reads filter the same way; the position stays that of the bytes stored.
    text = OpenFile(dir.EngineJoin("crlf.txt").c_str(), "rt");
    char block[5];
    ASSERT_EQ(5u, text->Read(block, 5));
    EXPECT_EQ("one\nt", std::string(block, 5));
    // Five characters came from six stored bytes, since the CR was read and dropped.
    EXPECT_EQ(6, text->Tell());
    ASSERT_TRUE(text->Seek(0, SEEK_END));
    EXPECT_EQ(26, text->Tell());
    // Byte 6 is the w of "two". Anything read ahead before the seek must not turn up after it.
    ASSERT_TRUE(text->Seek(6, SEEK_SET));
    EXPECT_EQ('w', text->GetByte());
    delete text;

    FileStream* binary = OpenFile(dir.EngineJoin("crlf.txt").c_str(), "rb");
    EXPECT_EQ(26u, ReadAll(binary).size());
    delete binary;

    // Text writes write LF as given.
    FileStream* out = OpenFile(dir.EngineJoin("lf.txt").c_str(), "wt");
    out->Write("a\nb\n", 4);
    // Deleting the stream also writes out what it buffered, with no Close before it.
    delete out;
    EXPECT_EQ("a\nb\n", dir.ReadFile("lf.txt"));
}

TEST(FileSystem, OpenRefusals)
{
    TempDir dir;
    dir.MakeDir("folder");
    // On Linux, fopen in a read mode succeeds on a folder, so this case needs a refusal of its
    // own.
    EXPECT_EQ(nullptr, OpenFile(dir.EngineJoin("folder").c_str(), "rb"));
    EXPECT_EQ(nullptr, OpenFile(dir.EngineJoin("missing.txt").c_str(), "rb"));
    EXPECT_EQ(nullptr, OpenFile(dir.EngineJoin("nofolder\\new.txt").c_str(), "wb"));
    EXPECT_EQ(nullptr, OpenFile(dir.EngineJoin("x").c_str(), "q"));
    EXPECT_EQ(nullptr, OpenFile(nullptr, "rb"));
}

TEST(FileSystem, DirectoriesAndFiles)
{
    TempDir dir;
    EXPECT_TRUE(MakeDir(dir.EngineJoin("made").c_str()));
    EXPECT_FALSE(MakeDir(dir.EngineJoin("MADE").c_str())); // exists ignoring case
    EXPECT_TRUE(MakeDir(dir.EngineJoin("made\\inner\\").c_str()));
    EXPECT_TRUE(dir.Exists("made/inner"));
    EXPECT_FALSE(RemoveDir(dir.EngineJoin("made").c_str())); // not empty
    EXPECT_TRUE(RemoveDir(dir.EngineJoin("Made\\Inner").c_str()));
    dir.WriteFile("made/file", "x");
    // Refused although the name exists: DeleteFile takes files, and folders go through RemoveDir.
    EXPECT_FALSE(DeleteFile(dir.EngineJoin("made").c_str()));
    EXPECT_TRUE(DeleteFile(dir.EngineJoin("MADE\\FILE").c_str()));
    EXPECT_FALSE(DeleteFile(dir.EngineJoin("made\\file").c_str()));
    EXPECT_TRUE(RemoveDir(dir.EngineJoin("made").c_str()));
    EXPECT_FALSE(dir.Exists("made"));
    EXPECT_FALSE(ChangeDir(dir.EngineJoin("made").c_str()));
}

TEST(FileSystem, PathForms)
{
    // The conversion swaps separators and does not need the path to exist; null gives an empty
    // string.
    EXPECT_EQ("\\work\\main\\bin\\tnh", ToEnginePath("/work/main/bin/tnh"));
    EXPECT_EQ("/work/main/bin/tnh", ToSystemPath("\\work\\main\\bin\\tnh"));
    EXPECT_EQ("", ToSystemPath(nullptr));

    std::string exe = ExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ('/', exe[0]);
    // Tied to the name of the test binary, so renaming that build target breaks this check.
    EXPECT_EQ("tests_platform", std::filesystem::path(exe).filename().string());
    EXPECT_TRUE(std::filesystem::exists(exe));
}
