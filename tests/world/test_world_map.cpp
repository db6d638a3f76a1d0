#include "CaptureConsole.h"
#include "CoreSystems.h"
#include "MapWriter.h"
#include "SectorWorld.h"
#include "TempDir.h"

#include "common/Archive.h"
#include "common/StoreBuffer.h"
#include "world/ConnectorObject.h"
#include "world/Path.h"
#include "world/PathBlocker.h"
#include "world/TransController.h"
#include "world/WorldNodeTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
std::vector<uint8_t> Bytes(const CStoreBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

// A path blocker record with one triangle around the given centre.
std::vector<uint8_t> BlockerEntry(const char* name, const vector3& at, int id)
{
    CPathBlocker blocker;
    blocker.id = id;
    blocker.SetPosition(at);
    const float v[9] = {-1, 0, -1, 1, 0, -1, 0, 0, 1};
    const int32_t idx[3] = {0, 1, 2};
    blocker.SetGeometry(v, 3, idx, 3);
    CStoreBuffer buffer;
    buffer.WriteString(name);
    blocker.Save(&buffer);
    return Bytes(buffer);
}

MapLump BlockersLump(const std::vector<std::vector<uint8_t>>& entries)
{
    MapLump lump;
    lump.type = 13;
    PutInt(lump.payload, static_cast<int32_t>(entries.size()));
    for (const auto& e : entries)
        lump.payload.insert(lump.payload.end(), e.begin(), e.end());
    return lump;
}

MapSector Box(const char* name, float lo, float hi)
{
    MapSector s;
    s.name = name;
    for (int i = 0; i < 3; ++i)
    {
        s.min[i] = lo;
        s.max[i] = hi;
    }
    return s;
}

// Loads a body (without header) into the world from a file.
bool LoadBody(TempDir& dir, CWorld& world, const std::vector<uint8_t>& body, bool skip = false)
{
    std::string path = dir.Join("body.bin");
    EXPECT_TRUE(WriteBytes(path, body));
    Archive archive;
    if (!archive.Open(dir.EngineJoin("body.bin").c_str(), true, true))
        return false;
    return world.LoadLumps(&archive, skip);
}

// Loads the empty map with `lump` in place of the lump of its type.
bool LoadWithLump(TempDir& dir, CWorld& world, const MapLump& lump)
{
    auto lumps = EmptyMapLumps();
    ReplaceLump(lumps, lump);
    return LoadBody(dir, world, MapBody(0, lumps));
}

std::vector<uint8_t> SaveBody(TempDir& dir, CWorld& world)
{
    {
        Archive archive;
        EXPECT_TRUE(archive.Open(dir.EngineJoin("saved.bin").c_str(), false, true));
        EXPECT_TRUE(world.SaveLumps(&archive));
        EXPECT_TRUE(archive.Close());
    }
    return ReadBytes(dir.Join("saved.bin"));
}

int TreeLinks(const CWorldObject& object)
{
    int n = 0;
    for (int i = 0; i < object.GetWorldNodeCount(); ++i)
    {
        CWorldNodeLink* link = object.GetWorldNode(i);
        n += link->node && link->node->tree ? 1 : 0;
    }
    return n;
}

bool InSector(const CWorldObject& object, const CSector* sector)
{
    for (int i = 0; i < object.GetWorldNodeCount(); ++i)
    {
        CWorldNodeLink* link = object.GetWorldNode(i);
        if (link->node && link->node->tree && link->node->tree == sector->GetTree())
            return true;
    }
    return false;
}
} // namespace

TEST(CWorldLumps, EmptyBaseWorldWritesTheFixedBody)
{
    TempDir dir;
    CaptureConsole console;
    SectorWorld world;
    std::vector<uint8_t> body = SaveBody(dir, world);
    // The id counter, world data (8 + 12) and sixteen lumps of a zero count (8 + 4).
    ASSERT_EQ(body.size(), 216u);
    EXPECT_EQ(body, MapBody(0, EmptyMapLumps()));
    EXPECT_NE(console.text.find("saving world data...\n"), std::string::npos);
    EXPECT_NE(console.text.find("saving billboards...\n"), std::string::npos);
}

TEST(CWorldLumps, SectorsAndPathBlockersRoundTripByteForByte)
{
    TempDir dir;
    CaptureConsole console;
    auto lumps = EmptyMapLumps();
    ReplaceLump(lumps, SectorsLump({Box("GlobalWorldSector", -100, 100), Box("room", 0, 10)}));
    ReplaceLump(lumps, BlockersLump({BlockerEntry("wall", vector3(5, 5, 5), 3),
                                     BlockerEntry("fence", vector3(-50, 0, 0), 4)}));
    std::vector<uint8_t> body = MapBody(7, lumps);
    SectorWorld world;
    ASSERT_TRUE(LoadBody(dir, world, body));
    EXPECT_EQ(world.idCounter, 7);
    ASSERT_EQ(world.GetSectorCount(), 2);
    EXPECT_EQ(world.GetPathBlockerCount(), 2);
    CPathBlocker* wall = world.FindPathBlocker("WALL");
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->id, 3);
    EXPECT_TRUE(wall->linked);
    // Placed at its position: the first sector there is the global one.
    EXPECT_TRUE(InSector(*wall, world.GetSector(0)));
    EXPECT_EQ(SaveBody(dir, world), body);
    for (const char* line : {"loading sectors...\n", "loading path blockers...\n"})
        EXPECT_NE(console.text.find(line), std::string::npos) << line;
}

TEST(CWorldLumps, LumpCountAndUnknownTypes)
{
    TempDir dir;
    CaptureConsole console;
    {
        auto lumps = EmptyMapLumps();
        lumps.pop_back();
        SectorWorld world;
        EXPECT_FALSE(LoadBody(dir, world, MapBody(0, lumps)));
        EXPECT_NE(console.text.find("Failed to read lump header\n"), std::string::npos);
    }
    {
        // An unknown type counts as one of the 17; an 18th lump is never read.
        auto lumps = EmptyMapLumps();
        lumps[16].type = 99;
        lumps.push_back(SectorsLump({Box("late", 0, 1)}));
        SectorWorld world;
        EXPECT_TRUE(LoadBody(dir, world, MapBody(0, lumps)));
        EXPECT_EQ(world.GetSectorCount(), 0);
    }
}

TEST(CWorldLumps, BrokenPayloadsFailWithTheirMessages)
{
    struct Case
    {
        const char* what;
        MapLump lump;
        const char* message;
    };
    MapLump shortSector = SectorsLump({Box("cut", 0, 1)});
    shortSector.payload.resize(shortSector.payload.size() - 10);
    MapLump tooMany = SectorsLump({Box("one", 0, 1)});
    tooMany.payload[0] = 200; // 200 entries, one present
    MapLump noCount;
    noCount.type = 13;
    noCount.payload = {1, 2};
    std::vector<Case> cases = {
        {"record cut short", shortSector, "Failed to load sector 'cut'\n"},
        {"count beyond the payload", tooMany, "Failed to load sectors lump\n"},
        {"payload without a count", noCount, "Failed to load path blockers count\n"},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        CaptureConsole console;
        SectorWorld world;
        EXPECT_FALSE(LoadWithLump(dir, world, c.lump)) << c.what;
        EXPECT_NE(console.text.find(c.message), std::string::npos) << c.what << console.text;
    }
    {
        // A size the file cannot hold, and a negative one.
        for (int32_t size : {1 << 30, -4})
        {
            TempDir dir;
            CaptureConsole console;
            auto body = MapBody(0, EmptyMapLumps());
            // The sectors lump is the third: 4 + (8 + 12) + (8 + 4) bytes in.
            const size_t at = 4 + 20 + 12 + 4;
            for (int i = 0; i < 4; ++i)
                body[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(size) >> (8 * i));
            SectorWorld world;
            EXPECT_FALSE(LoadBody(dir, world, body)) << size;
            EXPECT_NE(console.text.find("Failed to load sectors lump\n"), std::string::npos)
                << size;
        }
    }
}

// A count beyond the entries present ends the reader with the lump's own message in the
// log, not a failure to make an object of an empty name.
TEST(CWorldLumps, ACountBeyondTheEntriesNamesTheLumpInTheLog)
{
    MapLump sectors = SectorsLump({Box("one", 0, 1)});
    sectors.payload[0] = 2;
    auto countOnly = [](int32_t type)
    {
        MapLump lump;
        lump.type = type;
        PutInt(lump.payload, 1);
        return lump;
    };
    const struct
    {
        MapLump lump;
        const char* message;
    } cases[] = {
        {sectors, "Failed to load sectors lump\n"},
        {countOnly(LUMP_PORTALS), "Failed to load portals lump\n"},
        {countOnly(LUMP_PATHS), "Failed to load paths lump\n"},
        {countOnly(LUMP_PATHBLOCKERS), "Failed to load path blockers lump\n"},
        {countOnly(LUMP_SVENTITIES), "Failed to load server entities lump\n"},
        {countOnly(LUMP_CLENTITIES), "Failed to load client entities lump\n"},
    };
    for (const auto& c : cases)
    {
        TempDir dir;
        CaptureConsole console;
        CaptureLog log;
        SectorWorld world;
        EXPECT_FALSE(LoadWithLump(dir, world, c.lump)) << c.message;
        std::string logged;
        for (const std::string& line : log.lines)
            logged += line;
        EXPECT_NE(logged.find(c.message), std::string::npos) << c.message << logged;
        EXPECT_EQ(logged.find("''"), std::string::npos) << logged;
    }
}

TEST(CWorldLumps, PortalsJoinTheirSectorsOnce)
{
    TempDir dir;
    CaptureConsole console;
    SectorWorld scratch;
    CSector* a = scratch.CreateSector("a");
    CSector* b = scratch.CreateSector("b");
    MapLump lump;
    lump.type = 2;
    PutInt(lump.payload, 2);
    for (CSector* second : {b, a})
    {
        CPortal portal;
        portal.SetSectorA(a);
        portal.SetSectorB(second);
        CStoreBuffer buffer;
        buffer.WriteString("door");
        portal.Save(&buffer);
        auto bytes = Bytes(buffer);
        lump.payload.insert(lump.payload.end(), bytes.begin(), bytes.end());
        portal.SetSectorA(nullptr);
        portal.SetSectorB(nullptr);
    }
    auto lumps = EmptyMapLumps();
    ReplaceLump(lumps, SectorsLump({Box("a", 0, 10), Box("b", 10, 20)}));
    ReplaceLump(lumps, lump);
    SectorWorld world;
    ASSERT_TRUE(LoadBody(dir, world, MapBody(0, lumps)));
    ASSERT_EQ(world.GetPortalCount(), 2);
    EXPECT_EQ(world.GetPortal(0)->GetSectorB(), world.FindSector("b"));
    EXPECT_EQ(world.FindSector("a")->GetPortalCount(), 2);
    EXPECT_EQ(world.FindSector("b")->GetPortalCount(), 1);
    // Destroying the portal that names "a" twice leaves no trace in "a".
    world.DestroyPortal(world.GetPortal(1));
    EXPECT_EQ(world.FindSector("a")->GetPortalCount(), 1);
    world.Clear();
}

TEST(CWorldLumps, SkipFlagReadsOnlyTheIdCounter)
{
    TempDir dir;
    CaptureConsole console;
    auto lumps = EmptyMapLumps();
    ReplaceLump(lumps, SectorsLump({Box("a", 0, 10)}));
    ReplaceLump(lumps, BlockersLump({BlockerEntry("b", vector3(1, 1, 1), 2)}));
    SectorWorld world;
    ASSERT_TRUE(LoadBody(dir, world, MapBody(5, lumps)));
    ASSERT_TRUE(LoadBody(dir, world, MapBody(9, lumps), true));
    EXPECT_EQ(world.idCounter, 9);
    EXPECT_EQ(world.GetSectorCount(), 1);
    EXPECT_EQ(world.GetPathBlockerCount(), 1);
}

class WorldPlacement : public ::testing::Test
{
protected:
    CaptureConsole console;
    SectorWorld world;

    CSector* AddSector(const char* name, float lo, float hi)
    {
        CSector* s = world.CreateSector(name);
        CBBox box;
        box.min = vector3(lo, lo, lo);
        box.max = vector3(hi, hi, hi);
        box.UpdateCorners();
        EXPECT_TRUE(s->Init(&world, box, TREE_OCTREE, 10));
        return s;
    }
    CPathBlocker* Blocker(const vector3& at)
    {
        CPathBlocker* b = world.CreatePathBlocker("b", true);
        b->SetPosition(at);
        return b;
    }
};

TEST_F(WorldPlacement, RelinkWaitsForMoreThanFiveUnits)
{
    CSector* left = AddSector("left", 0, 10);
    CSector* right = AddSector("right", 10.5f, 30);
    CPathBlocker* b = Blocker(vector3(8, 8, 8));
    ASSERT_TRUE(world.LinkObject(b, false));
    ASSERT_TRUE(InSector(*b, left));
    b->SetPosition(vector3(12.9f, 12.9f, 12.9f));
    EXPECT_TRUE(world.RelinkObject(b, false));
    EXPECT_TRUE(InSector(*b, left));
    EXPECT_FALSE(InSector(*b, right));
    b->SetPosition(vector3(13.1f, 8, 8));
    EXPECT_TRUE(world.RelinkObject(b, false));
    // Re-placed, but (13.1, 8, 8) lies in no sector.
    EXPECT_EQ(TreeLinks(*b), 0);
    b->SetPosition(vector3(13.1f, 13.1f, 13.1f));
    EXPECT_TRUE(world.RelinkObject(b, false));
    EXPECT_FALSE(InSector(*b, left));
    EXPECT_TRUE(InSector(*b, right));
}

TEST_F(WorldPlacement, EntitiesRelinkInPlaceBeyondTheThreshold)
{
    CSector* left = AddSector("left", 0, 10);
    CSector* right = AddSector("right", 10.5f, 30);
    CEntity* e = world.CreateEntity("e", true);
    e->SetPosition(vector3(8, 8, 8));
    ASSERT_TRUE(world.LinkObject(e, false));
    ASSERT_TRUE(InSector(*e, left));
    e->SetPosition(vector3(12.9f, 12.9f, 12.9f));
    world.RelinkObject(e, false);
    EXPECT_TRUE(InSector(*e, left));
    e->SetPosition(vector3(13.1f, 13.1f, 13.1f));
    world.RelinkObject(e, false);
    EXPECT_FALSE(InSector(*e, left));
    EXPECT_TRUE(InSector(*e, right));
    // Unlinking takes it out of every tree; the entity stays listed.
    ASSERT_TRUE(world.UnlinkObject(e));
    EXPECT_EQ(TreeLinks(*e), 0);
    EXPECT_EQ(world.GetEntityCount(), 1);
}

TEST_F(WorldPlacement, GlobalSectorTakesOnlyWhatNoOtherSectorHolds)
{
    CSector* global = AddSector("GlobalWorldSector", -1000, 1000);
    CSector* room = AddSector("room", 0, 10);
    CPathBlocker* inRoom = Blocker(vector3(5, 5, 5));
    CPathBlocker* outside = Blocker(vector3(500, 0, 0));
    world.UpdateObjectSectors(inRoom);
    world.UpdateObjectSectors(outside);
    EXPECT_TRUE(InSector(*inRoom, room));
    EXPECT_FALSE(InSector(*inRoom, global));
    EXPECT_TRUE(InSector(*outside, global));
    EXPECT_EQ(TreeLinks(*outside), 1);
    // Leaving the room drops its link and takes the global one.
    inRoom->SetPosition(vector3(50, 0, 0));
    world.UpdateObjectSectors(inRoom);
    EXPECT_FALSE(InSector(*inRoom, room));
    EXPECT_TRUE(InSector(*inRoom, global));
    EXPECT_EQ(world.GetGlobalSectorExtents().x, 2000.0f);
}

TEST_F(WorldPlacement, SevenOverlappingSectorsPlaceIntoTheFirstSix)
{
    std::vector<CSector*> all;
    for (int i = 0; i < 7; ++i)
        all.push_back(AddSector(("s" + std::to_string(i)).c_str(), -10.0f - i, 10.0f + i));
    CPathBlocker* b = Blocker(vector3(0, 0, 0));
    world.UpdateObjectSectors(b);
    EXPECT_EQ(TreeLinks(*b), 6);
    EXPECT_FALSE(InSector(*b, all[6]));
}

TEST_F(WorldPlacement, PortalRingEndsAndVisitsEachSectorOnce)
{
    // Three sectors around one point, joined in a ring by portals that all meet the box.
    CSector* s[3] = {AddSector("a", 0, 10), AddSector("b", 0, 10), AddSector("c", 0, 10)};
    for (int i = 0; i < 3; ++i)
    {
        CPortal* p = world.CreatePortal("p");
        const vector3 quad[4] = {vector3(4, 4, 5), vector3(6, 4, 5), vector3(6, 6, 5),
                                 vector3(4, 6, 5)};
        ASSERT_TRUE(p->SetVertices(quad, 4));
        p->SetSectorA(s[i]);
        p->SetSectorB(s[(i + 1) % 3]);
        s[i]->AddPortal(p);
        s[(i + 1) % 3]->AddPortal(p);
    }
    CPathBlocker* b = Blocker(vector3(5, 5, 5));
    b->boundsMin = vector3(-2, -2, -2);
    b->boundsMax = vector3(2, 2, 2);
    ASSERT_TRUE(world.LinkObject(b, false));
    EXPECT_EQ(TreeLinks(*b), 3);
    for (CSector* sector : s)
        EXPECT_TRUE(InSector(*b, sector));
}

TEST_F(WorldPlacement, ClearEmptiesAndRestartsIds)
{
    AddSector("a", 0, 10);
    world.LinkObject(Blocker(vector3(1, 1, 1)), false);
    world.CreatePortal("p");
    world.Clear();
    EXPECT_EQ(world.GetSectorCount(), 0);
    EXPECT_EQ(world.GetPathBlockerCount(), 0);
    EXPECT_EQ(world.GetPortalCount(), 0);
    EXPECT_EQ(world.NewID(), 1);
}

TEST_F(WorldPlacement, ClearDestroysPathControllerOwnersBeforeTheirPaths)
{
    // Each owner's controller destroys its path on Reset; Clear must not reach a path it
    // has already deleted (the sanitizer build reports it).
    CPathBlocker* b = Blocker(vector3(1, 1, 1));
    b->EnableTransController(TRANSCTRL_PATH, true);
    CPath* outer = world.CreatePath("outer", true);
    outer->EnableTransController(TRANSCTRL_PATH, true);
    ASSERT_EQ(world.GetPathCount(), 3);
    world.Clear();
    EXPECT_EQ(world.GetPathCount(), 0);
    EXPECT_EQ(world.GetPathBlockerCount(), 0);
}

TEST_F(WorldPlacement, StatsAndBalancing)
{
    world.PrintStats();
    EXPECT_EQ(console.text, "Entities : 0 (0 enabled)\nPaths : 0\nPathBlockers : 0\n"
                            "CameraObjects : 0 (0 enabled)\nAudioObjects : 0 (0 enabled)\n");
    console.text.clear();
    world.BalanceSectors(5);
    EXPECT_EQ(console.text, "");
    AddSector("a", 0, 10);
    world.BalanceSectors(5);
    EXPECT_EQ(console.text, "Balancing sector nodes...\nBalancing sector nodes... done\n");
}

class MapHandlerFiles : public ::testing::Test
{
protected:
    CoreSystems core;
    CaptureConsole console;
    TempDir dir;
    SectorMapHandler handler;

    void SetUp() override { ASSERT_TRUE(handler.Init()); }
    void TearDown() override { handler.Shutdown(); }
    std::string Folder() const { return dir.EnginePath() + "\\"; }
};

TEST_F(MapHandlerFiles, LoadsTheMapFileWhateverTheExtension)
{
    auto lumps = EmptyMapLumps();
    ReplaceLump(lumps, SectorsLump({Box("a", 0, 10)}));
    std::vector<uint8_t> file = MapFile(3, lumps);
    file[20] = 42; // first play time
    file[21] = file[22] = file[23] = 0;
    ASSERT_TRUE(WriteBytes(dir.Join("town.map"), file));
    ASSERT_TRUE(handler.LoadMap(Folder().c_str(), "town.bak", false));
    EXPECT_STREQ(handler.GetMapName(), "town");
    EXPECT_EQ(handler.GetPlayTime(0), 42);
    ASSERT_NE(handler.GetWorld(), nullptr);
    EXPECT_EQ(handler.GetWorld()->GetSectorCount(), 1);
    EXPECT_NE(console.text.find("Balancing sector nodes... done\n"), std::string::npos);
    handler.CloseMap();
    EXPECT_STREQ(handler.GetMapName(), "");
    EXPECT_EQ(handler.GetWorld(), nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(handler.GetPlayTime(i), -1);
}

TEST_F(MapHandlerFiles, RefusedNamesAndBrokenFiles)
{
    ASSERT_TRUE(WriteBytes(dir.Join("short.map"), std::vector<uint8_t>(227, 0)));
    ASSERT_TRUE(WriteBytes(dir.Join("bodyless.map"), std::vector<uint8_t>(228, 0)));
    dir.MakeDir("maps");
    ASSERT_TRUE(WriteBytes(dir.Join("ok.map"), MapFile(0, EmptyMapLumps())));
    struct Case
    {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"missing", "Couldn't open map for reading\n"},
        {"..\\ok", "Couldn't open map for reading\n"},
        {"\\tmp\\ok", "Couldn't open map for reading\n"},
        {"c:ok", "Couldn't open map for reading\n"},
        {"short", "Failed to load map header\n"},
        {"bodyless", "Failed to load world data\n"},
    };
    std::string inner = Folder() + "maps\\";
    for (const Case& c : cases)
    {
        console.text.clear();
        EXPECT_FALSE(handler.LoadMap(inner.c_str(), c.name, false)) << c.name;
        if (std::string(c.name) == "short" || std::string(c.name) == "bodyless")
        {
            EXPECT_FALSE(handler.LoadMap(Folder().c_str(), c.name, false));
        }
        EXPECT_NE(console.text.find(c.message), std::string::npos) << c.name << console.text;
    }
    EXPECT_TRUE(handler.LoadMap(Folder().c_str(), "ok", false));
}

TEST_F(MapHandlerFiles, MaxNodeObjectsVariable)
{
    CVar* var = core.varSystem.FindVar("map_maxnodeobjs");
    ASSERT_NE(var, nullptr);
    EXPECT_STREQ(var->value, "50");
    core.Run("map_maxnodeobjs 0");
    EXPECT_STREQ(var->value, "50");
    auto lumps = EmptyMapLumps();
    ReplaceLump(lumps, SectorsLump({Box("a", 0, 10)}));
    ASSERT_TRUE(WriteBytes(dir.Join("m.map"), MapFile(0, lumps)));
    ASSERT_TRUE(handler.LoadMap(Folder().c_str(), "m", false));
    console.text.clear();
    core.Run("map_maxnodeobjs 20");
    EXPECT_STREQ(var->value, "20");
    EXPECT_NE(console.text.find("Balancing sector nodes...\n"), std::string::npos);
    EXPECT_EQ(handler.GetWorld()->GetSector(0)->GetTree()->maxNodeObjects, 20);
}

TEST(MapTool, LoadsPrintsAndSavesBack)
{
    TempDir dir;
    auto lumps = EmptyMapLumps();
    ReplaceLump(lumps, SectorsLump({Box("a", 0, 10), Box("b", 10, 20)}));
    ReplaceLump(lumps, BlockersLump({BlockerEntry("w", vector3(5, 5, 5), 1)}));
    std::vector<uint8_t> file = MapFile(4, lumps);
    ASSERT_TRUE(WriteBytes(dir.Join("in.map"), file));
    const std::string tool = std::string(TNH_TEST_BIN_DIR) + "/maptool";
    auto run = [&](const std::string& args, std::string& out)
    {
        FILE* p = popen((tool + " " + args + " 2>&1").c_str(), "r");
        char buf[512];
        while (p && std::fgets(buf, sizeof(buf), p))
            out += buf;
        return p ? WEXITSTATUS(pclose(p)) : -1;
    };
    std::string out;
    EXPECT_EQ(run(dir.Join("in.map") + " " + dir.Join("out.map"), out), 0);
    EXPECT_NE(out.find("loading sectors...\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Balancing sector nodes...\n"), std::string::npos);
    EXPECT_NE(out.find("PathBlockers : 1\n"), std::string::npos);
    EXPECT_EQ(ReadBytes(dir.Join("out.map")), file);
    auto sixteen = EmptyMapLumps();
    sixteen.pop_back();
    MapLump cut = SectorsLump({Box("cut", 0, 1)});
    cut.payload.resize(cut.payload.size() - 8);
    auto broken = EmptyMapLumps();
    ReplaceLump(broken, cut);
    ASSERT_TRUE(WriteBytes(dir.Join("sixteen.map"), MapFile(0, sixteen)));
    ASSERT_TRUE(WriteBytes(dir.Join("short.map"), std::vector<uint8_t>(100, 0)));
    ASSERT_TRUE(WriteBytes(dir.Join("broken.map"), MapFile(0, broken)));
    const std::pair<const char*, const char*> failures[] = {
        {"none.map", "Couldn't open map for reading\n"},
        {"sixteen.map", "Failed to read lump header\nFailed to load world data\n"},
        {"short.map", "Failed to load map header\n"},
        {"broken.map", "Failed to load sector 'cut'\nFailed to load world data\n"},
    };
    for (const auto& f : failures)
    {
        std::string text;
        EXPECT_EQ(run(dir.Join(f.first), text), 1) << f.first;
        EXPECT_NE(text.find(f.second), std::string::npos) << f.first << text;
    }
}

TEST_F(MapHandlerFiles, MergeKeepsTheWorldAndReadsOnlyEntities)
{
    auto lumps = EmptyMapLumps();
    ReplaceLump(lumps, SectorsLump({Box("a", 0, 10)}));
    ASSERT_TRUE(WriteBytes(dir.Join("one.map"), MapFile(2, lumps)));
    ASSERT_TRUE(WriteBytes(dir.Join("two.map"), MapFile(8, lumps)));
    ASSERT_TRUE(handler.LoadMap(Folder().c_str(), "one", false));
    CWorld* world = handler.GetWorld();
    world->Tick(1.0f);
    ASSERT_TRUE(handler.LoadMap(Folder().c_str(), "two", true));
    EXPECT_EQ(handler.GetWorld(), world);
    EXPECT_EQ(world->GetSectorCount(), 1);
    EXPECT_EQ(world->idCounter, 8);
    EXPECT_EQ(world->GetTime(), 0.0f);
    EXPECT_STREQ(handler.GetMapName(), "two");
    EXPECT_EQ(handler.GetEntity(1), nullptr);
    // Without merging the world is made anew.
    ASSERT_TRUE(handler.LoadMap(Folder().c_str(), "one", false));
    EXPECT_EQ(handler.GetWorld()->idCounter, 2);
}
