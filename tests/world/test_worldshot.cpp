// worldshot on the default content's room: the lit frame against the frame with
// r_lighting 0, pixel by pixel, the counters it prints, and where the box's stencil shadow
// falls.
#include "MapWriter.h"
#include "TempDir.h"

#include "common/Camera.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The room as roomgen makes it: a box of 40 units standing on the floor at the origin,
// the lamp above and behind it, and the eye worldshot is given.
const vector3 kBoxLow(-20, 0, -20), kBoxHigh(20, 40, 20);
const vector3 kLamp(-120, 180, -90);
const vector3 kEye(0, 350, 350);

// Whether the segment from a to b passes through the box grown by margin on every side
// (a negative margin shrinks it).
bool SegmentHitsBox(const vector3& a, const vector3& b, float margin)
{
    const float from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z};
    const float low[3] = {kBoxLow.x, kBoxLow.y, kBoxLow.z};
    const float high[3] = {kBoxHigh.x, kBoxHigh.y, kBoxHigh.z};
    float enter = 0.0f, leave = 1.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float d = to[i] - from[i];
        const float lo = low[i] - margin, hi = high[i] + margin;
        if (d == 0.0f)
        {
            if (from[i] < lo || from[i] > hi)
                return false;
            continue;
        }
        float t0 = (lo - from[i]) / d, t1 = (hi - from[i]) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    return enter <= leave;
}

// The pixel a world point lands on through the camera worldshot builds (640 x 480, rows
// from the bottom as the TGA stores them).
bool ToPixel(CCamera& camera, const vector3& p, int& x, int& y)
{
    const matrix4 m = camera.GetProjectionMatrix() * camera.GetViewMatrix();
    float clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = m.m[r][0] * p.x + m.m[r][1] * p.y + m.m[r][2] * p.z + m.m[r][3];
    if (clip[3] <= 0.0f)
        return false;
    x = int((clip[0] / clip[3] + 1.0f) * 0.5f * 640.0f);
    y = int((clip[1] / clip[3] + 1.0f) * 0.5f * 480.0f);
    return x >= 0 && x < 640 && y >= 0 && y < 480;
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

// With the default shadow variables the box's stencil volume darkens the floor where the
// box hides the lamp, beside the box and no further, and brightens nothing; the box's top,
// which faces the lamp, stays lit. Floor points are sampled on a grid and sorted by the
// segment to the lamp, with a margin of a few units around the box for the edges.
TEST_F(WorldShotTest, TheBoxsShadowFallsBesideItWhereTheLampPutsIt)
{
    const Shot plain = Run("1", 0);
    const Shot shadowed = Run("1", 1, true);
    ASSERT_EQ(plain.status, 0) << plain.output;
    ASSERT_EQ(shadowed.status, 0) << shadowed.output;
    EXPECT_EQ(plain.counters.at("ShadowPolys"), 0);
    EXPECT_GT(shadowed.counters.at("ShadowPolys"), 0) << shadowed.output;
    ASSERT_EQ(plain.bgr.size(), shadowed.bgr.size());
    ASSERT_EQ(plain.width, 640);
    ASSERT_EQ(plain.height, 480);
    size_t brighter = 0;
    for (size_t i = 0; i < plain.bgr.size(); ++i)
        brighter += shadowed.bgr[i] > plain.bgr[i] + 1;
    EXPECT_EQ(brighter, 0u);

    CCamera camera("worldshot");
    camera.SetPosition(kEye);
    camera.SetDirection(-kEye);
    // How much darker the shadowed frame is at a point, over the three channels.
    auto loss = [&](const vector3& p, int& out)
    {
        int x = 0, y = 0;
        if (!ToPixel(camera, p, x, y))
            return false;
        const size_t i = (size_t(y) * plain.width + x) * 3;
        out = 0;
        for (int c = 0; c < 3; ++c)
            out += int(plain.bgr[i + c]) - int(shadowed.bgr[i + c]);
        return true;
    };
    constexpr int MARGIN = 4, DARKER = 45, UNCHANGED = 6;
    int inside = 0, outside = 0;
    std::vector<std::string> wrong;
    for (int fx = -190; fx <= 190; fx += 5)
        for (int fz = -190; fz <= 190; fz += 5)
        {
            const vector3 p(float(fx), 0.0f, float(fz));
            // Under the box, or hidden behind it from the eye.
            if (SegmentHitsBox(kEye, p, MARGIN))
                continue;
            const bool shaded = SegmentHitsBox(kLamp, p, -MARGIN);
            const bool lit = !SegmentHitsBox(kLamp, p, MARGIN);
            int d = 0;
            if ((!shaded && !lit) || !loss(p, d))
                continue;
            inside += shaded;
            outside += lit;
            if ((shaded && d < DARKER) || (lit && d > UNCHANGED))
                wrong.push_back((shaded ? "shadowed " : "lit ") + std::to_string(fx) + "," +
                                std::to_string(fz) + " by " + std::to_string(d));
        }
    // The shadow reaches about 60 units right of the box and 50 towards the eye.
    EXPECT_GT(inside, 50);
    EXPECT_GT(outside, 3000);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " floor points, first " << wrong.front();
    for (const vector3& top : {vector3(0, 40, 0), vector3(-12, 40, -12), vector3(12, 40, 12),
                               vector3(12, 40, -12), vector3(-12, 40, 12)})
    {
        int d = 0;
        ASSERT_TRUE(loss(top, d));
        EXPECT_LE(d, UNCHANGED) << "the box's top at " << top.x << "," << top.z;
    }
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
