// worldshot on the default content's room with shadows off: the lit frame against the
// frame with r_lighting 0, pixel by pixel, and the counters it prints.
#include "MapWriter.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
struct Shot
{
    int status = -1;
    std::string output;
    std::map<std::string, int> counters;
    int width = 0, height = 0;
    std::vector<uint8_t> bgr;
};

// An uncompressed 24-bit TGA as the screenshot writes it.
bool ReadTga(const std::string& path, Shot& shot)
{
    const std::vector<uint8_t> d = ReadBytes(path);
    if (d.size() < 18 || d[2] != 2 || d[16] != 24)
        return false;
    shot.width = d[12] | d[13] << 8;
    shot.height = d[14] | d[15] << 8;
    const size_t start = 18 + d[0];
    if (d.size() < start + size_t(shot.width) * shot.height * 3)
        return false;
    shot.bgr.assign(d.begin() + long(start),
                    d.begin() + long(start) + shot.width * shot.height * 3);
    return true;
}

class WorldShotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* folder :
             {"bin", "maps", "textures", "screenshots", "system", "shaders", "gfxprogs"})
            dir.MakeDir(folder);
        // The map, its textures, and the start-up script with the shader scripts and
        // vertex programs the shadows are drawn with.
        for (const char* file :
             {"maps/room.map", "textures/room_floor.tga", "textures/room_box.tga",
              "textures/font_game.tga", "system/tnh.glm", "shaders/ShadowVolume.sha",
              "shaders/ShadowMap.sha", "shaders/FogOfWar.sha", "shaders/PortalLightVolume.sha",
              "gfxprogs/shadowvolume.vpr", "gfxprogs/shadowmap.vpr", "gfxprogs/shadowmapa.vpr",
              "gfxprogs/fogofwar.vpr", "gfxprogs/fogofwarfull.vpr"})
            ASSERT_TRUE(WriteBytes(dir.Join(file),
                                   ReadBytes(std::string(TNH_SOURCE_DIR) + "/data/" + file)))
                << file;
    }

    Shot Run(const std::string& lighting, int index, bool shadows = false)
    {
        Shot shot;
        std::string command = std::string(TNH_TEST_BIN_DIR) + "/worldshot " + dir.Path() +
                              " room 0 350 350 0 0 0 -set r_lighting " + lighting;
        if (!shadows)
            command += " -set r_worldshadows 0 -set r_charactershadows 0"
                       " -set r_noncharactershadows 0";
        command += " 2>&1";
        FILE* p = popen(command.c_str(), "r");
        if (!p)
            return shot;
        char buf[512];
        while (std::fgets(buf, sizeof(buf), p))
            shot.output += buf;
        shot.status = WEXITSTATUS(pclose(p));
        std::istringstream lines(shot.output);
        std::string label;
        int value = 0;
        for (std::string line; std::getline(lines, line);)
        {
            std::istringstream words(line);
            if (words >> label >> value && words.eof())
                shot.counters[label] = value;
        }
        char name[32];
        std::snprintf(name, sizeof(name), "screenshots/screenshot%02d.tga", index);
        EXPECT_TRUE(ReadTga(dir.Join(name), shot)) << name;
        return shot;
    }

    TempDir dir;
};
} // namespace

TEST_F(WorldShotTest, TheLitRoomIsBrighterOverTheFloorAndNowhereDarker)
{
    const Shot unlit = Run("0", 0);
    const Shot lit = Run("1", 1);
    ASSERT_EQ(unlit.status, 0) << unlit.output;
    ASSERT_EQ(lit.status, 0) << lit.output;
    EXPECT_EQ(unlit.counters.at("LitPolys"), 0);
    EXPECT_GT(lit.counters.at("LitPolys"), 0);
    EXPECT_GT(unlit.counters.at("AmbPolys"), 0);
    EXPECT_GT(lit.counters.at("AmbPolys"), 0);
    ASSERT_EQ(lit.bgr.size(), unlit.bgr.size());
    ASSERT_FALSE(lit.bgr.empty());
    size_t darker = 0;
    for (size_t i = 0; i < lit.bgr.size(); ++i)
        darker += lit.bgr[i] + 1 < unlit.bgr[i];
    EXPECT_EQ(darker, 0u);
    // The floor fills the lower middle of the view (rows count from the bottom).
    long litSum = 0, unlitSum = 0;
    for (int y = lit.height / 8; y < lit.height / 3; ++y)
        for (int x = lit.width / 4; x < lit.width * 3 / 4; ++x)
            for (int c = 0; c < 3; ++c)
            {
                const size_t i = (size_t(y) * lit.width + x) * 3 + c;
                litSum += lit.bgr[i];
                unlitSum += unlit.bgr[i];
            }
    EXPECT_GT(litSum, unlitSum * 2);
}

// With the default shadow variables the box's stencil volume darkens the floor behind it
// (the lamp's light leaves it out) and brightens nothing.
TEST_F(WorldShotTest, TheBoxsShadowDarkensTheFloorAndNothingElse)
{
    const Shot plain = Run("1", 0);
    const Shot shadowed = Run("1", 1, true);
    ASSERT_EQ(plain.status, 0) << plain.output;
    ASSERT_EQ(shadowed.status, 0) << shadowed.output;
    EXPECT_EQ(plain.counters.at("ShadowPolys"), 0);
    EXPECT_GT(shadowed.counters.at("ShadowPolys"), 0) << shadowed.output;
    ASSERT_EQ(plain.bgr.size(), shadowed.bgr.size());
    ASSERT_FALSE(plain.bgr.empty());
    size_t brighter = 0, darker = 0;
    for (size_t i = 0; i < plain.bgr.size(); ++i)
    {
        brighter += shadowed.bgr[i] > plain.bgr[i] + 1;
        darker += shadowed.bgr[i] + 16 < plain.bgr[i];
    }
    EXPECT_EQ(brighter, 0u);
    // A shadow of some hundreds of pixels on the floor.
    EXPECT_GT(darker, 300u);
}

TEST_F(WorldShotTest, AMissingMapEndsWithTheEnginesMessage)
{
    const std::string command = std::string(TNH_TEST_BIN_DIR) + "/worldshot " + dir.Path() +
                                " nosuchmap 0 350 350 0 0 0 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof(buf), p))
        out += buf;
    EXPECT_EQ(WEXITSTATUS(pclose(p)), 1);
    EXPECT_NE(out.find("Couldn't open map for reading\n"), std::string::npos) << out;
}
