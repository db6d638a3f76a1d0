/*
 * Runs the editor inside the test process and checks what creating, saving, loading and merging
 * maps does to the .map files, the log and the world objects. The fixture lays out a temporary
 * tree with bin and maps, points the global file manager at it and sets the default world size
 * before the editor starts. Tests reach the editor through Command, which parses a typed line, or
 * directly through calls such as MapSave and MapLoad. Files are then read back as raw bytes and
 * messages are looked up in the captured console text. A new or loaded map brings its own world,
 * so the tests ask for the world pointer again after either.
 */
#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "TempDir.h"

#include "common/Camera.h"
#include "common/FileManager.h"
#include "common/Params.h"
#include "editor/Editor.h"
#include "editor/WorldEditor.h"
#include "world/Entity.h"
#include "world/Light.h"
#include "world/MeshObject.h"
#include "world/ObjectProperties.h"
#include "world/Path.h"
#include "world/TransController.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{
class CEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir.MakeDir("bin");
        dir.MakeDir("maps");
        g_FileManager = &files;
        // The program path lies inside bin, and the maps are then found in the maps folder beside
        // it, which is where MapBytes reads.
        ASSERT_TRUE(files.Init(dir.EngineJoin("bin\\tnh").c_str()));
        // These give a new map its header size. The three values differ, so a mix-up of axes would
        // show in the bytes checked later.
        core.varSystem.CreateVar("ed_worldsizex", "1000", 0, nullptr);
        core.varSystem.CreateVar("ed_worldsizey", "500", 0, nullptr);
        core.varSystem.CreateVar("ed_worldsizez", "2000", 0, nullptr);
        ASSERT_TRUE(editor.Init());
    }
    void TearDown() override
    {
        // The editor shuts down while the file manager is still set; only then is the global
        // cleared, before the fixture's own file manager is destroyed.
        editor.Shutdown();
        g_FileManager = nullptr;
    }
    // The line carries the command's own name as its first word, as a typed one does, so "merge"
    // alone means no argument and "merge a b" means two.
    void Command(void (CEditor::*cmd)(Params*), const char* line)
    {
        Params params;
        params.SetLine(line);
        params.Tokenize(" ");
        (editor.*cmd)(&params);
    }
    // A file that cannot be opened gives an empty vector, so a size check has to come before
    // reading at fixed offsets.
    std::vector<uint8_t> MapBytes(const char* name) const
    {
        std::ifstream in(dir.Join(std::string("maps/") + name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Looks through everything captured since the text was last cleared. A test expecting a
    // message that an earlier step may also have logged must clear console.text first.
    bool Logged(const std::string& text) const
    {
        return console.text.find(text) != std::string::npos;
    }

    // Members are destroyed in reverse order: the editor goes first, the systems it runs on last.
    CoreSystems core;
    CaptureConsole console;
    TempDir dir;
    CFileManager files;
    CEditor editor;
};

// Reads four bytes, lowest first: 64 00 00 00 gives 100 and FF FF FF FF gives -1. The top byte is
// made unsigned before the shift, because 0x80 or more shifted by 24 does not fit a signed int.
// The caller makes sure that at + 3 lies inside the vector.
int32_t IntAt(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                static_cast<uint32_t>(b[at + 3]) << 24);
}

// Copies the bits rather than converting the number: 00 00 7A 44 is read as 0x447A0000, which is
// 1000.0f.
float FloatAt(const std::vector<uint8_t>& b, size_t at)
{
    const int32_t v = IntAt(b, at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

TEST_F(CEditorTest, NewMapSavedHasTheHeaderAndSeventeenLumpsInFileOrder)
{
    // Edit mode is 0 while no map is open and 1 once there is one.
    EXPECT_EQ(editor.GetEditMode(), 0);
    Command(&CEditor::CmdNew, "new");
    EXPECT_TRUE(Logged("Creating a new map...\n"));
    EXPECT_EQ(editor.GetEditMode(), 1);
    EXPECT_STREQ(editor.GetMapName(), "untitled");
    ASSERT_NE(editor.GetDefaultCamera(), nullptr);
    EXPECT_EQ(editor.GetDefaultCamera()->GetPosition(), vector3(0, 35, 0));
    // The sector's tree makes its box a cube of the largest size.
    EXPECT_EQ(editor.GetWorld()->GetGlobalSectorExtents(), vector3(2000, 2000, 2000));

    Command(&CEditor::CmdSave, "save mine.txt");
    for (const char* line :
         {"Saving map 'mine.map'...\n", "saving paths...\n", "saving server world objects...\n"})
        EXPECT_TRUE(Logged(line)) << line;
    EXPECT_STREQ(editor.GetMapName(), "mine");
    const std::vector<uint8_t> file = MapBytes("mine.map");
    // The first lump starts at 232: 4 bytes of tag, 4 of the number 100, 12 of world size, four
    // ints up to 36, three texts of 64 bytes up to 228, and the 4-byte id counter. The size is
    // asserted before any of these offsets is read.
    ASSERT_GT(file.size(), 232u);
    // The explicit length 4 takes the closing zero byte into the comparison; a plain literal would
    // stop at "MAP".
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), std::string("MAP\0", 4));
    EXPECT_EQ(IntAt(file, 4), 100);
    EXPECT_EQ(FloatAt(file, 8), 1000.0f);
    EXPECT_EQ(FloatAt(file, 12), 500.0f);
    EXPECT_EQ(FloatAt(file, 16), 2000.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(IntAt(file, 20 + 4 * i), -1);
    EXPECT_STREQ(reinterpret_cast<const char*>(&file[36]), "Untitled");
    EXPECT_STREQ(reinterpret_cast<const char*>(&file[100]), "Unknown");
    EXPECT_STREQ(reinterpret_cast<const char*>(&file[164]), "");

    // The id counter, then the lumps in file order up to the end.
    const std::vector<int> order = {0, 16, 1, 2, 5, 6, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    size_t at = 232;
    std::vector<int> types;
    // Each lump is a type, a size and its data, and the size leaves out those first eight bytes,
    // hence the step of 8 + size. The condition keeps IntAt from reading past the end.
    while (at + 8 <= file.size())
    {
        const int type = IntAt(file, at), size = IntAt(file, at + 4);
        types.push_back(type);
        // In an empty map these two lumps still hold four bytes, all zero.
        if (type == 6 || type == 9)
        {
            EXPECT_EQ(size, 4) << type;
            EXPECT_EQ(IntAt(file, at + 8), 0) << type;
        }
        at += 8 + size;
    }
    // Landing exactly on the end proves that the sizes add up: a wrong size or a few stray bytes
    // at the end would miss it.
    EXPECT_EQ(at, file.size());
    EXPECT_EQ(types, order);

    // Saved without a word, the same file again.
    Command(&CEditor::CmdSave, "save");
    // Without a name, save falls back on "mine", the name the earlier save gave the map.
    EXPECT_EQ(MapBytes("mine.map"), file);
    // Loaded and saved again, and merged into itself (it holds no objects): the same bytes.
    Command(&CEditor::CmdLoad, "load mine");
    ASSERT_TRUE(editor.IsMapOpen());
    Command(&CEditor::CmdSave, "save");
    EXPECT_EQ(MapBytes("mine.map"), file);
    Command(&CEditor::CmdMerge, "merge mine");
    Command(&CEditor::CmdSave, "save");
    EXPECT_EQ(MapBytes("mine.map"), file);
}

TEST_F(CEditorTest, HeaderValuesSurviveSaveAndLoad)
{
    ASSERT_TRUE(editor.NewMap());
    editor.SetPlayTime(3, 600);
    editor.SetHeaderText(CEditor::TITLE_OFFSET, "Caves");
    editor.SetHeaderWorldSize(vector3(3000, 600, 3000));
    ASSERT_TRUE(editor.MapSave("caves"));
    const std::vector<uint8_t> saved = MapBytes("caves.map");
    editor.CloseMap();
    EXPECT_EQ(editor.GetEditMode(), 0);
    // Closing puts the play time back to -1, so the 600 found after loading can only come from the
    // file.
    EXPECT_EQ(editor.GetPlayTime(3), -1);

    ASSERT_TRUE(editor.MapLoad("caves"));
    EXPECT_TRUE(Logged("Loading map 'caves'...\n"));
    EXPECT_TRUE(editor.IsMapOpen());
    EXPECT_EQ(editor.GetEditMode(), 1);
    EXPECT_EQ(editor.GetPlayTime(3), 600);
    EXPECT_STREQ(editor.GetHeaderText(CEditor::TITLE_OFFSET), "Caves");
    EXPECT_EQ(editor.GetHeaderWorldSize(), vector3(3000, 600, 3000));
    ASSERT_NE(editor.GetDefaultCamera(), nullptr);
    // The default camera of a loaded map starts at height 10, that of a new one at 35.
    EXPECT_EQ(editor.GetDefaultCamera()->GetPosition(), vector3(0, 10, 0));
    ASSERT_TRUE(editor.MapSave("caves"));
    const std::vector<uint8_t> again = MapBytes("caves.map");
    // The sizes must agree first, since the loop below indexes both vectors by the length of one.
    ASSERT_EQ(again.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i)
        ASSERT_EQ(again[i], saved[i]) << "byte " << i;

    EXPECT_FALSE(editor.MapLoad(nullptr));
    EXPECT_FALSE(editor.MapSave(nullptr));
}

// Each text field is filled with 64 characters and no closing zero. Loading has to end the text
// inside the field, so 63 characters are left; otherwise strlen would run on into whatever
// follows.
TEST_F(CEditorTest, LoadedHeaderTextsEndInsideTheirFields)
{
    ASSERT_TRUE(editor.NewMap());
    ASSERT_TRUE(editor.MapSave("full"));
    std::vector<uint8_t> file = MapBytes("full.map");
    for (int offset : {36, 100, 164})
        std::memset(&file[offset], 'x', 64);
    {
        // The inner block closes the stream, so the changed bytes are on disk before MapLoad reads
        // them.
        std::ofstream out(dir.Join("maps/full.map"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    ASSERT_TRUE(editor.MapLoad("full"));
    for (int offset : {CEditor::TITLE_OFFSET, CEditor::AUTHOR_OFFSET, CEditor::SPARE_OFFSET})
        EXPECT_EQ(std::strlen(editor.GetHeaderText(offset)), 63u) << offset;
}

// The table runs with no map open, and that state holds throughout because its loads all fail.
// Save and merge must therefore report the missing map, even though the bare "save" also lacks a
// name. A path leading out of the maps folder gets the same answer as a map that is not there.
TEST_F(CEditorTest, CommandMisuse)
{
    const struct
    {
        void (CEditor::*cmd)(Params*);
        const char* line;
        const char* message;
    } cases[] = {
        {&CEditor::CmdLoad, "load", "usage: load <mapname>\n"},
        {&CEditor::CmdLoad, "load nowhere", "map 'nowhere' doesn't exists\n"},
        {&CEditor::CmdLoad, "load ..\\bin\\x", "map '..\\bin\\x' doesn't exists\n"},
        {&CEditor::CmdSave, "save", "No map loaded.\n"},
        {&CEditor::CmdMerge, "merge a", "No map loaded.\n"},
    };
    for (const auto& c : cases)
    {
        console.text.clear();
        Command(c.cmd, c.line);
        EXPECT_TRUE(Logged(c.message)) << c.line << ": " << console.text;
    }
    // With a map open, merge gets as far as counting its arguments and accepts exactly one.
    ASSERT_TRUE(editor.NewMap());
    for (const char* line : {"merge", "merge a b"})
    {
        console.text.clear();
        Command(&CEditor::CmdMerge, line);
        EXPECT_TRUE(Logged("usage: merge [mapname]\n")) << line;
    }
    console.text.clear();
    Command(&CEditor::CmdMerge, "merge nowhere");
    EXPECT_TRUE(Logged("map 'nowhere' doesn't exists\n"));
}

// The names try a step up, a step up hidden behind a subfolder, an absolute path, a drive letter
// and 300 characters, more than the 255 bytes that common Linux file systems allow for one name.
// Each must fail at the open. An existing subfolder is allowed, and the map's name is then the
// last part alone.
TEST_F(CEditorTest, NamesLeavingTheMapsFolderWriteNothing)
{
    ASSERT_TRUE(editor.NewMap());
    const std::string longName(300, 'n');
    for (const char* name :
         {"..\\out", "sub\\..\\..\\out", "\\tmp\\out", "c:out", longName.c_str()})
    {
        console.text.clear();
        EXPECT_FALSE(editor.SaveMap(nullptr, name)) << name;
        EXPECT_TRUE(Logged("Failed to open file for writing")) << name;
    }
    EXPECT_FALSE(dir.Exists("out.map"));
    EXPECT_FALSE(dir.Exists("bin/out.map"));
    dir.MakeDir("maps/sub");
    EXPECT_TRUE(editor.SaveMap(nullptr, "sub\\inner"));
    EXPECT_TRUE(dir.Exists("maps/sub/inner.map"));
    EXPECT_STREQ(editor.GetMapName(), "inner");
}

TEST_F(CEditorTest, AFailedSaveKeepsTheOldFileAndLeavesNothingBesideIt)
{
    ASSERT_TRUE(editor.NewMap());
    ASSERT_TRUE(editor.MapSave("kept"));
    const std::vector<uint8_t> old = MapBytes("kept.map");
    // The light makes the new content differ from the saved file, so a partly or wholly replaced
    // kept.map would show in the comparison.
    editor.GetMapWorld()->CreateLight("lamp", LIGHT_POINT, true);

    // A file size limit stands for a full disk: writes past it fail.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Passing the size limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write returns an error instead, and the save can handle it.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards. At 100 bytes
    // not even the 232 bytes before the first lump fit.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the signal handler are restored. The
    // limit holds for the whole process, so a check that returned early here would leave it on for
    // later tests.
    const bool ok = editor.MapSave("kept");
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(ok);
    EXPECT_TRUE(Logged("Failed to write")) << console.text;
    EXPECT_EQ(MapBytes("kept.map"), old);
    EXPECT_FALSE(dir.Exists("maps/kept.map.tmp"));

    // A temporary that cannot be made fails at the open.
    dir.MakeDir("maps/kept.map.tmp");
    console.text.clear();
    // The directory now occupies the temporary's name, so the save fails before anything is
    // written and kept.map stays as it was.
    EXPECT_FALSE(editor.MapSave("kept"));
    EXPECT_TRUE(Logged("Failed to open file for writing '")) << console.text;
    EXPECT_EQ(MapBytes("kept.map"), old);
}

// Lights and entities whose names are taken come in under new names, while a static mesh with a
// taken name is refused. Two lights therefore become four and the entities double, but the mesh
// count stays at 1.
TEST_F(CEditorTest, AMapMergedIntoItselfRenamesWhatItMovesAndRefusesMeshes)
{
    ASSERT_TRUE(editor.NewMap());
    CWorldEditor* map = editor.GetMapWorld();
    map->CreateLight("a", LIGHT_POINT, true)->SetPosition(vector3(10, 0, 0));
    map->CreateLight("b", LIGHT_POINT, true);
    ASSERT_NE(map->CreateStaticMesh("floor", true), nullptr);
    CEntity* e = map->CreateEntity("thing", true);
    ASSERT_NE(e, nullptr);
    // Scripts give an entity its property list; here the test does.
    e->properties = new CObjectProperties;
    e->ownsProperties = 1;
    ASSERT_TRUE(map->AddEntity(e));
    ASSERT_TRUE(editor.MapSave("self")) << console.text;
    // Taken before the merge, as the figure that has to double.
    const int entities = map->GetEntityCount();

    console.text.clear();
    Command(&CEditor::CmdMerge, "merge self");
    EXPECT_TRUE(Logged("StaticMesh with the same name exists: 'floor'\n")) << console.text;
    EXPECT_EQ(map->staticMeshes.GetCount(), 1);
    EXPECT_EQ(map->GetEntityCount(), 2 * entities);
    ASSERT_EQ(map->lights.GetCount(), 4);
    std::set<std::string> names;
    for (CNode* n = map->lights.GetHead(); n; n = n->GetNext())
        names.insert(static_cast<CWorldObject*>(n)->GetName());
    // The set drops duplicates, so four entries from four lights mean that no two share a name.
    // The originals keep "a" and "b"; the incoming ones are renamed.
    EXPECT_EQ(names.size(), 4u);
    EXPECT_TRUE(names.count("a") && names.count("b"));
    EXPECT_EQ(editor.GetHeaderWorldSize(), vector3(1000, 500, 2000));
}

// A light following a path that follows a path of its own: the map closes (each path
// goes once, with what it follows), and saved and loaded it closes again.
TEST_F(CEditorTest, NestedAttachedPathsGoOnceWhenTheMapCloses)
{
    ASSERT_TRUE(editor.NewMap());
    CWorldEditor* map = editor.GetMapWorld();
    CPath* first = map->CreatePath("first", true);
    CLight* lamp = map->CreateLight("lamp", LIGHT_POINT, true);
    ASSERT_NE(lamp, nullptr);
    // Switching on the path controller also creates the path it follows and puts it in the world's
    // list. After lamp and then outer do so, the list is first, outer, inner.
    lamp->EnableTransController(TRANSCTRL_PATH, true);
    CPath* outer =
        static_cast<CPathTransController*>(lamp->GetTransController(TRANSCTRL_PATH))->GetPath();
    ASSERT_NE(outer, nullptr);
    outer->EnableTransController(TRANSCTRL_PATH, true);
    // The first path goes and the last (the inner one) takes its place: the inner path
    // now stands before the outer one.
    map->DestroyPath(first);
    // Destroying index 0 moved the last entry there: first, outer, inner became inner, outer. The
    // checks pin this order, because closing the map with the followed path ahead of its follower
    // is the case under test.
    ASSERT_EQ(map->GetPathCount(), 2);
    ASSERT_NE(map->GetPath(1), nullptr);
    EXPECT_EQ(map->GetPath(1), outer);
    ASSERT_TRUE(editor.MapSave("nested"));
    editor.CloseMap();
    ASSERT_TRUE(editor.MapLoad("nested")) << console.text;
    EXPECT_EQ(editor.GetMapWorld()->GetPathCount(), 2);
    editor.CloseMap();
}

// A path an object follows lies in its world's paths and goes in the object's record:
// merged, the object brings it along, and the map saves and loads with it.
TEST_F(CEditorTest, MergedObjectsBringTheirAttachedPaths)
{
    ASSERT_TRUE(editor.NewMap());
    CWorldEditor* map = editor.GetMapWorld();
    // The light has to stay at index 0, since the nested path is added through objects[0] below.
    CWorldObject* objects[] = {map->CreateLight("lamp", LIGHT_POINT, true),
                               map->CreateStaticMesh("floor", true)};
    for (CWorldObject* object : objects)
    {
        ASSERT_NE(object, nullptr);
        object->EnableTransController(TRANSCTRL_PATH, true);
        auto* c = static_cast<CPathTransController*>(object->GetTransController(TRANSCTRL_PATH));
        ASSERT_TRUE(c && c->GetPath());
        // The single point lets the later checks tell that the path came along with its content
        // and not merely as a new empty one.
        c->GetPath()->AddPoint(0, vector3(5, 6, 7), quaternion());
    }
    // The light's path follows a path of its own.
    CPath* lampPath =
        static_cast<CPathTransController*>(objects[0]->GetTransController(TRANSCTRL_PATH))
            ->GetPath();
    // This makes three paths in all: the lamp's, the floor's and the one the lamp's path follows.
    // The count after the merge relies on it.
    lampPath->EnableTransController(TRANSCTRL_PATH, true);
    ASSERT_NE(
        static_cast<CPathTransController*>(lampPath->GetTransController(TRANSCTRL_PATH))->GetPath(),
        nullptr);
    ASSERT_TRUE(editor.MapSave("pathed"));

    // Merging into a new map means that no name clashes, and that the objects and paths found
    // there can only have come from the file.
    ASSERT_TRUE(editor.NewMap());
    Command(&CEditor::CmdMerge, "merge pathed");
    map = editor.GetMapWorld();
    ASSERT_EQ(map->lights.GetCount(), 1);
    ASSERT_EQ(map->staticMeshes.GetCount(), 1);
    // Takes any node that is a world object, paths included, so it can be applied to its own
    // result to reach a nested path. It returns null when the object has no path controller, so a
    // result has to be checked before it is passed in again.
    auto pathOf = [](CNode* node)
    {
        auto* c = static_cast<CPathTransController*>(
            static_cast<CWorldObject*>(node)->GetTransController(TRANSCTRL_PATH));
        return c ? c->GetPath() : nullptr;
    };
    for (CNode* node : {map->lights.GetHead(), map->staticMeshes.GetHead()})
    {
        CPath* path = pathOf(node);
        ASSERT_NE(path, nullptr);
        // The path has to belong to the open map, not to the world it was read from.
        EXPECT_EQ(path->world, map);
        EXPECT_EQ(path->GetPointCount(), 1);
    }
    CPath* inner = pathOf(pathOf(map->lights.GetHead()));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->world, map);
    EXPECT_EQ(map->GetPathCount(), 3);
    ASSERT_TRUE(editor.MapSave("merged")) << console.text;
    ASSERT_TRUE(editor.MapLoad("merged")) << console.text;
    map = editor.GetMapWorld();
    for (CNode* node : {map->lights.GetHead(), map->staticMeshes.GetHead()})
    {
        ASSERT_NE(pathOf(node), nullptr);
        EXPECT_EQ(pathOf(node)->GetPointCount(), 1);
    }
}

// The mesh spans -2500 to 2500 on x, which needs 5000 against the open map's 1000, so x grows. Its
// extent of 10 on y and z fits within 500 and 2000, so those stay.
TEST_F(CEditorTest, MergeGrowsTheWorldSizeToTheMovedObjects)
{
    ASSERT_TRUE(editor.NewMap());
    CWorldEditor* map = editor.GetMapWorld();
    ASSERT_TRUE(editor.MapSave("base"));
    // A map whose mesh reaches beyond the open map's size on x.
    ASSERT_TRUE(editor.NewMap());
    CStaticMesh* wide = editor.GetMapWorld()->CreateStaticMesh("wide", true);
    ASSERT_NE(wide, nullptr);
    // The bounds are set by hand, as the mesh is created here without any geometry to take them
    // from. They have to be in place before the save that the merge reads.
    wide->boundsMin = vector3(-2500, 0, 0);
    wide->boundsMax = vector3(2500, 10, 10);
    ASSERT_TRUE(editor.MapSave("wide"));
    ASSERT_TRUE(editor.MapLoad("base"));
    map = editor.GetMapWorld();
    Command(&CEditor::CmdMerge, "merge wide");
    EXPECT_EQ(map->staticMeshes.GetCount(), 1);
    EXPECT_EQ(editor.GetHeaderWorldSize(), vector3(5000, 500, 2000));
    // The sector takes the grown size as it is, unlike the cube of the largest side that a new map
    // gets.
    EXPECT_EQ(map->GetGlobalSectorExtents(), vector3(5000, 500, 2000));
}
} // namespace
