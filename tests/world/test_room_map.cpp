// The default content's room: its generator, run again, still makes exactly the map and
// textures committed in data/, and the map loaded and saved again keeps every byte.
#include "MapWriter.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

TEST(RoomMap, TheGeneratorStillMakesTheCommittedFiles)
{
    TempDir dir;
    const std::string tool = std::string(TNH_TEST_BIN_DIR) + "/roomgen";
    std::string out;
    FILE* p = popen((tool + " " + dir.Path() + " 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512];
    while (std::fgets(buf, sizeof(buf), p))
        out += buf;
    ASSERT_EQ(WEXITSTATUS(pclose(p)), 0) << out;
    for (const char* file : {"maps/room.map", "textures/room_floor.tga", "textures/room_box.tga"})
    {
        const auto made = ReadBytes(dir.Join(file));
        EXPECT_FALSE(made.empty()) << file;
        EXPECT_EQ(made, ReadBytes(std::string(TNH_SOURCE_DIR) + "/data/" + file)) << file;
    }
}

TEST(RoomMap, ALoadAndSaveKeepsEveryByte)
{
    TempDir dir;
    const std::string room = std::string(TNH_SOURCE_DIR) + "/data/maps/room.map";
    const std::string command = std::string(TNH_TEST_BIN_DIR) + "/maptool -renderable " +
                                TNH_RUN_DIR + " " + room + " " + dir.Join("room.map") + " 2>&1";
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512];
    while (std::fgets(buf, sizeof(buf), p))
        out += buf;
    ASSERT_EQ(WEXITSTATUS(pclose(p)), 0) << out;
    const auto original = ReadBytes(room);
    const auto saved = ReadBytes(dir.Join("room.map"));
    ASSERT_FALSE(original.empty());
    ASSERT_EQ(saved.size(), original.size());
    for (size_t i = 0; i < saved.size(); ++i)
        ASSERT_EQ(saved[i], original[i]) << "first difference at byte " << i;
}
