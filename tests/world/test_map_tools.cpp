// The map test programs with a fluid: maptool's resave keeps the fluid lump, and
// worldshot draws the water over the default content's room.
#include "MapWriter.h"
#include "SystemMemoryDevice.h"
#include "TempDir.h"

#include "common/StoreBuffer.h"
#include "world/Fluid.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
constexpr size_t MAP_HEADER_SIZE = 228;

int32_t GetInt(const std::vector<uint8_t>& bytes, size_t at)
{
    return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
                   uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24);
}

// A .map file cut into its header, id counter and lumps.
struct MapParts
{
    std::vector<uint8_t> header;
    int32_t idCounter = 0;
    std::vector<MapLump> lumps;
};

bool SplitMap(const std::vector<uint8_t>& file, MapParts& parts)
{
    if (file.size() < MAP_HEADER_SIZE + 4)
        return false;
    parts.header.assign(file.begin(), file.begin() + MAP_HEADER_SIZE);
    parts.idCounter = GetInt(file, MAP_HEADER_SIZE);
    for (size_t at = MAP_HEADER_SIZE + 4; at < file.size();)
    {
        if (at + 8 > file.size())
            return false;
        MapLump lump;
        lump.type = GetInt(file, at);
        const size_t size = size_t(GetInt(file, at + 4));
        if (at + 8 + size > file.size())
            return false;
        lump.payload.assign(file.begin() + long(at + 8), file.begin() + long(at + 8 + size));
        parts.lumps.push_back(lump);
        at += 8 + size;
    }
    return true;
}

std::vector<uint8_t> JoinMap(const MapParts& parts)
{
    std::vector<uint8_t> file = parts.header;
    const std::vector<uint8_t> body = MapBody(parts.idCounter, parts.lumps);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// A fluid lump of one flat blue animated fluid "pond" (kind 2), 160 by 100 units of 4 x 4
// cells, lying at `at`; its record is the fluid's own.
MapLump PondLump(const vector3& at)
{
    SystemMemoryDevice pools;
    CFluidAnimated pond;
    EXPECT_TRUE(pond.LoadMaterial());
    EXPECT_TRUE(pond.SetTileCount(4, 4));
    pond.SetSurfaceSize(160, 100);
    pond.fluidColor = color4(0, 0, 1, 1);
    pond.animateFluid = 0;
    pond.SetPosition(at);
    CStoreBuffer buffer;
    buffer.WriteLong(1);
    buffer.WriteString("pond");
    buffer.WriteLong(FLUID_ANIMATED);
    EXPECT_TRUE(pond.Save(&buffer));
    MapLump lump;
    lump.type = LUMP_FLUIDS;
    lump.payload.assign(buffer.GetData(), buffer.GetData() + buffer.GetLength());
    return lump;
}

struct ToolRun
{
    int status = -1;
    std::string output;
};

ToolRun Command(const std::string& command)
{
    ToolRun run;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return run;
    char line[512];
    while (std::fgets(line, sizeof(line), p))
        run.output += line;
    run.status = WEXITSTATUS(pclose(p));
    return run;
}

std::vector<uint8_t> RoomMap()
{
    return ReadBytes(std::string(TNH_SOURCE_DIR) + "/data/maps/room.map");
}
} // namespace

TEST(MapTool, ResaveKeepsTheFluidLump)
{
    TempDir dir;
    MapParts parts;
    ASSERT_TRUE(SplitMap(RoomMap(), parts));
    const MapLump pond = PondLump(vector3(0, 2, 120));
    ReplaceLump(parts.lumps, pond);
    const std::vector<uint8_t> file = JoinMap(parts);
    ASSERT_TRUE(WriteBytes(dir.Join("pond.map"), file));
    const ToolRun run =
        Command(std::string(TNH_TEST_BIN_DIR) + "/maptool -renderable " + TNH_RUN_DIR + " " +
                dir.Join("pond.map") + " " + dir.Join("out.map"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Fluid : 1\n"), std::string::npos) << run.output;
    MapParts saved;
    ASSERT_TRUE(SplitMap(ReadBytes(dir.Join("out.map")), saved));
    bool found = false;
    for (const MapLump& lump : saved.lumps)
        if (lump.type == LUMP_FLUIDS)
        {
            found = true;
            EXPECT_EQ(lump.payload, pond.payload);
        }
    EXPECT_TRUE(found);
}

// The room seen from its usual eye with and without the pond in front of the box: the
// water's blue covers part of the floor, and nothing in the room without it is blue.
TEST(WorldShot, DrawsTheWater)
{
    TempDir dir;
    for (const char* folder : {"bin", "maps", "textures", "screenshots", "system"})
        dir.MakeDir(folder);
    for (const char* file : {"textures/room_floor.tga", "textures/room_box.tga",
                             "textures/font_game.tga", "system/tnh.glm"})
        ASSERT_TRUE(
            WriteBytes(dir.Join(file), ReadBytes(std::string(TNH_SOURCE_DIR) + "/data/" + file)))
            << file;
    MapParts parts;
    ASSERT_TRUE(SplitMap(RoomMap(), parts));
    ASSERT_TRUE(WriteBytes(dir.Join("maps/room.map"), JoinMap(parts)));
    ReplaceLump(parts.lumps, PondLump(vector3(0, 2, 120)));
    ASSERT_TRUE(WriteBytes(dir.Join("maps/pond.map"), JoinMap(parts)));

    // Pixels whose blue stands clear of their red and green, in each frame.
    auto bluePixels = [&](const char* map, int index)
    {
        const ToolRun run = Command(std::string(TNH_TEST_BIN_DIR) + "/worldshot " + dir.Path() +
                                    " " + map + " 0 350 350 0 0 0 -set r_worldshadows 0");
        EXPECT_EQ(run.status, 0) << run.output;
        char name[40];
        std::snprintf(name, sizeof(name), "screenshots/screenshot%02d.tga", index);
        const std::vector<uint8_t> tga = ReadBytes(dir.Join(name));
        EXPECT_GT(tga.size(), 18u) << run.output;
        size_t count = 0;
        for (size_t i = tga.size() < 18 ? tga.size() : 18 + size_t(tga[0]); i + 3 <= tga.size();
             i += 3)
            count += tga[i] > tga[i + 1] + 60 && tga[i] > tga[i + 2] + 60;
        return count;
    };
    const size_t without = bluePixels("room", 0);
    const size_t with = bluePixels("pond", 1);
    EXPECT_EQ(without, 0u);
    // The pond covers a good part of the 640 x 480 frame.
    EXPECT_GT(with, 640u * 480u / 20u) << with;
}
